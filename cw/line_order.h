// The lines of all followed signals, handed over in the order in which they
// began: each is held until no signal can still deliver one that began
// before it. Two channels that heard one transmission (a signal followed
// twice for a moment) give it once, the better reading.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "cw_decoder.h"

namespace vantrel::cw {

class LineOrder {
public:
    explicit LineOrder(LineHandler out);

    // source: the signal the line was heard on.
    void Add(DecodedLine line, int source = 0);
    // Hands over, in order, the held lines that began before the earliest
    // start that a line of another signal than theirs may still have.
    void Release(const std::function<double(int source)>& openFrom);
    void Flush();

private:
    bool Duplicate(const DecodedLine& line) const;
    void Emit(const DecodedLine& line);

    LineHandler m_out;
    struct Held {
        DecodedLine line;
        int source;
    };
    std::vector<Held> m_held;
    std::deque<DecodedLine> m_recent;  // handed over lately, for duplicates
};

}  // namespace vantrel::cw

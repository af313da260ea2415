// The lines of all followed signals, handed over in the order in which they
// began: each is held until no signal can still deliver one that began
// before it. Two channels that heard one transmission (a signal followed
// twice for a moment) give it once, the better reading.
#pragma once

#include <deque>
#include <vector>

#include "cw_decoder.h"

namespace vantrel::cw {

class LineOrder {
public:
    explicit LineOrder(LineHandler out);

    void Add(DecodedLine line);
    // Hands over the held lines that began before `seconds`.
    void Release(double seconds);
    void Flush();

private:
    bool Duplicate(const DecodedLine& line) const;
    void Emit(const DecodedLine& line);

    LineHandler m_out;
    std::vector<DecodedLine> m_held;
    std::deque<DecodedLine> m_recent;  // handed over lately, for duplicates
};

}  // namespace vantrel::cw

// Finding the beacons in a log of any size, one chunk at a time.
//
// The log is read as it streams by: only the bytes of the line being read
// are kept between chunks, and of a line that has grown longer than any
// beacon only its start, enough to tell a damaged beacon. Judging and
// decoding a line is left to JudgeBeaconLine, so a line counts as a beacon
// here exactly when it does in the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "beacon_decoder.h"

namespace vantrel {

// Receives the beacons of one source in input order.
class BeaconSink {
public:
    virtual ~BeaconSink() = default;
    // line: 1-based number of the beacon's line within its source.
    // timing: what the line's prefix said of when and how strong it was
    // heard; null when it had none.
    virtual void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon,
                             const LineTiming* timing) = 0;
    // The input has no more bytes ready for now (a pipe from a live receiver
    // waiting for the next beacon): a good moment to pass on what was written.
    virtual void InputStalled() {}
};

// Splits bytes fed in pieces of any size into lines ending at LF (a CR right
// before the LF is not part of the line) and passes every beacon line on.
class BeaconLineScanner {
public:
    explicit BeaconLineScanner(BeaconSink& sink) : m_sink(&sink) {}

    void Feed(std::string_view bytes);
    // Ends the input: a last line without LF is judged now.
    void Finish();

    // Lines completed so far, the last one counted once Finish has run.
    std::uint64_t LineCount() const { return m_completedLines; }
    // Of those, the lines that begin with the beacon header but cannot be
    // read as a beacon: too few or too many characters.
    std::uint64_t DamagedLineCount() const { return m_damagedLines; }
    // Bytes set aside for the line being read; small whatever its length.
    std::size_t HeldBytes() const { return m_carried.capacity(); }

private:
    void JudgeLine(std::string_view line);
    // The whole text rule, for the few lines where a prefix or marks may be.
    void JudgeWholly(std::string_view line);
    void CarryPiece(std::string_view piece);
    void JudgeCarriedLine(bool endedByLineFeed);

    BeaconSink* m_sink;
    std::uint64_t m_completedLines = 0;
    std::uint64_t m_damagedLines = 0;
    // The start of the current line when it began in an earlier piece, with
    // every run of spaces shortened to one space: the decoder drops spaces
    // anyway, so the verdict is the same and a line of spaces stays small.
    std::string m_carried;
    std::size_t m_carriedNonSpace = 0;  // bytes
    bool m_carrying = false;
    bool m_carriedTooLong = false;  // can no longer be a beacon: skip to its end
    bool m_carriedDamaged = false;  // too long, and it began with the header
};

struct StreamResult {
    bool ok = true;
    int error = 0;  // errno of the failed read when !ok
    std::uint64_t lines = 0;
    std::uint64_t damagedLines = 0;  // see BeaconLineScanner::DamagedLineCount
};

// Reads the stream to its end in large chunks and passes its beacons to the
// sink. Memory stays the same whatever the size of the input or its lines.
// A stream with a file descriptor is read through it directly, so it must
// not hold input of its own already buffered. head: bytes of the stream
// already read from it, taken first.
StreamResult DecodeStream(std::FILE* in, BeaconSink& sink, std::string_view head = {});

}  // namespace vantrel

#include "beacon_line_scanner.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vantrel {
namespace {

// A character takes at most four bytes, a doubt mark may follow each, and a
// timing prefix takes less than 64 bytes; a line with more non-space bytes
// than this has more characters than a beacon.
constexpr std::size_t kMaxBeaconNonSpaceBytes = std::size_t(kBeaconLength) * 5 + 64;

// Large enough that reading costs little per byte, small enough to stay in
// the processor's cache while its lines are judged.
constexpr std::size_t kChunkBytes = std::size_t(1) << 18;

// How the text rule's second look (a timing prefix and doubt marks taken
// off) can end for a line that is no beacon as it stands.
enum class SecondLook {
    Nothing,  // it finds neither a beacon nor a damaged one
    Damaged,  // neither prefix nor marks, and it begins with the header
    Full,     // a prefix or marks may be there: the whole rule decides
};

enum class HeaderMatch {
    Matches,
    StopsAtMark,  // a '*' where the header goes on: without the marks it may match
    Differs,
};

// Whether the line, upper-cased and without spaces, begins with the header.
HeaderMatch MatchHeader(std::string_view line) {
    // Most lines that begin with it spell it as sent.
    if (line.starts_with(BeaconHeader)) {
        return HeaderMatch::Matches;
    }
    std::size_t matched = 0;
    for (const char c : line) {
        if (c == ' ') {
            continue;
        }
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (upper != BeaconHeader[matched]) {
            return c == '*' ? HeaderMatch::StopsAtMark : HeaderMatch::Differs;
        }
        if (++matched == BeaconHeader.size()) {
            return HeaderMatch::Matches;
        }
    }
    return HeaderMatch::Differs;
}

// How far the text rule has to look at a line that is no beacon as it stands,
// told from its first bytes; most lines of a log end here. A line without a
// prefix or marks is a damaged beacon exactly when it begins with the header:
// the decode input fuzzer holds this to the whole rule's verdicts.
SecondLook NeededLook(std::string_view line) {
    const char first = line.front();
    if (first >= '0' && first <= '9') {
        // Only a timing prefix starts with a digit, and its fields end at tabs.
        return std::memchr(line.data(), '\t', line.size()) != nullptr ? SecondLook::Full
                                                                      : SecondLook::Nothing;
    }
    switch (MatchHeader(line)) {
        case HeaderMatch::Differs:
            return SecondLook::Nothing;
        case HeaderMatch::StopsAtMark:
            return SecondLook::Full;
        case HeaderMatch::Matches:
            break;
    }
    return std::memchr(line.data(), '*', line.size()) != nullptr ? SecondLook::Full
                                                                 : SecondLook::Damaged;
}

}  // namespace

void BeaconLineScanner::Feed(std::string_view bytes) {
    const char* position = bytes.data();
    const char* const end = position + bytes.size();
    while (position < end) {
        const auto* lineFeed =
            static_cast<const char*>(std::memchr(position, '\n', std::size_t(end - position)));
        if (lineFeed == nullptr) {
            CarryPiece(std::string_view(position, std::size_t(end - position)));
            return;
        }
        const std::string_view piece(position, std::size_t(lineFeed - position));
        if (m_carrying) {
            CarryPiece(piece);
            JudgeCarriedLine(true);
        } else {
            JudgeLine(piece.ends_with('\r') ? piece.substr(0, piece.size() - 1) : piece);
        }
        position = lineFeed + 1;
    }
}

void BeaconLineScanner::Finish() {
    if (m_carrying) {
        JudgeCarriedLine(false);
    }
}

void BeaconLineScanner::JudgeLine(std::string_view line) {
    ++m_completedLines;
    // Most lines of a log are far too short to be a beacon; skip the call.
    if (line.size() < BeaconHeader.size()) {
        return;
    }
    // The text rule's first look, the verdict on most beacons, without the
    // cost of a whole judgement.
    if (line.size() >= std::size_t(kBeaconLength)) {
        if (const auto beacon = DecodeBeaconLine(line)) {
            m_sink->BeaconFound(m_completedLines, *beacon, nullptr);
            return;
        }
    }
    switch (NeededLook(line)) {
        case SecondLook::Nothing:
            break;
        case SecondLook::Damaged:
            ++m_damagedLines;
            break;
        case SecondLook::Full:
            JudgeWholly(line);
            break;
    }
}

void BeaconLineScanner::JudgeWholly(std::string_view line) {
    const JudgedLine judged = JudgeBeaconLine(line);
    if (judged.verdict == LineVerdict::Beacon) {
        m_sink->BeaconFound(m_completedLines, judged.beacon,
                            judged.timing ? &*judged.timing : nullptr);
    } else if (judged.verdict == LineVerdict::DamagedBeacon) {
        ++m_damagedLines;
    }
}

void BeaconLineScanner::CarryPiece(std::string_view piece) {
    m_carrying = true;
    if (m_carriedTooLong) {
        return;
    }
    for (const char byte : piece) {
        if (byte == ' ') {
            if (m_carried.empty() || m_carried.back() != ' ') {
                m_carried.push_back(' ');
            }
            continue;
        }
        m_carried.push_back(byte);
        if (++m_carriedNonSpace > kMaxBeaconNonSpaceBytes) {
            // Its start decides whether it began as a beacon: the prefix and
            // the header lie well within it.
            m_carriedTooLong = true;
            m_carriedDamaged = JudgeBeaconLine(m_carried).verdict == LineVerdict::DamagedBeacon;
            m_carried.clear();
            return;
        }
    }
}

void BeaconLineScanner::JudgeCarriedLine(bool endedByLineFeed) {
    if (m_carriedTooLong) {
        ++m_completedLines;
        m_damagedLines += m_carriedDamaged ? 1 : 0;
    } else {
        std::string_view line = m_carried;
        // Shortening runs of spaces never removes a CR, so a CR that ended
        // the raw line still ends the carried one.
        if (endedByLineFeed && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        JudgeLine(line);
    }
    m_carried.clear();
    m_carriedNonSpace = 0;
    m_carrying = false;
    m_carriedTooLong = false;
    m_carriedDamaged = false;
}

StreamResult DecodeStream(std::FILE* in, BeaconSink& sink, std::string_view head) {
    const auto chunk = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    BeaconLineScanner scanner(sink);
    StreamResult result;
    scanner.Feed(head);
    const int descriptor = fileno(in);
    for (;;) {
        std::size_t count;
        if (descriptor >= 0) {
            // read() hands over what a pipe holds right now instead of
            // waiting for a full chunk, so a live feed is decoded as it comes.
            const ssize_t got = ::read(descriptor, chunk.get(), kChunkBytes);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                result.ok = false;
                result.error = errno;
                break;
            }
            count = std::size_t(got);
        } else {
            count = std::fread(chunk.get(), 1, kChunkBytes, in);
            if (count < kChunkBytes && std::ferror(in)) {
                result.ok = false;
                result.error = errno != 0 ? errno : EIO;
                scanner.Feed(std::string_view(chunk.get(), count));
                break;
            }
        }
        if (count == 0) {
            break;
        }
        scanner.Feed(std::string_view(chunk.get(), count));
        if (count < kChunkBytes) {
            sink.InputStalled();
        }
    }
    scanner.Finish();
    result.lines = scanner.LineCount();
    result.damagedLines = scanner.DamagedLineCount();
    return result;
}

}  // namespace vantrel

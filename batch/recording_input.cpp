#include "recording_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>

#include "audio_input.h"
#include "beacon_line_scanner.h"

namespace vantrel {
namespace {

constexpr std::size_t kHeadBytes = 20;

bool Starts(std::span<const unsigned char> head, std::size_t at, std::string_view magic) {
    return head.size() >= at + magic.size() &&
           std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

// An MPEG audio frame header of layer II or III: 11 sync bits, a version that
// is not reserved, a bitrate index that is not the forbidden one and a sample
// rate index that is not reserved. No UTF-8 text begins with the byte FF; a
// UTF-16 byte order mark (FF FE) would read as layer I, which is left to
// libsndfile's verdict.
bool IsMpegFrameHeader(std::span<const unsigned char> head) {
    if (head.size() < 4 || head[0] != 0xFF || (head[1] & 0xE0) != 0xE0) {
        return false;
    }
    const unsigned version = (head[1] >> 3) & 0x3;
    const unsigned layer = (head[1] >> 1) & 0x3;
    const bool layerTwoOrThree = layer == 0x1 || layer == 0x2;
    const bool bitrateValid = (head[2] >> 4) != 0xF;
    const bool rateValid = ((head[2] >> 2) & 0x3) != 0x3;
    return version != 0x1 && layerTwoOrThree && bitrateValid && rateValid;
}

// The decoder's figures are finer than they are true: its frames are a few
// milliseconds apart and its SNR an estimate. Rounded, they read as what
// they are and stay short. Dividing by a whole number gives the double
// nearest the rounded decimal, so its shortest text is that decimal.
double RoundTo(double value, double stepsPerUnit) {
    return std::round(value * stepsPerUnit) / stepsPerUnit;
}

// Hands the beacons that the line scanner finds in one decoded line on with
// that line's time and SNR.
class TimedBeaconSink : public BeaconSink {
public:
    explicit TimedBeaconSink(RecordWriter& writer) : m_writer(&writer) {}

    void SetTiming(const LineTiming& timing) { m_timing = timing; }
    void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon, const LineTiming*) override {
        m_writer->BeaconFound(line, beacon, &m_timing);
    }

private:
    RecordWriter* m_writer;
    LineTiming m_timing;
};

// What the first bytes of an audio format spell, at the start of the file.
// Sony Wave64 starts with a GUID whose first bytes spell "riff".
constexpr std::string_view kMagics[] = {"RIFF",
                                        "RIFX",
                                        "RF64",
                                        "BW64",
                                        "fLaC",
                                        "OggS",
                                        ".snd",
                                        "dns.",
                                        "caff",
                                        "wvpk",
                                        "Creative Voice File",
                                        "NIST_1A",
                                        "riff\x2E\x91\xCF\x11"};

// Whether more bytes could still make these the start of an audio format.
bool MayBecomeAudioSignature(std::span<const unsigned char> head) {
    if (head.empty() || head[0] == 0xFF) {
        return true;
    }
    const auto overlaps = [&](std::string_view magic) {
        const std::size_t n = std::min(head.size(), magic.size());
        return std::memcmp(head.data(), magic.data(), n) == 0;
    };
    return std::any_of(std::begin(kMagics), std::end(kMagics), overlaps) || overlaps("FORM") ||
           overlaps("ID3");
}

// Decodes one recording and passes its beacons on, numbered by the lines
// the CW decoder printed, each with its line's time and SNR.
template <typename Decode>
RecordingResult DecodeWith(RecordWriter& writer, const Decode& decode) {
    TimedBeaconSink sink(writer);
    BeaconLineScanner scanner(sink);
    RecordingResult result;
    try {
        const cw::InputResult input = decode([&](const cw::DecodedLine& line) {
            LineTiming timing;
            timing.seconds = RoundTo(line.startSeconds, 1000);
            timing.snrDb = RoundTo(line.snrDb, 10);
            timing.toneHz = line.toneHz;
            sink.SetTiming(timing);
            scanner.Feed(line.text);
            scanner.Feed("\n");
        });
        result.ok = input.ok;
        result.error = input.error;
    } catch (const std::exception& error) {
        result.ok = false;
        result.error = std::string("cannot decode the audio: ") + error.what();
    }
    result.damagedLines = scanner.DamagedLineCount();
    return result;
}

}  // namespace

bool HasAudioSignature(std::span<const unsigned char> head) {
    for (const std::string_view magic : kMagics) {
        if (Starts(head, 0, magic)) {
            return true;
        }
    }
    if (Starts(head, 0, "FORM") &&
        (Starts(head, 8, "AIFF") || Starts(head, 8, "AIFC") || Starts(head, 8, "8SVX"))) {
        return true;
    }
    // An ID3v2 tag in front of MP3 audio: a version of 2 to 4.
    if (Starts(head, 0, "ID3") && head.size() >= 5 && head[3] >= 2 && head[3] <= 4 &&
        head[4] != 0xFF) {
        return true;
    }
    return IsMpegFrameHeader(head);
}

bool IsRecording(std::FILE* file, const std::string& path) {
    const int descriptor = fileno(file);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    // pread leaves the position alone, so a log is still read from its start.
    std::array<unsigned char, kHeadBytes> head{};
    const ssize_t got = pread(descriptor, head.data(), head.size(), 0);
    if (got <= 0) {
        return false;
    }
    return HasAudioSignature(std::span(head).first(std::size_t(got))) || cw::IsAudioFile(path);
}

RecordingResult DecodeRecording(const std::string& path, RecordWriter& writer) {
    return DecodeWith(
        writer, [&](const cw::LineHandler& onLine) { return cw::DecodeAudioFile(path, onLine); });
}

std::optional<std::string> ReadStreamHead(std::FILE* in, int& error) {
    std::string head;
    const int descriptor = fileno(in);
    while (head.size() < kHeadBytes &&
           MayBecomeAudioSignature(
               std::span(reinterpret_cast<const unsigned char*>(head.data()), head.size()))) {
        char bytes[kHeadBytes];
        const std::size_t wanted = kHeadBytes - head.size();
        const ssize_t got = descriptor >= 0 ? ::read(descriptor, bytes, wanted)
                                            : ssize_t(std::fread(bytes, 1, wanted, in));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || (descriptor < 0 && got == 0 && std::ferror(in))) {
            error = errno != 0 ? errno : EIO;
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        head.append(bytes, std::size_t(got));
    }
    return head;
}

RecordingResult DecodeRecordingStream(std::FILE* in, std::string_view head, RecordWriter& writer) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    return DecodeWith(writer, [&](const cw::LineHandler& onLine) {
        return cw::DecodeAudioStream(in, bytes, onLine);
    });
}

}  // namespace vantrel

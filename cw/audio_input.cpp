#include "audio_input.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "skimmer.h"

namespace vantrel::cw {
namespace {

constexpr sf_count_t kBlockFrames = 8192;

struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR) {
        target = file->position + offset;
    } else if (whence == SEEK_END) {
        target = size + offset;
    }
    if (target < 0) {
        return -1;
    }
    file->position = target;
    return target;
}

sf_count_t MemoryRead(void* to, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    if (count <= 0 || file->position >= size) {
        return 0;
    }
    const sf_count_t n = std::min(count, size - file->position);
    std::memcpy(to, file->bytes.data() + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

// libsndfile reads a file cut short without complaint, but its log tells
// of a data chunk longer than what is there.
bool LogTellsOfTruncation(SNDFILE* file) {
    std::string log(4096, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(std::strlen(log.c_str()));
    std::size_t at = 0;
    while ((at = log.find("data : ", at)) != std::string::npos) {
        const std::size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end - at);
        at += 7;
        unsigned long long declared = 0;
        unsigned long long present = 0;
        if (std::sscanf(line.c_str(), "data : %llu (should be %llu)", &declared, &present) == 2 &&
            present < declared && declared < 0x7fff0000ull) {
            return true;
        }
    }
    return false;
}

struct Closer {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// opened: what sf_open gave, null when it refused the file.
InputResult DecodeOpened(SNDFILE* opened, const SF_INFO& info, const LineHandler& onLine) {
    std::unique_ptr<SNDFILE, Closer> file(opened);
    InputResult result;
    if (opened == nullptr) {
        result.ok = false;
        result.error = std::string("cannot read as audio: ") + sf_strerror(nullptr);
        return result;
    }
    if (info.channels <= 0 || info.channels > 1024) {
        result.ok = false;
        result.error = "not a usable audio file: " + std::to_string(info.channels) + " channels";
        return result;
    }
    if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
        result.ok = false;
        result.error = "unsupported sample rate " + std::to_string(info.samplerate) +
                       " Hz (the decoder takes 8000 to 48000 Hz)";
        return result;
    }
    if (LogTellsOfTruncation(file.get())) {
        result.ok = false;
        result.error = "truncated audio: the file ends before its data does";
        // What is there is still decoded.
    }
    // Every keyed signal of the band, each with its own decoder.
    Skimmer skimmer(info.samplerate, onLine);
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
    sf_count_t total = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlockFrames);
        if (got <= 0) {
            break;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            mono[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(i) * channels];
        }
        skimmer.Feed(std::span<const float>(mono).first(static_cast<std::size_t>(got)));
        total += got;
        if (got < kBlockFrames) {
            break;
        }
    }
    result.seconds = static_cast<double>(total) / info.samplerate;
    const int error = sf_error(file.get());
    if (!result.ok) {
        // Already told.
    } else if (error != SF_ERR_NO_ERROR) {
        result.ok = false;
        result.error = std::string("damaged audio: ") + sf_strerror(file.get());
    } else if (info.frames > 0 && info.frames != SF_COUNT_MAX && total < info.frames) {
        result.ok = false;
        result.error = "truncated audio: " + std::to_string(total) + " of " +
                       std::to_string(info.frames) + " frames present";
    }
    skimmer.Finish();
    return result;
}

}  // namespace

InputResult DecodeAudioFile(const std::string& path, const LineHandler& onLine) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    return DecodeOpened(file, info, onLine);
}

InputResult DecodeAudioBytes(std::span<const std::uint8_t> bytes, const LineHandler& onLine) {
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    MemoryFile memory{bytes, 0};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    return DecodeOpened(file, info, onLine);
}

InputResult DecodeRawStream(std::FILE* in, double sampleRate, const LineHandler& onLine) {
    InputResult result;
    Skimmer skimmer(sampleRate, onLine);
    const int fd = fileno(in);
    std::vector<unsigned char> bytes(1 << 14);
    std::vector<float> samples;
    std::size_t held = 0;  // a byte left over from an odd read
    std::uint64_t total = 0;
    for (;;) {
        std::size_t got = 0;
        if (fd >= 0) {
            const ssize_t n = ::read(fd, bytes.data() + held, bytes.size() - held);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                result.ok = false;
                result.error = std::string("cannot read standard input: ") + std::strerror(errno);
                break;
            }
            got = static_cast<std::size_t>(n);
        } else {
            got = std::fread(bytes.data() + held, 1, bytes.size() - held, in);
        }
        if (got == 0) {
            break;
        }
        const std::size_t available = held + got;
        const std::size_t count = available / 2;
        samples.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto value = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            samples[i] = static_cast<float>(value) / 32768.0f;
        }
        held = available % 2;
        if (held != 0) {
            bytes[0] = bytes[available - 1];
        }
        total += count;
        skimmer.Feed(samples);
    }
    skimmer.Finish();
    result.seconds = static_cast<double>(total) / sampleRate;
    return result;
}

bool IsAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return false;
    }
    sf_close(file);
    return info.channels > 0;
}

}  // namespace vantrel::cw

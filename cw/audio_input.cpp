#include "audio_input.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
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

// Standard input as a file for libsndfile, which reads a header by seeking
// about in it. The start of the stream and a window of its most recent bytes
// are kept, so memory stays bounded however long the stream runs. A seek far
// beyond what has arrived (libsndfile looking past a data chunk whose length
// a streaming writer could not know, or for a tag at the end) finds the end
// of the file there instead of reading the whole stream to get to it.
class StreamWindow {
public:
    StreamWindow(std::FILE* in, std::span<const std::uint8_t> head) : m_in(in) {
        m_kept.reserve(std::max(2 * kWindowBytes, head.size()) + kChunkBytes);
        m_kept.assign(head.begin(), head.end());
        m_received = static_cast<sf_count_t>(head.size());
        KeepStart();
    }

    sf_count_t Read(void* to, sf_count_t count) {
        if (count <= 0 || m_position > m_received + kLongestSkip) {
            return 0;
        }
        while (m_received < m_position + count && ReadMore()) {
        }
        auto* out = static_cast<std::uint8_t*>(to);
        sf_count_t done = 0;
        while (done < count && m_position < m_received) {
            const sf_count_t got = CopyAt(m_position, out + done, count - done);
            if (got == 0) {
                break;  // the bytes there are gone: the format seeks too far back
            }
            done += got;
            m_position += got;
        }
        return done;
    }

    sf_count_t Seek(sf_count_t offset, int whence) {
        sf_count_t target = offset;
        if (whence == SEEK_CUR) {
            target += m_position;
        } else if (whence == SEEK_END) {
            target += kStreamLength;
        }
        if (target < 0) {
            return -1;
        }
        m_position = target;
        return target;
    }

    sf_count_t Tell() const { return m_position; }
    int Error() const { return m_error; }

    // What libsndfile is told of the length: more than any stream holds.
    static constexpr sf_count_t kStreamLength = sf_count_t(1) << 60;

private:
    static constexpr std::size_t kStartBytes = std::size_t(1) << 16;
    // A skip must land within the window, for libsndfile to come back from
    // the end of a short data chunk to its start.
    static constexpr std::size_t kWindowBytes = std::size_t(2) << 20;
    static constexpr sf_count_t kLongestSkip = sf_count_t(1) << 20;
    static constexpr std::size_t kChunkBytes = std::size_t(1) << 16;

    void KeepStart() {
        if (m_start.size() < kStartBytes && m_keptFrom == 0) {
            m_start.assign(m_kept.begin(),
                           m_kept.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(m_kept.size()),
                                                                     kStartBytes));
        }
    }

    bool ReadMore() {
        if (m_ended) {
            return false;
        }
        const std::size_t size = m_kept.size();
        m_kept.resize(size + kChunkBytes);
        std::size_t got = 0;
        const int descriptor = fileno(m_in);
        for (;;) {
            const ssize_t n = descriptor >= 0
                                  ? ::read(descriptor, m_kept.data() + size, kChunkBytes)
                                  : ssize_t(std::fread(m_kept.data() + size, 1, kChunkBytes, m_in));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                m_error = errno;
            }
            got = n > 0 ? std::size_t(n) : 0;
            break;
        }
        m_kept.resize(size + got);
        m_received += sf_count_t(got);
        m_ended = got == 0;
        KeepStart();
        if (m_kept.size() > 2 * kWindowBytes) {
            const std::size_t drop = m_kept.size() - kWindowBytes;
            m_kept.erase(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(drop));
            m_keptFrom += sf_count_t(drop);
        }
        return got > 0;
    }

    sf_count_t CopyAt(sf_count_t at, std::uint8_t* to, sf_count_t count) {
        const std::uint8_t* from = nullptr;
        sf_count_t available = 0;
        if (at >= m_keptFrom) {
            from = m_kept.data() + (at - m_keptFrom);
            available = m_received - at;
        } else if (at < sf_count_t(m_start.size())) {
            from = m_start.data() + at;
            available = sf_count_t(m_start.size()) - at;
        }
        const sf_count_t n = std::min(count, available);
        if (n > 0) {
            std::memcpy(to, from, std::size_t(n));
        }
        return std::max<sf_count_t>(n, 0);
    }

    std::FILE* m_in;
    std::vector<std::uint8_t> m_start;  // the first bytes of the stream
    std::vector<std::uint8_t> m_kept;   // bytes m_keptFrom to m_received
    sf_count_t m_keptFrom = 0;
    sf_count_t m_received = 0;
    sf_count_t m_position = 0;
    bool m_ended = false;
    int m_error = 0;
};

sf_count_t StreamLength(void*) {
    return StreamWindow::kStreamLength;
}

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
    return static_cast<StreamWindow*>(user)->Seek(offset, whence);
}

sf_count_t StreamRead(void* to, sf_count_t count, void* user) {
    return static_cast<StreamWindow*>(user)->Read(to, count);
}

sf_count_t StreamTell(void* user) {
    return static_cast<StreamWindow*>(user)->Tell();
}

struct Closer {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Whether the frame count in the header tells how much audio there is. An
// MP3 has no such count, only an estimate from its size and bitrate; a
// stream's writer could not know its length when it wrote the header.
bool FrameCountIsKnown(const SF_INFO& info, bool streamed) {
    return !streamed && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && info.frames > 0 &&
           info.frames != SF_COUNT_MAX;
}

// The faults that keep a file from being read at all, or that its header
// already tells.
InputResult CheckOpened(SNDFILE* opened, const SF_INFO& info) {
    InputResult result;
    if (opened == nullptr) {
        result.ok = false;
        result.error = std::string("cannot read as audio: ") + sf_strerror(nullptr);
    } else if (info.channels <= 0 || info.channels > 1024) {
        result.ok = false;
        result.error = "not a usable audio file: " + std::to_string(info.channels) + " channels";
    } else if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate) {
        result.ok = false;
        result.error = "unsupported sample rate " + std::to_string(info.samplerate) +
                       " Hz (the decoder takes " + std::to_string(int(kMinSampleRate)) + " to " +
                       std::to_string(int(kMaxSampleRate)) + " Hz)";
    }
    return result;
}

// The fault found once the file has been read as far as it goes, if any.
void CheckEnd(SNDFILE* file, const SF_INFO& info, bool streamed, sf_count_t total,
              InputResult& result) {
    const int error = sf_error(file);
    if (error != SF_ERR_NO_ERROR) {
        result.ok = false;
        result.error = std::string("damaged audio: ") + sf_strerror(file);
    } else if (FrameCountIsKnown(info, streamed) && total < info.frames) {
        result.ok = false;
        result.error = "truncated audio: " + std::to_string(total) + " of " +
                       std::to_string(info.frames) + " frames present";
    }
}

// opened: what sf_open gave, null when it refused the file.
InputResult ReadOpened(SNDFILE* opened, const SF_INFO& info, const AudioOpenedHandler& onOpened,
                       const AudioBlockHandler& onBlock, bool streamed = false) {
    std::unique_ptr<SNDFILE, Closer> file(opened);
    InputResult result = CheckOpened(opened, info);
    if (!result.ok) {
        return result;
    }
    if (LogTellsOfTruncation(file.get())) {
        result.ok = false;
        result.error = "truncated audio: the file ends before its data does";
        // What is there is still decoded.
    }
    // An MP3's estimate is still good enough to show progress by.
    const bool lengthToShow = !streamed && info.frames > 0 && info.frames != SF_COUNT_MAX;
    if (!onOpened(info.samplerate, lengthToShow ? std::int64_t(info.frames) : 0)) {
        return result;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
    sf_count_t total = 0;
    bool stopped = false;
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlockFrames);
        if (got <= 0) {
            break;
        }
        // A mono file's block is already the first channel.
        if (channels > 1) {
            for (sf_count_t i = 0; i < got; ++i) {
                mono[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(i) * channels];
            }
        }
        total += got;
        stopped = !onBlock(std::span<const float>(channels > 1 ? mono : block)
                               .first(static_cast<std::size_t>(got)));
        if (stopped || got < kBlockFrames) {
            break;
        }
    }
    result.seconds = static_cast<double>(total) / info.samplerate;
    if (result.ok && !stopped) {
        CheckEnd(file.get(), info, streamed, total, result);
    }
    return result;
}

InputResult DecodeOpened(SNDFILE* opened, const SF_INFO& info, const LineHandler& onLine,
                         bool streamed = false) {
    // Every keyed signal of the band, each with its own decoder.
    std::unique_ptr<Skimmer> skimmer;
    const InputResult result = ReadOpened(
        opened, info,
        [&](double sampleRate, std::int64_t) {
            skimmer = std::make_unique<Skimmer>(sampleRate, onLine);
            return true;
        },
        [&](std::span<const float> samples) {
            skimmer->Feed(samples);
            return true;
        },
        streamed);
    if (skimmer) {
        skimmer->Finish();
    }
    return result;
}

}  // namespace

InputResult DecodeAudioFile(const std::string& path, const LineHandler& onLine) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    return DecodeOpened(file, info, onLine);
}

InputResult ReadAudioFile(const std::string& path, const AudioOpenedHandler& onOpened,
                          const AudioBlockHandler& onBlock) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    return ReadOpened(file, info, onOpened, onBlock);
}

InputResult DecodeAudioBytes(std::span<const std::uint8_t> bytes, const LineHandler& onLine) {
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    MemoryFile memory{bytes, 0};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    return DecodeOpened(file, info, onLine);
}

InputResult DecodeAudioStream(std::FILE* in, std::span<const std::uint8_t> head,
                              const LineHandler& onLine) {
    SF_VIRTUAL_IO io{StreamLength, StreamSeek, StreamRead, MemoryWrite, StreamTell};
    StreamWindow stream(in, head);
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &stream);
    InputResult result = DecodeOpened(file, info, onLine, true);
    if (result.ok && stream.Error() != 0) {
        result.ok = false;
        result.error = std::string("cannot read standard input: ") + std::strerror(stream.Error());
    }
    return result;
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

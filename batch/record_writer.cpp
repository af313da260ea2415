#include "record_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace vantrel {
namespace {

// Output is handed on in blocks of about this size.
constexpr std::size_t kFlushBytes = std::size_t(1) << 18;

// Offsets beyond this many seconds (some three thousand years) from the
// start are no times of a recording, and have no place in UTC.
constexpr double kLongestOffsetSeconds = 1e11;

// When the beacon was heard: an offset from the first sample places it in
// UTC once the start is known, and a UTC time places it in the recording.
void PlaceInTime(const LineTiming& timing, std::optional<std::int64_t> start, Record& record) {
    record.snrDb = timing.snrDb;
    if (timing.seconds) {
        record.seconds = *timing.seconds;
        if (start && std::abs(*timing.seconds) < kLongestOffsetSeconds) {
            record.utcMilliseconds = *start + std::llround(*timing.seconds * 1000);
        }
    } else if (timing.utcMilliseconds) {
        record.utcMilliseconds = *timing.utcMilliseconds;
        if (start) {
            record.seconds = double(*timing.utcMilliseconds - *start) / 1000;
        }
    }
}

// Hands the block to the descriptor itself. Through stdio a block would take
// three calls, the last for the tail copied into the stream's own small buffer.
int WriteBlock(std::FILE* out, int descriptor, const char* data, std::size_t size) {
    // Whatever else went to the stream goes first.
    if (std::fflush(out) != 0) {
        return errno != 0 ? errno : EIO;
    }
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

}  // namespace

RecordWriter::RecordWriter(std::unique_ptr<RecordFormat> format, std::FILE* out)
    : m_format(std::move(format)),
      m_out(out),
      m_buffer(std::make_unique_for_overwrite<char[]>(kFlushBytes)),
      m_capacity(kFlushBytes),
      m_end(m_buffer.get()) {}

void RecordWriter::Append(std::string_view text) {
    if (std::size_t(m_end - m_buffer.get()) + text.size() > m_capacity) {
        Flush();
    }
    m_end = record_text::Put(m_end, text);
}

void RecordWriter::WriteHeader() {
    Append(m_format->Header());
}

void RecordWriter::BeginSource(std::string_view name,
                               std::optional<std::int64_t> startUtcMilliseconds) {
    m_source = m_format->Source(name);
    m_startUtcMilliseconds = startUtcMilliseconds;
    // Every record must fit behind what the buffer already holds.
    const std::size_t needed = kFlushBytes + kMaxRecordBytes + m_source.size();
    if (needed > m_capacity) {
        Flush();
        m_buffer = std::make_unique_for_overwrite<char[]>(needed);
        m_capacity = needed;
        m_end = m_buffer.get();
    }
}

void RecordWriter::BeaconFound(std::uint64_t line, const DecodedBeacon& beacon,
                               const LineTiming* timing) {
    if (std::size_t(m_end - m_buffer.get()) + kMaxRecordBytes + m_source.size() > m_capacity) {
        Flush();
    }
    Record record;
    record.frame = ++m_frame;
    record.source = m_source;
    record.line = line;
    record.beacon = &beacon;
    if (timing != nullptr) {
        PlaceInTime(*timing, m_startUtcMilliseconds, record);
    }
    m_end = m_format->Write(m_end, record);
}

bool RecordWriter::Flush() {
    const std::size_t size = std::size_t(m_end - m_buffer.get());
    if (size > 0 && m_writeError == 0) {
        const int descriptor = fileno(m_out);
        if (descriptor >= 0) {
            m_writeError = WriteBlock(m_out, descriptor, m_buffer.get(), size);
        } else if (std::fwrite(m_buffer.get(), 1, size, m_out) != size || std::fflush(m_out) != 0) {
            m_writeError = errno != 0 ? errno : EIO;
        }
    }
    m_end = m_buffer.get();
    return m_writeError == 0;
}

}  // namespace vantrel

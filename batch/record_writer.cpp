#include "record_writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "utf8.h"

namespace vantrel {
namespace {

// Output is handed on in blocks of about this size.
constexpr std::size_t kFlushBytes = std::size_t(1) << 18;

// File names are bytes; JSON text must be UTF-8, so a byte that is not
// becomes U+FFFD.
std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = ValidUtf8Length(text);
        const char c = text.front();
        if (length == 0) {
            out += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out.append(text.data(), length);
        }
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

std::string CsvCell(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

RecordWriter::RecordWriter(OutputFormat format, std::FILE* out)
    : m_format(format),
      m_out(out),
      m_buffer(std::make_unique_for_overwrite<char[]>(kFlushBytes)),
      m_capacity(kFlushBytes),
      m_end(m_buffer.get()) {
    for (std::size_t c = 0; c < ChannelTable.size(); ++c) {
        m_jsonKeys[c] = ",\"" + std::string(ChannelTable[c].recordKey) + "\":";
    }
}

void RecordWriter::Append(std::string_view text) {
    std::memcpy(m_end, text.data(), text.size());
    m_end += text.size();
}

void RecordWriter::WriteHeader() {
    if (m_format != OutputFormat::Csv) {
        return;
    }
    Append("frame,source,line,time,snr_db");
    for (const ChannelInfo& info : ChannelTable) {
        Append(",");
        Append(info.recordKey);
    }
    Append("\r\n");
}

void RecordWriter::BeginSource(std::string_view name) {
    m_source = m_format == OutputFormat::Csv ? CsvCell(name) : JsonString(name);
    // Every record must fit behind what the buffer already holds.
    const std::size_t needed = kFlushBytes + m_source.size();
    if (needed > m_capacity) {
        Flush();
        m_buffer = std::make_unique_for_overwrite<char[]>(needed);
        m_capacity = needed;
        m_end = m_buffer.get();
    }
}

void RecordWriter::BeaconFound(std::uint64_t line, const DecodedBeacon& beacon) {
    WriteRecord(line, beacon, nullptr);
}

void RecordWriter::TimedBeaconFound(std::uint64_t line, const DecodedBeacon& beacon,
                                    const BeaconTiming& timing) {
    WriteRecord(line, beacon, &timing);
}

void RecordWriter::WriteRecord(std::uint64_t line, const DecodedBeacon& beacon,
                               const BeaconTiming* timing) {
    // A record is at most the source plus this many bytes.
    constexpr std::size_t kMaxRecordBytes = 200 + (kChannelCount + 2) * (kMaxNumberChars + 24);
    if (std::size_t(m_end - m_buffer.get()) + kMaxRecordBytes + m_source.size() > m_capacity) {
        Flush();
    }
    ++m_frame;
    const auto& values = beacon.frame.values;
    char* out = m_end;
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    // An SNR over no measurable noise is infinite, which neither format has
    // a number for: it is left out like a failed channel.
    const auto putMeasure = [&](double value, std::string_view absent) {
        if (std::isfinite(value)) {
            out = WriteNumber(out, value);
        } else {
            put(absent);
        }
    };
    if (m_format == OutputFormat::Csv) {
        out = std::to_chars(out, out + kMaxNumberChars, m_frame).ptr;
        *out++ = ',';
        put(m_source);
        *out++ = ',';
        out = std::to_chars(out, out + kMaxNumberChars, line).ptr;
        *out++ = ',';
        if (timing != nullptr) {
            putMeasure(timing->seconds, "");
            *out++ = ',';
            putMeasure(timing->snrDb, "");
        } else {
            *out++ = ',';
        }
        for (std::size_t c = 0; c < values.size(); ++c) {
            *out++ = ',';
            if ((beacon.failed >> c & 1u) == 0) {
                out = m_numbers.Write(out, values[c]);
            }
        }
        put("\r\n");
    } else {
        put("{\"frame\":");
        out = std::to_chars(out, out + kMaxNumberChars, m_frame).ptr;
        put(",\"source\":");
        put(m_source);
        put(",\"line\":");
        out = std::to_chars(out, out + kMaxNumberChars, line).ptr;
        if (timing != nullptr) {
            put(",\"time\":");
            putMeasure(timing->seconds, "null");
            put(",\"snr_db\":");
            putMeasure(timing->snrDb, "null");
        } else {
            put(",\"time\":null,\"snr_db\":null");
        }
        for (std::size_t c = 0; c < values.size(); ++c) {
            put(m_jsonKeys[c]);
            if ((beacon.failed >> c & 1u) == 0) {
                out = m_numbers.Write(out, values[c]);
            } else {
                put("null");
            }
        }
        put("}\n");
    }
    m_end = out;
}

bool RecordWriter::Flush() {
    const std::size_t size = std::size_t(m_end - m_buffer.get());
    if (size > 0 && m_writeError == 0) {
        if (std::fwrite(m_buffer.get(), 1, size, m_out) != size || std::fflush(m_out) != 0) {
            m_writeError = errno != 0 ? errno : EIO;
        }
    }
    m_end = m_buffer.get();
    return m_writeError == 0;
}

}  // namespace vantrel

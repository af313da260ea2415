// Records as CSV (RFC 4180): a header row, then one row per beacon, CR LF
// after each.
#include <array>
#include <charconv>

#include "record_format.h"

namespace vantrel {
namespace {

using record_text::Put;

// Quotes a cell only when it holds a comma, quote, CR or LF, and inside the quotes each quote is
// doubled, so a,"b becomes "a,""b".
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

// Writes each record as one row whose columns follow Header's order: the fixed columns, then one
// per channel, then doubtful and utc.
class CsvFormat final : public RecordFormat {
public:
    std::string Header() const override {
        std::string header = "frame,source,line,time,snr_db";
        // There is one column per row of ChannelTable, named by its record key, so Write must give
        // the channels in the same order.
        for (const ChannelInfo& info : ChannelTable) {
            header += ',';
            header += info.recordKey;
        }
        header += ",doubtful,utc\r\n";
        return header;
    }

    // The name is quoted once here, and Write copies that text as it stands into every row of the
    // source.
    std::string Source(std::string_view name) const override { return CsvCell(name); }

    char* Write(char* out, const Record& record) override {
        out = std::to_chars(out, out + kMaxNumberChars, record.frame).ptr;
        *out++ = ',';
        out = Put(out, record.source);
        *out++ = ',';
        out = std::to_chars(out, out + kMaxNumberChars, record.line).ptr;
        *out++ = ',';
        // A missing or non-finite time or SNR leaves its cell empty, with the commas still in
        // place.
        out = record_text::WriteMeasure(out, record.seconds, "");
        *out++ = ',';
        out = record_text::WriteMeasure(out, record.snrDb, "");
        const DecodedBeacon& beacon = *record.beacon;
        for (std::size_t c = 0; c < beacon.frame.values.size(); ++c) {
            *out++ = ',';
            // A set bit c in failed marks a channel that could not be read: its cell stays empty,
            // but its comma is still written so later columns keep their place.
            if ((beacon.failed >> c & 1u) == 0) {
                out = m_numbers.Write(out, beacon.frame.values[c]);
            }
        }
        *out++ = ',';
        // Several doubtful keys share one cell, separated by spaces, and are not quoted.
        out = WriteDoubtful(out, beacon.doubtful);
        *out++ = ',';
        if (record.utcMilliseconds) {
            out = record_text::WriteUtc(out, *record.utcMilliseconds);
        }
        *out++ = '\r';
        *out++ = '\n';
        return out;
    }

private:
    // The keys of the doubtful channels, one space between them.
    static char* WriteDoubtful(char* out, std::uint32_t doubtful) {
        const char* const start = out;
        // Bit c names ChannelTable[c], and the loop ends once no higher bit is set, so doubtful
        // 0b101 writes the keys of channels 0 and 2 with one space between them.
        for (std::size_t c = 0; doubtful != 0; ++c, doubtful >>= 1) {
            if ((doubtful & 1u) != 0) {
                if (out != start) {
                    *out++ = ' ';
                }
                out = Put(out, ChannelTable[c].recordKey);
            }
        }
        return out;
    }

    NumberTextCache m_numbers;
};

}  // namespace

std::unique_ptr<RecordFormat> MakeCsvFormat() {
    return std::make_unique<CsvFormat>();
}

}  // namespace vantrel

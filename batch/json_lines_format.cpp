// Records as JSON Lines: one object per beacon, LF after each, no header.
#include <array>
#include <charconv>
#include <cstring>

#include "record_format.h"
#include "utf8.h"

namespace vantrel {
namespace {

using record_text::Put;

// File names are bytes; JSON text must be UTF-8, so a byte that is not
// becomes U+FFFD.
std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // Each step takes one valid UTF-8 sequence whole, or a single byte that is not one, so the
    // text stays aligned to sequence starts; a length of zero is read as such an invalid byte.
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

// Writes each record as one JSON object on a single line, with the channel keys built once in the
// constructor and copied into every record.
class JsonLinesFormat final : public RecordFormat {
public:
    JsonLinesFormat() {
        for (std::size_t c = 0; c < ChannelTable.size(); ++c) {
            // For a key k this is ,"k": and the leading comma holds because frame, source, line,
            // time and snr_db always come first.
            const std::string key = ",\"" + std::string(ChannelTable[c].recordKey) + "\":";
            m_keys[c].length = key.size();
            std::memcpy(m_keys[c].text, key.data(), key.size());
            // The same key as a quoted JSON string, used in the doubtful array.
            m_names[c] = JsonString(ChannelTable[c].recordKey);
        }
    }

    std::string Header() const override { return {}; }

    std::string Source(std::string_view name) const override { return JsonString(name); }

    char* Write(char* out, const Record& record) override {
        out = Put(out, "{\"frame\":");
        out = std::to_chars(out, out + kMaxNumberChars, record.frame).ptr;
        out = Put(out, ",\"source\":");
        out = Put(out, record.source);
        out = Put(out, ",\"line\":");
        out = std::to_chars(out, out + kMaxNumberChars, record.line).ptr;
        out = Put(out, ",\"time\":");
        out = record_text::WriteMeasure(out, record.seconds, "null");
        out = Put(out, ",\"snr_db\":");
        out = record_text::WriteMeasure(out, record.snrDb, "null");
        const DecodedBeacon& beacon = *record.beacon;
        for (std::size_t c = 0; c < beacon.frame.values.size(); ++c) {
            // A copy of fixed size is a few moves; one of the key's own size
            // would be a call.
            std::memcpy(out, m_keys[c].text, sizeof m_keys[c].text);
            // Only the key's own length counts, and whatever follows overwrites the bytes copied
            // beyond it.
            out += m_keys[c].length;
            // A channel whose bit in failed is set is written as null, so every object carries
            // every channel key.
            if ((beacon.failed >> c & 1u) == 0) {
                out = m_numbers.Write(out, beacon.frame.values[c]);
            } else {
                out = Put(out, "null");
            }
        }
        out = Put(out, ",\"doubtful\":[");
        out = WriteDoubtful(out, beacon.doubtful);
        out = Put(out, "],\"utc\":");
        // utc is a quoted string when it is known, and null otherwise.
        if (record.utcMilliseconds) {
            *out++ = '"';
            out = record_text::WriteUtc(out, *record.utcMilliseconds);
            *out++ = '"';
        } else {
            out = Put(out, "null");
        }
        out = Put(out, "}\n");
        return out;
    }

private:
    // The keys of the doubtful channels as JSON strings, comma-separated.
    char* WriteDoubtful(char* out, std::uint32_t doubtful) const {
        const char* const start = out;
        // Bit c names channel c, so 0b110 gives the quoted keys of channels 1 and 2 separated by a
        // comma, and a mask of 0 leaves the array empty.
        for (std::size_t c = 0; doubtful != 0; ++c, doubtful >>= 1) {
            if ((doubtful & 1u) != 0) {
                if (out != start) {
                    *out++ = ',';
                }
                out = Put(out, m_names[c]);
            }
        }
        return out;
    }

    // ,"key": with room to spare, which the record's room allows for.
    struct Key {
        char text[32] = {};
        std::size_t length = 0;
    };
    // This is checked at compile time: each ,"key": (the key plus four characters) must fit in the
    // 32 bytes, because Write always copies the whole array.
    static_assert([] {
        for (const ChannelInfo& info : ChannelTable) {
            if (info.recordKey.size() + 4 > sizeof Key::text) {
                return false;
            }
        }
        return true;
    }());
    std::array<Key, kChannelCount> m_keys;
    std::array<std::string, kChannelCount> m_names;  // "key"
    NumberTextCache m_numbers;
};

}  // namespace

std::unique_ptr<RecordFormat> MakeJsonLinesFormat() {
    return std::make_unique<JsonLinesFormat>();
}

}  // namespace vantrel

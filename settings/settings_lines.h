// The line syntax shared by conf.ini and the user's preferences file.
//
// A file is a sequence of `KEY = value` lines. A lone LF, CR LF or a lone CR ends a line; a
// UTF-8 byte order mark at the very start of the file is skipped; a line whose first byte is
// '#' is a comment; a line without '=' is skipped. Only the first '=' splits, and key and value
// are trimmed of blanks (not of tabs). Works on raw bytes and never fails, whatever it is fed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// Keys (and some values) are matched without regard to ASCII case; the rest of a line keeps its
// case, because a folder on a case-sensitive file system must be found as written.
bool EqualsIgnoringCase(std::string_view text, std::string_view upperCaseWord);

// Splits bytes into lines as they arrive, so that a file can be read in chunks of any size and
// a line may straddle two chunks, and hands each setting line's key and value on.
class SettingsLineReader {
public:
    using LineSink = std::function<void(std::string_view key, std::string_view value)>;

    explicit SettingsLineReader(LineSink sink) : m_sink(std::move(sink)) {}

    void Feed(std::string_view bytes);
    // The last line counts without a line end.
    void Finish();
    // A line cut short by a failed read is dropped rather than applied half-read.
    void Abandon() { m_pendingLine.clear(); }

private:
    void ApplyLine(std::string_view line);

    LineSink m_sink;
    std::string m_pendingLine;
    bool m_atFileStart = true;  // the next line applied is the file's first
};

// "KEY = text" and a LF; "KEY =" for an empty text, which reads back as empty.
std::string SettingLine(std::string_view key, std::string_view text);

}  // namespace vantrel

#include "settings_lines.h"

#include <algorithm>

namespace vantrel {
namespace {

// Windows editors such as Notepad start a UTF-8 file with it; it is no part of the first key.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Only the blank is trimmed: a tab belongs to the key or value it stands in.
std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

bool EqualsIgnoringCase(std::string_view text, std::string_view upperCaseWord) {
    return text.size() == upperCaseWord.size() &&
           std::equal(text.begin(), text.end(), upperCaseWord.begin(),
                      [](char a, char b) { return AsciiUpper(a) == b; });
}

void SettingsLineReader::ApplyLine(std::string_view line) {
    if (m_atFileStart) {
        m_atFileStart = false;
        if (line.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
            line.remove_prefix(kUtf8ByteOrderMark.size());
        }
    }
    if (line.empty() || line.front() == '#') {
        return;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    m_sink(TrimSpaces(line.substr(0, equals)), TrimSpaces(line.substr(equals + 1)));
}

// Platform rule: a lone LF ends a line as well as CR LF, as in any Linux text file, so a
// file written by a Linux editor reads the same as one from Windows; a lone CR ends one too.
// Splitting at every CR and LF gives the same lines, since the empty line between CR and LF is
// skipped anyway.
void SettingsLineReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto end = std::find_if(bytes.begin(), bytes.end(), IsLineEnd);
        const auto length = std::size_t(end - bytes.begin());
        if (end == bytes.end()) {
            m_pendingLine.append(bytes);
            return;
        }
        if (m_pendingLine.empty()) {
            ApplyLine(bytes.substr(0, length));
        } else {
            m_pendingLine.append(bytes.substr(0, length));
            ApplyLine(m_pendingLine);
            m_pendingLine.clear();
        }
        bytes.remove_prefix(length + 1);
    }
}

void SettingsLineReader::Finish() {
    ApplyLine(m_pendingLine);
    m_pendingLine.clear();
}

std::string SettingLine(std::string_view key, std::string_view text) {
    std::string line(key);
    line += text.empty() ? " =" : " = ";
    line += text;
    line += '\n';
    return line;
}

}  // namespace vantrel

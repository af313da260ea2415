#include "settings_parser.h"

#include <algorithm>

namespace vantrel {
namespace {

constexpr std::string_view kImagePathKey = "IMAGE_PATH";
constexpr std::string_view kScreenshotKey = "SCREENSHOT";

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

// Keys and the SCREENSHOT value are matched without regard to case; the rest of the line keeps
// its case, because a snapshot folder on a case-sensitive file system must be found as written.
bool EqualsIgnoringCase(std::string_view text, std::string_view upperCaseWord) {
    return text.size() == upperCaseWord.size() &&
           std::equal(text.begin(), text.end(), upperCaseWord.begin(),
                      [](char a, char b) { return AsciiUpper(a) == b; });
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

void SettingsReader::ApplyLine(std::string_view line) {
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
    const std::string_view key = TrimSpaces(line.substr(0, equals));
    const std::string_view value = TrimSpaces(line.substr(equals + 1));
    if (EqualsIgnoringCase(key, kImagePathKey)) {
        m_values.imagePath.assign(value);
    } else if (EqualsIgnoringCase(key, kScreenshotKey)) {
        m_values.snapshotButtonVisible = EqualsIgnoringCase(value, "YES");
    }
}

// Platform rule: a lone LF ends a line as well as CR LF, as in any Linux text file, so a
// conf.ini written by a Linux editor reads the same as one from Windows; a lone CR ends one
// too. Splitting at every CR and LF gives the same lines, since the empty line between CR and
// LF is skipped anyway.
void SettingsReader::Feed(std::string_view bytes) {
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

void SettingsReader::Finish() {
    ApplyLine(m_pendingLine);
    m_pendingLine.clear();
}

void ParseSettings(std::string_view fileBytes, SettingsValues& values) {
    SettingsReader reader(values);
    reader.Feed(fileBytes);
    reader.Finish();
}

}  // namespace vantrel

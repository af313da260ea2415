// The text forms of settings_table.h.
#include <string>
#include <string_view>

#include "settings_table.h"

namespace vantrel {
namespace {

std::string ReadAsWritten(std::string_view text) {
    return std::string(text);
}

std::string WriteAsWritten(const std::string& value) {
    return value;
}

bool ReadYes(std::string_view text) {
    return EqualsIgnoringCase(text, "YES");
}

std::string WriteYesOrNo(const bool& value) {
    return value ? "YES" : "NO";
}

std::string Unquoted(std::string_view quoted) {
    std::string value;
    value.reserve(quoted.size());
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        // The end check keeps a last backslash from reading past the text.
        if (c != '\\' || i + 1 == quoted.size()) {
            value += c;
            continue;
        }
        // A backslash before any other character stays as typed.
        switch (quoted[++i]) {
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case '\\':
                value += '\\';
                break;
            case '"':
                value += '"';
                break;
            default:
                value += '\\';
                value += quoted[i];
                break;
        }
    }
    return value;
}

std::string ReadMaybeQuoted(std::string_view text) {
    // At least two bytes, so a lone '"' is not both opening and closing quote; a value with only
    // one end quoted is read as written.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return Unquoted(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

// Only blanks are checked, not tabs, because the line syntax trims blanks alone; an empty value
// reads back as empty without quotes.
bool ReadsBackAsWritten(std::string_view value) {
    return value.empty() || (value.front() != ' ' && value.back() != ' ' && value.front() != '"' &&
                             value.find_first_of("\r\n") == value.npos);
}

std::string WriteMaybeQuoted(const std::string& value) {
    if (ReadsBackAsWritten(value)) {
        return value;
    }
    // Example: " leading" is written as "\" leading\"", the quotes making its leading blank
    // survive trimming.
    std::string quoted = "\"";
    for (const char c : value) {
        switch (c) {
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '"':
                quoted += "\\\"";
                break;
            default:
                quoted += c;
                break;
        }
    }
    return quoted + '"';
}

}  // namespace

// Function pointers are constant expressions, so constinit initialises these before any dynamic
// initialisation that might copy them into a table.
constinit const TextForm<std::string> kTextAsWritten{&ReadAsWritten, &WriteAsWritten};
constinit const TextForm<bool> kYesMeansTrue{&ReadYes, &WriteYesOrNo};
constinit const TextForm<std::string> kTextQuotedWhenNeeded{&ReadMaybeQuoted, &WriteMaybeQuoted};

}  // namespace vantrel

// What a file given to the window is: a log of decoded text, a recording, or
// neither. Recordings are told apart by their content, as vantrel-decode does.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

enum class SourceKind { Log, Recording, Neither };

// Whether these bytes can be a log: text without the control bytes that only
// binary files hold (a NUL, say). Tab, line ends and form feed are text.
bool LooksLikeText(std::string_view bytes);

struct SourceSniff {
    SourceKind kind = SourceKind::Neither;
    std::string error;  // why it is neither, for a person
};

// Looks at the file's content only, never at its name.
SourceSniff SniffSource(const std::string& path);

}  // namespace vantrel

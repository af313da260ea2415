// The window program's command line:
//   vantrel-telemetry [--listen [DEVICE]] [FILE...]
// Plain C++, so that its rules are tested without a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct TelemetryArguments {
    std::vector<std::string> files;  // opened in order, as by File, Open
    bool listen = false;
    std::string device;  // empty: the remembered input, or the default
    std::optional<std::string> error;
};

// arguments: without the program's name. Qt's own options (-style, ...) are
// taken out by QApplication before this sees them. DEVICE is the word after
// --listen unless it begins with '-' or names an existing file; --listen=DEVICE
// is never mistaken. "--" ends the options.
TelemetryArguments ParseTelemetryArguments(const std::vector<std::string>& arguments);

}  // namespace vantrel

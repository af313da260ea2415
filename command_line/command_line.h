// The command-line conventions every vantrel program keeps, in one place:
// --help and --version print to standard output and succeed, and a usage
// error prints its reason and the help to standard error and exits with 2.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string_view>

namespace vantrel {

// Parses argv into app. Returns the exit status when the program is done
// already (help, version or a usage error), nothing when it should go on.
inline std::optional<int> ParseCommandLine(CLI::App& app, std::string_view program, int argc,
                                           const char* const* argv, std::FILE* out,
                                           std::FILE* err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), out);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::fprintf(out, "%s\n", version.what());
        return 0;
    } catch (const CLI::ParseError& error) {
        std::fprintf(err, "%.*s: %s\n%s", int(program.size()), program.data(), error.what(),
                     app.help().c_str());
        return 2;
    }
    return std::nullopt;
}

}  // namespace vantrel

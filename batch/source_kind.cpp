/*
 * Sorts a file into recording, text log or neither by its bytes alone. The recording test runs
 * first, then up to 4096 bytes from the start are checked for control bytes. A failure to open or
 * read leaves the kind at Neither, with the reason in the error text.
 */
#include "source_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "recording_input.h"

namespace vantrel {
namespace {

// Enough of a file to tell binary from text: binary formats show a control
// byte in their first few hundred bytes.
constexpr std::size_t kSniffBytes = 4096;

// Lets the unique_ptr close the file on every return from SniffSource.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool LooksLikeText(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass, so UTF-8 or other eight-bit text counts as text, and so does
        // empty input.
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') {
            return false;
        }
    }
    return true;
}

SourceSniff SniffSource(const std::string& path) {
    SourceSniff sniff;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        sniff.error = std::string("cannot open: ") + std::strerror(errno);
        return sniff;
    }
    // Asked before the text test, because audio headers hold control bytes and would otherwise be
    // called neither.
    if (IsRecording(file.get(), path)) {
        sniff.kind = SourceKind::Recording;
        return sniff;
    }
    std::string head(kSniffBytes, '\0');
    // Trimming to the count fread returned keeps the zero fill of a short file from being judged
    // as NUL bytes.
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    if (std::ferror(file.get())) {
        sniff.error = std::string("cannot read: ") + std::strerror(errno);
    } else if (!LooksLikeText(head)) {
        sniff.error = "neither a text log nor a recording the decoder can read";
    } else {
        sniff.kind = SourceKind::Log;
    }
    return sniff;
}

}  // namespace vantrel

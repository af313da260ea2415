// Writes a generated CW decoder log of a given size for throughput runs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "beacon_log.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MEGABYTES FILE\n", argv[0]);
        return 2;
    }
    // MEGABYTES shifted left by 20 gives bytes; 64 gives 67108864, and a non-number parses as 0,
    // giving an empty file.
    const std::size_t bytes = std::size_t(std::strtoull(argv[1], nullptr, 10)) << 20;
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    vantrel::BeaconLogGenerator generator(1);
    std::string block;
    // Each block holds whole lines up to at least 1 MiB, so the file can end slightly past the
    // requested size.
    for (std::size_t written = 0; written < bytes; written += block.size()) {
        block.clear();
        while (block.size() < (1u << 20)) {
            generator.AppendLine(block);
        }
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
            std::perror(argv[2]);
            return 1;
        }
    }
    // fclose can fail while flushing buffered data, and that failure also exits with 1.
    return std::fclose(file) == 0 ? 0 : 1;
}

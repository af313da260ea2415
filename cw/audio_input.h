// Audio into the decoder: files through libsndfile, raw samples from a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "cw_decoder.h"

namespace vantrel::cw {

struct InputResult {
    bool ok = true;
    std::string error;   // what went wrong, for a person, when !ok
    double seconds = 0;  // audio read
};

// Decodes an audio file in any format libsndfile reads (its first channel),
// block by block. A file that cannot be opened, is not audio, is damaged or
// truncated gives !ok and a message; the lines heard before that still come.
// A file read to its end without an error is complete, whatever the frame
// count an MP3 header estimates.
InputResult DecodeAudioFile(const std::string& path, const LineHandler& onLine);

// The same for a file held in memory.
InputResult DecodeAudioBytes(std::span<const std::uint8_t> bytes, const LineHandler& onLine);

// The same for a recording arriving on a stream (a pipe): head holds its
// first bytes, already read from it. Memory stays bounded however long it
// runs; a frame count its header promises is not held against it.
InputResult DecodeAudioStream(std::FILE* in, std::span<const std::uint8_t> head,
                              const LineHandler& onLine);

// For a caller that feeds a decoder of its own: reads the audio file's first
// channel block by block. onOpened gets the sample rate in Hz and the length in
// frames (0 when unknown) before the first block, onBlock each block; either
// may return false to stop early, which is no fault. The faults are those of
// DecodeAudioFile, and the blocks before a fault still come.
using AudioOpenedHandler = std::function<bool(double sampleRate, std::int64_t frames)>;
using AudioBlockHandler = std::function<bool(std::span<const float> samples)>;
InputResult ReadAudioFile(const std::string& path, const AudioOpenedHandler& onOpened,
                          const AudioBlockHandler& onBlock);

// Decodes raw signed 16-bit little-endian mono samples at sampleRate from a
// stream until it ends, handing over each line as soon as it is finished.
InputResult DecodeRawStream(std::FILE* in, double sampleRate, const LineHandler& onLine);

// Whether libsndfile recognises the file as audio by its content.
bool IsAudioFile(const std::string& path);

}  // namespace vantrel::cw

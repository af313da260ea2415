// Recordings among the sources: telling them from logs by their content, and
// finding their beacons through the CW decoder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "record_writer.h"

namespace vantrel {

// Whether these first bytes of a file begin an audio format. A damaged
// recording that libsndfile refuses is still known by them, so it is
// reported as unreadable instead of passing as a log without beacons.
bool HasAudioSignature(std::span<const unsigned char> head);

// Whether the opened file is a recording: by its first bytes, or else by
// libsndfile's verdict. Only a regular file can be one; a pipe or a device is
// read as a log, and nothing of it is consumed here.
bool IsRecording(std::FILE* file, const std::string& path);

struct RecordingResult {
    bool ok = true;
    std::string error;               // for a person, when !ok
    std::uint64_t damagedLines = 0;  // lines with the header that are no beacon
};

// Turns the recording into lines as vantrel-cw prints them and passes the
// beacons among them to the writer, numbered by those lines and with the
// time and SNR the decoder gave. The beacons heard before a fault in the
// audio are still written.
RecordingResult DecodeRecording(const std::string& path, RecordWriter& writer);

// The first bytes of a stream, as many as telling a recording from a log
// takes: up to the longest signature, fewer once they can no longer begin
// one (a live log is not held up) or the stream ends. Nothing when reading
// failed (errno in error).
std::optional<std::string> ReadStreamHead(std::FILE* in, int& error);

// DecodeRecording for a recording arriving on a stream, head its first
// bytes already read.
RecordingResult DecodeRecordingStream(std::FILE* in, std::string_view head, RecordWriter& writer);

}  // namespace vantrel

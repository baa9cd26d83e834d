#pragma once
// The one way outside files are read: regular files only, bounded, never blocking.
#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

enum class ReadStatus { Ok, CannotOpen, NotRegular, TooLarge, ReadFailed };

// Reads path whole into out when it is a regular file of at most cap bytes.
// The open never blocks (a named pipe or a device is refused, not waited on),
// and no more than the size measured on the open descriptor is read, so a file
// that grows or a link to an endless device costs at most cap bytes.
ReadStatus readRegularFile(const std::string& path, uint64_t cap, std::vector<uint8_t>& out);

// A few words for a log line: "not a regular file", "larger than the limit", ...
const char* readStatusText(ReadStatus status);

}  // namespace mpc

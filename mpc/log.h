#pragma once

namespace mpc {

// Writes "[plugin] ", the formatted text and a line feed to standard error.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mpc

/*
 * Formats straight to standard error without a buffer in between, so no length limit applies here.
 */
#include "mpc/log.h"

#include <cstdarg>
#include <cstdio>

namespace mpc {

void log(const char* format, ...) {
    std::fputs("[plugin] ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

}  // namespace mpc

/*
 * Reads a file by checking its type and size on the open descriptor, not on the name, so the
 * checks hold for the file actually read. The bytes go into a local buffer that replaces the
 * caller's vector only on success; after any other status the vector is as it was.
 */
#include "mpc/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mpc {

ReadStatus readRegularFile(const std::string& path, uint64_t cap, std::vector<uint8_t>& out) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait here, before fstat
    // could refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return ReadStatus::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadStatus::NotRegular;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > cap) {
        ::close(fd);
        return ReadStatus::TooLarge;
    }

    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, std::min<size_t>(bytes.size() - got, 1u << 20));
        // A signal that arrived before any byte was read is no error; the same range is asked for
        // again.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) failed = true;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    if (failed) return ReadStatus::ReadFailed;
    // A file that shrank meanwhile is read as far as it goes.
    bytes.resize(got);
    out = std::move(bytes);
    return ReadStatus::Ok;
}

const char* readStatusText(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok: return "read";
        case ReadStatus::CannotOpen: return "cannot be opened";
        case ReadStatus::NotRegular: return "not a regular file";
        case ReadStatus::TooLarge: return "larger than the limit";
        case ReadStatus::ReadFailed: return "read failed";
    }
    return "unknown";
}

}  // namespace mpc

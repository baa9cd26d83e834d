/*
 * Writes a file through a temporary neighbour and a rename, and clears away temporaries that were
 * never renamed. The two functions meet in a lock on the folder itself: writers share it, and the
 * cleaner takes it alone without waiting, so it gives up while a writer holds it. FolderLock keeps
 * the lock until the function returns, past the rename or the unlink.
 */
#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace iplug {

namespace {

// The random part mkstemp puts in place of "XXXXXX".
constexpr size_t kRandomLength = 6;

struct FolderLock {
    FolderLock(const std::string& folder, int operation) {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        int r;
        do r = ::flock(fd, operation);
        while (r != 0 && errno == EINTR);
        held = r == 0;
    }
    ~FolderLock() {
        // Closing the descriptor drops the lock.
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool held = false;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take only a part: of 5000 bytes, 3000 taken leaves 2000 for the next turn.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.back() == '/') {
        errno = EINVAL;
        return false;
    }
    const size_t slash = path.rfind('/');
    // "a/b.txt" gives the folder "a/" and the name "b.txt"; a bare name gives an empty folder,
    // which FolderLock opens as ".".
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const FolderLock lock(folder, LOCK_SH);

    // The temporary shares the folder because rename cannot cross file systems.
    std::string temp = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Kept now, because close and unlink may change errno.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // rename replaces a link at path itself, not what it points to.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = err;
    }
    return ok;
}

int removeLeftoverTemporaries(const std::string& folder, const std::string& name) {
    const FolderLock lock(folder, LOCK_EX | LOCK_NB);
    if (!lock.held) return 0;
    // closedir closes the duplicate; lock.fd stays open and keeps the lock.
    DIR* dir = ::fdopendir(::dup(lock.fd));
    if (!dir) return 0;
    const std::string prefix = "." + name + ".";
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        // For the name "a.txt" the prefix is ".a.txt." and a match is exactly 13 characters long.
        if (length != prefix.size() + kRandomLength || std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        struct stat st {};
        if (::fstatat(lock.fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        removed += ::unlinkat(lock.fd, entry->d_name, 0) == 0;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace iplug

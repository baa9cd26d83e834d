#include "desktop/factory_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desktop/factory_samples.h"
#include "mpc/log.h"

namespace zancore {

const FactoryFile kFactoryFiles[6] = {
    {"01 Kick.wav", zanfactory::kS0, sizeof zanfactory::kS0},
    {"02 Snare.wav", zanfactory::kS1, sizeof zanfactory::kS1},
    {"03 Hat.wav", zanfactory::kS2, sizeof zanfactory::kS2},
    {"04 Bass.wav", zanfactory::kS3, sizeof zanfactory::kS3},
    {"05 Pad Loop.wav", zanfactory::kS4, sizeof zanfactory::kS4},
    {"06 Chime.wav", zanfactory::kS5, sizeof zanfactory::kS5},
};

namespace {

// The text from the last '.' on; none when the only '.' starts the name.
bool hasWavExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name || std::strlen(dot) != 4) return false;
    const char* wav = ".wav";
    for (int i = 0; i < 4; ++i) {
        char c = dot[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wav[i]) return false;
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeFile(const std::string& folder, const FactoryFile& file) {
    const std::string target = folder + "/" + file.name;
    // A hidden name whose extension is the random part: never taken for a sample.
    std::string temp = folder + "/." + file.name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        mpc::log("factory sample %s not written: %s", file.name, std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, file.data, file.size) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        mpc::log("factory sample %s not written: %s", file.name, std::strerror(err));
    }
    return ok;
}

}  // namespace

bool holdsWav(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (hasWavExtension(entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

int writeFactorySamples(const std::string& folder) {
    int written = 0;
    for (const FactoryFile& file : kFactoryFiles) written += writeFile(folder, file);
    return written;
}

int installFactorySamples(const std::string& folder) {
    return holdsWav(folder) ? 0 : writeFactorySamples(folder);
}

}  // namespace zancore

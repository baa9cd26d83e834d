#include "platform/user_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace iplug {

std::string xdgBaseFolder(const char* xdgValue, const char* homeValue, const char* homeRelative) {
    if (xdgValue && xdgValue[0] == '/') return xdgValue;
    const std::string home = homeValue && homeValue[0] ? homeValue : "/tmp";
    return home + "/" + homeRelative;
}

std::string settingsFolder() {
    return xdgBaseFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ".config") + "/ZANDREL/";
}

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    return isFolder(path);
}

}  // namespace iplug

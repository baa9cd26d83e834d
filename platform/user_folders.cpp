/*
 * Builds the settings path from environment variables; a base value counts only when it starts
 * with "/".
 */
#include "platform/user_folders.h"

#include <cstdlib>

namespace iplug {

std::string xdgBaseFolder(const char* xdgValue, const char* homeValue, const char* homeRelative) {
    if (xdgValue && xdgValue[0] == '/') return xdgValue;
    const std::string home = homeValue && homeValue[0] ? homeValue : "/tmp";
    return home + "/" + homeRelative;
}

// With HOME=/home/u and XDG_CONFIG_HOME unset this gives /home/u/.config/ZANDREL/.
std::string settingsFolder() {
    return xdgBaseFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), ".config") + "/ZANDREL/";
}

}  // namespace iplug

#pragma once
// Per-user folders after the XDG base-directory rules.
#include <string>

namespace iplug {

// The base folder of one XDG role: xdgValue when it is an absolute path, else
// the home folder followed by "/" and homeRelative; the home folder is homeValue,
// or "/tmp" when that is null or empty.
std::string xdgBaseFolder(const char* xdgValue, const char* homeValue, const char* homeRelative);

// The folder that holds "settings.ini", ending in a slash:
// $XDG_CONFIG_HOME/ZANDREL/ (default base $HOME/.config).
std::string settingsFolder();

}  // namespace iplug

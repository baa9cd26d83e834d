#pragma once
// A fresh HOME for a program that builds the plugin, whose data folder lies
// below it; set before the first instrument looks up its plugin folder.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes /tmp/zandrel_home.XXXXXX, points HOME at it, clears XDG_DATA_HOME and
// MPC_PLUGIN_FOLDER and returns it. Aborts when no folder can be made.
inline std::filesystem::path makeTempHome() {
    char pattern[] = "/tmp/zandrel_home.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    setenv("HOME", pattern, 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("MPC_PLUGIN_FOLDER");
    return pattern;
}

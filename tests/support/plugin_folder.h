#pragma once
// The plugin folder is looked up once per process: programs that build an
// instrument point it at a fresh temporary folder with an empty sample folder
// before the first lookup.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes /tmp/zandrel-<tag>-XXXXXX/Content/Samples, sets MPC_PLUGIN_FOLDER to
// the folder and returns it. Aborts when no folder can be made.
inline std::filesystem::path makePluginFolder(const char* tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("zandrel-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "Content" / "Samples");
    setenv("MPC_PLUGIN_FOLDER", folder.c_str(), 1);
    return folder;
}

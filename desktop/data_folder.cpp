/*
 * Works out where the user's data lives, creates that folder and publishes it through the
 * environment. The path is computed from a FolderEnv passed in, so the rule can be tried with
 * made-up values, while processFolderEnv() supplies the real ones.
 */
#include "desktop/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zancore {

namespace {

std::string joined(std::string base, const char* name) {
    if (base.empty() || base.back() != '/') base += '/';
    return base + name;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FolderEnv processFolderEnv() { return {std::getenv("HOME"), std::getenv("XDG_DATA_HOME")}; }

std::string dataFolderPath(const FolderEnv& env) {
    std::string base;
    if (env.xdgDataHome && env.xdgDataHome[0] == '/') {
        base = env.xdgDataHome;
    } else {
        // With neither variable usable, the base becomes "/tmp/.local/share".
        const bool hasHome = env.home && *env.home;
        base = joined(joined(hasHome ? env.home : "/tmp", ".local"), "share");
    }
    return joined(joined(base, "BRELLIMASONIC"), "ZANDREL");
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Searching from 1 skips the leading slash: "/a/b" makes "/a", then "/a/b", where npos ends
    // the loop.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // mkdir can report another error for a folder that already exists, hence isFolder. EEXIST
        // may also mean a plain file, which the final check rejects.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST && !isFolder(prefix)) return false;
        if (slash == std::string::npos) break;
    }
    return isFolder(path);
}

void setPluginFolderVariable(const std::string& folder) {
    const char* current = std::getenv("MPC_PLUGIN_FOLDER");
    if (current && folder == current) return;
    ::setenv("MPC_PLUGIN_FOLDER", folder.c_str(), 1);
}

std::string usePluginFolder() {
    const std::string folder = dataFolderPath(processFolderEnv());
    setPluginFolderVariable(folder);
    return folder;
}

}  // namespace zancore

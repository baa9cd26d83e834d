/*
 * Finds the plugin's folder and builds content paths under it. An environment override wins;
 * otherwise the path of the loaded code is walked upwards by fixed rules. The rules take the
 * variable, the code path and the file test as arguments, so they touch neither the environment
 * nor the disk themselves. The result is computed on first use and kept, so a later change of the
 * variable has no effect.
 */
#include "mpc/folders.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace mpc {

namespace {

// A backslash is an ordinary character in a Linux file name: folders keep it.
std::string trimmedFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Relative paths come from our own code, written with either separator.
std::string normalisedPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return trimmedFolder(path);
}

std::string parentOf(const std::string& path) {
    // A bare name has no parent and gives "", while "/x" and "/" both give "/".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool canOpenForReading(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

namespace detail {

// Its address is what libraryPath looks up, so it has to be linked into the same image as the
// framework.
void resourceAnchor() {}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string libraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&resourceAnchor), &info) == 0 || !info.dli_fname)
        return {};
    std::string name = info.dli_fname;
    // An empty or absolute name is final; a relative one is completed with the working directory
    // at the time of the call.
    if (name.empty() || name[0] == '/') return name;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return name;
    return std::string(cwd) + "/" + name;
}

std::string resolvePluginFolder(const char* envValue, const std::string& libPath,
                                const std::function<bool(const std::string&)>& fileExists) {
    if (envValue && *envValue) return trimmedFolder(envValue);

    const std::string lib = trimmedFolder(libPath);
    if (lib.empty()) return {};
    const std::string dir = parentOf(lib);

    // Inside a bundle: Contents/MacOS/code -> Contents/Resources.
    const std::string up = parentOf(dir);
    // Checked before the marker search, so a plugin.json beside the code in a bundle is not
    // considered.
    if (baseNameOf(dir) == "MacOS" && baseNameOf(up) == "Contents") return up + "/Resources";

    // The code's folder and up to three enclosing folders may hold the marker file.
    std::string cur = dir;
    // For "/a/b/c/d/p.so" the folders tried are /a/b/c/d, /a/b/c, /a/b and /a, nearest first.
    for (int tries = 0; tries < 4 && !cur.empty(); ++tries) {
        if (fileExists(cur + "/plugin.json")) return cur;
        const std::string parent = parentOf(cur);
        // The root is its own parent, so the walk ends there.
        if (parent == cur) break;
        cur = parent;
    }

    // No marker found: code in a folder named VST belongs to the folder above it.
    if (baseNameOf(dir) == "VST") return up;
    return dir;
}

std::string computePluginFolder() {
    return resolvePluginFolder(std::getenv("MPC_PLUGIN_FOLDER"), libraryPath(), canOpenForReading);
}

std::string contentFolderOf(const std::string& pluginFolder) {
    return pluginFolder.empty() ? "Content" : pluginFolder + "/Content";
}

std::string contentPathOf(const std::string& pluginFolder, const std::string& relative) {
    std::string rel = normalisedPath(relative);
    // Leading slashes go, so "/a\b/" becomes "a/b"; a path of slashes alone becomes empty and the
    // result ends in "Content/".
    const auto first = rel.find_first_not_of('/');
    rel.erase(0, first == std::string::npos ? rel.size() : first);
    return contentFolderOf(pluginFolder) + "/" + rel;
}

}  // namespace detail

const std::string& pluginFolder() {
    static const std::string folder = detail::computePluginFolder();
    return folder;
}

std::string contentFolder() { return detail::contentFolderOf(pluginFolder()); }

std::string contentPath(const std::string& relative) {
    return detail::contentPathOf(pluginFolder(), relative);
}

}  // namespace mpc

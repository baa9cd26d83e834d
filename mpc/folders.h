#pragma once
#include <functional>
#include <string>

namespace mpc {

// Folder of the plugin's files, computed once per process: "MPC_PLUGIN_FOLDER"
// when set and not empty, else derived from the location of the loaded code.
const std::string& pluginFolder();
// pluginFolder() + "/Content"; "Content" when the plugin folder is empty.
std::string contentFolder();
// contentFolder() + "/" + relative, with separators normalised and outer slashes removed.
std::string contentPath(const std::string& relative);

namespace detail {

std::string computePluginFolder();
// Absolute path of the code image holding the framework, or "".
std::string libraryPath();
std::string baseNameOf(const std::string& path);
void resourceAnchor();

// The lookup rules of computePluginFolder without the process: envValue is the
// variable's value (null or empty: unset), libPath the code's path, fileExists
// tells whether a file can be opened for reading.
std::string resolvePluginFolder(const char* envValue, const std::string& libPath,
                                const std::function<bool(const std::string&)>& fileExists);
std::string contentFolderOf(const std::string& pluginFolder);
std::string contentPathOf(const std::string& pluginFolder, const std::string& relative);

}  // namespace detail
}  // namespace mpc

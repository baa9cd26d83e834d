#pragma once
// The per-user data folder: factory samples and the user's own in
// "Content/Samples" below it. The framework finds it through MPC_PLUGIN_FOLDER.
#include <string>

namespace zancore {

// The environment variables the folder depends on; null means unset.
struct FolderEnv {
    const char* home = nullptr;
    const char* xdgDataHome = nullptr;
};

FolderEnv processFolderEnv();

// $XDG_DATA_HOME/BRELLIMASONIC/ZANDREL. XDG_DATA_HOME unset, empty or relative
// stands for $HOME/.local/share; HOME unset or empty for "/tmp".
std::string dataFolderPath(const FolderEnv& env);

// Creates the folder and its missing parents with mode 0700 (under the umask).
// True when the path is a folder afterwards.
bool makeFolders(const std::string& path);

// Sets MPC_PLUGIN_FOLDER to folder unless it already holds exactly that, so
// that a second call never writes the environment. Writing the environment
// races with every thread that reads it: call before other threads start.
void setPluginFolderVariable(const std::string& folder);

// The data folder of this process's environment, set as the plugin folder.
// The shell's main calls this first; the facade calls it again harmlessly.
std::string usePluginFolder();

}  // namespace zancore

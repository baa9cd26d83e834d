#include "synth_env.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

std::filesystem::path makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-synth-XXXXXX").string();
    const char* dir = mkdtemp(pattern.data());
    if (!dir) std::abort();
    std::filesystem::create_directories(std::filesystem::path(dir) / "Content" / "Samples");
    return dir;
}

class PluginFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { setenv("MPC_PLUGIN_FOLDER", testPluginFolder().c_str(), 1); }
    void TearDown() override { std::filesystem::remove_all(testPluginFolder()); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PluginFolderEnvironment);

}  // namespace

const std::filesystem::path& testPluginFolder() {
    static const std::filesystem::path folder = makeFolder();
    return folder;
}

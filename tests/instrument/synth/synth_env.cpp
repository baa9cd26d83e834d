#include "synth_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "instrument/tone_wav.h"

namespace {

void writeTone(const std::filesystem::path& path) {
    const wavimg::Bytes file = toneWav();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

std::filesystem::path makeFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zandrel-synth-XXXXXX").string();
    const char* dir = mkdtemp(pattern.data());
    if (!dir) std::abort();
    const std::filesystem::path samples = std::filesystem::path(dir) / "Content" / "Samples";
    std::filesystem::create_directories(samples);
    for (const char* name : kTestSamples) writeTone(samples / (std::string(name) + ".wav"));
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

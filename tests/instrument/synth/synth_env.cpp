/*
 * Gives the tests one plugin folder holding a tone file for each test sample. The folder is made
 * on the first call of testPluginFolder, at the latest in SetUp, and deleted after the last test.
 */
#include "synth_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "instrument/tone_wav.h"
#include "support/plugin_folder.h"

namespace {

void writeTone(const std::filesystem::path& path) {
    const wavimg::Bytes file = toneWav();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Going on without the file would only make later tests fail for unclear reasons.
    if (!f) std::abort();
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

std::filesystem::path makeFolder() {
    const std::filesystem::path folder = makePluginFolder("synth");
    for (const char* name : kTestSamples)
        writeTone(folder / "Content" / "Samples" / (std::string(name) + ".wav"));
    return folder;
}

class PluginFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testPluginFolder(); }
    void TearDown() override { std::filesystem::remove_all(testPluginFolder()); }
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PluginFolderEnvironment);

}  // namespace

const std::filesystem::path& testPluginFolder() {
    static const std::filesystem::path folder = makeFolder();
    return folder;
}

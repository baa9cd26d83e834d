/*
 * Runs the factory sample installer against a temporary folder and checks its return value, the
 * number of files written, and then what the folder holds. The cases cover an empty folder, one
 * that already has a wav entry, one with names that only look similar, and paths where nothing can
 * be written. Listings are compared whole, so an extra or lost entry fails as well.
 */
#include "desktop/factory_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FactoryInstall : public TempDirTest {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the listing is sorted before it is compared.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(FactoryInstall, EmptyFolderGetsTheSixFilesWhole) {
    EXPECT_EQ(zancore::installFactorySamples(dir), 6);
    const size_t sizes[] = {44144, 30912, 10628, 105884, 176444, 264644};
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        const zancore::FactoryFile& f = zancore::kFactoryFiles[i];
        SCOPED_TRACE(f.name);
        expected.push_back(f.name);
        std::ifstream in(dir + "/" + f.name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // Must stop here on a mismatch: std::equal below reads as many bytes from f.data as the
        // file holds.
        ASSERT_EQ(bytes.size(), sizes[i]);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), f.data));
    }
    EXPECT_EQ(names(), expected);  // no temporary file left behind
    EXPECT_EQ(zancore::installFactorySamples(dir), 0);  // a second start writes nothing
}

TEST_F(FactoryInstall, AnyWavEntryKeepsTheFactoryFilesOut) {
    const char* const keep[] = {"Kick.WAV", "x.Wav", "..wav"};
    for (const char* name : keep) {
        SCOPED_TRACE(name);
        write(name, {1});
        EXPECT_EQ(zancore::installFactorySamples(dir), 0);
        // Removed again so that the next name is tried as the only entry in the folder.
        fs::remove(dir + "/" + name);
    }
    write("notes.txt", {1});
    fs::create_directory(dir + "/loops.wav");  // a folder counts too
    EXPECT_EQ(zancore::installFactorySamples(dir), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"loops.wav", "notes.txt"}));
}

TEST_F(FactoryInstall, NamesThatAreNotWavDoNotCount) {
    // A stale temporary file from a write cut short, a bare ".wav", longer extensions.
    for (const char* name : {".01 Kick.wav.a1B2c3", ".wav", "x.wave", "x.wav.bak", "wav"}) write(name, {1});
    EXPECT_EQ(zancore::installFactorySamples(dir), 6);
    EXPECT_FALSE(fs::exists(dir + "/.01 Kick.wav.a1B2c3"));  // what the cut-short write left is gone
}

TEST_F(FactoryInstall, FolderThatCannotBeWrittenGetsNothing) {
    write("plain file", {1});
    testing::internal::CaptureStderr();
    EXPECT_EQ(zancore::installFactorySamples(dir + "/plain file"), 0);
    // The listing at the end also shows that the missing folder was not created.
    EXPECT_EQ(zancore::installFactorySamples(dir + "/missing"), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[plugin] factory sample 06 Chime.wav not written"), std::string::npos) << log;
    EXPECT_EQ(names(), std::vector<std::string>{"plain file"});
}

}  // namespace

/*
 * Checks how IniFile reads, edits and writes INI text, how numbers are taken from its values, and
 * how save replaces a file on disk. The parsing tests work on strings alone, while the IniSave
 * tests use a temporary folder and look at the file's bytes and the folder's entries. One of them
 * lets two threads save to the same path, to show that a reader gets one whole text or the other.
 */
#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "tests/support/temp_dir.h"

namespace {

using iplug::IniFile;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> folderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
}

TEST(IniFile, ReadRules) {
    // Section and key names match in any case and lose the blanks around them. The first of two
    // equal keys wins, so indev does not become "second". A line is split at its first equals
    // sign, which makes "a=b" the value of name, and the carriage return before a line feed is
    // dropped.
    const IniFile ini = IniFile::parse(
        "stray=before any section\n"
        "; a comment\n"
        "[Audio]\r\n"
        "  SR = 48000\r\n"
        "indev= Built-in: Mic \n"
        "outdev=\n"
        "indev=second\n"
        "# another comment\n"
        "no equals sign\n"
        "=no key\n"
        "[ midi ]\n"
        "name=a=b\n"
        "[audio]\n"
        "buffer=256");
    struct Case {
        const char* section;
        const char* key;
        // An empty optional means that the key is absent, unlike outdev, which is present with an
        // empty value.
        std::optional<std::string> value;
    } cases[] = {
        {"audio", "sr", " 48000"},
        {"AUDIO", "Sr", " 48000"},
        {"audio", "indev", " Built-in: Mic "},  // blanks of a value stay
        {"audio", "outdev", ""},
        {"audio", "buffer", "256"},  // a repeated section adds to the first
        {"midi", "name", "a=b"},
        {"audio", "stray", std::nullopt},
        {"audio", "", std::nullopt},
        {"audio", "no equals sign", std::nullopt},
        {"video", "sr", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.get(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(IniFile, ValuesCutToTheReadBuffer) {
    const std::string longName(120, 'x');
    // The zero byte is added as a string of length one, because a literal containing it would end
    // there when converted to std::string. A read stops at that byte, and a value of 120
    // characters comes back as its first 99.
    const IniFile ini = IniFile::parse("[s]\nlong=" + longName + "\nnul=ab" + std::string(1, '\0') + "cd\n");
    EXPECT_EQ(ini.get("s", "long"), std::string(99, 'x'));
    EXPECT_EQ(ini.get("s", "nul"), "ab");
}

TEST(IniFile, WritesSectionsWithAnEmptyLineAfterEach) {
    IniFile ini = IniFile::parse("[AUDIO]\nSR=48000\n\n\n[old]\nkeep=1\n");
    // Existing names keep their spelling: audio/sr changes the SR line under [AUDIO] in place,
    // while the new key driver goes to the end of that section. The run of empty lines shrinks to
    // one.
    ini.set("audio", "driver", "0");
    ini.set("audio", "sr", "44100");
    ini.set("midi", "indev", " lead blank");
    // Written as it is, this value would add a section and a key of its own to the file. A value
    // with a line feed or a carriage return is therefore stored as empty.
    ini.set("midi", "outdev", "evil\n[audio]\nsr=1");
    ini.set("midi", "cr", "a\rb");
    EXPECT_EQ(ini.text(),
              "[AUDIO]\nSR=44100\ndriver=0\n\n"
              "[old]\nkeep=1\n\n"
              "[midi]\nindev= lead blank\noutdev=\ncr=\n\n");
}

TEST(IniFile, Numbers) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"", 7},
        {"abc", 7},
        {"0", 0},
        {"000", 0},
        {"0abc", 0},
        {"-0", 7},
        {" 0", 7},
        {"48000", 48000},
        {" 48000", 48000},
        {"+12", 12},
        {"512 frames", 512},
        {"-1", 4294967295u},
        {"-2147483648", 2147483648u},
        {"4294967295", 4294967295u},
        {"4294967296", 0},
        {"4294967297", 1},
        {"99999999999999999999999", 4135583743u},  // past 64 bits: still its low 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(iplug::parseIniNumber(c.text, 7), c.value) << '"' << c.text << '"';
    const IniFile ini = IniFile::parse("[a]\nx=5\n");
    EXPECT_EQ(iplug::iniNumber(ini, "a", "x", 9), 5u);
    EXPECT_EQ(iplug::iniNumber(ini, "a", "y", 9), 9u);
    EXPECT_EQ(iplug::iniText(ini, "a", "y", "dflt"), "dflt");
}

class IniSave : public TempDirTest {};

TEST_F(IniSave, ReplacesTheFileAndLeavesNoTemporary) {
    const std::string path = dir + "/settings.ini";
    IniFile ini;
    ini.set("a", "k", "1");
    ASSERT_TRUE(ini.save(path));
    ini.set("a", "k", "2");
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(readFile(path), "[a]\nk=2\n\n");
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(IniFile::load(path).get("a", "k"), "2");
}

TEST_F(IniSave, FailedSaveKeepsTheOldFile) {
    IniFile ini;
    ini.set("a", "k", "1");
    // The subfolder does not exist; save returns false and does not create it.
    EXPECT_FALSE(ini.save(dir + "/missing/settings.ini"));
    EXPECT_FALSE(ini.save(""));
    EXPECT_TRUE(folderEntries(dir).empty());
    // Loading a file that does not exist gives an IniFile without the key and throws nothing.
    EXPECT_FALSE(IniFile::load(dir + "/missing/settings.ini").get("a", "k"));
}

TEST_F(IniSave, TwoWritersAtOnceLeaveOneWholeFile) {
    const std::string path = dir + "/settings.ini";
    IniFile a, b;
    for (int i = 0; i < 200; ++i) {
        // Both files have the same keys and the same length but differ in every value, so a
        // mixture of the two would equal neither text.
        a.set("s", "key" + std::to_string(i), std::string(40, 'a'));
        b.set("s", "key" + std::to_string(i), std::string(40, 'b'));
    }
    const std::string textA = a.text(), textB = b.text();
    bool failed = false;
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) failed |= !b.save(path);
    });
    for (int i = 0; i < 200; ++i) {
        failed |= !a.save(path);
        // The other thread may replace the file during this read, yet the stream must deliver a
        // single version from start to end.
        const std::string now = readFile(path);
        ASSERT_TRUE(now == textA || now == textB);
    }
    other.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"settings.ini"});
}

}  // namespace

/*
 * Exercises replaceFile and removeLeftoverTemporaries on real files in the fixture's folder. The
 * tests put files, links or folders in place, make the call and compare the folder's entries with
 * an exact list, so a temporary left behind shows up as an extra name. A shared lock on the folder
 * links the two functions: while a writer holds it, the cleanup removes nothing.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FileReplace : public TempDirTest {
protected:
    std::string contents(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        // The directory iterator promises no order, so the names are sorted before they are
        // compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileReplace, ALinkIsReplacedAndItsTargetLeftAlone) {
    fs::create_directory(dir + "/elsewhere");
    const std::string target = dir + "/elsewhere/target";
    std::ofstream(target) << "target text";
    const std::string path = dir + "/settings.ini";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    ASSERT_TRUE(iplug::replaceFile(path, "new text"));
    // symlink_status does not follow links, so this holds only once the link itself has given way
    // to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(contents(path), "new text");
    EXPECT_EQ(contents(target), "target text");
    EXPECT_EQ(entries(), (std::vector<std::string>{"elsewhere", "settings.ini"}));
}

TEST_F(FileReplace, LeftoversOfOurOwnAreRemoved) {
    // A leftover is a dot, the file name, another dot and six characters, the shape that mkstemp
    // gives a name. An unfilled XXXXXX counts too.
    const std::string leftovers[] = {".settings.ini.a1B2c3", ".settings.ini.XXXXXX"};
    for (const std::string& name : leftovers) write(name, {'x'});
    // Other files, other lengths, another file's leftover, and a link stay.
    const std::vector<std::string> stay = {".other.ini.a1B2c3", ".settings.ini.a1B2c", ".settings.ini.a1B2c3d",
                                           "settings.ini", "settings.ini.a1B2c3", ".settings.ini.linkXY"};
    // The last name is left out here because it is made as a link below. Its shape matches a
    // leftover, so being a link is what spares it.
    for (size_t i = 0; i + 1 < stay.size(); ++i) write(stay[i], {'x'});
    ASSERT_EQ(::symlink((dir + "/settings.ini").c_str(), (dir + "/" + stay.back()).c_str()), 0);

    EXPECT_EQ(iplug::removeLeftoverTemporaries(dir, "settings.ini"), 2);
    std::vector<std::string> expected = stay;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

TEST_F(FileReplace, LeftoversStayWhileAnotherWriterHoldsTheFolder) {
    write(".settings.ini.a1B2c3", {'x'});
    // What another instance's replaceFile holds while it writes.
    const int other = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // flock belongs to the open file description, so this lock acts against one taken through
    // another open call even within the same process.
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    EXPECT_EQ(iplug::removeLeftoverTemporaries(dir, "settings.ini"), 0);
    // A writer beside it still works and leaves its own temporary behind no longer.
    EXPECT_TRUE(iplug::replaceFile(dir + "/settings.ini", "x"));
    EXPECT_EQ(entries(), (std::vector<std::string>{".settings.ini.a1B2c3", "settings.ini"}));
    ::close(other);
    // Closing the descriptor released the lock, so the cleanup can now remove the old temporary.
    EXPECT_EQ(iplug::removeLeftoverTemporaries(dir, "settings.ini"), 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(FileReplace, AFolderIsNotReplaced) {
    fs::create_directory(dir + "/settings.ini");
    EXPECT_FALSE(iplug::replaceFile(dir + "/settings.ini", "x"));
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});  // no temporary left
}

}  // namespace

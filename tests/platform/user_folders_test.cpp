#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/user_folders.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(UserFolders, XdgBaseFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string folder;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config"},
        {nullptr, "/home/u", "/home/u/.config"},
        {"", "/home/u", "/home/u/.config"},
        {"relative/config", "/home/u", "/home/u/.config"},
        {nullptr, nullptr, "/tmp/.config"},
        {nullptr, "", "/tmp/.config"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iplug::xdgBaseFolder(c.xdg, c.home, ".config"), c.folder)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

class MakeFolders : public TempDirTest {};

TEST_F(MakeFolders, MakesMissingParentsPrivate) {
    const std::string path = dir + "/a/b/ZANDREL/";
    ASSERT_TRUE(iplug::makeFolders(path));
    for (const std::string& made : {dir + "/a", dir + "/a/b", dir + "/a/b/ZANDREL"}) {
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u) << made;
    }
    EXPECT_TRUE(iplug::makeFolders(path));  // already there
    write("file", {});
    EXPECT_FALSE(iplug::makeFolders(dir + "/file"));
    EXPECT_FALSE(iplug::makeFolders(dir + "/file/sub"));
}

}  // namespace

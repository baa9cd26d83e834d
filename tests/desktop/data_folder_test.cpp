/*
 * Checks where the data folder lies, how it is created and how its path is published in the
 * environment. The path test passes the two variables in as plain values, so it does not depend on
 * the real environment; the folder test works in a temporary directory, and the last test writes a
 * real environment variable.
 */
#include "desktop/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

TEST(DataFolder, PathFromTheEnvironment) {
    struct Case {
        const char* home;
        const char* xdg;
        const char* folder;
    };
    // An absolute xdg wins. If it is null, empty or relative, .local/share under home is used, and
    // a null or empty home becomes /tmp. A slash at the end is not doubled.
    const Case cases[] = {
        {"/home/ann", nullptr, "/home/ann/.local/share/BRELLIMASONIC/ZANDREL"},
        {"/home/ann/", nullptr, "/home/ann/.local/share/BRELLIMASONIC/ZANDREL"},
        {"/home/ann", "", "/home/ann/.local/share/BRELLIMASONIC/ZANDREL"},
        {"/home/ann", "relative/data", "/home/ann/.local/share/BRELLIMASONIC/ZANDREL"},
        {"/home/ann", "/data", "/data/BRELLIMASONIC/ZANDREL"},
        {"/home/ann", "/data/", "/data/BRELLIMASONIC/ZANDREL"},
        {nullptr, "/data", "/data/BRELLIMASONIC/ZANDREL"},
        {nullptr, nullptr, "/tmp/.local/share/BRELLIMASONIC/ZANDREL"},
        {"", nullptr, "/tmp/.local/share/BRELLIMASONIC/ZANDREL"},
        {"/", nullptr, "/.local/share/BRELLIMASONIC/ZANDREL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + (c.xdg ? c.xdg : "(unset)"));
        EXPECT_EQ(zancore::dataFolderPath({c.home, c.xdg}), c.folder);
    }
}

using MakeFolders = TempDirTest;

TEST_F(MakeFolders, MissingParentsArePrivate) {
    const std::string deep = dir + "/a/b/c";
    // Under this mask a folder made with mode 0777 would get 0755, so the 0700 below must come
    // from makeFolders itself.
    const mode_t old = umask(0022);
    ASSERT_TRUE(zancore::makeFolders(deep));
    umask(old);
    for (const std::string& path : {dir + "/a", dir + "/a/b", deep}) {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
    }
    EXPECT_TRUE(zancore::makeFolders(deep));  // already there
    write("file", {1});
    EXPECT_FALSE(zancore::makeFolders(dir + "/file"));
    EXPECT_FALSE(zancore::makeFolders(dir + "/file/below"));
}

TEST(DataFolder, PluginFolderVariableIsWrittenOnlyWhenItDiffers) {
    zancore::setPluginFolderVariable("/x/ZANDREL");
    const char* first = getenv("MPC_PLUGIN_FOLDER");
    ASSERT_STREQ(first, "/x/ZANDREL");
    zancore::setPluginFolderVariable("/x/ZANDREL");
    // EXPECT_EQ on two char pointers compares addresses, not text.
    EXPECT_EQ(getenv("MPC_PLUGIN_FOLDER"), first);  // the same string: not written again
    zancore::setPluginFolderVariable("/y/ZANDREL");
    // The variable is fetched again because a pointer from getenv may be stale once the
    // environment has changed.
    EXPECT_STREQ(getenv("MPC_PLUGIN_FOLDER"), "/y/ZANDREL");
}

}  // namespace

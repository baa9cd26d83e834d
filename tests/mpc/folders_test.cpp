/*
 * Checks how the plugin folder, content paths, library path and log lines are formed. The folder
 * rules are tested as plain string work: the environment value, the code path and a file-existence
 * callback are passed in, so the tables can describe folder trees that are not on disk. The
 * library path test does touch the disk, and the log test captures standard error.
 */
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "mpc/mpc_plugin.h"

namespace {

using mpc::detail::resolvePluginFolder;

struct FolderCase {
    const char* what;
    // Null stands for an unset variable; an empty string has to give the same lookup.
    const char* env;
    std::string lib;
    // The complete set of paths that the fake existence check reports as present.
    std::set<std::string> files;
    std::string folder;
};

// The rows fix the order of the rules: variable, app bundle, nearest marker, parent of a VST
// folder, then the code folder itself. For "/a/b/c/d/e/lib.so" the marker search covers e, d, c
// and b; a marker in "/a" is the fifth folder up, so the result falls back to "/a/b/c/d/e".
TEST(PluginFolder, LookupRules) {
    const FolderCase cases[] = {
        {"variable: backslashes kept, slashes trimmed", "/d\\x/p\\//", "/x/lib.so", {}, "/d\\x/p\\"},
        {"variable: root stays", "/", "/x/lib.so", {}, "/"},
        {"variable: slashes trimmed to root", "///", "/x/lib.so", {}, "/"},
        {"variable wins over marker", "/env", "/x/lib.so", {"/x/plugin.json"}, "/env"},
        {"empty variable counts as unset", "", "/x/y/lib.so", {}, "/x/y"},
        {"no code path", nullptr, "", {}, ""},
        {"bundle", nullptr, "/Apps/Synth.app/Contents/MacOS/Synth", {}, "/Apps/Synth.app/Contents/Resources"},
        {"bundle before marker", nullptr, "/A.app/Contents/MacOS/A", {"/A.app/Contents/MacOS/plugin.json"},
         "/A.app/Contents/Resources"},
        {"MacOS outside Contents", nullptr, "/a/MacOS/lib.so", {}, "/a/MacOS"},
        {"marker in code folder", nullptr, "/a/b/c/d/e/lib.so", {"/a/b/c/d/e/plugin.json"}, "/a/b/c/d/e"},
        {"marker in fourth folder", nullptr, "/a/b/c/d/e/lib.so", {"/a/b/plugin.json"}, "/a/b"},
        {"nearest marker wins", nullptr, "/a/b/c/d/e/lib.so", {"/a/b/plugin.json", "/a/b/c/d/plugin.json"},
         "/a/b/c/d"},
        {"marker beyond four folders", nullptr, "/a/b/c/d/e/lib.so", {"/a/plugin.json"}, "/a/b/c/d/e"},
        {"VST folder", nullptr, "/x/VST/lib.so", {}, "/x"},
        {"VST folder with marker", nullptr, "/x/VST/lib.so", {"/x/VST/plugin.json"}, "/x/VST"},
        {"backslashes in code path kept", nullptr, "/a\\b/VST/lib.so", {}, "/a\\b"},
        {"code at root", nullptr, "/lib.so", {}, "/"},
        {"relative name without folder", nullptr, "lib.so", {}, ""},
    };
    for (const auto& c : cases) {
        const auto exists = [&](const std::string& path) { return c.files.count(path) > 0; };
        EXPECT_EQ(resolvePluginFolder(c.env, c.lib, exists), c.folder) << c.what;
    }
}

TEST(PluginFolder, MarkerSearchStopsAtRoot) {
    std::vector<std::string> asked;
    const auto exists = [&](const std::string& path) {
        asked.push_back(path);
        return false;
    };
    EXPECT_EQ(resolvePluginFolder(nullptr, "/a/b/lib.so", exists), "/a/b");
    // The exact list fixes both order and count: root is asked once and ends the search, although
    // only three folders were tried. Its double slash comes from adding "/plugin.json" to "/".
    EXPECT_EQ(asked, (std::vector<std::string>{"/a/b/plugin.json", "/a/plugin.json", "//plugin.json"}));
}

TEST(PluginFolder, LibraryPathIsThisProgram) {
    const std::string lib = mpc::detail::libraryPath();
    ASSERT_FALSE(lib.empty());
    EXPECT_EQ(lib[0], '/');
    std::FILE* f = std::fopen(lib.c_str(), "rb");
    EXPECT_NE(f, nullptr) << lib;
    if (f) std::fclose(f);
}

TEST(Folders, BaseNameOf) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b", "b"}, {"b", "b"}, {"/a/", ""}, {"", ""}, {"/", ""}};
    for (const auto& [path, base] : cases) EXPECT_EQ(mpc::detail::baseNameOf(path), base) << path;
}

// Backslashes in the relative part become slashes and separators at its ends are dropped, so
// "\\Samples\\" gives "/p/Content/Samples". An empty relative part leaves the trailing slash, and
// an empty folder gives a relative path, not one starting at root.
TEST(Folders, ContentPath) {
    struct Case {
        std::string folder, relative, path;
    } cases[] = {
        {"/p", "Samples", "/p/Content/Samples"},
        {"/p", "\\Samples\\", "/p/Content/Samples"},
        {"/p", "//Samples", "/p/Content/Samples"},
        {"/p", "Samples\\Kick.wav", "/p/Content/Samples/Kick.wav"},
        {"/p", "", "/p/Content/"},
        {"/p", "/", "/p/Content/"},
        {"", "Samples", "Content/Samples"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mpc::detail::contentPathOf(c.folder, c.relative), c.path) << c.folder << " " << c.relative;
    EXPECT_EQ(mpc::detail::contentFolderOf("/p"), "/p/Content");
    EXPECT_EQ(mpc::detail::contentFolderOf(""), "Content");
}

TEST(Log, WritesOnePrefixedLineToStandardError) {
    // Capture has to start before the first log call. Comparing the whole text also proves that
    // log adds the newline itself.
    testing::internal::CaptureStderr();
    mpc::log("%d", 5);
    mpc::log("OPSynth: parameter count mismatch (%d vs %d)", 150, 156);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[plugin] 5\n[plugin] OPSynth: parameter count mismatch (150 vs 156)\n");
}

}  // namespace

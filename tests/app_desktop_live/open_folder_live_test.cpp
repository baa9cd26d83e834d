// "Open folder" on a desktop where no file manager is installed: the
// application's GIO opener fails, and the user is shown the folder's path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/IPlugAPP_host.h"
#include "app/app_services.h"
#include "desktop/editor_payloads.h"
#include "desktop/zandrel.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A test here sends the editor's "open samples folder" message to a plugin whose environment
// offers GIO nothing to open a folder with. The fixture points the home and XDG directories at
// empty folders in the temporary directory before the host is created, and drops the host before
// that directory is cleaned up. The message box text is caught through the host's callback and the
// log through a redirected standard error.
class OpenFolderLive : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // No desktop files and no mimeapps.list anywhere: no default handler.
        for (const char* sub : {"home", "data", "config", "dirs", "cache"}) fs::create_directories(fs::path(dir) / sub);
        // GLib keeps these directories after first asking for them, so they have to be set before
        // anything in the process does.
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir + "/dirs").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (dir + "/dirs").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override {
        iplug::IPlugAPPHost::sInstance.reset();
        TempDirTest::TearDown();
    }
};

// Standard error of the calls made by `f`, as lines.
template <class F>
std::vector<std::string> stderrOf(const std::string& file, F&& f) {
    // The redirection works on descriptor 2 itself, so output that bypasses stdio is caught too.
    // This flush keeps earlier text out of the file; the one after the call gets the text of `f`
    // in before the old descriptor returns.
    std::fflush(stderr);
    const int saved = dup(2);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 2);
    close(out);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

TEST_F(OpenFolderLive, WithoutAFileManagerTheBoxShowsTheFolderAndOneLineIsLogged) {
    iplug::AppServices services;
    iplug::IPlugAPPHost* host = iplug::IPlugAPPHost::Create();
    std::vector<std::string> boxes;
    host->mShowMessage = [&](const std::string& text, const std::string&) { boxes.push_back(text); };
    auto* plug = static_cast<Zandrel*>(host->GetPlug());
    const std::string folder = plug->mCore->dataFolder() + "/Content/Samples";
    ASSERT_TRUE(fs::is_directory(folder));

    const auto err = stderrOf(dir + "/err.txt", [&] { plug->OnMessage(kMsgTagOpenSamplesFolder, 0, 0, nullptr); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\n" + folder), std::string::npos) << boxes[0];
    // Blank lines were dropped on reading, so only lines with text count.
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NE(err[0].find(folder), std::string::npos) << err[0];
}

}  // namespace

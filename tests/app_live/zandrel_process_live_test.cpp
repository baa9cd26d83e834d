// The zandrel executable and scripts/run as a user starts them, under a
// private X server (and a JACK server with the dummy backend where sound is asked for).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/jack_server.h"
#include "tests/support/png_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"
#include "tests/support/zandrel_app.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string, not an error, so waits can
// poll for a file that is yet to be written.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty lines are dropped, so counts of messages are not upset by blank output.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// A child process with its output in a file, with or without the display.
class Child : public ChildProcess {
public:
    Child(const std::vector<std::string>& args, const fs::path& errFile, bool withDisplay = true)
        : ChildProcess(args, options(errFile, withDisplay)) {}

    // True when the child ended within the limit; its exit status is then in status.
    bool wait(std::chrono::milliseconds limit, int& status) { return ChildProcess::wait(limit, &status); }

private:
    // Static because it runs to build the argument of the base class constructor, before this
    // object exists.
    static Options options(const fs::path& errFile, bool withDisplay) {
        Options o;
        o.outputFile = errFile;
        if (!withDisplay) o.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        return o;
    }
};

class ZandrelProcess : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(findZandrelApp(appPath));
    }

    // XDG_CONFIG_HOME must be set, since a path cannot be built from a null pointer. The same
    // holds for ZANDREL_TEST_DATA below.
    static fs::path settingsFile() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "ZANDREL" / "settings.ini"; }
    static fs::path runScript() { return fs::path(std::getenv("ZANDREL_TEST_DATA")) / ".." / "scripts" / "run"; }

    fs::path errFile() const { return fs::path(dir) / "err.txt"; }

    std::string appPath;
};

// Every key of the settings file, so a cut or half-written file shows.
void expectWholeSettings(const std::string& ini) {
    // Looks only for the presence of each key; the values are left to the tests.
    for (const char* key : {"[audio]", "driver=", "indev=", "outdev=", "in1=", "in2=", "out1=", "out2=", "buffer=",
                            "sr=", "[midi]", "inchan=", "outchan="})
        EXPECT_NE(ini.find(key), std::string::npos) << key << " in\n" << ini;
}

TEST_F(ZandrelProcess, ScreenshotModeWritesTheEditorPicture) {
    // With the old file gone, the settings checked at the end can only come from this run.
    fs::remove(settingsFile());
    const fs::path png = fs::path(dir) / "shot.png";
    Child app({appPath, "--screenshot", png.string()}, errFile());
    int status = 0;
    // The picture and the settings are read only after the process has ended, so neither can be
    // caught half written.
    ASSERT_TRUE(app.wait(std::chrono::seconds(30), status)) << "still running after 30 s";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(errFile());

    const PngPicture picture = readPngPicture(png.string());
    ASSERT_TRUE(picture.ok);
    EXPECT_GE(picture.width, 1200);
    EXPECT_GE(picture.height, 800);
    EXPECT_GT(picture.colours, 100u);  // text, artwork and panels, not one grey
    if (const char* shots = std::getenv("ZANDREL_SHOT_DIR")) fs::copy_file(png, fs::path(shots) / "zandrel_main.png",
                                                                           fs::copy_options::overwrite_existing);

    expectWholeSettings(readFile(settingsFile()));
    // Nothing but the picture and the error output may remain, so a temporary file left beside the
    // picture fails the test.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "shot.png" || e.path().filename() == "err.txt") << e.path();
}

TEST_F(ZandrelProcess, ScreenshotIntoAMissingFolderFailsWithOneLine) {
    Child app({appPath, "--screenshot", (fs::path(dir) / "missing" / "shot.png").string()}, errFile());
    int status = 0;
    ASSERT_TRUE(app.wait(std::chrono::seconds(30), status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    std::vector<std::string> ours;
    // Libraries may print lines of their own to the same file, so only those that start with
    // "zandrel:" are counted.
    for (const auto& l : lines(readFile(errFile())))
        if (l.rfind("zandrel:", 0) == 0) ours.push_back(l);
    ASSERT_EQ(ours.size(), 1u) << readFile(errFile());
    EXPECT_NE(ours[0].find("missing/shot.png"), std::string::npos);
}

TEST_F(ZandrelProcess, RunScriptStartsTheApplicationAndSigtermEndsItInOrder) {
    // Declared before the child and so destroyed after it: the server outlives the application
    // that uses it.
    JackServer jack;
    ASSERT_TRUE(jack.ready());
    // An earlier file could already hold "sr=48000" and end the wait below before the application
    // has opened the device.
    fs::remove(settingsFile());
    Child run({runScript().string()}, errFile());
    // The application plays when its settings name the server's device and
    // rate: written once more after the first write of the defaults.
    ASSERT_TRUE(waitFor([&] { return readFile(settingsFile()).find("sr=48000") != std::string::npos; },
                        std::chrono::minutes(5)))
        << readFile(errFile());
    // Any port outside the "system:" group counts as the application's. That holds because the
    // test connects no client of its own to this server.
    const auto ourPort = [] {
        for (const auto& port : lines(jackPorts()))
            if (port.rfind("system:", 0) != 0) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(ourPort, std::chrono::seconds(20)))
        << "no client of ours on the JACK server\n" << readFile(errFile());
    // Taken before the signal, to be compared with the file after the exit: an orderly end must
    // leave the settings byte for byte as they were.
    const std::string before = readFile(settingsFile());
    EXPECT_NE(before.find("outdev=system"), std::string::npos) << before;
    run.signal(SIGTERM);
    int status = 0;
    // The status is that of the process started from the script, so a 0 here means the signal sent
    // to it led to an orderly exit, not to death by SIGTERM.
    ASSERT_TRUE(run.wait(std::chrono::seconds(10), status)) << "did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(errFile());
    EXPECT_EQ(readFile(settingsFile()), before);
    expectWholeSettings(before);
}

TEST_F(ZandrelProcess, RunScriptWithoutADisplaySaysHowToGetOne) {
    // The last argument removes both DISPLAY and WAYLAND_DISPLAY, so neither kind of desktop
    // session can be found.
    Child run({runScript().string()}, errFile(), false);
    int status = 0;
    ASSERT_TRUE(run.wait(std::chrono::seconds(30), status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    const auto err = lines(readFile(errFile()));
    // Fatal, because the next line reads the first entry. It also holds the script to a single
    // line of output.
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NE(err[0].find("DISPLAY"), std::string::npos) << err[0];
}

}  // namespace

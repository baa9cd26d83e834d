// The zandrel executable with hostile files and names in a private HOME: it
// starts, stays small, and ends with status 0 on a signal at any point.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mpc/file_read.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"
#include "tests/support/zandrel_app.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Never blocks: the files read here may be pipes or links to devices.
std::string readFile(const fs::path& p) {
    std::vector<uint8_t> bytes;
    mpc::readRegularFile(p, 1 << 20, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The application with the given variables changed, its standard error in
// a file; it and its web processes end with the test.
class App : public ChildProcess {
public:
    App(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
        const fs::path& errFile)
        : ChildProcess(args, options(env, errFile)) {}
    // True when the application ended within the limit; its status is then in status.
    bool wait(std::chrono::milliseconds limit, int& status) { return ChildProcess::wait(limit, &status); }
    // A line of /proc/PID/status ("VmRSS:", "SigCgt:"), without its name.
    std::string statusField(const std::string& name) const {
        std::ifstream in("/proc/" + std::to_string(pid()) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name, 0) == 0) return line.substr(name.size());
        return {};
    }
    bool catches(int sig) const {
        const std::string mask = statusField("SigCgt:");
        return !mask.empty() && (std::stoull(mask, nullptr, 16) >> (sig - 1) & 1u);
    }
    // Resident memory in MiB; -1 when the process is gone.
    long residentMiB() const {
        const std::string kb = statusField("VmRSS:");
        return kb.empty() ? -1 : std::stol(kb) / 1024;
    }
    // The window is on the X server, found by its process id.
    bool hasWindow() const {
        return runBounded({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid())}, 5) == 0;
    }

private:
    static Options options(const std::vector<std::pair<std::string, std::string>>& env, const fs::path& errFile) {
        Options o;
        o.set = env;
        o.outputFile = errFile;
        return o;
    }
};

bool endedWithZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

class HostileFiles : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(findZandrelApp(appPath));
        home = fs::path(dir) / "home";
        fs::create_directories(configFolder());
    }
    // HOME and the XDG folders of this test alone.
    std::vector<std::pair<std::string, std::string>> env() const {
        return {{"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_DATA_HOME", (home / ".local/share").string()},
                {"XDG_CACHE_HOME", (home / ".cache").string()}};
    }
    fs::path configFolder() const { return home / ".config" / "ZANDREL"; }
    fs::path settingsFile() const { return configFolder() / "settings.ini"; }
    fs::path errFile() const { return fs::path(dir) / "err.txt"; }

    std::string appPath;
    fs::path home;
};

// Every key of the settings file, so a cut or half-written file shows.
void expectWholeSettings(const std::string& ini) {
    for (const char* key : {"[audio]", "driver=", "indev=", "outdev=", "buffer=", "sr=", "[midi]", "inchan=", "outchan="})
        EXPECT_NE(ini.find(key), std::string::npos) << key << " in\n" << ini;
}

TEST_F(HostileFiles, SettingsThatAreNoFileGiveTheDefaultsAndTheWindow) {
    // Far above what the application holds at rest, far below an endless read.
    constexpr long kRestingMiB = 600;
    const fs::path fifo = fs::path(dir) / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"link to /dev/urandom", [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }},
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to a named pipe", [&](const fs::path& p) { fs::create_symlink(fifo, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(settingsFile());
        c.make(settingsFile());
        App app({appPath, "--no-io"}, env(), errFile());
        ASSERT_TRUE(waitFor([&] { return app.hasWindow(); }, seconds(30))) << readFile(errFile());
        const long resident = app.residentMiB();
        EXPECT_GT(resident, 0);
        EXPECT_LT(resident, kRestingMiB);
        EXPECT_NE(readFile(errFile()).find("settings.ini not read (not a regular file), using the defaults"),
                  std::string::npos)
            << readFile(errFile());
        // The write replaced the entry itself and followed no link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settingsFile())));
        expectWholeSettings(readFile(settingsFile()));

        app.signal(SIGTERM);
        int status = 0;
        ASSERT_TRUE(app.wait(seconds(10), status)) << "did not end after SIGTERM";
        EXPECT_TRUE(endedWithZero(status)) << status << "\n" << readFile(errFile());
    }
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST_F(HostileFiles, ASignalBeforeTheMainLoopEndsTheStartWithStatusZero) {
    const fs::path fifo = fs::path(dir) / "fifo";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(settingsFile());
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::create_symlink(fifo, settingsFile());
        App app({appPath, "--no-io"}, env(), errFile());
        // As early as the application can catch it: right after it says it does.
        ASSERT_TRUE(waitFor([&] { return app.catches(sig); }, seconds(10))) << readFile(errFile());
        app.signal(sig);
        int status = 0;
        ASSERT_TRUE(app.wait(seconds(10), status)) << "did not end after the signal";
        EXPECT_TRUE(endedWithZero(status)) << status << "\n" << readFile(errFile());
        // Either the start had not reached the settings, or it wrote them whole.
        if (fs::is_regular_file(fs::symlink_status(settingsFile()))) expectWholeSettings(readFile(settingsFile()));
        for (const auto& e : fs::directory_iterator(configFolder()))
            EXPECT_EQ(e.path().filename(), "settings.ini") << "left behind";
    }
}

TEST_F(HostileFiles, ABackslashInHomeStillLoadsTheFactorySamples) {
    home = fs::path(dir) / "a\\b";
    const fs::path samples = home / ".local/share/BRELLIMASONIC/ZANDREL/Content/Samples";
    fs::create_directories(samples);
    // Reads of the sample files show they are loaded from where they were written.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, samples.c_str(), IN_ACCESS), 0);
    std::set<std::string> read;
    App app({appPath, "--no-io"}, env(), errFile());
    const bool allRead = waitFor(
        [&] {
            alignas(inotify_event) char buffer[4096];
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
                for (char* p = buffer; p < buffer + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(p);
                    if (event->len > 0) read.insert(event->name);
                    p += sizeof(inotify_event) + event->len;
                }
            return read.size() >= 6;
        },
        seconds(30));
    ::close(watch);
    EXPECT_TRUE(allRead) << read.size() << " read\n" << readFile(errFile());
    EXPECT_EQ(read.count("01 Kick.wav"), 1u);
    EXPECT_EQ(read.count("06 Chime.wav"), 1u);
    EXPECT_FALSE(fs::exists(fs::path(dir) / "a")) << "the backslash became a slash somewhere";
    app.signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(app.wait(seconds(10), status));
    EXPECT_TRUE(endedWithZero(status)) << readFile(errFile());
}

}  // namespace

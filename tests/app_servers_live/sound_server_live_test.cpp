// The zandrel executable on a desktop without JACK: with PulseAudio (Debian's
// server, headless, with a null sink) it falls back to it and plays a typed
// key into the sink; with no sound server at all it says why, over its window.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb.h"
#include "tests/support/x_display.h"
#include "tests/support/zandrel_app.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The loudest sample of the 16-bit recording from byte `from` on.
int loudestFrom(const fs::path& raw, size_t from) {
    std::ifstream in(raw, std::ios::binary);
    in.seekg(std::streamoff(from & ~size_t(1)));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int peak = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto v = int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
        peak = std::max(peak, std::abs(int(v)));
    }
    return peak;
}

// What the libraries print by themselves; our own lines start "audio:" or "MIDI:".
void expectNoLibraryNoise(const std::string& err) {
    for (const char* noise : {"ALSA lib", "RtApi", "MidiInJack", "MidiOutJack", "MidiInAlsa", "errorCallback",
                              "pa_context", "JACK server not running", "Cannot connect", "_NOT_ running realtime"})
        EXPECT_EQ(err.find(noise), std::string::npos) << noise << " in\n" << err;
}

// The SCHED_RR priority the application's audio thread gets here: 40, or
// less where RLIMIT_RTPRIO allows less; 0 where the system grants none.
int grantedPriority() {
    rlimit limit{};
    int priority = 40;
    if (geteuid() != 0) {
        if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return 0;
        priority = int(std::min<rlim_t>(limit.rlim_cur, 40));
    }
    bool permitted = false;
    std::thread([&] {
        sched_param p{};
        p.sched_priority = priority;
        permitted = pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0;
    }).join();
    return permitted ? priority : 0;
}

// How many threads of process `pid` run under SCHED_RR at `priority`.
int realtimeThreads(pid_t pid, int priority) {
    int count = 0;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        const std::string stat = readFile(task.path() / "stat");
        const size_t end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream in(stat.substr(end + 2));
        // From the third field on; the 40th is the real-time priority, the 41st the policy.
        std::vector<std::string> fields(3);
        for (std::string f; in >> f;) fields.push_back(f);
        count += fields.size() > 41 && fields[40] == std::to_string(priority) && fields[41] == std::to_string(SCHED_RR);
    }
    return count;
}

class SoundServerLive : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(findZandrelApp(app));
        ASSERT_TRUE(xvfb.start());
        // No JACK server answers; PulseAudio only where the test starts one.
        setenv("JACK_DEFAULT_SERVER", ("zandrel-absent-" + std::to_string(getpid())).c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        unsetenv("PULSE_SERVER");
        unsetenv("ZANDREL_MIDI_API");
    }

    fs::path errFile() const { return fs::path(dir) / "zandrel-err.txt"; }
    static fs::path settingsFile() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "ZANDREL" / "settings.ini"; }

    ChildProcess::Options appOutput() const {
        ChildProcess::Options o;
        o.outputFile = errFile();
        return o;
    }

    // Ends the application as the desktop does at log-out; true when it went in order.
    bool quit(ChildProcess& zandrel) {
        zandrel.signal(SIGTERM);
        int status = 0;
        return zandrel.wait(15s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string app;
    XvfbServer xvfb;
};

TEST_F(SoundServerLive, WithoutJackItPlaysThroughPulseAudio) {
    if (runBounded({"pulseaudio", "--version"}, 10) != 0 || runBounded({"parec", "--version"}, 10) != 0)
        GTEST_SKIP() << "pulseaudio and parec (Debian's pulseaudio, pulseaudio-utils) are not installed";
    ChildProcess::Options quiet;
    quiet.outputFile = fs::path(dir) / "pulseaudio-err.txt";
    // Without a display: no X11 modules, no D-Bus started for it.
    quiet.unset = {"DISPLAY"};
    ChildProcess pulse({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-null-sink",
                        "--load=module-native-protocol-unix"},
                       quiet);
    ASSERT_TRUE(waitFor([] { return runBounded({"pactl", "info"}, 5) == 0; }, 30s))
        << readFile(fs::path(dir) / "pulseaudio-err.txt");

    const fs::path raw = fs::path(dir) / "null-sink.raw";
    ChildProcess::Options recorderOutput;
    recorderOutput.outputFile = fs::path(dir) / "parec-err.txt";
    ChildProcess recorder({"parec", "-d", "null.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                           raw.string()},
                          recorderOutput);
    ChildProcess zandrel({app}, appOutput());
    // It falls back to PulseAudio and plays there under its own name.
    const auto playing = [] {
        std::string out;
        return runBounded({"pactl", "list", "sink-inputs"}, 5, &out) == 0 &&
               out.find("application.name = \"ZANDREL\"") != std::string::npos;
    };
    ASSERT_TRUE(waitFor(playing, 60s)) << readFile(errFile());
    EXPECT_NE(readFile(settingsFile()).find("driver=1"), std::string::npos) << readFile(settingsFile());
    // Its audio thread at real-time priority where the system grants it.
    if (const int priority = grantedPriority(); priority > 0) {
        EXPECT_TRUE(waitFor([&] { return realtimeThreads(zandrel.pid(), priority) == 1; }, 10s));
    }

    XDisplay x;
    ASSERT_TRUE(x.ok());
    int wx = 0, wy = 0;
    ASSERT_TRUE(waitFor([&] { return x.findMainWindow(wx, wy); }, 30s)) << "no main window";
    std::this_thread::sleep_for(500ms);
    const size_t before = fs::file_size(raw);
    EXPECT_LT(loudestFrom(raw, 0), 30) << "sound before any key";

    const auto heard = [&] { return loudestFrom(raw, before) > 300; };
    ASSERT_TRUE(x.pressUntil(XK_a, wx, wy, heard)) << "the key was not heard on the null sink\n" << readFile(errFile());
    x.key(XK_a, false);

    EXPECT_TRUE(quit(zandrel)) << readFile(errFile());
    const std::string err = readFile(errFile());
    EXPECT_NE(err.find("audio: no JACK server answers\n"), std::string::npos) << err;
    expectNoLibraryNoise(err);
}

TEST_F(SoundServerLive, WithNoServerTheBoxSaysWhyOverTheMainWindow) {
    // A PulseAudio that is not there (any session's own server left alone).
    setenv("PULSE_SERVER", ("unix:" + dir + "/no-pulse").c_str(), 1);
    ChildProcess zandrel({app}, appOutput());
    XDisplay x;
    ASSERT_TRUE(x.ok());
    Window box = 0;
    ASSERT_TRUE(waitFor([&] { return (box = x.windowNamed("Error")) != 0; }, 60s)) << readFile(errFile());
    int wx = 0, wy = 0;
    const Window main = x.mainWindow(wx, wy);
    ASSERT_NE(main, 0u);
    EXPECT_EQ(x.transientFor(box), main);
    if (const char* shots = std::getenv("ZANDREL_SHOT_DIR")) {
        std::this_thread::sleep_for(1s);
        runBounded({"import", "-window", "root", (fs::path(shots) / "zandrel_no_server.png").string()}, 30);
    }

    EXPECT_TRUE(quit(zandrel)) << readFile(errFile());
    const std::string err = readFile(errFile());
    // One line of ours per failure, none of the libraries'.
    for (const char* line : {"audio: no JACK server answers\n", "audio: PulseAudio did not answer\n",
                             "audio: ALSA lists no output device\n", "MIDI: no JACK server answers\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << " in\n" << err;
    expectNoLibraryNoise(err);
}

}  // namespace

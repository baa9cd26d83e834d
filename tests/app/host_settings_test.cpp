/*
 * Checks what the host makes of its settings file at start: which text it accepts, which values it
 * falls back to and what it writes back. A test puts a file or something else in place, start runs
 * the host, and then both host.mState and the text on disk are checked. The host lives in the
 * single IPlugAPPHost::sInstance, so a test whose second start must depend on the file alone
 * resets it in between. The last test needs no host and covers the comparisons of the state
 * record.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "tests/app/host_fixture.h"

namespace {

using iplug::IniFile;
using iplug::IPlugAPPHost;
using State = IPlugAPPHost::AppState;

const char* const kDefaultFile =
    "[audio]\ndriver=0\nindev=Built-in Input\noutdev=Built-in Output\nin1=1\nin2=2\nout1=1\nout2=2\n"
    "buffer=512\nsr=44100\n\n"
    "[midi]\nindev=virtual input\noutdev=off\ninchan=0\noutchan=0\n\n";

// What a start without settings holds: any MIDI program can play it at once.
State firstStartState() {
    State s;
    // The other fields keep the record's own defaults, so a changed default moves this expectation
    // too, while kDefaultFile stays literal and would then fail.
    s.mMidiInputDevice = "virtual input";
    return s;
}

class Settings : public HostTest {};

TEST_F(Settings, FirstStartMakesAPrivateFolderAndWritesTheDefaults) {
    IPlugAPPHost& host = start(true);
    EXPECT_TRUE(initResult);
    EXPECT_EQ(host.mSettingsPath, settingsPath());
    EXPECT_EQ(readSettings(), kDefaultFile);
    EXPECT_EQ(host.mState, firstStartState());
    struct stat st;
    ASSERT_EQ(stat(settingsFolder().c_str(), &st), 0);
    // Masks the permission bits of group and others: 0700 & 0077 is 0, while 0755 & 0077 would
    // leave 055.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(settingsFolderEntries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(Settings, FolderWithoutFileGetsTheDefaults) {
    std::filesystem::create_directories(settingsFolder());
    start(true);
    EXPECT_EQ(readSettings(), kDefaultFile);
}

// Each row goes through four steps: read the file, check the state, check the rewritten text, then
// start again from that text and expect the same state.
TEST_F(Settings, ReadTable) {
    const std::string name120(120, 'n');
    struct Case {
        const char* what;
        std::string file;
        void (*expect)(const State&);
        // Each line is searched with a line break after it, so out2=7 is not found in out2=7x.
        std::vector<std::string> writtenLines;
    } cases[] = {
        {"empty file: text defaults of the file, not of the record", "",
         [](const State& s) {
             EXPECT_EQ(s.mMidiInputDevice, "no input");
             EXPECT_EQ(s.mMidiOutputDevice, "no output");
             EXPECT_EQ(s.mAudioInputDevice, "Built-in Input");
             EXPECT_EQ(s.mSampleRateHz, 44100u);
         },
         {"indev=no input", "outdev=no output"}},
        {"sr only", "[audio]\nsr=48000\n",
         [](const State& s) {
             EXPECT_EQ(s.mSampleRateHz, 48000u);
             EXPECT_EQ(s.mBufferFrames, 512u);
             EXPECT_EQ(s.mMidiInputDevice, "no input");
         },
         {"driver=0", "sr=48000", "inchan=0", "outchan=0"}},
        {"names matched without regard to case", "[AUDIO]\nSR=48000\n",
         [](const State& s) { EXPECT_EQ(s.mSampleRateHz, 48000u); }, {"[AUDIO]", "SR=48000", "buffer=512"}},
        {"numbers", "[audio]\nbuffer=abc\nsr=0\nin1=-1\nout1=\nout2=7x\n",
         [](const State& s) {
             // Text without a number falls back to the default 512, as the empty out1 does to 1,
             // but a written 0 counts as a number and stays. The -1 wraps in 32 bits to
             // 4294967295, and 7x is read up to the first character that is no digit.
             EXPECT_EQ(s.mBufferFrames, 512u);
             EXPECT_EQ(s.mSampleRateHz, 0u);
             EXPECT_EQ(s.mInputChannelLeft, 4294967295u);
             EXPECT_EQ(s.mOutputChannelLeft, 1u);
             EXPECT_EQ(s.mOutputChannelRight, 7u);
         },
         {"buffer=512", "sr=0", "in1=4294967295", "out1=1", "out2=7"}},
        {"buffer and sr written signed", "[audio]\nbuffer=-1\nsr=4294967295\n",
         [](const State& s) {
             // Both spellings give the same 32 bits. These two keys are written back signed, as
             // -1, while in1 in the row above comes out unsigned.
             EXPECT_EQ(s.mBufferFrames, 4294967295u);
             EXPECT_EQ(s.mSampleRateHz, 4294967295u);
         },
         {"buffer=-1", "sr=-1"}},
        {"long name cut, leading blank kept", "[audio]\noutdev=" + name120 + "\nindev= Mic\n",
         [](const State& s) {
             EXPECT_EQ(s.mAudioOutputDevice, std::string(99, 'n'));
             EXPECT_EQ(s.mAudioInputDevice, " Mic");
         },
         {"outdev=" + std::string(99, 'n'), "indev= Mic"}},
        {"every key", "[audio]\ndriver=2\nindev=a\noutdev=b\nin1=3\nin2=4\nout1=5\nout2=6\nbuffer=64\nsr=96000\n"
                      "[midi]\nindev=c\noutdev=d\ninchan=7\noutchan=16\n",
         [](const State& s) {
             // All values differ from the defaults and the numbers from each other, so a key that
             // is skipped or mixed up with another shows.
             State want;
             want.mDriverType = 2;
             want.mAudioInputDevice = "a";
             want.mAudioOutputDevice = "b";
             want.mInputChannelLeft = 3;
             want.mInputChannelRight = 4;
             want.mOutputChannelLeft = 5;
             want.mOutputChannelRight = 6;
             want.mBufferFrames = 64;
             want.mSampleRateHz = 96000;
             want.mMidiInputDevice = "c";
             want.mMidiOutputDevice = "d";
             want.mMidiInputChannel = 7;
             want.mMidiOutputChannel = 16;
             EXPECT_EQ(s, want);
         },
         {"driver=2", "inchan=7", "outchan=16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(c.file);
        IPlugAPPHost& host = start(true);
        c.expect(host.mState);
        const std::string written = readSettings();
        for (const std::string& line : c.writtenLines)
            EXPECT_NE(written.find(line + "\n"), std::string::npos) << line << " in\n" << written;
        // Every key is there after the rewrite.
        const IPlugAPPHost::AppState read = host.mState;
        // Ends the first host, after which the reference host must not be used; the state was
        // copied before for that reason. The second start can then take its values only from the
        // file.
        IPlugAPPHost::sInstance.reset();
        EXPECT_EQ(start(true).mState, read);
        std::filesystem::remove_all(settingsFolder());
    }
}

// Written as it stands, the first name would break into three lines, and a later read would take
// [audio] and sr=1 for a section and a key. The writer drops the whole value instead of cutting or
// escaping it.
TEST_F(Settings, NameWithALineBreakIsWrittenEmpty) {
    IPlugAPPHost& host = start(true);
    host.mState.mAudioOutputDevice = "Evil\n[audio]\nsr=1";
    host.mState.mMidiInputDevice = "cr\rname";
    host.UpdateINI();
    const std::string written = readSettings();
    EXPECT_NE(written.find("\noutdev=\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nindev=\n"), std::string::npos) << written;
    EXPECT_NE(written.find("sr=44100"), std::string::npos);
    EXPECT_EQ(written.find("sr=1\n"), std::string::npos);
    IPlugAPPHost::sInstance.reset();
    IPlugAPPHost& again = start(true);
    // An empty value reads like a missing key, hence the text defaults of the file.
    EXPECT_EQ(again.mState.mAudioOutputDevice, "Built-in Output");
    EXPECT_EQ(again.mState.mMidiInputDevice, "no input");
}

TEST_F(Settings, KeysOfOthersStay) {
    writeSettings("[audio]\nsr=48000\nextra=1\n[window]\nx=5\n");
    start(true);
    const std::string written = readSettings();
    EXPECT_NE(written.find("extra=1\n"), std::string::npos);
    EXPECT_NE(written.find("[window]\nx=5\n"), std::string::npos);
}

// A read of /dev/zero never ends and opening a pipe for reading can wait forever for a writer, so
// the host has to refuse these by file type before reading. Should that check go, this test may
// hang rather than fail.
TEST_F(Settings, AnythingButASmallRegularFileCountsAsNone) {
    const std::string goodFile = "[audio]\nsr=48000\n";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason;
    } cases[] = {
        {"link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"link to a named pipe",
         [&](const std::string& p) {
             ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
             ASSERT_EQ(::symlink((dir + "/fifo").c_str(), p.c_str()), 0);
         },
         "not a regular file"},
        {"over the cap",
         [&](const std::string& p) {
             // The file starts with valid settings and exceeds the cap by the length of goodFile.
             // State and rewritten text must still show 44100, not 48000: an oversized file is
             // refused whole, not read up to the limit.
             std::ofstream(p, std::ios::binary) << goodFile << std::string(IniFile::kMaxFileBytes, ';');
         },
         "larger than the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(settingsFolder());
        std::filesystem::create_directories(settingsFolder());
        c.make(settingsPath());
        testing::internal::CaptureStderr();
        IPlugAPPHost& host = start(true);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(initResult);
        EXPECT_EQ(host.mState, firstStartState());
        EXPECT_EQ(log, "zandrel: settings file " + settingsPath() + " not read (" + c.reason +
                           "), using the defaults\n");
        // The write replaced whatever stood there with a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settingsPath())));
        EXPECT_EQ(readSettings(), kDefaultFile);
        IPlugAPPHost::sInstance.reset();
    }
    // The link was replaced, not followed: the pipe it pointed to is still a pipe.
    EXPECT_EQ(std::filesystem::file_type::fifo, std::filesystem::status(dir + "/fifo").type());
}

TEST_F(Settings, LeftoverTemporariesAreRemovedAtStart) {
    writeSettings("[audio]\nsr=48000\n");
    // Looks like a save that stopped halfway. The temporary stream closes the file at the end of
    // this statement, before the host starts.
    std::ofstream(settingsFolder() + "/.settings.ini.a1B2c3") << "[audio]\nsr=96";
    start(true);
    EXPECT_EQ(settingsFolderEntries(), std::vector<std::string>{"settings.ini"});
    EXPECT_NE(readSettings().find("sr=48000\n"), std::string::npos);
}

TEST_F(Settings, NoFolderNoStart) {
    struct Case {
        const char* what;
        std::string configHome;
    } cases[] = {
        {"a file where a folder goes", dir + "/file/config"},
        {"path beyond 2048 characters", dir + "/" + std::string(2100, 'x')},
    };
    // With a regular file at this path, no folder can be created below it.
    write("file", {'x'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("XDG_CONFIG_HOME", c.configHome.c_str(), 1);
        IPlugAPPHost& host = start();
        EXPECT_FALSE(initResult);
        EXPECT_FALSE(host.InitState());
        EXPECT_EQ(midi.clientsMade, 0);
        EXPECT_TRUE(host.mMidiInputPortNames.empty());
    }
    // No fallback to another folder when the configured one cannot be used.
    EXPECT_EQ(std::filesystem::exists(dir + "/.config"), false);
}

TEST_F(Settings, XdgConfigHome) {
    setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
    IPlugAPPHost& host = start(true);
    EXPECT_EQ(host.mSettingsPath, dir + "/xdg/ZANDREL/settings.ini");
    EXPECT_TRUE(std::filesystem::exists(host.mSettingsPath));
}

TEST(AppState, Comparisons) {
    using Field = void (*)(State&);
    struct Case {
        Field change;
        // What each partial comparison must still answer after the change: true means it does not
        // look at that field.
        bool audio, midi;
    } cases[] = {
        {[](State& s) { s.mAudioInputDevice = "x"; }, false, true},
        {[](State& s) { s.mAudioOutputDevice = "x"; }, false, true},
        {[](State& s) { s.mDriverType = 1; }, false, true},
        {[](State& s) { s.mSampleRateHz = 1; }, false, true},
        {[](State& s) { s.mBufferFrames = 1; }, false, true},
        {[](State& s) { s.mInputChannelLeft = 9; }, false, true},
        {[](State& s) { s.mInputChannelRight = 9; }, false, true},
        {[](State& s) { s.mOutputChannelLeft = 9; }, false, true},
        {[](State& s) { s.mOutputChannelRight = 9; }, false, true},
        {[](State& s) { s.mMidiInputDevice = "x"; }, true, false},
        {[](State& s) { s.mMidiOutputDevice = "x"; }, true, false},
        {[](State& s) { s.mMidiInputChannel = 3; }, true, false},
        {[](State& s) { s.mMidiOutputChannel = 3; }, true, false},
    };
    const State base;
    for (size_t i = 0; i < std::size(cases); ++i) {
        State other = base;
        cases[i].change(other);
        EXPECT_FALSE(other == base) << i;
        EXPECT_EQ(IPlugAPPHost::AudioSettingsInStateAreEqual(base, other), cases[i].audio) << i;
        EXPECT_EQ(IPlugAPPHost::MIDISettingsInStateAreEqual(base, other), cases[i].midi) << i;
    }
    State copy;
    copy = base;
    EXPECT_TRUE(copy == base);
}

}  // namespace

// The host's audio half over a fake audio library.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_main_window.h"
#include "platform/fake_window_layer.h"
#include "tests/app_audio/host_audio_fixture.h"

using namespace std::chrono_literals;
using iplug::IPlugAPPHost;
using zplat::AudioDeviceInfo;
using zplat::AudioDriver;

// Checks how the host picks a driver, devices and a sample rate, and how it opens and closes the
// stream. Most tests fill `devices`, start a host on chosen settings, call TryToChangeAudio and
// compare three views of the result: the host's state, the settings file and what the fake backend
// was asked to open. Tests that loop over cases destroy the host at the end of each round, so the
// next one starts from its own settings and device lists.
TEST_F(HostAudioTest, HostNamesAreTheTextAfterTheFirstColon) {
    devices[AudioDriver::Jack] = {device("Maker: Model", 0, 2), device("system", 2, 2), device("a:b:c", 0, 2),
                                  device("Maker: Model", 1, 0)};
    IPlugAPPHost& host = startWith();
    EXPECT_EQ(host.GetAudioDeviceName(0), " Model");
    EXPECT_EQ(host.GetAudioDeviceName(1), "system");
    EXPECT_EQ(host.GetAudioDeviceName(2), "b:c");
    EXPECT_EQ(host.GetAudioDeviceID(" Model"), 0u);  // the first of two
    EXPECT_EQ(host.GetAudioDeviceID("b:c"), 2u);
    EXPECT_EQ(host.GetAudioDeviceID("Model"), std::nullopt);
    EXPECT_EQ(host.GetAudioDeviceID("a:b:c"), std::nullopt);
    // Ids are positions in the device list. Entry 3 keeps its own id here although a lookup by its
    // name finds entry 0, and "system" appears in both lists because it has channels both ways.
    EXPECT_EQ(host.mAudioInputDeviceIds, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(host.mAudioOutputDeviceIds, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(HostAudioTest, MissingDevicesFallBackToTheDefaultsWithOneSettingsWrite) {
    devices[AudioDriver::Jack] = {device("Card: Mic", 2, 0, true, false),
                                  device("Card: Speakers", 0, 2, false, true)};
    IPlugAPPHost& host = startWith();  // "Built-in Input" and "Built-in Output" name no device here
    ASSERT_TRUE(host.TryToChangeAudio());
    // Both device names were replaced, yet they are saved together in a single write.
    EXPECT_EQ(laterWrites(), 1);
    EXPECT_EQ(host.mState.mAudioInputDevice, " Mic");
    EXPECT_EQ(host.mState.mAudioOutputDevice, " Speakers");
    // The space after the colon belongs to the name and has to survive in the file, or the next
    // start would not find the device.
    EXPECT_NE(readSettings().find("outdev= Speakers"), std::string::npos);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(audio->IsStreamRunning());
    EXPECT_EQ(audio->openedOutput.deviceId, 1u);
    EXPECT_EQ(audio->openedOutput.nChannels, 2u);
    EXPECT_FALSE(audio->openedWithInput);  // the instrument has no inputs
    EXPECT_TRUE(host.mRunningState == host.mState);

    // Found by name now: re-opening writes nothing.
    ASSERT_TRUE(host.TryToChangeAudio());
    EXPECT_EQ(laterWrites(), 1);
    // Asking again with unchanged settings still opens the stream a second time.
    EXPECT_EQ(audio->opens, 2);
}

TEST_F(HostAudioTest, RateTheOutputDeviceLacksBecomesItsOwn) {
    struct Case {
        std::vector<unsigned> rates;
        unsigned preferred;
        unsigned stored;
        unsigned opened;
        int writes;
    };
    // A stored rate is kept if the device lists it, even when the device prefers another.
    // Otherwise the preferred rate is taken if listed, and failing that the first one: 22050
    // against {44100, 96000} with 48000 preferred opens at 44100.
    const Case cases[] = {
        {{48000}, 48000, 44100, 48000, 1},         // a JACK server at 48 kHz
        {{44100, 48000}, 48000, 44100, 44100, 0},  // offered: kept
        {{44100, 96000}, 48000, 22050, 44100, 1},  // preferred not offered: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        devices[AudioDriver::Jack] = {device("system", 0, 2, false, true, c.rates, c.preferred)};
        IPlugAPPHost& host = startWith("[audio]\noutdev=system\nsr=" + std::to_string(c.stored) + "\n");
        ASSERT_TRUE(host.TryToChangeAudio());
        EXPECT_EQ(audio->openedRate, c.opened);
        // The replacement rate goes into the state as well as the stream, so the settings agree
        // with what is playing.
        EXPECT_EQ(host.mState.mSampleRateHz, c.opened);
        EXPECT_EQ(host.mStreamSampleRate, c.opened);
        EXPECT_EQ(laterWrites(), c.writes);
        IPlugAPPHost::sInstance.reset();
    }
}

TEST_F(HostAudioTest, NoDeviceToFallBackOnAsksTheUserToCheck) {
    struct Case {
        const char* what;
        std::vector<AudioDeviceInfo> devices;
        bool opens;
        const char* why;  // after the sentence: what was tried and why it failed
    };
    // An empty input list does not stop the output from opening, but input devices with no default
    // among them do. The last case names three drivers because each was tried at the start; in the
    // others JACK had a device and stayed the driver.
    const Case cases[] = {
        {"no default output", {device("Card: Out", 0, 2)}, false, "JACK lists no output device"},
        {"input devices but no default input",
         {device("Card: In", 2, 0), device("Card: Out", 0, 2, false, true)},
         false, "JACK lists no output device"},
        {"no input device at all", {device("Card: Out", 0, 2, false, true)}, true, ""},
        {"no device", {}, false, "no JACK server answers\nPulseAudio did not answer\nALSA lists no output device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devices[AudioDriver::Jack] = c.devices;
        // The fixture outlives each host, so messages from the case before would still be here.
        messages.clear();
        IPlugAPPHost& host = startWith();
        EXPECT_EQ(host.TryToChangeAudio(), c.opens);
        EXPECT_EQ(audio->IsStreamOpen(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{"Error: Please check the audio settings\n\n" +
                                                         std::string(c.why)});
            // A failed attempt leaves the stored device name as it was and never reaches the point
            // of opening a stream.
            EXPECT_EQ(host.mState.mAudioInputDevice, "Built-in Input");
            EXPECT_EQ(audio->opens, 0);
        }
        IPlugAPPHost::sInstance.reset();
    }
}

TEST_F(HostAudioTest, JackWithoutAServerGivesWayToTheFirstDriverThatAnswers) {
    struct Case {
        const char* what;
        bool jack, pulse, alsa;
        uint32_t driver;
        int writes;
    };
    // The last two columns are the driver number expected in the settings and the extra writes for
    // saving it. With only PulseAudio present, driver 1 is stored and Init writes twice: once for
    // the usual rewrite and once for the change.
    const Case cases[] = {
        {"JACK answers", true, true, true, 0, 0},
        {"PulseAudio", false, true, true, 1, 1},
        {"ALSA", false, false, true, 2, 1},
        {"nothing answers: JACK stays", false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AudioDeviceInfo> one = {device("Card: Out", 0, 2, false, true)};
        // A driver counts as answering when it lists a device, so an empty list stands for a
        // server that is not there.
        devices[AudioDriver::Jack] = c.jack ? one : std::vector<AudioDeviceInfo>{};
        devices[AudioDriver::Pulse] = c.pulse ? one : std::vector<AudioDeviceInfo>{};
        devices[AudioDriver::Alsa] = c.alsa ? one : std::vector<AudioDeviceInfo>{};
        IPlugAPPHost& host = startWith();  // Init makes the audio object
        EXPECT_EQ(host.mState.mDriverType, c.driver);
        EXPECT_EQ(initWrites, 1 + c.writes);  // the settings are rewritten at every start
        EXPECT_NE(readSettings().find("driver=" + std::to_string(c.driver)), std::string::npos);
        IPlugAPPHost::sInstance.reset();
    }
    // A stored driver is not replaced.
    devices[AudioDriver::Pulse] = {};
    IPlugAPPHost& host = startWith("[audio]\ndriver=1\n");
    EXPECT_NE(host.mAudio, nullptr);
    EXPECT_EQ(host.mState.mDriverType, 1u);
}

TEST_F(HostAudioTest, UnknownDriverTypeMakesNoAudioObject) {
    devices[AudioDriver::Jack] = {device("Card: Out", 0, 2, false, true)};
    IPlugAPPHost& host = startWith("[audio]\ndriver=3\n");
    EXPECT_FALSE(host.TryToChangeAudioDriverType());
    // The number is rejected before the factory is asked for anything.
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(host.mAudio, nullptr);
    EXPECT_TRUE(host.mAudioOutputDeviceIds.empty());
    // Opening without an audio object has to fail cleanly, since there is no backend to call.
    EXPECT_FALSE(host.InitAudio(0, 0, 48000, 512));
}

TEST_F(HostAudioTest, NoIOOpensNothing) {
    devices[AudioDriver::Jack] = {device("Card: Out", 0, 2, false, true)};
    // Calls start directly instead of startWith, so `audio` and `writes` stay null in this test.
    IPlugAPPHost& host = start(true);
    // With audio switched off there is nothing to open, and that counts as success, not as an
    // error to report.
    EXPECT_TRUE(host.TryToChangeAudioDriverType());
    EXPECT_TRUE(host.TryToChangeAudio());
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(host.mAudio, nullptr);
    // What Preferences shows in place of the device lists.
    EXPECT_EQ(host.NoDeviceText(), "off (--no-io)");
    EXPECT_EQ(host.NoMidiText(), "off (--no-io)");
}

TEST_F(HostAudioTest, NoServerBoxWaitsForTheMainWindowAndShowsOverIt) {
    wnd::FakeLayer layer;
    // These globals outlive a single test, so the values this one depends on are set here.
    iplug::gScreenshotPath.clear();
    iplug::gNoIO = false;
    iplug::SWELLAppMain(iplug::kAppLoaded, 0, 0);
    EXPECT_TRUE(layer.boxes.empty());  // no window yet to show it over
    iplug::SWELLAppMain(iplug::kAppLaunched, 0, 0);
    ASSERT_NE(iplug::gHWND, nullptr);
    // Runs the work queued during launch; by the end of it exactly one box must have been shown.
    layer.RunTasks();
    ASSERT_EQ(layer.boxes.size(), 1u);
    EXPECT_EQ(layer.boxes[0].title, "Error");
    EXPECT_EQ(layer.boxes[0].text,
              "Please check the audio settings\n\n"
              "no JACK server answers\nPulseAudio did not answer\nALSA lists no output device");
    EXPECT_EQ(layer.boxes[0].owner, iplug::gHWND);
    EXPECT_TRUE(layer.boxes[0].ownerVisible);
    // Preferences gets only the reason for the current driver, while the box lists one for each
    // driver tried.
    EXPECT_EQ(IPlugAPPHost::sInstance->NoDeviceText(), "no JACK server answers");
    // The window has to go while the fake layer, a local of this test, still exists.
    layer.DestroyWindow(iplug::gHWND);
}

TEST_F(HostAudioTest, DefaultsKeptFromAnEarlierProbeFollowTheirName) {
    devices[AudioDriver::Jack] = {device("Card: A", 0, 2, false, true), device("Card: B", 0, 2)};
    IPlugAPPHost& host = startWith();
    ASSERT_EQ(host.mDefaultOutputDevice, 0u);
    // The list changes order and marks no default any more.
    audio->devices = {device("Card: B", 0, 2), device("Card: C", 0, 2), device("Card: A", 0, 2)};
    // The remembered default was entry 0, "Card: A". That name now sits at position 2, so the id
    // must move with it instead of pointing at "Card: B".
    host.ProbeAudioIO();
    EXPECT_EQ(host.mDefaultOutputDevice, 2u);
    audio->devices = {device("Card: B", 0, 2)};
    host.ProbeAudioIO();
    // Once the name is gone the default is cleared, because the old id 2 would lie beyond the end
    // of a one-entry list.
    EXPECT_EQ(host.mDefaultOutputDevice, std::nullopt);
}

TEST_F(HostAudioTest, StreamStartsWithTheGrantedSizeEmptyQueuesAndAFadeIn) {
    devices[AudioDriver::Jack] = {device("system", 0, 2, false, true)};
    grantedFrames = 100;
    IPlugAPPHost& host = startWith("[audio]\noutdev=system\nbuffer=96\nsr=48000\n");
    // Queued before the stream opens, this note must be gone afterwards, or it would sound late in
    // the first block.
    host.mPlugin->mDeviceMidi.Push(iplug::IMidiMsg(0, 0x90, 60, 100));
    ASSERT_TRUE(host.TryToChangeAudio());
    EXPECT_EQ(audio->askedFrames, 96u);
    // The device may grant another size than the one asked for: 96 frames requested, 100 given,
    // and the host records the 100. The plugin's block size stays fixed regardless.
    EXPECT_EQ(host.mStreamBufferSize, 100u);
    EXPECT_EQ(host.mPlugin->GetBlockSize(), iplug::kAppBlockSize);
    iplug::IMidiMsg stale;
    EXPECT_FALSE(host.mPlugin->mDeviceMidi.Pop(stale));
    audio->Callback(100);
    // 100 frames for each of two channels. The fade-in starts from a gain of 0, so the first
    // sample is silent.
    ASSERT_EQ(audio->output.size(), 200u);
    EXPECT_EQ(audio->output[0], 0.0);
    EXPECT_EQ(host.mAudioRenderer.CallbacksSinceStart(), 1u);
}

TEST_F(HostAudioTest, CloseWaitsForTheFadeOutAndIsBoundedWhenTheDeviceStalls) {
    devices[AudioDriver::Jack] = {device("system", 0, 2, false, true)};
    // Callbacks must arrive on a thread of their own here: CloseAudio waits for one of them to
    // finish the fade-out while this thread is blocked.
    threaded = true;
    IPlugAPPHost& host = startWith("[audio]\noutdev=system\nsr=48000\nbuffer=64\n");
    ASSERT_TRUE(host.TryToChangeAudio());
    while (audio->callbacks.load() < 5) std::this_thread::sleep_for(1ms);
    host.CloseAudio();
    EXPECT_TRUE(host.mAudioRenderer.FadeOutDone());
    EXPECT_FALSE(audio->IsStreamOpen());

    ASSERT_TRUE(host.TryToChangeAudio());
    // Opening again clears the finished fade-out; were it left set, the new stream would stay
    // silent.
    EXPECT_FALSE(host.mAudioRenderer.FadeOutDone());
    // The fake keeps its callback count across openings, so progress is measured from the present
    // value.
    const long before = audio->callbacks.load();
    while (audio->callbacks.load() < before + 5) std::this_thread::sleep_for(1ms);
    audio->stalled = true;
    // Gives a callback already under way time to end before the host is destroyed.
    std::this_thread::sleep_for(5ms);
    const auto start = std::chrono::steady_clock::now();
    IPlugAPPHost::sInstance.reset();  // the destructor closes the stream
    // With no callback to complete the fade, the wait has to give up by itself. The limit is
    // generous so that a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The callback is static and needs no host, so this is a plain test without the fixture. The exact
// match also shows that the numeric code is left out of the line.
TEST(HostAudioErrors, ErrorCallbackWritesOneLineToStandardError) {
    testing::internal::CaptureStderr();
    IPlugAPPHost::ErrorCallback(0, "the device vanished");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "audio: the device vanished\n");
}

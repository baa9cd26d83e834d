/*
 * Feeds MIDI and SysEx to the plugin as the device and the editor would, runs a block, and checks
 * which keys are held and what is queued for the editor. Device input enters through mDeviceMidi
 * and mDeviceSysEx, the block passes it on to mMidiToEditor and mSysExToEditor, and OnTimer()
 * empties those two. Later tests cover the life of the idle timer, rendering without output
 * buffers and resizing the main window. The timer factory and the main window are set outside the
 * plugin object, so the tests that install them also take them off.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/app_window.h"
#include "platform/timer.h"
#include "tests/desktop/zandrel_fixture.h"

namespace {

using iplug::IMidiMsg;

// Timers that only count how many are alive.
int gLiveTimers = 0;
// Stop() leaves the count alone, so it falls back to 0 only when the timer object is destroyed.
struct CountedTimer final : iplug::Timer {
    CountedTimer() { ++gLiveTimers; }
    ~CountedTimer() override { --gLiveTimers; }
    void Stop() override {}
};
// The callback is dropped, so this timer never ticks; a tick seen in the test was run by the
// plugin's own call.
std::unique_ptr<iplug::Timer> countedTimer(std::function<void()>, int) { return std::make_unique<CountedTimer>(); }

std::vector<IMidiMsg> drain(iplug::SpscQueue<IMidiMsg, 33>& q) {
    std::vector<IMidiMsg> out;
    IMidiMsg m;
    while (q.Pop(m)) out.push_back(m);
    return out;
}

TEST_F(ZandrelTest, DeviceMessagesComeBeforeEditorMessages) {
    // The device's note-on, then the editor's note-off of the same key: the key ends up released.
    plug->SendMidiMsgFromUI(IMidiMsg(0, 0x80, 60, 0));
    plug->mDeviceMidi.Push(IMidiMsg(0, 0x90, 60, 100));
    block();
    EXPECT_EQ(plug->mHeldLo.load(), 0u);

    // The reverse case: the device releases key 61 before the editor presses it, so bit 61 stays
    // set. With the editor's message first, the key would end up released.
    plug->mDeviceMidi.Push(IMidiMsg(0, 0x80, 61, 0));
    plug->SendMidiMsgFromUI(IMidiMsg(0, 0x90, 61, 100));
    block();
    EXPECT_EQ(plug->mHeldLo.load(), uint64_t{1} << 61);
}

TEST_F(ZandrelTest, OnlyDeviceMessagesReachTheEditorQueue) {
    plug->mDeviceMidi.Push(IMidiMsg(0, 0x90, 1, 100));
    plug->SendMidiMsgFromUI(IMidiMsg(0, 0x90, 2, 100));
    plug->mDeviceMidi.Push(IMidiMsg(0, 0xE0, 0, 64));
    EXPECT_TRUE(drain(plug->mMidiToEditor).empty());  // not before the block has taken them
    block();
    // The pitch bend comes through as well as the note, in the order pushed; the editor's own note
    // 2 is not echoed.
    const std::vector<IMidiMsg> echoed = drain(plug->mMidiToEditor);
    ASSERT_EQ(echoed.size(), 2u);
    EXPECT_EQ(echoed[0].mData1, 1);
    EXPECT_EQ(echoed[1].mStatus, 0xE0);
}

TEST_F(ZandrelTest, FullQueuesDropTheNewest) {
    // The queue type says 33, but 32 messages fit. Note 32 would set bit 32, so a mask of
    // 0xFFFFFFFF shows that the last push was the one lost.
    for (int note = 0; note < 33; ++note) plug->mDeviceMidi.Push(IMidiMsg(0, 0x90, uint8_t(note), 100));
    block();
    EXPECT_EQ(plug->mHeldLo.load(), 0xFFFFFFFFu);  // notes 0..31; the 33rd was dropped
    EXPECT_EQ(drain(plug->mMidiToEditor).size(), 32u);

    const uint8_t bytes[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    for (int i = 0; i < 5; ++i) plug->mDeviceSysEx.Push(iplug::SysExData(0, 6, bytes));
    block();
    int handedOn = 0;
    iplug::SysExData s;
    while (plug->mSysExToEditor.Pop(s)) {
        EXPECT_EQ(s.mSize, 6);
        EXPECT_EQ(s.mData[5], 0xF7);
        ++handedOn;
    }
    EXPECT_EQ(handedOn, 4);
}

TEST_F(ZandrelTest, TimerTickEmptiesTheEditorQueues) {
    plug->mDeviceMidi.Push(IMidiMsg(0, 0x90, 1, 100));
    const uint8_t bytes[4] = {0xF0, 1, 2, 0xF7};
    plug->mDeviceSysEx.Push(iplug::SysExData(0, 4, bytes));
    block();
    plug->OnTimer();
    EXPECT_EQ(plug->mMidiToEditor.ElementsAvailable(), 0u);
    EXPECT_EQ(plug->mSysExToEditor.ElementsAvailable(), 0u);
}

TEST_F(ZandrelTest, OutOfSightTheTimerStopsAndBackInSightATickRunsAtOnce) {
    iplug::SetTimerFactory(countedTimer);
    // A destructor removes the factory even when the ASSERT below leaves the test early.
    struct Uninstall {
        ~Uninstall() { iplug::SetTimerFactory(nullptr); }
    } uninstall;
    plug->StartIdleTimer();
    ASSERT_EQ(gLiveTimers, 1);
    plug->SetEditorVisible(false);
    EXPECT_EQ(gLiveTimers, 0);
    plug->mDeviceMidi.Push(IMidiMsg(0, 0x90, 1, 100));
    block();
    // Hiding a second time must not tick: the waiting message has to stay in the queue.
    plug->SetEditorVisible(false);
    EXPECT_EQ(gLiveTimers, 0);
    EXPECT_EQ(plug->mMidiToEditor.ElementsAvailable(), 1u);
    plug->SetEditorVisible(true);
    EXPECT_EQ(gLiveTimers, 1);
    EXPECT_EQ(plug->mMidiToEditor.ElementsAvailable(), 0u);
    // This message would be gone from the queue if the next call ran a tick.
    plug->mDeviceMidi.Push(IMidiMsg(0, 0x80, 1, 0));
    block();
    plug->SetEditorVisible(true);  // in sight already: no extra tick, no second timer
    EXPECT_EQ(gLiveTimers, 1);
    EXPECT_EQ(plug->mMidiToEditor.ElementsAvailable(), 1u);
}

TEST_F(ZandrelTest, WithoutOutputsTheBlockIsRenderedAside) {
    plug->mDeviceMidi.Push(IMidiMsg(0, 0x90, 60, 127));
    plug->AppProcess(nullptr, nullptr, kFrames);
    plug->AppProcess(nullptr, nullptr, 100000);  // no more than the block size
    EXPECT_TRUE(plug->mEvents.empty());
    // A peak above zero shows that the note was rendered although there was no buffer to write to.
    EXPECT_GT(plug->mPeak.load(), 0.0f);
}

TEST_F(ZandrelTest, SendsNoMidi) {
    EXPECT_FALSE(plug->SendMidiMsg(IMidiMsg(0, 0x90, 60, 100)));
    const uint8_t bytes[4] = {0xF0, 1, 2, 0xF7};
    EXPECT_FALSE(plug->SendSysEx(iplug::ISysEx{0, bytes, 4}));
}

// The main window as a rectangle with a fixed frame.
class FakeWindow : public iplug::AppWindow {
public:
    bool GetWindowRect(iplug::WindowRect& r) const override {
        r = outer;
        return true;
    }
    bool GetClientRect(iplug::WindowRect& r) const override {
        r = {0, 0, outer.Width() - 10, outer.Height() - 40};
        return true;
    }
    void SetWindowPos(int left, int top, int width, int height) override {
        outer = {left, top, left + width, top + height};
        ++moves;
    }
    iplug::WindowRect outer{100, 50, 1310, 890};  // client 1200 x 800
    int moves = 0;
};

TEST_F(ZandrelTest, EditorResizeSizesTheClientAreaKeepingTheCorner) {
    EXPECT_FALSE(plug->EditorResize(1500, 1000));  // no main window
    FakeWindow window;
    iplug::SetAppWindow(&window);
    EXPECT_FALSE(plug->EditorResize(1200, 800));
    EXPECT_EQ(window.moves, 0);
    // The frame is added to the wanted client size: 1500 + 10 wide, 1000 + 40 high.
    EXPECT_TRUE(plug->EditorResize(1500, 1000));
    EXPECT_EQ(window.outer.left, 100);
    EXPECT_EQ(window.outer.top, 50);
    EXPECT_EQ(window.outer.Width(), 1510);
    EXPECT_EQ(window.outer.Height(), 1040);
    EXPECT_EQ(plug->GetEditorWidth(), 1500);
    EXPECT_EQ(plug->GetEditorHeight(), 1000);
    // The window is a local, so its pointer must not stay installed after the test.
    iplug::SetAppWindow(nullptr);
}

}  // namespace

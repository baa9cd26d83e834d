/*
 * Sends menu commands, the terminate request and a close message through the application's real
 * handlers and checks what reaches a fake window layer, which records boxes, opened files and
 * quits. The window is created with the real MainDlgProc, and gHWND is the state shared by fixture
 * and code: it names the window from creation on and is null once the window is destroyed.
 */
#include "app/app_main_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "app/IPlugAPP_host.h"
#include "app/app_shell.h"
#include "platform/fake_window_layer.h"

namespace {

using namespace iplug;

// The main window's commands, with no host behind it.
class MainWindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        IPlugAPPHost::sInstance.reset();
        // A fixed clock makes the screenshot's file name predictable.
        gNow = [] { return std::time_t{1767322800}; };
        window = layer.CreateDialogWindow(MainDialogTemplate(), nullptr, IPlugAPPHost::MainDlgProc, nullptr);
        ASSERT_EQ(gHWND, window);
    }
    void TearDown() override {
        // Tests that quit have destroyed the window already, and gHWND is null then.
        if (gHWND) layer.DestroyWindow(gHWND);
        unsetenv("TMPDIR");
    }
    void command(int id) { SWELLAppMain(kAppMenuCommand, id, 0); }

    wnd::FakeLayer layer;
    wnd::Handle window = nullptr;
};

TEST_F(MainWindowCommands, AboutAndManualShowTheirBoxes) {
    command(IDM_HELP_ABOUT);
    command(IDM_HELP_MANUAL);
    ASSERT_EQ(layer.boxes.size(), 2u);
    EXPECT_EQ(layer.boxes[0].title, "ZANDREL");
    EXPECT_EQ(layer.boxes[0].buttons, wnd::Buttons::Ok);
    EXPECT_EQ(layer.boxes[1].text, "See the manual");
    EXPECT_EQ(layer.boxes[1].title, "ZANDREL");
}

TEST_F(MainWindowCommands, DebugItemsAndEmptyTagsDoNothing) {
    for (int id : {IDM_DEBUG_LIVE_EDIT, IDM_DEBUG_SHOW_DRAWN, IDM_DEBUG_SHOW_FPS, IDM_DEBUG_SHOW_BOUNDS, 0x10000, 12345})
        command(id);
    EXPECT_TRUE(layer.boxes.empty());
    EXPECT_EQ(gHWND, window);
    EXPECT_EQ(layer.quits, 0);
}

TEST_F(MainWindowCommands, SaveScreenshotOffersToOpenThePicture) {
    setenv("TMPDIR", "/shots", 1);
    std::string written;
    layer.capture = [&](const std::string& path) {
        written = path;
        return true;
    };
    std::tm local{};
    const std::time_t now = gNow();
    localtime_r(&now, &local);
    // Built from the same fixed time in local time, so the result does not depend on the machine's
    // time zone; TMPDIR has no slash at its end, the expected folder has one.
    const std::string want = *ScreenshotPath(local, "/shots/");
    // No comes first: if it opened the picture too, layer.opened would hold two entries.
    for (int answer : {wnd::kIdNo, wnd::kIdYes}) {
        layer.answers = {answer};
        command(IDM_DEBUG_SAVE_SCREENSHOT);
    }
    EXPECT_EQ(written, want);
    ASSERT_EQ(layer.boxes.size(), 2u);
    EXPECT_EQ(layer.boxes[0].title, "Screenshot Saved");
    EXPECT_EQ(layer.boxes[0].text, "Screenshot saved to:\n" + want + "\n\nOpen it?");
    EXPECT_EQ(layer.boxes[0].buttons, wnd::Buttons::YesNo);
    EXPECT_EQ(layer.opened, std::vector<std::string>{want});  // only after Yes
}

TEST_F(MainWindowCommands, FailedScreenshotSaysSo) {
    layer.capture = [](const std::string&) { return false; };
    command(IDM_DEBUG_SAVE_SCREENSHOT);
    ASSERT_EQ(layer.boxes.size(), 1u);
    EXPECT_EQ(layer.boxes[0].text, "Failed to save screenshot");
    EXPECT_EQ(layer.boxes[0].title, "Error");
    EXPECT_TRUE(layer.opened.empty());
}

TEST_F(MainWindowCommands, QuitAndCloseDestroyTheWindowAndEndTheLoop) {
    for (bool quit : {true, false}) {
        // The first round has destroyed the window, so the second needs a new one.
        if (!gHWND) window = layer.CreateDialogWindow(MainDialogTemplate(), nullptr, IPlugAPPHost::MainDlgProc, nullptr);
        layer.quits = 0;
        if (quit) command(IDM_FILE_QUIT);
        else layer.SendMessage(window, wnd::kClose, 0, 0);
        EXPECT_EQ(gHWND, nullptr);
        EXPECT_FALSE(sPlugWindowOpen);
        EXPECT_EQ(layer.quits, 1);
    }
}

TEST_F(MainWindowCommands, TerminationWaitsForModalLoopsThenCloses) {
    SWELLAppMain(kAppTerminate, 0, 0);
    EXPECT_EQ(gHWND, window);  // later, from the event loop
    // Plays the event loop's turn, in which the queued close runs.
    layer.RunTasks();
    EXPECT_EQ(gHWND, nullptr);
    EXPECT_EQ(layer.quits, 1);
}

TEST_F(MainWindowCommands, WindowOpensCentredAndShownWithoutAScreenshotTimer) {
    // No host: the editor's first size, the whole window (frame of 24
    // included) centred; no screenshot timer.
    const wnd::Rect r = layer.GetWindowRect(window);
    // The screen's centre is at 960, 540. Half the width of 1200 is 600; the outer height is 800 +
    // 24 = 824 and half of that 412, so the window starts at 360, 128.
    EXPECT_EQ(r.left, 960 - 600);
    EXPECT_EQ(r.top, 540 - 412);
    EXPECT_EQ(layer.GetClientRect(window).Width(), 1200);
    EXPECT_EQ(layer.GetClientRect(window).Height(), 800);
    EXPECT_TRUE(wnd::FakeLayer::Of(window)->visible);
    EXPECT_TRUE(wnd::FakeLayer::Of(window)->timers.empty());
    EXPECT_TRUE(sPlugWindowOpen);
}

}  // namespace

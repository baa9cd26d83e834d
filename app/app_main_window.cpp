/*
 * Takes the application from loading to shutdown. SWELLAppMain creates the host and starts audio,
 * then creates the main window, whose messages arrive in MainDlgProc. gHWND and sPlugWindowOpen
 * tell the rest of the code whether the window exists and is ready. Destroying the window closes
 * the editor, drops the host and ends the event loop, while a terminate request first lets open
 * modal loops return.
 */
#include "app/app_main_window.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/plugin_app.h"
#include "app/IPlugAPP_host.h"
#include "app/app_services.h"
#include "app/app_shell.h"
#include "platform/app_window.h"

namespace iplug {

std::string gScreenshotPath;
bool gNoIO = false;
wnd::Handle gHWND = nullptr;
bool sPlugWindowOpen = false;
int gExitCode = 0;
std::time_t (*gNow)() = [] { return std::time(nullptr); };

namespace {

const char* kAboutText =
    "ZANDREL\n\nA polyphonic software synthesizer: eight engines, effects, tape echo and four performance macros.";

// The main window as the plugin base sees it when the editor asks for a size.
class MainWindow final : public AppWindow {
public:
    bool GetWindowRect(WindowRect& r) const override { return read(wnd::Get().GetWindowRect(gHWND), r); }
    bool GetClientRect(WindowRect& r) const override { return read(wnd::Get().GetClientRect(gHWND), r); }
    void SetWindowPos(int left, int top, int width, int height) override {
        if (gHWND) wnd::Get().SetWindowPos(gHWND, left, top, width, height);
    }

private:
    // The layer is queried before this test runs, so without a main window its answer is dropped
    // and the caller's rectangle stays untouched.
    static bool read(const wnd::Rect& from, WindowRect& to) {
        if (!gHWND) return false;
        to = {from.left, from.top, from.right, from.bottom};
        return true;
    }
};

MainWindow gMainWindow;

// Boxes asked for before the main window shows (the audio stream opens
// first); shown over it once it is up.
struct PendingBox {
    std::string text, title;
};
std::vector<PendingBox> gPendingBoxes;

void showMessage(const std::string& text, const std::string& title) {
    if (!sPlugWindowOpen) {
        gPendingBoxes.push_back({text, title});
        return;
    }
    wnd::Get().MessageBox(gHWND, text, title, wnd::Buttons::Ok);
}

void showPendingBoxes() {
    std::vector<PendingBox> boxes;
    // The list is emptied before the first box shows, because a modal box runs the event loop and
    // other code may act meanwhile. For the same reason gHWND is tested again before each box.
    boxes.swap(gPendingBoxes);
    for (const PendingBox& b : boxes)
        if (gHWND) wnd::Get().MessageBox(gHWND, b.text, b.title, wnd::Buttons::Ok);
}

IPlugAPP* plug() {
    IPlugAPPHost* host = IPlugAPPHost::sInstance.get();
    return host ? host->GetPlug() : nullptr;
}

void destroyMainWindow() {
    if (gHWND) wnd::Get().DestroyWindow(gHWND);
}

void saveScreenshotCommand() {
    std::tm local{};
    const std::time_t now = gNow();
    localtime_r(&now, &local);
    const auto path = ScreenshotPath(local, std::getenv("TMPDIR"));
    auto report = [](bool ok, const std::string& p) {
        auto& w = wnd::Get();
        if (!ok) {
            w.MessageBox(gHWND, "Failed to save screenshot", "Error", wnd::Buttons::Ok);
            return;
        }
        const std::string text = "Screenshot saved to:\n" + p + "\n\nOpen it?";
        if (w.MessageBox(gHWND, text, "Screenshot Saved", wnd::Buttons::YesNo) == wnd::kIdYes) w.OpenFile(p);
    };
    if (!path) {
        report(false, {});
        return;
    }
    // The callback carries its own copies of report and the path, since the capture may finish
    // after this function has returned.
    SaveWindowScreenshot(gHWND, *path, [report, p = *path](bool ok) { report(ok, p); });
}

void screenshotModeCapture() {
    const std::string path = IPlugAPPHost::sInstance ? IPlugAPPHost::sInstance->mScreenshotPath : gScreenshotPath;
    SaveWindowScreenshot(gHWND, path, [path](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "zandrel: could not write the screenshot %s\n", path.c_str());
            // Set before the window goes, because main reads the exit code once the event loop has
            // ended. The window is destroyed after success and failure alike, which ends the run.
            gExitCode = 1;
        }
        destroyMainWindow();
    });
}

void onCommand(wnd::Handle window, int id) {
    auto& w = wnd::Get();
    switch (id) {
        case IDM_HELP_ABOUT:
            w.MessageBox(window, kAboutText, kProductName, wnd::Buttons::Ok);
            break;
        case IDM_FILE_PREFERENCES:
            // The host is tested after the dialog returns, as it may have been dropped while the
            // dialog was open.
            if (w.DialogBox(PreferencesDialogTemplate(), window, IPlugAPPHost::PreferencesDlgProc) == wnd::kIdOk &&
                IPlugAPPHost::sInstance)
                IPlugAPPHost::sInstance->UpdateINI();
            break;
        case IDM_FILE_QUIT:
            w.DestroyWindow(window);
            break;
        case IDM_HELP_MANUAL:
            w.MessageBox(window, "See the manual", kProductName, wnd::Buttons::Ok);
            break;
        case IDM_DEBUG_SAVE_SCREENSHOT:
            saveScreenshotCommand();
            break;
        default:
            break;
    }
}

intptr_t onInit(wnd::Handle window) {
    auto& w = wnd::Get();
    // The handle and the registered AppWindow must be in place before OpenWindow, because the
    // editor may ask for the window's size while it is being opened.
    gHWND = window;
    SetAppWindow(&gMainWindow);
    IPlugAPPHost* host = IPlugAPPHost::sInstance.get();
    int width = 1200, height = 800;
    if (host) {
        host->OpenWindow(window);
        width = host->GetPlug()->GetEditorWidth();
        height = host->GetPlug()->GetEditorHeight();
    }
    // Outer minus client size is what the frame and menu take: 1210 x 840 outside and 1200 x 800
    // inside pass 10 and 40 to FittedWindow.
    const wnd::Rect outer = w.GetWindowRect(window), client = w.GetClientRect(window);
    const wnd::Rect r = FittedWindow(w.WorkArea(), width, height, outer.Width() - client.Width(),
                                     outer.Height() - client.Height());
    w.SetWindowPos(window, r.left, r.top, r.Width(), r.Height());
    // Set only after the window is placed, so a kSize that arrives during placement is not
    // forwarded to the editor. From here on showMessage shows its boxes directly instead of
    // queueing them.
    sPlugWindowOpen = true;
    w.ShowWindow(window);
    // Posted rather than called, so the modal boxes do not run inside the window's own
    // initialisation.
    if (!gPendingBoxes.empty()) w.PostTask(showPendingBoxes);
    if (host && !host->mScreenshotPath.empty()) w.SetTimer(window, kScreenshotTimerId, kScreenshotDelayMs);
    return 1;
}

// The editor is closed while the host and window handle are still there. The handle is cleared
// before the host is dropped, so code run by the host's teardown finds no window.
void onDestroy() {
    if (IPlugAPPHost* host = IPlugAPPHost::sInstance.get()) host->CloseWindow();
    gHWND = nullptr;
    SetAppWindow(nullptr);
    sPlugWindowOpen = false;
    IPlugAPPHost::sInstance.reset();
    wnd::Get().PostQuit();
}

// Closes the main window once every modal loop has returned.
void closeWhenUnwound() {
    // A dialog returns through its own call stack, so its parent cannot be destroyed beneath it.
    // This task asks the loops to end and posts itself again until no dialog is active.
    auto& w = wnd::Get();
    if (w.ActiveDialog()) {
        w.EndModalLoops();
        w.PostTask(closeWhenUnwound);
        return;
    }
    destroyMainWindow();
}

}  // namespace

void SaveWindowScreenshot(wnd::Handle window, const std::string& path, std::function<void(bool)> done) {
    // Failure is reported from within this call, so done must be ready to run before
    // SaveWindowScreenshot returns.
    if (!window || path.empty()) {
        done(false);
        return;
    }
    CaptureEditor(window, path, std::move(done));
}

bool IPlugAPPHost::OpenWindow(wnd::Handle window) {
    return mPlugin->OpenWindow(wnd::Get().NativeContent(window)) != nullptr;
}

void IPlugAPPHost::CloseWindow() { mPlugin->CloseWindow(); }

intptr_t IPlugAPPHost::MainDlgProc(wnd::Handle window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case wnd::kInitDialog:
            return onInit(window);
        case wnd::kSize: {
            // Other kinds of size change, such as minimising, do not reach the editor, which keeps
            // its size.
            if (wParam != wnd::kSizeRestored && wParam != wnd::kSizeMaximized) return sPlugWindowOpen ? 1 : 0;
            if (!sPlugWindowOpen) return 0;
            IPlugAPP* p = plug();
            // lParam packs the width in its low 16 bits and the height in the next 16: 0x032004B0
            // is 1200 x 800.
            if (p && p->GetHostResizeEnabled())
                p->OnParentWindowResize(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
            return 1;
        }
        case wnd::kGetMinMaxInfo: {
            IPlugAPP* p = plug();
            // Without a plugin the structure is left unfilled and the result is 1; 0 means the
            // limits were written.
            if (!p) return 1;
            auto* mm = reinterpret_cast<wnd::MinMaxInfo*>(lParam);
            *mm = {p->GetMinWidth(), p->GetMinHeight(), p->GetMaxWidth(), p->GetMaxHeight()};
            return 0;
        }
        case wnd::kShowWindow:
            if (IPlugAPP* p = plug()) p->SetEditorVisible(wParam != 0);
            return 0;
        case wnd::kClose:
            wnd::Get().DestroyWindow(window);
            return 0;
        case wnd::kDestroy:
            onDestroy();
            return 0;
        case wnd::kTimer:
            if (wParam == kScreenshotTimerId) {
                // Stopped before the capture begins, so the timer cannot start a second one while
                // the first is still finishing.
                wnd::Get().KillTimer(window, kScreenshotTimerId);
                screenshotModeCapture();
            }
            return 0;
        case wnd::kCommand:
            onCommand(window, static_cast<int>(wnd::LowWord(wParam)));
            return 0;
        default:
            return 0;
    }
}

intptr_t SWELLAppMain(int message, intptr_t parm1, intptr_t) {
    auto& w = wnd::Get();
    switch (message) {
        case kAppLoaded: {
            IPlugAPPHost* host = IPlugAPPHost::Create();
            gPendingBoxes.clear();
            host->mShowMessage = showMessage;
            // Screenshot mode also turns audio and MIDI off. These fields and mShowMessage are set
            // before Init and TryToChangeAudio, which depend on them.
            if (!gScreenshotPath.empty()) {
                host->mScreenshotPath = gScreenshotPath;
                host->mNoIO = true;
            } else if (gNoIO) {
                host->mNoIO = true;
            }
            host->Init();
            // The result is not used: without audio the application still starts, and the error
            // box waits in gPendingBoxes until the window is up.
            host->TryToChangeAudio();
            return 0;
        }
        case kAppLaunched: {
            const wnd::MenuBar bar = BuildMenuBar(&ApplicationMenu());
            w.SetKeyFilter(PassKeyToView);
            w.CreateDialogWindow(MainDialogTemplate(), nullptr, IPlugAPPHost::MainDlgProc, bar.empty() ? nullptr : &bar);
            return 0;
        }
        case kAppTerminate:
            w.EndModalLoops();
            w.PostTask(closeWhenUnwound);
            return 0;
        case kAppMenuCommand:
            // Only the low 16 bits carry the command id; zero, or a command arriving without a
            // main window, is ignored. The rest take the same path through onCommand as the
            // window's own commands.
            if (gHWND && (parm1 & 0xFFFF) != 0)
                w.SendMessage(gHWND, wnd::kCommand, wnd::MakeWParam(static_cast<unsigned>(parm1 & 0xFFFF), 0), 0);
            return 0;
        default:
            return 0;
    }
}

}  // namespace iplug

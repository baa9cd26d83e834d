#pragma once
// A window layer with no windows, for unit tests: it keeps lists, rectangles
// and timers in memory, logs message boxes and answers them from a script,
// and runs a modal dialog by handing it to a test's function.
#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "platform/window_layer.h"

namespace wnd {

// The fake's windows; handles point at these.
struct FakeWindow {
    DlgProc proc = nullptr;
    bool visible = false;
    bool ended = false;
    int result = 0;
    Rect outer;
    int frameWidth = 0, frameHeight = 0;  // outer minus client
    struct Entry {
        std::string text;
        intptr_t data = 0;
    };
    struct List {
        std::vector<Entry> entries;
        int sel = -1;
    };
    std::map<int, List> lists;
    std::map<int, bool> enabled;
    std::map<unsigned, unsigned> timers;  // id -> ms
};

class FakeLayer : public Layer {
public:
    struct Box {
        std::string text, title;
        Buttons buttons;
        Handle owner = nullptr;
        bool ownerVisible = false;  // when the box showed
    };

    FakeLayer() { Set(this); }
    ~FakeLayer() override { Set(nullptr); }

    Handle CreateDialogWindow(const DialogTemplate& tmpl, Handle owner, DlgProc proc, const MenuBar* menu) override;
    int DialogBox(const DialogTemplate& tmpl, Handle owner, DlgProc proc) override;
    void EndDialog(Handle dialog, int result) override;
    void DestroyWindow(Handle window) override;
    void ShowWindow(Handle window) override { Of(window)->visible = true; }
    intptr_t SendMessage(Handle window, unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    Rect GetWindowRect(Handle window) override { return Of(window)->outer; }
    Rect GetClientRect(Handle window) override;
    void SetWindowPos(Handle window, int x, int y, int width, int height) override;
    Rect WorkArea() override { return workArea; }

    void SetTimer(Handle window, unsigned id, unsigned ms) override { Of(window)->timers[id] = ms; }
    void KillTimer(Handle window, unsigned id) override { Of(window)->timers.erase(id); }

    int MessageBox(Handle owner, const std::string& text, const std::string& title, Buttons buttons) override;

    void ListReset(Handle dialog, int id) override;
    int ListAdd(Handle dialog, int id, const std::string& text) override;
    int ListCount(Handle dialog, int id) override;
    std::string ListText(Handle dialog, int id, int index) override;
    void ListSetData(Handle dialog, int id, int index, intptr_t data) override;
    intptr_t ListData(Handle dialog, int id, int index) override;
    void ListSetSel(Handle dialog, int id, int index) override;
    int ListSel(Handle dialog, int id) override;
    void EnableControl(Handle dialog, int id, bool enabled) override { Of(dialog)->enabled[id] = enabled; }

    void UserSelect(Handle dialog, int id, int index) override;
    void UserClick(Handle dialog, int id) override;
    Handle ActiveDialog() override { return active.empty() ? nullptr : active.back(); }

    void CaptureContent(Handle window, const std::string& path, std::function<void(bool)> done) override;

    bool OpenFile(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool HasAudioSetup() override { return audioSetupInstalled; }
    bool OpenAudioSetup() override {
        ++audioSetupOpened;
        return audioSetupInstalled;
    }
    void SetKeyFilter(KeyFilter filter) override { keyFilter = filter; }
    void* NativeContent(Handle window) override { return window; }
    void PostTask(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    // Runs the posted tasks, including those they post.
    void RunTasks() {
        while (!tasks.empty()) {
            auto t = std::move(tasks.front());
            tasks.pop_front();
            t();
        }
    }
    void EndModalLoops() override;
    void PostQuit() override { ++quits; }

    static FakeWindow* Of(Handle h) { return reinterpret_cast<FakeWindow*>(h); }
    static Handle HandleOf(FakeWindow* w) { return reinterpret_cast<Handle>(w); }

    // Labels of the entries of a list.
    std::vector<std::string> Texts(Handle dialog, int id);

    // Test controls and records.
    Rect workArea{0, 0, 1920, 1080};
    int frameWidth = 0, frameHeight = 24;     // given to new windows
    std::deque<int> answers;                  // message-box answers; kIdOk / kIdNo when empty
    std::vector<Box> boxes;                   // every message box shown
    std::function<void(Handle)> runDialog;    // plays the user inside DialogBox
    std::function<bool(const std::string&)> capture;  // writes the picture; none: fails
    std::vector<std::string> opened;
    bool audioSetupInstalled = false;
    int audioSetupOpened = 0;
    int quits = 0;
    KeyFilter keyFilter = nullptr;
    std::deque<std::function<void()>> tasks;
    std::vector<std::unique_ptr<FakeWindow>> windows;  // live windows
    std::vector<Handle> active;                    // modal dialogs, innermost last

private:
    FakeWindow::List& list(Handle dialog, int id) { return Of(dialog)->lists[id]; }
    Handle make(const DialogTemplate& tmpl, DlgProc proc);
    void free(Handle window);
};

}  // namespace wnd

/*
 * Plays a window system in memory: each window is a heap object whose address is its handle, and
 * messages are direct calls of its procedure. Modal dialogs do not loop; DialogBox sends
 * kInitDialog, lets runDialog act as the user, then reads the result that EndDialog left. The User
 * functions send the command a real control would, while the List functions change state silently.
 * Handles are cast unchecked, so one must not be used after its window is freed.
 */
#include "platform/fake_window_layer.h"

#include <algorithm>

namespace wnd {

Handle FakeLayer::make(const DialogTemplate& tmpl, DlgProc proc) {
    auto w = std::make_unique<FakeWindow>();
    w->proc = proc;
    w->frameWidth = frameWidth;
    w->frameHeight = frameHeight;
    // Sizes are cut to whole pixels: a width of 101 at scale 1.5 gives 151. The frame is added
    // outside, so the client area keeps the template's size.
    const int cw = static_cast<int>(tmpl.width * tmpl.scale);
    const int ch = static_cast<int>(tmpl.height * tmpl.scale);
    w->outer = {0, 0, cw + frameWidth, ch + frameHeight};
    Handle h = HandleOf(w.get());
    windows.push_back(std::move(w));
    return h;
}

void FakeLayer::free(Handle window) {
    std::erase_if(windows, [window](const std::unique_ptr<FakeWindow>& w) { return HandleOf(w.get()) == window; });
}

Handle FakeLayer::CreateDialogWindow(const DialogTemplate& tmpl, Handle, DlgProc proc, const MenuBar*) {
    Handle h = make(tmpl, proc);
    // The procedure sees the handle here, before the caller has it.
    SendMessage(h, kInitDialog, 0, 0);
    return h;
}

int FakeLayer::DialogBox(const DialogTemplate& tmpl, Handle, DlgProc proc) {
    Handle h = make(tmpl, proc);
    FakeWindow* w = Of(h);
    active.push_back(h);
    SendMessage(h, kInitDialog, 0, 0);
    // A procedure may end its dialog during kInitDialog; then the user's part is skipped. The
    // window keeps its address even if runDialog creates others, since the vector holds pointers.
    if (!w->ended && runDialog) runDialog(h);
    if (!w->ended) w->result = kIdCancel;  // the test left it open: as if closed
    const int result = w->result;
    std::erase(active, h);
    free(h);
    return result;
}

void FakeLayer::EndDialog(Handle dialog, int result) {
    Of(dialog)->ended = true;
    Of(dialog)->result = result;
}

void FakeLayer::DestroyWindow(Handle window) {
    // Sent while the window is still in the list, so the procedure can use the handle.
    SendMessage(window, kDestroy, 0, 0);
    free(window);
}

intptr_t FakeLayer::SendMessage(Handle window, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    return window && Of(window)->proc ? Of(window)->proc(window, msg, wParam, lParam) : 0;
}

Rect FakeLayer::GetClientRect(Handle window) {
    const FakeWindow* w = Of(window);
    return {0, 0, w->outer.Width() - w->frameWidth, w->outer.Height() - w->frameHeight};
}

void FakeLayer::SetWindowPos(Handle window, int x, int y, int width, int height) {
    Of(window)->outer = {x, y, x + width, y + height};
}

int FakeLayer::MessageBox(Handle owner, const std::string& text, const std::string& title, Buttons buttons) {
    boxes.push_back({text, title, buttons, owner, owner && Of(owner)->visible});
    if (!answers.empty()) {
        // Scripted answers are used first in, first out, and returned whatever the buttons are.
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    return buttons == Buttons::Ok ? kIdOk : kIdNo;
}

void FakeLayer::ListReset(Handle dialog, int id) { list(dialog, id) = {}; }

int FakeLayer::ListAdd(Handle dialog, int id, const std::string& text) {
    auto& l = list(dialog, id);
    l.entries.push_back({text, 0});
    return static_cast<int>(l.entries.size()) - 1;
}

int FakeLayer::ListCount(Handle dialog, int id) { return static_cast<int>(list(dialog, id).entries.size()); }

std::string FakeLayer::ListText(Handle dialog, int id, int index) {
    auto& l = list(dialog, id);
    return index >= 0 && index < static_cast<int>(l.entries.size()) ? l.entries[index].text : std::string();
}

void FakeLayer::ListSetData(Handle dialog, int id, int index, intptr_t data) {
    auto& l = list(dialog, id);
    if (index >= 0 && index < static_cast<int>(l.entries.size())) l.entries[index].data = data;
}

intptr_t FakeLayer::ListData(Handle dialog, int id, int index) {
    auto& l = list(dialog, id);
    return index >= 0 && index < static_cast<int>(l.entries.size()) ? l.entries[index].data : 0;
}

void FakeLayer::ListSetSel(Handle dialog, int id, int index) {
    auto& l = list(dialog, id);
    // An index outside the entries means no selection: with three entries, 3 gives -1.
    l.sel = index >= 0 && index < static_cast<int>(l.entries.size()) ? index : -1;
}

int FakeLayer::ListSel(Handle dialog, int id) { return list(dialog, id).sel; }

void FakeLayer::UserSelect(Handle dialog, int id, int index) {
    ListSetSel(dialog, id, index);
    // Sent even when the index was already selected.
    SendMessage(dialog, kCommand, MakeWParam(id, kSelChange), 0);
}

void FakeLayer::UserClick(Handle dialog, int id) { SendMessage(dialog, kCommand, MakeWParam(id, kButtonClicked), 0); }

void FakeLayer::CaptureContent(Handle, const std::string& path, std::function<void(bool)> done) {
    done(capture ? capture(path) : false);
}

void FakeLayer::EndModalLoops() {
    // EndDialog only marks the dialog, so active does not change during this loop; DialogBox
    // removes the entry.
    for (Handle h : active) EndDialog(h, kIdCancel);
}

std::vector<std::string> FakeLayer::Texts(Handle dialog, int id) {
    std::vector<std::string> out;
    for (auto& e : list(dialog, id).entries) out.push_back(e.text);
    return out;
}

}  // namespace wnd

/*
 * Declares the GTK implementation of the Layer interface, through which callers create dialogs,
 * drive their controls and run timers using Handle values. GLib callbacks are plain functions, so
 * static ones forward to OnKey and OnDelete, which are public for that reason. The object's own
 * state is small: one key filter, the stack of modal dialogs and the message boxes now running.
 */
#pragma once
// The window layer over GTK 3: dialogs from templates on a GtkFixed, modal
// loops, GLib timers, GtkMessageDialog boxes and a menu bar with
// accelerators. Call gtk_init first.
#include <vector>

#include "platform/window_layer.h"

namespace wnd {

// Left incomplete because this header uses it by pointer only. The event in OnKey and the entries
// of mMessageBoxes are void* in the same spirit, so this header needs no GTK include.
struct GtkWin;

class GtkLayer : public Layer {
public:
    GtkLayer();
    ~GtkLayer() override;
    // A copy would duplicate the lists of running dialogs and boxes, and the two would drift apart
    // as soon as one closed.
    GtkLayer(const GtkLayer&) = delete;
    GtkLayer& operator=(const GtkLayer&) = delete;

    Handle CreateDialogWindow(const DialogTemplate& tmpl, Handle owner, DlgProc proc, const MenuBar* menu) override;
    int DialogBox(const DialogTemplate& tmpl, Handle owner, DlgProc proc) override;
    void EndDialog(Handle dialog, int result) override;
    void DestroyWindow(Handle window) override;
    void ShowWindow(Handle window) override;
    intptr_t SendMessage(Handle window, unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    Rect GetWindowRect(Handle window) override;
    Rect GetClientRect(Handle window) override;
    void SetWindowPos(Handle window, int x, int y, int width, int height) override;
    Rect WorkArea() override;

    void SetTimer(Handle window, unsigned id, unsigned ms) override;
    void KillTimer(Handle window, unsigned id) override;

    int MessageBox(Handle owner, const std::string& text, const std::string& title, Buttons buttons) override;

    void ListReset(Handle dialog, int id) override;
    int ListAdd(Handle dialog, int id, const std::string& text) override;
    int ListCount(Handle dialog, int id) override;
    std::string ListText(Handle dialog, int id, int index) override;
    void ListSetData(Handle dialog, int id, int index, intptr_t data) override;
    intptr_t ListData(Handle dialog, int id, int index) override;
    void ListSetSel(Handle dialog, int id, int index) override;
    int ListSel(Handle dialog, int id) override;
    void EnableControl(Handle dialog, int id, bool enabled) override;

    void UserSelect(Handle dialog, int id, int index) override;
    void UserClick(Handle dialog, int id) override;
    Handle ActiveDialog() override;

    void CaptureContent(Handle window, const std::string& path, std::function<void(bool)> done) override;

    bool OpenFile(const std::string& path) override;
    bool HasAudioSetup() override;
    bool OpenAudioSetup() override;
    // Holds one filter at a time: a second call replaces the first, and nullptr restores the
    // initial state of no filter.
    void SetKeyFilter(KeyFilter filter) override { mKeyFilter = filter; }
    void* NativeContent(Handle window) override;
    void PostTask(std::function<void()> task) override;
    void EndModalLoops() override;
    void PostQuit() override;

    // Handlers (static GLib callbacks forward here).
    bool OnKey(GtkWin* w, void* event);
    bool OnDelete(GtkWin* w);

private:
    KeyFilter mKeyFilter = nullptr;
    // Works as a stack: if dialog A opens dialog B, it holds A then B, and back() is B.
    std::vector<GtkWin*> mModal;         // modal dialogs, innermost last
    std::vector<void*> mMessageBoxes;    // GtkDialog* of message boxes running now
};

}  // namespace wnd

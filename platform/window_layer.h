#pragma once
// A small Win32-style window layer: windows and dialogs driven by a procedure,
// drop-down lists, timers, message boxes and a few desktop services. The
// application talks only to this interface; platform/gtk implements it over
// GTK 3 and platform/fake_window_layer.h records calls for unit tests.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace wnd {

struct Window;  // owned by the layer
using Handle = Window*;
using DlgProc = intptr_t (*)(Handle, unsigned msg, uintptr_t wParam, intptr_t lParam);

// Message numbers.
inline constexpr unsigned kDestroy = 2;
inline constexpr unsigned kSize = 5;
// The window came into sight (wParam 1) or went out of it (0): minimised,
// hidden or unmapped. Sent when that changes.
inline constexpr unsigned kShowWindow = 24;
inline constexpr unsigned kClose = 16;
inline constexpr unsigned kGetMinMaxInfo = 36;
inline constexpr unsigned kInitDialog = 272;
inline constexpr unsigned kCommand = 273;
inline constexpr unsigned kTimer = 275;

// Size kinds (wParam of kSize).
inline constexpr uintptr_t kSizeRestored = 0;
inline constexpr uintptr_t kSizeMinimized = 1;
inline constexpr uintptr_t kSizeMaximized = 2;

// Command notifications (high 16 bits of wParam of kCommand).
inline constexpr unsigned kButtonClicked = 0;
inline constexpr unsigned kSelChange = 1;

// Dialog results and message-box answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

constexpr uintptr_t MakeWParam(unsigned low, unsigned high) {
    return static_cast<uintptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LowWord(uintptr_t w) { return static_cast<unsigned>(w & 0xFFFFu); }
constexpr unsigned HighWord(uintptr_t w) { return static_cast<unsigned>((w >> 16) & 0xFFFFu); }

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// lParam of kGetMinMaxInfo points to one of these (client sizes).
struct MinMaxInfo {
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

enum class ControlKind { Button, DefaultButton, List, Label, GroupBox };

// Positions in dialog units; the layer multiplies them by the template's scale.
struct ControlTemplate {
    int id;  // -1: none
    ControlKind kind;
    const char* text;
    int x, y, width, height;
};

struct DialogTemplate {
    int id;
    const char* title;
    int width, height;  // dialog units
    double scale;       // pixels per dialog unit
    std::span<const ControlTemplate> controls;
};

// Menus: a bar of popups; "&" marks the mnemonic, a tab starts the shortcut text.
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModControl = 2;
inline constexpr unsigned kModAlt = 4;

struct MenuItem {
    std::string text;  // empty: separator
    int id = 0;
    char key = 0;  // shortcut key (0: none), e.g. 'S', ',', 'Q'
    unsigned modifiers = 0;
    bool IsSeparator() const { return text.empty(); }
};

struct Popup {
    std::string title;
    std::vector<MenuItem> items;
};

using MenuBar = std::vector<Popup>;

enum class Buttons { Ok, YesNo };

// A key about to be dispatched in the main window.
struct KeyEvent {
    bool press = true;
    enum class Key { Escape, Return, Other } key = Key::Other;
    unsigned modifiers = 0;  // kMod*
    bool focusIsTextEditor = false;
};
// Returns true when the key goes straight to the focused view.
using KeyFilter = bool (*)(const KeyEvent&);

class Layer {
public:
    virtual ~Layer() = default;

    // A modeless window from a template; sends kInitDialog before returning.
    virtual Handle CreateDialogWindow(const DialogTemplate& tmpl, Handle owner, DlgProc proc, const MenuBar* menu) = 0;
    // Runs a modal dialog over `owner`; returns the value given to EndDialog.
    virtual int DialogBox(const DialogTemplate& tmpl, Handle owner, DlgProc proc) = 0;
    virtual void EndDialog(Handle dialog, int result) = 0;
    // Sends kDestroy, then frees the window.
    virtual void DestroyWindow(Handle window) = 0;
    virtual void ShowWindow(Handle window) = 0;
    virtual intptr_t SendMessage(Handle window, unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;

    // Screen coordinates; the client rectangle's left and top are 0.
    virtual Rect GetWindowRect(Handle window) = 0;
    virtual Rect GetClientRect(Handle window) = 0;
    // Moves the window and sizes its outer rectangle.
    virtual void SetWindowPos(Handle window, int x, int y, int width, int height) = 0;
    // The monitor's area less panels and docks, in screen coordinates.
    virtual Rect WorkArea() = 0;

    // One timer per (window, id); kTimer reaches the window's procedure with wParam = id.
    virtual void SetTimer(Handle window, unsigned id, unsigned ms) = 0;
    virtual void KillTimer(Handle window, unsigned id) = 0;

    // Returns kIdOk, kIdYes or kIdNo.
    virtual int MessageBox(Handle owner, const std::string& text, const std::string& title, Buttons buttons) = 0;

    // Drop-down lists inside a dialog, by control id. No selection is -1.
    virtual void ListReset(Handle dialog, int id) = 0;
    virtual int ListAdd(Handle dialog, int id, const std::string& text) = 0;
    virtual int ListCount(Handle dialog, int id) = 0;
    virtual std::string ListText(Handle dialog, int id, int index) = 0;
    virtual void ListSetData(Handle dialog, int id, int index, intptr_t data) = 0;
    virtual intptr_t ListData(Handle dialog, int id, int index) = 0;
    // Selects without notifying the procedure.
    virtual void ListSetSel(Handle dialog, int id, int index) = 0;
    virtual int ListSel(Handle dialog, int id) = 0;
    virtual void EnableControl(Handle dialog, int id, bool enabled) = 0;

    // What a user does: select a list entry or click a button, notifying the procedure.
    virtual void UserSelect(Handle dialog, int id, int index) = 0;
    virtual void UserClick(Handle dialog, int id) = 0;
    // The modal dialog running now, or none.
    virtual Handle ActiveDialog() = 0;

    // Writes a PNG of what the window's content draws (no frame, no menu bar),
    // then calls `done` with the result.
    virtual void CaptureContent(Handle window, const std::string& path, std::function<void(bool)> done) = 0;

    // Opens a file in the desktop's default application for it.
    virtual bool OpenFile(const std::string& path) = 0;
    // The system's audio setup tool, if one is installed.
    virtual bool HasAudioSetup() = 0;
    virtual bool OpenAudioSetup() = 0;

    virtual void SetKeyFilter(KeyFilter filter) = 0;

    // The native widget the editor fills (a GtkContainer in the GTK layer).
    virtual void* NativeContent(Handle window) = 0;

    // Runs the task from the event loop, after the current event.
    virtual void PostTask(std::function<void()> task) = 0;

    // Ends every modal dialog and message box (as cancelled).
    virtual void EndModalLoops() = 0;
    // Ends the application loop.
    virtual void PostQuit() = 0;
};

// The process's layer; tests install a fake.
Layer& Get();
void Set(Layer* layer);

}  // namespace wnd

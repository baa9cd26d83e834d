/*
 * Holds the dialog and menu tables and the small decisions of the application's outer layer, as
 * functions that work from their arguments and constant data without touching a window or a file.
 * BuildMenuBar joins a given application menu with part of ResourceMenu. The menus are built on
 * first use and live until exit, so the returned references stay valid.
 */
#include "app/app_shell.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace iplug {

using wnd::ControlKind;
using wnd::ControlTemplate;

namespace {

constexpr int kNone = -1;

// In creation order; x, y, width, height in dialog units.
constexpr std::array<ControlTemplate, 32> kPrefControls = {{
    {wnd::kIdOk, ControlKind::DefaultButton, "OK", 110, 285, 50, 14},
    {IDC_PREF_APPLY, ControlKind::Button, "Apply", 54, 285, 50, 14},
    {wnd::kIdCancel, ControlKind::Button, "Cancel", 166, 285, 50, 14},
    {IDC_PREF_DRIVER, ControlKind::List, "", 20, 35, 100, 100},
    {kNone, ControlKind::Label, "Driver Type", 22, 25, 38, 8},
    {IDC_PREF_AUDIO_IN_DEVICE, ControlKind::List, "", 20, 65, 100, 200},
    {kNone, ControlKind::Label, "Input Device", 20, 55, 42, 8},
    {IDC_PREF_AUDIO_OUT_DEVICE, ControlKind::List, "", 20, 95, 100, 200},
    {kNone, ControlKind::Label, "Output Device", 20, 85, 47, 8},
    {IDC_PREF_BUFFER_SIZE, ControlKind::List, "", 135, 35, 65, 100},
    {kNone, ControlKind::Label, "Buffer Size", 137, 25, 46, 8},
    {IDC_PREF_SAMPLE_RATE, ControlKind::List, "", 135, 95, 65, 200},
    {kNone, ControlKind::Label, "Sampling Rate", 135, 85, 47, 8},
    {kNone, ControlKind::GroupBox, "Audio Device Settings", 5, 10, 210, 170},
    {IDC_PREF_OS_AUDIO_SETUP, ControlKind::Button, "Config...", 135, 155, 65, 14},
    {IDC_PREF_IN_CHAN_L, ControlKind::List, "", 20, 125, 40, 200},
    {kNone, ControlKind::Label, "Input 1 (L)", 20, 115, 33, 8},
    {IDC_PREF_IN_CHAN_R, ControlKind::List, "", 65, 126, 40, 200},
    {kNone, ControlKind::Label, "Input 2 (R)", 65, 115, 34, 8},
    {IDC_PREF_OUT_CHAN_L, ControlKind::List, "", 20, 155, 40, 200},
    {kNone, ControlKind::Label, "Output 1 (L)", 20, 145, 38, 8},
    {IDC_PREF_OUT_CHAN_R, ControlKind::List, "", 65, 155, 40, 200},
    {kNone, ControlKind::Label, "Output 2 (R)", 65, 145, 40, 8},
    {kNone, ControlKind::GroupBox, "MIDI Device Settings", 5, 190, 210, 85},
    {IDC_PREF_MIDI_OUT_DEVICE, ControlKind::List, "", 15, 250, 100, 200},
    {kNone, ControlKind::Label, "Output Device", 15, 240, 47, 8},
    {IDC_PREF_MIDI_IN_DEVICE, ControlKind::List, "", 15, 220, 100, 200},
    {kNone, ControlKind::Label, "Input Device", 15, 210, 42, 8},
    {kNone, ControlKind::Label, "Input Channel", 125, 210, 45, 8},
    {IDC_PREF_MIDI_IN_CHAN, ControlKind::List, "", 125, 220, 50, 200},
    {kNone, ControlKind::Label, "Output Channel", 125, 240, 50, 8},
    {IDC_PREF_MIDI_OUT_CHAN, ControlKind::List, "", 125, 250, 50, 200},
}};

constexpr wnd::DialogTemplate kMainDialog{IDD_DIALOG_MAIN, "ZANDREL", 600, 600, 1.0, {}};
constexpr wnd::DialogTemplate kPrefDialog{IDD_DIALOG_PREF, "Preferences", 223, 309, 1.5, kPrefControls};

using wnd::kModControl;
using wnd::kModShift;

// Separators survive the first pass whatever their id; those left at the end are then dropped, so
// a popup that loses all its items comes out empty, as BuildMenuBar checks.
void deleteItems(wnd::Popup& p, std::initializer_list<int> ids) {
    std::erase_if(p.items, [&](const wnd::MenuItem& m) {
        return !m.IsSeparator() && std::find(ids.begin(), ids.end(), m.id) != ids.end();
    });
    while (!p.items.empty() && p.items.back().IsSeparator()) p.items.pop_back();
}

}  // namespace

const wnd::DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const wnd::DialogTemplate& PreferencesDialogTemplate() { return kPrefDialog; }

const wnd::MenuBar& ResourceMenu() {
    static const wnd::MenuBar menu = {
        {"&File",
         {{"&Preferences...\tCtrl+,", IDM_FILE_PREFERENCES, ',', kModControl}, {"&Quit", IDM_FILE_QUIT}}},
        {"&Debug",
         {{"&Live Edit Mode\tCtrl+E", IDM_DEBUG_LIVE_EDIT, 'E', kModControl},
          {"&Show Control Bounds\tCtrl+B", IDM_DEBUG_SHOW_BOUNDS, 'B', kModControl},
          {"&Show Drawn Area\tCtrl+D", IDM_DEBUG_SHOW_DRAWN, 'D', kModControl},
          {"&Show FPS\tCtrl+F", IDM_DEBUG_SHOW_FPS, 'F', kModControl},
          {},
          {"&Save Screenshot\tCtrl+Shift+S", IDM_DEBUG_SAVE_SCREENSHOT}}},
        {"&Help", {{"&About", IDM_HELP_ABOUT}, {"&Read Manual", IDM_HELP_MANUAL}}},
    };
    return menu;
}

const wnd::MenuBar& ApplicationMenu() {
    static const wnd::MenuBar menu = {
        {"ZANDREL",
         {{"&About", IDM_HELP_ABOUT},
          {"&Preferences...\tCtrl+,", IDM_FILE_PREFERENCES, ',', kModControl},
          {"&Quit\tCtrl+Q", IDM_FILE_QUIT, 'Q', kModControl}}},
    };
    return menu;
}

// Unknown arguments are ignored, and so is --screenshot as the last one, with no path after it.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            // The next argument is taken as it stands: "--screenshot --no-io" gives the path
            // "--no-io" and leaves noIO false.
            c.screenshotPath = argv[++i];
        } else if (std::strcmp(argv[i], "--no-io") == 0) {
            c.noIO = true;
        }
    }
    return c;
}

std::optional<std::string> ScreenshotPath(const std::tm& localTime, const char* tmpdir) {
    char stamp[32];
    // A result of 0 means the stamp did not fit and the buffer holds nothing usable. A four-digit
    // year needs 15 characters and the terminator.
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &localTime) == 0) return std::nullopt;
    std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp/";
    if (folder.back() != '/') folder += '/';
    std::string path = folder + kProductName + "_screenshot_" + stamp + ".png";
    // With "/tmp/" the path has 5 + 7 + 12 + 15 + 4 = 43 characters; the part after the folder
    // takes 38, which leaves 473 for the folder and its slash.
    if (path.size() > 511) return std::nullopt;
    return path;
}

// A null or empty application menu gives an empty bar. Otherwise the bar is a copy, so the shared
// menus stay unchanged; ApplicationMenu() gives ZANDREL followed by Debug.
wnd::MenuBar BuildMenuBar(const wnd::MenuBar* applicationMenu) {
    if (!applicationMenu || applicationMenu->empty()) return {};
    wnd::MenuBar bar = *applicationMenu;
    const wnd::MenuBar& res = ResourceMenu();
    // The popups between File and Help go in after the first menu (the
    // application menu already holds File's items).
    bar.insert(bar.begin() + 1, res.begin() + 1, res.end() - 1);
    // Debug sits here because it follows File in ResourceMenu; a popup put before it there would
    // be edited in its place.
    wnd::Popup& debug = bar[1];
    for (auto& item : debug.items) {
        // ResourceMenu names this shortcut in the label alone; the key itself is set here.
        if (item.id == IDM_DEBUG_SAVE_SCREENSHOT) {
            item.key = 'S';
            item.modifiers = kModShift | kModControl;
        }
    }
    deleteItems(debug, {IDM_DEBUG_LIVE_EDIT, IDM_DEBUG_SHOW_BOUNDS, IDM_DEBUG_SHOW_DRAWN, IDM_DEBUG_SHOW_FPS});
    if (debug.items.empty()) bar.erase(bar.begin() + 1);
    return bar;
}

// clientWidth and clientHeight must not be zero, as both are divisors.
wnd::Rect FittedWindow(const wnd::Rect& workArea, int clientWidth, int clientHeight, int frameWidth,
                       int frameHeight) {
    const int fitWidth = workArea.Width() - frameWidth, fitHeight = workArea.Height() - frameHeight;
    // The third bound is the width at which the height just fits. For a 600 x 600 client in a 1000
    // x 500 area at the origin with a 10 x 40 frame, w = min(600, 990, 460) = 460 and h = 460; the
    // outer 470 x 500 then sits at x = 265, y = 0. The floor of 1 keeps a size when the frame
    // leaves no room.
    const int w = std::max(1, std::min({clientWidth, fitWidth, fitHeight * clientWidth / clientHeight}));
    const int h = std::max(1, w * clientHeight / clientWidth);
    const int outerW = w + frameWidth, outerH = h + frameHeight;
    const int x = workArea.left + (workArea.Width() - outerW) / 2;
    const int y = workArea.top + (workArea.Height() - outerH) / 2;
    return {x, y, x + outerW, y + outerH};
}

// Releases, and presses while a text editor has the focus, give false, so typing there is not
// diverted.
bool PassKeyToView(const KeyEvent& e) {
    return e.press && !e.focusIsTextEditor && e.modifiers == 0 &&
           (e.key == KeyEvent::Key::Escape || e.key == KeyEvent::Key::Return);
}

}  // namespace iplug

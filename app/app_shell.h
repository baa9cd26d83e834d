#pragma once
// The standalone application's resources and the pure rules of its outer
// layer: command line, screenshot file name, menu bar, centring, key routing.
#include <ctime>
#include <optional>
#include <string>

#include "platform/window_layer.h"

namespace iplug {

// Resource ids.
inline constexpr int IDD_DIALOG_MAIN = 40001;
inline constexpr int IDD_DIALOG_PREF = 40002;
inline constexpr int IDR_MENU1 = 40004;
inline constexpr int IDM_HELP_ABOUT = 40005;
inline constexpr int IDM_FILE_PREFERENCES = 40006;
inline constexpr int IDM_FILE_QUIT = 40007;
inline constexpr int IDM_HELP_MANUAL = 40008;
inline constexpr int IDM_DEBUG_LIVE_EDIT = 40025;
inline constexpr int IDM_DEBUG_SHOW_DRAWN = 40026;
inline constexpr int IDM_DEBUG_SHOW_FPS = 40027;
inline constexpr int IDM_DEBUG_SHOW_BOUNDS = 40028;
inline constexpr int IDM_DEBUG_SAVE_SCREENSHOT = 40029;

// Preferences dialog controls.
inline constexpr int IDC_PREF_DRIVER = 40009;
inline constexpr int IDC_PREF_AUDIO_IN_DEVICE = 40010;
inline constexpr int IDC_PREF_AUDIO_OUT_DEVICE = 40011;
inline constexpr int IDC_PREF_BUFFER_SIZE = 40012;
inline constexpr int IDC_PREF_SAMPLE_RATE = 40013;
inline constexpr int IDC_PREF_IN_CHAN_L = 40014;
inline constexpr int IDC_PREF_IN_CHAN_R = 40015;
inline constexpr int IDC_PREF_OUT_CHAN_R = 40016;
inline constexpr int IDC_PREF_OUT_CHAN_L = 40017;
inline constexpr int IDC_PREF_MIDI_IN_DEVICE = 40018;
inline constexpr int IDC_PREF_MIDI_OUT_DEVICE = 40019;
inline constexpr int IDC_PREF_MIDI_IN_CHAN = 40020;
inline constexpr int IDC_PREF_MIDI_OUT_CHAN = 40021;
inline constexpr int IDC_PREF_OS_AUDIO_SETUP = 40022;
inline constexpr int IDC_PREF_APPLY = 40024;

inline constexpr unsigned kScreenshotTimerId = 1001;
inline constexpr unsigned kScreenshotDelayMs = 500;
inline constexpr const char* kProductName = "ZANDREL";

const wnd::DialogTemplate& MainDialogTemplate();
const wnd::DialogTemplate& PreferencesDialogTemplate();
// IDR_MENU1: File, Debug, Help.
const wnd::MenuBar& ResourceMenu();
// The platform's application menu: "ZANDREL" with About, Preferences and Quit.
const wnd::MenuBar& ApplicationMenu();

struct CommandLine {
    std::string screenshotPath;
    bool noIO = false;
};
CommandLine ParseCommandLine(int argc, const char* const* argv);

// TMPDIR's folder (unset or empty: "/tmp/"), a separator where it lacks one,
// then "ZANDREL_screenshot_<stamp>.png"; none when longer than 511 characters.
std::optional<std::string> ScreenshotPath(const std::tm& localTime, const char* tmpdir);

// The application menu with the resource menu's popups merged in and the
// items this application does not offer taken out.
wnd::MenuBar BuildMenuBar(const wnd::MenuBar* applicationMenu);

// Outer rectangle centred in the work area, its client area clientWidth x
// clientHeight or, where that does not fit, scaled down to the same shape.
wnd::Rect FittedWindow(const wnd::Rect& workArea, int clientWidth, int clientHeight, int frameWidth,
                       int frameHeight);

using KeyEvent = wnd::KeyEvent;
// Escape and Return without modifiers go straight to the focused view.
bool PassKeyToView(const KeyEvent& e);

}  // namespace iplug

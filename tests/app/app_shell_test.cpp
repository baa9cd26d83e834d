/*
 * Checks the application shell's free functions: command-line parsing, screenshot names, the menu
 * bar, first-window placement, key routing and the Preferences template. The tests pass in plain
 * values and compare the results, often row by row from a table, without setting up a host or a
 * window layer. They share no state, so they can run in any order.
 */
#include "app/app_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using iplug::CommandLine;

// Puts a program name in front as argv[0], so the table rows hold only the real arguments.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zandrel");
    return iplug::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The rows pin down that unknown arguments are skipped, that case matters ("--NO-IO" does nothing)
// and that the last of several paths wins.
TEST(CommandLine, ArgumentTable) {
    struct Case {
        std::vector<const char*> args;
        std::string screenshot;
        bool noIO;
    } cases[] = {
        {{}, "", false},
        {{"--no-io"}, "", true},
        {{"--screenshot", "/x/a.png"}, "/x/a.png", false},
        {{"--screenshot", "a.png", "--no-io"}, "a.png", true},
        {{"--screenshot"}, "", false},                  // no path: ignored
        {{"--no-io", "--screenshot"}, "", true},
        {{"--screenshot", "--no-io"}, "--no-io", false},  // the next argument is the path
        {{"--bogus", "x", "--NO-IO"}, "", false},
        {{"--screenshot", "a.png", "--screenshot", "b.png"}, "b.png", false},
    };
    for (const auto& c : cases) {
        const CommandLine got = parse(c.args);
        EXPECT_EQ(got.screenshotPath, c.screenshot) << testing::PrintToString(c.args);
        EXPECT_EQ(got.noIO, c.noIO) << testing::PrintToString(c.args);
    }
}

TEST(ScreenshotPath, NameFromLocalTimeAndTmpdir) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so this is 2 January 2026, 03:04:05; the
    // one-digit parts show the zero padding.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    struct Case {
        const char* tmpdir;
        const char* path;
    } cases[] = {
        {"/var/shots/", "/var/shots/ZANDREL_screenshot_20260102_030405.png"},
        {"/var/shots", "/var/shots/ZANDREL_screenshot_20260102_030405.png"},  // separator added
        {nullptr, "/tmp/ZANDREL_screenshot_20260102_030405.png"},
        {"", "/tmp/ZANDREL_screenshot_20260102_030405.png"},  // empty counts as unset
    };
    for (const auto& c : cases) {
        const auto got = iplug::ScreenshotPath(t, c.tmpdir);
        // Stops the test here on failure, as the next line dereferences the optional.
        ASSERT_TRUE(got.has_value()) << (c.tmpdir ? c.tmpdir : "(unset)");
        EXPECT_EQ(*got, c.path);
    }
}

TEST(ScreenshotPath, TooLongFailsInsteadOfCutting) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 1;
    const std::string name = "ZANDREL_screenshot_20260101_000000.png";
    // The name has 38 characters, so this makes 511 - 38 - 1 = 472. Swapping one "d" for the
    // leading "/" keeps the folder at 472, and 472 + 1 + 38 is exactly 511. Adding the "/" instead
    // gives 512, one too many.
    const std::string fits(511 - name.size() - 1, 'd');
    auto ok = iplug::ScreenshotPath(t, ("/" + fits.substr(1)).c_str());
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->size(), 511u);
    EXPECT_FALSE(iplug::ScreenshotPath(t, ("/" + fits).c_str()).has_value());
}

TEST(MenuBar, ApplicationMenuThenDebugWithScreenshotOnly) {
    const wnd::MenuBar bar = iplug::BuildMenuBar(&iplug::ApplicationMenu());
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].title, "ZANDREL");
    std::vector<int> appIds;
    for (const auto& i : bar[0].items) appIds.push_back(i.id);
    EXPECT_EQ(appIds, (std::vector<int>{40005, 40006, 40007}));
    EXPECT_EQ(bar[1].title, "&Debug");
    ASSERT_EQ(bar[1].items.size(), 2u);
    EXPECT_TRUE(bar[1].items[0].IsSeparator());
    // The shortcut stands twice, as text after the tab for display and as key plus modifiers; the
    // two must agree.
    const wnd::MenuItem& shot = bar[1].items[1];
    EXPECT_EQ(shot.text, "&Save Screenshot\tCtrl+Shift+S");
    EXPECT_EQ(shot.id, 40029);
    EXPECT_EQ(shot.key, 'S');
    EXPECT_EQ(shot.modifiers, wnd::kModShift | wnd::kModControl);
    for (const auto& p : bar) EXPECT_TRUE(p.title != "&File" && p.title != "&Help") << p.title;
}

TEST(MenuBar, NoApplicationMenuGivesNoMenu) {
    // Without an application menu the Debug menu is left out as well.
    EXPECT_TRUE(iplug::BuildMenuBar(nullptr).empty());
}

// In the first row 1200 x 800 with 0 and 24 added is 1200 x 824 outside, so left is (1920 - 1200)
// / 2 = 360 and top (1080 - 824) / 2 = 128. In the fourth the area starts at 27 and is 741 high:
// 682 + 25 = 707 outside, and 27 + (741 - 707) / 2 = 44.
TEST(FirstWindow, CentredInTheWorkAreaAndScaledDownToFitInTheSameShape) {
    struct Case {
        wnd::Rect area;
        int w, h, fw, fh;
        wnd::Rect want;
    } cases[] = {
        {{0, 0, 1920, 1080}, 1200, 800, 0, 24, {360, 128, 1560, 952}},
        {{0, 0, 1921, 1081}, 1201, 801, 2, 30, {359, 125, 1562, 956}},  // halves toward zero
        {{0, 0, 1366, 768}, 1200, 800, 0, 25, {126, 0, 1240, 767}},     // 1114 x 742 below the menu bar
        {{0, 27, 1024, 768}, 1200, 800, 0, 25, {0, 44, 1024, 751}},     // a top panel; 1024 x 682
        {{1920, 0, 3200, 800}, 1200, 800, 10, 40, {1985, 0, 3135, 800}},  // second monitor; 1140 x 760
    };
    for (const auto& c : cases) {
        const wnd::Rect r = iplug::FittedWindow(c.area, c.w, c.h, c.fw, c.fh);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
}

TEST(KeyRouting, EscapeAndReturnWithoutModifiersGoToTheView) {
    using K = iplug::KeyEvent::Key;
    // Each false row differs from a passing row in one condition: release, other key, a modifier,
    // or text focus.
    struct Case {
        iplug::KeyEvent e;
        bool pass;
    } cases[] = {
        {{true, K::Escape, 0, false}, true},
        {{true, K::Return, 0, false}, true},
        {{false, K::Escape, 0, false}, false},  // release
        {{true, K::Other, 0, false}, false},
        {{true, K::Escape, wnd::kModShift, false}, false},
        {{true, K::Return, wnd::kModControl, false}, false},
        {{true, K::Return, wnd::kModAlt, false}, false},
        {{true, K::Escape, 0, true}, false},  // in a text field
    };
    for (const auto& c : cases) EXPECT_EQ(iplug::PassKeyToView(c.e), c.pass);
}

TEST(Resources, PreferencesDialogHasItsControls) {
    const auto& t = iplug::PreferencesDialogTemplate();
    EXPECT_STREQ(t.title, "Preferences");
    EXPECT_EQ(t.controls.size(), 32u);
    // The cast cuts fractions, so the test fixes whole pixels, not the exact product of units and
    // scale.
    EXPECT_EQ(static_cast<int>(t.width * t.scale), 334);
    EXPECT_EQ(static_cast<int>(t.height * t.scale), 463);
    int lists = 0;
    for (const auto& c : t.controls) lists += c.kind == wnd::ControlKind::List;
    EXPECT_EQ(lists, 13);
}

}  // namespace

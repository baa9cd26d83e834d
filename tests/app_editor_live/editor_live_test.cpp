// The plugin with its real editor: the embedded document in a WebKitGTK view
// in a window on a private X server, driven by the GLib idle timer, with
// numbers written under a comma-decimal locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>

#include "desktop/zandrel.h"
#include "instrument/param_table.h"
#include "platform/gtk/glib_timer.h"
#include "platform/gtk/webkit_view.h"
#include "tests/support/gtk_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unmap_behind_gtk.h"
#include "tests/support/view_snapshot.h"

namespace {

const auto* const gSession = ::testing::AddGlobalTestEnvironment(new GtkSession);

constexpr int kProbe = param::kFmDepth;  // a Float parameter the page writes back into

class EditorLive : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        unsetenv("MPC_PLUGIN_FOLDER");
        iplug::SetWebViewFactory(iplug::CreateWebKitView);
        plug = std::make_unique<Zandrel>(iplug::InstanceInfo{});
        // Installed after construction, so the idle timer starts only once the page is up.
        iplug::SetTimerFactory(iplug::CreateGLibTimer);
        ASSERT_EQ(plug->mCore->paramInfo(kProbe).kind, mpc::ParamKind::Float);
        plug->OnIdle();  // records every value as sent
        plug->mPageLoadedFunc = [this] { ++loads; };

        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
        ASSERT_NE(plug->OpenWindow(window), nullptr);
        gtk_widget_show_all(window);
        // The ready message resets what was sent, which no idle tick has refilled yet.
        ASSERT_TRUE(pumpUntil([&] {
            return loads > 0 && plug->GetWebView()->pageReady() &&
                   std::all_of(plug->mLastSent.begin(), plug->mLastSent.end(), [](float v) { return v == -1.0f; });
        }));
        plug->StartIdleTimer();
        // The first tick sends every value and sets every host parameter.
        ASSERT_TRUE(pumpUntil([&] { return plug->mLastSent[kProbe] != -1.0f; }));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }

    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        plug->StopIdleTimer();
        plug->CloseWindow();
        gtk_widget_destroy(window);
        plug.reset();
        iplug::SetWebViewFactory(nullptr);
        iplug::SetTimerFactory(nullptr);
        TempDirTest::TearDown();
    }

    double probe() const { return plug->GetParam(kProbe)->Value(); }

    // Has the page write a number of its own into the probe parameter and
    // returns it once it has arrived.
    double readPage(const std::string& expression) {
        plug->GetParam(kProbe)->Set(-1.0);  // clamps to 0: a value no reading below gives
        plug->GetParam(kProbe)->Set(0.0);
        const std::string script = "IPlugSendMsg({msg: 'SPVFUI', paramIdx: " + std::to_string(kProbe) +
                                   ", value: 0.5 + 0.25 * Math.min(1, Math.max(-1, " + expression + "))})";
        plug->EvaluateJavaScript(script.c_str());
        if (!pumpUntil([&] { return probe() != 0.0; }, 10.0)) return -99.0;
        return (probe() - 0.5) / 0.25;
    }

    std::unique_ptr<Zandrel> plug;
    GtkWidget* window = nullptr;
    int loads = 0;
};

TEST_F(EditorLive, TheDocumentSaysReadyAndGetsInfoProgramsAndValues) {
    const double programs = plug->mCore->numPrograms() / 100.0;
    EXPECT_TRUE(pumpUntil([&] { return std::abs(readPage("(info.progs || []).length / 100") - programs) < 1e-9; }, 10.0));
    EXPECT_TRUE(pumpUntil([&] { return std::abs(readPage("programs.length / 100") - programs) < 1e-9; }, 10.0));
    EXPECT_NEAR(readPage("inPlugin ? 1 : 0"), 1.0, 1e-9);
}

TEST_F(EditorLive, ValuesFlowBothWays) {
    const int volume = param::kVolume;
    plug->mCore->setPlain(volume, plug->mCore->toPlain(volume, 0.739130f));
    ASSERT_TRUE(pumpUntil([&] { return std::abs(readPage("V[" + std::to_string(volume) + "]") - 0.73913) < 1e-5; }, 10.0));

    plug->EvaluateJavaScript(("SPVFUI(" + std::to_string(volume) + ", 0.25)").c_str());
    ASSERT_TRUE(pumpUntil([&] { return plug->mCore->toNormalised(volume, plug->mCore->getPlain(volume)) == 0.25f; }));

    plug->mPeak = 0.5f;
    EXPECT_TRUE(pumpUntil([&] { return std::abs(readPage("stats.pk") - 0.5) < 1e-9; }, 10.0));
}

TEST_F(EditorLive, ThePageSurvivesMalformedMessages) {
    std::string before;
    for (int i = 0; i < Zandrel::kNumParams; ++i)
        if (i != kProbe) before += std::to_string(plug->GetParam(i)->Value()) + ",";
    for (const char* m : {"undefined", "42", "'SPVFUI'", "{msg: 'SPVFUI', paramIdx: 1e300, value: 0.5}",
                          "{msg: 'SPVFUI', paramIdx: '0', value: 0.5}", "{msg: 'SPVFUI', paramIdx: 999, value: 1}",
                          "{msg: 'SAMFUI', msgTag: 1, ctrlTag: 1.5}", "{msg: 'SAMFUI', msgTag: 0, ctrlTag: 0, data: '@@'}",
                          "{msg: 'SMMFUI', statusByte: 144, dataByte1: 300, dataByte2: 1}",
                          "(() => { let a = []; for (let i = 0; i < 3000; ++i) a = [a]; return {msg: 'SPVFUI', paramIdx: a}; })()"}) {
        plug->EvaluateJavaScript(
            (std::string("window.webkit.messageHandlers.callback.postMessage(") + m + ")").c_str());
    }
    EXPECT_NEAR(readPage("1"), 1.0, 1e-9);
    std::string after;
    for (int i = 0; i < Zandrel::kNumParams; ++i)
        if (i != kProbe) after += std::to_string(plug->GetParam(i)->Value()) + ",";
    EXPECT_EQ(after, before);
}

TEST_F(EditorLive, ASidebarClickChangesTheInstrumentsEngine) {
    const int engine = param::kEngine;
    ASSERT_EQ(plug->mCore->getPlain(engine), 2.0f);  // Sub, the sidebar's first row
    // The third sidebar row is Grain, the Sampler engine (3).
    plug->EvaluateJavaScript(
        "document.querySelector('#engines .eng:nth-child(3)').dispatchEvent(new MouseEvent('click', {bubbles: true}))");
    EXPECT_TRUE(pumpUntil([&] { return plug->mCore->getPlain(engine) == 3.0f; }, 10.0));
    EXPECT_NEAR(readPage("$('#engines .eng.on') === $('#engines .eng:nth-child(3)') ? 1 : 0"), 1.0, 1e-9);
}

// Out of sight the page must know it, so that it stops drawing.
TEST_F(EditorLive, AWindowUnmappedByAnotherClientHidesThePage) {
    EXPECT_NEAR(readPage("document.hidden ? 1 : -1"), -1.0, 1e-9);
    setMappedBehindGtk(window, false);
    EXPECT_TRUE(pumpUntil([&] { return readPage("document.hidden ? 1 : -1") == 1.0; }, 10.0));
    setMappedBehindGtk(window, true);
    EXPECT_TRUE(pumpUntil([&] { return readPage("document.hidden ? 1 : -1") == -1.0; }, 10.0));
}

TEST_F(EditorLive, SnapshotOfTheEditorIsNotBlank) {
    pumpFor(0.5);  // a few frames of the page's own drawing
    auto* view = dynamic_cast<iplug::WebKitView*>(plug->GetWebView());
    ASSERT_NE(view, nullptr);
    const ViewSnapshot shot = snapshotView(*view, dir + "/editor.png", 2);
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(shot.width, 1200);
    EXPECT_EQ(shot.height, 800);
    EXPECT_GT(shot.colours, 200u);
}

}  // namespace

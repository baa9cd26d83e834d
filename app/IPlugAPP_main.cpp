// The zandrel executable: reads the command line, prepares the process, then
// runs the application over GTK until its main window is gone.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "app/IPlugAPP_host.h"
#include "app/app_main_window.h"
#include "app/app_services.h"
#include "app/app_signals.h"
#include "app/app_shell.h"
#include "desktop/data_folder.h"
#include "platform/gtk/webkit_view.h"

namespace {

// SIGTERM, SIGINT and SIGHUP end the running application like Quit.
gboolean onQuitSignal(gint, GIOCondition, gpointer) {
    iplug::drainQuitSignals();
    iplug::SWELLAppMain(iplug::kAppTerminate, 0, 0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    iplug::installQuitSignals();
    const iplug::CommandLine args = iplug::ParseCommandLine(argc, argv);
    iplug::gScreenshotPath = args.screenshotPath;
    iplug::gNoIO = args.noIO;
    // Before any thread starts: writing the environment later would race.
    zancore::usePluginFolder();
    iplug::PrepareWebViewEnvironment();

    gtk_disable_setlocale();
    if (iplug::quitRequested()) return 0;
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("zandrel: cannot open the display (is DISPLAY set?)\n", stderr);
        return 1;
    }
    int status = 0;
    {
        iplug::AppServices services;
        const guint watch = iplug::quitSignalFd() >= 0
                                ? g_unix_fd_add(iplug::quitSignalFd(), G_IO_IN, onQuitSignal, nullptr)
                                : 0;
        if (!iplug::quitRequested()) iplug::SWELLAppMain(iplug::kAppLoaded, 0, 0);
        if (!iplug::quitRequested()) iplug::SWELLAppMain(iplug::kAppLaunched, 0, 0);
        // A signal that came while the window was made is waiting in the watch.
        if (iplug::gHWND) gtk_main();
        if (watch) g_source_remove(watch);
        iplug::IPlugAPPHost::sInstance.reset();
        status = iplug::gExitCode;
    }
    return status;
}

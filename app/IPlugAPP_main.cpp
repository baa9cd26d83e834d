// The zandrel executable: reads the command line, prepares the process, then
// runs the application over GTK until its main window is gone.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdio>

#include "app/IPlugAPP_host.h"
#include "app/app_main_window.h"
#include "app/app_services.h"
#include "app/app_shell.h"
#include "desktop/data_folder.h"

namespace {

// SIGTERM, SIGINT and SIGHUP end the application like Quit.
gboolean onSignal(gpointer) {
    iplug::SWELLAppMain(iplug::kAppTerminate, 0, 0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    const iplug::CommandLine args = iplug::ParseCommandLine(argc, argv);
    iplug::gScreenshotPath = args.screenshotPath;
    iplug::gNoIO = args.noIO;
    // Before any thread starts: writing the environment later would race.
    zancore::usePluginFolder();

    gtk_disable_setlocale();
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("zandrel: cannot open the display (is DISPLAY set?)\n", stderr);
        return 1;
    }
    int status = 0;
    {
        iplug::AppServices services;
        const guint signals[] = {g_unix_signal_add(SIGTERM, onSignal, nullptr),
                                 g_unix_signal_add(SIGINT, onSignal, nullptr),
                                 g_unix_signal_add(SIGHUP, onSignal, nullptr)};
        iplug::SWELLAppMain(iplug::kAppLoaded, 0, 0);
        iplug::SWELLAppMain(iplug::kAppLaunched, 0, 0);
        if (iplug::gHWND) gtk_main();
        for (guint s : signals) g_source_remove(s);
        iplug::IPlugAPPHost::sInstance.reset();
        status = iplug::gExitCode;
    }
    return status;
}

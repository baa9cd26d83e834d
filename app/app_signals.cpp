/*
 * Turns a quit signal into a flag that start-up can poll and a byte in a non-blocking pipe that
 * the main loop can wait on. Until installQuitSignals runs, the descriptor is -1.
 */
#include "app/app_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace iplug {

namespace {

volatile sig_atomic_t sQuit = 0;
int sPipe[2] = {-1, -1};

// Only async-signal-safe calls in here.
void onQuitSignal(int) {
    const int saved = errno;
    // Only the first signal starts the alarm; a repeated one would otherwise push the deadline
    // back.
    if (!sQuit) alarm(kQuitGraceSeconds);
    sQuit = 1;
    const char byte = 1;
    // A full pipe already wakes the loop.
    [[maybe_unused]] const ssize_t n = ::write(sPipe[1], &byte, 1);
    errno = saved;
}

void onGraceOver(int) { _exit(0); }

void handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void installQuitSignals() {
    if (sPipe[0] >= 0) return;
    // Without a pipe the flag and the alarm still work.
    if (::pipe2(sPipe, O_CLOEXEC | O_NONBLOCK) != 0) sPipe[0] = sPipe[1] = -1;
    handle(SIGALRM, onGraceOver);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) handle(s, onQuitSignal);
}

bool quitRequested() { return sQuit != 0; }

int quitSignalFd() { return sPipe[0]; }

void drainQuitSignals() {
    char bytes[64];
    while (sPipe[0] >= 0 && ::read(sPipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace iplug

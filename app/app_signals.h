#pragma once
// SIGTERM, SIGINT and SIGHUP ask the application to quit, from the first line
// of main on: before the main loop runs, start-up checks quitRequested()
// between its steps; once it runs, the loop watches quitSignalFd().
namespace iplug {

// Seconds a quit may take after the first signal before the process ends
// itself with exit status 0, in case a start-up step is stuck.
inline constexpr unsigned kQuitGraceSeconds = 5;

// Installs the handlers. Call once, before any thread starts.
void installQuitSignals();
// True once one of the signals has arrived.
bool quitRequested();
// Readable after each signal; drainQuitSignals empties it.
int quitSignalFd();
void drainQuitSignals();

}  // namespace iplug

#pragma once
// Every callback from GLib, GTK or WebKit runs its body through guarded():
// nothing may unwind into C, so an exception is reported in one line and dropped.
#include <cstdio>
#include <exception>

namespace iplug {

template <typename F>
void guarded(const char* where, F&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unknown exception\n", where);
    }
}

}  // namespace iplug

#pragma once
// A private X server for tests that open windows: starts Xvfb on a free
// display, points DISPLAY at it, and gives HOME and the XDG folders a fresh
// temporary folder so nothing of the user's is read or written.
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"

class XvfbServer {
public:
    // False when Xvfb could not be started; DISPLAY is then left alone.
    bool start(const char* screen = "1920x1080x24") {
        char pattern[] = "/tmp/zandrel_x.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        home_ = pattern;
        for (const char* sub : {"cache", "data", "config", "runtime"})
            std::filesystem::create_directories(home_ / sub);
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);

        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        ChildProcess::Options options;
        options.fd3 = fds[1];
        const bool started =
            server_.start({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, options);
        close(fds[1]);
        // Xvfb writes the display number when it is ready; 30 s at most.
        std::string display;
        char c;
        while (started && display.size() < 16) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
            display += c;
        }
        close(fds[0]);
        if (display.empty()) return false;
        setenv("DISPLAY", (":" + display).c_str(), 1);
        return true;
    }

    ~XvfbServer() {
        server_.terminate(std::chrono::seconds(5));
        if (!home_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
        }
    }

private:
    ChildProcess server_;
    std::filesystem::path home_;
};

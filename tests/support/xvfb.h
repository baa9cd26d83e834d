#pragma once
// A private X server for tests that open windows: starts Xvfb on a free
// display, points DISPLAY at it, and gives HOME and the XDG folders a fresh
// temporary folder so nothing of the user's is read or written.
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test killed outright takes its server along
            close(fds[0]);
            if (fds[1] != 3) {
                dup2(fds[1], 3);
                close(fds[1]);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string display;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;  // ends when Xvfb is ready
        close(fds[0]);
        if (display.empty()) return false;
        setenv("DISPLAY", (":" + display).c_str(), 1);
        return true;
    }

    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!home_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
        }
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path home_;
};

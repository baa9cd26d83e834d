#pragma once
// A JACK server with the dummy backend, of this process alone: started on
// construction under a unique name (JACK_DEFAULT_SERVER names it for every
// client the process makes), killed on destruction.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

class JackServer {
public:
    explicit JackServer(unsigned rate = 48000, unsigned period = 256)
        : name_("zandrel-audio-" + std::to_string(getpid())) {
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        // JACK's registry holds at most 8 servers: while tests run side by
        // side, wait for a slot.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!start(rate, period) && pid_ <= 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    ~JackServer() {
        if (pid_ <= 0) return;
        // A server that ends by SIGKILL keeps its slot in JACK's registry of
        // (at most 8) servers for good: give it time to end by itself.
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Whether the server answered after it was started.
    bool ready() const { return ready_; }
    void stop() const { kill(pid_, SIGSTOP); }
    void resume() const { kill(pid_, SIGCONT); }
    const std::string& name() const { return name_; }

private:
    bool start(unsigned rate, unsigned period) {
        const std::string r = std::to_string(rate), p = std::to_string(period);
        // A long client timeout: on a loaded machine clients otherwise fail to connect.
        const char* argv[] = {"jackd", "-n", name_.c_str(), "--no-realtime", "-t", "5000", "-d", "dummy",
                              "-r", r.c_str(), "-p", p.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &quiet, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&quiet);
        for (int i = 0; pid_ > 0 && i < 200; ++i) {
            if (std::system("jack_lsp >/dev/null 2>&1") == 0) return ready_ = true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

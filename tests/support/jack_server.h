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
#include <filesystem>
#include <fstream>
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
        if (!start(rate, period) && pid_ <= 0 && !anyServerRunning()) {
            // Servers that were killed leave their slot in JACK's registry of
            // at most 8 servers for good; with none running, it can go.
            std::remove("/dev/shm/jack-shm-registry");
            start(rate, period);
        }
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

    bool ready() const { return pid_ > 0 && std::system("jack_lsp >/dev/null 2>&1") == 0; }
    void stop() const { kill(pid_, SIGSTOP); }
    void resume() const { kill(pid_, SIGCONT); }
    const std::string& name() const { return name_; }

private:
    bool start(unsigned rate, unsigned period) {
        const std::string r = std::to_string(rate), p = std::to_string(period);
        const char* argv[] = {"jackd", "-n", name_.c_str(), "--no-realtime", "-d", "dummy",
                              "-r", r.c_str(), "-p", p.c_str(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "jackd", &quiet, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&quiet);
        for (int i = 0; pid_ > 0 && i < 200; ++i) {
            if (ready()) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Whether any process on the machine is a live jackd.
    static bool anyServerRunning() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, comm, state;
            if (stat >> pid >> comm >> state && comm == "(jackd)" && state != "Z") return true;
        }
        return false;
    }

    std::string name_;
    pid_t pid_ = -1;
};

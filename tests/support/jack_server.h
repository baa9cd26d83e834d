#pragma once
// A JACK server with the dummy backend, of this process alone: started on
// construction under a unique name (JACK_DEFAULT_SERVER names it for every
// client the process makes), ended on destruction.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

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
        while (!start(rate, period) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    // A server that ends by SIGKILL keeps its slot in JACK's registry for
    // good: it is given 20 s to leave by itself first, and it gets SIGTERM
    // when the test process is killed.
    ~JackServer() { server_.terminate(std::chrono::seconds(20)); }

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Whether the server answered after it was started.
    bool ready() const { return ready_; }
    void stop() const { server_.signal(SIGSTOP); }
    void resume() const { server_.signal(SIGCONT); }
    const std::string& name() const { return name_; }

private:
    bool start(unsigned rate, unsigned period) {
        // A long client timeout: on a loaded machine clients otherwise fail to connect.
        ChildProcess::Options options;
        options.deathSignal = SIGTERM;
        if (!server_.start({"jackd", "-n", name_, "--no-realtime", "-t", "5000", "-d", "dummy", "-r",
                            std::to_string(rate), "-p", std::to_string(period)},
                           options))
            return false;
        for (int i = 0; i < 200; ++i) {
            if (runBounded({"jack_lsp"}, 10) == 0) return ready_ = true;
            if (!server_.running()) return false;  // it gave up
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        server_.terminate(std::chrono::seconds(20));
        return false;
    }

    std::string name_;
    ChildProcess server_;
    bool ready_ = false;
};

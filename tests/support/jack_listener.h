#pragma once
// A JACK client of the test's own on the server JACK_DEFAULT_SERVER names.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

// A JACK client with two inputs that keeps the loudest sample it has heard.
class JackListener {
public:
    JackListener() {
        client_ = jack_client_open("zandrel-listener", JackNoStartServer, nullptr);
        if (!client_) return;
        ports_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ports_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackListener::process, this);
        jack_activate(client_);
    }
    ~JackListener() {
        if (client_) jack_client_close(client_);
    }
    JackListener(const JackListener&) = delete;
    JackListener& operator=(const JackListener&) = delete;

    // Connects the first two output ports whose names start with `prefix` to
    // the listener's inputs; returns how many it connected.
    int listenTo(const std::string& prefix) {
        int connected = 0;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (int i = 0; ports && ports[i]; ++i) {
            const std::string name = ports[i];
            if (name.rfind(prefix, 0) != 0 || connected == 2) continue;
            if (jack_connect(client_, ports[i], jack_port_name(ports_[connected])) == 0) ++connected;
        }
        jack_free(ports);
        return connected;
    }

    // How many output ports the server lists whose names start with `prefix`.
    int outputPorts(const std::string& prefix) {
        int count = 0;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (int i = 0; ports && ports[i]; ++i) count += std::string(ports[i]).rfind(prefix, 0) == 0;
        jack_free(ports);
        return count;
    }

    bool ok() const { return client_ != nullptr; }
    float peak() const { return peak_.load(); }
    // Forgets what was heard so far (a block in progress may still report it).
    void reset() { peak_.store(0.0f); }

private:
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<JackListener*>(arg);
        float peak = self->peak_.load(std::memory_order_relaxed);
        for (jack_port_t* port : self->ports_) {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, n));
            for (jack_nframes_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(samples[i]));
        }
        self->peak_.store(peak, std::memory_order_relaxed);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    std::atomic<float> peak_{0.0f};
};

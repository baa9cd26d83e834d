/*
 * Puts RtMidi's input and output clients behind the MIDI interfaces and turns its two ways of
 * failing, exceptions and the error callback, into a bool and a text. A factory call picks the
 * API, probes for a server if that is JACK, builds the library object and gives it to a wrapper
 * that owns it. Port calls and sends then run through the same guard, while incoming messages
 * arrive on the library's own thread.
 */
#include "platform/rt/rtmidi_backend.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <unistd.h>

#include <RtMidi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace iplug {

namespace {

// ALSA's sequencer device is opened just to learn whether it can be, so the descriptor is closed
// at once. This runs for each new client, so a changed environment or device counts from the next
// one on.
RtMidi::Api currentApi() {
    const int fd = ::open("/dev/snd/seq", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    return chooseMidiApi(std::getenv("ZANDREL_MIDI_API"), fd >= 0) == MidiApi::Alsa ? RtMidi::LINUX_ALSA
                                                                                     : RtMidi::UNIX_JACK;
}

// With an error callback set the library reports there instead of
// throwing or printing: the call in progress on this thread catches it.
thread_local std::string* tCaught = nullptr;

// tCaught is per thread: within guarded it points at that call's string, while on a thread outside
// any guarded call it is null and the text goes to stderr. The type is ignored, so a reported
// warning fails the call as an error does, and the last of several texts wins.
void onRtError(RtMidiError::Type, const std::string& text, void*) {
    if (tCaught)
        *tCaught = text;
    else
        std::fprintf(stderr, "MIDI: %s\n", text.c_str());
}

// Runs f; a reported error or an exception becomes false and its text in error.
template <class F>
bool guarded(std::string& error, F&& f) {
    std::string caught;
    tCaught = &caught;
    try {
        f();
    } catch (const std::exception& e) {
        caught = e.what();
    } catch (...) {
        caught = "unknown MIDI library error";
    }
    // Reached after an exception too, so the pointer never outlives caught. Guarded calls must not
    // nest: the inner one would leave tCaught null for the rest of the outer.
    tCaught = nullptr;
    if (caught.empty()) return true;
    error = caught;
    return false;
}

void quietJack(const char*) {}

// The library's JACK clients print when no server answers, and one that
// failed to connect has crashed on closing: look first with a client of our own.
bool jackAnswers(const std::string& clientName) {
    // Both handlers are process-wide and stay in place after the probe.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    // JackNoStartServer makes a missing server a plain failure instead of launching one. The probe
    // is closed before the library opens its own client under the same name.
    jack_client_t* probe = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

// Makes a client of the library, or says why not.
template <class Rt>
std::unique_ptr<Rt> makeRt(std::string& error, const std::string& clientName, auto... more) {
    const RtMidi::Api api = currentApi();
    if (api == RtMidi::UNIX_JACK && !jackAnswers(clientName)) {
        error = "no JACK server answers";
        return nullptr;
    }
    std::unique_ptr<Rt> rt;
    // The error callback can only be set once the object exists, so a failing constructor throws,
    // and guarded catches that as well. If setting the callback fails, rt is destroyed on return.
    if (!guarded(error, [&] {
            rt = std::make_unique<Rt>(api, clientName, more...);
            rt->setErrorCallback(&onRtError, nullptr);
        }))
        return nullptr;
    return rt;
}

// Port listing and opening, shared by both directions.
template <class Base, class Rt>
class RtClient : public Base {
public:
    explicit RtClient(std::unique_ptr<Rt> rt) : mRt(std::move(rt)) {}

    unsigned portCount() override {
        // Stays 0 when the query fails, so callers see a failure as having no ports; portName
        // likewise gives an empty name.
        unsigned n = 0;
        std::string error;
        guarded(error, [&] { n = mRt->getPortCount(); });
        return n;
    }
    std::string portName(unsigned index) override {
        std::string name;
        std::string error;
        guarded(error, [&] { name = mRt->getPortName(index); });
        return name;
    }
    bool openPort(unsigned index, const std::string& portName, std::string& error) override {
        return guarded(error, [&] { mRt->openPort(index, portName); });
    }
    bool openVirtualPort(const std::string& portName, std::string& error) override {
        return guarded(error, [&] { mRt->openVirtualPort(portName); });
    }
    void closePort() override {
        std::string error;
        if (!guarded(error, [&] { mRt->closePort(); })) std::fprintf(stderr, "MIDI: %s\n", error.c_str());
    }

protected:
    std::unique_ptr<Rt> mRt;
};

class RtInput final : public RtClient<MidiInClient, RtMidiIn> {
public:
    using RtClient::RtClient;

    void setCallback(MidiInputCallback callback, void* userData) override {
        // Both fields are set before registering, because the input thread may call onMessage at
        // once. The library keeps this as its context, so the object must outlive the
        // registration.
        mCallback = callback;
        mUserData = userData;
        std::string error;
        if (!guarded(error, [&] { mRt->setCallback(&RtInput::onMessage, this); }))
            std::fprintf(stderr, "MIDI: %s\n", error.c_str());
    }
    void cancelCallback() override {
        std::string error;
        if (!guarded(error, [&] { mRt->cancelCallback(); })) std::fprintf(stderr, "MIDI: %s\n", error.c_str());
    }
    void ignoreTypes(bool sysex, bool timing, bool activeSensing) override {
        mRt->ignoreTypes(sysex, timing, activeSensing);
    }

private:
    // The library's input thread: nothing may escape into it.
    static void onMessage(double deltaTime, std::vector<unsigned char>* message, void* self) {
        try {
            auto* input = static_cast<RtInput*>(self);
            if (input->mCallback) input->mCallback(deltaTime, message, input->mUserData);
        } catch (...) {
            std::fputs("MIDI: input callback failed\n", stderr);
        }
    }

    MidiInputCallback mCallback = nullptr;
    void* mUserData = nullptr;
};

class RtOutput final : public RtClient<MidiOutClient, RtMidiOut> {
public:
    using RtClient::RtClient;

    bool SendMessage(const uint8_t* bytes, int size) override {
        std::string error;
        // The size test comes first, as a negative size would turn into a huge size_t. The error
        // text is dropped and the caller gets only false.
        return size > 0 && guarded(error, [&] { mRt->sendMessage(bytes, size_t(size)); });
    }
};

class RtBackend final : public MidiBackend {
public:
    std::unique_ptr<MidiInClient> makeInput(const std::string& clientName, unsigned queueLimit,
                                         std::string& error) override {
        // queueLimit travels through makeRt's extra arguments to the RtMidiIn constructor; the
        // output passes none.
        auto rt = makeRt<RtMidiIn>(error, clientName, queueLimit);
        return rt ? std::make_unique<RtInput>(std::move(rt)) : nullptr;
    }
    std::unique_ptr<MidiOutClient> makeOutput(const std::string& clientName, std::string& error) override {
        auto rt = makeRt<RtMidiOut>(error, clientName);
        return rt ? std::make_unique<RtOutput>(std::move(rt)) : nullptr;
    }
};

}  // namespace

MidiBackend& rtMidiBackend() {
    // Built on the first call and shared by all callers; it holds no state, and each client it
    // makes belongs to the caller.
    static RtBackend backend;
    return backend;
}

}  // namespace iplug

#pragma once
// A MIDI library for tests: ports are names in lists, opening is recorded,
// messages are delivered by calling deliver().
#include <string>
#include <vector>

#include "platform/midi_backend.h"

namespace iplug {

class FakeMidiBackend;

// What a fake client has open.
struct FakePortState {
    enum Kind { Closed, Virtual, System } kind = Closed;
    unsigned index = 0;
    std::string name;
};

// Port listing and opening of either direction, over one of the backend's lists.
template <class Base>
class FakeMidiClient : public Base {
public:
    FakeMidiClient(FakeMidiBackend& backend, const std::vector<std::string>& ports)
        : mBackend(backend), mPorts(ports) {}
    unsigned portCount() override { return unsigned(mPorts.size()); }
    std::string portName(unsigned index) override { return index < mPorts.size() ? mPorts[index] : ""; }
    bool openPort(unsigned index, const std::string& portName, std::string& error) override;
    bool openVirtualPort(const std::string& portName, std::string& error) override;
    void closePort() override;

    FakePortState port;

protected:
    FakeMidiBackend& mBackend;
    const std::vector<std::string>& mPorts;
};

class FakeMidiIn final : public FakeMidiClient<MidiInClient> {
public:
    explicit FakeMidiIn(FakeMidiBackend& backend);
    ~FakeMidiIn() override;
    void setCallback(MidiInputCallback cb, void* userData) override;
    void cancelCallback() override;
    void ignoreTypes(bool sysex, bool timing, bool activeSensing) override;

    // Passes one message to the callback, after the library's type filter.
    void deliver(std::vector<unsigned char> message);

    MidiInputCallback callback = nullptr;
    void* userData = nullptr;
    bool ignoreSysex = true, ignoreTiming = true, ignoreSensing = true;
};

class FakeMidiOut final : public FakeMidiClient<MidiOutClient> {
public:
    explicit FakeMidiOut(FakeMidiBackend& backend);
    ~FakeMidiOut() override;
    bool SendMessage(const uint8_t* bytes, int size) override;

    std::vector<std::vector<unsigned char>> sent;
};

class FakeMidiBackend final : public MidiBackend {
public:
    std::unique_ptr<MidiInClient> makeInput(const std::string& clientName, unsigned queueLimit,
                                            std::string& error) override;
    std::unique_ptr<MidiOutClient> makeOutput(const std::string& clientName, std::string& error) override;

    std::vector<std::string> inputPorts, outputPorts;
    bool refuseInputClient = false, refuseOutputClient = false;
    // Opening any port fails, as when the service refuses or the port vanished.
    bool refuseOpen = false;

    // The live clients (null once destroyed) and what they were made with.
    FakeMidiIn* input = nullptr;
    FakeMidiOut* output = nullptr;
    std::string inputClientName, outputClientName;
    unsigned inputQueueLimit = 0;
    int clientsMade = 0;
    // Teardown steps in order: 'c' input callback removed, 'x' output port
    // closed, 'o' output client destroyed, 'i' input client destroyed.
    std::string teardown;
};

}  // namespace iplug

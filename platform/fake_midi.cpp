/*
 * Imitates MIDI input and output clients in memory: opening a port only records it, sent bytes
 * pile up in sent, and deliver plays the incoming side. The backend gives ownership of each client
 * to the caller and keeps a bare pointer for the test, which the client's destructor clears.
 * Clients refer to the backend and its port lists, so the backend must outlive them. Teardown
 * steps are logged as letters in the order they happen.
 */
#include "platform/fake_midi.h"

#include <type_traits>

namespace iplug {

template <class Base>
bool FakeMidiClient<Base>::openPort(unsigned index, const std::string& portName, std::string& error) {
    // With two ports listed, indices 0 and 1 open and 2 fails; a failure leaves port as it was.
    if (mBackend.refuseOpen || index >= mPorts.size()) {
        error = "fake: cannot open port";
        return false;
    }
    port = {FakePortState::System, index, portName};
    return true;
}

template <class Base>
bool FakeMidiClient<Base>::openVirtualPort(const std::string& portName, std::string& error) {
    if (mBackend.refuseOpen) {
        error = "fake: cannot make virtual port";
        return false;
    }
    port = {FakePortState::Virtual, 0, portName};
    return true;
}

template <class Base>
void FakeMidiClient<Base>::closePort() {
    port = {};
    // An input client leaves no letter; an output client adds one even when no port was open.
    if (std::is_same_v<Base, MidiOutClient>) mBackend.teardown += 'x';
}

// The member templates are defined in this source, so both directions are instantiated here for
// others to link against.
template class FakeMidiClient<MidiInClient>;
template class FakeMidiClient<MidiOutClient>;

FakeMidiIn::FakeMidiIn(FakeMidiBackend& backend) : FakeMidiClient(backend, backend.inputPorts) {}

FakeMidiIn::~FakeMidiIn() {
    // A newer client may have taken the backend's pointer, and that one must stay.
    if (mBackend.input == this) mBackend.input = nullptr;
    mBackend.teardown += 'i';
}

void FakeMidiIn::setCallback(MidiInputCallback cb, void* data) {
    callback = cb;
    userData = data;
}

void FakeMidiIn::cancelCallback() {
    mBackend.teardown += 'c';
    callback = nullptr;
    userData = nullptr;
}

void FakeMidiIn::ignoreTypes(bool sysex, bool timing, bool activeSensing) {
    ignoreSysex = sysex;
    ignoreTiming = timing;
    ignoreSensing = activeSensing;
}

void FakeMidiIn::deliver(std::vector<unsigned char> message) {
    // An empty message counts as status 0, which no filter matches, so it reaches the callback.
    const unsigned char status = message.empty() ? 0 : message[0];
    if (ignoreSysex && status == 0xF0) return;
    if (ignoreTiming && (status == 0xF8 || status == 0xF1)) return;
    if (ignoreSensing && status == 0xFE) return;
    // The callback gets a pointer to the local message, good only until deliver returns.
    if (callback) callback(0.0, &message, userData);
}

FakeMidiOut::FakeMidiOut(FakeMidiBackend& backend) : FakeMidiClient(backend, backend.outputPorts) {}

FakeMidiOut::~FakeMidiOut() {
    if (mBackend.output == this) mBackend.output = nullptr;
    mBackend.teardown += 'o';
}

bool FakeMidiOut::SendMessage(const uint8_t* bytes, int size) {
    if (port.kind == FakePortState::Closed || size <= 0) return false;
    sent.emplace_back(bytes, bytes + size);
    return true;
}

std::unique_ptr<MidiInClient> FakeMidiBackend::makeInput(const std::string& clientName, unsigned queueLimit,
                                                         std::string& error) {
    if (refuseInputClient) {
        error = "fake: no input client";
        return nullptr;
    }
    auto client = std::make_unique<FakeMidiIn>(*this);
    input = client.get();
    inputClientName = clientName;
    inputQueueLimit = queueLimit;
    ++clientsMade;
    return client;
}

std::unique_ptr<MidiOutClient> FakeMidiBackend::makeOutput(const std::string& clientName, std::string& error) {
    if (refuseOutputClient) {
        error = "fake: no output client";
        return nullptr;
    }
    auto client = std::make_unique<FakeMidiOut>(*this);
    output = client.get();
    outputClientName = clientName;
    ++clientsMade;
    return client;
}

}  // namespace iplug

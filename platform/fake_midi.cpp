#include "platform/fake_midi.h"

namespace iplug {

namespace {

bool openSystem(FakePortState& port, const std::vector<std::string>& ports, unsigned index,
                const std::string& portName, bool refuse, std::string& error) {
    if (refuse || index >= ports.size()) {
        error = "fake: cannot open port";
        return false;
    }
    port = {FakePortState::System, index, portName};
    return true;
}

bool openVirtual(FakePortState& port, const std::string& portName, bool refuse, std::string& error) {
    if (refuse) {
        error = "fake: cannot make virtual port";
        return false;
    }
    port = {FakePortState::Virtual, 0, portName};
    return true;
}

std::string nameAt(const std::vector<std::string>& ports, unsigned index) {
    return index < ports.size() ? ports[index] : std::string();
}

}  // namespace

FakeMidiIn::~FakeMidiIn() {
    if (mBackend.input == this) mBackend.input = nullptr;
    mBackend.teardown += 'i';
}

unsigned FakeMidiIn::portCount() { return unsigned(mBackend.inputPorts.size()); }
std::string FakeMidiIn::portName(unsigned index) { return nameAt(mBackend.inputPorts, index); }

bool FakeMidiIn::openPort(unsigned index, const std::string& portName, std::string& error) {
    return openSystem(port, mBackend.inputPorts, index, portName, mBackend.refuseOpen, error);
}

bool FakeMidiIn::openVirtualPort(const std::string& portName, std::string& error) {
    return openVirtual(port, portName, mBackend.refuseOpen, error);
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
    const unsigned char status = message.empty() ? 0 : message[0];
    if (ignoreSysex && status == 0xF0) return;
    if (ignoreTiming && (status == 0xF8 || status == 0xF1)) return;
    if (ignoreSensing && status == 0xFE) return;
    if (callback) callback(0.0, &message, userData);
}

FakeMidiOut::~FakeMidiOut() {
    if (mBackend.output == this) mBackend.output = nullptr;
    mBackend.teardown += 'o';
}

unsigned FakeMidiOut::portCount() { return unsigned(mBackend.outputPorts.size()); }
std::string FakeMidiOut::portName(unsigned index) { return nameAt(mBackend.outputPorts, index); }

bool FakeMidiOut::openPort(unsigned index, const std::string& portName, std::string& error) {
    return openSystem(port, mBackend.outputPorts, index, portName, mBackend.refuseOpen, error);
}

bool FakeMidiOut::openVirtualPort(const std::string& portName, std::string& error) {
    return openVirtual(port, portName, mBackend.refuseOpen, error);
}

void FakeMidiOut::closePort() {
    port = {};
    mBackend.teardown += 'x';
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

#pragma once
// The MIDI library seen from the host: clients that list and open ports. The
// real one is over RtMidi (platform/rt), a fake serves the tests.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_output.h"

namespace iplug {

// One incoming message; called on the library's input thread.
using MidiInputCallback = void (*)(double deltaTime, std::vector<unsigned char>* message, void* userData);

class MidiClient {
public:
    virtual ~MidiClient() = default;
    virtual unsigned portCount() = 0;
    // The library's name of port index; "" when it cannot be read.
    virtual std::string portName(unsigned index) = 0;
    // Connect to system port index under our port name, or make a port others
    // connect to. False, with the library's message in error, when it refuses.
    virtual bool openPort(unsigned index, const std::string& portName, std::string& error) = 0;
    virtual bool openVirtualPort(const std::string& portName, std::string& error) = 0;
    virtual void closePort() = 0;
};

class MidiInClient : public MidiClient {
public:
    virtual void setCallback(MidiInputCallback callback, void* userData) = 0;
    virtual void cancelCallback() = 0;
    // True drops that kind of message.
    virtual void ignoreTypes(bool sysex, bool timing, bool activeSensing) = 0;
};

// Also where the plugin's MIDI output goes (SendMessage).
class MidiOutClient : public MidiClient, public MidiOutput {};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // A new client, or null with the library's message in error.
    virtual std::unique_ptr<MidiInClient> makeInput(const std::string& clientName, unsigned queueLimit,
                                                 std::string& error) = 0;
    virtual std::unique_ptr<MidiOutClient> makeOutput(const std::string& clientName, std::string& error) = 0;
};

enum class MidiApi { Alsa, Jack };

// The interface both clients use: override "alsa" or "jack" (ZANDREL_MIDI_API)
// when given, else the ALSA sequencer when its device opens, else JACK.
MidiApi chooseMidiApi(const char* override, bool sequencerOpens);

}  // namespace iplug

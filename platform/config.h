#pragma once
// What a plugin declares to the kit at construction.
#include <cstdint>

namespace iplug {

class IPlugAPPHost;

enum EIPlugPluginType { kEffect = 0, kInstrument = 1, kMIDIEffect = 2 };

// The 32-bit code whose bytes, most significant first, are the four characters.
constexpr int32_t FourCharCode(const char (&c)[5]) {
    return static_cast<int32_t>((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                                (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
}

struct Config {
    int nParams = 0;
    int nPresets = 1;
    const char* channelIOStr = "0-2";  // "inputs-outputs"
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    int vendorVersion = 0x00010000;
    int uniqueID = 0;
    int mfrID = 0;
    int latency = 0;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesMPE = false;
    bool plugDoesChunks = false;
    int plugType = kEffect;
    bool plugHasUI = false;
    int plugWidth = 0;
    int plugHeight = 0;
    bool plugHostResize = false;
    int plugMinWidth = 0;
    int plugMaxWidth = 0;
    int plugMinHeight = 0;
    int plugMaxHeight = 0;
    const char* bundleID = "";
    const char* appGroupID = "";
};

// What the host tells a plugin it creates.
struct InstanceInfo {
    IPlugAPPHost* pAppHost = nullptr;
};

}  // namespace iplug

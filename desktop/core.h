#pragma once
// The desktop build's one way into the instrument.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpc/param.h"

namespace zancore {

// A copy of one parameter's description.
struct ParamInfo {
    mpc::ParamKind kind = mpc::ParamKind::Float;
    std::string id;
    std::string name;
    std::string unit;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    bool logScale = false;
    int32_t decimals = 2;
    bool automatable = true;
    std::vector<std::string> choices;
};

// One MIDI event of a block, byte for byte an mpc::MidiEvent.
struct MidiMsg {
    int32_t frameOffset = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t length = 3;  // 2 for program change and channel pressure
};

static_assert(sizeof(MidiMsg) == 8, "MidiMsg is exactly 8 bytes");

// Indices from outside are checked by setPlain, programName and setProgram; the
// read and conversion operations expect an index below numParams().
class Core {
public:
    virtual ~Core() = default;
    // Stores the rate and block size; the next reset prepares the instrument.
    virtual void prepare(double sampleRate, int maxBlockSize) = 0;
    virtual void reset() = 0;
    // Audio thread. A negative frame or event count renders nothing.
    virtual void process(float* left, float* right, int numFrames, const MidiMsg* events, int numEvents,
                         double sampleRate) = 0;
    virtual int numParams() const = 0;
    virtual ParamInfo paramInfo(int index) const = 0;
    virtual float getPlain(int index) const = 0;
    virtual void setPlain(int index, float plain) = 0;
    virtual float toPlain(int index, float normalised) const = 0;
    virtual float toNormalised(int index, float plain) const = 0;
    virtual std::string formatPlain(int index, float plain) const = 0;
    virtual int numPrograms() const = 0;
    virtual std::string programName(int index) const = 0;
    virtual void setProgram(int index) = 0;
    virtual void saveExtra(std::vector<uint8_t>& data) = 0;
    virtual void loadExtra(const uint8_t* data, size_t size) = 0;
    virtual std::string dataFolder() const = 0;
    virtual void reloadSamples() = 0;
    virtual std::vector<std::string> sampleNames() const = 0;

    // Main thread, before any audio or MIDI thread exists: makes the data
    // folder, installs the factory samples when it holds no WAV file, points
    // the plugin folder at it, then builds the instrument.
    static std::unique_ptr<Core> create();
};

}  // namespace zancore

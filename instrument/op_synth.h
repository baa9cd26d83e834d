#pragma once
// The instrument: eight engines, the effects rack, the tape echo and the macro
// processor behind 156 parameters and 77 factory programs.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrument/engine_settings.h"
#include "instrument/param_table.h"
#include "mpc/mpc_plugin.h"
#include "opengine/dust_engine.h"
#include "opengine/fm_engine.h"
#include "opengine/fx_chain.h"
#include "opengine/macro_fx.h"
#include "opengine/orbit_engine.h"
#include "opengine/pluck_engine.h"
#include "opengine/pulse_engine.h"
#include "opengine/sample_bank.h"
#include "opengine/sampler_engine.h"
#include "opengine/sub_engine.h"
#include "opengine/tape_engine.h"
#include "opengine/void_engine.h"

class OPSynth : public mpc::Plugin {
public:
    // One program queued for the program list.
    struct Staged {
        std::string name;           // preset name without the engine tag, as "Fat Bass"
        std::vector<float> values;  // plain values of parameters 0..120
    };
    using MacroQuad = std::array<float, 4>;  // Texture, Space, Motion, Focus

    static constexpr int32_t kEngineCount = 8;
    static constexpr int32_t kPresetRows = 12;       // rows the preset list offers per engine
    static constexpr size_t kProgramNameChars = 24;  // longest program name

    OPSynth();
    ~OPSynth() override;

    void prepare(double sampleRate, int32_t maxBlockSize) override;
    void reset() override;
    void process(mpc::ProcessContext& context) override;

    // Block path
    // Every engine adds n samples into out.
    void render(float* out, int32_t n);
    int32_t currentEngine() const;  // the "engine" parameter, rounded
    // Releases one engine's notes and lifts its pedal; 0 and values outside 1..7 mean FM.
    void releaseEngine(int32_t engine);
    void updateBlockSettings();
    void fxParams();
    TapeSettings tapeParams();
    void processTape(mpc::ProcessContext& context);
    void macroParams();
    // Mono stack and held keys forgotten; the note map stays.
    void clearHeldKeys();

    // Program builders: a full set of program values from the engine's own
    // arguments (plain units, choices as index); every other group at its defaults.
    static std::vector<float> fm(float volume, float velsens, float bend, float ratio, float depth,
                                 float feedback, float decay, float release);
    static std::vector<float> pluck(float volume, float velsens, float bend, float bright,
                                    float decay, float pos, float pick, float release);
    static std::vector<float> sub(float volume, float velsens, float bend, float wave, float detune,
                                  float mix, float subLevel, float cutoff, float reso, float envAmt,
                                  float keyTrack, float attack, float decay, float sustain,
                                  float release);
    static std::vector<float> sampler(float volume, float velsens, float bend, float sample,
                                      float start, float end, float mode, float reverse,
                                      float keyMode, float root, float tune, float attack,
                                      float release, float cutoff, float reso);
    static std::vector<float> dust(float volume, float velsens, float bend, float wave, float bits,
                                   float rate, float crackle, float wobble, float tone,
                                   float attack, float release);
    static std::vector<float> voidpad(float volume, float velsens, float bend, float spread,
                                      float air, float shimmer, float tone, float move, float rate,
                                      float attack, float release);
    static std::vector<float> pulse(float volume, float velsens, float bend, float width, float pwm,
                                    float pwmRate, float detune, float subLevel, float cutoff,
                                    float reso, float envAmt, float attack, float decay,
                                    float sustain, float release);
    static std::vector<float> orbit(float volume, float velsens, float bend, float partials,
                                    float bright, float stretch, float spread, float depth,
                                    float rate, float attack, float release);

    // Each appends the table defaults of one parameter group.
    static void appendFmDefaults(std::vector<float>& v);       // 4..8
    static void appendPluckDefaults(std::vector<float>& v);    // 9..13
    static void appendSubDefaults(std::vector<float>& v);      // 14..25
    static void appendTapeDefaults(std::vector<float>& v);     // 26..32
    static void appendSamplerDefaults(std::vector<float>& v);  // 33..44
    static void appendMacroDefaults(std::vector<float>& v);    // 45..48
    static void appendDustDefaults(std::vector<float>& v);     // 49..56
    static void appendVoidDefaults(std::vector<float>& v);     // 57..64
    static void appendFxDefaults(std::vector<float>& v);       // 65..94
    static void appendPulseDefaults(std::vector<float>& v);    // 95..106
    static void appendOrbitDefaults(std::vector<float>& v);    // 107..114
    static void appendDelayDefaults(std::vector<float>& v);    // 115..120

    // Queues a program under its preset name.
    void stage(const char* name, std::vector<float> values);
    // Turns the queue into the program list, grouped by engine in sidebar order.
    void flushPrograms();

    // EngineIndex shown at each position of the editor's engine sidebar.
    static constexpr int32_t kSidebarEngine[kEngineCount] = {2, 1, 3, 7, 6, 0, 4, 5};

    // Followers, once per block on the audio thread, in this order: each
    // brings the others into line with what changed since the last block.
    void syncEnginePos();
    void followProgramChange();
    void followEngineMacros();
    void syncLogoPads();
    void animateMacros(float seconds);
    void followPreset();
    // Run by reset: the followers start afresh and the row shows the current program.
    void syncPresetRow();
    // After a program is applied: its knob values become the macro bases.
    void factoryPresetLoaded();
    void zeroMacroKnobs();

    // MIDI front end: mono mode, then transposition, velocity curve and the active engine.
    void handleMidi(const mpc::MidiEvent& e);
    void handleMidiCore(const mpc::MidiEvent& e);

    // Macro bases and targets as a block of bytes (main thread).
    void saveExtraState(std::vector<uint8_t>& out) override;
    void loadExtraState(const uint8_t* data, size_t size) override;
    // Main thread: a new bank from the sample folder, published to the sampler.
    void reloadSamples();
    std::vector<std::string> sampleNames() const;

    // MIDI front end
    std::array<int32_t, 128> noteMap{};  // note given to the engine per incoming key; -1: none
    int32_t lastPanic = -1;
    float outGainL = 1.0f;
    float outGainR = 1.0f;
    std::array<uint8_t, 128> keyDown{};
    int32_t keysDown = 0;
    std::array<int32_t, 16> monoStack{};
    int32_t monoCount = 0;
    int32_t monoNote = -1;
    std::array<int32_t, 128> monoVelocity{};

    // Program list bookkeeping, entry p of each vector describes program p.
    std::vector<Staged> staged;
    std::array<int32_t, kEngineCount> engineFirstProgram{};
    std::array<int32_t, kEngineCount> engineProgramCount{};
    std::vector<int32_t> programListIndex;
    std::vector<int32_t> programEngine;
    std::vector<int32_t> programRow;
    std::vector<MacroQuad> programMacros;

    // Preset followers
    int32_t lastPresetRow = 0;
    int32_t rowProgram = -1;
    int32_t lastPrevButton = -1;
    int32_t lastNextButton = -1;

    // Macro amounts at knob 0 and knob 100; written by the audio and the main thread.
    std::array<std::atomic<float>, 4> macroBase{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<std::atomic<float>, 4> macroTarget{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<MacroQuad> programMacroTargets;
    int32_t macroEngine = 0;

    int32_t seenProgram = -1;
    bool programRecheck = false;
    std::atomic<bool> stateRestored{false};  // set by the main thread, cleared by the audio thread

    // Pads and animation
    float padIdle = 1.0f;  // seconds
    float padActivity = 0.0f;
    float noteActivity = 0.0f;
    float animTimer = 0.0f;
    int32_t animPhase = 0;
    std::array<int32_t, 4> animStep{};
    std::array<bool, 4> animOn{};
    bool padsSynced = false;
    std::array<float, 4> lastPadX{};
    std::array<float, 4> lastPadY{};
    std::array<float, 4> lastKnob{};

    int32_t lastSidebarPos = -1;
    int32_t lastSidebarEngine = -1;

    // The engines in EngineIndex order.
    opengine::FmEngine fmEngine;
    opengine::PluckEngine pluckEngine;
    opengine::SubEngine subEngine;
    std::vector<std::unique_ptr<opengine::SampleBank>> sampleBanks;  // newest last
    opengine::SamplerEngine samplerEngine;
    opengine::DustEngine dustEngine;
    opengine::VoidEngine voidEngine;
    opengine::PulseEngine pulseEngine;
    opengine::OrbitEngine orbitEngine;

    opengine::FxChain fxChain;
    opengine::TapeEngine tapeEngine;
    opengine::MacroFx macroFx;

    float gainCurrent = 0.0f;
    float gainTarget = 0.0f;
    float gainCoef = 1.0f;
    int32_t activeEngine = 0;  // EngineIndex of the engine that receives MIDI
    int32_t tapeTailFrames = 0;
    float preparedRate = 44100.0f;
    // The records the engines were last given; none before the first block after a prepare.
    EngineSettings appliedSettings;
    bool settingsApplied = false;
    bool rateRefused = false;  // the last prepare had no usable rate: silent blocks

private:
    void stageFactoryPrograms();
};

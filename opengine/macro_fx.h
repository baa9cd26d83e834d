#pragma once
#include <cstdint>

#include "mpc/dsp/svf.h"
#include "mpc/dsp/wavetable_sine.h"
#include "opengine/comb_allpass.h"
#include "opengine/delay_line.h"
#include "opengine/smoother.h"

namespace opengine {

// How strongly and in which manner each macro acts for one engine.
struct MacroVoicing {
    float texDrive;       // Texture input gain: 1 + 9 T texDrive
    float texBias;        // bias before the saturator: texBias T
    float texCrush;       // crusher strength, hold length and step
    float spaceFbLo;      // comb feedback at Space 0
    float spaceFbHi;      // comb feedback at Space 1
    float spaceDamp;      // comb damping
    float spaceWet;       // wet level: 2.4 S spaceWet
    float motionRate;     // LFO rate: (1.1 M + 0.35) motionRate Hz
    float motionDepth;    // sweep depth: (0.0032 M + 0.0006) motionDepth s
    float motionVibrato;  // vibrato depth: 0.00012 M motionVibrato s
    float motionDelay;    // base delay: motionDelay 9 ms
    float focusOctaves;   // cutoff: 20000 2^(-F focusOctaves) Hz
    float focusReso;      // resonance: focusReso F + 0.05
};
static_assert(sizeof(MacroVoicing) == 13 * sizeof(float));

// One row per engine index. Only the Sampler and Dust rows crush.
inline constexpr MacroVoicing kMacroVoicing[8] = {
    {0.6f, 0.05f, 0.0f, 0.74f, 0.93f, 0.15f, 1.0f, 1.0f, 0.8f, 0.5f, 1.0f, 5.6f, 0.3f},     // FM
    {1.0f, 0.3f, 0.0f, 0.6f, 0.8f, 0.55f, 0.8f, 0.7f, 0.6f, 0.4f, 0.8f, 5.0f, 0.2f},        // Pluck
    {1.6f, 0.1f, 0.0f, 0.55f, 0.75f, 0.65f, 0.7f, 0.5f, 1.3f, 0.3f, 1.0f, 5.6f, 0.6f},      // Sub
    {0.8f, 0.15f, 1.0f, 0.7f, 0.88f, 0.45f, 0.9f, 1.5f, 0.5f, 2.0f, 0.8f, 5.0f, 0.15f},     // Sampler
    {0.7f, 0.25f, 0.6f, 0.72f, 0.9f, 0.75f, 0.9f, 0.4f, 1.5f, 1.5f, 1.2f, 4.5f, 0.2f},      // Dust
    {0.5f, 0.0f, 0.0f, 0.82f, 0.97f, 0.2f, 1.3f, 0.25f, 1.2f, 0.2f, 1.5f, 5.6f, 0.1f},      // Void
    {1.3f, 0.2f, 0.0f, 0.68f, 0.85f, 0.35f, 0.9f, 2.0f, 0.5f, 0.8f, 0.7f, 5.0f, 0.55f},     // Pulse
    {0.7f, 0.0f, 0.0f, 0.74f, 0.92f, 0.25f, 1.0f, 0.9f, 1.4f, 0.3f, 1.1f, 5.6f, 0.45f},     // Orbit
};

// The four performance macros, last in the signal chain: Texture (saturation
// and crusher), Focus (closing low-pass), Motion (modulated stereo delay) and
// Space (reverb). Passes the audio untouched, at no cost, while all rest at 0.
class MacroFx {
public:
    // Order of `amounts`. The smoothers are separate members: use names, not indices.
    enum Macro : int { kTexture = 0, kSpace = 1, kMotion = 2, kFocus = 3 };

    MacroFx();

    void prepare(double sampleRate);
    // Snaps the smoothers to the current amounts, opens Focus, clears every line.
    void reset();
    void clearReverb();
    // Each smoother's target = its amount.
    void setTargets();
    // In place; a null right channel processes the left channel alone.
    void process(float* left, float* right, int frames);

    // Inputs, written by the owner before each process.
    float amounts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t engine = 0;
    const MacroVoicing* voicing = &kMacroVoicing[0];

    Smoother texture, focus, motion, space;
    int32_t countdown = 0;

    // Texture
    float texGain = 1.0f, texNormaliser = 1.0f, texBias = 0.0f, texSatBias = 0.0f, texWet = 0.0f;
    float crushAmount = 0.0f, crushStep = 0.0001f;
    int32_t holdLength = 1, holdCounter = 0;
    float heldL = 0.0f, heldR = 0.0f;

    // Focus
    mpc::dsp::SVF focusL, focusR;

    // Motion
    mpc::dsp::WavetableSine sweep, vibrato;
    DelayLine motionLineL, motionLineR;
    uint32_t motionWrite = 0;
    float sweepDepth = 0.0f, vibratoDepth = 0.0f, motionBase = 0.0f, motionWet = 0.0f;

    // Space
    CombAllpass spaceNetwork;
    float spaceFeedback = 0.0f, spaceWet = 0.0f, spaceDry = 1.0f;

    bool bypassCleared = true;
    float sampleRate = 44100.0f;

private:
    // What each stage's settings were last worked out from (refresh skips
    // the work while they stay the same); invalid after prepare and reset.
    struct Refreshed {
        bool valid = false;
        float amount = 0.0f;
        MacroVoicing voicing{};
        const MacroVoicing* row = nullptr;
    };
    Refreshed refreshed_[4];  // texture, focus, motion, space

    static constexpr int kPiece = 64;  // frames per pass; the Space network runs after each

    // What the frames of a piece hand to the Space network.
    struct SpaceQueue {
        float in[kPiece], feedback[kPiece], dry[kPiece], wet[kPiece];
        int32_t at[kPiece];
        int count = 0;
    };

    void clearMotion();
    void refresh(float t, float f, float m, float s);
    void processPiece(float* left, float* right, int n);
    // The stages that `stages` names (bits: texture 1, focus 2, motion 4, space 8)
    // on frames [from, to) of the piece, with the settings of the moment.
    void runStages(float* xL, float* xR, bool stereo, int from, int to, int stages, SpaceQueue& queue);
    void runMotion(float* xL, float* xR, int from, int to);
};

}  // namespace opengine

#pragma once
// The plugin: the instrument behind the kit's host parameters, its audio and
// MIDI entry, its state chunk and its editor.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/plugin_app.h"
#include "desktop/core.h"
#include "desktop/editor_payloads.h"

class Zandrel final : public iplug::IPlugAPP {
public:
    static constexpr int kNumParams = 156;
    static constexpr int kMaxEvents = 512;
    static constexpr size_t kRenderBufferFrames = 8192;

    explicit Zandrel(const iplug::InstanceInfo& info);
    ~Zandrel() override;

    void OnParentWindowResize(int width, int height) override;
    void OnParamChange(int index) override;
    bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
    bool ConstrainEditorResize(int& width, int& height) const override;
    bool SerializeState(iplug::IByteChunk& chunk) const override;
    int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
    void OnIdle() override;
    void OnEditorLoaded() override;
    void ProcessBlock(double** inputs, double** outputs, int numFrames) override;
    void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;
    void OnReset() override;

    // The host parameter's text for a value: the instrument's display text,
    // with the unit unless the parameter is a Choice.
    void DisplayText(int index, double value, std::string& text) const;

    // Loads the editor document into the web view.
    void InitEditor();
    // The info record (tag 2) and the program list (tag 4) to the editor.
    void SendInfo();
    void SendPrograms();

    std::unique_ptr<zancore::Core> mCore;
    std::vector<zancore::MidiMsg> mEvents;
    std::vector<float> mBufferL;
    std::vector<float> mBufferR;
    std::vector<float> mLastSent;  // -1: nothing sent yet
    std::atomic<float> mPeak{0.0f};
    std::atomic<uint64_t> mHeldLo{0};  // notes 0..63
    std::atomic<uint64_t> mHeldHi{0};  // notes 64..127
    std::atomic<int> mPitchBend{8192};
    std::atomic<int> mModWheel{0};
    std::atomic<int> mWindowWidth{0};
    std::atomic<int> mWindowHeight{0};
    int mIdleTicks = 0;
    std::string mLastStats;  // the stats text last sent; empty: send on the next tick

private:
    void MirrorParams();
    std::vector<std::string> ProgramNames() const;
};

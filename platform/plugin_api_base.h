#pragma once
// The plugin as its host API sees it: host notifications, the editor's MIDI
// queues and the main thread's idle timer.
#include <memory>

#include "platform/config.h"
#include "platform/midi_msg.h"
#include "platform/plugin_base.h"
#include "platform/spsc_queue.h"
#include "platform/timer.h"

namespace iplug {

enum EAPI { kAPIVST2 = 0, kAPIVST3, kAPIAU, kAPIAUv3, kAPIAAX, kAPIAPP, kAPIWAM, kAPIWEB };

class IPlugAPIBase : public IPluginBase {
public:
    static constexpr int kIdleTimerMs = 20;

    IPlugAPIBase(const Config& config, EAPI api);
    ~IPlugAPIBase() override;

    EAPI GetAPI() const { return mAPI; }

    // Host notifications; nothing to tell in a host of our own.
    virtual void BeginInformHostOfParamChange(int) {}
    virtual void InformHostOfParamChange(int, double) {}
    virtual void EndInformHostOfParamChange(int) {}
    virtual void InformHostOfPresetChange() {}

    // Main thread, every kIdleTimerMs once the timer runs.
    virtual void OnIdle() {}

    // The timer's tick: the MIDI the audio thread handled goes to the editor
    // (SysEx included, through SendSysexMsgFromDelegate), then OnIdle.
    void OnTimer();
    // Starts the platform's idle timer, when the shell has installed one.
    void StartIdleTimer();
    void StopIdleTimer() { mTimer.reset(); }
    bool IdleTimerRunning() const { return mTimer != nullptr; }
    // Main thread. Out of sight the timer stops, and with it the editor's work;
    // back in sight a tick runs at once, then the timer again.
    void SetEditorVisible(bool visible);

    // From the editor (main thread). An index outside the parameters is ignored.
    void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
    void EndInformHostOfParamChangeFromUI(int paramIdx) override;
    void SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) override;
    // Queued for the audio thread; dropped when the queue is full.
    void SendMidiMsgFromUI(const IMidiMsg& msg) override;

    // Editor notes and wheels: main thread to audio thread.
    SpscQueue<IMidiMsg, 33> mEditorMidi;
    // Device MIDI the audio thread has handled: audio thread to main thread.
    SpscQueue<IMidiMsg, 33> mMidiToEditor;
    SpscQueue<SysExData, 5> mSysExToEditor;

private:
    EAPI mAPI;
    std::unique_ptr<Timer> mTimer;
    bool mEditorHidden = false;
};

}  // namespace iplug

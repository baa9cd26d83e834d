#pragma once
// The plugin base of the standalone application (the application is the host).
// It queues MIDI from the devices for the audio thread, renders one block per
// AppProcess, and resizes the main window when the editor asks.
#include "platform/app_window.h"
#include "platform/config.h"
#include "platform/midi_msg.h"
#include "platform/midi_output.h"
#include "platform/plugin_api_base.h"
#include "platform/plugin_processor.h"
#include "platform/spsc_queue.h"

namespace iplug {

class IPlugAPP : public IPlugAPIBase, public IPlugProcessor {
public:
    IPlugAPP(const InstanceInfo& info, const Config& config);
    ~IPlugAPP() override;

    void SendSysexMsgFromUI(const SysExData& msg) override;
    // Main thread: sizes the main window's client area to width x height,
    // keeping its top-left corner. False when the size is the current one or
    // there is no main window.
    bool EditorResize(int width, int height) override;
    void BeginInformHostOfParamChange(int) override {}
    void InformHostOfParamChange(int, double) override {}
    void EndInformHostOfParamChange(int) override {}
    void InformHostOfPresetChange() override {}
    bool SendMidiMsg(const IMidiMsg& msg) override;
    bool SendSysEx(const ISysEx& msg) override;

    // Audio thread, once per block: the device MIDI (echoed to the editor),
    // the device SysEx (echoed), the editor's MIDI, then ProcessBlock over
    // nFrames. inputs and outputs hold one pointer per channel, or are null.
    void AppProcess(double** inputs, double** outputs, int nFrames);

    // Main thread: where MIDI output goes (null: nowhere). It changes while a
    // stream runs, so only the main thread may send.
    void SetMidiOutput(MidiOutput* output) { mMidiOutput = output; }

    IPlugAPPHost* mHost = nullptr;
    // From the MIDI input thread to the audio thread.
    SpscQueue<IMidiMsg, 33> mDeviceMidi;
    SpscQueue<SysExData, 5> mDeviceSysEx;

private:
    MidiOutput* mMidiOutput = nullptr;
};

// Made by the plugin's own code: the one plugin of the application, owned by the caller.
IPlugAPP* MakePlug(const InstanceInfo& info);

}  // namespace iplug

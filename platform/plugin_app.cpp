/*
 * Runs the plugin in the app host. For each block AppProcess attaches the buffers, then empties
 * the MIDI queues into the processor before the audio is computed. Outgoing messages need both a
 * plugin that declares MIDI output and an mMidiOutput.
 */
#include "platform/plugin_app.h"

namespace iplug {

IPlugAPP::IPlugAPP(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config, kAPIAPP), IPlugProcessor(config), mHost(info.pAppHost) {
    SetChannelConnections(kInput, 0, NInChannels(), true);
    SetChannelConnections(kOutput, 0, NOutChannels(), true);
    SetBlockSize(512);
    StartIdleTimer();
}

IPlugAPP::~IPlugAPP() = default;

void IPlugAPP::AppProcess(double** inputs, double** outputs, int nFrames) {
    SetChannelConnections(kInput, 0, NInChannels(), !IsInstrument());
    SetChannelConnections(kOutput, 0, NOutChannels(), true);
    AttachBuffers(kInput, inputs);
    AttachBuffers(kOutput, outputs);

    IMidiMsg msg;
    while (mDeviceMidi.Pop(msg)) {
        ProcessMidiMsg(msg);
        // Device messages are also passed on for the editor's next timer tick; those from the
        // editor, handled last, are not sent back to it.
        mMidiToEditor.Push(msg);
    }
    SysExData sysex;
    while (mDeviceSysEx.Pop(sysex)) {
        ProcessSysEx(ISysEx{sysex.mOffset, sysex.mData, sysex.mSize});
        mSysExToEditor.Push(sysex);
    }
    while (mEditorMidi.Pop(msg)) ProcessMidiMsg(msg);

    ProcessBuffers(nFrames);
}

bool IPlugAPP::EditorResize(int width, int height) {
    if (width == GetEditorWidth() && height == GetEditorHeight()) return false;
    AppWindow* window = GetAppWindow();
    if (!window) return false;
    WindowRect outer, client;
    if (!window->GetWindowRect(outer) || !window->GetClientRect(client)) return false;
    // The window is set by its outer size, so the frame is added to the wanted client size: outer
    // 816 over client 800 adds 16.
    const int frameWidth = outer.Width() - client.Width();
    const int frameHeight = outer.Height() - client.Height();
    window->SetWindowPos(outer.left, outer.top, width + frameWidth, height + frameHeight);
    // Recorded only once the window was found and measured, so after a failure the same request is
    // tried again.
    SetEditorSize(width, height);
    return true;
}

bool IPlugAPP::SendMidiMsg(const IMidiMsg& msg) {
    if (!DoesMIDIOut() || !mMidiOutput) return false;
    const uint8_t bytes[3] = {msg.mStatus, msg.mData1, msg.mData2};
    return mMidiOutput->SendMessage(bytes, 3);
}

bool IPlugAPP::SendSysEx(const ISysEx& msg) {
    if (!DoesMIDIOut() || !mMidiOutput) return false;
    // An empty message counts as sent but never reaches the output.
    if (msg.mSize <= 0 || !msg.mData) return true;
    return mMidiOutput->SendMessage(msg.mData, msg.mSize);
}

void IPlugAPP::SendSysexMsgFromUI(const SysExData& msg) { SendSysEx(ISysEx{msg.mOffset, msg.mData, msg.mSize}); }

}  // namespace iplug

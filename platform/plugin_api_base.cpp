/*
 * Passes events between the editor and the plugin. Each timer tick empties the two queues bound
 * for the editor and then runs OnIdle, while the editor's MIDI waits in mEditorMidi. Parameter
 * edits use no queue and take effect within the call.
 */
#include "platform/plugin_api_base.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config, EAPI api) : IPluginBase(config), mAPI(api) {}

IPlugAPIBase::~IPlugAPIBase() = default;

void IPlugAPIBase::OnTimer() {
    IMidiMsg msg;
    while (mMidiToEditor.Pop(msg)) SendMidiMsgFromDelegate(msg);
    SysExData sysex;
    while (mSysExToEditor.Pop(sysex)) SendSysexMsgFromDelegate(ISysEx{sysex.mOffset, sysex.mData, sysex.mSize});
    OnIdle();
}

void IPlugAPIBase::StartIdleTimer() {
    mTimer = CreateTimer([this] { OnTimer(); }, kIdleTimerMs);
}

void IPlugAPIBase::SetEditorVisible(bool visible) {
    // The flag holds the opposite of visible, so unequal values mean nothing changes and the timer
    // is not restarted.
    if (visible != mEditorHidden) return;
    mEditorHidden = !visible;
    if (!visible) {
        StopIdleTimer();
        return;
    }
    StartIdleTimer();
    OnTimer();
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
    IParam* param = GetParam(paramIdx);
    if (!param) return;
    param->SetNormalized(normalizedValue);
    // The value is read back from the parameter, so the host gets the stepped and clamped one.
    InformHostOfParamChange(paramIdx, param->GetNormalized());
    OnParamChange(paramIdx);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx) {
    if (GetParam(paramIdx)) BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx) {
    if (GetParam(paramIdx)) EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) {
    OnMessage(msgTag, ctrlTag, dataSize, data);
}

void IPlugAPIBase::SendMidiMsgFromUI(const IMidiMsg& msg) { mEditorMidi.Push(msg); }

}  // namespace iplug

// The preferences dialog of the application's host.
#include "app/IPlugAPP_dialog.h"

#include "app/IPlugAPP_host.h"
#include "platform/audio_backend.h"
#include "platform/rt/rtaudio_backend.h"

namespace iplug {

namespace {
bool deviceInfo(IPlugAPPHost& h, uint32_t id, zplat::AudioDeviceInfo& info) {
    return h.mAudio && h.mAudio->GetDeviceInfo(id, info);
}
}  // namespace

std::vector<PrefsDriver> PrefsDrivers(IPlugAPPHost&) {
    std::vector<PrefsDriver> out;
    for (zplat::AudioDriver d : zplat::CompiledAudioDrivers()) {
        const auto type = static_cast<uint32_t>(d);
        out.push_back({type, zplat::kAudioDriverNames[type]});
    }
    return out;
}

// The text after the library name's first colon, or the whole name.
std::string PrefsDeviceName(IPlugAPPHost& h, uint32_t id) {
    zplat::AudioDeviceInfo info;
    if (!deviceInfo(h, id, info)) return {};
    const auto colon = info.name.find(':');
    return colon == std::string::npos ? info.name : info.name.substr(colon + 1);
}

PrefsDevice PrefsDeviceInfo(IPlugAPPHost& h, uint32_t id) {
    zplat::AudioDeviceInfo info;
    if (!deviceInfo(h, id, info)) return {};
    return {info.inputChannels, info.outputChannels, info.sampleRates};
}

bool PrefsStreamRunning(IPlugAPPHost& h) { return h.mAudio && h.mAudio->IsStreamRunning(); }

bool PrefsMidiClients(IPlugAPPHost& h) { return h.mMidiInClient && h.mMidiOutClient; }

void PrefsSelectMidi(IPlugAPPHost& h, bool output, const std::string& name) {
    h.SelectMIDIDevice(output ? kOutput : kInput, name);
}

intptr_t IPlugAPPHost::PreferencesDlgProc(wnd::Handle dialog, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (!sInstance) return 0;
    return PreferencesDialog<IPlugAPPHost>::Proc(*sInstance, dialog, message, wParam, lParam);
}

}  // namespace iplug

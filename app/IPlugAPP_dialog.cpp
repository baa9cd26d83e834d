// The preferences dialog of the application's host.
#include "app/IPlugAPP_dialog.h"

#include "app/IPlugAPP_host.h"

namespace iplug {

// Each type number also indexes the driver name table, so a type without a name there must not be
// offered.
std::vector<PrefsDriver> PrefsDrivers(IPlugAPPHost&) {
    std::vector<PrefsDriver> out;
    for (uint32_t type : IPlugAPPHost::GetAudioDriverTypes()) out.push_back({type, zplat::kAudioDriverNames[type]});
    return out;
}

std::string PrefsDeviceName(IPlugAPPHost& h, uint32_t id) { return h.GetAudioDeviceName(id); }

// A device the host cannot describe comes back with zero channels and no rates, which leaves the
// dialog's lists for it empty.
PrefsDevice PrefsDeviceInfo(IPlugAPPHost& h, uint32_t id) {
    zplat::AudioDeviceInfo info;
    if (!h.GetAudioDeviceInfo(id, info)) return {};
    return {info.inputChannels, info.outputChannels, info.sampleRates};
}

bool PrefsStreamRunning(IPlugAPPHost& h) { return h.IsAudioStreamRunning(); }

// Asks for the output backend, not the output client, because that client is null while the output
// is "off".
bool PrefsMidiClients(IPlugAPPHost& h) { return h.mMidiInClient && h.mMidiOutputBackend; }

std::string PrefsNoDeviceText(IPlugAPPHost& h) { return h.NoDeviceText(); }

std::string PrefsNoMidiText(IPlugAPPHost& h) { return h.NoMidiText(); }

void PrefsSelectMidi(IPlugAPPHost& h, bool output, const std::string& name) {
    h.SelectMIDIDevice(output ? kOutput : kInput, name);
}

intptr_t IPlugAPPHost::PreferencesDlgProc(wnd::Handle dialog, unsigned message, uintptr_t wParam, intptr_t lParam) {
    // Before Create() has set a host there are no settings to show, so the message counts as
    // unhandled.
    if (!sInstance) return 0;
    return PreferencesDialog<IPlugAPPHost>::Proc(*sInstance, dialog, message, wParam, lParam);
}

}  // namespace iplug

/*
 * Lets the user pick audio and MIDI devices, and keeps the host's mState as the working copy of
 * those choices. Opening the dialog fills the lists from mState and then copies it to mSavedState;
 * after that, Command writes a new choice straight into mState. Audio choices other than the
 * driver wait for Apply or OK, while a MIDI port is opened as soon as it is picked. Cancel puts
 * mSavedState back and reopens the devices if anything differs. List positions carry meaning
 * throughout: they stand for device ids, channel numbers or MIDI channels, so entries must stay in
 * the order they were added.
 */
#pragma once
// The preferences dialog's procedure and the routines that fill its lists,
// written once over any host that offers the members and calls below; the
// application instantiates it for IPlugAPPHost, unit tests for a fake host.
//
// Host members: mState, mSavedState, mRunningState (records with the settings
// fields and ==), mAudioInputDeviceIds, mAudioOutputDeviceIds,
// mMidiInputPortNames, mMidiOutputPortNames; TryToChangeAudioDriverType(),
// ProbeAudioIO(), TryToChangeAudio(), UpdateINI(),
// AudioSettingsInStateAreEqual(a, b), MIDISettingsInStateAreEqual(a, b).
// Free functions found beside the host: PrefsDrivers(host) (driver type and
// name of each offered driver), PrefsDeviceName(host, id) (the host's name of
// a device), PrefsDeviceInfo(host, id), PrefsStreamRunning(host),
// PrefsMidiClients(host), PrefsSelectMidi(host, output, name),
// PrefsNoDeviceText(host) and PrefsNoMidiText(host) (what an empty audio or
// MIDI device list shows instead, greyed).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "app/app_shell.h"
#include "platform/window_layer.h"

namespace iplug {

// The entries must be plain decimal numbers, since they are matched as text against mBufferFrames
// and read back with atoi. A stored size that is not here, such as 300, leaves the list without a
// selection.
inline constexpr const char* kBufferSizeOptions[] = {"32",  "64",   "96",   "128",  "192", "256",
                                                     "512", "1024", "2048", "4096", "8192"};

// What the dialog reads of one audio device.
struct PrefsDevice {
    unsigned inputChannels = 0;
    unsigned outputChannels = 0;
    // Only rates that the input and the output device share are offered, so an empty list on one
    // side leaves no rate to choose.
    std::vector<unsigned> sampleRates;
};

// The type travels as the list entry's data and the name is only shown, so a choice is read back
// without relying on its position.
struct PrefsDriver {
    uint32_t type;
    std::string name;
};

// Has no instances: the state lives in the host and in one static flag, so one dialog can be open
// at a time.
template <class Host>
class PreferencesDialog {
public:
    using Handle = wnd::Handle;

    // Returns 1 for the opening message and 0 for everything else, handled commands included.
    static intptr_t Proc(Host& h, Handle dlg, unsigned msg, uintptr_t wParam, intptr_t) {
        if (msg == wnd::kInitDialog) {
            PopulatePreferencesDialog(h, dlg);
            wnd::Get().EnableControl(dlg, IDC_PREF_OS_AUDIO_SETUP, wnd::Get().HasAudioSetup());
            // Must follow the filling of the lists, which can turn a vanished MIDI port into "off"
            // in mState. Copied earlier, that correction would look like a user's change on
            // Cancel.
            h.mSavedState = h.mState;
            // The flag is static and would otherwise carry over from the previous time the dialog
            // was open.
            sAudioTouched = false;
            return 1;
        }
        if (msg != wnd::kCommand) return 0;
        Command(h, dlg, wnd::LowWord(wParam), wnd::HighWord(wParam));
        return 0;
    }

    static void PopulatePreferencesDialog(Host& h, Handle dlg) {
        auto& w = wnd::Get();
        w.ListReset(dlg, IDC_PREF_DRIVER);
        // Stays -1, no selection, when the stored driver type is not among those offered.
        int sel = -1;
        for (const PrefsDriver& d : PrefsDrivers(h)) {
            const int i = w.ListAdd(dlg, IDC_PREF_DRIVER, d.name);
            w.ListSetData(dlg, IDC_PREF_DRIVER, i, d.type);
            if (d.type == h.mState.mDriverType) sel = i;
        }
        w.ListSetSel(dlg, IDC_PREF_DRIVER, sel);
        PopulateAudioDialogs(h, dlg);
        PopulateMidiDialogs(h, dlg);
    }

    // Also run after a driver change. The buffer sizes are the same for all devices, so they are
    // filled here and not again on each device change.
    static void PopulateAudioDialogs(Host& h, Handle dlg) {
        auto& w = wnd::Get();
        PopulateDriverSpecificControls(h, dlg);
        w.ListReset(dlg, IDC_PREF_BUFFER_SIZE);
        for (const char* t : kBufferSizeOptions) w.ListAdd(dlg, IDC_PREF_BUFFER_SIZE, t);
        selectText(dlg, IDC_PREF_BUFFER_SIZE, number(static_cast<int>(h.mState.mBufferFrames)));
    }

    // The index that fillDevices returns for a list is used directly on the matching id vector, so
    // both must have the same order.
    static void PopulateDriverSpecificControls(Host& h, Handle dlg) {
        const int in = fillDevices(h, dlg, IDC_PREF_AUDIO_IN_DEVICE, h.mAudioInputDeviceIds, h.mState.mAudioInputDevice);
        const int out =
            fillDevices(h, dlg, IDC_PREF_AUDIO_OUT_DEVICE, h.mAudioOutputDeviceIds, h.mState.mAudioOutputDevice);
        // A side without a device keeps these empty defaults, so the rate list below is still
        // rebuilt and loses the rates of an earlier device.
        PrefsDevice inInfo, outInfo;
        if (in >= 0) {
            inInfo = PrefsDeviceInfo(h, h.mAudioInputDeviceIds[in]);
            PopulateAudioInputList(h, dlg, inInfo);
        }
        if (out >= 0) {
            outInfo = PrefsDeviceInfo(h, h.mAudioOutputDeviceIds[out]);
            PopulateAudioOutputList(h, dlg, outInfo);
        }
        PopulateSampleRateList(h, dlg, inInfo, outInfo);
    }

    static void PopulateAudioInputList(Host& h, Handle dlg, const PrefsDevice& device) {
        fillChannels(dlg, IDC_PREF_IN_CHAN_L, IDC_PREF_IN_CHAN_R, device.inputChannels, h.mState.mInputChannelLeft,
                     h.mState.mInputChannelRight);
    }

    static void PopulateAudioOutputList(Host& h, Handle dlg, const PrefsDevice& device) {
        fillChannels(dlg, IDC_PREF_OUT_CHAN_L, IDC_PREF_OUT_CHAN_R, device.outputChannels, h.mState.mOutputChannelLeft,
                     h.mState.mOutputChannelRight);
    }

    // Offers the rates both devices support, in the input device's order. With 44100, 48000 and
    // 96000 on the input and 44100 and 48000 on the output, the list shows 44100 and 48000.
    static void PopulateSampleRateList(Host& h, Handle dlg, const PrefsDevice& in, const PrefsDevice& out) {
        auto& w = wnd::Get();
        w.ListReset(dlg, IDC_PREF_SAMPLE_RATE);
        for (unsigned rate : in.sampleRates) {
            for (unsigned other : out.sampleRates) {
                if (other != rate) continue;
                const int i = w.ListAdd(dlg, IDC_PREF_SAMPLE_RATE, number(static_cast<int>(rate)));
                // Command reads the rate from this data, not from the text.
                w.ListSetData(dlg, IDC_PREF_SAMPLE_RATE, i, rate);
            }
        }
        // If the current rate is not shared by both devices, nothing is selected and mSampleRateHz
        // keeps its value.
        selectText(dlg, IDC_PREF_SAMPLE_RATE, number(static_cast<int>(h.mState.mSampleRateHz)));
    }

    // Returns false without MIDI clients: both port lists then show the reason, and the channel
    // lists are not filled.
    static bool PopulateMidiDialogs(Host& h, Handle dlg) {
        if (!PrefsMidiClients(h)) {
            for (int id : {IDC_PREF_MIDI_IN_DEVICE, IDC_PREF_MIDI_OUT_DEVICE}) showNone(dlg, id, PrefsNoMidiText(h));
            return false;
        }
        fillMidiPorts(h, dlg, IDC_PREF_MIDI_IN_DEVICE, h.mMidiInputPortNames, h.mState.mMidiInputDevice);
        fillMidiPorts(h, dlg, IDC_PREF_MIDI_OUT_DEVICE, h.mMidiOutputPortNames, h.mState.mMidiOutputDevice);
        auto& w = wnd::Get();
        // "all" takes index 0, so channel 10 sits at index 10 and the stored channel number serves
        // as the selection without conversion.
        for (int id : {IDC_PREF_MIDI_IN_CHAN, IDC_PREF_MIDI_OUT_CHAN}) {
            w.ListReset(dlg, id);
            w.ListAdd(dlg, id, "all");
            for (int c = 1; c <= 16; ++c) w.ListAdd(dlg, id, number(c));
        }
        w.ListSetSel(dlg, IDC_PREF_MIDI_IN_CHAN, static_cast<int>(h.mState.mMidiInputChannel));
        w.ListSetSel(dlg, IDC_PREF_MIDI_OUT_CHAN, static_cast<int>(h.mState.mMidiOutputChannel));
        return true;
    }

private:
    // Apply or a driver change in this dialog: the stream may differ from
    // the settings even when Cancel finds them unchanged.
    static inline bool sAudioTouched = false;

    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 bytes are
    // enough.
    static std::string number(int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%i", v);
        return buf;
    }

    // Selects the first entry whose text matches exactly, or passes -1 when none does.
    static void selectText(Handle dlg, int id, const std::string& text) {
        auto& w = wnd::Get();
        const int n = w.ListCount(dlg, id);
        int sel = -1;
        for (int i = 0; i < n && sel < 0; ++i)
            if (w.ListText(dlg, id, i) == text) sel = i;
        w.ListSetSel(dlg, id, sel);
    }

    // An empty list: one greyed entry that says why.
    static void showNone(Handle dlg, int id, const std::string& why) {
        auto& w = wnd::Get();
        w.ListReset(dlg, id);
        // The inner call adds the entry and returns its index, which is then selected.
        w.ListSetSel(dlg, id, w.ListAdd(dlg, id, why));
        w.EnableControl(dlg, id, false);
    }

    // Fills a device list; returns the selected entry (-1: the list is empty).
    static int fillDevices(Host& h, Handle dlg, int id, const std::vector<uint32_t>& ids, const std::string& stored) {
        auto& w = wnd::Get();
        if (ids.empty()) {
            showNone(dlg, id, PrefsNoDeviceText(h));
            return -1;
        }
        w.ListReset(dlg, id);
        // Undoes the greying of showNone, since a driver change can turn an empty list into a
        // filled one.
        w.EnableControl(dlg, id, true);
        int sel = -1;
        for (uint32_t device : ids) {
            const std::string name = PrefsDeviceName(h, device);
            const int i = w.ListAdd(dlg, id, name);
            if (name == stored) sel = i;
        }
        // An unknown stored name falls back to the first device, so a filled list never returns -1
        // and callers can index the ids with the result.
        if (sel < 0) sel = 0;
        w.ListSetSel(dlg, id, sel);
        return sel;
    }

    // Channels are numbered from 1 and list entries from 0, hence the - 1 below. The left list
    // leaves out the last channel because the right one has to follow it: with four channels, left
    // offers 1 to 3 and right 1 to 4, and the pair 3/4 selects indexes 2 and 3. A mono device gets
    // an empty left list.
    static void fillChannels(Handle dlg, int leftId, int rightId, unsigned count, uint32_t left, uint32_t right) {
        auto& w = wnd::Get();
        w.ListReset(dlg, leftId);
        w.ListReset(dlg, rightId);
        for (unsigned c = 1; c <= count; ++c) {
            if (c < count) w.ListAdd(dlg, leftId, number(static_cast<int>(c)));
            w.ListAdd(dlg, rightId, number(static_cast<int>(c)));
        }
        w.ListSetSel(dlg, leftId, static_cast<int>(left) - 1);
        w.ListSetSel(dlg, rightId, static_cast<int>(right) - 1);
    }

    // The stored name is a reference into mState and is changed here when no port has it. Case is
    // ignored, and the first match wins.
    static void fillMidiPorts(Host& h, Handle dlg, int id, const std::vector<std::string>& names, std::string& stored) {
        auto& w = wnd::Get();
        w.ListReset(dlg, id);
        int sel = -1;
        for (const std::string& n : names) {
            const int i = w.ListAdd(dlg, id, n);
            if (sel < 0 && strcasecmp(n.c_str(), stored.c_str()) == 0) sel = i;
        }
        // The port has gone since the choice was stored: the setting becomes "off" and is saved at
        // once. Index 0 is right because ProbeMidiIO puts "off" first.
        if (sel < 0) {
            stored = "off";
            h.UpdateINI();
            sel = 0;
        }
        w.ListSetSel(dlg, id, sel);
    }

    // The left channel picks the pair; the right list always shows left + 1.
    static void channelCommand(Handle dlg, int leftId, int rightId, bool left, unsigned code, uint32_t& l,
                               uint32_t& r) {
        auto& w = wnd::Get();
        if (left) {
            if (code != wnd::kSelChange) return;
            // Picking the third left entry gives sel 2, so l becomes 3, r becomes 4, and the right
            // list moves to index 3.
            const int sel = w.ListSel(dlg, leftId);
            l = static_cast<uint32_t>(sel + 1);
            r = static_cast<uint32_t>(sel + 2);
            w.ListSetSel(dlg, rightId, static_cast<int>(r) - 1);
            return;
        }
        // A pick in the right list is undone by selecting the stored channel again, so reading the
        // list back on the next line yields the same r.
        if (code == wnd::kSelChange) w.ListSetSel(dlg, rightId, static_cast<int>(r) - 1);
        r = static_cast<uint32_t>(w.ListSel(dlg, rightId) + 1);
    }

    // Lists also send codes other than a changed selection, so most cases act only when changed is
    // true. s refers to the host's own state, so each assignment takes effect there immediately.
    static void Command(Host& h, Handle dlg, unsigned id, unsigned code) {
        auto& w = wnd::Get();
        auto& s = h.mState;
        const bool changed = code == wnd::kSelChange;
        const auto selText = [&](int list) { return w.ListText(dlg, list, w.ListSel(dlg, list)); };
        switch (static_cast<int>(id)) {
            case wnd::kIdOk:
                // A running stream that already has exactly these settings is left playing without
                // a break. The comparison covers the whole record, so a new MIDI choice alone also
                // leads to the call.
                if (!PrefsStreamRunning(h) || !(s == h.mRunningState)) h.TryToChangeAudio();
                w.EndDialog(dlg, wnd::kIdOk);
                break;
            case IDC_PREF_APPLY:
                // mSavedState is left as it is, so Cancel after Apply still goes back to the
                // settings from when the dialog opened.
                sAudioTouched = true;
                h.TryToChangeAudio();
                break;
            case wnd::kIdCancel:
                w.EndDialog(dlg, wnd::kIdCancel);
                if (!Host::AudioSettingsInStateAreEqual(s, h.mSavedState) ||
                    !Host::MIDISettingsInStateAreEqual(s, h.mSavedState)) {
                    // The order matters: the driver comes first, then its device lists, and only
                    // then the stream that uses them. The MIDI ports are selected again because
                    // picking one had already switched it.
                    s = h.mSavedState;
                    h.TryToChangeAudioDriverType();
                    h.ProbeAudioIO();
                    h.TryToChangeAudio();
                    PrefsSelectMidi(h, false, s.mMidiInputDevice);
                    PrefsSelectMidi(h, true, s.mMidiOutputDevice);
                } else if (sAudioTouched &&
                           (!PrefsStreamRunning(h) || !Host::AudioSettingsInStateAreEqual(s, h.mRunningState))) {
                    // Nothing changed after all, but the stream was: as it was before.
                    h.TryToChangeAudio();
                }
                break;
            case IDC_PREF_DRIVER: {
                const int sel = w.ListSel(dlg, IDC_PREF_DRIVER);
                if (!changed || sel < 0) break;
                const auto type = static_cast<uint32_t>(w.ListData(dlg, IDC_PREF_DRIVER, sel));
                // Picking the current driver again must not replace the device names and output
                // channels with defaults.
                if (type == s.mDriverType) break;
                s.mDriverType = type;
                sAudioTouched = true;
                h.TryToChangeAudioDriverType();
                // From here the id lists belong to the new driver. Device names of the old one
                // mean nothing to it, so the first device of each list is taken; an empty list
                // leaves the stored name alone.
                h.ProbeAudioIO();
                if (!h.mAudioInputDeviceIds.empty())
                    s.mAudioInputDevice = PrefsDeviceName(h, h.mAudioInputDeviceIds.front());
                if (!h.mAudioOutputDeviceIds.empty())
                    s.mAudioOutputDevice = PrefsDeviceName(h, h.mAudioOutputDeviceIds.front());
                s.mOutputChannelLeft = 1;
                s.mOutputChannelRight = 2;
                PopulateAudioDialogs(h, dlg);
                break;
            }
            case IDC_PREF_AUDIO_IN_DEVICE:
            case IDC_PREF_AUDIO_OUT_DEVICE: {
                if (!changed) break;
                // The chosen side starts again at channels 1 and 2, since the new device may not
                // have the pair used before.
                const bool in = id == IDC_PREF_AUDIO_IN_DEVICE;
                (in ? s.mAudioInputDevice : s.mAudioOutputDevice) = selText(static_cast<int>(id));
                (in ? s.mInputChannelLeft : s.mOutputChannelLeft) = 1;
                (in ? s.mInputChannelRight : s.mOutputChannelRight) = 2;
                // Both sides are refilled because the shared sample rates depend on the two
                // devices together.
                PopulateDriverSpecificControls(h, dlg);
                break;
            }
            case IDC_PREF_BUFFER_SIZE:
                if (changed) s.mBufferFrames = static_cast<uint32_t>(std::atoi(selText(IDC_PREF_BUFFER_SIZE).c_str()));
                break;
            case IDC_PREF_SAMPLE_RATE:
                if (changed)
                    s.mSampleRateHz = static_cast<uint32_t>(
                        w.ListData(dlg, IDC_PREF_SAMPLE_RATE, w.ListSel(dlg, IDC_PREF_SAMPLE_RATE)));
                break;
            case IDC_PREF_IN_CHAN_L:
            case IDC_PREF_IN_CHAN_R:
                channelCommand(dlg, IDC_PREF_IN_CHAN_L, IDC_PREF_IN_CHAN_R, id == IDC_PREF_IN_CHAN_L, code,
                               s.mInputChannelLeft, s.mInputChannelRight);
                break;
            case IDC_PREF_OUT_CHAN_L:
            case IDC_PREF_OUT_CHAN_R:
                channelCommand(dlg, IDC_PREF_OUT_CHAN_L, IDC_PREF_OUT_CHAN_R, id == IDC_PREF_OUT_CHAN_L, code,
                               s.mOutputChannelLeft, s.mOutputChannelRight);
                break;
            case IDC_PREF_MIDI_IN_DEVICE:
            case IDC_PREF_MIDI_OUT_DEVICE: {
                if (!changed) break;
                const bool out = id == IDC_PREF_MIDI_OUT_DEVICE;
                std::string& name = out ? s.mMidiOutputDevice : s.mMidiInputDevice;
                name = selText(static_cast<int>(id));
                // Opens the port without waiting for Apply. If the host no longer finds it, the
                // host sets this same field to "off".
                PrefsSelectMidi(h, out, name);
                break;
            }
            case IDC_PREF_MIDI_IN_CHAN:
                // The index is the channel itself, with 0 for "all".
                if (changed) s.mMidiInputChannel = static_cast<uint32_t>(w.ListSel(dlg, IDC_PREF_MIDI_IN_CHAN));
                break;
            case IDC_PREF_MIDI_OUT_CHAN:
                if (changed) s.mMidiOutputChannel = static_cast<uint32_t>(w.ListSel(dlg, IDC_PREF_MIDI_OUT_CHAN));
                break;
            case IDC_PREF_OS_AUDIO_SETUP:
                if (code == wnd::kButtonClicked) w.OpenAudioSetup();
                break;
            default:
                break;
        }
    }
};

}  // namespace iplug

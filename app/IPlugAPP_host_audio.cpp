// Stand-ins for the audio half of the host until it lands: no audio object
// is ever made, so there is no stream to open or close.
#include "app/IPlugAPP_host.h"

namespace iplug {

bool IPlugAPPHost::TryToChangeAudioDriverType() { return mNoIO || !mScreenshotPath.empty(); }

void IPlugAPPHost::ProbeAudioIO() {
    mAudioInputDeviceIds.clear();
    mAudioOutputDeviceIds.clear();
}

bool IPlugAPPHost::TryToChangeAudio() { return mNoIO || !mScreenshotPath.empty(); }

void IPlugAPPHost::CloseAudio() {}

}  // namespace iplug

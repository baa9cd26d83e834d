#pragma once
// The audio device service over RtAudio 5.2.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_backend.h"

namespace zplat {

// The driver types this RtAudio was built with, in index order.
std::vector<AudioDriver> CompiledAudioDrivers();

// Null when the driver was not built in or the library refused (reported
// through `onError`). `onError` receives every later error of every backend.
// Streams show as `clientName` on the server (JACK's client, PulseAudio's
// application); on ALSA and PulseAudio their thread runs at real-time
// priority where the system grants it.
std::unique_ptr<AudioBackend> MakeRtAudioBackend(AudioDriver driver, AudioErrorFn onError,
                                                 const std::string& clientName);

}  // namespace zplat

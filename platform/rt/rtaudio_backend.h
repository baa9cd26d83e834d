#pragma once
// The audio device service over RtAudio 5.2.
#include <memory>
#include <vector>

#include "platform/audio_backend.h"

namespace zplat {

// The driver types this RtAudio was built with, in index order.
std::vector<AudioDriver> CompiledAudioDrivers();

// Null when the driver was not built in or the library refused (reported
// through `onError`). `onError` receives every later error of every backend.
std::unique_ptr<AudioBackend> MakeRtAudioBackend(AudioDriver driver, AudioErrorFn onError);

}  // namespace zplat

// Placeholders until the block path lands; delete each when its real code arrives.
#include <cmath>

#include "instrument/op_synth.h"

int32_t OPSynth::currentEngine() const { return static_cast<int32_t>(std::lround(get(param::kEngine))); }

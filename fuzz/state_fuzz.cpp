// libFuzzer target: any byte block handed to the plugin as its state must load
// or be refused without a crash, and leave every value finite and within 0..1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "desktop/zandrel.h"
#include "tests/support/temp_home.h"

namespace {

Zandrel* gPlug = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeTempHome();  // left behind: the process may end anywhere
    gPlug = new Zandrel(iplug::InstanceInfo{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    iplug::IByteChunk chunk;
    chunk.PutBytes(data, static_cast<int>(size));
    const int pos = gPlug->UnserializeState(chunk, 0);
    if (pos != -1 && (pos < 1248 || pos > chunk.Size())) __builtin_trap();
    for (int i = 0; i < gPlug->NParams(); ++i) {
        const double v = gPlug->GetParam(i)->Value();
        if (!(v >= 0.0 && v <= 1.0)) __builtin_trap();
        if (!std::isfinite(gPlug->mCore->getPlain(i))) __builtin_trap();
    }
    iplug::IByteChunk again;
    if (!gPlug->SerializeState(again) || again.Size() != 1288) __builtin_trap();
    return 0;
}

// libFuzzer target: any text posted by the editor page must be dispatched or
// rejected, never crash, throw or hand the sink an out-of-range value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/editor_protocol.h"

namespace {

struct CheckingSink : iplug::EditorMessageSink {
    void setParameterFromEditor(int, double v) override {
        if (!std::isfinite(v)) __builtin_trap();
    }
    void beginGestureFromEditor(int) override {}
    void endGestureFromEditor(int) override {}
    void messageFromEditor(int, int, const std::vector<uint8_t>&) override {}
    void midiFromEditor(uint8_t, uint8_t, uint8_t) override {}
    void keyFromEditor(const iplug::EditorKey&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckingSink sink;
    iplug::dispatchEditorMessage(std::string_view(reinterpret_cast<const char*>(data), size), sink);
    return 0;
}

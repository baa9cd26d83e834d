/*
 * Holds the process's layer pointer without owning it; Get aborts when none is set, so Set comes
 * first.
 */
#include "platform/window_layer.h"

#include <cstdio>
#include <cstdlib>

namespace wnd {

namespace {
Layer* gLayer = nullptr;
}

Layer& Get() {
    if (!gLayer) {
        std::fputs("window layer: none installed\n", stderr);
        std::abort();
    }
    return *gLayer;
}

void Set(Layer* layer) { gLayer = layer; }

}  // namespace wnd

#include "instrument/op_synth.h"

#include <algorithm>
#include <cstring>

OPSynth::OPSynth() {
    noteMap.fill(-1);

    std::array<std::string, kSampleChoiceCount> sampleNames;
    sampleNames.fill("-");
    for (const mpc::Param& p : buildParamTable(sampleNames)) addParam(p);
    if (paramCount() != param::kCount)
        mpc::log("OPSynth: parameter count mismatch (%d vs %d)", paramCount(), param::kCount);

    stageFactoryPrograms();
    flushPrograms();
    if (!programs.empty()) applyProgram(0);
}

OPSynth::~OPSynth() = default;

void OPSynth::process(mpc::ProcessContext& context) {
    // Silence until the block path is in place.
    for (int32_t c = 0; c < context.numOutputs; ++c)
        std::fill_n(context.outputs[c], std::max(context.numFrames, 0), 0.0f);
}

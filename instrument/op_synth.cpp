/*
 * Builds the instrument in dependency order: the sample bank, the parameter table that needs its
 * slot names, then the programs, of which the first is applied.
 */
#include "instrument/op_synth.h"

OPSynth::OPSynth() {
    noteMap.fill(-1);

    sampleBanks.push_back(std::make_unique<opengine::SampleBank>());
    opengine::SampleBank& bank = *sampleBanks.back();
    bank.load(mpc::contentPath("Samples"));
    // Stored after load, so a reader that acquires the pointer sees a filled bank.
    samplerEngine.bank.store(&bank, std::memory_order_release);

    for (const mpc::Param& p : buildParamTable(sampleSlotNames(bank))) addParam(p);
    if (paramCount() != param::kCount)
        mpc::log("OPSynth: parameter count mismatch (%d vs %d)", paramCount(), param::kCount);

    stageFactoryPrograms();
    flushPrograms();
    if (!programs.empty()) applyProgram(0);
}

OPSynth::~OPSynth() = default;

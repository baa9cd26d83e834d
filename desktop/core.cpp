/*
 * Adapts the instrument to the Core interface, so that desktop code handles plain values,
 * ParamInfo copies and MidiMsg arrays instead of the framework's own types. create() prepares the
 * data folder, then builds one OPSynth that the adapter reaches through two pointers. prepare()
 * only notes the settings, reset() applies them, and process() expects both to have run. Parameter
 * values are stored normalised in the plugin and converted on the way in.
 */
#include "desktop/core.h"

#include "desktop/data_folder.h"
#include "desktop/factory_install.h"
#include "instrument/op_synth.h"
#include "mpc/mpc_plugin.h"

namespace zancore {

namespace {

// Compares sizes only. process() copies field by field, so it does not depend on the two layouts
// matching.
static_assert(sizeof(MidiMsg) == sizeof(mpc::MidiEvent));

// Room for the plugin's 512 events a block, so the audio thread never grows it.
constexpr size_t kReservedEvents = 512;

class CoreImpl final : public Core {
public:
    void prepare(double sampleRate, int maxBlockSize) override {
        plugin->sampleRate = sampleRate;
        plugin->maxBlockSize = maxBlockSize;
        plugin->prepared = false;
    }

    // Prepares the plugin once after each prepare() call; further resets skip that step and only
    // reset. A new rate or block size therefore takes effect here, not in prepare().
    void reset() override {
        if (!plugin->prepared) {
            plugin->prepare(plugin->sampleRate, plugin->maxBlockSize);
            plugin->prepared = true;
        }
        plugin->reset();
    }

    void process(float* left, float* right, int numFrames, const MidiMsg* in, int numEvents,
                 double sampleRate) override {
        // A negative count would become a huge size_t below. The output buffers are left as they
        // were.
        if (numFrames < 0 || numEvents < 0) return;
        const size_t n = static_cast<size_t>(numEvents);
        // Grows but never shrinks, so entries past n may be left from an earlier block;
        // numMidiEvents keeps the plugin from reading them. Up to the 512 reserved in create(),
        // the resize allocates nothing.
        if (n > events.size()) events.resize(n);
        for (size_t i = 0; i < n; ++i) {
            mpc::MidiEvent& e = events[i];
            e.frameOffset = in[i].frameOffset;
            e.status = in[i].status;
            e.data1 = in[i].data1;
            e.data2 = in[i].data2;
            e.length = in[i].length;
        }
        float* outputs[2] = {left, right};
        mpc::ProcessContext context;
        context.outputs = outputs;
        context.numOutputs = 2;
        context.numFrames = numFrames;
        context.midiEvents = events.data();
        context.numMidiEvents = numEvents;
        context.sampleRate = sampleRate;
        plugin->process(context);
    }

    int numParams() const override { return plugin->paramCount(); }

    ParamInfo paramInfo(int index) const override {
        // The values are matched to ParamInfo by position, so a field added or moved there must be
        // added or moved here too.
        const mpc::Param& p = param(index);
        return {p.kind,     p.id,   p.name,     p.unit,        p.minValue,  p.maxValue,
                p.defaultValue, p.skew, p.logScale, p.decimals, p.automatable, p.choices};
    }

    float getPlain(int index) const override { return plugin->get(index); }

    void setPlain(int index, float plain) override {
        if (index < 0 || index >= numParams()) return;
        plugin->setNormalised(index, param(index).toNormalised(plain));
    }

    float toPlain(int index, float normalised) const override { return param(index).toPlain(normalised); }
    float toNormalised(int index, float plain) const override { return param(index).toNormalised(plain); }
    std::string formatPlain(int index, float plain) const override { return param(index).display(plain); }

    // An empty program list is presented as one program, which programName() calls "Default" for
    // any index.
    int numPrograms() const override {
        return plugin->programs.empty() ? 1 : static_cast<int>(plugin->programs.size());
    }

    std::string programName(int index) const override {
        if (plugin->programs.empty()) return "Default";
        if (index < 0 || index >= static_cast<int>(plugin->programs.size())) return {};
        return plugin->programs[static_cast<size_t>(index)].name;
    }

    // The values first, then the number (release): a block that sees the new
    // number also sees its values.
    void setProgram(int index) override { plugin->applyProgram(index); }

    void saveExtra(std::vector<uint8_t>& data) override { plugin->saveExtraState(data); }
    void loadExtra(const uint8_t* data, size_t size) override { plugin->loadExtraState(data, size); }
    std::string dataFolder() const override { return dataFolderPath; }
    void reloadSamples() override { synth->reloadSamples(); }
    std::vector<std::string> sampleNames() const override { return synth->sampleNames(); }

    const mpc::Param& param(int index) const { return plugin->params[static_cast<size_t>(index)]; }

    // Points at the same object that plugin owns, and serves the calls that need the OPSynth type.
    // It must not be deleted.
    OPSynth* synth = nullptr;
    std::unique_ptr<mpc::Plugin> plugin;
    std::vector<mpc::MidiEvent> events;
    std::string dataFolderPath;
};

}  // namespace

// The order matters: the folder must exist before samples are written to it, and the samples and
// the folder variable must be in place before the OPSynth is constructed. A failed folder or
// sample write does not stop the instrument from being built.
std::unique_ptr<Core> Core::create() {
    auto core = std::make_unique<CoreImpl>();
    core->events.reserve(kReservedEvents);
    core->dataFolderPath = dataFolderPath(processFolderEnv());
    const std::string samples = core->dataFolderPath + "/Content/Samples";
    makeFolders(samples);
    installFactorySamples(samples);
    setPluginFolderVariable(core->dataFolderPath);
    auto synth = std::make_unique<OPSynth>();
    // Taken before the move, which leaves the local pointer null.
    core->synth = synth.get();
    core->plugin = std::move(synth);
    return core;
}

}  // namespace zancore


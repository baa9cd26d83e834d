/*
 * Sizes the parameter and preset lists from the configuration, then moves parameter values between
 * those lists and byte chunks. Writing and reading both walk the parameters by index, with no
 * count or tag in the chunk, so reordering parameters changes what an old chunk means. Presets are
 * filled through the virtual SerializeState, so a plugin that overrides it gets its own state into
 * them.
 */
#include "platform/plugin_base.h"

#include <algorithm>
#include <cmath>

namespace iplug {

IPluginBase::IPluginBase(const Config& config)
    : mParams(static_cast<size_t>(std::max(config.nParams, 0))),
      mPresets(static_cast<size_t>(std::max(config.nPresets, 0))),
      mPluginName(config.pluginName),
      mProductName(config.productName),
      mMfrName(config.mfrName),
      mBundleID(config.bundleID),
      mAppGroupID(config.appGroupID),
      mVersion(config.vendorVersion),
      mUniqueID(config.uniqueID),
      mMfrID(config.mfrID),
      mDoesMIDIIn(config.plugDoesMidiIn),
      mDoesMIDIOut(config.plugDoesMidiOut),
      mDoesMPE(config.plugDoesMPE),
      mStateChunks(config.plugDoesChunks),
      mHasUI(config.plugHasUI),
      mHostResize(config.plugHostResize),
      mMinWidth(config.plugMinWidth),
      mMaxWidth(config.plugMaxWidth),
      mMinHeight(config.plugMinHeight),
      mMaxHeight(config.plugMaxHeight) {
    SetEditorSize(config.plugWidth, config.plugHeight);
}

IPluginBase::~IPluginBase() = default;

IParam* IPluginBase::GetParam(int index) {
    return index >= 0 && index < NParams() ? &mParams[static_cast<size_t>(index)] : nullptr;
}

const IParam* IPluginBase::GetParam(int index) const {
    return index >= 0 && index < NParams() ? &mParams[static_cast<size_t>(index)] : nullptr;
}

void IPluginBase::OnParamReset() {
    for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
    const int before = chunk.Size();
    for (const IParam& p : mParams) {
        const double v = p.Value();
        chunk.Put(&v);
    }
    // A plugin without parameters appends nothing and still succeeds.
    return chunk.Size() > before || mParams.empty();
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
    int pos = startPos < 0 ? -1 : startPos;
    for (IParam& p : mParams) {
        if (pos < 0) break;
        double v = 0.0;
        // Get returns the next position, or a negative one when the value is missing. With three
        // parameters and two stored values, the first two are set, the third keeps its value and
        // the result is -1.
        pos = chunk.Get(&v, pos);
        if (pos < 0) break;
        // A NaN kept would play NaN for ever.
        p.Set(std::isfinite(v) ? v : p.GetDefault());
    }
    // Runs after the loop, even a failed one, so OnParamChange sees the whole new set.
    OnParamReset();
    return pos;
}

void IPluginBase::MakeDefaultPreset(const char* name, int nPresets) {
    const int n = std::min(nPresets, NPresets());
    for (int i = 0; i < n; ++i) {
        IPreset& preset = mPresets[static_cast<size_t>(i)];
        preset.mName = name ? name : "Empty";
        preset.mChunk.Clear();
        // Serializing appends, hence the Clear before it.
        preset.mInitialized = SerializeState(preset.mChunk);
    }
}

const IPreset* IPluginBase::GetPreset(int index) const {
    return index >= 0 && index < NPresets() ? &mPresets[static_cast<size_t>(index)] : nullptr;
}

void IPluginBase::SetHost(const char* name, int version) {
    mHostName = name ? name : "";
    mHostVersion = version;
}

}  // namespace iplug

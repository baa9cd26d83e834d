/*
 * Connects the instrument core to the iPlug application shell. Each core parameter is mirrored as
 * a shell parameter that runs from 0 to 1, and the core alone converts between that and plain
 * values. Changes arrive in OnParamChange() and go to the core as plain values, while text for
 * display comes from the core through DisplayText().
 */
#include "desktop/zandrel.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

iplug::Config makeConfig() {
    iplug::Config c;
    c.nParams = Zandrel::kNumParams;
    c.nPresets = 1;
    c.channelIOStr = "0-2";
    c.pluginName = "ZANDREL";
    c.productName = "ZANDREL";
    c.mfrName = "BRELLIMASONIC";
    c.vendorVersion = 0x00010000;
    c.uniqueID = iplug::FourCharCode("Zr7k");
    c.mfrID = iplug::FourCharCode("Bmsq");
    c.latency = 0;
    c.plugDoesMidiIn = true;
    c.plugDoesMidiOut = false;
    c.plugDoesMPE = false;
    c.plugDoesChunks = true;
    c.plugType = iplug::kInstrument;
    c.plugHasUI = true;
    c.plugWidth = 1200;
    c.plugHeight = 800;
    c.plugHostResize = true;
    c.plugMinWidth = 400;
    c.plugMaxWidth = 3600;
    c.plugMinHeight = 266;
    // The size limits follow the 3:2 shape with the height rounded down: 400 wide gives 266, 3600
    // gives 2400.
    c.plugMaxHeight = 2400;
    c.bundleID = "com.brellimasonic.app.zandrel";
    c.appGroupID = "com.brellimasonic.app.zandrel.group";
    return c;
}

// Float parameters move freely; the others in whole steps of their range.
double stepOf(const zancore::ParamInfo& info) {
    if (info.kind == mpc::ParamKind::Float) return 0.0005;
    const int count = info.kind == mpc::ParamKind::Choice ? static_cast<int>(info.choices.size()) - 1
                                                          : static_cast<int>(info.maxValue - info.minValue);
    return count < 1 ? 1.0 : 1.0 / count;
}

}  // namespace

Zandrel::Zandrel(const iplug::InstanceInfo& info)
    : iplug::IPlugAPP(info, makeConfig()), mCore(zancore::Core::create()) {
    mEvents.reserve(kMaxEvents);
    mBufferL.assign(kRenderBufferFrames, 0.0f);
    mBufferR.assign(kRenderBufferFrames, 0.0f);
    // -1 lies outside the range 0 to 1, so it equals no real value. The array is sized before
    // MirrorParams() because OnParamChange() writes into it by index.
    mLastSent.assign(kNumParams, -1.0f);
    MirrorParams();
    MakeDefaultPreset("Default", 1);
    mEditorInitFunc = [this] { InitEditor(); };
}

Zandrel::~Zandrel() = default;

void Zandrel::MirrorParams() {
    // The smaller count keeps both sides' indices valid if the core and kNumParams differ.
    const int n = std::min(mCore->numParams(), kNumParams);
    for (int i = 0; i < n; ++i) {
        const zancore::ParamInfo info = mCore->paramInfo(i);
        std::string name = info.name;
        int flags = iplug::IParam::kFlagsNone;
        if (!info.automatable) {
            // The index keeps these names distinct from one another.
            name += " (ui " + std::to_string(i) + ")";
            flags |= iplug::IParam::kFlagCannotAutomate | iplug::IParam::kFlagMeta;
        }
        if (info.kind != mpc::ParamKind::Float) flags |= iplug::IParam::kFlagStepped;
        const double defaultValue = mCore->toNormalised(i, info.defaultValue);
        // The shape is linear because toNormalised() and toPlain() already apply the parameter's
        // own curve; another shape here would bend it twice. The callback holds this, so the
        // parameters must not outlive the plugin object.
        GetParam(i)->InitDouble(name.c_str(), defaultValue, 0.0, 1.0, stepOf(info), "", flags, "",
                                iplug::IParam::EShape::Linear, iplug::IParam::kUnitCustom,
                                [this, i](double value, std::string& text) { DisplayText(i, value, text); });
    }
}

void Zandrel::DisplayText(int index, double value, std::string& text) const {
    const zancore::ParamInfo info = mCore->paramInfo(index);
    const float plain = mCore->toPlain(index, static_cast<float>(value));
    text = mCore->formatPlain(index, plain);
    // A choice's text is complete without a unit.
    if (!info.unit.empty() && info.kind != mpc::ParamKind::Choice) text += " " + info.unit;
}

void Zandrel::OnParamChange(int index) {
    if (index < 0 || index >= mCore->numParams()) return;
    const iplug::IParam* param = GetParam(index);
    if (!param) return;
    const float v = static_cast<float>(param->Value());
    // Records the value as the shell holds it, normalised, before the core receives the plain one.
    mLastSent[static_cast<size_t>(index)] = v;
    mCore->setPlain(index, mCore->toPlain(index, v));
}

namespace iplug {

IPlugAPP* MakePlug(const InstanceInfo& info) {
    // Lets one instance be built at a time: the constructor calls Core::create(), which writes
    // files and may set an environment variable. Being recursive, the mutex does not block a
    // nested call on the same thread.
    static std::recursive_mutex mutex;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return new Zandrel(info);
}

}  // namespace iplug

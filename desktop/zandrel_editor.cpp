// The plugin's side of the editor protocol: the idle tick, the document's
// requests, the info and program payloads, and the window shape.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "desktop/editor_payloads.h"
#include "desktop/zandrel.h"
#include "platform/folder_opener.h"
#include "ui/ui_html.h"

namespace {

constexpr int kInfoEveryTicks = 90;
constexpr int kMaxScriptLength = 1048576;

}  // namespace

void Zandrel::OnParentWindowResize(int width, int height) {
    mWindowWidth = width;
    mWindowHeight = height;
    ResizeWebView(width, height);
}

bool Zandrel::OnMessage(int msgTag, int ctrlTag, int, const void*) {
    switch (msgTag) {
        case kMsgTagEditorReady:
            std::fill(mLastSent.begin(), mLastSent.end(), -1.0f);
            mLastStats.clear();
            SendInfo();
            SendPrograms();
            for (int i = 0; i < NParams(); ++i)
                SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
            return true;
        case kMsgTagSelectProgram:
            mCore->setProgram(ctrlTag);
            std::fill(mLastSent.begin(), mLastSent.end(), -1.0f);
            return true;
        case kMsgTagSnapWindow: {
            const int w = mWindowWidth, h = mWindowHeight;
            if (w <= 0 || h <= 0) return true;
            const auto [snappedW, snappedH] = snapToThreeByTwo(w, h);
            if (snappedW != w || snappedH != h) EditorResize(snappedW, snappedH);
            return true;
        }
        case kMsgTagReloadSamples:
            mCore->reloadSamples();
            SendInfo();
            return true;
        case kMsgTagOpenSamplesFolder:
            if (iplug::FolderOpener* opener = iplug::GetFolderOpener())
                opener->openFolder(mCore->dataFolder() + "/Content/Samples");
            return true;
        default:
            return false;
    }
}

bool Zandrel::ConstrainEditorResize(int& width, int& height) const {
    const auto [snappedW, snappedH] = snapToThreeByTwo(width, height);
    const bool fits = snappedW == width && snappedH == height;
    width = snappedW;
    height = snappedH;
    return fits;
}

void Zandrel::OnIdle() {
    const int n = std::min(mCore->numParams(), kNumParams);
    for (int i = 0; i < n; ++i) {
        const float v = mCore->toNormalised(i, mCore->getPlain(i));
        float& last = mLastSent[size_t(i)];
        // A NaN on either side compares as no change.
        if (std::fabs(double(v) - double(last)) > 0.000001) {
            last = v;
            GetParam(i)->SetNormalized(v);
            SendParameterValueFromDelegate(i, v, true);
        }
    }
    const std::string stats = statsJson(mPeak.load(std::memory_order_relaxed),
                                        mHeldLo.load(std::memory_order_relaxed),
                                        mHeldHi.load(std::memory_order_relaxed),
                                        mPitchBend.load(std::memory_order_relaxed),
                                        mModWheel.load(std::memory_order_relaxed));
    // An unchanged meter costs the page a call 50 times a second: send it when it
    // changes, and with the info in case a call was dropped.
    const bool resend = ++mIdleTicks % kInfoEveryTicks == 0;
    if (stats != mLastStats || resend) {
        mLastStats = stats;
        SendArbitraryMsgFromDelegate(kMsgTagStats, int(stats.size()), stats.data());
    }
    if (resend) {
        SendInfo();
        SendPrograms();
    }
}

// The document says it is ready while it still loads, so the answer's info and
// program list were dropped: send them now rather than 90 ticks later, when the
// preset card would have stood empty for almost two seconds.
void Zandrel::OnEditorLoaded() {
    SendInfo();
    SendPrograms();
}

std::vector<std::string> Zandrel::ProgramNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < mCore->numPrograms(); ++i) names.push_back(mCore->programName(i));
    return names;
}

void Zandrel::SendInfo() {
    const std::string info = infoJson(mCore->dataFolder(), ProgramNames(), mCore->sampleNames());
    SendArbitraryMsgFromDelegate(kMsgTagInfo, int(info.size()), info.data());
}

void Zandrel::SendPrograms() {
    const std::string programs = programsJson(ProgramNames());
    SendArbitraryMsgFromDelegate(kMsgTagPrograms, int(programs.size()), programs.data());
}

void Zandrel::InitEditor() {
    SetMaxJSStringLength(kMaxScriptLength);
    LoadHTML(kUiHtml);  // the embedded text ends in a NUL
    EnableScroll(false);
}

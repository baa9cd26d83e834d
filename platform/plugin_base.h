#pragma once
// What every plugin has whatever its host: the declared configuration, the
// host parameters, the presets and the state chunk of the parameters.
#include <string>
#include <vector>

#include "platform/byte_chunk.h"
#include "platform/config.h"
#include "platform/param.h"
#include "platform/webview_editor.h"

namespace iplug {

struct IPreset {
    std::string mName = "Empty";
    IByteChunk mChunk;
    bool mInitialized = false;
};

class IPluginBase : public WebViewEditorDelegate {
public:
    explicit IPluginBase(const Config& config);
    ~IPluginBase() override;

    int NParams() const override { return static_cast<int>(mParams.size()); }
    // Null for an index outside the parameters.
    IParam* GetParam(int index) override;
    const IParam* GetParam(int index) const;

    // A host parameter's value was set.
    virtual void OnParamChange(int) {}
    // Calls OnParamChange for every parameter.
    void OnParamReset();

    // Appends or reads the whole plugin state; by default the parameter values.
    virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
    virtual int UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

    // Appends every parameter's value as 8 bytes; false when nothing was appended.
    bool SerializeParams(IByteChunk& chunk) const;
    // Reads the values in order from startPos and sets them (a non-finite value gives
    // the parameter's default); stops at the chunk's end. Then OnParamReset. Returns the
    // position after the last value, or -1 when a value was missing or startPos < 0.
    int UnserializeParams(const IByteChunk& chunk, int startPos);

    // The first nPresets presets get the name and the current state.
    void MakeDefaultPreset(const char* name, int nPresets);
    int NPresets() const { return static_cast<int>(mPresets.size()); }
    const IPreset* GetPreset(int index) const;

    void SetHost(const char* name, int version);
    const std::string& GetHostName() const { return mHostName; }
    int GetHostVersion() const { return mHostVersion; }

    const std::string& GetPluginName() const { return mPluginName; }
    const std::string& GetProductName() const { return mProductName; }
    const std::string& GetMfrName() const { return mMfrName; }
    const std::string& GetBundleID() const { return mBundleID; }
    const std::string& GetAppGroupID() const { return mAppGroupID; }
    int GetPluginVersion() const { return mVersion; }
    int GetUniqueID() const { return mUniqueID; }
    int GetMfrID() const { return mMfrID; }
    bool DoesMIDIIn() const { return mDoesMIDIIn; }
    bool DoesMIDIOut() const { return mDoesMIDIOut; }
    bool DoesMPE() const { return mDoesMPE; }
    bool DoesStateChunks() const { return mStateChunks; }
    bool HasUI() const { return mHasUI; }
    bool GetHostResizeEnabled() const { return mHostResize; }
    int GetMinWidth() const { return mMinWidth; }
    int GetMaxWidth() const { return mMaxWidth; }
    int GetMinHeight() const { return mMinHeight; }
    int GetMaxHeight() const { return mMaxHeight; }

private:
    std::vector<IParam> mParams;
    std::vector<IPreset> mPresets;
    std::string mPluginName;
    std::string mProductName;
    std::string mMfrName;
    std::string mBundleID;
    std::string mAppGroupID;
    std::string mHostName;
    int mHostVersion = 0;
    int mVersion = 0;
    int mUniqueID = 0;
    int mMfrID = 0;
    bool mDoesMIDIIn = false;
    bool mDoesMIDIOut = false;
    bool mDoesMPE = false;
    bool mStateChunks = false;
    bool mHasUI = false;
    bool mHostResize = false;
    int mMinWidth = 0;
    int mMaxWidth = 0;
    int mMinHeight = 0;
    int mMaxHeight = 0;
};

}  // namespace iplug

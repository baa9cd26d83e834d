#pragma once
// A host parameter: a double between a minimum and a maximum, optionally in
// steps, with a name, flags and a display function.
#include <functional>
#include <string>

namespace iplug {

class IParam {
public:
    enum EFlags {
        kFlagsNone = 0,
        kFlagCannotAutomate = 0x01,
        kFlagStepped = 0x02,
        kFlagMeta = 0x10,
    };
    enum class EShape { Linear };
    enum EParamUnit { kUnitCustom = 0 };

    // Fills the text for a value.
    using DisplayFunc = std::function<void(double value, std::string& text)>;

    static constexpr size_t kMaxNameLength = 31;  // the kit keeps names in 32-byte fields

    void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                    const char* label = "", int flags = kFlagsNone, const char* group = "",
                    EShape shape = EShape::Linear, EParamUnit unit = kUnitCustom,
                    DisplayFunc displayFunc = nullptr);

    // Rounds to the step when stepped (halves away from zero), then clamps; NaN gives the minimum.
    void Set(double value);
    void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
    void SetToDefault() { mValue = mDefault; }

    double Value() const { return mValue; }
    double GetNormalized() const { return ToNormalized(mValue); }
    double ToNormalized(double value) const;
    double FromNormalized(double normalized) const;
    double GetDefault() const { return mDefault; }
    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }
    double GetStep() const { return mStep; }
    int GetFlags() const { return mFlags; }
    bool GetStepped() const { return mFlags & kFlagStepped; }
    bool GetCanAutomate() const { return !(mFlags & kFlagCannotAutomate); }
    bool GetMeta() const { return mFlags & kFlagMeta; }
    const std::string& GetName() const { return mName; }
    const std::string& GetLabel() const { return mLabel; }
    const std::string& GetGroup() const { return mGroup; }
    EParamUnit GetUnit() const { return mUnit; }

    // The display function's text for the current value (or for the given one);
    // without one, the value with the parameter's label.
    void GetDisplay(std::string& text) const { GetDisplay(mValue, text); }
    void GetDisplay(double value, std::string& text) const;

private:
    double Constrain(double value) const;

    std::string mName;
    std::string mLabel;
    std::string mGroup;
    double mValue = 0.0;
    double mDefault = 0.0;
    double mMin = 0.0;
    double mMax = 1.0;
    double mStep = 1.0;
    int mFlags = kFlagsNone;
    EShape mShape = EShape::Linear;
    EParamUnit mUnit = kUnitCustom;
    DisplayFunc mDisplayFunc;
};

}  // namespace iplug

/*
 * Keeps a parameter's value on its steps and within its range. InitDouble and Set both pass values
 * through Constrain, while ToNormalized and FromNormalized convert linearly without clamping.
 */
#include "platform/param.h"

#include <cmath>
#include <cstdio>

namespace iplug {

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, EShape shape, EParamUnit unit,
                        DisplayFunc displayFunc) {
    mName = name ? name : "";
    if (mName.size() > kMaxNameLength) mName.resize(kMaxNameLength);
    mLabel = label ? label : "";
    mGroup = group ? group : "";
    mMin = minVal;
    mMax = maxVal;
    mStep = step > 0.0 ? step : 1.0;
    mFlags = flags;
    mShape = shape;
    mUnit = unit;
    mDisplayFunc = std::move(displayFunc);
    // Constrain reads the range, step and flags, so they must be set by now.
    mDefault = Constrain(defaultVal);
    mValue = mDefault;
}

double IParam::Constrain(double value) const {
    // Steps count from the minimum. With minimum 1, maximum 10 and step 4, 6 becomes 5, and 11
    // becomes 13, which the clamp brings to 10. NaN skips the rounding and fails both comparisons
    // below.
    if (GetStepped() && std::isfinite(value)) value = mMin + std::round((value - mMin) / mStep) * mStep;
    return value > mMax ? mMax : (value >= mMin ? value : mMin);
}

void IParam::Set(double value) { mValue = Constrain(value); }

double IParam::ToNormalized(double value) const {
    const double range = mMax - mMin;
    return range > 0.0 ? (value - mMin) / range : 0.0;
}

double IParam::FromNormalized(double normalized) const { return mMin + normalized * (mMax - mMin); }

void IParam::GetDisplay(double value, std::string& text) const {
    text.clear();
    if (mDisplayFunc) {
        mDisplayFunc(value, text);
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    for (char& c : buf)
        if (c == ',') c = '.';  // whatever the process locale says
    text = buf;
    if (!mLabel.empty()) text += " " + mLabel;
}

}  // namespace iplug

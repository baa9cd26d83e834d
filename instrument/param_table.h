#pragma once
// The instrument's parameter table. The index of a row is its identity in the
// value store, the programs, the state chunk and the editor's mirror.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mpc/param.h"

namespace opengine {
class SampleBank;
}

// Row indices: "k" and the identifier in CamelCase ("fm_ratio" is kFmRatio,
// "pad_y_Texture Y" is kPadYTexture).
namespace param {

enum Index : int32_t {
    kVolume = 0,
    kEngine,
    kVelsens,
    kBend,
    // FM engine
    kFmRatio,
    kFmDepth,
    kFmFb,
    kFmDecay,
    kFmRelease,
    // Pluck engine
    kPkBright,
    kPkDecay,
    kPkPos,
    kPkPick,
    kPkRelease,
    // Sub engine
    kSbWave,
    kSbDetune,
    kSbMix,
    kSbSub,
    kSbCutoff,
    kSbReso,
    kSbEnvamt,
    kSbKeytrk,
    kSbAttack,
    kSbDecay,
    kSbSustain,
    kSbRelease,
    // tape echo
    kTpTime,
    kTpFb,
    kTpTone,
    kTpDrive,
    kTpWow,
    kTpFlutter,
    kTpMix,
    // Sampler engine
    kSmSample,
    kSmStart,
    kSmEnd,
    kSmMode,
    kSmReverse,
    kSmKeymode,
    kSmRoot,
    kSmTune,
    kSmAttack,
    kSmRelease,
    kSmCutoff,
    kSmReso,
    // macro knobs
    kMcTexture,
    kMcSpace,
    kMcMotion,
    kMcFocus,
    // Dust engine
    kDsWave,
    kDsBits,
    kDsRate,
    kDsCrackle,
    kDsWobble,
    kDsTone,
    kDsAttack,
    kDsRelease,
    // Void engine
    kVdSpread,
    kVdAir,
    kVdShimmer,
    kVdTone,
    kVdMove,
    kVdRate,
    kVdAttack,
    kVdRelease,
    // filter
    kFltOn,
    kFltType,
    kFltCutoff,
    kFltReso,
    kFltLfo,
    kFltLforate,
    // chorus
    kChOn,
    kChRate,
    kChDepth,
    kChDelay,
    kChFb,
    kChMix,
    // reverb
    kRvOn,
    kRvSize,
    kRvDamp,
    kRvPre,
    kRvMix,
    // gate
    kGtOn,
    kGtThresh,
    kGtAttack,
    kGtHold,
    kGtRelease,
    kGtRange,
    // compressor
    kCpOn,
    kCpThresh,
    kCpRatio,
    kCpAttack,
    kCpRelease,
    kCpMakeup,
    kCpMix,
    // Pulse engine
    kPlWidth,
    kPlPwm,
    kPlPwmrate,
    kPlDetune,
    kPlSub,
    kPlCutoff,
    kPlReso,
    kPlEnvamt,
    kPlAttack,
    kPlDecay,
    kPlSustain,
    kPlRelease,
    // Orbit engine
    kOrPartials,
    kOrBright,
    kOrStretch,
    kOrSpread,
    kOrDepth,
    kOrRate,
    kOrAttack,
    kOrRelease,
    // delay
    kDlOn,
    kDlTime,
    kDlFb,
    kDlTone,
    kDlSpread,
    kDlMix,
    // preset selection
    kPreset,
    kPresetStep,
    kEnginePos,
    kPresetPrev,
    kPresetNext,
    // settings
    kStTranspose,
    kStVelcurve,
    kStOuttrim,
    kStPan,
    kStMonoout,
    kStPanic,
    kNavMode,
    // XY pads: X, then Y
    kPadXTexture,
    kPadXSpace,
    kPadXMotion,
    kPadXFocus,
    kPadYTexture,
    kPadYSpace,
    kPadYMotion,
    kPadYFocus,
    // pads and logo
    kStPadyflip,
    kStLogomode,
    kSweepX,
    kSweepY,
    kStAccent,
    // animation levels
    kAnimTexture,
    kAnimSpace,
    kAnimMotion,
    kAnimFocus,
    // voices and performance
    kStGlide,
    kStVoices,
    kStAttarget,
    kStCcmacros,
    kStMonomode,
    // preset name
    kPresetName,
    kCount
};

// Programs hold values for the rows below this one (volume .. dl_mix).
inline constexpr int32_t kProgramValueCount = kPreset;

// Display names of the four macros, in macro order.
inline constexpr std::array<const char*, 4> kMacroNames = {"Texture", "Space", "Motion", "Focus"};

}  // namespace param

static_assert(param::kCount == 156 && param::kProgramValueCount == 121);

// Sample choices shown by "sm_sample": one per bank slot.
inline constexpr int32_t kSampleChoiceCount = 8;
inline constexpr size_t kSampleChoiceChars = 12;

// The names of the bank's slots, "-" for an empty one.
std::array<std::string, kSampleChoiceCount> sampleSlotNames(const opengine::SampleBank& bank);

// The rows in index order. sampleNames are the bank's slot names ("-" for an
// empty slot); each is cut to its first kSampleChoiceChars characters.
std::vector<mpc::Param> buildParamTable(
    const std::array<std::string, kSampleChoiceCount>& sampleNames);

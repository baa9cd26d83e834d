/*
 * Fills a fixed set of slots with mono 16-bit samples from a folder, or with one generated tone
 * when no file is usable. load lists the WAV names in a repeatable order, decodes each file,
 * averages its channels and converts the result. A file that fails is skipped without using up a
 * slot, and count rises only once a slot is complete, so the filled slots have no gaps.
 */
#include "opengine/sample_bank.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "dsp/wav_reader.h"

namespace opengine {

namespace {

constexpr uint64_t kMaxFileBytes = 25165824;  // 24 MiB
constexpr size_t kMinFrames = 16;
constexpr double kMaxSeconds = 12.0;

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of other
// characters stay as they are.
std::string lowered(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isWavName(const std::string& name) {
    // The length test comes first because size() - 4 would wrap around for shorter names. It also
    // demands at least one character before the extension.
    return name.size() >= 5 && name[0] != '.' && lowered(name.substr(name.size() - 4)) == ".wav";
}

bool byteLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// Names that differ only in case keep a fixed order by their raw bytes.
bool sortsBefore(const std::string& a, const std::string& b) {
    const std::string la = lowered(a), lb = lowered(b);
    // "a.wav" comes before "B.wav" although its first byte is larger. "Kick.wav" and "kick.wav"
    // tie here, and the raw bytes then put the capital first.
    if (la != lb) return byteLess(la, lb);
    return byteLess(a, b);
}

std::vector<std::string> wavNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code replaces exceptions: a missing folder gives an empty list, and an error
    // midway keeps the names found so far. Directory order is unspecified, hence the sort.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isWavName(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), sortsBefore);
    return names;
}

int16_t toPcm(float s) {
    // NaN needs its own case because rounding it to an integer has no defined result. The range is
    // symmetric, so -32768 does not occur, and 0.5 becomes 16384.
    if (std::isnan(s)) return 0;
    if (s < -1.0f) return -32767;
    return static_cast<int16_t>(std::lround(std::min(s, 1.0f) * 32767.0f));
}

// Middle C with its octave, decaying over one second.
void makeBuiltIn(SampleBank::Slot& slot) {
    slot.sampleRate = 44100.0f;
    slot.name = "Built-in";
    slot.pcm.resize(44100);
    for (size_t i = 0; i < slot.pcm.size(); ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const double w = 2.0 * std::numbers::pi * t;
        const double v = std::exp(-4.0 * t) * (std::sin(w * 261.6256) + 0.35 * std::sin(w * 523.2511));
        // The two sines sum to at most 1.35, which the factor 0.5 brings to 0.675, so the
        // conversion cannot overflow.
        slot.pcm[i] = static_cast<int16_t>(std::lround(v * 0.5 * 32767.0));
    }
}

}  // namespace

void SampleBank::load(const std::string& folder) {
    count = 0;
    if (!folder.empty()) {
        for (const std::string& name : wavNames(folder)) {
            if (count >= kSlots) break;
            const std::string path = folder + "/" + name;
            dsp::WavData wav;
            if (!dsp::loadWav(path, wav, kMaxFileBytes) || wav.channels.empty() || wav.channels[0].size() < kMinFrames)
                continue;

            Slot& slot = slots[count];
            slot.sampleRate = static_cast<float>(wav.sampleRate);
            slot.name = name.substr(0, name.size() - 4);
            // In double: the rate may be up to 2^32 Hz.
            const double cap = std::floor(static_cast<double>(slot.sampleRate) * kMaxSeconds);
            const size_t length = wav.channels[0].size();
            // At 44100 Hz the cap is 529200 frames. The first channel's length stands for all, so
            // reading ch[i] relies on channels of equal length.
            const size_t frames = static_cast<double>(length) < cap ? length : static_cast<size_t>(cap);
            slot.pcm.resize(frames);
            const float channels = static_cast<float>(wav.channels.size());
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0.0f;
                for (const std::vector<float>& ch : wav.channels) sum += ch[i];
                // Averaging keeps full-scale channels within range, but a sound present in only
                // one of two channels comes out at half level.
                slot.pcm[i] = toPcm(sum / channels);
            }
            ++count;
        }
    }
    if (count == 0) {
        makeBuiltIn(slots[0]);
        count = 1;
    }
}

const std::string& SampleBank::name(int index) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone = "-";
    return index >= 0 && index < count ? slots[index].name : kNone;
}

}  // namespace opengine

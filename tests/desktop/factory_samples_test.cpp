/*
 * Checks the six embedded wav images as data and as sound. The first test compares header, length
 * and peak and runs each image through the wav parser; the others decode the 16-bit samples with
 * samples() and measure them. Measuring windows are given in seconds, turned into frame numbers by
 * at(), and must lie inside the sound because the helpers do no bounds check. Sound checks mostly
 * compare two measurements of the same file, so they do not depend on its absolute level.
 */
#include "desktop/factory_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/wav_reader.h"

namespace {

struct File {
    const char* name;
    const uint8_t* data;
    size_t size;
    size_t frames;
};

const File kFiles[] = {
    {"01 Kick.wav", zanfactory::kS0, sizeof zanfactory::kS0, 22050},
    {"02 Snare.wav", zanfactory::kS1, sizeof zanfactory::kS1, 15434},
    {"03 Hat.wav", zanfactory::kS2, sizeof zanfactory::kS2, 5292},
    {"04 Bass.wav", zanfactory::kS3, sizeof zanfactory::kS3, 52920},
    {"05 Pad Loop.wav", zanfactory::kS4, sizeof zanfactory::kS4, 88200},
    {"06 Chime.wav", zanfactory::kS5, sizeof zanfactory::kS5, 132300},
};

constexpr double kRate = 44100.0;

std::vector<double> samples(const File& f) {
    std::vector<double> x;
    // Skips the 44 header bytes and joins little-endian pairs; the cast restores the sign. Bytes
    // 0x13 0x72 give 0x7213 = 29203, and 0xFF 0xFF give -1.
    for (size_t i = 44; i + 1 < f.size; i += 2) x.push_back(static_cast<int16_t>(f.data[i] | f.data[i + 1] << 8));
    return x;
}

// Truncates, and the snare test relies on it: 0.35 * 44100 comes out just below 15435 in double,
// so the result is 15434, exactly the snare's frame count. Rounding would read one sample past the
// end.
size_t at(double s) { return static_cast<size_t>(s * kRate); }

// Mean power of the component at `hz` in x[from, to) (Goertzel).
double power(const std::vector<double>& x, double from, double to, double hz) {
    const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = at(from); i < at(to); ++i) {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double n = static_cast<double>(at(to) - at(from));
    // Dividing by n squared makes windows of different length comparable. A sine of amplitude A
    // with whole cycles in the window gives A * A / 4.
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

// Share of the energy of x[from, to) at or above `hz`.
double shareAbove(const std::vector<double>& x, double from, double to, double hz) {
    const size_t n = at(to) - at(from);
    double above = 0, all = 0;
    // Leaves out bin 0, the constant offset. Bins are kRate / n apart, so 0.1 s (4410 frames)
    // gives steps of 10 Hz. Each bin costs a full pass over the window, so keep windows short.
    for (size_t k = 1; k < n / 2; ++k) {
        const double p = power(x, from, to, k * kRate / n);
        all += p;
        if (k * kRate / n >= hz) above += p;
    }
    return above / all;
}

double rms(const std::vector<double>& x, double from, double to) {
    double sum = 0;
    for (size_t i = at(from); i < at(to); ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(at(to) - at(from)));
}

double zeroCrossingHz(const std::vector<double>& x, double from, double to) {
    int crossings = 0;
    // Zero counts as positive. A cycle crosses twice, so 34 crossings in 0.3 s give 34 / 2 / 0.3 =
    // 56.7 Hz.
    for (size_t i = at(from) + 1; i < at(to); ++i) crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings / 2.0 / (to - from);
}

TEST(FactorySamples, CanonicalForm) {
    for (const File& f : kFiles) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(f.size, 44 + 2 * f.frames);
        const uint32_t dataBytes = static_cast<uint32_t>(2 * f.frames);
        // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36. The kick has 44100
        // data bytes and so 44136 here. Both sizes stay below 2^24, which is why their top bytes
        // are written as 0.
        const uint32_t riffSize = dataBytes + 36;
        const uint8_t header[44] = {
            'R', 'I', 'F', 'F', uint8_t(riffSize), uint8_t(riffSize >> 8), uint8_t(riffSize >> 16), 0,
            'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
            2, 0, 16, 0, 'd', 'a', 't', 'a', uint8_t(dataBytes), uint8_t(dataBytes >> 8),
            uint8_t(dataBytes >> 16), 0};
        EXPECT_TRUE(std::equal(header, header + 44, f.data));

        dsp::WavData wav;
        ASSERT_TRUE(dsp::parseWav(std::vector<uint8_t>(f.data, f.data + f.size), wav));
        EXPECT_EQ(wav.sampleRate, 44100.0);
        ASSERT_EQ(wav.channels.size(), 1u);
        EXPECT_EQ(wav.channels[0].size(), f.frames);

        double peak = 0;
        for (double v : samples(f)) peak = std::max(peak, std::fabs(v));
        EXPECT_EQ(peak, 29203.0);
    }
}

TEST(FactorySamples, OneShotsEndInSilence) {
    for (const File& f : kFiles) {
        // The pad is a loop and has no silent end; its seam has a test of its own.
        if (f.data == zanfactory::kS4) continue;
        SCOPED_TRACE(f.name);
        const std::vector<double> x = samples(f);
        EXPECT_EQ(x.back(), 0.0);
        // The last 441 frames are 10 ms; their level must stay under 1 % of the common peak, about
        // 292.
        EXPECT_LT(rms(x, (x.size() - 441) / kRate, x.size() / kRate), 0.01 * 29203);
    }
}

TEST(FactorySamples, PadLoopEndRunsIntoItsStart) {
    const std::vector<double> x = samples(kFiles[4]);
    const size_t n = x.size();
    double steepest = 0;  // largest change of slope inside the file
    for (size_t i = 2; i < n; ++i) steepest = std::max(steepest, std::fabs(x[i] - 2 * x[i - 1] + x[i - 2]));
    // These two second differences span the seam when the loop repeats. A straight run such as 10,
    // 20, 30 gives 0, while a jump such as 10, 20, 0 gives -30.
    EXPECT_LE(std::fabs(x[0] - 2 * x[n - 1] + x[n - 2]), steepest);
    EXPECT_LE(std::fabs(x[1] - 2 * x[0] + x[n - 1]), steepest);
}

TEST(FactorySamples, SoundsAsDescribed) {
    const std::vector<double> kick = samples(kFiles[0]);
    // In 0.02 s each crossing is worth 25 Hz, so this needs at least four.
    EXPECT_GT(zeroCrossingHz(kick, 0.0, 0.02), 90.0);  // starts higher
    EXPECT_NEAR(zeroCrossingHz(kick, 0.15, 0.45), 57.0, 4.0);
    EXPECT_LT(rms(kick, 0.4, 0.5), 0.05 * rms(kick, 0.0, 0.1));

    const std::vector<double> snare = samples(kFiles[1]);
    // The 186 Hz tone must stand out from frequencies on both sides, which broad noise alone would
    // not do.
    EXPECT_GT(power(snare, 0.0, 0.1, 186.0), 10 * power(snare, 0.0, 0.1, 120.0));
    EXPECT_GT(power(snare, 0.0, 0.1, 186.0), 10 * power(snare, 0.0, 0.1, 260.0));
    EXPECT_GT(shareAbove(snare, 0.0, 0.1, 2000.0), 0.2);  // the noise burst
    EXPECT_LT(rms(snare, 0.25, 0.35), 0.05 * rms(snare, 0.0, 0.05));

    const std::vector<double> hat = samples(kFiles[2]);
    EXPECT_GT(shareAbove(hat, 0.0, 0.12, 2500.0), 0.95);

    const std::vector<double> bass = samples(kFiles[3]);
    const double c4 = 261.6256;
    const double fundamental = power(bass, 0.0, 0.3, c4);
    for (int h = 2; h <= 4; ++h) EXPECT_GT(power(bass, 0.0, 0.3, h * c4), 0.5 * fundamental) << "harmonic " << h;
    // 1.5 times the fundamental falls between the first two harmonics, where little energy may
    // lie.
    EXPECT_LT(power(bass, 0.0, 0.3, 1.5 * c4), 0.01 * fundamental);
    EXPECT_LT(rms(bass, 1.0, 1.2), 0.2 * rms(bass, 0.0, 0.2));

    const std::vector<double> pad = samples(kFiles[4]);
    // Over 2 s both frequencies complete whole cycles, 523 and 524, so neither leaks into the
    // other's reading.
    const double padFundamental = power(pad, 0.0, 2.0, 261.5) + power(pad, 0.0, 2.0, 262.0);
    for (int h = 2; h <= 5; ++h)
        EXPECT_GT(power(pad, 0.0, 2.0, h * 261.5) + power(pad, 0.0, 2.0, h * 262.0), 0.01 * padFundamental);
    EXPECT_LT(power(pad, 0.0, 2.0, 6 * 261.5), 1e-4 * padFundamental);
    for (double trough : {0.0, 1.0})  // one swell per second
        for (double crest : {0.5, 1.5}) EXPECT_GT(rms(pad, crest, crest + 0.05), 2 * rms(pad, trough, trough + 0.05));

    const std::vector<double> chime = samples(kFiles[5]);
    // 900 Hz serves as the floor between partials. All five frequencies fit whole cycles into 0.5
    // s.
    for (double hz : {656.0, 1176.0, 1568.0, 2092.0})
        EXPECT_GT(power(chime, 0.0, 0.5, hz), 100 * power(chime, 0.0, 0.5, 900.0)) << hz;
    // Dividing by the lowest partial cancels the overall fade, leaving only how much faster the
    // top one decays.
    const double early = power(chime, 0.0, 0.5, 2092.0) / power(chime, 0.0, 0.5, 656.0);
    const double late = power(chime, 1.5, 2.0, 2092.0) / power(chime, 1.5, 2.0, 656.0);
    EXPECT_LT(late, 0.1 * early);  // upper partials die sooner
}

}  // namespace

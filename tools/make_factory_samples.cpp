// Synthesises the six factory samples and writes them as C++ byte arrays:
//   make_factory_samples OUTPUT.cpp
// Deterministic: the same build always writes the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mpc/dsp/dsp_helpers.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kPeak = 29203;  // -1 dBFS

using Signal = std::vector<double>;

double seconds(size_t i) { return static_cast<double>(i) / kRate; }

// Sine partials of fixed frequency, each with its own exponential decay.
struct Partial {
    double hz, level, tau;
};

Signal partials(size_t frames, const std::vector<Partial>& ps) {
    Signal x(frames, 0.0);
    for (size_t i = 0; i < frames; ++i)
        for (const Partial& p : ps)
            x[i] += p.level * std::exp(-seconds(i) / p.tau) * std::sin(kTwoPi * p.hz * seconds(i));
    return x;
}

// Short linear rise at the start and a half-cosine fall to exact silence at the end.
void shapeEdges(Signal& x, double attackS, double fadeS) {
    const size_t a = static_cast<size_t>(attackS * kRate);
    const size_t f = static_cast<size_t>(fadeS * kRate);
    for (size_t i = 0; i < a && i < x.size(); ++i) x[i] *= static_cast<double>(i) / a;
    for (size_t k = 0; k < f && k < x.size(); ++k)
        x[x.size() - 1 - k] *= 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * static_cast<double>(k) / f);
}

Signal noise(size_t frames, uint32_t seed) {
    Signal x(frames);
    for (double& v : x) v = mpc::dsp::xorshift32::bipolar(seed);
    return x;
}

// Second-order high-pass (bilinear, Butterworth).
void highPass(Signal& x, double hz) {
    const double w = std::tan(kTwoPi * 0.5 * hz / kRate);
    const double q = std::sqrt(0.5);
    const double norm = 1.0 / (1.0 + w / q + w * w);
    const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
    const double a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - w / q + w * w) * norm;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = y;
    }
}

// A bass drum: a sine whose pitch falls quickly onto 57 Hz, decaying away.
Signal kick(size_t frames) {
    Signal x(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = seconds(i);
        x[i] = std::exp(-t / 0.1) * std::sin(phase);
        phase += kTwoPi * (57.0 + 120.0 * std::exp(-t / 0.03)) / kRate;
    }
    shapeEdges(x, 0.001, 0.03);
    return x;
}

// A snare: a 186 Hz body under a brighter noise burst, both short.
Signal snare(size_t frames) {
    Signal x = partials(frames, {{186.0, 0.7, 0.06}, {334.0, 0.2, 0.04}});
    const Signal n = noise(frames, 0x5EED5A7Eu);
    for (size_t i = 0; i < frames; ++i) x[i] += 0.6 * std::exp(-seconds(i) / 0.07) * n[i];
    shapeEdges(x, 0.0005, 0.02);
    return x;
}

// A closed hi-hat: noise above the low kilohertzes, a very short burst.
Signal hat(size_t frames) {
    Signal x = noise(frames, 0x0BADC0DEu);
    highPass(x, 7000.0);
    highPass(x, 7000.0);
    for (size_t i = 0; i < frames; ++i) x[i] *= std::exp(-seconds(i) / 0.022);
    shapeEdges(x, 0.0005, 0.01);
    return x;
}

// Middle C with strong second to fourth harmonics, the upper ones fading first.
Signal bass(size_t frames) {
    const double f = 261.6256;
    Signal x = partials(frames, {{f, 0.7, 0.55},
                                 {2 * f, 1.0, 0.5},
                                 {3 * f, 0.85, 0.42},
                                 {4 * f, 0.75, 0.36},
                                 {5 * f, 0.2, 0.2},
                                 {6 * f, 0.1, 0.15}});
    shapeEdges(x, 0.003, 0.03);
    return x;
}

// Two slightly detuned harmonic tones around middle C under a 1 Hz swell.
// Every component completes whole cycles in the two seconds, so the end
// runs on into the start.
Signal padLoop(size_t frames) {
    Signal x(frames, 0.0);
    const double tones[2] = {261.5, 262.0};  // 523 and 524 cycles in 2 s
    for (size_t i = 0; i < frames; ++i) {
        const double t = seconds(i);
        double v = 0.0;
        for (double f : tones)
            for (int h = 1; h <= 5; ++h) v += std::sin(kTwoPi * f * h * t) / h;
        x[i] = v * (0.65 - 0.35 * std::cos(kTwoPi * 1.0 * t));
    }
    return x;
}

// A bell: inharmonic partials, the higher ones dying sooner.
Signal chime(size_t frames) {
    Signal x = partials(frames, {{656.0, 1.0, 0.9},
                                 {1176.0, 0.6, 0.6},
                                 {1568.0, 0.5, 0.45},
                                 {2092.0, 0.35, 0.32},
                                 {2640.0, 0.25, 0.22},
                                 {3310.0, 0.15, 0.15}});
    shapeEdges(x, 0.001, 0.05);
    return x;
}

void put(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Canonical 44-byte header and 16-bit data, scaled so the largest magnitude is kPeak.
std::vector<uint8_t> wavImage(const Signal& x) {
    double peak = 0.0;
    for (double v : x) peak = std::fmax(peak, std::fabs(v));
    const double scale = kPeak / peak;
    const uint32_t dataBytes = static_cast<uint32_t>(x.size() * 2);

    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    put(b, 36 + dataBytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(b, 16, 4);
    put(b, 1, 2);      // PCM
    put(b, 1, 2);      // mono
    put(b, 44100, 4);  // rate
    put(b, 88200, 4);  // byte rate
    put(b, 2, 2);      // block align
    put(b, 16, 2);     // bits
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(b, dataBytes, 4);
    for (double v : x) put(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * scale))), 2);
    return b;
}

struct Sample {
    const char* array;
    size_t frames;
    std::function<Signal(size_t)> make;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    const Sample samples[] = {
        {"kS0", 22050, kick},    {"kS1", 15434, snare},   {"kS2", 5292, hat},
        {"kS3", 52920, bass},    {"kS4", 88200, padLoop}, {"kS5", 132300, chime},
    };

    std::string text =
        "// Generated by tools/make_factory_samples.cpp; do not edit.\n"
        "#include \"desktop/factory_samples.h\"\n\nnamespace zanfactory {\n";
    for (const Sample& s : samples) {
        const std::vector<uint8_t> image = wavImage(s.make(s.frames));
        text += "\nconst uint8_t " + std::string(s.array) + "[" + std::to_string(image.size()) + "] = {";
        for (size_t i = 0; i < image.size(); ++i) {
            if (i % 24 == 0) text += "\n";
            text += std::to_string(image[i]) + ",";
        }
        text += "\n};\n";
    }
    text += "\n}  // namespace zanfactory\n";

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_factory_samples: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

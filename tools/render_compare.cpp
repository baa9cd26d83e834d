// Renders every factory program through one fixed note sequence at 44.1 and
// 48 kHz, to prove that a change leaves the sound as it was:
//   render_compare render DIR    writes the renders into DIR
//   render_compare compare DIR   renders again and reports, per program and
//                                rate, the largest difference from DIR in dBFS
// compare exits 1 when any difference reaches the limit (default -100 dBFS,
// or the third argument).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/factory_samples.h"
#include "instrument/op_synth.h"
#include "tests/support/plugin_folder.h"

namespace {

constexpr int kBlock = 64;
// Each rate is cut to a whole number in the reference's file name, so two entries must differ in
// their integer part.
constexpr double kRates[] = {44100.0, 48000.0};
// The last event falls at 2.40 s, which leaves 1.6 s for releases. A new length changes the sample
// count, and compare then rejects references written before.
constexpr double kSeconds = 4.0;

// One raw MIDI message. Entries of the sequence must be sorted by time, because render walks them
// with a single cursor. A 0x90 with data2 of 0 is a note-off by MIDI convention, and a bend of 0,
// 64 is the centre.
struct Note {
    double at;  // seconds
    uint8_t status, data1, data2;
};

// Chords, a bend, the pedal and single notes, then time for the tails.
constexpr Note kSequence[] = {
    {0.00, 0x90, 48, 100}, {0.00, 0x90, 55, 80},  {0.05, 0x90, 59, 120}, {0.05, 0x90, 64, 60},
    {0.60, 0x80, 48, 0},   {0.60, 0x80, 55, 0},   {0.80, 0x90, 67, 127}, {1.00, 0xE0, 0, 96},
    {1.20, 0x80, 59, 0},   {1.20, 0x90, 64, 0},   {1.30, 0xB0, 64, 127}, {1.30, 0x90, 71, 90},
    {1.50, 0x80, 71, 0},   {1.60, 0xE0, 0, 64},   {1.90, 0xB0, 64, 0},   {2.00, 0x90, 60, 100},
    {2.05, 0x90, 52, 70},  {2.20, 0x80, 67, 0},   {2.30, 0x80, 60, 0},   {2.40, 0x80, 52, 0},
};

// Writes the embedded samples into Content/Samples, which must already exist under the folder. Any
// failure to open or write aborts, so no render runs with a sample missing.
void writeSamples(const std::filesystem::path& folder) {
    struct File {
        const char* name;
        const uint8_t* data;
        size_t size;
    };
    const File files[] = {
        {"01 Kick.wav", zanfactory::kS0, sizeof zanfactory::kS0},
        {"02 Snare.wav", zanfactory::kS1, sizeof zanfactory::kS1},
        {"03 Hat.wav", zanfactory::kS2, sizeof zanfactory::kS2},
        {"04 Bass.wav", zanfactory::kS3, sizeof zanfactory::kS3},
        {"05 Pad Loop.wav", zanfactory::kS4, sizeof zanfactory::kS4},
        {"06 Chime.wav", zanfactory::kS5, sizeof zanfactory::kS5},
    };
    for (const File& f : files) {
        std::FILE* out = std::fopen((folder / "Content" / "Samples" / f.name).c_str(), "wb");
        if (!out || std::fwrite(f.data, 1, f.size, out) != f.size) std::abort();
        std::fclose(out);
    }
}

// Interleaved stereo of one program at one rate.
std::vector<float> render(int program, double rate) {
    // A new synth for each render keeps voices and tails of one program out of the next.
    auto synth = std::make_unique<OPSynth>();
    synth->applyProgram(program);
    synth->prepare(rate, kBlock);
    const int64_t frames = static_cast<int64_t>(kSeconds * rate);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames) * 2);
    float left[kBlock], right[kBlock];
    float* channels[2] = {left, right};
    // Index of the first event not yet sent; it carries over from block to block.
    size_t next = 0;
    for (int64_t start = 0; start < frames; start += kBlock) {
        const int n = static_cast<int>(std::min<int64_t>(kBlock, frames - start));
        std::vector<mpc::MidiEvent> events;
        for (; next < std::size(kSequence); ++next) {
            const Note& note = kSequence[next];
            const int64_t at = static_cast<int64_t>(note.at * rate);
            // Leaves the event for a later block without advancing the cursor. At 48 kHz the event
            // at 0.05 s is frame 2400, so it waits for the block starting at 2368 and gets offset
            // 32.
            if (at >= start + n) break;
            mpc::MidiEvent e;
            e.frameOffset = static_cast<int32_t>(at - start);
            e.status = note.status;
            e.data1 = note.data1;
            e.data2 = note.data2;
            events.push_back(e);
        }
        // Cleared each time so that nothing from the previous block can remain in the output.
        std::fill_n(left, kBlock, 0.0f);
        std::fill_n(right, kBlock, 0.0f);
        mpc::ProcessContext c;
        c.outputs = channels;
        c.numOutputs = 2;
        c.numFrames = n;
        c.sampleRate = rate;
        // The context holds a bare pointer into the vector, so events must outlive the process
        // call and not grow after this.
        c.midiEvents = events.data();
        c.numMidiEvents = static_cast<int32_t>(events.size());
        synth->process(c);
        for (int i = 0; i < n; ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
    }
    return out;
}

std::string fileName(const std::string& dir, int program, double rate) {
    return dir + "/p" + std::to_string(program) + "-" + std::to_string(static_cast<int>(rate)) + ".f32";
}

bool save(const std::string& path, const std::vector<float>& v) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
    // fclose stands first so that the file is closed even after a failed write; its result counts
    // because buffered data may only reach the disk here.
    return std::fclose(f) == 0 && ok;
}

// Reads raw floats in the machine's own byte order until fread returns nothing. A short file still
// gives true, so the caller has to check the length.
bool load(const std::string& path, std::vector<float>& v) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    v.clear();
    float piece[4096];
    size_t got;
    while ((got = std::fread(piece, sizeof(float), std::size(piece), f)) > 0) v.insert(v.end(), piece, piece + got);
    std::fclose(f);
    return true;
}

// Full scale 1.0 gives 0 dB and 0.00001 gives -100. Zero maps to minus infinity, so identical
// renders stay below any finite limit.
double dbfs(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -INFINITY; }

}  // namespace

// Exit code 2 means bad usage or a reference that could not be written or used, as distinct from 1
// for a difference at the limit.
int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode != "render" && mode != "compare") {
        std::fprintf(stderr, "usage: render_compare render|compare DIR [LIMIT_DBFS]\n");
        return 2;
    }
    const std::string dir = argv[2];
    const double limit = argc >= 4 ? std::atof(argv[3]) : -100.0;

    // The samples are on disk before the first synth is constructed.
    const std::filesystem::path folder = makePluginFolder("render");
    writeSamples(folder);
    // A temporary synth, built only to count the programs.
    const int programs = static_cast<int>(OPSynth().programs.size());
    if (mode == "render") std::filesystem::create_directories(dir);

    double worst = 0.0;
    int failures = 0;
    for (int p = 0; p < programs; ++p) {
        for (double rate : kRates) {
            const std::vector<float> now = render(p, rate);
            const std::string path = fileName(dir, p, rate);
            if (mode == "render") {
                if (!save(path, now)) {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    return 2;
                }
                continue;
            }
            std::vector<float> ref;
            // Equal lengths are required before the loop below indexes both vectors together.
            if (!load(path, ref) || ref.size() != now.size()) {
                std::fprintf(stderr, "missing or short reference %s\n", path.c_str());
                return 2;
            }
            double diff = 0.0, peak = 0.0;
            for (size_t i = 0; i < now.size(); ++i) {
                const double d = std::fabs(static_cast<double>(now[i]) - ref[i]);
                // A NaN, from either render or from subtracting equal infinities, counts as an
                // infinite difference. std::max alone would drop it, and once diff is infinite
                // later samples cannot lower it.
                diff = std::isnan(d) ? INFINITY : std::max(diff, d);
                peak = std::max(peak, std::fabs(static_cast<double>(ref[i])));
            }
            worst = std::max(worst, diff);
            // Reaching the limit exactly already counts as a failure.
            const bool bad = dbfs(diff) >= limit;
            failures += bad ? 1 : 0;
            std::printf("program %2d  %5.0f Hz  peak %7.1f dBFS  largest difference %7.1f dBFS%s\n", p, rate,
                        dbfs(peak), dbfs(diff), bad ? "  ABOVE LIMIT" : "");
        }
    }
    std::filesystem::remove_all(folder);
    if (mode == "compare")
        std::printf("largest difference over %d programs at 44.1 and 48 kHz: %.1f dBFS (limit %.1f)\n", programs,
                    dbfs(worst), limit);
    return failures > 0 ? 1 : 0;
}

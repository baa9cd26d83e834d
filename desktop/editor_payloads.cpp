#include "desktop/editor_payloads.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/editor_protocol.h"

namespace {

void appendText(std::string& out, std::string_view text) {
    out += '"';
    out += jsonEscape(text);
    out += '"';
}

void appendTextArray(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        appendText(out, texts[i]);
    }
    out += ']';
}

template <typename T>
void appendNumber(std::string& out, T value, int base = 10) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, base);
    out.append(buf, r.ptr);
}

}  // namespace

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += static_cast<unsigned char>(c) < 0x21 ? ' ' : c;
    }
    return out;
}

std::string statsJson(float peak, uint64_t heldLo, uint64_t heldHi, int pitchBend, int modWheel) {
    std::string out = "{\"pk\":";
    out += iplug::formatFixed(std::isfinite(peak) ? peak : 0.0, 4);
    out += ",\"lo\":\"";
    appendNumber(out, heldLo, 16);
    out += "\",\"hi\":\"";
    appendNumber(out, heldHi, 16);
    out += "\",\"pb\":";
    appendNumber(out, pitchBend);
    out += ",\"mw\":";
    appendNumber(out, modWheel);
    out += '}';
    return out;
}

std::string infoJson(std::string_view dataFolder, const std::vector<std::string>& programs,
                     const std::vector<std::string>& samples) {
    std::string out = "{\"ver\":\"1.0.0\",\"data\":";
    appendText(out, dataFolder);
    out += ",\"progs\":";
    appendTextArray(out, programs);
    out += ",\"smp\":";
    appendTextArray(out, samples);
    out += '}';
    return out;
}

std::string programsJson(const std::vector<std::string>& programs) {
    std::string out;
    appendTextArray(out, programs);
    return out;
}

std::pair<int, int> snapToThreeByTwo(int width, int height) {
    // std::round takes halves away from zero.
    double w = std::round(std::min(height * 0.5, width / 3.0) * 3.0);
    if (w <= 600.0) w = 600.0;
    if (w > 3600.0) w = 3600.0;
    const int snappedWidth = int(w);
    return {snappedWidth, int(std::floor(2.0 * snappedWidth / 3.0))};
}

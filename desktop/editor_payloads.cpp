/*
 * Builds the JSON strings sent to the editor by appending to one output string, and computes the
 * window's snapped size. Free text such as folder, program and sample names passes through
 * jsonEscape, so that no name can end its string early or carry malformed UTF-8 into the payload.
 * The keys are fixed text that the receiver must match.
 */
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
    // Large enough for the widest values used here: 16 hex digits for a uint64_t, 11 characters
    // for an int. to_chars writes no terminator, so the append goes by r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, base);
    out.append(buf, r.ptr);
}

// Unicode's well-formed UTF-8: the lead byte fixes the length and the second
// byte's range, which shuts out overlongs, surrogates and code points past U+10FFFF.
struct LeadByte {
    uint8_t first, last, length, low, high;
};
// Lead bytes in no row, 0x80 to 0xC1 and 0xF5 to 0xFF, can never start a character; jsonEscape
// sees them as length 0.
constexpr LeadByte kLeadBytes[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

}  // namespace

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
        const uint8_t lead = byte(i);
        if (lead < 0x80) {
            if (lead == '\\' || lead == '"') out += '\\';
            out += lead < 0x21 ? ' ' : char(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        for (const LeadByte& l : kLeadBytes) {
            if (lead < l.first || lead > l.last) continue;
            length = l.length;
            low = l.low;
            high = l.high;
        }
        // Counts the bytes accepted so far, the lead included. It stays 0 for an impossible lead
        // and stops short of length at a bad byte or at the end of the text.
        size_t good = length == 0 ? 0 : 1;
        while (good < length && i + good < text.size()) {
            const uint8_t b = byte(i + good);
            if (b < (good == 1 ? low : 0x80) || b > (good == 1 ? high : 0xBF)) break;
            ++good;
        }
        if (length != 0 && good == length) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // One replacement for the longest start of a sequence that could
            // have become valid (at least the one bad byte).
            out += "\xEF\xBF\xBD";
            // The byte that broke the sequence is not skipped but read again as a new start. E2 82
            // 41 gives one U+FFFD, then "A"; ED A0 80 gives three, as A0 is out of range after ED.
            i += good == 0 ? 1 : good;
        }
    }
    return out;
}

std::string statsJson(float peak, uint64_t heldLo, uint64_t heldHi, int pitchBend, int modWheel) {
    std::string out = "{\"pk\":";
    // JSON has no way to write NaN or infinity.
    out += iplug::formatFixed(std::isfinite(peak) ? peak : 0.0, 4);
    // The masks travel as hex strings because a reader that keeps numbers as doubles loses
    // exactness above 2^53.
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

// Works in units of a 3:2 shape and takes the smaller of the two fits: 1000 x 500 gives min(250,
// 333.3) * 3 = 750, so 750 x 500. Below 600 wide the minimum wins, and the result can exceed the
// size given.
std::pair<int, int> snapToThreeByTwo(int width, int height) {
    // std::round takes halves away from zero.
    double w = std::round(std::min(height * 0.5, width / 3.0) * 3.0);
    if (w <= 600.0) w = 600.0;
    if (w > 3600.0) w = 3600.0;
    const int snappedWidth = int(w);
    // Rounding down keeps the height within the one given even when the width was rounded up:
    // height 667 allows 1000.5, which becomes 1001 and gives 667 again.
    return {snappedWidth, int(std::floor(2.0 * snappedWidth / 3.0))};
}

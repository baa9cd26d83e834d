/*
 * Translates between the editor's JSON messages and calls on a sink, and builds the script calls
 * that go the other way. An incoming text is parsed, its "msg" name selects a branch, and that
 * branch reads its fields through typed helpers that give nothing on a missing or unsuitable
 * value. The sink is called only once every field has passed, so a malformed message has no
 * partial effect.
 */
#include "platform/editor_protocol.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base64.h"

namespace iplug {
namespace {

using nlohmann::json;

// The pointer refers into the object and is valid only while that object lives unchanged.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An integral JSON number within lo..hi, converted only after the range check.
std::optional<int64_t> integral(const json* v, int64_t lo, int64_t hi) {
    if (v == nullptr) return std::nullopt;
    // This test has to come first: the library counts unsigned numbers as integers too, and a
    // value above the int64_t maximum would wrap in the signed branch. The cast of hi relies on it
    // not being negative.
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        if (u > uint64_t(hi)) return std::nullopt;
        const auto i = int64_t(u);
        return i >= lo ? std::optional<int64_t>(i) : std::nullopt;
    }
    if (v->is_number_integer()) {
        const int64_t i = v->get<int64_t>();
        return i >= lo && i <= hi ? std::optional<int64_t>(i) : std::nullopt;
    }
    // Whole floats count as integers, so 3.0 is read as 3 while 3.5 gives nothing.
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < double(lo) || d > double(hi))
            return std::nullopt;
        return int64_t(d);
    }
    return std::nullopt;
}

std::optional<int> intMember(const json& object, const char* key) {
    const auto v = integral(member(object, key), std::numeric_limits<int>::min(),
                            std::numeric_limits<int>::max());
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

// Out-of-range values such as 256 or -1 give nothing rather than being cut down to eight bits.
std::optional<uint8_t> byteMember(const json& object, const char* key) {
    const auto v = integral(member(object, key), 0, 255);
    return v ? std::optional<uint8_t>(uint8_t(*v)) : std::nullopt;
}

// Strictly true or false; the numbers 0 and 1 are not taken as flags.
std::optional<bool> boolMember(const json& object, const char* key) {
    const json* v = member(object, key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

EditorMessageResult dispatchObject(const json& m, EditorMessageSink& sink) {
    const json* msg = member(m, "msg");
    if (msg == nullptr || !msg->is_string()) return EditorMessageResult::Malformed;
    // A reference into the parsed message, which the caller keeps alive for the whole dispatch.
    const std::string& name = msg->get_ref<const std::string&>();

    if (name == "SPVFUI") {
        const auto idx = intMember(m, "paramIdx");
        const json* value = member(m, "value");
        if (!idx || value == nullptr || !value->is_number()) return EditorMessageResult::Malformed;
        const double v = value->get<double>();
        if (!std::isfinite(v)) return EditorMessageResult::Malformed;
        // The index is only known to fit an int and the value to be finite; neither is compared
        // with a parameter's actual range here.
        sink.setParameterFromEditor(*idx, v);
    } else if (name == "BPCFUI" || name == "EPCFUI") {
        const auto idx = intMember(m, "paramIdx");
        if (!idx) return EditorMessageResult::Malformed;
        if (name == "BPCFUI")
            sink.beginGestureFromEditor(*idx);
        else
            sink.endGestureFromEditor(*idx);
    } else if (name == "SAMFUI") {
        const auto msgTag = intMember(m, "msgTag");
        const auto ctrlTag = intMember(m, "ctrlTag");
        if (!msgTag || !ctrlTag) return EditorMessageResult::Malformed;
        std::vector<uint8_t> payload;
        // The payload is optional: an absent or non-string "data" sends an empty one, but a string
        // that is not valid Base64 rejects the message.
        const json* data = member(m, "data");
        if (data != nullptr && data->is_string()) {
            auto decoded = base64Decode(data->get_ref<const std::string&>());
            if (!decoded) return EditorMessageResult::Malformed;
            payload = std::move(*decoded);
        }
        sink.messageFromEditor(*msgTag, *ctrlTag, payload);
    } else if (name == "SMMFUI") {
        const auto status = byteMember(m, "statusByte");
        const auto d1 = byteMember(m, "dataByte1");
        const auto d2 = byteMember(m, "dataByte2");
        if (!status || !d1 || !d2) return EditorMessageResult::Malformed;
        sink.midiFromEditor(*status, *d1, *d2);
    } else if (name == "SKPFUI") {
        const auto keyCode = intMember(m, "keyCode");
        const json* utf8 = member(m, "utf8");
        const auto s = boolMember(m, "S"), c = boolMember(m, "C"), a = boolMember(m, "A");
        const auto up = boolMember(m, "isUp");
        if (!keyCode || utf8 == nullptr || !utf8->is_string() || !s || !c || !a || !up)
            return EditorMessageResult::Malformed;
        sink.keyFromEditor({*keyCode, utf8->get<std::string>(), *s, *c, *a, *up});
    } else {
        return EditorMessageResult::Unknown;
    }
    return EditorMessageResult::Dispatched;
}

// The longest value, the int64_t minimum, takes 20 characters, so 24 always suffice. std::to_chars
// ignores the locale, so no grouping marks can get into a script.
std::string decimal(int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

EditorMessageResult dispatchEditorMessage(std::string_view text, EditorMessageSink& sink) {
    // The last argument turns parse exceptions off; a syntax error comes back as a discarded
    // value, which is tested next.
    const json m = json::parse(text.begin(), text.end(), nullptr, false);
    if (m.is_discarded() || !m.is_object()) return EditorMessageResult::Malformed;
    return dispatchObject(m, sink);
}

std::string formatFixed(double value, int decimals) {
    // The largest double has 309 digits before the point; sign, point and six decimals bring it to
    // 317. Too many decimals for the buffer end in the "0" below.
    char buf[400];  // the widest double in fixed notation with a few decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

// Parameter 3 at 0.5 becomes SPVFD(3, 0.500000).
std::string setParameterScript(int paramIdx, double value) {
    return "SPVFD(" + decimal(paramIdx) + ", " + formatFixed(value, 6) + ")";
}

// The text goes between single quotes unescaped, which works because the Base64 alphabet has no
// quote or backslash. Tag 7 with "TQ==" gives SAMFD(7, 5, 'TQ=='), the second number being the
// text length plus one.
std::string arbitraryMessageScript(int msgTag, std::string_view b64) {
    std::string s = "SAMFD(" + decimal(msgTag) + ", " + decimal(int64_t(b64.size()) + 1) + ", '";
    s.append(b64);
    s += "')";
    return s;
}

// The bytes are written in decimal, so a status of 0x90 appears as 144.
std::string midiScript(int status, int data1, int data2) {
    return "SMMFD(" + decimal(status) + ", " + decimal(data1) + ", " + decimal(data2) + ")";
}

}  // namespace iplug

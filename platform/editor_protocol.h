#pragma once
// The wire between the web-view editor layer and the editor document: the
// JSON messages the document posts, and the script calls evaluated in it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iplug {

// A key press or release posted by the listeners the layer adds to the page.
struct EditorKey {
    int keyCode = 0;
    std::string utf8;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool isUp = false;
};

// What a well-formed message asks for, one call per message.
class EditorMessageSink {
public:
    virtual ~EditorMessageSink() = default;
    virtual void setParameterFromEditor(int paramIdx, double value) = 0;  // "SPVFUI"
    virtual void beginGestureFromEditor(int paramIdx) = 0;                // "BPCFUI"
    virtual void endGestureFromEditor(int paramIdx) = 0;                  // "EPCFUI"
    virtual void messageFromEditor(int msgTag, int ctrlTag,
                                   const std::vector<uint8_t>& data) = 0;  // "SAMFUI"
    virtual void midiFromEditor(uint8_t status, uint8_t data1, uint8_t data2) = 0;  // "SMMFUI"
    virtual void keyFromEditor(const EditorKey& key) = 0;                           // "SKPFUI"
};

enum class EditorMessageResult {
    Dispatched,  // handed to the sink
    Unknown,     // well-formed JSON object with an unknown "msg"
    Malformed,   // not JSON, not an object, or a member missing, mistyped or out of range
};

// Parses one message and calls the sink. Never throws: integers arrive as
// JSON numbers and are converted only when integral and in range; the "value"
// of "SPVFUI" must be finite; "data" of "SAMFUI" must be valid Base64 when it
// is a text (any other type means no payload).
EditorMessageResult dispatchEditorMessage(std::string_view json, EditorMessageSink& sink);

// Fixed-point text with the given decimals, always with a '.', whatever the
// process locale ("%.*f" in the C locale).
std::string formatFixed(double value, int decimals);

// The script calls the layer evaluates in the page.
std::string setParameterScript(int paramIdx, double value);          // SPVFD(%i, %f)
std::string arbitraryMessageScript(int msgTag, std::string_view b64);  // SAMFD(%i, %i, '%s')
std::string midiScript(int status, int data1, int data2);              // SMMFD(%i, %i, %i)

}  // namespace iplug

#pragma once
// The editor message tags, the JSON payloads the plugin sends to the editor
// document, and the window-shape rule.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Tags of the arbitrary messages between the plugin and the editor document.
enum EMsgTag {
    kMsgTagEditorReady = 0,        // document to plugin
    kMsgTagSelectProgram = 1,      // document to plugin; ctrlTag: program index
    kMsgTagInfo = 2,               // plugin to document
    kMsgTagStats = 3,              // plugin to document
    kMsgTagPrograms = 4,           // plugin to document
    kMsgTagSnapWindow = 5,         // document to plugin
    kMsgTagReloadSamples = 6,      // document to plugin
    kMsgTagOpenSamplesFolder = 7,  // document to plugin
};

// Escapes text for use inside a JSON string: a backslash before every
// backslash and double quote, every byte below 0x21 becomes a space, valid
// UTF-8 unchanged, and each invalid sequence (its maximal start that could have
// become valid, or one byte) a U+FFFD. No surrounding quotes.
std::string jsonEscape(std::string_view text);

// {"pk":…,"lo":"…","hi":"…","pb":…,"mw":…}; a non-finite peak reads 0.0000.
std::string statsJson(float peak, uint64_t heldLo, uint64_t heldHi, int pitchBend, int modWheel);

// {"ver":"1.0.0","data":…,"progs":[…],"smp":[…]}
std::string infoJson(std::string_view dataFolder, const std::vector<std::string>& programs,
                     const std::vector<std::string>& samples);

// ["…","…",…]
std::string programsJson(const std::vector<std::string>& programs);

// The largest 3:2 shape that fits in width x height, 600 to 3600 wide.
std::pair<int, int> snapToThreeByTwo(int width, int height);

#pragma once
#include <cstddef>
#include <string>

// The first maxChars characters of a UTF-8 text; never cuts inside a character.
inline std::string utf8Prefix(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && chars++ == maxChars) return text.substr(0, i);
    }
    return text;
}

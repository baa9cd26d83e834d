#pragma once
#include <cstddef>

// The editor document: one self-contained HTML text in UTF-8 (fonts, artwork
// and script inlined), followed by a NUL that kUiHtmlSize does not count.
extern const char kUiHtml[];
extern const std::size_t kUiHtmlSize;

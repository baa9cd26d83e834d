#pragma once
// Standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+", "/", "=" padding).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug {

std::string base64Encode(const void* data, size_t size);
inline std::string base64Encode(std::string_view text) { return base64Encode(text.data(), text.size()); }

// Strict: the length is a multiple of 4, padding only at the end, no other
// characters. Anything else gives nothing.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace iplug

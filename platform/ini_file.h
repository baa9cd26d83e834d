#pragma once
// A small INI file in the profile-string style: "[section]" lines, "key=value"
// lines, an empty line after each section. Section and key names match without
// regard to case; values are kept byte for byte (a leading blank stays).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mpc/file_read.h"

namespace iplug {

class IniFile {
public:
    // A value is read into a buffer of this many bytes, so at most one less comes back.
    static constexpr size_t kValueBuffer = 100;

    // Far above any real settings file; a larger file is not read.
    static constexpr uint64_t kMaxFileBytes = 64 * 1024;

    // The file's contents. Anything but a regular file of at most kMaxFileBytes
    // (missing, a device, a pipe, a folder, too large) gives an empty one, and
    // status, when given, says why.
    static IniFile load(const std::string& path, mpc::ReadStatus* status = nullptr);
    static IniFile parse(std::string_view text);

    // The value of key in section, cut to kValueBuffer - 1 bytes (and at a NUL
    // byte); empty when the key is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // Adds or replaces the key.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // A value holding CR or LF is written as empty, since it would add lines of its own.
    std::string text() const;
    // Replaces the file with the text (replaceFile): a link at path is replaced,
    // never followed. False (and the old file left alone) when any step fails.
    bool save(const std::string& path) const;

private:
    struct Entry {
        std::string key, value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    Section& sectionNamed(std::string_view name);

    std::vector<Section> mSections;
};

// The text of a key, or fallback when it is missing or empty.
std::string iniText(const IniFile& ini, std::string_view section, std::string_view key,
                    const std::string& fallback);
// A number key: fallback when the text is empty or does not read as a number
// (its leading decimal number is 0 but it does not begin with "0"); otherwise
// the leading decimal number, read in 64 bits and wrapped into 32 (so "-1" is 4294967295).
uint32_t iniNumber(const IniFile& ini, std::string_view section, std::string_view key, uint32_t fallback);
// The same rule on a text.
uint32_t parseIniNumber(std::string_view text, uint32_t fallback);

}  // namespace iplug

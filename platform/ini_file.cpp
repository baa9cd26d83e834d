/*
 * Turns INI text into sections and entries, kept in the order they came, and back into text. load
 * hands the bytes it read to parse, which fills the sections through sectionNamed; set goes the
 * same way, so a name that differs only in case lands in the section already there. Limits on a
 * value apply on the way out: get shortens it and text blanks one with a line break, while the
 * stored entry stays whole.
 */
#include "platform/ini_file.h"

#include "platform/file_replace.h"

namespace iplug {

namespace {

// Folds only A to Z, so the result does not depend on the process locale; other bytes must match
// exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

IniFile IniFile::load(const std::string& path, mpc::ReadStatus* status) {
    std::vector<uint8_t> bytes;
    const mpc::ReadStatus read = mpc::readRegularFile(path, kMaxFileBytes, bytes);
    // Set before the early return, so the caller can tell a file that could not be read from an
    // empty one.
    if (status) *status = read;
    if (read != mpc::ReadStatus::Ok) return {};
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // On a last line without a newline, end is npos: substr above takes all that is left, and
        // this empties the text so the loop stops.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view trimmed = trimBlanks(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            if (close == std::string_view::npos) {
                // A header without its closing bracket opens no section. The keys below it are
                // skipped until the next complete header, rather than joining the section before
                // it.
                current = nullptr;
                continue;
            }
            // Adding a section can move the others in memory, so current is taken afresh at each
            // header and nothing else adds a section while it is in use. A repeated header
            // continues the earlier section.
            current = &ini.sectionNamed(trimBlanks(trimmed.substr(1, close - 1)));
            continue;
        }
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". The untrimmed
        // line is used here, which keeps the blanks at the end of a value.
        const size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos) continue;
        const std::string_view key = trimBlanks(line.substr(0, eq));
        if (key.empty()) continue;
        bool seen = false;
        for (const Entry& e : current->entries) seen = seen || sameName(e.key, key);
        // The first of two equal keys is the one read.
        if (!seen) current->entries.push_back({std::string(key), std::string(line.substr(eq + 1))});
    }
    return ini;
}

IniFile::Section* IniFile::findSection(std::string_view name) {
    for (Section& s : mSections)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    return const_cast<IniFile*>(this)->findSection(name);
}

IniFile::Section& IniFile::sectionNamed(std::string_view name) {
    if (Section* s = findSection(name)) return *s;
    mSections.push_back({std::string(name), {}});
    return mSections.back();
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    for (const Entry& e : s->entries) {
        if (!sameName(e.key, key)) continue;
        std::string_view value = e.value;
        // Without a NUL, find gives npos and the value stays whole. At most 99 bytes of it are
        // then returned.
        value = value.substr(0, value.find('\0'));
        return std::string(value.substr(0, kValueBuffer - 1));
    }
    return std::nullopt;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = sectionNamed(section);
    for (Entry& e : s.entries) {
        if (sameName(e.key, key)) {
            e.value = value;
            return;
        }
    }
    s.entries.push_back({std::string(key), std::string(value)});
}

std::string IniFile::text() const {
    std::string out;
    for (const Section& s : mSections) {
        out += "[" + s.name + "]\n";
        for (const Entry& e : s.entries) out += e.key + "=" + (hasLineBreak(e.value) ? "" : e.value) + "\n";
        out += "\n";
    }
    return out;
}

bool IniFile::save(const std::string& path) const { return replaceFile(path, text()); }

std::string iniText(const IniFile& ini, std::string_view section, std::string_view key,
                    const std::string& fallback) {
    const std::optional<std::string> value = ini.get(section, key);
    return value && !value->empty() ? *value : fallback;
}

uint32_t parseIniNumber(std::string_view text, uint32_t fallback) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Unsigned arithmetic wraps, so the low 32 bits come out right for any length.
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint64_t(text[i] - '0');
    if (negative) value = 0 - value;
    // Zero counts as a number only when the very first byte is '0': "0" and "0x10" give 0, while
    // "abc", "-0" and " 0" give the fallback. The test looks at the 64-bit value, so "4294967296"
    // passes it and wraps to 0.
    if (text.empty() || (value == 0 && text.front() != '0')) return fallback;
    return static_cast<uint32_t>(value);
}

uint32_t iniNumber(const IniFile& ini, std::string_view section, std::string_view key, uint32_t fallback) {
    const std::optional<std::string> value = ini.get(section, key);
    return value ? parseIniNumber(*value, fallback) : fallback;
}

}  // namespace iplug

// libFuzzer target: any file must read without a crash, every value at most
// 99 bytes, and the rewritten text must read back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const iplug::IniFile ini = iplug::IniFile::parse(text);
    const char* keys[] = {"driver", "indev", "outdev", "in1", "in2", "out1", "out2", "buffer", "sr", "inchan", "outchan"};
    for (const char* section : {"audio", "midi"}) {
        for (const char* key : keys) {
            const auto value = ini.get(section, key);
            if (value && value->size() >= iplug::IniFile::kValueBuffer) __builtin_trap();
            iplug::iniNumber(ini, section, key, 1);
        }
    }
    iplug::IniFile copy = ini;
    copy.set("audio", "indev", text.substr(0, 99));
    const iplug::IniFile again = iplug::IniFile::parse(copy.text());
    if (again.text() != copy.text()) __builtin_trap();
    return 0;
}

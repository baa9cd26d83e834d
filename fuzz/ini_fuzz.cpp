// libFuzzer target: any file must read without a crash, every value at most
// 99 bytes, and the rewritten text must read back to the same values. The
// input also goes through the real reader from a file: over the cap it reads
// as no settings at all, under it as the parsed text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace {

// One file in memory for every input, rewritten in place; its /proc name
// opens it like any regular file.
int inputFile(std::string& path) {
    static const int fd = memfd_create("ini_fuzz", MFD_CLOEXEC);
    path = "/proc/self/fd/" + std::to_string(fd);
    return fd;
}

}  // namespace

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

    std::string path;
    const int fd = inputFile(path);
    if (fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == ssize_t(size)) {
        mpc::ReadStatus status = mpc::ReadStatus::Ok;
        const iplug::IniFile loaded = iplug::IniFile::load(path, &status);
        const bool over = size > iplug::IniFile::kMaxFileBytes;
        if (over != (status == mpc::ReadStatus::TooLarge)) __builtin_trap();
        if (loaded.text() != (over ? std::string() : ini.text())) __builtin_trap();
    }
    return 0;
}

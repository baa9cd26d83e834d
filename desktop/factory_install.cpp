/*
 * Fills the user's sample folder from WAV images built into the program. installFactorySamples()
 * clears leftovers, asks holdsWav() whether the folder already has samples, and writes the table's
 * files only if not. One remaining ".wav" entry is thus enough to keep deleted factory files from
 * coming back.
 */
#include "desktop/factory_install.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "desktop/factory_samples.h"
#include "mpc/log.h"
#include "platform/file_replace.h"

namespace zancore {

// sizeof gives the byte count because the header declares each array with its full size; a plain
// pointer would give the pointer's size.
const FactoryFile kFactoryFiles[6] = {
    {"01 Kick.wav", zanfactory::kS0, sizeof zanfactory::kS0},
    {"02 Snare.wav", zanfactory::kS1, sizeof zanfactory::kS1},
    {"03 Hat.wav", zanfactory::kS2, sizeof zanfactory::kS2},
    {"04 Bass.wav", zanfactory::kS3, sizeof zanfactory::kS3},
    {"05 Pad Loop.wav", zanfactory::kS4, sizeof zanfactory::kS4},
    {"06 Chime.wav", zanfactory::kS5, sizeof zanfactory::kS5},
};

namespace {

// The text from the last '.' on; none when the only '.' starts the name.
bool hasWavExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    // strlen counts the dot, so "a.WAV" passes and "a.wave" does not. A file named just ".wav" is
    // a hidden name without an extension.
    if (!dot || dot == name || std::strlen(dot) != 4) return false;
    const char* wav = ".wav";
    for (int i = 0; i < 4; ++i) {
        char c = dot[i];
        // Lowers ASCII letters by hand, so the locale has no influence.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wav[i]) return false;
    }
    return true;
}

bool writeFile(const std::string& folder, const FactoryFile& file) {
    // replaceFile's temporary name is hidden and ends in its random part: never taken for a sample.
    if (iplug::replaceFile(folder + "/" + file.name,
                           std::string_view(reinterpret_cast<const char*>(file.data), file.size)))
        return true;
    mpc::log("factory sample %s not written: %s", file.name, std::strerror(errno));
    return false;
}

}  // namespace

bool holdsWav(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (hasWavExtension(entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

int writeFactorySamples(const std::string& folder) {
    int written = 0;
    // The bool adds 1 or 0, and a failed file leaves the loop running.
    for (const FactoryFile& file : kFactoryFiles) written += writeFile(folder, file);
    return written;
}

int installFactorySamples(const std::string& folder) {
    // Runs even when the folder holds samples, so leftovers go in that case too.
    for (const FactoryFile& file : kFactoryFiles) iplug::removeLeftoverTemporaries(folder, file.name);
    return holdsWav(folder) ? 0 : writeFactorySamples(folder);
}

}  // namespace zancore

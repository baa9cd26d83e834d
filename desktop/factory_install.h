#pragma once
// Installing the factory samples into the user's sample folder.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zancore {

struct FactoryFile {
    const char* name;
    const uint8_t* data;
    size_t size;
};

// The six files in the order they are written.
extern const FactoryFile kFactoryFiles[6];

// True when an entry of the folder, file or folder, has the extension ".wav"
// in any case. A folder that cannot be listed holds none.
bool holdsWav(const std::string& folder);

// Writes every factory file whole under a temporary name and renames it into
// place, so a file cut short never counts as a sample. A failure goes to the
// log and does not stop the others. Returns the number of files written.
int writeFactorySamples(const std::string& folder);

// Removes what factory writes cut short left behind, then writes the factory
// files when the folder holds no ".wav" entry.
int installFactorySamples(const std::string& folder);

}  // namespace zancore

/*
 * Follows sample files from a temporary folder through the bank and its slot names into the
 * choices of the sample parameter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/param_table.h"
#include "instrument/tone_wav.h"
#include "opengine/sample_bank.h"
#include "support/temp_dir.h"

namespace {

using SampleChoices = TempDirTest;

// "sm_sample" choices of a table built from a bank loaded from the folder.
std::vector<std::string> choicesFor(const std::string& folder) {
    // The bank and the table end with this call; the choices are returned as a copy.
    opengine::SampleBank bank;
    bank.load(folder);
    return buildParamTable(sampleSlotNames(bank))[param::kSmSample].choices;
}

// Slots fill in name order, not in the order of writing, and without gaps: "05 Pad Loop" takes the
// third slot. The extension is dropped.
TEST_F(SampleChoices, OnePerSlotThenDashes) {
    for (const char* name : {"05 Pad Loop.wav", "01 Kick.wav", "02 Snare.wav"})
        write(name, toneWav());
    EXPECT_EQ(choicesFor(dir), (std::vector<std::string>{"01 Kick", "02 Snare", "05 Pad Loop", "-",
                                                         "-", "-", "-", "-"}));
}

TEST_F(SampleChoices, EmptyFolderShowsTheBuiltInSample) {
    EXPECT_EQ(choicesFor(dir),
              (std::vector<std::string>{"Built-in", "-", "-", "-", "-", "-", "-", "-"}));
}

// The digit sorts before the letter, which fixes the slots checked below.
TEST_F(SampleChoices, LongNamesAreCutToTwelveCharacters) {
    write("123456789012345.wav", toneWav());
    write("Ambient Pad\xC3\xA9 long.wav", toneWav());  // 12th character takes two bytes
    const auto choices = choicesFor(dir);
    EXPECT_EQ(choices[0], "123456789012");
    EXPECT_EQ(choices[1], "Ambient Pad\xC3\xA9");
}

}  // namespace

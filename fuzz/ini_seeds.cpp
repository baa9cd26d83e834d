// Writes a few settings files into a folder, as the fuzzer's seed corpus.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/seed_writer.h"

int main(int argc, char** argv) {
    // One byte past the settings reader's 64 KiB cap.
    std::string overCap = "[audio]\nsr=48000\n;";
    overCap.resize(64 * 1024 + 1, ';');
    const std::vector<std::string_view> seeds = {
        ("[audio]\ndriver=0\nindev=Built-in Input\noutdev=Built-in Output\nin1=1\nin2=2\nout1=1\nout2=2\n"
         "buffer=512\nsr=44100\n\n[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n\n"),
        "[AUDIO]\r\nSR=48000\r\n",
        "; comment\n[audio]\nin1=-1\nbuffer=abc\nindev= lead\n[midi]\nindev=a=b\n[audio\n=x\n",
        // Not UTF-8: Latin-1, an overlong slash, a surrogate, a cut-off sequence.
        "[audio]\nindev=Caf\xE9\noutdev=\xC0\xAF\xED\xA0\x80\n[midi]\nindev=\xF0\x9F\x8E\n",
        overCap,
    };
    return writeSeeds(argc, argv, seeds, "ini");
}

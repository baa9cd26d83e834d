// Writes a few settings files into a folder, as the fuzzer's seed corpus.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const char* seeds[] = {
        ("[audio]\ndriver=0\nindev=Built-in Input\noutdev=Built-in Output\nin1=1\nin2=2\nout1=1\nout2=2\n"
         "buffer=512\nsr=44100\n\n[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n\n"),
        "[AUDIO]\r\nSR=48000\r\n",
        "; comment\n[audio]\nin1=-1\nbuffer=abc\nindev= lead\n[midi]\nindev=a=b\n[audio\n=x\n",
    };
    int n = 0;
    for (const char* seed : seeds) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".ini";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fputs(seed, f) < 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}

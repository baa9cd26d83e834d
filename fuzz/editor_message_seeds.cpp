// Writes one well-formed editor message of every kind into a folder, as the
// fuzzer's seed corpus.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const char* seeds[] = {
        R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})",
        R"({"msg":"BPCFUI","paramIdx":7})",
        R"({"msg":"EPCFUI","paramIdx":7})",
        R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":0})",
        R"({"msg":"SAMFUI","msgTag":9,"ctrlTag":0,"data":"eyJhIjoxfQ=="})",
        R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})",
        R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":false,"C":true,"A":false,"isUp":true})",
    };
    int n = 0;
    for (const char* seed : seeds) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".json";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fputs(seed, f) < 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}

// Writes one well-formed editor message of every kind into a folder, as the
// fuzzer's seed corpus.
#include <string_view>
#include <vector>

#include "fuzz/seed_writer.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> seeds = {
        R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})",
        R"({"msg":"BPCFUI","paramIdx":7})",
        R"({"msg":"EPCFUI","paramIdx":7})",
        R"({"msg":"SAMFUI","msgTag":0,"ctrlTag":-1,"data":0})",
        R"({"msg":"SAMFUI","msgTag":9,"ctrlTag":0,"data":"eyJhIjoxfQ=="})",
        R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})",
        R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":false,"C":true,"A":false,"isUp":true})",
    };
    return writeSeeds(argc, argv, seeds, "json");
}

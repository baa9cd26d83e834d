/*
 * Checks the Base64 encoder and decoder against fixed pairs in both directions, and lists texts
 * for which the decoder must return an empty result.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

namespace {

using iplug::base64Decode;
using iplug::base64Encode;

TEST(Base64, KnownVectorsRoundTrip) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}, {"{\"pk\":0}", "eyJwayI6MH0="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        const auto decoded = base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
}

TEST(Base64, RejectsWhatIsNotStrictBase64) {
    // Covers missing or misplaced padding, text after the padding, white space, the URL-safe
    // letters - and _, and bytes outside ASCII.
    for (const char* bad : {"Zg", "Zg=", "Zm9vY", "Z===", "=Zg=", "Zg=a", "Zm=v", "Zm9v\n",
                            "Zm9-", "Zm9_", "Zm 9", "Zg==Zg==", "\xc3\xa4\xc3\xa4"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

}  // namespace

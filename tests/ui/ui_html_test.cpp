// The embedded editor document is the file the browser tests open.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/ui_html.h"

namespace {

// Binary mode keeps the bytes as stored. A file that can't be opened gives an empty string, not an
// error.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(UiHtml, IsOneNulTerminatedDocument) {
    // strlen stops at the first NUL, so equality also rules out one inside the document.
    EXPECT_EQ(std::strlen(kUiHtml), kUiHtmlSize);
    const std::string doc(kUiHtml, kUiHtmlSize);
    EXPECT_EQ(doc.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(doc.find("const PARAMS = ["), std::string::npos);
    EXPECT_NE(doc.find("const HERO_PNG = \"data:image/png;base64,"), std::string::npos);
    EXPECT_EQ(doc.find("<script src="), std::string::npos);
    EXPECT_EQ(doc.find("<link rel="), std::string::npos);
}

TEST(UiHtml, EqualsTheFileTheBrowserTestsOpen) {
    // A plain bool keeps a failure from printing both whole documents.
    EXPECT_TRUE(readFile(ZANDREL_EDITOR_HTML) == std::string(kUiHtml, kUiHtmlSize));
}

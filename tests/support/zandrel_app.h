#pragma once
// The zandrel executable under test, which ctest names in ZANDREL_APP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Sets `path`; fails the test when ZANDREL_APP is not set.
inline void findZandrelApp(std::string& path) {
    const char* app = std::getenv("ZANDREL_APP");
    ASSERT_NE(app, nullptr) << "ZANDREL_APP names the executable";
    path = app;
}

// Every plugin this program builds keeps its data folder below a fresh HOME.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.h"

namespace {

class TempHome : public ::testing::Environment {
public:
    void SetUp() override { home_ = makeTempHome(); }
    void TearDown() override { std::filesystem::remove_all(home_); }

private:
    std::filesystem::path home_;
};

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new TempHome);

}  // namespace

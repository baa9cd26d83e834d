// Every plugin this program builds keeps its data folder below a fresh HOME,
// set before the first instrument looks up its plugin folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class TempHome : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/zandrel_home.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("MPC_PLUGIN_FOLDER");
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

private:
    std::string home_;
};

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new TempHome);

}  // namespace

// Runs in its own process: these tests set "MPC_PLUGIN_FOLDER" and fill the
// process-wide plugin folder.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "mpc/mpc_plugin.h"

namespace {

TEST(PluginFolderProcess, EmptyVariableFallsBackToCodeFolder) {
    ASSERT_EQ(setenv("MPC_PLUGIN_FOLDER", "", 1), 0);
    const std::string lib = mpc::detail::libraryPath();
    ASSERT_FALSE(lib.empty());
    // The build tree holds no marker file and no VST folder.
    EXPECT_EQ(mpc::detail::computePluginFolder(), lib.substr(0, lib.rfind('/')));
}

TEST(PluginFolderProcess, ComputedOnceFromVariable) {
    ASSERT_EQ(setenv("MPC_PLUGIN_FOLDER", "/tmp/zandrel\\plug/", 1), 0);
    EXPECT_EQ(mpc::pluginFolder(), "/tmp/zandrel\\plug");
    EXPECT_EQ(mpc::contentFolder(), "/tmp/zandrel\\plug/Content");
    EXPECT_EQ(mpc::contentPath("Samples"), "/tmp/zandrel\\plug/Content/Samples");

    ASSERT_EQ(setenv("MPC_PLUGIN_FOLDER", "/elsewhere", 1), 0);
    EXPECT_EQ(mpc::pluginFolder(), "/tmp/zandrel\\plug");
    EXPECT_EQ(mpc::detail::computePluginFolder(), "/elsewhere");
}

}  // namespace

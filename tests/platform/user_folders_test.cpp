/*
 * Checks how a base folder is chosen from an XDG value and a home folder, both passed in as
 * arguments.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/user_folders.h"

namespace {

TEST(UserFolders, XdgBaseFolder) {
    struct Case {
        // An empty or relative value is passed over for the home folder, and without a home the
        // result lies under /tmp.
        const char* xdg;
        const char* home;
        std::string folder;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config"},
        {nullptr, "/home/u", "/home/u/.config"},
        {"", "/home/u", "/home/u/.config"},
        {"relative/config", "/home/u", "/home/u/.config"},
        {nullptr, nullptr, "/tmp/.config"},
        {nullptr, "", "/tmp/.config"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iplug::xdgBaseFolder(c.xdg, c.home, ".config"), c.folder)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

}  // namespace

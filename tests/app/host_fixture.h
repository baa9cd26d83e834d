/*
 * Gives each test an application host whose settings live in a temporary folder and whose MIDI
 * goes to a fake backend. SetUp redirects the environment and installs the backend, so it must run
 * before start, which creates the host and keeps Init's result in initResult. TearDown destroys
 * the host and clears the global backend pointer.
 */
#pragma once
// A host under a fresh HOME, with the fake MIDI library.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/IPlugAPP_host.h"
#include "platform/fake_midi.h"
#include "tests/support/temp_dir.h"

class HostTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("HOME", dir.c_str(), 1);
        // Were XDG_CONFIG_HOME left set to an absolute path, it would win over HOME and the
        // settings would land outside the test's folder.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        iplug::IPlugAPPHost::sMidiBackend = &midi;
    }
    void TearDown() override {
        // The host goes while the fake backend it uses is still installed.
        iplug::IPlugAPPHost::sInstance.reset();
        iplug::IPlugAPPHost::sMidiBackend = nullptr;
        TempDirTest::TearDown();
    }

    // A new host, initialised; noIO as "--no-io" sets it.
    iplug::IPlugAPPHost& start(bool noIO = false) {
        iplug::IPlugAPPHost* host = iplug::IPlugAPPHost::Create();
        // Set before Init, which decides there whether to make MIDI clients.
        host->mNoIO = noIO;
        initResult = host->Init();
        return *host;
    }

    std::string settingsFolder() const { return dir + "/.config/ZANDREL"; }
    std::string settingsPath() const { return settingsFolder() + "/settings.ini"; }

    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(settingsFolder());
        // The temporary stream closes at the end of this statement, so the text is written out
        // before a host reads it.
        std::ofstream(settingsPath(), std::ios::binary) << text;
    }
    std::string readSettings() const {
        std::ifstream in(settingsPath(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The order of the names is unspecified, and the folder must exist or the iterator throws.
    std::vector<std::string> settingsFolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(settingsFolder()))
            names.push_back(e.path().filename());
        return names;
    }

    iplug::FakeMidiBackend midi;
    bool initResult = false;
};

/*
 * Lets a test describe the sound cards of each driver and then start a host that sees only those.
 * SetUp installs a factory that fills a fake backend from the fixture's fields whenever the host
 * asks for one, so a test sets `devices`, `grantedFrames` and `threaded` before calling startWith.
 * From then on it reads results from the returned host, the fake behind `audio`, the captured
 * messages and the count of settings writes.
 */
#pragma once
// A started host under a fresh HOME whose audio library is a fake, with its
// settings writes counted.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/host_fixture.h"
#include "tests/support/fake_audio_backend.h"

// A device description with the rates most cards offer.
inline zplat::AudioDeviceInfo device(const std::string& name, unsigned in, unsigned out,
                                     bool defaultIn = false, bool defaultOut = false,
                                     std::vector<unsigned> rates = {44100, 48000},
                                     unsigned preferred = 48000) {
    zplat::AudioDeviceInfo d;
    d.name = name;
    d.inputChannels = in;
    d.outputChannels = out;
    d.isDefaultInput = defaultIn;
    d.isDefaultOutput = defaultOut;
    d.sampleRates = rates;
    d.preferredSampleRate = preferred;
    return d;
}

// Counts the times the settings file is replaced in its folder.
class SettingsWrites {
public:
    explicit SettingsWrites(const std::string& folder) {
        fd_ = inotify_init1(IN_NONBLOCK);
        // A file renamed into the folder and a file closed after writing both raise an event;
        // count() then keeps those named settings.ini, so a temporary file under another name adds
        // nothing.
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SettingsWrites() { close(fd_); }
    int count() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        // The descriptor is non-blocking, so read fails once no event is left, which ends the loop
        // instead of hanging the test.
        while ((n = read(fd_, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len && std::string(e->name) == "settings.ini") ++count_;
                // Events vary in size: `len` covers the name with its padding, so it must be added
                // to reach the next one.
                p += sizeof(inotify_event) + e->len;
            }
        return count_;
    }

private:
    int fd_ = -1;
    int count_ = 0;
};

class HostAudioTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        iplug::IPlugAPPHost::sAudioBackendFactory =
            [this](zplat::AudioDriver driver) -> std::unique_ptr<zplat::AudioBackend> {
            made.push_back(driver);
            auto fake = std::make_unique<FakeAudioBackend>();
            // Indexing the map gives an empty list for a driver the test never mentioned, which
            // makes that driver look absent.
            fake->devices = devices[driver];
            fake->grantedFrames = grantedFrames;
            fake->onlyListedRates = true;
            fake->threaded = threaded;
            return fake;
        };
    }
    void TearDown() override {
        HostTest::TearDown();
        // The factory captures this fixture, so it must not outlive it.
        iplug::IPlugAPPHost::sAudioBackendFactory = nullptr;
    }

    // A started host whose settings hold `settings` (the defaults when empty).
    // Settings writes are counted from here on; `initWrites` holds those of Init.
    iplug::IPlugAPPHost& startWith(const std::string& settings = "") {
        std::filesystem::create_directories(settingsFolder());
        std::filesystem::remove(settingsPath());
        if (!settings.empty()) writeSettings(settings);
        // The watch starts after the fixture's own write above, which would otherwise be counted
        // as the host's.
        writes = std::make_unique<SettingsWrites>(settingsFolder());
        iplug::IPlugAPPHost& host = start();
        initWrites = writes->count();
        host.mShowMessage = [this](const std::string& text, const std::string& title) {
            messages.push_back(title + ": " + text);
        };
        // Taken after start, since Init may try several drivers and replace the backend. It is
        // null when the host made none, and it dangles once the host is destroyed.
        audio = static_cast<FakeAudioBackend*>(host.mAudio.get());
        return host;
    }
    int laterWrites() { return writes->count() - initWrites; }

    std::map<zplat::AudioDriver, std::vector<zplat::AudioDeviceInfo>> devices;
    std::vector<zplat::AudioDriver> made;
    FakeAudioBackend* audio = nullptr;  // the host's
    int initWrites = 0;
    unsigned grantedFrames = 0;
    bool threaded = false;
    std::vector<std::string> messages;
    std::unique_ptr<SettingsWrites> writes;
};

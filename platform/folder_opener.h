#pragma once
// Opens a folder in the system's file browser without waiting for it:
// GioFolderOpener (platform/gtk/gio_folder_opener.h) in the application.
#include <string>
#include <vector>

namespace iplug {

class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // False when the system could not start a file browser.
    virtual bool openFolder(const std::string& path) = 0;
};

// The process's opener: the shell installs one; with none, nothing opens.
// Main thread only.
FolderOpener* GetFolderOpener();
void SetFolderOpener(FolderOpener* opener);

class FakeFolderOpener final : public FolderOpener {
public:
    bool openFolder(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::vector<std::string> opened;
};

}  // namespace iplug

#pragma once
// Opens a folder with the desktop's default handler for its file URI: no
// shell, no command line, no waiting.
#include <functional>
#include <optional>
#include <string>

#include "platform/folder_opener.h"

namespace iplug {

class GioFolderOpener final : public FolderOpener {
public:
    // onFailure tells the user when no file manager opened a folder.
    explicit GioFolderOpener(std::function<void(const std::string& path)> onFailure = {})
        : mOnFailure(std::move(onFailure)) {}
    // A failure is also reported in one line on standard error.
    bool openFolder(const std::string& path) override;

private:
    std::function<void(const std::string&)> mOnFailure;
};

// "file://" URI of an absolute path, with spaces and other bytes escaped;
// nothing for a relative path.
std::optional<std::string> fileUri(const std::string& path);

// Opens a file or folder with the desktop's default handler for its URI.
// On failure, error (when given) says why.
bool openWithDefaultHandler(const std::string& path, std::string* error = nullptr);

}  // namespace iplug

#include "platform/gtk/gio_folder_opener.h"

#include <gio/gio.h>

namespace iplug {

std::optional<std::string> fileUri(const std::string& path) {
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return std::nullopt;
    return std::string(uri);
}

bool GioFolderOpener::openFolder(const std::string& path) {
    const auto uri = fileUri(path);
    if (!uri) return false;
    return g_app_info_launch_default_for_uri(uri->c_str(), nullptr, nullptr) != FALSE;
}

}  // namespace iplug

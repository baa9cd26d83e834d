/*
 * Turns a path into a file URI and asks GIO to launch the desktop's default application for it,
 * passing a failure up as text and then to standard error and the failure callback.
 */
#include "platform/gtk/gio_folder_opener.h"

#include <gio/gio.h>

#include <cstdio>

namespace iplug {

std::optional<std::string> fileUri(const std::string& path) {
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return std::nullopt;
    return std::string(uri);
}

bool openWithDefaultHandler(const std::string& path, std::string* error) {
    const auto uri = fileUri(path);
    if (!uri) {
        if (error) *error = "not an absolute path: " + path;
        return false;
    }
    GError* failure = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri->c_str(), nullptr, &failure) != FALSE;
    // The message is copied before the GError that owns it is freed.
    if (!ok && error) *error = failure ? failure->message : path;
    if (failure) g_error_free(failure);
    return ok;
}

bool GioFolderOpener::openFolder(const std::string& path) {
    std::string error;
    if (openWithDefaultHandler(path, &error)) return true;
    std::fprintf(stderr, "zandrel: no file manager opened %s: %s\n", path.c_str(), error.c_str());
    if (mOnFailure) mOnFailure(path);
    return false;
}

}  // namespace iplug

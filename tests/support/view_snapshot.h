#pragma once
// A PNG snapshot of a web view, read back as its size and its number of
// distinct colours (on a grid), to tell a drawn page from a blank one.
#include <string>

#include "platform/gtk/webkit_view.h"
#include "tests/support/gtk_session.h"
#include "tests/support/png_picture.h"

using ViewSnapshot = PngPicture;

inline ViewSnapshot snapshotView(iplug::WebKitView& view, const std::string& path, int gridStep) {
    int result = -1;
    view.snapshotPng(path, [&](bool ok) { result = ok; });
    if (!pumpUntil([&] { return result >= 0; }) || result != 1) return {};
    return readPngPicture(path, gridStep);
}

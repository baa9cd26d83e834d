#pragma once
// A PNG snapshot of a web view, read back as its size and its number of
// distinct colours (on a grid), to tell a drawn page from a blank one.
#include <cairo.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/gtk/webkit_view.h"
#include "tests/support/gtk_session.h"

struct ViewSnapshot {
    bool ok = false;  // written and read back
    int width = 0;
    int height = 0;
    size_t colours = 0;
};

inline ViewSnapshot snapshotView(iplug::WebKitView& view, const std::string& path, int gridStep) {
    ViewSnapshot shot;
    int result = -1;
    view.snapshotPng(path, [&](bool ok) { result = ok; });
    if (!pumpUntil([&] { return result >= 0; }) || result != 1) return shot;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        shot.ok = true;
        shot.width = cairo_image_surface_get_width(png);
        shot.height = cairo_image_surface_get_height(png);
        std::set<uint32_t> colours;
        const unsigned char* pixels = cairo_image_surface_get_data(png);
        const int stride = cairo_image_surface_get_stride(png);
        for (int y = 0; y < shot.height; y += gridStep)
            for (int x = 0; x < shot.width; x += gridStep)
                colours.insert(*reinterpret_cast<const uint32_t*>(pixels + y * stride + x * 4) & 0xffffff);
        shot.colours = colours.size();
    }
    cairo_surface_destroy(png);
    return shot;
}

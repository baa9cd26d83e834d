#pragma once
// Reads a PNG file for tests that look at a picture: its size and how many
// distinct colours a grid of every `step`-th pixel holds.
#include <cairo.h>

#include <cstdint>
#include <set>
#include <string>

struct PngPicture {
    bool ok = false;  // read
    int width = 0;
    int height = 0;
    size_t colours = 0;
};

inline PngPicture readPngPicture(const std::string& path, int step = 4) {
    PngPicture p;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        p.ok = true;
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        const unsigned char* pixels = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        std::set<uint32_t> colours;
        for (int y = 0; y < p.height; y += step)
            for (int x = 0; x < p.width; x += step)
                colours.insert(*reinterpret_cast<const uint32_t*>(pixels + y * stride + x * 4) & 0xffffff);
        p.colours = colours.size();
    }
    cairo_surface_destroy(s);
    return p;
}

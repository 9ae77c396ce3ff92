#pragma once

// Small pixel layers for compositing tests.

#include <cstdint>
#include <utility>

#include "core/color/blend_mode.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"

namespace velmor::test {

// Deterministic RGBA8 noise in which every alpha from 0 to 255 occurs.
inline PixelBuffer noise_rgba8(int w, int h, std::uint32_t seed) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::uint8_t& b : p.data()) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return p;
}

// Greys 90..129 in a pattern with no long runs, blue 100: a tolerance a few
// levels wide takes scattered pixels on every row. Alpha is 255, or with
// `varied_alpha` 128..255 across each row.
inline PixelBuffer grey_texture_rgba8(int w, int h, bool varied_alpha = false) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = p.row(y).data();
        for (int x = 0; x < w; ++x) {
            const auto v = static_cast<std::uint8_t>(90 + ((x * 7 + y * 13 + (x * y) % 11) % 40));
            row[x * 4 + 0] = v;
            row[x * 4 + 1] = v;
            row[x * 4 + 2] = 100;
            row[x * 4 + 3] = static_cast<std::uint8_t>(varied_alpha ? 128 + (x % 128) : 255);
        }
    }
    return p;
}

// Opaque RGBA8 pixels of one colour.
inline PixelBuffer solid_rgba8(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    for (std::size_t i = 0; i < p.data().size(); i += 4) {
        p.data()[i] = r;
        p.data()[i + 1] = g;
        p.data()[i + 2] = b;
        p.data()[i + 3] = 255;
    }
    return p;
}

// A pixel layer of `pixels` with its top-left corner at (x, y).
inline Layer placed_layer(std::uint64_t id, PixelBuffer pixels, int x = 0, int y = 0,
                          BlendMode mode = BlendMode::normal, float opacity = 1.0f) {
    const Rect bounds{x, y, pixels.width(), pixels.height()};
    Layer layer(id, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    layer.set_blend_mode(mode);
    layer.set_opacity(opacity);
    return layer;
}

}  // namespace velmor::test

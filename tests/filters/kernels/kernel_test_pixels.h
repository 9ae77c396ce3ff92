/*
 * Builds repeatable pixel buffers and moves single pixels in and out of them as byte vectors, so
 * that tests can compare images with ==.
 */
#pragma once

// Small RGBA 8-bit fixtures shared by the kernel tests.

#include "core/model/pixel_buffer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmor::test {

// Pseudo-random bytes from a linear congruential sequence; `opaque` sets every alpha to 255.
inline PixelBuffer noise_pixels(int width, int height, std::uint32_t seed, bool opaque = false) {
    PixelBuffer b(width, height, PixelFormat::rgba8());
    std::uint32_t state = seed;
    std::vector<std::uint8_t>& bytes = b.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The state moves on for alpha bytes too, so one seed gives the same colours with and
        // without `opaque`.
        state = state * 1664525u + 1013904223u;
        bytes[i] = opaque && i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return b;
}

inline PixelBuffer filled_pixels(int width, int height, std::vector<std::uint8_t> pixel) {
    PixelBuffer b(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy(pixel.begin(), pixel.end(), b.pixel(x, y));
        }
    }
    return b;
}

inline std::vector<std::uint8_t> all_bytes(const PixelBuffer& b) { return {b.data().begin(), b.data().end()}; }

// Reads exactly four bytes, so the buffer needs four channels and the position must lie inside it.
inline std::vector<std::uint8_t> pixel_bytes(const PixelBuffer& b, int x, int y) {
    return {b.pixel(x, y), b.pixel(x, y) + 4};
}

// The vector's length decides how much is written; more than four bytes would run into the next
// pixel.
inline void set_pixel(PixelBuffer& b, int x, int y, std::vector<std::uint8_t> pixel) {
    std::copy(pixel.begin(), pixel.end(), b.pixel(x, y));
}

}  // namespace velmor::test

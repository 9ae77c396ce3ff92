#pragma once

// A small writer of the block-chroma watermark the Stable Diffusion family
// embeds: every 8 × 8 block gets one bit of a repeating pattern by holding
// its U chroma at a value whose 2 × 2 Haar sums land in the upper (1) or
// lower (0) half of the 72-step quantiser. Red and green are random texture
// and blue is solved for the chroma, so reading red as blue finds nothing. Uniform chroma per block keeps the mark
// through a JPEG without chroma subsampling, as the generators' marks are.

#include "core/model/pixel_buffer.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace velmor::test {

// The U value the detector computes for one pixel (bytes red, green, blue).
[[nodiscard]] inline int dwt_dct_chroma(int r, int g, int b) {
    const int y = (4899 * r + 9617 * g + 1868 * b + 8192) >> 14;
    return (8061 * (b - y) + 2105344) >> 14;
}

struct DwtDctMarkOptions {
    bool centered = false;          // quantise |S − 510| instead of S
    bool red_blue_swapped = false;  // write blue into byte 0
    int channels = 3;
    std::uint32_t seed = 1;
    bool red_equals_blue = false;  // both readings of red and blue see the same chroma
};

// Writes the pattern into an 8-bit RGB (or RGBA, alpha random) buffer.
[[nodiscard]] inline PixelBuffer dwt_dct_marked(int width, int height, std::span<const std::uint8_t> bits,
                                                DwtDctMarkOptions options = {}) {
    PixelFormat format = options.channels == 4 ? PixelFormat::rgba8() : PixelFormat::rgb8();
    PixelBuffer pixels(width, height, format);
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int> texture(60, 190);
    std::uniform_int_distribution<int> side(0, 1);
    const int across = width / 8;
    // Each cell sum S is 4U: plain S mod 72 is 52 or 16; centred |S − 510| is 54 or 18.
    const int plain[2][2] = {{112, 130}, {121, 139}};
    const int centered[2][2] = {{123, 132}, {114, 141}};
    std::vector<int> block_u(static_cast<std::size_t>(across) + 1);
    for (int y = 0; y < height; ++y) {
        if (y % 8 == 0) {
            for (int bx = 0; bx <= across; ++bx) {
                const long long k = static_cast<long long>(y / 8) * across + bx;
                const int bit = bx < across && !bits.empty() ? bits[static_cast<std::size_t>(k % bits.size())] & 1 : 0;
                block_u[static_cast<std::size_t>(bx)] = (options.centered ? centered : plain)[bit][side(random)];
            }
        }
        std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < width; ++x, p += options.channels) {
            const int target = block_u[static_cast<std::size_t>(std::min(x / 8, across))];
            int red = texture(random);
            const int green = texture(random);
            int blue = 0;
            while (blue < 255 && dwt_dct_chroma(options.red_equals_blue ? blue : red, green, blue) < target) {
                ++blue;
            }
            if (options.red_equals_blue) {
                red = blue;
            }
            p[options.red_blue_swapped ? 2 : 0] = static_cast<std::uint8_t>(red);
            p[1] = static_cast<std::uint8_t>(green);
            p[options.red_blue_swapped ? 0 : 2] = static_cast<std::uint8_t>(blue);
            if (options.channels == 4) {
                p[3] = static_cast<std::uint8_t>(texture(random));
            }
        }
    }
    return pixels;
}

}  // namespace velmor::test

/*
 * Expands 4x4 blocks of the BC1 to BC4 formats into bytes. BC1, BC2 and BC3 share one colour
 * decoder, and BC3 takes its alpha from the BC4 decoder, which writes a single channel at a given
 * stride. Each decoder builds a small palette from two endpoints and then looks up every texel's
 * index in it.
 */
#include "formats/dds/dds_blocks.h"

#include <algorithm>
#include <cstring>

namespace velmor::dds {

namespace {

void decode_color(const std::uint8_t* block, std::uint8_t* rgba, bool four_colors_only) noexcept {
    const unsigned c0 = block[0] | unsigned{block[1]} << 8;
    const unsigned c1 = block[2] | unsigned{block[3]} << 8;
    const auto expand = [](unsigned c, std::uint8_t* out) {
        const unsigned r = (c >> 11) & 0x1F;
        const unsigned g = (c >> 5) & 0x3F;
        const unsigned b = c & 0x1F;
        // Repeating the top bits in the low ones maps the full range onto 0 to 255: 31 becomes 248
        // | 7 = 255.
        out[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
        out[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
        out[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
        out[3] = 255;
    };
    std::uint8_t colors[4][4];
    expand(c0, colors[0]);
    expand(c1, colors[1]);
    // The order of the endpoints selects the palette: c0 <= c1 means three colours plus
    // transparent black. BC2 and BC3 pass true, so for them the order has no effect.
    if (c0 > c1 || four_colors_only) {
        for (int c = 0; c < 3; ++c) {
            // Adding 1 rounds thirds to nearest: endpoints 255 and 0 give 170 and 85.
            colors[2][c] = static_cast<std::uint8_t>((2 * colors[0][c] + colors[1][c] + 1) / 3);
            colors[3][c] = static_cast<std::uint8_t>((colors[0][c] + 2 * colors[1][c] + 1) / 3);
        }
        colors[2][3] = colors[3][3] = 255;
    } else {
        for (int c = 0; c < 3; ++c) {
            colors[2][c] = static_cast<std::uint8_t>((colors[0][c] + colors[1][c] + 1) / 2);
            colors[3][c] = 0;
        }
        colors[2][3] = 255;
        colors[3][3] = 0;
    }
    const std::uint32_t indices = block[4] | std::uint32_t{block[5]} << 8 | std::uint32_t{block[6]} << 16 |
                                  std::uint32_t{block[7]} << 24;
    for (int i = 0; i < 16; ++i) {
        std::memcpy(rgba + i * 4, colors[(indices >> (2 * i)) & 3], 4);
    }
}

}  // namespace

void decode_bc1_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept { decode_color(block, rgba, false); }

void decode_bc2_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept {
    // Colour goes first because it writes alpha 255, which the loop then replaces.
    decode_color(block + 8, rgba, true);
    for (int i = 0; i < 16; ++i) {
        const unsigned nibble = (block[i / 2] >> (4 * (i % 2))) & 0xF;
        // 17 spreads 4 bits over the byte range, 15 * 17 = 255.
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
    }
}

void decode_bc3_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept {
    decode_color(block + 8, rgba, true);
    decode_bc4_block(block, rgba + 3, 4, false);
}

void decode_bc4_block(const std::uint8_t* block, std::uint8_t* out, int stride, bool is_signed) noexcept {
    int values[8];
    if (is_signed) {
        // -128 is treated as -127, so the signed range is symmetric.
        values[0] = std::max(-127, static_cast<int>(static_cast<std::int8_t>(block[0])));
        values[1] = std::max(-127, static_cast<int>(static_cast<std::int8_t>(block[1])));
    } else {
        values[0] = block[0];
        values[1] = block[1];
    }
    const int low = is_signed ? -127 : 0;
    const int high = is_signed ? 127 : 255;
    // Rounded to nearest, halves away from zero.
    const auto mix = [](int a, int b, int wa, int wb, int sum) {
        const int total = a * wa + b * wb;
        // Integer division truncates towards zero, so negative totals are rounded as positives and
        // negated: -11 / 7 gives -2.
        return total >= 0 ? (total + sum / 2) / sum : -((-total + sum / 2) / sum);
    };
    // A greater first endpoint selects six steps between the two; otherwise there are four, plus
    // the fixed range limits.
    if (values[0] > values[1]) {
        for (int i = 1; i <= 6; ++i) {
            values[i + 1] = mix(values[0], values[1], 7 - i, i, 7);
        }
    } else {
        for (int i = 1; i <= 4; ++i) {
            values[i + 1] = mix(values[0], values[1], 5 - i, i, 5);
        }
        values[6] = low;
        values[7] = high;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= std::uint64_t{block[2 + i]} << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        const int v = values[(bits >> (3 * i)) & 7];
        // A signed value is stored as its two's complement byte, so -1 is written as 255.
        out[i * stride] = static_cast<std::uint8_t>(v & 0xFF);
    }
}

}  // namespace velmor::dds

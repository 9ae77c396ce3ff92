/*
 * Builds a pyramid of bitmaps that tell where a pixel layer has visible pixels inside a window of
 * its buffer. Level 0 holds one bit per pixel, set from the alpha channel and cleared again where
 * the layer's masks let nothing through. Each further level halves both sides and sets a bit when
 * any of the pixels below it is set, down to a single cell. Large windows fill level 0 in parallel
 * row bands, which must be finished before the halving starts.
 */
#include "render/pixel_presence.h"

#include <algorithm>
#include <cstring>

#include "core/model/layer_mask.h"
#include "core/process/parallel_rows.h"
#include "render/mask_coverage.h"

namespace velmor {

namespace {

constexpr int kBandThreshold = 0x80000;
// Mask coverage is built a few rows at a time, which bounds the size of the float plane each band
// holds.
constexpr int kMaskChunkRows = 32;
constexpr int kMaxBands = 16;
constexpr int kMinRowsPerBand = 64;

[[nodiscard]] PixelPresenceLevel empty_level(int width, int height) {
    PixelPresenceLevel level;
    level.width = width;
    level.height = height;
    // Rounds up to whole words, so 64 columns take one word and 65 take two. Every row starts on a
    // new word, so bands working on different rows never write the same one.
    level.words_per_row = (static_cast<std::uint64_t>(width) + 63) / 64;
    level.bits.assign(level.words_per_row * static_cast<std::uint64_t>(height), 0);
    return level;
}

[[nodiscard]] bool masks_apply(const Layer& layer) noexcept {
    return (layer.mask().has_value() && !layer.mask()->disabled) || layer_has_enabled_vector_mask(layer);
}

// Rows [begin, end) of level 0 from the alpha channel, then cleared where the
// masks let nothing through.
void fill_rows(const Layer& layer, int x0, int y0, int w, int begin, int end, bool masked, PixelPresenceLevel& level) {
    const PixelBuffer& pixels = layer.pixels();
    const PixelFormat format = pixels.format();
    const std::size_t bpp = bytes_per_pixel(format);
    const std::size_t stride = pixels.stride_bytes();
    const std::uint8_t* data = pixels.const_bytes().data();
    for (int row = begin; row < end; ++row) {
        // `row` counts from the window's top, while the buffer is addressed from its own, hence
        // the offsets `y0` and `x0`.
        const std::uint8_t* line = data + static_cast<std::size_t>(row + y0) * stride + static_cast<std::size_t>(x0) * bpp;
        std::uint64_t* words = level.bits.data() + static_cast<std::size_t>(row) * level.words_per_row;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* pixel = line + static_cast<std::size_t>(x) * bpp;
            bool visible = false;
            switch (format.depth) {
                case BitDepth::u8:
                    visible = pixel[3] != 0;
                    break;
                case BitDepth::u16: {
                    std::uint16_t a = 0;
                    // Alpha is the fourth channel, so it starts at byte 3 × 2 = 6 here and 3 × 4 =
                    // 12 for floats. Copying avoids reading through a possibly misaligned pointer.
                    std::memcpy(&a, pixel + 6, sizeof a);
                    visible = a != 0;
                    break;
                }
                case BitDepth::f32: {
                    float a = 0.0f;
                    std::memcpy(&a, pixel + 12, sizeof a);
                    visible = a > 0.0f;
                    break;
                }
            }
            if (visible) {
                words[x / 64] |= std::uint64_t{1} << (x % 64);
            }
        }
    }
    if (!masked) {
        return;
    }
    const Rect bounds = layer.bounds();
    for (int row = begin; row < end; row += kMaskChunkRows) {
        const int rows = std::min(kMaskChunkRows, end - row);
        const std::vector<float> coverage = render_detail::build_mask_coverage_plane(
            layer, Rect{x0 + bounds.x, row + y0 + bounds.y, w, rows}, std::nullopt);
        for (int r = 0; r < rows; ++r) {
            std::uint64_t* words = level.bits.data() + static_cast<std::size_t>(row + r) * level.words_per_row;
            const float* plane = coverage.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) {
                // Masks can only clear bits, never set them. The negated test clears NaN coverage
                // too.
                if (!(plane[x] > 0.0f)) {
                    words[x / 64] &= ~(std::uint64_t{1} << (x % 64));
                }
            }
        }
    }
}

// Bit k of the result is bit 2k OR bit 2k + 1 of `word`.
[[nodiscard]] std::uint32_t pair_or(std::uint64_t word) noexcept {
    // Merges each pair into its even bit, and the steps below close the gaps. For 0b1001 this line
    // gives 0b0101, which packs to 0b11.
    std::uint64_t v = (word | (word >> 1)) & 0x5555555555555555ull;
    v = (v | (v >> 1)) & 0x3333333333333333ull;
    v = (v | (v >> 2)) & 0x0f0f0f0f0f0f0f0full;
    v = (v | (v >> 4)) & 0x00ff00ff00ff00ffull;
    v = (v | (v >> 8)) & 0x0000ffff0000ffffull;
    v = (v | (v >> 16)) & 0x00000000ffffffffull;
    return static_cast<std::uint32_t>(v);
}

[[nodiscard]] PixelPresenceLevel halve(const PixelPresenceLevel& below) {
    // Rounds up so that an odd last row or column keeps a cell of its own: 5 × 3 becomes 3 × 2.
    PixelPresenceLevel level = empty_level((below.width + 1) / 2, (below.height + 1) / 2);
    for (int i = 0; i < below.height; ++i) {
        const std::uint64_t* from = below.bits.data() + static_cast<std::size_t>(i) * below.words_per_row;
        std::uint64_t* to = level.bits.data() + static_cast<std::size_t>(i / 2) * level.words_per_row;
        for (std::uint64_t j = 0; j < below.words_per_row; ++j) {
            const std::uint64_t half = pair_or(from[j]);
            // Two words shrink into one, the even one into the low half and the odd one into the
            // high half. Using OR also merges rows i and i + 1 of a pair.
            to[j / 2] |= (j % 2 == 0) ? half : (half << 32);
        }
    }
    return level;
}

}  // namespace

bool layer_has_pixel_presence(const Layer& layer) noexcept {
    return layer.kind() == LayerKind::pixel && !layer.pixels().empty() && layer.pixels().format().channel_count > 3;
}

PixelPresence build_pixel_presence(const Layer& layer, Rect window) {
    if (!layer_has_pixel_presence(layer)) {
        return {};
    }
    const PixelBuffer& pixels = layer.pixels();
    const int x0 = std::max(window.x, 0);
    const int y0 = std::max(window.y, 0);
    // Added in 64 bits so that a window reaching far right or down cannot overflow before it is
    // clipped to the buffer.
    const int x1 = static_cast<int>(std::min<std::int64_t>(pixels.width(), std::int64_t{window.x} + window.width));
    const int y1 = static_cast<int>(std::min<std::int64_t>(pixels.height(), std::int64_t{window.y} + window.height));
    if (x0 >= x1 || y0 >= y1) {
        return {};
    }
    const int w = x1 - x0;
    const int h = y1 - y0;
    const bool masked = masks_apply(layer);
    PixelPresenceLevel base = empty_level(w, h);
    if (static_cast<std::int64_t>(w) * h >= kBandThreshold) {
        parallel_for_row_bands(h, kMaxBands, kMinRowsPerBand,
                               [&](int begin, int end) { fill_rows(layer, x0, y0, w, begin, end, masked, base); });
    } else {
        fill_rows(layer, x0, y0, w, 0, h, masked, base);
    }
    // A window without a visible pixel returns an empty pyramid, the same result as for a layer
    // without alpha or a window outside the buffer.
    if (std::none_of(base.bits.begin(), base.bits.end(), [](std::uint64_t word) { return word != 0; })) {
        return {};
    }
    PixelPresence pyramid;
    pyramid.push_back(std::move(base));
    while (pyramid.back().width > 1 || pyramid.back().height > 1) {
        // halve returns a finished level before push_back may move the storage, so the reference
        // to the last level is no longer in use by then.
        pyramid.push_back(halve(pyramid.back()));
    }
    return pyramid;
}

}  // namespace velmor

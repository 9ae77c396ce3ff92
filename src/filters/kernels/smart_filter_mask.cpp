/*
 * Blends a filtered picture with its unfiltered source, using a mask as the per-pixel share of the
 * filtered one. Both public routes end in one template that works over the union of the two
 * bounds, mixes colour by alpha and mask weight, and trims the result to its visible box. The
 * stack route assumes 8-bit RGBA and does no checking, while the saved route first verifies
 * formats, sizes and the pixel limit and answers with an empty optional if they do not fit. A
 * separate test tells whether a mask can have any effect.
 */
#include "filters/kernels/smart_filter_mask.h"

#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/smart_filter_mask_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace {

// The index counts samples, not bytes. Copying through memcpy reads a 16-bit sample from a byte
// buffer without breaking alignment or aliasing rules.
template <typename Sample>
Sample load(const std::uint8_t* bytes, std::size_t index) {
    Sample v;
    std::memcpy(&v, bytes + index * sizeof(Sample), sizeof(Sample));
    return v;
}

template <typename Sample>
void store(std::uint8_t* bytes, std::size_t index, std::uint64_t v) {
    // The cast drops high bits silently, so the caller must pass a value that fits the sample
    // type.
    const auto s = static_cast<Sample>(v);
    std::memcpy(bytes + index * sizeof(Sample), &s, sizeof(Sample));
}

// The value of the mask at canvas position (x, y) on the scale `full`.
template <typename MaskSample>
std::uint64_t mask_value(const SmartFilterMask& mask, std::int64_t x, std::int64_t y, std::uint64_t full) {
    // The order of the tests sets priority: a disabled mask means fully filtered, stored pixels
    // come next, then the white extension, and last the outside value.
    if (!mask.enabled) {
        return full;
    }
    // The 64-bit difference cannot overflow even when position and mask origin lie at opposite
    // ends of the int range.
    const std::int64_t mx = x - mask.bounds.x;
    const std::int64_t my = y - mask.bounds.y;
    if (!mask.pixels.empty() && mx >= 0 && my >= 0 && mx < mask.pixels.width() && my < mask.pixels.height()) {
        return load<MaskSample>(mask.pixels.data().data(),
                                static_cast<std::size_t>(my) * static_cast<std::size_t>(mask.pixels.width()) +
                                    static_cast<std::size_t>(mx));
    }
    if (mask.extend_with_white) {
        return full;
    }
    // Multiplying by 257 stretches 8 bits exactly onto 16: 255 becomes 65535 and 128 becomes
    // 32896.
    return sizeof(MaskSample) == 2 ? std::uint64_t{mask.outside_value} * 257 : mask.outside_value;
}

template <typename Sample, typename MaskSample>
FilterRenderResult mix_by_mask(const FilterRenderResult& unfiltered, const FilterRenderResult& filtered,
                               const SmartFilterMask& mask, const FilterProgress* progress) {
    // The scale follows the mask's depth, not the picture's, so a 16-bit picture with an 8-bit
    // mask still uses weights from 0 to 255.
    constexpr std::uint64_t kScale = sizeof(MaskSample) == 2 ? 65535 : 255;
    const Rect u = checked_union_bounds(unfiltered.bounds, filtered.bounds, "Smart Filter result bounds overflow");
    PixelBuffer out(u.width, u.height, filtered.pixels.format());
    std::uint8_t* dst = out.empty() ? nullptr : out.data().data();
    // Each row's leftmost and rightmost visible column.
    std::vector<std::int32_t> first_visible(static_cast<std::size_t>(std::max(u.height, 0)), std::numeric_limits<std::int32_t>::max());
    // The value −1 marks a row with no visible pixel. Extents are kept per row so that each block
    // writes just the entries of its own rows, and the merge waits until the blocks are done.
    std::vector<std::int32_t> last_visible(static_cast<std::size_t>(std::max(u.height, 0)), -1);
    const auto sample_at = [](const FilterRenderResult& r, std::int64_t x, std::int64_t y, std::size_t c) -> std::uint64_t {
        const std::int64_t lx = x - r.bounds.x;
        const std::int64_t ly = y - r.bounds.y;
        // Outside its own bounds a picture reads as transparent, so it gets zero weight and the
        // other picture's colour is kept undiluted.
        if (lx < 0 || ly < 0 || lx >= r.bounds.width || ly >= r.bounds.height) {
            return 0;
        }
        return load<Sample>(r.pixels.data().data(),
                            (static_cast<std::size_t>(ly) * static_cast<std::size_t>(r.bounds.width) +
                             static_cast<std::size_t>(lx)) * 4 + c);
    };
    run_filter_blocks(u.height, static_cast<std::uint64_t>(u.width) * 4, progress, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              const std::int64_t cy = std::int64_t{u.y} + y;
                              for (int x = 0; x < u.width; ++x) {
                                  const std::int64_t cx = std::int64_t{u.x} + x;
                                  const std::uint64_t m = mask_value<MaskSample>(mask, cx, cy, kScale);
                                  // Each weight is alpha times mask share. Even with 16-bit
                                  // values, a colour times these weights stays below 2^49, well
                                  // within 64 bits.
                                  const std::uint64_t wf = sample_at(filtered, cx, cy, 3) * m;
                                  const std::uint64_t wu = sample_at(unfiltered, cx, cy, 3) * (kScale - m);
                                  const std::uint64_t total = wf + wu;
                                  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(u.width) +
                                                          static_cast<std::size_t>(x)) * 4;
                                  for (std::size_t c = 0; c < 3; ++c) {
                                      // A zero total would be a division by zero, so such pixels
                                      // become black. Otherwise the colour is the rounded weighted
                                      // mean: filtered 200 and unfiltered 100, both opaque, at
                                      // mask 128 give weights 32640 and 32385 and the result 150.
                                      store<Sample>(dst, at + c,
                                                    total == 0 ? 0
                                                               : (sample_at(filtered, cx, cy, c) * wf +
                                                                  sample_at(unfiltered, cx, cy, c) * wu + total / 2) / total);
                                  }
                                  // Dividing out the mask scale returns alpha to the sample range.
                                  // If the filtered picture alone covers a pixel, at alpha 255 and
                                  // mask 128, the total 32640 gives alpha 128.
                                  const std::uint64_t alpha = (total + kScale / 2) / kScale;
                                  store<Sample>(dst, at + 3, alpha);
                                  if (alpha != 0) {
                                      first_visible[static_cast<std::size_t>(y)] = std::min(first_visible[static_cast<std::size_t>(y)], x);
                                      // Columns are visited left to right, so the latest visible
                                      // one is also the rightmost.
                                      last_visible[static_cast<std::size_t>(y)] = x;
                                  }
                              }
                          }
                      });
    Rect box{0, 0, 0, 0};
    int top = -1;
    int bottom = -1;
    int left = std::numeric_limits<int>::max();
    int right = -1;
    for (int y = 0; y < u.height; ++y) {
        if (last_visible[static_cast<std::size_t>(y)] >= 0) {
            top = top < 0 ? y : top;
            bottom = y;
            left = std::min(left, first_visible[static_cast<std::size_t>(y)]);
            right = std::max(right, last_visible[static_cast<std::size_t>(y)]);
        }
    }
    // The extents are inclusive, hence the + 1: with the union at x 10 and visible columns 3 to 7,
    // the box starts at 13 and is 5 wide. If nothing is visible, the unfiltered bounds are used so
    // the result keeps a sensible place.
    box = top < 0 ? unfiltered.bounds : Rect{u.x + left, u.y + top, right - left + 1, bottom - top + 1};
    if (box == u) {
        return {std::move(out), u};
    }
    return {crop_buffer(out, u, box), box};
}

}  // namespace

namespace kernel_detail {

FilterRenderResult apply_stack_mask(const FilterRenderResult& unfiltered, const FilterRenderResult& filtered,
                                    const SmartFilterMask& mask, const FilterProgress* progress) {
    // No format or size check happens here, so both pictures must already be 8-bit RGBA matching
    // their bounds. A bounds overflow leaves as an exception rather than an empty result.
    return mix_by_mask<std::uint8_t, std::uint8_t>(unfiltered, filtered, mask, progress);
}

}  // namespace kernel_detail

bool smart_filter_mask_modulates(const SmartFilterMask& mask) {
    if (!mask.enabled) {
        return false;
    }
    // Judged without looking at coverage: a non-white outside value counts even if the stored
    // pixels happen to span the whole picture.
    if (!mask.extend_with_white && mask.outside_value != 255) {
        return true;
    }
    const auto bytes = mask.pixels.data();
    // Comparing bytes also works for 16-bit masks, since 65535 is two bytes of 255 and any lower
    // sample has at least one other byte. A mask without pixels yields false.
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 255; });
}

std::optional<FilterRenderResult> apply_saved_smart_filter_mask(const FilterRenderResult& unfiltered,
                                                                const FilterRenderResult& filtered,
                                                                const SmartFilterMask& mask, std::uint64_t max_pixels) {
    const PixelFormat gray16{ColorMode::gray, BitDepth::u16, 1};
    const bool mask16 = !mask.pixels.empty() && mask.pixels.format() == gray16;
    const PixelFormat format = filtered.pixels.format();
    if (format.color_model != ColorMode::rgb || format.channel_count != 4 ||
        (format.depth != BitDepth::u8 && format.depth != BitDepth::u16)) {
        return std::nullopt;
    }
    const auto matches = [](const FilterRenderResult& r) {
        return r.pixels.width() == r.bounds.width && r.pixels.height() == r.bounds.height;
    };
    // The mixer computes offsets from the bounds, so a buffer of another size would be read at the
    // wrong place. A 16-bit mask is accepted just for 16-bit pictures, while an 8-bit mask serves
    // both depths.
    if (unfiltered.pixels.format() != format || !matches(unfiltered) || !matches(filtered) ||
        (mask16 && format.depth != BitDepth::u16)) {
        return std::nullopt;
    }
    if (!mask.pixels.empty() && ((!mask16 && mask.pixels.format() != PixelFormat::gray8()) ||
                                 mask.pixels.width() != mask.bounds.width || mask.pixels.height() != mask.bounds.height)) {
        return std::nullopt;
    }
    Rect u;
    try {
        // The mixer computes this union again; doing it here first turns an overflow into an empty
        // result.
        u = checked_union_bounds(unfiltered.bounds, filtered.bounds, "Smart Filter result bounds overflow");
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
    // Checked before the mixer allocates its output. Negative sides count as 0, and two int sides
    // multiplied in 64 bits cannot overflow.
    if (static_cast<std::uint64_t>(std::max(u.width, 0)) * static_cast<std::uint64_t>(std::max(u.height, 0)) > max_pixels) {
        return std::nullopt;
    }
    if (mask16) {
        return mix_by_mask<std::uint16_t, std::uint16_t>(unfiltered, filtered, mask, nullptr);
    }
    // Also taken when a 16-bit picture comes with an empty mask; the outside value then applies on
    // the 0 to 255 scale.
    if (format.depth == BitDepth::u16) {
        return mix_by_mask<std::uint16_t, std::uint8_t>(unfiltered, filtered, mask, nullptr);
    }
    return mix_by_mask<std::uint8_t, std::uint8_t>(unfiltered, filtered, mask, nullptr);
}

}  // namespace velmor

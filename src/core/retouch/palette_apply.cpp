/*
 * Maps whole 8-bit buffers onto a palette in place, tests whether a buffer already fits one, and
 * brings a document's indexed palette and colour names in line with its palette editing.
 * apply_palette_to_pixels checks the buffer and hands it to one of two mappers: error diffusion,
 * or a per-pixel pass that serves both the ordered patterns and plain snapping. In both, a pixel
 * first settles its alpha, then its colour goes through the look-up table, and a shared collector
 * records the pixels whose bytes really changed. The table must be built before it is passed in.
 */
#include "core/retouch/palette_apply.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/model/document.h"

namespace velmor {

namespace {

// (96 · m − 720) / 32 and (96 · m − 3024) / 128, truncated toward zero.
constexpr std::array<int, 16> kOrdered4Offsets = [] {
    std::array<int, 16> o{};
    for (std::size_t i = 0; i < o.size(); ++i) {
        // Ranks 0..15 give −22..22: rank 0 is −720 / 32 = −22.5, cut to −22, and rank 8 is 48 / 32
        // = 1.5, cut to 1. Ranks m and 15 − m mirror each other, so the offsets of one tile sum to
        // zero.
        o[i] = (96 * kBayer4[i] - 720) / 32;
    }
    return o;
}();
constexpr std::array<int, 64> kOrdered8Offsets = [] {
    std::array<int, 64> o{};
    for (std::size_t i = 0; i < o.size(); ++i) {
        // The finer matrix spans nearly the same range, −23..23, in smaller steps: rank 0 is −3024
        // / 128, cut to −23, and rank 63 is its mirror.
        o[i] = (96 * kBayer8[i] - 3024) / 128;
    }
    return o;
}();

[[nodiscard]] constexpr std::uint8_t clamp_byte(int v) noexcept {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Grows a box around the reported pixels. The starting values are inverted, maximum below minimum,
// so the first add sets all four edges and a box that was never fed can be told apart as empty.
class ChangedBounds {
public:
    void add(int x, int y) noexcept {
        min_x_ = std::min(min_x_, x);
        max_x_ = std::max(max_x_, x);
        min_y_ = std::min(min_y_, y);
        max_y_ = std::max(max_y_, y);
    }
    [[nodiscard]] Rect rect() const noexcept {
        if (max_x_ < min_x_) {
            return Rect{};
        }
        // Both edges are inclusive, hence the plus one: pixels at x 2 and x 4 of row 5 give a
        // width of 3 and a height of 1.
        return Rect{min_x_, min_y_, max_x_ - min_x_ + 1, max_y_ - min_y_ + 1};
    }

private:
    int min_x_ = INT32_MAX;
    int max_x_ = -1;
    int min_y_ = INT32_MAX;
    int max_y_ = -1;
};

// The alpha step of a pixel: true when the pixel's colour takes part.
[[nodiscard]] bool settle_alpha(std::uint8_t* p, std::uint8_t threshold, int x, int y, ChangedBounds& changed) noexcept {
    const std::uint8_t old_alpha = p[3];
    const std::uint8_t new_alpha = old_alpha >= threshold ? 255 : 0;
    if (new_alpha != old_alpha) {
        p[3] = new_alpha;
        changed.add(x, y);
    }
    // The answer depends on the old alpha, not on whether a byte changed: with a threshold of 128,
    // alpha 127 becomes 0 and drops out, while 128 becomes 255 and takes part. A threshold of 0
    // makes every pixel opaque.
    return old_alpha >= threshold;
}

// Writes the snapped colour of the target when it differs from the pixel's.
RgbColor write_snapped(std::uint8_t* p, const PaletteLut& lut, int r, int g, int b, int x, int y,
                       ChangedBounds& changed) noexcept {
    const RgbColor s = lut.snap(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                static_cast<std::uint8_t>(b));
    // Compared with the stored bytes, not with the shifted colour that was looked up, so a pixel
    // that snaps back to what it held stays out of the changed bounds.
    if (s.r != p[0] || s.g != p[1] || s.b != p[2]) {
        p[0] = s.r;
        p[1] = s.g;
        p[2] = s.b;
        changed.add(x, y);
    }
    return s;
}

// Carries nothing from pixel to pixel, so a result depends only on the pixel's bytes and position.
// The pattern is anchored at the buffer's top left corner: a crop mapped alone matches the whole
// only if its origin is a multiple of the tile size.
void map_ordered(std::uint8_t* bytes, int width, int height, std::size_t step, const PaletteLut& lut,
                 PaletteDither dither, std::uint8_t threshold, ChangedBounds& changed) noexcept {
    const bool has_alpha = step >= 4;
    const std::size_t stride = static_cast<std::size_t>(width) * step;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = bytes + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += step) {
            if (has_alpha && !settle_alpha(p, threshold, x, y, changed)) {
                continue;
            }
            int offset = 0;
            if (dither == PaletteDither::ordered_4x4) {
                offset = kOrdered4Offsets[static_cast<std::size_t>((y & 3) * 4 + (x & 3))];
            } else if (dither == PaletteDither::ordered_8x8) {
                offset = kOrdered8Offsets[static_cast<std::size_t>((y & 7) * 8 + (x & 7))];
            }
            // Clamping must precede the look-up: 250 + 22 = 272 would wrap to 16 as a byte and
            // snap to a dark entry.
            write_snapped(p, lut, clamp_byte(p[0] + offset), clamp_byte(p[1] + offset), clamp_byte(p[2] + offset), x,
                          y, changed);
        }
    }
}

// Passes each pixel's rounding error to neighbours not yet visited, in shares of 7, 1, 3 and 5
// sixteenths, which together make up the whole error. The arrays hold the weighted sums undivided,
// so small shares add up before they are rounded.
void map_floyd_steinberg(std::uint8_t* bytes, int width, int height, std::size_t step, const PaletteLut& lut,
                         std::uint8_t threshold, int amount_argument, ChangedBounds& changed) {
    const bool has_alpha = step >= 4;
    const int amount = std::clamp(amount_argument, 0, 100);
    const bool scaled = amount_argument <= 99;
    const std::size_t stride = static_cast<std::size_t>(width) * step;
    // Errors in sixteenths, three per column: this row's and the next row's.
    std::vector<int> current(static_cast<std::size_t>(width) * 3, 0);
    std::vector<int> next(current.size(), 0);
    for (int y = 0; y < height; ++y) {
        // After the swap this array still holds the sums used for the previous row; left in place,
        // they would leak into the row below.
        std::fill(next.begin(), next.end(), 0);
        const int d = (y % 2 == 0) ? 1 : -1;
        std::uint8_t* row = bytes + static_cast<std::size_t>(y) * stride;
        for (int i = 0; i < width; ++i) {
            const int x = d > 0 ? i : width - 1 - i;
            std::uint8_t* p = row + static_cast<std::size_t>(x) * step;
            if (has_alpha && !settle_alpha(p, threshold, x, y, changed)) {
                // Error already sent to a pixel below the threshold ends here, so it does not
                // cross transparent gaps.
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(x) * 3;
            int target[3];
            for (int c = 0; c < 3; ++c) {
                // The division cuts toward zero, so sums from −15 to 15 have no effect. The error
                // is later measured from the clamped target, which keeps overshoot past 0 or 255
                // from building up along a row.
                target[c] = clamp_byte(p[c] + current[at + static_cast<std::size_t>(c)] / 16);
            }
            const RgbColor s = write_snapped(p, lut, target[0], target[1], target[2], x, y, changed);
            int error[3] = {target[0] - s.r, target[1] - s.g, target[2] - s.b};
            if (scaled) {
                for (int& e : error) {
                    e = e * amount / 100;
                }
            }
            if (error[0] == 0 && error[1] == 0 && error[2] == 0) {
                continue;
            }
            // The two sides follow the row's direction, so the largest share goes to the pixel
            // visited next. An error of 10 adds 70 there, read back as 70 / 16 = 4. Shares falling
            // outside the row are lost.
            const int ahead = x + d;
            const int behind = x - d;
            for (std::size_t c = 0; c < 3; ++c) {
                if (ahead >= 0 && ahead < width) {
                    current[static_cast<std::size_t>(ahead) * 3 + c] += 7 * error[c];
                    next[static_cast<std::size_t>(ahead) * 3 + c] += error[c];
                }
                if (behind >= 0 && behind < width) {
                    next[static_cast<std::size_t>(behind) * 3 + c] += 3 * error[c];
                }
                next[at + c] += 5 * error[c];
            }
        }
        std::swap(current, next);
    }
}

}  // namespace

Rect apply_palette_to_pixels(PixelBuffer& pixels, const PaletteLut& lut, PaletteDither dither,
                             std::uint8_t alpha_threshold, int dither_amount) {
    const PixelFormat format = pixels.format();
    if (lut.colors.empty() || pixels.width() <= 0 || pixels.height() <= 0 || format.channel_count < 3 ||
        format.depth != BitDepth::u8 || pixels.empty()) {
        return Rect{};
    }
    // Mutable access can copy shared storage, so it waits until the checks above have passed.
    std::uint8_t* bytes = pixels.data().data();
    ChangedBounds changed;
    if (dither == PaletteDither::floyd_steinberg) {
        map_floyd_steinberg(bytes, pixels.width(), pixels.height(), format.channel_count, lut, alpha_threshold,
                            dither_amount, changed);
    } else {
        map_ordered(bytes, pixels.width(), pixels.height(), format.channel_count, lut, dither, alpha_threshold,
                    changed);
    }
    return changed.rect();
}

bool pixels_are_palette_clean(const PixelBuffer& pixels, const PaletteLut& lut) {
    if (lut.colors.empty()) {
        return false;
    }
    const PixelFormat format = pixels.format();
    // Tested before the depth, so a deep buffer of one or two channels passes while a deep RGB
    // buffer fails.
    if (format.channel_count < 3 || pixels.height() <= 0 || pixels.width() <= 0 || pixels.empty()) {
        return true;
    }
    if (format.depth != BitDepth::u8) {
        return false;
    }
    const std::size_t step = format.channel_count;
    const bool has_alpha = step >= 4;
    const std::size_t stride = pixels.stride_bytes();
    const std::uint8_t* bytes = pixels.data().data();
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint8_t* p = bytes + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < pixels.width(); ++x, p += step) {
            if (has_alpha) {
                // Matches the mappers, which leave the colour under alpha 0 untouched; a buffer
                // just mapped with the same table therefore passes.
                if (p[3] == 0) {
                    continue;
                }
                if (p[3] != 255) {
                    return false;
                }
            }
            if (lut.exact_index(p[0], p[1], p[2]) < 0) {
                return false;
            }
        }
    }
    return true;
}


void sync_document_indexed_palette(Document& document) {
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    if (!editing || editing->colors.empty()) {
        return;
    }
    DocumentIndexedPalette indexed;
    indexed.colors = editing->colors;
    const std::size_t n = editing->colors.size();
    indexed.index_bits = n <= 4 ? 2 : n <= 16 ? 4 : 8;
    indexed.names = editing->names;
    // The new record is complete before it replaces the old one, so a failed copy of colours or
    // names leaves the document unchanged.
    document.indexed_palette() = std::move(indexed);
}

namespace {

template <typename Record>
std::string_view name_in(const Record& record, RgbColor color) {
    const auto found = std::find(record.colors.begin(), record.colors.end(), color);
    if (found == record.colors.end()) {
        return {};
    }
    const auto index = static_cast<std::size_t>(found - record.colors.begin());
    // The name list may be shorter than the colour list. With duplicate colours only the first
    // entry counts, even if it has no name and a later one does.
    return index < record.names.size() ? std::string_view(record.names[index]) : std::string_view();
}

}  // namespace

std::string_view palette_color_name(const Document& document, RgbColor color) {
    // An editing state settles the answer alone: a colour it lacks is not looked up in the indexed
    // palette.
    if (document.palette_editing()) {
        return name_in(*document.palette_editing(), color);
    }
    if (document.indexed_palette()) {
        return name_in(*document.indexed_palette(), color);
    }
    return {};
}


}  // namespace velmor

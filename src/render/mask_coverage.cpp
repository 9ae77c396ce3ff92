/*
 * Computes, for a window in document space, how much of each pixel a layer's vector mask and
 * raster mask let through. The plane starts at 1; the vector mask writes its values first and the
 * raster mask then multiplies its own into them, so the order of the two blocks matters. Both clip
 * their raster to the window, read samples inside the overlap and use a constant outside it.
 * Density weakens a mask by moving its values towards 1.
 */
#include "render/mask_coverage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"

namespace velmor::render_detail {
namespace {

// The byte-wise loops below read samples through raw pointers, so they depend on this exact format
// match.
bool is_gray8(const PixelBuffer& buffer) noexcept {
    return buffer.format() == PixelFormat::gray8();
}

// Rows [r0, r1) and columns [c0, c1) of a raster in document space, clipped
// to the window; empty ranges come out with begin == end.
struct RasterWindow {
    long long row_begin = 0;
    long long row_end = 0;
    int col_begin = 0;  // window-relative
    int col_end = 0;
};

// Works in 64 bits so that an origin plus a size cannot overflow near the limits of int. A window
// at x = 10, 100 wide, and a raster at x = -20, 50 wide, give columns 0 to 20. The window must not
// have a negative size, since std::clamp needs ordered limits.
RasterWindow clip_raster(long long ox, long long oy, long long columns, long long rows, Rect window) noexcept {
    const long long x0 = window.x;
    const long long x1 = x0 + window.width;
    const long long y0 = window.y;
    const long long y1 = y0 + window.height;
    RasterWindow r;
    r.row_begin = std::clamp(oy, y0, y1);
    r.row_end = std::clamp(oy + std::max(rows, 0LL), y0, y1);
    r.col_begin = static_cast<int>(std::clamp(ox, x0, x1) - x0);
    r.col_end = static_cast<int>(std::clamp(ox + std::max(columns, 0LL), x0, x1) - x0);
    if (r.col_end < r.col_begin) {
        r.col_end = r.col_begin;
    }
    return r;
}

}  // namespace

// A disabled mask does not count, in line with the plane builder, which ignores it.
bool layer_has_enabled_masks(const Layer& layer) noexcept {
    return (layer.mask() && !layer.mask()->disabled) || layer_has_enabled_vector_mask(layer);
}

// `mask_bounds`, when given, replaces the raster mask's own bounds; the vector mask is not
// affected by it. Without enabled masks the plane stays at 1 throughout.
std::vector<float> build_mask_coverage_plane(const Layer& layer, Rect window, std::optional<Rect> mask_bounds) {
    const long long count = static_cast<long long>(window.width) * static_cast<long long>(window.height);
    // A negative count becomes a size beyond max_size(): the vector's own length error.
    std::vector<float> plane(static_cast<std::size_t>(count), 1.0f);
    const int w = window.width;
    const int h = window.height;
    if (w < 1 || h < 1) {
        return plane;
    }
    const auto row_of = [&](long long document_y) {
        return plane.data() + static_cast<std::size_t>(document_y - window.y) * static_cast<std::size_t>(w);
    };

    if (const LayerVectorMask* vm = layer.vector_mask(); vm != nullptr && !vm->disabled) {
        const float d = static_cast<float>(vm->density) / 255.0f;
        // An empty path that is not inverted hides nothing, so its base is 1. Otherwise the area
        // outside the raster is hidden as far as the density allows: density 51 gives d = 0.2 and
        // vo = 0.8.
        const float base = (vm->path.empty() && !vm->inverted) ? 1.0f : 0.0f;
        const float vo = (1.0f - d) + d * base;
        const Rect& rb = vm->raster_bounds;
        const bool usable = !rb.empty() && !vm->raster.empty() && is_gray8(vm->raster);
        if (!usable) {
            std::fill(plane.begin(), plane.end(), vo);
        } else {
            // The same arithmetic as per sample, tabulated once per call.
            std::array<float, 256> inside{};
            for (int q = 0; q < 256; ++q) {
                inside[static_cast<std::size_t>(q)] = (1.0f - d) + d * static_cast<float>(q) / 255.0f;
            }
            // Taking the smaller of bounds and pixel size keeps the reads inside the raster when
            // the two disagree.
            const RasterWindow r = clip_raster(rb.x, rb.y, std::min(rb.width, vm->raster.width()),
                                               std::min(rb.height, vm->raster.height()), window);
            for (long long y = window.y; y < static_cast<long long>(window.y) + h; ++y) {
                float* out = row_of(y);
                if (y < r.row_begin || y >= r.row_end) {
                    std::fill(out, out + w, vo);
                    continue;
                }
                std::fill(out, out + r.col_begin, vo);
                std::fill(out + r.col_end, out + w, vo);
                // Without an overlap the source pointer below could point outside the row, so it
                // must not be formed.
                if (r.col_begin == r.col_end) {
                    continue;
                }
                // Points at the sample under window column col_begin, hence the index i -
                // col_begin in the loop.
                const std::uint8_t* src = vm->raster.row(static_cast<int>(y - rb.y)).data() +
                                          (static_cast<long long>(window.x) + r.col_begin - rb.x);
                for (int i = r.col_begin; i < r.col_end; ++i) {
                    out[i] = inside[src[i - r.col_begin]];
                }
            }
        }
    }

    const std::optional<LayerMask>& mask = layer.mask();
    if (!mask || mask->disabled) {
        return plane;
    }
    const Rect bounds = mask_bounds.value_or(mask->bounds);
    // Held to the end of the function because `raster` may refer to pixels that this pointer owns.
    const std::shared_ptr<const FeatheredLayerMask> feathered = feathered_layer_mask(layer);
    const PixelBuffer& raster = feathered ? feathered->pixels : mask->pixels;
    const long long ox = static_cast<long long>(bounds.x) + (feathered ? feathered->offset_x : 0);
    const long long oy = static_cast<long long>(bounds.y) + (feathered ? feathered->offset_y : 0);
    // A feathered raster has its own size and is shifted by its offset. A plain one is limited to
    // the mask's bounds.
    const long long rw = feathered ? raster.width() : bounds.width;
    const long long rh = feathered ? raster.height() : bounds.height;
    const bool full_density = mask->density == 255;
    const float big_d = static_cast<float>(mask->density) / 255.0f;
    const float g = static_cast<float>(mask->default_color);
    // Density 51 with default colour 0 gives 0.8, and with default colour 255 it gives 1.
    const float outside_factor = (1.0f - big_d) + big_d * g / 255.0f;
    const auto outside = [&](float* first, float* last) {
        if (full_density) {
            for (float* v = first; v != last; ++v) {
                *v = *v * g / 255.0f;
            }
        } else {
            for (float* v = first; v != last; ++v) {
                *v = *v * outside_factor;
            }
        }
    };
    const RasterWindow r = clip_raster(ox, oy, std::min<long long>(rw, raster.width()),
                                       std::min<long long>(rh, raster.height()), window);

    // Deeper single-channel rasters must be caught before the 8-bit test below, which would treat
    // them as having no samples. They are read one by one, since a 256-entry table cannot hold
    // their values.
    if (!raster.empty() && raster.format().channel_count == 1 && raster.format().depth != BitDepth::u8) {
        for (long long y = window.y; y < static_cast<long long>(window.y) + h; ++y) {
            float* out = row_of(y);
            if (y < r.row_begin || y >= r.row_end) {
                outside(out, out + w);
                continue;
            }
            outside(out, out + r.col_begin);
            outside(out + r.col_end, out + w);
            const int ry = static_cast<int>(y - oy);
            for (int i = r.col_begin; i < r.col_end; ++i) {
                const float q = coverage_at(raster, static_cast<int>(window.x + static_cast<long long>(i) - ox), ry);
                // A sample of 0.5 at density 51 gives 0.5 × 0.2 + 0.8 = 0.9.
                out[i] = full_density ? out[i] * q : out[i] * (q * big_d + (1.0f - big_d));
            }
        }
        return plane;
    }

    // A raster that is empty or has another format supplies no samples, so the default colour
    // applies to the whole window.
    if (raster.empty() || !is_gray8(raster)) {
        outside(plane.data(), plane.data() + plane.size());
        return plane;
    }
    std::array<float, 256> factor{};
    for (int q = 0; q < 256; ++q) {
        // One entry per byte value, so the inner loop needs just a lookup and a product. The
        // full-density loop does not use the table.
        factor[static_cast<std::size_t>(q)] = static_cast<float>(q) / 255.0f * big_d + (1.0f - big_d);
    }
    for (long long y = window.y; y < static_cast<long long>(window.y) + h; ++y) {
        float* out = row_of(y);
        if (y < r.row_begin || y >= r.row_end) {
            outside(out, out + w);
            continue;
        }
        outside(out, out + r.col_begin);
        outside(out + r.col_end, out + w);
        // Same reason as for the vector mask: with no overlapping columns there is no valid source
        // pointer.
        if (r.col_begin == r.col_end) {
            continue;
        }
        const std::uint8_t* src =
            raster.row(static_cast<int>(y - oy)).data() + (static_cast<long long>(window.x) + r.col_begin - ox);
        if (full_density) {
            for (int i = r.col_begin; i < r.col_end; ++i) {
                // At full density a sample of 255 keeps the vector mask's value and 0 clears it;
                // 51 over 0.5 gives 0.1.
                out[i] = static_cast<float>(src[i - r.col_begin]) * out[i] / 255.0f;
            }
        } else {
            for (int i = r.col_begin; i < r.col_end; ++i) {
                out[i] = out[i] * factor[src[i - r.col_begin]];
            }
        }
    }
    return plane;
}

}  // namespace velmor::render_detail

// The byte budget of a vector preview render and the two resamplers that
// bring document pixels to view pixels.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/render/vector_preview_render_p.h"

namespace velmor::ui::vector_preview {

namespace {

constexpr std::uint64_t kLimit = kVectorPreviewMemoryBudget;

[[noreturn]] void out_of_budget() {
    throw VectorPreviewFallback::MemoryLimit;
}

// Checks the budget before allocating: a 100 × 50 target asks for 20,000 bytes as colour and 5,000
// as mask. Negative sizes count as 0, and an empty target still gets a buffer of the right format.
// The bytes enter `used` only when the caller passes the filled buffer to keep().
[[nodiscard]] PixelBuffer make_output(Rect target, bool mask, RasterBudget& budget) {
    const std::uint64_t area = static_cast<std::uint64_t>(std::max(0, target.width)) *
                               static_cast<std::uint64_t>(std::max(0, target.height));
    budget.raise_reserve(area * (mask ? 1u : 4u));
    if (target.empty()) {
        return PixelBuffer(0, 0, mask ? PixelFormat::gray8() : PixelFormat::rgba8());
    }
    return PixelBuffer(target.width, target.height, mask ? PixelFormat::gray8() : PixelFormat::rgba8());
}

// Three channels are enough, as missing alpha is read as 255. Masks skip this test because only
// their first byte is used.
[[nodiscard]] bool colour_source(const PixelBuffer& source) noexcept {
    return source.format().depth == BitDepth::u8 && source.format().channel_count >= 3;
}

}  // namespace

// Only ever grows the reserve; render_tiles sets it anew for each tile. With 100 MiB in use, a
// reserve above 28 MiB throws.
void RasterBudget::raise_reserve(std::uint64_t bytes) {
    reserve = std::max(reserve, bytes);
    if (used > kLimit || reserve > kLimit - used) {
        out_of_budget();
    }
    peak = std::max(peak, used + reserve);
}

// Tests a size against the bytes in use alone and leaves both `used` and `reserve` as they are;
// only the peak records it.
void RasterBudget::check_fits(std::uint64_t bytes) {
    if (used > kLimit || bytes > kLimit - used) {
        out_of_budget();
    }
    peak = std::max(peak, used + bytes);
}

// Turns a finished buffer into bytes in use. The first check keeps the addition within the limit,
// the second asks whether the tile's reserve still fits beside it. With 100 MiB used and 20 MiB
// reserved, a 10 MiB buffer passes the first check but fails the second, as only 18 MiB remain.
void RasterBudget::keep(const PixelBuffer& buffer) {
    const std::uint64_t bytes = buffer.byte_size();
    check_fits(bytes);
    used += bytes;
    if (used > kLimit || reserve > kLimit - used) {
        out_of_budget();
    }
    peak = std::max(peak, used + reserve);
}

double checked(double value) {
    if (!std::isfinite(value) || std::abs(value) > kCoordinateLimit) {
        throw VectorPreviewFallback::CoordinateRange;
    }
    return value;
}

// Maps the centre of each output pixel back to the document, then steps back half a pixel to find
// the two source centres around it. At scale 4 and offset 0, output 4 gives e = 1.125 and c =
// 0.625: index 0 with weight 160, so 160/256 comes from pixel 1.
SmoothAxis smooth_axis(int start, int count, double offset, double scale, int extent) {
    SmoothAxis axis;
    const auto n = static_cast<std::size_t>(std::max(0, count));
    axis.index.resize(n);
    axis.weight.resize(n);
    // Converting a double too large for int is undefined, so the value is clamped first. Two
    // million lies beyond each valid coordinate and leaves room to subtract a source origin.
    const auto far_index = [](double e) {
        return static_cast<int>(std::clamp(std::floor(e), -2000000.0, 2000000.0));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double e = (static_cast<double>(start) + static_cast<double>(i) + 0.5 - offset) / scale;
        // One output pixel beyond the canvas still gets the clamped edge value; at scale 4 and
        // extent 100 that is -0.25 to 100.25. Farther out the true position is kept, with no share
        // of a neighbour.
        if (extent < 1 || !(e >= -1.0 / scale && e <= extent + 1.0 / scale)) {
            axis.index[i] = far_index(e);
            axis.weight[i] = 0;
            continue;
        }
        // At the last pixel the fraction is 0, so no position beyond the extent is asked for.
        const double c = std::clamp(e - 0.5, 0.0, static_cast<double>(extent - 1));
        const double f = std::floor(c);
        axis.index[i] = static_cast<int>(f);
        // Rounding can give the full 256, which means the next pixel alone, so a byte would be too
        // small.
        axis.weight[i] = static_cast<std::uint16_t>(std::lround((c - f) * 256.0));
    }
    return axis;
}

PixelBuffer sample_pixels(const PixelBuffer& source, Rect source_rect, Rect target, const VectorPreviewView& view,
                          RasterBudget& budget, bool mask, std::uint8_t fill) {
    PixelBuffer out = make_output(target, mask, budget);
    if (target.empty()) {
        budget.keep(out);
        return out;
    }
    // `in` is null for an empty source; it is never read then, because `inside` requires `usable`.
    const bool usable = !source.empty() && (mask || colour_source(source));
    const std::size_t bpp = source.empty() ? 0 : bytes_per_pixel(source.format());
    const int channels = source.format().channel_count;
    const std::uint8_t* in = source.empty() ? nullptr : source.const_bytes().data();
    std::uint8_t* to = out.mutable_bytes().data();
    // Columns are the same for each row, so they are worked out once. At scale 4 and offset 0,
    // target x = 5 gives 5.5 / 4 = 1.375, document column 1, from which the source's origin is
    // subtracted.
    std::vector<int> columns(static_cast<std::size_t>(target.width));
    for (int j = 0; j < target.width; ++j) {
        columns[static_cast<std::size_t>(j)] =
            static_cast<int>(std::floor((target.x + j + 0.5 - view.offset.x()) / view.scale)) - source_rect.x;
    }
    for (int i = 0; i < target.height; ++i) {
        const int sy =
            static_cast<int>(std::floor((target.y + i + 0.5 - view.offset.y()) / view.scale)) - source_rect.y;
        std::uint8_t* row = to + static_cast<std::size_t>(i) * out.stride_bytes();
        for (int j = 0; j < target.width; ++j) {
            const int sx = columns[static_cast<std::size_t>(j)];
            const bool inside = usable && sy >= 0 && sx >= 0 && sx < source.width() && sy < source.height();
            if (mask) {
                row[j] = inside ? in[static_cast<std::size_t>(sy) * source.stride_bytes() +
                                     static_cast<std::size_t>(sx) * bpp]
                                : fill;
                continue;
            }
            // A colour pixel outside the source is left as make_output delivered it; `fill`
            // applies to masks only.
            if (!inside) {
                continue;
            }
            const std::uint8_t* p =
                in + static_cast<std::size_t>(sy) * source.stride_bytes() + static_cast<std::size_t>(sx) * bpp;
            std::uint8_t* q = row + static_cast<std::size_t>(j) * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = channels >= 4 ? p[3] : 255;
        }
    }
    budget.keep(out);
    return out;
}

// Positions clamp to the canvas, but neighbours are looked up in the source. A layer that ends
// inside the canvas therefore fades over its last pixel, while one that reaches the canvas edge
// stays full there.
PixelBuffer sample_pixels_smooth(const PixelBuffer& source, Rect source_rect, Rect target,
                                 const VectorPreviewView& view, QSize canvas, RasterBudget& budget, bool mask,
                                 std::uint8_t fill) {
    PixelBuffer out = make_output(target, mask, budget);
    if (target.empty()) {
        budget.keep(out);
        return out;
    }
    std::uint8_t* to = out.mutable_bytes().data();
    if (source.empty() || (!mask && !colour_source(source))) {
        if (mask) {
            std::memset(to, fill, out.byte_size());
        }
        budget.keep(out);
        return out;
    }
    const SmoothAxis ax = smooth_axis(target.x, target.width, view.offset.x(), view.scale, canvas.width());
    const SmoothAxis ay = smooth_axis(target.y, target.height, view.offset.y(), view.scale, canvas.height());
    const int channels = source.format().channel_count;
    const bool has_alpha = !mask && channels >= 4;
    const std::size_t bpp = bytes_per_pixel(source.format());
    const std::size_t stride = source.stride_bytes();
    const std::uint8_t* in = source.const_bytes().data();
    const int sw = source.width();
    const int sh = source.height();
    for (int i = 0; i < target.height; ++i) {
        const std::uint32_t wy = ay.weight[static_cast<std::size_t>(i)];
        const int sy = ay.index[static_cast<std::size_t>(i)] - source_rect.y;
        const bool upper = sy >= 0 && sy < sh;
        // Row -1 is accepted because the row after it, row 0, may still contribute. A weight of 0
        // rules the neighbour out, so it is never read.
        const bool lower = wy != 0 && sy >= -1 && sy + 1 < sh;
        std::uint8_t* row = to + static_cast<std::size_t>(i) * out.stride_bytes();
        for (int j = 0; j < target.width; ++j) {
            const std::uint32_t wx = ax.weight[static_cast<std::size_t>(j)];
            const int sx = ax.index[static_cast<std::size_t>(j)] - source_rect.x;
            const bool left = sx >= 0 && sx < sw;
            const bool right = wx != 0 && sx >= -1 && sx + 1 < sw;
            // The four weights always add up to 65,536, so a shift by 16 divides by their sum.
            // With wx = 64 and wy = 128 they are 24,576, 8,192, 24,576 and 8,192.
            const std::uint32_t weights[4] = {(256 - wx) * (256 - wy), wx * (256 - wy), (256 - wx) * wy, wx * wy};
            const bool exists[4] = {upper && left, upper && right, lower && left, lower && right};
            const int xs[4] = {sx, sx + 1, sx, sx + 1};
            const int ys[4] = {sy, sy, sy + 1, sy + 1};
            const auto at = [&](int k) {
                return in + static_cast<std::size_t>(ys[k]) * stride + static_cast<std::size_t>(xs[k]) * bpp;
            };
            if (mask) {
                // `j_sum` starts at one half for rounding; `k_sum` is the weight not claimed by
                // existing neighbours and goes to `fill`. Half the weight on 200 and the rest on a
                // fill of 0 gives 100.
                std::uint64_t j_sum = 32768;
                std::uint64_t k_sum = 65536;
                for (int k = 0; k < 4; ++k) {
                    if (exists[k] && weights[k] != 0) {
                        j_sum += static_cast<std::uint64_t>(weights[k]) * at(k)[0];
                        k_sum -= weights[k];
                    }
                }
                row[j] = static_cast<std::uint8_t>((j_sum + static_cast<std::uint64_t>(fill) * k_sum) >> 16);
                continue;
            }
            std::uint8_t* q = row + static_cast<std::size_t>(j) * 4;
            // When each neighbour with a weight exists and is opaque, a plain average is enough
            // and no division is needed.
            const bool fast_geometry = upper && left && (right || wx == 0) && (lower || wy == 0);
            bool opaque = true;
            if (fast_geometry && has_alpha) {
                for (int k = 0; k < 4; ++k) {
                    // The weight is tested first because a neighbour with weight 0 may lie outside
                    // the source and must not be read.
                    if (weights[k] != 0 && at(k)[3] != 255) {
                        opaque = false;
                    }
                }
            }
            if (fast_geometry && opaque) {
                for (int c = 0; c < 3; ++c) {
                    std::uint32_t sum = 32768;
                    for (int k = 0; k < 4; ++k) {
                        if (weights[k] != 0) {
                            sum += weights[k] * at(k)[c];
                        }
                    }
                    q[c] = static_cast<std::uint8_t>(sum >> 16);
                }
                q[3] = 255;
                continue;
            }
            // Colours are weighted by alpha so that transparent pixels do not tint the result. An
            // opaque red pixel and a fully transparent one at equal weight give red 255 with alpha
            // 128, not a darker red.
            std::uint64_t a_sum = 0;
            std::uint64_t colour[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                if (!exists[k] || weights[k] == 0) {
                    continue;
                }
                const std::uint8_t* p = at(k);
                const std::uint64_t a = has_alpha ? p[3] : 255u;
                const std::uint64_t w = a * weights[k];
                a_sum += w;
                for (int c = 0; c < 3; ++c) {
                    colour[c] += w * p[c];
                }
            }
            // True only when alpha rounds to at least 1, which also keeps the division below away
            // from zero. Otherwise the pixel is left untouched.
            if (a_sum + 32768 >= 65536) {
                for (int c = 0; c < 3; ++c) {
                    q[c] = static_cast<std::uint8_t>((colour[c] + a_sum / 2) / a_sum);
                }
                q[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (a_sum + 32768) >> 16));
            }
        }
    }
    budget.keep(out);
    return out;
}

}  // namespace velmor::ui::vector_preview

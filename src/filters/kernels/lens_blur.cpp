/*
 * Averages each pixel over a polygonal or rounded aperture. apply_lens_blur_filter clamps the
 * settings, copies the image into a larger bordered buffer and convolves that copy with a kernel
 * of radius 6 or less; for larger radii it first shrinks the copy by a whole factor and enlarges
 * the result again. The border is cropped off last, and the result then replaces the caller's
 * buffer. Each pass reads one buffer and writes another, so row bands can run in parallel without
 * reading pixels that are already blurred.
 */
#include "filters/kernels/lens_blur.h"

#include "filters/filter_row_bands_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace velmor {

namespace {

constexpr double kPi = 3.141592653589793;

void report(const FilterProgress* progress, int done, int total) {
    report_filter_progress(progress, done, total, FilterProgressStage::Blurring);
}

// Byte offset of a pixel, with one byte per channel assumed, which holds because the filter
// rejects depths other than u8. The factors are widened before multiplying so that large images do
// not overflow int.
std::size_t pixel_offset(const PixelBuffer& buffer, int x, int y) {
    return static_cast<std::size_t>(y) * buffer.stride_bytes() +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(buffer.format().channel_count);
}

// min(255, ⌊(sum + ⌊weight / 2⌋) / weight⌋), 0 for no weight.
std::uint8_t weighted_byte(std::uint64_t sum, std::uint64_t weight) noexcept {
    // No weight means that everything averaged was fully transparent, so there is no colour to
    // recover and black is returned instead of dividing by zero.
    if (weight == 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum + weight / 2) / weight));
}

// The input with a border of `pad` pixels: repeated edges for RGB,
// transparent black for RGBA.
PixelBuffer bordered(const PixelBuffer& input, int pad, int width, int height) {
    const int in_width = input.width();
    const int in_height = input.height();
    const std::size_t bpp = static_cast<std::size_t>(input.format().channel_count);
    PixelBuffer out(width, height, input.format());
    const std::uint8_t* from = input.data().data();
    std::uint8_t* to = out.data().data();
    const bool opaque = input.format().channel_count == 3;
    filter_detail::for_row_bands(height, width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = to + static_cast<std::size_t>(y) * out.stride_bytes();
            const int sy = y - pad;
            if (!opaque) {
                // Rows above and below the image are skipped and the side margins are not written,
                // so the transparent border relies on a new PixelBuffer starting out zeroed.
                if (sy >= 0 && sy < in_height) {
                    // A whole stride is copied to a position inside a wider row, which takes rows
                    // to be packed without padding at their end.
                    std::memcpy(row + static_cast<std::size_t>(pad) * bpp,
                                from + static_cast<std::size_t>(sy) * input.stride_bytes(), input.stride_bytes());
                }
                continue;
            }
            // Clamping the row and, below, the column repeats the nearest edge pixel. With pad 7,
            // output column 3 maps to -4 and so reads column 0.
            const std::uint8_t* source = from + static_cast<std::size_t>(std::clamp(sy, 0, in_height - 1)) *
                                                    input.stride_bytes();
            for (int x = 0; x < width; ++x) {
                std::memcpy(row + static_cast<std::size_t>(x) * bpp,
                            source + static_cast<std::size_t>(std::clamp(x - pad, 0, in_width - 1)) * bpp, bpp);
            }
        }
    });
    return out;
}

// Undoes the border: copies the width × height window whose top left corner is at (offset,
// offset). The source must reach at least offset + width and offset + height, as nothing is
// clamped here.
PixelBuffer aperture_crop_source(const PixelBuffer& source, int offset, int width, int height) {
    PixelBuffer out(width, height, source.format());
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = out.data().data();
    for (int y = 0; y < height; ++y) {
        std::memcpy(to + static_cast<std::size_t>(y) * out.stride_bytes(), from + pixel_offset(source, offset, y + offset),
                    out.stride_bytes());
    }
    return out;
}

// Cells of S × S pixels as one pixel each, weighted by alpha.
PixelBuffer reduce(const PixelBuffer& source, int s, const FilterProgress* progress) {
    const int width = source.width();
    const int height = source.height();
    // Rounded up so that a partial cell at the right or bottom still gets a pixel: width 10 with s
    // = 4 gives 3 cells, the last one 2 pixels wide.
    const int out_width = std::max((width + s - 1) / s, 1);
    const int out_height = std::max((height + s - 1) / s, 1);
    const int channels = source.format().channel_count;
    const bool opaque = channels == 3;
    PixelBuffer out(out_width, out_height, source.format());
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = out.data().data();
    filter_detail::for_row_blocks_reporting(
        out_height, std::int64_t{width} * s * 4, [&](int i) { report(progress, i, out_height); },
        [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const int y0 = i * s;
                const int y1 = std::min(y0 + s, height);
                for (int j = 0; j < out_width; ++j) {
                    const int x0 = j * s;
                    const int x1 = std::min(x0 + s, width);
                    std::uint64_t colour[3] = {0, 0, 0};
                    std::uint64_t alpha = 0;
                    for (int y = y0; y < y1; ++y) {
                        const std::uint8_t* p = from + pixel_offset(source, x0, y);
                        for (int x = x0; x < x1; ++x, p += channels) {
                            // Colour is summed times alpha so that invisible pixels do not tint
                            // the cell. For RGB the constant 255 appears in both sum and weight
                            // and cancels out.
                            const std::uint64_t a = opaque ? 255 : p[3];
                            colour[0] += a * p[0];
                            colour[1] += a * p[1];
                            colour[2] += a * p[2];
                            alpha += a;
                        }
                    }
                    // Alpha is averaged over the pixels really present, not over s × s, so that
                    // partial cells do not fade. One opaque pixel among three transparent ones
                    // gives (255 + 2) / 4 = 64, while its colour stays at full strength.
                    const std::uint64_t n =
                        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::max(y1 - y0, 0)) *
                                                       static_cast<std::uint64_t>(std::max(x1 - x0, 0)));
                    std::uint8_t* d = to + pixel_offset(out, j, i);
                    for (int c = 0; c < 3; ++c) {
                        d[c] = weighted_byte(colour[c], alpha);
                    }
                    if (!opaque) {
                        d[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (alpha + n / 2) / n));
                    }
                }
            }
        });
    report(progress, out_height, out_height);
    return out;
}

// Two neighbouring source indices to blend along one axis. The fraction, 0 to 65535, is the share
// of high in 65536ths; low gets the rest.
struct Tap {
    int low;
    int high;
    std::uint64_t fraction;
};

// The 16.16 source position of output index i for a reduction by s.
Tap enlarge_tap(int i, int s, int size) {
    // Pixel centres are aligned: the position is (i + 0.5) / s - 0.5. For i = 5 and s = 4, t is 11
    // · 65536 / 8 = 90112, less 32768 is 57344, so low is 0 and the fraction is 0.875.
    const std::uint64_t t = ((2 * static_cast<std::uint64_t>(i) + 1) << 16) / (2 * static_cast<std::uint64_t>(s));
    const std::uint64_t limit = static_cast<std::uint64_t>(std::max(size, 1) - 1) << 16;
    // The comparison comes before the subtraction because the values are unsigned and would wrap
    // near the first edge. At the other edge the limit puts the position exactly on the last
    // source pixel with fraction 0, so edge pixels are held rather than extrapolated.
    const std::uint64_t position = t < 32768 ? 0 : std::min(limit, t - 32768);
    const int low = static_cast<int>(position >> 16);
    return {low, std::min(low + 1, size - 1), position & 65535};
}

PixelBuffer enlarge(const PixelBuffer& source, int s, int width, int height, const FilterProgress* progress) {
    const int channels = source.format().channel_count;
    const bool opaque = channels == 3;
    PixelBuffer out(width, height, source.format());
    // Column taps are the same for each row, so they are worked out once and shared read-only by
    // the row blocks.
    std::vector<Tap> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        columns[static_cast<std::size_t>(x)] = enlarge_tap(x, s, source.width());
    }
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = out.data().data();
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * 16, [&](int y) { report(progress, y, height); },
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const Tap row = enlarge_tap(y, s, source.height());
                std::uint8_t* d = to + pixel_offset(out, 0, y);
                for (int x = 0; x < width; ++x, d += channels) {
                    const Tap& column = columns[static_cast<std::size_t>(x)];
                    const std::uint64_t fx = column.fraction;
                    const std::uint64_t fy = row.fraction;
                    // The four weights add up to exactly 65536 · 65536 = 2^32. Even multiplied by
                    // an alpha and a colour of 255 each, the sums stay below 2^48 and fit 64 bits.
                    const std::array<std::pair<std::uint64_t, const std::uint8_t*>, 4> corners{{
                        {(65536 - fx) * (65536 - fy), from + pixel_offset(source, column.low, row.low)},
                        {fx * (65536 - fy), from + pixel_offset(source, column.high, row.low)},
                        {(65536 - fx) * fy, from + pixel_offset(source, column.low, row.high)},
                        {fx * fy, from + pixel_offset(source, column.high, row.high)},
                    }};
                    std::uint64_t alpha = 0;
                    std::uint64_t colour[3] = {0, 0, 0};
                    for (const auto& [weight, p] : corners) {
                        const std::uint64_t w = weight * (opaque ? 255 : p[3]);
                        alpha += w;
                        colour[0] += w * p[0];
                        colour[1] += w * p[1];
                        colour[2] += w * p[2];
                    }
                    for (int c = 0; c < 3; ++c) {
                        d[c] = weighted_byte(colour[c], alpha);
                    }
                    if (!opaque) {
                        // Dividing by the weight total of 2^32 is a shift; adding 2^31 first
                        // rounds to nearest.
                        d[3] = static_cast<std::uint8_t>(
                            std::min<std::uint64_t>(255, (alpha + (std::uint64_t{1} << 31)) >> 32));
                        // Pixels whose alpha rounds to zero are stored as transparent black, so no
                        // leftover colour remains under them. aperture_convolve keeps the same
                        // rule.
                        if (d[3] == 0) {
                            d[0] = d[1] = d[2] = 0;
                        }
                    }
                }
            }
        });
    report(progress, height, height);
    return out;
}

}  // namespace

// Counts, for each pixel of a square, how many of 16 sample points fall in the polygon and in the
// disc, then mixes the two counts by curvature. Coordinates are in eighths of a pixel and normals
// are scaled by 2^20, so after the initial rounding the inside tests are exact integer
// comparisons.
ApertureKernel build_aperture_kernel(double radius, int blades, int curvature, int rotation) {
    const int curve = std::clamp(curvature, 0, 100);
    const double d = std::clamp(radius, 0.0, 6.0);
    const int sides = std::clamp(blades, 3, 8);
    const std::int64_t r8 = std::max<std::int64_t>(std::llround(8.0 * d), 1);
    // Distance from the centre to each side, for a polygon whose corners lie on the circle of
    // radius r8. A square of radius 2 has r8 = 16 and sides about 11.3 eighths away, stored times
    // 2^20.
    const std::int64_t apothem = std::llround(std::cos(kPi / sides) * static_cast<double>(r8) * 1048576.0);
    const double rot = std::clamp(rotation, -180, 180) * kPi / 180.0;
    std::array<std::pair<std::int64_t, std::int64_t>, 8> normals{};
    for (int k = 0; k < sides; ++k) {
        // Side normals point halfway between corners, so at rotation 0 one corner lies on the
        // positive x axis. As y grows downwards, positive angles turn clockwise on screen.
        const double theta = (2 * k + 1) * kPi / sides + rot;
        normals[static_cast<std::size_t>(k)] = {std::llround(std::cos(theta) * 1048576.0),
                                                std::llround(std::sin(theta) * 1048576.0)};
    }
    // Half a pixel is added because a pixel centred just outside the radius can still have sample
    // points within it.
    const int m = std::max(static_cast<int>(std::ceil(d + 0.5)), 1);
    ApertureKernel kernel;
    kernel.samples.reserve(static_cast<std::size_t>(2 * m + 1) * static_cast<std::size_t>(2 * m + 1));
    // Centres of a 4 × 4 grid in one pixel, in eighths: ±1/8 and ±3/8 from the pixel centre.
    static constexpr int kOffsets[4] = {-3, -1, 1, 3};
    for (int dy = -m; dy <= m; ++dy) {
        for (int dx = -m; dx <= m; ++dx) {
            std::uint32_t polygon = 0;
            std::uint32_t disc = 0;
            for (const int oy : kOffsets) {
                for (const int ox : kOffsets) {
                    const std::int64_t sx = 8 * dx + ox;
                    const std::int64_t sy = 8 * dy + oy;
                    bool inside = true;
                    for (int k = 0; k < sides && inside; ++k) {
                        const auto& [nx, ny] = normals[static_cast<std::size_t>(k)];
                        // A point is inside a convex polygon when it lies behind every side, so
                        // the loop stops at the first side that fails.
                        inside = nx * sx + ny * sy <= apothem;
                    }
                    polygon += inside ? 1 : 0;
                    disc += sx * sx + sy * sy <= r8 * r8 ? 1 : 0;
                }
            }
            // With curvature 30, 10 polygon hits and 12 disc hits give 10 · 70 + 12 · 30 = 1060.
            // Pixels with no hits are left out, which shortens the loop in aperture_convolve.
            const auto weight = static_cast<std::uint32_t>(polygon * (100 - curve) + disc * curve);
            if (weight != 0) {
                kernel.samples.push_back({dx, dy, weight});
                kernel.total_weight += weight;
            }
        }
    }
    // For tiny radii r8 is 1, while the nearest sample points are √2 eighths away, so nothing is
    // hit. The single centre tap then leaves the image as it is and keeps the total weight from
    // being a zero divisor.
    if (kernel.samples.empty() || kernel.total_weight == 0) {
        kernel.samples = {{0, 0, 1}};
        kernel.total_weight = 1;
    }
    return kernel;
}

PixelBuffer aperture_convolve(const PixelBuffer& source, const ApertureKernel& kernel, const FilterProgress* progress) {
    const int width = source.width();
    const int height = source.height();
    const int channels = source.format().channel_count;
    const bool opaque = channels == 3;
    PixelBuffer out(width, height, source.format());
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = out.data().data();
    // Largest alpha sum possible, reached when all taps are opaque. Skipped taps outside the image
    // still count in it, which is what makes coverage fade at the edge.
    const std::uint64_t full = 255 * kernel.total_weight;
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * static_cast<std::int64_t>(kernel.samples.size()) * 4,
        [&](int y) { report(progress, y, height); },
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                std::uint8_t* d = to + pixel_offset(out, 0, y);
                for (int x = 0; x < width; ++x, d += channels) {
                    std::uint64_t alpha = 0;
                    std::uint64_t colour[3] = {0, 0, 0};
                    for (const ApertureKernelSample& tap : kernel.samples) {
                        int sx = x + tap.dx;
                        int sy = y + tap.dy;
                        if (opaque) {
                            sx = std::clamp(sx, 0, width - 1);
                            sy = std::clamp(sy, 0, height - 1);
                        } else if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
                            continue;
                        }
                        const std::uint8_t* p = from + pixel_offset(source, sx, sy);
                        const std::uint64_t w = static_cast<std::uint64_t>(opaque ? 255 : p[3]) * tap.weight;
                        alpha += w;
                        colour[0] += w * p[0];
                        colour[1] += w * p[1];
                        colour[2] += w * p[2];
                    }
                    for (int c = 0; c < 3; ++c) {
                        d[c] = weighted_byte(colour[c], alpha);
                    }
                    if (!opaque) {
                        // One opaque tap of weight 1 in a total of 4 gives alpha 255 and full
                        // 1020: (255 · 255 + 510) / 1020 = 64. A scaled value below full means
                        // that alpha rounds to 0.
                        const std::uint64_t scaled = 255 * alpha + full / 2;
                        d[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, scaled / full));
                        if (scaled < full) {
                            d[0] = d[1] = d[2] = 0;
                        }
                    }
                }
            }
        });
    report(progress, height, height);
    return out;
}

void apply_lens_blur_filter(PixelBuffer& buffer, double radius, int blades, int blade_curvature, int rotation,
                            const FilterProgress* progress) {
    if (buffer.format().depth != BitDepth::u8) {
        throw std::invalid_argument("Lens Blur supports UInt8 buffers only");
    }
    // Buffers without RGB channels and empty ones are left alone but still report completion. This
    // comes before the radius check, so for them even a non-finite radius does not throw.
    if (buffer.format().channel_count < 3 || buffer.empty()) {
        report(progress, 1, 1);
        return;
    }
    // Must precede the clamp, which would let NaN through and turn infinity into 500.
    if (!std::isfinite(radius)) {
        throw std::invalid_argument("Invalid Lens Blur settings");
    }
    const double r = std::clamp(radius, 0.0, 500.0);
    const int sides = std::clamp(blades, 3, 8);
    const int curve = std::clamp(blade_curvature, 0, 100);
    const int turn = std::clamp(rotation, -180, 180);
    if (r <= 0.0) {
        report(progress, 1, 1);
        return;
    }
    // Dividing by this factor brings the radius to 6 or less, the limit of build_aperture_kernel.
    // For r = 50 it is 9, and the reduced radius is about 5.56.
    const int s0 = static_cast<int>(std::ceil(r / 6.0));
    const int s = std::max(s0, 1);
    const int u = static_cast<int>(std::ceil(r)) + 2 * s;
    // Rounded down to a multiple of s so that the image starts on a cell boundary. For r = 50, u
    // is 50 + 18 = 68 and pad is 63, or 7 cells. The 2 · s allowance keeps pad above the radius
    // after rounding.
    const int pad = u - u % s;
    // Summed in 64 bits because the bordered size may exceed int; the casts to int further down
    // depend on this check.
    const std::int64_t bordered_width = std::int64_t{buffer.width()} + 2 * std::int64_t{pad};
    const std::int64_t bordered_height = std::int64_t{buffer.height()} + 2 * std::int64_t{pad};
    if (bordered_width <= 0 || bordered_height <= 0 || bordered_width > 2147483647 ||
        bordered_height >= (std::int64_t{1} << 31)) {
        throw std::overflow_error("Lens Blur working buffer overflow");
    }
    const int width = buffer.width();
    const int height = buffer.height();
    const PixelBuffer border =
        bordered(buffer, pad, static_cast<int>(bordered_width), static_cast<int>(bordered_height));
    if (s0 <= 1) {
        const PixelBuffer blurred = aperture_convolve(border, build_aperture_kernel(r, sides, curve, turn), progress);
        buffer = aperture_crop_source(blurred, pad, width, height);
        return;
    }
    // Three equal phases share the caller's progress between the passes. Without a callback they
    // are default objects, so the passes still get valid pointers.
    const bool listening = progress != nullptr && progress->callback;
    const FilterProgress phase0 = listening ? filter_progress_phase(progress, 0, 3) : FilterProgress{};
    const FilterProgress phase1 = listening ? filter_progress_phase(progress, 1, 3) : FilterProgress{};
    const FilterProgress phase2 = listening ? filter_progress_phase(progress, 2, 3) : FilterProgress{};
    const PixelBuffer reduced = reduce(border, s, &phase0);
    const PixelBuffer blurred =
        aperture_convolve(reduced, build_aperture_kernel(r / s, sides, curve, turn), &phase1);
    const PixelBuffer enlarged =
        enlarge(blurred, s, static_cast<int>(bordered_width), static_cast<int>(bordered_height), &phase2);
    buffer = aperture_crop_source(enlarged, pad, width, height);
}

}  // namespace velmor

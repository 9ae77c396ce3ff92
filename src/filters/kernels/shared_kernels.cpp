/*
 * Blurs, embosses and pixelates whole 8-bit buffers into a destination of the same size and
 * format. Colour is averaged with alpha as a weight, except in the emboss, which works on
 * luminance alone. All kernels but the mosaic read through KernelBuffers, so one buffer may serve
 * as both source and destination. Progress is reported ahead of each row, or row of cells, and a
 * refused report throws from there, leaving the destination partly written.
 */
#include "filters/kernels/shared_kernels.h"

#include "filters/kernels/premultiplied_sampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmor {

namespace {

using kernel_detail::accumulate_bilinear;
using kernel_detail::accumulate_pixel;
using kernel_detail::write_pixel;

void require_matching_buffers(const PixelBuffer& destination, const PixelBuffer& source) {
    if (source.format().depth != BitDepth::u8 || destination.format() != source.format() ||
        destination.width() != source.width() || destination.height() != source.height()) {
        throw std::invalid_argument("Filter kernel buffers must be 8-bit and of the same size and format");
    }
}

std::uint8_t rounded_byte(double v) noexcept { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Raw access to a kernel's two buffers. The source is held by a copy taken
// before the destination is first written, so a destination that shares
// storage with the source (or is the source) is written on its own bytes.
struct KernelBuffers {
    PixelBuffer held_source;
    const std::uint8_t* src = nullptr;
    std::uint8_t* dst = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::size_t stride = 0;

    // The copy is made in the initialiser list, ahead of destination.data(), the first access that
    // can lead to a write. src points into held_source, so the object has to outlive the loops and
    // is passed by reference. For an empty buffer both pointers stay null.
    KernelBuffers(PixelBuffer& destination, const PixelBuffer& source) : held_source(source) {
        require_matching_buffers(destination, source);
        width = source.width();
        height = source.height();
        channels = source.format().channel_count;
        stride = source.stride_bytes();
        if (!source.empty()) {
            dst = destination.data().data();
            src = std::as_const(held_source).data().data();
        }
    }

    [[nodiscard]] const std::uint8_t* source_pixel(int x, int y) const noexcept {
        return src + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
    }
    [[nodiscard]] std::uint8_t* destination_pixel(int x, int y) const noexcept {
        return dst + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
    }
};

// ---- box blur, floating-point path (radius up to 12) ----

void box_blur_weighted(const KernelBuffers& b, int r, bool triangular, const FilterProgress* progress) {
    const int width = b.width;
    const int height = b.height;
    const int channels = b.channels;
    const int colours = std::min(channels, 3);
    std::array<double, 25> weights{};
    for (int k = -r; k <= r; ++k) {
        weights[static_cast<std::size_t>(k + r)] = triangular ? static_cast<double>(r + 1 - std::abs(k)) : 1.0;
    }
    // side is the sum of the weights along one axis: for r = 2 the triangular weights 1, 2, 3, 2,
    // 1 add up to 9 = 3², so total is 81.
    const double side = triangular ? static_cast<double>((r + 1) * (r + 1)) : static_cast<double>(2 * r + 1);
    const double total = side * side;
    const int ring_rows = 2 * r + 1;
    const std::size_t row_values = static_cast<std::size_t>(width) * 4;
    // A window spans at most ring_rows consecutive rows, so row sy can live in slot sy %
    // ring_rows. With r = 2, row 5 overwrites row 0 in slot 0 just when y = 3 needs rows 1 … 5.
    std::vector<double> ring(row_values * ring_rows);
    std::vector<double> vertical(row_values);

    const auto filter_row = [&](int sy) {
        double* out = ring.data() + static_cast<std::size_t>(sy % ring_rows) * row_values;
        for (int x = 0; x < width; ++x) {
            double sums[4] = {0.0, 0.0, 0.0, 0.0};
            for (int k = -r; k <= r; ++k) {
                const double wk = weights[static_cast<std::size_t>(k + r)];
                const std::uint8_t* p = b.source_pixel(std::clamp(x + k, 0, width - 1), sy);
                if (channels >= 4) {
                    const double aw = (p[3] / 255.0) * wk;
                    sums[0] += p[0] * aw;
                    sums[1] += p[1] * aw;
                    sums[2] += p[2] * aw;
                    sums[3] += aw;
                } else {
                    for (int i = 0; i < colours; ++i) {
                        sums[i] += p[i] * wk;
                    }
                    // Without alpha a pixel counts as opaque, so the later division by the fourth
                    // sum gives an ordinary weighted mean.
                    sums[3] += wk;
                }
            }
            std::copy(sums, sums + 4, out + static_cast<std::size_t>(x) * 4);
        }
    };

    int next_row = 0;
    for (int y = 0; y < height; ++y) {
        const int needed = std::min(y + r, height - 1);
        while (next_row <= needed) {
            filter_row(next_row++);
        }
        report_kernel_progress(progress, y, height, FilterProgressStage::Blurring);
        std::fill(vertical.begin(), vertical.end(), 0.0);
        for (int k = -r; k <= r; ++k) {
            const double wk = weights[static_cast<std::size_t>(k + r)];
            // The clamp repeats the edge row, so the weights still add up to total and borders do
            // not fade.
            const int sy = std::clamp(y + k, 0, height - 1);
            const double* h = ring.data() + static_cast<std::size_t>(sy % ring_rows) * row_values;
            for (std::size_t i = 0; i < row_values; ++i) {
                vertical[i] += wk * h[i];
            }
        }
        for (int x = 0; x < width; ++x) {
            const double* v = vertical.data() + static_cast<std::size_t>(x) * 4;
            std::uint8_t* d = b.destination_pixel(x, y);
            const double a = v[3];
            for (int i = 0; i < colours; ++i) {
                // Colour is divided by the alpha sum, alpha by the full weight. A window with
                // nothing visible gets colour 0 rather than a division by zero.
                d[i] = a <= 0.000001 ? std::uint8_t{0} : rounded_byte(v[i] / a);
            }
            if (channels >= 4) {
                d[3] = rounded_byte(a / total * 255.0);
            }
        }
    }
}

// ---- box blur, exact running sums (radius 13 and above) ----

void box_blur_running(const KernelBuffers& b, int r, const FilterProgress* progress) {
    const int width = b.width;
    const int height = b.height;
    const int channels = b.channels;
    const int colours = std::min(channels, 3);
    const std::size_t row_values = static_cast<std::size_t>(width) * 4;

    const auto add_pixel = [&](std::int64_t* sums, const std::uint8_t* p, std::int64_t sign) {
        // Alpha stays on the scale 0 … 255 to keep the sums whole, which is why the alpha written
        // further down needs no factor of 255.
        const std::int64_t q = channels >= 4 ? p[3] : 255;
        for (int i = 0; i < colours; ++i) {
            sums[i] += sign * p[i] * q;
        }
        sums[3] += sign * q;
    };
    const auto row_sums = [&](int sy, std::vector<std::int64_t>& out) {
        std::int64_t sums[4] = {0, 0, 0, 0};
        for (int k = -r; k <= r; ++k) {
            add_pixel(sums, b.source_pixel(std::clamp(k, 0, width - 1), sy), 1);
        }
        std::copy(sums, sums + 4, out.begin());
        for (int x = 1; x < width; ++x) {
            // From x − 1 to x, column x + r enters and x − r − 1 leaves. With r = 13 and x = 1
            // that is column 14 in and column −13 out, clamped to column 0 just as when the first
            // window was filled.
            add_pixel(sums, b.source_pixel(std::min(x + r, width - 1), sy), 1);
            add_pixel(sums, b.source_pixel(std::max(x - r - 1, 0), sy), -1);
            std::copy(sums, sums + 4, out.begin() + static_cast<std::ptrdiff_t>(x) * 4);
        }
    };

    std::vector<std::int64_t> first(row_values);
    std::vector<std::int64_t> last(row_values);
    std::vector<std::int64_t> vertical(row_values);
    std::vector<std::int64_t> entering(row_values);
    std::vector<std::int64_t> leaving(row_values);
    row_sums(0, first);
    row_sums(height - 1, last);
    // Clamping asks for the two edge rows again and again, so they are kept. Other rows are
    // computed anew on entering and on leaving, which holds memory to a few rows whatever the
    // radius.
    const auto sums_of = [&](int sy, std::vector<std::int64_t>& scratch) -> const std::vector<std::int64_t>& {
        if (sy == 0) {
            return first;
        }
        if (sy == height - 1) {
            return last;
        }
        row_sums(sy, scratch);
        return scratch;
    };

    // For y = 0 the rows −r … 0 all clamp to row 0, hence r + 1 copies; the loop after this adds
    // rows 1 … r.
    for (std::size_t i = 0; i < row_values; ++i) {
        vertical[i] = (r + 1) * first[i];
    }
    for (int i = 1; i <= r; ++i) {
        const std::vector<std::int64_t>& row = sums_of(std::min(i, height - 1), entering);
        for (std::size_t k = 0; k < row_values; ++k) {
            vertical[k] += row[k];
        }
    }

    const double window = static_cast<double>(2 * r + 1) * static_cast<double>(2 * r + 1);
    for (int y = 0; y < height; ++y) {
        report_kernel_progress(progress, y, height, FilterProgressStage::Blurring);
        for (int x = 0; x < width; ++x) {
            const std::int64_t* v = vertical.data() + static_cast<std::size_t>(x) * 4;
            std::uint8_t* d = b.destination_pixel(x, y);
            const std::int64_t a = v[3];
            for (int i = 0; i < colours; ++i) {
                d[i] = a <= 0 ? std::uint8_t{0} : rounded_byte(static_cast<double>(v[i]) / static_cast<double>(a));
            }
            if (channels >= 4) {
                d[3] = rounded_byte(static_cast<double>(a) / window);
            }
        }
        if (y + 1 < height) {
            // Both references can be in use at once, so each has its own scratch row; with a
            // shared one, computing the second would overwrite the first.
            const std::vector<std::int64_t>& in = sums_of(std::min(y + r + 1, height - 1), entering);
            const std::vector<std::int64_t>& out = sums_of(std::max(y - r, 0), leaving);
            for (std::size_t k = 0; k < row_values; ++k) {
                vertical[k] += in[k] - out[k];
            }
        }
    }
}

// Averages n equally weighted bilinear samples per pixel, at the positions point(s, x, y) gives.
// The limit of 32 matches the callers' tables, so s stays inside them.
template <typename SamplePoint>
void radial_kernel(const KernelBuffers& b, int samples, SamplePoint&& point, const FilterProgress* progress) {
    const int n = std::clamp(samples, 4, 32);
    for (int y = 0; y < b.height; ++y) {
        report_kernel_progress(progress, y, b.height, FilterProgressStage::Blurring);
        for (int x = 0; x < b.width; ++x) {
            PremultipliedAccum accum;
            for (int s = 0; s < n; ++s) {
                const auto [px, py] = point(s, x, y);
                accumulate_bilinear(accum, b.src, b.width, b.height, b.channels, px, py, 1.0);
            }
            write_pixel(b.destination_pixel(x, y), b.channels, accum);
        }
    }
    report_kernel_progress(progress, b.height, b.height, FilterProgressStage::Blurring);
}

struct Point {
    double x;
    double y;
};

}  // namespace

void box_blur_kernel(PixelBuffer& destination, const PixelBuffer& source, int radius, bool triangular,
                     const FilterProgress* progress) {
    const KernelBuffers b(destination, source);
    if (b.width == 0 || b.height == 0) {
        return;
    }
    // A radius of 0 or less still blurs with 1. The triangular limit of 12 keeps that shape on the
    // weighted path, the only one that knows it: 40 becomes 12 when triangular, but stays 40 and
    // uses running sums when not.
    const int r = radius <= 0 ? 1 : std::min(radius, triangular ? 12 : 2000);
    if (r <= 12) {
        box_blur_weighted(b, r, triangular, progress);
    } else {
        box_blur_running(b, r, progress);
    }
    report_kernel_progress(progress, b.height, b.height, FilterProgressStage::Blurring);
}

void radial_blur_kernel(PixelBuffer& destination, const PixelBuffer& source, int amount, int samples,
                        double centre_x, double centre_y, const FilterProgress* progress) {
    const KernelBuffers b(destination, source);
    const int n = std::clamp(samples, 4, 32);
    // amount is a percentage of a full turn, and the samples spread evenly to both sides of the
    // pixel's own angle. With amount 25 and n = 5, span is 90° and the angles are −45°, −22.5°,
    // 0°, 22.5° and 45°. The clamp of n keeps n − 1 from being 0.
    const double span = std::clamp(amount, 0, 100) * 3.6 * std::numbers::pi / 180.0;
    std::array<double, 32> cosines{};
    std::array<double, 32> sines{};
    for (int s = 0; s < n; ++s) {
        const double t = (static_cast<double>(s) / (n - 1) - 0.5) * span;
        cosines[static_cast<std::size_t>(s)] = std::cos(t);
        sines[static_cast<std::size_t>(s)] = std::sin(t);
    }
    radial_kernel(b, n, [&](int s, int x, int y) {
        const double dx = x - centre_x;
        const double dy = y - centre_y;
        const double c = cosines[static_cast<std::size_t>(s)];
        const double sn = sines[static_cast<std::size_t>(s)];
        // Rotates the offset from the centre by the sample's angle; accumulate_bilinear clamps
        // points that leave the image to its edge.
        return Point{(dx * c + centre_x) - dy * sn, c * dy + (sn * dx + centre_y)};
    }, progress);
}

void radial_zoom_kernel(PixelBuffer& destination, const PixelBuffer& source, int amount, int samples,
                        double centre_x, double centre_y, const FilterProgress* progress) {
    const KernelBuffers b(destination, source);
    const int n = std::clamp(samples, 4, 32);
    // amount 100 gives a span of 0.5 and factors from 0.75 to 1.25; amount 40 with n = 5 gives
    // 0.9, 0.95, 1, 1.05 and 1.1. Factors stay positive, so a sample never crosses the centre.
    const double span = (std::clamp(amount, 0, 100) / 400.0) * 2.0;
    std::array<double, 32> factors{};
    for (int s = 0; s < n; ++s) {
        factors[static_cast<std::size_t>(s)] = (static_cast<double>(s) / (n - 1) - 0.5) * span + 1.0;
    }
    radial_kernel(b, n, [&](int s, int x, int y) {
        const double dx = x - centre_x;
        const double dy = y - centre_y;
        const double f = factors[static_cast<std::size_t>(s)];
        return Point{dx * f + centre_x, f * dy + centre_y};
    }, progress);
}

void emboss_kernel(PixelBuffer& destination, const PixelBuffer& source, int angle, double height, int amount,
                   const FilterProgress* progress) {
    // The loop writes three bytes per pixel, which with fewer channels would run into the next
    // pixel.
    if (source.format().channel_count < 3) {
        throw std::invalid_argument("Emboss needs a colour buffer");
    }
    const KernelBuffers b(destination, source);
    const double radians = angle * std::numbers::pi / 180.0;
    const double dx = std::cos(radians) * height;
    // Rows grow downwards, so the minus makes positive angles turn anticlockwise: 90° with height
    // 3 gives an offset of three rows up.
    const double dy = -std::sin(radians) * height;
    for (int y = 0; y < b.height; ++y) {
        report_kernel_progress(progress, y, b.height, FilterProgressStage::Embossing);
        for (int x = 0; x < b.width; ++x) {
            const double behind = kernel_detail::sampled_luminance(b.src, b.width, b.height, b.channels, x - dx, y - dy);
            const double ahead = kernel_detail::sampled_luminance(b.src, b.width, b.height, b.channels, x + dx, y + dy);
            // Flat areas land on 128. With behind 180, ahead 120 and amount 50 the byte is 60 · 50
            // / 100 + 128 = 158. A fourth channel is not written and keeps the value the
            // destination already had.
            const std::uint8_t v = rounded_byte((behind - ahead) * amount / 100.0 + 128.0);
            std::uint8_t* d = b.destination_pixel(x, y);
            d[0] = v;
            d[1] = v;
            d[2] = v;
        }
    }
    report_kernel_progress(progress, b.height, b.height, FilterProgressStage::Embossing);
}

void mosaic_kernel(PixelBuffer& destination, const PixelBuffer& source, int cell, const FilterProgress* progress) {
    require_matching_buffers(destination, source);
    const int width = source.width();
    const int height = source.height();
    const int channels = source.format().channel_count;
    const int size = std::max(cell, 1);
    const std::size_t stride = source.stride_bytes();
    // The destination first: when both are one buffer its private bytes are
    // what the source then reads.
    std::uint8_t* dst = source.empty() ? nullptr : destination.data().data();
    const std::uint8_t* src = source.empty() ? nullptr : source.data().data();
    const auto offset = [&](int x, int y) {
        return static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
    };
    for (int y0 = 0; y0 < height; y0 += size) {
        report_kernel_progress(progress, y0, height, FilterProgressStage::Pixelating);
        const int y1 = std::min(y0 + size, height);
        for (int x0 = 0; x0 < width; x0 += size) {
            // Cells at the right and bottom may be smaller and average just their own pixels:
            // width 10 with size 4 gives columns 0 … 3, 4 … 7 and 8 … 9.
            const int x1 = std::min(x0 + size, width);
            PremultipliedAccum accum;
            // The whole cell is read before any of it is written, and cells do not overlap. When
            // both arguments are one buffer, merging the two passes would mix finished pixels into
            // the average.
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    accumulate_pixel(accum, channels, src + offset(x, y), 1.0);
                }
            }
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    write_pixel(dst + offset(x, y), channels, accum);
                }
            }
        }
    }
    report_kernel_progress(progress, height, height, FilterProgressStage::Pixelating);
}

}  // namespace velmor

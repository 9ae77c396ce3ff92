/*
 * Blurs an image by position, keeping a sharp region and fading into blur around it. The iris
 * filter blurs the whole picture once with the lens blur, then uses each pixel's normalised
 * distance from a rotated ellipse to choose the original, the blurred pixel or a mix. The
 * tilt-shift filter builds a mask from the distance to a rotated line, renders tent blurs at a
 * ladder of radii and mixes the two rungs around the radius each pixel asks for. Both turn their
 * settings into fixed-point integers first and share the smoothstep fade and the alpha-weighted
 * blend.
 */
#include "filters/kernels/lens_blur.h"

#include "filters/filter_row_bands_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velmor {

namespace {

constexpr double kPi = 3.141592653589793;
// Full weight on the 16-bit scale used for distances, mask values and blend weights; the two
// weights of a blend add up to it.
constexpr std::uint64_t kFull = 65535;

void report(const FilterProgress* progress, int done, int total) {
    report_filter_progress(progress, done, total, FilterProgressStage::Blurring);
}

// Gives an empty progress when there is no callback, so callers can pass the address of the result
// without testing for null.
FilterProgress phase_of(const FilterProgress* progress, int index, int count) {
    return progress != nullptr && progress->callback ? filter_progress_phase(progress, index, count)
                                                     : FilterProgress{};
}

// ⌊√n⌋ exactly.
std::uint64_t integer_sqrt(std::uint64_t n) noexcept {
    // The floating-point root is only a first guess; the two loops correct any rounding until r *
    // r <= n < (r + 1) * (r + 1).
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r > 0 && r * r > n) {
        --r;
    }
    while ((r + 1) * (r + 1) <= n) {
        ++r;
    }
    return r;
}

// The smoothstep 0 … 65535 of t in 0 … 65535.
std::uint64_t smoothstep(std::uint64_t t) noexcept {
    // This is 3t² - 2t³ scaled to 65535: 196605 is 3 * 65535, the divisor is 65535² and the addend
    // is half of it, for rounding. For example t = 16384, about a quarter, gives 10240.
    return (t * t * (196605 - 2 * t) + 2147418112) / 4294836225ULL;
}

// Writes the blend of q (weight t of 65535) over p into d, by alpha.
void blend_pixel(std::uint8_t* d, const std::uint8_t* q, const std::uint8_t* p, std::uint64_t t, bool opaque) {
    // Colours are weighted by alpha as well as by t, so a transparent pixel adds no colour. With t
    // = 32768, q opaque and p fully transparent, the colour is exactly q's and the alpha comes out
    // as 128. Three-channel pixels have no fourth byte to read, hence the constant 255.
    const std::uint64_t wq = t * (opaque ? 255 : q[3]);
    const std::uint64_t wp = (kFull - t) * (opaque ? 255 : p[3]);
    const std::uint64_t x = wq + wp;
    for (int c = 0; c < 3; ++c) {
        // x is zero only when neither pixel contributes any alpha; the colour is then set to 0
        // instead of dividing by zero.
        d[c] = x == 0 ? 0
                      : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (x / 2 + wq * q[c] + wp * p[c]) / x));
    }
    // x is the sum of weight times alpha with weights totalling 65535, so dividing by that total
    // gives the rounded mean alpha.
    if (!opaque) {
        d[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (x + 32767) / kFull));
    }
}

// Must run before the settings are clamped: std::clamp lets NaN through, and rounding NaN to an
// integer has no defined value.
void check_common(const char* name, std::initializer_list<double> values) {
    for (const double v : values) {
        if (!std::isfinite(v)) {
            throw std::invalid_argument(std::string("Invalid ") + name + " settings");
        }
    }
}

// Tent sums Σ_j (c − 65536|j|) v(i + j), |j| ≤ n, of four values a point
// along lines, from prefix sums of v and of e·v on the line extended by n on
// both sides (edges repeated when opaque, zero otherwise), so a line costs
// the same at any radius. The sums stay within 64 bits for the sizes the
// filter accepts.
class TentLine {
public:
    // n is the reach of the tent in points and c its peak weight in 16.16, so a point at distance
    // j weighs c - 65536|j|.
    TentLine(std::int64_t n, std::int64_t c) : n_(n), c_(c) {}

    // value(i, out) fills the `lanes` values at i; store(i, sums) takes their sums.
    template <typename Value, typename Store>
    void run(int length, int lanes, bool opaque, Value&& value, Store&& store) {
        // Positions on the extended line are e = i + n, so the window e - n to e + n stays inside
        // the arrays for every i and the main loop needs no edge tests.
        const std::int64_t extended = length + 2 * n_;
        const auto width = static_cast<std::size_t>(lanes);
        p0_.assign(static_cast<std::size_t>(extended + 1) * width, 0);
        p1_.assign(static_cast<std::size_t>(extended + 1) * width, 0);
        values_.assign(width, 0);
        sums_.assign(width, 0);
        for (std::int64_t e = 0; e < extended; ++e) {
            const std::int64_t i = e - n_;
            if (i >= 0 && i < length) {
                value(static_cast<int>(i), values_.data());
            } else if (opaque) {
                value(i < 0 ? 0 : length - 1, values_.data());
            } else {
                std::fill(values_.begin(), values_.end(), 0);
            }
            const std::size_t at = static_cast<std::size_t>(e) * width;
            for (std::size_t k = 0; k < width; ++k) {
                // The prefix sums are unsigned because they may wrap: subtracting two of them
                // still gives the right result as long as the difference itself fits.
                const auto v = static_cast<std::uint64_t>(values_[k]);
                // Entry e holds the sum of the values before e, which is why the arrays have one
                // entry more than the extended line.
                p0_[at + width + k] = p0_[at + k] + v;
                p1_[at + width + k] = p1_[at + k] + v * static_cast<std::uint64_t>(e);
            }
        }
        for (int i = 0; i < length; ++i) {
            const std::int64_t e = i + n_;
            const std::size_t first = static_cast<std::size_t>(e - n_) * width;
            const std::size_t centre = static_cast<std::size_t>(e) * width;
            const std::size_t after = static_cast<std::size_t>(e + 1) * width;
            const std::size_t last = static_cast<std::size_t>(e + n_ + 1) * width;
            const auto ue = static_cast<std::uint64_t>(e);
            for (std::size_t k = 0; k < width; ++k) {
                const std::uint64_t all = p0_[last + k] - p0_[first + k];
                // The moment is the sum of |j| times the value, taken as the part after the centre
                // plus the part before it. For values 1, 2, 3 with n = 1 and c = 131072, all is 6
                // and the moment is 4, so the sum is 6 * 131072 - 4 * 65536 = 524288, the same as
                // weights of 65536, 131072 and 65536 applied directly.
                const std::uint64_t moment = (p1_[last + k] - p1_[after + k]) - ue * (p0_[last + k] - p0_[after + k]) +
                                             ue * (p0_[centre + k] - p0_[first + k]) - (p1_[centre + k] - p1_[first + k]);
                sums_[k] = static_cast<std::int64_t>(all) * c_ - static_cast<std::int64_t>(moment) * 65536;
            }
            store(i, sums_.data());
        }
    }

private:
    std::int64_t n_;
    std::int64_t c_;
    // These buffers are refilled by each run and keep their capacity between lines. As run writes
    // to them, a TentLine must not be shared between threads; tent_blur makes one per block of
    // rows.
    std::vector<std::uint64_t> p0_;
    std::vector<std::uint64_t> p1_;
    std::vector<std::int64_t> values_;
    std::vector<std::int64_t> sums_;
};

// One tent blur of radius r (16.16) of `source` into `out` (same size and
// format): separable, horizontal then vertical.
void tent_blur(const PixelBuffer& source, PixelBuffer& out, std::uint64_t r, const FilterProgress* progress) {
    const int width = source.width();
    const int height = source.height();
    const int channels = source.format().channel_count;
    const bool opaque = channels == 3;
    // The reach is the radius rounded up to whole pixels, and k is the sum of all the tent's
    // weights. A radius of 1.5 (r = 98304) gives n = 2 and c = 163840, hence weights 163840, 98304
    // and 32768 going outwards and k = 425984.
    const auto n = static_cast<std::int64_t>((r + 65535) / 65536);
    const std::int64_t c = static_cast<std::int64_t>(r) + 65536;
    const std::int64_t k = (2 * n + 1) * c - 65536 * n * (n + 1);
    if (k <= 0) {
        throw std::overflow_error("Tilt-Shift Blur kernel overflow");
    }
    // Progress counts each row of the horizontal pass and then each column of the vertical one,
    // capped to fit an int.
    const std::int64_t total64 = std::int64_t{width} + height;
    const int total = static_cast<int>(std::min<std::int64_t>(total64, 2147483647));
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count >= (std::size_t{1} << 60)) {
        throw std::overflow_error("Tilt-Shift Blur working buffer overflow");
    }
    // Holds the horizontal result as colour times alpha, plus alpha, each scaled by 256 to keep
    // eight fractional bits for the second pass. The largest value, 255 * 255 * 256, fits in 32
    // bits.
    std::vector<std::uint32_t> stored(count * 4);
    const std::uint8_t* from = source.data().data();
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * 24, [&](int y) { report(progress, y, total); },
        [&](int begin, int end) {
            TentLine line(n, c);
            for (int y = begin; y < end; ++y) {
                const std::uint8_t* row = from + static_cast<std::size_t>(y) * source.stride_bytes();
                std::uint32_t* to = stored.data() + static_cast<std::size_t>(y) * width * 4;
                line.run(
                    width, 4, opaque,
                    [&](int x, std::int64_t* v) {
                        const std::uint8_t* p = row + static_cast<std::size_t>(x) * channels;
                        const std::int64_t a = opaque ? 255 : p[3];
                        // Colours are multiplied by alpha before averaging, and divided by the
                        // averaged alpha after the vertical pass, so that transparent neighbours
                        // do not tint the result.
                        v[0] = a * p[0];
                        v[1] = a * p[1];
                        v[2] = a * p[2];
                        v[3] = a;
                    },
                    [&](int x, const std::int64_t* sums) {
                        for (int ch = 0; ch < 4; ++ch) {
                            to[static_cast<std::size_t>(x) * 4 + ch] =
                                static_cast<std::uint32_t>((256 * sums[ch] + k / 2) / k);
                        }
                    });
            }
        });
    std::uint8_t* target = out.data().data();
    // Down the columns the tent sum slides row by row, so every step reads
    // whole rows of the stored values:
    // S(y + 1) = S(y) + 65536 (R(y) − L(y)) + w_n (v(y + n + 1) − v(y − n)),
    // R the sum of the n values below y, L that of y and the n − 1 above.
    const std::int64_t edge_weight = c - 65536 * n;
    // Bands of at least 64 columns, so each row read covers a kilobyte.
    const auto column_band = [&](int begin, int end) {
        const auto lanes = static_cast<std::size_t>(end - begin) * 4;
        std::vector<std::int64_t> sum(lanes, 0);
        std::vector<std::int64_t> below(lanes, 0);
        std::vector<std::int64_t> above(lanes, 0);
        static const std::uint32_t kZero[4] = {0, 0, 0, 0};
        // The stored values of row i (extended beyond the ends) for the band.
        const auto row = [&](std::int64_t i) -> const std::uint32_t* {
            if (i < 0 || i >= height) {
                if (!opaque) {
                    return nullptr;
                }
                i = i < 0 ? 0 : height - 1;
            }
            return stored.data() + (static_cast<std::size_t>(i) * width + static_cast<std::size_t>(begin)) * 4;
        };
        const auto add_row = [&](std::vector<std::int64_t>& into, std::int64_t i, std::int64_t weight) {
            if (const std::uint32_t* r = row(i)) {
                for (std::size_t k = 0; k < lanes; ++k) {
                    into[k] += weight * r[k];
                }
            }
        };
        // Sets up the state for row 0 in full: the weighted sum over rows -n to n, the n rows
        // after it in below, and row 0 with the n - 1 rows before it in above. Later rows only
        // update these three.
        for (std::int64_t j = -n; j <= n; ++j) {
            add_row(sum, j, c - 65536 * (j < 0 ? -j : j));
            if (j > 0) {
                add_row(below, j, 1);
            } else if (j > -n) {
                add_row(above, j, 1);
            }
        }
        (void)kZero;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* d = target + static_cast<std::size_t>(y) * out.stride_bytes() +
                              static_cast<std::size_t>(begin) * channels;
            for (std::size_t column = 0; column < lanes / 4; ++column, d += channels) {
                std::uint64_t value[4];
                for (int ch = 0; ch < 4; ++ch) {
                    value[ch] = static_cast<std::uint64_t>((sum[column * 4 + ch] + k / 2) / k);
                }
                const std::uint64_t a = value[3];
                // With alpha, a is 256 times the averaged alpha, and up to 127 it rounds to an
                // output alpha of 0. Such pixels get zero colour, which also keeps a = 0 from
                // reaching the division.
                const bool clear = opaque ? a == 0 : a <= 127;
                for (int ch = 0; ch < 3; ++ch) {
                    // Colour and alpha carry the same factor of 256, so it cancels here and the
                    // quotient is the plain colour byte.
                    d[ch] = clear ? 0
                                  : static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (value[ch] + a / 2) / a));
                }
                if (!opaque) {
                    d[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (a + 128) >> 8));
                }
            }
            if (y + 1 == height) {
                break;
            }
            // These four rows are what changes when the window moves down by one: the row that
            // enters, the one that drops out, the new centre, and the one that leaves the upper
            // sum.
            const std::uint32_t* next_far = row(std::int64_t{y} + n + 1);
            const std::uint32_t* far_above = row(std::int64_t{y} - n);
            const std::uint32_t* next = row(std::int64_t{y} + 1);
            const std::uint32_t* leaving = row(std::int64_t{y} + 1 - n);
            for (std::size_t k = 0; k < lanes; ++k) {
                const std::int64_t incoming = next_far != nullptr ? next_far[k] : 0;
                const std::int64_t outgoing = far_above != nullptr ? far_above[k] : 0;
                const std::int64_t step = next != nullptr ? next[k] : 0;
                const std::int64_t left = leaving != nullptr ? leaving[k] : 0;
                // The sum has to be updated first, since it needs below and above as they stand
                // for row y; the next two lines move them on to row y + 1.
                sum[k] += 65536 * (below[k] - above[k]) + edge_weight * (incoming - outgoing);
                below[k] += incoming - step;
                above[k] += step - left;
            }
        }
    };
    constexpr int kColumnBlock = 1024;
    // Columns are handled in blocks so that progress can be reported between them from the calling
    // thread; a block's columns are reported before it is computed.
    for (int start = 0; start < width; start += kColumnBlock) {
        const int count = std::min(kColumnBlock, width - start);
        for (int x = start; x < start + count; ++x) {
            report(progress, height + x, total);
        }
        // A small block runs directly on the calling thread. Larger ones are split into column
        // bands, which can run side by side because they only read the stored values and write
        // separate columns.
        if (std::int64_t{count} * height * 24 <= 4194303) {
            column_band(start, start + count);
        } else {
            parallel_for_row_bands(count, 16, 64,
                                   [&](int begin, int end) { column_band(start + begin, start + end); });
        }
    }
    report(progress, total, total);
}

}  // namespace

void apply_iris_blur_filter(PixelBuffer& buffer, double blur, double centre_x, double centre_y, int angle,
                            double iris_width, double iris_height, double focus, const FilterProgress* progress) {
    if (buffer.format().depth != BitDepth::u8) {
        throw std::invalid_argument("Iris Blur supports UInt8 buffers only");
    }
    // Buffers without three colour channels, and empty ones, are left unchanged and reported as
    // complete.
    if (buffer.format().channel_count < 3 || buffer.empty()) {
        report(progress, 1, 1);
        return;
    }
    check_common("Iris Blur", {blur, centre_x, centre_y, iris_width, iris_height, focus});
    const double radius = std::clamp(blur, 0.0, 500.0);
    const double cx_percent = std::clamp(centre_x, 0.0, 100.0);
    const double cy_percent = std::clamp(centre_y, 0.0, 100.0);
    const int turn = std::clamp(angle, -180, 180);
    const double semi_x = std::clamp(iris_width, 1.0, 200.0);
    const double semi_y = std::clamp(iris_height, 1.0, 200.0);
    const double core = std::clamp(focus, 0.0, 100.0);
    if (radius == 0.0) {
        report(progress, 1, 1);
        return;
    }
    // The sharp original is needed again in the blend. Blurring a second copy also means that
    // buffer still holds its input if the lens blur throws.
    const PixelBuffer unfiltered = buffer;
    PixelBuffer blurred = buffer;
    const FilterProgress lens = phase_of(progress, 0, 2);
    apply_lens_blur_filter(blurred, radius, 8, 100, 0, &lens);
    buffer = std::move(blurred);

    const int width = buffer.width();
    const int height = buffer.height();
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    // Percentages run from the first pixel to the last, so the scale is w - 1: 50 % of a width of
    // 101 is pixel 50, stored as 3276800 in 16.16.
    const std::int64_t cx = std::llround(cx_percent * (w - 1) / 100 * 65536);
    const std::int64_t cy = std::llround(cy_percent * (h - 1) / 100 * 65536);
    // The iris size is a percentage of the full side, so half of it is the semi-axis: 50 % of a
    // width of 400 gives 100 pixels. The minimum of one pixel keeps the later division by the
    // semi-axis away from zero.
    const std::int64_t ax = std::max<std::int64_t>(std::llround(semi_x * w * 65536 / 200), 65536);
    const std::int64_t ay = std::max<std::int64_t>(std::llround(semi_y * h * 65536 / 200), 65536);
    // The sharp core as a fraction of the ellipse, on the scale where 65535 is its edge.
    const auto f = static_cast<std::uint64_t>(std::llround(core * 65535 / 100));
    const double theta = turn * kPi / 180.0;
    const std::int64_t cos_f = std::llround(std::cos(theta) * 1048576.0);
    const std::int64_t sin_f = std::llround(std::sin(theta) * 1048576.0);
    const int channels = buffer.format().channel_count;
    const bool opaque = channels == 3;
    const FilterProgress blend = phase_of(progress, 1, 2);
    const std::uint8_t* original = unfiltered.data().data();
    std::uint8_t* data = buffer.data().data();
    // Beyond this either axis alone puts the pixel outside the ellipse.
    constexpr std::uint64_t kFar = std::uint64_t{1} << 20;
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * 8, [&](int y) { report(&blend, y, height); },
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::int64_t dx = std::int64_t{x} * 65536 - cx;
                    const std::int64_t dy = std::int64_t{y} * 65536 - cy;
                    // Rotates the offset from the centre into the ellipse's own axes. The products
                    // are formed in 128 bits because a 16.16 offset times a 20-bit fraction can
                    // outgrow 64 bits on large images.
                    const auto u = static_cast<std::int64_t>(
                        (static_cast<__int128>(dx) * cos_f + static_cast<__int128>(dy) * sin_f) / 1048576);
                    const auto v = static_cast<std::int64_t>(
                        (static_cast<__int128>(dy) * cos_f - static_cast<__int128>(dx) * sin_f) / 1048576);
                    const auto axis = [&](std::int64_t along, std::int64_t semi) {
                        const auto magnitude = static_cast<unsigned __int128>(along < 0 ? -along : along);
                        const auto scaled = (magnitude * kFull + static_cast<std::uint64_t>(semi / 2)) /
                                            static_cast<std::uint64_t>(semi);
                        // The cap also limits the sum of the two squares below to 2^41, well
                        // within 64 bits.
                        return static_cast<std::uint64_t>(std::min<unsigned __int128>(scaled, kFar));
                    };
                    const std::uint64_t nu = axis(u, ax);
                    const std::uint64_t nv = axis(v, ay);
                    const std::uint64_t d = integer_sqrt(nu * nu + nv * nv);
                    const std::size_t at = static_cast<std::size_t>(y) * buffer.stride_bytes() +
                                           static_cast<std::size_t>(x) * channels;
                    // This test has to come before the next one: with a focus of 100 %, f equals
                    // kFull, and the two together catch every distance, so the division by kFull -
                    // f is never reached with a zero divisor.
                    if (d <= f) {
                        std::memcpy(data + at, original + at, static_cast<std::size_t>(channels));
                        continue;
                    }
                    if (d >= kFull) {
                        continue;
                    }
                    // Position within the fade from core to edge. With f = 32768 and d = 49152,
                    // halfway, t is 32769 and the smoothstep gives 32770, so the mix is about
                    // even.
                    const std::uint64_t t = ((d - f) * kFull + (kFull - f) / 2) / (kFull - f);
                    const std::uint64_t weight = smoothstep(t);
                    if (weight >= kFull) {
                        continue;
                    }
                    // Copying the bytes keeps the original pixel exactly, including colours under
                    // zero alpha, which blend_pixel would set to 0.
                    if (weight == 0) {
                        std::memcpy(data + at, original + at, static_cast<std::size_t>(channels));
                        continue;
                    }
                    std::uint8_t blurred_pixel[4];
                    std::memcpy(blurred_pixel, data + at, opaque ? 3 : 4);
                    blend_pixel(data + at, blurred_pixel, original + at, weight, opaque);
                }
            }
        });
    report(&blend, height, height);
}

void apply_tilt_shift_blur_filter(PixelBuffer& buffer, double blur, double centre_x, double centre_y, int angle,
                                  double focus_half_width, double transition_width, const FilterProgress* progress) {
    if (buffer.format().depth != BitDepth::u8) {
        throw std::invalid_argument("Tilt-Shift Blur supports UInt8 buffers only");
    }
    if (buffer.format().channel_count < 3 || buffer.empty()) {
        report(progress, 1, 1);
        return;
    }
    check_common("Tilt-Shift Blur", {blur, centre_x, centre_y, focus_half_width, transition_width});
    const double radius_pixels = std::clamp(blur, 0.0, 500.0);
    const double cx_percent = std::clamp(centre_x, 0.0, 100.0);
    const double cy_percent = std::clamp(centre_y, 0.0, 100.0);
    const int turn = std::clamp(angle, -180, 180);
    const double band = std::clamp(focus_half_width, 0.0, 100.0);
    const double fade = std::clamp(transition_width, 0.0, 100.0);
    const auto full_radius = static_cast<std::uint64_t>(std::llround(radius_pixels * 65536));
    // Tested after rounding to 16.16, so a blur too small to register there also leaves the image
    // as it is.
    if (full_radius == 0) {
        report(progress, 1, 1);
        return;
    }
    // Radii go 0, 1, 2, 4 pixels and so on, doubling until the full radius ends the list; a blur
    // of 5 gives 0, 1, 2, 4, 5. If the full radius is under one pixel, the ladder is just 0 and
    // that radius.
    std::vector<std::uint64_t> ladder{0, std::min<std::uint64_t>(full_radius, 65536)};
    while (ladder.back() < full_radius) {
        ladder.push_back(std::min(2 * ladder.back(), full_radius));
    }
    const int steps = static_cast<int>(ladder.size());
    // One phase for the mask, then a render and a blend for each rung above zero: the five rungs
    // of a blur of 5 make nine phases.
    const int phases = 2 * steps - 1;
    const int width = buffer.width();
    const int height = buffer.height();
    if (width > 4194303 || height > 1000000) {
        throw std::overflow_error("Tilt-Shift Blur geometry overflow");
    }
    std::vector<std::uint16_t> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const std::int64_t cx = std::llround(cx_percent * (std::max(width, 1) - 1) / 100 * 65536);
    const std::int64_t cy = std::llround(cy_percent * (std::max(height, 1) - 1) / 100 * 65536);
    // Both widths are percentages of the shorter side, so on a 200 by 100 image a focus of 10
    // reaches 10 pixels to either side of the line.
    const double m = std::max(std::min(width, height), 1);
    const auto focus = static_cast<std::uint64_t>(std::llround(band * m * 65536 / 100));
    const auto trans = static_cast<std::uint64_t>(std::llround(fade * m * 65536 / 100));
    const double theta = turn * kPi / 180.0;
    const std::int64_t sin_f = std::llround(std::sin(theta) * 16777216.0);
    const std::int64_t cos_f = std::llround(std::cos(theta) * 16777216.0);

    const FilterProgress mask_phase = phase_of(progress, 0, phases);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        report(&mask_phase, y, height);
        for (int x = 0; x < width; ++x) {
            // Distance from the line through the centre, still scaled by 2^24 from the sine and
            // cosine; the next line rounds that scale away and leaves 16.16. At angle 0 only the
            // vertical offset counts, so the sharp band is horizontal.
            const __int128 along = static_cast<__int128>(std::int64_t{x} * 65536 - cx) * sin_f +
                                   static_cast<__int128>(std::int64_t{y} * 65536 - cy) * cos_f;
            const auto dist = static_cast<std::uint64_t>(((along < 0 ? -along : along) + (1 << 23)) >> 24);
            std::uint64_t value = 0;
            // Without a transition the mask is a hard step, and this branch avoids dividing by
            // zero in the fade.
            if (trans == 0) {
                value = dist > focus ? kFull : 0;
            } else if (dist > focus) {
                const std::uint64_t e = std::min(dist - focus, trans);
                value = smoothstep(std::min<std::uint64_t>(kFull, (e * kFull + trans / 2) / trans));
            }
            mask[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint16_t>(value);
            any = any || value != 0;
        }
    }
    report(&mask_phase, height, height);
    // If the whole image lies in the sharp band, it is returned unchanged before any blur is
    // rendered.
    if (!any) {
        report(progress, 1, 1);
        return;
    }

    const int channels = buffer.format().channel_count;
    const bool opaque = channels == 3;
    const PixelBuffer unfiltered = buffer;
    PixelBuffer previous = unfiltered;
    std::uint8_t* data = buffer.data().data();
    for (int k = 1; k < steps; ++k) {
        const FilterProgress render = phase_of(progress, 2 * k - 1, phases);
        PixelBuffer step(width, height, buffer.format());
        // Each rung is blurred from the untouched original, not from the rung before, so its tent
        // has exactly the radius listed in the ladder.
        tent_blur(unfiltered, step, ladder[static_cast<std::size_t>(k)], &render);
        const FilterProgress blend = phase_of(progress, 2 * k, phases);
        const std::uint64_t low = ladder[static_cast<std::size_t>(k) - 1];
        const std::uint64_t high = ladder[static_cast<std::size_t>(k)];
        const std::uint8_t* p = previous.data().data();
        const std::uint8_t* q = step.data().data();
        filter_detail::for_row_blocks_reporting(
            height, std::int64_t{width} * 4, [&](int y) { report(&blend, y, height); },
            [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    for (int x = 0; x < width; ++x) {
                        // The radius this pixel asks for, in 16.16; a full mask value gives
                        // exactly full_radius.
                        const std::uint64_t g =
                            (mask[static_cast<std::size_t>(y) * width + x] * full_radius + 32767) / kFull;
                        // Each rung takes radii above low and up to high, so a pixel is blended in
                        // at most one pass, and one with radius 0 keeps its original bytes. With a
                        // blur of 5 and a mask of 39321, g is 3 pixels: only the rung from 2 to 4
                        // takes it, with t = 32768.
                        if (g <= low || g > high) {
                            continue;
                        }
                        const std::uint64_t t =
                            std::min<std::uint64_t>(kFull, ((g - low) * kFull + (high - low) / 2) / (high - low));
                        const std::size_t at = static_cast<std::size_t>(y) * buffer.stride_bytes() +
                                               static_cast<std::size_t>(x) * channels;
                        blend_pixel(data + at, q + at, p + at, t, opaque);
                    }
                }
            });
        report(&blend, height, height);
        // The finished rung becomes the lower one of the next pass. This has to wait until the
        // blend is over, because p and q point into the two buffers.
        previous = std::move(step);
    }
    // Pixels that end fully transparent get zero colour, including those in the sharp band that no
    // blend has touched.
    if (!opaque) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
            std::uint8_t* d = data + i * channels;
            if (d[3] == 0) {
                d[0] = d[1] = d[2] = 0;
            }
        }
    }
}

}  // namespace velmor

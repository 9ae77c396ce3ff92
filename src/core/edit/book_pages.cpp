/*
 * Works out page sizes, places page boxes of one size on scans, and renders those boxes as upright
 * page images. A placement yields a cut: a box plus the part of it that is really book, measured
 * from the box's top-left corner, so that extraction can paint the rest white. apply_book_output
 * then maps tones and reduces a page to colour, gray or black and white. The public extraction and
 * output functions only choose a worker count and pass on to their namesakes in book_pages_detail,
 * which split the rows into bands. The last functions judge colour, test the scanner bed and carry
 * layouts across turned scans.
 */
#include "core/edit/book_pages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

namespace velmor {

namespace {

constexpr int kLargestPageSide = 30000;
// Content limits at or beyond this size count as unlimited when a cut is scaled.
constexpr double kRealLimit = 1e200;

// The pixel loops take a channel count of 2 or 4 to mean that the last channel is alpha, which
// holds only for the formats accepted here.
[[nodiscard]] bool page_readable(const PixelBuffer& image) {
    const PixelFormat format = image.format();
    if (image.empty() || format.depth != BitDepth::u8) {
        return false;
    }
    if (format.color_model == ColorMode::gray) {
        return format.channel_count == 1 || format.channel_count == 2;
    }
    return format.color_model == ColorMode::rgb && (format.channel_count == 3 || format.channel_count == 4);
}

// Rounded to nearest; alpha 255 returns the value itself and alpha 0 returns 255.
[[nodiscard]] int over_white(int value, int alpha) { return (value * alpha + (255 - alpha) * 255 + 127) / 255; }

// Sorts the caller's vector in place and needs at least one value; an even count averages the two
// in the middle.
[[nodiscard]] double middle(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Unit vector along the box's width; the height axis is this one turned a quarter.
[[nodiscard]] std::array<double, 2> axis_u(const OrientedBox& box) {
    const double theta = box.angle * std::numbers::pi / 180.0;
    return {std::cos(theta), std::sin(theta)};
}

// Where a page's inner edge lies from the spread's left edge, and its box.
struct SpreadPage {
    double edge = 0.0;
    OrientedBox box;
};

// Starts at the gutter, steps away from it by the margin, and lets the page reach outwards from
// there, so pages of one size line up at their inner edges. The height is centred on the spread.
[[nodiscard]] SpreadPage place_spread_page(const SpreadLayout& spread, BookPageSide side, double page_width,
                                           double page_height, double binding_margin) {
    const double g = std::clamp(spread.gutter, 0.0, 1.0);
    const double w = spread.box.w;
    const double m = std::max(binding_margin, 0.0);
    const bool right = side == BookPageSide::right;
    SpreadPage page;
    page.edge = right ? g * w + m : g * w - m;
    // Offset of the page's middle from the spread's middle. With a width of 2000, gutter 0.5,
    // margin 20 and page width 1100, the right page has its edge at 1020 and an offset of 1020 +
    // 550 - 1000 = 570; the left one has 980 and -570.
    const double middle_offset = (right ? page.edge + page_width / 2 : page.edge - page_width / 2) - w / 2;
    const std::array<double, 2> u = axis_u(spread.box);
    page.box = spread.box;
    page.box.cx += middle_offset * u[0];
    page.box.cy += middle_offset * u[1];
    page.box.w = page_width;
    page.box.h = page_height;
    return page;
}

}  // namespace

// Widths and heights get their medians separately, so the result may match none of the given
// pages.
BookPageSize median_page_size(std::vector<BookPageSize> sizes) {
    if (sizes.empty()) {
        return {};
    }
    std::vector<double> widths;
    std::vector<double> heights;
    for (const BookPageSize& size : sizes) {
        widths.push_back(size.width);
        heights.push_back(size.height);
    }
    return {middle(widths), middle(heights)};
}

// Width and height may come from different pages, so that every given page fits inside the result.
BookPageSize largest_page_size(const std::vector<BookPageSize>& sizes) {
    BookPageSize largest;
    for (const BookPageSize& size : sizes) {
        largest.width = std::max(largest.width, size.width);
        largest.height = std::max(largest.height, size.height);
    }
    return largest;
}

// Two percent takes over from the fixed 0.04 once the length passes 2: a length of 8 allows 0.16.
double book_page_fit_tolerance(double length) { return std::max(0.04, 0.02 * std::max(length, 0.0)); }

bool book_length_clearly_larger(double length, double reference) {
    return length > reference + book_page_fit_tolerance(reference);
}

// Compares the measured spans but grows to the page sizes. The limits come from the base, not the
// growing size, so the order of the measures does not matter, and the result is not smaller than
// the base. With a base width of 8 the limit is 8.16: a span of 8.1 changes nothing, while a span
// of 8.5 with a page width of 8.4 gives 8.4.
BookPageSize fitted_page_size(BookPageSize base, const std::vector<BookScanMeasure>& measures) {
    const double width_limit = base.width + book_page_fit_tolerance(base.width);
    const double height_limit = base.height + book_page_fit_tolerance(base.height);
    BookPageSize size = base;
    for (const BookScanMeasure& measure : measures) {
        if (measure.span_width > width_limit) {
            size.width = std::max(size.width, measure.page_width);
        }
        if (measure.span_height > height_limit) {
            size.height = std::max(size.height, measure.page_height);
        }
    }
    return size;
}

BookPageSize cover_page_size(const CoverLayout& cover, double resolution, double binding_margin) {
    // Also catches NaN; without a resolution, pixels cannot be turned into lengths.
    if (!(resolution > 0)) {
        return {};
    }
    const double w = cover.outline.w;
    const double m = std::isfinite(binding_margin) && w > 0 ? std::max(binding_margin, 0.0) / w : 0.0;
    const double sl = std::clamp(cover.spine_left, 0.0, 1.0);
    const double left = std::max(sl - m, 0.0);
    const double right = 1 - std::min(std::clamp(std::max(sl, cover.spine_right), 0.0, 1.0) + m, 1.0);
    // Averages the two halves, so an off-centre spine still gives one width. An outline 2000 wide
    // with a spine of 0.49 to 0.51, no margin and resolution 100 has halves of 980 pixels and
    // gives 9.8.
    return {(std::max(w * left, 0.0) + std::max(w * right, 0.0)) / 2 / resolution, cover.outline.h / resolution};
}

// The result is in scan pixels: a left gutter share of 0.48 of 2000 with a margin of 20 leaves
// 940. A margin wider than the page gives 0.
double spread_page_width(const SpreadLayout& spread, BookPageSide side, double binding_margin) {
    const double g = std::clamp(spread.gutter, 0.0, 1.0);
    const double f = side == BookPageSide::left ? g : 1 - g;
    return std::max(f * spread.box.w - std::max(binding_margin, 0.0), 0.0);
}

OrientedBox uniform_spread_page_box(const SpreadLayout& spread, BookPageSide side, double page_width,
                                    double page_height, double binding_margin) {
    return place_spread_page(spread, side, page_width, page_height, binding_margin).box;
}

// Uses the same placement as uniform_spread_page_box, so the two agree on the box.
BookPageCut uniform_spread_page_cut(const SpreadLayout& spread, BookPageSide side, double page_width,
                                    double page_height, double binding_margin) {
    const SpreadPage page = place_spread_page(spread, side, page_width, page_height, binding_margin);
    BookPageCut cut;
    cut.box = page.box;
    if (side == BookPageSide::left) {
        // The spread's left edge seen from the page box: with a page width of 1100 and the inner
        // edge at 980, the book starts at 120 and runs to the gutter side at 1100.
        cut.content_left = page_width - page.edge;
        cut.content_right = page_width;
    } else {
        cut.content_left = 0.0;
        // The right page starts at its inner edge, so content ends where the spread does: 2000 -
        // 1020 = 980.
        cut.content_right = spread.box.w - page.edge;
    }
    // A page of height 1500 on a spread of 1400 has content from 50 to 1450; on a taller spread
    // the top limit turns negative and cuts nothing off.
    cut.content_top = (page_height - spread.box.h) / 2;
    cut.content_bottom = cut.content_top + spread.box.h;
    return cut;
}

OrientedBox centered_page_box(const OrientedBox& box, double page_width, double page_height) {
    OrientedBox page = box;
    page.w = page_width;
    page.h = page_height;
    return page;
}

BookPageCut centered_page_cut(const OrientedBox& box, double page_width, double page_height) {
    BookPageCut cut;
    cut.box = centered_page_box(box, page_width, page_height);
    if (box.w <= 0 || box.h <= 0) {
        // Left beyond right is a range no point can satisfy, so an empty box yields a wholly white
        // page.
        cut.content_left = 1.0;
        cut.content_right = 0.0;
    } else {
        // A box 900 wide on a page of 1000 has content from 50 to 950.
        cut.content_left = (page_width - box.w) / 2;
        cut.content_right = cut.content_left + box.w;
    }
    cut.content_top = (page_height - box.h) / 2;
    cut.content_bottom = cut.content_top + box.h;
    return cut;
}

// Brings a cut to a scan of another resolution; the angle does not depend on scale and stays.
BookPageCut scaled_page_cut(const BookPageCut& cut, double factor) {
    BookPageCut scaled = cut;
    scaled.box.cx *= factor;
    scaled.box.cy *= factor;
    scaled.box.w *= factor;
    scaled.box.h *= factor;
    // Unlimited sides keep their exact value whatever the factor is.
    if (cut.content_left > -kRealLimit) {
        scaled.content_left *= factor;
    }
    if (cut.content_top > -kRealLimit) {
        scaled.content_top *= factor;
    }
    if (cut.content_right < kRealLimit) {
        scaled.content_right *= factor;
    }
    if (cut.content_bottom < kRealLimit) {
        scaled.content_bottom *= factor;
    }
    return scaled;
}

PixelBuffer extract_book_page(const PixelBuffer& scan, const OrientedBox& box, int output_width, int output_height) {
    return extract_book_page_cut(scan, BookPageCut{box, -kNoPageLimit, kNoPageLimit, -kNoPageLimit, kNoPageLimit},
                                 output_width, output_height);
}

PixelBuffer extract_book_page_cut(const PixelBuffer& scan, const BookPageCut& cut, int output_width,
                                  int output_height) {
    return book_pages_detail::extract_book_page_cut(scan, cut, output_width, output_height,
                                                    max_blocking_fanout_workers(hardware_worker_threads()));
}

PixelBuffer apply_book_output(const PixelBuffer& page, const BookOutputOptions& options) {
    return book_pages_detail::apply_book_output(page, options, max_blocking_fanout_workers(hardware_worker_threads()));
}

namespace book_pages_detail {

// Maps each output pixel back into the tilted box and averages bilinear samples there, so turning
// and resizing happen in one pass with a single loss of sharpness.
PixelBuffer extract_book_page_cut(const PixelBuffer& scan, const BookPageCut& cut, int output_width,
                                  int output_height, int max_bands) {
    const OrientedBox& box = cut.box;
    // The negated tests refuse NaN sizes as well. Refusal is reported as an image of 0 by 0, which
    // callers must check for.
    if (!page_readable(scan) || output_width <= 0 || output_width > kLargestPageSide || output_height <= 0 ||
        output_height > kLargestPageSide || !(box.w > 0) || !(box.h > 0)) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    const PixelFormat in = scan.format();
    const bool gray = in.color_model == ColorMode::gray;
    const int out_channels = gray ? 1 : 3;
    const int in_channels = in.channel_count;
    const bool has_alpha = in_channels == 2 || in_channels == 4;
    PixelBuffer output(output_width, output_height, gray ? PixelFormat::gray8() : PixelFormat::rgb8());
    // Bilinear taps lie less than 2 pixels from their sample point even in a tilted box, so limits
    // at least that far outside the box cannot matter and the test per tap is skipped.
    const bool limited = cut.content_left > -2 || cut.content_right < box.w + 2 || cut.content_top > -2 ||
                         cut.content_bottom < box.h + 2;
    // Samples per output pixel along each axis, up to 8, so that shrinking does not skip scan
    // pixels: 2500 onto 1000 takes 3. The 0.01 keeps a ratio barely above a whole number, such as
    // 2.005, from costing another sample; enlarging takes 1.
    const int sx = static_cast<int>(std::clamp(std::ceil(box.w / output_width - 0.01), 1.0, 8.0));
    const int sy = static_cast<int>(std::clamp(std::ceil(box.h / output_height - 0.01), 1.0, 8.0));
    const std::array<double, 2> u = axis_u(box);
    const std::array<double, 2> v{-u[1], u[0]};
    // The box's top-left corner in scan coordinates, from which all positions below are measured.
    const double ox = box.cx - box.w / 2 * u[0] - box.h / 2 * v[0];
    const double oy = box.cy - box.w / 2 * u[1] - box.h / 2 * v[1];
    const double step_x = box.w / output_width;
    const double step_y = box.h / output_height;
    const int sw = scan.width();
    const int sh = scan.height();
    // One tap's channels, white outside the scan or outside the book.
    const auto tap = [&](long long px, long long py, std::array<int, 3>& value) {
        // Set before the tests, so both early returns leave the tap white.
        value = {255, 255, 255};
        if (px < 0 || py < 0 || px >= sw || py >= sh) {
            return;
        }
        if (limited) {
            // The scan pixel's centre, projected on the box's axes to compare it with the content
            // limits.
            const double rx = px + 0.5 - ox;
            const double ry = py + 0.5 - oy;
            const double along_u = rx * u[0] + ry * u[1];
            const double along_v = rx * v[0] + ry * v[1];
            if (!(along_u >= cut.content_left && along_u <= cut.content_right && along_v >= cut.content_top &&
                  along_v <= cut.content_bottom)) {
                return;
            }
        }
        const std::uint8_t* p = scan.pixel(static_cast<int>(px), static_cast<int>(py));
        const int alpha = has_alpha ? p[in_channels - 1] : 255;
        for (int c = 0; c < out_channels; ++c) {
            value[static_cast<std::size_t>(c)] = has_alpha ? over_white(p[c], alpha) : p[c];
        }
    };
    (void)output.data();  // private storage before the bands write rows
    // Bands share only read-only data and write separate rows, so the number of bands does not
    // change the result.
    parallel_for_row_bands(output_height, max_bands, 8, [&](int begin, int end) {
        std::array<int, 3> value{};
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = output.row(y).data();
            for (int x = 0; x < output_width; ++x) {
                std::array<double, 3> sum{};
                for (int i = 0; i < sy; ++i) {
                    for (int j = 0; j < sx; ++j) {
                        // Samples sit at the centres of equal parts of the output pixel: with 2
                        // samples and a step of 2, pixel 0 reads at 0.5 and 1.5.
                        const double a = ((j + 0.5) / sx + x) * step_x;
                        const double b = ((i + 0.5) / sy + y) * step_y;
                        // Pixel centres lie at halves, so half a pixel comes off before the floor
                        // finds the upper left of the four neighbours.
                        const double px = ox + a * u[0] + b * v[0] - 0.5;
                        const double py = oy + a * u[1] + b * v[1] - 0.5;
                        const double fx = std::floor(px);
                        const double fy = std::floor(py);
                        const double tx = px - fx;
                        const double ty = py - fy;
                        // Limits the value before the cast to integer. The clamped ends still lie
                        // outside the scan with all their taps, so they read as white.
                        const auto x0 = static_cast<long long>(std::clamp(fx, -4.0, sw + 4.0));
                        const auto y0 = static_cast<long long>(std::clamp(fy, -4.0, sh + 4.0));
                        const std::array<std::array<long long, 2>, 4> taps{
                            {{x0, y0}, {x0 + 1, y0}, {x0, y0 + 1}, {x0 + 1, y0 + 1}}};
                        // The four weights add up to 1, which is why dividing by the sample count
                        // alone gives the mean.
                        const std::array<double, 4> weights{(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty,
                                                            tx * ty};
                        for (std::size_t k = 0; k < 4; ++k) {
                            tap(taps[k][0], taps[k][1], value);
                            for (int c = 0; c < out_channels; ++c) {
                                sum[static_cast<std::size_t>(c)] += weights[k] * value[static_cast<std::size_t>(c)];
                            }
                        }
                    }
                }
                for (int c = 0; c < out_channels; ++c) {
                    const double mean = sum[static_cast<std::size_t>(c)] / (sx * sy);
                    const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(out_channels) +
                                           static_cast<std::size_t>(c);
                    row[at] = static_cast<std::uint8_t>(std::clamp(std::floor(mean + 0.5), 0.0, 255.0));
                }
            }
        }
    });
    return output;
}

PixelBuffer apply_book_output(const PixelBuffer& page, const BookOutputOptions& options, int max_bands) {
    if (!page_readable(page)) {
        return PixelBuffer(0, 0, PixelFormat::rgb8());
    }
    const int b = std::clamp(options.black_point, 0, 254);
    // A white point at or below the black point moves to one above it. As the black point ends at
    // 254, the range is at least 1 and the division below cannot be by zero.
    const int top = options.white_point <= b ? b + 1 : std::min(options.white_point, 255);
    const int r = top - b;
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // A rounded linear stretch: black 20 and white 220 take level 120 to (25500 + 100) / 200 =
        // 128, and levels outside the range clamp to 0 or 255.
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp((255 * (i - b) + r / 2) / r, 0, 255));
    }
    const PixelFormat in = page.format();
    const bool rgb = in.color_model == ColorMode::rgb;
    const int channels = in.channel_count;
    const bool has_alpha = channels == 2 || channels == 4;
    // Mode 0 on a gray page still gives gray output, mode 2 gives black and white, and other modes
    // give gray.
    const bool colour = options.mode == 0 && rgb;
    const bool black_and_white = options.mode == 2;
    PixelBuffer output(page.width(), page.height(), colour ? PixelFormat::rgb8() : PixelFormat::gray8());
    (void)output.data();
    parallel_for_row_bands(page.height(), max_bands, 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* source = page.row(y).data();
            std::uint8_t* out = output.row(y).data();
            for (int x = 0; x < page.width(); ++x) {
                const std::uint8_t* p = source + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
                const int alpha = has_alpha ? p[channels - 1] : 255;
                const auto channel = [&](int c) { return has_alpha ? over_white(p[c], alpha) : int{p[c]}; };
                if (colour) {
                    for (int c = 0; c < 3; ++c) {
                        out[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] =
                            table[static_cast<std::size_t>(channel(c))];
                    }
                    continue;
                }
                // Colours are reduced to gray before the table is applied, so the black and white
                // points act on brightness, not on single channels.
                const int level =
                    rgb ? (299 * channel(0) + 587 * channel(1) + 114 * channel(2) + 500) / 1000 : channel(0);
                const int t = table[static_cast<std::size_t>(level)];
                // The threshold is compared after the tone stretch, so moving the black or white
                // point also shifts what turns black; a level equal to it becomes white.
                out[x] = black_and_white ? (t >= options.threshold ? 255 : 0) : static_cast<std::uint8_t>(t);
            }
        }
    });
    return output;
}

}  // namespace book_pages_detail

double book_page_color_fraction(const PixelBuffer& image) {
    const PixelFormat format = image.format();
    if (image.empty() || format.depth != BitDepth::u8 || format.color_model != ColorMode::rgb ||
        (format.channel_count != 3 && format.channel_count != 4)) {
        return 0.0;
    }
    const double pixels = static_cast<double>(image.width()) * image.height();
    // Grid step that bounds the work on large pages: 1000 by 1000 pixels give 2, thus 250000
    // samples. Truncation keeps it at 1 below a million pixels.
    const int d = std::max(1, static_cast<int>(std::sqrt(pixels / 250000.0)));
    const bool has_alpha = format.channel_count == 4;
    std::int64_t samples = 0;
    std::int64_t coloured = 0;
    for (int y = d / 2; y < image.height(); y += d) {
        for (int x = d / 2; x < image.width(); x += d) {
            const std::uint8_t* p = image.pixel(x, y);
            int c[3] = {p[0], p[1], p[2]};
            if (has_alpha) {
                for (int& v : c) {
                    v = over_white(v, p[3]);
                }
            }
            ++samples;
            // The gap between strongest and weakest channel tells colour from gray; above 40
            // leaves room for tinted paper. 120, 100, 79 counts with 41, while a gap of 40 does
            // not.
            if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 40) {
                ++coloured;
            }
        }
    }
    // A long thin image can yield no samples: 4000000 by 1 has step 4 and would start at row 2.
    return samples == 0 ? 0.0 : static_cast<double>(coloured) / static_cast<double>(samples);
}

// Fewer than 2 samples in 1000 may be coloured. Gray images report 0.0 and so pass as well.
bool book_page_looks_grayscale(const PixelBuffer& image) { return book_page_color_fraction(image) < 0.002; }

// A bed without a size counts as unknown and does not object. The margin is needed on both sides,
// and the book may lie either way round: 11 by 16 with margin 0.5 needs 12 by 17 and fits a bed of
// 17 by 12.
bool book_spread_fits_bed(double width, double height, double bed_width, double bed_height, double margin) {
    if (bed_width <= 0 || bed_height <= 0) {
        return true;
    }
    const double need_w = width + 2 * margin;
    const double need_h = height + 2 * margin;
    return (bed_width >= need_w && bed_height >= need_h) || (bed_height >= need_w && bed_width >= need_h);
}

// A half turn mirrors the centre through the scan and keeps the angle, since a rectangle turned by
// 180 degrees covers the same outline. Left and right change places, so a gutter at 0.48 moves to
// 0.52.
SpreadLayout half_turned_spread(const SpreadLayout& spread, int scan_width, int scan_height) {
    SpreadLayout turned = spread;
    turned.box.cx = scan_width - spread.box.cx;
    turned.box.cy = scan_height - spread.box.cy;
    turned.gutter = 1 - spread.gutter;
    return turned;
}

CoverLayout half_turned_cover(const CoverLayout& cover, int scan_width, int scan_height) {
    CoverLayout turned = cover;
    turned.outline.cx = scan_width - cover.outline.cx;
    turned.outline.cy = scan_height - cover.outline.cy;
    // The spine edges swap as well as mirror, which keeps left before right: 0.45 and 0.48 become
    // 0.52 and 0.55.
    turned.spine_left = 1 - cover.spine_right;
    turned.spine_right = 1 - cover.spine_left;
    return turned;
}

// Carries a rectangle from an image turned clockwise by quarter turns back to the unturned one,
// whose size is given. The mask reduces any count to 0 to 3, so -1 acts as 3.
Rect unturned_rect(Rect r, int turns, int unturned_width, int unturned_height) {
    const int w = unturned_width;
    const int h = unturned_height;
    switch (turns & 3) {
    case 1:
        // For an unturned 100 by 200, the rectangle at (10, 20) of 30 by 40 goes back to (20, 160)
        // of 40 by 30.
        return {r.y, h - r.x - r.width, r.height, r.width};
    case 2:
        return {w - r.x - r.width, h - r.y - r.height, r.width, r.height};
    case 3:
        return {w - r.y - r.height, r.x, r.height, r.width};
    default:
        return r;
    }
}

}  // namespace velmor

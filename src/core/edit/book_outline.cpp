/*
 * Finds an open book on a scan and splits it at its gutter or spine. detect_spread chooses a box
 * first and only then measures the gutter inside it, because the gutter is a fraction of that
 * box's width. Boxes are a centre, a size and an angle in degrees, and columns and samples are
 * laid out along the box's own axes, so a tilted book is read straight. The half-box functions
 * turn fractions back into boxes through width_span.
 */
#include "core/edit/book_outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor {

namespace {

// The box is cut into 512 columns across its width. The searched ones, 179 to 331, lie far enough
// inside that smoothing over four neighbours on either side (175 to 335) stays within the array.
constexpr int kGutterColumns = 512;
constexpr int kGutterSamples = 192;
constexpr int kFirstSearchedColumn = 179;
constexpr int kLastSearchedColumn = 331;

// brightness picks its channels from the count alone, so it may only be called on formats this
// accepts.
[[nodiscard]] bool gutter_readable(const PixelFormat& format) {
    if (format.depth != BitDepth::u8) {
        return false;
    }
    if (format.color_model == ColorMode::gray) {
        return format.channel_count == 1 || format.channel_count == 2;
    }
    return format.color_model == ColorMode::rgb && (format.channel_count == 3 || format.channel_count == 4);
}

// Adding 127 rounds the division to nearest: value 100 at alpha 51 gives 57247 / 255 = 224.
// Transparent areas thus read as white paper, not as a dark band.
[[nodiscard]] int over_white(int value, int alpha) { return (value * alpha + (255 - alpha) * 255 + 127) / 255; }

[[nodiscard]] int brightness(const std::uint8_t* p, const PixelFormat& format) {
    if (format.color_model == ColorMode::gray) {
        return format.channel_count == 2 ? over_white(p[0], p[1]) : p[0];
    }
    int r = p[0];
    int g = p[1];
    int b = p[2];
    if (format.channel_count == 4) {
        r = over_white(r, p[3]);
        g = over_white(g, p[3]);
        b = over_white(b, p[3]);
    }
    // The weights add up to 1000 and 500 rounds, so white stays exactly 255.
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

// The box moved along its width axis to the span [start, end] (fractions of
// its width) and narrowed to it.
[[nodiscard]] OrientedBox width_span(const OrientedBox& box, double start, double end) {
    const double theta = box.angle * std::numbers::pi / 180.0;
    // The span's middle is measured from the box centre: 0.5 to 1.0 of a width of 1000 shifts the
    // centre by 250 along the tilted axis and leaves a width of 500.
    const double shift = ((start + end) / 2 - 0.5) * box.w;
    OrientedBox part = box;
    part.cx += shift * std::cos(theta);
    part.cy += shift * std::sin(theta);
    part.w = std::max((end - start) * box.w, 0.0);
    return part;
}

}  // namespace

std::optional<OrientedBox> detect_book_outline(const PixelBuffer& scan, const BookDetectOptions& options,
                                               const std::function<bool()>& cancelled) {
    const PhotoDetectResult found =
        detect_photo_regions(scan, PhotoDetectOptions{options.sensitivity, options.resolution}, cancelled);
    const PhotoRegion* best = nullptr;
    double best_area = 0.0;
    for (const PhotoRegion& region : found.regions) {
        const CornerList c = corner_list(region.corners);
        // Shoelace formula over the four corners, stored as x, y pairs; the absolute value makes
        // the winding direction irrelevant. A region of zero area cannot win, and on a tie the
        // earlier one stays.
        const double area = std::abs(c[0] * c[3] - c[2] * c[1] + c[2] * c[5] - c[4] * c[3] + c[4] * c[7] -
                                     c[6] * c[5] + c[6] * c[1] - c[0] * c[7]) /
                            2;
        if (area > best_area) {
            best_area = area;
            best = &region;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return oriented_box_from_quad(corner_list(best->corners));
}

SpreadLayout detect_spread(const PixelBuffer& scan, const BookDetectOptions& options,
                           const std::optional<OrientedBox>& previous, const std::function<bool()>& cancelled,
                           const std::vector<BookBoxSize>& known_sizes) {
    OrientedBox box = previous ? *previous
                               : OrientedBox{scan.width() / 2.0, scan.height() / 2.0, static_cast<double>(scan.width()),
                                             static_cast<double>(scan.height()), 0.0};
    if (const std::optional<OrientedBox> outline = detect_book_outline(scan, options, cancelled)) {
        // Both sides must come within 8 % of a known size: a known width of 1000 accepts 920 to
        // 1080. Sizes that are zero or negative match nothing.
        const bool known = std::any_of(known_sizes.begin(), known_sizes.end(), [&](const BookBoxSize& size) {
            return size.w > 0 && size.h > 0 && std::abs(outline->w - size.w) <= 0.08 * size.w &&
                   std::abs(outline->h - size.h) <= 0.08 * size.h;
        });
        // An outline of unknown size must cover at least half the previous box's area or, without
        // one, a tenth of the scan; this keeps a small photo on a page from being taken for the
        // book. A known size passes whatever its area.
        const double area = outline->w * outline->h;
        const bool plausible = previous ? area >= 0.5 * previous->w * previous->h
                                        : area >= 0.1 * static_cast<double>(scan.width()) * scan.height();
        if (known || plausible) {
            box = *outline;
        }
    }
    return SpreadLayout{box, detect_gutter_fraction(scan, box)};
}

double detect_gutter_fraction(const PixelBuffer& scan, const OrientedBox& box) {
    // The negated comparisons also turn away a NaN size.
    if (scan.empty() || !gutter_readable(scan.format()) || !(box.w >= 8) || !(box.h >= 8)) {
        return 0.5;
    }
    const PixelFormat format = scan.format();
    const double theta = box.angle * std::numbers::pi / 180.0;
    const double ux = std::cos(theta);
    const double uy = std::sin(theta);
    std::vector<std::optional<std::int64_t>> levels(kGutterColumns);
    std::vector<int> samples;
    samples.reserve(kGutterSamples);
    for (int k = 0; k < kGutterColumns; ++k) {
        const double a = ((k + 0.5) / kGutterColumns - 0.5) * box.w;
        samples.clear();
        for (int i = 0; i < kGutterSamples; ++i) {
            // Samples span the middle 80 % of the height, keeping clear of the top and bottom
            // edges of the book.
            const double b = ((i + 0.5) * 0.8 / kGutterSamples + 0.1 - 0.5) * box.h;
            const double x = std::floor(box.cx + a * ux - b * uy);
            const double y = std::floor(box.cy + a * uy + b * ux);
            // Tested as doubles before the cast to int, so far-off or NaN positions are dropped
            // too.
            if (!(x >= 0 && y >= 0 && x < scan.width() && y < scan.height())) {
                continue;
            }
            samples.push_back(brightness(scan.pixel(static_cast<int>(x), static_cast<int>(y)), format));
        }
        if (samples.empty()) {
            continue;
        }
        // Takes a bright rank, index 153 of 192 samples, so text or pictures darken a column only
        // when they fill about four fifths of it, while a gutter shadow runs the whole height. The
        // rank stays below the sample count, as 0.8 n is less than n.
        const auto rank = static_cast<std::ptrdiff_t>(std::floor(0.8 * static_cast<double>(samples.size())));
        const auto at = samples.begin() + rank;
        std::nth_element(samples.begin(), at, samples.end());
        // Scaled by 256 so that the integer averages below keep fractions of a brightness level.
        levels[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(*at) * 256;
    }
    std::vector<std::optional<std::int64_t>> smoothed(kGutterColumns);
    std::vector<std::int64_t> present;
    for (int k = kFirstSearchedColumn; k <= kLastSearchedColumn; ++k) {
        std::int64_t sum = 0;
        std::int64_t count = 0;
        // Averages up to nine columns, skipping those without samples, so one dark column alone
        // weighs little.
        for (int j = k - 4; j <= k + 4; ++j) {
            if (const auto& level = levels[static_cast<std::size_t>(j)]) {
                sum += *level;
                ++count;
            }
        }
        if (count > 0) {
            smoothed[static_cast<std::size_t>(k)] = sum / count;
            present.push_back(sum / count);
        }
    }
    if (present.size() < 3) {
        return 0.5;
    }
    std::sort(present.begin(), present.end());
    const std::int64_t median = present[present.size() / 2];
    int lowest = -1;
    for (int k = kFirstSearchedColumn; k <= kLastSearchedColumn; ++k) {
        const auto& level = smoothed[static_cast<std::size_t>(k)];
        if (level && (lowest < 0 || *level < *smoothed[static_cast<std::size_t>(lowest)])) {
            lowest = k;
        }
    }
    const std::int64_t minimum = *smoothed[static_cast<std::size_t>(lowest)];
    // 1536 is six brightness levels at the scale of 256; a shallower dip is taken as no gutter.
    if (median - minimum < 1536) {
        return 0.5;
    }
    // The band takes in the lowest quarter of the dip: with a median of 240 and a minimum of 200,
    // columns up to 210 belong to it.
    const std::int64_t threshold = minimum + (median - minimum) / 4;
    // Answering false outside the searched range is what ends the two loops below.
    const auto dark = [&](int k) {
        if (k < kFirstSearchedColumn || k > kLastSearchedColumn) {
            return false;
        }
        const auto& level = smoothed[static_cast<std::size_t>(k)];
        return level.has_value() && *level <= threshold;
    };
    int left = lowest;
    int right = lowest;
    while (dark(left - 1)) {
        --left;
    }
    while (dark(right + 1)) {
        ++right;
    }
    // The middle of the band rather than its darkest column; the half added later points at the
    // column's centre. A band from 250 to 258 gives 254.5 / 512, about 0.497.
    const double column = (left + right) / 2.0;
    return (column + 0.5) / kGutterColumns;
}

CoverLayout default_cover_layout(const OrientedBox& box) { return CoverLayout{box, 0.49, 0.51}; }

OrientedBox cover_half_box(const CoverLayout& cover, BookPageSide side, double binding_margin) {
    const double width = cover.outline.w;
    // The margin becomes a fraction of the width; a negative or non-finite one counts as zero. For
    // a width of 1000 and a margin of 20, a spine of 0.49 to 0.51 leaves 0 to 0.47 and 0.53 to 1.
    const double m = std::isfinite(binding_margin) && width > 0 ? std::max(binding_margin, 0.0) / width : 0.0;
    const double sl = std::clamp(cover.spine_left, 0.0, 1.0);
    if (side == BookPageSide::left) {
        return width_span(cover.outline, 0.0, std::max(sl - m, 0.0));
    }
    // Taking the larger spine edge keeps the halves from overlapping when the two are given in
    // reverse order.
    const double s = std::clamp(std::max(sl, cover.spine_right), 0.0, 1.0);
    return width_span(cover.outline, std::min(s + m, 1.0), 1.0);
}

OrientedBox spread_page_box(const SpreadLayout& spread, BookPageSide side) {
    const double g = std::clamp(spread.gutter, 0.0, 1.0);
    return side == BookPageSide::left ? width_span(spread.box, 0.0, g) : width_span(spread.box, g, 1.0);
}

}  // namespace velmor

/*
 * Finds the separate photos on a scan by working out what is scanner bed and treating the rest as
 * photo. detect_photo_regions shrinks the image to an 8-bit RGB grid, smooths it, takes the bed
 * colour from a band along the border and floods inwards from the border through matching pixels.
 * What the flood leaves is cleaned, labelled and merged into components, and those that are large
 * and solid enough become regions with a rectangle and, where one fits, a perspective
 * quadrilateral. Measuring happens in grid pixels, and results are multiplied by the reduction
 * factor on the way out. The regions are finally sorted into reading order, a step that can also
 * be run alone on an existing list.
 */
#include "core/edit/photo_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/edit/photo_components.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

namespace velmor {

namespace photo_detection {

namespace {

// Upper limit for the longer side of the analysis grid, which bounds the cost of the later steps
// whatever the scan size.
constexpr int kLongestAnalysisSide = 1024;

// Three overloads bring a sample to 0..255, so add_rows can be written once for the three depths.
// The 16-bit one divides by 257 because 65535 = 255 × 257, and adding 128 rounds to nearest.
[[nodiscard]] inline std::uint32_t to8(std::uint8_t v) { return v; }
[[nodiscard]] inline std::uint32_t to8(std::uint16_t v) { return (static_cast<std::uint32_t>(v) + 128U) / 257U; }
// The test is written as a negated comparison so that NaN fails it too. Values above 1 are capped
// before the conversion, as casting an out-of-range float to an integer is undefined.
[[nodiscard]] inline std::uint32_t to8(float v) {
    if (!(v > 0.0F)) {
        return 0;  // negative and NaN
    }
    return static_cast<std::uint32_t>(std::floor(std::min(v, 1.0F) * 255.0F + 0.5F));
}

// Adds the source rows [y0, y1) into per-block sums of the analysis row.
template <typename Sample>
void add_rows(const PixelBuffer& image, int y0, int y1, int factor, std::vector<std::uint64_t>& sums) {
    const int channels = image.format().channel_count;
    const int width = image.width();
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const Sample*>(image.row(y).data());
        for (int x = 0; x < width; ++x) {
            const Sample* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            std::uint32_t r = 0;
            std::uint32_t g = 0;
            std::uint32_t b = 0;
            // Gray is copied into the three sums, so the later steps can assume RGB. A count of 2
            // must not get here, since the other branch reads p[1] and p[2]; supported() rejects
            // it.
            if (channels == 1) {
                r = g = b = to8(p[0]);
            } else {
                r = to8(p[0]);
                g = to8(p[1]);
                b = to8(p[2]);
                if (channels == 4) {
                    // Blends over white with rounding, so transparent areas look like white paper.
                    // Black at alpha 128 gives (0 + 255 × 127 + 127) / 255 = 127.
                    const std::uint32_t a = to8(p[3]);
                    r = (r * a + 255U * (255U - a) + 127U) / 255U;
                    g = (g * a + 255U * (255U - a) + 127U) / 255U;
                    b = (b * a + 255U * (255U - a) + 127U) / 255U;
                }
            }
            // Integer division picks the block: with factor 4, source columns 8 to 11 add to block
            // 2. The sums are not cleared here, so the caller must do that before each analysis
            // row.
            std::uint64_t* block = sums.data() + static_cast<std::size_t>(x / factor) * 3;
            block[0] += r;
            block[1] += g;
            block[2] += b;
        }
    }
}

// Guards the assumptions made further on: reduced_scan reads any depth other than u8 and u16 as
// float, and add_rows needs 1, 3 or 4 channels.
[[nodiscard]] bool supported(const PixelFormat& format) {
    const bool model = format.color_model == ColorMode::gray || format.color_model == ColorMode::rgb;
    const bool channels = format.channel_count == 1 || format.channel_count == 3 || format.channel_count == 4;
    const bool depth = format.depth == BitDepth::u8 || format.depth == BitDepth::u16 || format.depth == BitDepth::f32;
    return model && channels && depth;
}

// Takes the array by value because nth_element reorders it. A partial sort is enough, as just the
// middle element, index 4, is needed.
[[nodiscard]] std::uint8_t median_of_nine(std::array<std::uint8_t, 9> values) {
    std::nth_element(values.begin(), values.begin() + 4, values.end());
    return values[4];
}

// The smallest value whose cumulative count reaches (total + 1) / 2.
[[nodiscard]] int histogram_median(const std::array<std::int64_t, 256>& histogram, std::int64_t total) {
    // For 5 counts this is 3, the true middle; for 4 it is 2, so an even total gives the lower of
    // the two middle values.
    const std::int64_t half = (total + 1) / 2;
    std::int64_t cumulative = 0;
    for (int v = 0; v < 256; ++v) {
        cumulative += histogram[static_cast<std::size_t>(v)];
        if (cumulative >= half) {
            return v;
        }
    }
    // Not reached while the histogram's counts add up to total, since the running count then meets
    // half by the last bin.
    return 255;
}

}  // namespace

// Width and height must be the source size divided by factor and rounded up. Larger values would
// produce blocks without source pixels, and the mean would divide by zero.
std::vector<std::uint8_t> reduced_scan(const PixelBuffer& image, int factor, int width, int height, int max_bands) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const int source_width = image.width();
    const int source_height = image.height();
    const BitDepth depth = image.format().depth;
    parallel_for_row_bands(height, max_bands, 8, [&](int begin, int end) {
        // Each band owns its sums and writes just its own rows of rgb, so the bands need no
        // locking.
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 3);
        for (int Y = begin; Y < end; ++Y) {
            std::fill(sums.begin(), sums.end(), 0);
            const int y0 = Y * factor;
            // The last analysis row may cover fewer than factor source rows.
            const int y1 = std::min(y0 + factor, source_height);
            if (depth == BitDepth::u8) {
                add_rows<std::uint8_t>(image, y0, y1, factor, sums);
            } else if (depth == BitDepth::u16) {
                add_rows<std::uint16_t>(image, y0, y1, factor, sums);
            } else {
                add_rows<float>(image, y0, y1, factor, sums);
            }
            const std::uint64_t rows = static_cast<std::uint64_t>(y1 - y0);
            std::uint8_t* out = rgb.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(width) * 3;
            for (int X = 0; X < width; ++X) {
                const int x0 = X * factor;
                // Counts the source pixels really in the block, so partial blocks at the right and
                // bottom edges keep a true mean. With 1025 columns and factor 2, block 512 starts
                // at column 1024 and is one column wide.
                const std::uint64_t n = rows * static_cast<std::uint64_t>(std::min(x0 + factor, source_width) - x0);
                for (int c = 0; c < 3; ++c) {
                    const std::size_t at = static_cast<std::size_t>(X) * 3 + static_cast<std::size_t>(c);
                    // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
                    out[at] = static_cast<std::uint8_t>((sums[at] + n / 2) / n);
                }
            }
        }
    });
    return rgb;
}

// Writes to a separate buffer, because neighbouring pixels, also those in other bands, must still
// see unfiltered values. Channels are filtered independently, so a result may be a colour that no
// single input pixel had.
std::vector<std::uint8_t> median_filtered(const std::vector<std::uint8_t>& rgb, int width, int height, int max_bands) {
    std::vector<std::uint8_t> out(rgb.size());
    const auto w = static_cast<std::size_t>(width);
    parallel_for_row_bands(height, max_bands, 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Clamping repeats edge pixels so there are nine values everywhere. In the top-left
            // corner the pixel itself is counted four times.
            const std::array<int, 3> ys{std::max(y - 1, 0), y, std::min(y + 1, height - 1)};
            for (int x = 0; x < width; ++x) {
                const std::array<int, 3> xs{std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
                for (std::size_t c = 0; c < 3; ++c) {
                    std::array<std::uint8_t, 9> values{};
                    std::size_t k = 0;
                    for (const int sy : ys) {
                        for (const int sx : xs) {
                            const std::size_t at = static_cast<std::size_t>(sy) * w + static_cast<std::size_t>(sx);
                            values[k++] = rgb[at * 3 + c];
                        }
                    }
                    const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
                    out[at * 3 + c] = median_of_nine(values);
                }
            }
        }
    });
    return out;
}

namespace {

// The bed's estimated colour, a median per channel, and how far the border strays from it. The
// spread widens the matching tolerance for a noisy or uneven bed.
struct Bed {
    std::array<int, 3> colour{};
    int spread = 0;
};

// Uses medians rather than means, so photos touching part of the border do not shift the result as
// long as bed pixels hold the majority there.
[[nodiscard]] Bed bed_colour(const std::vector<std::uint8_t>& rgb, int width, int height) {
    // The border band is 1/64 of the shorter side but at least 2 pixels: a side of 700 gives 10, a
    // side of 150 gives 2.
    int band = std::min(width, height) / 64;
    if (band < 3) {
        band = 2;
    }
    std::array<std::array<std::int64_t, 256>, 3> histograms{};
    std::int64_t total = 0;
    for (int y = 0; y < height; ++y) {
        const bool whole_row = y < band || y >= height - band;
        for (int x = 0; x < width; ++x) {
            if (!whole_row && x >= band && x < width - band) {
                // The loop's own increment then lands on width - band, the first column of the
                // right band. The jump cannot go backwards, because the condition requires x <
                // width - band.
                x = width - band - 1;  // jump to the right band
                continue;
            }
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
            for (std::size_t c = 0; c < 3; ++c) {
                histograms[c][rgb[at + c]] += 1;
            }
            ++total;
        }
    }
    Bed bed;
    for (std::size_t c = 0; c < 3; ++c) {
        const int median = histogram_median(histograms[c], total);
        // Folds the histogram around its median to get the median absolute deviation without
        // visiting the pixels again. With a median of 250, the values 247 and 253 both count in
        // bin 3.
        std::array<std::int64_t, 256> deviations{};
        for (int v = 0; v < 256; ++v) {
            deviations[static_cast<std::size_t>(std::abs(v - median))] += histograms[c][static_cast<std::size_t>(v)];
        }
        bed.colour[c] = median;
        // Keeps the worst channel, since one tolerance serves all three.
        bed.spread = std::max(bed.spread, histogram_median(deviations, total));
    }
    return bed;
}

// 0 for every pixel matching the bed that the border reaches through
// matching pixels (eight neighbours), 1 elsewhere.
[[nodiscard]] std::vector<std::uint8_t> grown_background(const std::vector<std::uint8_t>& rgb, int width, int height,
                                                         const Bed& bed, int tolerance) {
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> mask(w * static_cast<std::size_t>(height), 1);
    // The distance is the largest difference in any one channel, so a strong shift in a single
    // channel is enough to set a pixel apart from the bed.
    const auto matches = [&](std::size_t index) {
        const std::uint8_t* p = rgb.data() + index * 3;
        const int d = std::max({std::abs(p[0] - bed.colour[0]), std::abs(p[1] - bed.colour[1]),
                                std::abs(p[2] - bed.colour[2])});
        return d <= tolerance;
    };
    std::vector<std::uint32_t> stack;
    stack.reserve(2 * (w + static_cast<std::size_t>(height)));
    const auto seed = [&](int x, int y) {
        const std::size_t index = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
        // The mask doubles as the visited set. Clearing the pixel before pushing it means it
        // enters the stack at most once, which ends the flood and bounds the stack.
        if (mask[index] == 1 && matches(index)) {
            mask[index] = 0;
            stack.push_back(static_cast<std::uint32_t>(index));
        }
    };
    // Starts from the whole border, not just one corner, so bed areas that photos cut off from
    // each other are still found. Bed-coloured patches enclosed by a photo are not reached and
    // stay part of it.
    for (int x = 0; x < width; ++x) {
        seed(x, 0);
        seed(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        seed(0, y);
        seed(width - 1, y);
    }
    constexpr std::array<std::array<int, 2>, 8> kNeighbours{
        {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
    while (!stack.empty()) {
        const std::uint32_t index = stack.back();
        stack.pop_back();
        const int x = static_cast<int>(index % w);
        const int y = static_cast<int>(index / w);
        for (const auto& [dx, dy] : kNeighbours) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
                continue;
            }
            seed(nx, ny);
        }
    }
    return mask;
}

}  // namespace

}  // namespace photo_detection

// Cancellation is polled between the stages and once per component. It discards everything
// gathered so far, so a caller gets either a complete result or an empty one.
PhotoDetectResult detect_photo_regions(const PixelBuffer& image, const PhotoDetectOptions& options,
                                       const std::function<bool()>& cancelled) {
    using namespace photo_detection;
    const auto stop = [&cancelled] { return cancelled && cancelled(); };
    if (image.empty() || image.width() < 4 || image.height() < 4 || !supported(image.format())) {
        return {};
    }
    const int width = image.width();
    const int height = image.height();
    const int longest = std::max(width, height);
    // Rounds up so the longer side fits the limit: 1024 pixels give factor 1, 1025 give factor 2
    // and a grid 513 wide. W and H round up as well, so the last partial block is kept.
    const int f = std::max(1, (longest + kLongestAnalysisSide - 1) / kLongestAnalysisSide);
    const int W = (width + f - 1) / f;
    const int H = (height + f - 1) / f;
    const int bands = max_blocking_fanout_workers(hardware_worker_threads());
    std::vector<std::uint8_t> rgb = reduced_scan(image, f, W, H, bands);
    // A very long, narrow scan can shrink to fewer than 3 rows or columns, and the median is
    // skipped there.
    if (W >= 3 && H >= 3) {
        rgb = median_filtered(rgb, W, H, bands);
    }
    if (stop()) {
        return {};
    }
    const Bed bed = bed_colour(rgb, W, H);
    const int sensitivity = std::clamp(options.sensitivity, 0, 100);
    // Higher sensitivity lowers the tolerance, so fewer pixels pass as bed and more count as
    // photo. At sensitivity 50 with a spread of 2 it is 64 + 4 - 27 = 41.
    const int tolerance = std::clamp(64 + 2 * bed.spread - sensitivity * 54 / 100, 6, 160);
    std::vector<std::uint8_t> mask = grown_background(rgb, W, H, bed, tolerance);
    if (stop()) {
        return {};
    }
    // Has to run before labelling, because the components are built from the mask as it stands
    // after this step.
    open_close_open(mask, W, H);
    if (stop()) {
        return {};
    }
    std::vector<Component> components = label_components(mask, W, H);
    merge_overlapping_components(components);
    if (stop()) {
        return {};
    }
    // The smallest accepted photo side in scan pixels: half an inch when the resolution is known,
    // 150 at 300 per inch, otherwise 1.5 % of the longer side, 60 for 4000 pixels. The fixed floor
    // applies to both.
    double edge = options.resolution > 0 ? options.resolution * 0.5 : longest * 0.015;
    edge = std::isnan(edge) ? kMinPhotoEdgeFloorPx : std::max(edge, kMinPhotoEdgeFloorPx);
    // The same limit in grid pixels, the unit of the components: 150 with factor 4 becomes 37.5.
    const double m = edge / f;

    PhotoDetectResult result;
    result.analysis_width = W;
    result.analysis_height = H;
    for (const Component& component : components) {
        if (stop()) {
            return {};
        }
        const int bw = component.max_x - component.min_x + 1;
        const int bh = component.max_y - component.min_y + 1;
        // A cheap test on the upright box, made before the hull and rectangle are computed.
        if (bw < m || bh < m) {
            continue;
        }
        // A component filling nearly the whole grid both ways is taken as a failed separation from
        // the bed, not as a photo. A photo that spans just one direction is kept.
        if (bw >= 0.98 * W && bh >= 0.98 * H) {
            continue;
        }
        const std::vector<Point64> hull = component_hull(component);
        // Fewer than three hull points enclose no area to fit a rectangle to.
        if (hull.size() < 3) {
            continue;
        }
        const MinAreaRect rect = min_area_rect(hull);
        // The upright box of a thin slanted strip can pass the first test, so the turned
        // rectangle's shorter side is checked as well. The component must also cover at least a
        // quarter of that rectangle: one of 200 × 100 needs an area of 5000.
        if (std::min(rect.width, rect.height) < m ||
            rect.width * 0.25 * rect.height > static_cast<double>(component.area)) {
            continue;
        }
        PhotoRegion region;
        const Quad corners = rect_corners(rect);
        for (std::size_t i = 0; i < 4; ++i) {
            // Grid coordinates go back to scan pixels. The angle needs no change, because both
            // axes are scaled by the same factor.
            region.corners[i] = {corners[i * 2] * f, corners[i * 2 + 1] * f};
        }
        region.angle = rect.angle;
        region.bounds = {component.min_x * f, component.min_y * f, bw * f, bh * f};
        if (const std::optional<Quad> quad = fit_perspective_quad(hull, rect)) {
            region.has_quad = true;
            for (std::size_t i = 0; i < 4; ++i) {
                region.quad[i] = {(*quad)[i * 2] * f, (*quad)[i * 2 + 1] * f};
            }
        } else {
            // Without a fit the quad repeats the rectangle, so readers of quad find usable
            // corners; has_quad tells the two cases apart.
            region.quad = region.corners;
        }
        result.regions.push_back(region);
    }
    order_photo_regions_reading_order(result.regions);
    return result;
}

// Sorts by height on the page first, cuts that sequence into rows, then sorts each row from left
// to right.
void order_photo_regions_reading_order(std::vector<PhotoRegion>& regions) {
    if (regions.size() < 2) {
        return;
    }
    struct Entry {
        double center_x = 0.0;
        double center_y = 0.0;
        double height = 0.0;
        std::size_t index = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        Entry entry;
        for (const PhotoPoint& corner : regions[i].corners) {
            entry.center_x += 0.25 * corner.x;
            entry.center_y += 0.25 * corner.y;
        }
        entry.height = static_cast<double>(regions[i].bounds.height);
        entry.index = i;
        entries.push_back(entry);
    }
    std::vector<double> heights;
    heights.reserve(entries.size());
    for (const Entry& entry : entries) {
        heights.push_back(entry.height);
    }
    std::sort(heights.begin(), heights.end());
    // With an even count this takes the upper of the two middle heights: 100, 200, 300 and 400
    // give 300 and a tolerance of 150. The minimum of 1 keeps rows workable when the heights are
    // 0.
    const double tolerance = std::max(0.5 * heights[heights.size() / 2], 1.0);
    // The original index breaks ties, because std::sort is not stable and equal centres could
    // otherwise change places.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.center_y != b.center_y ? a.center_y < b.center_y : a.index < b.index;
    });
    std::vector<std::vector<Entry>> rows;
    for (const Entry& entry : entries) {
        // Measured from the row's first entry, not its latest, so a slanting series cannot drag a
        // row downwards. With a tolerance of 100, centres at 0, 80 and 150 give two rows, though
        // 150 is just 70 below 80.
        if (rows.empty() || entry.center_y - rows.back().front().center_y > tolerance) {
            rows.emplace_back();
        }
        rows.back().push_back(entry);
    }
    std::vector<PhotoRegion> ordered;
    ordered.reserve(regions.size());
    for (std::vector<Entry>& row : rows) {
        std::sort(row.begin(), row.end(), [](const Entry& a, const Entry& b) {
            return a.center_x != b.center_x ? a.center_x < b.center_x : a.index < b.index;
        });
        for (const Entry& entry : row) {
            // Copies rather than moves within the list, as the entries' indices refer to the
            // original order until the final assignment.
            ordered.push_back(regions[entry.index]);
        }
    }
    regions = std::move(ordered);
}

Rect enclosing_photo_rect(const std::array<PhotoPoint, 4>& points) {
    double min_x = points[0].x;
    double min_y = points[0].y;
    double max_x = points[0].x;
    double max_y = points[0].y;
    for (const PhotoPoint& point : points) {
        min_x = std::min(min_x, point.x);
        min_y = std::min(min_y, point.y);
        max_x = std::max(max_x, point.x);
        max_y = std::max(max_y, point.y);
    }
    Rect rect;
    // Rounding outwards keeps the points inside: x from 1.2 to 3.7 gives x = 1 and width 4 - 1 =
    // 3. Rounding down with floor also holds for negative coordinates, where a plain cast would
    // round towards zero.
    rect.x = static_cast<int>(std::floor(min_x));
    rect.y = static_cast<int>(std::floor(min_y));
    rect.width = std::max(1, static_cast<int>(std::ceil(max_x)) - rect.x);
    rect.height = std::max(1, static_cast<int>(std::ceil(max_y)) - rect.y);
    return rect;
}

}  // namespace velmor

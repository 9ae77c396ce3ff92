/*
 * Shrinks an image to a bounded width, cuts it into overlapping bands no taller than that bound,
 * runs a recognizer on each band and merges the lines. plan_bands fixes the scaled size and the
 * bands; recognize_in_bands then renders each one with scaled_rows_bgra, calls the band function
 * and maps the kept lines back to source coordinates. Scaling averages whole source pixels, so
 * each output pixel depends only on its own span of columns and rows.
 */
#include "ocr/bands.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "core/process/parallel_rows.h"

namespace velmor::ocr {

namespace {

constexpr const char* kEmptyImage = "text recognition was given an empty image";
constexpr const char* kBadlySized = "text recognition was given an empty or badly sized image";

struct Span {
    int begin = 0;
    int end = 0;
};

// Gives the source pixels that one scaled pixel covers. Shrinking 10 to 3 gives [0, 3), [3, 6) and
// [6, 10): the spans meet without gap or overlap, so each source pixel counts once. The products
// are 64-bit because index times size can exceed an int.
[[nodiscard]] Span source_span(int index, int source, int scaled) {
    const auto s = static_cast<std::int64_t>(source);
    const auto n = static_cast<std::int64_t>(scaled);
    const int begin = static_cast<int>(std::min<std::int64_t>(index * s / n, s - 1));
    int end = static_cast<int>(std::min<std::int64_t>((index + 1) * s / n, s));
    if (end <= begin) {
        end = begin + 1;
    }
    return {begin, end};
}

// Blue, green, red of one source pixel laid over white.
inline void opaque_pixel(const unsigned char* p, PixelLayout layout, unsigned out[3]) {
    // Adding 127 before the division rounds to the nearest value: black at alpha 128 becomes (0 +
    // 32385 + 127) / 255 = 127.
    const auto over_white = [](unsigned v, unsigned a) { return (v * a + 255U * (255U - a) + 127U) / 255U; };
    switch (layout) {
        case PixelLayout::gray8:
            out[0] = out[1] = out[2] = p[0];
            return;
        case PixelLayout::rgb8:
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            return;
        case PixelLayout::rgba8:
            out[0] = over_white(p[2], p[3]);
            out[1] = over_white(p[1], p[3]);
            out[2] = over_white(p[0], p[3]);
            return;
        // Any other layout is read as blue, green, red, alpha.
        default:
            out[0] = over_white(p[0], p[3]);
            out[1] = over_white(p[1], p[3]);
            out[2] = over_white(p[2], p[3]);
            return;
    }
}

// The scalar kernel: output rows [begin, end) of the run.
void scale_rows(const ImageView& image, int scaled_height, int first_row, const std::vector<Span>& columns, int begin,
                int end, unsigned char* out) {
    const int channels = channel_count(image.layout);
    const int w = static_cast<int>(columns.size());
    const bool same = w == image.width && scaled_height == image.height;
    for (int j = begin; j < end; ++j) {
        unsigned char* row = out + static_cast<std::size_t>(j) * w * 4;
        const Span rows = source_span(first_row + j, image.height, scaled_height);
        for (int x = 0; x < w; ++x) {
            const Span cols = columns[x];
            unsigned char* pixel = row + static_cast<std::size_t>(x) * 4;
            pixel[3] = 255;
            // At unchanged size each span is a single pixel, so it is copied without averaging; it
            // still goes through opaque_pixel for channel order and transparency.
            if (same) {
                unsigned c[3];
                opaque_pixel(image.data + rows.begin * image.stride + static_cast<std::int64_t>(x) * channels,
                             image.layout, c);
                for (int k = 0; k < 3; ++k) {
                    pixel[k] = static_cast<unsigned char>(c[k]);
                }
                continue;
            }
            std::uint64_t sums[3] = {0, 0, 0};
            for (int y = rows.begin; y < rows.end; ++y) {
                const unsigned char* source = image.data + y * image.stride;
                for (int sx = cols.begin; sx < cols.end; ++sx) {
                    unsigned c[3];
                    opaque_pixel(source + static_cast<std::int64_t>(sx) * channels, image.layout, c);
                    sums[0] += c[0];
                    sums[1] += c[1];
                    sums[2] += c[2];
                }
            }
            const std::uint64_t n = static_cast<std::uint64_t>(cols.end - cols.begin) * (rows.end - rows.begin);
            for (int k = 0; k < 3; ++k) {
                // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3. n is never 0,
                // since source_span returns at least one pixel.
                pixel[k] = static_cast<unsigned char>((sums[k] + n / 2) / n);
            }
        }
    }
}

// The band's top is counted in scaled rows, so it has to be added before scaling, not after.
[[nodiscard]] Point to_source(Point point, int top, double sx, double sy) {
    return Point{point.x * sx, (point.y + top) * sy};
}

}  // namespace

BandPlan plan_bands(int width, int height, int largest_dimension) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument(kEmptyImage);
    }
    const int m = largest_dimension;
    BandPlan plan;
    plan.width = width;
    plan.height = height;
    if (m > 0 && m < width) {
        const auto um = static_cast<std::uint64_t>(m);
        const auto uw = static_cast<std::uint64_t>(width);
        const auto uh = static_cast<std::uint64_t>(height);
        plan.width = m;
        // Height times m / width, rounded half up in integers: 1000 × 3001 with m = 500 gives
        // 3002000 / 2000 = 1501. The lower bound of 1 keeps a very flat image from vanishing.
        plan.height = std::max(1, static_cast<int>((um * 2 * uh + uw) / (2 * uw)));
    }
    if (m <= 0 || plan.height <= m) {
        plan.bands.push_back({0, plan.height});
        return plan;
    }
    const auto um = static_cast<unsigned>(m);
    // An eighth of the band height, but at least 16 rows where half a band allows it, and never 0:
    // m = 1000 gives 125, m = 100 gives 16, m = 20 gives 10.
    plan.overlap = static_cast<int>(std::max(1U, std::min(um / 2, std::max(um, 135U) / 8)));
    int step = m - plan.overlap;
    // For m = 1 the overlap equals the band height and the step would be 0, which the division
    // below cannot take.
    if (step < 2) {
        step = 1;
    }
    // Rounds (height - overlap) / step up. With m = 1000 and height 2500, the overlap is 125 and
    // the step 875, so there are 3 bands.
    const int count = (plan.height - plan.overlap - 1 + step) / step;
    for (int i = 1; i <= count; ++i) {
        // The last band is moved up to end at the last row with full height. In the same example
        // the bands are 0-1000, 875-1875 and 1500-2500, so the last pair shares 375 rows, more
        // than plan.overlap.
        const int top = i == count ? std::max(0, plan.height - m) : (i - 1) * step;
        plan.bands.push_back({top, std::min(top + m, plan.height)});
    }
    return plan;
}

Result recognize_in_bands(const ImageView& image, int largest_dimension, const BandFunction& band,
                          const Cancel* cancel) {
    if (image.data == nullptr) {
        throw std::invalid_argument(kEmptyImage);
    }
    const BandPlan plan = plan_bands(image.width, image.height, largest_dimension);
    const double sx = static_cast<double>(image.width) / plan.width;
    const double sy = static_cast<double>(image.height) / plan.height;
    const std::vector<Band>& bands = plan.bands;
    const auto n = static_cast<int>(bands.size());
    Result result;
    for (int d = 0; d < n; ++d) {
        throw_if_cancelled(cancel);
        const Band& current = bands[d];
        // The tile only views these pixels, so they must outlive the call to the band function.
        const BgraImage pixels =
            scaled_rows_bgra(image, plan.width, plan.height, current.top, current.bottom - current.top);
        const Tile tile{pixels.view(), d, current.top, plan.width, plan.height, image.width, image.height};
        Result found = band(tile);
        // The first band that reports an angle decides it for the whole image.
        if (!result.angle) {
            result.angle = found.angle;
        }
        // Neighbouring bands split their shared rows at the middle. Both limits are kept doubled
        // to stay whole numbers: bands 0-1000 and 875-1875 meet at 1875, which is row 937.5. The
        // plan's real edges are used because the last overlap can be larger than the others.
        const int lower = d > 0 ? current.top + bands[d - 1].bottom : 0;
        const int upper = d + 1 < n ? current.bottom + bands[d + 1].top : 0;
        for (Line& line : found.lines) {
            const double twice_middle = 2.0 * (line.box.y + current.top + line.box.height * 0.5);
            // The lower limit is inclusive and the upper exclusive, so a line found at the same
            // place by both bands is kept exactly once, by the later band when its centre lies on
            // the limit. The negated comparisons also drop a line whose centre is NaN when there
            // are several bands.
            if ((d > 0 && !(lower <= twice_middle)) || (d + 1 < n && !(twice_middle < upper))) {
                continue;
            }
            for (Point& point : line.quad) {
                point = to_source(point, current.top, sx, sy);
            }
            // The band's own boxes serve only to choose the territory; after mapping they are
            // rebuilt from the quads so that both agree.
            line.box = box_from_quad(line.quad);
            for (Word& word : line.words) {
                for (Point& point : word.quad) {
                    point = to_source(point, current.top, sx, sy);
                }
                word.box = box_from_quad(word.quad);
            }
            result.lines.push_back(std::move(line));
        }
    }
    return result;
}

BgraImage scaled_rows_bgra(const ImageView& image, int scaled_width, int scaled_height, int first_row, int row_count) {
    // The row range is tested by subtraction, which cannot overflow as first_row + row_count
    // could; row_count is already known to be positive there.
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || scaled_width <= 0 ||
        scaled_width > image.width || scaled_height <= 0 || scaled_height > image.height || row_count <= 0 ||
        first_row < 0 || first_row > scaled_height - row_count) {
        throw std::invalid_argument(kBadlySized);
    }
    BgraImage out;
    out.width = scaled_width;
    out.height = row_count;
    out.pixels.assign(static_cast<std::size_t>(scaled_width) * row_count * 4, 0);
    std::vector<Span> columns(static_cast<std::size_t>(scaled_width));
    for (int x = 0; x < scaled_width; ++x) {
        columns[x] = source_span(x, image.width, scaled_width);
    }
    // A band of output rows should cover a few hundred thousand source pixels.
    const std::int64_t source_rows_per_row = std::max<std::int64_t>(1, image.height / scaled_height);
    const std::int64_t pixels_per_row = source_rows_per_row * image.width;
    // For a source 4000 pixels wide at half height, one output row reads 8000 pixels, so a band
    // gets at least 262144 / 8000 = 32 rows. The clamp keeps the result between 1 and row_count.
    const int min_rows =
        static_cast<int>(std::clamp<std::int64_t>(262144 / std::max<std::int64_t>(1, pixels_per_row), 1, row_count));
    // Each call writes only its own rows of a buffer that already has its full size, and the
    // column spans are just read, so separate ranges need no lock.
    parallel_for_row_bands(row_count, 64, min_rows, [&](int begin, int end) {
        scale_rows(image, scaled_height, first_row, columns, begin, end, out.pixels.data());
    });
    return out;
}

}  // namespace velmor::ocr

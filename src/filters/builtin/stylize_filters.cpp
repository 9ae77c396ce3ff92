/*
 * Runs the stylize filters on pixel buffers. The routines taking a run object read and clamp their
 * parameters, then hand the work to a kernel, to the edge functions here or to
 * apply_native_table_filter. Both edge functions take Sobel magnitudes from a separate source
 * buffer while writing the destination, so source and destination must match in size and not be
 * the same buffer. Filters described by a schema or table row are rendered on an RGBA stage, with
 * settings built by the same conversions that fill smart-filter entries.
 */
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "filters/filter_parameter_reading.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/deep_kernels.h"
#include "filters/kernels/premultiplied_sampling.h"
#include "filters/kernels/schema_smart_filters.h"
#include "filters/kernels/shared_kernels.h"
#include "filters/kernels/stylize_kernels.h"
#include "filters/kernels/table_smart_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::builtin_filters {

namespace {

// The clamp applies to whatever the lookup yields, the fallback included, so a fallback outside
// the limits would be moved to the nearer one.
int int_in(const FilterInvocation& invocation, std::string_view key, int fallback, int low, int high) {
    return std::clamp(filter_value(invocation, key, fallback), low, high);
}

std::uint8_t nearest_byte(double v) noexcept {
    // Rounds halves away from zero and then limits, so 149.5 gives 150 and 1020 gives 255. The
    // limit has to precede the cast, because converting an out-of-range double to a byte is
    // undefined.
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// The Sobel magnitude √(gx² + gy²) on the integer luma of `source` around
// (x, y), neighbours clamped into the buffer.
double sobel_magnitude(const PixelBuffer& source, int x, int y) noexcept {
    const int width = source.width();
    const int height = source.height();
    const int channels = source.format().channel_count;
    const std::uint8_t* data = source.data().data();
    const std::size_t stride = source.stride_bytes();
    int l[3][3];
    for (int j = -1; j <= 1; ++j) {
        // At a border the outermost row or column is repeated: for y = 0 the row above is row 0
        // again. The buffer must not be empty, since the upper limit would then fall below the
        // lower.
        const int sy = std::clamp(y + j, 0, height - 1);
        for (int i = -1; i <= 1; ++i) {
            const int sx = std::clamp(x + i, 0, width - 1);
            l[j + 1][i + 1] = integer_luminance(data + static_cast<std::size_t>(sy) * stride +
                                                static_cast<std::size_t>(sx) * channels);
        }
    }
    // The usual Sobel weights, 1-2-1 along the edge. With luma from 0 to 255, a black left column
    // beside two white ones gives gx = 255 + 510 + 255 = 1020 and gy = 0, far beyond a byte, so
    // callers scale and clamp. The squares still fit easily in an int.
    const int gx = -l[0][0] + l[0][2] - 2 * l[1][0] + 2 * l[1][2] - l[2][0] + l[2][2];
    const int gy = -l[0][0] - 2 * l[0][1] - l[0][2] + l[2][0] + 2 * l[2][1] + l[2][2];
    return std::sqrt(static_cast<double>(gx * gx + gy * gy));
}

void report_rows(const FilterProgress* progress, int done, int total, FilterProgressStage stage) {
    // An empty buffer would give a total of 0, so the total is kept at 1 or more.
    report_filter_progress(progress, done, std::max(total, 1), stage);
}

}  // namespace

void apply_edge_detect_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int strength,
                                 const FilterProgress* progress) {
    // Strength is a percentage: at 50 a magnitude of 300 becomes 150, and at 0 the colours turn
    // black.
    const double s = std::clamp(strength, 0, 300) / 100.0;
    const int height = pixels.height();
    filter_detail::for_each_pixel_reporting(
        pixels, 12, [&](int y) { report_rows(progress, y, height, FilterProgressStage::DetectingEdges); },
        [&](std::uint8_t* p, int x, int y) {
            const std::uint8_t e = nearest_byte(sobel_magnitude(source, x, y) * s);
            // Only the first three channels are written, so an alpha channel keeps its value. The
            // buffer needs at least three channels.
            p[0] = p[1] = p[2] = e;
        });
    // The loop reports with row indexes, which stay below the height; this last call brings
    // progress to its total.
    report_rows(progress, height, height, FilterProgressStage::DetectingEdges);
}

void apply_glowing_edges_to_pixels(PixelBuffer& pixels, const PixelBuffer& source, int edge_width, int brightness,
                                   int smoothness, const FilterProgress* progress) {
    const int width_setting = std::clamp(edge_width, 1, 12);
    const double b = std::clamp(brightness, 0, 300) / 100.0;
    const int smooth = std::clamp(smoothness, 0, 12);
    const int height = pixels.height();
    // With smoothing, progress covers two passes over the rows: at height 100 the blur takes 0 to
    // 100 and edge detection 100 to 200. Without it there is one pass and no offset.
    const int total = smooth > 0 ? 2 * height : height;
    const int offset = smooth > 0 ? height : 0;
    PixelBuffer edges = source;
    if (smooth > 0) {
        report_rows(progress, 0, total, FilterProgressStage::Blurring);
        // The blur gets no progress object because its own counts would not fit the combined
        // total; the calls on either side report its start and end.
        box_blur_kernel(edges, source, smooth, true, nullptr);
        report_rows(progress, height, total, FilterProgressStage::Blurring);
    }
    // Grows linearly with the edge width: 1 gives 1.0, 2 gives 1.25 and 12 gives 3.75. It
    // multiplies the magnitude, so a wider setting brightens edges and doesn't spread them over
    // more pixels.
    const double f = width_setting * 0.25 + 0.75;
    const int channels = pixels.format().channel_count;
    const int colours = std::min(channels, 3);
    const std::uint8_t* unfiltered = source.data().data();
    const std::size_t stride = source.stride_bytes();
    filter_detail::for_each_pixel_reporting(
        pixels, 12, [&](int y) { report_rows(progress, y + offset, total, FilterProgressStage::DetectingEdges); },
        [&](std::uint8_t* p, int x, int y) {
            // Edges are measured on the smoothed copy, while the colour below comes from the
            // unsmoothed source. With brightness 140 and width 2, a magnitude of 100 becomes 100 *
            // 1.4 * 1.25 = 175.
            const double e = std::clamp(std::round(sobel_magnitude(edges, x, y) * b * f), 0.0, 255.0);
            // The offset mixes the source's stride with the destination's channel count, so both
            // buffers must share one format.
            const std::uint8_t* w = unfiltered + static_cast<std::size_t>(y) * stride +
                                    static_cast<std::size_t>(x) * channels;
            for (int c = 0; c < colours; ++c) {
                // Tints the edge with the source colour but keeps a floor of 35 percent: at e =
                // 200 a channel of 255 gives 200 and a channel of 0 gives 70, so edges in black
                // areas still show.
                p[c] = nearest_byte((w[c] * 0.65 / 255.0 + 0.35) * e);
            }
            if (channels >= 4) {
                p[3] = w[3];
            }
        });
    report_rows(progress, total, total, FilterProgressStage::DetectingEdges);
}

void apply_native_table_filter(PixelBuffer& pixels, const FilterInvocation& invocation, SmartFilterKind kind,
                               const FilterProgress* progress) {
    const int width = pixels.width();
    const int height = pixels.height();
    const Rect rect = Rect::from_size(width, height);
    const SmartFilterSchema* schema = find_smart_filter_schema(kind);
    // The table is consulted only when no schema exists, the same precedence the recipe conversion
    // uses. A kind with neither is rejected before a pixel is touched.
    const SmartFilterTableRow* table_row = schema == nullptr ? smart_filter_table_row(kind) : nullptr;
    if (schema == nullptr && table_row == nullptr) {
        throw std::invalid_argument("Unknown catalogued filter identifier");
    }
    stage_rgba_and_render(pixels, [&](PixelBuffer& rgba) {
        const FilterRenderResult staged{rgba, rect};
        FilterRenderResult result;
        if (schema != nullptr) {
            result = render_schema_smart_filter(staged, rect, kind,
                                                schema_smart_filter_from_invocation(*schema, invocation), progress);
        } else {
            // The table renderer takes a whole entry, so one is built with just the kind, colours
            // and settings; the remaining fields stay as constructed.
            SmartFilterEntry entry;
            entry.kind = kind;
            entry.foreground = invocation.foreground;
            entry.background = invocation.background;
            entry.settings = table_smart_filter_from_catalog_invocation(*table_row, invocation);
            result = render_table_smart_filter(staged, entry, progress);
        }
        // A result that already matches the buffer in place, size and format is returned as it is;
        // anything else goes through the copy below.
        if (result.bounds == rect && result.pixels.width() == width && result.pixels.height() == height &&
            result.pixels.format() == PixelFormat::rgba8()) {
            return result;
        }
        // The result covers another box: place it on a transparent canvas of
        // the buffer's size, dropping what falls outside.
        PixelBuffer placed(width, height, PixelFormat::rgba8());
        // The copy counts four bytes per pixel, so it applies only to an rgba8 result.
        if (result.pixels.format() == PixelFormat::rgba8()) {
            const std::uint8_t* from = result.pixels.data().data();
            std::uint8_t* to = placed.data().data();
            // The columns both boxes share. For a width of 100 and a result 120 wide starting at x
            // = -5, x0 is 0 and x1 is 100, and each row is read from its sixth pixel on.
            const int x0 = std::max(0, result.bounds.x);
            const int x1 = std::min(width, result.bounds.x + result.pixels.width());
            for (int ry = 0; ry < result.pixels.height(); ++ry) {
                const int y = result.bounds.y + ry;
                // Rows outside the canvas are skipped, and so is an empty column span, whose
                // negative width would turn into a huge byte count in the copy.
                if (y < 0 || y >= height || x1 <= x0) {
                    continue;
                }
                std::memcpy(to + (static_cast<std::size_t>(y) * width + x0) * 4,
                            from + static_cast<std::size_t>(ry) * result.pixels.stride_bytes() +
                                static_cast<std::size_t>(x0 - result.bounds.x) * 4,
                            static_cast<std::size_t>(x1 - x0) * 4);
            }
        }
        return FilterRenderResult{std::move(placed), rect};
    });
}

void wind(const EightBitFilterRun& run) {
    const FilterInvocation& p = run.invocation;
    const std::string method = filter_option(p, "method", "wind");
    const std::string direction = filter_option(p, "direction", "angle");
    // A named direction overrides the angle parameter, which is read only for other values.
    // Unknown methods fall back to plain wind.
    const int angle = direction == "from_right" ? 180
                      : direction == "from_left" ? 0
                                                 : int_in(p, "angle", 180, 0, 360);
    const WindMethod kind = method == "blast"     ? WindMethod::blast
                            : method == "stagger" ? WindMethod::stagger
                                                  : WindMethod::wind;
    const int length = int_in(p, "length", 40, 1, 200);
    apply_rgba_kernel(run.pixels, [&](PixelBuffer& rgba) { render_wind(rgba, kind, angle, length, run.progress); });
}

void tiles(const EightBitFilterRun& run) {
    const FilterInvocation& p = run.invocation;
    const std::string fill = filter_option(p, "fill", "background");
    // An unrecognised fill is treated as background.
    const TilesFill kind = fill == "foreground"    ? TilesFill::foreground
                           : fill == "inverse"     ? TilesFill::inverse
                           : fill == "unaltered"   ? TilesFill::unaltered
                           : fill == "transparent" ? TilesFill::transparent
                                                   : TilesFill::background;
    apply_rgba_kernel(run.pixels, [&](PixelBuffer& rgba) {
        render_tiles(rgba, int_in(p, "count", 10, 1, 99), int_in(p, "max_offset", 10, 1, 99), kind, p.foreground,
                     p.background, int_in(p, "seed", 1, 1, 9999), run.progress);
    });
}

void extrude(const EightBitFilterRun& run) {
    const FilterInvocation& p = run.invocation;
    // Both options are exact comparisons, so other text means blocks and random heights.
    const bool pyramids = filter_option(p, "type", "blocks") == "pyramids";
    const bool level_based = filter_option(p, "heights", "random") == "level_based";
    apply_rgba_kernel(run.pixels, [&](PixelBuffer& rgba) {
        render_extrude(rgba, pyramids, int_in(p, "size", 30, 2, 255), int_in(p, "depth", 30, 1, 255), level_based,
                       filter_boolean(p, "solid_front"), int_in(p, "seed", 1, 1, 9999), run.progress);
    });
}

void edge_detect(const EightBitFilterRun& run) {
    apply_edge_detect_to_pixels(run.pixels, run.snapshot, int_in(run.invocation, "strength", 100, 0, 300),
                                run.progress);
}

void emboss(const EightBitFilterRun& run) {
    // Reads the snapshot while writing the pixels, since each output needs neighbours that are
    // still unmodified. Keys, defaults and limits must stay equal to those in deep_emboss_routine,
    // or the two depths would give different results for one invocation.
    emboss_kernel(run.pixels, run.snapshot, int_in(run.invocation, "angle", 135, -360, 360),
                  int_in(run.invocation, "height", 2, 1, 100), int_in(run.invocation, "amount", 100, 0, 500),
                  run.progress);
}

void deep_emboss_routine(const DeepFilterRun& run) {
    deep_emboss(run.image, int_in(run.invocation, "angle", 135, -360, 360), int_in(run.invocation, "height", 2, 1, 100),
                int_in(run.invocation, "amount", 100, 0, 500), run.progress);
}

void glowing_edges(const EightBitFilterRun& run) {
    // The default smoothness of 2 selects the two-pass path; only 0 skips the blur.
    apply_glowing_edges_to_pixels(run.pixels, run.snapshot, int_in(run.invocation, "edge_width", 2, 1, 12),
                                  int_in(run.invocation, "brightness", 140, 0, 300),
                                  int_in(run.invocation, "smoothness", 2, 0, 12), run.progress);
}

void native_table(const EightBitFilterRun& run) {
    // The id alone selects the filter, so one routine serves the catalogued filters. An id can
    // have a kind and still be rejected further on, when that kind has neither schema nor table
    // row.
    const std::optional<SmartFilterKind> kind = native_smart_filter_kind_for(run.invocation.filter_id);
    if (!kind) {
        throw std::invalid_argument("Unknown catalogued filter identifier");
    }
    apply_native_table_filter(run.pixels, run.invocation, *kind, run.progress);
}

}  // namespace velmor::builtin_filters

/*
 * Fills the pixels of a layer that resemble a clicked one. flood_fill checks the click, picks the
 * rectangle to search and builds a FloodColorTest, which reads the seed colour through a
 * FloodSource. collect_flood_region then marks accepted pixels in a byte mask, and
 * compute_fill_feather can turn that mask into softer edge factors. The search must end before the
 * layer grows or a pixel is written, because the source holds a pointer to the layer's buffer
 * together with its bounds at that time. One counter is carried from the search into the painting.
 */
#include "core/edit/flood_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"

namespace velmor {

namespace {

using Index = std::size_t;

// Selected for the search: any coverage above 0.
[[nodiscard]] bool selected_for_flood(const EditOptions& options, int x, int y) {
    // The most detailed selection source that is set decides alone: coverage, then the yes/no
    // callable, then the rectangle. A NaN coverage fails the first comparison and counts as
    // unselected.
    if (options.selection_coverage) {
        const float c = options.selection_coverage(x, y);
        return c >= 0.0F && std::min(c, 1.0F) > 0.0F;
    }
    if (options.selection_contains) {
        return options.selection_contains(x, y);
    }
    if (options.selection_bounds) {
        return options.selection_bounds->contains(x, y);
    }
    return true;
}

// Selected for the feather: coverage of at least a half.
[[nodiscard]] bool selected_for_feather(const EditOptions& options, int x, int y) {
    // A pixel with coverage 0.3 can be flooded but is not selected here, so a feathered fill gives
    // it factor 0 and leaves it unpainted.
    if (options.selection_coverage) {
        const float c = options.selection_coverage(x, y);
        return c >= 0.0F && std::min(c, 1.0F) >= 0.5F;
    }
    if (options.selection_contains) {
        return options.selection_contains(x, y);
    }
    if (options.selection_bounds) {
        return options.selection_bounds->contains(x, y);
    }
    return true;
}

void advance(std::uint64_t& counter, const EditOptions& options) {
    const std::uint64_t v = counter++;
    // Tests the value before the increment, so the tick comes on the 4096th, 8192nd and later such
    // calls.
    if (v % 4096 == 4095 && options.tick) {
        options.tick();
    }
}

// The pixel as floats on the 0..255 scale, 32-bit colour in display encoding.
[[nodiscard]] std::array<float, 4> deep_pixel(PixelFormat format, const std::uint8_t* pixel) {
    if (pixel == nullptr) {
        return {0.0F, 0.0F, 0.0F, 0.0F};
    }
    std::array<float, 4> v = load_pixel(format, pixel);
    // Encoding makes a tolerance mean the same at 32 bits as at 8. Alpha, at index 3, is not a
    // colour and stays as loaded.
    if (format.depth == BitDepth::f32) {
        for (int i = 0; i < 3; ++i) {
            v[static_cast<Index>(i)] = static_cast<float>(srgb_encode(v[static_cast<Index>(i)] / 255.0) * 255.0);
        }
    }
    return v;
}

}  // namespace

const std::uint8_t* FloodSource::pixel(std::int32_t x, std::int32_t y) const noexcept {
    if (sample != nullptr) {
        // A sample image takes precedence and is addressed from the document origin, so `bounds`
        // plays no part for it.
        if (sample->pixels == nullptr || x < 0 || y < 0 || x >= sample->width || y >= sample->height) {
            return nullptr;
        }
        return sample->pixel(x, y);
    }
    if (buffer == nullptr || buffer->empty() || !bounds.contains(x, y)) {
        return nullptr;
    }
    return buffer->pixel(x - bounds.x, y - bounds.y);
}

FloodColorTest::FloodColorTest(const FloodSource& source_in, std::int32_t seed_x, std::int32_t seed_y,
                               std::int32_t tolerance_in, bool skip_transparent_in)
    : source(source_in),
      channels(source_in.format.channel_count),
      deep(source_in.format.depth != BitDepth::u8),
      tolerance(std::clamp(tolerance_in, 0, 255)),
      skip_transparent(skip_transparent_in) {
    // A seed outside the source leaves both seed arrays at their zero initialisers, which is
    // transparent black. Otherwise just the array for the source's depth is filled, so readers
    // must look at `deep` first.
    const std::uint8_t* p = source.pixel(seed_x, seed_y);
    if (p == nullptr) {
        return;
    }
    if (deep) {
        const std::array<float, 4> v = deep_pixel(source.format, p);
        std::copy(v.begin(), v.end(), seed_deep);
    } else {
        // The seed array has four slots, so further channels are neither copied nor compared by
        // `distance`.
        std::copy_n(p, std::min<int>(channels, 4), seed);
    }
}

bool FloodColorTest::matches(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = source.pixel(x, y);
    if (!deep) {
        const std::uint8_t* pixel = p != nullptr ? p : kTransparent;
        if (skip_transparent && channels >= 4 && pixel[3] == 0) {
            return false;
        }
        return color_within_tolerance(pixel, seed, channels, tolerance);
    }
    const std::array<float, 4> v = deep_pixel(source.format, p);
    // Under locked transparency a fully transparent pixel is refused whatever its colour, even
    // when it equals the seed.
    if (skip_transparent && v[3] <= 0.0F) {
        return false;
    }
    const int count = std::min<int>(channels, 4);
    // When either side is fully transparent its colour cannot be seen, so alpha alone is compared.
    // Two pixels of alpha 0 match even if one stores red and the other blue.
    const int first = (channels >= 4 && (v[3] <= 0.0F || seed_deep[3] <= 0.0F)) ? 3 : 0;
    if (tolerance > 0) {
        double sum = 0.0;
        for (int i = first; i < count; ++i) {
            const double d = static_cast<double>(v[static_cast<Index>(i)]) - static_cast<double>(seed_deep[i]);
            sum += d * d;
        }
        // The limit is a distance of twice the tolerance, compared in squares to avoid a root.
        // Tolerance 10 allows a sum of 400: three channels off by 11 give 363 and match, off by 12
        // they give 432 and do not.
        return sum <= 4.0 * static_cast<double>(tolerance) * static_cast<double>(tolerance);
    }
    // Tolerance 0 asks for exact float equality in the compared channels. A NaN differs from
    // everything, so it never matches.
    for (int i = first; i < count; ++i) {
        if (v[static_cast<Index>(i)] != seed_deep[i]) {
            return false;
        }
    }
    return true;
}

double FloodColorTest::distance(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = source.pixel(x, y);
    const int count = std::min<int>(channels, 4);
    double sum = 0.0;
    if (!deep) {
        const std::uint8_t* pixel = p != nullptr ? p : kTransparent;
        // The same alpha rule as for deep pixels: with alpha 0 on either side the distance is the
        // alpha difference alone.
        const int first = (channels >= 4 && (pixel[3] == 0 || seed[3] == 0)) ? 3 : 0;
        for (int i = first; i < count; ++i) {
            const double d = static_cast<double>(pixel[i]) - static_cast<double>(seed[i]);
            sum += d * d;
        }
        return std::sqrt(sum);
    }
    const std::array<float, 4> v = deep_pixel(source.format, p);
    const int first = (channels >= 4 && (v[3] <= 0.0F || seed_deep[3] <= 0.0F)) ? 3 : 0;
    for (int i = first; i < count; ++i) {
        const double d = static_cast<double>(v[static_cast<Index>(i)]) - static_cast<double>(seed_deep[i]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

bool flood_point_selected(const EditOptions& options, std::int32_t x, std::int32_t y) {
    return selected_for_flood(options, x, y);
}

FloodRegion collect_flood_region(Rect region, std::int32_t seed_x, std::int32_t seed_y, const EditOptions& options,
                                 const FloodColorTest& test, std::uint64_t& counter) {
    FloodRegion flood;
    flood.region = region;
    if (region.empty()) {
        return flood;
    }
    // Starts every cell at 0, which the contiguous search reads as not yet judged.
    flood.mask.assign(static_cast<Index>(region.width) * static_cast<Index>(region.height), 0);
    int min_x = 0;
    int min_y = 0;
    // A maximum below the minimum means that nothing has been accepted yet. The first accepted
    // pixel replaces all four values, so regions at negative coordinates work too.
    int max_x = -1;
    int max_y = -1;
    auto accept = [&](int x, int y) {
        if (max_x < min_x) {
            min_x = max_x = x;
            min_y = max_y = y;
        } else {
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    };
    auto cell = [&](int x, int y) -> std::uint8_t& {
        // There is no range check here: callers must pass a position inside `region`.
        return flood.mask[static_cast<Index>(y - region.y) * static_cast<Index>(region.width) +
                          static_cast<Index>(x - region.x)];
    };
    if (options.contiguous) {
        // Each pixel is judged when first reached, so only accepted pixels wait
        // on the stack and none is pushed twice.
        std::vector<std::pair<std::int32_t, std::int32_t>> stack;
        const auto visit = [&](int x, int y) {
            // The containment test has to come first, since `cell` would index outside the mask
            // for a neighbour beyond the region.
            if (!region.contains(x, y) || cell(x, y) != 0) {
                return;
            }
            advance(counter, options);
            if (selected_for_flood(options, x, y) && test.matches(x, y)) {
                cell(x, y) = 1;
                accept(x, y);
                stack.push_back({x, y});
            } else {
                // Remembering the rejection keeps the other neighbours of this pixel from having
                // it judged and counted again.
                cell(x, y) = 2;
            }
        };
        // The seed passes the same tests as any other pixel. If it is outside the region,
        // unselected or refused by the colour test, the stack stays empty and so does the result.
        visit(seed_x, seed_y);
        while (!stack.empty()) {
            // Copies the position out before the pop, because the visits below can push and so
            // reuse or reallocate the stack's storage.
            const auto [x, y] = stack.back();
            stack.pop_back();
            visit(x + 1, y);
            visit(x - 1, y);
            visit(x, y + 1);
            visit(x, y - 1);
        }
    } else if (options.selection_coverage || options.selection_contains) {
        // The caller's selection callables need not be safe on several threads.
        for (int y = region.y; y < region.y + region.height; ++y) {
            for (int x = region.x; x < region.x + region.width; ++x) {
                advance(counter, options);
                // In a global search a rejected pixel keeps the value 0, so code reading the mask
                // should test for 1 to find the fill.
                if (selected_for_flood(options, x, y) && test.matches(x, y)) {
                    cell(x, y) = 1;
                    accept(x, y);
                }
            }
        }
    } else {
        // Rows are judged independently, so they run in bands; each row keeps
        // its first and last match for the filled rectangle.
        std::vector<std::pair<int, int>> spans(static_cast<Index>(region.height), {0, -1});
        // Each band writes only the mask rows and spans of its own rows, which is why no lock is
        // needed. The shared counter, the tick and `accept` are left until the bands have
        // finished.
        parallel_for_row_bands(region.height, 16, 16, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const int y = region.y + r;
                std::uint8_t* row = &cell(region.x, y);
                std::pair<int, int>& span = spans[static_cast<Index>(r)];
                for (int x = region.x; x < region.x + region.width; ++x) {
                    if (selected_for_flood(options, x, y) && test.matches(x, y)) {
                        row[x - region.x] = 1;
                        // The span starts as {0, -1}, where last below first means empty. The
                        // first match sets both ends to x, and later ones in the row move only the
                        // last.
                        span.first = span.second < span.first ? x : span.first;
                        span.second = x;
                    }
                }
            }
        });
        for (int r = 0; r < region.height; ++r) {
            const auto [first, last] = spans[static_cast<Index>(r)];
            if (last >= first) {
                // The two ends of a row are enough to extend the rectangle, as its other matches
                // lie between them.
                accept(first, region.y + r);
                accept(last, region.y + r);
            }
        }
        counter += static_cast<std::uint64_t>(region.width) * static_cast<std::uint64_t>(region.height);
        if (options.tick) {
            options.tick();
        }
    }
    if (max_x >= min_x) {
        // The extremes are inclusive, so a fill from column 3 to column 7 has width 5. Without a
        // match `filled` stays the default rectangle.
        flood.filled = Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
    }
    return flood;
}

// Works in two sweeps over a distance map and then eases the distances. Neighbours beyond `rect`
// are ignored rather than taken as unfilled, so the caller has to pass a rectangle with a margin
// around the fill if its outer edge is to soften.
std::vector<float> compute_fill_feather(const FloodRegion& flood, const EditOptions& options, Rect rect,
                                        double radius) {
    const int w = std::max(rect.width, 0);
    const int h = std::max(rect.height, 0);
    std::vector<float> d(static_cast<Index>(w) * static_cast<Index>(h), 0.0F);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const int x = rect.x + u;
            const int y = rect.y + v;
            // Positions outside the searched region keep distance 0, so the fill also softens
            // towards the edge of that region.
            if (!flood.region.contains(x, y)) {
                continue;
            }
            const std::uint8_t m = flood.mask[static_cast<Index>(y - flood.region.y) *
                                                  static_cast<Index>(flood.region.width) +
                                              static_cast<Index>(x - flood.region.x)];
            if (m == 1 && selected_for_feather(options, x, y)) {
                // Stands for "far away" until the sweeps find a shorter path; unfilled pixels stay
                // 0 and are the sources of the distance.
                d[static_cast<Index>(v) * static_cast<Index>(w) + static_cast<Index>(u)] = 1e9F;
            }
        }
    }
    constexpr float kDiagonal = 1.4142135F;
    auto at = [&](int u, int v) -> float& { return d[static_cast<Index>(v) * static_cast<Index>(w) + static_cast<Index>(u)]; };
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            float& c = at(u, v);
            if (c == 0.0F) {
                continue;
            }
            // Going down and to the right, the left neighbour and the three above are already
            // updated, so this sweep carries distances from those sides. A straight step costs 1
            // and a diagonal one the square root of 2.
            if (u > 0) c = std::min(c, at(u - 1, v) + 1.0F);
            if (v > 0) {
                c = std::min(c, at(u, v - 1) + 1.0F);
                if (u > 0) c = std::min(c, at(u - 1, v - 1) + kDiagonal);
                if (u + 1 < w) c = std::min(c, at(u + 1, v - 1) + kDiagonal);
            }
        }
    }
    // The reverse sweep brings in distances from the right and from below, and keeps the smaller
    // of both results.
    for (int v = h - 1; v >= 0; --v) {
        for (int u = w - 1; u >= 0; --u) {
            float& c = at(u, v);
            if (c == 0.0F) {
                continue;
            }
            if (u + 1 < w) c = std::min(c, at(u + 1, v) + 1.0F);
            if (v + 1 < h) {
                c = std::min(c, at(u, v + 1) + 1.0F);
                if (u + 1 < w) c = std::min(c, at(u + 1, v + 1) + kDiagonal);
                if (u > 0) c = std::min(c, at(u - 1, v + 1) + kDiagonal);
            }
        }
    }
    const auto r = static_cast<float>(radius);
    for (float& c : d) {
        // The radius must be above 0, since an unfilled pixel would otherwise give 0 / 0. With
        // radius 4, distance 1 gives x = 0.25 and a factor of about 0.10, distance 2 gives 0.5,
        // and distance 4 or more gives 1.
        const float x = std::clamp(c / r, 0.0F, 1.0F);
        c = x * x * x * (6.0F * x * x - 15.0F * x + 10.0F);
    }
    return d;
}

Rect flood_fill(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                const EditOptions& options) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr) {
        return {};
    }
    const Rect canvas = canvas_rect(document);
    if (!canvas.contains(x, y) || !selected_for_flood(options, x, y)) {
        return {};
    }
    const Layer& view = *layer;  // reads must not move the layer's revisions
    const PixelFormat format = view.pixels().empty() ? PixelFormat::rgba8() : view.pixels().format();
    // A layer without alpha has no way to show new area as transparent, and locked transparency
    // forbids adding any, so in both cases the fill stays within the existing pixels.
    const bool restricted = format.channel_count < 4 || options.lock_transparency;
    Rect region;
    if (restricted) {
        if (view.pixels().empty()) {
            return {};
        }
        region = view.bounds();
    } else {
        // The search may reach past the layer here; positions without a pixel read as transparent
        // black and can match a transparent seed.
        region = options.selection_bounds ? intersect_rect(canvas, *options.selection_bounds) : canvas;
    }
    FloodSource source;
    source.buffer = &view.pixels();
    source.bounds = view.bounds();
    source.format = format;
    if (!region.contains(x, y) || (restricted && source.pixel(x, y) == nullptr)) {
        return {};
    }
    const bool skip_transparent = options.lock_transparency && format.channel_count >= 4;
    const FloodColorTest test(source, x, y, options.tolerance, skip_transparent);
    if (skip_transparent) {
        const bool transparent = test.deep ? test.seed_deep[3] <= 0.0F : test.seed[3] == 0;
        // Stops before the search because a seed of alpha 0 is compared by alpha alone. In a deep
        // global fill with tolerance 255, an opaque pixel differs by 255, within the limit of 510,
        // and would be accepted.
        if (transparent) {
            return {};
        }
    }
    std::uint64_t counter = 0;
    const FloodRegion flood = collect_flood_region(region, x, y, options, test, counter);
    if (flood.filled.empty()) {
        return {};
    }
    std::vector<float> feather;
    Rect feather_rect;
    if (options.feather >= 1.0) {
        const int r = static_cast<int>(std::ceil(options.feather));
        // The margin is one pixel wider than the rounded-up radius, so unfilled pixels surround
        // the fill. A feather of 2.5 gives r = 3: the rectangle starts 4 pixels earlier and is 8
        // wider and higher.
        feather_rect = Rect{flood.filled.x - r - 1, flood.filled.y - r - 1, flood.filled.width + 2 * r + 2,
                            flood.filled.height + 2 * r + 2};
        feather = compute_fill_feather(flood, options, feather_rect, options.feather);
    }
    if (!restricted) {
        // Grows only to the accepted pixels, not to the whole searched region.
        expand_layer_to_include_rect(*layer, flood.filled, document.color_state().depth);
    }
    // Buffer and bounds are fetched after the growth, which can change both; `source` and `test`
    // must not be used from here on.
    PixelBuffer& buffer = layer->pixels();
    const Rect bounds = layer->bounds();
    Rect changed;
    for (int py = flood.filled.y; py < flood.filled.y + flood.filled.height; ++py) {
        for (int px = flood.filled.x; px < flood.filled.x + flood.filled.width; ++px) {
            const std::uint8_t m = flood.mask[static_cast<Index>(py - flood.region.y) *
                                                  static_cast<Index>(flood.region.width) +
                                              static_cast<Index>(px - flood.region.x)];
            if (m != 1) {
                continue;
            }
            if ((++counter) % 4096 == 0 && options.tick) {
                options.tick();
            }
            float coverage = edit_selection_coverage(options, px, py);
            if (!feather.empty()) {
                // The smaller value wins rather than the product: coverage 0.5 with a feather
                // factor of 0.3 paints at 0.3.
                coverage = std::min(coverage, feather[static_cast<Index>(py - feather_rect.y) *
                                                          static_cast<Index>(feather_rect.width) +
                                                      static_cast<Index>(px - feather_rect.x)]);
            }
            // Written as a negation so that NaN is skipped as well. The bounds test protects the
            // buffer offsets computed below.
            if (!(coverage > 0.0F) || !bounds.contains(px, py)) {
                continue;
            }
            // Only pixels for which `write_pixel` returns true enter the result, so it can be
            // smaller than the filled rectangle.
            if (write_pixel(buffer, buffer.pixel(px - bounds.x, py - bounds.y), options, false, coverage)) {
                changed = unite_rect(changed, Rect{px, py, 1, 1});
            }
        }
    }
    return changed;
}

}  // namespace velmor

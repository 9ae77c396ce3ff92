/*
 * Fills a rectangle of a layer with a colour or a pattern, and clears one, either by lowering
 * alpha or, with transparency locked, by blending toward the secondary colour. Both operations
 * clip the rectangle first, weigh every pixel by the selection's coverage and then write it. A
 * fill may grow the layer before painting, so the layer's bounds and buffer are read only after
 * that. A clear stays inside the layer and first works out which pixels would change, so that a
 * clear without effect returns before touching the layer. The loops run in row bands that may be
 * on several threads, which is why the pixel storage is made private before they start.
 */
#include "core/edit/rect_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/edit/flood_fill.h"
#include "core/edit/paint_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/retouch/palette_lut.h"
#include "core/vector/pattern_tile_sampler.h"

namespace velmor {

namespace {

using Index = std::size_t;

// The opacity as a factor, never zero: alpha 0 counts as 1, giving 1/255, and alpha 51 gives 0.2.
float opacity_of(const EditOptions& options) noexcept {
    return static_cast<float>(std::max<int>(options.color.a, 1)) / 255.0f;
}

constexpr int kMinRowsPerBand = 8;
// Pixels handled between two calls of the tick when several bands run. An area 4096 wide gets 1024
// rows a chunk.
constexpr long long kChunkPixels = 4194304;

// Runs rows(begin, end, tick) over the rows of `area`. One band: row by row
// with `tick` the options' tick, the scalar reference. Several: chunks of
// about 4 Mi pixels split into row bands on the worker pool, `tick` null
// inside the bands, the options' tick after each chunk on the calling thread
// (it pumps events). Bands write only their own rows of storage the caller
// made private.
template <typename Rows>
void for_row_bands(Rect area, const EditOptions& options, Rows&& rows) {
    if (area.empty()) {
        return;
    }
    const int bands = row_band_count(area.height, hardware_worker_threads(), kMinRowsPerBand);
    // An empty function becomes a null pointer, so the row loops need only test the pointer.
    const std::function<void()>* tick = options.tick ? &options.tick : nullptr;
    if (bands <= 1) {
        rows(area.y, area.y + area.height, tick);
        return;
    }
    const int per_chunk = static_cast<int>(kChunkPixels / std::max(area.width, 1));
    // The floor keeps every band at its minimum of rows when the area is very wide. At 1048576
    // pixels across, the pixel limit alone would allow 4 rows; with 16 bands the chunk becomes 128
    // rows instead.
    const int chunk = std::max(per_chunk, bands * kMinRowsPerBand);
    for (int first = 0; first < area.height; first += chunk) {
        const int end = std::min(area.height, first + chunk);
        // The band's begin and stop count from the start of the chunk, so both the area's top and
        // the chunk's first row are added. With area.y 10 and first 100, band rows 8 to 16 become
        // canvas rows 118 to 126.
        parallel_for_row_bands(end - first, bands, kMinRowsPerBand, [&](int begin, int stop) {
            rows(area.y + first + begin, area.y + first + stop, nullptr);
        });
        if (tick != nullptr) {
            (*tick)();
        }
    }
}

// Unites the rectangles bands found.
class SharedChange {
public:
    // Called once by a band with the union it has gathered itself, so the lock is not taken for
    // single pixels.
    void add(Rect rect) {
        if (!rect.empty()) {
            const std::lock_guard lock(mutex_);
            changed_ = unite_rect(changed_, rect);
        }
    }
    // Reads without the lock, so call it only after the bands have finished.
    [[nodiscard]] Rect take() const { return changed_; }

private:
    std::mutex mutex_;
    Rect changed_;
};

// One factor per cell of `rect`: distance from the selection's edge eased
// over the feather radius. Only the selection decides what is inside.
std::vector<float> selection_feather(const EditOptions& options, Rect rect) {
    // Every cell is marked as inside the region. The width is widened before the multiplication,
    // so that a large rectangle does not overflow int.
    FloodRegion whole{rect, rect, std::vector<std::uint8_t>(static_cast<Index>(rect.width) * rect.height, 1)};
    return compute_fill_feather(whole, options, rect, options.feather);
}

// A null pattern is accepted and means a fill with the plain colour. One that is empty, not 8-bit
// or has fewer than three channels makes the fill do nothing.
bool usable_pattern(const PixelBuffer* pattern) noexcept {
    return pattern == nullptr ||
           (!pattern->empty() && pattern->format().depth == BitDepth::u8 && pattern->format().channel_count >= 3);
}

// The composite of a paint mode other than plain normal on one pixel.
void composite_pixel(PixelBuffer& buffer, std::uint8_t* pixel, const EditOptions& options, float coverage, int x,
                     int y) {
    coverage = std::clamp(coverage, 0.0f, 1.0f);
    // Written as a negation so that a NaN coverage is turned away along with zero.
    if (!(coverage > 0.0f)) {
        return;
    }
    const PixelFormat format = buffer.format();
    const std::uint16_t channels = format.channel_count;
    const bool has_alpha = channels >= 4;
    const bool locked = options.lock_transparency && has_alpha;
    if (format.depth == BitDepth::u8) {
        // Snapping to a palette leaves no soft edge: coverage under the threshold keeps the pixel
        // as it is, and anything from the threshold up is painted at full coverage. The opacity
        // still applies afterwards.
        const bool snapping = palette_snap_active(options.palette_snap);
        if (snapping) {
            if (coverage < options.palette_snap->min_coverage) {
                return;
            }
            coverage = 1.0f;
        }
        const float strength = coverage * opacity_of(options);
        // A pixel without an alpha channel is composited as opaque.
        const std::array<std::uint8_t, 4> before{pixel[0], pixel[1], pixel[2],
                                                 has_alpha ? pixel[3] : std::uint8_t{255}};
        if (locked && before[3] == 0) {
            return;
        }
        const std::array<std::uint8_t, 4> after =
            composite_paint_rgba8(before, {options.color.r, options.color.g, options.color.b}, strength,
                                  options.paint_mode, x, y, has_alpha, locked);
        // Three-channel pixels receive no alpha byte, and channels past the fourth keep their
        // values.
        const int n = std::min<int>(channels, 4);
        std::copy_n(after.begin(), n, pixel);
        // Only a pixel the paint altered is snapped, so one that came out the same keeps its
        // colour even when that is not in the palette.
        if (snapping && after != before) {
            snap_pixel_to_palette(pixel, channels, *options.palette_snap);
        }
        return;
    }
    const std::array<float, 4> before = load_pixel(format, pixel);
    if (locked && !(before[3] > 0.0f)) {
        return;
    }
    const bool linear = format.depth == BitDepth::f32;
    std::array<float, 3> colour{};
    const std::array<std::uint8_t, 3> bytes{options.color.r, options.color.g, options.color.b};
    for (int c = 0; c < 3; ++c) {
        // On 32-bit layers the sRGB byte is made linear but kept on the 0 to 255 scale, then
        // multiplied by the gain. Byte 188 becomes about 128 before the gain. Other deep layers
        // take the byte value as it is.
        colour[c] = linear ? static_cast<float>(srgb_decode(bytes[c] / 255.0) * 255.0) * options.color_gain
                           : static_cast<float>(bytes[c]);
    }
    store_pixel(format, pixel,
                composite_paint_deep(before, colour, coverage * opacity_of(options), options.paint_mode, x, y,
                                     has_alpha, locked, deep_domain_for(format.depth)));
}

// The part of the rectangle a clear can reach. The layer's own bounds limit it, because outside
// them there are no pixels to clear.
Rect clear_affected_rect(const Document& document, const Layer& layer, Rect rect, const EditOptions& options) {
    Rect area = intersect_rect(intersect_rect(normalized_rect(rect), canvas_rect(document)), layer.bounds());
    if (options.selection_bounds) {
        area = intersect_rect(area, *options.selection_bounds);
    }
    return area;
}

// Visits every pixel of `area` a clear considers with its coverage: the
// selection's rectangles at coverage 1 when it has them, else the whole area
// at the selection's coverage. Unselected pixels are not visited. `tick`,
// when given, after each row.
template <typename Visit>
void for_each_clear_candidate(Rect area, const EditOptions& options, const std::function<void()>* tick, Visit&& visit) {
    // When the selection has rectangles they alone decide, and the coverage function is not asked.
    // A pixel lying in two of them is visited once for each, so a partial clear would take effect
    // twice there.
    const bool by_rects = !options.selection_rects.empty();
    auto walk = [&](Rect part) {
        for (int y = part.y; y < part.y + part.height; ++y) {
            for (int x = part.x; x < part.x + part.width; ++x) {
                const float g = by_rects ? 1.0f : edit_selection_coverage(options, x, y);
                if (g > 0.0f) {
                    visit(x, y, g);
                }
            }
            if (tick != nullptr) {
                (*tick)();
            }
        }
    };
    if (!by_rects) {
        walk(area);
        return;
    }
    for (const Rect& part : options.selection_rects) {
        // Callers pass the rows of one band as the area, so a rectangle reaching over several
        // bands is cut up among them and no band leaves its own rows.
        const Rect clipped = intersect_rect(normalized_rect(part), area);
        if (!clipped.empty()) {
            walk(clipped);
        }
    }
}

// The bounds of the selected pixels with alpha above zero. The new values are not computed here,
// so a pixel that would keep its value, such as a locked one already in the background colour,
// still counts.
Rect deep_clear_change_bounds(const Document& document, const Layer& layer, Rect rect, const EditOptions& options) {
    const Rect area = clear_affected_rect(document, layer, rect, options);
    const Rect bounds = layer.bounds();
    const PixelBuffer& buffer = layer.pixels();
    SharedChange changed;
    for_row_bands(area, options, [&](int begin, int end, const std::function<void()>*) {
        Rect found;
        for (int y = begin; y < end; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                if (edit_selection_coverage(options, x, y) > 0.0f &&
                    pixel_alpha_at(buffer, x - bounds.x, y - bounds.y) > 0.0f) {
                    found = unite_rect(found, Rect{x, y, 1, 1});
                }
            }
        }
        changed.add(found);
    });
    return changed.take();
}

// The condition both clear functions share, so that the predicted bounds and the actual clear turn
// down the same layers.
bool clears_as_rgb(const Layer& layer) noexcept {
    const PixelFormat format = layer.pixels().format();
    return layer.kind() == LayerKind::pixel && !layer.pixels().empty() && format.channel_count >= 3;
}

}  // namespace

// Answers the whole clipped area it went over, not just the pixels that came out different, so the
// result can be larger than the visible change.
Rect fill_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options) {
    Layer* layer = paintable_layer(document, layer_id);
    if (layer == nullptr || !usable_pattern(options.fill_pattern)) {
        return {};
    }
    Rect target = intersect_rect(normalized_rect(rect), canvas_rect(document));
    if (options.selection_bounds) {
        target = intersect_rect(target, *options.selection_bounds);
    }
    if (target.empty()) {
        return {};
    }
    // Growth is pointless when transparency is locked, since new pixels would be transparent and
    // stay so, and in clear mode, which adds no paint. It must come before the layer's bounds are
    // read below.
    if (!options.lock_transparency && options.paint_mode.kind != PaintModeKind::clear) {
        expand_layer_to_include_rect(*layer, target, document.color_state().depth);
    }
    // Without growth the target may lie partly or wholly outside the layer.
    const Rect area = intersect_rect(target, layer->bounds());
    if (area.empty()) {
        return {};
    }
    Rect feather_rect;
    std::vector<float> feather;
    if (options.feather >= 1.0) {
        // The factors cover a margin around the area so that a selection edge just outside it
        // still softens pixels inside. A feather of 2.5 gives a margin of 4, so a 10 by 10 area
        // needs 18 by 18 factors. A feather below 1 is ignored.
        const int r = static_cast<int>(std::ceil(options.feather)) + 1;
        feather_rect = Rect{area.x - r, area.y - r, area.width + 2 * r, area.height + 2 * r};
        feather = selection_feather(options, feather_rect);
    }
    std::optional<PatternTileSampler> sampler;
    if (options.fill_pattern != nullptr) {
        sampler.emplace(*options.fill_pattern, std::as_const(*layer), 1.0f, 0.0f, false, 0.0f, 0.0f);
    }
    // The default paint mode takes the direct pixel writer; any other mode goes through
    // composite_pixel.
    const bool plain = options.paint_mode == PaintMode{};
    const int opacity = std::max<int>(options.color.a, 1);
    // Asking for the mutable bytes once here makes the storage private while only this thread uses
    // it. Left to the bands, that step could happen in several threads at once.
    PixelBuffer& buffer = layer->pixels();
    (void)buffer.mutable_bytes();
    const Rect bounds = layer->bounds();
    for_row_bands(area, options, [&](int begin, int end, const std::function<void()>* tick) {
        // Each band paints pattern samples through its own copy of the options.
        std::optional<EditOptions> scratch;
        if (sampler) {
            // The deep colour and the gain belong to the options' own colour, not to the pattern's
            // samples, so the copy drops them. A copy for each band keeps threads from overwriting
            // one another's sample colour.
            scratch.emplace(options);
            scratch->deep_color.reset();
            scratch->color_gain = 1.0f;
        }
        for (int y = begin; y < end; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                float coverage = edit_selection_coverage(options, x, y);
                if (!feather.empty()) {
                    // The smaller value wins rather than the product: a coverage of 0.4 with a
                    // feather factor of 0.7 stays 0.4, not 0.28.
                    coverage = std::min(coverage, feather[static_cast<Index>(y - feather_rect.y) * feather_rect.width +
                                                          static_cast<Index>(x - feather_rect.x)]);
                }
                if (!(coverage > 0.0f)) {
                    continue;
                }
                const EditOptions* use = &options;
                if (sampler) {
                    const PatternTileSample sample = sampler->sample(x, y);
                    // The sample's alpha is scaled by the opacity and rounded: 0.5 at opacity 200
                    // gives 100. A result of 0 has to be skipped here, because opacity_of would
                    // lift it to 1 and leave a faint trace.
                    const long a = std::lround(sample.alpha * static_cast<float>(opacity));
                    if (a < 1) {
                        continue;
                    }
                    scratch->color = EditColor{sample.color.r, sample.color.g, sample.color.b,
                                               static_cast<std::uint8_t>(std::min<long>(a, 255))};
                    use = &*scratch;
                }
                std::uint8_t* pixel = buffer.pixel(x - bounds.x, y - bounds.y);
                if (plain) {
                    write_pixel(buffer, pixel, *use, false, coverage);
                } else {
                    composite_pixel(buffer, pixel, *use, coverage, x, y);
                }
            }
            if (tick != nullptr) {
                (*tick)();
            }
        }
    });
    return area;
}

// A trial run of the clear that writes nothing: it works out each visited pixel's new value and
// unites those that differ from the stored one.
Rect clear_rect_change_bounds(const Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options) {
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || !clears_as_rgb(*layer)) {
        return {};
    }
    const PixelBuffer& buffer = layer->pixels();
    if (buffer.format().depth != BitDepth::u8) {
        return deep_clear_change_bounds(document, *layer, rect, options);
    }
    const Rect area = clear_affected_rect(document, *layer, rect, options);
    if (area.empty()) {
        return {};
    }
    const Rect bounds = layer->bounds();
    const std::uint16_t channels = buffer.format().channel_count;
    const std::array<std::uint8_t, 3> background{options.secondary_color.r, options.secondary_color.g,
                                                 options.secondary_color.b};
    SharedChange changed;
    for_row_bands(area, options, [&](int begin, int end, const std::function<void()>* tick) {
        Rect found;
        const Rect rows{area.x, begin, area.width, end - begin};
        for_each_clear_candidate(rows, options, tick, [&](int x, int y, float g) {
            const float m = g * opacity_of(options);
            const float o = 1.0f - m;
            const std::uint8_t* pixel = buffer.pixel(x - bounds.x, y - bounds.y);
            bool changes = false;
            // With transparency locked the colours move toward the background, and the comparison
            // is made on bytes. At strength 0.2, background 101 over 100 gives 100.2, which is
            // still 100, so that channel does not count as changed.
            if (options.lock_transparency) {
                if (channels >= 4 && pixel[3] == 0) {
                    return;
                }
                for (int c = 0; c < 3 && !changes; ++c) {
                    changes = clamp_byte(background[c] * m + pixel[c] * o) != pixel[c];
                }
            } else if (channels >= 4) {
                // An alpha of 0 stays 0, so clearing pixels that are already transparent reports
                // nothing.
                changes = clamp_byte(o * pixel[3]) != pixel[3];
            } else {
                // Without an alpha channel the pixel counts as opaque, matching the alpha
                // clear_rect adds before it erases.
                changes = clamp_byte(o * 255.0f) != 255;
            }
            if (changes) {
                found = unite_rect(found, Rect{x, y, 1, 1});
            }
        });
        changed.add(found);
    });
    return changed.take();
}

Rect clear_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options) {
    Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr || !clears_as_rgb(*layer)) {
        return {};
    }
    const BitDepth depth = std::as_const(*layer).pixels().format().depth;
    if (depth != BitDepth::u8) {
        // Found before alpha is added, so a clear that affects nothing leaves the layer's format
        // alone.
        const Rect changed = deep_clear_change_bounds(document, *layer, rect, options);
        if (changed.empty()) {
            return {};
        }
        // A locked clear changes colours only and needs no alpha channel.
        if (!options.lock_transparency) {
            ensure_alpha_for_erase(*layer);
        }
        const bool linear = depth == BitDepth::f32;
        std::array<float, 3> background{};
        const std::array<std::uint8_t, 3> bytes{options.secondary_color.r, options.secondary_color.g,
                                                options.secondary_color.b};
        for (int c = 0; c < 3; ++c) {
            background[c] = linear ? static_cast<float>(srgb_decode(bytes[c] / 255.0) * 255.0) * options.secondary_gain
                                   : static_cast<float>(bytes[c]);
        }
        // Taken after the alpha step, which can change the layer's pixels.
        PixelBuffer& buffer = layer->pixels();
        (void)buffer.mutable_bytes();
        const Rect bounds = layer->bounds();
        const DeepDomain domain = deep_domain_for(depth);
        for_row_bands(changed, options, [&](int begin, int end, const std::function<void()>* tick) {
            // One row of four floats per pixel, reused for all rows of the band.
            std::vector<float> row(static_cast<Index>(changed.width) * 4);
            for (int y = begin; y < end; ++y) {
                load_rgba_row(buffer, y - bounds.y, changed.x - bounds.x, changed.width, domain, row);
                for (int i = 0; i < changed.width; ++i) {
                    // The changed rectangle is a bounding box and can hold unselected pixels;
                    // their factor is 0, which leaves the loaded values as they are.
                    const float f =
                        std::max(edit_selection_coverage(options, changed.x + i, y), 0.0f) * opacity_of(options);
                    float* px = row.data() + static_cast<Index>(i) * 4;
                    // At a factor of 0.25, a locked clear turns 100 into 125 over a background of
                    // 200, while an unlocked one keeps the colour and leaves three quarters of the
                    // alpha.
                    if (options.lock_transparency) {
                        for (int c = 0; c < 3; ++c) {
                            px[c] = f * background[c] + (1.0f - f) * px[c];
                        }
                    } else {
                        px[3] = (1.0f - f) * px[3];
                    }
                }
                store_rgba_row(buffer, y - bounds.y, changed.x - bounds.x, changed.width, domain, row);
                if (tick != nullptr) {
                    (*tick)();
                }
            }
        });
        return changed;
    }
    // The bounds must be worked out before writing, since they compare new values with the stored
    // ones.
    const Rect changed = clear_rect_change_bounds(document, layer_id, rect, options);
    if (changed.empty()) {
        return {};
    }
    if (std::as_const(*layer).pixels().format().channel_count < 4 && !options.lock_transparency) {
        ensure_alpha_for_erase(*layer);
    }
    // Only the box around the changes is walked, not the whole requested rectangle.
    const Rect area = clear_affected_rect(document, *layer, changed, options);
    PixelBuffer& buffer = layer->pixels();
    (void)buffer.mutable_bytes();
    const Rect bounds = layer->bounds();
    for_row_bands(area, options, [&](int begin, int end, const std::function<void()>* tick) {
        for_each_clear_candidate(Rect{area.x, begin, area.width, end - begin}, options, tick,
                                 [&](int x, int y, float g) {
                                     write_pixel(buffer, buffer.pixel(x - bounds.x, y - bounds.y), options, true, g);
                                 });
    });
    return changed;
}

}  // namespace velmor

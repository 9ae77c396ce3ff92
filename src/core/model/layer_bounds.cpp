/*
 * Computes where layers draw, along two paths. One scans pixel buffers for visible alpha and moves
 * the result to a placement; its layer form shares a process-wide cache guarded by a mutex, so
 * equal pixel revisions share one scan. The other turns layer styles into a whole-pixel margin,
 * which is then carried through the group tree by maximum, by union of children or by running sum,
 * depending on the caller's question. Coordinates are widened to long long and saturated on the
 * way back to int.
 */
#include "core/model/layer_bounds.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <numbers>
#include <unordered_set>

#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

// Callers must widen to long long before adding, because a sum that has already overflowed as int
// cannot be repaired here.
int saturate(long long v) noexcept {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// ceil() of an effect size as a whole number that cannot overflow; NaN counts as 0.
long long ceil_pixels(double v) noexcept {
    // The negated comparison is also true for NaN, which makes every comparison false, so the cast
    // below never sees one.
    if (!(v > -1e9)) {
        return 0;
    }
    return static_cast<long long>(std::ceil(std::min(v, 1e9)));
}

// Nearest whole number, halves away from zero.
long long round_away(double v) noexcept {
    if (!std::isfinite(v)) {
        return 0;
    }
    return std::llround(std::clamp(v, -1e9, 1e9));
}

// Paddings are summed through nested groups and added to edges: a quarter
// of the int range leaves room for both.
int clamp_padding(long long p) noexcept {
    return static_cast<int>(std::clamp<long long>(p, 0, INT_MAX / 4));
}

// An absent rectangle stays absent. A local (2, 3, 5, 5) placed at (10, 20) becomes (12, 23, 5,
// 5).
std::optional<Rect> placed_at(std::optional<Rect> local, Rect placement) noexcept {
    if (local) {
        local->x = saturate(static_cast<long long>(local->x) + placement.x);
        local->y = saturate(static_cast<long long>(local->y) + placement.y);
    }
    return local;
}

// An empty rectangle must stay empty: growing a 0 by 0 one by 3 would invent a 6 by 6 area where
// nothing is drawn.
Rect grown_unless_empty(Rect r, int padding) noexcept {
    return (r.empty() || padding == 0) ? r : outset_rect(r, padding);
}

struct VisibleAlphaBoundsCache {
    static constexpr std::size_t kCapacity = 4096;

    struct Entry {
        std::uint64_t pixel_revision = 0;
        // No value is a cached answer too, so a fully transparent layer is not scanned again.
        std::optional<Rect> bounds;
    };

    std::mutex mutex;
    // One condition serves every revision, so a woken thread may find that its own is still being
    // scanned and has to check again.
    std::condition_variable finished;
    std::list<Entry> entries;  // most recently used first
    // Holds one iterator per list entry. Splicing within a std::list keeps iterators valid, so a
    // hit can reorder the list without touching this map.
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> by_revision;
    // Revisions some thread is scanning right now. A key is inserted under the same lock as the
    // failed lookup, which leaves one scanner per revision.
    std::unordered_set<std::uint64_t> computing;
};

VisibleAlphaBoundsCache& visible_alpha_bounds_cache() {
    static VisibleAlphaBoundsCache cache;
    return cache;
}

std::atomic<std::uint64_t> cached_scans{0};

// Paddings add up here, unlike in layer_effect_padding: a layer in a group of padding 7 inside a
// group of padding 12 gets 19. The flag travels apart from the sum because a style that renders
// can still have padding 0. Groups get no entry themselves, and one that does not render is still
// descended with the sum unchanged.
void collect_ancestor_group_style_info_recursive(const std::vector<Layer>& layers, int sum, bool inside,
                                                 std::unordered_map<std::uint64_t, AncestorGroupStyleInfo>& map) {
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            const bool renders = group_style_renders(layer);
            const int padding = renders ? layer_style_effect_padding(layer.layer_style()) : 0;
            collect_ancestor_group_style_info_recursive(layer.children(),
                                                        saturate(static_cast<long long>(sum) + padding),
                                                        inside || renders, map);
        } else if (inside) {
            map.try_emplace(layer.id(), AncestorGroupStyleInfo{sum, true});
        }
    }
}

}  // namespace

// With n = 3, (10, 10, 4, 4) becomes (7, 7, 10, 10). With n = -3 the same width becomes -2, so
// callers that shrink must expect negative sizes.
Rect outset_rect(Rect r, int n) noexcept {
    return {saturate(static_cast<long long>(r.x) - n), saturate(static_cast<long long>(r.y) - n),
            saturate(static_cast<long long>(r.width) + 2LL * n), saturate(static_cast<long long>(r.height) + 2LL * n)};
}

Rect clipped_mask_bounds(Rect clip, Rect rect, int padding) noexcept {
    return intersect_rect(clip, outset_rect(rect, std::max(padding, 0)));
}

Rect layer_pixel_bounds(const Layer& layer) noexcept {
    if (!layer.bounds().empty()) {
        return layer.bounds();
    }
    return Rect::from_size(layer.pixels().width(), layer.pixels().height());
}

std::optional<Rect> visible_alpha_local_bounds(const PixelBuffer& pixels) {
    if (pixels.empty()) {
        return std::nullopt;
    }
    const int width = pixels.width();
    const int height = pixels.height();
    if (pixels.format().channel_count <= 3) {
        return Rect::from_size(width, height);
    }
    const bool bytes = pixels.format().depth == BitDepth::u8;
    const std::size_t bpp = bytes_per_pixel(pixels.format());
    const auto visible = [&](const std::uint8_t* row, int x, int y) {
        // For 8-bit data the fourth byte of a pixel is its alpha and can be tested directly; other
        // depths go through pixel_alpha_at.
        return bytes ? row[static_cast<std::size_t>(x) * bpp + 3] != 0 : pixel_alpha_at(pixels, x, y) > 0.0f;
    };
    int min_x = width;
    int max_x = -1;
    int min_y = height;
    int max_y = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.row(y).data();
        // Each row is searched inward from both ends, so pixels between the outermost visible ones
        // are never read. In a row of 10 with visible pixels at 2 and 7, the first loop stops at 2
        // and the second tests 9, 8 and 7.
        int first = -1;
        for (int x = 0; x < width; ++x) {
            if (visible(row, x, y)) {
                first = x;
                break;
            }
        }
        if (first < 0) {
            continue;
        }
        int last = first;
        for (int x = width - 1; x > first; --x) {
            if (visible(row, x, y)) {
                last = x;
                break;
            }
        }
        min_x = std::min(min_x, first);
        max_x = std::max(max_x, last);
        min_y = std::min(min_y, y);
        // Rows are visited top down, so the latest visible row is the lowest one.
        max_y = y;
    }
    if (max_x < 0) {
        return std::nullopt;
    }
    // The extremes are inclusive, hence the + 1: columns 2 to 7 make a width of 6.
    return Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

std::optional<Rect> visible_alpha_local_bounds(const Layer& layer) {
    const std::uint64_t key = layer.pixel_revision();
    VisibleAlphaBoundsCache& cache = visible_alpha_bounds_cache();
    {
        std::unique_lock lock(cache.mutex);
        // After each wake the lookup starts over. Normally the result is now cached; if the scan
        // threw, or the entry was already evicted, one waiter claims the key and scans itself.
        for (;;) {
            if (const auto found = cache.by_revision.find(key); found != cache.by_revision.end()) {
                cache.entries.splice(cache.entries.begin(), cache.entries, found->second);
                return found->second->bounds;
            }
            if (cache.computing.insert(key).second) {
                break;
            }
            cache.finished.wait(lock);
        }
    }
    std::optional<Rect> bounds;
    try {
        // The scan runs without the mutex, so other revisions can be looked up or scanned
        // meanwhile. Relaxed order is enough because the counter guards no other data.
        cached_scans.fetch_add(1, std::memory_order_relaxed);
        bounds = visible_alpha_local_bounds(layer.pixels());
    } catch (...) {
        {
            const std::lock_guard lock(cache.mutex);
            // Without this the revision would stay marked as being scanned, and threads asking for
            // it would wait forever.
            cache.computing.erase(key);
        }
        cache.finished.notify_all();
        throw;
    }
    {
        const std::lock_guard lock(cache.mutex);
        cache.computing.erase(key);
        if (cache.entries.size() >= VisibleAlphaBoundsCache::kCapacity) {
            // The map entry goes first, since its key is read from the list node that the next
            // line destroys.
            cache.by_revision.erase(cache.entries.back().pixel_revision);
            cache.entries.pop_back();
        }
        cache.entries.push_front({key, bounds});
        cache.by_revision[key] = cache.entries.begin();
    }
    cache.finished.notify_all();
    return bounds;
}

std::optional<Rect> layer_visible_alpha_bounds(const PixelBuffer& pixels, Rect placement) {
    return placed_at(visible_alpha_local_bounds(pixels), placement);
}

std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, Rect placement) {
    return placed_at(visible_alpha_local_bounds(layer), placement);
}

std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, const PixelBuffer& pixels, Rect placement) {
    // Buffers are compared by address, not content: an equal copy of the layer's pixels takes the
    // uncached path.
    if (&pixels == &layer.pixels()) {
        return layer_visible_alpha_bounds(layer, placement);
    }
    const VectorShapeContent* shape = layer.vector_shape();
    if (shape != nullptr && &pixels == &shape->fill_raster) {
        return placement;
    }
    return layer_visible_alpha_bounds(pixels, placement);
}

int layer_style_effect_padding(const LayerStyle& style) noexcept {
    if (!style.effects_visible || style.empty()) {
        return 0;
    }
    long long padding = 0;
    // Effects share one margin, so the largest reach wins: an outer glow of size 10 needs 12, a
    // stroke of size 3 needs 4, and the result is 12.
    const auto take = [&padding](long long p) { padding = std::max(padding, p); };
    for (const LayerDropShadow& shadow : style.drop_shadows) {
        // Unlike the effects below, a shadow of size 0 still counts, because its offset alone can
        // carry it past the layer. The negated test also skips a NaN opacity.
        if (!shadow.enabled || !(shadow.opacity > 0.0f)) {
            continue;
        }
        const double radians = (180.0 - static_cast<double>(shadow.angle_degrees)) * std::numbers::pi / 180.0;
        const double distance = shadow.distance;
        const long long dx = round_away(std::cos(radians) * distance);
        const long long dy = round_away(std::sin(radians) * distance);
        // The margin applies to all sides, so the offset's sign is dropped. Angle 90, distance 5
        // and size 5 give dx 0 and dy 5, hence 5 + 0 + 5 + 2 = 12.
        take(ceil_pixels(shadow.size) + std::llabs(dx) + std::llabs(dy) + 2);
    }
    for (const LayerOuterGlow& glow : style.outer_glows) {
        if (glow.enabled && glow.opacity > 0.0f && glow.size > 0.0f) {
            take(ceil_pixels(glow.size) + 2);
        }
    }
    for (const LayerSatin& satin : style.satins) {
        if (satin.enabled && satin.opacity > 0.0f && satin.size > 0.0f) {
            take(std::max(ceil_pixels(satin.size), 1LL) + 1);
        }
    }
    for (const LayerStroke& stroke : style.strokes) {
        if (stroke.enabled && stroke.opacity > 0.0f && stroke.size > 0.0f) {
            take(std::max(ceil_pixels(stroke.size), 1LL) + 1);
        }
    }
    for (const LayerBevelEmboss& bevel : style.bevels) {
        const bool outer = bevel.style == BevelEmbossStyleKind::outer_bevel ||
                           bevel.style == BevelEmbossStyleKind::emboss ||
                           bevel.style == BevelEmbossStyleKind::pillow_emboss;
        if (bevel.enabled && outer && bevel.size > 0.0f &&
            (bevel.highlight_opacity > 0.0f || bevel.shadow_opacity > 0.0f)) {
            // Size and soften are added before rounding up: 3.5 and 1 make 4.5, then 5, and with
            // the extra 2 the reach is 7.
            take(ceil_pixels(static_cast<double>(bevel.size) + static_cast<double>(bevel.soften)) + 2);
        }
    }
    return clamp_padding(padding);
}

int layer_effect_padding(const Layer& layer) noexcept {
    int padding = layer_style_effect_padding(layer.layer_style());
    if (layer.kind() == LayerKind::group) {
        for (const Layer& child : layer.children()) {
            padding = std::max(padding, layer_effect_padding(child));
        }
    }
    return padding;
}

int document_effect_padding(const Document& document) noexcept {
    int padding = 0;
    for (const Layer& layer : document.layers()) {
        padding = std::max(padding, layer_effect_padding(layer));
    }
    return padding;
}

Rect layer_bounds_with_effects(const Layer& layer, Rect rect) noexcept {
    if (rect.empty()) {
        return rect;
    }
    return grown_unless_empty(rect, layer_effect_padding(layer));
}

// Margins accumulate here because each group grows an already grown union. A child at (0, 0, 10,
// 10) with padding 3 covers (-3, -3, 16, 16), and a group padding of 2 makes that (-5, -5, 20,
// 20). An artboard returns before its children are visited.
Rect layer_render_bounds(const Layer& layer) noexcept {
    if (layer.kind() == LayerKind::group) {
        const int own = layer_style_effect_padding(layer.layer_style());
        if (layer.artboard()) {
            return grown_unless_empty(layer.artboard()->bounds, own);
        }
        Rect united{};
        for (const Layer& child : layer.children()) {
            united = unite_rect(united, layer_render_bounds(child));
        }
        return grown_unless_empty(united, own);
    }
    // For a layer that is not a group, this padding is just that of its own style.
    return grown_unless_empty(layer.bounds(), layer_effect_padding(layer));
}

bool group_style_renders(const Layer& layer) noexcept {
    return layer.kind() == LayerKind::group && layer.layer_style().effects_visible && !layer.layer_style().empty();
}

std::unordered_map<std::uint64_t, AncestorGroupStyleInfo> collect_ancestor_group_style_info(
    const std::vector<Layer>& layers) {
    std::unordered_map<std::uint64_t, AncestorGroupStyleInfo> map;
    map.max_load_factor(1.0f);
    // Starting outside any group keeps top-level layers out of the map.
    collect_ancestor_group_style_info_recursive(layers, 0, false, map);
    return map;
}

namespace detail {
std::uint64_t visible_alpha_bounds_scan_count() noexcept {
    // Scans that ended in an exception are included, since the count rises before the scan starts.
    return cached_scans.load(std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace velmor

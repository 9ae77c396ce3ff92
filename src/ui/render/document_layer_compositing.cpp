/*
 * Draws a document's layers into an image target and decides for each one whether to skip it,
 * flatten it, take it from a cache or pass it to the general compositor.
 * `composite_document_layers` walks the top level and calls `composite_document_layer` for its
 * layers, which calls itself again for the children of a group that flattens into its parent.
 * Pixel layers with simple, repeatable effects go through the shared style cache; the rest are
 * drawn directly. When a profile is given, each visit adds one entry with its action, area and
 * time. Two queries at the end look for knockouts and for effects that reach outside a window.
 */
#include "ui/render/document_layer_compositing.h"

#include <chrono>
#include <optional>
#include <string>

#include "core/color/blend_if.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "render/render_tree.h"
#include "render/style_mask_provider.h"
#include "ui/render/layer_style_render_cache.h"

namespace velmor::ui {

namespace {

using render_detail::LayerBoundsOverride;
using render_detail::LayerBoundsOverrides;
using render_detail::StyleMaskProvider;

// Counts bytes, not characters, and limits a single layer name; a nested path with its prefix can
// be longer.
constexpr std::size_t kProfileNameBytes = 140;

// Both sides are widened before multiplying: 50000 by 50000 is 2,500,000,000, more than a 32-bit
// int holds. The empty test keeps a negative side from turning into a huge unsigned number.
[[nodiscard]] std::uint64_t rect_area(Rect r) noexcept {
    return r.empty() ? 0 : static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height);
}

// A visibility set in the override wins in both directions, so it can show a hidden layer as well
// as hide a visible one.
[[nodiscard]] bool effectively_visible(const Layer& layer, const LayerBoundsOverride* entry) noexcept {
    return entry != nullptr && entry->visible ? *entry->visible : layer.visible();
}

[[nodiscard]] const char* kind_name(LayerKind kind) noexcept {
    switch (kind) {
    case LayerKind::pixel: return "pixel";
    case LayerKind::group: return "group";
    case LayerKind::adjustment: return "adjustment";
    case LayerKind::text: return "text";
    case LayerKind::vector: return "vector";
    case LayerKind::smart_object: return "smart_object";
    }
    // Reached for a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new kind lacks a name.
    return "unknown";
}

[[nodiscard]] bool has_enabled_raster_mask(const Layer& layer) noexcept {
    return layer.mask().has_value() && !layer.mask()->disabled;
}

// Settings that were not decoded count as absent, so only decoded settings with a real effect make
// this false.
[[nodiscard]] bool blend_if_absent_or_identity(const Layer& layer) noexcept {
    return layer.blend_if_payload_status() != BlendIfPayloadStatus::decoded || blend_if_is_identity(layer.blend_if());
}

[[nodiscard]] bool has_restricted_channels(const Layer& layer) noexcept {
    return layer.channel_restriction_supported() && layer.restricted_channels() != 0;
}

// A group whose children can be composited as if they were its siblings.
[[nodiscard]] bool group_flattens_into_parent(const Layer& group) noexcept {
    // Flattening draws the children without looking at the group again, so anything the group
    // itself applies must be neutral. At opacity 0.5, for example, the children would be drawn at
    // full strength and the group's half transparency would be lost.
    return blend_if_absent_or_identity(group) && !has_restricted_channels(group) &&
           group.blend_mode() == BlendMode::pass_through && group.opacity() >= 1.0f &&
           group.fill_opacity() >= 1.0f && !has_enabled_raster_mask(group) && !layer_has_enabled_vector_mask(group) &&
           !group_style_renders(group) && !group.artboard().has_value();
}

// Sums use a wider type so that an edge near the integer limit cannot overflow. Touching edges
// count as inside: x 90 with width 10 fits in 0 to 100, while width 11 ends at 101 and does not.
[[nodiscard]] bool rect_inside(Rect inner, Rect outer) noexcept {
    return static_cast<long long>(inner.x) >= outer.x && static_cast<long long>(inner.y) >= outer.y &&
           static_cast<long long>(inner.x) + inner.width <= static_cast<long long>(outer.x) + outer.width &&
           static_cast<long long>(inner.y) + inner.height <= static_cast<long long>(outer.y) + outer.height;
}

// Times one layer and appends its entry when a profile is given.
class ProfileRecorder {
public:
    // Without a profile no clock is read and no path is built, so an ordinary render pays almost
    // nothing for the recorder.
    ProfileRecorder(RenderProfile* profile, std::string_view prefix, const Layer& layer) : profile_(profile) {
        if (profile_ == nullptr) {
            return;
        }
        start_ = std::chrono::steady_clock::now();
        ++profile_->visited_layers;
        path_ = render_profile_layer_path(prefix, layer);
        kind_ = kind_name(layer.kind());
    }

    [[nodiscard]] bool active() const noexcept { return profile_ != nullptr; }
    [[nodiscard]] RenderProfile* profile() const noexcept { return profile_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }

    // Takes a pointer to a member, so one function can raise any of the profile's int counters. It
    // is const because it changes the profile and not the recorder.
    void count(int RenderProfile::*counter) const noexcept {
        if (profile_ != nullptr) {
            ++(profile_->*counter);
        }
    }
    void add_rendered_area(Rect r) const noexcept {
        if (profile_ != nullptr) {
            profile_->rendered_area += rect_area(r);
        }
    }

    // Call this once and last: it moves the path out, so `path()` has no dependable value
    // afterwards.
    void finish(const char* action, Rect rect, std::uint64_t area) {
        if (profile_ == nullptr) {
            return;
        }
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
        // The time is stored in milliseconds; 2,500,000 ns divided by 1e6 gives 2.5.
        profile_->entries.push_back(
            RenderProfileEntry{std::move(path_), kind_, action, rect, area, static_cast<double>(ns) / 1e6});
    }

private:
    RenderProfile* profile_ = nullptr;
    std::chrono::steady_clock::time_point start_{};
    std::string path_;
    std::string kind_;
};

void draw_pixel_layer_directly(QImageCompositeTarget& target, const Layer& layer, Rect clip,
                               const LayerBoundsOverrides* overrides, StyleMaskProvider* provider,
                               const PatternStore* patterns) {
    using Snapshot = render_detail::CompositeSnapshotT<RgbColor>;
    render_detail::composite_pixel_layer(target, layer, clip, overrides, false, provider,
                                         static_cast<const Snapshot*>(nullptr), patterns, false,
                                         static_cast<const render_detail::ClipRunContent*>(nullptr),
                                         static_cast<const Snapshot*>(nullptr), false);
}

// A pixel layer whose only effects are normal colour overlays and solid
// strokes looks the same on every repaint until it changes: it may be drawn
// from the cache. Never while a view-space render publishes appearances.
[[nodiscard]] bool pixel_layer_draws_from_cache(const Layer& layer, const LayerBoundsOverride* entry) noexcept {
    // An override may give other bounds or pixels than the layer's own, and the cache key is built
    // from the layer, so such a draw must stay out of the cache.
    if (render_detail::raster_view_context != nullptr || entry != nullptr) {
        return false;
    }
    // A stored image is laid over the target as it is. Masks, other blend modes, blend-if and
    // channel limits depend on data outside the key or on what lies below, so they rule it out.
    if (layer.blend_mode() != BlendMode::normal || has_enabled_raster_mask(layer) ||
        layer_has_enabled_vector_mask(layer) || !blend_if_absent_or_identity(layer) || has_restricted_channels(layer)) {
        return false;
    }
    const PixelBuffer& pixels = layer.pixels();
    if (pixels.empty() || pixels.format().depth != BitDepth::u8 || pixels.format().channel_count < 3) {
        return false;
    }
    const LayerStyle& style = layer.layer_style();
    if (!style.effects_visible || style.empty() || has_enabled_backdrop_dependent_style(style)) {
        return false;
    }
    bool any = false;
    for (const LayerColorOverlay& overlay : style.color_overlays) {
        // A disabled or fully transparent overlay draws nothing, so its blend mode does not matter
        // and it does not count as an effect.
        if (overlay.enabled && overlay.opacity > 0.0f) {
            if (overlay.blend_mode != BlendMode::normal) {
                return false;
            }
            any = true;
        }
    }
    for (const LayerStroke& stroke : style.strokes) {
        if (stroke.enabled && stroke.opacity > 0.0f && stroke.size > 0.0f) {
            if (stroke.blend_mode != BlendMode::normal || stroke.uses_gradient) {
                return false;
            }
            any = true;
        }
    }
    // False when every overlay and stroke is switched off; there is then no effect worth storing
    // and the layer is drawn directly.
    return any;
}

// Draws a qualifying layer from the cache, filling it when the whole effect
// bounds lie inside the clip so that a stored image is always complete.
// Returns false when the layer was drawn directly instead.
bool draw_pixel_layer_from_cache(QImageCompositeTarget& target, const Layer& layer, Rect clip,
                                 const LayerBoundsOverrides* overrides, StyleMaskProvider* provider,
                                 const PatternStore* patterns) {
    const Rect eb = layer_bounds_with_effects(layer, layer_pixel_bounds(layer));
    // Nothing falls inside the clip, so the work is done; true here means that no direct draw took
    // place.
    if (eb.empty() || intersect_rect(clip, eb).empty()) {
        return true;
    }
    const PixelBuffer& pixels = layer.pixels();
    // The key holds the size of the effect bounds but not their position. An image stored with
    // bounds at 10,10 is therefore still found when they start at 40,10 and the other fields
    // match, and it is drawn at the new place.
    const StyleCacheKey key{&layer,          pixels.empty() ? nullptr : pixels.const_bytes().data(),
                            layer.content_revision(), pixels.width(), pixels.height(), eb.width, eb.height};
    LayerStyleRenderCache& cache = layer_style_render_cache();
    if (const std::optional<QImage> hit = cache.find(key)) {
        target.composite_image(*hit, eb, clip);
        return true;
    }
    if (rect_inside(eb, clip)) {
        QImage image(eb.width, eb.height, QImage::Format_RGBA8888);
        if (!image.isNull()) {
            image.fill(Qt::transparent);
            // The private target starts at the corner of the effect bounds, so document point
            // `eb.x`, `eb.y` lands on the image's first pixel.
            QImageCompositeTarget own(&image, 1, eb.x, eb.y);
            // The caller's mask provider and patterns are left out because the key knows neither,
            // and the stored image must be usable by later renders. The clip is `eb`, so the whole
            // effect is drawn.
            draw_pixel_layer_directly(own, layer, eb, overrides, nullptr, nullptr);
            // Must come before the image is moved into the cache on the next line.
            target.composite_image(image, eb, clip);
            cache.put(key, std::move(image));
            return true;
        }
    }
    // Reached when the clip cuts the effect bounds or the image could not be allocated. Nothing is
    // stored, so a partial image can't be served later.
    draw_pixel_layer_directly(target, layer, clip, overrides, provider, patterns);
    return false;
}

}  // namespace

std::string render_profile_layer_path(std::string_view prefix, const Layer& layer) {
    std::string name = layer.name();
    // Keeps the path on one line and free of tabs. With prefix "Group 1", a name of "a", tab, "b"
    // gives "Group 1/a b".
    for (char& c : name) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    if (name.size() > kProfileNameBytes) {
        name.resize(kProfileNameBytes);
    }
    if (name.empty()) {
        name = "<unnamed>";
    }
    if (prefix.empty()) {
        return name;
    }
    std::string path(prefix);
    path += '/';
    path += name;
    return path;
}

void composite_document_layer(QImageCompositeTarget& target, const Layer& layer, Rect clip,
                              const LayerBoundsOverrides* overrides, StyleMaskProvider* provider,
                              RenderProfile* profile, std::string_view path_prefix, const PatternStore* patterns) {
    // Created before any test, so skipped layers are also counted as visited and timed. Each
    // return below calls `finish` first; a new early return needs the same or its entry is
    // missing.
    ProfileRecorder record(profile, path_prefix, layer);
    const LayerBoundsOverride* entry = render_detail::layer_override_for_render(layer, overrides);

    // Tested before opacity, so a layer that is both hidden and fully transparent counts as
    // invisible.
    if (!effectively_visible(layer, entry)) {
        record.count(&RenderProfile::skipped_invisible);
        record.finish("skip_invisible", clip, 0);
        return;
    }
    // Written as a negated comparison so that a NaN opacity is skipped too.
    if (!(layer.opacity() > 0.0f)) {
        record.count(&RenderProfile::skipped_zero_opacity);
        record.finish("skip_zero_opacity", clip, 0);
        return;
    }

    const LayerKind kind = layer.kind();
    if (kind == LayerKind::group) {
        record.count(&RenderProfile::groups);
        if (group_flattens_into_parent(layer)) {
            // A copy, because the nested calls receive it as a view and it must stay valid while
            // the children are drawn.
            const std::string prefix = record.active() ? record.path() : std::string();
            render_detail::composite_sibling_layers(
                target, layer.children(), clip, overrides, false, provider,
                [&](QImageCompositeTarget& t, const Layer& child) {
                    // Children come back through this function with the same clip, so they get
                    // their own skip tests, cache use and profile entries. Those entries stand
                    // before the group's, whose time includes theirs.
                    composite_document_layer(t, child, clip, overrides, provider, profile, prefix, patterns);
                },
                patterns, static_cast<const render_detail::KnockoutBackdropT<RgbColor>*>(nullptr));
        } else {
            // The group is composited as one unit. The profile is not passed on, so its children
            // leave no entries of their own.
            render_detail::composite_layer(target, layer, clip, overrides, false, provider,
                                           static_cast<const render_detail::CompositeSnapshotT<RgbColor>*>(nullptr),
                                           patterns, false,
                                           static_cast<const render_detail::KnockoutBackdropT<RgbColor>*>(nullptr));
        }
        record.finish("group", clip, rect_area(clip));
        return;
    }

    // Text, vector and smart object layers stop here and draw nothing, though their entry still
    // reports the clip's area.
    if (kind != LayerKind::pixel && kind != LayerKind::adjustment) {
        record.count(&RenderProfile::skipped_unsupported);
        record.finish("skip_unsupported", clip, rect_area(clip));
        return;
    }

    // An adjustment covers the whole clip; only its masks limit it.
    Rect r = clip;
    if (kind == LayerKind::pixel) {
        const Rect bounds = entry != nullptr ? entry->bounds : layer_pixel_bounds(layer);
        // Effects can reach into the clip when the pixels do not. With a clip from 0 to 100 and
        // pixels starting at 105, an effect reaching 10 further out starts at 95, so `r` is 5 wide
        // and the layer is drawn.
        r = intersect_rect(clip, layer_bounds_with_effects(layer, bounds));
    }
    if (r.empty()) {
        record.count(&RenderProfile::skipped_empty_clip);
        record.finish("skip_empty_clip", clip, 0);
        return;
    }

    if (kind == LayerKind::adjustment) {
        record.count(&RenderProfile::adjustment_layers);
        record.add_rendered_area(r);
        // The compositor's dispatch applies the adjustment to the target.
        render_detail::composite_layer(target, layer, clip, overrides, false, provider,
                                       static_cast<const render_detail::CompositeSnapshotT<RgbColor>*>(nullptr),
                                       patterns, false,
                                       static_cast<const render_detail::KnockoutBackdropT<RgbColor>*>(nullptr));
        record.finish("adjustment", r, rect_area(r));
        return;
    }

    record.count(&RenderProfile::pixel_layers);
    record.add_rendered_area(r);
    if (record.active()) {
        target.profile_label = record.path();
    }
    // The draw calls get `clip` and not `r`; `r` serves the empty test and the profile figures.
    if (pixel_layer_draws_from_cache(layer, entry)) {
        if (draw_pixel_layer_from_cache(target, layer, clip, overrides, provider, patterns)) {
            record.finish("pixel_cached_or_empty", r, rect_area(r));
        } else {
            record.finish("pixel_style", r, rect_area(r));
        }
        return;
    }
    draw_pixel_layer_directly(target, layer, clip, overrides, provider, patterns);
    const LayerStyle& style = layer.layer_style();
    record.finish(style.effects_visible && !style.empty() ? "pixel_style" : "pixel", r, rect_area(r));
}

// Starts with an empty prefix, so paths of top-level layers are just their names.
void composite_document_layers(QImageCompositeTarget& target, const std::vector<Layer>& layers, Rect area,
                               const LayerBoundsOverrides* overrides, StyleMaskProvider* provider,
                               RenderProfile* profile, const PatternStore* patterns) {
    render_detail::composite_sibling_layers(
        target, layers, area, overrides, false, provider,
        [&](QImageCompositeTarget& t, const Layer& layer) {
            composite_document_layer(t, layer, area, overrides, provider, profile, std::string_view(), patterns);
        },
        patterns, static_cast<const render_detail::KnockoutBackdropT<RgbColor>*>(nullptr));
}

bool layer_has_visible_knockout(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    // A hidden or fully transparent layer ends the search for its whole subtree, since its
    // children are not drawn either.
    if (!effectively_visible(layer, render_detail::layer_override_for_render(layer, overrides)) ||
        !(layer.opacity() > 0.0f)) {
        return false;
    }
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        // A block with another key or an unexpected size is passed over, and the search goes on to
        // the next one.
        if (block.key != "knko" || block.payload.size() != 4) {
            continue;
        }
        if (block.payload[0] == 1 || block.payload[0] == 2) {
            return true;
        }
        // The first well-formed block decides for this layer and later ones are ignored. The
        // children are still searched.
        break;
    }
    for (const Layer& child : layer.children()) {
        if (layer_has_visible_knockout(child, overrides)) {
            return true;
        }
    }
    return false;
}

// True when some visible layer's effects touch the clip but also extend beyond the window. It
// reads the layers' own visibility and bounds and takes no overrides.
bool clip_reads_windowed_effect_masks(const std::vector<Layer>& layers, Rect clip, Rect window) noexcept {
    for (const Layer& layer : layers) {
        if (!layer.visible()) {
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            if (clip_reads_windowed_effect_masks(layer.children(), clip, window)) {
                return true;
            }
            continue;
        }
        const LayerStyle& style = layer.layer_style();
        if (!style.effects_visible || style.empty()) {
            continue;
        }
        const Rect eb = layer_bounds_with_effects(layer, layer.bounds());
        // Both conditions must hold. Along x, with clip 0 to 100 and window 0 to 200, effects from
        // 80 to 220 touch the clip and stick out by 20, giving true; effects from 300 to 400 miss
        // the clip and do not count.
        if (!intersect_rect(clip, eb).empty() && !rect_inside(eb, window)) {
            return true;
        }
    }
    return false;
}

}  // namespace velmor::ui

#include "render/render_bounds.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/color/blend_if.h"
#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"

namespace velmor {

bool document_has_artboards(const Document& document) noexcept {
    return std::any_of(document.layers().begin(), document.layers().end(), [](const Layer& layer) {
        return layer.kind() == LayerKind::group && layer.artboard().has_value();
    });
}

std::optional<std::array<std::uint8_t, 4>> artboard_background_rgba(const LayerArtboard& artboard) noexcept {
    switch (artboard.background) {
    case ArtboardBackground::white: return std::array<std::uint8_t, 4>{255, 255, 255, 255};
    case ArtboardBackground::black: return std::array<std::uint8_t, 4>{0, 0, 0, 255};
    case ArtboardBackground::other:
        return std::array<std::uint8_t, 4>{artboard.background_color.r, artboard.background_color.g,
                                           artboard.background_color.b, 255};
    default: return std::nullopt;
    }
}

namespace render_detail {
namespace {

// Saturating int arithmetic for rectangle edges far out in document space.
int saturate(long long v) noexcept {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// ceil() of an effect size, as a whole number of pixels that cannot overflow.
long long ceil_pixels(double v) noexcept {
    if (!(v > -1e9)) {
        return 0;
    }
    return static_cast<long long>(std::ceil(std::min(v, 1e9)));
}

long long round_away(double v) noexcept {
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<long long>(std::llround(std::clamp(v, -1e9, 1e9)));
}

int clamp_padding(long long p) noexcept {
    return static_cast<int>(std::clamp<long long>(p, 0, INT_MAX / 4));
}

bool blend_if_group_is_identity(const BlendIfThresholds& t) noexcept {
    return t == BlendIfThresholds{};
}

bool knockout_block(const UnknownPsdBlock& block) noexcept {
    return block.key == "knko" && block.payload.size() == 4;
}

}  // namespace

Rect outset_rect(Rect r, int n) noexcept {
    return {saturate(static_cast<long long>(r.x) - n), saturate(static_cast<long long>(r.y) - n),
            saturate(static_cast<long long>(r.width) + 2LL * n), saturate(static_cast<long long>(r.height) + 2LL * n)};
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
        return bytes ? row[static_cast<std::size_t>(x) * bpp + 3] != 0 : pixel_alpha_at(pixels, x, y) > 0.0f;
    };
    int min_x = width;
    int max_x = -1;
    int min_y = height;
    int max_y = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.row(y).data();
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
        max_y = y;
    }
    if (max_x < 0) {
        return std::nullopt;
    }
    return Rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, const PixelBuffer& pixels, Rect placement) {
    const VectorShapeContent* shape = layer.vector_shape();
    if (shape != nullptr && &pixels == &shape->fill_raster) {
        return placement;
    }
    std::optional<Rect> local = visible_alpha_local_bounds(pixels);
    if (!local) {
        return std::nullopt;
    }
    local->x = saturate(static_cast<long long>(local->x) + placement.x);
    local->y = saturate(static_cast<long long>(local->y) + placement.y);
    return local;
}

int layer_style_effect_padding(const LayerStyle& style) noexcept {
    if (!style.effects_visible || style.empty()) {
        return 0;
    }
    long long padding = 0;
    const auto take = [&padding](long long p) { padding = std::max(padding, p); };
    for (const LayerDropShadow& shadow : style.drop_shadows) {
        if (!shadow.enabled || !(shadow.opacity > 0.0f)) {
            continue;
        }
        const double radians = (180.0 - static_cast<double>(shadow.angle_degrees)) * M_PI / 180.0;
        const double distance = shadow.distance;
        const long long dx = round_away(std::cos(radians) * distance);
        const long long dy = round_away(std::sin(radians) * distance);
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
        if (bevel.enabled && bevel.size > 0.0f && (bevel.highlight_opacity > 0.0f || bevel.shadow_opacity > 0.0f) &&
            outer) {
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

Rect layer_bounds_with_effects(const Layer& layer, Rect rect) noexcept {
    if (rect.empty()) {
        return rect;
    }
    const int padding = layer_effect_padding(layer);
    return padding == 0 ? rect : outset_rect(rect, padding);
}

namespace {

Rect grown_unless_empty(Rect r, int padding) noexcept {
    return (r.empty() || padding == 0) ? r : outset_rect(r, padding);
}

}  // namespace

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
    return grown_unless_empty(layer.bounds(), layer_effect_padding(layer));
}

bool group_style_renders(const Layer& layer) noexcept {
    return layer.kind() == LayerKind::group && layer.layer_style().effects_visible && !layer.layer_style().empty();
}

const LayerBoundsOverride* layer_override_for_render(const Layer& layer,
                                                     const LayerBoundsOverrides* overrides) noexcept {
    if (overrides == nullptr) {
        return nullptr;
    }
    for (const LayerBoundsOverride& entry : *overrides) {
        if (entry.layer_id == layer.id()) {
            return &entry;
        }
    }
    return nullptr;
}

Rect layer_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    return entry != nullptr ? entry->bounds : layer_pixel_bounds(layer);
}

std::optional<Rect> layer_mask_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    return entry != nullptr ? entry->mask_bounds : std::nullopt;
}

Rect layer_render_bounds_for_render(const Layer& layer, const LayerBoundsOverrides* overrides) noexcept {
    if (overrides == nullptr || overrides->empty() || (layer.kind() == LayerKind::group && layer.artboard())) {
        return layer_render_bounds(layer);
    }
    if (layer.kind() == LayerKind::group) {
        Rect united{};
        for (const Layer& child : layer.children()) {
            united = unite_rect(united, layer_render_bounds_for_render(child, overrides));
        }
        const int padding = layer_style_effect_padding(layer.layer_style());
        return (united.empty() || padding < 1) ? united : outset_rect(united, padding);
    }
    const Rect base = layer_render_bounds(layer);
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    return entry == nullptr ? base : unite_rect(base, layer_bounds_with_effects(layer, entry->bounds));
}

Rect group_content_bounds_for_render(const Layer& group, const LayerBoundsOverrides* overrides) noexcept {
    Rect united{};
    for (const Layer& child : group.children()) {
        united = unite_rect(united, layer_render_bounds_for_render(child, overrides));
    }
    if (group.artboard()) {
        united = intersect_rect(united, group.artboard()->bounds);
        if (artboard_background_rgba(*group.artboard())) {
            united = unite_rect(united, group.artboard()->bounds);
        }
    }
    return united;
}

Rect paint_bounds_for_render(const Layer& layer, const PixelBuffer& pixels, Rect rect, bool align_with_layer,
                             int margin) {
    if (raster_view_context != nullptr) {
        const auto found = raster_view_context->find(layer.id());
        if (found != raster_view_context->end()) {
            const RasterViewAppearance& appearance = found->second;
            if (!align_with_layer) {
                return outset_rect(appearance.paint, margin);
            }
            const VectorShapeContent* shape = layer.vector_shape();
            if (shape != nullptr && &pixels == &shape->fill_raster && !appearance.shape_raster.empty()) {
                return appearance.shape_raster;
            }
            return appearance.tight;
        }
    }
    if (align_with_layer) {
        if (const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, pixels, rect)) {
            return *visible;
        }
    }
    return rect;
}

bool blend_if_has_underlying_ranges(const LayerBlendIf& blend_if) noexcept {
    return std::any_of(blend_if.channels.begin(), blend_if.channels.end(), [](const BlendIfChannelRanges& ranges) {
        return !blend_if_group_is_identity(ranges.underlying_layer);
    });
}

bool layer_has_rendered_blend_if(const Layer& layer) noexcept {
    return layer.blend_if_payload_status() == BlendIfPayloadStatus::decoded && !blend_if_is_identity(layer.blend_if());
}

bool layer_has_rendered_underlying_blend_if(const Layer& layer) noexcept {
    if (layer.blend_if_payload_status() != BlendIfPayloadStatus::decoded) {
        return false;
    }
    const LayerBlendIf blend_if = layer.blend_if();
    return !blend_if_is_identity(blend_if) && blend_if_has_underlying_ranges(blend_if);
}

namespace {

template <typename Test>
bool any_in_tree(const std::vector<Layer>& layers, const Test& test) noexcept {
    for (const Layer& layer : layers) {
        if (test(layer) || any_in_tree(layer.children(), test)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool layers_have_rendered_blend_if(const std::vector<Layer>& layers) noexcept {
    return any_in_tree(layers, [](const Layer& layer) { return layer_has_rendered_blend_if(layer); });
}

bool layers_have_rendered_underlying_blend_if(const std::vector<Layer>& layers) noexcept {
    return any_in_tree(layers, [](const Layer& layer) { return layer_has_rendered_underlying_blend_if(layer); });
}

int layer_knockout_mode(const Layer& layer) noexcept {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (knockout_block(block)) {
            const int mode = block.payload[0];
            return mode < 3 ? mode : 0;
        }
    }
    return 0;
}

bool layer_tree_has_knockout(const Layer& layer) noexcept {
    const int own = layer_knockout_mode(layer);
    if (own == 1 || own == 2) {
        return true;
    }
    return std::any_of(layer.children().begin(), layer.children().end(),
                       [](const Layer& child) { return layer_tree_has_knockout(child); });
}

bool layer_clipped_for_render(const Layer& layer) noexcept {
    return layer.clipped() && layer.kind() != LayerKind::group;
}

float group_fill_factor_for_render(const Layer& layer) noexcept {
    if (layer.kind() != LayerKind::group) {
        return 1.0f;
    }
    return std::clamp(layer.fill_opacity(), 0.0f, 1.0f);
}

}  // namespace render_detail
}  // namespace velmor

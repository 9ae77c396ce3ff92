#include "core/model/preview_scale.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/model/layer_bounds.h"
#include "core/model/layer_style.h"
#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"

namespace velmor {

namespace {

[[nodiscard]] std::int64_t floor_div(std::int64_t value, std::int64_t divisor) noexcept {
    const std::int64_t q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

[[nodiscard]] std::int64_t ceil_div(std::int64_t value, std::int64_t divisor) noexcept {
    const std::int64_t q = value / divisor;
    return (value % divisor != 0 && value > 0) ? q + 1 : q;
}

[[nodiscard]] bool same_storage(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.const_bytes().data() == b.const_bytes().data();
}

// The reduced raster for one surface of a layer, reusing the cached result
// while the raster still shares the storage it was made from.
[[nodiscard]] PixelBuffer cached_preview_surface(const PixelBuffer& raster, int level, PreviewScaleCache* cache,
                                                 std::uint64_t layer_id, int index) {
    if (cache == nullptr) {
        return downscale_pixel_buffer_by_level(raster, level);
    }
    PreviewScaleCache::Surface& surface = cache->surfaces[layer_id][static_cast<std::size_t>(index)];
    if (!same_storage(raster, surface.source) || surface.source.empty() != raster.empty()) {
        surface.scaled = downscale_pixel_buffer_by_level(raster, level);
        surface.source = raster;
    }
    return surface.scaled;
}

[[nodiscard]] Rect origin_over(Rect full, int level, const PixelBuffer& reduced) noexcept {
    const std::int64_t s = std::int64_t{1} << level;
    return Rect{static_cast<int>(floor_div(full.x, s)), static_cast<int>(floor_div(full.y, s)), reduced.width(),
                reduced.height()};
}

void shrink_style(LayerStyle& style, float s) {
    for (LayerDropShadow& e : style.drop_shadows) {
        e.distance /= s;
        e.size /= s;
    }
    for (LayerInnerShadow& e : style.inner_shadows) {
        e.distance /= s;
        e.size /= s;
    }
    for (LayerOuterGlow& e : style.outer_glows) {
        e.size /= s;
    }
    for (LayerInnerGlow& e : style.inner_glows) {
        e.size /= s;
    }
    for (LayerSatin& e : style.satins) {
        e.distance /= s;
        e.size /= s;
    }
    for (LayerStroke& e : style.strokes) {
        e.size /= s;
    }
    for (LayerBevelEmboss& e : style.bevels) {
        e.size /= s;
        e.soften /= s;
    }
}

void shrink_layer_for_preview(Layer& layer, int level, PreviewScaleCache* cache) {
    const double s = static_cast<double>(std::int64_t{1} << level);
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            shrink_layer_for_preview(child, level, cache);
        }
        layer.set_bounds(preview_scaled_bounds_endpoints(layer.bounds(), level));
        if (layer.artboard().has_value()) {
            LayerArtboard artboard = *layer.artboard();
            artboard.bounds = preview_scaled_bounds_endpoints(artboard.bounds, level);
            layer.set_artboard(std::move(artboard));
        }
    } else if (std::as_const(layer).pixels().empty()) {
        layer.set_bounds(preview_scaled_bounds_endpoints(layer.bounds(), level));
    } else {
        const Rect full = layer.bounds();
        PixelBuffer reduced = cached_preview_surface(std::as_const(layer).pixels(), level, cache, layer.id(), 0);
        const Rect bounds = origin_over(full, level, reduced);
        // Assigned in place: set_pixels would make a shape a pixel layer.
        layer.pixels() = std::move(reduced);
        layer.set_bounds(bounds);
    }
    if (std::as_const(layer).mask().has_value()) {
        LayerMask mask = *std::as_const(layer).mask();
        if (mask.pixels.empty()) {
            mask.bounds = preview_scaled_bounds_endpoints(mask.bounds, level);
        } else {
            mask.pixels = cached_preview_surface(mask.pixels, level, cache, layer.id(), 1);
            mask.bounds = origin_over(mask.bounds, level, mask.pixels);
        }
        mask.feather /= s;
        mask.feather_canvas = preview_scaled_bounds_endpoints(mask.feather_canvas, level);
        layer.set_mask(std::move(mask));
    }
    if (const LayerVectorMask* vector = layer.vector_mask(); vector != nullptr) {
        LayerVectorMask mask = *vector;
        if (mask.raster.empty()) {
            mask.raster_bounds = preview_scaled_bounds_endpoints(mask.raster_bounds, level);
        } else {
            mask.raster = cached_preview_surface(mask.raster, level, cache, layer.id(), 2);
            mask.raster_bounds = origin_over(mask.raster_bounds, level, mask.raster);
        }
        mask.feather /= s;
        layer.set_vector_mask(std::move(mask));
    }
    if (layer.layer_style().effect_count() > 0) {
        shrink_style(layer.layer_style(), static_cast<float>(s));
    }
}

}  // namespace

int preview_scaled_dimension(int size, int level) noexcept {
    if (level <= 0 || size < 2) {
        return size;
    }
    for (int i = 0; i < level && size > 1; ++i) {
        size = (size + 1) / 2;
    }
    return size;
}

Rect preview_scaled_bounds_endpoints(Rect rect, int level) noexcept {
    if (rect.empty() || level < 1) {
        return rect;
    }
    const std::int64_t s = std::int64_t{1} << std::min(level, 62);
    const std::int64_t x0 = floor_div(rect.x, s);
    const std::int64_t y0 = floor_div(rect.y, s);
    const std::int64_t x1 = ceil_div(std::int64_t{rect.x} + rect.width, s);
    const std::int64_t y1 = ceil_div(std::int64_t{rect.y} + rect.height, s);
    return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max<std::int64_t>(1, x1 - x0)),
                static_cast<int>(std::max<std::int64_t>(1, y1 - y0))};
}

PixelBuffer box_halve_pixel_buffer(const PixelBuffer& source) {
    const int w = source.width();
    const int h = source.height();
    const int out_w = std::max(1, (w + 1) / 2);
    const int out_h = std::max(1, (h + 1) / 2);
    const PixelFormat format = source.format();
    PixelBuffer out(out_w, out_h, format);
    if (source.empty()) {
        return out;
    }
    const std::size_t bpp = bytes_per_pixel(format);
    const int channels = format.channel_count;
    const std::uint8_t* in = source.const_bytes().data();
    std::uint8_t* to = out.mutable_bytes().data();
    const std::size_t in_stride = source.stride_bytes();
    for (int y = 0; y < out_h; ++y) {
        const int r0 = std::min(2 * y, h - 1);
        const int r1 = std::min(2 * y + 1, h - 1);
        for (int x = 0; x < out_w; ++x) {
            const int c0 = std::min(2 * x, w - 1);
            const int c1 = std::min(2 * x + 1, w - 1);
            const std::uint8_t* p[4] = {in + r0 * in_stride + c0 * bpp, in + r0 * in_stride + c1 * bpp,
                                        in + r1 * in_stride + c0 * bpp, in + r1 * in_stride + c1 * bpp};
            std::uint8_t* q = to + (static_cast<std::size_t>(y) * out_w + x) * bpp;
            if (format.depth == BitDepth::u8) {
                if (channels == 4) {
                    const unsigned a = unsigned{p[0][3]} + p[1][3] + p[2][3] + p[3][3];
                    if (a == 0) {
                        for (int c = 0; c < 4; ++c) {
                            q[c] = static_cast<std::uint8_t>((unsigned{p[0][c]} + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
                        }
                    } else {
                        for (int c = 0; c < 3; ++c) {
                            unsigned sum = 0;
                            for (const std::uint8_t* px : p) {
                                sum += unsigned{px[c]} * px[3];
                            }
                            q[c] = static_cast<std::uint8_t>((sum + a / 2) / a);
                        }
                        q[3] = static_cast<std::uint8_t>((a + 2) / 4);
                    }
                } else {
                    for (int c = 0; c < channels; ++c) {
                        q[c] = static_cast<std::uint8_t>((unsigned{p[0][c]} + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
                    }
                }
                continue;
            }
            std::array<std::array<float, 4>, 4> v{};
            for (int i = 0; i < 4; ++i) {
                v[static_cast<std::size_t>(i)] = load_pixel(format, p[i]);
            }
            std::array<float, 4> result{};
            const float a = v[0][3] + v[1][3] + v[2][3] + v[3][3];
            if (channels == 4 && a > 0.0f) {
                for (int c = 0; c < 3; ++c) {
                    float sum = 0.0f;
                    for (const auto& px : v) {
                        sum += px[static_cast<std::size_t>(c)] * px[3];
                    }
                    result[static_cast<std::size_t>(c)] = sum / a;
                }
                result[3] = a * 0.25f;
            } else {
                for (std::size_t c = 0; c < 4; ++c) {
                    result[c] = (v[0][c] + v[1][c] + v[2][c] + v[3][c]) * 0.25f;
                }
            }
            store_pixel(format, q, result);
        }
    }
    return out;
}

PixelBuffer downscale_pixel_buffer_by_level(const PixelBuffer& buffer, int level) {
    if (level < 1 || buffer.empty()) {
        return buffer;
    }
    PixelBuffer result = box_halve_pixel_buffer(buffer);
    for (int i = 1; i < level; ++i) {
        result = box_halve_pixel_buffer(result);
    }
    return result;
}

Document build_preview_scaled_document(const Document& document, int level, PreviewScaleCache* cache) {
    Document result(document);
    if (level <= 0) {
        return result;
    }
    if (cache != nullptr) {
        if (cache->level != level) {
            cache->surfaces.clear();
        }
        cache->level = level;
        for (auto it = cache->surfaces.begin(); it != cache->surfaces.end();) {
            const Layer* layer = document.find_layer(it->first);
            if (layer == nullptr) {
                it = cache->surfaces.erase(it);
                continue;
            }
            auto& surfaces = it->second;
            if (layer->pixels().empty()) {
                surfaces[0] = {};
            }
            if (!layer->mask().has_value() || layer->mask()->pixels.empty()) {
                surfaces[1] = {};
            }
            if (layer->vector_mask() == nullptr || layer->vector_mask()->raster.empty()) {
                surfaces[2] = {};
            }
            ++it;
        }
    }
    for (Layer& layer : result.layers()) {
        shrink_layer_for_preview(layer, level, cache);
    }
    result.resize_canvas(preview_scaled_dimension(document.width(), level),
                         preview_scaled_dimension(document.height(), level));
    return result;
}

void retarget_preview_scaled_layer_bounds(Layer& preview, const Layer& full, int level) {
    if (level < 1) {
        return;
    }
    const std::int64_t s = std::int64_t{1} << level;
    const auto floor_origin = [s](Rect r, int width, int height) {
        return Rect{static_cast<int>(floor_div(r.x, s)), static_cast<int>(floor_div(r.y, s)), width, height};
    };
    if (preview.kind() == LayerKind::group || std::as_const(preview).pixels().empty()) {
        preview.set_bounds(preview_scaled_bounds_endpoints(full.bounds(), level));
        if (preview.kind() == LayerKind::group && full.artboard().has_value()) {
            LayerArtboard artboard = *full.artboard();
            artboard.bounds = preview_scaled_bounds_endpoints(artboard.bounds, level);
            if (preview.artboard() != artboard) {
                preview.set_artboard(std::move(artboard));
            }
        }
    } else {
        preview.set_bounds(floor_origin(full.bounds(), preview.pixels().width(), preview.pixels().height()));
    }
    if (std::as_const(preview).mask().has_value() && full.mask().has_value()) {
        LayerMask mask = *std::as_const(preview).mask();
        mask.bounds = mask.pixels.empty() ? preview_scaled_bounds_endpoints(full.mask()->bounds, level)
                                          : floor_origin(full.mask()->bounds, mask.pixels.width(), mask.pixels.height());
        preview.set_mask(std::move(mask));
    }
    if (preview.vector_shape() != nullptr && full.vector_shape() != nullptr) {
        preview.set_vector_shape(*full.vector_shape());
    }
    if (preview.vector_mask() != nullptr && full.vector_mask() != nullptr) {
        LayerVectorMask mask = *full.vector_mask();
        mask.raster = preview.vector_mask()->raster;
        mask.feather = preview.vector_mask()->feather;
        mask.raster_bounds = mask.raster.empty()
                                 ? preview_scaled_bounds_endpoints(full.vector_mask()->raster_bounds, level)
                                 : floor_origin(full.vector_mask()->raster_bounds, mask.raster.width(),
                                                mask.raster.height());
        preview.set_vector_mask(std::move(mask));
    }
}

bool layer_style_preview_is_expensive(const Layer& layer, Rect rect) noexcept {
    const int padding = layer_effect_padding(layer);
    if (padding == 0 || rect.empty()) {
        return false;
    }
    if (padding > 95) {
        return true;
    }
    const std::int64_t area = std::int64_t{rect.width} * rect.height;
    const Rect covered = intersect_rect(rect, layer_render_bounds(layer));
    const std::int64_t overlap = covered.empty() ? 0 : std::int64_t{covered.width} * covered.height;
    return area > 0 && 4 * overlap >= area;
}

}  // namespace velmor

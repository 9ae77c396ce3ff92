// A trace result as a preview raster and as a group of shape layers.

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/retouch/image_trace.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"

namespace velmor {

// Turns a trace result into something visible, either a flat RGBA preview or a group of editable
// shape layers. Both functions walk the result's layers from first to last, so later regions lie
// above earlier ones. The preview rasterizes each path to coverage and blends its colour over what
// is already there, while the group copies each path into a new vector layer and leaves its raster
// to the shape code.
PixelBuffer render_image_trace(const ImageTraceResult& result, int width, int height) {
    if (width < 1 || height < 1) {
        return {};
    }
    PixelBuffer out(width, height, PixelFormat::rgba8());
    out.clear(0);
    VectorRasterOptions options;
    options.clip_rect = Rect::from_size(width, height);
    for (const ImageTraceLayer& layer : result.layers) {
        const CoverageBuffer coverage = rasterize_vector_path(layer.path, options);
        if (coverage.pixels.empty()) {
            continue;
        }
        const std::array<unsigned, 3> colour{layer.color.r, layer.color.g, layer.color.b};
        for (int r = 0; r < coverage.pixels.height(); ++r) {
            const int y = coverage.bounds.y + r;
            if (y < 0 || y >= height) {
                continue;
            }
            const std::uint8_t* cover = coverage.pixels.row(r).data();
            std::uint8_t* target = out.row(y).data();
            for (int i = 0; i < coverage.pixels.width(); ++i) {
                const int x = coverage.bounds.x + i;
                const unsigned f = cover[i];
                if (x < 0 || x >= width || f == 0) {
                    continue;
                }
                std::uint8_t* d = target + static_cast<std::size_t>(x) * 4;
                // Source-over with straight alpha, where g is the old alpha left uncovered, scaled
                // by 255. White at coverage 128 over opaque black gives g = 32385, alpha 255 and
                // colour 128. Coverage 0 was skipped, so the divisor is above zero; the rounded
                // alpha can push a quotient past 255, hence the clamp.
                const unsigned g = (255U - f) * d[3];
                const unsigned a = f + (g + 127U) / 255U;
                for (int c = 0; c < 3; ++c) {
                    const unsigned value = (colour[c] * f * 255U + d[c] * g + (a * 255U) / 2U) / (a * 255U);
                    d[c] = static_cast<std::uint8_t>(std::min(value, 255U));
                }
                d[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
    return out;
}

// Layer ids are taken from the document, the group's first and then one per region, so a call
// advances its id supply even though no layer is inserted.
Layer build_image_trace_group(Document& document, const ImageTraceResult& result, int offset_x, int offset_y,
                              std::string name) {
    const Rect canvas{0, 0, document.width(), document.height()};
    const PatternStore* patterns = &document.metadata().pattern_store;
    Layer group(document.allocate_layer_id(), std::move(name), LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    for (const ImageTraceLayer& region : result.layers) {
        // Exactly enough for a hash sign, six hex digits and the terminating zero; the text
        // becomes the layer's name.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", region.color.r, region.color.g, region.color.b);
        Layer shape(document.allocate_layer_id(), hex, LayerKind::pixel);
        shape.metadata()["velmor.vector.shape"] = "1";
        shape.metadata()["velmor.vector.raster_status"] = "velmor_raster";
        mark_layer_vector_block_dirty(shape);
        VectorShapeContent content;
        content.path = region.path;
        // Moves the layer's own copy, so the trace result can be reused with another offset.
        translate_vector_path(content.path, static_cast<double>(offset_x), static_cast<double>(offset_y));
        content.fill.kind = VectorFillKind::solid;
        content.fill.color = region.color;
        content.stroke.enabled = false;
        shape.set_vector_shape(std::move(content));
        // Has to follow set_vector_shape, as the raster is made from the content stored there, and
        // precede add_child, which takes the layer over.
        update_vector_shape_raster(shape, canvas, patterns);
        group.add_child(std::move(shape));
    }
    return group;
}

}  // namespace velmor

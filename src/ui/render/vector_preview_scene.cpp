// The vector preview scene: a self-contained snapshot of the layer tree,
// taken once per document state and then only read, and the fallback texts.

#include <QCoreApplication>

#include <algorithm>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_compound.h"
#include "ui/render/vector_preview_render.h"

namespace velmor::ui {

namespace {

// The geometric extent of a shape with its stroke, in document pixels;
// nothing when the content paints beyond its path.
[[nodiscard]] std::optional<QRectF> shape_extent(const VectorShapeContent& content) {
    if (content.path_disabled || content.path_inverted || vector_shape_density_spreads(content)) {
        return std::nullopt;
    }
    // No value means that the extent is unknown, not that the shape is empty.
    if (!content.path.subpaths.empty() && content.path.subpaths.front().operation == PathCombineOp::subtract) {
        return std::nullopt;
    }
    const std::optional<VectorPathBounds> box = content.path.bounds();
    if (!box.has_value()) {
        return std::nullopt;
    }
    // The padding is deliberately wide, on each side: a width of 3 with a miter limit of 4 gives
    // 12 pixels, any other join 6. A path from 10 to 50 with padding 12 then spans -2 to 62.
    double pad = 0.0;
    if (content.stroke.enabled) {
        pad = content.stroke.width * (content.stroke.join == VectorStrokeJoin::miter
                                          ? std::max(content.stroke.miter_limit, 2.0)
                                          : 2.0);
    }
    return QRectF(box->min_x - pad, box->min_y - pad, box->max_x - box->min_x + 2 * pad,
                  box->max_y - box->min_y + 2 * pad);
}

// Copies what compositing needs and keeps the id. The vector shape and the children are left out
// because copy_nodes stores them in the node itself.
[[nodiscard]] Layer reduced_copy(const Layer& source) {
    Layer layer(source.id(), std::string(), source.kind());
    if (source.kind() == LayerKind::pixel) {
        layer.pixels() = source.pixels();
    }
    layer.set_bounds(source.bounds());
    layer.set_visible(source.visible());
    layer.set_clipped(source.clipped());
    layer.set_opacity(source.opacity());
    layer.set_fill_opacity(source.fill_opacity());
    layer.set_blend_mode(source.blend_mode());
    layer.set_blend_if_payload(source.raw_psd_blending_ranges(), source.blend_if_rgb_compatible());
    // The unsupported state is carried over as such, so the copy does not pass for a layer with an
    // ordinary channel setting.
    if (source.channel_restriction_supported()) {
        layer.set_restricted_channels(source.restricted_channels());
    } else {
        layer.set_channel_restriction_unsupported();
    }
    layer.layer_style() = source.layer_style();
    layer.metadata() = source.metadata();
    // Worked out on the full source and stored in the copy, which no longer has the children or
    // the vector shape.
    const std::array<double, 2> point = layer_effects_reference_point(source);
    set_layer_effects_reference_point(layer, point[0], point[1]);
    if (source.mask().has_value()) {
        layer.set_mask(*source.mask());
    }
    if (source.vector_mask() != nullptr) {
        layer.set_vector_mask(*source.vector_mask());
    }
    if (source.kind() == LayerKind::group && source.artboard().has_value()) {
        layer.set_artboard(*source.artboard());
    }
    return layer;
}

// Text, smart objects, layers with a vector lock reason and layers with smart filters are refused
// even if they hold a shape; their nodes then carry no shape.
[[nodiscard]] bool drawn_as_vectors(const Layer& layer) {
    return layer.vector_shape() != nullptr && !layer_is_text(layer) && !layer_is_smart_object(layer) &&
           vector_lock_reason(layer).empty() && layer.smart_filter_stack() == nullptr;
}

// Appends exactly one node per layer in the same order, hidden ones included, so the node list
// mirrors the layer list. Recursion covers groups and expanded compounds; `has_vector_content` is
// only ever set, never cleared, so one hit at any depth counts.
void copy_nodes(const std::vector<Layer>& layers, std::vector<VectorPreviewNode>& out, bool& has_vector_content,
                Document& ids) {
    for (const Layer& source : layers) {
        VectorPreviewNode node;
        node.layer = reduced_copy(source);
        node.bounds = source.kind() == LayerKind::group ? layer_render_bounds(source) : layer_pixel_bounds(source);
        node.fill_paint_bounds = node.bounds;
        node.stroke_paint_bounds = node.bounds;
        // A hidden or fully transparent layer keeps its bare node, but its children are not walked
        // and its vectors do not count as content.
        if (source.visible() && source.opacity() > 0.0f) {
            // Tested before the group branch, so a compound is expanded into its parts first. One
            // with smart filters falls through, and drawn_as_vectors refuses it as well.
            if (layer_is_compound_vector(source) && source.smart_filter_stack() == nullptr) {
                Layer copy = source;
                // The node's own layer already carries the source's fill opacity; resetting it
                // before the expansion keeps it from counting a second time in the parts.
                copy.set_fill_opacity(1.0f);
                Layer expanded = expand_compound_vector_layer(copy);
                std::vector<Layer> parts;
                parts.reserve(expanded.children().size());
                for (const Layer& part : expanded.children()) {
                    // Parts need ids of their own because view patterns are named after the layer
                    // id. They come from the copied document, so the real one's counter does not
                    // move.
                    parts.push_back(part.clone_with_id(ids.allocate_layer_id()));
                }
                node.expanded_compound = true;
                copy_nodes(parts, node.children, has_vector_content, ids);
            } else if (source.kind() == LayerKind::group) {
                copy_nodes(source.children(), node.children, has_vector_content, ids);
            } else if (drawn_as_vectors(source)) {
                node.shape = *source.vector_shape();
                node.extent = shape_extent(*node.shape);
                has_vector_content = true;
            }
            // Counts for groups and pixel layers too, since an enabled vector mask is drawn at
            // view resolution whatever it masks.
            if (source.vector_mask() != nullptr && !source.vector_mask()->disabled) {
                has_vector_content = true;
            }
        }
        out.push_back(std::move(node));
    }
}

}  // namespace

// An unsupported document yields a scene with its size and reason but no nodes;
// render_vector_preview passes that reason on before it looks at the view.
VectorPreviewScene build_vector_preview_scene(const Document& document) {
    VectorPreviewScene scene;
    scene.document_size = QSize(document.width(), document.height());
    const PixelFormat format = document.format();
    if (document.palette_editing().has_value() || format.color_model != ColorMode::rgb ||
        format.depth != BitDepth::u8) {
        scene.fallback = VectorPreviewFallback::UnsupportedDocument;
        return scene;
    }
    scene.patterns = document.metadata().pattern_store;
    // Only the id source for expanded parts; storage is shared.
    Document ids(document);
    copy_nodes(document.layers(), scene.nodes, scene.has_vector_content, ids);
    return scene;
}

QString vector_preview_fallback_text(VectorPreviewFallback fallback) {
    // Switches on the number because 2 to 5 have no enumerators; they share the text of 1.
    switch (static_cast<int>(fallback)) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            // The context and the English text together form the lookup key for translations, so
            // changing either one loses the existing translations.
            return QCoreApplication::translate("VectorPreview",
                                               "Dynamic Vector Preview: using the document's pixel view.");
        case 6:
            return QCoreApplication::translate("VectorPreview",
                                               "Pixel view: vector coordinates exceed the preview range at this zoom.");
        case 7:
            return QCoreApplication::translate("VectorPreview",
                                               "Pixel view: Dynamic Vector Preview reached its memory limit.");
        case 8:
            return QCoreApplication::translate("VectorPreview",
                                               "Pixel view: Dynamic Vector Preview could not render this view.");
        default:
            return {};
    }
}

}  // namespace velmor::ui

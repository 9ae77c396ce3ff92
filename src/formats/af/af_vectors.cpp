// Affinity curves and shapes as shape layers: the curve records decoded into
// paths, the fill and line styles of the node or of the objects it links,
// the content rendered once at import and kept editable; and the outlines
// of mask children for vector masks.

#include <cmath>
#include <cstring>

#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "formats/af/af_reader_p.h"

namespace velmor::af::detail {

namespace {

// The records sit at arbitrary byte offsets, so the value is copied out rather than read through a
// double pointer. The bytes are taken in the machine's own order, and the caller must have checked
// that eight are there.
double read_f64(const std::uint8_t* p) {
    double value = 0;
    std::memcpy(&value, p, 8);
    return value;
}

// The child class under the tag, or the first class of the list under it.
AfClassPtr child_or_first(const AfClass& node, std::uint32_t wanted) {
    // A directly stored child wins over a list. The front entry of the list is returned as it is,
    // so it may be null even when later entries are not, and callers test the result.
    if (AfClassPtr child = node.child_class(wanted)) {
        return child;
    }
    const std::vector<AfClassPtr>* list = class_list(node, wanted);
    if (list == nullptr || list->empty()) {
        return nullptr;
    }
    return list->front();
}

// Finds the class that holds the curve data: the node's own "Crvs", then its own "crvs", then the
// first object linked under "SLnk" that has a "Crvs". The node may appear in its own link list and
// is passed over there, since it was tried already.
AfClassPtr curve_source(const AfClass& node) {
    if (AfClassPtr curves = node.child_class(tag("Crvs"))) {
        return curves;
    }
    if (AfClassPtr curves = node.child_class(tag("crvs"))) {
        return curves;
    }
    if (const AfClassPtr link = node.child_class(tag("SLnk"))) {
        if (const std::vector<AfClassPtr>* list = class_list(*link, tag("ILOb"))) {
            for (const AfClassPtr& entry : *list) {
                if (entry && entry.get() != &node) {
                    if (AfClassPtr curves = entry->child_class(tag("Crvs"))) {
                        return curves;
                    }
                }
            }
        }
    }
    return nullptr;
}

// Reorders a row-by-row 2 × 3 matrix into the column order that transform_vector_path is given:
// {1, 0, 5, 0, 1, 7}, a move by (5, 7), becomes {1, 0, 0, 1, 5, 7}. It reads six elements
// unchecked, so every caller tests the size first.
std::array<double, 6> path_matrix(const Matrix& m) { return {m[0], m[3], m[1], m[4], m[2], m[5]}; }

// Alpha travels beside the fill because the solid colour keeps just red, green and blue.
// read_style turns it into the layer's fill opacity or the stroke's opacity, depending on what the
// paint is for.
struct Paint {
    VectorFill fill;
    float opacity = 1;
};

// An empty result means the paint could not be read, while a paint of kind none means the document
// says "no fill". The definition is the "FDeF" child or, without one, the descriptor itself if its
// own tag is one of the three fill tags.
std::optional<Paint> vector_fill_from_descriptor(const AfClass* descriptor) {
    if (descriptor == nullptr) {
        return std::nullopt;
    }
    AfClassPtr definition_holder = descriptor->child_class(tag("FDeF"));
    const AfClass* definition = definition_holder.get();
    if (definition == nullptr) {
        const std::uint32_t own = descriptor->tag;
        if (own != tag("FilG") && own != tag("FilN") && own != tag("FilS")) {
            return std::nullopt;
        }
        definition = descriptor;
    }
    Paint paint;
    if (definition->tag == tag("FilG")) {
        // The gradient reader gets the whole descriptor, not the definition found above. Opacity
        // stays 1 on this path.
        std::optional<LayerStyleGradient> gradient = style_gradient_from_fill(descriptor);
        if (!gradient) {
            return std::nullopt;
        }
        paint.fill.kind = VectorFillKind::gradient;
        paint.fill.gradient = std::move(*gradient);
        return paint;
    }
    if (definition->tag == tag("FilN")) {
        paint.fill.kind = VectorFillKind::none;
        return paint;
    }
    // Besides "FilS", any other tag held under "FDeF" arrives here and counts as solid if it has a
    // readable colour.
    const AfClassPtr colour = definition->child_class(tag("Colr"));
    const std::optional<std::array<float, 4>> rgba = read_rgba_color(colour.get());
    if (!rgba) {
        return std::nullopt;
    }
    // Clamps to 0..1 before scaling, and the form of the test sends NaN to 0, so lround gets a
    // value that fits a byte. For example 0.5 gives 127.5, which rounds to 128.
    const auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround((v > 0 ? (v > 1 ? 1.0f : v) : 0.0f) * 255));
    };
    paint.fill.kind = VectorFillKind::solid;
    paint.fill.color = RgbColor{byte((*rgba)[0]), byte((*rgba)[1]), byte((*rgba)[2])};
    const float alpha = (*rgba)[3];
    paint.opacity = alpha > 0 ? (alpha > 1 ? 1.0f : alpha) : 0.0f;
    return paint;
}

// read_style acts on three values of type: 0 suppresses the stroke, 2 turns the pattern into
// dashes and 3 marks a brush. Other values, with the default 1, draw a plain line.
struct LineStyle {
    double width = 0;
    std::vector<double> pattern;
    double phase = 0;
    int type = 1;
    VectorStrokeAlignment alignment = VectorStrokeAlignment::center;
    bool scales = false;
};

// Without an "LDeL" child there is no line style at all. A missing weight becomes 0, which
// read_style treats as no stroke.
std::optional<LineStyle> line_style_from_descriptor(const AfClass* descriptor) {
    if (descriptor == nullptr) {
        return std::nullopt;
    }
    const AfClassPtr line = descriptor->child_class(tag("LDeL"));
    if (!line) {
        return std::nullopt;
    }
    LineStyle style;
    style.width = line->double_field(tag("Wght"), 0);
    style.pattern = line->vec_field(tag("Patn"));
    style.phase = line->double_field(tag("Phse"), 0);
    // The line type is the byte at index 10 of the raw record. A record under 12 bytes, or a field
    // of another kind, leaves the type at 1.
    if (const AfField* data = line->field(tag("Data"))) {
        if (const auto* curve = std::get_if<AfCurveArray>(&data->value); curve != nullptr && curve->bytes.size() >= 12) {
            style.type = curve->bytes[10];
        }
    }
    // The result of enum_field_id serves as the fallback of int_field, so it counts when the
    // latter finds no value of its own. Anything but 1 or 2 is drawn centred on the path.
    const long long alignment = descriptor->int_field(tag("LDSa"), enum_field_id(*descriptor, tag("LDSa"), 0));
    style.alignment = alignment == 1   ? VectorStrokeAlignment::inside
                      : alignment == 2 ? VectorStrokeAlignment::outside
                                       : VectorStrokeAlignment::center;
    style.scales = descriptor->bool_field(tag("LDSc"), false);
    return style;
}

// Holds a reference to the caller's content, so read_style writes straight into what becomes the
// layer. The scale is input; the opacity and the brush flag are results for the caller.
struct StyleState {
    VectorShapeContent& content;
    float fill_opacity = 1;
    bool brush = false;
    double scale = 1;
};

// Reads fill and stroke from one object and returns whether either would show. It turns the stroke
// on but not off, so the caller must start with it disabled. A false result leaves a none fill and
// a disabled stroke, which lets the caller try the next object with the same state.
bool read_style(const AfClass& holder, StyleState& state) {
    VectorShapeContent& content = state.content;
    AfClassPtr descriptor = child_or_first(holder, tag("BFFl"));
    if (!descriptor) {
        descriptor = child_or_first(holder, tag("BFil"));
    }
    if (std::optional<Paint> fill = vector_fill_from_descriptor(descriptor.get())) {
        content.fill = fill->fill;
        state.fill_opacity = fill->opacity;
    } else {
        // An unreadable fill counts as none, and the kind is set outright instead of relying on
        // the default of VectorFill.
        content.fill = VectorFill{};
        content.fill.kind = VectorFillKind::none;
    }
    std::optional<LineStyle> line = line_style_from_descriptor(child_or_first(holder, tag("LILn")).get());
    if (!line) {
        line = line_style_from_descriptor(child_or_first(holder, tag("LSty")).get());
    }
    // A width of zero, below zero or NaN, or line type 0, means no stroke, whatever paint is
    // stored beside it.
    if (line && line->width > 0 && line->type != 0) {
        std::optional<Paint> paint = vector_fill_from_descriptor(child_or_first(holder, tag("LIFl")).get());
        // A "LIFl" paint that says none also falls back to "PFil", not just a missing one.
        if (!paint || paint->fill.kind == VectorFillKind::none) {
            paint = vector_fill_from_descriptor(child_or_first(holder, tag("PFil")).get());
        }
        if (paint && paint->fill.kind != VectorFillKind::none) {
            VectorStroke& stroke = content.stroke;
            stroke.enabled = true;
            // The path has already been transformed, so a line that scales with its object needs
            // the same factor: width 3 at scale 2 is drawn 6 wide. Without the flag it stays 3.
            stroke.width = line->scales ? line->width * state.scale : line->width;
            stroke.alignment = line->alignment;
            stroke.paint = paint->fill;
            stroke.opacity = std::clamp(double(paint->opacity), 0.0, 1.0);
            if (line->type == 3) {
                state.brush = true;
            }
            if (line->type == 2 && !line->pattern.empty()) {
                stroke.dashes = line->pattern;
                stroke.dash_offset = line->phase;
            }
            // With no "CnML" the limit the caller preset is kept. Values below 1, and NaN, end up
            // as 1.
            const double limit = holder.double_field(tag("CnML"), stroke.miter_limit);
            stroke.miter_limit = limit > 1 ? limit : 1;
        }
    }
    return content.fill.kind != VectorFillKind::none || content.stroke.enabled;
}

// Expects the path in the node's own coordinates and moves it into those of node_xfrm. The layer
// id is allocated after the style check, so a node without visible style uses none up.
std::optional<Layer> build_vector_layer_from_path(LayerBuildContext& context, const AfClass& node,
                                                  const std::string& name, VectorPath path) {
    const Matrix m = node_xfrm(context, node);
    double scale = 1;
    if (m.size() == 6) {
        transform_vector_path(path, path_matrix(m));
        // The square root of the area factor is the mean linear scale: stretching by 2 and 8 gives
        // a determinant of 16 and a scale of 4. The absolute value covers mirrored objects, and a
        // collapsed or non-finite matrix keeps scale 1.
        const double det = std::fabs(m[0] * m[4] - m[1] * m[3]);
        if (det != 0 && std::isfinite(det)) {
            scale = std::sqrt(det);
        }
    }
    VectorShapeContent content;
    content.path = std::move(path);
    // Must be off before read_style, which relies on it to tell whether a stroke was found. The
    // miter limit set below is likewise its fallback.
    content.stroke.enabled = false;
    content.stroke.width = 1;
    content.stroke.cap = VectorStrokeCap::butt;
    content.stroke.join = VectorStrokeJoin::miter;
    content.stroke.alignment = VectorStrokeAlignment::center;
    content.stroke.miter_limit = 100;
    content.stroke.blend_mode = BlendMode::normal;
    content.stroke.opacity = 1;
    StyleState state{content, 1, false, scale};
    bool styled = read_style(node, state);
    // The node's own style wins. Otherwise the links are tried in this order, and the search ends
    // at the first linked object with a visible fill or stroke.
    for (const char* link : {"SLnk", "GLnk", "DLnk", "CLnk"}) {
        if (styled) {
            break;
        }
        const AfClassPtr linked = node.child_class(tag_of(link));
        const std::vector<AfClassPtr>* list = linked ? class_list(*linked, tag("ILOb")) : nullptr;
        if (list == nullptr) {
            continue;
        }
        for (const AfClassPtr& entry : *list) {
            if (entry && entry.get() != &node && read_style(*entry, state)) {
                styled = true;
                break;
            }
        }
    }
    if (!styled) {
        return std::nullopt;
    }
    if (state.brush) {
        context.notices->push_back("Layer '" + name + "': Affinity brush-textured stroke approximated as a solid stroke");
    }
    Layer layer(context.document->allocate_layer_id(), name, LayerKind::pixel);
    layer.metadata()["velmor.vector.shape"] = "1";
    mark_layer_vector_block_dirty(layer);
    // Both values are for the trace and must be taken before the content is moved into the layer.
    // From then on state.content refers to a moved-from object, so just the plain values in the
    // state are still used.
    const bool stroke_on = content.stroke.enabled;
    const int fill_kind = static_cast<int>(content.fill.kind);
    layer.set_vector_shape(std::move(content));
    apply_common(context, node, layer, name);
    // Multiplied in after apply_common, so the colour's alpha adds to the fill opacity the layer
    // then has: 0.5 and an alpha of 0.5 give 0.25.
    if (state.fill_opacity < 1) {
        layer.set_fill_opacity(layer.fill_opacity() * state.fill_opacity);
    }
    apply_mask_children(context, node, layer, name);
    update_vector_shape_raster(layer, Rect{0, 0, context.document->width(), context.document->height()}, nullptr);
    // The rendered plane counts against the read like a decoded bitmap.
    (void)reserve_bytes(context, std::uint64_t(layer.pixels().width()) * std::uint64_t(layer.pixels().height()) * 4);
    if (trace_enabled()) {
        trace("[af] vector '%s': baked %dx%d at %d,%d fill=%d stroke=%d\n", name.c_str(), layer.pixels().width(),
              layer.pixels().height(), layer.bounds().x, layer.bounds().y, fill_kind, stroke_on ? 1 : 0);
    }
    return layer;
}

}  // namespace

// Walks the fields of "Data" in order, where a bool states whether the curve after it is closed
// and each curve array becomes one subpath. Coordinates stay untransformed; callers apply the
// matrix.
std::optional<VectorPath> vector_path_from_node(const AfClass& node) {
    const AfClassPtr source = curve_source(node);
    const AfClassPtr data = source ? source->child_class(tag("Data")) : nullptr;
    if (!data || data->fields.empty()) {
        return std::nullopt;
    }
    VectorPath path;
    // Applies to the next usable curve array and then falls back to true, so a curve with no flag
    // before it is closed.
    bool closed = true;
    for (const AfField& field : data->fields) {
        if (const auto* flag = std::get_if<bool>(&field.value)) {
            closed = *flag;
            continue;
        }
        const auto* curve = std::get_if<AfCurveArray>(&field.value);
        // A record needs 18 bytes: two doubles, the kind byte at 16 and the flags byte at 17.
        // Longer records are accepted, their extra bytes stepped over.
        if (curve == nullptr || curve->element_size < 18) {
            continue;
        }
        PathSubpath subpath;
        std::optional<std::array<double, 2>> pending_in;
        const std::size_t step = curve->element_size;
        for (std::size_t offset = 0; offset + step <= curve->bytes.size(); offset += step) {
            const std::uint8_t* record = curve->bytes.data() + offset;
            const double x = read_f64(record);
            const double y = read_f64(record + 8);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                continue;
            }
            const std::uint8_t kind = record[16];
            const std::uint8_t flags = record[17];
            // A kind with either low bit set is an anchor; otherwise the flags name a handle. Bit
            // 1 belongs to the anchor before it, bit 2 to the anchor still to come. The sequence
            // anchor, out handle, in handle, anchor thus describes one cubic segment, and an
            // anchor without handles has both on itself.
            if ((kind & 3) != 0) {
                PathAnchor anchor;
                anchor.x = anchor.in_x = anchor.out_x = x;
                anchor.y = anchor.in_y = anchor.out_y = y;
                anchor.smooth = (kind & 2) != 0;
                if (pending_in) {
                    anchor.in_x = (*pending_in)[0];
                    anchor.in_y = (*pending_in)[1];
                    pending_in.reset();
                }
                subpath.anchors.push_back(anchor);
            } else if ((flags & 1) != 0) {
                if (!subpath.anchors.empty()) {
                    subpath.anchors.back().out_x = x;
                    subpath.anchors.back().out_y = y;
                }
            } else if ((flags & 2) != 0) {
                // Kept until the next anchor takes it. A second one before that replaces it, and
                // one after the last anchor is dropped.
                pending_in = std::array<double, 2>{x, y};
            }
        }
        std::vector<PathAnchor>& anchors = subpath.anchors;
        // A closed curve may repeat its start as the last anchor. That copy holds the incoming
        // handle of the closing segment, so the handle moves to the first anchor before the copy
        // goes; keeping it would add a segment of no length. Anchors (0,0), (10,0), (10,10), (0,0)
        // become three.
        if (closed && anchors.size() >= 2 && std::fabs(anchors.back().x - anchors.front().x) <= 0.0001 &&
            std::fabs(anchors.back().y - anchors.front().y) <= 0.0001) {
            anchors.front().in_x = anchors.back().in_x;
            anchors.front().in_y = anchors.back().in_y;
            anchors.pop_back();
        }
        // A single anchor has no segment to draw, including one left over when two coincident
        // anchors were merged above.
        if (anchors.size() >= 2) {
            subpath.closed = closed;
            subpath.operation = PathCombineOp::unite;
            subpath.shape_group = 0;
            path.subpaths.push_back(std::move(subpath));
        }
        // A curve dropped for too few anchors uses up its flag as well.
        closed = true;
    }
    if (path.subpaths.empty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<Layer> build_vector_layer(LayerBuildContext& context, const AfClass& node, const std::string& name) {
    std::optional<VectorPath> path = vector_path_from_node(node);
    if (trace_enabled()) {
        // Looks at the node's own "Crvs" alone, so the trace can show path=1 with crvs=0 when the
        // curve came from "crvs" or a linked object.
        const AfClassPtr curves = node.child_class(tag("Crvs"));
        trace("[af] vector '%s': path=%d subpaths=%zu crvs=%d data=%d\n", name.c_str(), path ? 1 : 0,
              path ? path->subpaths.size() : std::size_t{0}, curves ? 1 : 0,
              curves && curves->child_class(tag("Data")) ? 1 : 0);
    }
    if (!path) {
        return std::nullopt;
    }
    return build_vector_layer_from_path(context, node, name, std::move(*path));
}

// On failure the caller gets an empty result and a reason: parametric_shape_path is handed the
// string for a missing outline, and a missing style is worded here.
std::optional<Layer> build_shape_layer(LayerBuildContext& context, const AfClass& node, const std::string& name,
                                       std::string& reason) {
    std::optional<VectorPath> path = parametric_shape_path(node, reason);
    if (trace_enabled()) {
        const AfClassPtr shape = node.child_class(tag("Shpe"));
        trace("[af] shape '%s': kind=%08x path=%d why=%s\n", name.c_str(), shape ? shape->tag : 0u, path ? 1 : 0,
              reason.c_str());
    }
    if (!path) {
        return std::nullopt;
    }
    std::optional<Layer> layer = build_vector_layer_from_path(context, node, name, std::move(*path));
    if (!layer) {
        reason = "has no visible fill or stroke";
    }
    return layer;
}

// Collects the outlines of a mask subtree, depth first, into one path. Every node that yields an
// outline raises added, and dead ends raise skipped. Hidden nodes are left out with their children
// and count as neither.
void append_vector_mask_paths(const AfClass& node, const Matrix& parent, int depth, VectorPath& out, int& next_group,
                              int& added, int& skipped) {
    // Classes are shared pointers and can be reached by more than one way, so the limit also ends
    // a chain that leads back to itself.
    if (depth > 16) {
        ++skipped;
        return;
    }
    if (!node.bool_field(tag("Visi"), true)) {
        return;
    }
    // Each level adds its own transform to its parent's. A node without a six-element "Xfrm" uses
    // the parent's unchanged.
    Matrix t = parent;
    const Matrix xfrm = node.vec_field(tag("Xfrm"));
    if (xfrm.size() == 6) {
        t = compose_transforms(parent, xfrm);
    }
    std::optional<VectorPath> path = vector_path_from_node(node);
    if (!path && node.tag == tag("ShpN")) {
        std::string ignored;
        path = parametric_shape_path(node, ignored);
    }
    if (path) {
        if (t.size() == 6) {
            transform_vector_path(*path, path_matrix(t));
        }
        for (PathSubpath& subpath : path->subpaths) {
            // Subpaths of one node share a group and the next node gets a new one: from 0, nodes
            // with two subpaths and one give groups 0, 0, 1.
            subpath.shape_group = next_group;
            subpath.operation = PathCombineOp::unite;
            out.subpaths.push_back(std::move(subpath));
        }
        ++next_group;
        ++added;
        // A node with an outline of its own ends the descent; its children are not looked at.
        return;
    }
    const std::vector<AfClassPtr>* children = class_list(node, tag("Chld"));
    if (children == nullptr || children->empty()) {
        ++skipped;
        return;
    }
    for (const AfClassPtr& child : *children) {
        if (child) {
            append_vector_mask_paths(*child, t, depth + 1, out, next_group, added, skipped);
        }
    }
}

// Unlike the mask walk, this takes one node, places it with node_xfrm and puts its subpaths in a
// single group. The reason why a parametric shape failed is discarded.
std::optional<VectorPath> crop_outline_path(const LayerBuildContext& context, const AfClass& node) {
    std::optional<VectorPath> path = vector_path_from_node(node);
    if (!path && node.tag == tag("ShpN")) {
        std::string ignored;
        path = parametric_shape_path(node, ignored);
    }
    if (!path || path->subpaths.empty()) {
        return std::nullopt;
    }
    const Matrix m = node_xfrm(context, node);
    if (m.size() == 6) {
        transform_vector_path(*path, path_matrix(m));
    }
    for (PathSubpath& subpath : path->subpaths) {
        subpath.operation = PathCombineOp::unite;
        subpath.shape_group = 0;
    }
    return path;
}

}  // namespace velmor::af::detail

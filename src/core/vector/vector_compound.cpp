/*
 * Converts shape layers into groups of simpler layers and folds such groups back. Expansion covers
 * shapes with several appearance parts, stroked shapes with open subpaths, and shapes under a
 * vector mask; it works on a copy of the document. Folding changes the document in place and
 * recognizes its groups by marks kept in metadata or in tagged blocks. A marked group whose
 * settings or children a fold could not carry over stays a group. Compound and open-path groups
 * fold before clip groups, because a clip group dissolves only once its unclipped children are
 * shape layers.
 */
#include "core/vector/vector_compound.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/color/blend_if.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/layer_tree.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_mask_raster.h"

namespace velmor {

namespace {

constexpr const std::array<std::uint8_t, 8>& kCompoundPayload = kCompoundVectorMarkPayload;
constexpr std::string_view kOpenPathStrokesKey = "velmor.psd.openPathStrokes";
constexpr std::string_view kClippedShapesKey = "velmor.psd.clippedShapes";
constexpr std::string_view kShapeKey = "velmor.vector.shape";
// The three lowest lock bits; higher bits do not make a layer count as locked here.
constexpr std::uint32_t kLowLocks = 7;

bool is_group(const Layer& layer) noexcept { return layer.kind() == LayerKind::group; }
bool unlocked(const Layer& layer) noexcept { return (layer.lock_flags() & kLowLocks) == 0; }
bool identity_blend_if(const std::vector<std::uint8_t>& payload) noexcept {
    return !blend_if_payload_has_non_identity_or_unsupported(payload);
}
// A restriction flagged as unsupported counts as a restriction even when the stored value is 0.
bool channels_unrestricted(const Layer& layer) noexcept {
    return layer.restricted_channels() == 0 && layer.channel_restriction_supported();
}

// A pixel-kind layer with vector content; the marker is not looked at.
bool shape_carrying(const Layer& layer) noexcept {
    return layer.kind() == LayerKind::pixel && layer.vector_shape() != nullptr;
}

bool plain_vector_group_child(const Layer& layer) {
    // Asks for the neutral value of settings that restored_open_path_strokes has no place for. It
    // takes over a child's vector content alone, so a child at opacity 0.5, say, would come back
    // fully opaque.
    return layer.visible() && layer.opacity() == 1.0f && layer.fill_opacity() == 1.0f && !layer.clipped() &&
           unlocked(layer) && !layer.mask() && layer.vector_mask() == nullptr && layer.layer_style().empty() &&
           layer.smart_filter_stack() == nullptr && layer.blend_mode() == BlendMode::normal &&
           channels_unrestricted(layer) && identity_blend_if(layer.raw_psd_blending_ranges());
}

void set_metadata(Layer& layer, std::string_view key, std::string_view value) {
    layer.metadata().insert_or_assign(std::string(key), std::string(value));
}

// Every layer-level property apart from kind, id, name, pixels, children,
// vector content, smart filters and artboard.
void copy_properties(const Layer& from, Layer& to) {
    to.set_visible(from.visible());
    to.set_clipped(from.clipped());
    to.set_opacity(from.opacity());
    to.set_fill_opacity(from.fill_opacity());
    to.set_blend_mode(from.blend_mode());
    to.set_lock_flags(from.lock_flags());
    to.set_color_label(from.color_label());
    to.set_link_group(from.link_group());
    to.set_bounds(from.bounds());
    to.set_blend_if_payload(from.raw_psd_blending_ranges(), from.blend_if_rgb_compatible());
    // The unsupported state is separate from the channel value and has to be copied as such, or
    // the target would look unrestricted to channels_unrestricted.
    if (from.channel_restriction_supported()) {
        to.set_restricted_channels(from.restricted_channels());
    } else {
        to.set_channel_restriction_unsupported();
    }
    to.metadata() = from.metadata();
    to.unknown_psd_blocks() = from.unknown_psd_blocks();
    to.layer_style() = from.layer_style();
    // Missing masks are not cleared in the target, so `to` should be a newly made layer, as it is
    // for both callers.
    if (from.mask()) {
        to.mask() = from.mask();
    }
    if (from.vector_mask() != nullptr) {
        to.set_vector_mask(*from.vector_mask());
    }
}

// A group standing for `source`: its id, name and settings, its vector data
// stripped and its vector mask put back, fill opacity 1.
Layer standing_group(const Layer& source, CompoundVectorGroupKind kind) {
    Layer group(source.id(), source.name(), LayerKind::group);
    copy_properties(source, group);
    // Has to follow the copy, which brings along the source's metadata and blocks.
    strip_layer_vector_data(group);
    if (source.vector_mask() != nullptr) {
        group.set_vector_mask(*source.vector_mask());
    }
    // Set after the copy as well: the marks live in the metadata and block lists that
    // copy_properties replaces as a whole.
    set_compound_vector_group_kind(group, kind);
    // Callers express a fill opacity other than 1 through wrap_in_fill_opacity_group. Keeping it
    // here too would count it twice.
    group.set_fill_opacity(1.0f);
    return group;
}

// Moves the group's children into a new `fill_opacity` group that becomes
// its only child.
void wrap_in_fill_opacity_group(Layer& outer, std::uint64_t id, float fill_opacity) {
    Layer wrapper(id, outer.name(), LayerKind::group);
    // The fill opacity becomes the ordinary opacity of the inner group, while the outer group
    // keeps its own opacity and layer style. collapsed_group reads the value back from there.
    wrapper.set_opacity(fill_opacity);
    set_compound_vector_group_kind(wrapper, CompoundVectorGroupKind::fill_opacity);
    std::vector<Layer>& children = outer.children();
    for (Layer& child : children) {
        wrapper.add_child(std::move(child));
    }
    // The loop leaves moved-from layers behind. They must go before the wrapper is added, since
    // the fold recognizes the wrapper only as a sole child.
    children.clear();
    outer.add_child(std::move(wrapper));
}

Rect canvas_of(const Document& document) noexcept { return Rect::from_size(document.width(), document.height()); }

// A shape layer holding `content`, named and placed as `source`.
Layer shape_layer_like(const Layer& source, std::uint64_t id, VectorShapeContent content) {
    Layer layer(id, source.name(), PixelBuffer());
    layer.set_bounds(source.bounds());
    // Taken from the source, so that the layers split from one shape share a single reference
    // point.
    const std::array<double, 2> reference = layer_effects_reference_point(source);
    set_layer_effects_reference_point(layer, reference[0], reference[1]);
    set_metadata(layer, kShapeKey, "1");
    layer.set_vector_shape(std::move(content));
    mark_layer_vector_block_dirty(layer);
    return layer;
}

// Depth first, a layer before its children, stopping at the first hit.
template <typename Test>
bool any_layer(const std::vector<Layer>& layers, const Test& test) {
    for (const Layer& layer : layers) {
        if (test(layer) || any_layer(layer.children(), test)) {
            return true;
        }
    }
    return false;
}

// Replaces the ids below `group` but not its own, which is the id of the layer it stands for. The
// parts arrive from expand_compound_vector_layer with the placeholder id 0.
void give_fresh_ids(Document& document, Layer& group, bool rasterize) {
    for (Layer& child : group.children()) {
        child = child.clone_with_id(document.allocate_layer_id());
        // Descends into the clone that has just taken the child's place, so the new ids end up in
        // the document.
        if (is_group(child)) {
            give_fresh_ids(document, child, rasterize);
        } else if (rasterize) {
            update_vector_shape_raster(child, canvas_of(document), &document.metadata().pattern_store);
        }
    }
}

void expand_compound_list(Document& document, std::vector<Layer>& layers, bool rasterize) {
    for (Layer& layer : layers) {
        if (layer_is_compound_vector(layer)) {
            // The finished group is not searched again, as its parts have one appearance each.
            // Other groups are searched in the next branch.
            layer = expand_compound_vector_layer(layer);
            give_fresh_ids(document, layer, rasterize);
        } else if (is_group(layer)) {
            expand_compound_list(document, layer.children(), rasterize);
        }
    }
}

// Open-path strokes --------------------------------------------------------

bool needs_open_path_strokes(const Layer& layer) {
    // Selects shapes with at least two subpaths, one of them open, under a visible solid stroke
    // centred on the path. A shape with one subpath has nothing to split, and one with several
    // parts belongs to the compound expansion.
    if (!layer_is_vector_shape(layer) || !vector_lock_reason(layer).empty()) {
        return false;
    }
    const VectorShapeContent& c = *layer.vector_shape();
    if (!c.parts.empty() || c.path_disabled) {
        return false;
    }
    const VectorStroke& s = c.stroke;
    // Written as a negation so that a width that is not a number is rejected too.
    if (!s.enabled || !(s.width > 0.0) || s.paint.kind != VectorFillKind::solid ||
        s.alignment != VectorStrokeAlignment::center) {
        return false;
    }
    return c.path.subpaths.size() >= 2 &&
           std::any_of(c.path.subpaths.begin(), c.path.subpaths.end(), [](const PathSubpath& p) { return !p.closed; });
}

Layer open_path_strokes_group(Document& document, const Layer& source) {
    // Refers into the source layer, which the caller overwrites with the returned group only after
    // this function has finished.
    const VectorShapeContent& c = *source.vector_shape();
    const Rect canvas = canvas_of(document);
    const PatternStore* store = &document.metadata().pattern_store;
    const auto rendered = [&](VectorShapeContent content) {
        Layer layer = shape_layer_like(source, document.allocate_layer_id(), std::move(content));
        update_vector_shape_raster(layer, canvas, store);
        return layer;
    };

    Layer outer = standing_group(source, CompoundVectorGroupKind::open_path_strokes);
    // The fill layer is also needed when nothing is filled but the path is inverted or has live
    // shapes, because the stroke layers cannot carry those. Its stroke is switched off but keeps
    // `fill_enabled`, from which the fold learns whether the shape was filled.
    if (c.stroke.fill_enabled || c.path_inverted || !c.live_shapes.empty()) {
        VectorShapeContent fill = c;
        fill.stroke.enabled = false;
        outer.add_child(rendered(std::move(fill)));
    }
    Layer stroke_group(document.allocate_layer_id(), source.name(), LayerKind::group);
    // Opacity and blend mode belong to the stroke as a whole. Set on the separate layers, two
    // strokes of opacity 0.5 would show 0.75 where they cross; set on one group around them, the
    // crossing stays at 0.5.
    const bool isolate = c.stroke.opacity != 1.0 || c.stroke.blend_mode != BlendMode::normal;
    if (isolate) {
        // Limited as the renderer limits it, so that an odd stored value cannot fail the save.
        const double opacity = c.stroke.opacity > 0.0 ? std::min(c.stroke.opacity, 1.0) : 0.0;
        stroke_group.set_opacity(static_cast<float>(opacity));
        stroke_group.set_blend_mode(c.stroke.blend_mode);
    }
    for (const PathSubpath& subpath : c.path.subpaths) {
        VectorShapeContent stroke;
        stroke.path.subpaths.push_back(subpath);
        // Not drawn, since `fill_enabled` is switched off below, but kept so that the fold can
        // recover the fill when there is no fill layer.
        stroke.fill = c.fill;
        stroke.stroke = c.stroke;
        stroke.stroke.fill_enabled = false;
        stroke.stroke.opacity = 1.0;
        stroke.stroke.blend_mode = BlendMode::normal;
        (isolate ? stroke_group : outer).add_child(rendered(std::move(stroke)));
    }
    if (isolate) {
        outer.add_child(std::move(stroke_group));
    }
    // Done last, because the wrapper takes in whatever children the outer group has by then.
    if (source.fill_opacity() != 1.0f) {
        wrap_in_fill_opacity_group(outer, document.allocate_layer_id(), source.fill_opacity());
    }
    return outer;
}

void expand_open_path_list(Document& document, std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        if (needs_open_path_strokes(layer)) {
            // The right side is complete before the assignment destroys the layer it was built
            // from. The new group is not searched; its stroke layers hold a single subpath and
            // would not qualify.
            layer = open_path_strokes_group(document, layer);
        } else if (is_group(layer)) {
            expand_open_path_list(document, layer.children());
        }
    }
}

// Clipped shapes -----------------------------------------------------------

bool clip_group_base(const Layer& layer) noexcept {
    // An unclipped shape with a vector mask starts a clip group. The mask may be disabled or
    // inverted, as it moves to the group with its settings.
    return shape_carrying(layer) && !layer.clipped() && layer.vector_mask() != nullptr;
}

bool needs_clip_bake(const Layer& layer) {
    const LayerVectorMask* mask = layer.vector_mask();
    // A clipped shape cannot start a clip group, so its vector mask turns into a pixel mask
    // instead. A layer that already has a pixel mask is left out, because baking would overwrite
    // it.
    return shape_carrying(layer) && mask != nullptr && layer.clipped() && !layer.mask() && !mask->disabled &&
           !mask->inverted;
}

void bake_vector_mask(Layer& layer, Rect canvas) {
    // The raster has to be brought up to date first, as the pixels are copied from it below.
    update_vector_mask_raster(layer, canvas);
    const LayerVectorMask& vector_mask = *layer.vector_mask();
    LayerMask mask;
    if (!vector_mask.raster_bounds.empty() && vector_mask.raster.format() == PixelFormat::gray8()) {
        mask.bounds = vector_mask.raster_bounds;
        mask.pixels = vector_mask.raster;
    } else {
        // With no usable raster, a one-pixel mask at the canvas corner still gives the layer a
        // mask, and the default colour 0 applies outside that pixel. Without a mask the whole
        // layer would show.
        mask.bounds = Rect{canvas.x, canvas.y, 1, 1};
        mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
    }
    mask.density = vector_mask.density;
    mask.default_color = 0;
    mask.disabled = false;
    mask.feather = 0.0;
    layer.set_mask(std::move(mask));
    // Last, because `vector_mask` is a reference to what is cleared here.
    layer.clear_vector_mask();
}

bool same_vector_mask(const LayerVectorMask& a, const LayerVectorMask& b) {
    // Compares the settings and the path but not the cached raster, so a mask whose raster is not
    // yet built can still match.
    return a.disabled == b.disabled && a.inverted == b.inverted && a.unlinked == b.unlinked &&
           a.density == b.density && a.feather == b.feather && a.path == b.path;
}

// A run of neighbouring layers, from `first` up to but not including `last`. A run that is not
// grouped holds exactly one layer.
struct Span {
    std::size_t first = 0;
    std::size_t last = 0;  // one past the span's last layer
    bool grouped = false;
};

// Cuts the list into consecutive runs that cover every layer once and in order. A base followed by
// clipped layers takes them all; otherwise it joins following bases with an equal mask.
std::vector<Span> clip_spans(const std::vector<Layer>& layers) {
    std::vector<Span> spans;
    const std::size_t n = layers.size();
    std::size_t i = 0;
    while (i < n) {
        if (!clip_group_base(layers[i])) {
            spans.push_back({i, i + 1, false});
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (end < n && layers[end].clipped()) {
            while (end < n && layers[end].clipped()) {
                ++end;
            }
        } else {
            const LayerVectorMask& mask = *layers[i].vector_mask();
            // A neighbour that has clipped layers of its own must begin its own group. With bases
            // A, B and C under one mask and D clipped to C, the runs are A–B and C–D.
            while (end < n && clip_group_base(layers[end]) && !(end + 1 < n && layers[end + 1].clipped()) &&
                   same_vector_mask(*layers[end].vector_mask(), mask)) {
                ++end;
            }
        }
        spans.push_back({i, end, true});
        i = end;
    }
    return spans;
}

void expand_clipped_list(Document& document, std::vector<Layer>& layers, Rect canvas) {
    // Subgroups and clipped shapes are dealt with first, while the list still has its old
    // positions.
    for (Layer& layer : layers) {
        if (is_group(layer)) {
            expand_clipped_list(document, layer.children(), canvas);
        } else if (needs_clip_bake(layer)) {
            bake_vector_mask(layer, canvas);
        }
    }
    // Leaves a list without a base as it is instead of rebuilding it.
    if (std::none_of(layers.begin(), layers.end(), clip_group_base)) {
        return;
    }
    std::vector<Layer> rebuilt;
    // The runs are worked out in full before the first layer is moved, since the tests read
    // neighbouring layers.
    for (const Span& span : clip_spans(layers)) {
        if (!span.grouped) {
            rebuilt.push_back(std::move(layers[span.first]));
            continue;
        }
        Layer group(document.allocate_layer_id(), "Clip Group", LayerKind::group);
        group.set_blend_mode(BlendMode::pass_through);
        // Copied before the member loop below clears the mask on the first layer.
        group.set_vector_mask(*layers[span.first].vector_mask());
        set_compound_vector_group_kind(group, CompoundVectorGroupKind::clipped_shapes);
        // Tells the two sorts of grouped run apart, and must be read before the members are moved
        // out.
        const bool clipping_base = span.first + 1 < layers.size() && layers[span.first + 1].clipped();
        for (std::size_t k = span.first; k < span.last; ++k) {
            Layer& member = layers[k];
            // In a run of equal masks the group's mask replaces those of all members. Over a
            // clipping base just the base gives up its mask, because a clipped layer may still
            // have a different one of its own.
            if (k == span.first || !clipping_base) {
                member.clear_vector_mask();
            }
            group.add_child(std::move(member));
        }
        rebuilt.push_back(std::move(group));
    }
    layers = std::move(rebuilt);
}

// Collapsing ---------------------------------------------------------------

bool fill_opacity_group_passes(const Layer& group) {
    // Opacity is not tested, because collapsed_group turns it back into the shape's fill opacity.
    return unlocked(group) && !group.mask() && group.vector_mask() == nullptr && group.layer_style().empty() &&
           group.blend_mode() == BlendMode::normal && group.visible() && !group.clipped() &&
           channels_unrestricted(group) && identity_blend_if(group.raw_psd_blending_ranges());
}

bool compound_member_passes(const Layer& layer) {
    // Opacity and fill opacity may have other values here, as combine_vector_appearances
    // multiplies them into the parts. Refusing compound members also keeps that function from
    // throwing over an opacity boundary.
    return layer_is_vector_shape(layer) && !layer_is_compound_vector(layer) && layer.visible() && unlocked(layer) &&
           !layer.clipped() && !layer.mask() && layer.vector_mask() == nullptr && layer.layer_style().empty() &&
           layer.smart_filter_stack() == nullptr && layer.blend_mode() == BlendMode::normal &&
           vector_lock_reason(layer).empty() && channels_unrestricted(layer) &&
           identity_blend_if(layer.raw_psd_blending_ranges());
}

bool stroke_group_passes(const Layer& group) {
    // Opacity and blend mode are left out of the test, since the fold hands them back to the
    // stroke.
    return group.visible() && !group.clipped() && group.fill_opacity() == 1.0f && unlocked(group) && !group.mask() &&
           group.vector_mask() == nullptr && group.layer_style().empty() && group.smart_filter_stack() == nullptr &&
           channels_unrestricted(group) && identity_blend_if(group.raw_psd_blending_ranges()) &&
           identity_blend_if(group.raw_psd_group_boundary_blending_ranges());
}

bool same_subpath_geometry(const PathSubpath& a, const PathSubpath& b) {
    // The shape group number is not compared, so two subpaths match on their anchors and closed
    // state alone.
    return a.closed == b.closed && a.anchors == b.anchors;
}

// Undoes open_path_strokes_group: an optional fill layer comes first, followed by the strokes,
// either loose or inside one group. The first member that does not fit ends the attempt with
// nothing, and the caller then keeps the group.
std::optional<VectorShapeContent> restored_open_path_strokes(const std::vector<Layer>& members) {
    if (members.empty()) {
        return std::nullopt;
    }
    const Layer* fill_layer = nullptr;
    const VectorShapeContent* first = members.front().vector_shape();
    // A first member whose stroke is off is taken for the fill layer; otherwise the strokes start
    // at once.
    if (first != nullptr && !first->stroke.enabled) {
        fill_layer = &members.front();
        if (!plain_vector_group_child(*fill_layer) || !layer_is_vector_shape(*fill_layer) ||
            layer_is_compound_vector(*fill_layer) || first->path.subpaths.size() < 2) {
            return std::nullopt;
        }
    }
    const std::size_t stroke_start = fill_layer != nullptr ? 1 : 0;
    const Layer* stroke_group = nullptr;
    std::vector<const Layer*> strokes;
    // A single group after the optional fill layer is the one that holds the strokes' shared
    // opacity and blend mode.
    if (members.size() - stroke_start == 1 && is_group(members[stroke_start])) {
        stroke_group = &members[stroke_start];
        if (!stroke_group_passes(*stroke_group)) {
            return std::nullopt;
        }
        for (const Layer& child : stroke_group->children()) {
            strokes.push_back(&child);
        }
    } else {
        for (std::size_t i = stroke_start; i < members.size(); ++i) {
            strokes.push_back(&members[i]);
        }
    }
    // The strokes must pair one to one with the fill layer's subpaths: three subpaths need exactly
    // three stroke layers.
    if (strokes.size() < 2 || (fill_layer != nullptr && strokes.size() != first->path.subpaths.size())) {
        return std::nullopt;
    }

    // With a fill layer the path, live shapes and inversion come from it and the strokes merely
    // have to match. Without one the path is put together from the strokes in their order.
    VectorShapeContent result = fill_layer != nullptr ? *first : VectorShapeContent{};
    const VectorStroke* common = nullptr;
    for (std::size_t k = 0; k < strokes.size(); ++k) {
        const Layer& layer = *strokes[k];
        if (!plain_vector_group_child(layer) || !layer_is_vector_shape(layer) || layer_is_compound_vector(layer) ||
            !vector_lock_reason(layer).empty()) {
            return std::nullopt;
        }
        const VectorShapeContent& c = *layer.vector_shape();
        const VectorStroke& s = c.stroke;
        // Accepts the form that open_path_strokes_group writes. A stroke with its own opacity or
        // blend mode, for instance, could not be merged into one shared stroke.
        if (c.path.subpaths.size() != 1 || c.path_disabled || c.path_inverted || !s.enabled || s.fill_enabled ||
            s.opacity != 1.0 || s.blend_mode != BlendMode::normal || s.paint.kind != VectorFillKind::solid ||
            s.alignment != VectorStrokeAlignment::center) {
            return std::nullopt;
        }
        if (fill_layer != nullptr) {
            if (!same_subpath_geometry(c.path.subpaths.front(), result.path.subpaths[k])) {
                return std::nullopt;
            }
        } else {
            // Expansion writes a fill layer whenever there are live shapes, so one found here
            // without a fill layer has no place to go. Differing fills cannot be merged either.
            if (!c.live_shapes.empty() || !(c.fill == strokes.front()->vector_shape()->fill)) {
                return std::nullopt;
            }
            result.path.subpaths.push_back(c.path.subpaths.front());
        }
        // Comparing each stroke with the one before is enough, as equality carries along the
        // chain.
        if (common != nullptr && !(s == *common)) {
            return std::nullopt;
        }
        common = &s;
    }
    if (fill_layer == nullptr) {
        result.fill = strokes.front()->vector_shape()->fill;
    }
    const bool fill_enabled = fill_layer != nullptr && first->stroke.fill_enabled;
    // `common` is set by now, because fewer than two strokes were turned away above.
    result.stroke = *common;
    // The group's opacity goes back to the stroke, so 0.5 on the group gives a stroke opacity of
    // 0.5. Loose strokes give 1 and normal blending.
    result.stroke.opacity = stroke_group != nullptr ? static_cast<double>(stroke_group->opacity()) : 1.0;
    result.stroke.blend_mode = stroke_group != nullptr ? stroke_group->blend_mode() : BlendMode::normal;
    result.stroke.fill_enabled = fill_enabled;
    return result;
}

// Clip groups are not included, since collapse_clip_list handles them later, nor are fill-opacity
// groups, which fold along with their parent.
bool marked_for_folding(const Layer& layer) {
    const CompoundVectorGroupKind kind = compound_vector_group_kind(layer);
    return kind == CompoundVectorGroupKind::compound_layer || kind == CompoundVectorGroupKind::open_path_strokes;
}

// The shape layer a marked group folds into, or none when it stays a group.
std::optional<Layer> collapsed_group(const Layer& group, Rect canvas, const PatternStore* store) {
    // Checks run before anything is built, and the group itself is never changed, so a refusal
    // costs nothing and leaves it intact.
    const CompoundVectorGroupKind kind = compound_vector_group_kind(group);
    if ((kind != CompoundVectorGroupKind::compound_layer && kind != CompoundVectorGroupKind::open_path_strokes) ||
        group.children().empty() || !identity_blend_if(group.raw_psd_group_boundary_blending_ranges())) {
        return std::nullopt;
    }
    float fill_opacity = 1.0f;
    const std::vector<Layer>* members = &group.children();
    if (group.children().size() == 1 && is_group(group.children().front())) {
        const Layer& inner = group.children().front();
        if (compound_vector_group_kind(inner) == CompoundVectorGroupKind::fill_opacity) {
            if (!fill_opacity_group_passes(inner)) {
                return std::nullopt;
            }
            // Looks through the wrapper: its opacity becomes the fill opacity and its children
            // become the members to fold.
            fill_opacity = inner.opacity();
            members = &inner.children();
        } else if (kind == CompoundVectorGroupKind::compound_layer) {
            // A compound group has no use for a subgroup as its sole member. An open-path group
            // may hold just its stroke group, so that case goes on.
            return std::nullopt;
        }
    }

    std::optional<VectorShapeContent> content;
    if (kind == CompoundVectorGroupKind::compound_layer) {
        if (!std::all_of(members->begin(), members->end(), compound_member_passes)) {
            return std::nullopt;
        }
        std::vector<const Layer*> pointers;
        for (const Layer& member : *members) {
            pointers.push_back(&member);
        }
        content = combine_vector_appearances(pointers);
    } else {
        content = restored_open_path_strokes(*members);
    }
    if (!content) {
        return std::nullopt;
    }

    // Keeps the group's id, so references to the group by id, including the active layer, now find
    // the shape.
    Layer shape(group.id(), group.name(), LayerKind::pixel);
    copy_properties(group, shape);
    shape.metadata().erase(std::string(kOpenPathStrokesKey));
    shape.set_fill_opacity(fill_opacity);
    // The copied blocks still include the compound mark and the section dividers, which describe a
    // group and do not belong on a pixel layer.
    std::erase_if(shape.unknown_psd_blocks(), [](const UnknownPsdBlock& block) {
        return block.key == "vvcl" || block.key == "lsct" || block.key == "lsdk";
    });
    set_metadata(shape, kShapeKey, "1");
    shape.set_vector_shape(std::move(*content));
    mark_layer_vector_block_dirty(shape);
    // Last, because the raster is made from the content set above.
    update_vector_shape_raster(shape, canvas, store);
    return shape;
}

void collapse_compound_list(std::vector<Layer>& layers, Rect canvas, const PatternStore* store,
                            std::optional<std::uint64_t>& activate, std::optional<std::uint64_t> active) {
    for (Layer& layer : layers) {
        if (!is_group(layer)) {
            continue;
        }
        // Children are reached for change only when a marked group lies below,
        // so that groups which stay keep their revisions.
        if (any_layer(std::as_const(layer).children(), marked_for_folding)) {
            collapse_compound_list(layer.children(), canvas, store, activate, active);
        }
        if (std::optional<Layer> shape = collapsed_group(layer, canvas, store)) {
            // An inner fold may already have taken the active layer's place.
            const std::optional<std::uint64_t> current = activate ? activate : active;
            // Has to be asked before the group is replaced, while its children still exist. If
            // layer 7 is active in group 5 inside group 3, folding 5 sets `activate` to 5, and
            // folding 3 then finds 5 below it and sets 3.
            if (current && layer_contains_descendant(layer, *current)) {
                activate = layer.id();
            }
            layer = std::move(*shape);
        }
    }
}

bool clip_group_folds(const Layer& group) {
    // Dissolving the group hands on its vector mask and nothing else, so its other tested settings
    // must be neutral. The first child must not be clipped, or it would end up clipped to whatever
    // layer lies before the group.
    if (compound_vector_group_kind(group) != CompoundVectorGroupKind::clipped_shapes ||
        group.vector_mask() == nullptr || group.children().empty() || group.blend_mode() != BlendMode::pass_through ||
        group.opacity() != 1.0f || group.fill_opacity() != 1.0f || !group.visible() || group.clipped() ||
        group.mask() || !group.layer_style().empty() || group.artboard() || !unlocked(group) ||
        !channels_unrestricted(group) || !identity_blend_if(group.raw_psd_blending_ranges()) ||
        !identity_blend_if(group.raw_psd_group_boundary_blending_ranges()) || group.children().front().clipped()) {
        return false;
    }
    return std::all_of(group.children().begin(), group.children().end(), [](const Layer& child) {
        // An unclipped child with a vector mask of its own would lose it when the group's mask is
        // handed over, so such a child stops the fold.
        return child.clipped() || (shape_carrying(child) && child.vector_mask() == nullptr);
    });
}

void collapse_clip_list(std::vector<Layer>& layers, std::optional<std::uint64_t>& activate,
                        std::optional<std::uint64_t> active) {
    for (Layer& layer : layers) {
        // Nested clip groups are dissolved first, and lists with none below are not opened for
        // change.
        if (is_group(layer) && any_layer(std::as_const(layer).children(), clip_group_folds)) {
            collapse_clip_list(layer.children(), activate, active);
        }
    }
    if (std::none_of(layers.begin(), layers.end(), clip_group_folds)) {
        return;
    }
    std::vector<Layer> rebuilt;
    for (Layer& layer : layers) {
        if (!clip_group_folds(layer)) {
            rebuilt.push_back(std::move(layer));
            continue;
        }
        const LayerVectorMask mask = *layer.vector_mask();
        // Matters only when the group itself is active, as its id disappears; its first child then
        // takes over. Children keep their ids, so an active child needs no change.
        if (active && *active == layer.id()) {
            activate = layer.children().front().id();
        }
        for (Layer& child : layer.children()) {
            // The reverse of the clearing in expand_clipped_list: unclipped shapes receive a copy
            // of the mask, while clipped ones keep what they have.
            if (!child.clipped()) {
                child.set_vector_mask(mask);
            }
            rebuilt.push_back(std::move(child));
        }
    }
    layers = std::move(rebuilt);
}

}  // namespace

// Metadata marks are checked before blocks and win over them. Layers other than groups report no
// kind, whatever marks they carry.
CompoundVectorGroupKind compound_vector_group_kind(const Layer& layer) {
    if (!is_group(layer)) {
        return CompoundVectorGroupKind::none;
    }
    const std::map<std::string, std::string>& metadata = layer.metadata();
    if (metadata.contains(std::string(kOpenPathStrokesKey))) {
        return CompoundVectorGroupKind::open_path_strokes;
    }
    if (metadata.contains(std::string(kClippedShapesKey))) {
        return CompoundVectorGroupKind::clipped_shapes;
    }
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        // The key alone is not enough; the payload must equal the mark exactly, in length as well
        // as content.
        if (!std::equal(block.payload.begin(), block.payload.end(), kCompoundPayload.begin(), kCompoundPayload.end())) {
            continue;
        }
        if (block.key == "vvcl") {
            return CompoundVectorGroupKind::compound_layer;
        }
        if (block.key == "vvfi") {
            return CompoundVectorGroupKind::fill_opacity;
        }
    }
    return CompoundVectorGroupKind::none;
}

void set_compound_vector_group_kind(Layer& layer, CompoundVectorGroupKind kind) {
    std::map<std::string, std::string>& metadata = layer.metadata();
    // Clears the marks of all kinds first, so a group carries at most one, and the kind `none`
    // amounts to removing the mark.
    metadata.erase(std::string(kOpenPathStrokesKey));
    metadata.erase(std::string(kClippedShapesKey));
    std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
    std::erase_if(blocks, [](const UnknownPsdBlock& block) { return block.key == "vvcl" || block.key == "vvfi"; });
    switch (kind) {
    case CompoundVectorGroupKind::open_path_strokes:
        set_metadata(layer, kOpenPathStrokesKey, "1");
        break;
    case CompoundVectorGroupKind::clipped_shapes:
        set_metadata(layer, kClippedShapesKey, "1");
        break;
    case CompoundVectorGroupKind::compound_layer:
    case CompoundVectorGroupKind::fill_opacity:
        blocks.push_back(UnknownPsdBlock{kind == CompoundVectorGroupKind::compound_layer ? "vvcl" : "vvfi",
                                         {kCompoundPayload.begin(), kCompoundPayload.end()}, false, UINT64_MAX});
        break;
    case CompoundVectorGroupKind::none:
        break;
    }
}

bool layer_is_compound_vector(const Layer& layer) {
    return layer_is_vector_shape(layer) && !layer.vector_shape()->parts.empty();
}

bool document_has_compound_vectors(const Document& document) {
    return any_layer(document.layers(), [](const Layer& layer) { return layer_is_compound_vector(layer); });
}

// Merges the layers into one content with a part for each appearance, in the order given. Subpath
// groups are renumbered so that layers do not collide: if two layers both use groups 0 and 1, the
// second one's become 2 and 3. Throws for a null or non-vector layer.
VectorShapeContent combine_vector_appearances(std::span<const Layer* const> layers) {
    VectorShapeContent result;
    std::int64_t next_group = 0;
    for (const Layer* layer : layers) {
        if (layer == nullptr || !layer_is_vector_shape(*layer)) {
            throw std::runtime_error("Expected an editable vector layer");
        }
        const VectorShapeContent& c = *layer->vector_shape();
        std::map<std::int32_t, std::int32_t> renumbered;
        for (const PathSubpath& subpath : c.path.subpaths) {
            // New numbers follow first appearance, not the old values: in a first layer, groups 5,
            // 2, 5 become 0, 1, 0.
            auto found = renumbered.find(subpath.shape_group);
            if (found == renumbered.end()) {
                // The counter has 64 bits, so it can be compared with the 32-bit limit without
                // overflowing itself.
                if (next_group >= std::numeric_limits<std::int32_t>::max()) {
                    throw std::runtime_error("Too many vector shape groups");
                }
                found = renumbered.emplace(subpath.shape_group, static_cast<std::int32_t>(next_group++)).first;
            }
            PathSubpath copy = subpath;
            copy.shape_group = found->second;
            result.path.subpaths.push_back(std::move(copy));
        }
        for (const LiveShapeParams& shape : c.live_shapes) {
            const auto found = renumbered.find(shape.group);
            // A live shape without a subpath in its group has nothing to attach to and is dropped,
            // as are custom shapes with an origin descriptor.
            if (found == renumbered.end() ||
                (shape.kind == LiveShapeKind::custom && !shape.origin_descriptor.empty())) {
                continue;
            }
            LiveShapeParams copy = shape;
            copy.group = found->second;
            result.live_shapes.push_back(std::move(copy));
        }
        std::vector<VectorShapePart> parts = c.parts;
        if (parts.empty()) {
            VectorShapePart whole;
            // Lists the old numbers on purpose: the loop further down translates the groups of
            // these parts and of existing parts alike.
            for (const auto& [old_group, unused] : renumbered) {
                whole.groups.push_back(old_group);
            }
            // Records that the layer had no path, which an empty group list alone would not tell
            // apart from a part that lost its groups.
            whole.whole_canvas = c.path.empty();
            whole.path_disabled = c.path_disabled;
            whole.path_inverted = c.path_inverted;
            whole.fill = c.fill;
            whole.stroke = c.stroke;
            whole.effects_reference_point = layer_effects_reference_point(*layer);
            parts.push_back(std::move(whole));
        } else if (layer->opacity() != 1.0f || layer->fill_opacity() != 1.0f) {
            // The opacity of a compound layer applies to its parts together. Multiplied into the
            // parts one by one, it would let overlapping parts show through each other.
            throw std::runtime_error("Cannot remove a vector opacity boundary");
        }
        for (VectorShapePart& part : parts) {
            std::vector<std::int32_t> groups;
            for (const std::int32_t group : part.groups) {
                if (const auto found = renumbered.find(group); found != renumbered.end()) {
                    groups.push_back(found->second);
                }
            }
            part.groups = std::move(groups);
            // For a layer that already had parts both factors are 1 after the test above, so its
            // part values stay unchanged.
            part.opacity *= layer->opacity();
            part.fill_opacity *= layer->fill_opacity();
            result.parts.push_back(std::move(part));
        }
    }
    if (!result.parts.empty()) {
        // The content's own fill and stroke repeat those of the first part. For an empty input
        // both keep their defaults.
        result.fill = result.parts.front().fill;
        result.stroke = result.parts.front().stroke;
    }
    return result;
}

Layer expand_compound_vector_layer(const Layer& layer) {
    // The layer must have vector content, which is dereferenced without a test. The group keeps
    // the layer's id, while the parts and the wrapper get id 0; expand_compound_list has
    // give_fresh_ids replace those.
    Layer group = standing_group(layer, CompoundVectorGroupKind::compound_layer);
    const VectorShapeContent& c = *layer.vector_shape();
    for (const VectorShapePart& part : c.parts) {
        Layer shape(0, layer.name(), LayerKind::pixel);
        shape.set_bounds(layer.bounds());
        shape.set_opacity(part.opacity);
        shape.set_fill_opacity(part.fill_opacity);
        set_layer_effects_reference_point(shape, part.effects_reference_point[0], part.effects_reference_point[1]);
        set_metadata(shape, kShapeKey, "1");
        // Picks this part's share out of the combined content, so the new layer has a single
        // appearance.
        shape.set_vector_shape(vector_shape_part_content(c, part));
        mark_layer_vector_block_dirty(shape);
        group.add_child(std::move(shape));
    }
    if (layer.fill_opacity() != 1.0f) {
        wrap_in_fill_opacity_group(group, 0, layer.fill_opacity());
    }
    return group;
}

Document expand_compound_vectors(const Document& document, bool rasterize) {
    // Groups are built in the copy, which also allocates the new ids, so the caller's document
    // stays unchanged.
    Document copy = document;
    expand_compound_list(copy, copy.layers(), rasterize);
    return copy;
}

void update_vector_part_appearance(VectorShapeContent& content, const VectorFill& previous_fill,
                                   const VectorStroke& previous_stroke) {
    // After an edit of the content's overall appearance, passes on just what differs from the
    // previous values. If the width goes from 2 to 5 on a shape with a red and a blue part, both
    // parts get width 5 and keep their colours.
    const VectorFill& fill = content.fill;
    const VectorStroke& s = content.stroke;
    const VectorStroke& p = previous_stroke;
    for (VectorShapePart& part : content.parts) {
        VectorStroke& t = part.stroke;
        // Stroke fields are carried one at a time, so a field added to VectorStroke needs its own
        // line below or its changes will not reach the parts.
        const auto carry = [](auto& target, const auto& now, const auto& before) {
            if (!(now == before)) {
                target = now;
            }
        };
        carry(part.fill, fill, previous_fill);
        carry(t.paint, s.paint, p.paint);
        carry(t.enabled, s.enabled, p.enabled);
        carry(t.fill_enabled, s.fill_enabled, p.fill_enabled);
        carry(t.width, s.width, p.width);
        carry(t.dash_offset, s.dash_offset, p.dash_offset);
        carry(t.miter_limit, s.miter_limit, p.miter_limit);
        carry(t.cap, s.cap, p.cap);
        carry(t.join, s.join, p.join);
        carry(t.alignment, s.alignment, p.alignment);
        carry(t.scale_lock, s.scale_lock, p.scale_lock);
        carry(t.adjust, s.adjust, p.adjust);
        carry(t.blend_mode, s.blend_mode, p.blend_mode);
        carry(t.opacity, s.opacity, p.opacity);
        carry(t.resolution, s.resolution, p.resolution);
        carry(t.dashes, s.dashes, p.dashes);
    }
}

void copy_vector_part_groups(VectorShapeContent& content, const std::map<std::int32_t, std::int32_t>& renumbered) {
    for (VectorShapePart& part : content.parts) {
        // The count is fixed before the list grows, so appended numbers are not looked up
        // themselves. Groups {1, 2} with the mapping 1 to 5 become {1, 2, 5}: the copy joins the
        // part and the source group stays in it.
        const std::size_t count = part.groups.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (const auto found = renumbered.find(part.groups[i]); found != renumbered.end()) {
                part.groups.push_back(found->second);
            }
        }
    }
}

bool document_has_open_path_strokes(const Document& document) {
    return any_layer(document.layers(), needs_open_path_strokes);
}

Document expand_open_path_strokes(const Document& document) {
    Document copy = document;
    expand_open_path_list(copy, copy.layers());
    return copy;
}

bool document_has_clipped_shapes(const Document& document) {
    // The same two tests that trigger changes in expand_clipped_list, so a false result means that
    // expansion would leave the layers as they are.
    return any_layer(document.layers(),
                     [](const Layer& layer) { return clip_group_base(layer) || needs_clip_bake(layer); });
}

Document expand_clipped_shapes(const Document& document) {
    Document copy = document;
    expand_clipped_list(copy, copy.layers(), canvas_of(copy));
    return copy;
}

void collapse_compound_vector_groups(Document& document) {
    const Rect canvas = canvas_of(document);
    const PatternStore* store = &document.metadata().pattern_store;
    std::optional<std::uint64_t> active = document.active_layer_id();
    // An active id that matches no layer is dropped, so it cannot steer the selection.
    if (active && document.find_layer(*active) == nullptr) {
        active.reset();
    }
    std::optional<std::uint64_t> activate;
    collapse_compound_list(document.layers(), canvas, store, activate, active);
    if (activate) {
        document.set_active_layer(*activate);
        // The second pass must start from the selection as the first one left it, and `activate`
        // is emptied so that it reports only the second pass's own change.
        active = activate;
        activate.reset();
    }
    collapse_clip_list(document.layers(), activate, active);
    if (activate) {
        document.set_active_layer(*activate);
    }
}

}  // namespace velmor

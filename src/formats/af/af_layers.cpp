/*
 * Turns parsed document nodes into editor layers, keeping position, opacity, blending, masks and
 * clipping where the model can hold them. build_layers walks a sibling list, picks a builder by
 * node tag and content, and the builders recurse through build_children, which puts the parent's
 * matrix in the shared LayerBuildContext for that subtree. The context also carries the byte
 * budget, the node and nesting counters, and the notices that tell the user what was approximated
 * or dropped. Content that cannot be built mostly becomes an empty placeholder, so the layer still
 * appears in the stack. Order in the output vector matters: clipped layers must directly follow
 * the layer they clip to, and erase layers are folded by index once their siblings exist.
 */
#include <cmath>
#include <stdexcept>

#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "formats/af/af_reader_p.h"
#include "formats/flatten.h"
#include "formats/psd/placed_layer_payload.h"

namespace velmor::af {

namespace detail {

namespace {

// Upper bound on nodes visited through one context, counted in build_layers. A class reached
// through several parents counts at each visit, so shared data cannot multiply without end.
constexpr int kMaxNodes = 20000;
// Upper bound on recursion depth, which protects the call stack when the node graph loops back on
// itself.
constexpr int kMaxNesting = 512;

// Compares exactly, so a matrix that is off by rounding counts as a real transform. An empty
// matrix is not an identity here either.
bool is_identity(const Matrix& m) {
    return m.size() == 6 && m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 1 && m[5] == 0;
}

// Matches on the low 16 bits alone, so a whole family of tags qualifies whatever its upper half
// holds, plus one tag outside that family. The same test splits the "AdCh" list between
// append_attached_adjustments and apply_mask_children, so a change here moves entries from one to
// the other.
bool is_adjustment_tag(std::uint32_t value) { return (value & 0xFFFF) == 0x5241 || value == tag("FlRN"); }

// The number for erase depends on the enum's version: 25 at version 0, 32 from version 6 on.
// apply_blend_rule repeats this condition, and the two must stay in step, or an erase layer would
// be reported as unsupported as well as folded.
bool is_erase(const AfClass& node) {
    const AfField* field = node.field(tag("Blnd"));
    const auto* mode = field != nullptr ? std::get_if<AfEnum>(&field->value) : nullptr;
    return mode != nullptr && ((mode->value == 25 && mode->version == 0) || (mode->value == 32 && mode->version >= 6));
}

float clamp01(double value) {
    // Written as a negated comparison so that NaN also ends up as 0 instead of passing through.
    if (!(value > 0)) {
        return 0.0f;
    }
    return value > 1 ? 1.0f : static_cast<float>(value);
}

// The blend rule; false when the mode stays normal (or as it was) with no direct match.
void apply_blend_rule(LayerBuildContext& context, const AfEnum& mode, Layer& layer, const std::string& name,
                      bool group) {
    // Tries an exact mapping first, then an approximation, then erase, and reports the mode as
    // unsupported only when all three fail. Exact matches are silent; approximations and failures
    // leave a notice.
    if (const std::optional<BlendMode> mapped = map_blend_mode(mode.value, mode.version)) {
        layer.set_blend_mode(*mapped);
        return;
    }
    if (const BlendApproximation* near = approximated_blend_mode(mode.value, mode.version)) {
        layer.set_blend_mode(near->mode);
        // Multiplies the opacity already on the layer, so callers must set opacity before they
        // apply the blend rule. A layer at 0.8 with a factor of 0.5 ends at 0.4.
        layer.set_opacity(layer.opacity() * near->factor);
        context.notices->push_back("Layer '" + name + "': Affinity blend mode '" + near->affinity_name +
                                   "' approximated as " + near->velmor_name);
        return;
    }
    // Erase is no failure, so it adds no notice: build_layers has recorded the layer and hands it
    // to fold_erase_layers. A group still leaves pass-through, because it starts in that mode and
    // would otherwise keep it.
    if ((mode.value == 25 && mode.version == 0) || (mode.value == 32 && mode.version >= 6)) {
        if (group) {
            layer.set_blend_mode(BlendMode::normal);
        }
        return;
    }
    if (group) {
        layer.set_blend_mode(BlendMode::normal);
    }
    context.notices->push_back("Layer '" + name + "': blend mode not supported by Velmor; shown as Normal");
}

// Counts the bitmap's pixels against the read's limit before they are decoded.
bool reserve_decoded_bytes(LayerBuildContext& context, const AfClass& bitmap, std::uint64_t bytes_per_pixel) {
    const long long width = bitmap.int_field(tag("BmpW"), 0);
    const long long height = bitmap.int_field(tag("BmpH"), 0);
    if (width < 1 || width > 300000 || height < 1 || height > 300000) {
        return true;  // the decoder refuses it without allocating
    }
    // Widens before multiplying, since the product can exceed 32 bits: 300000 x 300000 x 4 is
    // 360,000,000,000. A 1000 x 500 bitmap at 4 bytes per pixel reserves 2,000,000.
    return reserve_bytes(context, std::uint64_t(width) * std::uint64_t(height) * bytes_per_pixel);
}

// Keeps the node's place in the stack with a pixel layer that has no pixels. Visibility, opacity,
// blend mode and effects are still read from the node, and the reason is worded to follow the
// layer name in the notice.
void append_placeholder(LayerBuildContext& context, const AfClass& node, const std::string& name,
                        const std::string& reason, std::vector<Layer>& out) {
    context.notices->push_back("Layer '" + name + "' " + reason + "; imported as an empty placeholder (not rendered)");
    Layer layer(context.document->allocate_layer_id(), name, LayerKind::pixel);
    apply_common(context, node, layer, name);
    out.push_back(std::move(layer));
}

// Children built under the node's matrix, restored afterwards.
std::vector<Layer> build_children(LayerBuildContext& context, const AfClass& node,
                                  const std::vector<AfClassPtr>& children, EraseFolding folding) {
    // The node's matrix is composed onto the parent's, so descendants see the full chain down to
    // this node. A node without a six-entry matrix leaves the current transform as it is.
    const Matrix saved = context.transform;
    const Matrix xfrm = node.vec_field(tag("Xfrm"));
    if (xfrm.size() == 6) {
        context.transform = compose_transforms(context.transform, xfrm);
    }
    std::vector<Layer> built;
    try {
        build_layers(context, children, built, folding);
    } catch (...) {
        // Restores the matrix on the error path too, so code further up that uses the context
        // after catching an exception does not see a stale transform.
        context.transform = saved;
        throw;
    }
    context.transform = saved;
    return built;
}

// Appends the node's children after the layer just pushed for it. They clip to that layer, so a
// caller must push it first and put nothing unclipped in between.
void append_child_nodes(LayerBuildContext& context, const AfClass& node, bool skipped, std::vector<Layer>& out) {
    const std::vector<AfClassPtr>* children = class_list(node, tag("Chld"));
    if (children == nullptr || children->empty()) {
        return;
    }
    // When the parent could not be built and the format version is below 10, children are added as
    // ordinary siblings, because clipping them to an empty placeholder would hide them. Erase
    // layers then fold against the plain stack instead of a clipping group.
    const bool flat = skipped && context.format_version < 10;
    std::vector<Layer> built =
        build_children(context, node, *children, flat ? EraseFolding::stack : EraseFolding::clipping_group);
    for (Layer& child : built) {
        if (!flat) {
            child.set_clipped(true);
        }
        out.push_back(std::move(child));
    }
}

// Builds a group whose first child is the artboard's own shape as a background, followed by the
// node's children, with a mask that cuts the contents to the artboard's box.
Layer build_artboard(LayerBuildContext& context, const AfClass& node, const std::string& name) {
    Layer group(context.document->allocate_layer_id(), name, LayerKind::group);
    group.set_visible(node.bool_field(tag("Visi"), true));
    group.set_opacity(clamp01(node.double_field(tag("Opac"), 1)));
    group.set_blend_mode(BlendMode::pass_through);
    // Marks the group as an artboard for later steps of the import; strip_artboard_markers removes
    // the key again.
    group.metadata()["velmor.af.artboard"] = "1";
    std::vector<Layer> children;
    std::string reason;
    if (std::optional<Layer> background = build_shape_layer(context, node, name + " Background", reason)) {
        // The group already carries the node's visibility and opacity. Leaving them on the
        // background as well would apply them twice, so that 50% opacity would show as 25%.
        background->set_visible(true);
        background->set_opacity(1.0f);
        children.push_back(std::move(*background));
    }
    if (const std::vector<AfClassPtr>* list = class_list(node, tag("Chld"))) {
        std::vector<Layer> built = build_children(context, node, *list, EraseFolding::stack);
        for (Layer& child : built) {
            children.push_back(std::move(child));
        }
    }
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    const std::vector<double> box = node.vec_field(tag("ShpB"));
    if (box.size() == 4 && box[0] < box[2] && box[1] < box[3]) {
        // The box is in the node's own coordinates, so its four corners are transformed and their
        // bounding rectangle taken. For the box 0,0 to 100,50 and the matrix {0,-1,50, 1,0,0}, a
        // quarter turn, the result is 50 wide and 100 high at 0,0.
        const Matrix m = node_xfrm(context, node);
        const double xs[4] = {box[0], box[2], box[0], box[2]};
        const double ys[4] = {box[1], box[1], box[3], box[3]};
        double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
        for (int i = 0; i < 4; ++i) {
            double x = xs[i], y = ys[i];
            if (m.size() == 6) {
                x = m[0] * xs[i] + m[1] * ys[i] + m[2];
                y = m[3] * xs[i] + m[4] * ys[i] + m[5];
            }
            min_x = std::min(min_x, x);
            min_y = std::min(min_y, y);
            max_x = std::max(max_x, x);
            max_y = std::max(max_y, y);
        }
        // Rejects infinite, NaN and huge values before lround and the casts to int below, where
        // they would not fit.
        if (std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y) &&
            std::fabs(min_x) < 1e9 && std::fabs(min_y) < 1e9 && max_x - min_x < 1e9 && max_y - min_y < 1e9) {
            const long x = std::lround(min_x);
            const long y = std::lround(min_y);
            const long w = std::lround(max_x - min_x);
            const long h = std::lround(max_y - min_y);
            if (w >= 1 && w <= 300000 && h >= 1 && h <= 300000) {
                // The all-showing mask only matters on the canvas: clip it there.
                const Rect wanted{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
                // Uses the part of the artboard on the canvas, which bounds the mask's memory by
                // the canvas size instead of by numbers in the file.
                const Rect clipped =
                    intersect_rect(wanted, Rect{0, 0, context.document->width(), context.document->height()});
                // The mask is canvas-sized at worst: it counts against the read like a decoded plane.
                const bool fits =
                    clipped.empty() ||
                    reserve_bytes(context, std::uint64_t(clipped.width) * std::uint64_t(clipped.height));
                // Running out of budget costs just the mask: the group and its children are still
                // returned, with a notice.
                if (!fits) {
                    context.notices->push_back("Layer '" + name +
                                               "': artboard is too large to import as an artboard; imported as a "
                                               "group");
                }
                if (!clipped.empty() && fits) {
                    LayerMask mask;
                    mask.bounds = clipped;
                    mask.pixels = PixelBuffer(clipped.width, clipped.height, PixelFormat::gray8());
                    // White inside the bounds shows the contents, and the default colour of 0
                    // hides whatever lies outside them. Together they crop the group to the
                    // artboard.
                    std::fill(mask.pixels.mutable_bytes().begin(), mask.pixels.mutable_bytes().end(),
                              std::uint8_t{255});
                    mask.default_color = 0;
                    group.set_mask(std::move(mask));
                }
            }
        }
    }
    return group;
}

// Handles the adjustment half of the "AdCh" list; the remaining entries are mask candidates for
// apply_mask_children. Each adjustment is clipped so that it affects the layer pushed just before
// this call and not the stack below it.
void append_attached_adjustments(LayerBuildContext& context, const AfClass& node, std::vector<Layer>& out) {
    const std::vector<AfClassPtr>* attached = class_list(node, tag("AdCh"));
    if (attached == nullptr) {
        return;
    }
    for (const AfClassPtr& entry : *attached) {
        if (!entry || !is_adjustment_tag(entry->tag)) {
            continue;
        }
        std::string name = entry->string_field(tag("Desc"));
        if (name.empty()) {
            name = "Layer";
        }
        if (std::optional<Layer> layer = build_adjustment_layer(context, *entry, name)) {
            layer->set_clipped(true);
            out.push_back(std::move(*layer));
        } else {
            context.notices->push_back("Layer '" + node.string_field(tag("Desc")) +
                                       "': an attached Affinity adjustment or live filter is not supported and was "
                                       "skipped");
        }
    }
}

// Runs in stages: get the pixels, work out the matrix, place the pixels on the canvas grid, then
// build the layer with its smart object, masks, attached adjustments and children. If no placed
// raster results, a placeholder takes the layer's position and the children are still imported.
void append_raster_layer(LayerBuildContext& context, const AfClass& node, const AfClass& bitmap,
                         const std::string& name, std::vector<Layer>& out) {
    PixelBuffer pixels;
    bool adjustment_only = false;
    std::optional<DecodedBitmap> decoded;
    std::string reason;
    const bool embedded = bitmap.tag == tag("EmbR");
    if (embedded) {
        if (std::optional<PixelBuffer> flat = flatten_embedded(context, bitmap, name)) {
            pixels = std::move(*flat);
        }
    } else {
        // Reserves four bytes per pixel before decoding, so an oversized bitmap is refused before
        // its memory is allocated.
        if (!reserve_decoded_bytes(context, bitmap, 4)) {
            reason = "is too large to decode";
        } else {
            decoded =
                decode_bitmap(context.file, *context.container, bitmap, name, context.notices, &reason, kPlaneBudget);
        }
        if (decoded) {
            pixels = decoded->pixels;
            // A bitmap that decodes to a mask plane but no colour pixels is treated as an
            // adjustment, which changes the wording of the placeholder notice below.
            adjustment_only = pixels.empty() && !decoded->mask.empty();
        }
    }
    const bool has_pixels = !pixels.empty();
    Matrix m = node_xfrm(context, node);
    // From format version 20 the matrix of an embedded document is taken as relative to its
    // centre, while the code below expects the top-left corner.
    if (embedded && has_pixels && context.format_version >= 20) {
        if (m.size() != 6) {
            m = {1, 0, 0, 0, 1, 0};
        }
        const double w = pixels.width();
        const double h = pixels.height();
        // Moves the origin by half the size, passed through the linear part so that scale and
        // rotation count. A 200 x 100 raster with scale 1 shifts by -100 and -50; with scale 2 it
        // shifts by -200 and -100.
        m[2] -= m[0] * w / 2 + m[1] * h / 2;
        m[5] -= m[3] * w / 2 + m[4] * h / 2;
    }
    // Corners run clockwise from the top left: top left, top right, bottom right, bottom left, as
    // x,y pairs. They come from the source size and exact matrix, not the resampled raster, so the
    // smart object placement keeps the true geometry.
    SmartObjectQuad corners{};
    if (has_pixels) {
        const double w = pixels.width();
        const double h = pixels.height();
        const double xs[4] = {0, w, w, 0};
        const double ys[4] = {0, 0, h, h};
        for (int i = 0; i < 4; ++i) {
            corners[2 * i] = m.size() == 6 ? m[0] * xs[i] + m[1] * ys[i] + m[2] : xs[i];
            corners[2 * i + 1] = m.size() == 6 ? m[3] * xs[i] + m[4] * ys[i] + m[5] : ys[i];
        }
    }
    std::optional<PlacedRaster> placed;
    if (has_pixels) {
        // If layer_origin yields an integer position, the pixels are used unchanged there;
        // otherwise they are resampled through the matrix. Both ways leave the source raster in
        // place, because its size is needed again for the placement.
        if (const std::optional<std::array<int, 2>> origin = layer_origin(m)) {
            placed = PlacedRaster{pixels, (*origin)[0], (*origin)[1]};
        } else {
            placed = resample_affine(pixels, m, false);
        }
    }
    if (!placed) {
        std::string why;
        if (adjustment_only) {
            why = "is an Affinity adjustment or live filter (not applied yet)";
        } else if (has_pixels) {
            why = "has a degenerate transform";
        } else {
            why = reason.empty() ? "has an unsupported pixel format" : reason;
        }
        append_placeholder(context, node, name, why, out);
        append_child_nodes(context, node, true, out);
        return;
    }
    if (decoded && decoded->cmyk_without_profile) {
        context.notices->push_back("Layer '" + name + "': CMYK converted without a color profile (approximate)");
    }
    // Read before the move on the next line, which leaves the placed buffer without usable
    // dimensions.
    const int width = placed->pixels.width();
    const int height = placed->pixels.height();
    Layer layer(context.document->allocate_layer_id(), name, std::move(placed->pixels));
    layer.set_bounds(Rect{placed->x, placed->y, width, height});
    apply_common(context, node, layer, name);
    // Only a bitmap decoded here can carry its original file. An embedded document leaves decoded
    // unset, so it stays a plain raster layer.
    const bool has_file = decoded && decoded->file_bytes && !decoded->file_bytes->empty();
    if (has_file && pixels.width() > 0 && pixels.height() > 0) {
        const std::vector<std::uint8_t>& bytes = *decoded->file_bytes;
        std::string type = "    ";
        std::string extension;
        // The type comes from the leading bytes, not from the file name: FF D8 means JPEG, 89
        // followed by 'P' means PNG. Other data keeps four spaces, since the type code is four
        // characters long. A JPEG without a name is stored as "Placed.jpg".
        if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
            type = "JPEG";
            extension = ".jpg";
        } else if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P') {
            type = "png ";
            extension = ".png";
        }
        const std::string file_name = decoded->file_name.empty() ? "Placed" + extension : decoded->file_name;
        // One id ties together the stored file, the placement, the layer metadata and the PSD
        // block. They must agree, or the layer could not be traced back to its source file.
        const std::string id = generate_smart_object_uuid();
        context.document->metadata().smart_object_store.add_embedded(id, file_name, type, decoded->file_bytes);
        SmartObjectPlacement placement;
        // Width and height are those of the source raster, while the corners say where it lands on
        // the canvas. A 400 x 300 image drawn at half size keeps 400 x 300 here, with corners
        // spanning 200 x 150.
        placement.source_uuid = id;
        placement.transform = corners;
        placement.width = pixels.width();
        placement.height = pixels.height();
        placement.resolution = context.document->print_settings().horizontal_resolution;
        set_layer_smart_object_metadata(layer, placement, id, "SoLd", "", "velmor_raster");
        UnknownPsdBlock block;
        block.key = "SoLd";
        block.payload = psd::author_placed_layer_sold_payload(placement, id, nullptr, nullptr);
        layer.unknown_psd_blocks().push_back(std::move(block));
    }
    apply_mask_children(context, node, layer, name);
    if (trace_enabled()) {
        std::size_t opaque = 0;
        const std::vector<std::uint8_t>& bytes = layer.pixels().const_bytes();
        // Samples every sixteenth pixel in both directions to keep tracing cheap. The index steps
        // four bytes per pixel, and the offset of 3 picks alpha.
        for (int y = 0; y < height; y += 16) {
            for (int x = 0; x < width; x += 16) {
                opaque += bytes[(std::size_t(y) * width + x) * 4 + 3] != 0 ? 1 : 0;
            }
        }
        trace("[af] raster layer '%s': %dx%d at %d,%d sampled-opaque=%zu so=%d\n", name.c_str(), width, height,
              layer.bounds().x, layer.bounds().y, opaque, has_file ? 1 : 0);
    }
    out.push_back(std::move(layer));
    // Adjustments come directly after the layer and children after them. Both are clipped, so they
    // share this layer as their base.
    append_attached_adjustments(context, node, out);
    append_child_nodes(context, node, false, out);
}

// Clips the children to the shape when they are all plain layers. If one of them is a group, the
// shape and its children are wrapped in a new group that takes over the node's appearance.
void append_shape_with_children(LayerBuildContext& context, const AfClass& node, Layer layer, const std::string& name,
                                std::vector<Layer>& out) {
    const std::vector<AfClassPtr>* children = class_list(node, tag("Chld"));
    if (children == nullptr || children->empty()) {
        out.push_back(std::move(layer));
        return;
    }
    std::vector<Layer> built = build_children(context, node, *children, EraseFolding::clipping_group);
    const bool holds_group =
        std::any_of(built.begin(), built.end(), [](const Layer& child) { return child.kind() == LayerKind::group; });
    if (!holds_group) {
        out.push_back(std::move(layer));
        for (Layer& child : built) {
            child.set_clipped(true);
            out.push_back(std::move(child));
        }
        return;
    }
    // Groups cannot clip onto a layer: the shape and its children go into a group of their own.
    Layer group(context.document->allocate_layer_id(), name, LayerKind::group);
    // The wrapper gets the node's opacity, blend mode, effects and masks, so that they act on the
    // shape and children as one unit.
    apply_common(context, node, group, name);
    apply_mask_children(context, node, group, name);
    // An outline from the node crops the group, unless a vector mask from the node's attached
    // entries already fills that slot.
    if (group.vector_mask() == nullptr) {
        if (std::optional<VectorPath> outline = crop_outline_path(context, node)) {
            LayerVectorMask clip;
            clip.path = std::move(*outline);
            group.set_vector_mask(std::move(clip));
            update_vector_mask_raster(group, Rect{0, 0, context.document->width(), context.document->height()});
            const LayerVectorMask* rendered = group.vector_mask();
            // If the raster mask slot is free, the rendered outline moves there and the vector
            // mask is dropped; otherwise both masks stay. The raster has to be copied before
            // clear_vector_mask, because rendered points into the group.
            if (!group.mask() && rendered != nullptr && !rendered->raster.empty() && !rendered->raster_bounds.empty()) {
                LayerMask mask;
                mask.bounds = rendered->raster_bounds;
                mask.pixels = rendered->raster;
                mask.default_color = 0;
                group.set_mask(std::move(mask));
                group.clear_vector_mask();
            }
        }
    }
    // Visibility, opacity, blend mode, style and masks now sit on the wrapper, so they are reset
    // on the shape; otherwise each would take effect twice.
    layer.set_visible(true);
    layer.set_opacity(1.0f);
    layer.set_blend_mode(BlendMode::normal);
    layer.layer_style() = LayerStyle{};
    layer.mask().reset();
    layer.clear_vector_mask();
    group.add_child(std::move(layer));
    for (Layer& child : built) {
        group.add_child(std::move(child));
    }
    out.push_back(std::move(group));
}

}  // namespace

// Charges bytes to the running total, or returns false and charges nothing. A limit of 0 means no
// limit. Comparing with the remaining room avoids overflow in the sum, and the min stops the
// unsigned subtraction from wrapping: with a limit of 100 and 70 used, 30 more fit and 31 are
// refused.
bool reserve_bytes(LayerBuildContext& context, std::uint64_t bytes) {
    if (context.decoded_byte_limit != 0 &&
        bytes > context.decoded_byte_limit - std::min(context.decoded_bytes, context.decoded_byte_limit)) {
        return false;
    }
    context.decoded_bytes += bytes;
    return true;
}

// Applies b first, then a. Matrices hold two rows of three, so x' = m[0]x + m[1]y + m[2]. With a
// scaling by 2 and b moving by 10 along x, the result moves by 20. Both arguments must have six
// entries, as nothing here checks.
Matrix compose_transforms(const Matrix& a, const Matrix& b) {
    return {a[0] * b[0] + a[1] * b[3], a[0] * b[1] + a[1] * b[4], a[0] * b[2] + a[1] * b[5] + a[2],
            a[3] * b[0] + a[4] * b[3], a[3] * b[1] + a[4] * b[4], a[3] * b[2] + a[4] * b[5] + a[5]};
}

// With an identity context the node's own matrix is returned as read, which may be empty, so
// callers test for six entries before indexing. With any other context the result has six, a
// missing matrix counting as identity.
Matrix node_xfrm(const LayerBuildContext& context, const AfClass& node) {
    const Matrix xfrm = node.vec_field(tag("Xfrm"));
    if (is_identity(context.transform)) {
        return xfrm;
    }
    return compose_transforms(context.transform, xfrm.size() == 6 ? xfrm : Matrix{1, 0, 0, 0, 1, 0});
}

// Returns a pointer into the node, so it must not outlive that node. A missing field and a field
// of another type both give null; an empty list gives a valid pointer.
const std::vector<AfClassPtr>* class_list(const AfClass& node, std::uint32_t wanted) {
    const AfField* field = node.field(wanted);
    return field != nullptr ? std::get_if<std::vector<AfClassPtr>>(&field->value) : nullptr;
}

long long enum_field_id(const AfClass& node, std::uint32_t wanted, long long fallback) {
    const AfField* field = node.field(wanted);
    const auto* value = field != nullptr ? std::get_if<AfEnum>(&field->value) : nullptr;
    return value != nullptr ? value->value : fallback;
}

// Reads the settings that ordinary layers share, with missing values meaning visible and fully
// opaque. Opacity must come before the blend rule, which may scale it. Groups use build_group
// instead, because their default blend mode differs.
void apply_common(LayerBuildContext& context, const AfClass& node, Layer& layer, const std::string& name) {
    layer.set_visible(node.bool_field(tag("Visi"), true));
    layer.set_opacity(clamp01(node.double_field(tag("Opac"), 1)));
    layer.set_fill_opacity(clamp01(node.double_field(tag("FOpc"), 1)));
    const AfField* blend = node.field(tag("Blnd"));
    if (const auto* mode = blend != nullptr ? std::get_if<AfEnum>(&blend->value) : nullptr) {
        apply_blend_rule(context, *mode, layer, name, false);
    }
    apply_layer_effects(context, node, layer, name);
}

void apply_mask_children(LayerBuildContext& context, const AfClass& node, Layer& layer, const std::string& name) {
    const std::vector<AfClassPtr>* attached = class_list(node, tag("AdCh"));
    if (attached == nullptr) {
        return;
    }
    bool raster_taken = false;
    bool vector_taken = false;
    for (const AfClassPtr& entry : *attached) {
        if (!entry || is_adjustment_tag(entry->tag)) {
            continue;
        }
        const AfClassPtr bitmap = entry->child_class(tag("Bitm"));
        if (!bitmap) {
            const Matrix xfrm = node.vec_field(tag("Xfrm"));
            const Matrix t = xfrm.size() == 6 ? compose_transforms(context.transform, xfrm) : context.transform;
            VectorPath path;
            int next_group = 0;
            int added = 0;
            int skipped = 0;
            append_vector_mask_paths(*entry, t, 0, path, next_group, added, skipped);
            // Neither added nor skipped means the entry holds no outlines, so it is passed over
            // without a notice.
            if (added == 0 && skipped == 0) {
                continue;
            }
            // One outline that cannot be converted drops the whole mask, since a partial mask
            // would show or hide the wrong areas.
            if (skipped > 0 || path.subpaths.empty()) {
                context.notices->push_back("Layer '" + name + "': a vector mask could not be imported and was dropped");
                continue;
            }
            if (vector_taken) {
                context.notices->push_back("Layer '" + name +
                                           "': has more than one vector mask; only the first was imported");
                continue;
            }
            LayerVectorMask mask;
            mask.path = std::move(path);
            layer.set_vector_mask(std::move(mask));
            update_vector_mask_raster(layer, Rect{0, 0, context.document->width(), context.document->height()});
            vector_taken = true;
            continue;
        }
        std::optional<DecodedBitmap> decoded;
        // A mask plane costs one byte per pixel. If the budget refuses it, decoded stays empty and
        // the notice below covers that case too.
        if (reserve_decoded_bytes(context, *bitmap, 1)) {
            decoded =
                decode_bitmap(context.file, *context.container, *bitmap, name, context.notices, nullptr, kPlaneBudget);
        }
        if (!decoded || decoded->mask.empty()) {
            context.notices->push_back("Layer '" + name + "': a mask could not be decoded and was dropped");
            continue;
        }
        if (raster_taken) {
            context.notices->push_back("Layer '" + name + "': has more than one mask; only the first was imported");
            continue;
        }
        // The mask's matrix is relative to its node, so the node's matrix is put into the context
        // for this one lookup. The result is parent times node times mask entry.
        const Matrix saved = context.transform;
        const Matrix xfrm = node.vec_field(tag("Xfrm"));
        if (xfrm.size() == 6) {
            context.transform = compose_transforms(context.transform, xfrm);
        }
        const Matrix t = node_xfrm(context, *entry);
        context.transform = saved;
        PixelBuffer plane = std::move(decoded->mask);
        int x = 0;
        int y = 0;
        // Same placement choice as for raster layers: an integer origin keeps the plane as it is,
        // other matrices resample it.
        if (const std::optional<std::array<int, 2>> origin = layer_origin(t)) {
            x = (*origin)[0];
            y = (*origin)[1];
        } else if (std::optional<PlacedRaster> placed = resample_affine(plane, t, true)) {
            plane = std::move(placed->pixels);
            x = placed->x;
            y = placed->y;
        } else {
            context.notices->push_back("Layer '" + name +
                                       "': mask has a degenerate transform; its position is approximate");
            // With a matrix that cannot be resampled, just the translation is kept. The range
            // check keeps lround and the int casts valid; if it fails, the mask stays at 0,0.
            if (t.size() == 6 && std::isfinite(t[2]) && std::isfinite(t[5]) && std::fabs(t[2]) < 1e9 &&
                std::fabs(t[5]) < 1e9) {
                x = static_cast<int>(std::lround(t[2]));
                y = static_cast<int>(std::lround(t[5]));
            }
        }
        LayerMask mask;
        mask.bounds = Rect{x, y, plane.width(), plane.height()};
        mask.pixels = std::move(plane);
        // Areas beyond the mask's bounds stay visible, the opposite of the artboard mask, whose
        // default is 0.
        mask.default_color = 255;
        layer.set_mask(std::move(mask));
        raster_taken = true;
    }
}

}  // namespace detail

using namespace detail;

// Finds the nearest supported mode for modes without an exact counterpart. Returned pointers refer
// to static tables, so they stay valid. Enum versions 1 to 5 match nothing here.
const BlendApproximation* approximated_blend_mode(std::uint16_t value, std::uint16_t version) noexcept {
    struct Entry {
        std::uint16_t old_value;  // before format version 6
        std::uint16_t new_value;
        BlendApproximation near;
    };
    static constexpr Entry kEntries[] = {
        {21, 27, {BlendMode::normal, 0.5f, "Average", "Normal at half opacity"}},
        {22, 28, {BlendMode::exclusion, 1.0f, "Negation", "Exclusion"}},
        {23, 29, {BlendMode::overlay, 1.0f, "Reflect", "Overlay"}},
        {24, 30, {BlendMode::linear_light, 1.0f, "Glow", "Linear Light"}},
    };
    static constexpr BlendApproximation kPigment{BlendMode::overlay, 1.0f, "Pigment", "Overlay"};
    for (const Entry& entry : kEntries) {
        if ((version == 0 && value == entry.old_value) || (version >= 6 && value == entry.new_value)) {
            return &entry.near;
        }
    }
    // Value 1 is the slot that map_blend_mode leaves empty in its newer table, so the two
    // functions do not overlap.
    return version >= 6 && value == 1 ? &kPigment : nullptr;
}

// The same number means different modes depending on the enum's version: 4 is lighten at version 0
// but multiply from version 6 on. The tables are indexed directly by value, so their order is part
// of the format and entries must not be moved.
std::optional<BlendMode> map_blend_mode(std::uint16_t value, std::uint16_t version) noexcept {
    static constexpr BlendMode kOld[] = {BlendMode::normal,      BlendMode::darken,       BlendMode::multiply,
                                         BlendMode::color_burn,  BlendMode::lighten,      BlendMode::screen,
                                         BlendMode::color_dodge, BlendMode::linear_dodge, BlendMode::overlay,
                                         BlendMode::soft_light,  BlendMode::hard_light,   BlendMode::vivid_light,
                                         BlendMode::pin_light,   BlendMode::hard_mix,     BlendMode::difference,
                                         BlendMode::exclusion,   BlendMode::subtract,     BlendMode::hue,
                                         BlendMode::saturation,  BlendMode::luminosity,   BlendMode::color};
    static constexpr std::optional<BlendMode> kNew[] = {
        BlendMode::normal,       std::nullopt,           BlendMode::darken,
        BlendMode::darker_color, BlendMode::multiply,    BlendMode::color_burn,
        BlendMode::linear_burn,  BlendMode::lighten,     BlendMode::lighter_color,
        BlendMode::screen,       BlendMode::color_dodge, BlendMode::linear_dodge,
        BlendMode::overlay,      BlendMode::soft_light,  BlendMode::hard_light,
        BlendMode::vivid_light,  BlendMode::pin_light,   BlendMode::linear_light,
        BlendMode::hard_mix,     BlendMode::difference,  BlendMode::exclusion,
        BlendMode::subtract,     BlendMode::divide,      BlendMode::hue,
        BlendMode::saturation,   BlendMode::luminosity,  BlendMode::color};
    if (version == 0) {
        // The bound must match the table's last index: 21 entries here, 27 in the newer table.
        // Values just past the end, such as 21 to 24 here, are left to approximated_blend_mode.
        return value <= 20 ? std::optional<BlendMode>(kOld[value]) : std::nullopt;
    }
    if (version >= 6) {
        return value <= 26 ? kNew[value] : std::nullopt;
    }
    // Between versions 0 and 6 just a few version and value pairs are known. Anything else yields
    // no mapping, so the caller reports it.
    if (version == 1) {
        if (value == 2) return BlendMode::darker_color;
        if (value == 6) return BlendMode::lighter_color;
        if (value == 15) return BlendMode::linear_light;
    }
    if (version == 3 && value == 5) {
        return BlendMode::linear_burn;
    }
    if (version == 4 && value == 21) {
        return BlendMode::divide;
    }
    return std::nullopt;
}

// Groups start as pass-through, and a blend field replaces that, also with normal when the mode is
// unsupported. The raw name is taken so that an unnamed group becomes "Group" and not "Layer".
Layer build_group(LayerBuildContext& context, const AfClass& node, const std::string& raw_name) {
    const std::string name = raw_name.empty() ? "Group" : raw_name;
    Layer group(context.document->allocate_layer_id(), name, LayerKind::group);
    group.set_visible(node.bool_field(tag("Visi"), true));
    group.set_opacity(clamp01(node.double_field(tag("Opac"), 1)));
    group.set_blend_mode(BlendMode::pass_through);
    const AfField* blend = node.field(tag("Blnd"));
    if (const auto* mode = blend != nullptr ? std::get_if<AfEnum>(&blend->value) : nullptr) {
        apply_blend_rule(context, *mode, group, name, true);
    }
    if (const std::vector<AfClassPtr>* children = class_list(node, tag("Chld"))) {
        std::vector<Layer> built = build_children(context, node, *children, EraseFolding::stack);
        // In a pass-through group an unclipped adjustment would also affect the layers beneath the
        // group. Switching to normal isolates the group, so the adjustment stays within it. Just
        // the direct children are checked.
        if (group.blend_mode() == BlendMode::pass_through) {
            for (const Layer& child : built) {
                if (child.kind() == LayerKind::adjustment && !child.clipped()) {
                    group.set_blend_mode(BlendMode::normal);
                    break;
                }
            }
        }
        for (Layer& child : built) {
            group.add_child(std::move(child));
        }
    }
    apply_mask_children(context, node, group, name);
    apply_layer_effects(context, node, group, name);
    return group;
}

// Appends one or more layers per node to out, in node order. The order of the tests matters:
// artboards share a tag with ordinary shapes and come first, and a node with a bitmap becomes a
// raster layer before its shape or curve tag is looked at.
void build_layers(LayerBuildContext& context, const std::vector<AfClassPtr>& nodes, std::vector<Layer>& out,
                  EraseFolding folding) {
    // Shared classes may be reached again below themselves; a deep walk stops here.
    if (context.nesting >= kMaxNesting) {
        throw std::runtime_error("Affinity document layers nest too deeply");
    }
    ++context.nesting;
    // Lowers the counter on every way out, exceptions included, so a failed subtree does not use
    // up depth for later ones.
    struct Leave {
        int& nesting;
        ~Leave() { --nesting; }
    } leave{context.nesting};
    std::vector<std::size_t> erase_indices;
    for (const AfClassPtr& entry : nodes) {
        if (!entry) {
            continue;
        }
        if (context.node_count >= kMaxNodes) {
            throw std::runtime_error("Affinity document has an implausible number of layers");
        }
        ++context.node_count;
        const AfClass& node = *entry;
        std::string raw_name = node.string_field(tag("Desc"));
        if (raw_name.empty()) {
            raw_name = node.string_field(tag("IRFN"));
        }
        const std::string name = raw_name.empty() ? "Layer" : raw_name;
        if (is_erase(node)) {
            // Stores the index this node's own layer is about to get. It holds because each branch
            // below pushes that layer before any children or adjustments.
            erase_indices.push_back(out.size());
        }
        const std::uint32_t kind = node.tag;
        const AfClassPtr bitmap = node.child_class(tag("Bitm"));
        if (kind == tag("ShpN") && (node.bool_field(tag("ABEn"), false) || node.child_class(tag("phrp")))) {
            out.push_back(build_artboard(context, node, name));
        } else if (is_adjustment_tag(kind)) {
            if (std::optional<Layer> layer = build_adjustment_layer(context, node, name)) {
                out.push_back(std::move(*layer));
                append_child_nodes(context, node, false, out);
            } else {
                append_placeholder(context, node, name, "is an Affinity adjustment or live filter (not applied yet)",
                                   out);
                append_child_nodes(context, node, true, out);
            }
        } else if (kind == tag("Grup")) {
            out.push_back(build_group(context, node, raw_name));
        } else if (kind == tag("Comp")) {
            // Tried as a single vector layer first; if that fails, it becomes a group so its parts
            // are still imported one by one.
            if (std::optional<Layer> layer = build_vector_layer(context, node, name)) {
                out.push_back(std::move(*layer));
            } else {
                out.push_back(build_group(context, node, raw_name));
            }
        } else if (bitmap) {
            append_raster_layer(context, node, *bitmap, name, out);
        } else if (kind == tag("PCrv")) {
            if (std::optional<Layer> layer = build_vector_layer(context, node, name)) {
                append_shape_with_children(context, node, std::move(*layer), name, out);
            } else {
                append_placeholder(context, node, name, "is vector content", out);
            }
        } else if (kind == tag("ShpN")) {
            std::string reason;
            if (std::optional<Layer> layer = build_shape_layer(context, node, name, reason)) {
                append_shape_with_children(context, node, std::move(*layer), name, out);
            } else {
                append_placeholder(context, node, name,
                                   reason.empty() ? "is an Affinity shape kind Velmor does not model" : reason, out);
                append_child_nodes(context, node, true, out);
            }
        } else if (kind == tag("TxtA") || kind == tag("TxtF")) {
            if (std::optional<Layer> layer = build_text_layer(context, node, name)) {
                apply_mask_children(context, node, *layer, name);
                out.push_back(std::move(*layer));
                append_child_nodes(context, node, false, out);
            } else {
                append_placeholder(context, node, name, "is text content", out);
            }
        } else if (node.field(tag("Chld")) != nullptr) {
            out.push_back(build_group(context, node, raw_name));
        } else {
            append_placeholder(context, node, name, "is unsupported content", out);
        }
    }
    // Has to wait until the loop is done, because folding works on finished neighbours and may
    // change positions that the recorded indices rely on.
    if (!erase_indices.empty()) {
        fold_erase_layers(context, out, erase_indices, folding);
    }
}

// Reads an embedded document as a document of its own and flattens it to RGBA pixels. Failures
// give nullopt, so the caller makes a placeholder and the outer import goes on.
std::optional<PixelBuffer> flatten_embedded(LayerBuildContext& context, const AfClass& bitmap,
                                            const std::string& name) {
    // Each inner read gets a depth one higher, which stops documents that contain each other. A
    // read at depth 2 still opens one at depth 3, and that one opens no more.
    if (context.depth >= 3) {
        context.notices->push_back("Layer '" + name + "': embedded documents nest too deeply; not rendered");
        return std::nullopt;
    }
    const AfClassPtr content = bitmap.child_class(tag("EmCn"));
    const AfField* field = content ? content->field(tag("EmbC")) : nullptr;
    const auto* reference = field != nullptr ? std::get_if<AfEmbedded>(&field->value) : nullptr;
    if (reference == nullptr || reference->stream_name.empty()) {
        return std::nullopt;
    }
    const auto stream = context.container->streams.find(reference->stream_name);
    if (stream == context.container->streams.end()) {
        return std::nullopt;
    }
    try {
        const std::vector<std::uint8_t> bytes =
            extract_stream(context.file, stream->second, reference->stream_name, nullptr);
        std::span<const std::uint8_t> inner(bytes);
        // The stream may start with an eight-byte header, four of them this marker, which is
        // skipped to reach the container. The span only points into bytes, so that vector must
        // live until the read is done.
        if (inner.size() > 8 && inner[0] == 'E' && inner[1] == 'm' && inner[2] == 'D' && inner[3] == 'c') {
            inner = inner.subspan(8);
        }
        // Notices from the inner document are collected apart and dropped, as they name layers
        // that no longer exist after flattening. The user sees one notice for the whole embedded
        // document.
        std::vector<std::string> own_notices;
        const Document document = read_container(inner, own_notices, context.depth + 1);
        context.notices->push_back("Layer '" + name + "': embedded document flattened on import");
        return flatten_document_rgba8(document);
    } catch (const std::exception& error) {
        context.notices->push_back("Layer '" + name + "': embedded document could not be read (" + error.what() + ")");
        return std::nullopt;
    }
}

// Searches depth first and stops at the first hit. Text still waiting to be rendered counts as
// pixels, although its layer may be empty at this point.
bool any_layer_has_pixels(const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        if ((layer.kind() == LayerKind::pixel && !layer.pixels().empty()) ||
            layer.metadata().contains("velmor.af.pending_text_render")) {
            return true;
        }
        if (any_layer_has_pixels(layer.children())) {
            return true;
        }
    }
    return false;
}

// Collapses nested groups too, so opening an outer group later shows its inner groups closed.
void collapse_imported_groups(std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            set_layer_group_expanded(layer, false);
            collapse_imported_groups(layer.children());
        }
    }
}

// Removes the marker set by build_artboard at every level, visiting children of all layers.
// Anything that needs to recognise artboards by this key has to run first.
void strip_artboard_markers(std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        if (layer.metadata().contains("velmor.af.artboard")) {
            layer.metadata().erase("velmor.af.artboard");
        }
        strip_artboard_markers(layer.children());
    }
}

}  // namespace velmor::af

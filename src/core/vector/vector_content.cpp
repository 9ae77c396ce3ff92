/*
 * Answers what kind of vector layer a layer is and edits the vector content it holds. The queries
 * combine string metadata on the layer with its shared content pointer, so marker and content have
 * to be kept in step by whoever sets them. Moving a shape goes through the path, the parts and the
 * live shapes together, since each stores its own coordinates. A compound layer is painted by
 * extracting one plain content per part, selected by shape group number.
 */
#include "core/vector/vector_content.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/live_shape_generation.h"

namespace velmor {

namespace {

constexpr std::string_view kShapeKey = "velmor.vector.shape";
constexpr std::string_view kLockKey = "velmor.vector.lock";
constexpr std::string_view kBlockDirtyKey = "velmor.vector.block_dirty";
constexpr std::string_view kVectorKeyPrefix = "velmor.vector.";
constexpr std::string_view kSmartObjectKey = "velmor.smart_object";

constexpr std::array<std::string_view, 9> kVectorPsdBlockKeys = {"vmsk", "vsms", "vscg", "vstk", "vogk",
                                                                 "vowv", "SoCo", "GdFl", "PtFl"};

// The result points into the layer's own metadata map, so it must not be kept across a change that
// removes the entry. Null means the key is absent, which callers distinguish from an empty value.
const std::string* metadata_value(const Layer& layer, std::string_view key) {
    const auto& metadata = layer.metadata();
    const auto found = metadata.find(std::string(key));
    return found == metadata.end() ? nullptr : &found->second;
}

bool is_vector_psd_block(const UnknownPsdBlock& block) {
    return std::find(kVectorPsdBlockKeys.begin(), kVectorPsdBlockKeys.end(), block.key) != kVectorPsdBlockKeys.end();
}

bool contains_group(const std::vector<std::int32_t>& groups, std::int32_t group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

namespace {

// Pointer identity is tested first, which also makes two null attachments equal. If just one is
// null they differ; otherwise the held values are compared, which for fills leads back into the
// fill comparison below.
template <typename T>
bool same_attachment(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    if (a == b) {
        return true;
    }
    return a != nullptr && b != nullptr && *a == *b;
}

}  // namespace

// `native_extra` points to void, so its contents cannot be compared and two equal copies at
// different addresses make the fills unequal.
bool operator==(const VectorFill& a, const VectorFill& b) {
    return a.kind == b.kind && a.color == b.color && a.gradient == b.gradient && a.noise_seed == b.noise_seed &&
           a.pattern_id == b.pattern_id && a.pattern_name == b.pattern_name && a.pattern_scale == b.pattern_scale &&
           a.pattern_angle == b.pattern_angle && a.pattern_linked == b.pattern_linked &&
           a.pattern_offset_x == b.pattern_offset_x && a.pattern_offset_y == b.pattern_offset_y &&
           same_attachment(a.native_variants, b.native_variants) && a.native_extra == b.native_extra &&
           same_attachment(a.native_gray, b.native_gray);
}

bool layer_has_vector_shape_marker(const Layer& layer) {
    const std::string* value = metadata_value(layer, kShapeKey);
    return value != nullptr && !value->empty();
}

bool layer_is_vector_shape(const Layer& layer) {
    return layer_has_vector_shape_marker(layer) && layer.vector_shape() != nullptr;
}

bool layer_is_fill_layer(const Layer& layer) {
    if (!layer_is_vector_shape(layer)) {
        return false;
    }
    const VectorShapeContent& content = *layer.vector_shape();
    // The test on parts matters because a compound layer made only of whole-canvas parts also has
    // an empty path.
    return content.path.empty() && content.parts.empty() && content.fill.kind != VectorFillKind::none;
}

bool layer_pixels_are_procedural(const Layer& layer) {
    return layer_is_text(layer) || metadata_value(layer, kSmartObjectKey) != nullptr || layer_is_vector_shape(layer);
}

std::string vector_lock_reason(const Layer& layer) {
    const std::string* value = metadata_value(layer, kLockKey);
    return value == nullptr ? std::string() : *value;
}

bool layer_vector_block_dirty(const Layer& layer) { return metadata_value(layer, kBlockDirtyKey) != nullptr; }

void mark_layer_vector_block_dirty(Layer& layer) {
    // Assigning a literal to the mapped string trips a false -Wrestrict in g++ 12.
    layer.metadata_without_content_bump().insert_or_assign(std::string(kBlockDirtyKey), std::string(1, '1'));
}

void drop_live_shape_origination(VectorShapeContent& content, std::span<const std::int32_t> groups) {
    if (groups.empty()) {
        return;
    }
    // The custom shape id describes the geometry as a whole, so it goes even when no live shape
    // belongs to the given groups.
    content.custom_shape_id.clear();
    std::erase_if(content.live_shapes, [groups](const LiveShapeParams& shape) {
        return std::find(groups.begin(), groups.end(), shape.group) != groups.end();
    });
}

void translate_vector_shape_content(VectorShapeContent& content, double dx, double dy) noexcept {
    translate_vector_path(content.path, dx, dy);
    // The matrix is a pure translation, and the scale of 1 leaves stroke widths as they were.
    transform_vector_part_appearance(content, {1.0, 0.0, 0.0, 1.0, dx, dy}, 1.0);
    for (LiveShapeParams& shape : content.live_shapes) {
        translate_live_shape_params(shape, dx, dy);
    }
}

void strip_layer_vector_data(Layer& layer) {
    layer.clear_vector_shape();
    layer.clear_vector_mask();

    // Look first through the read-only views, so that a layer without such
    // entries keeps its revisions.
    const Layer& view = layer;
    // The map is sorted, so keys sharing the prefix are adjacent: the search finds the first, and
    // erasing can stop at the first key without it. The shape, lock and dirty markers all fall in
    // this range; the smart object key does not.
    const auto vector_key_start = [](const std::map<std::string, std::string>& metadata) {
        return metadata.lower_bound(std::string(kVectorKeyPrefix));
    };
    const auto starts_with_prefix = [](const std::string& key) { return key.starts_with(kVectorKeyPrefix); };
    const auto first = vector_key_start(view.metadata());
    if (first != view.metadata().end() && starts_with_prefix(first->first)) {
        auto& metadata = layer.metadata();
        auto it = vector_key_start(metadata);
        while (it != metadata.end() && starts_with_prefix(it->first)) {
            it = metadata.erase(it);
        }
    }

    if (std::any_of(view.unknown_psd_blocks().begin(), view.unknown_psd_blocks().end(), is_vector_psd_block)) {
        std::erase_if(layer.unknown_psd_blocks(), is_vector_psd_block);
    }
}

// The part's opacity, fill opacity and effects reference point have no place in the result, so the
// caller must apply them itself. The cached rasters start out empty.
VectorShapeContent vector_shape_part_content(const VectorShapeContent& content, const VectorShapePart& part) {
    VectorShapeContent result;
    result.fill = part.fill;
    result.stroke = part.stroke;
    result.path_disabled = part.path_disabled;
    result.path_inverted = part.path_inverted;
    result.density = content.density;
    result.feather = content.feather;
    for (const PathSubpath& subpath : content.path.subpaths) {
        if (contains_group(part.groups, subpath.shape_group)) {
            result.path.subpaths.push_back(subpath);
        }
    }
    for (const LiveShapeParams& shape : content.live_shapes) {
        if (contains_group(part.groups, shape.group)) {
            result.live_shapes.push_back(shape);
        }
    }
    // With an empty path and a visible fill, the result would look like a fill layer and cover the
    // canvas, so its paint is switched off.
    if (result.path.subpaths.empty() && !part.whole_canvas && !part.path_disabled) {
        result.fill.kind = VectorFillKind::none;
        result.stroke.enabled = false;
    }
    return result;
}

// The content's own stroke is not scaled here. For example, m = {2, 0, 0, 2, 10, 0} with scale 2
// takes the point (3, 4) to (16, 8) and a width of 1.5 to 3. Dashes need no change because they
// are multiples of the width.
void transform_vector_part_appearance(VectorShapeContent& content, const std::array<double, 6>& m,
                                      double scale) noexcept {
    for (VectorShapePart& part : content.parts) {
        // Both coordinates are read before the point is overwritten, as each new one depends on
        // both old ones.
        const double x = part.effects_reference_point[0];
        const double y = part.effects_reference_point[1];
        part.effects_reference_point = {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
        if (scale > 0.0) {
            part.stroke.width *= scale;
        }
    }
}

}  // namespace velmor

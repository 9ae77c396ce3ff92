/*
 * Links layers to the pattern tiles they paint with. The collecting helpers read ids out of layer
 * styles and vector paints, look them up in the store, and answer either the ids that have no
 * usable tile there or copies of the records found. Lists of ids grow through one append helper
 * that drops empty and repeated ids, so first mention fixes the order. Whether a tile is usable is
 * decided in a single test, shared by the search for unresolved ids and by the store when it
 * adopts a record.
 */
#include "core/model/pattern_store.h"

#include <algorithm>

#include "core/model/layer.h"
#include "core/process/random_uuid.h"
#include "core/vector/vector_content.h"

namespace velmor {

namespace {

void append_referenced_id(std::vector<std::string>& ids, const std::string& id) {
    if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end()) {
        return;
    }
    ids.push_back(id);
}

void append_pattern_paint(std::vector<std::string>& ids, const VectorFill& paint) {
    if (paint.kind == VectorFillKind::pattern) {
        append_referenced_id(ids, paint.pattern_id);
    }
}

void collect_unresolved_pattern_ids(std::span<const Layer> layers, const PatternStore& store,
                                    std::vector<std::string>& ids) {
    for (const Layer& layer : layers) {
        // Gathered apart from `ids` because the candidates include patterns the store can supply;
        // just those that fail the lookup below may reach the result.
        std::vector<std::string> candidates;
        collect_referenced_pattern_ids(layer, candidates);
        if (const VectorShapeContent* shape = layer.vector_shape()) {
            append_pattern_paint(candidates, shape->fill);
            append_pattern_paint(candidates, shape->stroke.paint);
            // The layer helper above leaves parts out, so their paints are added here; without
            // this a pattern used by a single part would go unreported.
            for (const VectorShapePart& part : shape->parts) {
                append_pattern_paint(candidates, part.fill);
                append_pattern_paint(candidates, part.stroke.paint);
            }
        }
        for (const std::string& id : candidates) {
            const PatternResource* stored = store.find(id);
            if (stored == nullptr || pattern_tile_is_unrenderable(stored->pixels)) {
                append_referenced_id(ids, id);
            }
        }
        // Recursing after the layer's own ids puts a parent before its children, and passing the
        // same list on keeps an id used in several layers to one entry.
        collect_unresolved_pattern_ids(layer.children(), store, ids);
    }
}

// The test for an empty id keeps a pattern paint without an id from matching an empty string in
// the caller's list.
bool paints_with(const VectorFill& paint, std::span<const std::string> ids) {
    return paint.kind == VectorFillKind::pattern && !paint.pattern_id.empty() &&
           std::find(ids.begin(), ids.end(), paint.pattern_id) != ids.end();
}

}  // namespace

void PatternStore::adopt(const PatternResource& resource) {
    if (resource.id.empty()) {
        return;
    }
    for (PatternResource& stored : patterns) {
        if (stored.id == resource.id) {
            if (pattern_tile_is_unrenderable(stored.pixels) && !pattern_tile_is_unrenderable(resource.pixels)) {
                // Replaces the whole record, name and origin included, but keeps its position, so
                // a pointer from `find` then shows the new contents.
                stored = resource;
            }
            return;
        }
    }
    // May reallocate the list, which invalidates pointers obtained earlier from `find`.
    patterns.push_back(resource);
}

bool pattern_tile_is_unrenderable(const PixelBuffer& tile) noexcept {
    if (tile.empty()) {
        return true;
    }
    // Size and format are checked before byte 3 is read as alpha. A 1 × 1 RGB tile therefore
    // counts as renderable, as does a 1 × 1 RGBA tile with alpha 1.
    return tile.width() == 1 && tile.height() == 1 && tile.format() == PixelFormat::rgba8() &&
           tile.byte_size() >= 4 && tile.data()[3] == 0;
}

std::string generate_pattern_uuid() { return generate_random_uuid(RandomUuidShape::plain); }

void collect_referenced_pattern_ids(const LayerStyle& style, std::vector<std::string>& ids) {
    for (const LayerPatternOverlay& overlay : style.pattern_overlays) {
        append_referenced_id(ids, overlay.pattern_id);
    }
    for (const LayerBevelEmboss& bevel : style.bevels) {
        append_referenced_id(ids, bevel.texture.pattern_id);
    }
}

void collect_referenced_pattern_ids(const Layer& layer, std::vector<std::string>& ids) {
    collect_referenced_pattern_ids(layer.layer_style(), ids);
    if (const VectorShapeContent* shape = layer.vector_shape()) {
        append_pattern_paint(ids, shape->fill);
        append_pattern_paint(ids, shape->stroke.paint);
    }
}

std::vector<std::string> unresolved_pattern_ids(std::span<const Layer> layers, const PatternStore& store) {
    std::vector<std::string> ids;
    collect_unresolved_pattern_ids(layers, store, ids);
    return ids;
}

bool vector_shape_paints_with_pattern(const Layer& layer, std::span<const std::string> ids) {
    const VectorShapeContent* shape = layer.vector_shape();
    if (shape == nullptr) {
        return false;
    }
    if (paints_with(shape->fill, ids) || paints_with(shape->stroke.paint, ids)) {
        return true;
    }
    return std::any_of(shape->parts.begin(), shape->parts.end(), [&](const VectorShapePart& part) {
        return paints_with(part.fill, ids) || paints_with(part.stroke.paint, ids);
    });
}

void collect_referenced_pattern_resources(const Layer& layer, const PatternStore& store,
                                          std::vector<PatternResource>& resources) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(layer, ids);
    for (const std::string& id : ids) {
        const PatternResource* stored = store.find(id);
        // Checks the output list, not just this layer's ids: when a parent and its child both use
        // one pattern, the child's call finds it listed. Records the caller had in the list
        // beforehand count too.
        const bool listed = std::any_of(resources.begin(), resources.end(),
                                        [&](const PatternResource& r) { return r.id == id; });
        if (stored != nullptr && !listed) {
            resources.push_back(*stored);
        }
    }
    for (const Layer& child : layer.children()) {
        collect_referenced_pattern_resources(child, store, resources);
    }
}

}  // namespace velmor

#pragma once

// The document's patterns, by id, and the helpers that list which pattern ids
// layer styles and layer trees refer to. Layers name patterns only by id;
// the pixels live once per document in its store. All plain values: copying
// a store copies the list while the tiles share their pixels copy-on-write.
// Nothing here locks; each value belongs to one thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor {

class Layer;
struct LayerStyle;

struct PatternResource {
    std::string id;      // UTF-8; compared byte for byte
    std::string name;    // UTF-8; may be empty
    PixelBuffer pixels;  // the tile: RGBA 8-bit, or RGB 8-bit when read from a PSD file
    // 1 on patterns the program makes or takes from its library (placeholders
    // included), 0 on patterns decoded from a PSD patterns block.
    std::int32_t origin = 1;
};

// The document's patterns in the order they were added. Filled through
// `adopt` it holds at most one record per id; its own operations never
// remove or reorder records.
struct PatternStore {
    std::vector<PatternResource> patterns;

    [[nodiscard]] bool empty() const noexcept { return patterns.empty(); }

    // The first record whose id equals `id` byte for byte, or null. The
    // pointer is valid until the list changes.
    [[nodiscard]] const PatternResource* find(std::string_view id) const noexcept {
        for (const PatternResource& p : patterns) {
            if (p.id == id) {
                return &p;
            }
        }
        return nullptr;
    }

    // Nothing for an empty id; appends a record of a new id; replaces a
    // stored placeholder in place by a renderable record of its id; keeps
    // the stored record otherwise (the first renderable pattern of an id wins).
    void adopt(const PatternResource& resource);
};

// An empty tile, or a 1 × 1 RGBA 8-bit tile whose only pixel has alpha 0
// (the placeholder writers store for a pattern whose pixels are missing).
[[nodiscard]] bool pattern_tile_is_unrenderable(const PixelBuffer& tile) noexcept;

// A new pattern id: 36 random lowercase hexadecimal digits in the groups
// 8-4-4-4-12; no version or variant digit is fixed.
[[nodiscard]] std::string generate_pattern_uuid();

// The helpers below append to `ids` in order of first mention, skipping empty
// ids and ids already listed; they never clear the list. Enabled switches are
// not consulted.

// The pattern overlays' ids, then the bevel textures' ids.
void collect_referenced_pattern_ids(const LayerStyle& style, std::vector<std::string>& ids);
// The layer's style, then its vector content's fill and stroke paint when
// they paint with a pattern; neither the content's parts nor the children.
void collect_referenced_pattern_ids(const Layer& layer, std::vector<std::string>& ids);

// The ids that the layers and their children (parts of vector content
// included) use but the store lacks or holds only as a placeholder, depth
// first with a parent before its children, each once.
[[nodiscard]] std::vector<std::string> unresolved_pattern_ids(std::span<const Layer> layers,
                                                              const PatternStore& store);

// True when the layer's vector content, any of its parts included, paints
// its fill or stroke with a pattern whose id is in `ids`. Children are not
// visited.
[[nodiscard]] bool vector_shape_paints_with_pattern(const Layer& layer, std::span<const std::string> ids);

// Appends copies of the store's records that the layer and its children
// refer to (as collect_referenced_pattern_ids lists them), each id once;
// placeholders are copied too, ids the store lacks are skipped.
void collect_referenced_pattern_resources(const Layer& layer, const PatternStore& store,
                                          std::vector<PatternResource>& resources);

}  // namespace velmor

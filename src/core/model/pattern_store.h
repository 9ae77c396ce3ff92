#pragma once

// The document's pattern resources, by id. A plain value: copying copies the
// list while the tiles share their pixels copy-on-write.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor {

struct PatternResource {
    std::string id;    // UTF-8
    std::string name;  // UTF-8
    PixelBuffer pixels;  // the tile, RGBA 8-bit
    // 1 on library and built-in resources and on the copies adopted from
    // them; carried for the pattern model, 0 elsewhere.
    std::int32_t marker = 0;
};

// An ordered list of resources that its users append to and truncate.
struct PatternStore {
    std::vector<PatternResource> patterns;

    // The first resource whose id equals `id` byte for byte, or null. The
    // pointer is valid until the list changes.
    [[nodiscard]] const PatternResource* find(std::string_view id) const noexcept {
        for (const PatternResource& p : patterns) {
            if (p.id == id) {
                return &p;
            }
        }
        return nullptr;
    }

    // Appends a copy unless a resource with the same id is stored already.
    void adopt(const PatternResource& resource);
};

// An empty tile, or a 1 × 1 RGBA 8-bit tile whose only pixel is fully
// transparent (the placeholder readers leave for a missing pattern).
[[nodiscard]] bool pattern_tile_is_unrenderable(const PixelBuffer& tile) noexcept;

// A new random UUID text for a pattern id (36 characters, lowercase).
[[nodiscard]] std::string generate_pattern_uuid();

}  // namespace velmor

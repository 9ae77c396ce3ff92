#pragma once

// The document's pattern resources, by id. A plain value: copying copies the
// list while the tiles share their pixels copy-on-write.

#include <string>
#include <string_view>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor {

struct PatternResource {
    std::string id;    // UTF-8
    std::string name;  // UTF-8
    PixelBuffer pixels;  // the tile, RGBA 8-bit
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
};

}  // namespace velmor

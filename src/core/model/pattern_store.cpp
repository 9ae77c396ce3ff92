#include "core/model/pattern_store.h"

#include "core/process/random_uuid.h"

namespace velmor {

void PatternStore::adopt(const PatternResource& resource) {
    if (find(resource.id) == nullptr) {
        patterns.push_back(resource);
    }
}

bool pattern_tile_is_unrenderable(const PixelBuffer& tile) noexcept {
    if (tile.empty()) {
        return true;
    }
    return tile.width() == 1 && tile.height() == 1 && tile.format() == PixelFormat::rgba8() &&
           tile.byte_size() >= 4 && tile.data()[3] == 0;
}

std::string generate_pattern_uuid() { return generate_random_uuid(RandomUuidShape::variant_marked); }

}  // namespace velmor

/*
 * Walks the first directory of the raw EXIF block to the orientation entry and overwrites its two
 * value bytes in a copy. Nothing else moves, so the offsets in the block stay valid. A malformed
 * block, or a value that needs no change, ends the search with an empty text.
 */
#include "formats/metadata/orientation_baking.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmor::metadata {

std::string bake_orientation(DocumentFileInfo& info) {
    // Indexed by the orientation value; index 0 is a filler.
    static constexpr std::array<const char*, 9> kNames = {
        "", "Horizontal (normal)", "Mirror horizontal", "Rotate 180", "Mirror vertical",
        "Mirror horizontal and rotate 270 CW", "Rotate 90 CW", "Mirror horizontal and rotate 90 CW", "Rotate 270 CW"};
    if (!info.exif || info.exif->size() < 8) {
        return {};
    }
    const std::vector<std::uint8_t>& block = *info.exif;
    bool little = false;
    if (block[0] == 'I' && block[1] == 'I' && block[2] == 0x2A && block[3] == 0) {
        little = true;
    } else if (!(block[0] == 'M' && block[1] == 'M' && block[2] == 0 && block[3] == 0x2A)) {
        return {};
    }
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? block[at] | block[at + 1] << 8 : block[at] << 8 | block[at + 1];
    };
    // Widened to 64 bits, so adding to a large offset cannot wrap past the size checks.
    const auto u32 = [&](std::size_t at) -> std::uint64_t {
        return little ? u16(at) | std::uint64_t{u16(at + 2)} << 16 : std::uint64_t{u16(at)} << 16 | u16(at + 2);
    };
    const std::uint64_t directory = u32(4);
    if (directory + 2 > block.size()) {
        return {};
    }
    const std::uint32_t count = u16(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = directory + 2 + std::uint64_t{i} * 12;
        if (entry + 12 > block.size()) {
            return {};
        }
        // Type 3 is a 16-bit number, stored directly in the value field at byte 8 of the entry.
        if (u16(entry) != 274 || u16(entry + 2) != 3 || u32(entry + 4) < 1) {
            continue;
        }
        const std::uint32_t value = u16(entry + 8);
        if (value < 2 || value > 8) {
            return {};
        }
        // In a big-endian block the bytes 00 06 become 00 01 and "Rotate 90 CW" is returned.
        auto baked = std::make_shared<std::vector<std::uint8_t>>(block);
        (*baked)[entry + 8] = little ? 1 : 0;
        (*baked)[entry + 9] = little ? 0 : 1;
        info.exif = std::move(baked);
        return kNames[value];
    }
    return {};
}

}  // namespace velmor::metadata

/*
 * Walks the blocks of a GIF by offset and yields a colour table only when that one table serves
 * the whole file. The walk starts after the fixed header, copies the global table if there is one,
 * then steps over extensions and images until the trailer or the end of the data. Image data is
 * not decompressed; its sub-block chains are only jumped over. The choice between local and global
 * table is made after the walk, when the image count is known.
 */
#include "formats/gif/gif_palette.h"

#include <cstddef>

namespace velmor::gif {

namespace {

constexpr std::size_t kHeaderSize = 13;  // signature, version, logical screen descriptor

// Does no bounds check of its own: the caller must first show that at + count * 3 stays within
// bytes.
std::vector<RgbColor> read_table(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::vector<RgbColor> colors;
    colors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = at + i * 3;
        colors.push_back(RgbColor{bytes[p], bytes[p + 1], bytes[p + 2]});
    }
    return colors;
}

// Past a chain of data sub-blocks starting at `at`; none when it runs off the end.
std::optional<std::size_t> skip_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t at) {
    while (at < bytes.size()) {
        const std::size_t length = bytes[at];
        ++at;
        if (length == 0) {
            return at;
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<RgbColor>> single_color_table(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || bytes[0] != 'G' || bytes[1] != 'I' || bytes[2] != 'F') {
        return std::nullopt;
    }
    std::size_t at = kHeaderSize;
    std::optional<std::vector<RgbColor>> global;
    if ((bytes[10] & 0x80) != 0) {
        // The low three bits n stand for 2^(n + 1) entries: n = 7 gives 2 << 7 = 256 colours, 768
        // bytes.
        const std::size_t count = std::size_t{2} << (bytes[10] & 0x07);
        if (at + count * 3 > bytes.size()) {
            return std::nullopt;
        }
        global = read_table(bytes, at, count);
        at += count * 3;
    }
    std::optional<std::vector<RgbColor>> local;
    int images = 0;
    while (at < bytes.size()) {
        const std::uint8_t introducer = bytes[at];
        if (introducer == 0x3B) {  // trailer
            break;
        }
        if (introducer == 0x21) {  // extension: label, then sub-blocks
            const std::optional<std::size_t> next = skip_sub_blocks(bytes, at + 2);
            if (!next) {
                return std::nullopt;
            }
            at = *next;
            continue;
        }
        if (introducer != 0x2C || at + 10 > bytes.size()) {
            return std::nullopt;
        }
        ++images;
        const std::uint8_t packed = bytes[at + 9];
        at += 10;
        if ((packed & 0x80) != 0) {
            const std::size_t count = std::size_t{2} << (packed & 0x07);
            // A second local table ends the walk, even if its colours equal the first.
            if (at + count * 3 > bytes.size() || local) {
                return std::nullopt;
            }
            local = read_table(bytes, at, count);
            at += count * 3;
        }
        // The LZW minimum code size, then the image data.
        const std::optional<std::size_t> next = skip_sub_blocks(bytes, at + 1);
        if (!next) {
            return std::nullopt;
        }
        at = *next;
    }
    if (images == 0) {
        return std::nullopt;
    }
    if (local) {
        // A local table covers only its own image, so a further image must have relied on the
        // global table or on none.
        return images == 1 ? local : std::nullopt;
    }
    return global;
}

}  // namespace velmor::gif

/*
 * Reads the declared size of a GIF or MNG from its header, trying the GIF signatures first. For a
 * GIF it walks over the extensions to the first frame, since that frame may be larger than the
 * logical screen. A GIF that ends before its first frame still reports the screen size.
 */
#include "formats/declared_image_size.h"

#include <algorithm>
#include <cstring>

namespace velmor::formats {
namespace {

std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8);
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Past a run of GIF data sub-blocks (each a length byte and that many bytes,
// ended by a zero length), or the end of the bytes.
std::size_t after_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    while (at < bytes.size() && bytes[at] != 0) {
        at += std::size_t{bytes[at]} + 1;
    }
    // Steps over the closing zero byte, limited to the end when the data stops inside a block.
    return std::min(at + 1, bytes.size());
}

std::optional<DeclaredImageSize> gif_size(std::span<const std::uint8_t> bytes) noexcept {
    constexpr std::size_t kScreenEnd = 13;
    if (bytes.size() < kScreenEnd) {
        return std::nullopt;
    }
    DeclaredImageSize size{le16(bytes, 6), le16(bytes, 8)};
    const std::uint8_t flags = bytes[10];
    // The colour table follows the 13 screen bytes when the top flag bit is set: low bits of 7
    // give 3 << 8 = 768 bytes, so the walk starts at 781.
    std::size_t at = kScreenEnd + ((flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0);
    while (at < bytes.size()) {
        if (bytes[at] == 0x21 && at + 1 < bytes.size()) {
            // Skips the introducer and the label; the extension's contents are sub-blocks.
            at = after_sub_blocks(bytes, at + 2);
        } else if (bytes[at] == 0x2C && at + 10 <= bytes.size()) {
            // Position takes four bytes after the separator, then width and height follow.
            size.width = std::max(size.width, le16(bytes, at + 5));
            size.height = std::max(size.height, le16(bytes, at + 7));
            break;
        } else {
            break;
        }
    }
    return size;
}

}  // namespace

std::optional<DeclaredImageSize> declared_image_size(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() >= 6 &&
        (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0)) {
        return gif_size(bytes);
    }
    // Signature, then the MHDR chunk: length, type, frame width and height.
    static constexpr std::uint8_t kMng[8] = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= 24 && std::memcmp(bytes.data(), kMng, 8) == 0 &&
        std::memcmp(bytes.data() + 12, "MHDR", 4) == 0) {
        return DeclaredImageSize{be32(bytes, 16), be32(bytes, 20)};
    }
    return std::nullopt;
}

}  // namespace velmor::formats

/*
 * Locates embedded blocks in RAF and BMP files through fixed header offsets. A RAF file is
 * big-endian and wraps a JPEG preview, which is run through the JPEG extractor with a builder of
 * its own. A BMP file is little-endian and may carry an ICC profile or the path of a linked one.
 * Both check ranges read from the file before slicing.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/metadata/file_info_walkers_p.h"
#include "formats/metadata/iim_block.h"

namespace velmor::metadata {

namespace {

constexpr std::size_t kRafHeaderLength = 100;
constexpr std::size_t kBmpFileHeaderLength = 14;
constexpr std::uint32_t kProfileLinked = 0x4C494E4B;    // "LINK"
constexpr std::uint32_t kProfileEmbedded = 0x4D424544;  // "MBED"

// The caller makes sure that four bytes exist from this position on.
[[nodiscard]] std::uint32_t big_endian_u32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

[[nodiscard]] std::uint32_t little_endian_u32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(bytes[at + 3]) << 24 | static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 8 | bytes[at];
}

}  // namespace

void extract_raf(std::span<const std::uint8_t> bytes, Builder& builder) {
    if (bytes.size() < kRafHeaderLength) {
        return;
    }
    builder.segment("RAF header", 0, kRafHeaderLength);
    const std::uint64_t offset = big_endian_u32(bytes, 84);
    const std::uint64_t length = big_endian_u32(bytes, 88);
    // The offset is tested first so that the subtraction cannot wrap. In a file of 1000 bytes with
    // offset 900, a length of 100 passes and 101 is refused.
    if (offset >= bytes.size() || length <= 4 || length > bytes.size() - offset) {
        return;
    }
    builder.segment("Embedded JPEG preview", offset, length);
    // The preview's own structure stays out of the record: only its three
    // blocks describe the photograph.
    Builder preview;
    extract_jpeg(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)), preview, true);
    // These moves replace the three blocks even when the preview has none; its segments and texts
    // are dropped with the local builder.
    builder.info.exif = std::move(preview.info.exif);
    builder.info.xmp = std::move(preview.info.xmp);
    builder.info.icc_profile = std::move(preview.info.icc_profile);
}

void extract_bmp(std::span<const std::uint8_t> bytes, Builder& builder) {
    // The 14-byte file header and the 4-byte size field after it make 18.
    if (bytes.size() < 18) {
        return;
    }
    builder.segment("File header", 0, kBmpFileHeaderLength);
    const std::uint32_t info_size = little_endian_u32(bytes, 14);
    builder.segment("Info header (" + std::to_string(info_size) + " bytes)", kBmpFileHeaderLength, info_size);
    // A V5 info header takes 124 bytes, which with the file header gives 138; shorter headers have
    // no profile fields to read.
    if (bytes.size() < 138 || info_size < 124) {
        return;
    }
    const std::uint32_t color_space = little_endian_u32(bytes, 70);
    // The stored position counts from the info header, so the file header is added: 124 becomes
    // 138. The sum is made in 64 bits because a large 32-bit value would wrap.
    const std::uint64_t position = std::uint64_t{little_endian_u32(bytes, 126)} + kBmpFileHeaderLength;
    const std::uint64_t size = little_endian_u32(bytes, 130);
    if (size == 0 || position > bytes.size() || size > bytes.size() - position) {
        return;
    }
    const std::span<const std::uint8_t> profile =
        bytes.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(size));
    // The same byte range holds a path in the linked case and the profile itself in the embedded
    // one; other colour spaces record nothing.
    if (color_space == kProfileLinked) {
        std::string path = legacy_text_to_utf8(profile);
        while (!path.empty() && path.back() == '\0') {
            path.pop_back();
        }
        builder.observe("BMP V5 header", "Linked color profile path", std::move(path), size,
                        MetadataPrivacy::machineInfo);
    } else if (color_space == kProfileEmbedded) {
        builder.set_icc(profile);
        builder.segment("Embedded ICC profile", position, size);
    }
}

}  // namespace velmor::metadata

#pragma once

// The one place every format walker of the file-information extraction
// writes through: it keeps the first valid EXIF, XMP, IPTC and ICC block,
// the last IPTC digest, copyright flag and URL, caps the structure map at
// 2000 segments, and files Photoshop image resources and PNG texts. Also the
// small text helpers the walkers share. Nothing here throws but
// std::bad_alloc; malformed input is ignored.

#include "core/model/document_neighbours.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {

inline constexpr std::size_t kMaxFileInfoSegments = 2000;

struct Builder {
    DocumentFileInfo info;

    // Appended while fewer than 2000 segments are held; dropped silently after.
    void segment(std::string name, std::uint64_t offset, std::uint64_t length);
    void observe(std::string source, std::string name, std::string value, std::uint64_t size,
                 MetadataPrivacy privacy, DocumentFileInfo::Block data = nullptr, bool is_preview = false);
    // Each keeps the first acceptable block: EXIF of at least 8 bytes that
    // parse as TIFF (no "Exif\0\0" prefix), any non-empty XMP, ICC of at
    // least 128 bytes.
    void set_exif(std::span<const std::uint8_t> bytes);
    void set_xmp(std::span<const std::uint8_t> bytes);
    void set_icc(std::span<const std::uint8_t> bytes);
    // Keeps the bytes as the IPTC block when none is set and they parse as IIM.
    void set_iptc(std::span<const std::uint8_t> bytes);
    // A block of Photoshop image resources; `source` names where it sat in
    // every item it observes.
    void read_irb(std::span<const std::uint8_t> bytes, const std::string& source);
    // A C2PA manifest store: a "Watermark declared in Content Credentials"
    // item when the store declares one, then a "C2PA Content Credentials"
    // item that keeps the bytes. Any bytes are accepted.
    void observe_c2pa(std::string source, std::span<const std::uint8_t> bytes);
};

// "%llu bytes" below 1024, "%.1f KB" below 1 MiB, "%.1f MB" from there.
[[nodiscard]] std::string size_text(std::uint64_t bytes);
[[nodiscard]] std::vector<std::uint8_t> to_bytes(std::span<const std::uint8_t> bytes);
[[nodiscard]] DocumentFileInfo::Block share_bytes(std::span<const std::uint8_t> bytes);
// "SOF0 (baseline)", "DHT", "APP1", "COM", ..., else "Marker 0x" and two
// upper-case hexadecimal digits.
[[nodiscard]] std::string jpeg_marker_name(std::uint8_t marker);
// The Multi-Picture Format index of an APP2 payload that begins with its
// 4-byte "MPF" identifier: "N images: primary 1.0 MB, ..."; "" when unreadable.
[[nodiscard]] std::string mpf_summary(std::span<const std::uint8_t> payload);
// Files one decoded PNG text: raw profiles ("Raw profile type exif", ...)
// become blocks, "XML:com.adobe.xmp" the XMP, anything else a text.
void png_text(Builder& builder, FileInfoTextKind kind, const std::string& keyword, const std::string& text,
              const std::string& language);
// The joined payloads of the GIF data sub-blocks at `pos`; `pos` ends after
// the terminator, or at the end of the data when a block is cut off.
[[nodiscard]] std::vector<std::uint8_t> gif_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t& pos);

}  // namespace velmor::metadata

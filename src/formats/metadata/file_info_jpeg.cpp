/*
 * Walks the marker segments of a JPEG, names each for the builder and hands over the metadata
 * found in them. Payloads that stand alone, such as Exif or the main XMP, go to the builder at
 * once; ICC, extended XMP and JUMBF pieces can span several segments, so they gather in a JpegWalk
 * and are joined after the loop. The ICC and extended XMP pieces are views into the input, which
 * has to stay alive during the call. A bad segment length ends the walk, but what was gathered up
 * to then is still used.
 */
#include "formats/metadata/file_info_walkers_p.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/xmp_packet.h"
#include "formats/pdf/md5.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::metadata {

namespace {

using Span = std::span<const std::uint8_t>;

// The explicit lengths keep the closing zero byte in the signature; built from the bare literal,
// the view would stop before it. handle_segment relies on the same 29 and 35 as payload offsets.
constexpr std::string_view kXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kExtendedXmpSignature{"http://ns.adobe.com/xmp/extension/\0", 35};
constexpr std::string_view kXmpNoteNamespace = "http://ns.adobe.com/xmp/note/";

bool begins(Span payload, std::string_view signature) noexcept {
    return payload.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), payload.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// The caller must have checked that four bytes are readable. Widening before the shift keeps a
// high first byte from overflowing a signed int.
std::uint32_t be32(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string decimal(std::uint64_t value) {
    std::array<char, 24> digits{};
    // The largest 64-bit value has 20 digits, so 24 characters suffice and the error result need
    // not be tested.
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

// Upper case is part of the contract: merge_extended_xmp compares the result with an upper-cased
// GUID.
std::string upper_hex_digest(Span bytes) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : pdf::md5(bytes)) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

struct JpegWalk {
    // Keyed by the chunk's sequence number, so iteration gives the joining order whatever the file
    // order. A repeated number replaces the earlier chunk.
    std::map<std::uint8_t, Span> icc_chunks;
    std::map<std::string, std::uint32_t> extended_lengths;
    // For each GUID, the pieces as offset and bytes, in file order.
    std::map<std::string, std::vector<std::pair<std::uint32_t, Span>>> extended_chunks;
    std::vector<std::uint8_t> jumbf;
    // Zero means that no end marker was met; a real value is at least 4, because the walk starts
    // at 2.
    std::size_t trailer_start = 0;
};

// Returns the tag appended to the segment name.
std::string handle_segment(Builder& builder, JpegWalk& walk, std::uint8_t marker, const std::string& marker_name,
                           Span payload) {
    // The tests run from specific to general: application segments not claimed by a signature fall
    // through to the generic label near the end.
    const std::size_t n = payload.size();
    const auto nul = [&](std::size_t at) { return n > at && payload[at] == 0; };
    if (marker == 0xE0 && n >= 5 && begins(payload, "JFIF") && nul(4)) {
        // The size assumes three bytes per pixel: 160 x 120 gives 57600. A zero in either
        // dimension means no thumbnail.
        if (n >= 14 && payload[12] != 0 && payload[13] != 0) {
            const unsigned w = payload[12];
            const unsigned h = payload[13];
            builder.observe("JPEG APP0 JFIF", "JFIF thumbnail", decimal(w) + " x " + decimal(h) + " px",
                            std::uint64_t{w} * h * 3, MetadataPrivacy::hiddenImage);
        }
        return " JFIF";
    }
    if (marker == 0xE0 && n >= 5 && begins(payload, "JFXX") && nul(4)) {
        if (n >= 7 && payload[5] == 0x10) {
            builder.observe("JPEG APP0 JFXX", "JFIF extension thumbnail", size_text(n - 6), n - 6,
                            MetadataPrivacy::hiddenImage, share_bytes(payload.subspan(6)), true);
        }
        return " JFXX";
    }
    if (marker == 0xE1) {
        if (n >= 6 && begins(payload, "Exif") && payload[4] == 0 && (payload[5] == 0 || payload[5] == 0xFF)) {
            builder.set_exif(payload.subspan(6));
            return " Exif";
        }
        if (n >= 29 && begins(payload, kXmpSignature)) {
            builder.set_xmp(payload.subspan(29));
            return " XMP";
        }
        if (n >= 35 && begins(payload, kExtendedXmpSignature)) {
            // After the 35 signature bytes come 32 of GUID, 4 of total length (at 67) and 4 of
            // offset (at 71), so data starts at 75. A shorter segment is named but not collected.
            if (n >= 75) {
                const std::string guid(reinterpret_cast<const char*>(payload.data() + 35), 32);
                walk.extended_lengths[guid] = be32(payload.data() + 67);
                walk.extended_chunks[guid].emplace_back(be32(payload.data() + 71), payload.subspan(75));
            }
            return " Extended XMP";
        }
        if (n >= 4 && begins(payload, "FLIR")) {
            builder.observe("JPEG APP1", "FLIR thermal data", size_text(n), n, MetadataPrivacy::none);
            return " FLIR";
        }
    }
    if (marker == 0xE2) {
        if (n >= 12 && begins(payload, "ICC_PROFILE") && nul(11)) {
            // Byte 12 is the sequence number and the data starts at 14, so 15 bytes are the least
            // that carry any.
            if (n >= 15) {
                walk.icc_chunks[payload[12]] = payload.subspan(14);
            }
            return " ICC profile";
        }
        if (n >= 4 && begins(payload, "MPF") && nul(3)) {
            builder.observe("JPEG APP2 MPF", "Multi-Picture Format index", mpf_summary(payload), n,
                            MetadataPrivacy::hiddenImage);
            return " MPF";
        }
    }
    if (marker == 0xEB && n >= 9 && begins(payload, "JP")) {
        // Pieces are joined in file order; the number only decides how much to drop. The first
        // piece keeps bytes 8 to 15, the box header, and later ones skip the repeated copy.
        const std::uint32_t sequence = be32(payload.data() + 4);
        if (sequence < 2 || walk.jumbf.empty()) {
            walk.jumbf.insert(walk.jumbf.end(), payload.begin() + 8, payload.end());
        } else if (n >= 17) {
            walk.jumbf.insert(walk.jumbf.end(), payload.begin() + 16, payload.end());
        }
        return " JUMBF";
    }
    if (marker == 0xEC && n >= 5 && begins(payload, "Ducky")) {
        std::string value;
        if (n >= 13 && payload[5] == 0 && payload[6] == 1) {
            value = "Save for Web quality " + decimal(be32(payload.data() + 9));
        }
        builder.observe("JPEG APP12", "Photoshop Save for Web settings (Ducky)", value, n, MetadataPrivacy::none);
        return " Ducky";
    }
    if (marker == 0xED && n >= 14 && begins(payload, "Photoshop 3.0") && nul(13)) {
        builder.read_irb(payload.subspan(14), "JPEG APP13");
        return " Photoshop IRB";
    }
    if (marker == 0xEE && n >= 5 && begins(payload, "Adobe")) {
        return " Adobe";
    }
    if (marker >= 0xE0 && marker <= 0xEF) {
        std::string label;
        // The label is the leading run of printable ASCII, at most 32 characters, and may be
        // empty.
        for (std::size_t i = 0; i < n && i < 32 && payload[i] >= 0x20 && payload[i] <= 0x7E; ++i) {
            label.push_back(static_cast<char>(payload[i]));
        }
        builder.observe("JPEG " + marker_name, label.empty() ? std::string("Application data") : label, size_text(n),
                        n, MetadataPrivacy::none);
        return label.empty() ? std::string() : " " + label;
    }
    if (marker == 0xFE) {
        builder.info.texts.push_back(FileInfoText{FileInfoTextKind::comment, "", legacy_text_to_utf8(payload), ""});
    }
    return {};
}

void merge_extended_xmp(Builder& builder, const JpegWalk& walk) {
    // Extended XMP only adds to a main packet, so without one it is dropped.
    if (walk.extended_chunks.empty() || !builder.info.xmp) {
        return;
    }
    for (const auto& [guid, listed] : walk.extended_chunks) {
        std::vector<std::pair<std::uint32_t, Span>> chunks = listed;
        std::stable_sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::uint8_t> assembled;
        for (const auto& [offset, bytes] : chunks) {
            // Only a piece that starts where the text ends is appended. Offsets 0, 0 and 100 with
            // 100, 100 and 50 bytes give 150, the duplicate being skipped; after a gap nothing
            // more fits and the length test below fails.
            if (!bytes.empty() && offset == assembled.size()) {
                assembled.insert(assembled.end(), bytes.begin(), bytes.end());
            }
        }
        const auto length = walk.extended_lengths.find(guid);
        if (length == walk.extended_lengths.end() || assembled.size() != length->second) {
            continue;
        }
        std::string upper = guid;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        // The GUID is the MD5 digest of the whole extension, so a mismatch means that the pieces
        // do not form the text it names.
        if (upper_hex_digest(assembled) != upper) {
            continue;
        }
        std::optional<XmpPacket> main = parse_xmp(*builder.info.xmp);
        const std::optional<XmpPacket> extension = parse_xmp(assembled);
        if (main && extension) {
            for (const XmpProperty& property : extension->properties) {
                // The main packet wins: a property it already has is not replaced, and emplace
                // likewise keeps its prefixes.
                if (main->find(property.namespace_uri, property.name) == nullptr) {
                    main->properties.push_back(property);
                }
            }
            for (const auto& [uri, prefix] : extension->prefixes) {
                main->prefixes.emplace(uri, prefix);
            }
            // This property refers to a separate extension, which no longer applies once the
            // contents are merged.
            main->erase(kXmpNoteNamespace, "HasExtendedXMP");
            const std::string merged = serialize_xmp(*main, 0);
            builder.info.xmp = share_bytes(
                Span(reinterpret_cast<const std::uint8_t*>(merged.data()), merged.size()));
        }
        // The first GUID that passes both checks ends the search, even if one of the packets did
        // not parse.
        return;
    }
}

}  // namespace

void extract_jpeg(std::span<const std::uint8_t> bytes, Builder& builder, bool embedded) {
    if (bytes.size() < 6) {
        return;
    }
    JpegWalk walk;
    const std::size_t size = bytes.size();
    std::size_t at = 2;
    while (at + 2 <= size && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        // Fill bytes may precede a marker, so the walk moves one byte and looks again.
        if (marker == 0xFF) {
            at += 1;
            continue;
        }
        if (marker == 0xD9) {
            walk.trailer_start = at + 2;
            builder.segment("EOI", at, 2);
            break;
        }
        // These markers have no length field; reading one would take the following bytes for a
        // size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > size) {
            break;
        }
        // The length counts its own two bytes but not the marker: 16 means 14 bytes of payload and
        // 18 in the file. A value below 2 would wrap around in the subtraction below.
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > size) {
            break;
        }
        const std::string marker_name = jpeg_marker_name(marker);
        const Span payload = bytes.subspan(at + 4, length - 2);
        builder.segment(marker_name + handle_segment(builder, walk, marker, marker_name, payload), at, length + 2);
        at += length + 2;
        if (marker == 0xDA) {
            // Scan data has no length, so the next marker is searched for. FF 00 is a stuffed data
            // byte and D0 to D7 are restart markers inside the scan; neither ends it.
            std::size_t next = at;
            while (next + 1 < size &&
                   !(bytes[next] == 0xFF && bytes[next + 1] != 0x00 && bytes[next + 1] != 0xFF &&
                     !(bytes[next + 1] >= 0xD0 && bytes[next + 1] <= 0xD7))) {
                ++next;
            }
            if (next + 1 >= size) {
                break;
            }
            at = next;
        }
    }
    if (!walk.icc_chunks.empty()) {
        std::vector<std::uint8_t> profile;
        for (const auto& [number, chunk] : walk.icc_chunks) {
            profile.insert(profile.end(), chunk.begin(), chunk.end());
        }
        builder.set_icc(profile);
    }
    // This waits for the end of the walk because the main packet may follow its extension in the
    // file.
    merge_extended_xmp(builder, walk);
    if (!walk.jumbf.empty()) {
        builder.observe_c2pa("JPEG APP11", walk.jumbf);
    }
    // An embedded image does not report its trailer. In a 1000-byte file whose end marker is at
    // 898, the trailer starts at 900 and holds 100 bytes.
    if (walk.trailer_start != 0 && !embedded && walk.trailer_start < size) {
        const std::uint64_t trailing = size - walk.trailer_start;
        builder.segment("Data after end of image", walk.trailer_start, trailing);
        builder.observe("JPEG trailer", "Data after end of image",
                        "Secondary images, gain maps or motion-photo video appended to the file", trailing,
                        MetadataPrivacy::hiddenImage);
    }
}

}  // namespace velmor::metadata

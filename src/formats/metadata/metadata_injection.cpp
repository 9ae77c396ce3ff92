/*
 * Splices prepared metadata into an encoded image: the extension picks the writer, and the JPEG
 * one is here. rewrite_jpeg walks the segments up to the scan data, drops those dropped_segment
 * recognises and sorts the others into the leading APP0 run and the rest. The new segments go
 * between the two, and the bytes from the stopping point on are copied as they are. A builder with
 * nothing to write returns an empty block, so results are appended without checks. jpeg_segment
 * does not check its length; the builders must keep to the limits below.
 */
#include "formats/metadata/metadata_injection.h"

#include "formats/metadata/iim_block.h"
#include "formats/metadata/metadata_injection_p.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"
#include "formats/pdf/md5.h"

#include <algorithm>
#include <array>

namespace velmor::metadata {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kExifSignature{"Exif\0\0", 6};
constexpr std::string_view kXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kExtendedXmpSignature{"http://ns.adobe.com/xmp/extension/\0", 35};
constexpr std::string_view kIccSignature{"ICC_PROFILE\0", 12};
constexpr std::string_view kPhotoshopSignature{"Photoshop 3.0\0", 14};
constexpr std::string_view kXmpNote = "http://ns.adobe.com/xmp/note/";

// A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2. kMaxExif takes off
// the 6-byte signature; kIccChunk takes off the 12-byte signature and the two numbering bytes,
// 65533 - 14 = 65519.
constexpr std::size_t kMaxPayload = 65533;
constexpr std::size_t kMaxExif = 65527;
constexpr std::size_t kIccChunk = 65519;
// The number of chunks is stored in a single byte, hence 255 of them.
constexpr std::size_t kMaxIcc = 255 * kIccChunk;  // 16,707,345
// A part also carries a 35-byte signature, 32 GUID digits and two 4-byte numbers, so it reaches at
// most 65075 bytes.
constexpr std::size_t kExtendedChunk = 65000;
// Stays well below kMaxPayload because the signature and the HasExtendedXMP property are added
// after the size is measured.
constexpr std::size_t kMainXmpLimit = 60000;
constexpr std::uint16_t kMakerNote = 37500;

bool begins(std::span<const std::uint8_t> payload, std::string_view signature) noexcept {
    return payload.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), payload.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

void append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void append(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void notice(std::vector<std::string>* notices, std::string text) {
    if (notices != nullptr) {
        notices->push_back(std::move(text));
    }
}

// APP1, APP2 and APP13 have several uses, so the signature decides and foreign segments stay.
// Comments (0xFE) go whatever they contain. The record is not consulted: an old block is removed
// even when no new one takes its place.
bool dropped_segment(std::uint8_t marker, std::span<const std::uint8_t> payload) {
    if (marker == 0xE1) {
        return (payload.size() >= 5 && begins(payload, std::string_view("Exif\0", 5))) ||
               begins(payload, kXmpSignature) || begins(payload, kExtendedXmpSignature);
    }
    if (marker == 0xE2) {
        return begins(payload, kIccSignature);
    }
    if (marker == 0xED) {
        return begins(payload, kPhotoshopSignature);
    }
    return marker == 0xFE;
}

Bytes exif_segment(const SaveMetadata& metadata, std::vector<std::string>* notices) {
    if (metadata.exif.empty()) {
        return {};
    }
    Bytes exif = metadata.exif;
    // An oversized block gets a second try: it is parsed, loses its maker note and is written
    // anew. If it cannot be parsed or is still above 65527 bytes, it is given up with a notice.
    if (exif.size() > kMaxExif) {
        std::optional<TiffStream> stream = parse_tiff(exif);
        exif.clear();
        if (stream) {
            if (TiffIfd* directory = stream->find(IfdKind::exif)) {
                directory->erase(kMakerNote);
            }
            exif = write_tiff(*stream);
            if (exif.size() > kMaxExif) {
                exif.clear();
            }
        }
        if (exif.empty()) {
            notice(notices, "The EXIF data was left out: it does not fit in a JPEG segment.");
            return {};
        }
    }
    Bytes payload(kExifSignature.begin(), kExifSignature.end());
    append(payload, exif);
    return jpeg_segment(0xE1, payload);
}

std::string strip_wrapper(std::string text) {
    if (text.starts_with("<?xpacket")) {
        const std::size_t close = text.find("?>");
        if (close != std::string::npos) {
            text.erase(0, close + 2);
        }
    }
    // The trailer is cut before the blanks are trimmed, so that the padding in front of it becomes
    // trailing and goes too.
    const std::size_t end = text.rfind("<?xpacket end=");
    if (end != std::string::npos) {
        text.erase(end);
    }
    const auto blank = [](char c) { return c == ' ' || c == '\n'; };
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) {
        ++start;
    }
    return text.substr(start);
}

Bytes xmp_segments(const SaveMetadata& metadata) {
    if (metadata.xmp.empty()) {
        return {};
    }
    // A packet of up to 65504 bytes (65533 - 29) is written as it stands, without being parsed.
    if (metadata.xmp.size() + kXmpSignature.size() <= kMaxPayload) {
        Bytes payload(kXmpSignature.begin(), kXmpSignature.end());
        append(payload, metadata.xmp);
        return jpeg_segment(0xE1, payload);
    }
    const std::optional<XmpPacket> parsed = parse_xmp(bytes_of(metadata.xmp));
    if (!parsed) {
        return {};
    }
    XmpPacket main;
    XmpPacket extension;
    main.prefixes = parsed->prefixes;
    extension.prefixes = parsed->prefixes;
    // A greedy split in the original order: a property that takes main past 60000 bytes moves to
    // the extension, yet a later, smaller one may still fit in main. Each trial serializes main
    // again.
    for (const XmpProperty& property : parsed->properties) {
        main.properties.push_back(property);
        if (serialize_xmp(main, 0).size() > kMainXmpLimit) {
            main.properties.pop_back();
            extension.properties.push_back(property);
        }
    }
    // The GUID is the MD5 of exactly the text that is split below, so this text must not change
    // once hashed. The digest must also be ready before main is serialized, since main names it.
    const std::string e = strip_wrapper(serialize_xmp(extension, 0));
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string guid;
    for (const std::uint8_t b : pdf::md5(bytes_of(e))) {
        guid += hex[b >> 4];
        guid += hex[b & 15];
    }
    main.set_simple(kXmpNote, "HasExtendedXMP", guid);
    Bytes out;
    Bytes payload(kXmpSignature.begin(), kXmpSignature.end());
    append(payload, serialize_xmp(main, 0));
    append(out, jpeg_segment(0xE1, payload));
    // Each part repeats the GUID and the full length and gives its own offset. 150000 bytes make
    // parts at 0, 65000 and 130000, the last one 20000 bytes long.
    for (std::size_t offset = 0; offset < e.size(); offset += kExtendedChunk) {
        Bytes part(kExtendedXmpSignature.begin(), kExtendedXmpSignature.end());
        append(part, guid);
        append_u32(part, static_cast<std::uint32_t>(e.size()));
        append_u32(part, static_cast<std::uint32_t>(offset));
        append(part, std::string_view(e).substr(offset, kExtendedChunk));
        append(out, jpeg_segment(0xE1, part));
    }
    return out;
}

Bytes icc_segments(const SaveMetadata& metadata, std::vector<std::string>* notices) {
    const Bytes& profile = metadata.icc_profile;
    if (profile.empty()) {
        return {};
    }
    if (profile.size() > kMaxIcc) {
        notice(notices, "The colour profile was left out: it is larger than a JPEG file can hold.");
        return {};
    }
    // Rounds up: 65519 bytes make one chunk, 65520 make two. The limit checked above keeps the
    // count within the byte that stores it.
    const std::size_t count = std::max<std::size_t>(1, (profile.size() + kIccChunk - 1) / kIccChunk);
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        Bytes payload(kIccSignature.begin(), kIccSignature.end());
        // Chunk numbers start at 1, not 0.
        payload.push_back(static_cast<std::uint8_t>(i + 1));
        payload.push_back(static_cast<std::uint8_t>(count));
        const std::size_t from = i * kIccChunk;
        append(payload, std::span(profile).subspan(from, std::min(kIccChunk, profile.size() - from)));
        append(out, jpeg_segment(0xE2, payload));
    }
    return out;
}

Bytes iptc_segment(const SaveMetadata& metadata, std::vector<std::string>* notices) {
    if (metadata.iptc.empty()) {
        return {};
    }
    Bytes payload(kPhotoshopSignature.begin(), kPhotoshopSignature.end());
    append(payload, iptc_irb(metadata));
    // Measured with the signature included, because jpeg_segment would keep just the low 16 bits
    // of a longer length.
    if (payload.size() > kMaxPayload) {
        notice(notices, "The IPTC data was left out: it does not fit in a JPEG segment.");
        return {};
    }
    return jpeg_segment(0xED, payload);
}

Bytes rewrite_jpeg(Bytes bytes, const SaveMetadata& metadata, std::vector<std::string>* notices) {
    const std::size_t n = bytes.size();
    if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return bytes;
    }
    Bytes head;
    Bytes rest;
    std::size_t stop = 2;
    // Each round reads up to bytes[p + 3]. This test covers the first round, and the p + 4 > n
    // test at the end of the loop covers the later ones.
    if (n >= 6) {
        std::size_t p = 2;
        bool leading = true;
        while (true) {
            if (bytes[p] != 0xFF || bytes[p + 1] == 0xD9 || bytes[p + 1] == 0xDA) {
                stop = p;
                break;
            }
            const std::uint8_t marker = bytes[p + 1];
            const std::size_t length = (std::size_t{bytes[p + 2]} << 8) | bytes[p + 3];
            // The length counts its own two bytes, so a smaller value would make length - 2 wrap
            // around below. On a damaged segment the input goes back whole, since nothing has been
            // altered in place.
            if (length < 2 || p + 2 + length > n) {
                return bytes;
            }
            // Once false it stays false: the APP0 segments directly after the start marker keep
            // their place ahead of the new blocks, while a later APP0 goes to the rest.
            leading = leading && marker == 0xE0;
            const std::span<const std::uint8_t> payload(bytes.data() + p + 4, length - 2);
            if (!dropped_segment(marker, payload)) {
                Bytes& list = leading ? head : rest;
                list.insert(list.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p),
                            bytes.begin() + static_cast<std::ptrdiff_t>(p + 2 + length));
            }
            p += 2 + length;
            if (p + 4 > n) {
                stop = p;
                break;
            }
        }
    }
    Bytes out = {0xFF, 0xD8};
    out.reserve(n + metadata.exif.size() + metadata.xmp.size() + metadata.icc_profile.size() + 4096);
    append(out, head);
    append(out, exif_segment(metadata, notices));
    append(out, xmp_segments(metadata));
    append(out, icc_segments(metadata, notices));
    append(out, iptc_segment(metadata, notices));
    for (const FileInfoText& text : metadata.texts) {
        if (text.kind == FileInfoTextKind::comment && !text.text.empty()) {
            // A longer comment is cut to what one segment holds.
            append(out, jpeg_segment(0xFE, bytes_of(std::string_view(text.text).substr(0, kMaxPayload))));
        }
    }
    append(out, rest);
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(stop), bytes.end());
    return out;
}

}  // namespace

std::vector<std::uint8_t> jpeg_segment(std::uint8_t marker, std::span<const std::uint8_t> payload) {
    // A payload of 65533 bytes gives 65535, stored as FF FF; one byte more would wrap to 0.
    const std::size_t length = payload.size() + 2;
    Bytes out = {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    append(out, payload);
    return out;
}

std::vector<std::uint8_t> iptc_irb(const SaveMetadata& metadata) {
    // The argument of value_or is evaluated first, so the digest is computed even when a stored
    // one is then used.
    const std::array<std::uint8_t, 16> digest = metadata.iptc_digest.value_or(iim_digest(metadata.iptc));
    const std::vector<IrbResource> resources = {
        IrbResource{0x3842494D, 1028, "", metadata.iptc},
        IrbResource{0x3842494D, 1061, "", Bytes(digest.begin(), digest.end())},
    };
    return write_irb(resources);
}

std::vector<std::uint8_t> inject_metadata(std::vector<std::uint8_t> bytes, std::string_view extension,
                                          const SaveMetadata& metadata, std::vector<std::string>* notices) {
    // This must come first: rewrite_jpeg removes old blocks whatever the record holds, so an empty
    // record would strip the file.
    if (metadata.empty()) {
        return bytes;
    }
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "jfif") {
        return rewrite_jpeg(std::move(bytes), metadata, notices);
    }
    if (extension == "png") {
        return detail::inject_png(bytes, metadata);
    }
    if (extension == "webp") {
        return detail::inject_webp(bytes, metadata);
    }
    if (extension == "gif") {
        return detail::inject_gif(bytes, metadata);
    }
    if (extension == "tif" || extension == "tiff") {
        return detail::inject_tiff(std::move(bytes), metadata);
    }
    return bytes;
}

}  // namespace velmor::metadata

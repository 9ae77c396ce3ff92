/*
 * Gathers what the format walkers find into one DocumentFileInfo and turns raw metadata blocks
 * into readable items. The set_ methods fill a slot only while it is empty, so the order in which
 * a walker calls them decides which copy wins. read_irb and png_text unpack wrapped metadata and
 * pass the parts back to those same setters; other parts can end up as observed items or texts.
 * Kept bytes are copied into shared blocks, so the caller's buffer need not outlive the call.
 */
#include "formats/metadata/file_info_builder.h"

#include "formats/metadata/iim_block.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/jumbf_summary.h"
#include "formats/metadata/metadata_text_p.h"
#include "formats/metadata/tiff_stream.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <memory>

namespace velmor::metadata {

namespace {

// A view without a copy: the text must outlive every use of the returned span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The largest 64-bit value has 20 digits, so the 24-byte buffer cannot run out and the error code
// of to_chars needs no test.
std::string decimal(std::uint64_t value) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

// One decimal place, correctly rounded as printf gives it, in any locale.
std::string one_decimal(std::uint64_t bytes, std::uint64_t unit) {
    // Even the largest 64-bit count divided by 1024 has 17 digits before the point, which fits
    // with the point and one decimal.
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(),
                                      static_cast<double>(bytes) / static_cast<double>(unit),
                                      std::chars_format::fixed, 1);
    return {digits.data(), result.ptr};
}

// Reads exactly four bytes, so the caller must have checked that they exist. Each byte is widened
// before the shift, which keeps a high first byte from shifting into the sign bit of an int.
std::uint32_t load_u32(const std::uint8_t* p, bool big_endian) noexcept {
    return big_endian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                      : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Expects only the low 24 bits of the entry's first word; flag bits left in the top byte would
// send every code to the default label.
std::string_view mp_type_label(std::uint32_t code) noexcept {
    switch (code) {
    case 0x010001: return "large thumbnail (VGA)";
    case 0x010002: return "large thumbnail (full HD)";
    case 0x020001: return "panorama frame";
    case 0x020002: return "disparity (stereo)";
    case 0x020003: return "multi-angle";
    case 0x030000: return "primary";
    default: return "undefined (gain map or other)";
    }
}

// Resource ids that read_irb handles apart. An id outside this list, other than the one it skips
// outright, is only observed by number, name and size.
constexpr std::uint16_t kIptcResource = 1028;
constexpr std::uint16_t kThumbnailResource = 1033;
constexpr std::uint16_t kThumbnailJpegResource = 1036;
constexpr std::uint16_t kCopyrightResource = 1034;
constexpr std::uint16_t kUrlResource = 1035;
constexpr std::uint16_t kIccResource = 1039;
constexpr std::uint16_t kExifResource = 1058;
constexpr std::uint16_t kXmpResource = 1060;
constexpr std::uint16_t kDigestResource = 1061;

}  // namespace

void Builder::segment(std::string name, std::uint64_t offset, std::uint64_t length) {
    if (info.segments.size() < kMaxFileInfoSegments) {
        info.segments.push_back(FileInfoSegment{std::move(name), offset, length});
    }
}

// Unlike segments, observed items have no cap here, so a walker that can meet very many of them
// has to set its own limit.
void Builder::observe(std::string source, std::string name, std::string value, std::uint64_t size,
                      MetadataPrivacy privacy, DocumentFileInfo::Block data, bool is_preview) {
    info.observed.push_back(FileInfoObserved{std::move(source), std::move(name), std::move(value), size, privacy,
                                             is_preview, std::move(data)});
}

void Builder::set_exif(std::span<const std::uint8_t> bytes) {
    // The slot is tested first, which saves parsing later duplicates. A block that fails to parse
    // leaves the slot empty, so a valid one further on can still fill it.
    if (info.exif || bytes.size() < 8 || !parse_tiff(bytes)) {
        return;
    }
    info.exif = share_bytes(bytes);
}

void Builder::set_xmp(std::span<const std::uint8_t> bytes) {
    if (!info.xmp && !bytes.empty()) {
        info.xmp = share_bytes(bytes);
    }
}

void Builder::set_icc(std::span<const std::uint8_t> bytes) {
    // 128 bytes is the length of the fixed ICC header; nothing beyond the size is verified here.
    if (!info.icc_profile && bytes.size() >= 128) {
        info.icc_profile = share_bytes(bytes);
    }
}

void Builder::set_iptc(std::span<const std::uint8_t> bytes) {
    if (!info.iptc && parse_iim(bytes)) {
        info.iptc = share_bytes(bytes);
    }
}

// Inside the switch, continue means the resource is finished, while break drops to the generic
// observe call after it. A new case must pick the right one, or its resource is listed twice or
// not at all.
void Builder::read_irb(std::span<const std::uint8_t> bytes, const std::string& source) {
    for (const IrbResource& resource : parse_irb(bytes)) {
        const std::span<const std::uint8_t> data(resource.data);
        const std::uint64_t n = data.size();
        switch (resource.id) {
        // Skipped outright: it yields neither a block nor an observed item.
        case 1005:
            continue;
        case kIptcResource:
            set_iptc(data);
            continue;
        case kThumbnailResource:
        case kThumbnailJpegResource: {
            std::vector<std::uint8_t> jpeg;
            // Only this id is decoded to a JPEG; the other thumbnail id is still listed as a
            // hidden image, but without data or preview.
            if (resource.id == kThumbnailJpegResource) {
                jpeg = psd_thumbnail_jpeg(data);
            }
            // Read before the call below, because the order in which arguments are evaluated is
            // unspecified and the vector is moved from in one of them.
            const bool preview = !jpeg.empty();
            observe(source, psd_resource_name(resource.id), size_text(n), n, MetadataPrivacy::hiddenImage,
                    preview ? std::make_shared<const std::vector<std::uint8_t>>(std::move(jpeg)) : nullptr, preview);
            continue;
        }
        case kCopyrightResource:
            // An empty resource has no flag byte to read, so it leaves the flag untouched and is
            // listed generically.
            if (n > 0) {
                info.copyright_flag = data[0] != 0;
                continue;
            }
            break;
        case kUrlResource: {
            // Trailing zero bytes are padding, not text. A resource made only of zeros shrinks to
            // an empty span, and a later URL resource replaces an earlier one.
            std::size_t end = data.size();
            while (end > 0 && data[end - 1] == 0) {
                --end;
            }
            info.url = legacy_text_to_utf8(data.first(end));
            continue;
        }
        case kIccResource:
            set_icc(data);
            continue;
        case kExifResource:
            set_exif(data);
            continue;
        case kXmpResource:
            set_xmp(data);
            continue;
        case kDigestResource:
            // The digest has a fixed 16-byte array; a resource of another length is not stored but
            // listed with its size.
            if (n == 16) {
                std::array<std::uint8_t, 16> digest{};
                std::copy(data.begin(), data.end(), digest.begin());
                info.iptc_digest = digest;
                continue;
            }
            break;
        default:
            break;
        }
        observe(source, "Photoshop resource " + decimal(resource.id) + ": " + psd_resource_name(resource.id),
                size_text(n), n, psd_resource_privacy(resource.id));
    }
}

// The visible value joins the generator and the actions with "; ". Only when both are missing does
// it fall back to the count of labels, and with no labels either it stays empty, though the item
// is still filed with its bytes.
void Builder::observe_c2pa(std::string source, std::span<const std::uint8_t> bytes) {
    const JumbfSummary summary = summarize_jumbf(bytes);
    std::string value;
    if (!summary.claim_generator.empty()) {
        value = "Generator: " + summary.claim_generator;
    }
    for (const std::string& line : summary.actions) {
        value += (value.empty() ? "" : "; ") + line;
    }
    if (value.empty() && !summary.labels.empty()) {
        value = decimal(summary.labels.size()) + " JUMBF boxes";
    }
    // A declared watermark gets its own item ahead of the manifest. Two algorithms a and b read
    // "Soft binding: a; Soft binding: b", followed by the actions in the same style. Its size is 0
    // because the bytes are counted on the manifest item.
    if (!summary.soft_binding_algorithms.empty() || !summary.watermark_actions.empty()) {
        std::string watermark;
        for (const std::string& name : summary.soft_binding_algorithms) {
            watermark += (watermark.empty() ? "Soft binding: " : "; Soft binding: ") + name;
        }
        for (const std::string& name : summary.watermark_actions) {
            watermark += (watermark.empty() ? "Action: " : "; Action: ") + name;
        }
        observe(source, "Watermark declared in Content Credentials", std::move(watermark), 0,
                MetadataPrivacy::watermark);
    }
    // source is moved only here, in its last use; the watermark item above needs its own copy.
    observe(std::move(source), "C2PA Content Credentials", std::move(value), bytes.size(), MetadataPrivacy::provenance,
            share_bytes(bytes));
}

// The unit is chosen before rounding: 1536 gives "1.5 KB", and 1048575 gives "1024.0 KB" rather
// than "1.0 MB".
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) {
        return decimal(bytes) + " bytes";
    }
    if (bytes < 1048576) {
        return one_decimal(bytes, 1024) + " KB";
    }
    return one_decimal(bytes, 1048576) + " MB";
}

std::vector<std::uint8_t> to_bytes(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Copies the bytes, so the block stays valid after the span's owner is gone, and sharing it later
// costs no further copy.
DocumentFileInfo::Block share_bytes(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

std::string jpeg_marker_name(std::uint8_t marker) {
    switch (marker) {
    case 0xC0: return "SOF0 (baseline)";
    case 0xC1: return "SOF1 (extended)";
    case 0xC2: return "SOF2 (progressive)";
    case 0xC4: return "DHT";
    case 0xDA: return "SOS";
    case 0xDB: return "DQT";
    case 0xDD: return "DRI";
    case 0xFE: return "COM";
    default: break;
    }
    // The application markers are numbered from 0xE0, so 0xE1 becomes "APP1" and 0xEF "APP15".
    if (marker >= 0xE0 && marker <= 0xEF) {
        return "APP" + decimal(marker - 0xE0u);
    }
    constexpr std::string_view hex = "0123456789ABCDEF";
    return std::string("Marker 0x") + hex[marker >> 4] + hex[marker & 0x0F];
}

std::string mpf_summary(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4) {
        return {};
    }
    // The TIFF header starts after the 4-byte identifier, and offsets within the stream count from
    // that header, so the prefix has to go before parsing.
    const std::optional<TiffStream> stream = parse_tiff(payload.subspan(4));
    if (!stream || stream->ifds.empty()) {
        return {};
    }
    const TiffIfd& first = stream->ifds.front();
    std::string result;
    if (const TiffEntry* count = first.find(45057)) {
        if (const std::optional<std::uint32_t> n = stream->unsigned_value(*count)) {
            result = decimal(*n) + " images";
        }
    }
    std::string list;
    if (const TiffEntry* entries = first.find(45058)) {
        // Entries are 16 bytes each and at most 8 are listed (128 / 16), while the image count in
        // front still gives the full number. An incomplete entry at the end is ignored.
        for (std::size_t at = 0; at + 16 <= entries->data.size() && at + 16 <= 128; at += 16) {
            const std::uint8_t* entry = entries->data.data() + at;
            // The mask drops the flag byte: 0x20030000 becomes 0x030000, the primary image. The
            // size sits in the next four bytes, in the stream's own byte order.
            const std::uint32_t code = load_u32(entry, stream->big_endian) & 0xFFFFFFu;
            const std::uint32_t size = load_u32(entry + 4, stream->big_endian);
            if (!list.empty()) {
                list += ", ";
            }
            list += std::string(mp_type_label(code)) + " " + size_text(size);
        }
    }
    if (!list.empty()) {
        if (!result.empty()) {
            result += ": ";
        }
        result += list;
    }
    return result;
}

void png_text(Builder& builder, FileInfoTextKind kind, const std::string& keyword, const std::string& text,
              const std::string& language) {
    constexpr std::string_view raw_prefix = "Raw profile type ";
    // An unrecognised profile type falls through and is kept as an ordinary text. A recognised one
    // returns even when its hex yields nothing usable, so it never shows up as text.
    if (keyword.size() >= 17 && keyword.starts_with(raw_prefix)) {
        const std::string type = keyword.substr(raw_prefix.size());
        const bool known = type == "exif" || type == "APP1" || type == "xmp" || type == "iptc" || type == "8bim" ||
                           type == "icc" || type == "icm";
        if (known) {
            std::size_t at = 0;
            // The hex digits begin after the third line feed, as in "\nexif\n 8\n4d4d...": an
            // empty line, the name and the length come first. The stated length is not used, and
            // fewer than three line feeds leave the bytes empty.
            for (int line = 0; line < 3 && at != std::string::npos; ++line) {
                at = text.find('\n', at);
                at = at == std::string::npos ? at : at + 1;
            }
            std::vector<std::uint8_t> bytes;
            if (at != std::string::npos) {
                bytes.reserve((text.size() - at) / 2);
                int high = -1;
                // Digits pair up across line breaks and spaces, since anything that is not hex is
                // passed over: "4d" gives 0x4D. A single digit left at the end is dropped.
                for (std::size_t i = at; i < text.size(); ++i) {
                    const int nibble = detail::hex_nibble(text[i]);
                    if (nibble < 0) {
                        continue;
                    }
                    if (high < 0) {
                        high = nibble;
                    } else {
                        bytes.push_back(static_cast<std::uint8_t>((high << 4) | nibble));
                        high = -1;
                    }
                }
            }
            std::span<const std::uint8_t> decoded(bytes);
            if (type == "exif" || type == "APP1") {
                // set_exif wants the TIFF header first, so the six-byte prefix is removed; its
                // last byte may be 0 or 0xFF.
                if (decoded.size() >= 6 && decoded[0] == 'E' && decoded[1] == 'x' && decoded[2] == 'i' &&
                    decoded[3] == 'f' && decoded[4] == 0 && (decoded[5] == 0 || decoded[5] == 0xFF)) {
                    decoded = decoded.subspan(6);
                }
                builder.set_exif(decoded);
            } else if (type == "xmp") {
                builder.set_xmp(decoded);
            } else if (type == "iptc") {
                // This profile may hold bare IIM records or a Photoshop resource block around
                // them, and only a trial parse tells which.
                if (parse_iim(decoded)) {
                    builder.set_iptc(decoded);
                } else {
                    builder.read_irb(decoded, "PNG " + keyword);
                }
            } else if (type == "8bim") {
                builder.read_irb(decoded, "PNG " + keyword);
            } else {
                builder.set_icc(decoded);
            }
            return;
        }
    }
    if (keyword == "XML:com.adobe.xmp") {
        builder.set_xmp(bytes_of(text));
        return;
    }
    builder.info.texts.push_back(FileInfoText{kind, keyword, text, language});
}

// The position is both input and output: for 02 41 42 00 the result is the two bytes 41 42 and pos
// moves on by 4, ready for the next block.
std::vector<std::uint8_t> gif_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    std::vector<std::uint8_t> joined;
    while (pos < bytes.size()) {
        const std::size_t length = bytes[pos++];
        if (length == 0) {
            break;
        }
        // The subtraction cannot wrap, as pos is at most the size here. Bytes of a cut-off block
        // are discarded, but complete blocks before it are returned.
        if (bytes.size() - pos < length) {
            pos = bytes.size();
            break;
        }
        joined.insert(joined.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                      bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
    }
    return joined;
}

}  // namespace velmor::metadata

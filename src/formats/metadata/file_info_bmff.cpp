/*
 * Walks the box tree of ISO base media files (HEIF/AVIF stills, Canon CR3) and passes the EXIF,
 * XMP, ICC, C2PA and image-structure facts it finds to a Builder. extract_bmff splits the top
 * level into boxes, handles uuid and moov boxes as it meets them, then reads the first meta box.
 * For that box, read_heif_meta fills one HeifMeta from the child tables in a fixed order, and two
 * passes then report its items and its image properties. Boxes hold views into the caller's bytes,
 * so those bytes must outlive them. Malformed or truncated input ends the current table or skips
 * an element; what was read before it stays in use.
 */
#include "formats/metadata/file_info_bmff_p.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

namespace velmor::metadata {

namespace {

// Also bounds the property list of a HEIF file, so a 1-based property index built from its size
// fits in 16 bits.
constexpr std::size_t kMaxBoxesPerLevel = 4096;
// Caps the entry counts that iloc and ipma declare, since a 32-bit count from the file is
// otherwise free to ask for billions of rounds.
constexpr std::uint64_t kMaxItemEntries = 65536;
// 256 MiB, the most that heif_item_bytes joins for one item over all its extents.
constexpr std::uint64_t kMaxItemBytes = 268435456;
constexpr std::string_view kHevcAlpha = "urn:mpeg:hevc:2015:auxid:1";
constexpr std::string_view kHevcDepth = "urn:mpeg:hevc:2015:auxid:2";

using Uuid = std::array<std::uint8_t, 16>;
constexpr Uuid kXmpUuid = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                           0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
constexpr Uuid kC2paUuid = {0xD8, 0xFE, 0xC3, 0xD6, 0x1B, 0x0E, 0x48, 0x3C,
                            0x92, 0x97, 0x58, 0x28, 0x87, 0x7E, 0xC4, 0x81};
constexpr Uuid kCanonUuid = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                             0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};

using Bytes = std::span<const std::uint8_t>;

// Reads `width` bytes, most significant first: 01 02 gives 258. There is no bounds check, so the
// caller must have shown that at + width lies within the bytes, and a width above 8 would shift
// the leading bytes out.
[[nodiscard]] std::uint64_t big_endian(Bytes bytes, std::size_t at, std::size_t width) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

[[nodiscard]] std::uint32_t u32(Bytes bytes, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(big_endian(bytes, at, 4));
}

[[nodiscard]] std::uint16_t u16(Bytes bytes, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(big_endian(bytes, at, 2));
}

// A true result also promises at least 16 payload bytes, which is why callers take subspan(16)
// without a check of their own.
[[nodiscard]] bool has_uuid(const Box& box, const Uuid& uuid) noexcept {
    return box.type == "uuid" && box.payload.size() >= 16 && std::equal(uuid.begin(), uuid.end(), box.payload.begin());
}

// The pointer leads into the vector, which must stay alive and unchanged while it is used; null
// when no box has the type.
[[nodiscard]] const Box* first_of(const std::vector<Box>& boxes, std::string_view type) noexcept {
    const auto found = std::find_if(boxes.begin(), boxes.end(), [&](const Box& box) { return box.type == type; });
    return found != boxes.end() ? &*found : nullptr;
}

// The text from `at` to the first zero byte or the end; `end` is set past the zero byte, or to npos without one.
[[nodiscard]] std::string zero_ended(Bytes bytes, std::size_t at, std::size_t& end) {
    // The clamp turns a start beyond the end into an empty text with `end` at npos, so callers may
    // pass an offset they have not checked.
    const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size()));
    const auto zero = std::find(start, bytes.end(), std::uint8_t{0});
    end = zero == bytes.end() ? std::string::npos : static_cast<std::size_t>(zero - bytes.begin()) + 1;
    return std::string(start, zero);
}

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// The payload is the 16-byte UUID, 4 bytes of version and flags, a zero-ended purpose, 8 more
// bytes and then the data handed over. With the purpose "manifest", after_purpose is 9, so the
// data starts at 17 in the region, or 37 in the payload.
void observe_c2pa_box(const Box& box, Builder& builder) {
    if (box.payload.size() < 20) {
        return;
    }
    const Bytes region = box.payload.subspan(20);
    std::size_t after_purpose = 0;
    (void)zero_ended(region, 0, after_purpose);
    // The >= leaves at least one byte for the observer; a purpose without its zero byte gives no
    // position to continue from, so the box is dropped.
    if (after_purpose == std::string::npos || after_purpose + 8 >= region.size()) {
        return;
    }
    builder.observe_c2pa("BMFF uuid (C2PA)", region.subspan(after_purpose + 8));
}

// Canon spreads its EXIF over several small TIFF blocks, each in its own box. The box type decides
// which directory a block's entries join, and the blocks are gathered into one stream so that the
// builder receives a single EXIF block.
void read_canon_metadata(const Box& moov, Builder& builder) {
    for (const Box& child : parse_boxes(moov.payload, 0)) {
        if (!has_uuid(child, kCanonUuid)) {
            continue;
        }
        TiffStream stream;
        for (const Box& entry : parse_boxes(child.payload.subspan(16), 0)) {
            if (entry.type == "CMT1") {
                merge_cr3_tiff(entry.payload, IfdKind::ifd0, stream);
            } else if (entry.type == "CMT2") {
                merge_cr3_tiff(entry.payload, IfdKind::exif, stream);
            } else if (entry.type == "CMT4") {
                merge_cr3_tiff(entry.payload, IfdKind::gps, stream);
            } else if (entry.type == "CMT3") {
                // The maker note is reported by size alone and does not join the stream, so a file
                // holding just this block still sets no EXIF.
                builder.observe("CR3 CMT3", "Canon MakerNote", size_text(entry.payload.size()), entry.payload.size(),
                                MetadataPrivacy::deviceIdentity);
            }
        }
        if (!stream.ifds.empty()) {
            builder.set_exif(write_tiff(stream));
        }
    }
}

// The tables of one meta box, joined by item id. `references` is keyed by the item a reference
// starts from and keeps the reference types, not the targets. `properties` keeps file order
// because associations name a property by its 1-based position. `primary` stays 0 without a
// readable pitm box, and `idat` is a view, not a copy.
struct HeifMeta {
    std::map<std::uint32_t, HeifItem> items;
    std::map<std::uint32_t, std::vector<std::string>> references;
    std::vector<Box> properties;
    std::uint32_t primary = 0;
    Bytes idat;
};

// Creates the item when iinf did not list the id, so a location is kept even without an item type.
HeifItem& item_of(HeifMeta& meta, std::uint32_t id) {
    HeifItem& item = meta.items[id];
    item.id = id;
    return item;
}

// Fills the item map from the infe boxes. It assigns whole items, so a repeated id replaces the
// earlier one, and it has to run before locations and associations are added or it would wipe them
// out.
void read_item_info(const Box& iinf, HeifMeta& meta) {
    const Bytes p = iinf.payload;
    if (p.size() < 6) {
        return;
    }
    // Version 0 has a 16-bit count after the 4 bytes of version and flags, later versions a 32-bit
    // one. The count itself is not used, as parse_boxes finds the entries. The min matters for a
    // later version with 6 or 7 bytes, where starting at 8 would lie past the end.
    const std::size_t start = std::min<std::size_t>(p[0] == 0 ? 6 : 8, p.size());
    for (const Box& infe : parse_boxes(p.subspan(start), 0)) {
        const Bytes e = infe.payload;
        // Entries below version 2 have no four-character item type, which the later passes depend
        // on.
        if (infe.type != "infe" || e.size() < 4 || e[0] < 2) {
            continue;
        }
        std::uint32_t id = 0;
        std::size_t type_at = 0;
        // Version 2 has a 16-bit id at 4 and its type at 8, later versions a 32-bit id at 4 and
        // the type at 10. The minimum sizes 12 and 14 are the ends of those types.
        if (e[0] == 2) {
            if (e.size() < 12) {
                continue;
            }
            id = u16(e, 4);
            type_at = 8;
        } else {
            if (e.size() < 14) {
                continue;
            }
            id = u32(e, 4);
            type_at = 10;
        }
        HeifItem item;
        item.id = id;
        item.type = std::string(e.begin() + static_cast<std::ptrdiff_t>(type_at),
                                e.begin() + static_cast<std::ptrdiff_t>(type_at + 4));
        std::size_t after_name = 0;
        (void)zero_ended(e, type_at + 4, after_name);
        // The content type follows the item name, so without the name's zero byte its start is
        // unknown and it stays empty.
        if (item.type == "mime" && after_name != std::string::npos) {
            std::size_t ignored = 0;
            item.content_type = zero_ended(e, after_name, ignored);
        }
        meta.items[id] = std::move(item);
    }
}

// Decodes the iloc table, whose field widths are set by the file. On truncation it returns at
// once, and the extents already added stay with their items.
void read_item_locations(const Box& iloc, HeifMeta& meta) {
    const Bytes p = iloc.payload;
    if (p.size() < 8) {
        return;
    }
    const std::uint8_t version = p[0];
    // Each width is a 4-bit number: 0x44 in byte 4 means 4-byte offsets and 4-byte lengths. A
    // width of 0 means the field is absent and reads as 0. The index width has meaning in versions
    // 1 and 2 alone.
    const std::size_t offset_size = p[4] >> 4;
    const std::size_t length_size = p[4] & 15;
    const std::size_t base_size = p[5] >> 4;
    const std::size_t index_size = version == 1 || version == 2 ? p[5] & 15 : 0;
    for (const std::size_t size : {offset_size, length_size, base_size, index_size}) {
        if (size != 0 && size != 4 && size != 8) {
            return;
        }
    }
    std::uint64_t count = 0;
    std::size_t at = 0;
    if (version < 2) {
        count = u16(p, 6);
        at = 8;
    } else {
        if (p.size() < 10) {
            return;
        }
        count = u32(p, 6);
        at = 10;
    }
    count = std::min(count, kMaxItemEntries);
    const std::size_t id_size = version < 2 ? 2 : 4;
    const bool has_method = version == 1 || version == 2;
    // `at` never passes p.size(), so this subtraction cannot wrap; each advance below has to be
    // covered by a preceding fits check to keep that true.
    const auto fits = [&](std::size_t n) { return n <= p.size() - at; };
    for (std::uint64_t entry = 0; entry < count; ++entry) {
        // Covers the fixed part of an entry in one check: id, method, data reference index, base
        // offset and extent count. Version 1 without a base offset needs 2 + 2 + 2 + 0 + 2 = 8
        // bytes.
        const std::size_t head = id_size + (has_method ? 2 : 0) + 2 + base_size + 2;
        if (!fits(head)) {
            return;
        }
        const auto id = static_cast<std::uint32_t>(big_endian(p, at, id_size));
        at += id_size;
        std::uint32_t method = 0;
        if (has_method) {
            method = u16(p, at) & 15;
            at += 2;
        }
        at += 2;  // the data reference index
        const std::uint64_t base = base_size != 0 ? big_endian(p, at, base_size) : 0;
        at += base_size;
        const std::uint16_t extents = u16(p, at);
        at += 2;
        HeifItem& item = item_of(meta, id);
        item.construction_method = method;
        item.base_offset = base;
        for (std::uint16_t e = 0; e < extents; ++e) {
            if (!fits(index_size + offset_size + length_size)) {
                return;
            }
            // The extent index is stepped over, as it matters to construction method 2, which
            // heif_item_bytes does not resolve.
            at += index_size;
            const std::uint64_t offset = offset_size != 0 ? big_endian(p, at, offset_size) : 0;
            at += offset_size;
            const std::uint64_t length = length_size != 0 ? big_endian(p, at, length_size) : 0;
            at += length_size;
            item.extents.emplace_back(offset, length);
        }
    }
}

void read_primary(const Box& pitm, HeifMeta& meta) {
    const Bytes p = pitm.payload;
    if (p.size() < 6) {
        return;
    }
    if (p[0] == 0) {
        meta.primary = u16(p, 4);
    } else if (p.size() >= 8) {
        meta.primary = u32(p, 4);
    }
}

// Appends property indexes to items that already exist, so it must follow read_item_info and
// read_item_locations. Several ipma boxes add to the same lists.
void read_associations(const Box& ipma, HeifMeta& meta) {
    const Bytes p = ipma.payload;
    if (p.size() < 8) {
        return;
    }
    const std::uint64_t count = std::min<std::uint64_t>(u32(p, 4), kMaxItemEntries);
    const std::size_t id_size = p[0] == 0 ? 2 : 4;
    // The lowest flag bit selects two-byte associations, which allow property indexes above 127.
    const std::size_t association_size = (p[3] & 1) != 0 ? 2 : 1;
    std::size_t at = 8;
    for (std::uint64_t entry = 0; entry < count; ++entry) {
        if (id_size + 1 > p.size() - at) {
            return;
        }
        const auto id = static_cast<std::uint32_t>(big_endian(p, at, id_size));
        at += id_size;
        const std::uint8_t associations = p[at++];
        const auto found = meta.items.find(id);
        for (std::uint8_t a = 0; a < associations; ++a) {
            if (association_size > p.size() - at) {
                return;
            }
            // The top bit marks a property as essential and is masked off: 0x83 in the one-byte
            // form is property 3.
            const auto index = static_cast<std::uint16_t>(association_size == 1 ? p[at] & 0x7F : u16(p, at) & 0x7FFF);
            at += association_size;
            // Associations of an unknown item are still read, because skipping them would leave
            // `at` in the middle of the entry.
            if (found != meta.items.end()) {
                found->second.properties.push_back(index);
            }
        }
    }
}

// Each child box of iref has the reference type as its box type and holds a source id, a count and
// the target ids. One type is stored per target that is really present, so a count larger than the
// box adds nothing.
void read_references(const Box& iref, HeifMeta& meta) {
    const Bytes p = iref.payload;
    if (p.size() < 4) {
        return;
    }
    const std::size_t id_size = p[0] == 0 ? 2 : 4;
    for (const Box& reference : parse_boxes(p.subspan(4), 0)) {
        const Bytes r = reference.payload;
        if (r.size() < id_size + 2) {
            continue;
        }
        const auto from = static_cast<std::uint32_t>(big_endian(r, 0, id_size));
        const std::uint16_t count = u16(r, id_size);
        std::size_t at = id_size + 2;
        for (std::uint16_t i = 0; i < count && id_size <= r.size() - at; ++i) {
            meta.references[from].push_back(reference.type);
            at += id_size;
        }
    }
}

// The item opens with a 32-bit distance from the end of that field to the TIFF header. A distance
// of 6 usually steps over "Exif" and two more bytes, so the TIFF data starts at 10. Some items
// give 0 and still carry that prefix, which is then cut off here.
void hand_over_exif(Bytes item, Builder& builder) {
    if (item.size() < 5) {
        return;
    }
    const std::uint64_t distance = u32(item, 0);
    // The size is at least 5 here, so the subtraction cannot wrap, and a distance that leaves no
    // TIFF byte is refused.
    if (distance >= item.size() - 4) {
        return;
    }
    Bytes tiff = item.subspan(static_cast<std::size_t>(4 + distance));
    if (tiff.size() >= 6 && tiff[0] == 'E' && tiff[1] == 'x' && tiff[2] == 'i' && tiff[3] == 'f' && tiff[4] == 0 &&
        (tiff[5] == 0 || tiff[5] == 0xFF)) {
        tiff = tiff.subspan(6);
    }
    builder.set_exif(tiff);
}

// The auxC text starts after 4 bytes of version and flags. If an item has several such properties,
// the last one counts; without one the result is empty.
[[nodiscard]] std::string auxiliary_type(const HeifItem& item, const HeifMeta& meta) {
    std::string type;
    for (const std::uint16_t index : item.properties) {
        if (index == 0 || index > meta.properties.size()) {
            continue;
        }
        const Box& property = meta.properties[index - 1];
        if (property.type == "auxC" && property.payload.size() >= 5) {
            std::size_t ignored = 0;
            type = zero_ended(property.payload, 4, ignored);
        }
    }
    return type;
}

// Reports metadata items by type and other items by their references. The map is sorted, so items
// come in rising id order. An item whose bytes cannot be gathered still gets its segment, with
// size 0.
void items_pass(Bytes file, const HeifMeta& meta, Builder& builder) {
    for (const auto& [id, item] : meta.items) {
        const std::string source = "HEIF item " + decimal(id);
        if (item.type == "Exif") {
            const std::vector<std::uint8_t> bytes = heif_item_bytes(file, item, meta.idat);
            hand_over_exif(bytes, builder);
            builder.segment("Item " + decimal(id) + " Exif", 0, bytes.size());
        } else if (item.type == "mime") {
            const std::vector<std::uint8_t> bytes = heif_item_bytes(file, item, meta.idat);
            if (item.content_type == "application/rdf+xml") {
                builder.set_xmp(bytes);
                builder.segment("Item " + decimal(id) + " XMP", 0, bytes.size());
            } else {
                builder.observe(source, "Metadata item (" + item.content_type + ")", size_text(bytes.size()),
                                bytes.size(), MetadataPrivacy::none);
            }
        } else if (id != meta.primary && !meta.references.empty()) {
            const auto found = meta.references.find(id);
            if (found == meta.references.end()) {
                continue;
            }
            const std::vector<std::string>& kinds = found->second;
            // A thumbnail reference wins when an item has both kinds.
            if (std::find(kinds.begin(), kinds.end(), "thmb") != kinds.end()) {
                builder.observe(source, "Thumbnail image (" + item.type + ")", {}, 0, MetadataPrivacy::hiddenImage);
            } else if (std::find(kinds.begin(), kinds.end(), "auxl") != kinds.end()) {
                const std::string type = auxiliary_type(item, meta);
                std::string name = "Auxiliary image";
                // HEVC names its alpha and depth planes by number.
                if (type.find("alpha") != std::string::npos || type == kHevcAlpha) {
                    name = "Alpha plane";
                } else if (type.find("depth") != std::string::npos || type == kHevcDepth) {
                    name = "Depth map";
                } else if (type.find("gainmap") != std::string::npos) {
                    name = "HDR gain map";
                }
                // An alpha plane is just the transparency of the visible picture, while a depth
                // map, gain map or unknown auxiliary image holds content the viewer does not see.
                // This has to be settled before `name` is moved into the call below.
                const MetadataPrivacy privacy =
                    name == "Alpha plane" ? MetadataPrivacy::none : MetadataPrivacy::hiddenImage;
                builder.observe(source, std::move(name), type, 0, privacy);
            }
        }
    }
}

// Needs at least 11 bytes, which the caller checks: the "nclx" type, three 16-bit codes at 4, 6
// and 8, and the range flag in the top bit of byte 10. Codes 9, 16, 9 with that bit set give "CICP
// primaries 9, transfer 16, matrix 9, full range (Rec. 2100 PQ)".
[[nodiscard]] std::string cicp_text(Bytes p) {
    const std::uint16_t primaries = u16(p, 4);
    const std::uint16_t transfer = u16(p, 6);
    std::string text = "CICP primaries " + decimal(primaries) + ", transfer " + decimal(transfer) + ", matrix " +
                       decimal(u16(p, 8)) + ((p[10] & 0x80) != 0 ? ", full range" : ", limited range");
    if (primaries == 1 && transfer == 13) {
        text += " (sRGB)";
    } else if (primaries == 12) {
        text += " (Display P3)";
    } else if (primaries == 9 && transfer == 16) {
        text += " (Rec. 2100 PQ)";
    } else if (primaries == 9 && transfer == 18) {
        text += " (Rec. 2100 HLG)";
    }
    return text;
}

// Reports colour, rotation and mirroring of the primary image. When that item is missing or has no
// associations, it goes through all properties of the file instead, which may then include those
// of other images.
void properties_pass(const HeifMeta& meta, Builder& builder) {
    std::vector<std::uint16_t> indexes;
    const auto primary = meta.items.find(meta.primary);
    if (primary != meta.items.end() && !primary->second.properties.empty()) {
        indexes = primary->second.properties;
    } else {
        for (std::size_t k = 1; k <= meta.properties.size(); ++k) {
            indexes.push_back(static_cast<std::uint16_t>(k));
        }
    }
    for (const std::uint16_t index : indexes) {
        // Index 0 means no property, and a larger one than the list holds comes from a damaged
        // file; both would fall outside the vector.
        if (index == 0 || index > meta.properties.size()) {
            continue;
        }
        const Box& property = meta.properties[index - 1];
        const Bytes p = property.payload;
        if (property.type == "colr" && p.size() >= 4) {
            const std::string_view kind(reinterpret_cast<const char*>(p.data()), 4);
            if (kind == "prof" || kind == "rICC") {
                builder.set_icc(p.subspan(4));
            } else if (kind == "nclx") {
                builder.observe("HEIF colr", "Color description", p.size() >= 11 ? cicp_text(p) : std::string(),
                                p.size(), MetadataPrivacy::none);
            }
        } else if (property.type == "irot" && !p.empty()) {
            // The low two bits count quarter turns, so a value of 3 reads "270 degrees
            // (counter-clockwise)".
            builder.observe("HEIF irot", "Rotation", decimal((p[0] & 3) * 90u) + " degrees (counter-clockwise)", 1,
                            MetadataPrivacy::none);
        } else if (property.type == "imir" && !p.empty()) {
            builder.observe("HEIF imir", "Mirror", (p[0] & 1) != 0 ? "Horizontal axis" : "Vertical axis", 1,
                            MetadataPrivacy::none);
        }
    }
}

void read_heif_meta(Bytes file, const Box& meta_box, Builder& builder) {
    if (meta_box.payload.size() < 4) {
        return;
    }
    // The first 4 bytes of the payload are version and flags; the child boxes start after them.
    const std::vector<Box> children = parse_boxes(meta_box.payload.subspan(4), 0);
    HeifMeta meta;
    if (const Box* iinf = first_of(children, "iinf")) {
        read_item_info(*iinf, meta);
    }
    if (const Box* iloc = first_of(children, "iloc")) {
        read_item_locations(*iloc, meta);
    }
    if (const Box* pitm = first_of(children, "pitm")) {
        read_primary(*pitm, meta);
    }
    if (const Box* idat = first_of(children, "idat")) {
        meta.idat = idat->payload;
    }
    if (const Box* iprp = first_of(children, "iprp")) {
        const std::vector<Box> parts = parse_boxes(iprp->payload, 0);
        if (const Box* ipco = first_of(parts, "ipco")) {
            meta.properties = parse_boxes(ipco->payload, 0);
        }
        // The order of ipco and ipma does not matter here, since associations store plain indexes
        // that are looked up in the later passes.
        for (const Box& part : parts) {
            if (part.type == "ipma") {
                read_associations(part, meta);
            }
        }
    }
    if (const Box* iref = first_of(children, "iref")) {
        read_references(*iref, meta);
    }
    items_pass(file, meta, builder);
    properties_pass(meta, builder);
}

}  // namespace

// Splits one level into boxes without descending; callers parse a payload again for its children.
// A box that does not fit ends the walk, and those before it are returned. `base_offset` affects
// the recorded offsets alone, so nested calls that pass 0 get offsets relative to their own span.
std::vector<Box> parse_boxes(std::span<const std::uint8_t> bytes, std::uint64_t base_offset) {
    std::vector<Box> boxes;
    const std::size_t length = bytes.size();
    std::size_t p = 0;
    while (p + 8 <= length && boxes.size() < kMaxBoxesPerLevel) {
        std::uint64_t size = u32(bytes, p);
        std::size_t header = 8;
        // A size of 1 means the real size follows as a 64-bit number, making the header 16 bytes
        // long. A size of 0 means the box runs to the end of the span.
        if (size == 1) {
            if (p + 16 > length) {
                break;
            }
            size = big_endian(bytes, p + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = length - p;
        }
        // Comparing with length - p avoids the overflow that p + size could have with a 64-bit
        // size. The lower limit keeps the payload length from wrapping and makes each round
        // advance by at least 8 bytes.
        if (size > length - p || size < header) {
            break;
        }
        Box box;
        box.type = std::string(bytes.begin() + static_cast<std::ptrdiff_t>(p) + 4,
                               bytes.begin() + static_cast<std::ptrdiff_t>(p) + 8);
        box.payload = bytes.subspan(p + header, static_cast<std::size_t>(size) - header);
        box.offset = base_offset + p;
        box.size = size;
        boxes.push_back(std::move(box));
        p += static_cast<std::size_t>(size);
    }
    return boxes;
}

// Adds the first directory of a separate TIFF block to `stream` under the given kind. Tags already
// there keep their value, and structure tags are left out because they describe the layout of the
// block they came from.
void merge_cr3_tiff(std::span<const std::uint8_t> payload, IfdKind kind, TiffStream& stream) {
    const std::optional<TiffStream> parsed = parse_tiff(payload);
    if (!parsed || parsed->ifds.empty()) {
        return;
    }
    // The first usable block sets the byte order. Entries are copied without conversion, so a
    // later block in the other order is skipped as a whole, before find_or_add could leave an
    // empty directory behind.
    if (stream.ifds.empty()) {
        stream.big_endian = parsed->big_endian;
    } else if (parsed->big_endian != stream.big_endian) {
        return;
    }
    TiffIfd& target = stream.find_or_add(kind);
    for (const TiffEntry& entry : parsed->ifds.front().entries) {
        if (target.find(entry.tag) == nullptr && !is_tiff_structure_tag(entry.tag)) {
            target.entries.push_back(entry);
        }
    }
}

// Joins the extents of an item in their listed order, all or nothing: one bad extent gives an
// empty result. Method 0 counts offsets from the start of the file, method 1 from the idat
// payload; other methods give no bytes. With base 1000, the extent (24, 100) copies bytes 1024 to
// 1123.
std::vector<std::uint8_t> heif_item_bytes(std::span<const std::uint8_t> file, const HeifItem& item,
                                          std::span<const std::uint8_t> idat) {
    if (item.construction_method > 1 || item.extents.empty()) {
        return {};
    }
    const std::span<const std::uint8_t> source = item.construction_method == 0 ? file : idat;
    std::vector<std::uint8_t> out;
    for (const auto& [offset, length] : item.extents) {
        const std::uint64_t start = offset + item.base_offset;
        // A sum below one of its parts means the 64-bit addition wrapped around.
        if (start < offset || start > source.size()) {
            return {};
        }
        // Length 0 stands for everything from `start` to the end of the source, which is also what
        // an absent length field yields.
        const std::uint64_t take = length == 0 ? source.size() - start : length;
        if (take > source.size() - start || out.size() + take > kMaxItemBytes) {
            return {};
        }
        out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(start),
                   source.begin() + static_cast<std::ptrdiff_t>(start + take));
    }
    return out;
}

void extract_bmff(std::span<const std::uint8_t> bytes, Builder& builder) {
    const std::vector<Box> boxes = parse_boxes(bytes, 0);
    for (const Box& box : boxes) {
        builder.segment("Box " + box.type, box.offset, box.size);
        if (has_uuid(box, kXmpUuid)) {
            builder.set_xmp(box.payload.subspan(16));
        } else if (has_uuid(box, kC2paUuid)) {
            observe_c2pa_box(box, builder);
        } else if (box.type == "moov") {
            read_canon_metadata(box, builder);
        }
    }
    // Runs after the loop, so XMP from a uuid box reaches the builder before XMP from a HEIF item.
    // It gets the whole file because item offsets count from the file start, not from the meta
    // box.
    if (const Box* meta = first_of(boxes, "meta")) {
        read_heif_meta(bytes, *meta, builder);
    }
}

}  // namespace velmor::metadata

// The XCF file structure: header, image properties, parasites, pointer
// lists, the caller's limits and the order of the read.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/bit_depth.h"
#include "core/model/sample_access.h"
#include "core/process/work_cancel.h"
#include "formats/document_layer_limit.h"
#include "formats/metadata/gimp_image_metadata.h"
#include "formats/metadata/xmp_packet.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

namespace velmor::xcf::detail {

namespace {

// Shared ceiling for the lists in this file that end with a marker or run to a record's end.
// Damaged data may lack the marker, so without a cap such a list could grow until memory ran out.
constexpr std::uint64_t kListCap = 100000;
constexpr const char* kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr const char* kXmpMediaManagement = "http://ns.adobe.com/xap/1.0/mm/";
constexpr const char* kResourceEvent = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";

std::string number(std::uint64_t value) { return std::to_string(value); }

// Closes each phase of the read with a timing line in the trace.
class PhaseTimer {
public:
    // Reports the time since the previous mark, or since construction for the first one, then
    // restarts the count. The phases therefore follow each other without gaps, and the steady
    // clock keeps the figures right if the system time is changed.
    void mark(const char* name) {
        const auto now = std::chrono::steady_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
        trace(std::string(name) + ": " + std::to_string(ms) + " ms");
        start_ = now;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// How samples are stored: the number type of a component and its tone curve, where trc 0 is linear
// light. The defaults, 8-bit and non-linear, are what files before version 4 and indexed images
// get.
struct Precision {
    Component component = Component::u8;
    std::uint8_t trc = 1;
};

// Marked noreturn so that the default cases in precision_of can call it without a break and still
// not fall through to use a half-filled result.
[[noreturn]] void unknown_precision(std::uint32_t code) { throw ImportError("unknown precision " + number(code)); }

// The same code means different things in different file versions, so the version must be settled
// first. Files before version 4 store no code, and the argument is then ignored.
Precision precision_of(std::int32_t version, std::uint32_t code) {
    if (version < 4) {
        return {};
    }
    if (version == 4) {
        // Version 4 used a plain index. Code 1 gives u16 with trc 1, code 2 gives u32 with trc 0;
        // the range test has to come before the table lookup.
        static constexpr Component kComponents[5] = {Component::u8, Component::u16, Component::u32, Component::half,
                                                     Component::f32};
        if (code >= 5) {
            unknown_precision(code);
        }
        return {kComponents[code], static_cast<std::uint8_t>(code <= 1 ? 1 : 0)};
    }
    Precision result;
    // From version 5 on, the last two digits give the curve and the hundreds give the number type.
    // Code 150 is u8 with trc 1, and code 600 in version 7 or later is f32 with trc 0.
    switch (code % 100) {
        case 0: result.trc = 0; break;
        case 50: result.trc = 1; break;
        case 75: result.trc = 2; break;
        default: unknown_precision(code);
    }
    const std::uint32_t hundreds = code / 100;
    // Versions 5 and 6 numbered the float types one lower than later files. Code 550 is f32 here
    // but half from version 7 on, so this test must come before the general switch.
    if (version <= 6 && (hundreds == 4 || hundreds == 5)) {
        result.component = hundreds == 4 ? Component::half : Component::f32;
        return result;
    }
    switch (hundreds) {
        case 1: result.component = Component::u8; break;
        case 2: result.component = Component::u16; break;
        case 3: result.component = Component::u32; break;
        case 5: result.component = Component::half; break;
        case 6: result.component = Component::f32; break;
        case 7: result.component = Component::f64; break;
        default: unknown_precision(code);
    }
    return result;
}

// Counts four components for each pixel at a rough working size. It serves only the check against
// the caller's limits; component_bytes gives the size of one stored sample.
std::uint64_t estimate_bytes_per_pixel(Component component) noexcept {
    switch (component) {
        case Component::u8: return 4;
        case Component::u16: return 8;
        case Component::half: return 8;
        default: return 16;
    }
}

// Reads file offsets up to the zero that ends the list and leaves the cursor just after that zero,
// where the next list starts. The zero is tested before the cap, so a list of exactly cap entries
// is still accepted.
std::vector<std::uint64_t> read_pointer_list(Cursor& cursor, const char* too_many, bool stop_at_cap,
                                             std::uint64_t cap = kListCap) {
    std::vector<std::uint64_t> pointers;
    while (true) {
        const std::uint64_t pointer = cursor.pointer();
        if (pointer == 0) {
            return pointers;
        }
        if (pointers.size() >= cap) {
            if (stop_at_cap) {
                return pointers;
            }
            throw SizeLimitError(too_many);
        }
        pointers.push_back(pointer);
    }
}

// Strips NULs from the end only, so a NUL in the middle of the text stays. Input made of nothing
// but NULs, or no input, gives an empty string.
std::string trailing_nuls_removed(std::span<const std::uint8_t> data) {
    std::size_t size = data.size();
    while (size > 0 && data[size - 1] == 0) {
        --size;
    }
    return std::string(reinterpret_cast<const char*>(data.data()), size);
}

// Copies the bytes into a block of its own, so the file information does not depend on the source
// staying open.
DocumentFileInfo::Block shared_block(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

DocumentFileInfo::Block shared_block(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A missing block becomes an empty span, which lets callers parse or measure it without a null
// test.
std::span<const std::uint8_t> block_bytes(const DocumentFileInfo::Block& block) {
    return block == nullptr ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(*block);
}

// The creator tool the file information names: XMP's CreatorTool (the only
// source the GIMP reader needs to test).
std::string creator_tool(const DocumentFileInfo& info) {
    if (info.xmp == nullptr || info.xmp->empty()) {
        return {};
    }
    // An unreadable packet and a packet without the property both give an empty string. A caller
    // that has to tell them apart must parse the packet again, as apply_parasites does.
    const std::optional<metadata::XmpPacket> packet = metadata::parse_xmp(*info.xmp);
    return packet ? packet->text(kXmpBasic, "CreatorTool") : std::string{};
}

// GIMP's own metadata document fills only what the parasites above left
// empty; its XMP properties join a packet the image already has.
void apply_image_metadata(metadata::GimpImageMetadata parsed, DocumentFileInfo& info) {
    if (info.exif == nullptr && !parsed.exif_bytes.empty()) {
        info.exif = std::make_shared<const std::vector<std::uint8_t>>(std::move(parsed.exif_bytes));
    }
    if (info.iptc == nullptr && !parsed.iptc_bytes.empty()) {
        info.iptc = std::make_shared<const std::vector<std::uint8_t>>(std::move(parsed.iptc_bytes));
    }
    if (!parsed.xmp_packet) {
        return;
    }
    std::optional<metadata::XmpPacket> own;
    if (info.xmp != nullptr && !info.xmp->empty()) {
        own = metadata::parse_xmp(*info.xmp);
        if (!own) {
            return;  // an unreadable packet of the image's own is kept as it is
        }
        // A zero result means nothing was merged, so the packet is not serialized again and the
        // image keeps its original bytes.
        if (metadata::add_missing_xmp_properties(*own, *parsed.xmp_packet) == 0) {
            return;
        }
    } else {
        own = std::move(parsed.xmp_packet);
    }
    const std::string text = metadata::serialize_xmp(*own, 2048);
    info.xmp = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Moves the known parasites into the document's colour state and file information. The order
// matters: the separate Exif and XMP parasites go first, GIMP's combined metadata then fills the
// gaps, and the creator tool is settled last from the resulting XMP. A parasite with another name
// has no effect here.
void apply_parasites(const std::vector<Parasite>& parasites, std::uint32_t base_type, Document& document) {
    auto find = [&](std::string_view name) -> const Parasite* {
        for (const Parasite& parasite : parasites) {
            if (parasite.name == name) {
                return &parasite;
            }
        }
        return nullptr;
    };
    // The profile is taken only for base type 0, RGB. The layers of grayscale and indexed images
    // are also opened in an RGB format, which a gray profile, for one, would not describe.
    if (const Parasite* icc = find("icc-profile"); icc != nullptr && base_type == 0) {
        document.color_state().icc_profile.assign(icc->data.begin(), icc->data.end());
    }
    DocumentFileInfo& info = document.file_info();
    info.format = "XCF";
    if (const Parasite* comment = find("gimp-comment"); comment != nullptr) {
        std::string text = trailing_nuls_removed(comment->data);
        if (!text.empty()) {
            FileInfoText entry;
            entry.kind = FileInfoTextKind::comment;
            entry.text = std::move(text);
            info.texts.push_back(std::move(entry));
        }
    }
    // The size test guards the six-byte comparison that follows. The Exif prefix is optional and
    // is cut off, so the stored block starts at the TIFF header.
    if (const Parasite* exif = find("exif-data"); exif != nullptr && exif->data.size() >= 6) {
        std::span<const std::uint8_t> data = exif->data;
        static constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (std::memcmp(data.data(), kExifHeader, 6) == 0) {
            data = data.subspan(6);
        }
        static constexpr std::uint8_t kLittle[4] = {0x49, 0x49, 0x2A, 0x00};
        static constexpr std::uint8_t kBig[4] = {0x4D, 0x4D, 0x00, 0x2A};
        // Eight bytes are the least a TIFF header takes, and it must start with one of the two
        // byte-order marks. A parasite of 14 bytes with the prefix leaves 8 and can pass; one of
        // 13 leaves 7 and is dropped.
        if (data.size() >= 8 && (std::memcmp(data.data(), kLittle, 4) == 0 || std::memcmp(data.data(), kBig, 4) == 0)) {
            info.exif = shared_block(data);
        }
    }
    if (const Parasite* xmp = find("gimp-metadata"); xmp != nullptr) {
        std::span<const std::uint8_t> data = xmp->data;
        // The ten-byte marker is not part of the XML and would stop the packet from parsing. Data
        // without the marker is kept whole.
        if (data.size() >= 10 && std::memcmp(data.data(), "GIMP_XMP_1", 10) == 0) {
            data = data.subspan(10);
        }
        if (!data.empty()) {
            info.xmp = shared_block(data);
        }
    }
    // Runs after the Exif and XMP parasites because it fills only fields that are still null; run
    // earlier, it would take the place of nothing and then be overwritten by them.
    if (const Parasite* image_metadata = find("gimp-image-metadata"); image_metadata != nullptr) {
        apply_image_metadata(metadata::parse_gimp_image_metadata(image_metadata->data), info);
    }
    // Makes sure the file information names a creator tool. A file without any XMP gets a new
    // packet holding only this property; a readable packet is extended, and one that already names
    // a tool is left alone.
    if (creator_tool(info).empty()) {
        metadata::XmpPacket packet;
        if (info.xmp != nullptr && !info.xmp->empty()) {
            std::optional<metadata::XmpPacket> parsed = metadata::parse_xmp(block_bytes(info.xmp));
            // The packet has bytes but cannot be parsed. Leaving now keeps those bytes; going on
            // would replace them with a nearly empty packet.
            if (!parsed) {
                return;
            }
            packet = std::move(*parsed);
        }
        // Takes the first non-empty softwareAgent in the order of the history entries. The inner
        // break leaves only the loop over one entry's fields, so the agent is tested again to
        // leave the outer loop.
        std::string agent;
        if (const metadata::XmpProperty* history = packet.find(kXmpMediaManagement, "History"); history != nullptr) {
            for (const metadata::XmpValue& item : history->value.items) {
                for (const metadata::XmpProperty& field : item.fields) {
                    if (field.namespace_uri == kResourceEvent && field.name == "softwareAgent" &&
                        !field.value.text.empty()) {
                        agent = field.value.text;
                        break;
                    }
                }
                if (!agent.empty()) {
                    break;
                }
            }
        }
        packet.set_simple(kXmpBasic, "CreatorTool", agent.empty() ? "GIMP" : agent);
        info.xmp = shared_block(metadata::serialize_xmp(packet, 2048));
    }
}

// Each guide takes five bytes: a 32-bit position and a signed orientation byte. A length of 12
// holds two guides, and the two spare bytes are ignored. If the file ends early the error goes to
// the caller, but guides already added stay.
void read_guides(const Reader& reader, const Property& property, std::vector<DocumentGuide>& guides) {
    if (property.length < 5) {
        return;
    }
    const std::uint64_t count = property.length / 5;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = property.offset + i * 5;
        reader.need(at, 5);
        std::int32_t position = static_cast<std::int32_t>(reader.u32_at(at));
        const auto orientation = static_cast<std::int8_t>(reader.bytes()[at + 4]);
        // Up to version 14 a negative position drops the guide. Later files may place guides
        // outside the canvas, so there it is kept.
        if (reader.version <= 14 && position < 0) {
            continue;
        }
        if (orientation != 1 && orientation != 2) {
            continue;
        }
        // Document guides count in 1/32 pixel, so position 100 becomes 3200. The clamp keeps the
        // product within 9,600,000 either way; without it, multiplying a large stored value by 32
        // would overflow a 32-bit integer.
        position = std::clamp(position, -300000, 300000);
        guides.push_back({orientation == 1 ? GuideOrientation::horizontal : GuideOrientation::vertical,
                          position * 32});
    }
}

// The finite test turns away NaN and infinity, which a damaged float can hold. Both ends of the
// range, 1 and 1000000, are accepted; a stored 0 gives the fallback.
double resolution_or(double value, double fallback) {
    return std::isfinite(value) && value >= 1.0 && value <= 1000000.0 ? value : fallback;
}

}  // namespace

// The switch has no default case, so a compiler that checks enum switches can point out a notice
// added without a text. The returned pointers are string literals and need no freeing.
const char* notice_text(Notice notice) noexcept {
    switch (notice) {
        case Notice::damaged_pixels:
            return "Some layer pixels in this GIMP file are damaged; those areas opened transparent.";
        case Notice::blend_space:
            return "Some layers use GIMP blend modes set to blend in another color space than usual; they opened in "
                   "the closest Velmor mode.";
        case Notice::missing_mode:
            return "Some layers use GIMP blend modes Velmor does not have (Behind, Color Erase or Merge); they opened "
                   "as Normal.";
        case Notice::floating_placed:
            return "The floating selection opened as an ordinary layer above the layer it was attached to.";
        case Notice::floating_dropped:
            return "The floating selection was attached to a channel or layer mask, so it was left out.";
        case Notice::painted_text:
            return "Some text layers were painted on in GIMP after their text was set, so they opened as pixel "
                   "layers.";
        case Notice::unreadable_text:
            return "Some text layers could not be read as text, so they opened as pixel layers.";
        case Notice::vector_as_pixels:
            return "Some GIMP vector layers have a fill or stroke a shape layer cannot hold (a pattern, or pixels "
                   "painted on later), so they opened as pixel layers. Their paths are in the Paths panel.";
        case Notice::link_layer:
            return "GIMP link layers opened as pixel layers; they no longer follow their linked files.";
        case Notice::float_at_16:
            return "This floating-point GIMP image opened at 16 bits per channel, because it uses blend modes Velmor "
                   "offers only at 8 and 16 bits.";
        case Notice::converted_to_8:
            return "This high bit depth GIMP image was converted to 8 bits per channel.";
        case Notice::partial:
            return "Parts of this GIMP file are damaged; the layers that could be read opened.";
        case Notice::backdrop_masks:
            return "Some layers show only where the layers below them are, as GIMP composites them; they got layer "
                   "masks made from the layers below.";
        case Notice::composite_approximated:
            return "Some layers use GIMP composite modes Velmor approximates; they may look different where the "
                   "layers below them are transparent.";
        case Notice::erase_groups:
            return "Layers in GIMP's Erase or Split mode became masks: the layers below each one are in a group "
                   "named after it, masked where it erased.";
        case Notice::effects_applied:
            return "GIMP layer effects Velmor can reproduce (Gaussian Blur, color filters such as Levels and "
                   "Hue-Saturation, and the GEGL filters Velmor includes, such as Unsharp Mask, Bloom and Noise) "
                   "were applied to their layers' pixels.";
        case Notice::clipping_masks:
            return "Some layers show only where the layer below them is, as GIMP composites them; they opened as "
                   "clipping masks on it.";
        case Notice::text_outline:
            return "Some text layers have a GIMP outline. They stay editable with the outline as a Stroke effect, "
                   "and Velmor drew their text itself, so it can differ slightly from GIMP's.";
        case Notice::text_outline_pixels:
            return "Some text layers have a GIMP outline drawn with a pattern or dashes, which a Stroke effect "
                   "cannot show, so they opened as pixel layers.";
        case Notice::linear_composite:
            return "Some layers are composited in linear light in GIMP; Velmor composites them in perceptual "
                   "light, so where they are partly transparent the image can look darker than in GIMP.";
    }
    return "";
}

// Size of one component as it is stored in the file, not at the depth the document opens with: f64
// takes 8 bytes here even though such an image never opens deeper than 32 bits.
std::uint32_t component_bytes(Component component) noexcept {
    switch (component) {
        case Component::u8: return 1;
        case Component::u16: return 2;
        case Component::u32: return 4;
        case Component::half: return 2;
        case Component::f32: return 4;
        case Component::f64: return 8;
    }
    return 1;
}

// The check that a range lies inside the file. It throws ImportError, which read_document treats
// as local damage when it comes from a single layer, channel, path or most properties, and as the
// end of the import elsewhere.
void Reader::need(std::uint64_t offset, std::uint64_t length) const {
    if (!source->holds(offset, length)) {
        throw ImportError("the file is truncated at offset " + number(offset));
    }
}

// Does no range check of its own. Callers must call need for the same range first, as
// read_parasites does.
std::vector<std::uint8_t> Reader::copy(std::uint64_t offset, std::uint64_t length) const {
    const std::uint8_t* p = bytes() + offset;
    return std::vector<std::uint8_t>(p, p + length);
}

std::uint32_t Reader::u32_at(std::uint64_t offset) const {
    need(offset, 4);
    const std::uint8_t* p = bytes() + offset;
    // Numbers in the file are big-endian: 00 00 01 2C reads as 300. Each high byte is widened to
    // unsigned before the shift, since shifting a byte of 0x80 or more by 24 as a signed int would
    // reach the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Checks the end of the record, not the end of the file; reads also go through the reader for
// that. The space left is found by subtraction, with a position at or past the end counted as
// zero, so a huge length cannot wrap around and pass.
void Cursor::need(std::uint64_t length) const {
    const std::uint64_t available = pos >= end ? 0 : end - pos;
    if (length > available) {
        throw ImportError("a record runs past its end at offset " + number(pos));
    }
}

// The form of the check that does not throw, and it covers both the record and the file. It suits
// callers that can go on without the bytes.
bool Cursor::holds(std::uint64_t length) const {
    const std::uint64_t available = pos >= end ? 0 : end - pos;
    return length <= available && reader->holds(pos, length);
}

// Both checks come before the position moves, so a failed read leaves the cursor where it was.
std::uint8_t Cursor::u8() {
    need(1);
    reader->need(pos, 1);
    return reader->bytes()[pos++];
}

std::uint32_t Cursor::u32() {
    need(4);
    const std::uint32_t value = reader->u32_at(pos);
    pos += 4;
    return value;
}

// Reinterprets the 32 stored bits as an IEEE float without any conversion. The result may be NaN
// or infinite, so callers must check the range where it matters.
float Cursor::f32() { return std::bit_cast<float>(u32()); }

// Offsets are four bytes up to version 10 and eight bytes, high half first, from version 11.
// Reading the wrong width would shift everything after it, so every file offset should be read
// through this method.
std::uint64_t Cursor::pointer() {
    if (reader->version <= 10) {
        return u32();
    }
    need(8);
    reader->need(pos, 8);
    const std::uint64_t high = reader->u32_at(pos);
    const std::uint64_t low = reader->u32_at(pos + 4);
    pos += 8;
    return (high << 32) | low;
}

// The stored count includes the closing NUL, and a count of zero has no bytes after it. For
// "Layer" the count is 6, the cursor moves on by 10 bytes in all, and the NUL is stripped from the
// result.
std::string Cursor::string() {
    const std::uint32_t count = u32();
    if (count == 0) {
        return {};
    }
    need(count);
    reader->need(pos, count);
    std::string text = trailing_nuls_removed({reader->bytes() + pos, count});
    pos += count;
    return text;
}

// Checks only the record's end. The skipped range may still lie past the end of the file, which
// shows at the next read.
void Cursor::skip(std::uint64_t length) {
    need(length);
    pos += length;
}

// Lists the properties by place and length without copying their payloads, so later code reads
// them through the reader. The list ends at id 0, whose length word has already been consumed by
// then, and the cursor stops on the first byte after it. Three ids have their length worked out
// from the payload instead of taking the declared one.
std::vector<Property> read_properties(const Reader& reader, Cursor& cursor) {
    std::vector<Property> list;
    while (true) {
        const std::uint32_t id = cursor.u32();
        std::uint64_t length = cursor.u32();
        const std::uint64_t offset = cursor.pos;
        if (id == 0) {
            return list;
        }
        if (id == 1) {
            Cursor payload{&reader, offset, kToFileEnd};
            // The colormap's size follows from its entry count: 256 colours give 4 + 768 = 772
            // bytes. The 64-bit product matters because three times a large 32-bit count would
            // wrap.
            length = 4 + 3 * std::uint64_t{payload.u32()};
        } else if (id == 24) {
            // The length is found by walking the payload: eight fixed bytes, then five counted
            // strings up to version 20 or three after it. This cursor runs to the file's end and
            // not to the declared length, because that length is what is being replaced.
            Cursor payload{&reader, offset, kToFileEnd};
            payload.skip(8);
            reader.need(offset, 8);
            const int strings = reader.version <= 20 ? 5 : 3;
            for (int i = 0; i < strings; ++i) {
                const std::uint32_t count = payload.u32();
                payload.skip(count);
            }
            length = payload.pos - offset;
        } else if (id == 48 && reader.version >= 25 && length >= 12) {
            reader.need(offset + 4, 4);
            // Recognizes a declared length that is four bytes short. With 40 declared and an inner
            // size of 28, 28 + 12 equals 40 and the length becomes 44; otherwise the next property
            // would be read from four bytes too early. The sum is made in 64 bits so it cannot
            // wrap.
            if (std::uint64_t{reader.u32_at(offset + 4)} + 12 == length) {
                length += 4;
            }
        }
        // Uses the corrected length, so the cursor lands on the next property's id. Whether the
        // payload lies inside the file is left to the code that reads it.
        cursor.need(length);
        cursor.pos += length;
        list.push_back({id, offset, length});
        if (list.size() > kListCap) {
            throw ImportError("a property list does not end");
        }
    }
}

// Reads name, flags, size and data until the property's end; there is no closing marker. Any error
// discards the whole result, because the list is returned only when complete.
std::vector<Parasite> read_parasites(const Reader& reader, const Property& property) {
    Cursor cursor{&reader, property.offset, reader.end_within(property.offset, property.length)};
    std::vector<Parasite> list;
    // The last parasite of a name wins; the index keeps the removal linear.
    std::unordered_map<std::string, std::size_t> by_name;
    std::vector<bool> removed;
    std::size_t kept = 0;
    while (cursor.pos < cursor.end) {
        Parasite parasite;
        parasite.name = cursor.string();
        parasite.flags = cursor.u32();
        const std::uint32_t size = cursor.u32();
        cursor.need(size);
        reader.need(cursor.pos, size);
        parasite.data = reader.copy(cursor.pos, size);
        cursor.pos += size;
        // An earlier entry of the same name is only marked, and its index is replaced by the one
        // about to be added. For the names a, b, a the marks are true, false, false, kept is 2 and
        // the result is b, then the second a.
        if (auto it = by_name.find(parasite.name); it != by_name.end()) {
            removed[it->second] = true;
            --kept;
            it->second = list.size();
        } else {
            by_name.emplace(parasite.name, list.size());
        }
        list.push_back(std::move(parasite));
        removed.push_back(false);
        ++kept;
        // Counts the names that survive, not the records read, so repeated names do not use up the
        // cap.
        if (kept > kListCap) {
            throw ImportError("too many parasites");
        }
    }
    std::vector<Parasite> result;
    result.reserve(kept);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!removed[i]) {
            result.push_back(std::move(list[i]));
        }
    }
    return result;
}

// Reads in file order: header, properties, pointer lists, then the records they point to. Only
// then are the depth chosen and the document built, since the depth can depend on the layers'
// blend modes. Local damage is traced and skipped, while size limits and a broken header or layer
// list end the read. The caller's notices are added to only at the very end, once nothing is left
// to read.
Document read_document(const ByteSource& source, std::vector<std::string>& notices) {
    PhaseTimer timer;
    static constexpr std::uint8_t kSignature[9] = {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f', ' '};
    // Fourteen bytes cover the nine of the signature, the four version characters and one more
    // before the canvas size. Testing this first makes the direct byte reads below valid.
    if (!source.holds(0, 14) || std::memcmp(source.data(), kSignature, 9) != 0) {
        throw std::runtime_error("This file is not a GIMP image");
    }
    const std::uint8_t* bytes = source.data();
    std::int32_t version = 0;
    // The oldest files carry the word "file" instead of a number and count as version 0. Otherwise
    // a v and three digits are required, so v011 gives 11.
    if (std::memcmp(bytes + 9, "file", 4) != 0) {
        const auto digit = [&](std::size_t i) { return bytes[i] >= '0' && bytes[i] <= '9'; };
        if (bytes[9] != 'v' || !digit(10) || !digit(11) || !digit(12)) {
            throw std::runtime_error("This file is not a GIMP image");
        }
        version = (bytes[10] - '0') * 100 + (bytes[11] - '0') * 10 + (bytes[12] - '0');
        if (version >= 100) {
            throw std::runtime_error("This XCF file was written by CinePaint, whose format Velmor cannot read");
        }
    }
    const Reader reader{&source, version};
    Cursor cursor{&reader, 14, kToFileEnd};
    const std::uint32_t width = cursor.u32();
    const std::uint32_t height = cursor.u32();
    const std::uint32_t base_type = cursor.u32();
    if (width == 0 || height == 0) {
        throw ImportError("the canvas is empty");
    }
    // Each side is limited first, then the area. 16384 x 16384 is exactly 2^28 pixels and passes,
    // while 20000 x 20000 does not. The area is computed in 64 bits because two sides within the
    // limit can still exceed 32 bits.
    if (width > 300000 || height > 300000) {
        throw SizeLimitError("the canvas is " + number(width) + " x " + number(height));
    }
    // Nothing canvas-sized may be made for a canvas no document can hold.
    if (std::uint64_t{width} * height > (std::uint64_t{1} << 28)) {
        throw SizeLimitError("the canvas is " + number(width) + " x " + number(height));
    }
    if (base_type >= 3) {
        throw ImportError("unknown base type " + number(base_type));
    }
    Precision precision;
    if (version >= 4) {
        // The code must be read from version 4 on even for indexed images, which ignore it,
        // because the property list starts right after it.
        precision = precision_of(version, cursor.u32());
    }
    if (base_type == 2) {
        precision = {};
    }

    std::vector<RgbColor> colormap;
    Compression compression = Compression::none;
    std::vector<DocumentGuide> guides;
    double resolution_x = 72.0;
    double resolution_y = 72.0;
    std::uint32_t unit = 0;
    std::vector<Parasite> parasites;
    std::vector<PathRecord> paths;
    // Set whenever a damaged piece is skipped, so that the user can be told once instead of for
    // each piece.
    bool partial = false;

    for (const Property& property : read_properties(reader, cursor)) {
        // Handled outside the try block on purpose: a missing or unknown compression value ends
        // the import, because the pixel tiles could not be decoded without it. Damage in the other
        // properties costs only that property.
        if (property.id == 17) {
            if (property.length == 0) {
                compression = Compression::none;
            } else {
                reader.need(property.offset, 1);
                const std::uint8_t value = reader.bytes()[property.offset];
                if (value >= 3) {
                    throw ImportError("unknown tile compression " + number(value));
                }
                compression = static_cast<Compression>(value);
            }
            continue;
        }
        try {
            switch (property.id) {
                case 1: {
                    const std::uint32_t n = reader.u32_at(property.offset);
                    // Indexed pixels are bytes, so at most 256 colours can be used; further
                    // entries are passed over.
                    const std::uint32_t count = std::min<std::uint32_t>(n, 256);
                    for (std::uint32_t i = 0; i < count; ++i) {
                        const std::uint64_t at = property.offset + 4 + 3 * std::uint64_t{i};
                        reader.need(at, 3);
                        const std::uint8_t* rgb = reader.bytes() + at;
                        colormap.push_back({rgb[0], rgb[1], rgb[2]});
                    }
                    break;
                }
                case 18: read_guides(reader, property, guides); break;
                case 19:
                    if (property.length >= 8) {
                        // The raw floats are stored unchecked here. resolution_or replaces bad
                        // values once the print settings are filled.
                        resolution_x = std::bit_cast<float>(reader.u32_at(property.offset));
                        resolution_y = std::bit_cast<float>(reader.u32_at(property.offset + 4));
                    }
                    break;
                case 21: parasites = read_parasites(reader, property); break;
                case 22: unit = property.length >= 4 ? reader.u32_at(property.offset) : 0; break;
                case 23: read_old_paths(reader, property, paths); break;
                case 25: read_vector_paths(reader, property, paths); break;
                default: break;
            }
        } catch (const SizeLimitError&) {
            // Passed on so that a size limit ends the whole read and does not count as one damaged
            // property. The loops over layers, channels and paths follow the same rule.
            throw;
        } catch (const ImportError& error) {
            trace("image property " + number(property.id) + ": " + error.what());
            partial = true;
        }
    }

    // Has no try block, so a layer list that runs off the file ends the import; without it the
    // start of the channel list would not be known either.
    const std::vector<std::uint64_t> layer_pointers =
        read_pointer_list(cursor, "too many layers", false, formats::kMaxDocumentLayers);
    // The caller's limits are checked before any layer record is read, so an oversized image is
    // refused early. A limit of zero means that it is not applied.
    if (const ScopedReadLimits* scope = ScopedReadLimits::current(); scope != nullptr) {
        const ReadLimits& limits = scope->limits();
        if (limits.max_canvas_pixels != 0 && std::uint64_t{width} * height > limits.max_canvas_pixels) {
            throw SizeLimitError("the canvas is past the caller's limit");
        }
        if (limits.max_layer_bytes != 0) {
            std::uint64_t sum = 0;
            for (const std::uint64_t pointer : layer_pointers) {
                // A layer record begins with its width and height, which is all the estimate
                // needs: 4000 x 3000 at 8 bits counts as 48,000,000 bytes. A pointer outside the
                // file adds nothing here and is reported when the layer itself is read.
                if (reader.holds(pointer, 8)) {
                    const std::uint64_t w = reader.u32_at(pointer);
                    const std::uint64_t h = reader.u32_at(pointer + 4);
                    sum += w * h * estimate_bytes_per_pixel(precision.component);
                }
                if (sum > limits.max_layer_bytes) {
                    throw SizeLimitError("the layers are past the caller's limit");
                }
            }
        }
    }
    const std::vector<std::uint64_t> channel_pointers = read_pointer_list(cursor, "too many channels", false);
    std::vector<std::uint64_t> path_pointers;
    // Files from version 18 on have a third list, for paths. Paths are not needed to show the
    // image, so an error here is only traced, and the pointers read before it are still used.
    if (version >= 18) {
        try {
            while (path_pointers.size() < kListCap) {
                const std::uint64_t pointer = cursor.pointer();
                if (pointer == 0) {
                    break;
                }
                path_pointers.push_back(pointer);
            }
        } catch (const ImportError& error) {
            trace(std::string("path list: ") + error.what());
        }
    }

    std::vector<LayerRecord> records;
    for (const std::uint64_t pointer : layer_pointers) {
        // Gives a cancelled import a chance to stop before each layer.
        throw_if_cancelled();
        try {
            records.push_back(read_layer(reader, pointer));
        } catch (const SizeLimitError&) {
            throw;
        } catch (const ImportError& error) {
            trace("layer at " + number(pointer) + ": " + error.what());
            partial = true;
        }
    }
    // A file that lists no layers is valid and gets a blank layer later. A file that lists some
    // but yields none is refused, so that damage does not look like an empty image.
    if (!layer_pointers.empty() && records.empty()) {
        throw ImportError("no layer could be read");
    }
    std::vector<ChannelRecord> channels;
    for (const std::uint64_t pointer : channel_pointers) {
        try {
            channels.push_back(read_channel(reader, pointer));
        } catch (const SizeLimitError&) {
            throw;
        } catch (const ImportError& error) {
            trace("channel at " + number(pointer) + ": " + error.what());
            partial = true;
        }
    }
    for (const std::uint64_t pointer : path_pointers) {
        try {
            // Joins the paths that came from image properties. The list must be complete before
            // the build step below, which keeps pointers into it.
            paths.push_back(read_path_item(reader, pointer));
        } catch (const SizeLimitError&) {
            throw;
        } catch (const ImportError& error) {
            trace("path at " + number(pointer) + ": " + error.what());
            partial = true;
        }
    }
    const std::vector<Node> tree = build_record_tree(records, partial);

    // A set, so a notice raised by many layers is shown once, and the notices come out in enum
    // order, not in the order they were found.
    std::set<Notice> local_notices;
    BitDepth depth = BitDepth::u8;
    // Only non-linear 8-bit images stay at 8 bits. Code 100 in a version 7 file is 8-bit but
    // linear, so it opens at 16 bits, as do the 16-bit and 32-bit integer types.
    const bool u8_gamma = precision.component == Component::u8 && precision.trc != 0;
    if (!u8_gamma) {
        switch (precision.component) {
            case Component::u8:
            case Component::u16:
            case Component::u32: depth = BitDepth::u16; break;
            default: {
                // Must run before the loop, which reads stack_base. A base layer with an
                // unsupported mode is counted as Normal and so does not force the depth down.
                mark_stack_bases(records, tree, true);
                depth = BitDepth::f32;
                for (const LayerRecord& record : records) {
                    BlendMode mode = map_mode(record.has_mode ? record.mode : 0, record.is_group, record.blend_space)
                                         .mode;
                    if (mode == BlendMode::linear_multiply) {
                        mode = BlendMode::multiply;
                    }
                    if (record.stack_base && !blend_mode_supported_at_depth(mode, BitDepth::f32)) {
                        mode = BlendMode::normal;
                    }
                    // One layer with a mode not offered at 32 bits is enough to bring the whole
                    // document to 16, since all layers share one depth. The search can stop there.
                    if (!blend_mode_supported_at_depth(mode, BitDepth::f32)) {
                        depth = BitDepth::u16;
                        local_notices.insert(Notice::float_at_16);
                        break;
                    }
                }
                break;
            }
        }
        // With deep editing off everything opens at 8 bits. The notice about 16 bits would now be
        // untrue and is cleared; the one about conversion is given only if the file held more than
        // 8 bits.
        if (!deep_editing_enabled()) {
            local_notices.clear();
            depth = BitDepth::u8;
            if (precision.component != Component::u8) {
                local_notices.insert(Notice::converted_to_8);
            }
        }
    }

    Document document(static_cast<int>(width), static_cast<int>(height),
                      with_bit_depth(PixelFormat::rgba8(), depth));
    document.color_state().depth = depth;
    DocumentPrintSettings& print = document.print_settings();
    print.horizontal_resolution = resolution_or(resolution_x, 72.0);
    // Falls back to the horizontal value just settled, not to 72, so the order of these two lines
    // matters. A file with 300 and 0 gets 300 both ways.
    print.vertical_resolution = resolution_or(resolution_y, print.horizontal_resolution);
    // Only the unit fields change; the resolution numbers are not converted. Unit 2 sets both the
    // resolution and size units, 3 and 4 set only the size units, and other values keep the
    // document's defaults.
    if (unit == 2) {
        print.horizontal_resolution_unit = print.vertical_resolution_unit = 2;
        print.width_unit = print.height_unit = 2;
    } else if (unit == 3 || unit == 4) {
        print.width_unit = print.height_unit = static_cast<std::uint16_t>(unit);
    }
    document.guides() = guides;

    // Carries the settings and running results that the layer steps share. It points at the
    // document and at entries of paths, so neither may be moved or resized while it is in use.
    Build build;
    build.reader = reader;
    build.base_type = static_cast<std::uint8_t>(base_type);
    build.component = precision.component;
    build.trc = precision.trc;
    build.depth = depth;
    build.compression = compression;
    build.colormap = colormap;
    build.resolution = print.horizontal_resolution;
    build.document = &document;
    build.decoded_byte_limit = decoded_drawable_byte_limit();
    build.runner = current_effect_runner();
    for (const PathRecord& path : paths) {
        // A tattoo of 0 means the path has no identifier, so nothing could refer to it by one.
        if (path.tattoo != 0) {
            build.vector_paths.emplace(path.tattoo, &path);
        }
    }
    build.notices = local_notices;
    timer.mark("records");

    // Links the layers of the file to the ids they get in the document. The floating selection is
    // placed through it, which is why the ordinary layers have to be built first.
    std::unordered_map<std::uint64_t, std::uint64_t> ids;
    for (Layer& layer : build_layers(build, records, tree, ids)) {
        document.add_layer(std::move(layer));
    }
    // Joins the damage found while reading with that found while building. The flag is not looked
    // at again after this, so the channel step below adds the notice itself.
    if (partial || build.partial) {
        build.notices.insert(Notice::partial);
    }
    // 32-bit documents hold and composite linear light, as GIMP's linear composite space does.
    if (depth != BitDepth::f32) {
        // The earlier call sits in the floating-point branch, so integer images get their bases
        // marked here, before the records are tested.
        mark_stack_bases(records, tree, true);
        if (std::any_of(records.begin(), records.end(),
                        [](const LayerRecord& record) { return composites_in_linear_light(record); })) {
            build.notices.insert(Notice::linear_composite);
        }
    }
    timer.mark("layers and pixels");

    for (const LayerRecord& record : records) {
        // Only writes to the trace; the document does not change.
        if (!record.is_group && record.has_mode && record.mode != 0 && record.mode != 28 &&
            record.composite_mode != 0 && record.composite_mode != 1 && record.composite_mode != -1) {
            trace("layer '" + record.name + "' composites with mode " + std::to_string(record.composite_mode));
        }
    }
    for (const LayerRecord& record : records) {
        if (!record.floating_target) {
            continue;
        }
        const auto target = ids.find(*record.floating_target);
        // The target was not built as a layer, for instance because it is a channel or a mask, so
        // there is no place for the selection.
        if (target == ids.end()) {
            build.notices.insert(Notice::floating_dropped);
            continue;
        }
        bool placed = false;
        try {
            Layer floating = build_layer(build, record);
            placed = insert_above(document.layers(), target->second, floating);
        } catch (const SizeLimitError&) {
            throw;
        } catch (const ImportError& error) {
            trace("floating selection: " + std::string(error.what()));
        }
        // A failed build leaves placed false, so damage in the floating selection ends in the same
        // notice as a missing target and the rest of the image still opens.
        build.notices.insert(placed ? Notice::floating_placed : Notice::floating_dropped);
    }
    // Comes after the floating selection is placed, so that layer is in the stack when it is
    // regrouped, and before the clip pass, which works on the resulting stack.
    if (!build.erase_layers.empty()) {
        convert_erase_layers(build, document.layers(), true);
    }
    // The pass needs a canvas-sized plane and a walk over all layers, so it is skipped when every
    // recorded composite mode is 1. Its counters then decide which notices are given.
    if (std::any_of(build.composite_modes.begin(), build.composite_modes.end(),
                    [](const auto& entry) { return entry.second != 1; })) {
        ClipPass pass;
        pass.build = &build;
        pass.width = document.width();
        pass.height = document.height();
        AlphaPlane below = charged_plane(build, pass.width, pass.height);
        bool drawn = false;
        clip_pass(pass, document.layers(), below, drawn);
        if (pass.masks_made > 0) {
            build.notices.insert(Notice::backdrop_masks);
        }
        if (pass.clipped > 0) {
            build.notices.insert(Notice::clipping_masks);
        }
        if (pass.disabled_masks > 0 || pass.approximated > 0) {
            build.notices.insert(Notice::composite_approximated);
        }
    }
    timer.mark("floating selection and erase");

    for (const ChannelRecord& channel : channels) {
        // Document channels have to match the canvas, so one of another size is left out. The
        // notice is added directly because the partial flag has already been turned into one
        // above.
        if (channel.width != width || channel.height != height) {
            trace("a channel's size differs from the canvas");
            build.notices.insert(Notice::partial);
            continue;
        }
        account(build, width, height);
        // Document channels hold 8-bit coverage whatever the image depth.
        PixelBuffer pixels =
            decode_coverage_drawable(reader, channel, precision.component, BitDepth::u8, compression, build.stats);
        std::string name = channel.name.empty() ? document.next_alpha_channel_name() : channel.name;
        DocumentChannel made(document.allocate_channel_id(), std::move(name), DocumentChannelKind::alpha,
                             std::move(pixels));
        DocumentChannelDisplayInfo display;
        display.color = channel.color;
        display.opacity = std::clamp(channel.opacity, 0.0f, 1.0f);
        made.set_display_info(display);
        try {
            document.add_channel(std::move(made));
        } catch (const std::length_error& error) {
            // More channels than a document holds: keep the image, leave the rest out.
            trace(std::string("channel: ") + error.what());
            build.notices.insert(Notice::partial);
            break;
        }
    }

    for (const PathRecord& record : paths) {
        VectorPath path;
        for (const PathStroke& stroke : record.strokes) {
            if (std::optional<PathSubpath> subpath = subpath_from_stroke(stroke)) {
                // Numbers the subpaths that are kept, not the strokes read. If the second of three
                // strokes gives no subpath, the others get groups 0 and 1. The number must be
                // taken before the push, while the size is still the new index.
                subpath->shape_group = static_cast<std::int32_t>(path.subpaths.size());
                path.subpaths.push_back(std::move(*subpath));
            }
        }
        // A path without a usable stroke is left out, so no empty entry appears in the document.
        if (path.subpaths.empty()) {
            continue;
        }
        DocumentPath made(document.allocate_path_id(), record.name.empty() ? std::string("Path") : record.name,
                          DocumentPathKind::saved, std::move(path));
        // A path that has just been read holds no edit yet, so it must not count as changed.
        made.reset_dirty();
        document.add_path(std::move(made));
    }

    if (base_type == 2 && !colormap.empty()) {
        DocumentIndexedPalette palette;
        palette.colors = colormap;
        // Picks the smallest of three index widths that holds the colours: up to 4 colours take 2
        // bits, 5 to 16 take 4 bits, and more take 8.
        palette.index_bits = colormap.size() <= 4 ? 2 : colormap.size() <= 16 ? 4 : 8;
        document.indexed_palette() = std::move(palette);
    }

    apply_parasites(parasites, base_type, document);

    // Covers files without layers and cases where none came through the build. The active-layer
    // step below calls back() on the list, which requires at least one entry.
    if (document.layers().empty()) {
        document.add_pixel_layer("Layer 1", PixelBuffer(static_cast<int>(width), static_cast<int>(height),
                                                         with_bit_depth(PixelFormat::rgba8(), depth)));
    }
    // The stored id is looked up again because the layer may not have reached the document or may
    // have been replaced by a later step. The last layer in the list is used instead.
    if (build.has_active_layer && document.find_layer(build.active_layer_id) != nullptr) {
        document.set_active_layer(build.active_layer_id);
    } else {
        document.set_active_layer(document.layers().back().id());
    }
    // Read only now because decoding the channels adds to the same counter as the layers.
    if (build.stats.damaged.load() != 0) {
        build.notices.insert(Notice::damaged_pixels);
    }
    for (const Notice notice : build.notices) {
        notices.emplace_back(notice_text(notice));
    }
    // The effect names vary from file to file, so this text is put together here and not in
    // notice_text. The names are joined with commas between the fixed prefix and suffix.
    if (!build.skipped_effects.empty()) {
        std::string text = skipped_effects_notice_prefix();
        bool first = true;
        for (const std::string& name : build.skipped_effects) {
            text += (first ? "" : ", ") + name;
            first = false;
        }
        notices.push_back(text + skipped_effects_notice_suffix());
    }
    return document;
}

}  // namespace velmor::xcf::detail

/*
 * Moves the file info resources of a Photoshop document out of its raw image resource section into
 * DocumentFileInfo, and turns that info back into resources. lift_file_info_resources fills the
 * info and deletes what it took from the section; add_file_info_resources does the reverse, unless
 * the list it gets still holds such resources. Both rely on is_file_info_resource_id to decide
 * what belongs to the info, so the two directions must keep sharing it. On the way out, XMP
 * packets pass through repair_xmp_dates, which runs a small XML scan, collects byte edits for
 * badly written dates and applies them only if the whole packet scanned.
 */
#include "formats/psd/file_info_lift.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/psd_stream_p.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kIptcResource = 1028;
constexpr std::uint16_t kCopyrightResource = 1034;
constexpr std::uint16_t kUrlResource = 1035;
// Not listed in the switch of is_file_info_resource_id; the lift handles this id on its own, ahead
// of that test.
constexpr std::uint16_t kIccProfileResource = 1039;
constexpr std::uint16_t kExifResource = 1058;
constexpr std::uint16_t kXmpResource = 1060;
constexpr std::uint16_t kCaptionDigestResource = 1061;
constexpr std::uint16_t kTextsResource = 4213;
constexpr std::uint16_t kRgbColorMode = 3;
constexpr FourCharKey kTextsMagic = four_char_key("VlmM");

constexpr const char* kReferenceProfileNote =
    "Velmor converted this document to RGB, so this profile is shown for reference only and is not written to RGB "
    "saves.";

bool is_opaque_file_info_resource(std::uint16_t id) noexcept {
    return std::find(kOpaqueFileInfoResources.begin(), kOpaqueFileInfoResources.end(), id) !=
           kOpaqueFileInfoResources.end();
}

DocumentFileInfo::Block share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// No value means the section could not be read. The lift then returns early, and the raw bytes
// stay in the document as they were.
std::optional<std::vector<ImageResource>> parse_resources(std::span<const std::uint8_t> section) {
    try {
        return read_image_resources(section);
    } catch (const std::runtime_error&) {
        return std::nullopt;  // a name or size field cut off by the end
    }
}

// A null block and an empty one both count as nothing to write.
bool block_has_bytes(const DocumentFileInfo::Block& block) noexcept {
    return block != nullptr && !block->empty();
}

}  // namespace

// This set decides what the lift removes from the raw section and what add_file_info_resources
// takes as a sign that nothing was lifted. An id added here without its own case in the lift's
// switch is carried as an opaque resource.
bool is_file_info_resource_id(std::uint16_t id) noexcept {
    switch (id) {
    case kIptcResource:
    case kCopyrightResource:
    case kUrlResource:
    case kExifResource:
    case kXmpResource:
    case kCaptionDigestResource:
    case kTextsResource:
        return true;
    default:
        return is_opaque_file_info_resource(id);
    }
}

// Reads the layout that file_info_texts_resource writes: signature, 16-bit version 1, two skipped
// bytes, 32-bit count, then per text a kind byte and three strings, each after its 32-bit length.
// Keyword "Title", text "Cat" and no language take 1 + 4 + 5 + 4 + 3 + 4 = 21 bytes after the
// 12-byte header. Any error gives an empty list, never a partial one; bytes after the last record
// are ignored.
std::vector<FileInfoText> file_info_texts_from_resource(std::span<const std::uint8_t> payload) {
    std::vector<FileInfoText> texts;
    try {
        BigEndianReader reader(payload);
        if (read_signature(reader) != kTextsMagic || reader.read_u16() != 1) {
            return {};
        }
        reader.skip(2);
        const std::uint32_t count = reader.read_u32();
        // The count is not used to reserve memory. One that is too large ends in the exception of
        // a read past the payload, which drops the texts read so far.
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t kind = reader.read_u8();
            if (kind >= 4) {
                return {};
            }
            FileInfoText text;
            text.kind = static_cast<FileInfoTextKind>(kind);
            // The order keyword, text, language is part of the format and must match the loop in
            // file_info_texts_resource.
            for (std::string* field : {&text.keyword, &text.text, &text.language}) {
                const std::uint32_t length = reader.read_u32();
                const std::span<const std::uint8_t> bytes = reader.read_span(length);
                field->assign(bytes.begin(), bytes.end());
            }
            texts.push_back(std::move(text));
        }
    } catch (const std::runtime_error&) {
        return {};  // a length past the end of the payload
    }
    return texts;
}

std::vector<std::uint8_t> file_info_texts_resource(std::span<const FileInfoText> texts) {
    // The count stands before the records, so the texts to write are counted first. This filter
    // and the one in the writing loop must stay the same, or the count would not match the records
    // that follow.
    std::size_t written = 0;
    for (const FileInfoText& text : texts) {
        if (text.kind != FileInfoTextKind::pdf_info && text.kind != FileInfoTextKind::svg_metadata) {
            ++written;
        }
    }
    BigEndianWriter writer;
    write_signature(writer, kTextsMagic);
    writer.write_u16(1);
    writer.write_u16(0);
    writer.write_u32(checked_u32(written, "File Info text count"));
    for (const FileInfoText& text : texts) {
        if (text.kind == FileInfoTextKind::pdf_info || text.kind == FileInfoTextKind::svg_metadata) {
            continue;
        }
        writer.write_u8(static_cast<std::uint8_t>(text.kind));
        for (const std::string* field : {&text.keyword, &text.text, &text.language}) {
            writer.write_u32(checked_u32(field->size(), "File Info text length"));
            writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(field->data()), field->size()));
        }
    }
    return std::move(writer.bytes());
}

void lift_file_info_resources(Document& document, std::uint16_t color_mode, bool psb) {
    std::optional<std::vector<ImageResource>> resources = parse_resources(document.metadata().raw_image_resources);
    DocumentFileInfo& info = document.file_info();
    // Earlier file info is dropped even when the section turns out to be unreadable or empty; the
    // format is still set in that case.
    info = DocumentFileInfo{};
    info.format = psb ? "PSB" : "PSD";
    if (!resources || resources->empty()) {
        return;
    }
    bool taken = false;
    for (ImageResource& resource : *resources) {
        // Each resource gets a segment entry, lifted or not. The size has to be read here, before
        // a case below moves the payload away.
        info.segments.push_back(FileInfoSegment{"8BIM " + std::to_string(resource.id), 0, resource.payload.size()});
        // The profile is copied, not moved, because the resource is still needed further on. An
        // ICC profile starts with a 128-byte header, so a shorter payload cannot be one.
        if (color_mode != kRgbColorMode && resource.id == kIccProfileResource && resource.payload.size() >= 128) {
            info.icc_profile = share(resource.payload);
            info.icc_note = kReferenceProfileNote;
        }
        if (!is_file_info_resource_id(resource.id)) {
            continue;
        }
        taken = true;
        switch (resource.id) {
        case kIptcResource:
            info.iptc = share(std::move(resource.payload));
            break;
        case kCopyrightResource:
            // The first byte alone decides. An empty payload leaves the flag unset, which is not
            // the same as false: an unset flag is not written back, a false one is.
            if (!resource.payload.empty()) {
                info.copyright_flag = resource.payload[0] != 0;
            }
            break;
        case kUrlResource: {
            // Cuts trailing zero bytes: the payload 'a', 'b', 0, 0 shrinks from size 4 to 2 and
            // gives "ab". A payload of zeros alone gives an empty URL, which is not written back.
            std::size_t size = resource.payload.size();
            while (size > 0 && resource.payload[size - 1] == 0) {
                --size;
            }
            info.url.assign(resource.payload.begin(), resource.payload.begin() + static_cast<std::ptrdiff_t>(size));
            break;
        }
        case kExifResource:
            info.exif = share(std::move(resource.payload));
            break;
        case kXmpResource:
            info.xmp = share(std::move(resource.payload));
            break;
        case kCaptionDigestResource:
            if (resource.payload.size() == 16) {
                std::array<std::uint8_t, 16> digest{};
                std::copy(resource.payload.begin(), resource.payload.end(), digest.begin());
                info.iptc_digest = digest;
            }
            break;
        case kTextsResource:
            info.texts = file_info_texts_from_resource(resource.payload);
            break;
        default:
            info.opaque_resources.emplace_back(resource.id, share(std::move(resource.payload)));
            break;
        }
    }
    // With nothing taken, the section keeps its exact bytes instead of being written anew.
    if (!taken) {
        return;
    }
    // Some payloads were moved from in the loop and are now empty. The loop chose them with this
    // same predicate, so each of them is erased here and none reaches the rewritten section.
    std::erase_if(*resources, [](const ImageResource& resource) { return is_file_info_resource_id(resource.id); });
    document.metadata().raw_image_resources = write_image_resources(*resources);
}

void add_file_info_resources(std::vector<ImageResource>& resources, const DocumentFileInfo& info) {
    // One file info id in the list is enough to treat the resources as not lifted. They then stay
    // as they are, info is ignored, and just the dates of XMP resources are repaired in place.
    const bool not_lifted = std::any_of(resources.begin(), resources.end(), [](const ImageResource& resource) {
        return is_file_info_resource_id(resource.id);
    });
    if (not_lifted) {
        for (ImageResource& resource : resources) {
            if (resource.id == kXmpResource) {
                repair_xmp_dates(resource.payload);
            }
        }
        return;
    }
    if (block_has_bytes(info.iptc)) {
        upsert_image_resource(resources, kIptcResource, *info.iptc);
    }
    if (info.iptc_digest) {
        upsert_image_resource(resources, kCaptionDigestResource,
                              std::vector<std::uint8_t>(info.iptc_digest->begin(), info.iptc_digest->end()));
    }
    if (info.copyright_flag) {
        // The payload is a single byte, 1 or 0, so a flag that was read from another nonzero byte
        // comes back as 1.
        upsert_image_resource(resources, kCopyrightResource, {static_cast<std::uint8_t>(*info.copyright_flag ? 1 : 0)});
    }
    if (!info.url.empty()) {
        upsert_image_resource(resources, kUrlResource, std::vector<std::uint8_t>(info.url.begin(), info.url.end()));
    }
    if (block_has_bytes(info.exif)) {
        upsert_image_resource(resources, kExifResource, *info.exif);
    }
    if (block_has_bytes(info.xmp)) {
        // The block is shared and const, so the repair works on a copy; info keeps the packet with
        // its dates as they were read.
        std::vector<std::uint8_t> packet = *info.xmp;
        repair_xmp_dates(packet);
        upsert_image_resource(resources, kXmpResource, std::move(packet));
    }
    for (const auto& [id, bytes] : info.opaque_resources) {
        // Unlike the blocks above, an empty opaque block is still written; only a null one, or one
        // whose id is outside the file info set, is skipped.
        if (is_file_info_resource_id(id) && bytes != nullptr) {
            upsert_image_resource(resources, id, *bytes);
        }
    }
    // The same filter as in file_info_texts_resource. It keeps a list made up of skipped kinds
    // from producing a resource with a count of 0.
    const bool any_text = std::any_of(info.texts.begin(), info.texts.end(), [](const FileInfoText& text) {
        return text.kind != FileInfoTextKind::pdf_info && text.kind != FileInfoTextKind::svg_metadata;
    });
    if (any_text) {
        upsert_image_resource(resources, kTextsResource, file_info_texts_resource(info.texts));
    }
}

// XMP date repair ------------------------------------------------------------

namespace {

// Each open element holds a full copy of its namespace map, so this bounds the memory of a scan.
// Opening a 129th level fails the scan and leaves the packet unchanged; elements closed by "/>"
// are not pushed and do not count.
constexpr std::size_t kMaxOpenElements = 128;

struct Element {
    // Holds inherited bindings too, so a lookup needs one map and popping an element brings the
    // outer bindings back. std::less<> allows lookups by string_view without building a string.
    std::map<std::string, std::string, std::less<>> namespaces;  // prefix to URI
    std::string qualified_name;
    bool date_text = false;
};

// The name is a view into the packet and the value is a pair of offsets without the quotes,
// value_end being one past the last byte. The packet must not change while these are in use.
struct Attribute {
    std::string_view qualified_name;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};

// All positions are offsets into the packet as scanned. Replacements keep its length and
// insertions do not, so replacements have to be applied first.
struct DateEdits {
    std::vector<std::pair<std::size_t, std::uint8_t>> replacements;
    std::vector<std::size_t> insertions;  // a ":" goes before each
};

bool is_space(std::uint8_t c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(std::uint8_t c) noexcept {
    return c >= '0' && c <= '9';
}

// Compares the namespace URI bound to the prefix, not the prefix itself, so a packet may use any
// prefix. A name without a prefix, or with one that is not bound, is no date property. For
// "xmp:CreateDate" the colon is at 3 and the local name is "CreateDate".
bool is_date_property(std::string_view qualified_name, const Element& element) {
    const std::size_t colon = qualified_name.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const auto binding = element.namespaces.find(qualified_name.substr(0, colon));
    if (binding == element.namespaces.end()) {
        return false;
    }
    const std::string_view uri = binding->second;
    const std::string_view local = qualified_name.substr(colon + 1);
    if (uri == "http://ns.adobe.com/xap/1.0/") {
        return local == "MetadataDate" || local == "CreateDate" || local == "ModifyDate";
    }
    if (uri == "http://ns.adobe.com/exif/1.0/") {
        return local == "GPSTimeStamp" || local == "DateTimeDigitized" || local == "DateTimeOriginal";
    }
    if (uri == "http://ns.adobe.com/photoshop/1.0/") {
        return local == "DateCreated";
    }
    if (uri == "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#") {
        return local == "when";
    }
    return false;
}

// Records the edits a date value needs; a value that is no date, or needs
// none, records nothing.
void check_date(std::span<const std::uint8_t> packet, std::size_t begin, std::size_t end, DateEdits& edits) {
    // Trimming moves begin itself, so begin plus an index into v is a packet offset in the edits
    // below.
    while (begin < end && is_space(packet[begin])) {
        ++begin;
    }
    while (end > begin && is_space(packet[end - 1])) {
        --end;
    }
    const std::span<const std::uint8_t> v = packet.subspan(begin, end - begin);
    const std::size_t n = v.size();
    // True when count digits stand at the position and their value lies within low and high, both
    // included. Digits that would run past the end give false, so callers need no length check of
    // their own.
    const auto digits = [&](std::size_t at, std::size_t count, int low, int high) {
        if (at + count > n) {
            return false;
        }
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (!is_digit(v[i])) {
                return false;
            }
            value = value * 10 + (v[i] - '0');
        }
        return value >= low && value <= high;
    };
    // Establishes at least 10 bytes before v[4] and v[7] are read. Shorter values, such as a year
    // and month alone, record nothing.
    if (n < 4 || !digits(0, 4, 0, 9999) || n < 7 || !digits(5, 2, 0, 99) || n < 10 || !digits(8, 2, 0, 99)) {
        return;
    }
    const std::uint8_t separator = v[4];
    // Both separators must be the same, so "2020-05:01" is left alone.
    if (v[7] != separator || (separator != '-' && separator != ':')) {
        return;
    }
    const bool exif_style = separator == ':';
    if (!digits(5, 2, 1, 12) || !digits(8, 2, 1, 31)) {
        return;
    }
    std::optional<std::size_t> zone_colon;
    if (n > 10) {
        // A space between date and time is accepted in the colon style only. A time needs hours
        // and minutes; seconds may be missing, and a fraction can follow only seconds.
        if (n < 13 || !(v[10] == 'T' || (exif_style && v[10] == ' ')) || !digits(11, 2, 0, 23)) {
            return;
        }
        if (n < 16 || v[13] != ':' || !digits(14, 2, 0, 59)) {
            return;
        }
        std::size_t p = 16;
        if (p < n && v[p] == ':') {
            if (n < 19 || !digits(17, 2, 0, 59)) {
                return;
            }
            p = 19;
            if (p < n && v[p] == '.') {
                ++p;
                if (p >= n || !is_digit(v[p])) {
                    return;
                }
                while (p < n && is_digit(v[p])) {
                    ++p;
                }
            }
        }
        if (p < n && v[p] == 'Z') {
            ++p;
        } else if (p < n && (v[p] == '+' || v[p] == '-')) {
            if (!digits(p + 1, 2, 0, 23)) {
                return;
            }
            // Steps over the sign and the two hour digits, to where a colon, two minute digits or
            // the end may follow.
            p += 3;
            if (p < n && v[p] == ':') {
                if (!digits(p + 1, 2, 0, 59)) {
                    return;
                }
                p += 3;
            } else if (p + 2 <= n && is_digit(v[p]) && is_digit(v[p + 1])) {
                if (!digits(p, 2, 0, 59)) {
                    return;
                }
                // Marks where the missing colon goes. In "2020-05-01T10:20:30+0200" the "+" is at
                // 19, so p is now 22 and the value becomes "2020-05-01T10:20:30+02:00".
                zone_colon = p;
                p += 2;
            }
        }
        // Leftover bytes mean the value is no date. Edits are recorded only after this test, so a
        // rejected value leaves no half-made changes behind.
        if (p != n) {
            return;
        }
    }
    // "2020:05:01 10:20:30" gets edits at 4, 7 and 10 and becomes "2020-05-01T10:20:30"; the
    // colons of the time stay.
    if (exif_style) {
        edits.replacements.emplace_back(begin + 4, '-');
        edits.replacements.emplace_back(begin + 7, '-');
        if (n > 10 && v[10] == ' ') {
            edits.replacements.emplace_back(begin + 10, 'T');
        }
    }
    if (zone_colon) {
        edits.insertions.push_back(begin + *zone_colon);
    }
}

std::optional<std::size_t> find_text(std::span<const std::uint8_t> packet, std::size_t from, std::string_view what) {
    if (from > packet.size()) {
        return std::nullopt;
    }
    const auto it = std::search(packet.begin() + static_cast<std::ptrdiff_t>(from), packet.end(), what.begin(),
                                what.end(), [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (it == packet.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - packet.begin());
}

bool starts_with(std::span<const std::uint8_t> packet, std::size_t at, std::string_view what) {
    if (at + what.size() > packet.size()) {
        return false;
    }
    return std::equal(what.begin(), what.end(), packet.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::string_view view_of(std::span<const std::uint8_t> packet, std::size_t begin, std::size_t end) {
    return {reinterpret_cast<const char*>(packet.data()) + begin, end - begin};
}

// The whole scan; false when it stopped before the end.
bool scan_xmp(std::span<const std::uint8_t> packet, DateEdits& edits) {
    std::vector<Element> stack;
    std::vector<Attribute> attributes;
    // Start of the text since the last tag, comment, CDATA section or processing instruction.
    std::size_t text_begin = 0;
    std::size_t i = 0;
    const std::size_t n = packet.size();
    while (true) {
        const std::optional<std::size_t> lt = find_text(packet, i, "<");
        if (!lt) {
            // No markup is left. The scan succeeds only if every opened element was closed; text
            // after the last tag does not matter.
            return stack.empty();
        }
        // The text up to this "<" belongs directly to the innermost open element, so it is checked
        // before the tag changes the stack.
        if (!stack.empty() && stack.back().date_text) {
            check_date(packet, text_begin, *lt, edits);
        }
        // The longer openings must be tested before the plain "<!". What remains there, such as a
        // DOCTYPE, fails the scan.
        std::string_view terminator;
        if (starts_with(packet, *lt, "<!--")) {
            terminator = "-->";
        } else if (starts_with(packet, *lt, "<![CDATA[")) {
            terminator = "]]>";
        } else if (starts_with(packet, *lt, "<?")) {
            terminator = "?>";
        } else if (starts_with(packet, *lt, "<!")) {
            return false;
        }
        if (!terminator.empty()) {
            // Starting two bytes in keeps the "?" of "<?" from also serving as the start of "?>".
            const std::optional<std::size_t> end = find_text(packet, *lt + 2, terminator);
            if (!end) {
                return false;
            }
            i = *end + terminator.size();
            text_begin = i;
            continue;
        }

        std::size_t p = *lt + 1;
        const bool closing = p < n && packet[p] == '/';
        if (closing) {
            ++p;
        }
        const std::size_t name_begin = p;
        while (p < n && !is_space(packet[p]) && packet[p] != '/' && packet[p] != '>') {
            ++p;
        }
        if (p == name_begin) {
            return false;
        }
        const std::string_view name = view_of(packet, name_begin, p);

        attributes.clear();
        while (true) {
            while (p < n && is_space(packet[p])) {
                ++p;
            }
            if (p >= n) {
                return false;
            }
            if (packet[p] == '/' || packet[p] == '>') {
                break;
            }
            const std::size_t attribute_begin = p;
            while (p < n && !is_space(packet[p]) && packet[p] != '=') {
                ++p;
            }
            const std::size_t attribute_end = p;
            while (p < n && is_space(packet[p])) {
                ++p;
            }
            if (attribute_end == attribute_begin || p >= n || packet[p] != '=') {
                return false;
            }
            ++p;
            while (p < n && is_space(packet[p])) {
                ++p;
            }
            if (p >= n || (packet[p] != '"' && packet[p] != '\'')) {
                return false;
            }
            const std::uint8_t quote = packet[p++];
            const std::size_t value_begin = p;
            // Only the opening quote character ends the value, so a ">", a "/" or the other kind
            // of quote inside it does not end the tag.
            while (p < n && packet[p] != quote) {
                ++p;
            }
            if (p >= n) {
                return false;
            }
            attributes.push_back({view_of(packet, attribute_begin, attribute_end), value_begin, p});
            ++p;
        }
        const bool empty_element = packet[p] == '/';
        if (empty_element) {
            ++p;
        }
        if (p >= n || packet[p] != '>') {
            return false;
        }
        ++p;

        if (closing) {
            // A closing tag must name the innermost open element; otherwise the nesting, and with
            // it the namespace bindings, could not be relied on.
            if (stack.empty() || stack.back().qualified_name != name) {
                return false;
            }
            stack.pop_back();
        } else {
            Element element;
            if (!stack.empty()) {
                element.namespaces = stack.back().namespaces;
            }
            // Declarations are collected in a pass of their own, before any attribute is judged,
            // because an attribute may use a prefix that is declared later in the same tag. A
            // redeclared prefix replaces the inherited binding for this element and its children.
            for (const Attribute& attribute : attributes) {
                constexpr std::string_view kXmlns = "xmlns:";
                if (attribute.qualified_name.starts_with(kXmlns)) {
                    element.namespaces[std::string(attribute.qualified_name.substr(kXmlns.size()))] =
                        std::string(view_of(packet, attribute.value_begin, attribute.value_end));
                }
            }
            for (const Attribute& attribute : attributes) {
                if (is_date_property(attribute.qualified_name, element)) {
                    check_date(packet, attribute.value_begin, attribute.value_end, edits);
                }
            }
            // An element closed by "/>" has no text and no closing tag, so it is not pushed; its
            // attributes have been checked above.
            if (!empty_element) {
                if (stack.size() >= kMaxOpenElements) {
                    return false;
                }
                element.date_text = is_date_property(name, element);
                element.qualified_name = std::string(name);
                stack.push_back(std::move(element));
            }
        }
        i = p;
        text_begin = p;
    }
}

}  // namespace

// Works all or nothing: if the scan stops early, the edits found so far are discarded and the
// packet stays as it was. Otherwise it grows by one byte for each insertion and keeps its length
// when there are only replacements.
void repair_xmp_dates(std::vector<std::uint8_t>& packet) {
    DateEdits edits;
    if (!scan_xmp(packet, edits)) {
        return;
    }
    if (edits.replacements.empty() && edits.insertions.empty()) {
        return;
    }
    for (const auto& [position, byte] : edits.replacements) {
        packet[position] = byte;
    }
    if (edits.insertions.empty()) {
        return;
    }
    // The copy below runs forward from one position to the next, so positions must ascend;
    // otherwise the range from "from" to position would run backwards.
    std::stable_sort(edits.insertions.begin(), edits.insertions.end());
    std::vector<std::uint8_t> repaired;
    repaired.reserve(packet.size() + edits.insertions.size());
    std::size_t from = 0;
    // Copies the bytes up to each position, then adds the colon. With one insertion at 22 in 24
    // bytes, 22 bytes, the colon and the last 2 bytes make 25.
    for (const std::size_t position : edits.insertions) {
        repaired.insert(repaired.end(), packet.begin() + static_cast<std::ptrdiff_t>(from),
                        packet.begin() + static_cast<std::ptrdiff_t>(position));
        repaired.push_back(':');
        from = position;
    }
    repaired.insert(repaired.end(), packet.begin() + static_cast<std::ptrdiff_t>(from), packet.end());
    packet = std::move(repaired);
}

}  // namespace velmor::psd

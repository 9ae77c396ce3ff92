/*
 * Converts PSD image resource payloads to and from the document model. For the extra channels of a
 * merged image, parse_composite_channel_resources gathers names, identifiers and display records
 * into separate lists, and add_saved_composite_channels matches these to the planes by position;
 * keep_native_saved_channels can then replace the 8-bit pixels with deeper ones. Link groups are
 * also matched by position, so reading and writing must walk the layer tree in the same order. The
 * channel writers emit one entry per channel in the order given, which keeps the resources in step
 * when they get the same list.
 */
#include "formats/psd/document_resources.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/color_mode_conversion.h"
#include "formats/psd/document_channel_access_p.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/unicode_text.h"
#include "formats/psd/unicode_text_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr std::int32_t kDefaultGridCycle = 576;
// Two bytes of colour space, four 2-byte components, a 2-byte opacity and one kind byte. Records
// of the unversioned resource have one byte more.
constexpr std::size_t kDisplayRecordSize = 13;

// Does no bounds check: the caller must know that both bytes lie inside the span. be32_at likewise
// needs four bytes from its offset.
std::uint16_t be16_at(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

std::uint32_t be32_at(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

double resolution_or_default(double value) noexcept {
    return value > 0.0 && std::isfinite(value) ? value : 300.0;
}

std::uint32_t resolution_field(double value) noexcept {
    // The default goes in before the clamp, because a NaN would pass through std::clamp and could
    // not be rounded to an integer. The upper bound keeps the product within 32 bits: 9999 × 65536
    // is 655294464. A value of 72 becomes 4718592.
    value = std::clamp(resolution_or_default(value), 1.0, 9999.0);
    return static_cast<std::uint32_t>(std::lround(value * 65536.0));
}

// Display records store 0 for "selected areas" and 1 for "masked areas";
// the channel model has them the other way round.
std::int32_t indicates_from_stored_kind(std::uint8_t kind) noexcept {
    // An unknown kind reads as 0, the same as a stored 1, so stored_kind_from_indicates writes it
    // back as 1. The three known kinds survive the round trip.
    switch (kind) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    default: return 0;
    }
}

std::uint8_t stored_kind_from_indicates(std::int32_t indicates) noexcept {
    switch (indicates) {
    case 1: return 0;
    case 2: return 2;
    default: return 1;
    }
}

// Link groups

void count_link_group_members(const std::vector<Layer>& layers, std::map<std::uint32_t, std::size_t>& counts) {
    // Adds to the counts already in the map, so the totals cover the whole tree: a layer inside a
    // group can be linked with one outside it. Link group 0 means not linked and gets no entry.
    for (const Layer& layer : layers) {
        if (layer.link_group() != 0) {
            ++counts[layer.link_group()];
        }
        count_link_group_members(layer.children(), counts);
    }
}

void collect_record_link_groups(const std::vector<Layer>& layers, const std::map<std::uint32_t, std::size_t>& counts,
                                std::map<std::uint32_t, std::uint16_t>& numbers, std::vector<std::uint16_t>& out) {
    // The values are small consecutive numbers, not the model's own ids. If the ids met are 40, 7,
    // 9, 40, 9, then 7 has one member and gives 0, 40 becomes 1 and 9 becomes 2, so the result is
    // 1, 0, 2, 1, 2.
    const auto value_of = [&](const Layer& layer) -> std::uint16_t {
        const std::uint32_t group = layer.link_group();
        if (group == 0) {
            return 0;
        }
        const auto count = counts.find(group);
        if (count == counts.end() || count->second <= 1) {
            return 0;
        }
        const auto known = numbers.find(group);
        if (known != numbers.end()) {
            return known->second;
        }
        // Numbers start at 1 because 0 stands for no link. The map gains one entry per new group
        // and loses none, so its size gives the next number. The 65535th group and all after it
        // share 65535, the largest value that fits.
        const std::size_t next = numbers.size() + 1;
        const auto number = static_cast<std::uint16_t>(next > 65534 ? 65535 : next);
        numbers.emplace(group, number);
        return number;
    };
    for (const Layer& layer : layers) {
        // A group takes one record before its children and one after them. A group with two plain
        // layers gives four values: 0, the first child, the second child, the group itself.
        if (layer.kind() == LayerKind::group) {
            out.push_back(0);
            collect_record_link_groups(layer.children(), counts, numbers, out);
        }
        out.push_back(value_of(layer));
    }
}

// Must walk in exactly the order of collect_record_link_groups, or the values land on the wrong
// layers. Nothing here checks the bounds of values, so the caller has to compare its size with the
// number of records first.
void apply_record_link_groups(std::vector<Layer>& layers, std::span<const std::uint16_t> values, std::size_t& next) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            ++next;  // the record that closes the group
            apply_record_link_groups(layer.children(), values, next);
        }
        layer.set_link_group(values[next++]);
    }
}

void clear_lone_link_groups(std::vector<Layer>& layers, const std::map<std::uint32_t, std::size_t>& counts) {
    for (Layer& layer : layers) {
        // The counts cover the whole tree and are not updated while clearing, which changes
        // nothing for the other layers, since only groups with a single member are dissolved.
        const auto count = counts.find(layer.link_group());
        if (layer.link_group() != 0 && (count == counts.end() || count->second <= 1)) {
            layer.set_link_group(0);
        }
        if (!layer.children().empty()) {
            clear_lone_link_groups(layer.children(), counts);
        }
    }
}

// Channel resources

std::vector<std::vector<std::uint8_t>> parse_display_info_records(std::span<const std::uint8_t> payload,
                                                                  bool versioned) {
    std::size_t offset = 0;
    if (versioned) {
        if (payload.size() < 4 || be32_at(payload, 0) != 1) {
            return {};
        }
        offset = 4;
    }
    // The versioned form has a 4-byte version and 13-byte records, the plain form no header and
    // 14-byte records. A body that is not a whole number of records is dropped entirely: 26 bytes
    // hold two versioned records but are no valid plain body.
    const std::size_t record_size = versioned ? kDisplayRecordSize : kDisplayRecordSize + 1;
    const std::span<const std::uint8_t> body = payload.subspan(offset);
    if (body.size() % record_size != 0) {
        return {};
    }
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t at = 0; at < body.size(); at += record_size) {
        records.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(at),
                             body.begin() + static_cast<std::ptrdiff_t>(at + record_size));
    }
    return records;
}

// Each name is a length byte and that many bytes, without padding. A length that runs past the end
// stops the reading, but names found so far stay. A zero length adds an empty name, so the later
// names keep their positions.
void read_pascal_names(std::span<const std::uint8_t> payload, std::vector<std::string>& names) {
    std::size_t at = 0;
    while (at < payload.size()) {
        const std::size_t length = payload[at];
        if (at + 1 + length > payload.size()) {
            return;
        }
        names.emplace_back(reinterpret_cast<const char*>(payload.data() + at + 1), length);
        at += 1 + length;
    }
}

void read_unicode_names(std::span<const std::uint8_t> payload, std::vector<std::string>& names) {
    std::size_t at = 0;
    while (payload.size() - at > 3) {
        // Held in 64 bits so that doubling cannot overflow: in 32 bits a count of 0x80000000 would
        // double to 0 and pass the length test below.
        const std::uint64_t count = be32_at(payload, at);
        at += 4;
        if (payload.size() - at < 2 * count) {
            return;
        }
        std::string name;
        append_utf16_be_as_utf8(payload.subspan(at, static_cast<std::size_t>(2 * count)), name);
        names.push_back(std::move(name));
        at += static_cast<std::size_t>(2 * count);
    }
}

void read_identifiers(std::span<const std::uint8_t> payload, std::vector<std::uint32_t>& identifiers) {
    if (payload.empty() || payload.size() % 4 != 0) {
        return;
    }
    for (std::size_t at = 0; at < payload.size(); at += 4) {
        identifiers.push_back(be32_at(payload, at));
    }
}

// The entry of saved channel j in a list that covers either the saved
// channels alone or every extra channel.
template <typename T>
const T* saved_channel_entry(const std::vector<T>& list, std::size_t j, std::size_t saved, std::size_t extra) {
    // With two saved channels after one extra channel, a list of two is indexed 0 and 1, and a
    // list of three 1 and 2, past the extra channel's entry. A list too short for the channel
    // gives null, which callers take as no entry.
    const std::size_t index = list.size() == saved ? j : j + extra;
    return index < list.size() ? &list[index] : nullptr;
}

std::vector<std::optional<std::uint32_t>> assign_identifiers(const std::vector<std::uint32_t>& identifiers,
                                                             const std::vector<DocumentChannelKind>& kinds,
                                                             std::size_t extra) {
    const std::size_t n = kinds.size();
    std::vector<std::optional<std::uint32_t>> out(n);
    const std::size_t t = identifiers.size();
    // First layout: one identifier per channel, the extra ones included, so [0, 5, 6] with one
    // extra channel gives 5 and 6. The leading 0 tells it from the second layout, whose list can
    // have the same length. Zero or repeated identifiers among the saved channels rule this layout
    // out, and the second is tried.
    if (t == n + extra && (extra == 0 || identifiers[0] == 0)) {
        std::set<std::uint32_t> seen;
        bool usable = true;
        for (std::size_t i = extra; i < t && usable; ++i) {
            usable = identifiers[i] != 0 && seen.insert(identifiers[i]).second;
        }
        if (usable) {
            for (std::size_t j = 0; j < n; ++j) {
                out[j] = identifiers[extra + j];
            }
            return out;
        }
    }
    const std::size_t alphas =
        static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), DocumentChannelKind::alpha));
    // Second layout: a count, then identifiers for the alpha channels alone. With one extra
    // channel and the kinds alpha, spot, alpha, [2, 7, 9] gives 7, none, 9. The count equals both
    // the entries that follow and the number of alphas, so next stays inside the list. If neither
    // layout fits, no channel gets an identifier.
    if (t >= 1 && t - 1 == identifiers[0] && identifiers[0] == alphas) {
        std::size_t next = 1;
        for (std::size_t j = 0; j < n; ++j) {
            if (kinds[j] == DocumentChannelKind::alpha) {
                out[j] = identifiers[next++];
            }
        }
    }
    return out;
}

}  // namespace

std::optional<DocumentPrintSettings> print_settings_from_resolution_resource(std::span<const std::uint8_t> payload) {
    if (payload.size() < 16) {
        return std::nullopt;
    }
    DocumentPrintSettings settings;
    settings.horizontal_resolution = resolution_or_default(fixed_16_16_to_double(be32_at(payload, 0)));
    settings.horizontal_resolution_unit = be16_at(payload, 4);
    settings.width_unit = be16_at(payload, 6);
    settings.vertical_resolution = resolution_or_default(fixed_16_16_to_double(be32_at(payload, 8)));
    settings.vertical_resolution_unit = be16_at(payload, 12);
    settings.height_unit = be16_at(payload, 14);
    return settings;
}

std::vector<std::uint8_t> resolution_resource_payload(const DocumentPrintSettings& settings) {
    BigEndianWriter writer;
    writer.write_u32(resolution_field(settings.horizontal_resolution));
    writer.write_u16(settings.horizontal_resolution_unit);
    writer.write_u16(settings.width_unit);
    writer.write_u32(resolution_field(settings.vertical_resolution));
    writer.write_u16(settings.vertical_resolution_unit);
    writer.write_u16(settings.height_unit);
    return std::move(writer.bytes());
}

std::optional<GridAndGuides> grid_guides_from_resource(std::span<const std::uint8_t> payload) {
    if (payload.size() < 16) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        if (reader.read_u32() != 1) {
            return std::nullopt;
        }
        GridAndGuides result;
        // Reinterpreted as signed, so a stored 0xFFFFFFFF is -1 and takes the default just as 0
        // does.
        const auto horizontal = static_cast<std::int32_t>(reader.read_u32());
        const auto vertical = static_cast<std::int32_t>(reader.read_u32());
        result.grid.horizontal_cycle = horizontal > 0 ? horizontal : kDefaultGridCycle;
        result.grid.vertical_cycle = vertical > 0 ? vertical : kDefaultGridCycle;
        // A guide is a 4-byte position and an orientation byte. In 64 bits the product cannot
        // overflow for any stored count, and testing it before the reserve keeps a bogus count
        // from requesting a huge allocation.
        const std::uint64_t count = reader.read_u32();
        if (reader.remaining() < 5 * count) {
            return std::nullopt;
        }
        result.guides.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            DocumentGuide guide;
            guide.position = static_cast<std::int32_t>(reader.read_u32());
            guide.orientation = reader.read_u8() == 1 ? GuideOrientation::horizontal : GuideOrientation::vertical;
            result.guides.push_back(guide);
        }
        return result;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> grid_guides_resource_payload(const DocumentGridSettings& grid,
                                                       std::span<const DocumentGuide> guides) {
    BigEndianWriter writer;
    writer.write_u32(1);
    writer.write_u32(static_cast<std::uint32_t>(grid.horizontal_cycle > 0 ? grid.horizontal_cycle : kDefaultGridCycle));
    writer.write_u32(static_cast<std::uint32_t>(grid.vertical_cycle > 0 ? grid.vertical_cycle : kDefaultGridCycle));
    writer.write_u32(checked_u32(guides.size(), "guide count"));
    for (const DocumentGuide& guide : guides) {
        writer.write_u32(static_cast<std::uint32_t>(guide.position));
        writer.write_u8(guide.orientation == GuideOrientation::horizontal ? 1 : 0);
    }
    return std::move(writer.bytes());
}

std::vector<std::uint16_t> layer_link_groups_in_record_order(const std::vector<Layer>& layers) {
    std::map<std::uint32_t, std::size_t> counts;
    // Counting needs a full pass of its own: at the first member of a link group it is not yet
    // known whether a second one follows.
    count_link_group_members(layers, counts);
    std::map<std::uint32_t, std::uint16_t> numbers;
    std::vector<std::uint16_t> values;
    collect_record_link_groups(layers, counts, numbers, values);
    return values;
}

void apply_layer_link_resource(std::vector<Layer>& layers, std::span<const std::uint8_t> payload) {
    if (payload.size() % 2 != 0) {
        return;
    }
    std::vector<std::uint16_t> values(payload.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = be16_at(payload, 2 * i);
    }
    // Only the number of values matters here, as it is the number apply_record_link_groups will
    // consume. No layer is changed before this test has passed.
    if (values.size() != layer_link_groups_in_record_order(layers).size()) {
        return;
    }
    std::size_t next = 0;
    apply_record_link_groups(layers, values, next);
    std::map<std::uint32_t, std::size_t> counts;
    count_link_group_members(layers, counts);
    clear_lone_link_groups(layers, counts);
}

std::uint16_t composite_color_channel_count(std::uint16_t color_mode) noexcept {
    if (is_cmyk_color_mode(color_mode)) {
        return 4;
    }
    return is_grayscale_color_mode(color_mode) ? 1 : 3;
}

ParsedCompositeChannelResources parse_composite_channel_resources(std::span<const std::uint8_t> section) {
    ParsedCompositeChannelResources parsed;
    std::optional<std::vector<ImageResource>> resources;
    try {
        resources = read_image_resources(section);
    } catch (const std::runtime_error&) {
        return parsed;
    }
    if (!resources) {
        return parsed;
    }
    const ImageResource* versioned = nullptr;
    const ImageResource* plain = nullptr;
    for (const ImageResource& resource : *resources) {
        switch (resource.id) {
        case 1006:
            // A repeated resource is read only while the list is still empty, so the first one
            // that yields an entry wins.
            if (parsed.names.empty()) {
                read_pascal_names(resource.payload, parsed.names);
            }
            break;
        case 1045:
            if (parsed.unicode_names.empty()) {
                read_unicode_names(resource.payload, parsed.unicode_names);
            }
            break;
        case 1053:
            if (parsed.identifiers.empty()) {
                read_identifiers(resource.payload, parsed.identifiers);
            }
            break;
        case 1077:
            // The first resource of this id is kept even if its records later prove malformed. The
            // pointer stays valid after the loop because resources is not modified.
            if (versioned == nullptr) {
                versioned = &resource;
            }
            break;
        case 1007:
            if (plain == nullptr) {
                plain = &resource;
            }
            break;
        default:
            break;
        }
    }
    if (versioned != nullptr) {
        parsed.display_infos = parse_display_info_records(versioned->payload, true);
    }
    // The plain records are a fallback for versioned ones that are missing, malformed or empty.
    // Their first 13 bytes are read with the same layout.
    if (parsed.display_infos.empty() && plain != nullptr) {
        parsed.display_infos = parse_display_info_records(plain->payload, false);
    }
    return parsed;
}

DocumentChannelDisplayInfo display_info_from_photoshop_record(std::span<const std::uint8_t> record) {
    DocumentChannelDisplayInfo info;
    // These defaults are the whole result for a short record. In a full record with a colour space
    // other than 0 only the red remains, while opacity and kind are still read.
    info.color = {255, 0, 0};
    info.opacity = 0.5f;
    info.indicates = 0;
    if (record.size() < kDisplayRecordSize) {
        return info;
    }
    if (be16_at(record, 0) == 0) {
        // Adding 128 rounds to the nearest 8-bit value: 65535 gives 255 and 32768 gives 128. A
        // component written as c × 257 comes back as c.
        info.color = {static_cast<std::uint8_t>((be16_at(record, 2) + 128u) / 257u),
                      static_cast<std::uint8_t>((be16_at(record, 4) + 128u) / 257u),
                      static_cast<std::uint8_t>((be16_at(record, 6) + 128u) / 257u)};
    }
    info.opacity = std::min(static_cast<float>(be16_at(record, 10)) / 100.0f, 1.0f);
    info.indicates = indicates_from_stored_kind(record[12]);
    return info;
}

void add_saved_composite_channels(Document& document, const std::vector<std::vector<std::uint8_t>>& planes,
                                  std::uint16_t first_saved_index, const Header& header,
                                  const ParsedCompositeChannelResources& parsed) {
    const std::uint16_t color = composite_color_channel_count(header.color_mode);
    // Guards the subtractions below: extra and the expected number of planes must not be negative.
    if (first_saved_index < color || header.channels < first_saved_index) {
        throw std::runtime_error("Invalid PSD saved channel layout");
    }
    if (planes.size() != static_cast<std::size_t>(header.channels - first_saved_index)) {
        throw std::runtime_error("PSD saved channel count does not match the composite data");
    }
    // Channels between the colour channels and the first saved one. In an RGB image with six
    // channels and a first saved index of 4, extra is 1 and two planes are expected.
    const std::size_t extra = first_saved_index - color;
    const std::size_t n = planes.size();

    // The kinds must be settled before assign_identifiers runs, as one identifier layout lists
    // alpha channels only. A channel without a full display record counts as alpha.
    std::vector<DocumentChannelKind> kinds(n, DocumentChannelKind::alpha);
    for (std::size_t j = 0; j < n; ++j) {
        const std::vector<std::uint8_t>* display = saved_channel_entry(parsed.display_infos, j, n, extra);
        if (display != nullptr && display->size() >= kDisplayRecordSize && (*display)[12] == 2) {
            kinds[j] = DocumentChannelKind::spot;
        }
    }
    const std::vector<std::optional<std::uint32_t>> identifiers = assign_identifiers(parsed.identifiers, kinds, extra);

    const std::size_t canvas = static_cast<std::size_t>(document.width()) * static_cast<std::size_t>(document.height());
    for (std::size_t j = 0; j < n; ++j) {
        if (planes[j].size() != canvas) {
            throw std::runtime_error("PSD saved channel dimensions do not match the document");
        }
        const std::string* unicode = saved_channel_entry(parsed.unicode_names, j, n, extra);
        const std::string* pascal = saved_channel_entry(parsed.names, j, n, extra);
        std::string name;
        // An empty name counts as missing and falls through to the next source. The generated
        // number is the position among all saved channels, spots included, so an unnamed channel
        // after two named ones is Alpha 3.
        if (unicode != nullptr && !unicode->empty()) {
            name = *unicode;
        } else if (pascal != nullptr && !pascal->empty()) {
            name = *pascal;
        } else {
            name = "Alpha " + std::to_string(j + 1);
        }
        const std::vector<std::uint8_t>* display = saved_channel_entry(parsed.display_infos, j, n, extra);
        DocumentChannelDisplayInfo info;
        info.color = {255, 0, 0};
        info.opacity = 0.5f;
        info.indicates = 0;
        if (display != nullptr) {
            info = display_info_from_photoshop_record(*display);
        }
        PixelBuffer pixels(document.width(), document.height(), PixelFormat::gray8());
        // An empty buffer may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (canvas > 0) {
            std::memcpy(pixels.data().data(), planes[j].data(), canvas);
        }
        DocumentChannel channel(detail::allocate_document_channel_id(document), std::move(name), kinds[j],
                                std::move(pixels));
        detail::set_channel_psd_fields(channel, identifiers[j], info, display);
        detail::add_document_channel(document, std::move(channel));
    }
}

void keep_native_saved_channels(Document& document, std::size_t first_channel,
                                const std::vector<std::vector<std::uint8_t>>& planes, std::uint16_t depth) {
    const bool f32 = depth == 32;
    const PixelFormat format = with_bit_depth(PixelFormat::gray8(), f32 ? BitDepth::f32 : BitDepth::u16);
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const std::size_t index = first_channel + i;
        // Planes and channels are paired in order, so first_channel has to be the index of the
        // document channel that belongs to the first plane.
        if (index >= document.channels().size()) {
            return;
        }
        PixelBuffer pixels(document.width(), document.height(), format);
        store_native_plane(pixels, 0, planes[i], f32 ? 32 : 16);
        detail::set_channel_pixels(document.channels()[index], std::move(pixels));
    }
}

std::vector<std::uint8_t> display_info_resource(std::span<const CompositeChannelInfo> channels, bool versioned) {
    BigEndianWriter writer;
    if (versioned) {
        writer.write_u32(1);
    }
    for (const CompositeChannelInfo& channel : channels) {
        const std::span<const std::uint8_t> raw = channel.raw_photoshop_display_info;
        // A 14-byte raw record fits the plain resource as it is. Otherwise the first 13 bytes
        // serve both forms, and the plain one gets a zero byte after them.
        if (!versioned && raw.size() == kDisplayRecordSize + 1) {
            writer.write_bytes(raw);
            continue;
        }
        if (raw.size() >= kDisplayRecordSize) {
            writer.write_bytes(raw.first(kDisplayRecordSize));
        } else {
            // Builds the 13 bytes in order: colour space 0, three components, a zero fourth one,
            // the opacity in percent and the kind. Multiplying by 257 spreads 0..255 over the full
            // 16-bit range, 255 giving 65535.
            const DocumentChannelDisplayInfo& info = channel.display_info;
            writer.write_u16(0);
            writer.write_u16(static_cast<std::uint16_t>(info.color.r * 257));
            writer.write_u16(static_cast<std::uint16_t>(info.color.g * 257));
            writer.write_u16(static_cast<std::uint16_t>(info.color.b * 257));
            writer.write_u16(0);
            // Written so that NaN lands on 0.
            const float opacity = info.opacity > 0.0f ? (info.opacity < 1.0f ? info.opacity : 1.0f) : 0.0f;
            writer.write_u16(static_cast<std::uint16_t>(std::lround(opacity * 100.0f)));
            writer.write_u8(stored_kind_from_indicates(info.indicates));
        }
        if (!versioned) {
            writer.write_u8(0);
        }
    }
    return std::move(writer.bytes());
}

std::vector<std::uint8_t> alpha_channel_names_resource(std::span<const CompositeChannelInfo> channels) {
    std::vector<std::uint8_t> out;
    for (const CompositeChannelInfo& channel : channels) {
        const std::vector<std::uint16_t> units = utf8_to_utf16(channel.name);
        std::string bytes;
        for (std::size_t i = 0; i < units.size(); ++i) {
            const std::uint16_t unit = units[i];
            // A high surrogate directly followed by a low one is a single character and gives one
            // question mark; an unpaired surrogate gives one too.
            const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                              units[i + 1] <= 0xDFFF;
            if (pair) {
                ++i;
            }
            bytes.push_back(!pair && unit < 128 ? static_cast<char>(unit) : '?');
        }
        // The length has to fit in one byte. The cut cannot split a character, as each is a single
        // byte by now.
        if (bytes.size() > 255) {
            bytes.resize(255);
        }
        out.push_back(static_cast<std::uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<std::uint8_t> unicode_alpha_channel_names_resource(std::span<const CompositeChannelInfo> channels) {
    BigEndianWriter writer;
    for (const CompositeChannelInfo& channel : channels) {
        const std::vector<std::uint16_t> units = utf8_to_utf16(channel.name);
        // The count includes the terminator: Ab is written as 3, then A, b and 0, ten bytes in
        // all.
        writer.write_u32(checked_u32(units.size() + 1, "Unicode alpha channel name length"));
        for (const std::uint16_t unit : units) {
            writer.write_u16(unit);
        }
        writer.write_u16(0);
    }
    return std::move(writer.bytes());
}

std::vector<std::uint8_t> alpha_channel_identifiers_resource(std::span<const CompositeChannelInfo> channels) {
    // Collected before anything is written, so that a generated number cannot collide with the
    // identifier of a later channel. 0 is reserved for the merged transparency. The 64-bit values
    // let the search below step past the 32-bit limit and be caught there instead of wrapping.
    std::set<std::uint64_t> used = {0};
    for (const CompositeChannelInfo& channel : channels) {
        if (!channel.is_merged_transparency && channel.photoshop_identifier && *channel.photoshop_identifier != 0) {
            used.insert(*channel.photoshop_identifier);
        }
    }
    std::set<std::uint32_t> written;
    std::uint64_t cursor = 1;
    BigEndianWriter writer;
    for (const CompositeChannelInfo& channel : channels) {
        if (channel.is_merged_transparency) {
            writer.write_u32(0);
            continue;
        }
        // The insert fails for an identifier that an earlier channel has already written, and the
        // repeat gets a new number below. For 5, none, 5, 1 the result is 5, 2, 3, 1.
        if (channel.photoshop_identifier && *channel.photoshop_identifier != 0 &&
            written.insert(*channel.photoshop_identifier).second) {
            writer.write_u32(*channel.photoshop_identifier);
            continue;
        }
        std::uint64_t candidate = cursor;
        // `used` is ordered, so walk it from the cursor instead of probing one by one.
        for (auto it = used.lower_bound(candidate); it != used.end() && *it == candidate; ++it) {
            ++candidate;
        }
        if (candidate > 0xFFFFFFFFull) {
            throw std::runtime_error("PSD alpha channel identifiers are exhausted");
        }
        used.insert(candidate);
        writer.write_u32(static_cast<std::uint32_t>(candidate));
        // Everything below the cursor is in use by now, so the next search can start here.
        cursor = candidate + 1;
    }
    return std::move(writer.bytes());
}

}  // namespace velmor::psd

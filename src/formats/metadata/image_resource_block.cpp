/*
 * Reads Photoshop image resource blocks into records, writes them back, and tells what a resource
 * id is called and how private it is. parse_irb moves one offset through the bytes and checks each
 * length against what is left before it copies, so a damaged block still yields the records ahead
 * of the damage. write_irb leaves the encoding to the PSD writer. Names and privacy come from one
 * static table.
 */
#include "formats/metadata/image_resource_block.h"

#include "formats/psd/image_resources.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmor::metadata {

namespace {

constexpr std::size_t kMaxResources = 4096;

// Packs four characters in the order load_u32 reads them, so the results compare directly: "8BIM"
// gives 0x3842494D. The key must hold at least four characters. The casts keep a negative char
// from spreading its sign over the higher bits.
constexpr std::uint32_t signature_of(std::string_view key) noexcept {
    return (std::uint32_t{static_cast<std::uint8_t>(key[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(key[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(key[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(key[3])};
}

constexpr std::array<std::uint32_t, 6> kSignatures{signature_of("8BIM"), signature_of("8B64"), signature_of("AgHg"),
                                                   signature_of("DCSR"), signature_of("PHUT"), signature_of("MeSa")};

std::uint32_t load_u32(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// A row without a third value keeps privacy none, so a row names a category just where it has one.
struct ResourceName {
    std::uint16_t id;
    std::string_view name;
    MetadataPrivacy privacy = MetadataPrivacy::none;
};

constexpr ResourceName kNames[] = {
    {1000, "Channels, rows, columns, depth, mode (obsolete)"},
    {1001, "Macintosh print manager info", MetadataPrivacy::machineInfo},
    {1003, "Indexed color table (obsolete)"},
    {1005, "Resolution"},
    {1006, "Alpha channel names"},
    {1007, "Display info (obsolete)"},
    {1008, "Caption"},
    {1009, "Border information"},
    {1010, "Background color"},
    {1011, "Print flags"},
    {1012, "Grayscale halftoning"},
    {1013, "Color halftoning"},
    {1014, "Duotone halftoning"},
    {1015, "Grayscale transfer function"},
    {1016, "Color transfer functions"},
    {1017, "Duotone transfer functions"},
    {1018, "Duotone image information"},
    {1019, "Effective black and white values"},
    {1021, "EPS options"},
    {1022, "Quick Mask information"},
    {1024, "Target layer"},
    {1025, "Working path"},
    {1026, "Layer group information"},
    {1028, "IPTC-NAA record"},
    {1029, "Raw image mode"},
    {1030, "JPEG quality"},
    {1032, "Grid and guides"},
    {1033, "Thumbnail (Photoshop 4)", MetadataPrivacy::hiddenImage},
    {1034, "Copyright flag"},
    {1035, "Copyright URL"},
    {1036, "Thumbnail", MetadataPrivacy::hiddenImage},
    {1037, "Global light angle"},
    {1039, "ICC profile"},
    {1040, "Watermark"},
    {1041, "ICC untagged profile"},
    {1042, "Effects visible"},
    {1043, "Spot halftone"},
    {1044, "Document ID seed"},
    {1045, "Unicode alpha channel names"},
    {1046, "Indexed color table count"},
    {1047, "Transparency index"},
    {1049, "Global light altitude"},
    {1050, "Slices"},
    {1051, "Workflow URL", MetadataPrivacy::machineInfo},
    {1052, "Jump to XPEP"},
    {1053, "Alpha channel identifiers"},
    {1054, "URL list"},
    {1057, "Version info (writer and reader application)", MetadataPrivacy::machineInfo},
    {1058, "EXIF data"},
    {1059, "EXIF data 3"},
    {1060, "XMP metadata"},
    {1061, "Caption digest"},
    {1062, "Print scale"},
    {1064, "Pixel aspect ratio"},
    {1065, "Layer comps"},
    {1066, "Alternate duotone colors"},
    {1067, "Alternate spot colors"},
    {1069, "Layer selection IDs"},
    {1070, "HDR toning information"},
    {1071, "Print information"},
    {1072, "Layer group(s) enabled ID"},
    {1073, "Color samplers"},
    {1074, "Measurement scale"},
    {1075, "Timeline information"},
    {1076, "Sheet disclosure"},
    {1077, "Display info"},
    {1078, "Onion skins"},
    {1080, "Count information"},
    {1082, "Print information"},
    {1083, "Print style"},
    {1084, "Macintosh NSPrintInfo", MetadataPrivacy::machineInfo},
    {1085, "Windows DEVMODE (printer settings)", MetadataPrivacy::machineInfo},
    {1086, "Auto save file path", MetadataPrivacy::machineInfo},
    {1087, "Auto save format"},
    {1088, "Path selection state"},
    {2999, "Clipping path name"},
    {3000, "Origin path info"},
    {7000, "ImageReady variables"},
    {7001, "ImageReady data sets"},
    {7002, "ImageReady default selected state"},
    {7003, "ImageReady 7 rollover expanded state"},
    {7004, "ImageReady rollover expanded state"},
    {7005, "ImageReady save layer settings"},
    {7006, "ImageReady version"},
    {8000, "Lightroom workflow", MetadataPrivacy::editHistory},
    {10000, "Print flags information"},
};

// Returns a pointer into the static table, or null for an id without a row. The scan is linear and
// doesn't depend on the rows being sorted.
const ResourceName* find_name(std::uint16_t id) noexcept {
    const auto it = std::find_if(std::begin(kNames), std::end(kNames), [id](const ResourceName& r) { return r.id == id; });
    return it == std::end(kNames) ? nullptr : &*it;
}

}  // namespace

std::vector<IrbResource> parse_irb(std::span<const std::uint8_t> bytes) {
    std::vector<IrbResource> resources;
    std::size_t at = 0;
    // Twelve bytes are the smallest record: signature 4, id 2, an empty name's 2 and size 4. The
    // subtraction can't wrap because the offset is clamped to the block's size below.
    while (bytes.size() - at >= 12 && resources.size() < kMaxResources) {
        const std::uint8_t* p = bytes.data() + at;
        const std::uint32_t signature = load_u32(p);
        if (std::find(kSignatures.begin(), kSignatures.end(), signature) == kSignatures.end()) {
            break;
        }
        const std::uint16_t id = static_cast<std::uint16_t>((p[4] << 8) | p[5]);
        const std::size_t name_length = p[6];
        // The length byte and the name together, rounded up to even: length 0 takes 2 bytes, 3
        // takes 4 and 4 takes 6.
        const std::size_t name_field = 2 * (name_length / 2) + 2;
        const std::size_t remaining = bytes.size() - at - 6;
        // Must pass before the size is read, as the name field may reach past the end. It also
        // puts data_at within the block, which the subtraction in the next check relies on.
        if (name_field + 4 > remaining) {
            break;
        }
        const std::uint32_t size = load_u32(p + 6 + name_field);
        // With an empty name and 3 data bytes at offset 0, the data starts at 12 and the next
        // record at 16, after one pad byte.
        const std::size_t data_at = at + 6 + name_field + 4;
        // Compared with the bytes left rather than by adding, so a size near 2^32 can't overflow
        // where std::size_t has 32 bits.
        if (size > bytes.size() - data_at) {
            break;
        }
        IrbResource resource;
        resource.signature = signature;
        resource.id = id;
        resource.name.assign(reinterpret_cast<const char*>(p + 7), name_length);
        resource.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data_at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(data_at + size));
        resources.push_back(std::move(resource));
        // The pad byte after odd data may be missing at the very end.
        at = std::min(bytes.size(), data_at + size + (size % 2));
    }
    return resources;
}

std::vector<std::uint8_t> write_irb(std::span<const IrbResource> resources) {
    std::vector<psd::ImageResource> records;
    records.reserve(resources.size());
    for (const IrbResource& resource : resources) {
        const std::uint32_t s = resource.signature;
        // Splits the signature into characters, high byte first, the reverse of load_u32:
        // 0x3842494D becomes 8, B, I, M.
        records.push_back(psd::ImageResource{{static_cast<char>(s >> 24), static_cast<char>(s >> 16),
                                              static_cast<char>(s >> 8), static_cast<char>(s)},
                                             resource.id,
                                             resource.name,
                                             resource.data});
    }
    return psd::write_image_resources(records);
}

// The table is asked before the ranges. 2999 has its own row, while 2998 falls through to
// "Resource 2998".
std::string psd_resource_name(std::uint16_t id) {
    if (const ResourceName* row = find_name(id)) {
        return std::string(row->name);
    }
    if (id >= 2000 && id <= 2997) {
        return "Path information";
    }
    if (id >= 4000 && id <= 4999) {
        return "Plug-in resource";
    }
    return "Resource " + std::to_string(id);
}

// Ids without a row count as none, and that includes the path and plug-in ranges that
// psd_resource_name knows.
MetadataPrivacy psd_resource_privacy(std::uint16_t id) noexcept {
    const ResourceName* row = find_name(id);
    return row != nullptr ? row->privacy : MetadataPrivacy::none;
}

std::vector<std::uint8_t> psd_thumbnail_jpeg(std::span<const std::uint8_t> data) {
    // The length test comes first because the others read bytes 0 to 3, 28 and 29; 30 bytes are
    // the header and the two marker bytes.
    if (data.size() < 30 || load_u32(data.data()) != 1 || data[28] != 0xFF || data[29] != 0xD8) {
        return {};
    }
    return {data.begin() + 28, data.end()};
}

}  // namespace velmor::metadata

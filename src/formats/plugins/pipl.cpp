/*
 * Finds PiPL resources in a PE image and turns their property lists into a PiplInfo; it can also
 * build such a list. The file reader loads the head and the section that holds the resource table
 * into one buffer laid out by file offset, then hands it to the byte reader. That one maps the
 * table's address through the sections, lets the walker collect blobs, and parses them in turn.
 * Damaged input yields fewer properties or a result with found unset.
 */
#include "formats/plugins/pipl.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include "formats/little_endian_stream.h"

namespace velmor::pipl {
namespace {

constexpr std::size_t kHeadSize = 4096;
constexpr std::uint32_t kMaxResourceSection = 64U * 1024U * 1024U;
constexpr std::uint32_t kMaxSections = 96;
constexpr std::uint32_t kMaxDirectoryEntries = 4096;
constexpr std::uint32_t kMaxProperties = 4096;
// A real tree has a handful of entries; directories that point back into the
// tree would otherwise be walked again and again.
constexpr std::uint32_t kMaxWalkedEntries = 65536;
constexpr std::uint32_t kVendor8BIM = 0x3842494D;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kPe32Magic = 0x10B;

constexpr std::uint32_t kKeyKind = 0x6B696E64;
constexpr std::uint32_t kKeyName = 0x6E616D65;
constexpr std::uint32_t kKeyCategory = 0x63617467;
constexpr std::uint32_t kKeyEntryX86 = 0x77783836;
constexpr std::uint32_t kKeyEntryX64 = 0x38363634;
constexpr std::uint32_t kKeyVersion = 0x76657273;
constexpr std::uint32_t kKeyMode = 0x6D6F6465;
constexpr std::uint32_t kKeyFilterCases = 0x66696369;

using Bytes = std::span<const std::uint8_t>;

// Subtracts instead of adding, because offset + count could wrap round for huge values. With 12
// bytes, offset 10 and count 4, the test is 4 <= 2 and fails; an offset past the end fails before
// the subtraction.
bool fits(Bytes bytes, std::uint64_t offset, std::uint64_t count) {
    return offset <= bytes.size() && count <= bytes.size() - offset;
}

// Values that lie beyond the bytes read as 0.
std::uint16_t u16_at(Bytes bytes, std::uint64_t offset) {
    if (!fits(bytes, offset, 2)) {
        return 0;
    }
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t u32_at(Bytes bytes, std::uint64_t offset) {
    if (!fits(bytes, offset, 4)) {
        return 0;
    }
    return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t virtual_size = 0;
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0;

    [[nodiscard]] bool holds(std::uint32_t address) const {
        // Sizes on disk and in memory may differ, so the larger one counts: address 0x1000 with
        // sizes 0x200 and 0x400 covers 0x1000 to 0x13FF. The sum is 64-bit so that it cannot wrap.
        const std::uint64_t extent = std::max(virtual_size, raw_size);
        return virtual_address <= address && address < std::uint64_t{virtual_address} + extent;
    }
};

struct RvaOffset {
    std::uint64_t offset = 0;
    bool found = false;
};

// Takes the first section that holds the address: 0x3010 in a section at 0x3000 with raw offset
// 0x800 gives 0x810. The result may lie past the buffer, so callers compare it with the buffer
// size.
RvaOffset rva_to_offset(const std::vector<Section>& sections, std::uint32_t address) {
    for (const Section& section : sections) {
        if (section.holds(address)) {
            const std::uint32_t offset = address - section.virtual_address + section.raw_offset;
            return {offset, true};
        }
    }
    return {};
}

// What a head says about its sections and resource table; `valid` is false
// when the head cannot hold a PiPL.
struct PeLayout {
    bool valid = false;
    std::uint64_t section_table = 0;
    std::uint32_t section_count = 0;
    std::uint32_t resource_address = 0;
};

// Checks the MZ mark and the sizes only; the PE signature is left to read_pipl_from_pe_bytes. A
// valid layout guarantees that the 24 bytes at pe lie within bytes, which that function relies on
// when it indexes them.
PeLayout pe_layout(Bytes bytes) {
    PeLayout layout;
    if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') {
        return layout;
    }
    const std::uint64_t pe = u32_at(bytes, 60);
    if (!fits(bytes, pe, 24)) {
        return layout;
    }
    layout.section_count = u16_at(bytes, pe + 6);
    const std::uint16_t optional_size = u16_at(bytes, pe + 20);
    const std::uint16_t magic = fits(bytes, pe + 24, 2) ? u16_at(bytes, pe + 24) : kPe32Magic;
    // The optional header's fixed part is 112 bytes in PE32+ and 96 in PE32. Directory entries
    // take 8 bytes each and the resource table is the third, hence the 16 added next.
    const std::uint64_t directories = pe + 24 + (magic == kPe32PlusMagic ? 112 : 96);
    const std::uint64_t resource_field = directories + 16;
    if (!fits(bytes, resource_field, 4)) {
        return layout;
    }
    layout.resource_address = u32_at(bytes, resource_field);
    layout.section_table = pe + 24 + optional_size;
    layout.valid = layout.resource_address != 0;
    return layout;
}

std::vector<Section> read_sections(Bytes bytes, const PeLayout& layout) {
    std::vector<Section> sections;
    const std::uint32_t count = std::min(layout.section_count, kMaxSections);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint64_t header = layout.section_table + std::uint64_t{index} * 40;
        if (!fits(bytes, header, 40)) {
            break;
        }
        // The values follow the order of Section's fields, not that of the header, which stores
        // each size before its address or offset.
        sections.push_back({u32_at(bytes, header + 12), u32_at(bytes, header + 8), u32_at(bytes, header + 20),
                            u32_at(bytes, header + 16)});
    }
    return sections;
}

std::string latin1_to_utf8(Bytes text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const std::uint8_t byte : text) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::string pascal_string_utf8(Bytes data) {
    if (data.empty()) {
        return {};
    }
    const std::size_t length = std::min<std::size_t>(data[0], data.size() - 1);
    return latin1_to_utf8(data.subspan(1, length));
}

std::string c_text(Bytes data) {
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

std::uint32_t number_value(Bytes data) { return data.size() < 4 ? 0 : u32_at(data, 0); }

// Collects the PiPL data blobs of one resource tree. Set bytes, sections and directory_offset
// before calling walk; offsets inside the tree count from directory_offset, while data entries
// hold image addresses. The blobs are views into bytes, so the buffer must outlive them.
struct ResourceWalker {
    Bytes bytes;
    std::uint64_t directory_offset = 0;
    std::vector<Section> sections;
    std::vector<Bytes> blobs;
    std::set<std::uint64_t> walked_directories;
    std::set<std::uint64_t> blob_offsets;
    std::uint32_t walked_entries = 0;

    [[nodiscard]] bool names_pipl(std::uint32_t name_offset) const {
        const std::uint64_t name = directory_offset + name_offset;
        if (u16_at(bytes, name) != 4) {
            return false;
        }
        constexpr char kPipl[] = "PIPL";
        for (int index = 0; index < 4; ++index) {
            std::uint16_t unit = u16_at(bytes, name + 2 + 2 * static_cast<std::uint64_t>(index));
            if (unit >= 'a' && unit <= 'z') {
                unit = static_cast<std::uint16_t>(unit - 'a' + 'A');
            }
            if (unit != static_cast<std::uint16_t>(kPipl[index])) {
                return false;
            }
        }
        return true;
    }

    void add_data_entry(std::uint32_t entry_offset) {
        const std::uint64_t entry = directory_offset + entry_offset;
        const RvaOffset mapped = rva_to_offset(sections, u32_at(bytes, entry));
        const std::uint32_t size = u32_at(bytes, entry + 4);
        // Two entries may point to the same data; the insert then fails and the blob is kept only
        // once. It is tested last so that unusable offsets are not recorded.
        if (!mapped.found || mapped.offset >= bytes.size() || !blob_offsets.insert(mapped.offset).second) {
            return;
        }
        const std::uint64_t length = std::min<std::uint64_t>(size, bytes.size() - mapped.offset);
        blobs.push_back(bytes.subspan(mapped.offset, length));
    }

    void walk(std::uint32_t offset, int depth) {
        // The usual tree has type, name and language levels at depths 0 to 2. The depth limit
        // bounds the recursion and the set breaks loops, so a directory is walked at most once per
        // walker.
        if (depth > 3 || !walked_directories.insert(offset).second) {
            return;
        }
        const std::uint64_t directory = directory_offset + offset;
        const std::uint32_t total = std::uint32_t{u16_at(bytes, directory + 12)} + u16_at(bytes, directory + 14);
        const std::uint32_t count = std::min(total, kMaxDirectoryEntries);
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::uint64_t entry = directory + 16 + std::uint64_t{index} * 8;
            if (!fits(bytes, entry, 8) || walked_entries >= kMaxWalkedEntries) {
                return;
            }
            ++walked_entries;
            const std::uint32_t first = u32_at(bytes, entry);
            const std::uint32_t second = u32_at(bytes, entry + 4);
            // Only the top level holds types, so the name filter applies there alone. The high bit
            // marks a named entry, and the other 31 bits are the name's offset.
            if (depth == 0 && ((first & 0x80000000U) == 0 || !names_pipl(first & 0x7FFFFFFFU))) {
                continue;
            }
            if ((second & 0x80000000U) != 0) {
                walk(second & 0x7FFFFFFFU, depth + 1);
            } else {
                add_data_entry(second);
            }
        }
    }
};

}  // namespace

FilterCaseInfo PiplInfo::case_info_for(int filter_case) const {
    if (filter_case < 1 || filter_case > 7) {
        return {};
    }
    if (has_filter_case_info) {
        return filter_case_info[static_cast<std::size_t>(filter_case - 1)];
    }
    // Without a table from the PiPL, cases 1 and 2 get an entry with 1 in its first two fields,
    // and 3 to 7 a default one. supports_filter_case draws the same line at 2, so change both
    // together.
    return filter_case <= 2 ? FilterCaseInfo{1, 1, 0, 0} : FilterCaseInfo{};
}

bool PiplInfo::supports_filter_case(int filter_case) const {
    if (filter_case < 1 || filter_case > 7) {
        return false;
    }
    if (has_filter_case_info) {
        return filter_case_info[static_cast<std::size_t>(filter_case - 1)].input_handling != 0;
    }
    return filter_case <= 2;
}

// Reads a 10-byte header with the count in its last four bytes, then properties made of a 16-byte
// header plus data. A property that runs past the blob ends the loop, and those read before it are
// kept.
PiplInfo parse_pipl_blob(std::span<const std::uint8_t> blob) {
    PiplInfo info;
    if (blob.size() < 10) {
        return info;
    }
    const std::uint32_t count = u32_at(blob, 6);
    if (count < 1 || count > kMaxProperties) {
        return info;
    }
    std::uint64_t offset = 10;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!fits(blob, offset, 16)) {
            break;
        }
        const std::uint32_t length = u32_at(blob, offset + 12);
        if (length > blob.size() - offset - 16) {
            break;
        }
        // One complete property is enough, even one with another vendor or an unknown key.
        info.found = true;
        const Bytes data = blob.subspan(offset + 16, length);
        if (u32_at(blob, offset) == kVendor8BIM) {
            switch (u32_at(blob, offset + 4)) {
            case kKeyKind: info.kind = number_value(data); break;
            case kKeyName: info.name = pascal_string_utf8(data); break;
            case kKeyCategory: info.category = pascal_string_utf8(data); break;
            case kKeyEntryX86: info.entry_point_x86 = c_text(data); break;
            case kKeyEntryX64: info.entry_point_x64 = c_text(data); break;
            case kKeyVersion: info.version = number_value(data); break;
            case kKeyMode: info.mode = number_value(data); break;
            case kKeyFilterCases:
                if (data.size() >= 28) {
                    info.has_filter_case_info = true;
                    for (std::size_t item = 0; item < 7; ++item) {
                        info.filter_case_info[item] = {data[item * 4], data[item * 4 + 1], data[item * 4 + 2],
                                                       data[item * 4 + 3]};
                    }
                }
                break;
            default: break;
            }
        }
        // Data is padded to a multiple of four, but length leaves the padding out: a length of 5
        // advances by 16 + 8 = 24.
        offset += 16 + ((std::uint64_t{length} + 3) & ~std::uint64_t{3});
    }
    return info;
}

PiplInfo read_pipl_from_pe_bytes(std::span<const std::uint8_t> bytes) {
    const PeLayout layout = pe_layout(bytes);
    if (!layout.valid) {
        return {};
    }
    const std::uint64_t pe = u32_at(bytes, 60);
    if (bytes[pe] != 'P' || bytes[pe + 1] != 'E' || bytes[pe + 2] != 0 || bytes[pe + 3] != 0) {
        return {};
    }
    ResourceWalker walker;
    walker.bytes = bytes;
    walker.sections = read_sections(bytes, layout);
    const RvaOffset root = rva_to_offset(walker.sections, layout.resource_address);
    if (!root.found || root.offset >= bytes.size()) {
        return {};
    }
    walker.directory_offset = root.offset;
    walker.walk(0, 0);
    PiplInfo first_found;
    for (const Bytes blob : walker.blobs) {
        PiplInfo info = parse_pipl_blob(blob);
        if (!info.found) {
            continue;
        }
        // A file can carry several PiPLs. The first of the filter kind wins at once; otherwise the
        // first that parsed is returned, or an empty result.
        if (info.kind == kFilterModuleKind) {
            return info;
        }
        if (!first_found.found) {
            first_found = std::move(info);
        }
    }
    return first_found;
}

PiplInfo read_pipl_from_pe_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return {};
    }
    std::vector<std::uint8_t> head(kHeadSize);
    stream.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
    const PeLayout layout = pe_layout(head);
    if (!layout.valid || layout.section_count == 0) {
        return {};
    }
    const std::vector<Section> sections = read_sections(head, layout);
    const auto holder = std::find_if(sections.begin(), sections.end(),
                                     [&](const Section& section) { return section.holds(layout.resource_address); });
    if (holder == sections.end() || holder->raw_size == 0 || holder->raw_size > kMaxResourceSection) {
        return {};
    }
    // A raw offset beyond the file's end would only make a buffer of zeros.
    std::error_code error;
    const std::uintmax_t file_size = std::filesystem::file_size(path, error);
    if (error || holder->raw_offset >= file_size) {
        return {};
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(holder->raw_size, file_size - holder->raw_offset);
    // Head and section stay at their file offsets so that raw offsets index the buffer directly; a
    // gap between them stays zero. Raw offset 0x20000 with 0x4000 wanted bytes makes 0x24000. The
    // max covers a section that ends inside the head, as the copy below needs room for the whole
    // head.
    std::vector<std::uint8_t> buffer(std::max<std::uint64_t>(holder->raw_offset + wanted, head.size()), 0);
    std::copy(head.begin(), head.end(), buffer.begin());
    // A file shorter than the head leaves the stream in a failed state, in which the seek and the
    // read would fail too.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(holder->raw_offset));
    std::streamsize got = 0;
    if (stream) {
        stream.read(reinterpret_cast<char*>(buffer.data() + holder->raw_offset), static_cast<std::streamsize>(wanted));
        got = std::max<std::streamsize>(stream.gcount(), 0);
    }
    buffer.resize(std::max<std::uint64_t>(holder->raw_offset + static_cast<std::uint64_t>(got), head.size()));
    return read_pipl_from_pe_bytes(buffer);
}

// Writes the layout parse_pipl_blob reads: 2 + 4 + 4 header bytes, then the properties. An empty
// list gives a count of 0, which the parser reports as not found.
std::vector<std::uint8_t> build_pipl_blob(const std::vector<PiplProperty>& properties) {
    LittleEndianWriter writer;
    writer.write_u16(1);
    writer.write_u32(0);
    writer.write_u32(static_cast<std::uint32_t>(properties.size()));
    for (const PiplProperty& property : properties) {
        writer.write_u32(kVendor8BIM);
        writer.write_u32(property.key);
        writer.write_u32(0);
        writer.write_u32(static_cast<std::uint32_t>(property.data.size()));
        writer.write_bytes(property.data);
        // Pads to the four-byte step the parser takes; the size written above stays unpadded, so 5
        // data bytes store 5 and get three zeros.
        for (std::size_t pad = property.data.size(); pad % 4 != 0; ++pad) {
            writer.write_u8(0);
        }
    }
    // A member of a local object is not moved implicitly on return, so std::move is needed to
    // avoid a copy.
    return std::move(writer.buffer);
}

}  // namespace velmor::pipl

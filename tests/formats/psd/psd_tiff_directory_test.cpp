/*
 * Checks how TIFF directories are found, read and walked, on files put together in memory and on
 * files made by outside tools. TiffBuilder writes the header on construction and appends whatever
 * a test adds, so offsets follow from the order of calls. Tests hand the bytes to read_directory
 * and scalar_value through view(), or to tiff_page_directory_offsets and tiff_page_count, which
 * walk the chain. All tests but the first run in both byte orders, so a swapped read fails. The
 * last one takes its expected offsets from tiffdump.
 */
#include "formats/psd/tiff_directory.h"

#include "psd_external_tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little TIFF files put together byte by byte in either byte order.
struct TiffBuilder {
    bool little = true;
    Bytes bytes;

    // The header is 8 bytes: mark, 42 and the offset of the first directory. With the default of
    // 8, whatever a test appends first is that directory.
    explicit TiffBuilder(bool little_endian, std::uint32_t first = 8) : little(little_endian) {
        if (little) {
            bytes = {'I', 'I', 42, 0};
        } else {
            bytes = {'M', 'M', 0, 42};
        }
        u32(first);
    }
    void u16(std::uint32_t v) {
        const auto hi = static_cast<std::uint8_t>(v >> 8);
        const auto lo = static_cast<std::uint8_t>(v);
        bytes.insert(bytes.end(), little ? std::initializer_list<std::uint8_t>{lo, hi}
                                         : std::initializer_list<std::uint8_t>{hi, lo});
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (little ? 8 * i : 24 - 8 * i)));
        }
    }
    // One entry whose 4-byte value field holds `value` as a u32 (or the
    // first value of a short/byte entry placed as the file order lays it).
    void entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    }
    // A SHORT sits in the first two bytes of the value field in both byte orders. In a big-endian
    // file entry() would put it in the last two, and a read of the first two would give 0.
    void short_entry(std::uint16_t tag, std::uint16_t value) {
        u16(tag);
        u16(3);
        u32(1);
        u16(value);
        u16(0);
    }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
    // Points into the vector, so take a new view after appending: growth can move the storage.
    tiff_detail::TiffBytes view() const { return {bytes.data(), bytes.size(), little}; }
};

// A directory of one 32x32 width entry and the given NewSubfileType entry
// bytes, linked to `next`.
void page(TiffBuilder& b, std::uint32_t next, bool thumbnail = false) {
    // A page takes 2 + 12 + 4 = 18 bytes and a thumbnail 2 + 24 + 4 = 30; the offsets passed as
    // `next` are worked out from these sizes.
    b.u16(thumbnail ? 2 : 1);
    b.entry(256, 4, 1, 32);
    if (thumbnail) {
        b.entry(254, 4, 1, 1);
    }
    b.u32(next);
}

TEST(TiffDirectory, FilesThatAreNoTiffHaveNoPages) {
    const std::vector<Bytes> files = {
        Bytes{'I', 'I', 42, 0, 8, 0, 0},                      // 7 bytes
        Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0},       // BigTIFF
        Bytes{'M', 'I', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0},       // mixed mark
        Bytes{'I', 'I', 42, 0, 0, 0, 0, 0, 1, 0, 0, 1, 4, 0},  // first directory 0
    };
    for (const Bytes& file : files) {
        EXPECT_TRUE(tiff_page_directory_offsets(file).empty());
        EXPECT_EQ(tiff_page_count(file), 0u);
    }
    EXPECT_FALSE(tiff_detail::read_tiff_header(files[1]));
    EXPECT_FALSE(tiff_detail::read_tiff_header(files[2]));
}

TEST(TiffDirectory, EntryCountAndSpaceDecideWhetherADirectoryExists) {
    for (const bool little : {true, false}) {
        struct Case {
            std::uint32_t count;
            std::uint32_t entries_written;
            bool next_written;
            bool present;
        };
        // A count of 4096 is the largest accepted, and the directory must fit whole, next offset
        // included: two entries need 2 + 24 + 4 = 30 bytes, while the last two cases supply 28 and
        // 18.
        for (const Case c : {Case{0, 0, true, false}, Case{4097, 4097, true, false}, Case{4096, 4096, true, true},
                             Case{2, 2, false, false}, Case{2, 1, true, false}}) {
            TiffBuilder b(little);
            b.u16(c.count);
            for (std::uint32_t k = 0; k < c.entries_written; ++k) {
                // Tags repeat after 100 entries, so the size check below also shows that
                // duplicates are not dropped.
                b.entry(static_cast<std::uint16_t>(256 + k % 100), 4, 1, k);
            }
            if (c.next_written) {
                b.u32(0);
            } else {
                b.bytes.resize(b.bytes.size() + 2);  // half of the next offset
            }
            const auto directory = tiff_detail::read_directory(b.view(), 8);
            EXPECT_EQ(directory.has_value(), c.present) << c.count << " " << little;
            if (directory) {
                EXPECT_EQ(directory->entries.size(), c.count);
            }
        }
        TiffBuilder b(little);
        // The file is just the 8-byte header here, and the entry count alone needs two bytes.
        EXPECT_FALSE(tiff_detail::read_directory(b.view(), 7));  // one byte left
        EXPECT_FALSE(tiff_detail::read_directory(b.view(), 4000));
    }
}

TEST(TiffDirectory, EntriesAreKeptOnlyWithAKnownTypeAndValuesInsideTheFile) {
    for (const bool little : {true, false}) {
        TiffBuilder b(little);
        // Six entries put the next offset at 8 + 2 + 72 = 82 and the two trailing longs at 86 and
        // 90, ending at 94. The stored offsets 86 and 88 rely on this, so one more entry would
        // shift the layout by 12.
        b.u16(6);
        b.entry(300, 0, 1, 0);           // unknown type
        b.entry(301, 14, 1, 0);          // unknown type
        b.entry(302, 4, 1, 0xA1B2C3D4);  // inside the entry
        b.entry(303, 4, 2, 86);          // 8 bytes at the stored offset
        b.entry(304, 4, 2, 88);          // last byte one past the end
        b.entry(302, 3, 1, 7);           // duplicate tag kept in order
        b.u32(0x1234);
        b.u32(0x11111111);
        b.u32(0x22222222);
        ASSERT_EQ(b.size(), 94u);
        const auto directory = tiff_detail::read_directory(b.view(), 8);
        ASSERT_TRUE(directory);
        // Tags 300, 301 and 304 are left out without failing the whole directory.
        ASSERT_EQ(directory->entries.size(), 3u);
        EXPECT_EQ(directory->entries[0].first, 302);
        // For a value held in the entry, the offset is that of the value field itself: 42, eight
        // bytes into the third entry.
        EXPECT_EQ(directory->entries[0].second.offset, 8u + 2 + 2 * 12 + 8);
        EXPECT_EQ(directory->entries[0].second.size, 4u);
        EXPECT_EQ(directory->entries[1].first, 303);
        EXPECT_EQ(directory->entries[1].second.offset, 86u);
        EXPECT_EQ(directory->entries[1].second.size, 8u);
        EXPECT_EQ(directory->entries[2].first, 302);
        // The link is returned as stored, although 0x1234 lies past the end of this file.
        EXPECT_EQ(directory->next, 0x1234u);
        EXPECT_EQ(b.view().u32_at(directory->entries[1].second.offset + 4), 0x22222222u);
        // The first entry of a tag is the one consulted.
        EXPECT_EQ(tiff_detail::scalar_value(b.view(), *directory, 302), 0xA1B2C3D4u);
        EXPECT_EQ(tiff_detail::scalar_value(b.view(), *directory, 303), 0x11111111u);
        EXPECT_FALSE(tiff_detail::scalar_value(b.view(), *directory, 300));
    }
}

TEST(TiffDirectory, ScalarValuesAreTheFirstByteShortOrLong) {
    for (const bool little : {true, false}) {
        TiffBuilder b(little);
        b.u16(5);
        // 513 is 0x0201, which would read as 258 with its bytes swapped.
        b.short_entry(256, 513);
        b.entry(257, 1, 2, 0);
        // entry() writes a u32, which would put 200 in the last byte of a big-endian field.
        // Patching the first byte gives the same BYTE layout in both orders.
        b.bytes[b.size() - 4] = 200;  // the first of the two bytes
        b.entry(258, 4, 0, 5);        // count 0
        // 8 + 2 + 60 + 4 = 74 is where the two longs below start, so the value lies inside the
        // file and it is the type that rules it out.
        b.entry(259, 5, 1, 74);       // RATIONAL
        b.entry(259, 3, 1, 5);        // a later entry of the tag is not consulted
        b.u32(0);
        b.u32(1);
        b.u32(2);
        const auto directory = tiff_detail::read_directory(b.view(), 8);
        ASSERT_TRUE(directory);
        EXPECT_EQ(tiff_detail::scalar_value(b.view(), *directory, 256), 513u);
        EXPECT_EQ(tiff_detail::scalar_value(b.view(), *directory, 257), 200u);
        EXPECT_FALSE(tiff_detail::scalar_value(b.view(), *directory, 258));
        EXPECT_FALSE(tiff_detail::scalar_value(b.view(), *directory, 259));
        EXPECT_FALSE(tiff_detail::scalar_value(b.view(), *directory, 999));
    }
}

TEST(TiffDirectory, ChainSkipsReducedResolutionImagesAndStopsAtLoops) {
    for (const bool little : {true, false}) {
        // page at 8, thumbnail at 26, page at 56, which points back at 26.
        TiffBuilder b(little);
        page(b, 26);
        page(b, 56, true);
        page(b, 26);
        ASSERT_EQ(b.size(), 74u);
        // The thumbnail's own link is still followed, or 56 would not be reached. It must also
        // count as visited, since the last page leads back to 26, which is not in the result.
        EXPECT_EQ(tiff_page_directory_offsets(b.bytes), (std::vector<std::uint32_t>{8, 56}));
        EXPECT_EQ(tiff_page_count(b.bytes), 2u);

        TiffBuilder cycle(little);
        page(cycle, 26);
        page(cycle, 8);
        EXPECT_EQ(tiff_page_directory_offsets(cycle.bytes), (std::vector<std::uint32_t>{8, 26}));

        // A damaged second directory ends the walk with what was found.
        TiffBuilder cut(little);
        page(cut, 26);
        // Claims three entries where the file ends.
        cut.u16(3);
        EXPECT_EQ(tiff_page_directory_offsets(cut.bytes), (std::vector<std::uint32_t>{8}));
    }
}

TEST(TiffDirectory, NewSubfileTypeMarksAThumbnailOnlyAsAnIntegerWithBitZero) {
    struct Case {
        std::uint16_t type;
        std::uint32_t count;
        std::uint32_t value;  // SHORT and BYTE values sit first in the field
        bool thumbnail;
    };
    for (const bool little : {true, false}) {
        // Value 2 has bit zero clear, a count of 0 leaves no value to test, and type 7 is not
        // accepted although its byte is 1; those files keep their page.
        for (const Case c : {Case{4, 1, 1, true}, Case{4, 1, 2, false}, Case{4, 0, 1, false}, Case{5, 1, 72, false},
                             Case{3, 1, 1, true}, Case{1, 1, 1, true}, Case{7, 1, 1, false}}) {
            TiffBuilder b(little);
            b.u16(1);
            b.u16(254);
            b.u16(c.type);
            b.u32(c.count);
            if (c.type == 3) {
                b.u16(c.value);
                b.u16(0);
            } else if (c.type == 1 || c.type == 7) {
                b.bytes.insert(b.bytes.end(), {static_cast<std::uint8_t>(c.value), 0, 0, 0});
            } else if (c.type == 5) {
                // 8 + 2 + 12 + 4 = 26 is where the two longs after the next offset start. They
                // form the fraction 72/1 and matter to this type alone.
                b.u32(26);
            } else {
                b.u32(c.value);
            }
            b.u32(0);
            b.u32(c.value);
            b.u32(1);
            EXPECT_EQ(tiff_page_count(b.bytes), c.thumbnail ? 0u : 1u) << c.type << " " << little;
        }
    }
}

// Directory offsets as libtiff's tiffdump reports them.
std::vector<std::uint32_t> tiffdump_offsets(const std::filesystem::path& path) {
    // Standard error is merged in; lines that do not match the pattern, such as warnings, are
    // passed over.
    const testing::ToolOutput out = testing::run_tool("tiffdump " + testing::shell_quoted(path) + " 2>&1");
    std::vector<std::uint32_t> offsets;
    const std::regex directory(R"(^Directory \d+: offset (\d+))");
    for (const std::string& line : testing::lines_of(out.text)) {
        std::smatch m;
        if (std::regex_search(line, m, directory)) {
            offsets.push_back(static_cast<std::uint32_t>(std::stoul(m[1])));
        }
    }
    return offsets;
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(TiffDirectory, PagesOfFilesJoinedByTiffcpWithAReducedResolutionDirectory) {
    const std::filesystem::path& dir = testing::scratch();
    const std::string q = testing::shell_quoted(dir);
    for (const std::string order : {"-B", "-L"}) {
        // The && chain stops at the first failing tool, so one status check covers every step. Tag
        // 254 turns directory 0 into the thumbnail, and tag 285 names the other two.
        const std::string cmd = "cd " + q + " && /usr/bin/convert -size 8x6 xc:red thumb.tif && " +
                                "/usr/bin/convert -size 40x30 xc:blue one.tif && " +
                                "/usr/bin/convert -size 40x30 xc:green two.tif && " + "tiffcp " + order +
                                " thumb.tif one.tif two.tif pages.tif && tiffset -d 0 -s 254 1 pages.tif && " +
                                "tiffset -d 1 -s 285 First pages.tif && tiffset -d 2 -s 285 Second pages.tif";
        ASSERT_EQ(testing::run_tool(cmd + " 2>&1").status, 0) << cmd;
        const std::filesystem::path path = dir / "pages.tif";
        // tiffset can write a changed directory to a new place, so the offsets are asked for here
        // and not computed.
        const std::vector<std::uint32_t> all = tiffdump_offsets(path);
        ASSERT_EQ(all.size(), 3u) << order;
        const Bytes file = read_file(path);
        EXPECT_EQ(tiff_page_directory_offsets(file), (std::vector<std::uint32_t>{all[1], all[2]})) << order;
        EXPECT_EQ(tiff_page_count(file), 2u);
        const auto header = tiff_detail::read_tiff_header(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->bytes.little_endian, order == "-L");
        const auto second = tiff_detail::read_directory(header->bytes, all[2]);
        ASSERT_TRUE(second);
        EXPECT_EQ(tiff_detail::scalar_value(header->bytes, *second, 256), 40u);
        const tiff_detail::Entry* name = second->find(285);
        ASSERT_NE(name, nullptr);
        // With its terminating zero the name is seven bytes, too long for the entry, so the offset
        // leads to text elsewhere in the file. The zero is not compared.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + name->offset), 6), "Second");
    }
}

}  // namespace
}  // namespace velmor::psd

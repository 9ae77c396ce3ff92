// TIFF/EXIF directories: reading hand-made and hostile streams, the typed
// accessors and setters, and writing streams back.

#include "formats/metadata/tiff_stream.h"

#include "tiff_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::RawEntry;
using test::TiffBytes;

// Feeds hand-made byte streams to the TIFF reader, checks the typed accessors and setters on
// single entries, and then writes streams and reads them back. Small helpers reduce a parsed
// stream to its directory kinds, its tags or its total value size, so that a whole structure is
// compared in one expectation. The reading tests separate three outcomes: no stream at all, a
// stream marked as damaged with the readable part kept, and a clean stream. Many of them depend on
// exact offsets: the header takes 8 bytes and a directory takes 2 + 12 * entries + 4.
std::vector<IfdKind> kinds_of(const TiffStream& stream) {
    std::vector<IfdKind> kinds;
    for (const TiffIfd& ifd : stream.ifds) {
        kinds.push_back(ifd.kind);
    }
    return kinds;
}

// Keeps the stored order and any duplicates, so the tests can check order as well as content.
std::vector<std::uint16_t> tags_of(const TiffIfd& ifd) {
    std::vector<std::uint16_t> tags;
    for (const TiffEntry& entry : ifd.entries) {
        tags.push_back(entry.tag);
    }
    return tags;
}

// Sums the bytes actually held by the entries, not the sizes their counts claim.
std::uint64_t value_bytes(const TiffStream& stream) {
    std::uint64_t total = 0;
    for (const TiffIfd& ifd : stream.ifds) {
        for (const TiffEntry& entry : ifd.entries) {
            total += entry.data.size();
        }
    }
    return total;
}

TEST(TiffParse, RefusesWhatIsNoStream) {
    // Apart from the first two, each case spoils one thing in a minimal stream whose directory at
    // offset 8 would have no entries. In the count case the stream is 9 bytes long, so just one of
    // the two count bytes at offset 8 exists.
    const struct {
        const char* label;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"seven bytes", {'I', 'I', 42, 0, 8, 0, 0}},
        {"bad byte-order mark", {'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}},
        {"bad magic", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}},
        {"IFD0 offset 0", {'I', 'I', 42, 0, 0, 0, 0, 0, 0, 0}},
        {"IFD0 past the end", {'M', 'M', 0, 42, 0, 0, 1, 0, 0, 0}},
        {"IFD0 count cut off", {'I', 'I', 42, 0, 8, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parse_tiff(c.bytes).has_value()) << c.label;
    }
}

TEST(TiffParse, AcceptsEveryMagicNumber) {
    for (const std::uint16_t magic : {42, 85, 0x4F52, 0x5352}) {
        for (const bool be : {false, true}) {
            TiffBytes t(be, magic);
            // The builder leaves the IFD0 offset at 0, which the reader refuses, so it has to be
            // patched once the directory has a position.
            t.set_ifd0(t.directory({{256, 3, 1, 640}}));
            const auto stream = parse_tiff(t.bytes);
            ASSERT_TRUE(stream.has_value()) << magic;
            EXPECT_EQ(stream->big_endian, be);
            EXPECT_FALSE(stream->damaged);
            ASSERT_EQ(stream->ifds.size(), 1u);
            EXPECT_EQ(stream->unsigned_value(stream->ifds[0].entries.at(0)), 640u);
        }
    }
}

TEST(TiffParse, NextDirectoryBackToIfd0StopsWithDamage) {
    TiffBytes t(false);
    const std::uint32_t ifd0 = t.directory({{256, 3, 1, 1}});
    // The next-directory field of IFD0 receives the offset of IFD0 itself. The reader must notice
    // the repeat, keep the one copy it has and report damage instead of looping.
    t.patch_u32(t.next_field, ifd0);
    t.set_ifd0(ifd0);
    const auto stream = parse_tiff(t.bytes, {.all_pages = true, .sub_ifds = true});
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(stream->damaged);
    EXPECT_EQ(kinds_of(*stream), std::vector<IfdKind>{IfdKind::ifd0});
}

TEST(TiffParse, PointerCyclesAreReadOnce) {
    // The Exif directory points at IFD0 as its interoperability directory.
    TiffBytes t(true);
    t.set_ifd0(8);
    // The Exif offset can be written in advance: IFD0 starts at 8 and takes 2 + 12 + 4 = 18 bytes,
    // so the next directory lands at 26. The two assertions guard that sum.
    const std::uint32_t ifd0 = t.directory({{34665, 4, 1, 26}});
    ASSERT_EQ(ifd0, 8u);
    ASSERT_EQ(t.size(), 26u);
    // This entry leads back to offset 8, which has already been read as IFD0, so no
    // interoperability directory may appear.
    t.directory({{40965, 4, 1, 8}});
    const auto stream = parse_tiff(t.bytes);
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(stream->damaged);
    EXPECT_EQ(kinds_of(*stream), (std::vector<IfdKind>{IfdKind::ifd0, IfdKind::exif}));
}

TEST(TiffParse, EntriesThatCannotBeReadAreDropped) {
    // Types 0 and 14 have no known size and are passed over without counting as damage, while a
    // value that cannot be fetched does count. The stream is 8 + 2 + 36 + 4 = 50 bytes long, so 64
    // bytes from offset 20 run past its end. The last case asks for 0x01000001 * 8 bytes, which is
    // 128 MiB and 8 bytes.
    const struct {
        const char* label;
        RawEntry bad;
        bool damaged;
    } cases[] = {
        {"type 0", {300, 0, 1, 0}, false},
        {"type 14", {300, 14, 1, 0}, false},
        {"value offset past the end", {300, 7, 16, 0xFFFF0000u}, true},
        {"value runs past the end", {300, 7, 64, 20}, true},
        {"value above 64 MiB", {300, 12, 0x01000001u, 8}, true},
    };
    for (const auto& c : cases) {
        TiffBytes t(false);
        // The bad entry stands between two good ones, to show that reading goes on after it. The
        // tags are out of order here, and the reader keeps them as they come.
        t.set_ifd0(t.directory({{256, 3, 1, 7}, c.bad, {257, 4, 1, 9}}));
        const auto stream = parse_tiff(t.bytes);
        ASSERT_TRUE(stream.has_value()) << c.label;
        EXPECT_EQ(stream->damaged, c.damaged) << c.label;
        EXPECT_EQ(tags_of(stream->ifds.at(0)), (std::vector<std::uint16_t>{256, 257})) << c.label;
    }
}

TEST(TiffParse, CountZeroKeepsAnEmptyEntry) {
    TiffBytes t(false);
    t.set_ifd0(t.directory({{270, 2, 0, 0}}));
    const auto stream = parse_tiff(t.bytes);
    ASSERT_TRUE(stream.has_value());
    // An entry without values is still an entry: it stays in the list with no data and reads as an
    // empty string, with no offset followed.
    ASSERT_EQ(stream->ifds.at(0).entries.size(), 1u);
    EXPECT_TRUE(stream->ifds[0].entries[0].data.empty());
    EXPECT_EQ(stream->string_value(stream->ifds[0].entries[0]), "");
}

TEST(TiffParse, DirectoryWithTooManyEntriesIsSkipped) {
    // 2048 is the largest count accepted and 2049 the first one refused. A directory over the
    // limit is dropped whole, not cut to the limit, and the stream is marked as damaged.
    for (const std::uint16_t count : {std::uint16_t{2048}, std::uint16_t{2049}}) {
        TiffBytes t(false);
        t.set_ifd0(t.directory({{34665, 4, 1, 26}}));
        ASSERT_EQ(t.size(), 26u);
        // Every entry has the same tag and a four-byte value that fits in its field. The count is
        // therefore the one thing under test, and all 2048 duplicates must be kept.
        t.directory(std::vector<RawEntry>(count, RawEntry{36864, 7, 4, 0x30333230}));
        const auto stream = parse_tiff(t.bytes);
        ASSERT_TRUE(stream.has_value());
        if (count == 2048) {
            EXPECT_FALSE(stream->damaged);
            ASSERT_EQ(stream->ifds.size(), 2u);
            EXPECT_EQ(stream->ifds[1].entries.size(), 2048u);
        } else {
            EXPECT_TRUE(stream->damaged);
            EXPECT_EQ(kinds_of(*stream), std::vector<IfdKind>{IfdKind::ifd0});
        }
    }
}

TEST(TiffParse, TruncatedEntryListDropsTheDirectory) {
    TiffBytes t(false);
    t.set_ifd0(t.directory({{34665, 4, 1, 26}}));
    // Written by hand because the builder always makes the count match the entries. The one
    // complete entry is lost together with its directory, while IFD0 remains.
    t.u16(3);  // three entries announced, one present
    t.u16(36864);
    t.u16(7);
    t.u32(4);
    t.u32(0);
    const auto stream = parse_tiff(t.bytes);
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(stream->damaged);
    EXPECT_EQ(stream->ifds.size(), 1u);
}

TEST(TiffParse, ReadsTheWholeEntryGraphInOrder) {
    // IFD0 -> Exif -> Interop, IFD0 -> GPS, IFD0 -> SubIFDs, then IFD1 and two pages.
    TiffBytes t(false);
    t.set_ifd0(8);
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x11};
    // The directories follow one another; their offsets are patched in.
    const std::uint32_t ifd0 = t.directory({{330, 4, 2, 0}, {34665, 4, 1, 0}, {34853, 4, 1, 0}});
    const std::size_t ifd0_next = t.next_field;
    const std::uint32_t exif = t.directory({{36864, 7, 4, 0x31323230}, {40965, 4, 1, 0}});
    const std::uint32_t interop = t.directory({{1, 2, 4, 0x00383952}});
    const std::uint32_t gps = t.directory({{0, 1, 4, 0x00000302}});
    const std::uint32_t sub_a = t.directory({{254, 4, 1, 1}});
    const std::uint32_t sub_b = t.directory({{254, 4, 1, 2}});
    // An empty blob adds nothing and returns the current end, which is where the two offsets are
    // written next. Two LONG values take 8 bytes and do not fit in the entry, so the entry points
    // to this list.
    const std::uint32_t sub_list = t.blob({});
    t.u32(sub_a);
    t.u32(sub_b);
    const std::uint32_t thumb = t.blob(jpeg);
    const std::uint32_t ifd1 = t.directory({{259, 3, 1, 6}, {513, 4, 1, thumb}, {514, 4, 1, 6}});
    const std::size_t ifd1_next = t.next_field;
    const std::uint32_t page = t.directory({{256, 3, 1, 5}});
    t.patch_u32(ifd0 + 2 + 8, sub_list);
    t.patch_u32(ifd0 + 2 + 12 + 8, exif);
    t.patch_u32(ifd0 + 2 + 24 + 8, gps);
    t.patch_u32(exif + 2 + 12 + 8, interop);
    t.patch_u32(ifd0_next, ifd1);
    t.patch_u32(ifd1_next, page);

    // With default options the SubIFDs and the later page are left out, and leaving them out is
    // not damage.
    const auto plain = parse_tiff(t.bytes);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->damaged);
    EXPECT_EQ(kinds_of(*plain),
              (std::vector<IfdKind>{IfdKind::ifd0, IfdKind::exif, IfdKind::interop, IfdKind::gps, IfdKind::ifd1}));
    // All six bytes come back, including the two after the JPEG end marker, so the length entry
    // decides the size.
    EXPECT_EQ(plain->thumbnail, jpeg);

    const auto all = parse_tiff(t.bytes, {.all_pages = true, .sub_ifds = true});
    ASSERT_TRUE(all.has_value());
    EXPECT_FALSE(all->damaged);
    // Tag 330 is the first entry of IFD0, yet its directories come after Exif, interoperability
    // and GPS. The order of the result is fixed by kind, not by the position of the pointers.
    EXPECT_EQ(kinds_of(*all), (std::vector<IfdKind>{IfdKind::ifd0, IfdKind::exif, IfdKind::interop, IfdKind::gps,
                                                    IfdKind::sub_ifd, IfdKind::sub_ifd, IfdKind::ifd1,
                                                    IfdKind::page}));
    // Index 5 is the second SubIFD, and its value 2 shows that the list is followed in order.
    EXPECT_EQ(all->unsigned_value(all->ifds[5].entries.at(0)), 2u);
}

TEST(TiffParse, AtMostSixteenSubIfdsPerDirectory) {
    TiffBytes t(true);
    t.set_ifd0(8);
    const std::uint32_t ifd0 = t.directory({{330, 4, 20, 0}});
    std::vector<std::uint32_t> subs;
    for (int i = 0; i < 20; ++i) {
        subs.push_back(t.directory({{254, 4, 1, static_cast<std::uint32_t>(i)}}));
    }
    const std::uint32_t list = t.size();
    for (const std::uint32_t sub : subs) {
        t.u32(sub);
    }
    t.patch_u32(ifd0 + 2 + 8, list);
    const auto stream = parse_tiff(t.bytes, {.sub_ifds = true});
    ASSERT_TRUE(stream.has_value());
    // IFD0 and 16 of the 20 listed directories make 17.
    EXPECT_EQ(stream->ifds.size(), 17u);
}

TEST(TiffParse, AtMostSixtyFourDirectories) {
    TiffBytes t(false);
    t.set_ifd0(8);
    std::size_t previous_next = 0;
    for (int i = 0; i < 70; ++i) {
        const std::uint32_t at = t.directory({{256, 3, 1, static_cast<std::uint32_t>(i)}});
        // Zero means that there is no earlier directory yet; a real field position is never 0,
        // because the header comes first.
        if (previous_next != 0) {
            t.patch_u32(previous_next, at);
        }
        previous_next = t.next_field;
    }
    const auto stream = parse_tiff(t.bytes, {.all_pages = true});
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(stream->damaged);
    // Of the 70 chained directories the first 64 are kept, IFD0 included, and the cut is reported
    // as damage.
    EXPECT_EQ(stream->ifds.size(), 64u);
}

TEST(TiffParse, OverlappingDirectoriesShareOneValueBudget) {
    // 64 pages whose one entry points at the same 3 MiB of values: a budget
    // per directory would copy 192 MiB out of a 3 MiB input.
    constexpr std::uint32_t kValueSize = 3u << 20;
    TiffBytes t(false);
    t.set_ifd0(8);
    std::size_t previous_next = 0;
    std::vector<std::uint32_t> field_positions;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t at = t.directory({{700, 7, kValueSize, 0}});
        // The value field follows the 2-byte entry count and the 8 bytes of tag, type and count.
        // It is remembered because the values are placed after all the directories.
        field_positions.push_back(at + 2 + 8);
        if (previous_next != 0) {
            t.patch_u32(previous_next, at);
        }
        previous_next = t.next_field;
    }
    const std::uint32_t values = t.blob(Bytes(kValueSize, 0x5A));
    for (const std::uint32_t field : field_positions) {
        t.patch_u32(field, values);
    }
    const auto stream = parse_tiff(t.bytes, {.all_pages = true});
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(stream->damaged);
    EXPECT_EQ(stream->ifds.size(), 64u);
    // At 3 MiB each, 21 copies come to 63 MiB and one more would exceed the limit. Directories
    // read after that stay in the list but lose their entry, so the first has one and the last has
    // none.
    EXPECT_LE(value_bytes(*stream), std::uint64_t{64} << 20);
    EXPECT_EQ(stream->ifds[0].entries.size(), 1u);
    EXPECT_EQ(stream->ifds[63].entries.size(), 0u);
    // Writing what was read cannot reach the 32-bit offsets' end.
    EXPECT_NO_THROW((void)write_tiff(*stream));
}

TEST(TiffParse, ThumbnailNeedsOffsetAndLength) {
    // The preview is taken when its whole range lies inside the stream and is not empty. Otherwise
    // it is left empty, but IFD1 is kept and the stream is not marked as damaged.
    const struct {
        const char* label;
        std::uint32_t length;
        bool offset_past_end;
        bool found;
    } cases[] = {
        {"whole", 4, false, true},
        {"length 0", 0, false, false},
        {"longer than what remains", 400, false, false},
        {"offset past the end", 4, true, false},
    };
    for (const auto& c : cases) {
        TiffBytes t(false);
        const std::uint32_t ifd0 = t.directory({{256, 3, 1, 1}});
        const std::size_t next = t.next_field;
        t.set_ifd0(ifd0);
        const std::uint32_t jpeg = t.blob({0xFF, 0xD8, 0xFF, 0xD9});
        const std::uint32_t ifd1 = t.directory({{513, 4, 1, c.offset_past_end ? 0x10000u : jpeg}, {514, 4, 1, c.length}});
        t.patch_u32(next, ifd1);
        const auto stream = parse_tiff(t.bytes);
        ASSERT_TRUE(stream.has_value()) << c.label;
        EXPECT_FALSE(stream->damaged) << c.label;
        EXPECT_EQ(stream->ifds.size(), 2u) << c.label;
        EXPECT_EQ(!stream->thumbnail.empty(), c.found) << c.label;
    }
}

// The count is given apart from the data so that a case can make the two disagree. The tag is 1
// throughout, as the accessors under test work from type, count and data.
TiffEntry entry(std::uint16_t type, std::uint32_t count, Bytes data) {
    return TiffEntry{1, type, count, std::move(data)};
}

TEST(TiffValues, IntegersInBothByteOrders) {
    // Bytes 01 02 give 1 * 256 + 2 = 258 in big-endian order and 2 * 256 + 1 = 513 in
    // little-endian order. A negative number has no unsigned value, while a signed type holding 7
    // does. The largest LONG fits the signed result because that is 64 bits wide. Count and data
    // are both checked: one value can be read if its own bytes are there, even when the count
    // promises more, but not when the count is 0.
    const struct {
        TiffEntry e;
        bool big_endian;
        std::optional<std::uint32_t> u;
        std::optional<std::int64_t> s;
        std::optional<double> real;
    } cases[] = {
        {entry(3, 1, {0x01, 0x02}), true, 258, 258, 258.0},
        {entry(3, 1, {0x01, 0x02}), false, 513, 513, 513.0},
        {entry(8, 1, {0xFF, 0xFF}), false, std::nullopt, -1, -1.0},
        {entry(6, 1, {0x80}), false, std::nullopt, -128, -128.0},
        {entry(9, 1, {0xFE, 0xFF, 0xFF, 0xFF}), false, std::nullopt, -2, -2.0},
        {entry(9, 1, {0x00, 0x00, 0x00, 0x07}), true, 7, 7, 7.0},
        {entry(4, 1, {0xFF, 0xFF, 0xFF, 0xFF}), true, 0xFFFFFFFFu, 0xFFFFFFFFll, 4294967295.0},
        {entry(7, 1, {0xC8}), false, 200, 200, 200.0},
        {entry(13, 1, {0, 0, 1, 0}), true, 256, 256, 256.0},
        {entry(2, 2, {'4', 0}), false, std::nullopt, std::nullopt, std::nullopt},
        {entry(3, 2, {0x01, 0x02}), false, 513, 513, 513.0},         // the count claims more than the data
        {entry(3, 1, {0x01}), false, std::nullopt, std::nullopt, std::nullopt},  // data too short
        {entry(3, 0, {0x01, 0x02}), false, std::nullopt, std::nullopt, std::nullopt},  // count 0
    };
    for (const auto& c : cases) {
        TiffStream stream;
        stream.big_endian = c.big_endian;
        SCOPED_TRACE(testing::Message() << "type " << c.e.type << (c.big_endian ? " MM" : " II"));
        EXPECT_EQ(stream.unsigned_value(c.e), c.u);
        EXPECT_EQ(stream.signed_value(c.e), c.s);
        EXPECT_EQ(stream.real_value(c.e), c.real);
        EXPECT_FALSE(stream.rational_value(c.e).has_value());
    }
    TiffStream stream;
    // Valid indexes run from 0 to count - 1, so index 2 of two values gives nothing, and index 1
    // reads the second pair of bytes.
    EXPECT_FALSE(stream.unsigned_value(entry(3, 2, {1, 0, 2, 0}), 2).has_value());
    EXPECT_EQ(stream.unsigned_value(entry(3, 2, {1, 0, 2, 0}), 1), 2u);
}

TEST(TiffValues, RationalsAndReals) {
    TiffStream le;
    TiffStream be;
    be.big_endian = true;
    // A zero denominator is handed out as stored, but it has no real value, so callers of the pair
    // must be ready for 0.
    EXPECT_EQ(le.rational_value(entry(5, 1, {1, 0, 0, 0, 0, 0, 0, 0})), (std::pair<std::int64_t, std::int64_t>{1, 0}));
    EXPECT_FALSE(le.real_value(entry(5, 1, {1, 0, 0, 0, 0, 0, 0, 0})).has_value());
    EXPECT_EQ(be.rational_value(entry(10, 1, {0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 2})),
              (std::pair<std::int64_t, std::int64_t>{-3, 2}));
    EXPECT_EQ(be.real_value(entry(10, 1, {0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 2})), -1.5);
    // The same bytes as above under the unsigned type 5: the numerator is 4294967293 instead of
    // -3.
    EXPECT_EQ(be.rational_value(entry(5, 1, {0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 2})),
              (std::pair<std::int64_t, std::int64_t>{4294967293ll, 2}));
    // Index 1 starts 8 bytes in and holds 3 / 4.
    EXPECT_EQ(le.real_value(entry(5, 2, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}), 1), 0.75);
    EXPECT_EQ(be.real_value(entry(11, 1, {0x3F, 0xC0, 0, 0})), 1.5);
    EXPECT_EQ(le.real_value(entry(12, 1, {0, 0, 0, 0, 0, 0, 0x04, 0xC0})), -2.5);
    // A floating-point entry is not converted to an integer, not even by rounding.
    EXPECT_FALSE(le.signed_value(entry(11, 1, {0, 0, 0xC0, 0x3F})).has_value());
}

TEST(TiffValues, StringValueJoinsPiecesAndTrims) {
    // A run of NUL bytes between pieces becomes one separator, and NULs at the end add none.
    // Blanks are trimmed at the end of the whole text alone: in the last case the space after a
    // stays in front of the separator, while the one after b goes.
    const struct {
        Bytes data;
        std::string text;
    } cases[] = {
        {{'a', 'b', 'c', 0, 0, 'd', 'e', 0}, "abc; de"},
        {{'a', 'b', 'c', ' ', ' ', '\t'}, "abc"},
        {{'x', 0, 'y'}, "x; y"},
        {{0, 0, 0}, ""},
        {{}, ""},
        {{'a', ' ', 0, 'b', ' ', 0}, "a ; b"},
    };
    TiffStream stream;
    for (const auto& c : cases) {
        // Type 7 is used on purpose: the text is read from the bytes without requiring the ASCII
        // type.
        EXPECT_EQ(stream.string_value(entry(7, static_cast<std::uint32_t>(c.data.size()), c.data)), c.text);
    }
}

TEST(TiffSetters, AppendDirectoryAndReplaceTags) {
    TiffStream stream;
    stream.ifds.push_back({IfdKind::ifd0, {}});
    // The stream has no Exif directory yet, so the setter appends one after IFD0.
    stream.set_short(IfdKind::exif, 0xA001, 1);
    ASSERT_EQ(stream.ifds.size(), 2u);
    EXPECT_EQ(stream.ifds[1].kind, IfdKind::exif);
    ASSERT_EQ(stream.ifds[1].entries.size(), 1u);
    EXPECT_EQ(stream.ifds[1].entries[0], (TiffEntry{0xA001, 3, 1, {1, 0}}));

    // Taken after the call above, because adding a directory can move the elements of the vector
    // and leave an earlier reference dangling.
    TiffIfd& ifd0 = stream.ifds[0];
    ifd0.entries = {{270, 2, 2, {'a', 0}}, {271, 2, 2, {'b', 0}}, {270, 2, 2, {'c', 0}}, {272, 2, 2, {'d', 0}}};
    // Both entries with tag 270 are removed and the new one goes to the end, so the order becomes
    // 271, 272, 270. Its count is 6 because the closing NUL is counted along with the five
    // letters.
    stream.set_ascii(IfdKind::ifd0, 270, "Title");
    EXPECT_EQ(tags_of(stream.ifds[0]), (std::vector<std::uint16_t>{271, 272, 270}));
    EXPECT_EQ(stream.ifds[0].entries.back(), (TiffEntry{270, 2, 6, {'T', 'i', 't', 'l', 'e', 0}}));

    TiffStream be;
    be.big_endian = true;
    be.set_long(IfdKind::gps, 5, 0x01020304);
    be.set_rational(IfdKind::ifd0, 282, 72, 1);
    be.set_undefined(IfdKind::exif, 37500, Bytes{9, 8, 7});
    // Numbers are stored in the byte order of the stream, so that order has to be set before the
    // first setter runs. Undefined bytes are kept as given.
    EXPECT_EQ(be.find(IfdKind::gps)->entries.at(0), (TiffEntry{5, 4, 1, {1, 2, 3, 4}}));
    EXPECT_EQ(be.find(IfdKind::ifd0)->entries.at(0), (TiffEntry{282, 5, 1, {0, 0, 0, 72, 0, 0, 0, 1}}));
    EXPECT_EQ(be.find(IfdKind::exif)->entries.at(0), (TiffEntry{37500, 7, 3, {9, 8, 7}}));
    EXPECT_EQ(be.real_value(be.find(IfdKind::ifd0)->entries[0]), 72.0);
}

TEST(TiffLookup, FirstMatchAndErase) {
    TiffIfd ifd{IfdKind::exif, {{1, 3, 1, {1, 0}}, {2, 3, 1, {2, 0}}, {1, 3, 1, {3, 0}}}};
    ASSERT_NE(ifd.find(1), nullptr);
    // Two entries have tag 1; the lookup returns the first, holding 1 and not 3. Erasing then
    // removes both.
    EXPECT_EQ(ifd.find(1)->data[0], 1);
    EXPECT_EQ(ifd.find(9), nullptr);
    ifd.erase(1);
    EXPECT_EQ(tags_of(ifd), std::vector<std::uint16_t>{2});
    TiffStream stream;
    EXPECT_EQ(stream.find(IfdKind::gps), nullptr);
    stream.find_or_add(IfdKind::gps).entries.push_back({});
    // The second call must find the directory made by the first, or the stream would end up with
    // two GPS directories.
    stream.find_or_add(IfdKind::gps).entries.push_back({});
    EXPECT_EQ(stream.ifds.size(), 1u);
    EXPECT_EQ(stream.find(IfdKind::gps)->entries.size(), 2u);
}

TEST(TiffTypes, Sizes) {
    // The index is the type number. Size 0 marks an unknown type, which includes 0, 14 and
    // anything above.
    const std::size_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0};
    for (std::uint16_t type = 0; type < 15; ++type) {
        EXPECT_EQ(tiff_type_size(type), sizes[type]) << type;
    }
    EXPECT_EQ(tiff_type_size(0xFFFF), 0u);
}

// --- writing

TiffStream stream_of(std::vector<TiffIfd> ifds) {
    TiffStream stream;
    stream.ifds = std::move(ifds);
    return stream;
}

TEST(TiffWrite, DefaultStreamIsFourteenBytes) {
    // An empty stream still gets an IFD0: 8 header bytes, a 2-byte count of 0 and a 4-byte next
    // offset of 0 make 14.
    EXPECT_EQ(write_tiff(TiffStream{}), (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    TiffStream be;
    be.big_endian = true;
    EXPECT_EQ(write_tiff(be), (Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}));
}

TEST(TiffWrite, LeavesOutDirectoriesWithoutContentAndStalePointers) {
    // Pointer entries in the input are never copied; the writer makes its own for the directories
    // it really writes. Strip offsets, SubIFD pointers and entries of unknown type are dropped, as
    // is IFD1 without thumbnail bytes and interoperability data without Exif. A GPS directory on
    // its own causes an IFD0 to be created to point at it.
    const struct {
        const char* label;
        TiffStream stream;
        std::vector<std::uint16_t> ifd0_tags;
        std::vector<IfdKind> kinds;
    } cases[] = {
        {"Exif holding only its interop pointer",
         stream_of({{IfdKind::ifd0, {{271, 2, 2, {'a', 0}}}}, {IfdKind::exif, {{40965, 4, 1, {0, 0, 0, 0}}}}}),
         {271},
         {IfdKind::ifd0}},
        {"stale pointers and strips in IFD0",
         stream_of({{IfdKind::ifd0,
                      {{34665, 4, 1, {9, 0, 0, 0}}, {34853, 4, 1, {9, 0, 0, 0}}, {273, 4, 1, {8, 0, 0, 0}},
                       {330, 4, 1, {8, 0, 0, 0}}, {305, 2, 2, {'v', 0}}, {300, 99, 1, {0}}}}}),
         {305},
         {IfdKind::ifd0}},
        {"IFD1 without thumbnail bytes",
         stream_of({{IfdKind::ifd0, {}}, {IfdKind::ifd1, {{259, 3, 1, {6, 0}}}}}), {}, {IfdKind::ifd0}},
        {"interop without Exif",
         stream_of({{IfdKind::ifd0, {}}, {IfdKind::interop, {{1, 2, 4, {'R', '9', '8', 0}}}}}),
         {},
         {IfdKind::ifd0}},
        {"SubIFD and page",
         stream_of({{IfdKind::ifd0, {{330, 4, 1, {0, 1, 0, 0}}}},
                     {IfdKind::sub_ifd, {{254, 4, 1, {1, 0, 0, 0}}}},
                     {IfdKind::page, {{254, 4, 1, {1, 0, 0, 0}}}}}),
         {},
         {IfdKind::ifd0}},
        {"no IFD0", stream_of({{IfdKind::gps, {{0, 1, 4, {2, 3, 0, 0}}}}}), {34853},
         {IfdKind::ifd0, IfdKind::gps}},
        {"second GPS directory",
         stream_of({{IfdKind::gps, {{0, 1, 4, {2, 3, 0, 0}}}}, {IfdKind::gps, {{1, 2, 2, {'N', 0}}}}}),
         {34853},
         {IfdKind::ifd0, IfdKind::gps}},
    };
    for (const auto& c : cases) {
        const Bytes bytes = write_tiff(c.stream);
        // Reads with all options on, so that a page or SubIFD written by mistake would be seen.
        const auto back = parse_tiff(bytes, {.all_pages = true, .sub_ifds = true});
        ASSERT_TRUE(back.has_value()) << c.label;
        EXPECT_FALSE(back->damaged) << c.label;
        EXPECT_EQ(kinds_of(*back), c.kinds) << c.label;
        EXPECT_EQ(tags_of(back->ifds[0]), c.ifd0_tags) << c.label;
        if (c.kinds.size() > 1) {
            // Of two GPS directories one is written, and a single entry shows that they were not
            // merged.
            EXPECT_EQ(back->ifds[1].entries.size(), 1u) << c.label;
        }
    }
}

TEST(TiffWrite, InlineAndOutOfLineValues) {
    TiffStream stream;
    stream.ifds.push_back({IfdKind::ifd0, {{270, 2, 3, {'a', 'b', 0}}, {271, 2, 5, {'c', 'a', 'n', 'o', 0}}}});
    const Bytes bytes = write_tiff(stream);
    // Header 8, count 2, two entries, next field, then the 5 bytes at 38.
    ASSERT_EQ(bytes.size(), 43u);
    // Tag 270 is 1 * 256 + 14. Three bytes fit in the 4-byte value field, so they are stored there
    // and filled up with a zero.
    const Bytes first(bytes.begin() + 10, bytes.begin() + 22);
    EXPECT_EQ(first, (Bytes{14, 1, 2, 0, 3, 0, 0, 0, 'a', 'b', 0, 0}));
    const Bytes second(bytes.begin() + 22, bytes.begin() + 34);
    // Five bytes do not fit, so the field holds offset 38, which is 8 + 2 + 24 + 4. No pad byte
    // follows the last value, hence the total of 43.
    EXPECT_EQ(second, (Bytes{15, 1, 2, 0, 5, 0, 0, 0, 38, 0, 0, 0}));
    EXPECT_EQ(Bytes(bytes.begin() + 38, bytes.end()), (Bytes{'c', 'a', 'n', 'o', 0}));

    // An odd value is followed by a pad byte before the next one.
    stream.ifds[0].entries.push_back({272, 2, 6, {'m', 'o', 'd', 'e', 'l', 0}});
    const Bytes padded = write_tiff(stream);
    const auto back = parse_tiff(padded);
    ASSERT_TRUE(back.has_value());
    for (std::size_t i = 0; i < 3; ++i) {
        // With three entries the values start at 50. The first out-of-line one takes 50 to 54, a
        // pad byte fills 55 and the next starts at 56. Two bytes of the offset are enough for a
        // stream this small.
        const std::size_t field = 10 + 12 * i + 8;
        const std::uint32_t offset = padded[field] | (padded[field + 1] << 8);
        // Entry 0 is skipped because its field holds the text itself, not an offset.
        if (i > 0) {
            EXPECT_EQ(offset % 2, 0u);
        }
    }
    EXPECT_EQ(back->ifds[0].entries, (std::vector<TiffEntry>{{270, 2, 3, {'a', 'b', 0}},
                                                             {271, 2, 5, {'c', 'a', 'n', 'o', 0}},
                                                             {272, 2, 6, {'m', 'o', 'd', 'e', 'l', 0}}}));
}

TEST(TiffWrite, EntriesInAscendingTagOrder) {
    TiffStream stream;
    stream.ifds.push_back({IfdKind::ifd0, {}});
    // The entries are given out of order and have to be sorted by the writer. The empty IFD0 gains
    // just the Exif pointer.
    stream.ifds.push_back({IfdKind::exif, {{40962, 4, 1, {1, 0, 0, 0}}, {36867, 2, 2, {'x', 0}}, {33434, 5, 1, Bytes(8, 1)}}});
    const auto back = parse_tiff(write_tiff(stream));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(tags_of(*back->find(IfdKind::exif)), (std::vector<std::uint16_t>{33434, 36867, 40962}));
    EXPECT_EQ(tags_of(*back->find(IfdKind::ifd0)), std::vector<std::uint16_t>{34665});
}

TiffStream full_stream(bool big_endian) {
    // Fills each of the five kinds of directory that the writer keeps. Interoperability data needs
    // the Exif directory and IFD1 needs the thumbnail, so removing either would make the round
    // trip lose a directory.
    TiffStream stream;
    stream.big_endian = big_endian;
    stream.set_ascii(IfdKind::ifd0, 271, "Camera maker");
    stream.set_ascii(IfdKind::ifd0, 272, "Model 7");
    stream.set_rational(IfdKind::ifd0, 282, 300, 1);
    stream.set_short(IfdKind::ifd0, 274, 6);
    stream.set_ascii(IfdKind::exif, 36867, "2024:03:05 10:11:12");
    stream.set_undefined(IfdKind::exif, 36864, Bytes{'0', '2', '3', '2'});
    stream.set_ascii(IfdKind::interop, 1, "R98");
    stream.set_ascii(IfdKind::gps, 1, "N");
    // Added by hand because the rational setter stores one value: three rationals of 8 bytes take
    // 24.
    stream.find_or_add(IfdKind::gps).entries.push_back({2, 5, 3, Bytes(24, 0)});
    stream.set_short(IfdKind::ifd1, 259, 6);
    stream.thumbnail = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 0xFF, 0xD9};
    return stream;
}

TEST(TiffWrite, WriteThenParseGivesTheSameDirectories) {
    for (const bool be : {false, true}) {
        const TiffStream stream = full_stream(be);
        const Bytes bytes = write_tiff(stream);
        const auto back = parse_tiff(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_FALSE(back->damaged);
        EXPECT_EQ(back->big_endian, be);
        EXPECT_EQ(kinds_of(*back),
                  (std::vector<IfdKind>{IfdKind::ifd0, IfdKind::exif, IfdKind::interop, IfdKind::gps, IfdKind::ifd1}));
        EXPECT_EQ(back->thumbnail, stream.thumbnail);
        for (const IfdKind kind : {IfdKind::ifd0, IfdKind::exif, IfdKind::interop, IfdKind::gps, IfdKind::ifd1}) {
            for (const TiffEntry& e : stream.find(kind)->entries) {
                // Compared by tag and in one direction. Tag 274 was set after 282 and comes back
                // sorted, and the directories read back also hold pointer entries that the source
                // never had.
                const TiffEntry* found = back->find(kind)->find(e.tag);
                ASSERT_NE(found, nullptr) << e.tag;
                EXPECT_EQ(*found, e);
            }
        }
        EXPECT_EQ(back->string_value(*back->find(IfdKind::exif)->find(36867)), "2024:03:05 10:11:12");
        // What was read writes back to the same bytes.
        EXPECT_EQ(write_tiff(*back), bytes);
    }
}

TEST(TiffStructureTags, Table) {
    // These tags describe how the pixels are stored. The second list takes neighbours such as 253,
    // 260 and 267 to catch a test made by range, along with orientation and resolution tags and
    // the pointers to Exif, GPS and interoperability data, which must not count as structure.
    const std::uint16_t structure[] = {254, 255, 256, 257, 258, 259, 262, 263, 264, 265, 266, 273, 277, 278,
                                       279, 280, 281, 284, 292, 293, 317, 320, 322, 323, 324, 325, 330, 338,
                                       339, 340, 341, 347, 529, 530, 532, 700, 33723, 34377, 34675, 37724};
    for (const std::uint16_t tag : structure) {
        EXPECT_TRUE(is_tiff_structure_tag(tag)) << tag;
    }
    for (const std::uint16_t tag : {253, 260, 261, 267, 270, 271, 272, 274, 282, 283, 296, 305, 306, 315, 321,
                                    326, 337, 342, 531, 33432, 34665, 34853, 40965}) {
        EXPECT_FALSE(is_tiff_structure_tag(tag)) << tag;
    }
}

}  // namespace
}  // namespace velmor::metadata

// IPTC-IIM blocks: reading damaged and extended datasets, texts in UTF-8
// and legacy sets, replacing values, the byte form written, names, privacy
// and display texts.

#include "formats/metadata/iim_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Builds the standard form: marker, record, number, a 16-bit big-endian length and the data. It
// suits data up to 32767 bytes, since a set top bit in the length announces the extended form.
Bytes dataset(std::uint8_t record, std::uint8_t number, std::string_view data) {
    Bytes out(5 + data.size());
    out[0] = kTagMarker;
    out[1] = record;
    out[2] = number;
    out[3] = static_cast<std::uint8_t>(data.size() >> 8);
    out[4] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), out.begin() + 5);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Takes the datasets as given, with no 1:90 dataset added, so the utf8 flag can be set
// independently of what the block contains.
IimBlock block_of(std::vector<IimDataset> datasets, bool utf8 = false) {
    IimBlock block;
    block.datasets = std::move(datasets);
    block.utf8 = utf8;
    return block;
}

TEST(IimParse, DatasetsAndCharacterSet) {
    const auto one = parse_iim(Bytes{0x1C, 0x02, 0x19, 0x00, 0x03, 'a', 'b', 'c'});
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->datasets, (std::vector<IimDataset>{{2, 25, bytes("abc")}}));
    EXPECT_FALSE(one->utf8);
    EXPECT_EQ(one->value(2, 25), "abc");

    // Only the complete escape sequence for UTF-8 sets the flag, and a zero behind it is
    // tolerated. A sequence that is cut short or names another set leaves the block as legacy
    // text.
    const struct {
        Bytes character_set;
        bool utf8;
    } cases[] = {
        {{0x1B, 0x25, 0x47}, true},
        {{0x1B, 0x25, 0x47, 0x00}, true},
        {{0x1B, 0x25}, false},
        {{0x1B, 0x2D, 0x41}, false},
    };
    for (const auto& c : cases) {
        const auto block = parse_iim(concat({dataset(1, 90, std::string_view(reinterpret_cast<const char*>(c.character_set.data()), c.character_set.size())), dataset(2, 5, "x")}));
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(block->utf8, c.utf8);
        // The character set dataset is not consumed by the parser; it stays in the list beside
        // 2:5.
        EXPECT_EQ(block->datasets.size(), 2u);
    }
}

TEST(IimParse, ReadingEndsAtTheFirstDamage) {
    const Bytes good = dataset(2, 25, "kw");
    // In an extended length the top bit is set and the remaining 15 bits say how many length bytes
    // follow: 0x8002 means two, and 00 05 then gives 5 bytes of data. Zero or nine length bytes
    // are refused. Eight 0xFF bytes give a length so large that adding it to the position would
    // wrap around, so it must be compared with the bytes left.
    const struct {
        const char* label;
        Bytes tail;
        std::size_t datasets;
    } cases[] = {
        {"extended 0x8002, five bytes", {0x1C, 2, 120, 0x80, 0x02, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'}, 2},
        {"extended 0x8000", {0x1C, 2, 120, 0x80, 0x00, 'x'}, 1},
        {"extended 0x8009", {0x1C, 2, 120, 0x80, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'x'}, 1},
        {"extended length bytes cut off", {0x1C, 2, 120, 0x80, 0x04, 0x00}, 1},
        {"length past the end", {0x1C, 2, 120, 0x00, 0x09, 'a', 'b'}, 1},
        {"no marker", {0x1D, 2, 120, 0x00, 0x01, 'a'}, 1},
        {"fewer than five bytes left", {0x1C, 2, 120, 0x00}, 1},
        {"huge extended length", {0x1C, 2, 120, 0x80, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
    };
    for (const auto& c : cases) {
        const auto block = parse_iim(concat({good, c.tail}));
        ASSERT_TRUE(block.has_value()) << c.label;
        EXPECT_EQ(block->datasets.size(), c.datasets) << c.label;
        // Whatever the damage behind it, the dataset read before it is kept unchanged.
        EXPECT_EQ(block->datasets[0], (IimDataset{2, 25, bytes("kw")})) << c.label;
    }
    const auto extended = parse_iim(concat({good, cases[0].tail}));
    EXPECT_EQ(extended->datasets[1].data, bytes("hello"));

    // If not even one dataset can be read the result is no block, which callers can tell apart
    // from a block that was damaged later on.
    for (const Bytes& none : {Bytes{}, Bytes{0x1D, 2, 25, 0, 0}, Bytes{0x1C, 2, 25, 0, 9, 'x'}, Bytes{0x1C}}) {
        EXPECT_FALSE(parse_iim(none).has_value());
    }
}

TEST(IimParse, AtMost8192Datasets) {
    Bytes many;
    // 9000 datasets exceed the limit, but the block is not refused: reading stops and the first
    // 8192 are returned.
    for (int i = 0; i < 9000; ++i) {
        const Bytes one = dataset(2, 25, "k");
        many.insert(many.end(), one.begin(), one.end());
    }
    const auto block = parse_iim(many);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->datasets.size(), 8192u);
}

TEST(IimText, LegacyAndUtf8) {
    // Bytes that form whole UTF-8 sequences are kept; otherwise each byte is taken as a Latin-1
    // character. So a lone 0xE9 becomes the two bytes C3 A9, while C3 A9 passes through and is not
    // encoded twice.
    const struct {
        Bytes data;
        std::string text;
    } cases[] = {
        {{0x43, 0x61, 0x66, 0xE9}, "Caf\xC3\xA9"},
        {{0x43, 0x61, 0x66, 0xC3, 0xA9}, "Caf\xC3\xA9"},
        {{0xC3}, "\xC3\x83"},                        // cut off
        {{0xE2, 0x82}, "\xC3\xA2\xC2\x82"},          // cut off
        {{0xC0, 0x80}, "\xC3\x80\xC2\x80"},          // C0 never leads
        {{0xE0, 0x80, 0x80}, "\xE0\x80\x80"},        // overlong passes the loose test
        {{0xF5, 0x80, 0x80, 0x80}, "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(legacy_text_to_utf8(c.data), c.text);
    }
    // Trailing zeros are dropped; a UTF-8 block's bytes are taken as they are.
    const IimBlock legacy = block_of({{2, 120, {'C', 'a', 'f', 0xE9, 0, 0}}});
    EXPECT_EQ(legacy.value(2, 120), "Caf\xC3\xA9");
    const IimBlock utf8 = block_of({{2, 120, {'C', 'a', 'f', 0xE9, 0}}}, true);
    // With the flag set there is no fallback: 0xE9 is returned raw although it is not valid UTF-8
    // on its own. Only the trailing zero goes.
    EXPECT_EQ(utf8.value(2, 120), "Caf\xE9");
    const IimBlock keywords = block_of({{2, 25, bytes("a")}, {2, 5, bytes("t")}, {2, 25, bytes("b")}});
    // Repeated datasets are gathered in block order, even with another dataset between them.
    EXPECT_EQ(keywords.values(2, 25), (Texts{"a", "b"}));
    EXPECT_EQ(keywords.value(2, 99), "");
    EXPECT_TRUE(keywords.values(2, 99).empty());
}

TEST(IimEdit, SetValuesInPlaceAndConvertsTheBlock) {
    IimBlock block = block_of({{2, 5, {'T', 0xE9}}, {2, 25, bytes("x")}, {2, 120, {0xE9}}, {1, 20, {0xE9}}});
    // The new values take the place of the old one, between 2:5 and 2:120, and the empty text is
    // skipped. Since text is being stored, the block becomes UTF-8 and the other texts of record 2
    // are converted with it. The 1:20 dataset in record 1 keeps its raw byte.
    block.set_values(2, 25, Texts{"a", "", "b"});
    EXPECT_TRUE(block.utf8);
    EXPECT_EQ(block.datasets, (std::vector<IimDataset>{{2, 5, bytes("T\xC3\xA9")},
                                                      {2, 25, bytes("a")},
                                                      {2, 25, bytes("b")},
                                                      {2, 120, bytes("\xC3\xA9")},
                                                      {1, 20, {0xE9}}}));

    // An empty list removes the datasets and leaves the character set alone.
    IimBlock legacy = block_of({{2, 25, bytes("x")}, {2, 120, {0xE9}}});
    legacy.set_values(2, 25, Texts{});
    EXPECT_FALSE(legacy.utf8);
    EXPECT_EQ(legacy.datasets, (std::vector<IimDataset>{{2, 120, {0xE9}}}));
    // A list with nothing but empty texts counts as an empty list: nothing is stored, so there is
    // no reason to convert the block.
    legacy.set_values(2, 25, Texts{""});
    EXPECT_FALSE(legacy.utf8);

    // Absent datasets go to the end; an already UTF-8 block is not converted again.
    IimBlock utf8 = block_of({{2, 120, {0xE9}}}, true);
    utf8.set_values(2, 80, Texts{"Ann"});
    // 0xE9 stays as it is because the flag says the data is UTF-8 already; converting again would
    // garble text that had been converted before.
    EXPECT_EQ(utf8.datasets, (std::vector<IimDataset>{{2, 120, {0xE9}}, {2, 80, bytes("Ann")}}));

    utf8.erase(2, 120);
    EXPECT_EQ(utf8.datasets, (std::vector<IimDataset>{{2, 80, bytes("Ann")}}));
}

TEST(IimEdit, Empty) {
    EXPECT_TRUE(IimBlock{}.empty());
    // Record versions and the character set only describe the block, so a block with nothing else
    // counts as empty. Any other dataset, even in the envelope record as below, is content.
    EXPECT_TRUE(block_of({{1, 0, {0, 4}}, {1, 90, {0x1B, 0x25, 0x47}}, {2, 0, {0, 4}}}).empty());
    EXPECT_FALSE(block_of({{2, 0, {0, 4}}, {2, 25, bytes("k")}}).empty());
    EXPECT_FALSE(block_of({{1, 20, bytes("f")}}).empty());
}

TEST(IimWrite, ByteForm) {
    // Even an empty block is written with a record version: dataset 2:0, two bytes long, value 4.
    EXPECT_EQ(write_iim(IimBlock{}), (Bytes{0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04}));

    // Envelope first (but a stored 1:90), the declaration, versions, then the rest.
    const IimBlock block = block_of({{2, 25, bytes("k")},
                                     {1, 90, bytes("junk")},
                                     {2, 0, {0x00, 0x02}},
                                     {1, 0, {0x00, 0x04}},
                                     {3, 10, bytes("r")}},
                                    true);
    // The utf8 flag decides what is written as 1:90, so the stored "junk" is replaced by the UTF-8
    // declaration. A stored 2:0 keeps its value 2 instead of the default 4, and it moves in front
    // of 2:25, which came first in the list.
    EXPECT_EQ(write_iim(block), concat({dataset(1, 0, std::string("\0\4", 2)), dataset(1, 90, "\x1B%G"),
                                        dataset(2, 0, std::string("\0\2", 2)), dataset(2, 25, "k"),
                                        dataset(3, 10, "r")}));

    const std::string caption(40000, 'c');
    const Bytes written = write_iim(block_of({{2, 120, bytes(caption)}}));
    // 7 bytes for the added record version, 9 for the extended header (five plus four length
    // bytes), then the caption.
    ASSERT_EQ(written.size(), 7u + 9u + 40000u);
    // 40000 is above 32767, so the length takes the extended form: 0x8004 announces four length
    // bytes, and 0x9C40 is 40000.
    EXPECT_EQ(Bytes(written.begin() + 7, written.begin() + 16), (Bytes{0x1C, 2, 120, 0x80, 0x04, 0x00, 0x00, 0x9C, 0x40}));
    const std::string longest(32767, 'c');
    const Bytes standard = write_iim(block_of({{2, 120, bytes(longest)}}));
    // The longest data the standard form can carry. The length field starts at 10, behind the
    // 7-byte version dataset and three bytes of marker, record and number, and 0x7FFF leaves the
    // top bit clear.
    EXPECT_EQ(Bytes(standard.begin() + 10, standard.begin() + 12), (Bytes{0x7F, 0xFF}));

    // What is written reads back.
    const auto back = parse_iim(written);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value(2, 120), caption);
    const auto again = parse_iim(write_iim(block));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->utf8);
    // Writing is stable: the rewritten order, the declaration and the kept version come out the
    // same after another reading and writing.
    EXPECT_EQ(write_iim(*again), write_iim(block));
}

TEST(IimNames, NamesPrivacyAndDisplay) {
    // A dataset without a name is shown as its record and number, such as "3:10", and has no
    // privacy class. Not every time counts as a timestamp for privacy: 2:62 does, but 1:80, the
    // sending time, does not.
    const struct {
        std::uint8_t record;
        std::uint8_t number;
        const char* name;
        MetadataPrivacy privacy;
    } cases[] = {
        {1, 0, "EnvelopeRecordVersion", MetadataPrivacy::none},
        {1, 90, "CodedCharacterSet", MetadataPrivacy::none},
        {2, 25, "Keywords", MetadataPrivacy::none},
        {2, 27, "ContentLocationName", MetadataPrivacy::location},
        {2, 101, "Country-PrimaryLocationName", MetadataPrivacy::location},
        {2, 62, "DigitalCreationDate", MetadataPrivacy::timestamp},
        {2, 70, "ProgramVersion", MetadataPrivacy::machineInfo},
        {2, 80, "By-line", MetadataPrivacy::personal},
        {2, 122, "Writer-Editor", MetadataPrivacy::personal},
        {2, 202, "ObjectPreviewData", MetadataPrivacy::hiddenImage},
        {2, 231, "DocumentHistory", MetadataPrivacy::editHistory},
        {2, 232, "ExifCameraInfo", MetadataPrivacy::none},
        {3, 10, "3:10", MetadataPrivacy::none},
        {1, 80, "TimeSent", MetadataPrivacy::none},
        {2, 255, "2:255", MetadataPrivacy::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iim_dataset_name(c.record, c.number), c.name);
        EXPECT_EQ(iim_dataset_privacy(c.record, c.number), c.privacy) << c.name;
    }
    // Separators are added only if the dataset is a date or time and the whole text fits: eight
    // digits for a date, six for a time with an optional sign and four digits for the zone. A
    // letter, a missing digit or a wrong sign leaves the text untouched, and the eight digits
    // under 2:25 stay as typed because that is a keyword.
    const struct {
        std::uint8_t record;
        std::uint8_t number;
        const char* text;
        const char* shown;
    } texts[] = {
        {2, 55, "20240305", "2024-03-05"},
        {1, 70, "19991231", "1999-12-31"},
        {2, 55, "2024035", "2024035"},
        {2, 55, "2024o305", "2024o305"},
        {2, 60, "101112+0200", "10:11:12+02:00"},
        {2, 63, "235959-0530", "23:59:59-05:30"},
        {1, 80, "101112", "10:11:12"},
        {2, 60, "1011", "1011"},
        {2, 60, "101112*0200", "101112*0200"},
        {2, 60, "101112+02a0", "101112+02a0"},
        {2, 25, "20240305", "20240305"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(iim_display_text(t.record, t.number, t.text), t.shown) << t.text;
    }
}

}  // namespace
}  // namespace velmor::metadata

// The geometry, anti-alias mode and paragraph box a type layer takes from
// its type tool block: as ag-psd wrote them into the text fixture, from
// blocks built item by item, and from blocks cut short or damaged.

#include "formats/psd/document_reader.h"
#include "formats/psd/psd_descriptor_builder.h"
#include "formats/psd/text_engine_data.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {
namespace {

using namespace velmor::psd::testing;
using Bytes = std::vector<std::uint8_t>;

// Reads in binary mode, so no newline translation changes the bytes. A file that cannot be opened
// gives an empty vector instead of an error, and the tests then fail at a later step.
Bytes fixture_bytes() {
    std::ifstream file(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The payloads of the file's type tool blocks, in file order.
std::vector<Bytes> fixture_type_tool_payloads() {
    // Scans the raw bytes for the signature and key instead of parsing the document, so the
    // payloads do not depend on the reader under test. They are copied out, so they outlive the
    // local file buffer.
    const Bytes file = fixture_bytes();
    constexpr std::string_view kTag = "8BIMTySh";
    std::vector<Bytes> payloads;
    auto at = file.begin();
    // The search resumes at the end of each payload, so the same eight bytes inside a block's own
    // data cannot start a false match.
    while ((at = std::search(at, file.end(), kTag.begin(), kTag.end())) != file.end()) {
        const auto length_at = at + static_cast<std::ptrdiff_t>(kTag.size());
        // The four length bytes have to be there before they are read; a tag at the very end of
        // the file stops the scan.
        if (file.end() - length_at < 4) {
            break;
        }
        // The length is big-endian. Each shifted byte is widened to 32 bits unsigned first, since
        // a byte of 0x80 or more shifted by 24 would not fit a signed int.
        const std::uint32_t length = (std::uint32_t{length_at[0]} << 24) | (std::uint32_t{length_at[1]} << 16) |
                                     (std::uint32_t{length_at[2]} << 8) | length_at[3];
        const auto begin = length_at + 4;
        // Checked before begin + length is formed, because moving an iterator past the end is
        // undefined. A payload cut off by the end of the file is dropped, not shortened.
        if (static_cast<std::uint32_t>(file.end() - begin) < length) {
            break;
        }
        payloads.emplace_back(begin, begin + length);
        at = begin + length;
    }
    return payloads;
}

std::string metadata(const Layer& layer, const std::string& key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string("<none>") : it->second;
}

// Runs the whole document reader and checks the metadata it leaves on each layer. The values are
// compared as text, so the number formatting counts too: a whole double has to appear as "4", not
// as "4.0".
TEST(PsdTypeToolGeometry, TheFixtureLayersKeepTheirBlockGeometry) {
    const Document document = read_document(fixture_bytes(), ReadOptions{});
    // The map holds pointers to the document's own layers, so the document has to stay alive and
    // unchanged while the map is in use. With two layers of one name the later one would win.
    std::map<std::string, const Layer*> by_name;
    for (const Layer& layer : document.layers()) {
        by_name[layer.name()] = &layer;
    }
    struct Case {
        const char* layer;
        const char* key;
        const char* value;
    };
    // ag-psd writes no "bounds" items and a zero tail; the box layer's
    // engine data holds its box, the point layer's box falls back to 1 x 1.
    const Case cases[] = {
        {"Hello", "velmor.psd.text.transform", "1 0 0 1 4 12"},
        {"Hello", "velmor.text.transform", "1 0 0 1 4 12"},
        {"Hello", "velmor.psd.text.bounds", "0 0 0 0"},
        {"Hello", "velmor.psd.text.bounding_box", "0 0 0 0"},
        {"Hello", "velmor.psd.text.box_bounds", "0 0 1 1"},
        {"Hello", "velmor.psd.text.tail_bounds", "0 0 0 0"},
        {"Hello", "velmor.psd.text.index", "0"},
        {"Hello", "velmor.text.anti_alias", "3"},
        {"Hello", "velmor.text.flow", "point"},
        {"Hello", "velmor.text.orientation", "<none>"},
        {"Hello", "velmor.text.warp", "<none>"},
        {"Winter Sale -40%", "velmor.psd.text.transform", "1 0 0 1 2 16"},
        {"Winter Sale -40%", "velmor.psd.text.bounds", "0 0 0 0"},
        {"Winter Sale -40%", "velmor.psd.text.box_bounds", "0 0 44 14"},
        {"Winter Sale -40%", "velmor.psd.text.tail_bounds", "0 0 0 0"},
        {"Winter Sale -40%", "velmor.text.anti_alias", "4"},
        {"Winter Sale -40%", "velmor.text.flow", "box"},
        {"Winter Sale -40%", "velmor.text.box_width", "44"},
        {"Winter Sale -40%", "velmor.text.box_height", "14"},
        {"Winter Sale -40%", "velmor.text.orientation", "<none>"},
        {"Winter Sale -40%", "velmor.text.warp", "<none>"},
    };
    for (const Case& c : cases) {
        // Has to come before the lookup below: operator[] on a missing name would insert a null
        // pointer, which the next line would then dereference.
        ASSERT_TRUE(by_name.count(c.layer)) << c.layer;
        EXPECT_EQ(metadata(*by_name[c.layer], c.key), c.value) << c.layer << " " << c.key;
    }
}

// Calls the block readers on the payloads themselves, without the document reader between. File
// order matters: the first payload is the point text "Hello", the second the box text "Winter Sale
// -40%".
TEST(PsdTypeToolGeometry, TheFixtureBlocksReadDirectly) {
    const std::vector<Bytes> payloads = fixture_type_tool_payloads();
    ASSERT_EQ(payloads.size(), 2u);
    const std::optional<PsdTextGeometry> hello = extract_type_tool_geometry(payloads[0]);
    const std::optional<PsdTextGeometry> sale = extract_type_tool_geometry(payloads[1]);
    // Both optionals are dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(hello && sale);
    EXPECT_EQ(hello->transform, (std::array<double, 6>{1, 0, 0, 1, 4, 12}));
    EXPECT_EQ(sale->transform, (std::array<double, 6>{1, 0, 0, 1, 2, 16}));
    EXPECT_EQ(sale->box_bounds, (PsdTextBoundsD{0, 0, 44, 14}));
    EXPECT_FALSE(hello->vertical || sale->vertical);
    EXPECT_FALSE(hello->warp || sale->warp);
    EXPECT_EQ(extract_type_tool_anti_alias(payloads[0]), 3);
    EXPECT_EQ(extract_type_tool_anti_alias(payloads[1]), 4);
    // Point text has no text box at all, although its geometry still carries the 1 x 1 fallback in
    // box_bounds. The two readers answer different questions and must not be swapped.
    EXPECT_EQ(extract_type_tool_text_box(payloads[0]), std::nullopt);
    EXPECT_EQ(extract_type_tool_text_box(payloads[1]), (Rect{0, 0, 44, 14}));
}

// Makes a raw data item from readable text, so a test can spell out engine data such as
// "/ShapeType 1" and have it stored byte for byte.
DescriptorValue raw(std::string_view text) {
    DescriptorValue value;
    value.kind = DescriptorValue::Kind::raw_data;
    value.data.assign(text.begin(), text.end());
    return value;
}

// The class is "bounds" whichever key the object is stored under; the tests put it under "bounds"
// and under "boundingBox".
DescriptorValue bounds_object(const Items& items) { return d_object("bounds", items); }

// A whole type tool block around the given text and warp descriptor items.
Bytes type_tool_block(const Items& text, const Items& warp, std::array<std::int32_t, 4> tail = {}) {
    // The fields before the text descriptor take 2 + 6 * 8 + 2 + 4 = 56 bytes. The last test
    // relies on the same offset when it skips to the descriptor in the fixture's block.
    BigEndianWriter writer;
    writer.write_u16(1);
    // Six different values, so two swapped matrix entries would show. Each is a binary fraction
    // that a double holds exactly, which lets the tests compare with plain equality.
    for (const double value : {0.5, 0.25, -0.25, 2.0, 30.0, 40.0}) {
        write_f64(writer, value);
    }
    writer.write_u16(50);
    writer.write_u32(16);
    write_descriptor(writer, d_object_of("TxLr", text));
    writer.write_u16(1);
    writer.write_u32(16);
    write_descriptor(writer, d_object_of("warp", warp));
    // Four signed 32-bit values close the block; when the caller gives none they are zeros, like
    // the tail in the fixture's blocks.
    for (const std::int32_t value : tail) {
        write_i32(writer, value);
    }
    return writer.bytes();
}

// The left and top edges are negative, so a reader that drops a sign or takes the right edge for
// the width gives a different box: the width is 120 - (-2) = 122.
const Items kBounds = {{"bounds", bounds_object({{"Left", d_unit("#Pnt", -2)},
                                                 {"Top ", d_unit("#Pnt", -30)},
                                                 {"Rght", d_unit("#Pnt", 120)},
                                                 {"Btom", d_unit("#Pnt", 8)}})}};

// Takes the first list by value and appends to that copy, so shared constants such as kBounds stay
// as they are. The added items follow the existing ones in the written descriptor.
Items with(Items items, const Items& more) {
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

TEST(PsdTypeToolGeometry, BuiltBlocksGiveEachField) {
    // Sets the fields that the fixture leaves at zero or unset: a text index, vertical orientation
    // and a tail of four different numbers. The "warpNone" style must still come out as no warp.
    const Bytes point = type_tool_block(with(kBounds, {{"TextIndex", d_long(3)}, {"Ornt", d_enum("Ornt", "Vrtc")}}),
                                        {{"warpStyle", d_enum("warpStyle", "warpNone")}}, {1, -2, 3, 4});
    const std::optional<PsdTextGeometry> geometry = extract_type_tool_geometry(point);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->transform, (std::array<double, 6>{0.5, 0.25, -0.25, 2.0, 30.0, 40.0}));
    EXPECT_EQ(geometry->bounds, (PsdTextBoundsD{-2, -30, 120, 8}));
    EXPECT_EQ(geometry->bounding_box, geometry->bounds);  // no boundingBox item
    EXPECT_EQ(geometry->box_bounds, (PsdTextBoundsD{0, 0, 122, 8}));  // the height from the bottom alone
    EXPECT_EQ(geometry->text_rect, (std::array<std::int32_t, 4>{1, -2, 3, 4}));
    EXPECT_EQ(geometry->text_index, 3);
    EXPECT_TRUE(geometry->vertical);
    EXPECT_FALSE(geometry->warp);

    // Only a left and a top: the right and bottom take them.
    const Bytes corner = type_tool_block(
        {{"bounds", bounds_object({{"Left", d_number(10)}, {"Top ", d_number(5)}})},
         {"boundingBox", bounds_object({{"Left", d_number(1)}, {"Top ", d_number(2)}, {"Rght", d_number(3)},
                                        {"Btom", d_number(4)}})},
         {"TextIndex", d_number(7)},
         {"Ornt", d_text("Vrtc")}},
        {});
    const std::optional<PsdTextGeometry> partial = extract_type_tool_geometry(corner);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->bounds, (PsdTextBoundsD{10, 5, 10, 5}));
    EXPECT_EQ(partial->bounding_box, (PsdTextBoundsD{1, 2, 3, 4}));
    // Left and right are both 10, so the width of 0 is raised to 1. The height is the bottom edge,
    // which was itself filled in from the top, 5.
    EXPECT_EQ(partial->box_bounds, (PsdTextBoundsD{0, 0, 1, 5}));
    EXPECT_EQ(partial->text_index, 0);  // not an integer item
    EXPECT_FALSE(partial->vertical);    // not an enumerated item
}

// Each case puts a warp descriptor next to the same text bounds. An empty expectation means that
// the geometry is still read but carries no warp.
TEST(PsdTypeToolGeometry, WarpsThatBendAreKept) {
    struct Case {
        Items warp;
        std::optional<TextWarp> expected;
    };
    // The four edges are those of kBounds: a warp takes its box from the text descriptor, not from
    // its own items. "warpPerspective" becomes the horizontal distortion and
    // "warpPerspectiveOther" the vertical one.
    TextWarp arc;
    arc.style = "warpArc";
    arc.orientation = "Vrtc";
    arc.bend = 50;
    arc.horizontal_distortion = -10;
    arc.vertical_distortion = 5;
    arc.left = -2;
    arc.top = -30;
    arc.right = 120;
    arc.bottom = 8;
    // Starts from the arc to keep the edges, then replaces the rest. The bend is 0 because the
    // item is absent, yet the warp is kept for its distortion of 20. The orientation is given as
    // text, so it is not taken and "Hrzn" stays.
    TextWarp flag = arc;
    flag.style = "warpFlag";
    flag.orientation = "Hrzn";
    flag.bend = 0;
    flag.horizontal_distortion = 20;
    flag.vertical_distortion = 0;
    const Case cases[] = {
        {{{"warpStyle", d_enum("warpStyle", "warpArc")},
          {"warpValue", d_number(50)},
          {"warpPerspective", d_number(-10)},
          {"warpPerspectiveOther", d_unit("#Prc", 5)},
          {"warpRotate", d_enum("Ornt", "Vrtc")}},
         arc},
        // A style that bends by nothing is no warp.
        {{{"warpStyle", d_enum("warpStyle", "warpArc")}, {"warpValue", d_number(0)}}, std::nullopt},
        {{{"warpStyle", d_enum("warpStyle", "warpNone")}, {"warpValue", d_number(50)}}, std::nullopt},
        // A style given as text is not taken: the default "warpNone" stays.
        {{{"warpStyle", d_text("warpArc")}, {"warpValue", d_number(50)}}, std::nullopt},
        {{{"warpStyle", d_enum("warpStyle", "warpFlag")},
          {"warpPerspective", d_long(20)},
          {"warpRotate", d_text("Vrtc")}},
         flag},
    };
    for (const Case& c : cases) {
        const std::optional<PsdTextGeometry> geometry = extract_type_tool_geometry(type_tool_block(kBounds, c.warp));
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->warp, c.expected) << (c.expected ? c.expected->style : "none");
    }
}

// The ids have to match exactly, including case: "AnSm" gives 3 while "ansm" gives nothing. An
// unknown id, a text item and a plain integer also give nothing, so no mode is made up from them.
TEST(PsdTypeToolGeometry, AntiAliasModesFromTheirIds) {
    struct Case {
        DescriptorValue value;
        std::optional<std::int32_t> code;
    };
    const Case cases[] = {
        {d_enum("Annt", "Anno"), 0},
        {d_enum("Annt", "AnCr"), 1},
        {d_enum("Annt", "AnSt"), 2},
        {d_enum("Annt", "AnSm"), 3},
        {d_enum("Annt", "antiAliasSharp"), 4},
        {d_enum("Annt", "antiAliasPlatformLCD"), 6},
        {d_enum("Annt", "antiAliasPlatformGray"), 7},
        {d_enum("Annt", "ansm"), std::nullopt},
        {d_enum("Annt", "antiAliasNone"), std::nullopt},
        {d_text("AnSm"), std::nullopt},
        {d_long(3), std::nullopt},
    };
    for (const Case& c : cases) {
        const Bytes block = type_tool_block({{"AntA", c.value}}, {});
        EXPECT_EQ(extract_type_tool_anti_alias(block), c.code) << c.value.enum_value << c.value.text;
    }
    // A text descriptor without an "AntA" item gives an empty result, which callers can tell apart
    // from mode 0.
    EXPECT_EQ(extract_type_tool_anti_alias(type_tool_block({}, {})), std::nullopt);
}

// Compares two results from one block: the whole-pixel text box, which only box text gets, and the
// fractional box_bounds of the geometry, which has fallbacks of its own. The cases show where the
// two part ways.
TEST(PsdTypeToolGeometry, BoxTextTakesItsBoxFromTheEngineData) {
    struct Case {
        const char* name;
        Items text;
        std::optional<Rect> box;
        std::optional<PsdTextBoundsD> box_bounds;
    };
    // Starts at 3, 4 so that a box taken from here cannot be mistaken for an engine data box
    // starting at 0, 0. The text box height is 24 - 4 = 20, while the fallback for box_bounds uses
    // the bottom alone, 24.
    const Items descriptor_bounds = {{"bounds", bounds_object({{"Left", d_number(3)}, {"Top ", d_number(4)},
                                                               {"Rght", d_number(53.5)}, {"Btom", d_number(24)}})}};
    // In the shifted box the inner brackets are ignored, giving -10.5, 2, 30, 20; the left edge
    // rounds to -11, the width is 41 and the height 18. A list of zeros falls back to the
    // descriptor bounds for the text box, but box_bounds keeps the zeros. A list of three numbers
    // does not count, so "boundingBox" sizes the text box. A side of 0.2 rounds to nothing, and
    // with no descriptor bounds there is no text box.
    const Case cases[] = {
        {"rounded box", {{"EngineData", raw("<< /ShapeType 1 /BoxBounds [ 0 0 200.4 99.5 ] >>")}},
         Rect{0, 0, 200, 100}, PsdTextBoundsD{0, 0, 200.4, 99.5}},
        {"shifted box", {{"EngineData", raw("/BoxBounds [-10.5 2 [ 30 ] 20 ] /ShapeType 1")}}, Rect{-11, 2, 41, 18},
         PsdTextBoundsD{-10.5, 2, 30, 20}},
        {"point text", with(descriptor_bounds, {{"EngineData", raw("/ShapeType 0 /BoxBounds [0 0 40 20]")}}),
         std::nullopt, PsdTextBoundsD{0, 0, 40, 20}},
        {"no box list", with(descriptor_bounds, {{"EngineData", raw("/ShapeType 1 /PointBase [0 0]")}}),
         std::nullopt, PsdTextBoundsD{0, 0, 50.5, 24}},
        {"empty box from descriptor bounds",
         with(descriptor_bounds, {{"EngineData", raw("/ShapeType 1 /BoxBounds [0 0 0 0]")}}), Rect{3, 4, 51, 20},
         PsdTextBoundsD{0, 0, 0, 0}},
        {"short list, bounding box",
         {{"boundingBox", bounds_object({{"Left", d_number(1)}, {"Top ", d_number(1)}, {"Rght", d_number(9)},
                                         {"Btom", d_number(5)}})},
          {"EngineData", raw("/ShapeType 1 /BoxBounds [0 0 10]")}},
         Rect{1, 1, 8, 4}, PsdTextBoundsD{0, 0, 1, 1}},
        {"nothing to size it", {{"EngineData", raw("/ShapeType 1 /BoxBounds [0 0 0.2 0.2]")}}, std::nullopt,
         PsdTextBoundsD{0, 0, 0.2, 0.2}},
    };
    for (const Case& c : cases) {
        const Bytes block = type_tool_block(c.text, {});
        EXPECT_EQ(extract_type_tool_text_box(block), c.box) << c.name;
        const std::optional<PsdTextGeometry> geometry = extract_type_tool_geometry(block);
        ASSERT_TRUE(geometry) << c.name;
        EXPECT_EQ(geometry->box_bounds, c.box_bounds) << c.name;
    }
}

TEST(PsdTypeToolGeometry, CutAndDamagedBlocksGiveNothingButNeverThrow) {
    const Bytes whole = fixture_type_tool_payloads().at(1);
    // Copies the first bytes of the block. The size must not exceed that of the whole block, since
    // the iterator is not checked.
    const auto cut = [&](std::size_t size) { return Bytes(whole.begin(), whole.begin() + static_cast<long>(size)); };
    // Where the text descriptor ends: the warp version follows it.
    BigEndianReader reader(whole);
    // Skips the fixed fields before the text descriptor: 2 bytes, six doubles, 2 bytes and 4
    // bytes.
    reader.skip(56);
    (void)read_descriptor(reader);
    const std::size_t descriptor_end = reader.position();
    // Leaves room for the cut at 20 bytes past the descriptor and for the damage written 6 to 17
    // bytes past it; without it both could run over the end.
    ASSERT_LT(descriptor_end + 22, whole.size());

    struct Case {
        const char* name;
        Bytes payload;
        bool geometry;
        bool anti_alias;
    };
    // The text descriptor's item count follows its name and class id.
    BigEndianReader header(whole);
    header.skip(56);
    (void)read_descriptor_unicode_string(header);
    (void)read_descriptor_id(header);
    Bytes bad_count = whole;
    // Turns the count into 0x7F7F7F7F, over two billion items. The reader has to give up when the
    // data runs out, and must not throw on the way.
    std::fill_n(bad_count.begin() + static_cast<long>(header.position()), 4, 0x7F);
    Bytes bad_type = whole;
    const std::string_view type_code = "TEXT";
    // Starts behind the 56 fixed bytes, so the match lies in the descriptors. Overwriting the
    // four-letter type leaves the reader with an item whose size it cannot know, and the block is
    // refused.
    auto text_type = std::search(bad_type.begin() + 56, bad_type.end(), type_code.begin(), type_code.end());
    ASSERT_NE(text_type, bad_type.end());
    std::copy_n("XXXX", 4, text_type);
    Bytes bad_warp = whole;
    // The first 6 bytes after the text descriptor are left alone, and the damage starts at the
    // warp descriptor itself.
    std::fill_n(bad_warp.begin() + static_cast<long>(descriptor_end) + 6, 12, 0xFF);
    // The dividing line is the end of the text descriptor. One byte less gives nothing; from there
    // on the geometry and the anti-alias mode are read, even when the warp part is cut or damaged.
    const Case cases[] = {
        {"empty", {}, false, false},
        {"55 bytes", cut(55), false, false},
        {"56 bytes", cut(56), false, false},
        {"inside the text descriptor", cut(descriptor_end / 2), false, false},
        {"one byte short of the text descriptor", cut(descriptor_end - 1), false, false},
        {"only the text descriptor", cut(descriptor_end), true, true},
        {"inside the warp descriptor", cut(descriptor_end + 20), true, true},
        {"damaged item count", bad_count, false, false},
        {"unknown item type", bad_type, false, false},
        {"damaged warp descriptor", bad_warp, true, true},
        {"whole", whole, true, true},
    };
    for (const Case& c : cases) {
        std::optional<PsdTextGeometry> geometry;
        EXPECT_NO_THROW(geometry = extract_type_tool_geometry(c.payload)) << c.name;
        EXPECT_EQ(geometry.has_value(), c.geometry) << c.name;
        // A block that is still readable has to give the same values as the whole one, not just
        // any values.
        if (geometry) {
            EXPECT_EQ(geometry->transform, (std::array<double, 6>{1, 0, 0, 1, 2, 16})) << c.name;
            EXPECT_EQ(geometry->box_bounds, (PsdTextBoundsD{0, 0, 44, 14})) << c.name;
            EXPECT_FALSE(geometry->warp) << c.name;
        }
        std::optional<std::int32_t> anti_alias;
        EXPECT_NO_THROW(anti_alias = extract_type_tool_anti_alias(c.payload)) << c.name;
        EXPECT_EQ(anti_alias.has_value(), c.anti_alias) << c.name;
        // The box comes from the engine data bytes wherever they still are.
        EXPECT_NO_THROW((void)extract_type_tool_text_box(c.payload)) << c.name;
    }
    EXPECT_EQ(extract_type_tool_text_box(cut(descriptor_end)), (Rect{0, 0, 44, 14}));
}

}  // namespace
}  // namespace velmor::psd

// The type tool block of a text layer: its layout, the generated geometry,
// the kept imported block that only takes new characters, and files whose
// type layers psd-tools reads back as we put them in.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/engine_data_tree.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/psd_type_layer_script.h"
#include "formats/psd/text_engine_block.h"
#include "formats/psd/text_engine_properties.h"
#include "formats/psd/text_engine_template.h"
#include "formats/psd/type_tool_block.h"
#include "formats/psd/unicode_text.h"

#include "core/model/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a layer whose pixel buffer has the size of its bounds, so the geometry code can compare
// the two. The metadata map replaces whatever the layer had. The default rectangle is x 10, y 20,
// width 100, height 40, which puts its right and bottom edges at 110 and 60.
Layer text_layer(std::map<std::string, std::string> metadata, Rect bounds = {10, 20, 100, 40}) {
    Layer layer(1, "Text", PixelBuffer(bounds.width, bounds.height, PixelFormat::rgba8()));
    layer.set_bounds(bounds);
    layer.metadata() = std::move(metadata);
    return layer;
}

// The parts of a block in the order in which they are stored, filled by read_block.
struct ReadBlock {
    std::array<double, 6> transform{};
    DescriptorObject text;
    DescriptorObject warp;
    std::array<std::int32_t, 4> bounds{};
    std::size_t rest = 0;
};

// Walks the payload strictly in order, since nothing but the reading position says where a part
// begins. Fixed fields are checked on the way with EXPECT, because the ASSERT macros need a
// function that returns void. After a mismatch the reading goes on, so the first failure reported
// is the one to look at.
ReadBlock read_block(const Bytes& payload) {
    BigEndianReader reader(payload);
    ReadBlock block;
    EXPECT_EQ(reader.read_u16(), 1);
    for (double& value : block.transform) {
        value = read_f64(reader);
    }
    EXPECT_EQ(reader.read_u16(), 50);
    EXPECT_EQ(reader.read_u32(), 16u);
    block.text = read_descriptor(reader);
    EXPECT_EQ(reader.read_u16(), 1);
    EXPECT_EQ(reader.read_u32(), 16u);
    block.warp = read_descriptor(reader);
    for (std::int32_t& value : block.bounds) {
        // Read as unsigned and then cast, so an edge with the top bit set comes back as a negative
        // coordinate.
        value = static_cast<std::int32_t>(reader.read_u32());
    }
    // Bytes left after the four edges. Tests of generated blocks expect 0, which catches both
    // trailing padding outside the descriptors and a wrong length inside them.
    block.rest = reader.remaining();
    return block;
}

// Lists the keys as stored, from the entry list, since a lookup by key says nothing about their
// order.
std::vector<std::string> keys(const DescriptorObject& object) {
    std::vector<std::string> out;
    for (const DescriptorObject::KeyEntry& entry : object.entries) {
        out.push_back(entry.key);
    }
    return out;
}

// Copies by range, not as a C string, because the UTF-16 text inside the engine data contains zero
// bytes.
std::string engine_of(const ReadBlock& block) {
    const DescriptorValue& value = block.text.values.at("EngineData");
    return std::string(value.data.begin(), value.data.end());
}

TEST(PsdTypeToolBlock, GeneratedLayout) {
    // Carriage return and line feed are not merged: each turns into a return of its own, and a
    // closing return is added, so "a\r\nb" becomes the five characters "a\r\rb\r".
    const Layer layer = text_layer({{"velmor.text", "a\r\nb"}, {"velmor.text.size", "12"}});
    const std::optional<Bytes> payload = photoshop_type_tool_payload_for_layer(layer, layer.bounds(), std::nullopt);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->size() % 2, 0u);
    const ReadBlock block = read_block(*payload);
    EXPECT_EQ(block.rest, 0u);
    EXPECT_EQ(block.text.class_id, "TxLr");
    // Compared as an ordered list, so a key that is added, dropped or moved fails the test even if
    // its value is right.
    EXPECT_EQ(keys(block.text), (std::vector<std::string>{"Txt ", "textGridding", "Ornt", "AntA", "bounds",
                                                          "boundingBox", "EngineData", "TextIndex"}));
    EXPECT_EQ(block.text.values.at("Txt ").text, "a\r\rb\r");
    EXPECT_EQ(block.text.values.at("AntA").enum_value, "AnSm");
    EXPECT_EQ(block.text.values.at("Ornt").enum_value, "Hrzn");
    EXPECT_EQ(block.warp.class_id, "warp");
    EXPECT_EQ(keys(block.warp), (std::vector<std::string>{"warpStyle", "warpValue", "warpPerspective",
                                                          "warpPerspectiveOther", "warpRotate"}));
    EXPECT_EQ(block.warp.values.at("warpStyle").enum_value, "warpNone");
    // Left, top, right, bottom, not width and height: 10 + 100 = 110 and 20 + 40 = 60.
    EXPECT_EQ(block.bounds, (std::array<std::int32_t, 4>{10, 20, 110, 60}));
    const std::string engine = engine_of(block);
    EXPECT_TRUE(engine.starts_with("<<\n/EngineDict <<\n/Editor << /Text " + engine_escaped_utf16_string("a\r\rb\r")));
    // With no anti-alias metadata the engine data carries 3, which agrees with the AnSm in the
    // descriptor above.
    EXPECT_NE(engine.find("/AntiAlias 3 /UseFractionalGlyphWidths true"), std::string::npos);
}

// Known codes map to their own identifier. A gap in the range (5), a value far above it (40) and a
// negative one (-2) all fall back to AnSm, the identifier of code 3.
TEST(PsdTypeToolBlock, AntiAliasCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "Anno"}, {"1", "AnCr"}, {"2", "AnSt"}, {"3", "AnSm"}, {"4", "antiAliasSharp"}, {"5", "AnSm"},
        {"6", "antiAliasPlatformLCD"}, {"7", "antiAliasPlatformGray"}, {"40", "AnSm"}, {"-2", "AnSm"},
    };
    for (const auto& [code, id] : cases) {
        const Layer layer = text_layer({{"velmor.text", "Hi"}, {"velmor.text.anti_alias", code}});
        const ReadBlock block = read_block(*photoshop_type_tool_payload_for_layer(layer, layer.bounds(), 2));
        EXPECT_EQ(block.text.values.at("AntA").enum_value, id) << code;
        // The index passed as the last argument has to arrive in the descriptor unchanged.
        EXPECT_EQ(block.text.values.at("TextIndex").integer, 2);
        // The two places treat a large code differently: the descriptor falls back to AnSm, while
        // the engine data gets 16 in place of 40.
        if (std::string(code) == "40") {
            EXPECT_NE(engine_of(block).find("/AntiAlias 16 "), std::string::npos);
        }
    }
}

TEST(PsdTypeToolBlock, OddPayloadsGetOneMoreLineFeed) {
    // One more character changes the descriptor's length by two bytes, so the
    // two parities come from the engine text's escapes alone.
    for (const char* text : {"ab", "a(", "((", "(((", "a\\\\"}) {
        const Layer layer = text_layer({{"velmor.text", text}});
        const Bytes payload = *photoshop_type_tool_payload_for_layer(layer, layer.bounds(), std::nullopt);
        EXPECT_EQ(payload.size() % 2, 0u) << text;
        const std::string engine = engine_of(read_block(payload));
        // Both endings are accepted because the padding, where needed, is a line feed inside the
        // engine data and not a byte after the block. Read back, the block must still be well
        // formed.
        EXPECT_TRUE(engine.ends_with("\n>>") || engine.ends_with("\n>>\n")) << text;
    }
}

// Checks the computed geometry directly, without going through payload bytes. The double bounds
// are relative to the transform's origin, while the pixel bounds are in document coordinates.
TEST(PsdTypeToolBlock, GeneratedGeometry) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> metadata;
        Rect rect;
        std::array<double, 6> transform;
        PsdTextBoundsD bounds;
        std::array<std::int32_t, 4> pixel_bounds;
    };
    // Both vertical cases describe a box inset by 9 on each side. In the first the origin is x 5 +
    // 73 = 78, y 7 + 9 = 16, so the edges land at 78 - 64 = 14, 78 + 18 = 96, 16 and 16 + 282 =
    // 298, against a layer from 5, 7 to 105, 307. Centring keeps that box and moves only the
    // origin to its middle: y is 9 + 141 = 150, and the bounds reach 141 both ways, from 9 to 291.
    const Case cases[] = {
        {"vertical point text, left aligned",
         {{"velmor.text", "Tall"}, {"velmor.text.size", "36"}, {"velmor.text.orientation", "vertical"}},
         {5, 7, 100, 300},
         {1, 0, 0, 1, 5 + 73, 7 + 9},
         {-64, 0, 18, 282},
         {5, 7, 105, 307}},
        {"vertical point text, centred",
         {{"velmor.text", "Tall"},
          {"velmor.text.size", "36"},
          {"velmor.text.orientation", "vertical"},
          {"velmor.text.paragraph_runs", "v1\n0\t4\tcenter"}},
         {0, 0, 100, 300},
         {1, 0, 0, 1, 73, 9 + 141},
         {-64, -141, 18, 141},
         {0, 0, 100, 300}},
        {"box text with an inset and a fractional file box",
         {{"velmor.text", "Box"},
          {"velmor.text.flow", "box"},
          {"velmor.text.box_width", "300"},
          {"velmor.text.box_height", "121"},
          {"velmor.text.file_box", "300.4 120.6"},
          {"velmor.text.box_baseline_inset", "2.01"},
          {"velmor.text.raster_status", "velmor_raster"},
          {"velmor.text.transform", "1 0 0 1 4 6"}},
         {4, 6, 300, 121},
         {1, 0, 0, 1, 4, 6 + 2.015625},
         {0, -2.015625, 300.4, 120 - 2.015625 + 0.6},
         {4, 6, 304, 127}},
        // A box width beyond the pixel range saturates instead of wrapping.
        {"huge box",
         {{"velmor.text", "Box"}, {"velmor.text.flow", "box"}, {"velmor.text.box_width", "2147483647"}},
         {2000, 0, 10, 10},
         {1, 0, 0, 1, 2000, 0},
         {0, 0, 2147483647.0, 10},
         {2000, 0, 2147483647, 10}},
    };
    for (const Case& c : cases) {
        const Layer layer = text_layer(c.metadata, c.rect);
        const std::optional<TextEngineInputs> inputs = text_engine_inputs_for_layer(layer, c.rect);
        // The inputs are dereferenced for the geometry call, so a layer without them must end the
        // test here.
        ASSERT_TRUE(inputs.has_value()) << c.name;
        const PsdTextGeometry geometry = generated_text_geometry(layer, c.rect, *inputs, std::nullopt);
        for (std::size_t i = 0; i < 6; ++i) {
            // The expected values are sums of decimal fractions such as 300.4 and 0.6, which
            // doubles cannot hold exactly, hence the tolerance.
            EXPECT_NEAR(geometry.transform[i], c.transform[i], 1e-9) << c.name << " " << i;
        }
        EXPECT_NEAR(geometry.bounds.left, c.bounds.left, 1e-9) << c.name;
        // The box case shows the inset landing on a multiple of 1/64: 2.01 * 64 = 128.64, and 129
        // / 64 = 2.015625. The origin goes down by that amount and the top goes up by it, so the
        // box still starts at y 6 in the document.
        EXPECT_NEAR(geometry.bounds.top, c.bounds.top, 1e-9) << c.name;
        EXPECT_NEAR(geometry.bounds.right, c.bounds.right, 1e-9) << c.name;
        EXPECT_NEAR(geometry.bounds.bottom, c.bounds.bottom, 1e-9) << c.name;
        // Whole numbers, so compared exactly. The fractional file box does not reach them: the
        // right edge is 4 + 300 = 304, not 304.4.
        EXPECT_EQ(geometry.text_rect, c.pixel_bounds) << c.name;
    }
}

// The origin of horizontal point text sits on the first baseline instead of at the layer's top
// edge, and both boxes are measured from there, so parts above the baseline have negative values.
TEST(PsdTypeToolBlock, PointTextOriginMovesToTheFirstBaseline) {
    Layer layer = text_layer({{"velmor.text", "Hi"}, {"velmor.text.first_baseline", "30"}}, {10, 20, 60, 40});
    for (int y = 5; y < 35; ++y) {
        // Paints a column one pixel wide, x 4 and y 5 to 34, by setting just the alpha byte. The
        // painted area is found from alpha, so the colour does not matter here.
        layer.pixels().pixel(4, y)[3] = 255;
    }
    const std::optional<TextEngineInputs> inputs = text_engine_inputs_for_layer(layer, layer.bounds());
    const PsdTextGeometry geometry = generated_text_geometry(layer, layer.bounds(), *inputs, std::nullopt);
    // The layer's top 20 plus the first baseline 30 gives the origin's y of 50.
    EXPECT_EQ(geometry.transform, (std::array<double, 6>{1, 0, 0, 1, 10, 50}));
    // The painted column seen from the baseline: top 5 - 30 = -25 and bottom 35 - 30 = 5. The
    // right edge is exclusive, hence 4 to 5 for a single column.
    EXPECT_EQ(geometry.bounding_box, (PsdTextBoundsD{4, -25, 5, 5}));
    // The whole layer rectangle, whatever is painted in it: the top is 0 - 30 = -30 and the bottom
    // 40 - 30 = 10.
    EXPECT_EQ(geometry.bounds, (PsdTextBoundsD{0, -30, 60, 10}));
}

// Covers the decision whether a layer gets a generated block, which is separate from building that
// block.
TEST(PsdTypeToolBlock, DecisionsForImportedLayers) {
    // The record keeps only a pointer to the layer, so each layer below is a named local that
    // outlives its record.
    const auto encoded = [](const Layer& layer) {
        EncodedLayer record;
        record.layer = &layer;
        return record;
    };
    const Layer placeholder = text_layer({{"velmor.text", "Hi"}, {"velmor.text.raster_status", "placeholder"}});
    EXPECT_FALSE(should_write_generated_text_block(encoded(placeholder)));
    // The same placeholder status as before, but the current transform differs from the imported
    // one by 5 in x and y. That difference alone turns the answer to yes.
    const Layer moved = text_layer({{"velmor.text", "Hi"},
                                    {"velmor.text.raster_status", "placeholder"},
                                    {"velmor.text.transform", "1 0 0 1 5 5"},
                                    {"velmor.psd.text.transform", "1 0 0 1 0 0"}});
    EXPECT_TRUE(should_write_generated_text_block(encoded(moved)));
    const Layer plain = text_layer({{"velmor.text", ""}});
    EXPECT_TRUE(should_write_generated_text_block(encoded(plain)));
    // Saying yes for an empty text does not promise a payload. Callers have to test the optional
    // before using it.
    EXPECT_FALSE(photoshop_type_tool_payload_for_layer(plain, plain.bounds(), std::nullopt).has_value());
    EncodedLayer group = encoded(plain);
    // The same layer was accepted above with the record's default kind, so only the changed kind
    // can cause the refusal.
    group.kind = kEncodedContentLayer + 1;
    EXPECT_FALSE(should_write_generated_text_block(group));
}

// A layer imported with `block`, whose text is now `text`.
Layer imported(const Bytes& block, const std::string& text) {
    // The source_block value names the key of the block pushed next. No transform is set, so a
    // kept transform can be told from one derived from the layer's bounds.
    Layer layer = text_layer({{"velmor.text", text}, {"velmor.text.source_block", "TySh"}});
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"TySh", block});
    return layer;
}

// A changed text may go into the imported block as long as its runs still fit, which here means
// the same number of characters. Any other length leads to a newly generated block.
TEST(PsdTypeToolBlock, KeptBlockTakesOnlyTheNewCharacters) {
    const Layer source = text_layer({{"velmor.text", "Wa(t"}, {"velmor.text.transform", "1 0 0 1 0 64"}});
    const Bytes block = *photoshop_type_tool_payload_for_layer(source, source.bounds(), 3);

    struct Case {
        const char* text;
        bool kept;
    };
    // Character count decides, not byte count. The source "Wa(t" needs one escape, "Wo)\\" needs
    // two and "Dust" none, yet all three are kept, since each has four characters. "Waits" with
    // five and "Wat" with three are refused.
    for (const Case c : {Case{"Wo)\\", true}, Case{"Wa(t", true}, Case{"Dust", true}, Case{"Waits", false},
                         Case{"Wat", false}}) {
        const Layer layer = imported(block, c.text);
        EXPECT_EQ(text_layer_keeps_photoshop_type_block(layer), c.kept) << c.text;
        // Index 7 differs from the 3 stored in the source block, so a kept block must have its
        // index rewritten as well as its text.
        const Bytes payload = *photoshop_type_tool_payload_for_layer(layer, layer.bounds(), 7);
        const ReadBlock read = read_block(payload);
        EXPECT_EQ(read.text.values.at("Txt ").text, std::string(c.text) + "\r") << c.text;
        EXPECT_EQ(read.text.values.at("TextIndex").integer, 7) << c.text;
        const std::string engine = engine_of(read);
        EXPECT_NE(engine.find(engine_escaped_utf16_string(std::string(c.text) + "\r")), std::string::npos) << c.text;
        EXPECT_EQ(payload.size() % 2, 0u) << c.text;
        // The checks on text, index and even size hold for both outcomes. The byte comparison
        // below makes sense only where the old block was reused.
        if (!c.kept) {
            continue;
        }
        // Everything before the text item, the transform included, is the kept block's.
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + 60, payload.begin())) << c.text;
        // The source's transform ends in 0 64, while the layer's bounds start at 10, 20, so a
        // transform generated from those bounds would not match.
        EXPECT_EQ(read.transform, read_block(block).transform) << c.text;
    }
    // Patching the index alone keeps every other byte.
    const Layer same = imported(block, "Wa(t");
    Bytes expected = block;
    // Text and index 3 both equal what the block already holds, so the result must be identical
    // down to the padding.
    const Bytes patched = *photoshop_type_tool_payload_for_layer(same, same.bounds(), 3);
    EXPECT_EQ(patched, expected);
}

// The old text has to be found exactly once in the engine data before it can be replaced. This
// test plants a second copy and keeps the rest of the block readable, so the ambiguity is the only
// reason left to refuse it.
TEST(PsdTypeToolBlock, KeptBlockWithoutAnExactTextIsGenerated) {
    const Layer source = text_layer({{"velmor.text", "Wait"}});
    Bytes block = *photoshop_type_tool_payload_for_layer(source, source.bounds(), 0);
    // The engine text twice: which one the editor stands for is unknown.
    const std::string escaped = engine_escaped_utf16_string("Wait\r");
    const std::string marker = "/GridInfo";
    const auto at = std::search(block.begin(), block.end(), marker.begin(), marker.end());
    ASSERT_NE(at, block.end());
    const std::string twice = "/Copy " + escaped + " ";
    // Taken as an offset before the insertion, which may move the vector's storage and invalidates
    // the iterator.
    const std::size_t offset = static_cast<std::size_t>(at - block.begin());
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(offset), twice.begin(), twice.end());
    const std::string key = "EngineDatatdta";
    // The ten letters of the key and the four of the type tag make 14 bytes, after which the data
    // length begins. The search runs after the insertion, so the iterator is valid.
    const auto length_at = std::search(block.begin(), block.end(), key.begin(), key.end()) + 14;
    // The stored length is big-endian and has to grow by exactly the inserted bytes. Otherwise the
    // reader would stop short and take the end of the engine data for the next item.
    const std::uint32_t length = ((std::uint32_t{length_at[0]} << 24) | (std::uint32_t{length_at[1]} << 16) |
                                  (std::uint32_t{length_at[2]} << 8) | length_at[3]) +
                                 static_cast<std::uint32_t>(twice.size());
    // Writes the high byte first: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) {
        length_at[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    const Layer layer = imported(block, "Wipe");
    // "Wipe" is as long as "Wait", so the length rule of the previous test would have allowed it.
    EXPECT_FALSE(text_layer_keeps_photoshop_type_block(layer));
}

// Follows the engine block of the whole document instead of one layer's block: a new text layer
// needs an object there, and its own block has to point to that object.
TEST(PsdTypeToolBlock, KeptEngineBlockTakesTheObjectOfANewLayer) {
    Document document(40, 20, PixelFormat::rgba8());
    const std::span<const std::uint8_t> engine = text_engine_template_bytes();
    UnknownPsdBlock kept{"Txt2", Bytes(engine.begin(), engine.end())};
    kept.position = 0;
    document.metadata().preserved_psd_blocks.push_back(kept);
    Layer layer(5, "Fresh", PixelBuffer(20, 10, PixelFormat::rgba8()));
    layer.metadata() = {{"velmor.text", "Hi"}};
    document.add_layer(std::move(layer));
    const Bytes file = DocumentIo::write_layered_rgb8(document, WriteOptions{});
    // The new layer's object is appended to the kept block and referenced.
    const std::string tag = "8BIMTxt2";
    const auto block = std::search(file.begin(), file.end(), tag.begin(), tag.end());
    ASSERT_NE(block, file.end());
    // Skips the eight characters of signature and key, which leaves the position at the four-byte
    // length. The block's content starts four bytes after that.
    const std::size_t at = static_cast<std::size_t>(block - file.begin()) + 8;
    const std::size_t length = (std::size_t(file[at]) << 24) | (std::size_t(file[at + 1]) << 16) |
                               (std::size_t(file[at + 2]) << 8) | std::size_t(file[at + 3]);
    const std::optional<TextEngineBlock> written =
        TextEngineBlock::parse(std::span<const std::uint8_t>(file).subspan(at + 4, length));
    ASSERT_TRUE(written);
    // Exactly one object means that the template brought none of its own and that the new layer
    // was added once.
    ASSERT_EQ(written->object_count(), 1u);
    EXPECT_EQ(written->object_text(0), std::optional<std::string>("Hi\r"));
    EXPECT_EQ(written->object_frame_index(0), std::optional<std::int64_t>(0));
    // The four zero bytes need an explicit length, because a plain C string would end at the first
    // of them.
    const std::string index = std::string("TextIndexlong") + std::string("\x00\x00\x00\x00", 4);
    const std::string key = "TextIndexlong";
    const auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
    ASSERT_NE(found, file.end());
    // 13 characters of key and type plus 4 bytes of value make 17. The value 0 must agree with the
    // position of the object read above.
    EXPECT_EQ(std::string(found, found + 17), index);
}

// Every number token below the node is short, whatever the runs held.
void expect_short_numbers(const EngineNode& node) {
    // Scalars are the leaves and end the recursion. For other nodes both the entries and the items
    // are visited, so dictionaries and arrays nested in either way are covered.
    if (node.kind == EngineNodeKind::scalar) {
        if (node.number()) {
            // A value such as 1e300 written out in plain digits would take 301 characters, so this
            // limit catches huge input that reaches the output unbounded.
            EXPECT_LE(node.text.size(), 15u) << node.text;
        }
        return;
    }
    for (const EngineDictEntry& entry : node.entries) {
        expect_short_numbers(entry.value);
    }
    for (const EngineNode& item : node.items) {
        expect_short_numbers(item);
    }
}

std::int64_t sum_of(const EngineNode& list) {
    std::int64_t sum = 0;
    for (const EngineNode& item : list.items) {
        // An item that is not an integer counts as -1000000, which drags the sum far below the
        // small text lengths used here and makes the comparison fail.
        sum += item.integer().value_or(-1000000);
    }
    return sum;
}

// Feeds random, mostly invalid run metadata to the writer and checks rules instead of exact
// output: the block can be parsed, both copies of the text agree, and the runs cover the text
// exactly with no empty run.
TEST(PsdTypeToolBlock, AnyRunMetadataGivesAConsistentBlock) {
    // Pieces of text that need escapes, line breaks and surrogate pairs.
    const char* pieces[] = {"a", "(", ")", "\\", "\n", "\r\n", "\xF0\x9F\x98\x80", "\xD7\x90", " "};
    // Mixes usable values with a negative one, huge ones, nan, a word and a number too large for
    // 32 bits.
    const char* numbers[] = {"-4", "0", "1", "3", "7", "1e300", "-1e300", "nan", "x", "99999999999"};
    // The fixed seed makes a failing round come back on the next run of the same build.
    std::mt19937 random(37);
    const auto pick = [&random](const auto& list) {
        // The upper limit of the distribution is inclusive, hence the size minus one.
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)];
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Between 0 and 11 pieces, so some rounds have an empty text and reach the branch that
        // expects no payload.
        for (int i = static_cast<int>(random() % 12); i > 0; --i) {
            text += pick(pieces);
        }
        std::string runs = "v9";
        // Up to four rows whose starts and lengths are picked independently, so they can overlap,
        // leave gaps, run past the end or come in the wrong order.
        for (int i = static_cast<int>(random() % 5); i > 0; --i) {
            runs += std::string("\n") + pick(numbers) + "\t" + pick(numbers) + "\t" + pick(numbers) +
                    "\t1\t0\t#102030\tF%28" + pick(numbers) + "\t" + pick(numbers) + "\t" + pick(numbers) + "\t" +
                    pick(numbers) + "\t1\t0\tBold\t1\t2\t" + pick(numbers) + "\tkern:" + pick(numbers);
        }
        std::string paragraphs = "v6";
        for (int i = static_cast<int>(random() % 4); i > 0; --i) {
            paragraphs += std::string("\n") + pick(numbers) + "\t" + pick(numbers) + "\tjustifyAll\t" +
                          pick(numbers) + "\t" + pick(numbers) + "\t" + pick(numbers) + "\t" + pick(numbers) + "\t" +
                          pick(numbers) + "\t" + pick(numbers) + "\trtl\t" + pick(numbers) + "\thyphenate";
        }
        std::map<std::string, std::string> metadata{{"velmor.text", text},
                                                    {"velmor.text.runs", runs},
                                                    {"velmor.text.paragraph_runs", paragraphs},
                                                    {"velmor.text.size", pick(numbers)},
                                                    {"velmor.text.anti_alias", pick(numbers)}};
        // Box and orientation are drawn separately, so box text and vertical text also occur
        // together.
        if (random() % 2 == 0) {
            metadata["velmor.text.flow"] = "box";
            metadata["velmor.text.box_width"] = pick(numbers);
            metadata["velmor.text.box_height"] = pick(numbers);
        }
        if (random() % 3 == 0) {
            metadata["velmor.text.orientation"] = "vertical";
        }
        const Layer layer = text_layer(metadata);
        const std::optional<Bytes> payload = photoshop_type_tool_payload_for_layer(layer, layer.bounds(), std::nullopt);
        if (text.empty()) {
            EXPECT_FALSE(payload.has_value());
            continue;
        }
        ASSERT_TRUE(payload.has_value()) << runs;
        EXPECT_EQ(payload->size() % 2, 0u);
        const ReadBlock block = read_block(*payload);
        EXPECT_EQ(block.rest, 0u);
        const std::string txt = block.text.values.at("Txt ").text;
        const std::optional<EngineNode> engine = parse_engine_data(engine_of(block), false);
        ASSERT_TRUE(engine.has_value()) << runs << "\n" << paragraphs;
        const EngineNode* dict = engine->find("EngineDict");
        ASSERT_NE(dict, nullptr);
        // The text is stored twice, in the descriptor and in the engine data, and the two must
        // match once the escapes are undone.
        EXPECT_EQ(dict->at_path({"Editor", "Text"})->string_utf8(), txt);
        // Run lengths count UTF-16 units, not bytes or characters. The four-byte emoji counts as 2
        // and the two-byte Hebrew letter as 1.
        const auto total = static_cast<std::int64_t>(utf8_to_utf16(txt).size());
        for (const char* run : {"StyleRun", "ParagraphRun"}) {
            const EngineNode* lengths = dict->at_path({run, "RunLengthArray"});
            const EngineNode* array = dict->at_path({run, "RunArray"});
            ASSERT_NE(lengths, nullptr);
            ASSERT_NE(array, nullptr);
            EXPECT_EQ(sum_of(*lengths), total) << run << " " << runs << "\n" << paragraphs;
            EXPECT_EQ(lengths->items.size(), array->items.size()) << run;
            // A matching sum alone could hide a zero or a negative length balanced by a longer
            // run, so each length is checked too.
            for (const EngineNode& length : lengths->items) {
                EXPECT_GT(length.integer().value_or(0), 0) << run;
            }
        }
        expect_short_numbers(*engine);
    }
}

// The open test has a function of the same name. Both stand in unnamed namespaces, so they do not
// collide when linked into one program.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Returns the first layer with that name, or null. The result points into the document, so the
// tests fetch it again instead of using an old one after add_layer.
Layer* named(Document& document, const std::string& name) {
    for (Layer& layer : document.layers()) {
        if (layer.name() == name) {
            return &layer;
        }
    }
    return nullptr;
}

// A full round trip with psd-tools at both ends: one layer is edited, one is new and one is left
// alone, and each must come out by its own rule.
TEST(PsdTypeToolBlock, PsdToolsReadsEditedAndNewTypeLayers) {
    const std::filesystem::path base = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    const std::filesystem::path made = testing::scratch() / "type-block-source.psd";
    const testing::ToolOutput output =
        testing::run_python("make_type_layers.py", testing::kMakeTypeLayers,
                            testing::shell_quoted(base) + " " + testing::shell_quoted(made));
    ASSERT_EQ(output.status, 0) << output.text;
    Document document = DocumentIo::read(file_bytes(made), ReadOptions{});

    // The runs of an imported layer edited as the editor stores an edit.
    Layer* hello = named(document, "Hello");
    ASSERT_NE(hello, nullptr);
    std::map<std::string, std::string>& metadata = hello->metadata();
    // The two rows overlap on purpose: 0 to 5 and 3 to 7. The first one wins, so the second is cut
    // to 5 to 7, and everything from 7 on is covered by no row.
    metadata["velmor.text.runs"] =
        "v3\n0\t5\t14\t0\t0\t#00ff00\tSample%20Sans\tauto\t0\t1\t1\n3\t4\t20\t0\t0\t#123456\tOther\tauto\t0\t1\t1";
    metadata["velmor.text.paragraph_runs"] = "v1\n0\t12\tright\n12\t6\tjustifyAll";
    metadata["velmor.text.raster_status"] = "velmor_raster";
    // Removes what ties the layer to its imported block and geometry, so the writer has to
    // generate a new block from the edited runs.
    for (const char* key : {"velmor.text.source_block", "velmor.psd.text.transform", "velmor.psd.text.bounds",
                            "velmor.psd.text.bounding_box", "velmor.psd.text.box_bounds",
                            "velmor.psd.text.tail_bounds", "velmor.psd.text.index"}) {
        metadata.erase(key);
    }
    // A new text layer with a text that needs escapes.
    Layer fresh(99, "New (1)", PixelBuffer(30, 10, PixelFormat::rgba8()));
    fresh.set_bounds({3, 2, 30, 10});
    // The text has 11 characters, 7 up to and including the line break and 4 after it. The closing
    // return brings the written text to 12. The paragraph row covers just the first 7.
    fresh.metadata() = {{"velmor.text", "a(b)\\c\nline"},
                        {"velmor.text.font", "Sample Serif"},
                        {"velmor.text.size", "18"},
                        {"velmor.text.color", "#ff8000"},
                        {"velmor.text.paragraph_runs", "v1\n0\t7\tcenter"}};
    document.add_layer(std::move(fresh));

    const std::filesystem::path saved = testing::scratch() / "type-block-saved.psd";
    DocumentIo::write_layered_rgb8_file(document, saved, WriteOptions{});
    const testing::ToolOutput read =
        testing::run_python("read_type_layers.py", testing::kReadTypeLayers, testing::shell_quoted(saved));
    ASSERT_EQ(read.status, 0) << read.text;
    const std::vector<std::string> lines = testing::lines_of(read.text);
    // Two layers from the source and the new one. The lines below are addressed by index, so the
    // count must hold first.
    ASSERT_EQ(lines.size(), 3u) << read.text;
    // Runs cut where they overlapped, the rest of the text in the layer's own style.
    EXPECT_EQ(lines[0], "Hello|'Hello World\\rSecond\\r'|5 2 12|14 20 12|#00ff00 #123456 #ff0000|Sample "
                        "Sans,Other,Arial|12 7|1 6");
    // Style runs are split at the line break, 7 and 5, though both parts look the same, while the
    // centred paragraph is extended over all 12 characters. The backslash appears four times
    // because Python's repr doubles it and the C++ literal doubles it again.
    EXPECT_EQ(lines[2], "New (1)|'a(b)\\\\c\\rline\\r'|7 5|18 18|#ff8000 #ff8000|Sample Serif,Sample Serif|12|2");

    // Opened again, the new layer is the same text with the same runs.
    Document reopened = DocumentIo::read(file_bytes(saved), ReadOptions{});
    Layer* again = named(reopened, "New (1)");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->metadata()["velmor.text"], "a(b)\\c\nline");
    EXPECT_EQ(again->metadata()["velmor.text.runs"],
              "v3\n0\t7\t18\t0\t0\t#ff8000\tSample%20Serif\tauto\t0\t1\t1"
              "\n7\t4\t18\t0\t0\t#ff8000\tSample%20Serif\tauto\t0\t1\t1");

    // The unchanged layer keeps its block byte for byte.
    const Layer* winter = named(document, "Winter Sale -40%");
    ASSERT_NE(winter, nullptr);
    // The block taken from the front of the list is compared byte by byte below, so its key is
    // checked first.
    ASSERT_EQ(winter->unknown_psd_blocks().front().key, "TySh");
    const Bytes& kept = winter->unknown_psd_blocks().front().payload;
    const Bytes source_file = file_bytes(made);
    const Bytes saved_file = file_bytes(saved);
    // Finding the bytes in the source file proves that they are the imported ones, which gives the
    // same search in the saved file its meaning.
    EXPECT_NE(std::search(source_file.begin(), source_file.end(), kept.begin(), kept.end()), source_file.end());
    EXPECT_NE(std::search(saved_file.begin(), saved_file.end(), kept.begin(), kept.end()), saved_file.end());
}

// Changes only the text of two imported layers, so one file shows both outcomes: a patched block
// beside a generated one.
TEST(PsdTypeToolBlock, PsdToolsReadsTextPutIntoItsOwnBlocks) {
    const std::filesystem::path base = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "text.psd";
    const std::filesystem::path made = testing::scratch() / "kept-block-source.psd";
    const testing::ToolOutput output =
        testing::run_python("make_type_layers.py", testing::kMakeTypeLayers,
                            testing::shell_quoted(base) + " " + testing::shell_quoted(made));
    ASSERT_EQ(output.status, 0) << output.text;
    Document document = DocumentIo::read(file_bytes(made), ReadOptions{});
    // Texts changed with the imported geometry still holding: the same
    // length keeps psd-tools' block and its runs; one letter more gets a
    // generated block whose new last letter takes the layer's own style.
    Layer* hello = named(document, "Hello");
    Layer* winter = named(document, "Winter Sale -40%");
    ASSERT_TRUE(hello != nullptr && winter != nullptr);
    // "J(l)o" is as long as "Hello", so all run lengths still fit, while the added parentheses
    // force new escapes into the engine data.
    hello->metadata()["velmor.text"] = "J(l)o World\nSecond";
    winter->metadata()["velmor.text"] = "Sale\nNow!";
    for (Layer* layer : {hello, winter}) {
        // A layer with placeholder status and an unmoved transform is refused a generated block,
        // as the decision test shows, so the status must not stay behind after an edit.
        layer->metadata().erase("velmor.text.raster_status");
    }
    EXPECT_TRUE(text_layer_keeps_photoshop_type_block(*hello));
    EXPECT_FALSE(text_layer_keeps_photoshop_type_block(*winter));
    const std::filesystem::path saved = testing::scratch() / "kept-block-saved.psd";
    DocumentIo::write_layered_rgb8_file(document, saved, WriteOptions{});
    const testing::ToolOutput read =
        testing::run_python("read_type_layers.py", testing::kReadTypeLayers, testing::shell_quoted(saved));
    ASSERT_EQ(read.status, 0) << read.text;
    // The kept layer still has its PostScript font names and the lengths 6 6 7. The generated one
    // has family names and 5 3 2: the imported runs cover "Sale", its return and "Now", and the
    // last 2 are the new "!" and the closing return, in size 24 blue like the first run. Its
    // second paragraph grows from 4 to 5.
    EXPECT_EQ(read.text,
              "Hello|'J(l)o World\\rSecond\\r'|6 6 7|12 18.5 30|#ff0000 #0000ff #ff0000|"
              "ArialMT,TimesNewRomanPS-BoldItalicMT,ArialMT|12 7|0 2\n"
              "Winter Sale -40%|'Sale\\rNow!\\r'|5 3 2|24 9 24|#0000ff #ff0000 #0000ff|"
              "Times New Roman,Arial,Times New Roman|5 5|1 3\n");
}

}  // namespace
}  // namespace velmor::psd

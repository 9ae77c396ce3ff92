/*
 * Checks the code that keeps a layer's string metadata and raw PSD blocks in step when the layer
 * moves, and the code that clears its text or brings back stored XCF text. Most tests fill a
 * layer's metadata or block list, call one function and compare strings, bytes and revision
 * counters. Mutable access to a layer raises its counters by itself, so the move tests save them
 * after setup and compare them before reading through a mutable accessor again. The affine and
 * integer parsers are also run alone, on malformed and overflowing text.
 */
#include "core/model/layer_metadata_transforms.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/model/stored_numbers.h"
#include "core/vector/vector_content.h"
#include "core/model/layer_fixtures.h"
#include "support/comma_decimal_locale.h"

namespace velmor {
namespace {

// The "velmor.text" entry is what lets the move code touch the text transform; the same transform
// on a layer without it stays put.
Layer text_layer() {
    Layer layer(1, "text", LayerKind::pixel);
    layer.metadata()["velmor.text"] = "Hello";
    return layer;
}

// A "vmsk" payload: the 8-byte header and one knot record whose three points
// are (y, x) = (100, 200), (300, 400), (500, 600), then a fill-rule record.
std::vector<std::uint8_t> vector_mask_payload() {
    // A record is 26 bytes: a two-byte selector and 24 bytes of data. After the header the knot
    // fills bytes 8 to 33, with y values at 10, 18 and 26 and x values at 14, 22 and 30. The
    // second record starts at 34.
    std::vector<std::uint8_t> payload(8, 0);
    auto put = [&](std::int32_t value) {
        // Going through the unsigned type makes the shifts work on the plain bit pattern, and the
        // narrowing cast then keeps the low byte of each shift, highest byte first.
        const auto bits = static_cast<std::uint32_t>(value);
        for (const int shift : {24, 16, 8, 0}) {
            payload.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
    };
    payload.push_back(0);
    payload.push_back(1);
    for (const std::int32_t value : {100, 200, 300, 400, 500, 600}) {
        put(value);
    }
    payload.push_back(0);
    payload.push_back(6);
    // The filler value 7 makes it visible if a move wrongly treats this record as coordinates.
    payload.resize(payload.size() + 24, 7);
    return payload;
}

// Reads a big-endian signed value. Each byte is widened to 32 unsigned bits first, since shifting
// a promoted int by 24 could reach the sign bit; the final cast restores negatives such as 100 -
// 49152 = -49052. There is no range check, so at + 3 must lie inside the vector.
std::int32_t read_be(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::int32_t>((std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]});
}

TEST(LayerAffineTransformTest, TextFormRoundTrips) {
    EXPECT_EQ(serialize_layer_affine_transform({1, 0, 0, 1, 0, 0}), "1 0 0 1 0 0");
    const std::string text = serialize_layer_affine_transform({0.1, 0, 0, 1, 0, 0});
    // 17 significant digits are enough to bring any double back exactly. 0.1 has no exact binary
    // form, so the digits show its stored value, and the parse below can be compared without a
    // tolerance.
    EXPECT_EQ(text, "0.10000000000000001 0 0 1 0 0");
    const auto parsed = parse_layer_affine_transform(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (LayerAffineTransform{0.1, 0, 0, 1, 0, 0}));
}

TEST(LayerAffineTransformTest, ParsingNeedsSixFiniteNumbers) {
    // Words after the sixth number are ignored, so "6 pixels" parses, while "1,5" stops the
    // reading at the comma. A number too large for a double, such as 1e400, is refused like inf
    // and nan.
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {"1 0 0 1 5", false},
        {"1 0 0 1 5 inf", false},
        {"1 0 0 1 5 nan", false},
        {"1 0 0 1 5 1e400", false},
        {"1 0 0 1 5 6 pixels", true},
        {"  +1\t0\n0 1 -5 6e-1", true},
        {"1,5 0 0 1 5 6", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_layer_affine_transform(c.text).has_value(), c.parses) << c.text;
    }
    // Tabs and newlines separate numbers as well as spaces do, a leading plus is accepted, and
    // 6e-1 reads as 0.6.
    EXPECT_EQ(*parse_layer_affine_transform("  +1\t0\n0 1 -5 6e-1"), (LayerAffineTransform{1, 0, 0, 1, -5, 0.6}));
}

TEST(LayerAffineTransformTest, TextFormIgnoresACommaDecimalLocale) {
    // With a comma as the decimal sign, locale-aware formatting would write "0,5" and locale-aware
    // parsing would stop at the point in "0.5". Files written under one locale must read the same
    // under another.
    VELMOR_COMMA_DECIMAL_LOCALE(locale, LC_NUMERIC);
    EXPECT_EQ(serialize_layer_affine_transform({0.5, 0, 0, 1.25, -3.5, 0}), "0.5 0 0 1.25 -3.5 0");
    EXPECT_EQ(*parse_layer_affine_transform("0.5 0 0 1.25 -3.5 0"), (LayerAffineTransform{0.5, 0, 0, 1.25, -3.5, 0}));
}

TEST(LayerAffineTransformTest, ComposeAppliesTheSecondFirst) {
    const LayerAffineTransform translate{1, 0, 0, 1, 10, 0};
    const LayerAffineTransform scale{2, 0, 0, 2, 0, 0};
    // Shows the element order: the first two numbers are the x column, the next two the y column
    // and the last two the offset.
    auto map = [](const LayerAffineTransform& m, double x, double y) {
        return std::pair{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    };
    // The scale runs first: (1, 1) becomes (2, 2) and then (12, 2).
    EXPECT_EQ(map(compose_layer_affine_transform(translate, scale), 1, 1), std::pair(12.0, 2.0));
    // With the arguments swapped the translation runs first: (1, 1) becomes (11, 1), and doubling
    // gives (22, 2).
    EXPECT_EQ(map(compose_layer_affine_transform(scale, translate), 1, 1), std::pair(22.0, 2.0));
}

TEST(StoredNumbersTest, IntegersSaturateInsteadOfOverflowing) {
    // Reading stops at the first character that is no digit, so "12.7" gives 12. Text without
    // digits gives no value rather than 0, which lets a caller tell a missing number from a real
    // zero.
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"  42px", 42},
        {"-17", -17},
        {"+8", 8},
        {"12.7", 12},
        {"word", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999", INT64_MAX},
        {"-99999999999999999999999", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_leading_integer(c.text), c.value) << c.text;
    }
    // This value fits in 64 bits but not in 32, so the 32-bit reader needs its own clamp on top of
    // the 64-bit one.
    EXPECT_EQ(read_leading_int32("99999999999"), INT32_MAX);
    EXPECT_EQ(read_leading_int32("-99999999999"), INT32_MIN);
}

TEST(TranslateMovedLayerMetadataTest, NoMoveChangesNothing) {
    Layer layer = text_layer();
    layer.metadata()["velmor.text.transform"] = "1 0 0 1 10 20";
    // Saved after the metadata write, because the mutable accessor has already raised both
    // counters by then.
    const std::uint64_t render = layer.render_revision();
    const std::uint64_t content = layer.content_revision();
    translate_moved_layer_metadata(layer, 0, 0, 100, 100);
    EXPECT_EQ(layer.render_revision(), render);
    EXPECT_EQ(layer.content_revision(), content);
    // This read goes through the mutable accessor and raises the counters, so it has to follow the
    // two comparisons above.
    EXPECT_EQ(layer.metadata().at("velmor.text.transform"), "1 0 0 1 10 20");
}

TEST(TranslateMovedLayerMetadataTest, TextTransformAndStoredBoxMoveWithoutContentChange) {
    Layer layer = text_layer();
    layer.metadata()["velmor.text.transform"] = "1 0 0 1 10 20";
    layer.metadata()["velmor.xcf.stored_text_box"] = "3 4 100 50";
    const std::uint64_t content = layer.content_revision();
    const std::uint64_t render = layer.render_revision();
    // The last two numbers of the transform are its offset: 10 + 5 = 15 and 20 - 3 = 17. The box
    // is x, y, width, height, so 3 and 4 become 8 and 1 while 100 and 50 stay.
    translate_moved_layer_metadata(layer, 5, -3, 100, 100);
    // A move shows on the canvas without altering what the layer contains, so the render revision
    // rises and the content revision must not.
    EXPECT_EQ(layer.content_revision(), content);
    EXPECT_GT(layer.render_revision(), render);
    EXPECT_EQ(std::as_const(layer).metadata().at("velmor.text.transform"), "1 0 0 1 15 17");
    EXPECT_EQ(std::as_const(layer).metadata().at("velmor.xcf.stored_text_box"), "8 1 100 50");
}

TEST(TranslateMovedLayerMetadataTest, MalformedValuesAndNonTextLayersStay) {
    Layer layer(2, "pixels", LayerKind::pixel);
    // A valid transform, but the layer has no "velmor.text" entry, so it must not be shifted.
    layer.metadata()["velmor.text.transform"] = "1 0 0 1 10 20";
    layer.metadata()["velmor.xcf.stored_text_box"] = "3 4 wide 50";
    translate_moved_layer_metadata(layer, 2, 2, 100, 100);
    EXPECT_EQ(layer.metadata().at("velmor.text.transform"), "1 0 0 1 10 20");
    EXPECT_EQ(layer.metadata().at("velmor.xcf.stored_text_box"), "3 4 wide 50");

    Layer text = text_layer();
    // Five numbers are no transform; the string has to stay exactly as it was, with no partial
    // rewrite.
    text.metadata()["velmor.text.transform"] = "1 0 0 1 10";
    translate_moved_layer_metadata(text, 2, 2, 100, 100);
    EXPECT_EQ(text.metadata().at("velmor.text.transform"), "1 0 0 1 10");
}

TEST(TranslateMovedLayerMetadataTest, SmartObjectPlacementMovesWithTheLayerAndMarksItsBlock) {
    Layer layer(3, "placed", LayerKind::pixel);
    layer.metadata()["velmor.smart_object"] = "source";
    // Four corner points as x, y pairs. Each x gains 5 and each y loses 3, so the corner (10, 20)
    // ends at (15, 17).
    layer.metadata()["velmor.smart_object.transform"] = "0 0 10 0 10 20 0 20";
    layer.metadata()["velmor.smart_object.non_affine_transform"] = "0 0 12 1 10 20 0 20";
    const std::uint64_t content = layer.content_revision();
    translate_moved_layer_metadata(layer, 5, -3, 100, 100);
    EXPECT_EQ(layer.content_revision(), content);
    EXPECT_EQ(smart_object_placement_from_layer(layer)->transform, (SmartObjectQuad{5, -3, 15, -3, 15, 17, 5, 17}));
    // Compared as parsed numbers, so the way the values are written does not matter. The corner
    // (12, 1) moves to (17, -2).
    EXPECT_EQ(*parse_smart_object_transform(layer.metadata().at("velmor.smart_object.non_affine_transform")),
              (SmartObjectQuad{5, -3, 17, -2, 15, 17, 5, 17}));
    EXPECT_TRUE(layer_smart_object_block_dirty(layer));

    Layer broken(4, "placed", LayerKind::pixel);
    broken.metadata()["velmor.smart_object"] = "source";
    // Three numbers make no quad, so neither the string nor the dirty mark changes.
    broken.metadata()["velmor.smart_object.transform"] = "0 0 10";
    translate_moved_layer_metadata(broken, 5, 5, 100, 100);
    EXPECT_EQ(broken.metadata().at("velmor.smart_object.transform"), "0 0 10");
    EXPECT_FALSE(layer_smart_object_block_dirty(broken));

    // Without the "velmor.smart_object" entry a leftover transform is not taken for a placement.
    Layer plain(5, "pixels", LayerKind::pixel);
    plain.metadata()["velmor.smart_object.transform"] = "0 0 10 0 10 20 0 20";
    translate_moved_layer_metadata(plain, 5, 5, 100, 100);
    EXPECT_EQ(plain.metadata().at("velmor.smart_object.transform"), "0 0 10 0 10 20 0 20");
}

TEST(TranslateMovedLayerMetadataTest, VectorMaskBlocksMoveInCanvasFractions) {
    // Knots are stored as fractions of the canvas with 24 fractional bits, so one pixel on 1024 is
    // 16777216 / 1024 = 16384 and -3 pixels are -49152. A zero width or height gives no shift on
    // that axis and must not be divided by; the other axis still moves.
    const struct {
        int dx;
        int dy;
        int width;
        int height;
        std::int32_t x_offset;
        std::int32_t y_offset;
    } cases[] = {
        {1, 0, 1024, 1024, 16384, 0},
        {1, 2, 0, 1024, 0, 32768},
        {-3, 0, 1024, 0, -49152, 0},
    };
    for (const auto& c : cases) {
        Layer layer = test::pixel_layer(3, {0, 0, 4, 4});
        layer.unknown_psd_blocks().push_back({"lyid", {1, 2, 3, 4}});
        layer.unknown_psd_blocks().push_back({"vmsk", vector_mask_payload()});
        translate_moved_layer_metadata(layer, c.dx, c.dy, c.width, c.height);
        // The vector mask block was added second, behind an id block that the move must leave
        // alone.
        const std::vector<std::uint8_t>& payload = layer.unknown_psd_blocks()[1].payload;
        EXPECT_EQ(read_be(payload, 10), 100 + c.y_offset);
        EXPECT_EQ(read_be(payload, 14), 200 + c.x_offset);
        EXPECT_EQ(read_be(payload, 26), 500 + c.y_offset);
        EXPECT_EQ(read_be(payload, 30), 600 + c.x_offset);
        // The fill-rule record is no knot and stays.
        EXPECT_EQ(payload[34 + 2], 7);
        EXPECT_EQ(layer.unknown_psd_blocks()[0].payload, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    }
}

TEST(TranslateMovedLayerMetadataTest, VectorMaskBlocksStayWhenUnlinkedOrParsed) {
    Layer unlinked = test::pixel_layer(4, {0, 0, 4, 4});
    unlinked.unknown_psd_blocks().push_back({"vsms", vector_mask_payload()});
    // An unlinked mask stays where it is while the layer moves, so its block must remain byte for
    // byte the same.
    set_layer_mask_linked(unlinked, false);
    translate_moved_layer_metadata(unlinked, 1, 1, 1024, 1024);
    EXPECT_EQ(unlinked.unknown_psd_blocks()[0].payload, vector_mask_payload());

    Layer parsed = test::pixel_layer(5, {0, 0, 4, 4});
    parsed.unknown_psd_blocks().push_back({"vmsk", vector_mask_payload()});
    // Once a parsed vector mask is present, it takes the shift and the raw block is left as read.
    // The anchor below shows this by its x of 11 after a move of 1.
    parsed.set_vector_mask(test::vector_mask(test::triangle(), {0, 0, 0, 0}, PixelBuffer()));
    translate_moved_layer_metadata(parsed, 1, 1, 1024, 1024);
    EXPECT_EQ(parsed.unknown_psd_blocks()[0].payload, vector_mask_payload());
    ASSERT_NE(parsed.vector_mask(), nullptr);
    EXPECT_EQ(parsed.vector_mask()->path.subpaths[0].anchors[1].x, 11.0);
}

TEST(ClearLayerTextMetadataTest, RemovesEveryTextEntryAndTypeBlock) {
    Layer layer = text_layer();
    // Some of these keys lie outside the "velmor.text" prefix, so matching on the prefix would
    // miss them.
    const char* text_keys[] = {
        "velmor.text.area", "velmor.text.runs", "velmor.text.layout", "velmor.text.transform",
        "velmor.psd.text.index", "velmor.text.raster_top", "velmor.text.anchor_x", "velmor.text.file_anchor",
        "velmor.text.file_box", "velmor.text.source_block", "velmor.ocr.line", "velmor.text.warp",
    };
    for (const char* key : text_keys) {
        layer.metadata()[key] = "x";
    }
    layer.metadata()["velmor.mask_linked"] = "false";
    // Shares the prefix but is not a known key, and survives: removal goes by a list of keys.
    layer.metadata()["velmor.text.unknown_later_key"] = "kept";
    // Both spellings of the type block are removed, and the blocks left over keep their order.
    layer.unknown_psd_blocks().push_back({"TySh", {1}});
    layer.unknown_psd_blocks().push_back({"lyid", {2}});
    layer.unknown_psd_blocks().push_back({"tySh", {3}});
    layer.unknown_psd_blocks().push_back({"luni", {4}});
    const std::uint64_t content = layer.content_revision();

    clear_layer_text_metadata(layer);

    EXPECT_FALSE(layer_is_text(layer));
    for (const char* key : text_keys) {
        EXPECT_EQ(layer.metadata().count(key), 0U) << key;
    }
    EXPECT_EQ(layer.metadata().at("velmor.mask_linked"), "false");
    EXPECT_EQ(layer.metadata().at("velmor.text.unknown_later_key"), "kept");
    ASSERT_EQ(layer.unknown_psd_blocks().size(), 2U);
    EXPECT_EQ(layer.unknown_psd_blocks()[0].key, "lyid");
    EXPECT_EQ(layer.unknown_psd_blocks()[1].key, "luni");
    EXPECT_GT(layer.content_revision(), content);
}

TEST(StoredXcfTextTest, TakingMakesTheStoredTextLive) {
    Layer layer(6, "painted", LayerKind::pixel);
    // The live text is cleared before the stored one comes in; otherwise the old size of 12 would
    // end up mixed with the stored font.
    layer.metadata()["velmor.text"] = "old";
    layer.metadata()["velmor.text.size"] = "12";
    layer.metadata()["velmor.xcf.stored_text_box"] = "3 -4 100 50";
    layer.metadata()["velmor.xcf.stored_text.velmor.text"] = "stored";
    // Taking it strips the "velmor.xcf.stored_text." prefix, which leaves the live key
    // "velmor.text.font".
    layer.metadata()["velmor.xcf.stored_text.velmor.text.font"] = "DejaVu Sans";
    layer.metadata()["velmor.other"] = "kept";
    ASSERT_TRUE(layer_has_stored_xcf_text(layer));

    const std::optional<Rect> box = take_stored_xcf_text(layer);

    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(*box, (Rect{3, -4, 100, 50}));
    EXPECT_EQ(layer.metadata().at("velmor.text"), "stored");
    EXPECT_EQ(layer.metadata().at("velmor.text.font"), "DejaVu Sans");
    EXPECT_EQ(layer.metadata().count("velmor.text.size"), 0U);
    EXPECT_EQ(layer.metadata().at("velmor.other"), "kept");
    EXPECT_FALSE(layer_has_stored_xcf_text(layer));
    for (const auto& [key, value] : layer.metadata()) {
        // A search limited to position 0 returns 0 just for keys that begin with the prefix, so
        // this also proves that the box entry is gone.
        EXPECT_NE(key.rfind("velmor.xcf.stored_text", 0), 0U) << key;
    }
}

TEST(StoredXcfTextTest, UnusableStoresAreNotTaken) {
    // Refused are an empty or negative size, a missing number, a position or size of 1073741824,
    // and a good box whose store has a font but no text.
    const struct {
        const char* box;
        bool with_text;
    } cases[] = {
        {"3 4 0 50", true},
        {"3 4 100", true},
        {"3 4 100 -1", true},
        {"1073741824 4 100 50", true},
        {"3 4 1073741824 50", true},
        {"3 4 100 50", false},
    };
    for (const auto& c : cases) {
        Layer layer(7, "painted", LayerKind::pixel);
        layer.metadata()["velmor.xcf.stored_text_box"] = c.box;
        if (c.with_text) {
            layer.metadata()["velmor.xcf.stored_text.velmor.text"] = "stored";
        } else {
            layer.metadata()["velmor.xcf.stored_text.velmor.text.font"] = "Serif";
        }
        // A full copy, so the comparison after the refusal covers the whole map.
        const auto before = layer.metadata();
        EXPECT_FALSE(take_stored_xcf_text(layer).has_value()) << c.box;
        EXPECT_EQ(layer.metadata(), before) << c.box;
    }
}

TEST(StoredXcfTextTest, ClearingDropsOnlyTheStoredText) {
    Layer layer(8, "painted", LayerKind::pixel);
    layer.metadata()["velmor.xcf.stored_text_box"] = "0 0 1 1";
    layer.metadata()["velmor.xcf.stored_text.velmor.text"] = "stored";
    // Begins with the same letters but has no dot after "stored_text", so it is not part of the
    // store.
    layer.metadata()["velmor.xcf.stored_textual"] = "kept";
    layer.metadata()["velmor.text"] = "live";
    const std::uint64_t content = layer.content_revision();
    clear_stored_xcf_text(layer);
    EXPECT_EQ(layer.content_revision(), content);
    EXPECT_EQ(std::as_const(layer).metadata().size(), 2U);
    EXPECT_EQ(std::as_const(layer).metadata().at("velmor.text"), "live");

    Layer without(9, "plain", LayerKind::pixel);
    // Without a box entry nothing counts as stored text, and the stray entry is left in place.
    without.metadata()["velmor.xcf.stored_text.velmor.text"] = "orphan";
    clear_stored_xcf_text(without);
    EXPECT_EQ(without.metadata().size(), 1U);
}

}  // namespace
}  // namespace velmor

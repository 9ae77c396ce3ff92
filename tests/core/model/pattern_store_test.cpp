/*
 * Exercises the pattern store, the search for pattern ids in layers, and the point that layer
 * effects anchor to. Helpers build one-pixel tiles and layers whose style, fill, stroke and part
 * each carry a chosen id, so an expected list shows which places were read and in what order. A
 * tile judged unrenderable acts as a placeholder: it holds its slot until real pixels arrive. The
 * last tests store the anchor point as a 16-byte block on the layer, with the layer's bounds as
 * the fallback.
 */
#include "core/model/pattern_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "core/model/layer.h"
#include "core/model/layer_effects_reference.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

// The fill goes into every byte, alpha included. For rgba8 a fill of 0 gives a placeholder, while
// 1 already gives a usable tile.
PixelBuffer one_pixel(PixelFormat format, std::uint8_t fill) {
    PixelBuffer pixels(1, 1, format);
    pixels.clear(fill);
    return pixels;
}

TEST(PatternStore, UnrenderableTilesAreEmptyOrOneTransparentPixel) {
    struct Case {
        const char* what;
        PixelBuffer tile;
        bool unrenderable;
    };
    // Among tiles with pixels, only a single one with alpha 0 is unrenderable. An rgb8 pixel of
    // zeros is plain black, and a 2 × 1 tile passes although it is wholly transparent.
    const Case cases[] = {
        {"no pixels", PixelBuffer(), true},
        {"zero width", PixelBuffer(0, 4, PixelFormat::rgba8()), true},
        {"one transparent pixel", one_pixel(PixelFormat::rgba8(), 0), true},
        {"one opaque pixel", one_pixel(PixelFormat::rgba8(), 255), false},
        {"one pixel without alpha", one_pixel(PixelFormat::rgb8(), 0), false},
        {"two transparent pixels", PixelBuffer(2, 1, PixelFormat::rgba8()), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pattern_tile_is_unrenderable(c.tile), c.unrenderable) << c.what;
    }
}

TEST(PatternStore, AdoptingAnIdTwiceKeepsTheFirst) {
    PatternStore store;
    store.adopt(PatternResource{"a", "first", one_pixel(PixelFormat::rgba8(), 1)});
    store.adopt(PatternResource{"b", "other", one_pixel(PixelFormat::rgba8(), 2)});
    store.adopt(PatternResource{"a", "second", one_pixel(PixelFormat::rgba8(), 3)});
    ASSERT_EQ(store.patterns.size(), 2u);
    EXPECT_EQ(store.find("a")->name, "first");
    EXPECT_EQ(store.find("a")->pixels.data()[0], 1);
}

TEST(PatternStore, AFreshRecordIsAnEmptyRgbTileOfOriginOne) {
    const PatternResource fresh;
    EXPECT_TRUE(fresh.id.empty());
    EXPECT_EQ(fresh.origin, 1);
    EXPECT_EQ(fresh.pixels.format(), PixelFormat::rgb8());
    EXPECT_TRUE(pattern_tile_is_unrenderable(fresh.pixels));
}

TEST(PatternStore, AdoptingUpgradesAPlaceholderInPlaceAndIgnoresAnEmptyId) {
    PatternStore store;
    store.adopt(PatternResource{"", "nameless", one_pixel(PixelFormat::rgba8(), 9)});
    EXPECT_TRUE(store.empty());
    store.adopt(PatternResource{"p", "missing", one_pixel(PixelFormat::rgba8(), 0)});
    store.adopt(PatternResource{"q", "other", one_pixel(PixelFormat::rgba8(), 2)});
    // The stored "p" has alpha 0 and the new tile alpha 7, so the new record takes over slot 0
    // together with its origin, the trailing 0. "q" stays in slot 1.
    store.adopt(PatternResource{"p", "found", one_pixel(PixelFormat::rgba8(), 7), 0});
    ASSERT_EQ(store.patterns.size(), 2u);
    EXPECT_EQ(store.patterns[0].name, "found");
    EXPECT_EQ(store.patterns[0].origin, 0);
    EXPECT_EQ(store.patterns[1].id, "q");
    // A placeholder never replaces pixels.
    store.adopt(PatternResource{"q", "blank", PixelBuffer()});
    EXPECT_EQ(store.patterns[1].name, "other");
}

TEST(PatternStore, GeneratedIdsAreDistinctUuids) {
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        const std::string id = generate_pattern_uuid();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[8], '-');
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
    // Every digit is random: the variant position takes values beyond 8..b.
    std::set<char> variant;
    // Index 19 starts the fourth group: 8 + 1 + 4 + 1 + 4 + 1 = 19. A standard variant digit has
    // only four possible values, so a fifth proves the point. With 400 draws from 16 digits, a
    // chance failure is practically impossible.
    for (int i = 0; i < 400; ++i) {
        variant.insert(generate_pattern_uuid()[19]);
    }
    EXPECT_GT(variant.size(), 4u);
}

VectorFill pattern_paint(std::string id) {
    VectorFill paint;
    paint.kind = VectorFillKind::pattern;
    paint.pattern_id = std::move(id);
    return paint;
}

// A shape whose fill uses `fill`, stroke `stroke` and one part `part`.
Layer shape_layer(std::uint64_t id, const std::string& fill, const std::string& stroke, const std::string& part) {
    VectorShapeContent content;
    content.fill = pattern_paint(fill);
    // The stroke is switched off, but its id still has to be listed.
    content.stroke.enabled = false;
    content.stroke.paint = pattern_paint(stroke);
    VectorShapePart one;
    one.fill = pattern_paint(part);
    content.parts.push_back(one);
    Layer layer(id, "shape", LayerKind::vector);
    layer.set_vector_shape(std::move(content));
    return layer;
}

// Both effects are disabled, yet the tests expect their ids to be collected.
Layer styled_layer(std::uint64_t id, const std::string& overlay, const std::string& texture) {
    Layer layer(id, "styled", PixelBuffer(2, 2, PixelFormat::rgba8()));
    LayerPatternOverlay disabled;
    disabled.enabled = false;
    disabled.pattern_id = overlay;
    layer.layer_style().pattern_overlays.push_back(disabled);
    LayerBevelEmboss bevel;
    bevel.texture.enabled = false;
    bevel.texture.pattern_id = texture;
    layer.layer_style().bevels.push_back(bevel);
    return layer;
}

TEST(PatternReferences, StylesAndContentAreListedOnceWithoutPartsOrChildren) {
    Layer shape = shape_layer(1, "fill", "line", "part");
    shape.layer_style() = styled_layer(9, "over", "fill").layer_style();
    Layer group(2, "group", LayerKind::group);
    group.layer_style() = styled_layer(9, "over", "").layer_style();
    group.add_child(shape);

    std::vector<std::string> ids{"kept"};
    collect_referenced_pattern_ids(shape, ids);
    // "kept" survives because ids are appended. The style comes first with "over" and "fill", then
    // the content, whose own "fill" is a duplicate and is skipped, and last the stroke's "line".
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "over", "fill", "line"}));
    ids.clear();
    collect_referenced_pattern_ids(group, ids);
    // Only the group's own style is read; its child names "fill" and "line", and neither appears.
    EXPECT_EQ(ids, (std::vector<std::string>{"over"}));

    // A solid fill names no pattern even with an id left in it.
    VectorShapeContent solid;
    solid.fill.kind = VectorFillKind::solid;
    solid.fill.pattern_id = "stale";
    Layer plain(3, "plain", LayerKind::vector);
    plain.set_vector_shape(solid);
    ids.clear();
    collect_referenced_pattern_ids(plain, ids);
    EXPECT_TRUE(ids.empty());
}

TEST(PatternReferences, UnresolvedIdsIncludePartsPlaceholdersAndChildrenOnce) {
    PatternStore store;
    store.adopt(PatternResource{"fill", "ok", one_pixel(PixelFormat::rgba8(), 255)});
    store.adopt(PatternResource{"line", "blank", one_pixel(PixelFormat::rgba8(), 0)});
    Layer group(2, "group", LayerKind::group);
    group.layer_style() = styled_layer(9, "shared", "").layer_style();
    group.add_child(styled_layer(4, "shared", "child"));
    group.add_child(shape_layer(5, "fill", "line", "part"));
    const std::vector<Layer> layers{styled_layer(6, "top", ""), group};
    // A group comes before its children. "shared" is named twice but listed once, "fill" has a
    // usable tile and drops out, "line" is stored only as a transparent pixel, and "part" is not
    // stored at all.
    EXPECT_EQ(unresolved_pattern_ids(layers, store),
              (std::vector<std::string>{"top", "shared", "child", "line", "part"}));

    const std::vector<std::string> wanted{"part"};
    // This check looks into a shape's parts but not into child layers: the group answers false
    // although its second child matches.
    EXPECT_TRUE(vector_shape_paints_with_pattern(group.children()[1], wanted));
    EXPECT_FALSE(vector_shape_paints_with_pattern(group, wanted));
    EXPECT_FALSE(vector_shape_paints_with_pattern(group.children()[0], wanted));
}

TEST(PatternReferences, ResourcesOfATreeAreCopiedOnceWithPlaceholders) {
    PatternStore store;
    store.adopt(PatternResource{"a", "A", one_pixel(PixelFormat::rgba8(), 255)});
    store.adopt(PatternResource{"b", "B", one_pixel(PixelFormat::rgba8(), 0)});
    Layer group(2, "group", LayerKind::group);
    group.layer_style() = styled_layer(9, "a", "").layer_style();
    group.add_child(styled_layer(4, "a", "b"));
    group.add_child(shape_layer(5, "missing", "a", "b-in-part-only"));
    std::vector<PatternResource> resources;
    collect_referenced_pattern_resources(group, store, resources);
    // Unlike the id collector, this one descends into children: "b" is named only by a child's
    // texture. "a" occurs three times but is copied once, and ids the store lacks add nothing.
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].name, "A");
    EXPECT_EQ(resources[1].name, "B");
}

// Shifts run from 56 down to 0, so the most significant byte goes first whatever the host's byte
// order. The cast keeps the low eight bits of each shift.
std::vector<std::uint8_t> be_doubles(double x, double y) {
    std::vector<std::uint8_t> bytes;
    for (const double v : {x, y}) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 7; i >= 0; --i) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    return bytes;
}

TEST(EffectsReferencePoint, IsWrittenBigEndianAndReadBackWithinItsRange) {
    Layer layer(1, "l", PixelBuffer(1, 1, PixelFormat::rgba8()));
    EXPECT_EQ(layer_effects_reference_point(layer), (std::array<double, 2>{0, 0}));
    const std::size_t before = layer.unknown_psd_blocks().size();
    set_layer_effects_reference_point(layer, 10.5, -3);
    ASSERT_EQ(layer.unknown_psd_blocks().size(), before + 1);
    // 10.5 is 1.3125 × 2^3, which gives 0x402 for the exponent and 5 for the fraction. −3 is −1.5
    // × 2^1, which gives 0xC00 with the sign bit, then 8.
    EXPECT_EQ(layer.unknown_psd_blocks().back().payload,
              (std::vector<std::uint8_t>{0x40, 0x25, 0, 0, 0, 0, 0, 0, 0xC0, 0x08, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(layer_effects_reference_point(layer), (std::array<double, 2>{10.5, -3}));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> payload;
        std::array<double, 2> read;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each coordinate is judged alone: a NaN x reads as 0 while y keeps its 4. 2147483649 is 2^31
    // + 1 and falls to 0, whereas −2^31 is accepted. Twelve bytes yield 0 for both, although they
    // hold a whole x.
    const Case cases[] = {
        {"twelve bytes", std::vector<std::uint8_t>(12, 0x40), {0, 0}},
        {"not a number", be_doubles(nan, 4), {0, 4}},
        {"infinities", be_doubles(inf, -inf), {0, 0}},
        {"beyond 2^31", be_doubles(2147483649.0, -2147483648.0), {0, -2147483648.0}},
        {"ordinary", be_doubles(-7.25, 1e6), {-7.25, 1e6}},
    };
    for (const Case& c : cases) {
        Layer with(2, "w", PixelBuffer(1, 1, PixelFormat::rgba8()));
        with.unknown_psd_blocks().push_back(UnknownPsdBlock{"fxrp", c.payload, false, UINT64_MAX});
        EXPECT_EQ(layer_effects_reference_point(with), c.read) << c.what;
    }

    Layer long_block(3, "l", PixelBuffer(1, 1, PixelFormat::rgba8()));
    long_block.unknown_psd_blocks().push_back(UnknownPsdBlock{"fxrp", std::vector<std::uint8_t>(20, 1), false, 0});
    set_layer_effects_reference_point(long_block, 10.5, -3);
    // The existing block is rewritten rather than joined by a second one, and its 20 bytes shrink
    // to exactly 16.
    ASSERT_EQ(long_block.unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(long_block.unknown_psd_blocks()[0].payload.size(), 16u);
    EXPECT_EQ(layer_effects_reference_point(long_block), (std::array<double, 2>{10.5, -3}));
}

// Linked effects anchor at the stored point, or at the layer's corner when
// it stores none; an unlinked pattern stays at the document origin.
TEST(EffectsReferencePoint, LinkedPatternsAnchorAtTheLayerWithoutAStoredPoint) {
    Layer layer(1, "l", PixelBuffer(4, 3, PixelFormat::rgba8()));
    layer.set_bounds(Rect{13, 22, 4, 3});
    EXPECT_EQ(layer_effects_anchor_point(layer), (std::array<double, 2>{13, 22}));
    EXPECT_EQ(effect_pattern_anchor(layer, true), (std::array<double, 2>{13, 22}));
    EXPECT_EQ(effect_pattern_anchor(layer, false), (std::array<double, 2>{0, 0}));
    layer.set_bounds(Rect{16, 20, 4, 3});
    EXPECT_EQ(effect_pattern_anchor(layer, true), (std::array<double, 2>{16, 20}));
    set_layer_effects_reference_point(layer, 10.5, -3);
    // A stored point takes precedence over the bounds, whose corner is still at (16, 20).
    EXPECT_EQ(effect_pattern_anchor(layer, true), (std::array<double, 2>{10.5, -3}));
}

}  // namespace
}  // namespace velmor

/*
 * Checks which layers a layered file format cannot store faithfully, and that baking rewrites them
 * without visibly changing the document. The usual path is to build a small document from fills
 * and ramps, flatten it, bake it in place and compare it with a second flattening. The flattening
 * must come first, since baking edits the document it is given. Several tests turn on a metadata
 * key that makes a layer composite by Aseprite's rounding rules: settling for Aseprite adds it,
 * while baking for Photoshop and standardizing remove it.
 */
#include "formats/blend_baking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/color/blend_maths_other.h"
#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "formats/flatten.h"

namespace velmor {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Walks the raw bytes in steps of four, which fits rgba8 only. Deeper documents convert the result
// afterwards.
PixelBuffer filled(int width, int height, Rgba color) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    auto bytes = pixels.data();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::copy(color.begin(), color.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return pixels;
}

// A pixel layer with its own id, placed at (x, y).
Layer pixel_layer(Document& document, std::string name, PixelBuffer pixels, int x = 0, int y = 0,
                  BlendMode mode = BlendMode::normal) {
    // The size is read before the buffer is moved into the layer, because a moved-from buffer can
    // no longer be relied on for it.
    const int width = pixels.width();
    const int height = pixels.height();
    Layer layer(document.allocate_layer_id(), std::move(name), std::move(pixels));
    layer.set_bounds(Rect{x, y, width, height});
    layer.set_blend_mode(mode);
    return layer;
}

// The children are taken by value and moved into the group in the given order. They already have
// ids from the same document, so the group gets a later one.
Layer group_layer(Document& document, std::string name, BlendMode mode, std::vector<Layer> children) {
    Layer group(document.allocate_layer_id(), std::move(name), LayerKind::group);
    group.set_blend_mode(mode);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

Document rgba_document(int width, int height, BitDepth depth = BitDepth::u8) {
    return Document(width, height, {ColorMode::rgb, depth, 4});
}

// A horizontal ramp so that blend modes give different results across it.
PixelBuffer ramp(int width, int height, std::uint8_t alpha) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // Sizes must stay small or the bytes wrap: red reaches 230 at x = 4 and would be 280
            // at x = 5. The largest ramp here is five wide and four high at most.
            p[0] = static_cast<std::uint8_t>(30 + 50 * x);
            p[1] = static_cast<std::uint8_t>(200 - 40 * y);
            p[2] = static_cast<std::uint8_t>(90 + 20 * (x + y));
            p[3] = alpha;
        }
    }
    return pixels;
}

// Copies the samples into a vector so that two buffers can be compared with == in one expectation.
std::vector<std::uint8_t> bytes_of(const PixelBuffer& buffer) {
    const auto span = buffer.data();
    return {span.begin(), span.end()};
}

// Gives the greatest error in one sample, alpha included. A size mismatch is reported as a
// failure, and the loop then stops at the shorter buffer so that it never reads past an end.
int largest_difference(const PixelBuffer& a, const PixelBuffer& b) {
    const auto x = a.data();
    const auto y = b.data();
    EXPECT_EQ(x.size(), y.size());
    int largest = 0;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        largest = std::max(largest, std::abs(int{x[i]} - int{y[i]}));
    }
    return largest;
}

// The answer depends on four inputs together, so neighbouring rows often change just one of them.
// Photoshop keeps overlay at 8 and 16 bits but not at 32, and pass-through on a group but not on a
// pixel layer.
TEST(LayeredFormatStoresBlendMode, FollowsEachFormatsTable) {
    struct Case {
        LayeredSaveFormat format;
        BlendMode mode;
        bool group;
        BitDepth depth;
        bool stored;
    };
    // The last row casts 9 to the enum, a value outside the named formats used above it. Even
    // Normal must then be reported as not stored.
    const Case cases[] = {
        {LayeredSaveFormat::photoshop, BlendMode::overlay, false, BitDepth::u8, true},
        {LayeredSaveFormat::photoshop, BlendMode::overlay, false, BitDepth::u16, true},
        {LayeredSaveFormat::photoshop, BlendMode::overlay, false, BitDepth::f32, false},
        {LayeredSaveFormat::photoshop, BlendMode::multiply, false, BitDepth::f32, true},
        {LayeredSaveFormat::photoshop, BlendMode::dissolve, false, BitDepth::f32, true},
        {LayeredSaveFormat::photoshop, BlendMode::pass_through, true, BitDepth::u8, true},
        {LayeredSaveFormat::photoshop, BlendMode::pass_through, false, BitDepth::u8, false},
        {LayeredSaveFormat::photoshop, BlendMode::reflect, false, BitDepth::u8, false},
        {LayeredSaveFormat::photoshop, BlendMode::grain_merge, false, BitDepth::u8, false},
        {LayeredSaveFormat::photoshop, BlendMode::easy_dodge, false, BitDepth::u16, false},
        {LayeredSaveFormat::photoshop, BlendMode::dissolve, false, BitDepth::u8, true},
        {LayeredSaveFormat::aseprite, BlendMode::luminosity, false, BitDepth::u8, true},
        {LayeredSaveFormat::aseprite, BlendMode::divide, false, BitDepth::u8, true},
        {LayeredSaveFormat::aseprite, BlendMode::linear_burn, false, BitDepth::u8, false},
        {LayeredSaveFormat::aseprite, BlendMode::dissolve, false, BitDepth::u8, false},
        {LayeredSaveFormat::aseprite, BlendMode::pass_through, true, BitDepth::u8, false},
        {LayeredSaveFormat::aseprite_pass_through, BlendMode::pass_through, true, BitDepth::u8, true},
        {LayeredSaveFormat::aseprite_pass_through, BlendMode::pass_through, false, BitDepth::u8, false},
        {LayeredSaveFormat::aseprite_pass_through, BlendMode::overlay, false, BitDepth::u8, true},
        {static_cast<LayeredSaveFormat>(9), BlendMode::normal, false, BitDepth::u8, false},
    };
    // The message prints the enum values as numbers, which is how a failing row can be found in
    // the table.
    for (const Case& c : cases) {
        EXPECT_EQ(layered_format_stores_blend_mode(c.format, c.mode, c.group, c.depth), c.stored)
            << "format " << int(c.format) << " mode " << int(c.mode) << " group " << c.group << " depth "
            << int(c.depth);
    }
}

// An empty layer list is valid input for both calls and must give empty results and zero counts.
TEST(BlendBaking, DocumentWithoutLayersGivesNothing) {
    Document document = rgba_document(4, 4);
    const UnsupportedBlendModes found = find_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);
    EXPECT_FALSE(found.aseprite_cel_rules);
    EXPECT_TRUE(found.modes.empty());
    EXPECT_TRUE(found.layers.empty());
    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::aseprite);
    EXPECT_EQ(summary.baked_units, 0u);
    EXPECT_EQ(summary.merged_units, 0u);
    EXPECT_EQ(summary.hidden_layers_cleared, 0u);
}

// Layers are listed by name, and a group's children take the group's place in the order. The
// Normal group itself is stored, so it is absent. Grain merge is used by two layers but appears
// once among the modes, at its first use.
TEST(BlendBaking, FindingListsAffectedLayersInTreeOrderWithEachModeOnce) {
    Document document = rgba_document(4, 4);
    document.layers().push_back(pixel_layer(document, "Back", filled(4, 4, {10, 20, 30, 255})));
    document.layers().push_back(
        pixel_layer(document, "Grain", filled(2, 2, {90, 90, 90, 255}), 0, 0, BlendMode::grain_merge));
    std::vector<Layer> children;
    children.push_back(pixel_layer(document, "Inner", filled(2, 2, {1, 2, 3, 255}), 0, 0, BlendMode::xor_));
    children.push_back(pixel_layer(document, "Inner 2", filled(2, 2, {1, 2, 3, 255}), 0, 0, BlendMode::grain_merge));
    document.layers().push_back(group_layer(document, "Group", BlendMode::normal, std::move(children)));
    Layer hidden = pixel_layer(document, "Hidden", filled(2, 2, {1, 2, 3, 255}), 0, 0, BlendMode::hsv_hue);
    // Being hidden does not exempt a layer from the report: its mode would be lost in the file all
    // the same.
    hidden.set_visible(false);
    document.layers().push_back(std::move(hidden));

    const UnsupportedBlendModes found = find_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);
    EXPECT_FALSE(found.aseprite_cel_rules);
    EXPECT_EQ(found.layers, (std::vector<std::string>{"Grain", "Inner", "Inner 2", "Hidden"}));
    EXPECT_EQ(found.modes, (std::vector<BlendMode>{BlendMode::grain_merge, BlendMode::xor_, BlendMode::hsv_hue}));
}

// Runs the same two layers at both depths. At 16 bits overlay is stored and nothing is reported;
// at 32 bits it is lost, so the layer is replaced by a Normal one.
TEST(BlendBaking, OverlayIsLostAtThirtyTwoBitsOnlyAndBakedThere) {
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        Document document = rgba_document(3, 2, depth);
        PixelBuffer back = convert_pixel_buffer_depth(ramp(3, 2, 255), depth, SampleKind::color);
        PixelBuffer top = convert_pixel_buffer_depth(filled(3, 2, {200, 60, 120, 255}), depth, SampleKind::color);
        document.layers().push_back(pixel_layer(document, "Back", std::move(back)));
        document.layers().push_back(pixel_layer(document, "Overlay", std::move(top), 0, 0, BlendMode::overlay));
        const UnsupportedBlendModes found = find_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);
        if (depth == BitDepth::u16) {
            EXPECT_TRUE(found.layers.empty());
            continue;
        }
        EXPECT_EQ(found.layers, std::vector<std::string>{"Overlay"});
        const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);
        EXPECT_EQ(summary.baked_units, 1u);
        // ASSERT ends the test here if the count is wrong, before the index on the next line could
        // run past the list.
        ASSERT_EQ(document.layers().size(), 2u);
        const Layer& baked = document.layers()[1];
        EXPECT_EQ(baked.name(), "Overlay");
        EXPECT_EQ(baked.blend_mode(), BlendMode::normal);
        // Baking must stay at the document's depth and not fall back to 8 bits.
        EXPECT_EQ(baked.pixels().format().depth, BitDepth::f32);
        // A second search finds nothing, so baking has removed the whole cause of the first
        // report.
        EXPECT_TRUE(find_unsupported_blend_modes(document, LayeredSaveFormat::photoshop).layers.empty());
    }
}

// Pass-through has a meaning for groups only, so a pixel layer carrying it is reported whichever
// format is chosen.
TEST(BlendBaking, PixelLayerInPassThroughIsLostForEveryFormat) {
    for (const LayeredSaveFormat format : {LayeredSaveFormat::photoshop, LayeredSaveFormat::aseprite}) {
        Document document = rgba_document(2, 2);
        document.layers().push_back(
            pixel_layer(document, "Odd", filled(2, 2, {5, 6, 7, 255}), 0, 0, BlendMode::pass_through));
        EXPECT_EQ(find_unsupported_blend_modes(document, format).layers, std::vector<std::string>{"Odd"});
    }
}

// Over an opaque backdrop the baked pixel is the composite itself, so the
// saved file looks exactly as the document did.
TEST(BlendBaking, OverOpaqueBackdropTheBakedPixelsAreTheComposite) {
    Document document = rgba_document(5, 3);
    document.layers().push_back(pixel_layer(document, "Back", ramp(5, 3, 255)));
    // The layer covers columns 1 to 3 and rows 1 to 2 of the 5 by 3 document, which also tests
    // that baking reads the backdrop at the right offset.
    PixelBuffer top = ramp(3, 2, 180);
    top.pixel(0, 0)[3] = 0;  // leaves the backdrop as it is
    document.layers().push_back(pixel_layer(document, "Grain", std::move(top), 1, 1, BlendMode::grain_merge));
    // The id is noted because a baked layer is a new layer that takes over the name and place, not
    // the old one with other pixels.
    const std::uint64_t old_id = document.layers()[1].id();
    const PixelBuffer before = flatten_document_rgba8(document);

    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);

    EXPECT_EQ(summary.baked_units, 1u);
    EXPECT_EQ(summary.merged_units, 0u);
    ASSERT_EQ(document.layers().size(), 2u);
    const Layer& baked = document.layers()[1];
    EXPECT_EQ(baked.name(), "Grain");
    EXPECT_NE(baked.id(), old_id);
    EXPECT_EQ(baked.blend_mode(), BlendMode::normal);
    // The bounds stay those of the source layer and do not grow to the size of the document.
    EXPECT_EQ(baked.bounds(), (Rect{1, 1, 3, 2}));
    EXPECT_TRUE(baked.visible());
    EXPECT_FALSE(baked.clipped());
    EXPECT_EQ(baked.opacity(), 1.0f);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t* p = baked.pixels().pixel(x, y);
            // Layer coordinates are shifted by the layer's origin of (1, 1) to find the same spot
            // in the flattened document.
            const std::uint8_t* w = before.pixel(x + 1, y + 1);
            if (x == 0 && y == 0) {
                EXPECT_EQ(p[3], 0) << "unchanged pixel stays transparent";
                continue;
            }
            // The blend of a translucent layer over an opaque backdrop is opaque, so the baked
            // alpha is 255 although the source had 180.
            EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), (Rgba{w[0], w[1], w[2], 255})) << x << "," << y;
        }
    }
    // Since the baked pixels are either opaque or fully transparent, compositing them again adds
    // no rounding and the match can be exact.
    EXPECT_EQ(bytes_of(flatten_document_rgba8(document)), bytes_of(before));
}

// Over nothing the baked pixel is the composite; over a partly covered
// backdrop the solved pixel reproduces it within rounding.
TEST(BlendBaking, SolvedPixelsReproduceTheCompositeOverTransparency) {
    Document document = rgba_document(4, 2);
    PixelBuffer back(4, 2, PixelFormat::rgba8());
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 2; ++y) {
            std::uint8_t* p = back.pixel(x, y);
            p[0] = 220;
            p[1] = 40;
            p[2] = 90;
            // Backdrop alpha runs 0, 60, 120, 180 across the columns, so one document covers the
            // empty case and three partly covered ones.
            p[3] = static_cast<std::uint8_t>(x == 0 ? 0 : 60 * x);
        }
    }
    document.layers().push_back(pixel_layer(document, "Back", std::move(back)));
    document.layers().push_back(pixel_layer(document, "Grain", ramp(4, 2, 200), 0, 0, BlendMode::grain_extract));
    const PixelBuffer before = flatten_document_rgba8(document);

    EXPECT_EQ(bake_unsupported_blend_modes(document, LayeredSaveFormat::photoshop).baked_units, 1u);

    const Layer& baked = document.layers()[1];
    // Only column 0 has no backdrop, so only there can the baked pixel be compared directly with
    // the composite, alpha included.
    for (int y = 0; y < 2; ++y) {
        const std::uint8_t* p = baked.pixels().pixel(0, y);
        const std::uint8_t* w = before.pixel(0, y);
        EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), (Rgba{w[0], w[1], w[2], w[3]}));
    }
    // A solved colour has to be rounded to a byte and is then composited again, so a difference of
    // one step is accepted.
    EXPECT_LE(largest_difference(flatten_document_rgba8(document), before), 1);
}

// A base and the layers clipped to it form one unit. Only "Clip 2" has a lost mode, but its result
// depends on the base and on "Clip 1", so all three become one layer. Five layers turn into three.
TEST(BlendBaking, ClippedLayersBakeWithTheirBaseNamedAfterIt) {
    Document document = rgba_document(4, 4);
    document.layers().push_back(pixel_layer(document, "Back", ramp(4, 4, 255)));
    // The base is 3 by 3 while "Clip 1" covers the whole 4 by 4 canvas, so the part outside the
    // base must not show up in the baked layer.
    document.layers().push_back(pixel_layer(document, "Base", filled(3, 3, {100, 150, 200, 255})));
    Layer first = pixel_layer(document, "Clip 1", filled(4, 4, {250, 10, 10, 128}));
    first.set_clipped(true);
    Layer second = pixel_layer(document, "Clip 2", filled(2, 4, {10, 250, 10, 255}), 1, 0, BlendMode::grain_merge);
    second.set_clipped(true);
    document.layers().push_back(std::move(first));
    document.layers().push_back(std::move(second));
    document.layers().push_back(pixel_layer(document, "Top", filled(1, 1, {1, 1, 1, 255})));
    const PixelBuffer before = flatten_document_rgba8(document);

    EXPECT_EQ(find_unsupported_blend_modes(document, LayeredSaveFormat::photoshop).layers,
              std::vector<std::string>{"Clip 2"});
    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);

    EXPECT_EQ(summary.baked_units, 1u);
    // Counts units that folded several layers into one. A single layer baked alone leaves this at
    // zero, as the earlier tests show.
    EXPECT_EQ(summary.merged_units, 1u);
    ASSERT_EQ(document.layers().size(), 3u);
    EXPECT_EQ(document.layers()[0].name(), "Back");
    EXPECT_EQ(document.layers()[1].name(), "Base");
    EXPECT_EQ(document.layers()[1].blend_mode(), BlendMode::normal);
    EXPECT_FALSE(document.layers()[1].clipped());
    EXPECT_EQ(document.layers()[2].name(), "Top");
    EXPECT_EQ(bytes_of(flatten_document_rgba8(document)), bytes_of(before));
}

TEST(BlendBaking, PassThroughGroupWithReducedOpacityDependsOnTheFormat) {
    // Baking changes its document, so each format gets a freshly built one.
    const auto make = [] {
        Document document = rgba_document(3, 3);
        document.layers().push_back(pixel_layer(document, "Back", ramp(3, 3, 255)));
        std::vector<Layer> children;
        children.push_back(
            pixel_layer(document, "Multiply", filled(3, 3, {128, 200, 60, 255}), 0, 0, BlendMode::multiply));
        Layer group = group_layer(document, "Group", BlendMode::pass_through, std::move(children));
        // The reduced opacity is what decides this test. At full opacity the same group is kept
        // for Aseprite, as the next test shows.
        group.set_opacity(0.5f);
        document.layers().push_back(std::move(group));
        return document;
    };
    Document photoshop = make();
    EXPECT_TRUE(find_unsupported_blend_modes(photoshop, LayeredSaveFormat::photoshop).layers.empty());
    EXPECT_EQ(bake_unsupported_blend_modes(photoshop, LayeredSaveFormat::photoshop).baked_units, 0u);
    EXPECT_EQ(photoshop.layers()[1].kind(), LayerKind::group);

    Document aseprite = make();
    EXPECT_FALSE(aseprite_uses_pass_through_groups(aseprite));
    EXPECT_EQ(find_unsupported_blend_modes(aseprite, LayeredSaveFormat::aseprite).layers,
              std::vector<std::string>{"Group"});
    const PixelBuffer before = flatten_document_rgba8(aseprite);
    const BlendBakeSummary summary = bake_unsupported_blend_modes(aseprite, LayeredSaveFormat::aseprite);
    EXPECT_EQ(summary.baked_units, 1u);
    // The group and its child collapse into one pixel layer, which counts as a merge even though
    // the group had only one child.
    EXPECT_EQ(summary.merged_units, 1u);
    ASSERT_EQ(aseprite.layers().size(), 2u);
    EXPECT_EQ(aseprite.layers()[1].name(), "Group");
    EXPECT_EQ(aseprite.layers()[1].kind(), LayerKind::pixel);
    // Settling marks every visible layer for Aseprite's own rules.
    EXPECT_EQ(aseprite.layers()[0].metadata().at(kAsepriteCelBlend), "1");
    EXPECT_EQ(aseprite.layers()[1].metadata().at(kAsepriteCelBlend), "1");
    EXPECT_LE(largest_difference(flatten_document_rgba8(aseprite), before), 1);
}

// The same group as before but at full opacity. The format table says plain aseprite does not
// store pass-through, yet nothing is reported here, so the search must also take the document's
// own groups into account.
TEST(BlendBaking, AsepriteKeepsGroupsThatAllCompositeThrough) {
    Document document = rgba_document(3, 3);
    document.layers().push_back(pixel_layer(document, "Back", ramp(3, 3, 255)));
    std::vector<Layer> children;
    children.push_back(pixel_layer(document, "Multiply", filled(3, 3, {128, 200, 60, 255}), 0, 0,
                                   BlendMode::multiply));
    document.layers().push_back(group_layer(document, "Group", BlendMode::pass_through, std::move(children)));
    EXPECT_TRUE(aseprite_uses_pass_through_groups(document));
    EXPECT_TRUE(find_unsupported_blend_modes(document, LayeredSaveFormat::aseprite).layers.empty());
    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::aseprite);
    EXPECT_EQ(summary.baked_units, 0u);
    EXPECT_EQ(document.layers()[1].kind(), LayerKind::group);
    EXPECT_EQ(document.layers()[1].blend_mode(), BlendMode::pass_through);
}

// A hidden layer adds nothing to the picture, so there is nothing to bake. Its pixels and id are
// kept, only the mode becomes Normal, and it is counted separately. It must also stay hidden.
TEST(BlendBaking, HiddenLayerInLostModeIsResetNotBaked) {
    Document document = rgba_document(2, 2);
    document.layers().push_back(pixel_layer(document, "Back", ramp(2, 2, 255)));
    Layer hidden = pixel_layer(document, "Hidden", filled(2, 2, {9, 9, 9, 255}), 0, 0, BlendMode::glow);
    hidden.set_visible(false);
    const std::uint64_t id = hidden.id();
    document.layers().push_back(std::move(hidden));
    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);
    EXPECT_EQ(summary.baked_units, 0u);
    EXPECT_EQ(summary.hidden_layers_cleared, 1u);
    ASSERT_EQ(document.layers().size(), 2u);
    EXPECT_EQ(document.layers()[1].id(), id);
    EXPECT_EQ(document.layers()[1].blend_mode(), BlendMode::normal);
    EXPECT_FALSE(document.layers()[1].visible());
}

// A visible layer whose pixels are all transparent needs no new pixels either. It keeps its id,
// and neither counter moves, because it was not baked and was not hidden.
TEST(BlendBaking, TransparentLayerInLostModeOnlyGetsNormal) {
    Document document = rgba_document(3, 3);
    document.layers().push_back(pixel_layer(document, "Back", ramp(3, 3, 255)));
    document.layers().push_back(
        pixel_layer(document, "Empty", filled(3, 3, {0, 0, 0, 0}), 0, 0, BlendMode::linear_light));
    // Aseprite has no linear light; the layer covers nothing.
    const std::uint64_t id = document.layers()[1].id();
    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::aseprite);
    EXPECT_EQ(summary.baked_units, 0u);
    EXPECT_EQ(summary.hidden_layers_cleared, 0u);
    ASSERT_EQ(document.layers().size(), 2u);
    EXPECT_EQ(document.layers()[1].id(), id);
    EXPECT_EQ(document.layers()[1].blend_mode(), BlendMode::normal);
    // Nothing was baked, so nothing is marked for Aseprite's rules either.
    EXPECT_EQ(document.layers()[1].metadata().count(kAsepriteCelBlend), 0u);
}

// Builds an opaque backdrop without the key and one layer, "Cel", with it. Colour and mode are
// left to the caller because they decide whether the two sets of rules differ.
Document aseprite_rule_document(Rgba top_color, BlendMode mode) {
    Document document = rgba_document(3, 3);
    document.layers().push_back(pixel_layer(document, "Back", ramp(3, 3, 255)));
    Layer top = pixel_layer(document, "Cel", filled(3, 3, top_color), 0, 0, mode);
    top.metadata()[kAsepriteCelBlend] = "1";
    document.layers().push_back(std::move(top));
    return document;
}

TEST(BlendBaking, AsepriteRuleLayerWithTheStandardResultOnlyLosesItsKey) {
    // Black multiplied gives black by either rule.
    Document document = aseprite_rule_document({0, 0, 0, 255}, BlendMode::multiply);
    // The search reports the layer although baking then finds nothing to bake. The report can
    // therefore name layers whose pixels will stay as they are.
    const UnsupportedBlendModes found = find_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);
    EXPECT_TRUE(found.aseprite_cel_rules);
    EXPECT_EQ(found.layers, std::vector<std::string>{"Cel"});
    const std::uint64_t id = document.layers()[1].id();

    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);

    EXPECT_EQ(summary.baked_units, 0u);
    ASSERT_EQ(document.layers().size(), 2u);
    // The id and the multiply mode both survive; the key is all that is taken away.
    EXPECT_EQ(document.layers()[1].id(), id);
    EXPECT_EQ(document.layers()[1].blend_mode(), BlendMode::multiply);
    EXPECT_EQ(document.layers()[1].metadata().count(kAsepriteCelBlend), 0u);
}

// An opaque Normal pixel simply replaces what lies below, so the two rules cannot differ. With
// alpha 100 the result is mixed and rounded, and the layer counts as affected for Photoshop.
TEST(BlendBaking, OpaqueNormalAsepriteLayerIsNoCandidate) {
    Document document = aseprite_rule_document({10, 20, 30, 255}, BlendMode::normal);
    EXPECT_FALSE(find_unsupported_blend_modes(document, LayeredSaveFormat::photoshop).aseprite_cel_rules);
    // An Aseprite target never counts the rule as lost.
    Document translucent = aseprite_rule_document({10, 20, 30, 100}, BlendMode::normal);
    EXPECT_TRUE(find_unsupported_blend_modes(translucent, LayeredSaveFormat::photoshop).aseprite_cel_rules);
    EXPECT_FALSE(find_unsupported_blend_modes(translucent, LayeredSaveFormat::aseprite).aseprite_cel_rules);
}

TEST(BlendBaking, AsepriteRuleLayersLeaveNoKeyBehindForPhotoshop) {
    // Translucent Normal pixels round differently by Aseprite's rule.
    Document document = aseprite_rule_document({91, 173, 37, 77}, BlendMode::normal);
    // Screen is a mode Photoshop stores, so this layer is affected only by its key. It is counted
    // as cleared because the key goes, although the mode stays.
    Layer hidden = pixel_layer(document, "Hidden cel", filled(3, 3, {91, 173, 37, 120}), 0, 0, BlendMode::screen);
    hidden.metadata()[kAsepriteCelBlend] = "1";
    hidden.set_visible(false);
    document.layers().push_back(std::move(hidden));
    const PixelBuffer before = flatten_document_rgba8(document);

    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::photoshop);

    EXPECT_EQ(summary.baked_units, 1u);
    EXPECT_EQ(summary.hidden_layers_cleared, 1u);
    // Standardizing returns nothing when it finds no key, which makes it a short check that none
    // is left in the document, hidden layers included.
    EXPECT_FALSE(standardize_aseprite_cels_for_photoshop(document).has_value());
    // The hidden layer keeps the mode the format stores.
    EXPECT_EQ(document.layers().back().blend_mode(), BlendMode::screen);
    EXPECT_LE(largest_difference(flatten_document_rgba8(document), before), 1);
}

// An empty result means the original can be used as it is. Otherwise a changed copy is returned
// and the source keeps its keys, so a save does not alter the open document.
TEST(BlendBaking, StandardizingCopiesWithoutAnyKey) {
    Document plain = rgba_document(2, 2);
    plain.layers().push_back(pixel_layer(plain, "Back", ramp(2, 2, 255)));
    EXPECT_FALSE(standardize_aseprite_cels_for_photoshop(plain).has_value());

    Document document = rgba_document(2, 2);
    std::vector<Layer> children;
    children.push_back(pixel_layer(document, "Inner", ramp(2, 2, 255)));
    // The key sits on a layer inside a group, so looking at the top level alone would miss it.
    children.back().metadata()[kAsepriteCelBlend] = "1";
    document.layers().push_back(group_layer(document, "Group", BlendMode::normal, std::move(children)));
    const std::optional<Document> copy = standardize_aseprite_cels_for_photoshop(document);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->layers()[0].children()[0].metadata().count(kAsepriteCelBlend), 0u);
    EXPECT_EQ(document.layers()[0].children()[0].metadata().count(kAsepriteCelBlend), 1u);
}

// Linear burn is lost in Aseprite, so "Burn" is baked, and that causes the whole document to be
// settled. "Veil" is Normal and would be stored anyway, but it now composites by Aseprite's
// rounding and may need slightly different colours.
TEST(BlendBaking, SettlingNudgesColoursSoAsepriteRoundingMatches) {
    Document document = rgba_document(5, 3);
    document.layers().push_back(pixel_layer(document, "Back", ramp(5, 3, 255)));
    document.layers().push_back(
        pixel_layer(document, "Burn", filled(2, 2, {120, 130, 140, 255}), 0, 0, BlendMode::linear_burn));
    Layer veil = pixel_layer(document, "Veil", ramp(5, 3, 255), 0, 0, BlendMode::normal);
    // A partial opacity forces mixing and rounding in every pixel of the veil. At full opacity its
    // opaque pixels would just cover the backdrop and no nudge would be needed.
    veil.set_opacity(0.37f);
    document.layers().push_back(std::move(veil));
    const PixelBuffer before = flatten_document_rgba8(document);
    // A copy is needed, since settling changes the layer's own buffer.
    const PixelBuffer veil_before = document.layers()[2].pixels();

    const BlendBakeSummary summary = bake_unsupported_blend_modes(document, LayeredSaveFormat::aseprite);

    EXPECT_EQ(summary.baked_units, 1u);
    ASSERT_EQ(document.layers().size(), 3u);
    // Guards the test itself: if no colour had to change, the exact match below would not show
    // that nudging works.
    EXPECT_GT(largest_difference(document.layers()[2].pixels(), veil_before), 0) << "some colour was nudged";
    for (const Layer& layer : document.layers()) {
        EXPECT_EQ(layer.metadata().count(kAsepriteCelBlend), 1u) << layer.name();
    }
    // The document now composites by Aseprite's rules and still looks the same.
    EXPECT_EQ(bytes_of(flatten_document_rgba8(document)), bytes_of(before));
}

}  // namespace
}  // namespace velmor

/*
 * Checks the layer class and the free functions around it, with most attention on the three
 * revision counters by which a layer tells others that it changed. The usual pattern is to build a
 * layer, snapshot the counters through const access, do one thing, and compare which counters
 * differ. That order matters, since asking for mutable access raises counters even if nothing is
 * written. Other tests cover masks, artboards, vector content, blend-if bytes and the PSD blocks
 * that hold layer ids and knockout. Refused input is expected to leave value and counters as they
 * were.
 */
#include "core/model/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/model/smart_filter_stack.h"
#include "core/vector/vector_content.h"

namespace velmor {
namespace {

// A snapshot to compare against later; the numbers mean nothing alone, just whether they changed
// and in which order they were drawn.
struct Revisions {
    std::uint64_t render;
    std::uint64_t content;
    std::uint64_t pixel;
};

// Takes the layer by const reference, so taking a snapshot cannot raise the counters it records.
Revisions revisions_of(const Layer& layer) {
    return {layer.render_revision(), layer.content_revision(), layer.pixel_revision()};
}

// Which of the three revisions differ.
struct Moved {
    bool render;
    bool content;
    bool pixel;
    friend bool operator==(const Moved&, const Moved&) = default;
};

// Looks for any difference, not for growth; the tests on fresh values check the direction.
Moved moved(const Revisions& before, const Revisions& after) {
    return {before.render != after.render, before.content != after.content, before.pixel != after.pixel};
}

// Lets a failed comparison print which counters moved instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Moved& m) {
    return os << "{render " << m.render << ", content " << m.content << ", pixel " << m.pixel << "}";
}

// Fills key and payload and leaves the length form and the position at their defaults, which the
// tests set by hand where they matter.
UnknownPsdBlock block(std::string key, std::vector<std::uint8_t> payload) {
    UnknownPsdBlock b;
    b.key = std::move(key);
    b.payload = std::move(payload);
    return b;
}

// The 4 by 3 buffer also fixes the layer's bounds, since the pixel constructor takes them from the
// buffer.
Layer pixel_layer(std::uint64_t id, std::string name = "Layer") {
    return Layer(id, std::move(name), PixelBuffer(4, 3, PixelFormat::rgba8()));
}

// Bounds and pixel size agree, so this mask is accepted as it is; the failing cases start from it
// and spoil one property.
LayerMask gray_mask(int width, int height, BitDepth depth = BitDepth::u8) {
    LayerMask mask;
    mask.pixels = PixelBuffer(width, height, PixelFormat{ColorMode::gray, depth, 1});
    mask.bounds = Rect{0, 0, width, height};
    return mask;
}

// UTF-8 sequences of the Unicode isolate controls. The first three open an isolate and PDI closes
// the innermost open one, which is why removal has to track the nesting.
const std::string kRli = "\xE2\x81\xA7";
const std::string kLri = "\xE2\x81\xA6";
const std::string kFsi = "\xE2\x81\xA8";
const std::string kPdi = "\xE2\x81\xA9";

TEST(LayerTest, PixelConstructorTakesDefaultsAndBounds) {
    const Layer layer(5, "Base", PixelBuffer(4, 3, PixelFormat::rgba8()));
    EXPECT_EQ(layer.id(), 5u);
    EXPECT_EQ(layer.name(), "Base");
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_TRUE(layer.visible());
    EXPECT_FALSE(layer.clipped());
    EXPECT_EQ(layer.opacity(), 1.0f);
    EXPECT_EQ(layer.fill_opacity(), 1.0f);
    EXPECT_EQ(layer.blend_mode(), BlendMode::normal);
    EXPECT_EQ(layer.lock_flags(), 0u);
    EXPECT_EQ(layer.color_label(), 0u);
    EXPECT_EQ(layer.link_group(), 0u);
    // The bounds start at the origin and take their size from the buffer.
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 4, 3}));
    EXPECT_EQ(layer.pixels().width(), 4);
    EXPECT_TRUE(layer.children().empty());
    EXPECT_TRUE(layer.metadata().empty());
    EXPECT_FALSE(layer.mask().has_value());
    EXPECT_TRUE(layer.blend_if_rgb_compatible());
    EXPECT_EQ(layer.restricted_channels(), 0u);
    EXPECT_TRUE(layer.channel_restriction_supported());
    EXPECT_EQ(layer.smart_filter_stack(), nullptr);
    EXPECT_EQ(layer.vector_shape(), nullptr);
    EXPECT_EQ(layer.vector_mask(), nullptr);
    EXPECT_FALSE(layer.artboard().has_value());
    EXPECT_EQ(layer.psd_native_colors(), nullptr);
}

TEST(LayerTest, KindConstructorHasNoPixelsAndZeroBounds) {
    const Layer layer(2, "Group", LayerKind::group);
    EXPECT_EQ(layer.kind(), LayerKind::group);
    EXPECT_EQ(layer.bounds(), Rect{});
    EXPECT_EQ(layer.pixels().width(), 0);
    // A layer built from a kind still has a pixel buffer to ask: it is empty, with no bytes, but
    // reports a format.
    EXPECT_EQ(layer.pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(layer.pixels().byte_size(), 0u);
    // The kind is not checked.
    EXPECT_EQ(Layer(3, "x", static_cast<LayerKind>(42)).kind(), static_cast<LayerKind>(42));
}

TEST(LayerTest, ConstructionDrawsThreeConsecutiveRevisionsRenderFirst) {
    const Layer first = pixel_layer(1);
    const Layer layer(2, "b", LayerKind::adjustment);
    // The three values come from one increasing counter in the order render, content, pixel: if
    // render gets 10, content gets 11 and pixel 12. A layer built later starts above the values of
    // an earlier one.
    EXPECT_EQ(layer.content_revision(), layer.render_revision() + 1);
    EXPECT_EQ(layer.pixel_revision(), layer.render_revision() + 2);
    EXPECT_GT(layer.render_revision(), first.pixel_revision());
}

TEST(LayerTest, ConstructorsCleanTheName) {
    // Both constructors strip the isolates, not just the name setter.
    EXPECT_EQ(Layer(1, "a" + kRli + "b" + kPdi, LayerKind::pixel).name(), "ab");
    EXPECT_EQ(pixel_layer(1, kRli + "x").name(), "x");
}

TEST(LayerTest, MutableAccessorsBumpTheirRevisions) {
    struct Case {
        const char* name;
        std::function<void(Layer&)> access;
        Moved expected;
    };
    // Handing out a mutable reference counts as a change, because the layer cannot see what the
    // caller does with it. The accessors named without a content bump are there for edits that
    // should leave the content revision alone.
    const std::vector<Case> cases{
        {"pixels", [](Layer& l) { (void)l.pixels(); }, {true, true, true}},
        {"children", [](Layer& l) { (void)l.children(); }, {true, true, false}},
        {"metadata", [](Layer& l) { (void)l.metadata(); }, {true, true, false}},
        {"mask", [](Layer& l) { (void)l.mask(); }, {true, true, false}},
        {"unknown_psd_blocks", [](Layer& l) { (void)l.unknown_psd_blocks(); }, {true, true, false}},
        {"layer_style", [](Layer& l) { (void)l.layer_style(); }, {true, true, false}},
        {"raw_psd_blending_ranges", [](Layer& l) { (void)l.raw_psd_blending_ranges(); }, {false, false, false}},
        {"raw_psd_group_boundary_blending_ranges",
         [](Layer& l) { (void)l.raw_psd_group_boundary_blending_ranges(); }, {false, false, false}},
        {"metadata_without_content_bump", [](Layer& l) { (void)l.metadata_without_content_bump(); },
         {true, false, false}},
        {"unknown_psd_blocks_without_content_bump",
         [](Layer& l) { (void)l.unknown_psd_blocks_without_content_bump(); }, {true, false, false}},
        {"const access", [](Layer& l) {
             // The const reference selects the const overloads; calling the same names on the
             // mutable layer would raise the counters.
             const Layer& c = l;
             (void)c.pixels();
             (void)c.children();
             (void)c.metadata();
             (void)c.mask();
             (void)c.layer_style();
             (void)c.unknown_psd_blocks();
         }, {false, false, false}},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh layer, so no row depends on what an earlier one did.
        Layer layer = pixel_layer(1);
        const Revisions before = revisions_of(layer);
        c.access(layer);
        EXPECT_EQ(moved(before, revisions_of(layer)), c.expected) << c.name;
    }
}

TEST(LayerTest, BumpsDrawFreshIncreasingValuesInRenderContentPixelOrder) {
    Layer layer = pixel_layer(1);
    const Revisions before = revisions_of(layer);
    (void)layer.pixels();
    const Revisions after = revisions_of(layer);
    // Pixel was the last value drawn at construction, so a new render value above it is above all
    // three old ones.
    EXPECT_GT(after.render, before.pixel);
    EXPECT_EQ(after.content, after.render + 1);
    EXPECT_EQ(after.pixel, after.render + 2);
}

TEST(LayerTest, SettersBumpTheirRevisions) {
    struct Case {
        const char* name;
        std::function<void(Layer&)> set;
        Moved expected;
    };
    // The rows follow no single rule. Visibility, colour label and link group raise nothing, name,
    // clipping and bounds raise render alone, and the translated setters leave content untouched
    // where the plain ones raise it. Clearing a missing mask still raises two counters, whereas
    // clearing a missing shape, vector mask, filter stack or artboard raises none.
    const std::vector<Case> cases{
        {"set_name", [](Layer& l) { l.set_name("n"); }, {true, false, false}},
        {"set_visible", [](Layer& l) { l.set_visible(false); }, {false, false, false}},
        {"set_clipped", [](Layer& l) { l.set_clipped(true); }, {true, false, false}},
        {"set_opacity", [](Layer& l) { l.set_opacity(0.5f); }, {true, true, false}},
        {"set_fill_opacity", [](Layer& l) { l.set_fill_opacity(0.5f); }, {true, true, false}},
        {"set_blend_mode", [](Layer& l) { l.set_blend_mode(BlendMode::multiply); }, {true, true, false}},
        {"set_lock_flags", [](Layer& l) { l.set_lock_flags(3); }, {true, true, false}},
        {"set_color_label", [](Layer& l) { l.set_color_label(3); }, {false, false, false}},
        {"set_link_group", [](Layer& l) { l.set_link_group(3); }, {false, false, false}},
        {"set_bounds", [](Layer& l) { l.set_bounds({1, 2, 3, 4}); }, {true, false, false}},
        {"set_pixels", [](Layer& l) { l.set_pixels(PixelBuffer(2, 2, PixelFormat::rgb8())); }, {true, true, true}},
        {"set_mask", [](Layer& l) { l.set_mask(gray_mask(2, 2)); }, {true, true, false}},
        {"clear_mask without mask", [](Layer& l) { l.clear_mask(); }, {true, true, false}},
        {"set_blend_if_rgb_compatible", [](Layer& l) { l.set_blend_if_rgb_compatible(false); },
         {false, false, false}},
        {"set_channel_restriction_unsupported", [](Layer& l) { l.set_channel_restriction_unsupported(); },
         {false, false, false}},
        {"set_smart_filter_stack", [](Layer& l) { l.set_smart_filter_stack(SmartFilterStack{}); },
         {true, true, false}},
        {"clear_smart_filter_stack without one", [](Layer& l) { l.clear_smart_filter_stack(); },
         {false, false, false}},
        {"set_vector_shape", [](Layer& l) { l.set_vector_shape(VectorShapeContent{}); }, {true, true, false}},
        {"set_vector_shape_translated", [](Layer& l) { l.set_vector_shape_translated(VectorShapeContent{}); },
         {true, false, false}},
        {"clear_vector_shape without one", [](Layer& l) { l.clear_vector_shape(); }, {false, false, false}},
        {"set_vector_mask", [](Layer& l) { l.set_vector_mask(LayerVectorMask{}); }, {true, true, false}},
        {"set_vector_mask_translated", [](Layer& l) { l.set_vector_mask_translated(LayerVectorMask{}); },
         {true, false, false}},
        {"clear_vector_mask without one", [](Layer& l) { l.clear_vector_mask(); }, {false, false, false}},
        {"add_child", [](Layer& l) { l.add_child(pixel_layer(9)); }, {true, true, false}},
        {"clear_artboard without one", [](Layer& l) { l.clear_artboard(); }, {false, false, false}},
        {"translate_artboard without one", [](Layer& l) { l.translate_artboard(3, 4); }, {false, false, false}},
        {"translate_linked_mask without mask", [](Layer& l) { l.translate_linked_mask(3, 4); },
         {false, false, false}},
        {"mark_render_changed", [](Layer& l) { l.mark_render_changed(); }, {true, false, false}},
        {"set_psd_native_colors",
         [](Layer& l) { l.set_psd_native_colors(std::make_shared<const PsdNativeLayerColors>()); },
         {false, false, false}},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1);
        // Taken once per row, after construction and right before the setter runs.
        const Revisions before = revisions_of(layer);
        c.set(layer);
        EXPECT_EQ(moved(before, revisions_of(layer)), c.expected) << c.name;
    }
}

TEST(LayerTest, ClearingPresentSharedMembersBumpsRenderAndContent) {
    const std::vector<std::pair<const char*, std::function<void(Layer&)>>> clears{
        {"smart filter stack", [](Layer& l) { l.clear_smart_filter_stack(); }},
        {"vector shape", [](Layer& l) { l.clear_vector_shape(); }},
        {"vector mask", [](Layer& l) { l.clear_vector_mask(); }},
        {"artboard", [](Layer& l) { l.clear_artboard(); }},
    };
    for (const auto& [name, clear] : clears) {
        // It has to be a group, because a pixel layer refuses the artboard set below.
        Layer layer(1, "g", LayerKind::group);
        layer.set_smart_filter_stack(SmartFilterStack{});
        layer.set_vector_shape(VectorShapeContent{});
        layer.set_vector_mask(LayerVectorMask{});
        layer.set_artboard(LayerArtboard{});
        // All four members are present at this point, so each clear really removes something; the
        // setters' own bumps are already in the snapshot.
        const Revisions before = revisions_of(layer);
        clear(layer);
        EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, true, false})) << name;
    }
    Layer layer(1, "g", LayerKind::group);
    layer.set_vector_shape(VectorShapeContent{});
    layer.clear_vector_shape();
    EXPECT_EQ(layer.vector_shape(), nullptr);
}

TEST(LayerTest, CopiesKeepRevisionsAndShareRecords) {
    Layer group(1, "g", LayerKind::group);
    group.add_child(pixel_layer(2, "child"));
    group.set_vector_shape(VectorShapeContent{});
    // Copying draws no new revisions, so a copy counts as unchanged against its source until one
    // of them is edited.
    const Layer copy = group;
    EXPECT_EQ(copy.render_revision(), group.render_revision());
    EXPECT_EQ(copy.content_revision(), group.content_revision());
    EXPECT_EQ(copy.pixel_revision(), group.pixel_revision());
    // Equal pointers: the copy refers to the same shape record instead of duplicating it.
    EXPECT_EQ(copy.vector_shape(), group.vector_shape());
    ASSERT_EQ(copy.children().size(), 1u);
    EXPECT_EQ(copy.children()[0].id(), 2u);
    // The equal data addresses show that the copied child shares its pixel storage with the
    // original. The const view keeps the group's side on read-only accessors.
    EXPECT_EQ(copy.children()[0].pixels().data().data(), std::as_const(group).children()[0].pixels().data().data());
}

TEST(LayerTest, CloneWithIdReplacesOnlyItsOwnId) {
    Layer group(1, "Folder", LayerKind::group);
    group.add_child(pixel_layer(2));
    const Layer clone = group.clone_with_id(7);
    // The new id goes to the layer itself; a child keeps id 2. Whoever puts a cloned group beside
    // its source still has to renumber the descendants.
    EXPECT_EQ(clone.id(), 7u);
    EXPECT_EQ(clone.name(), "Folder");
    // The clone keeps its revisions, as a plain copy does.
    EXPECT_EQ(clone.render_revision(), group.render_revision());
    EXPECT_EQ(clone.content_revision(), group.content_revision());
    EXPECT_EQ(clone.pixel_revision(), group.pixel_revision());
    ASSERT_EQ(clone.children().size(), 1u);
    EXPECT_EQ(clone.children()[0].id(), 2u);
    EXPECT_EQ(group.id(), 1u);
}

TEST(LayerTest, OpacityRangeIsInclusiveAndRefusesNaN) {
    // Comparisons with NaN are false, so a test for "below 0 or above 1" would let it through. The
    // range check has to ask for what is allowed instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        bool accepted;
    };
    const std::vector<Case> cases{{0.0f, true}, {1.0f, true},   {0.25f, true}, {-0.01f, false},
                                  {1.01f, false}, {nan, false}, {-nan, false}, {inf, false}};
    for (const Case& c : cases) {
        for (const bool fill : {false, true}) {
            Layer layer = pixel_layer(1);
            // A known value, different from the ones tried below, so a refused call can be seen to
            // leave it alone.
            fill ? layer.set_fill_opacity(0.5f) : layer.set_opacity(0.5f);
            const Revisions before = revisions_of(layer);
            const auto set = [&] { fill ? layer.set_fill_opacity(c.value) : layer.set_opacity(c.value); };
            if (c.accepted) {
                set();
                EXPECT_EQ(fill ? layer.fill_opacity() : layer.opacity(), c.value);
                continue;
            }
            // Caught by hand because the message differs between opacity and fill opacity and has
            // to be compared as well.
            try {
                set();
                ADD_FAILURE() << "no exception for " << c.value << " fill " << fill;
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), fill ? "Layer fill opacity must be in the inclusive range [0, 1]"
                                            : "Layer opacity must be in the inclusive range [0, 1]");
            }
            // A refused value must leave both the old value and the counters as they were.
            EXPECT_EQ(fill ? layer.fill_opacity() : layer.opacity(), 0.5f);
            EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false}));
        }
    }
}

TEST(LayerTest, LockFlagsKeepTheLowFourBits) {
    Layer layer = pixel_layer(1);
    // 0x1F keeps 0xF, and 0xF0 below keeps nothing, so higher bits are dropped silently instead of
    // being refused.
    layer.set_lock_flags(0x1F);
    EXPECT_EQ(layer.lock_flags(), 0xFu);
    layer.set_lock_flags(0xF0);
    EXPECT_EQ(layer.lock_flags(), 0u);
}

TEST(LayerTest, SetPixelsMakesAPixelLayerWithTheBufferBounds) {
    Layer layer(1, "g", LayerKind::group);
    // Set to something else first, so that the reset to (0, 0, 6, 2) is visible. A caller that
    // wants the layer elsewhere must set the bounds after the pixels.
    layer.set_bounds({5, 5, 1, 1});
    layer.set_pixels(PixelBuffer(6, 2, PixelFormat::rgb16()));
    // Giving a group pixels changes its kind to pixel.
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 6, 2}));
    EXPECT_EQ(layer.pixels().format(), PixelFormat::rgb16());
}

TEST(LayerTest, SetMaskChecksFormatAndBounds) {
    struct Case {
        const char* name;
        LayerMask mask;
        const char* error;  // null when accepted
    };
    // The three wrong formats differ in one property or both: rgb8 fails on mode and channels,
    // gray_alpha on its second channel alone, and one_channel_rgb on its mode alone.
    LayerMask rgb = gray_mask(4, 4);
    rgb.pixels = PixelBuffer(4, 4, PixelFormat::rgb8());
    LayerMask gray_alpha = gray_mask(4, 4);
    gray_alpha.pixels = PixelBuffer(4, 4, PixelFormat{ColorMode::gray, BitDepth::u8, 2});
    LayerMask one_channel_rgb = gray_mask(4, 4);
    one_channel_rgb.pixels = PixelBuffer(4, 4, PixelFormat{ColorMode::rgb, BitDepth::u8, 1});
    // The pixels have 9 rows but the bounds claim 10.
    LayerMask short_pixels = gray_mask(10, 9);
    short_pixels.bounds = Rect{0, 0, 10, 10};
    // Just the size has to match; the position is free and may be negative.
    LayerMask offset = gray_mask(10, 9);
    offset.bounds = Rect{-3, 7, 10, 9};
    // Bit depth does not decide the outcome: gray masks with 8, 16 and 32 bits are accepted as
    // long as they have one channel.
    const std::vector<Case> cases{
        {"rgb8", rgb, "Layer masks must use 8-bit grayscale pixels"},
        {"gray with alpha", gray_alpha, "Layer masks must use 8-bit grayscale pixels"},
        {"one-channel rgb", one_channel_rgb, "Layer masks must use 8-bit grayscale pixels"},
        {"bounds 10x10 over 10x9", short_pixels, "Layer mask bounds must match mask pixel dimensions"},
        {"gray8", gray_mask(4, 4), nullptr},
        {"gray16", gray_mask(4, 4, BitDepth::u16), nullptr},
        {"gray32", gray_mask(4, 4, BitDepth::f32), nullptr},
        {"offset bounds", offset, nullptr},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1);
        // An earlier 1 by 1 mask is in place, so a refusal can be shown to keep it rather than to
        // leave the layer without a mask.
        layer.set_mask(gray_mask(1, 1));
        const Revisions before = revisions_of(layer);
        if (c.error == nullptr) {
            layer.set_mask(c.mask);
            ASSERT_TRUE(layer.mask().has_value()) << c.name;
            // Read through a const view, because mutable access to the mask raises revisions.
            EXPECT_EQ(std::as_const(layer).mask()->bounds, c.mask.bounds) << c.name;
            continue;
        }
        try {
            layer.set_mask(c.mask);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
        // The checks have to run before anything is assigned, so that the old mask and the
        // counters outlive the exception.
        EXPECT_EQ(std::as_const(layer).mask()->bounds, (Rect{0, 0, 1, 1})) << c.name;
        EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false})) << c.name;
    }
}

TEST(LayerTest, MaskDefaults) {
    const LayerMask mask;
    // An untouched mask is 255 outside its pixels and has full density, is enabled, and has no
    // feather and no feather canvas.
    EXPECT_EQ(mask.default_color, 255);
    EXPECT_FALSE(mask.disabled);
    EXPECT_EQ(mask.density, 255);
    EXPECT_EQ(mask.feather, 0.0);
    EXPECT_EQ(mask.bounds, Rect{});
    EXPECT_EQ(mask.feather_canvas, Rect{});
}

TEST(LayerTest, OnlyGroupsBecomeArtboards) {
    Layer layer = pixel_layer(1);
    LayerArtboard artboard;
    artboard.bounds = {0, 0, 100, 50};
    artboard.preset_name = "Phone";
    try {
        // The kind is tested at the moment of the call, so the same artboard is refused here and
        // accepted further down.
        layer.set_artboard(artboard);
        ADD_FAILURE() << "pixel layer became an artboard";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Only a layer group can be an artboard");
    }
    EXPECT_FALSE(layer.artboard().has_value());
    // Adding a child turns the pixel layer into a group, which is what makes the next call legal.
    layer.add_child(pixel_layer(2));
    EXPECT_EQ(layer.kind(), LayerKind::group);
    layer.set_artboard(artboard);
    ASSERT_TRUE(layer.artboard().has_value());
    EXPECT_EQ(*layer.artboard(), artboard);
}

TEST(LayerTest, ArtboardEqualityComparesAllFields) {
    LayerArtboard a;
    a.bounds = {1, 2, 3, 4};
    a.background = ArtboardBackground::other;
    a.background_color = {1, 2, 3};
    a.preset_name = "p";
    a.guide_indices = {0, 2};
    // Each change touches one field, so a field left out of the comparison makes one of these
    // cases fail. A new artboard field needs a row here.
    const std::vector<std::function<void(LayerArtboard&)>> changes{
        [](LayerArtboard& x) { x.bounds.width = 9; },
        [](LayerArtboard& x) { x.background = ArtboardBackground::black; },
        [](LayerArtboard& x) { x.background_color.b = 9; },
        [](LayerArtboard& x) { x.preset_name = "q"; },
        [](LayerArtboard& x) { x.guide_indices.push_back(3); },
    };
    EXPECT_EQ(a, a);
    for (const auto& change : changes) {
        LayerArtboard b = a;
        change(b);
        EXPECT_FALSE(a == b);
    }
}

TEST(LayerTest, TranslateArtboardAndLinkedMask) {
    Layer group(1, "g", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = {10, 20, 30, 40};
    group.set_artboard(artboard);

    Revisions before = revisions_of(group);
    // A zero move of an artboard does nothing at all.
    group.translate_artboard(0, 0);
    EXPECT_EQ(moved(before, revisions_of(group)), (Moved{false, false, false}));
    // (10, 20) moves to (5, 27) and the size stays. Just the render revision rises, because the
    // artboard is the same at another place.
    group.translate_artboard(-5, 7);
    EXPECT_EQ(group.artboard()->bounds, (Rect{5, 27, 30, 40}));
    EXPECT_EQ(moved(before, revisions_of(group)), (Moved{true, false, false}));

    Layer layer = pixel_layer(2);
    LayerMask mask = gray_mask(2, 2);
    mask.bounds = {1, 1, 2, 2};
    layer.set_mask(mask);
    before = revisions_of(layer);
    // Unlike the artboard, a linked mask raises the render revision even for a zero move, as long
    // as there is a mask.
    layer.translate_linked_mask(0, 0);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, false, false}));
    layer.translate_linked_mask(3, -1);
    // (1, 1) moved by (3, -1) gives (4, 0).
    EXPECT_EQ(layer.mask()->bounds, (Rect{4, 0, 2, 2}));
}

TEST(LayerTest, SharedMembersAreReplacedWhole) {
    Layer layer = pixel_layer(1);
    VectorShapeContent content;
    content.density = 12;
    layer.set_vector_shape(content);
    const VectorShapeContent* first = layer.vector_shape();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->density, 12);
    // The copy holds on to the first record. That keeps the raw pointer above valid after the
    // replacement, and also keeps a new record from being allocated at the same address, so
    // comparing pointers is meaningful.
    const Layer copy = layer;
    // Equal content still creates a new record. The old one is not edited in place, so the copy
    // keeps seeing what it had.
    layer.set_vector_shape(content);
    EXPECT_NE(layer.vector_shape(), first);
    EXPECT_EQ(copy.vector_shape(), first);

    LayerVectorMask mask;
    mask.inverted = true;
    layer.set_vector_mask(mask);
    ASSERT_NE(layer.vector_mask(), nullptr);
    EXPECT_TRUE(layer.vector_mask()->inverted);
}

TEST(LayerTest, ColorLabels) {
    const std::vector<std::pair<std::uint16_t, const char*>> table{
        {0, "none"}, {1, "red"},     {2, "orange"},  {3, "yellow"},   {4, "green"},    {5, "blue"},
        {6, "violet"}, {7, "gray"}, {8, "seafoam"}, {9, "indigo"}, {10, "magenta"}, {11, "fuchsia"},
    };
    // Each pair is checked in both directions, so a label added to one mapping and not the other
    // fails here.
    for (const auto& [index, id] : table) {
        EXPECT_EQ(layer_color_label_id(index), id);
        EXPECT_EQ(layer_color_label_from_id(id), index);
    }
    // Numbers past the last label read as "none" instead of failing, which covers odd values from
    // a file.
    EXPECT_EQ(layer_color_label_id(12), "none");
    EXPECT_EQ(layer_color_label_id(0xFFFF), "none");
    // The lookup wants the exact lower-case word, with no trimming. An unknown word gives no
    // value, to keep it apart from "none", which is label 0.
    EXPECT_EQ(layer_color_label_from_id("Red"), std::nullopt);
    EXPECT_EQ(layer_color_label_from_id("red "), std::nullopt);
    EXPECT_EQ(layer_color_label_from_id(""), std::nullopt);
}

TEST(LayerTest, PhotoshopLayerIdReadsTheFirstUsableBlock) {
    struct Case {
        const char* name;
        std::vector<UnknownPsdBlock> blocks;
        std::optional<std::uint32_t> expected;
    };
    // The id is big-endian, so {0, 0, 1, 2} is 256 + 2 = 258. A block with a zero id or a length
    // other than four bytes is skipped and the search goes on, and the key is compared with its
    // case.
    const std::vector<Case> cases{
        {"none", {}, std::nullopt},
        {"one", {block("lyid", {0, 0, 1, 2})}, 258},
        {"big endian", {block("lyid", {0x12, 0x34, 0x56, 0x78})}, 0x12345678u},
        {"zero then valid", {block("lyid", {0, 0, 0, 0}), block("lyid", {0, 0, 0, 9})}, 9},
        {"short then valid", {block("lyid", {0, 0, 5}), block("lyid", {0, 0, 0, 8})}, 8},
        {"long only", {block("lyid", {0, 0, 0, 0, 1})}, std::nullopt},
        {"other key", {block("lyiD", {0, 0, 0, 1})}, std::nullopt},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1);
        layer.unknown_psd_blocks() = c.blocks;
        EXPECT_EQ(photoshop_layer_id(layer), c.expected) << c.name;
    }
}

TEST(LayerTest, SetPhotoshopLayerIdKeepsThePlaceOfTheFirstBlock) {
    Layer layer = pixel_layer(1);
    UnknownPsdBlock first = block("lyid", {0, 0, 0, 1});
    // Non-default values, so the test notices if the block is replaced by a new one instead of
    // having its payload rewritten.
    first.long_length = true;
    first.position = 77;
    // Two id blocks with others between them. The first is rewritten where it stands and the
    // second is dropped, so four blocks become three and the reader cannot meet a stale id.
    layer.unknown_psd_blocks() = {block("A", {1}), first, block("B", {2}), block("lyid", {0, 0, 0, 2})};
    const Revisions before = revisions_of(layer);
    set_photoshop_layer_id(layer, 0x01020304);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, true, false}));
    const auto& blocks = layer.unknown_psd_blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].key, "A");
    EXPECT_EQ(blocks[1].key, "lyid");
    // 0x01020304 is stored with its highest byte first, the order the reader expects.
    EXPECT_EQ(blocks[1].payload, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(blocks[1].long_length);
    EXPECT_EQ(blocks[1].position, 77u);
    EXPECT_EQ(blocks[2].key, "B");
    EXPECT_EQ(photoshop_layer_id(layer), 0x01020304u);
}

TEST(LayerTest, SetPhotoshopLayerIdAppendsANewBlock) {
    Layer layer = pixel_layer(1);
    set_photoshop_layer_id(layer, 42);
    const auto& blocks = std::as_const(layer).unknown_psd_blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].key, "lyid");
    EXPECT_EQ(blocks[0].payload, (std::vector<std::uint8_t>{0, 0, 0, 42}));
    EXPECT_FALSE(blocks[0].long_length);
    // The largest possible position, so no block with a recorded place can come after it.
    EXPECT_EQ(blocks[0].position, std::numeric_limits<std::uint64_t>::max());

    Layer other = pixel_layer(2);
    other.unknown_psd_blocks() = {block("A", {}), block("B", {})};
    set_photoshop_layer_id(other, 5);
    EXPECT_EQ(std::as_const(other).unknown_psd_blocks().back().key, "lyid");
}

TEST(LayerTest, SetPhotoshopLayerIdRefusesZero) {
    Layer layer = pixel_layer(1);
    // A valid id is present beforehand, to show that the refusal leaves it in place.
    layer.unknown_psd_blocks() = {block("lyid", {0, 0, 0, 3})};
    const Revisions before = revisions_of(layer);
    try {
        // The reader treats a stored 0 as no id, so writing one would produce a block that cannot
        // be read back.
        set_photoshop_layer_id(layer, 0);
        ADD_FAILURE() << "0 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Photoshop layer id 0 is reserved");
    }
    EXPECT_EQ(photoshop_layer_id(layer), 3u);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false}));
}

TEST(LayerTest, NextPhotoshopLayerId) {
    // The layer's own id and its PSD id are separate numbers; just the second takes part in the
    // search.
    const auto with_id = [](std::uint64_t id, std::uint32_t psd_id) {
        Layer layer = pixel_layer(id);
        set_photoshop_layer_id(layer, psd_id);
        return layer;
    };
    Layer group(10, "g", LayerKind::group);
    group.add_child(with_id(11, 9));
    // The highest id wins wherever it sits in the tree: the child's 9 beats the 3 at the top, and
    // the result is 10.
    EXPECT_EQ(next_photoshop_layer_id({with_id(1, 3), group}), 10u);
    // With no ids in use the numbering starts at 1, as 0 is reserved.
    EXPECT_EQ(next_photoshop_layer_id({}), 1u);
    EXPECT_EQ(next_photoshop_layer_id({pixel_layer(1), Layer(2, "g", LayerKind::group)}), 1u);
    // One past the highest id would wrap to 0 here, so the smallest free id is searched for
    // instead: 1 and 2 are taken, which leaves 3.
    EXPECT_EQ(next_photoshop_layer_id({with_id(1, 0xFFFFFFFF), with_id(2, 1), with_id(3, 2)}), 3u);
    // The search starts at 1, not behind the ids in use, so the gap below 2 is found.
    EXPECT_EQ(next_photoshop_layer_id({with_id(1, 0xFFFFFFFF), with_id(2, 2)}), 1u);
    // The last id before the wrap is still reached by plain counting.
    EXPECT_EQ(next_photoshop_layer_id({with_id(1, 0xFFFFFFFE)}), 0xFFFFFFFFu);
}

TEST(LayerTest, KnockoutSettingReadsTheFirstBlock) {
    struct Case {
        const char* name;
        std::vector<UnknownPsdBlock> blocks;
        std::optional<std::uint8_t> expected;
    };
    // A missing block means setting 0, while a value or length that cannot be edited gives no
    // value, so callers can tell the two apart. Unlike the layer id, the first block decides and a
    // valid later one is not looked at.
    const std::vector<Case> cases{
        {"no block", {}, 0},
        {"shallow", {block("knko", {1, 0, 0, 0})}, 1},
        {"deep", {block("knko", {2, 9, 9, 9})}, 2},
        {"uneditable value", {block("knko", {7, 0, 0, 0})}, std::nullopt},
        {"short payload", {block("knko", {1})}, std::nullopt},
        {"first block decides", {block("knko", {7, 0, 0, 0}), block("knko", {1, 0, 0, 0})}, std::nullopt},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1);
        layer.unknown_psd_blocks() = c.blocks;
        EXPECT_EQ(layer_knockout_setting(layer), c.expected) << c.name;
    }
}

TEST(LayerTest, SetLayerKnockout) {
    struct Case {
        const char* name;
        std::vector<UnknownPsdBlock> blocks;
        std::uint8_t value;
        std::vector<std::uint8_t> expected_payload;  // of the first "knko" block; empty when none
        bool bumps;
    };
    // Values above 2 are clamped, so 9 over a stored 2 is no change and raises nothing. An edit
    // rewrites the first byte and keeps the other three. A block with an unknown value or length
    // is left alone, and 0 is not written where there is no block, because that already reads as
    // 0.
    const std::vector<Case> cases{
        {"add clamped", {}, 5, {2, 0, 0, 0}, true},
        {"add shallow", {}, 1, {1, 0, 0, 0}, true},
        {"zero adds nothing", {}, 0, {}, false},
        {"change", {block("knko", {1, 5, 6, 7})}, 0, {0, 5, 6, 7}, true},
        {"same", {block("knko", {2, 0, 0, 0})}, 9, {2, 0, 0, 0}, false},
        {"uneditable kept", {block("knko", {7, 0, 0, 0})}, 1, {7, 0, 0, 0}, false},
        {"other size kept", {block("knko", {0, 0})}, 2, {0, 0}, false},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1);
        layer.unknown_psd_blocks() = c.blocks;
        const Revisions before = revisions_of(layer);
        set_layer_knockout(layer, c.value);
        const auto& blocks = std::as_const(layer).unknown_psd_blocks();
        // An empty expected payload stands for no block at all, so the list itself has to be
        // empty.
        if (c.expected_payload.empty()) {
            EXPECT_TRUE(blocks.empty()) << c.name;
        } else {
            ASSERT_FALSE(blocks.empty()) << c.name;
            EXPECT_EQ(blocks[0].key, "knko") << c.name;
            EXPECT_EQ(blocks[0].payload, c.expected_payload) << c.name;
            // At most one block is added, and that happens just when the list was empty.
            EXPECT_EQ(blocks.size(), std::max<std::size_t>(c.blocks.size(), 1)) << c.name;
        }
        EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{c.bumps, c.bumps, false})) << c.name;
    }
    Layer layer = pixel_layer(1);
    set_layer_knockout(layer, 1);
    EXPECT_EQ(std::as_const(layer).unknown_psd_blocks()[0].position, std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(std::as_const(layer).unknown_psd_blocks()[0].long_length);
}

TEST(LayerTest, WithoutRtlIsolates) {
    // An RLI is removed together with the PDI that closes it; other isolates and a PDI with
    // nothing to close stay. In the row with RLI, FSI and two PDIs, the first PDI belongs to the
    // FSI and is kept, while the second closes the RLI and goes. An RLI that is never closed is
    // removed as well. The last rows hold a character sharing the first two bytes and a sequence
    // cut short, which must pass through without reading past the end.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"a" + kRli + "b" + kPdi + "c", "abc"},
        {"a" + kLri + "b" + kPdi, "a" + kLri + "b" + kPdi},
        {"a" + kPdi + kRli + "b", "a" + kPdi + "b"},
        {kRli + kFsi + "x" + kPdi + kPdi, kFsi + "x" + kPdi},
        {kRli + kRli + "x" + kPdi, "x"},
        {kRli + "\xE2\x81\xAA" + "z", "\xE2\x81\xAA" "z"},
        {kRli + "tail\xE2\x81", "tail\xE2\x81"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(without_rtl_isolates(input), expected);
    }
}

TEST(LayerTest, SetNameCleansTheName) {
    Layer layer = pixel_layer(1);
    layer.set_name(kRli + "Name" + kPdi);
    EXPECT_EQ(layer.name(), "Name");
}

// The feather is non-zero, which is what makes the stored canvas matter to the sync.
LayerMask feathered_mask(Rect canvas) {
    LayerMask mask = gray_mask(2, 2);
    mask.feather = 2.0;
    mask.feather_canvas = canvas;
    return mask;
}

TEST(LayerTest, SyncFeatherCanvasWithoutStaleMasksTouchesNothing) {
    const Rect canvas{0, 0, 100, 80};
    Layer root(1, "root", LayerKind::group);
    Layer plain = pixel_layer(2);
    // Its stored canvas differs from the new one too, yet without a feather it does not count as
    // stale and stays empty.
    plain.set_mask(gray_mask(2, 2));  // not feathered
    root.add_child(plain);
    Layer current = pixel_layer(3);
    current.set_mask(feathered_mask(canvas));
    root.add_child(current);
    // Taken after the tree is complete, since adding a child raises the parent's counters.
    const Revisions before = revisions_of(root);
    sync_layer_mask_feather_canvas(root, canvas);
    // The search for stale masks has to use const access: walking down through the mutable
    // children would raise the root even with nothing to update.
    EXPECT_EQ(moved(before, revisions_of(root)), (Moved{false, false, false}));
    EXPECT_EQ(std::as_const(root).children()[0].mask()->feather_canvas, Rect{});
}

TEST(LayerTest, SyncFeatherCanvasBumpsOnlyThePathToTheStaleMask) {
    const Rect canvas{0, 0, 100, 80};
    Layer grandchild = pixel_layer(4);
    // Feathered against a 50 by 50 canvas, which makes it the one stale mask in the tree.
    grandchild.set_mask(feathered_mask({0, 0, 50, 50}));
    Layer child(3, "child", LayerKind::group);
    child.add_child(grandchild);
    Layer sibling = pixel_layer(5);
    sibling.set_mask(gray_mask(2, 2));
    Layer root(1, "root", LayerKind::group);
    // Goes in first, so the sibling is child 0 and the group with the stale mask is child 1.
    root.add_child(sibling);
    root.add_child(child);

    const Revisions root_before = revisions_of(root);
    // The snapshots are read from the copies inside the tree, which are what the sync changes, and
    // through const views so that reading them does not raise the root.
    const Revisions sibling_before = revisions_of(std::as_const(root).children()[0]);
    const Revisions child_before = revisions_of(std::as_const(root).children()[1]);
    const Revisions grandchild_before = revisions_of(std::as_const(root).children()[1].children()[0]);

    sync_layer_mask_feather_canvas(root, canvas);
    const Layer& view = root;
    // The root and the child are raised because the way down to the mask needs mutable access at
    // each level; the change shows all along that path.
    EXPECT_EQ(moved(root_before, revisions_of(view)), (Moved{true, true, false}));
    EXPECT_EQ(moved(child_before, revisions_of(view.children()[1])), (Moved{true, true, false}));
    EXPECT_EQ(moved(grandchild_before, revisions_of(view.children()[1].children()[0])),
              (Moved{true, true, false}));
    // The sibling lies off the path and keeps its revision.
    EXPECT_EQ(revisions_of(view.children()[0]).render, sibling_before.render);
    EXPECT_EQ(view.children()[1].children()[0].mask()->feather_canvas, canvas);
}

TEST(LayerTest, SetBlendIfEncodesAndReportsChanges) {
    LayerBlendIf wanted;
    wanted.channels[1].this_layer = {10, 20, 200, 250};

    Layer layer = pixel_layer(1);
    EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::absent);
    Revisions before = revisions_of(layer);
    // The identity over no bytes stores nothing.
    EXPECT_TRUE(layer.set_blend_if(LayerBlendIf{}, false));
    EXPECT_TRUE(layer.raw_psd_blending_ranges().empty());
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false}));

    // The first real setting writes a full payload of 40 bytes, from which the same ranges decode
    // again.
    EXPECT_TRUE(layer.set_blend_if(wanted, false));
    EXPECT_EQ(layer.raw_psd_blending_ranges().size(), 40u);
    EXPECT_EQ(layer.blend_if(), wanted);
    EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::decoded);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, true, false}));

    before = revisions_of(layer);
    // Setting what is already stored succeeds but writes nothing, so the counters stay still.
    EXPECT_TRUE(layer.set_blend_if(wanted, false));
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false}));

    LayerBlendIf unordered;
    // The four limits must not decrease; 50 followed by 40 breaks that. The check comes before any
    // write, so the earlier setting is still there afterwards.
    unordered.channels[0].this_layer = {50, 40, 255, 255};
    EXPECT_THROW((void)layer.set_blend_if(unordered, false), std::invalid_argument);
    EXPECT_EQ(layer.blend_if(), wanted);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false}));
}

TEST(LayerTest, SetBlendIfRespectsUnsupportedAndForeignBytes) {
    LayerBlendIf wanted;
    wanted.channels[2].underlying_layer = {0, 30, 255, 255};
    // Each group of four bytes becomes 0, 5, 250, 255: well ordered, but not the full range, so it
    // holds a real setting.
    std::vector<std::uint8_t> foreign(32);
    for (std::size_t i = 0; i < 32; i += 4) {
        foreign[i] = 0;
        foreign[i + 1] = 5;
        foreign[i + 2] = 250;
        foreign[i + 3] = 255;
    }
    // The groups become 0, 0, 255, 255, the full range that restricts nothing.
    std::vector<std::uint8_t> foreign_identity(40);
    for (std::size_t i = 0; i < 40; i += 4) {
        foreign_identity[i + 2] = 255;
        foreign_identity[i + 3] = 255;
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool rgb_compatible;
        bool replace;
        bool result;
        bool changes;
    };
    // The replace flag decides whether bytes that cannot be decoded for this layer may be
    // overwritten; without it the call reports false and keeps them. Foreign bytes that hold the
    // identity carry no setting to lose, so they are replaced even without the flag.
    const std::vector<Case> cases{
        {"unsupported kept", std::vector<std::uint8_t>(7, 1), true, false, false, false},
        {"unsupported replaced", std::vector<std::uint8_t>(7, 1), true, true, true, true},
        {"foreign kept", foreign, false, false, false, false},
        {"foreign replaced", foreign, false, true, true, true},
        {"foreign identity replaced", foreign_identity, false, false, true, true},
    };
    for (const Case& c : cases) {
        Layer layer = pixel_layer(1);
        // Loads the bytes before the snapshot, as this call raises counters itself.
        layer.set_blend_if_payload(c.bytes, c.rgb_compatible);
        const Revisions before = revisions_of(layer);
        EXPECT_EQ(layer.set_blend_if(wanted, c.replace), c.result) << c.name;
        EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{c.changes, c.changes, false})) << c.name;
        if (c.changes) {
            EXPECT_EQ(layer.blend_if(), wanted) << c.name;
            // The new bytes are written in the RGB layout, so a successful replacement also turns
            // the compatibility flag on.
            EXPECT_TRUE(layer.blend_if_rgb_compatible()) << c.name;
        } else {
            EXPECT_EQ(layer.raw_psd_blending_ranges(), c.bytes) << c.name;
        }
    }
}

TEST(LayerTest, BlendIfPayloadStatusOfForeignBytes) {
    // Groups of 0, 9, 255, 255: ordered, but not the identity.
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < 32; i += 4) {
        bytes[i + 1] = 9;
        bytes[i + 2] = 255;
        bytes[i + 3] = 255;
    }
    Layer layer = pixel_layer(1);
    layer.set_blend_if_payload(bytes, false);
    EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::unsupported);
    // The same bytes become readable by the flag alone, so the status depends on both together.
    layer.set_blend_if_rgb_compatible(true);
    EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::decoded);
    layer.set_blend_if_payload(std::vector<std::uint8_t>(32, 0), false);
    // Ranges (0, 0, 0, 0) are ordered but not the identity.
    EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::unsupported);
}

TEST(LayerTest, SetBlendIfPayloadBumpsOnlyOnChange) {
    Layer layer = pixel_layer(1);
    Revisions before = revisions_of(layer);
    // Empty bytes and a true flag are what a new layer already has, so this is no change.
    layer.set_blend_if_payload({}, true);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false}));
    // The flag alone counts as a change here, although the separate flag setter raises nothing.
    layer.set_blend_if_payload({}, false);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, true, false}));
    EXPECT_FALSE(layer.blend_if_rgb_compatible());
    before = revisions_of(layer);
    layer.set_blend_if_payload({1, 2}, false);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, true, false}));
    EXPECT_EQ(layer.raw_psd_blending_ranges(), (std::vector<std::uint8_t>{1, 2}));
}

TEST(LayerTest, RestrictedChannels) {
    Layer layer = pixel_layer(1);
    Revisions before = revisions_of(layer);
    layer.set_restricted_channels(8);  // only the low three bits count: 0, unchanged
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{false, false, false}));
    // 0xFD keeps its low three bits, 101 in binary, which is 5.
    layer.set_restricted_channels(0xFD);
    EXPECT_EQ(layer.restricted_channels(), 5u);
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, true, false}));

    // Declaring the restriction unsupported also drops the stored bits, so no old restriction
    // stays in force.
    layer.set_channel_restriction_unsupported();
    EXPECT_EQ(layer.restricted_channels(), 0u);
    EXPECT_FALSE(layer.channel_restriction_supported());
    before = revisions_of(layer);
    // The same bits while unsupported still mark the restriction supported.
    layer.set_restricted_channels(0);
    EXPECT_TRUE(layer.channel_restriction_supported());
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, true, false}));
}

TEST(LayerTest, AddChildStacksOnTop) {
    Layer layer = pixel_layer(1);
    layer.add_child(pixel_layer(2));
    layer.add_child(pixel_layer(3));
    EXPECT_EQ(layer.kind(), LayerKind::group);
    const Layer& view = layer;
    ASSERT_EQ(view.children().size(), 2u);
    // Children are stored from bottom to top, so the last one added has the highest index.
    EXPECT_EQ(view.children()[0].id(), 2u);
    EXPECT_EQ(view.children()[1].id(), 3u);
}

TEST(LayerTest, VectorShapeRecognitionAndDirtyMark) {
    Layer layer = pixel_layer(1);
    EXPECT_FALSE(layer_is_vector_shape(layer));
    layer.metadata()["velmor.vector.shape"] = "";
    layer.set_vector_shape(VectorShapeContent{});
    EXPECT_FALSE(layer_is_vector_shape(layer));
    // Recognition needs both this entry and a stored shape; dropping the shape two lines on ends
    // it although the entry is still there.
    layer.metadata()["velmor.vector.shape"] = "1";
    EXPECT_TRUE(layer_is_vector_shape(layer));
    layer.clear_vector_shape();
    EXPECT_FALSE(layer_is_vector_shape(layer));

    const Revisions before = revisions_of(layer);
    // The mark is written as metadata but raises the render revision alone, since noting that a
    // block has to be rewritten does not change the layer's content.
    mark_layer_vector_block_dirty(layer);
    EXPECT_EQ(std::as_const(layer).metadata().at("velmor.vector.block_dirty"), "1");
    EXPECT_EQ(moved(before, revisions_of(layer)), (Moved{true, false, false}));
}

TEST(LayerTest, VectorPathEmptinessAndTranslation) {
    VectorPath path;
    EXPECT_TRUE(path.empty());
    // Emptiness is about anchors, so subpaths without any still leave the path empty.
    path.subpaths.resize(2);
    EXPECT_TRUE(path.empty());
    // The numbers are the point, its incoming handle and its outgoing handle, each as x, y. A move
    // of (10, -1) shifts all three, which keeps the handles in place around the point.
    path.subpaths[1].anchors.push_back(PathAnchor{1, 2, 3, 4, 5, 6, true});
    EXPECT_FALSE(path.empty());
    translate_vector_path(path, 10, -1);
    const PathAnchor& a = path.subpaths[1].anchors[0];
    EXPECT_EQ(std::vector<double>({a.x, a.y, a.in_x, a.in_y, a.out_x, a.out_y}),
              std::vector<double>({11, 1, 13, 3, 15, 5}));
    EXPECT_TRUE(a.smooth);
}

TEST(LayerTest, TranslateVectorShapeContentMovesPositionsOnly) {
    VectorShapeContent content;
    content.path.subpaths.resize(1);
    content.path.subpaths[0].anchors.push_back(PathAnchor{1, 1, 1, 1, 1, 1, false});
    // Fills the shape's edges, corners, radii and line ends, so the test can separate positions,
    // which move, from lengths, which do not.
    LiveShapeParams live;
    live.kind = LiveShapeKind::rectangle;
    live.left = 1;
    live.top = 2;
    live.right = 3;
    live.bottom = 4;
    live.box_corners = {{{1, 2}, {3, 2}, {3, 4}, {1, 4}}};
    live.corner_radii = {5, 5, 5, 5};
    live.line_start = {0, 0};
    live.line_end = {1, 1};
    content.live_shapes.push_back(live);
    VectorShapePart part;
    part.effects_reference_point = {7, 8};
    part.stroke.width = 3;
    content.parts.push_back(part);

    // Moves by (2, -1): the corner (3, 4) becomes (5, 3), the line end (1, 1) becomes (3, 0) and
    // the reference point (7, 8) becomes (9, 7).
    translate_vector_shape_content(content, 2, -1);
    EXPECT_EQ(content.path.subpaths[0].anchors[0].x, 3);
    EXPECT_EQ(content.path.subpaths[0].anchors[0].out_y, 0);
    const LiveShapeParams& moved_live = content.live_shapes[0];
    EXPECT_EQ(std::vector<double>({moved_live.left, moved_live.top, moved_live.right, moved_live.bottom}),
              std::vector<double>({3, 1, 5, 3}));
    EXPECT_EQ(moved_live.box_corners[2], (std::array<double, 2>{5, 3}));
    // The transform was not set above, so it starts as the identity and takes the move in its last
    // two numbers.
    EXPECT_EQ(moved_live.transform, (std::array<double, 6>{1, 0, 0, 1, 2, -1}));
    EXPECT_EQ(moved_live.line_end, (std::array<double, 2>{3, 0}));
    // Radii and the stroke width below are lengths, so a move must not touch them.
    EXPECT_EQ(moved_live.corner_radii, (std::array<double, 4>{5, 5, 5, 5}));
    EXPECT_EQ(content.parts[0].effects_reference_point, (std::array<double, 2>{9, 7}));
    EXPECT_EQ(content.parts[0].stroke.width, 3);
}

// The trace flag is read once per process, so the traced run happens in a
// fresh child process.
TEST(LayerDeathTest, RevisionTracePrintsWordAndName) {
    // This style starts the test program anew for the child instead of continuing from the fork,
    // so the flag has not been read there yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto traced = [] {
        // Has to come before the layer is built, since the flag could be read on first use and
        // then kept for the rest of the process.
        setenv("VELMOR_REV_TRACE", "", 1);
        Layer layer(1, "Traced", PixelBuffer(1, 1, PixelFormat::rgb8()));
        (void)layer.metadata_without_content_bump();  // untraced
        const Layer& view = layer;
        (void)view.metadata();  // read-only, untraced
        (void)layer.metadata();
        // Reaches the block list through its mutable accessor, which gives the second line of the
        // expected output.
        set_photoshop_layer_id(layer, 3);
        // _Exit skips the normal shutdown, so the output is flushed by hand before the process
        // ends.
        std::fflush(stderr);
        std::_Exit(0);
    };
    // The pattern is anchored at both ends, so a line from one of the untraced calls, or a
    // repeated one, makes the test fail.
    EXPECT_EXIT(traced(), testing::ExitedWithCode(0),
                "^REVBUMP metadata Traced\nREVBUMP unknown_psd_blocks Traced\n$");
}

}  // namespace
}  // namespace velmor

/*
 * Checks how the canvas's state becomes the values that editing code works with. The first tests
 * turn colours, opacity, selection and fill settings into EditOptions and pin down the rounding of
 * the blend helpers. The fixture tests then follow a region to the grayscale buffer it would edit,
 * be it a layer mask, a channel or the quick mask, including the growth of a mask that is too
 * small. The last ones cover sampling a layer into an image and editing a deep layer through a
 * temporary 8-bit version, where untouched pixels must come back exactly.
 */
#include "ui/canvas/canvas_edit_options.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "support/layer_fixtures.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

struct CanvasWidgetTestAccess {
    // Installs the buffer as it is, without a size check, so a test can supply one that doesn't
    // fit the document.
    static void set_quick_mask(CanvasWidget& canvas, PixelBuffer pixels) {
        canvas.quick_mask_.active = true;
        canvas.quick_mask_.pixels = std::move(pixels);
    }
};

namespace {

// Both deep formats have four channels, so the tests lay out their sample arrays as groups of red,
// green, blue and alpha.
constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
constexpr PixelFormat kRgba32{ColorMode::rgb, BitDepth::f32, 4};

// A pixel layer placed at (x, y); it becomes active.
std::uint64_t add_layer(Document& document, PixelBuffer pixels, int x = 0, int y = 0) {
    // Returns the id and not the layer's address, so a caller looks the layer up in the document
    // whenever it needs it.
    return document.add_layer(test::placed_layer(document.allocate_layer_id(), std::move(pixels), x, y))->id();
}

TEST(CanvasEditOptions, OpacityBecomesColourAlphaAndRoundnessIsClamped) {
    CanvasWidget canvas;
    struct Case {
        int opacity;
        int roundness;
        std::uint8_t alpha;
        int stored_roundness;
    };
    // Opacity is a percentage of 255, rounded: 1 gives 2.55 and so 3, 50 gives 127.5 and so 128.
    // Opacity 0 still yields alpha 1, and 400 stops at 255. Roundness is kept within 1 to 100.
    const Case cases[] = {{0, 0, 1, 1}, {1, 1, 3, 1}, {50, 50, 128, 50}, {100, 250, 255, 100}, {400, 100, 255, 100}};
    for (const Case& c : cases) {
        const EditOptions options =
            edit_options(QColor(10, 20, 30), QColor(1, 2, 3, 0), 9, c.opacity, 40, true, true, canvas, c.roundness, 12.5);
        EXPECT_EQ(options.color, (EditColor{10, 20, 30, c.alpha})) << c.opacity;
        EXPECT_EQ(options.roundness, c.stored_roundness) << c.roundness;
        // The secondary colour goes in with alpha 0 and comes out with 1 at every opacity, even
        // where the primary reaches 255: the floor of 1 applies to it, but the opacity doesn't
        // replace its alpha.
        EXPECT_EQ(options.secondary_color, (EditColor{1, 2, 3, 1}));
        EXPECT_EQ(options.size, 9);
        EXPECT_EQ(options.softness, 40);
        EXPECT_DOUBLE_EQ(options.angle, 12.5);
        EXPECT_TRUE(options.fill_shapes);
        EXPECT_TRUE(options.lock_transparency);
        // Without a selection there are neither bounds nor a coverage callable. Code using the
        // options must test for that before calling it.
        EXPECT_FALSE(options.selection_bounds.has_value());
        EXPECT_FALSE(options.selection_coverage);
        EXPECT_TRUE(options.tick);
    }
}

TEST(CanvasEditOptions, CanvasStateCarriesGainsAndTheSelection) {
    Document document(20, 20, PixelFormat::rgba8());
    document.add_pixel_layer("paint", PixelBuffer(20, 20, PixelFormat::rgba8()));
    CanvasWidget canvas;
    canvas.set_document(&document);
    canvas.set_primary_color_intensity(2.0);
    // NaN stands for an unusable intensity; it has to end as the neutral gain 1.0 and not spread
    // into the painted colours.
    canvas.set_secondary_color_intensity(std::numeric_limits<double>::quiet_NaN());

    canvas.set_selection_from_region(QRegion(QRect(2, 3, 4, 5)).united(QRect(10, 10, 2, 2)));
    EditOptions hard;
    apply_canvas_edit_state(hard, canvas);
    EXPECT_FLOAT_EQ(hard.color_gain, 4.0f);
    EXPECT_FLOAT_EQ(hard.secondary_gain, 1.0f);
    ASSERT_TRUE(hard.selection_bounds.has_value());
    // The first rectangle spans x 2 to 6 and y 3 to 8, the second 10 to 12 both ways, ends
    // excluded. Their union starts at (2, 3) and is 12 - 2 = 10 wide and 12 - 3 = 9 high.
    EXPECT_EQ(*hard.selection_bounds, (Rect{2, 3, 10, 9}));
    EXPECT_EQ(hard.selection_rects.size(), 2u);
    EXPECT_TRUE(hard.selection_contains(2, 3));
    // The point (7, 3) lies inside the bounds but in the gap between the rectangles, so the bounds
    // alone can't decide membership.
    EXPECT_FALSE(hard.selection_contains(7, 3));

    // A feathered edge keeps the bounds and the callables but no rectangles.
    QImage mask(4, 1, QImage::Format_Grayscale8);
    mask.fill(255);
    // 51 of 255 is a coverage of 0.2. One such pixel is enough to make the whole selection count
    // as partially transparent.
    mask.setPixel(3, 0, qRgb(51, 51, 51));
    canvas.set_selection_from_mask(QRegion(QRect(0, 0, 4, 1)), QRect(0, 0, 4, 1), mask);
    ASSERT_TRUE(canvas.selection_has_partial_alpha());
    EditOptions soft;
    apply_canvas_edit_state(soft, canvas);
    ASSERT_TRUE(soft.selection_bounds.has_value());
    EXPECT_TRUE(soft.selection_rects.empty());
    EXPECT_NEAR(soft.selection_coverage(3, 0), 0.2f, 1e-6);
    // Any coverage above zero would be lost if containment required a full pixel; here 0.2 already
    // counts as inside.
    EXPECT_TRUE(soft.selection_contains(3, 0));
    EXPECT_FALSE(soft.selection_contains(5, 0));
}

TEST(CanvasEditOptions, FillSettingsScaleAlphaAndClamp) {
    CanvasWidget canvas;
    EditOptions options;
    options.color.a = 200;
    apply_fill_settings(options, canvas);  // defaults: 100 %, softness 0, tolerance 32, contiguous
    // The alpha that was already in the options is scaled by the fill opacity and not overwritten:
    // 200 at 100 % stays 200.
    EXPECT_EQ(options.color.a, 200);
    EXPECT_DOUBLE_EQ(options.feather, 0.0);
    EXPECT_EQ(options.tolerance, 32);
    EXPECT_TRUE(options.contiguous);
}

TEST(CanvasEditOptions, GrayHelpers) {
    // 0.299 × 255 is 76.2, hence 76. Qt's qGray would give 87 with its integer weights, so the two
    // can't be swapped.
    EXPECT_EQ(mask_value_from_color(QColor(255, 0, 0)), 76);
    EXPECT_EQ(mask_value_from_color(QColor(255, 255, 255)), 255);
    EXPECT_EQ(mask_value_from_color(QColor(0, 0, 1)), 0);

    struct BlendCase {
        std::uint8_t from;
        std::uint8_t to;
        float strength;
        std::uint8_t expected;
    };
    // Strength is clamped to 0 to 1: -1 leaves 100 alone and 3 goes all the way to 200. Halves
    // round up, so 127.5 becomes 128 and 12.5 becomes 13.
    const BlendCase blends[] = {{0, 255, 0.5f, 128}, {100, 200, -1.0f, 100}, {100, 200, 3.0f, 200}, {10, 20, 0.25f, 13}};
    for (const BlendCase& c : blends) {
        EXPECT_EQ(blend_mask_value(c.from, c.to, c.strength), c.expected) << c.strength;
    }

    std::uint8_t gray8 = 200;
    blend_mask_at(PixelFormat::gray8(), &gray8, 100, 0.5f);
    EXPECT_EQ(gray8, 150);

    std::uint16_t gray16 = 65535;
    const PixelFormat gray16_format{ColorMode::gray, BitDepth::u16, 1};
    blend_mask_at(gray16_format, reinterpret_cast<std::uint8_t*>(&gray16), 0, 0.5f);
    // The blend keeps its fraction until it is stored at the target's depth. Rounding to 128 on
    // the 8-bit scale first would give 128 × 257 = 32896.
    EXPECT_EQ(gray16, 32768);  // 127.5 × 257, rounded
    EXPECT_FLOAT_EQ(mask_sample_at(gray16_format, reinterpret_cast<const std::uint8_t*>(&gray16)), 32768.0f / 257.0f);

    const PixelFormat gray32_format{ColorMode::gray, BitDepth::f32, 1};
    // A NaN sample reads as 0, so the blend that follows starts from black: halfway to 255 is
    // 127.5, stored as 0.5. Without this rule the pixel would stay NaN under every stroke.
    float gray32 = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(mask_sample_at(gray32_format, reinterpret_cast<const std::uint8_t*>(&gray32)), 0.0f);
    blend_mask_at(gray32_format, reinterpret_cast<std::uint8_t*>(&gray32), 255, 0.5f);
    EXPECT_FLOAT_EQ(gray32, 0.5f);
    // Values above 1.0 are limited to 255 when read, as the mask scale ends there.
    gray32 = 4.0f;
    EXPECT_FLOAT_EQ(mask_sample_at(gray32_format, reinterpret_cast<const std::uint8_t*>(&gray32)), 255.0f);
}

TEST(CanvasEditOptions, StraightAlphaBlend) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> destination;
        std::array<std::uint8_t, 4> source;
        float strength;
        std::array<std::uint8_t, 4> expected;
    };
    // In the weighted case the new alpha is (255 + 85) / 2 = 170, and the white source adds 255 ×
    // 85 × 0.5 / 170 = 63.75, hence 64. Over a transparent pixel the colour is taken whole from
    // the source and only alpha is scaled, so the hidden 9s never bleed in. From 0.999 the source
    // is copied, its alpha 7 included.
    const Case cases[] = {
        {"nothing at 0", {1, 2, 3, 4}, {200, 100, 50, 255}, 0.0f, {1, 2, 3, 4}},
        {"copy from 0.999", {1, 2, 3, 4}, {200, 100, 50, 7}, 0.9995f, {200, 100, 50, 7}},
        {"onto transparent", {9, 9, 9, 0}, {200, 100, 50, 255}, 0.5f, {200, 100, 50, 128}},
        {"both transparent", {9, 9, 9, 0}, {200, 100, 50, 0}, 0.5f, {200, 100, 50, 0}},
        {"weighted by alpha", {0, 0, 0, 255}, {255, 255, 255, 85}, 0.5f, {64, 64, 64, 170}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 4> destination = c.destination;
        blend_straight_rgba(destination.data(), c.source.data(), c.strength);
        EXPECT_EQ(destination, c.expected) << c.name;
    }
}

// A 200×200 document whose layer has a smaller mask, 100×100 at (10, 10). The mask is filled with
// 77 and defaults to 0, so old pixels and newly grown ones can be told apart.
class GrayTargetFixture : public ::testing::Test {
protected:
    GrayTargetFixture() : document(200, 200, PixelFormat::rgba8()) {
        layer = add_layer(document, PixelBuffer(200, 200, PixelFormat::rgba8()));
        LayerMask mask;
        mask.bounds = Rect{10, 10, 100, 100};
        mask.pixels = PixelBuffer(100, 100, PixelFormat::gray8());
        mask.pixels.clear(77);
        mask.default_color = 0;
        document.find_layer(layer)->set_mask(mask);
        document.add_channel(
            DocumentChannel(7, "Alpha 1", DocumentChannelKind::alpha, PixelBuffer(200, 200, PixelFormat::gray8())));
        canvas.set_document(&document);
    }
    // Looks the mask up again on each call, so a test sees the current one after it has been grown
    // or replaced.
    [[nodiscard]] const LayerMask& mask() const { return *document.find_layer(layer)->mask(); }

    Document document;
    std::uint64_t layer = 0;
    CanvasWidget canvas;
};

TEST_F(GrayTargetFixture, AStrokePastTheMaskGrowsItToTheUnionInsideTheDocument) {
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    const std::optional<GrayscaleEditTarget> target = canvas.active_grayscale_edit_target(QRect(90, 150, 200, 20));
    ASSERT_TRUE(target.has_value());
    // The stroke is cut to the document first, leaving x 90 to 200 and y 150 to 170. Joined with
    // the mask's 10 to 110 this gives 190 by 160 from (10, 10).
    EXPECT_EQ(target->extent, QRect(10, 10, 190, 160));
    EXPECT_EQ(mask().bounds, (Rect{10, 10, 190, 160}));
    // The target points at the layer's own buffer, not at a copy: whatever is written through it
    // changes the mask.
    EXPECT_EQ(target->pixels, &document.find_layer(layer)->mask()->pixels);
    EXPECT_EQ(*mask().pixels.pixel(0, 0), 77);  // kept
    EXPECT_EQ(*mask().pixels.pixel(99, 99), 77);
    EXPECT_EQ(*mask().pixels.pixel(100, 0), 0);  // the default colour
    EXPECT_EQ(*mask().pixels.pixel(189, 159), 0);

    // Inside the mask nothing grows; an inverted region grows nothing either.
    EXPECT_EQ(canvas.active_grayscale_edit_target(QRect(20, 20, 5, 5))->extent, QRect(10, 10, 190, 160));
    EXPECT_EQ(canvas.active_grayscale_edit_target(QRect(QPoint(5, 5), QPoint(1, 1)))->extent,
              QRect(10, 10, 190, 160));
    // A region wholly outside the document gives no target.
    EXPECT_FALSE(canvas.active_grayscale_edit_target(QRect(300, 300, 5, 5)).has_value());
}

TEST_F(GrayTargetFixture, ADeepMaskGrowsAtItsDepth) {
    LayerMask deep = mask();
    deep.pixels = PixelBuffer(100, 100, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    // The default colour is kept on the 8-bit scale whatever the mask's depth. It is widened when
    // the new area is filled: 255 × 257 = 65535.
    deep.default_color = 255;
    document.find_layer(layer)->set_mask(deep);
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    ASSERT_TRUE(canvas.active_grayscale_edit_target(QRect(0, 0, 20, 20)).has_value());
    EXPECT_EQ(mask().pixels.format().depth, BitDepth::u16);
    std::uint16_t value = 0;
    std::memcpy(&value, mask().pixels.pixel(0, 0), 2);
    EXPECT_EQ(value, 65535);
    // The region starts at (0, 0), so the mask's origin moves there from (10, 10) and its old
    // first pixel is now found at (10, 10) in the buffer.
    std::memcpy(&value, mask().pixels.pixel(10, 10), 2);
    EXPECT_EQ(value, 0);  // the old pixel
}

TEST_F(GrayTargetFixture, ChannelsQuickMaskAndContent) {
    // Editing the layer's content offers no grayscale buffer, although the layer has a mask.
    EXPECT_FALSE(canvas.active_grayscale_edit_target(QRect(0, 0, 5, 5)).has_value());  // content
    canvas.set_document_channel_edit_target(7, MaskDisplayMode::MaskHidden);
    std::optional<GrayscaleEditTarget> target = canvas.active_grayscale_edit_target(QRect(0, 0, 5, 5));
    ASSERT_TRUE(target.has_value());
    // A channel covers the whole document, so its extent doesn't depend on the small region asked
    // for.
    EXPECT_EQ(target->extent, QRect(0, 0, 200, 200));
    EXPECT_EQ(target->pixels, &document.find_channel(7)->pixels());
    EXPECT_EQ(canvas.active_document_channel(), document.find_channel(7));
    EXPECT_FALSE(canvas.editing_layer_mask());

    // Quick mask overrides the target, but only a buffer of the document's size counts.
    CanvasWidgetTestAccess::set_quick_mask(canvas, PixelBuffer(199, 200, PixelFormat::gray8()));
    // A buffer one column too narrow gives no target at all; the call doesn't fall back to channel
    // 7, which is still selected.
    EXPECT_FALSE(canvas.active_grayscale_edit_target(QRect(0, 0, 5, 5)).has_value());
    CanvasWidgetTestAccess::set_quick_mask(canvas, PixelBuffer(200, 200, PixelFormat::gray8()));
    // Even a null region gets a target here, because the quick mask has the document's size and
    // never needs to grow.
    target = canvas.active_grayscale_edit_target(QRect());
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pixels, &canvas.quick_mask_pixels());

    canvas.set_selection_from_region(QRegion(QRect(0, 0, 2, 2)));
    EXPECT_TRUE(canvas.selection_allows(QPoint(50, 50)));  // quick mask ignores the selection
    EXPECT_FALSE(canvas.selection_clips_grayscale_edits());
}

TEST(CanvasLayerSample, OwnPixelsWithMaskAndOpacity) {
    PixelBuffer pixels(2, 1, kRgba16);
    // 32896 is 128 × 257, so the first pixel narrows exactly to (255, 0, 128) and the check below
    // isn't blurred by rounding.
    const std::array<std::uint16_t, 8> values{65535, 0, 32896, 65535, 0, 65535, 0, 65535};
    std::memcpy(pixels.pixel(0, 0), values.data(), sizeof values);
    Layer layer(1, "deep", std::move(pixels));
    layer.set_bounds(Rect{1, 1, 2, 1});
    layer.set_opacity(0.5f);
    LayerMask mask;
    // The mask covers just the second pixel. The first lies outside its bounds and falls under the
    // mask's default colour, which leaves it visible.
    mask.bounds = Rect{2, 1, 1, 1};
    mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
    mask.pixels.clear(0);
    layer.set_mask(mask);

    const QImage image = active_layer_sample_region(layer, QRect(0, 0, 4, 3));
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888);
    // The layer sits at (1, 1) and the region starts at (0, 0), so its first pixel lands at (1,
    // 1). Full alpha at opacity 0.5 is 127.5, rounded to 128; the colour stays straight and isn't
    // darkened.
    EXPECT_EQ(image.pixelColor(1, 1).rgba(), qRgba(255, 0, 128, 128));
    EXPECT_EQ(qAlpha(image.pixelColor(2, 1).rgba()), 0);  // masked
    EXPECT_EQ(qAlpha(image.pixelColor(0, 0).rgba()), 0);
    EXPECT_EQ(active_layer_sample_image(layer, QSize(3, 2)).size(), QSize(3, 2));

    for (const bool hide : {true, false}) {
        // Each round hides its own copy, so the second isn't already invisible from the first.
        Layer hidden = layer;
        if (hide) {
            hidden.set_visible(false);
        } else {
            hidden.set_opacity(0.0f);
        }
        const QImage empty = active_layer_sample_region(hidden, QRect(0, 0, 4, 3));
        EXPECT_EQ(qAlpha(empty.pixelColor(1, 1).rgba()), 0) << hide;
    }
}

// The tool (8-bit code) changes pixel (1, 0) and grows the layer one column to the left.
void grow_and_paint(Layer& layer) {
    // Refers to the layer's own buffer, so it must be read before the grown buffer is moved in
    // below.
    const PixelBuffer& narrow = layer.pixels();
    ASSERT_EQ(narrow.format().depth, BitDepth::u8);
    PixelBuffer grown(narrow.width() + 1, narrow.height(), narrow.format());
    for (int y = 0; y < narrow.height(); ++y) {
        std::memcpy(grown.pixel(1, y), narrow.pixel(0, y), static_cast<std::size_t>(narrow.width()) * 4);
    }
    const std::array<std::uint8_t, 4> painted{255, 128, 0, 255};
    std::memcpy(grown.pixel(2, 0), painted.data(), 4);  // old (1, 0)
    std::memcpy(grown.pixel(0, 0), painted.data(), 4);  // new column
    const Rect bounds = layer.bounds();
    layer.pixels() = std::move(grown);
    // Moving the origin one to the left makes up for the shifted rows: the old pixels keep their
    // place in the document, which is how they can be matched with their deep values afterwards.
    layer.set_bounds(Rect{bounds.x - 1, bounds.y, bounds.width + 1, bounds.height});
}

TEST(NarrowedLayerEdit, UntouchedPixelsKeepTheirDeepValues) {
    PixelBuffer pixels(2, 1, kRgba16);
    // These values aren't multiples of 257, so a trip through 8 bits would show: 1001 would come
    // back as 4 × 257 = 1028.
    const std::array<std::uint16_t, 8> values{1001, 2002, 3003, 65535, 40000, 50000, 60000, 65535};
    std::memcpy(pixels.pixel(0, 0), values.data(), sizeof values);
    Layer layer(1, "deep", std::move(pixels));
    layer.set_bounds(Rect{5, 5, 2, 1});
    int done = 0;
    {
        // The layer is 8-bit only while this object lives. Leaving the block restores the deep
        // format and runs the callback once, hence the check that done is still 0 inside.
        NarrowedLayerEdit edit(layer, [&] { ++done; });
        EXPECT_EQ(layer.pixels().format().depth, BitDepth::u8);
        grow_and_paint(layer);
        EXPECT_EQ(done, 0);
    }
    EXPECT_EQ(done, 1);
    ASSERT_EQ(layer.pixels().format(), kRgba16);
    ASSERT_EQ(layer.pixels().width(), 3);
    std::array<std::uint16_t, 12> result{};
    std::memcpy(result.data(), layer.pixels().pixel(0, 0), sizeof result);
    // The new column and the old second pixel hold the painted colour widened by 257. Between them
    // the old first pixel has its exact 16-bit values.
    const std::array<std::uint16_t, 12> expected{255 * 257, 128 * 257, 0, 65535, 1001,  2002,
                                                 3003,      65535,     255 * 257, 128 * 257, 0, 65535};
    EXPECT_EQ(result, expected);
}

TEST(NarrowedLayerEdit, ChangedPixelsOfFloatLayersBecomeLinear) {
    PixelBuffer pixels(2, 1, kRgba32);
    // 2.5 is above display white and can't survive in 8 bits, so it returns only if the original
    // sample is kept.
    const std::array<float, 8> values{0.123456f, 0.5f, 2.5f, 1.0f, 0.25f, 0.75f, 0.0f, 1.0f};
    std::memcpy(pixels.pixel(0, 0), values.data(), sizeof values);
    Layer layer(1, "float", std::move(pixels));
    {
        // The completion callback is optional; a null one is accepted.
        NarrowedLayerEdit edit(layer, nullptr);
        grow_and_paint(layer);
    }
    ASSERT_EQ(layer.pixels().format(), kRgba32);
    std::array<float, 12> result{};
    std::memcpy(result.data(), layer.pixels().pixel(0, 0), sizeof result);
    EXPECT_FLOAT_EQ(result[0], 1.0f);
    // Float layers hold linear light, so a painted 128 must be decoded from sRGB and not merely
    // divided by 255.
    EXPECT_NEAR(result[1], srgb_decode(128.0 / 255.0), 1e-6);
    EXPECT_FLOAT_EQ(result[4], 0.123456f);  // exact, above display white too
    EXPECT_FLOAT_EQ(result[6], 2.5f);
    EXPECT_NEAR(result[9], srgb_decode(128.0 / 255.0), 1e-6);
    EXPECT_FLOAT_EQ(result[11], 1.0f);
}

}  // namespace
}  // namespace velmor::ui

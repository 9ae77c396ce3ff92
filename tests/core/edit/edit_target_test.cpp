/*
 * Checks the low-level steps of painting: finding a paintable layer, weighing a pixel by the
 * selection, blending it in 8, 16 or 32 bits, and growing the layer when a stroke leaves its
 * bounds. Pixel tests call write_pixel() on one-pixel buffers and check both the bytes and the
 * returned change flag. Growth tests pair expand_layer_to_include_rect() with a
 * LayerGrowthReserve, which lets a matching layer grow with spare room until close() trims it. The
 * last two tests cover the format, fill and copy helpers used when a layer is resized.
 */
#include "core/edit/edit_target.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"

namespace velmor {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// A one-pixel buffer holding `bytes` in the given format.
PixelBuffer one_pixel(PixelFormat format, const Bytes& bytes) {
    PixelBuffer buffer(1, 1, format);
    // Copies one byte per channel, which fills a pixel only in 8-bit formats. The format may have
    // at most four channels, the size of `bytes`.
    std::memcpy(buffer.pixel(0, 0), bytes.data(), format.channel_count);
    return buffer;
}

Bytes pixel_bytes(const PixelBuffer& buffer, int x = 0, int y = 0) {
    // Channels the format lacks stay 0, so an RGB pixel is expected with a fourth byte of 0 in the
    // tests below.
    Bytes out{};
    std::memcpy(out.data(), buffer.pixel(x, y), std::min<std::size_t>(buffer.format().channel_count, 4));
    return out;
}

std::array<std::uint16_t, 4> pixel16(const PixelBuffer& buffer, int x = 0, int y = 0) {
    std::array<std::uint16_t, 4> out{};
    // Reads two bytes per channel, so the buffer must be 16-bit. As with pixel_bytes, a missing
    // alpha reads as 0.
    std::memcpy(out.data(), buffer.pixel(x, y), 2 * std::min<std::size_t>(buffer.format().channel_count, 4));
    return out;
}

bool all_zero(const PixelBuffer& buffer) {
    for (std::uint8_t b : buffer.data()) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

Layer pixel_layer(std::uint64_t id, std::string name, Rect bounds, PixelFormat format) {
    Layer layer(id, std::move(name), PixelBuffer(bounds.width, bounds.height, format));
    // The constructor receives only a buffer, so the position has to be set separately.
    layer.set_bounds(bounds);
    return layer;
}

TEST(EditLayerLookupTest, AcceptsOnlyPixelLayersWithColour) {
    Document document(64, 64, PixelFormat::rgb8());
    document.add_layer(pixel_layer(1, "rgba8", {0, 0, 8, 8}, PixelFormat::rgba8()));
    document.add_layer(pixel_layer(2, "rgb16", {0, 0, 8, 8}, PixelFormat::rgb16()));
    document.add_layer(pixel_layer(3, "gray", {0, 0, 8, 8}, PixelFormat::gray8()));
    document.add_layer(Layer(4, "group", LayerKind::group));
    document.add_layer(Layer(5, "empty", LayerKind::pixel));
    document.add_layer(pixel_layer(6, "rgbaf32", {0, 0, 8, 8}, with_bit_depth(PixelFormat::rgba8(), BitDepth::f32)));

    struct Case {
        std::uint64_t id;
        bool editable;
        bool any_depth;
    };
    // Layers 2 and 6 separate the two lookups: deep colour layers pass only the any-depth one.
    // Layer 5 has no pixels yet and passes both, since painting can create them. Gray, group and
    // unknown ids fail everywhere.
    const Case cases[] = {{1, true, true}, {2, false, true}, {3, false, false}, {4, false, false},
                          {5, true, true}, {6, false, true}, {99, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(editable_layer(document, c.id) != nullptr, c.editable);
        // Exercises the const overload, which must agree with the mutable one.
        EXPECT_EQ(editable_layer(std::as_const(document), c.id) != nullptr, c.editable);
        EXPECT_EQ(pixel_layer_any_depth(document, c.id) != nullptr, c.any_depth);
        Layer* paintable = paintable_layer(document, c.id);
        EXPECT_EQ(paintable != nullptr, c.any_depth);
        if (paintable != nullptr) {
            EXPECT_EQ(paintable->id(), c.id);
        }
    }
    EXPECT_EQ(canvas_rect(document), (Rect{0, 0, 64, 64}));
}

TEST(EditSelectionCoverageTest, FirstSetSourceDecides) {
    EditOptions none;
    EXPECT_EQ(edit_selection_coverage(none, 5, 5), 1.0f);

    EditOptions bounds;
    // The right and bottom edges are exclusive: x = 3 is inside and x = 4 is not.
    bounds.selection_bounds = Rect{0, 0, 4, 4};
    EXPECT_EQ(edit_selection_coverage(bounds, 3, 3), 1.0f);
    EXPECT_EQ(edit_selection_coverage(bounds, 4, 3), 0.0f);

    EditOptions contains = bounds;
    // Selects just what the bounds leave out, so both results flip and show that the predicate
    // replaces the bounds instead of being combined with them.
    contains.selection_contains = [](int x, int) { return x >= 4; };
    EXPECT_EQ(edit_selection_coverage(contains, 4, 3), 1.0f);
    EXPECT_EQ(edit_selection_coverage(contains, 3, 3), 0.0f);

    EditOptions coverage = contains;
    // The coverage function outranks the predicate, which would give 0 at x = 3 where 0.5 is
    // expected.
    coverage.selection_coverage = [](int x, int) { return x * 0.5f - 1.0f; };
    EXPECT_EQ(edit_selection_coverage(coverage, 0, 0), 0.0f);   // −1 clamps
    EXPECT_EQ(edit_selection_coverage(coverage, 3, 0), 0.5f);
    EXPECT_EQ(edit_selection_coverage(coverage, 10, 0), 1.0f);  // 4 clamps
    // NaN compares false with everything, so a plain clamp could let it through; it has to count
    // as unselected.
    coverage.selection_coverage = [](int, int) { return std::numeric_limits<float>::quiet_NaN(); };
    EXPECT_EQ(edit_selection_coverage(coverage, 0, 0), 0.0f);
}

// One call of write_pixel(): the pixel before, the brush settings, and the bytes and return value
// expected. For RGB rows the fourth byte of `after` is 0 because pixel_bytes pads it.
struct BlendCase {
    const char* name;
    PixelFormat format;
    Bytes before;
    EditColor color;
    bool erase;
    bool lock;
    float coverage;
    Bytes after;
    bool changed;
};

TEST(WritePixelBlendTest, EightBitTable) {
    const PixelFormat rgba = PixelFormat::rgba8();
    const PixelFormat rgb = PixelFormat::rgb8();
    // Half coverage over alpha 51 (0.2) shows the blend: the alpha is 0.5 + 0.2 * 0.5 = 0.6, or
    // 153. Red is 240 * 0.5 / 0.6 = 200 and green is 100 * 0.1 / 0.6 = 16.7, stored as 17. Erasing
    // multiplies alpha by 1 − coverage * colour alpha, so 200 * (1 − 102 / 255) = 120.
    const BlendCase cases[] = {
        {"opaque blend rounds halves away", rgba, {0, 0, 0, 255}, {200, 100, 50, 255}, false, false, 0.25f,
         {50, 25, 13, 255}, true},
        {"alpha 0 paints as alpha 1", rgba, {0, 0, 0, 0}, {10, 20, 30, 0}, false, false, 1.0f, {10, 20, 30, 1}, true},
        {"tiny coverage never leaves alpha 0", rgba, {0, 0, 0, 0}, {10, 20, 30, 255}, false, false, 0.0001f,
         {10, 20, 30, 1}, true},
        {"full coverage over transparent", rgba, {9, 9, 9, 0}, {10, 20, 30, 255}, false, false, 1.0f,
         {10, 20, 30, 255}, true},
        {"half over a fifth alpha", rgba, {0, 100, 0, 51}, {240, 0, 0, 255}, false, false, 0.5f, {200, 17, 0, 153},
         true},
        {"zero coverage writes nothing", rgba, {1, 2, 3, 4}, {255, 0, 0, 255}, false, false, 0.0f, {1, 2, 3, 4}, false},
        {"erase lowers alpha", rgba, {1, 2, 3, 200}, {0, 0, 0, 255}, true, false, 0.5f, {1, 2, 3, 100}, true},
        {"erase with half opacity", rgba, {1, 2, 3, 200}, {0, 0, 0, 102}, true, false, 1.0f, {1, 2, 3, 120}, true},
        {"locked transparent pixel untouched but changed", rgba, {5, 6, 7, 0}, {255, 0, 0, 255}, false, true, 1.0f,
         {5, 6, 7, 0}, true},
        {"locked paint keeps alpha", rgba, {0, 0, 0, 77}, {200, 100, 50, 255}, false, true, 0.5f, {100, 50, 25, 77},
         true},
        {"locked erase paints secondary", rgba, {0, 0, 0, 77}, {0, 0, 0, 255}, true, true, 0.5f, {128, 128, 128, 77},
         true},
        {"rgb paint near full is exact", rgb, {0, 0, 0, 0}, {201, 101, 51, 255}, false, false, 0.9995f,
         {201, 101, 51, 0}, true},
        {"rgb erase blends to secondary", rgb, {0, 100, 200, 0}, {0, 0, 0, 255}, true, false, 1.0f,
         {255, 255, 255, 0}, true},
        {"same colour is no change", rgba, {10, 20, 30, 255}, {10, 20, 30, 255}, false, false, 1.0f,
         {10, 20, 30, 255}, false},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer buffer = one_pixel(c.format, c.before);
        EditOptions options;
        options.color = c.color;
        options.lock_transparency = c.lock;
        // The flag is not always a byte comparison: a locked transparent pixel reports true
        // although nothing is written, while painting the same colour reports false.
        EXPECT_EQ(write_pixel(buffer, buffer.pixel(0, 0), options, c.erase, c.coverage), c.changed);
        EXPECT_EQ(pixel_bytes(buffer), c.after);
    }
}

TEST(WritePixelPaletteTest, ThresholdThenFullStrengthThenSnap) {
    PaletteLut lut;
    const RgbColor palette[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}};
    lut.build(palette);
    PaletteSnapContext context;
    context.lut = &lut;
    // Coverage below this value writes nothing; from this value up the pixel is painted at full
    // strength, which gives hard edges without mixed colours.
    context.min_coverage = 0.5f;
    EditOptions options;
    options.color = {230, 20, 10, 255};
    // The options hold a pointer to the context, which in turn points to the table. Both must
    // outlive the writes, and a change to the context takes effect at once.
    options.palette_snap = &context;

    PixelBuffer buffer = one_pixel(PixelFormat::rgba8(), {0, 0, 0, 0});
    EXPECT_FALSE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 0.49f));
    EXPECT_EQ(pixel_bytes(buffer), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 0.5f));
    // Ordinary blending at 0.5 would leave a half-transparent pixel. Here the alpha is 255, and
    // (230, 20, 10) has moved to its nearest palette entry, red.
    EXPECT_EQ(pixel_bytes(buffer), (Bytes{255, 0, 0, 255}));

    // A write that leaves the bytes as they were is no change, before snapping.
    options.color = {255, 0, 0, 255};
    EXPECT_FALSE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 1.0f));

    // Painting a snapped pixel with an off-palette colour that snaps back is
    // reported unchanged.
    options.color = {250, 5, 5, 255};
    EXPECT_FALSE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 1.0f));
    EXPECT_EQ(pixel_bytes(buffer), (Bytes{255, 0, 0, 255}));

    // An empty table means no snapping.
    PaletteLut empty;
    context.lut = &empty;
    options.color = {250, 5, 5, 255};
    // Coverage 0.2 is below the threshold of 0.5, yet the pixel is written: without a table the
    // threshold is ignored as well. Red goes from 255 a fifth of the way to 250, which is 254.
    EXPECT_TRUE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 0.2f));
    EXPECT_EQ(pixel_bytes(buffer), (Bytes{254, 1, 1, 255}));
}

TEST(WritePixelDeepTest, SixteenBit) {
    const PixelFormat rgba16 = with_bit_depth(PixelFormat::rgba8(), BitDepth::u16);
    EditOptions options;
    options.color = {255, 0, 0, 255};

    PixelBuffer buffer(1, 1, rgba16);
    EXPECT_TRUE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 1.0f));
    // A byte value becomes 16-bit by multiplying by 257, so 255 gives 65535.
    EXPECT_EQ(pixel16(buffer), (std::array<std::uint16_t, 4>{65535, 0, 0, 65535}));
    // Quantisation decides: the same colour again changes nothing.
    EXPECT_FALSE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 1.0f));

    // The deep colour replaces the bytes and keeps precision 8 bits cannot hold.
    options.deep_color = std::array<float, 4>{100.5f, 0.25f, 254.0f, 255.0f};
    EXPECT_TRUE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 1.0f));
    // The deep colour uses the 0..255 scale with fractions: 100.5 * 257 = 25828.5 is stored as
    // 25829, and 0.25 * 257 = 64.25 as 64.
    EXPECT_EQ(pixel16(buffer), (std::array<std::uint16_t, 4>{25829, 64, 65278, 65535}));

    // Tiny coverage on a transparent pixel may leave an alpha below one byte step.
    PixelBuffer clear(1, 1, rgba16);
    options.deep_color.reset();
    // 0.002 * 65535 is about 131, less than the 257 that one byte step is worth.
    EXPECT_TRUE(write_pixel(clear, clear.pixel(0, 0), options, false, 0.002f));
    const auto faint = pixel16(clear);
    EXPECT_GT(faint[3], 0);
    EXPECT_LT(faint[3], 257);

    // Erasing scales alpha; locked transparency paints the secondary colour.
    PixelBuffer opaque = one_pixel(rgba16, {0, 0, 0, 0});
    std::array<std::uint16_t, 4> white{65535, 65535, 65535, 65535};
    std::memcpy(opaque.pixel(0, 0), white.data(), 8);
    EXPECT_TRUE(write_pixel(opaque, opaque.pixel(0, 0), options, true, 0.5f));
    // 65535 * 0.5 = 32767.5, rounded up.
    EXPECT_EQ(pixel16(opaque)[3], 32768);
    EditOptions locked = options;
    locked.lock_transparency = true;
    locked.secondary_color = {0, 0, 0, 255};
    EXPECT_TRUE(write_pixel(opaque, opaque.pixel(0, 0), locked, true, 1.0f));
    // The colour turns to the black secondary while the alpha left by the previous erase is kept.
    EXPECT_EQ(pixel16(opaque), (std::array<std::uint16_t, 4>{0, 0, 0, 32768}));
    PixelBuffer transparent(1, 1, rgba16);
    // As in the 8-bit table, a locked transparent pixel stays untouched but reports a change.
    EXPECT_TRUE(write_pixel(transparent, transparent.pixel(0, 0), locked, false, 1.0f));
    EXPECT_EQ(pixel16(transparent), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
}

TEST(WritePixelDeepTest, ThirtyTwoBitIsLinearWithGain) {
    const PixelFormat rgbaf = with_bit_depth(PixelFormat::rgba8(), BitDepth::f32);
    EditOptions options;
    options.color = {128, 255, 0, 255};
    options.color_gain = 2.0f;
    PixelBuffer buffer(1, 1, rgbaf);
    EXPECT_TRUE(write_pixel(buffer, buffer.pixel(0, 0), options, false, 1.0f));
    const std::array<float, 4> v = load_pixel(rgbaf, buffer.pixel(0, 0));
    // Float pixels hold linear light on a 0..255 scale, so the byte is decoded from sRGB before
    // the gain is applied. Values may pass 255, as the 510 below shows, but the gain does not
    // touch alpha.
    EXPECT_NEAR(v[0], srgb_decode(128.0 / 255.0) * 255.0 * 2.0, 1e-3);
    EXPECT_NEAR(v[1], 510.0f, 1e-3);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 255.0f);

    // 8-bit writes ignore the deep colour.
    options.deep_color = std::array<float, 4>{1.0f, 2.0f, 3.0f, 255.0f};
    PixelBuffer eight = one_pixel(PixelFormat::rgba8(), {0, 0, 0, 0});
    EXPECT_TRUE(write_pixel(eight, eight.pixel(0, 0), options, false, 1.0f));
    // The gain of 2 is still set as well, and it has no effect on 8-bit pixels either.
    EXPECT_EQ(pixel_bytes(eight), (Bytes{128, 255, 0, 255}));
}

TEST(EnsureAlphaForEraseTest, AddsOpaqueAlphaAtEveryDepth) {
    Layer eight = pixel_layer(1, "a", {5, 6, 2, 1}, PixelFormat::rgb8());
    std::memcpy(eight.pixels().pixel(1, 0), Bytes{10, 20, 30, 0}.data(), 3);
    ensure_alpha_for_erase(eight);
    EXPECT_EQ(eight.pixels().format(), PixelFormat::rgba8());
    EXPECT_EQ(eight.bounds(), (Rect{5, 6, 2, 1}));
    EXPECT_EQ(pixel_bytes(eight.pixels(), 1, 0), (Bytes{10, 20, 30, 255}));
    // Pixels never written become opaque black: without an alpha channel they were already
    // visible, and adding one must not change the look.
    EXPECT_EQ(pixel_bytes(eight.pixels(), 0, 0), (Bytes{0, 0, 0, 255}));

    Layer deep = pixel_layer(2, "b", {0, 0, 1, 1}, PixelFormat::rgb16());
    // None of these values is a multiple of 257, so a detour through 8 bits would alter them.
    const std::array<std::uint16_t, 3> odd{1, 32769, 65534};
    std::memcpy(deep.pixels().pixel(0, 0), odd.data(), 6);
    ensure_alpha_for_erase(deep);
    EXPECT_EQ(deep.pixels().format(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    EXPECT_EQ(pixel16(deep.pixels()), (std::array<std::uint16_t, 4>{1, 32769, 65534, 65535}));

    Layer already = pixel_layer(3, "c", {0, 0, 1, 1}, PixelFormat::rgba8());
    // An unchanged revision shows that a layer which already has alpha is not rewritten.
    const std::uint64_t revision = already.pixel_revision();
    ensure_alpha_for_erase(already);
    EXPECT_EQ(already.pixel_revision(), revision);
}

TEST(LayerGrowthTest, ReserveAddsHeadroomAndCloseTrims) {
    Layer layer = pixel_layer(7, "Layer", {0, 0, 100, 100}, PixelFormat::rgba8());
    // Marks the old bottom-right corner, to show that the contents stay in place through both
    // growing and trimming.
    std::memcpy(layer.pixels().pixel(99, 99), Bytes{1, 2, 3, 4}.data(), 4);
    LayerGrowthReserve reserve(7, {0, 0, 1000, 1000});
    expand_layer_to_include_rect(layer, {150, 50, 1, 1}, BitDepth::u8);
    // The rectangle needs 151 columns, and the right side gets 256 more: 151 + 256 = 407. The
    // height does not grow, so it gets no headroom.
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 407, 100}));
    EXPECT_EQ(layer.pixels().width(), 407);
    EXPECT_EQ(pixel_bytes(layer.pixels(), 99, 99), (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(reserve.grown);
    // Tracks the area really asked for, without the headroom; close() trims to it.
    EXPECT_EQ(reserve.needed, (Rect{0, 0, 151, 100}));

    // Painting inside the headroom records but does not reallocate.
    const std::uint8_t* storage = std::as_const(layer).pixels().data().data();
    expand_layer_to_include_rect(layer, {140, 10, 5, 5}, BitDepth::u8);
    EXPECT_EQ(std::as_const(layer).pixels().data().data(), storage);

    EXPECT_TRUE(reserve.close(layer));
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 151, 100}));
    EXPECT_EQ(layer.pixels().width(), 151);
    EXPECT_EQ(pixel_bytes(layer.pixels(), 99, 99), (Bytes{1, 2, 3, 4}));
    // A second close has nothing left to trim and reports that.
    EXPECT_FALSE(reserve.close(layer));

    // Closed, it no longer adds headroom.
    expand_layer_to_include_rect(layer, {160, 0, 1, 1}, BitDepth::u8);
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 161, 100}));
}

TEST(LayerGrowthTest, WithoutMatchingReserveGrowsExactly) {
    Layer layer = pixel_layer(7, "Layer", {10, 10, 20, 20}, PixelFormat::rgba8());
    {
        // The reserve is for layer 8 while layer 7 is painted, so it neither adds headroom nor
        // records anything, and closing it with the wrong layer does nothing.
        LayerGrowthReserve other(8, {0, 0, 1000, 1000});
        expand_layer_to_include_rect(layer, {0, 15, 5, 5}, BitDepth::u8);
        EXPECT_FALSE(other.grown);
        EXPECT_FALSE(other.close(layer));
    }
    EXPECT_EQ(layer.bounds(), (Rect{0, 10, 30, 20}));
    // A rectangle already covered changes nothing.
    const std::uint64_t revision = layer.pixel_revision();
    expand_layer_to_include_rect(layer, {12, 12, 3, 3}, BitDepth::u8);
    // A rectangle without width covers no pixels, so its far position must not stretch the layer.
    expand_layer_to_include_rect(layer, {500, 500, 0, 3}, BitDepth::u8);
    EXPECT_EQ(layer.pixel_revision(), revision);
    EXPECT_EQ(layer.bounds(), (Rect{0, 10, 30, 20}));
}

TEST(LayerGrowthTest, EmptyLayerTakesTheGivenDepth) {
    for (BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
        Layer layer(3, "new", LayerKind::pixel);
        LayerGrowthReserve reserve(3, {0, 0, 500, 500});
        expand_layer_to_include_rect(layer, {20, 30, 12, 12}, depth);
        // The first rectangle is taken exactly, even with a matching reserve open, because there
        // is no old size to grow from.
        EXPECT_EQ(layer.bounds(), (Rect{20, 30, 12, 12}));
        EXPECT_EQ(layer.pixels().format(), with_bit_depth(PixelFormat::rgba8(), depth));
        EXPECT_EQ(layer.pixels().width(), 12);
        EXPECT_EQ(layer.pixels().height(), 12);
        EXPECT_TRUE(all_zero(layer.pixels()));
        EXPECT_TRUE(reserve.grown);
        EXPECT_EQ(reserve.needed, (Rect{20, 30, 12, 12}));
        EXPECT_FALSE(reserve.close(layer));  // already exactly what was painted
    }
}

TEST(LayerGrowthTest, NewAreaFollowsBackgroundName) {
    Layer background = pixel_layer(1, "Background", {0, 0, 2, 2}, PixelFormat::rgb8());
    // A layer with this name and no alpha stays RGB and gets white in the new area. Column 2,
    // between the old edge and the rectangle, is added too, since the bounds stay one rectangle.
    expand_layer_to_include_rect(background, {3, 0, 1, 1}, BitDepth::u8);
    EXPECT_EQ(background.pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(background.bounds(), (Rect{0, 0, 4, 2}));
    EXPECT_EQ(pixel_bytes(background.pixels(), 3, 1), (Bytes{255, 255, 255, 0}));
    EXPECT_EQ(pixel_bytes(background.pixels(), 1, 1), (Bytes{0, 0, 0, 0}));

    Layer plain = pixel_layer(2, "Layer 1", {0, 0, 2, 2}, PixelFormat::rgb8());
    expand_layer_to_include_rect(plain, {-1, 0, 1, 1}, BitDepth::u8);
    EXPECT_EQ(plain.pixels().format(), PixelFormat::rgba8());
    EXPECT_EQ(plain.bounds(), (Rect{-1, 0, 3, 2}));
    EXPECT_EQ(pixel_bytes(plain.pixels(), 0, 0), (Bytes{0, 0, 0, 0}));
    // The layer grew one column to the left, so old pixel (0, 0) is now at (1, 0). It became
    // opaque when alpha was added, while the new column is transparent.
    EXPECT_EQ(pixel_bytes(plain.pixels(), 1, 0), (Bytes{0, 0, 0, 255}));

    Layer deep = pixel_layer(3, "Background", {0, 0, 1, 1}, PixelFormat::rgb16());
    // The depth argument is meant for layers without pixels; this one stays 16-bit although u8 is
    // passed.
    expand_layer_to_include_rect(deep, {0, 1, 1, 1}, BitDepth::u8);
    EXPECT_EQ(deep.pixels().format(), PixelFormat::rgb16());
    EXPECT_EQ(pixel16(deep.pixels(), 0, 1), (std::array<std::uint16_t, 4>{65535, 65535, 65535, 0}));
}

TEST(LayerGrowthTest, HeadroomTable) {
    struct Case {
        Rect old_bounds;
        Rect grown;
        Rect limit;
        Rect expected;
    };
    // Only sides that moved get headroom: the larger of 256 and half the old size. In the second
    // case the left side gets 1000 / 2 = 500, so 900 − 500 = 400, and the top gets 600 / 2 = 300,
    // so 950 − 300 = 650. In the last, 140 + 256 is cut to the limit of 200.
    const Case cases[] = {
        // Right only.
        {{0, 0, 100, 100}, {0, 0, 151, 100}, {0, 0, 1000, 1000}, {0, 0, 407, 100}},
        // Left and up, at least 256 or half the old size.
        {{1000, 1000, 1000, 600}, {900, 950, 1100, 650}, {0, 0, 5000, 5000}, {400, 650, 1600, 950}},
        // The limit cuts headroom but never the grown rectangle.
        {{0, 0, 100, 100}, {-50, 0, 150, 100}, {0, 0, 120, 120}, {-50, 0, 150, 100}},
        {{0, 0, 100, 100}, {0, 0, 100, 140}, {0, 0, 1000, 200}, {0, 0, 100, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(growth_with_headroom(c.old_bounds, c.grown, c.limit), c.expected);
    }
}

TEST(LayerGrowthTest, ReservesEndInAnyOrderAndStayOnTheirThread) {
    Layer a = pixel_layer(1, "a", {0, 0, 10, 10}, PixelFormat::rgba8());
    Layer b = pixel_layer(2, "b", {0, 0, 10, 10}, PixelFormat::rgba8());
    // Held by pointer so that the test can end them in the order they were made; plain locals
    // would end in reverse.
    auto outer = std::make_unique<LayerGrowthReserve>(1, Rect{0, 0, 1000, 1000});
    auto inner = std::make_unique<LayerGrowthReserve>(2, Rect{0, 0, 1000, 1000});
    // The outer reserve ends first; the inner one must not hand it back.
    outer.reset();
    inner.reset();
    expand_layer_to_include_rect(a, {20, 0, 1, 1}, BitDepth::u8);
    // Exact growth to 21 columns shows that no ended reserve is still in use.
    EXPECT_EQ(a.bounds(), (Rect{0, 0, 21, 10}));

    LayerGrowthReserve here(2, Rect{0, 0, 1000, 1000});
    // The reserve matches layer 2 but belongs to this thread, so growth on another thread gets no
    // headroom and records nothing. The join comes first, so the results can be read without a
    // race.
    std::thread other([&b] { expand_layer_to_include_rect(b, {20, 0, 1, 1}, BitDepth::u8); });
    other.join();
    EXPECT_EQ(b.bounds(), (Rect{0, 0, 21, 10}));
    EXPECT_FALSE(here.needed_valid);
}

TEST(ResizedLayerHelpersTest, FormatTable) {
    const Layer plain(1, "Layer", LayerKind::pixel);
    const Layer named(2, "Background", LayerKind::pixel);
    // The buffers only supply a format; their contents play no part.
    const PixelBuffer rgb(1, 1, PixelFormat::rgb8());
    const PixelBuffer rgb16(1, 1, PixelFormat::rgb16());
    const PixelBuffer gray(1, 1, PixelFormat::gray8());
    const EditColor white{255, 255, 255, 255};
    const EditColor clear{255, 255, 255, 0};
    const PixelFormat rgba16 = with_bit_depth(PixelFormat::rgba8(), BitDepth::u16);
    // Gray stays gray whatever the other arguments are.
    EXPECT_EQ(canvas_resized_format_for_layer(plain, gray, white, false), PixelFormat::gray8());
    EXPECT_EQ(canvas_resized_format_for_layer(plain, rgb, white, true), PixelFormat::rgb8());
    // Only the caller's background keeps RGB; a layer merely named "Background" does not.
    EXPECT_EQ(canvas_resized_format_for_layer(named, rgb, white, false), PixelFormat::rgba8());
    // A see-through fill cannot be stored in RGB, so even the background gains alpha.
    EXPECT_EQ(canvas_resized_format_for_layer(named, rgb, clear, true), PixelFormat::rgba8());
    EXPECT_EQ(canvas_resized_format_for_layer(plain, rgb, white, false), PixelFormat::rgba8());
    // Alpha is added at the source's own depth, not at 8 bits.
    EXPECT_EQ(canvas_resized_format_for_layer(plain, rgb16, white, false), rgba16);
}

TEST(ResizedLayerHelpersTest, FillAndCopy) {
    const Layer named(2, "Background", LayerKind::pixel);
    const Layer plain(1, "Layer", LayerKind::pixel);
    PixelBuffer target(2, 1, PixelFormat::rgba8());
    // Starts from nonzero bytes, so the zeros expected next prove that the fill clears the area.
    target.clear(9);
    fill_resized_layer_background(target, plain, {1, 2, 3, 4}, false);
    EXPECT_EQ(pixel_bytes(target, 1, 0), (Bytes{0, 0, 0, 0}));
    fill_resized_layer_background(target, plain, {1, 2, 3, 4}, true);
    EXPECT_EQ(pixel_bytes(target, 1, 0), (Bytes{1, 2, 3, 4}));

    PixelBuffer deep(1, 1, PixelFormat::rgb16());
    fill_resized_layer_background(deep, named, {255, 0, 128, 255}, false);
    // The name alone does not bring in the colour; the last argument decides.
    EXPECT_EQ(pixel16(deep), (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
    fill_resized_layer_background(deep, named, {255, 0, 128, 255}, true);
    // 128 * 257 = 32896. The final 0 is only the padding for the missing alpha.
    EXPECT_EQ(pixel16(deep), (std::array<std::uint16_t, 4>{65535, 0, 32896, 0}));

    // A 16-bit RGB pixel keeps its exact values and becomes opaque.
    PixelBuffer source(1, 1, PixelFormat::rgb16());
    const std::array<std::uint16_t, 3> odd{1, 30001, 65534};
    std::memcpy(source.pixel(0, 0), odd.data(), 6);
    PixelBuffer rgba16(2, 2, with_bit_depth(PixelFormat::rgba8(), BitDepth::u16));
    // The source position comes before the target position: (0, 0) is copied to (1, 1).
    copy_resized_layer_pixel(source, rgba16, 0, 0, 1, 1);
    EXPECT_EQ(pixel16(rgba16, 1, 1), (std::array<std::uint16_t, 4>{1, 30001, 65534, 65535}));

    PixelBuffer rgb8 = one_pixel(PixelFormat::rgb8(), {7, 8, 9, 0});
    PixelBuffer rgba8(1, 1, PixelFormat::rgba8());
    copy_resized_layer_pixel(rgb8, rgba8, 0, 0, 0, 0);
    EXPECT_EQ(pixel_bytes(rgba8), (Bytes{7, 8, 9, 255}));
    PixelBuffer back(1, 1, PixelFormat::rgb8());
    // Copying back to RGB drops the alpha and keeps the colour bytes unchanged.
    copy_resized_layer_pixel(rgba8, back, 0, 0, 0, 0);
    EXPECT_EQ(pixel_bytes(back), (Bytes{7, 8, 9, 0}));
}

}  // namespace
}  // namespace velmor

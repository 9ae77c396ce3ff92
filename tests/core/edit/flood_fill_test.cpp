/*
 * Checks the flood fill at two levels. Most tests paint rectangles of flat colour into a small
 * layer, run flood_fill on the document, and compare the returned changed rectangle and a few
 * pixels with values worked out by hand. The region tests skip the document and call
 * collect_flood_region with a FloodSource and a FloodColorTest, to look at the mask, the visit
 * counter and the tick callback. flood_fill changes the document in place, so where a test fills
 * the same document twice, the second call starts from the pixels the first one left.
 */
#include "core/edit/flood_fill.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "support/layer_fixtures.h"

namespace velmor {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// The one layer id used throughout; the helpers below look the layer up by it.
constexpr std::uint64_t kLayer = 7;

// Copies as many bytes per pixel as the buffer has channels, so an RGB buffer ignores the fourth
// byte. This works only for one byte per channel, and the rectangle must lie inside the buffer
// because nothing clips it.
void paint(PixelBuffer& buffer, Rect rect, const Bytes& bytes) {
    const int n = buffer.format().channel_count;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            std::memcpy(buffer.pixel(x, y), bytes.data(), static_cast<std::size_t>(n));
        }
    }
}

// Wraps the pixels in a single active layer at (x, y) on a square canvas. The layer may be smaller
// than the canvas, which several tests use to see what happens beyond its edge.
Document document_with(PixelBuffer pixels, int x = 0, int y = 0, int side = 20) {
    Document document(side, side, PixelFormat::rgba8());
    // The size has to be read here, before the pixels are moved into the layer.
    const Rect bounds{x, y, pixels.width(), pixels.height()};
    Layer layer(kLayer, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    document.add_layer(std::move(layer));
    document.set_active_layer(kLayer);
    return document;
}

const Layer& layer_of(const Document& document) { return *document.find_layer(kLayer); }

// Takes document coordinates and subtracts the layer's origin, so it also works on a layer that
// has moved or grown. The point must lie inside the layer. With three channels the fourth byte
// stays 0.
Bytes at(const Document& document, int x, int y) {
    const Layer& layer = layer_of(document);
    Bytes out{};
    std::memcpy(out.data(), layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y),
                std::min<std::size_t>(layer.pixels().format().channel_count, 4));
    return out;
}

EditOptions red_fill(int tolerance) {
    EditOptions options;
    options.color = {255, 0, 0, 255};
    options.tolerance = tolerance;
    return options;
}

// Left half grey 100, right half grey 120: tolerance 10 spans them, 9 does not.
TEST(FloodFill, ToleranceDecidesHowFarTheFillReaches) {
    // The halves differ only in red, by 20, yet a tolerance of 10 is already enough to join them.
    // The tolerance is therefore not simply the largest allowed channel difference. The seed at
    // (2, 2) is in the left half.
    const struct {
        int tolerance;
        bool reaches_right;
    } cases[] = {{0, false}, {9, false}, {10, true}, {255, true}};
    for (const auto& c : cases) {
        PixelBuffer pixels(20, 20, PixelFormat::rgba8());
        paint(pixels, {0, 0, 10, 20}, {100, 100, 100, 255});
        paint(pixels, {10, 0, 10, 20}, {120, 100, 100, 255});
        Document document = document_with(std::move(pixels));
        const Rect changed = flood_fill(document, kLayer, 2, 2, red_fill(c.tolerance));
        EXPECT_EQ(changed, (Rect{0, 0, c.reaches_right ? 20 : 10, 20})) << c.tolerance;
        EXPECT_EQ(at(document, 15, 5), (c.reaches_right ? Bytes{255, 0, 0, 255} : Bytes{120, 100, 100, 255}));
    }
}

TEST(FloodFill, ATransparentSeedOnAnEmptyLayerFillsTheCanvasAndGrowsTheLayer) {
    Document document(12, 9, PixelFormat::rgba8());
    // This layer has no pixel buffer at all. The seed still counts as transparent, and so does the
    // rest of the canvas, which makes the whole 12 by 9 area one match.
    document.add_layer(Layer(kLayer, "empty", LayerKind::pixel));
    EditOptions options = red_fill(0);
    EXPECT_EQ(flood_fill(document, kLayer, 3, 3, options), (Rect{0, 0, 12, 9}));
    EXPECT_EQ(layer_of(document).bounds(), (Rect{0, 0, 12, 9}));
    // The far corner can only be read if the layer's buffer really grew to the canvas size.
    EXPECT_EQ(at(document, 11, 8), (Bytes{255, 0, 0, 255}));

    // Within selection bounds only that rectangle is searched.
    Document bounded(12, 9, PixelFormat::rgba8());
    bounded.add_layer(Layer(kLayer, "empty", LayerKind::pixel));
    // The selection covers x 2 to 5 and y 2 to 4, so the seed (3, 3) is inside and (9, 7) is not.
    options.selection_bounds = Rect{2, 2, 4, 3};
    EXPECT_EQ(flood_fill(bounded, kLayer, 3, 3, options), (Rect{2, 2, 4, 3}));
    EXPECT_EQ(flood_fill(bounded, kLayer, 9, 7, options), Rect{}) << "a seed outside the selection";
}

TEST(FloodFill, TwoTransparentPixelsWithDifferentBytesAreEqual) {
    PixelBuffer pixels(6, 1, PixelFormat::rgba8());
    paint(pixels, {0, 0, 3, 1}, {9, 9, 9, 0});
    paint(pixels, {3, 0, 3, 1}, {200, 50, 7, 0});
    Document document = document_with(std::move(pixels), 0, 0, 6);
    // The layer is one row high on a 6 by 6 canvas. Pixels below it count as transparent and match
    // the seed, so the fill runs on to the bottom and the height is 6, not 1.
    EXPECT_EQ(flood_fill(document, kLayer, 0, 0, red_fill(0)), (Rect{0, 0, 6, 6}));
}

TEST(FloodFill, AnRgbLayerStaysWithinItsBounds) {
    PixelBuffer pixels(8, 8, PixelFormat::rgb8());
    paint(pixels, {0, 0, 8, 8}, {50, 50, 50, 0});
    Document document = document_with(std::move(pixels), 4, 4);
    // RGB has no alpha for new pixels around the layer, so the fill stops at the layer's edge
    // rather than spreading over the 20 by 20 canvas.
    EXPECT_EQ(flood_fill(document, kLayer, 5, 5, red_fill(0)), (Rect{4, 4, 8, 8}));
    EXPECT_EQ(layer_of(document).bounds(), (Rect{4, 4, 8, 8}));
    EXPECT_EQ(flood_fill(document, kLayer, 1, 1, red_fill(0)), Rect{}) << "a seed off the layer";
}

TEST(FloodFill, LockedTransparencyPaintsNothingTransparent) {
    PixelBuffer pixels(10, 1, PixelFormat::rgba8());
    paint(pixels, {0, 0, 5, 1}, {0, 0, 0, 0});
    paint(pixels, {5, 0, 5, 1}, {10, 10, 10, 255});
    Document document = document_with(std::move(pixels), 0, 0, 10);
    // Tolerance 255 alone would match the whole row, so whatever is left out below is left out by
    // the transparency lock.
    EditOptions options = red_fill(255);
    options.lock_transparency = true;
    // A locked fill that starts on a transparent pixel changes nothing and reports an empty
    // rectangle.
    EXPECT_EQ(flood_fill(document, kLayer, 1, 0, options), Rect{});
    EXPECT_EQ(flood_fill(document, kLayer, 7, 0, options), (Rect{5, 0, 5, 1}));
    EXPECT_EQ(at(document, 2, 0), (Bytes{0, 0, 0, 0}));
}

TEST(FloodFill, AContiguousFillDoesNotLeakThroughADiagonalGap) {
    PixelBuffer pixels(5, 5, PixelFormat::rgba8());
    paint(pixels, {0, 0, 5, 5}, {0, 0, 255, 255});
    // Together the two walls close off the 2 by 2 block in the top left corner. The centre pixel
    // (2, 2) touches that block only at the corner of (1, 1), so a search that also stepped
    // diagonally would escape there; this one moves only sideways, up and down.
    paint(pixels, {2, 0, 1, 2}, {0, 0, 0, 255});  // a wall from the top
    paint(pixels, {0, 2, 2, 1}, {0, 0, 0, 255});  // and from the left, meeting only at a corner
    paint(pixels, {2, 2, 1, 1}, {0, 0, 255, 255});
    Document document = document_with(std::move(pixels), 0, 0, 5);
    const Rect changed = flood_fill(document, kLayer, 0, 0, red_fill(0));
    EXPECT_EQ(changed, (Rect{0, 0, 2, 2}));
    EXPECT_EQ(at(document, 4, 4), (Bytes{0, 0, 255, 255}));
    // This runs on the document as the first fill left it, with the corner block already red. The
    // remaining blue still touches all four edges, for example at (4, 0) and (0, 4), so the
    // changed rectangle is the full canvas.
    EditOptions global = red_fill(0);
    global.contiguous = false;
    // Globally every blue pixel is filled, the one cut off in the middle too, but not the red ones.
    EXPECT_EQ(flood_fill(document, kLayer, 4, 4, global), (Rect{0, 0, 5, 5}));
    EXPECT_EQ(at(document, 2, 2), (Bytes{255, 0, 0, 255}));
    // The wall is black, differs from the blue seed and stays as it was, although it lies inside
    // the reported rectangle. That rectangle bounds the changes and does not mean every pixel in
    // it changed.
    EXPECT_EQ(at(document, 2, 0), (Bytes{0, 0, 0, 255}));
}

TEST(FloodFill, FeatherFadesTheEdgeInsideTheFilledPixels) {
    PixelBuffer pixels(20, 20, PixelFormat::rgba8());
    paint(pixels, {0, 0, 20, 20}, {0, 0, 0, 255});
    paint(pixels, {5, 5, 10, 10}, {255, 255, 255, 255});
    Document document = document_with(std::move(pixels));
    EditOptions options = red_fill(0);
    // Black over a white square lets coverage be read straight from a channel: the result is 255 ×
    // (1 - coverage).
    options.color = {0, 0, 0, 255};
    options.feather = 3.0;
    EXPECT_EQ(flood_fill(document, kLayer, 9, 9, options), (Rect{5, 5, 10, 10}));
    // The edge pixel is 1 from the unfilled ring: s(1/3) ≈ 0.21 of black over white.
    const double s = (1.0 / 27.0) * (6.0 / 9.0 - 5.0 + 10.0);
    EXPECT_NEAR(at(document, 5, 9)[0], 255.0 * (1.0 - s), 1.5);
    // Column 5 is at distance 1, so column 7 is at 3, where t reaches 1; column 8 is safely past
    // the ramp.
    EXPECT_EQ(at(document, 8, 9), (Bytes{0, 0, 0, 255})) << "full from the third pixel inward";
    EXPECT_EQ(at(document, 4, 9), (Bytes{0, 0, 0, 255})) << "never outside the matched pixels";

    // A feather below 1 is hard.
    PixelBuffer hard(20, 20, PixelFormat::rgba8());
    paint(hard, {0, 0, 20, 20}, {255, 255, 255, 255});
    Document plain = document_with(std::move(hard));
    options.feather = 0.5;
    (void)flood_fill(plain, kLayer, 0, 0, options);
    EXPECT_EQ(at(plain, 0, 0), (Bytes{0, 0, 0, 255}));
}

TEST(FloodFill, DeepLayersCompareOnTheEightBitScale) {
    PixelBuffer pixels(4, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    // An 8-bit value v becomes v × 257 in 16 bits: 100 gives 25700, 120 gives 30840 and 255 gives
    // 65535. The step between the halves is thus the same 20 in red as in the 8-bit tolerance
    // test.
    const std::uint16_t grey[4] = {25700, 25700, 25700, 65535};  // 100 on the 0..255 scale
    const std::uint16_t near[4] = {30840, 25700, 25700, 65535};  // 120
    for (int x = 0; x < 4; ++x) {
        std::memcpy(pixels.pixel(x, 0), x < 2 ? grey : near, sizeof grey);
    }
    Document document(4, 4, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    Layer layer(kLayer, "deep", std::move(pixels));
    layer.set_bounds({0, 0, 4, 1});
    document.add_layer(std::move(layer));
    // Only the width is compared: 2 means the fill stopped between the two greys.
    EXPECT_EQ(flood_fill(document, kLayer, 0, 0, red_fill(9)).width, 2);
    // The left two pixels are red by now, so this seed is red, and tolerance 255 has to bridge a
    // much larger difference to reach the end of the row.
    EXPECT_EQ(flood_fill(document, kLayer, 0, 0, red_fill(255)).width, 4);
}

TEST(FloodRegion, AContiguousFloodJudgesEachPixelOnce) {
    // Marking pixels when they are first reached keeps the visits, and the stack, to one per pixel.
    PixelBuffer pixels(256, 256, PixelFormat::rgba8());
    paint(pixels, {0, 0, 256, 256}, {40, 40, 40, 255});
    FloodSource source;
    // The source keeps a pointer to the buffer, so the pixels must outlive it and the colour test
    // built on it.
    source.buffer = &pixels;
    source.bounds = Rect{0, 0, 256, 256};
    const FloodColorTest test(source, 100, 100, 0, false);
    EditOptions options = red_fill(0);
    int ticks = 0;
    options.tick = [&ticks] { ++ticks; };
    std::uint64_t counter = 0;
    const FloodRegion flood = collect_flood_region(Rect{0, 0, 256, 256}, 100, 100, options, test, counter);
    EXPECT_EQ(flood.filled, (Rect{0, 0, 256, 256}));
    // One flat colour is the worst case, since every pixel is reachable from several neighbours.
    // If pixels were marked only when taken off the stack, some would be pushed more than once and
    // the count would exceed 65536.
    EXPECT_EQ(counter, 256U * 256U);
    // The callback runs once per 4096 visits: 65536 / 4096 = 16. Changing that interval changes
    // this number.
    EXPECT_EQ(ticks, 16);
}

// A global flood judges its rows in bands: the same mask and rectangle as on one thread, with or without
// a rectangular selection, and a layer off the canvas origin.
TEST(FloodRegion, AGlobalFloodInBandsEqualsOneThread) {
    constexpr int kWidth = 301;
    // 263 is prime, so the rows cannot be divided into equal bands and uneven splits are tested.
    constexpr int kHeight = 263;
    const PixelBuffer pixels = test::grey_texture_rgba8(kWidth, kHeight);
    FloodSource source;
    source.buffer = &pixels;
    source.bounds = Rect{-4, 3, kWidth, kHeight};
    const FloodColorTest test(source, 10, 10, 5, false);
    // The second selection starts at (20, 40) and leaves out the seed (10, 10). At this level that
    // does not stop the flood, as the non-empty result below shows, whereas flood_fill returns
    // nothing for a seed outside the selection.
    for (const std::optional<Rect> selection : {std::optional<Rect>{}, std::optional<Rect>{Rect{20, 40, 150, 90}}}) {
        EditOptions options = red_fill(5);
        options.contiguous = false;
        options.selection_bounds = selection;
        int ticks = 0;
        options.tick = [&ticks] { ++ticks; };
        const auto collect = [&](bool threaded) {
            // The limit of one thread lasts as long as this object, so it is declared outside the
            // if to still hold during the call below.
            std::optional<ThreadFanoutBudgetScope> one_thread;
            if (!threaded) {
                one_thread.emplace(1);
            }
            std::uint64_t counter = 0;
            FloodRegion flood = collect_flood_region(source.bounds, 10, 10, options, test, counter);
            // Every pixel of the searched area is counted, with or without a selection, so the
            // total is the same for both runs and no band may lose its share.
            EXPECT_EQ(counter, static_cast<std::uint64_t>(kWidth) * kHeight);
            return flood;
        };
        const FloodRegion banded = collect(true);
        const FloodRegion single = collect(false);
        EXPECT_FALSE(banded.filled.empty());
        EXPECT_EQ(banded.filled, single.filled);
        EXPECT_EQ(banded.mask, single.mask);
        EXPECT_GT(ticks, 0) << "the watchdog is polled";
        if (selection) {
            // Clipping to the selection changes nothing, which means the filled rectangle lies
            // wholly inside it.
            EXPECT_EQ(intersect_rect(*selection, banded.filled), banded.filled);
        }
    }
    // The serial path with a selection callable is the reference for the banded one.
    EditOptions options = red_fill(5);
    options.contiguous = false;
    std::uint64_t counter = 0;
    const FloodRegion banded = collect_flood_region(source.bounds, 10, 10, options, test, counter);
    // The callable accepts every point, so it excludes nothing and the two results have to be
    // identical.
    options.selection_contains = [](int, int) { return true; };
    const FloodRegion serial = collect_flood_region(source.bounds, 10, 10, options, test, counter);
    EXPECT_EQ(banded.filled, serial.filled);
    EXPECT_EQ(banded.mask, serial.mask);
}

TEST(FloodColorTest, ASampleImageIsReadInsteadOfTheLayer) {
    const std::uint8_t bytes[8] = {1, 2, 3, 255, 1, 2, 3, 0};
    // The sample is 2 pixels wide and 1 high, with 8 bytes per row. Both pixels have the same
    // colour and differ only in alpha.
    FloodSampleImage sample{bytes, 2, 1, 8};
    FloodSource source;
    source.sample = &sample;
    // The result points into the caller's bytes at 4 per pixel and is no copy, so the sample data
    // must stay alive while the source is used.
    EXPECT_EQ(source.pixel(1, 0), bytes + 4);
    EXPECT_EQ(source.pixel(2, 0), nullptr);
    const FloodColorTest test(source, 0, 0, 0, true);
    EXPECT_TRUE(test.matches(0, 0));
    EXPECT_FALSE(test.matches(1, 0)) << "transparent pixels are skipped";
    // Outside the image pixel() returns null, and matches() answers false for such a point instead
    // of reading through it.
    EXPECT_FALSE(test.matches(5, 0));
}

}  // namespace
}  // namespace velmor

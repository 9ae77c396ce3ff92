/*
 * Checks an eraser that floods from a clicked pixel and clears what matches its colour. Most cases
 * paint blocks of flat colour into one layer, erase at a seed point, then compare the returned
 * rectangle and single pixels. Two further groups guard the fast paths: the 8-bit alpha writer
 * must produce the same bytes as the scalar writer, and threaded runs the same bytes as a run
 * limited to one thread. Each document is built anew from a buffer, because erasing changes the
 * layer in place.
 */
#include "core/edit/magic_erase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/edit/magic_erase_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/worker_threads.h"
#include "support/layer_fixtures.h"

namespace velmor {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

constexpr std::uint64_t kLayer = 3;

// Copies as many bytes as the format has channels, so for an RGB buffer the fourth byte given is
// ignored. The buffer must be 8-bit with at most four channels, and the rectangle must lie inside
// it, since nothing here clips it.
void paint(PixelBuffer& buffer, Rect rect, const Bytes& bytes) {
    const auto n = static_cast<std::size_t>(buffer.format().channel_count);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            std::memcpy(buffer.pixel(x, y), bytes.data(), n);
        }
    }
}

// The canvas is fixed at 20 by 10, but the layer may be smaller. The bounds should have the
// buffer's width and height, because reads turn canvas coordinates into buffer coordinates by
// subtracting only the origin.
Document document_with(PixelBuffer pixels, Rect bounds) {
    Document document(20, 10, PixelFormat::rgba8());
    Layer layer(kLayer, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    document.add_layer(std::move(layer));
    document.set_active_layer(kLayer);
    return document;
}

// Returns a copy, so the value survives later erases. For a layer with three channels the fourth
// byte keeps its initial 0, which the locked RGB case expects.
Bytes at(const Document& document, int x, int y) {
    const Layer& layer = *document.find_layer(kLayer);
    Bytes out{};
    std::memcpy(out.data(), layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y),
                static_cast<std::size_t>(std::min<int>(layer.pixels().format().channel_count, 4)));
    return out;
}

// The secondary colour is what gets painted when transparency is locked. The alpha of the main
// colour acts as the eraser's opacity, so 255 erases completely.
EditOptions eraser(int tolerance, bool contiguous) {
    EditOptions options;
    options.color = {0, 0, 0, 255};
    options.secondary_color = {10, 20, 30, 255};
    options.tolerance = tolerance;
    options.contiguous = contiguous;
    return options;
}

TEST(MagicErase, ToleranceZeroClearsExactlyTheWhiteHalf) {
    PixelBuffer pixels(20, 10, PixelFormat::rgba8());
    paint(pixels, {0, 0, 10, 10}, {255, 255, 255, 255});
    paint(pixels, {10, 0, 10, 10}, {0, 0, 0, 255});
    Document document = document_with(std::move(pixels), {0, 0, 20, 10});
    // The seed is in the white half. At tolerance 0 the flood must stop exactly between columns 9
    // and 10, so the changed rectangle is 10 wide.
    EXPECT_EQ(magic_erase(document, kLayer, 3, 3, eraser(0, true), false, nullptr), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(at(document, 9, 9)[3], 0);
    EXPECT_EQ(at(document, 10, 0), (Bytes{0, 0, 0, 255}));
}

// Grey 100 in columns 0..9; column 10 lies 21 from it, column 11 at 25 and
// column 15 (cut off by column 11) at 21 again.
TEST(MagicErase, TheAntiAliasBandFadesOutsideTheTolerance) {
    const struct {
        bool contiguous;
        int near_alpha;  // column 10
        int far_alpha;   // column 15
    } cases[] = {{true, 51, 255}, {false, 51, 51}};
    // Column 10 differs from the seed by 21, giving strength (25 - 21) / 5 = 0.8 and a remaining
    // alpha of 255·0.2 = 51. The untouched background is 100 away, far outside the band.
    for (const auto& c : cases) {
        PixelBuffer pixels(20, 10, PixelFormat::rgba8());
        paint(pixels, {0, 0, 20, 10}, {200, 100, 100, 255});
        paint(pixels, {0, 0, 10, 10}, {100, 100, 100, 255});
        paint(pixels, {10, 0, 1, 10}, {121, 100, 100, 255});
        paint(pixels, {11, 0, 1, 10}, {125, 100, 100, 255});
        paint(pixels, {15, 0, 1, 10}, {121, 100, 100, 255});
        Document document = document_with(std::move(pixels), {0, 0, 20, 10});
        const Rect changed = magic_erase(document, kLayer, 2, 2, eraser(10, c.contiguous), true, nullptr);
        // The rectangle encloses all changed pixels. A contiguous erase ends with column 10, hence
        // 11 wide. Otherwise column 15 changes too and the width is 16, although columns 11 to 14
        // inside it are untouched.
        EXPECT_EQ(changed, (Rect{0, 0, c.contiguous ? 11 : 16, 10})) << c.contiguous;
        EXPECT_EQ(at(document, 9, 4)[3], 0);
        EXPECT_NEAR(at(document, 10, 4)[3], c.near_alpha, 1) << "strength (25 - 21) / 5";
        EXPECT_EQ(at(document, 11, 4)[3], 255) << "at 2.5 times the tolerance nothing is erased";
        EXPECT_NEAR(at(document, 15, 4)[3], c.far_alpha, 1) << c.contiguous;
        // Without anti-aliasing the band stays.
        PixelBuffer plain(20, 10, PixelFormat::rgba8());
        paint(plain, {0, 0, 10, 10}, {100, 100, 100, 255});
        paint(plain, {10, 0, 10, 10}, {121, 100, 100, 255});
        Document hard = document_with(std::move(plain), {0, 0, 20, 10});
        EXPECT_EQ(magic_erase(hard, kLayer, 2, 2, eraser(10, c.contiguous), false, nullptr), (Rect{0, 0, 10, 10}));
        EXPECT_EQ(at(hard, 10, 4)[3], 255);
    }
}

TEST(MagicErase, AnRgbLayerGainsAlphaUnlessItsTransparencyIsLocked) {
    for (const bool locked : {false, true}) {
        PixelBuffer pixels(20, 10, PixelFormat::rgb8());
        paint(pixels, {0, 0, 20, 10}, {50, 60, 70, 0});
        paint(pixels, {0, 0, 5, 10}, {0, 0, 0, 0});
        Document document = document_with(std::move(pixels), {0, 0, 20, 10});
        EditOptions options = eraser(0, true);
        // Locked transparency rules out adding an alpha channel, so the layer keeps three channels
        // and the matching pixels are painted instead of cleared. Unlocked, the layer is converted
        // to four channels, and pixels outside the erased region must come out opaque.
        options.lock_transparency = locked;
        EXPECT_EQ(magic_erase(document, kLayer, 10, 5, options, false, nullptr), (Rect{5, 0, 15, 10}));
        const Layer& layer = *document.find_layer(kLayer);
        EXPECT_EQ(layer.pixels().format().channel_count, locked ? 3 : 4);
        if (locked) {
            EXPECT_EQ(at(document, 10, 5), (Bytes{10, 20, 30, 0})) << "the background colour is painted";
        } else {
            EXPECT_EQ(at(document, 10, 5)[3], 0);
            EXPECT_EQ(at(document, 2, 5), (Bytes{0, 0, 0, 255}));
        }
    }
}

TEST(MagicErase, NothingChangesWhereNothingMayBeErased) {
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    paint(pixels, {0, 0, 10, 10}, {0, 0, 0, 0});
    paint(pixels, {5, 0, 5, 10}, {9, 9, 9, 255});
    Document document = document_with(std::move(pixels), {0, 0, 10, 10});
    // The layer is transparent in columns 0 to 4 and opaque from 5 on. The calls that must do
    // nothing share one document and run first, so a stray change by any of them to the pixel at
    // (7, 1) shows up in the check after them.
    EditOptions locked = eraser(30, true);
    locked.lock_transparency = true;
    EXPECT_TRUE(magic_erase(document, kLayer, 1, 1, locked, true, nullptr).empty()) << "transparent seed, locked";
    EXPECT_TRUE(magic_erase(document, kLayer, 25, 1, eraser(30, true), true, nullptr).empty()) << "off the canvas";
    EditOptions outside = eraser(30, true);
    // Selects only rows 5 to 9. A seed in row 1 is outside and erases nothing, while the later
    // seed in row 7 clears columns 5 to 9 of the selected rows and leaves row 1 opaque.
    outside.selection_bounds = Rect{0, 5, 20, 5};
    EXPECT_TRUE(magic_erase(document, kLayer, 7, 1, outside, true, nullptr).empty()) << "seed not selected";
    EXPECT_TRUE(magic_erase(document, 99, 7, 1, eraser(30, true), true, nullptr).empty()) << "no such layer";
    EXPECT_EQ(at(document, 7, 1), (Bytes{9, 9, 9, 255}));
    // A selection keeps the erase inside it.
    EXPECT_EQ(magic_erase(document, kLayer, 7, 7, outside, false, nullptr), (Rect{5, 5, 5, 5}));
    EXPECT_EQ(at(document, 7, 1)[3], 255);
}

TEST(MagicErase, ASampleImageJudgesColoursButOnlyTheLayerIsErased) {
    // The layer covers columns 0..9; the composite is one flat colour over the whole canvas.
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    paint(pixels, {0, 0, 10, 10}, {1, 2, 3, 255});
    Document document = document_with(std::move(pixels), {0, 0, 10, 10});
    std::vector<std::uint8_t> composite(20 * 10 * 4, 0);
    for (std::size_t i = 0; i < composite.size(); i += 4) {
        composite[i] = 200;
        composite[i + 3] = 255;
    }
    // The last value is the row stride in bytes, 20·4 = 80. The sample only points at the vector's
    // memory, so the vector has to outlive the call.
    FloodSampleImage sample{composite.data(), 20, 10, 80};
    // The seed at column 15 is on the canvas but off the layer. It still works because the colour
    // comes from the composite, and the result is cut to the layer's columns 0 to 9 without
    // enlarging the layer.
    EXPECT_EQ(magic_erase(document, kLayer, 15, 5, eraser(0, true), false, &sample), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(document.find_layer(kLayer)->bounds(), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(at(document, 4, 4)[3], 0);
    // A sample without pixels reads the layer instead.
    PixelBuffer again(10, 10, PixelFormat::rgba8());
    paint(again, {0, 0, 10, 10}, {1, 2, 3, 255});
    Document second = document_with(std::move(again), {0, 0, 10, 10});
    const FloodSampleImage empty{};
    EXPECT_EQ(magic_erase(second, kLayer, 4, 4, eraser(0, true), false, &empty), (Rect{0, 0, 10, 10}));
}


// Every alpha under strengths and opacities that round near halves, over widths that straddle vector widths.
TEST(MagicErase, TheEightBitKernelWritesTheScalarBytes) {
    const float strengths[] = {0.0F, 1e-6F, 0.002F, 0.1F, 1.0F / 3.0F, 0.5F, 0.8F, 0.999F, 1.0F, 1.5F, -0.5F};
    // The work area is one column narrower than the buffer, so the kernel gets rows of 1, 7, 16,
    // 17 and 301 pixels.
    for (const int width : {2, 8, 17, 18, 302}) {
        for (const int opacity : {0, 1, 77, 128, 254, 255}) {
            // One row is left out of the work, so 256 rows remain. Their alphas are y & 255 for y
            // from 1 to 256, which covers each value from 0 to 255 once per column.
            const int height = 257;
            PixelBuffer pixels(width, height, PixelFormat::rgba8());
            std::vector<float> values(static_cast<std::size_t>(width - 1) * (height - 1));
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const auto g = static_cast<std::uint8_t>((x * 37 + y) & 255);
                    paint(pixels, {x, y, 1, 1}, {g, 3, 200, static_cast<std::uint8_t>(y & 255)});
                }
            }
            // One strength per work pixel, without entries for the skipped row and column. The i /
            // 5 term shifts the pattern, so the same strength doesn't keep returning at a fixed
            // distance. The list includes values below 0 and above 1, for which both writers must
            // agree as well.
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = strengths[(i * 7 + i / 5) % std::size(strengths)];
            }
            EditOptions options = eraser(0, true);
            options.color.a = static_cast<std::uint8_t>(opacity);
            // The layer sits off the canvas origin and the work leaves out its first row and column.
            const Rect bounds{-3, 5, width, height};
            const Rect work{-2, 6, width - 1, height - 1};
            PixelBuffer scalar = pixels;
            PixelBuffer banded = pixels;
            PixelBuffer single = pixels;
            // The kernel may be used only where this holds, so the test stops here rather than
            // calling it on a format it doesn't serve.
            ASSERT_TRUE(magic_erase_alpha8_applies(banded, options));
            const Rect want = magic_erase_write_scalar(scalar, bounds, work, values.data(), options);
            EXPECT_EQ(magic_erase_write_alpha8(banded, bounds, work, values.data(), options), want) << width;
            {
                // The limit lasts as long as this object lives, and the enclosing block ends it
                // before the next round's threaded call.
                const ThreadFanoutBudgetScope one_thread(1);
                EXPECT_EQ(magic_erase_write_alpha8(single, bounds, work, values.data(), options), want) << width;
            }
            // Compares whole rows, including the row and column outside the work area, so a write
            // that strays beyond it is caught too.
            for (int y = 0; y < height; ++y) {
                ASSERT_TRUE(std::equal(scalar.row(y).begin(), scalar.row(y).end(), banded.row(y).begin()))
                    << "width " << width << " opacity " << opacity << " row " << y;
                ASSERT_TRUE(std::equal(scalar.row(y).begin(), scalar.row(y).end(), single.row(y).begin()));
            }
        }
    }
}

TEST(MagicErase, TheEightBitKernelServesOnlyUnlockedEightBitRgba) {
    const struct {
        PixelFormat format;
        bool locked;
        bool applies;
    } cases[] = {{PixelFormat::rgba8(), false, true},
                 {PixelFormat::rgba8(), true, false},
                 {PixelFormat::rgb8(), false, false},
                 {PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, false, false}};
    // The four cases vary the lock, the channel count and the bit depth, and failing one condition
    // is enough to rule the kernel out.
    for (const auto& c : cases) {
        EditOptions options = eraser(0, true);
        options.lock_transparency = c.locked;
        EXPECT_EQ(magic_erase_alpha8_applies(PixelBuffer(2, 2, c.format), options), c.applies);
    }
}

// A textured layer, so that the anti-alias band and the flood's edge cross every band.
TEST(MagicErase, ThreadedBytesEqualSingleThreadedBytes) {
    constexpr int kWidth = 301;
    constexpr int kHeight = 263;
    const PixelBuffer pixels = test::grey_texture_rgba8(kWidth, kHeight, true);
    for (const bool contiguous : {true, false}) {
        const auto erase = [&](bool threaded) {
            Document document(kWidth, kHeight, PixelFormat::rgba8());
            Layer layer(kLayer, "layer", pixels);
            layer.set_bounds(Rect{0, 0, kWidth, kHeight});
            document.add_layer(std::move(layer));
            EditOptions options = eraser(8, contiguous);
            options.color.a = 200;
            // Being optional, the limit can be created only for the single-threaded run, and it
            // still lasts until the lambda returns. A scope declared inside the if would end
            // before the erase.
            std::optional<ThreadFanoutBudgetScope> one_thread;
            if (!threaded) {
                one_thread.emplace(1);
            }
            const Rect changed = magic_erase(document, kLayer, 150, 130, options, true, nullptr);
            // The pair holds its own copy of the pixels, since the document is destroyed when the
            // lambda returns.
            return std::pair{changed, document.find_layer(kLayer)->pixels()};
        };
        const auto [threaded_rect, threaded] = erase(true);
        const auto [single_rect, single] = erase(false);
        // Without this, two runs that both erased nothing would count as a match.
        EXPECT_FALSE(threaded_rect.empty());
        EXPECT_EQ(threaded_rect, single_rect) << contiguous;
        for (int y = 0; y < kHeight; ++y) {
            ASSERT_TRUE(std::equal(threaded.row(y).begin(), threaded.row(y).end(), single.row(y).begin())) << y;
        }
    }
}

}  // namespace
}  // namespace velmor

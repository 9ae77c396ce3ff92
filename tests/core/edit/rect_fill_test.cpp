/*
 * Checks filling and clearing a rectangle of a layer: which pixels change, what they become, and
 * which area the call reports. The small tests build a layer with document_with and solid, run one
 * edit, and read pixels back in document coordinates through at. The last part runs the same edit
 * twice on identical noisy layers, once in parallel row bands and once on a single thread, and
 * demands equal bytes and equal answers. There, feathered_disc supplies the common selection and
 * each BandCase changes the options after it.
 */
#include "core/edit/rect_fill.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "support/scoped_env.h"

namespace velmor {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

constexpr std::uint64_t kLayer = 3;

// The bounds must have the size of the pixel buffer, because at turns document coordinates into
// buffer coordinates by subtracting only the origin of the bounds. An empty buffer with an empty
// rectangle gives a layer that has yet to grow.
Document document_with(PixelBuffer pixels, Rect bounds) {
    Document document(20, 20, PixelFormat::rgba8());
    Layer layer(kLayer, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    document.add_layer(std::move(layer));
    return document;
}

PixelBuffer solid(int w, int h, PixelFormat format, const Bytes& bytes) {
    PixelBuffer p(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The channel count serves as the byte count, which holds for 8-bit formats of up to
            // four channels only.
            std::memcpy(p.pixel(x, y), bytes.data(), format.channel_count);
        }
    }
    return p;
}

// Does no bounds check, so the point must lie inside the layer.
Bytes at(const Document& document, int x, int y) {
    const Layer& layer = *document.find_layer(kLayer);
    // Channels the layer lacks keep these values: a gray pixel of 9 reads as {9, 0, 0, 255}, and
    // an rgb pixel reads as opaque.
    Bytes out{0, 0, 0, 255};
    std::memcpy(out.data(), layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y),
                std::min<std::size_t>(layer.pixels().format().channel_count, 4));
    return out;
}

// Describes one area twice, as the bounds and as the only rectangle, so a test that wants another
// shape within the bounds has to replace the rectangle list.
EditOptions selecting(Rect selection) {
    EditOptions options;
    options.selection_bounds = selection;
    options.selection_rects = {selection};
    return options;
}

TEST(RectFill, FillsTheSelectionAndGrowsAnEmptyLayer) {
    Document document = document_with(PixelBuffer{}, {});
    EditOptions options = selecting({4, 5, 6, 3});
    options.color = {10, 20, 30, 255};
    // The rectangle asked for is the whole 20 × 20 canvas, but the layer must grow only to the
    // selection.
    EXPECT_EQ(fill_rect(document, kLayer, canvas_rect(document), options), (Rect{4, 5, 6, 3}));
    EXPECT_EQ(document.find_layer(kLayer)->bounds(), (Rect{4, 5, 6, 3}));
    // This is the last pixel of the area: 4 + 6 - 1 = 9 and 5 + 3 - 1 = 7.
    EXPECT_EQ(at(document, 9, 7), (Bytes{10, 20, 30, 255}));
    // Filling again changes nothing and still answers the area.
    EXPECT_EQ(fill_rect(document, kLayer, canvas_rect(document), options), (Rect{4, 5, 6, 3}));
}

TEST(RectFill, LockedTransparencyNeverGrowsTheLayerNorPaintsTransparentPixels) {
    PixelBuffer pixels = solid(4, 4, PixelFormat::rgba8(), {0, 0, 0, 0});
    // Buffer pixel (1, 1) is document pixel (3, 3), since the layer starts at (2, 2). It is the
    // one pixel with any alpha.
    std::memcpy(pixels.pixel(1, 1), Bytes{50, 50, 50, 200}.data(), 4);
    Document document = document_with(std::move(pixels), {2, 2, 4, 4});
    EditOptions options;
    options.color = {255, 0, 0, 255};
    options.lock_transparency = true;
    EXPECT_EQ(fill_rect(document, kLayer, canvas_rect(document), options), (Rect{2, 2, 4, 4}));
    EXPECT_EQ(document.find_layer(kLayer)->bounds(), (Rect{2, 2, 4, 4}));
    // The opaque red replaces the colour completely, yet the alpha stays at 200 because
    // transparency is locked.
    EXPECT_EQ(at(document, 3, 3), (Bytes{255, 0, 0, 200}));
    EXPECT_EQ(at(document, 2, 2), (Bytes{0, 0, 0, 0}));
    // A clearing paint mode never grows the layer either.
    options.lock_transparency = false;
    options.paint_mode = PaintMode{PaintModeKind::clear, BlendMode::normal};
    fill_rect(document, kLayer, canvas_rect(document), options);
    EXPECT_EQ(document.find_layer(kLayer)->bounds(), (Rect{2, 2, 4, 4}));
    EXPECT_EQ(at(document, 3, 3)[3], 0);
}

TEST(RectFill, FeatherFadesOnlyFromTheSelectionEdge) {
    Document document = document_with(solid(20, 20, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 20, 20});
    EditOptions options;
    options.color = {0, 0, 0, 255};
    options.feather = 10;
    fill_rect(document, kLayer, canvas_rect(document), options);
    // The feather fades from a selection edge, not from the edge of the layer or canvas, so even
    // the corner pixel is full.
    EXPECT_EQ(at(document, 0, 0)[3], 255);  // no selection: full strength
    Document selected = document_with(solid(20, 20, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 20, 20});
    options = selecting({0, 0, 20, 20});
    // With the rectangles gone, the predicate decides what is selected, which puts an edge at x =
    // 15 inside bounds that still reach to 20.
    options.selection_rects.clear();
    options.selection_contains = [](int x, int) { return x < 15; };
    options.color = {0, 0, 0, 255};
    options.feather = 10;
    fill_rect(selected, kLayer, canvas_rect(selected), options);
    EXPECT_EQ(at(selected, 16, 5)[3], 0);
    EXPECT_NEAR(at(selected, 10, 5)[3], 128, 20);  // five pixels in: about half
    EXPECT_LT(at(selected, 14, 5)[3], at(selected, 10, 5)[3]);
}

// The tile is two pixels wide, so even columns take its opaque red and odd columns its nearly
// transparent green. The options hold the tile by address, so it has to outlive the fills.
TEST(RectFill, PatternRepeatsFromTheDocumentOriginAndSkipsFaintSamples) {
    PixelBuffer tile = solid(2, 1, PixelFormat::rgba8(), {200, 0, 0, 255});
    std::memcpy(tile.pixel(1, 0), Bytes{0, 200, 0, 1}.data(), 4);
    Document document = document_with(solid(6, 1, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 6, 1});
    EditOptions options;
    options.fill_pattern = &tile;
    options.color.a = 128;  // 1/255 × 128 rounds to 1 for the faint pixel
    fill_rect(document, kLayer, {0, 0, 6, 1}, options);
    EXPECT_EQ(at(document, 2, 0), (Bytes{200, 0, 0, 128}));
    EXPECT_EQ(at(document, 3, 0)[3], 1);
    options.color.a = 100;  // 100 / 255 rounds to 0: skipped
    // A fresh layer is needed because column 3 of the first one already holds alpha 1.
    Document second = document_with(solid(6, 1, PixelFormat::rgba8(), {0, 0, 0, 0}), {0, 0, 6, 1});
    fill_rect(second, kLayer, {0, 0, 6, 1}, options);
    EXPECT_EQ(at(second, 3, 0)[3], 0);
    PixelBuffer gray(2, 2, PixelFormat::gray8());
    options.fill_pattern = &gray;
    // A gray pattern is refused, and the empty rectangle reports that nothing was filled.
    EXPECT_TRUE(fill_rect(second, kLayer, {0, 0, 6, 1}, options).empty());
}

TEST(RectFill, BlendModesCompositeThroughThePaintMode) {
    Document document = document_with(solid(2, 2, PixelFormat::rgba8(), {100, 100, 100, 255}), {0, 0, 2, 2});
    EditOptions options;
    options.color = {200, 200, 200, 255};
    options.paint_mode = PaintMode{PaintModeKind::blend, BlendMode::multiply};
    fill_rect(document, kLayer, {0, 0, 2, 2}, options);
    // Multiply gives 200 × 100 / 255 = 78.4, stored as 78. The layer was opaque and stays so.
    EXPECT_EQ(at(document, 1, 1), (Bytes{78, 78, 78, 255}));
}

// The opacity travels in the alpha of the colour: 128 takes away 128/255 of an alpha of 255 and
// leaves 127. Clearing needs an alpha channel, so an rgb layer gains one for all its pixels unless
// transparency is locked, in which case the background colour is painted and the format stays.
TEST(RectClear, ClearsByLayerKindAndOpacity) {
    struct Case {
        const char* name;
        PixelFormat format;
        Bytes start;
        std::uint8_t opacity;
        bool locked;
        Bytes expected;
        std::uint16_t channels_after;
    };
    const Case cases[] = {
        {"rgb becomes rgba", PixelFormat::rgb8(), {9, 9, 9, 255}, 255, false, {9, 9, 9, 0}, 4},
        {"half opacity", PixelFormat::rgba8(), {9, 9, 9, 255}, 128, false, {9, 9, 9, 127}, 4},
        {"locked paints background", PixelFormat::rgb8(), {9, 9, 9, 255}, 255, true, {255, 255, 255, 255}, 3},
        {"gray left alone", PixelFormat::gray8(), {9, 0, 0, 255}, 255, false, {9, 0, 0, 255}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = document_with(solid(4, 4, c.format, c.start), {0, 0, 4, 4});
        EditOptions options = selecting({1, 1, 2, 2});
        options.color.a = c.opacity;
        options.lock_transparency = c.locked;
        // The prediction has to be taken before the clear, which alters the very pixels it is
        // worked out from.
        const Rect predicted = clear_rect_change_bounds(document, kLayer, canvas_rect(document), options);
        const Rect changed = clear_rect(document, kLayer, canvas_rect(document), options);
        EXPECT_EQ(changed, predicted);
        EXPECT_EQ(at(document, 2, 2), c.expected);
        EXPECT_EQ(at(document, 0, 0)[0], c.start[0]);
        EXPECT_EQ(document.find_layer(kLayer)->pixels().format().channel_count, c.channels_after);
    }
}

TEST(RectClear, ChangeBoundsCoverOnlyPixelsThatChange) {
    PixelBuffer pixels = solid(10, 10, PixelFormat::rgba8(), {0, 0, 0, 0});
    std::memcpy(pixels.pixel(6, 7), Bytes{1, 2, 3, 255}.data(), 4);
    Document document = document_with(std::move(pixels), {0, 0, 10, 10});
    const EditOptions options = selecting({0, 0, 10, 10});
    EXPECT_EQ(clear_rect_change_bounds(document, kLayer, canvas_rect(document), options), (Rect{6, 7, 1, 1}));
    EXPECT_EQ(clear_rect(document, kLayer, canvas_rect(document), options), (Rect{6, 7, 1, 1}));
    // After the first clear no alpha is left to remove, so both the prediction and a second clear
    // are empty.
    EXPECT_TRUE(clear_rect_change_bounds(document, kLayer, canvas_rect(document), options).empty());
    EXPECT_TRUE(clear_rect(document, kLayer, canvas_rect(document), options).empty());
    // No layer has this id, and the call answers with an empty area.
    EXPECT_TRUE(clear_rect(document, 999, canvas_rect(document), options).empty());
}

TEST(RectClear, DeepLayersLowerAlphaByTheSoftSelection) {
    PixelBuffer pixels(4, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    std::vector<float> row(16, 255.0f);
    store_rgba_row(pixels, 0, 0, 4, DeepDomain::display, row);
    Document document = document_with(std::move(pixels), {0, 0, 4, 1});
    EditOptions options;
    // Columns 0 to 3 are selected by 0, 0.5, 1 and 0, so only columns 1 and 2 may change.
    options.selection_coverage = [](int x, int) { return x == 1 ? 0.5f : (x == 2 ? 1.0f : 0.0f); };
    EXPECT_EQ(clear_rect(document, kLayer, canvas_rect(document), options), (Rect{1, 0, 2, 1}));
    load_rgba_row(document.find_layer(kLayer)->pixels(), 0, 0, 4, DeepDomain::display, row);
    EXPECT_FLOAT_EQ(row[3], 255.0f);
    // Index 7 is the alpha of pixel 1, half of 255. The tolerance is there because an integer
    // sample must round the half.
    EXPECT_NEAR(row[7], 127.5f, 0.01f);
    EXPECT_FLOAT_EQ(row[11], 0.0f);
}

// ---- Row bands against the scalar reference.

constexpr int kBandSide = 160;

// A noisy, partly transparent layer over the whole 160 × 160 canvas.
Document noisy_document(BitDepth depth) {
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(kBandSide, kBandSide, format);
    PixelBuffer pixels(kBandSide, kBandSide, format);
    // A fixed seed makes both runs of a comparison start from the same pixels.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kBandSide; ++y) {
        for (int x = 0; x < kBandSide; ++x) {
            std::array<float, 4> value{};
            for (float& v : value) {
                // The unsigned product wraps modulo 2 to the 32nd by definition, and the shift
                // below keeps the top 8 bits, giving 0 to 255.
                seed = seed * 1664525U + 1013904223U;
                v = static_cast<float>(seed >> 24);
            }
            // The first 20 columns are fully transparent. The disc reaches left to x = 10, so the
            // selected area includes pixels that a locked fill must leave alone.
            value[3] = x < 20 ? 0.0f : value[3];
            store_pixel(format, pixels.pixel(x, y), value);
        }
    }
    Layer layer(kLayer, "layer", std::move(pixels));
    layer.set_bounds({0, 0, kBandSide, kBandSide});
    document.add_layer(std::move(layer));
    return document;
}

// A disc with a soft edge, and the canvas's tick counted.
EditOptions feathered_disc(int* ticks) {
    EditOptions options;
    options.color = {200, 40, 90, 200};
    options.secondary_color = {10, 220, 30, 255};
    // The disc has radius 70 around (80, 80), so it fits exactly into 10 to 150 on both axes.
    options.selection_bounds = Rect{10, 10, 140, 140};
    options.selection_coverage = [](int x, int y) {
        // Coverage is full up to 58 from the centre and falls in a straight line to 0 at 70; at 64
        // it is (70 - 64) / 12 = 0.5.
        const double d = std::hypot(x - 80.0, y - 80.0);
        return static_cast<float>(std::clamp((70.0 - d) / 12.0, 0.0, 1.0));
    };
    options.tick = [ticks] { ++*ticks; };
    return options;
}

struct BandCase {
    const char* name;
    bool clear;
    // Runs on the finished disc options, so it can replace the selection as well as the way of
    // painting.
    std::function<void(EditOptions&)> adjust;
};

// The same edit run in bands and on one thread: the bytes, the answer and
// whether the tick ran agree.
void expect_banded_equals_scalar(const BandCase& test, BitDepth depth) {
    SCOPED_TRACE(std::string(test.name) + " depth " + std::to_string(static_cast<int>(depth)));
    std::optional<Rect> answers[2];
    std::vector<std::uint8_t> bytes[2];
    int ticks[2] = {0, 0};
    for (const int scalar : {0, 1}) {
        // Lives for one pass of the loop, so the setting is made before the single-threaded edit
        // and does not belong to the banded pass.
        std::optional<test::ScopedEnv> one_thread;
        if (scalar == 1) {
            one_thread.emplace("VELMOR_RENDER_SINGLE_THREADED", "1");
        }
        // Each pass needs its own document, as the edit changes it.
        Document document = noisy_document(depth);
        EditOptions options = feathered_disc(&ticks[scalar]);
        test.adjust(options);
        answers[scalar] = test.clear ? clear_rect(document, kLayer, canvas_rect(document), options)
                                     : fill_rect(document, kLayer, canvas_rect(document), options);
        // The bytes are copied out because the document ends with this pass.
        bytes[scalar] = std::as_const(*document.find_layer(kLayer)).pixels().const_bytes();
    }
    EXPECT_EQ(answers[0], answers[1]);
    // Equal answers would prove nothing if neither run had changed a pixel.
    EXPECT_FALSE(answers[1]->empty());
    EXPECT_EQ(bytes[0], bytes[1]);
    // The number of ticks may differ between the runs, so only their presence is checked.
    EXPECT_GT(ticks[0], 0);
    EXPECT_GT(ticks[1], 0);
}

// The selection is 140 rows high. On a machine with several threads it must split into at least
// two bands, otherwise both runs would take the same path. The seven cases at three depths give 21
// comparisons.
TEST(RectFillBands, BandedFillsAndClearsEqualTheScalarKernelByteForByte) {
    // Several bands, so that the comparison means something on this machine.
    EXPECT_GT(row_band_count(140, hardware_worker_threads(), 8), hardware_worker_threads() > 1 ? 1 : 0);
    PixelBuffer pattern = solid(5, 3, PixelFormat::rgba8(), {30, 160, 250, 255});
    std::memcpy(pattern.pixel(2, 1), Bytes{250, 10, 10, 120}.data(), 4);
    const BandCase cases[] = {
        {"plain fill", false, [](EditOptions&) {}},
        {"feathered fill", false, [](EditOptions& o) { o.feather = 6.0; }},
        {"multiply fill, locked transparency", false,
         [](EditOptions& o) {
             o.paint_mode = PaintMode{PaintModeKind::blend, BlendMode::multiply};
             o.lock_transparency = true;
         }},
        {"pattern fill", false, [&pattern](EditOptions& o) { o.fill_pattern = &pattern; }},
        {"clear", true, [](EditOptions&) {}},
        {"clear, locked transparency", true, [](EditOptions& o) { o.lock_transparency = true; }},
        {"clear of rectangles", true,
         [](EditOptions& o) {
             // Without the soft coverage the rectangles and the predicate define the selection.
             o.selection_coverage = {};
             o.selection_rects = {Rect{10, 10, 60, 140}, Rect{90, 30, 60, 50}};
             // Must describe the same pixels as the two rectangles: 10 + 60 = 70 and 90 + 60 = 150
             // across, 10 + 140 = 150 and 30 + 50 = 80 down. Columns 70 to 89 lie between them and
             // stay unselected.
             o.selection_contains = [](int x, int y) {
                 return (x >= 10 && x < 70 && y >= 10 && y < 150) || (x >= 90 && x < 150 && y >= 30 && y < 80);
             };
         }},
    };
    for (const BandCase& test : cases) {
        for (const BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
            expect_banded_equals_scalar(test, depth);
        }
    }
}

}  // namespace
}  // namespace velmor

/*
 * Exercises render_schema_smart_filter through solarize, find edges, trace contour and diffuse,
 * plus the entries it refuses. Each render takes a layer with its bounds in document coordinates,
 * the canvas and a settings list, and returns new pixels with their own bounds. The canvas matters
 * because what lies around the layer can change its border pixels, so several tests render the
 * same layer on two canvases. Results are read relative to the returned bounds.
 */
#include "filters/kernels/schema_smart_filters.h"

#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmor {
namespace {

// The lookup result is dereferenced unchecked, so pass only kinds that have a schema.
SchemaSmartFilter defaults(SmartFilterKind kind) { return default_schema_settings(*find_smart_filter_schema(kind)); }

FilterRenderResult render(const FilterRenderResult& input, Rect canvas, SmartFilterKind kind,
                          const SchemaSmartFilter& settings) {
    return render_schema_smart_filter(input, canvas, kind, settings, nullptr);
}

TEST(SchemaSmartFilters, FindEdgesLengthTable) {
    // Entry i is 16384 · √(1 + (i / 256)²), rounded: i = 128 gives 16384 · 1.11803 = 18318, and i
    // = 256 gives 16384 · √2 = 23170. The table has 257 entries so that the ratio 1 has one of its
    // own.
    const std::array<std::int64_t, 257>& table = find_edges_hypot_table();
    EXPECT_EQ(table[0], 16384);
    EXPECT_EQ(table[128], 18318);
    EXPECT_EQ(table[255], 23125);
    EXPECT_EQ(table[256], 23170);
}

TEST(SchemaSmartFilters, SolarizeFoldsTheUpperHalf) {
    PixelBuffer source(3, 1, PixelFormat::rgba8());
    test::set_pixel(source, 0, 0, {127, 128, 255, 77});
    test::set_pixel(source, 1, 0, {0, 200, 129, 0});
    test::set_pixel(source, 2, 0, {255, 255, 255, 255});
    const FilterRenderResult got =
        render({source, {4, 5, 3, 1}}, {0, 0, 10, 10}, SmartFilterKind::solarize, defaults(SmartFilterKind::solarize));
    // Bytes above 127 become 255 minus themselves: 128 gives 127 and 200 gives 55. Alpha is left
    // out of the fold, and the pixel with alpha 0 still has its colour folded.
    EXPECT_EQ(test::pixel_bytes(got.pixels, 0, 0), (std::vector<std::uint8_t>{127, 127, 0, 77}));
    EXPECT_EQ(test::pixel_bytes(got.pixels, 1, 0), (std::vector<std::uint8_t>{0, 55, 126, 0}));
    EXPECT_EQ(test::pixel_bytes(got.pixels, 2, 0), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(got.bounds, (Rect{4, 5, 3, 1}));
}

TEST(SchemaSmartFilters, FindEdges) {
    const SchemaSmartFilter none = defaults(SmartFilterKind::find_edges);
    // A uniform opaque layer covering the canvas: white everywhere.
    const PixelBuffer uniform = test::filled_pixels(6, 5, {90, 40, 10, 255});
    const FilterRenderResult flat = render({uniform, {0, 0, 6, 5}}, {0, 0, 6, 5}, SmartFilterKind::find_edges, none);
    EXPECT_EQ(test::all_bytes(flat.pixels), test::all_bytes(test::filled_pixels(6, 5, {255, 255, 255, 255})));
    // The same layer on a larger canvas: the white beyond it makes its border an edge.
    const FilterRenderResult framed = render({uniform, {2, 2, 6, 5}}, {0, 0, 12, 12}, SmartFilterKind::find_edges, none);
    // These are positions in the result, not on the canvas. The corner touches the white outside,
    // while (3, 2) has only equal pixels around it.
    EXPECT_LT(framed.pixels.pixel(0, 0)[0], 255);
    EXPECT_EQ(framed.pixels.pixel(3, 2)[0], 255);
    // A transparent pixel becomes transparent white.
    PixelBuffer holed = uniform;
    // The hidden colour 1, 2, 3 must not survive under alpha 0.
    test::set_pixel(holed, 2, 2, {1, 2, 3, 0});
    EXPECT_EQ(test::pixel_bytes(render({holed, {0, 0, 6, 5}}, {0, 0, 6, 5}, SmartFilterKind::find_edges, none).pixels, 2, 2),
              (std::vector<std::uint8_t>{255, 255, 255, 0}));
}

TEST(SchemaSmartFilters, TraceContour) {
    PixelBuffer source = test::filled_pixels(3, 3, {100, 255, 10, 255});
    // Red (100 to 200) and blue (10 to 250) cross level 150 between the centre and its neighbours,
    // while green is 255 everywhere. Channels are traced separately, so green never gets a contour
    // below.
    test::set_pixel(source, 1, 1, {200, 255, 250, 255});
    const FilterRenderResult input{source, {0, 0, 3, 3}};
    // At level 0 no byte can lie below the level, so the lower edge marks nothing and each channel
    // stays white.
    const FilterRenderResult never =
        render(input, {0, 0, 3, 3}, SmartFilterKind::trace_contour, SchemaSmartFilter{{0, 0}, {}});
    EXPECT_EQ(test::all_bytes(never.pixels), test::all_bytes(test::filled_pixels(3, 3, {255, 255, 255, 255})));
    // Level 150, lower edge: the centre's red (200) and blue (250) sit above neighbours below the level.
    const FilterRenderResult lower =
        render(input, {0, 0, 3, 3}, SmartFilterKind::trace_contour, SchemaSmartFilter{{150, 0}, {}});
    EXPECT_EQ(test::pixel_bytes(lower.pixels, 1, 1), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(test::pixel_bytes(lower.pixels, 0, 0), (std::vector<std::uint8_t>{255, 255, 255, 255}));
    // Upper edge: neighbours at or below the level next to the brighter centre are marked.
    const FilterRenderResult upper =
        render(input, {0, 0, 3, 3}, SmartFilterKind::trace_contour, SchemaSmartFilter{{150, 1}, {}});
    EXPECT_EQ(test::pixel_bytes(upper.pixels, 1, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    // The corner is also below the level but meets the centre only diagonally, so just the pixels
    // sharing a side with it are marked.
    EXPECT_EQ(test::pixel_bytes(upper.pixels, 0, 0), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(SchemaSmartFilters, DiffuseDependsOnlyOnTheDocumentPosition) {
    const PixelBuffer source = test::noise_pixels(20, 16, 5, true);
    const SchemaSmartFilter normal = defaults(SmartFilterKind::diffuse);
    const FilterRenderResult at_origin = render({source, {0, 0, 20, 16}}, {0, 0, 20, 16}, SmartFilterKind::diffuse, normal);
    EXPECT_NE(test::all_bytes(at_origin.pixels), test::all_bytes(source));
    // The same layer on a larger canvas: inner pixels pick the same neighbours.
    const FilterRenderResult framed = render({source, {0, 0, 20, 16}}, {-5, -5, 30, 30}, SmartFilterKind::diffuse, normal);
    // The outermost ring is skipped: its neighbours may lie beyond the layer, where the two
    // canvases differ.
    for (int y = 1; y < 15; ++y) {
        for (int x = 1; x < 19; ++x) {
            // Both results hold the same document pixel at different indices, hence the shift by
            // the returned bounds.
            EXPECT_EQ(test::pixel_bytes(framed.pixels, x - framed.bounds.x, y - framed.bounds.y),
                      test::pixel_bytes(at_origin.pixels, x, y));
        }
    }
    // Darken and lighten only move each byte one way.
    const FilterRenderResult darker = render({source, {0, 0, 20, 16}}, {0, 0, 20, 16}, SmartFilterKind::diffuse, SchemaSmartFilter{{1}, {}});
    // The walk covers all bytes, so alpha may not rise either.
    for (std::size_t i = 0; i < source.data().size(); ++i) {
        EXPECT_LE(darker.pixels.data()[i], source.data()[i]);
    }
    const PixelBuffer clear = test::filled_pixels(4, 4, {9, 9, 9, 0});
    const FilterRenderResult gone = render({clear, {3, 3, 4, 4}}, {1, 2, 10, 10}, SmartFilterKind::diffuse, normal);
    // A layer with nothing visible collapses to an empty result placed at the canvas origin (1,
    // 2), not at the layer's (3, 3).
    EXPECT_TRUE(gone.pixels.empty());
    EXPECT_EQ(gone.bounds, (Rect{1, 2, 0, 0}));
}

TEST(SchemaSmartFilters, RefusesKindsAndSettingsOutsideTheSchemas) {
    const PixelBuffer source = test::filled_pixels(3, 3, {1, 2, 3, 255});
    const FilterRenderResult input{source, {0, 0, 3, 3}};
    SchemaSmartFilter short_wave = defaults(SmartFilterKind::wave);
    short_wave.values.pop_back();
    // The first three entries fail by their kind. The others pair a kind with settings that do not
    // fit it: wave with its last value missing, a contour level of 256, one more than a byte can
    // hold, and diffuse without its mode.
    const std::vector<std::pair<SmartFilterKind, SchemaSmartFilter>> cases{
        {SmartFilterKind::offset, {}}, {SmartFilterKind::adjustment, {}}, {static_cast<SmartFilterKind>(36), {}},
        {SmartFilterKind::wave, short_wave}, {SmartFilterKind::trace_contour, SchemaSmartFilter{{256, 0}, {}}},
        {SmartFilterKind::diffuse, SchemaSmartFilter{{}, {}}}};
    for (const auto& [kind, settings] : cases) {
        try {
            (void)render(input, {0, 0, 3, 3}, kind, settings);
            // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
            // because the message is checked as well.
            ADD_FAILURE() << static_cast<int>(kind);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unsupported Smart Filter entry");
        }
    }
    // The bounds claim 4 columns while the buffer has 3.
    EXPECT_THROW((void)render({source, {0, 0, 4, 3}}, {0, 0, 3, 3}, SmartFilterKind::solarize, {}), std::invalid_argument);
}

}  // namespace
}  // namespace velmor

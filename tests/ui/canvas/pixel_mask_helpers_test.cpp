// Pixel and mask helpers: layer pixels at an origin, selection masks and the
// hard selection cut, coverage depth, solid fills and document-sized
// smart-filter masks.

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_stack.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"

namespace velmor::ui {
namespace {

// Builds small pixel buffers, selections and smart-filter masks by hand, passes them through the
// helpers and compares the samples that come back. The tests that need a selection share a fixture
// whose canvas is attached to a 40 by 30 document; the rest call the helpers without a canvas.
// Where pixels should be passed on unchanged, the test compares storage addresses, since equal
// values would not tell a copy from the same buffer.
constexpr PixelFormat kGrayAlpha8{ColorMode::gray, BitDepth::u8, 2};
constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
constexpr PixelFormat kRgba32{ColorMode::rgb, BitDepth::f32, 4};
constexpr PixelFormat kGray16{ColorMode::gray, BitDepth::u16, 1};

// Reads one channel of row y from left to right. The index steps through bytes, so it picks whole
// samples just for 8-bit formats, and the channel has to be below the channel count.
std::vector<int> row_values(const PixelBuffer& buffer, int y, int channel) {
    std::vector<int> values;
    for (int x = 0; x < buffer.width(); ++x) {
        values.push_back(buffer.pixel(x, y)[channel]);
    }
    return values;
}

struct CanvasHelpers : testing::Test {
    CanvasHelpers() : document(40, 30, PixelFormat::rgba8()) { canvas.set_document(&document); }
    ~CanvasHelpers() override { canvas.set_document(nullptr); }

    // A feathered selection over row 0 from x = 10: coverage 0, 127, 128, 255.
    void select_feathered_row() {
        QImage mask(4, 1, QImage::Format_Grayscale8);
        const std::array<int, 4> values{0, 127, 128, 255};
        for (int x = 0; x < 4; ++x) {
            mask.setPixel(x, 0, qRgb(values[x], values[x], values[x]));
        }
        canvas.set_selection_from_mask(QRegion(11, 0, 3, 1), QRect(10, 0, 4, 1), mask);
        // Without partial alpha the callers would be testing a hard selection. ASSERT macros
        // return from the function they stand in, so this helper has to return void.
        ASSERT_TRUE(canvas.selection_has_partial_alpha());
    }

    // Declared before the canvas, so it is constructed first and destroyed last, and the address
    // given to the canvas stays valid for the canvas's whole life.
    Document document;
    CanvasWidget canvas;
};

TEST(LayerPixels, TheOriginComesFromTheRectangleAndTheSizeFromThePixels) {
    for (const bool preserving : {true, false}) {
        Layer layer(1, "Layer 1", PixelBuffer(2, 2, PixelFormat::rgba8()));
        PixelBuffer pixels(10, 20, PixelFormat::rgba8());
        pixels.clear(9);
        const std::uint8_t* storage = pixels.const_bytes().data();
        if (preserving) {
            set_layer_pixels_preserving_origin(layer, pixels, Rect{5, 7, 100, 100});
        } else {
            set_layer_pixels_with_bounds(layer, pixels, Rect{5, 7, 100, 100});
        }
        EXPECT_EQ(layer.bounds(), (Rect{5, 7, 10, 20}));
        EXPECT_EQ(layer.pixels().const_bytes().data(), storage);  // handed over, not copied
    }
}

TEST_F(CanvasHelpers, AHardSelectionGivesAMaskOfItsRegionInsideTheRectangle) {
    // With nothing selected yet the mask is all 0, not all 255.
    EXPECT_EQ(row_values(selection_mask_pixels(canvas, QRect(8, 0, 4, 1)), 0, 0), (std::vector<int>{0, 0, 0, 0}));
    canvas.select_region(QRegion(QRect(10, 2, 3, 2)) + QRegion(QRect(20, 2, 1, 1)));
    // Corner points are inclusive in QRect, so this is x 9 to 20 and y 2 to 3, 12 by 2 pixels.
    // Mask column i is document x 9 + i: the block at 10 to 12 fills columns 1 to 3, and the pixel
    // at 20 fills column 11 of the first row.
    const PixelBuffer mask = selection_mask_pixels(canvas, QRect(QPoint(9, 2), QPoint(20, 3)));
    ASSERT_EQ(mask.format(), PixelFormat::gray8());
    ASSERT_EQ(mask.width(), 12);
    ASSERT_EQ(mask.height(), 2);
    EXPECT_EQ(row_values(mask, 0, 0), (std::vector<int>{0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(row_values(mask, 1, 0), (std::vector<int>{0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(selection_mask_pixels(canvas, QRect(9, 2, 0, 5)).empty());
}

TEST_F(CanvasHelpers, APartialSelectionGivesItsCoverage) {
    select_feathered_row();
    // The rectangle spans x 9 to 14, so the feathered pixels at 10 to 13 land in columns 1 to 4.
    // Columns 0 and 5 and the whole second row lie outside the selection and read 0.
    const PixelBuffer mask = selection_mask_pixels(canvas, QRect(9, 0, 6, 2));
    EXPECT_EQ(row_values(mask, 0, 0), (std::vector<int>{0, 0, 127, 128, 255, 0}));
    EXPECT_EQ(row_values(mask, 1, 0), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// Each 8-bit source comes back as RGBA8: gray is repeated into the three colours and a missing
// alpha counts as 255. The cut does not scale, so coverage 128 leaves an alpha of 200 at 200,
// while 127 turns it to 0. Colours stay in place even under alpha 0.
TEST_F(CanvasHelpers, LimitingCutsAlphaAtOneHalfForEveryChannelCount) {
    select_feathered_row();
    struct Case {
        PixelFormat format;
        std::vector<std::uint8_t> pixel;   // one source pixel
        std::array<int, 4> kept;  // the RGBA it keeps where the mask is 128 or more
    };
    const Case cases[] = {
        {PixelFormat::gray8(), {90}, {90, 90, 90, 255}},
        {kGrayAlpha8, {90, 40}, {90, 90, 90, 40}},
        {PixelFormat::rgb8(), {10, 20, 30}, {10, 20, 30, 255}},
        {PixelFormat::rgba8(), {10, 20, 30, 200}, {10, 20, 30, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.channel_count);
        PixelBuffer pixels(4, 1, c.format);
        for (int x = 0; x < 4; ++x) {
            std::copy(c.pixel.begin(), c.pixel.end(), pixels.pixel(x, 0));
        }
        // The 99 by 99 size is ignored; the origin puts buffer column x on document x 10 + x,
        // which lines the four pixels up with the four coverages.
        const PixelBuffer limited = pixels_limited_to_selection(canvas, pixels, Rect{10, 0, 99, 99});
        ASSERT_EQ(limited.format(), PixelFormat::rgba8());
        ASSERT_EQ(limited.width(), 4);
        const std::array<int, 4> alpha{0, 0, c.kept[3], c.kept[3]};  // coverage 0, 127, 128, 255
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* out = limited.pixel(x, 0);
            EXPECT_EQ((std::array<int, 4>{out[0], out[1], out[2], out[3]}),
                      (std::array<int, 4>{c.kept[0], c.kept[1], c.kept[2], alpha[x]}))
                << x;
        }
    }
}

TEST_F(CanvasHelpers, LimitingPlacesThePixelsAtTheRectangleOrigin) {
    canvas.select_region(QRegion(3, 5, 2, 1));
    PixelBuffer pixels(4, 2, PixelFormat::rgba8());
    pixels.clear(255);
    // The buffer covers x 2 to 5 and y 4 to 5, so the selected pixels at x 3 and 4, y 5, are
    // columns 1 and 2 of its second row. The rectangle's zero size does not empty the result.
    const PixelBuffer limited = pixels_limited_to_selection(canvas, pixels, Rect{2, 4, 0, 0});
    EXPECT_EQ(row_values(limited, 0, 3), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(row_values(limited, 1, 3), (std::vector<int>{0, 255, 255, 0}));
}

TEST_F(CanvasHelpers, DeepAndEmptyPixelsComeBackUncut) {
    canvas.select_region(QRegion(0, 0, 1, 1));
    PixelBuffer deep(3, 3, kRgba16);
    deep.clear(200);
    const PixelBuffer same = pixels_limited_to_selection(canvas, deep, Rect{0, 0, 3, 3});
    EXPECT_EQ(same.format(), kRgba16);
    EXPECT_EQ(same.const_bytes().data(), deep.const_bytes().data());
    EXPECT_TRUE(pixels_limited_to_selection(canvas, PixelBuffer(), Rect{0, 0, 3, 3}).empty());
}

TEST(CoverageDepth, CoverageIsConvertedOnlyWhenTheDepthDiffers) {
    PixelBuffer coverage(2, 1, PixelFormat::gray8());
    coverage.pixel(0, 0)[0] = 255;
    coverage.pixel(1, 0)[0] = 0;
    const Document eight(4, 4, PixelFormat::rgba8());
    EXPECT_EQ(coverage_at_document_depth(eight, coverage).const_bytes().data(), coverage.const_bytes().data());
    const Document sixteen(4, 4, kRgba16);
    const PixelBuffer deep = coverage_at_document_depth(sixteen, coverage);
    ASSERT_EQ(deep.format(), kGray16);
    EXPECT_FLOAT_EQ(coverage_at(deep, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(coverage_at(deep, 1, 0), 0.0f);
    EXPECT_TRUE(coverage_at_document_depth(sixteen, PixelBuffer()).empty());
}

TEST(SolidPixels, EveryFormatIsFilledWithTheColour) {
    const QColor color(200, 100, 50, 128);
    struct Case {
        PixelFormat format;
        std::array<float, 4> expected;  // loaded as display RGBA on 0..255
    };
    // qGray weighs the colours 11, 16 and 5 over 32 in integers: (2200 + 1600 + 250) / 32 gives
    // 126. A one-channel format loads as that gray in all four places, alpha included, while RGB
    // without alpha loads with 255.
    const float gray = static_cast<float>(qGray(color.rgb()));
    const Case cases[] = {
        {PixelFormat::rgba8(), {200, 100, 50, 128}}, {PixelFormat::rgb8(), {200, 100, 50, 255}},
        {kRgba16, {200, 100, 50, 128}},              {kRgba32, {200, 100, 50, 128}},
        {PixelFormat::gray8(), {gray, gray, gray, gray}}, {kGrayAlpha8, {gray, gray, gray, 128}},
        {kGray16, {gray, gray, gray, gray}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format.depth) * 10 + c.format.channel_count);
        const PixelBuffer pixels = make_solid_pixels(7, 3, color, c.format);
        ASSERT_EQ(pixels.format(), c.format);
        ASSERT_EQ(pixels.width(), 7);
        ASSERT_EQ(pixels.height(), 3);
        std::vector<float> row(7 * 4);
        for (int y = 0; y < 3; ++y) {
            load_rgba_row(pixels, y, 0, 7, DeepDomain::display, row);
            for (int x = 0; x < 7; ++x) {
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(row[static_cast<std::size_t>(x * 4 + k)], c.expected[static_cast<std::size_t>(k)], 0.01)
                        << x << "," << y << " channel " << k;
                }
            }
        }
    }
    // A zero side gives an empty buffer, but a negative one is an error and throws.
    EXPECT_TRUE(make_solid_pixels(0, 5, color, PixelFormat::rgba8()).empty());
    EXPECT_TRUE(make_solid_pixels(3, 0, color, kRgba16).empty());
    EXPECT_ANY_THROW((void)make_solid_pixels(-1, 5, color, PixelFormat::rgba8()));
}

TEST(SmartFilterMaskEditing, TheLimitIsSixtyFourMebipixelsInclusive) {
    struct Case {
        int width;
        int height;
        bool supported;
    };
    // 64 mebipixels is 67108864, or 8192 × 8192, and the limit is on the area, not on a side.
    // 65536 × 65536 is 2^32, which is 0 in 32 bits, so the product needs a wider type. −4 × −4
    // gives 16, within the limit, so signs need their own check.
    const Case cases[] = {
        {8192, 8192, true}, {8193, 8192, false}, {0, 10, false},         {10, 0, false},
        {-4, -4, false},    {1, 67108864, true}, {1, 67108865, false},   {65536, 65536, false},
        {1, 1, true},       {2147483647, 2147483647, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(smart_filter_mask_document_editing_supported(c.width, c.height), c.supported)
            << c.width << " x " << c.height;
    }
}

// A mask that materializes as it stands, with 8-bit gray pixels that match the bounds in size. The
// tests below start from it and change the property they are about.
SmartFilterMask mask_at(Rect bounds, std::uint8_t value) {
    SmartFilterMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    mask.pixels.clear(value);
    mask.extend_with_white = false;
    mask.outside_value = 0;
    return mask;
}

TEST(SmartFilterMaskMaterializing, TheMaskIsPlacedOverItsDefaultAndCutAtTheEdges) {
    struct Case {
        Rect bounds;
        bool reveal_all;
        std::uint8_t outside;
        std::vector<int> row;  // row 1 of a 6 × 3 document
    };
    // {4, 0, 4, 2} covers x 4 to 7, of which 4 and 5 fall inside the 6 columns; {-2, 1, 3, 5}
    // covers x -2 to 0, so one column is left. With reveal-all the surroundings are 255 even
    // though the outside value is 0.
    const Case cases[] = {
        {Rect{4, 0, 4, 2}, false, 0, {0, 0, 0, 0, 90, 90}},          // past the right edge
        {Rect{4, 0, 4, 2}, true, 0, {255, 255, 255, 255, 90, 90}},   // reveal-all
        {Rect{-2, 1, 3, 5}, false, 30, {90, 30, 30, 30, 30, 30}},    // past the left and bottom edges
        {Rect{10, 10, 2, 2}, false, 30, {30, 30, 30, 30, 30, 30}},   // wholly outside
        {Rect{2147483640, 0, 4, 2}, false, 0, {0, 0, 0, 0, 0, 0}},   // near the end of int
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds.x);
        SmartFilterMask mask = mask_at(c.bounds, 90);
        mask.extend_with_white = c.reveal_all;
        mask.outside_value = c.outside;
        // Having no overlap is not a failure: the mask wholly outside still yields a full buffer
        // of its outside value.
        const std::optional<PixelBuffer> document_mask = materialize_smart_filter_mask(mask, 6, 3);
        ASSERT_TRUE(document_mask.has_value());
        ASSERT_EQ(document_mask->format(), PixelFormat::gray8());
        ASSERT_EQ(document_mask->width(), 6);
        ASSERT_EQ(document_mask->height(), 3);
        EXPECT_EQ(row_values(*document_mask, 1, 0), c.row);
    }
}

TEST(SmartFilterMaskMaterializing, UnusableMasksAndSizesGiveNothing) {
    EXPECT_FALSE(materialize_smart_filter_mask(mask_at(Rect{0, 0, 2, 2}, 9), 8193, 8192));
    EXPECT_FALSE(materialize_smart_filter_mask(mask_at(Rect{0, 0, 2, 2}, 9), 0, 4));
    // The same mask works at 4 by 4, so the two refusals above come from the document size.
    EXPECT_TRUE(materialize_smart_filter_mask(mask_at(Rect{0, 0, 2, 2}, 9), 4, 4));
    SmartFilterMask empty = mask_at(Rect{0, 0, 2, 2}, 9);
    empty.pixels = PixelBuffer();
    EXPECT_FALSE(materialize_smart_filter_mask(empty, 4, 4));
    SmartFilterMask wrong_size = mask_at(Rect{0, 0, 2, 2}, 9);
    // Bounds and pixels have to agree in size; 3 columns are claimed here and 2 exist.
    wrong_size.bounds.width = 3;
    EXPECT_FALSE(materialize_smart_filter_mask(wrong_size, 4, 4));
    SmartFilterMask deep = mask_at(Rect{0, 0, 2, 2}, 9);
    // The size fits the bounds, so it is the 16-bit depth that is refused.
    deep.pixels = PixelBuffer(2, 2, kGray16);
    EXPECT_FALSE(materialize_smart_filter_mask(deep, 4, 4));
}

}  // namespace
}  // namespace velmor::ui

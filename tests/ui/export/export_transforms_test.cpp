// Trim, resize, pixel scale and fill of an export, on pixel buffers and on
// the stand-in document the flat writer writes.

#include "ui/export/export_transforms.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/model/layer_locks.h"

namespace velmor::ui {
namespace {

// Builds a transparent canvas with one solid rectangle on it. The whole buffer is zeroed first, so
// pixels outside the rectangle have alpha 0, which is what the trim cases rely on. The rectangle
// is not clipped and must lie inside the canvas. A rectangle of zero size leaves the image fully
// transparent.
PixelBuffer rgba(int width, int height, Rect visible, std::array<std::uint8_t, 4> colour = {200, 10, 30, 255}) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::memset(buffer.data().data(), 0, buffer.data().size());
    for (int y = visible.y; y < visible.y + visible.height; ++y) {
        for (int x = visible.x; x < visible.x + visible.width; ++x) {
            std::memcpy(buffer.row(y).data() + x * 4, colour.data(), 4);
        }
    }
    return buffer;
}

TEST(ExportTransforms, ResolvingTrimAndTargetSize) {
    // A target side of 0 means that side was not asked for. A resized_width of 0 means no resize
    // is expected, and resized_height is then not compared.
    struct Case {
        int width, height;
        Rect visible;
        bool trim;
        int target_width, target_height;
        bool has_trim;
        int resized_width, resized_height;
    };
    // In the second row 50 of 100 gives a factor of 0.5, taken from the canvas and not from the
    // cut, so the 40 × 40 trim becomes 20 × 20. In the third row 10 × 1/1000 would round to
    // nothing and is raised to 1. In the last row 40 of 80 halves the width to 50.
    const Case cases[] = {
        {100, 50, {0, 0, 100, 50}, true, 0, 0, false, 0, 0},        // nothing to cut: no trim recorded
        {100, 80, {10, 10, 40, 40}, true, 50, 0, true, 20, 20},     // factor of the full size on the trim
        {1000, 10, {0, 0, 1000, 10}, false, 1, 0, false, 1, 1},     // never below one pixel
        {100, 80, {0, 0, 100, 80}, false, 30, 40, false, 30, 40},   // each side its own value
        {100, 80, {0, 0, 100, 80}, false, 0, 40, false, 50, 40},    // the height alone keeps the proportion
    };
    for (const Case& c : cases) {
        ImageSaveOptions options;
        options.export_trim = c.trim;
        options.export_width = c.target_width;
        options.export_height = c.target_height;
        const ExportTransform transform = resolve_export_transform(options, rgba(c.width, c.height, c.visible), nullptr);
        EXPECT_EQ(transform.has_trim, c.has_trim) << c.width << "x" << c.height;
        EXPECT_EQ(transform.has_resize, c.resized_width > 0);
        if (c.resized_width > 0) {
            EXPECT_EQ(transform.resize_width, c.resized_width);
            EXPECT_EQ(transform.resize_height, c.resized_height);
        }
    }
}

TEST(ExportTransforms, AFullyTransparentTrimKeepsTheCanvasWithANotice) {
    ImageSaveOptions options;
    options.export_trim = true;
    std::vector<std::string> warnings;
    // An empty rectangle leaves no visible pixel to trim to. Comparing the whole list also proves
    // that the notice is given exactly once.
    const ExportTransform transform = resolve_export_transform(options, rgba(8, 8, {0, 0, 0, 0}), &warnings);
    EXPECT_FALSE(transform.has_trim);
    EXPECT_EQ(warnings, std::vector<std::string>{trim_kept_full_canvas_notice()});
}

TEST(ExportTransforms, ScaleRepeatsEveryPixelInABlock) {
    PixelBuffer source = rgba(2, 2, {0, 0, 0, 0});
    source.row(0)[0] = 11;
    // Byte 4 + 2 is the blue channel of the second pixel in the second row. The two marks sit in
    // opposite corners and in different channels, so swapped axes or channels would show.
    source.row(1)[4 + 2] = 99;
    ExportTransform transform;
    transform.scale = 3;
    const PixelBuffer scaled = transform_export_buffer(source, transform);
    ASSERT_EQ(scaled.width(), 6);
    ASSERT_EQ(scaled.height(), 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t* p = scaled.row(y).data() + x * 4;
            // Output pixel (x, y) must come from source pixel (x / 3, y / 3): columns and rows 0
            // to 2 repeat the first mark, 3 to 5 the second.
            EXPECT_EQ(p[0], (x < 3 && y < 3) ? 11 : 0) << x << "," << y;
            EXPECT_EQ(p[2], (x >= 3 && y >= 3) ? 99 : 0) << x << "," << y;
        }
    }
    ImageSaveOptions options;
    // A scale of 0 would give an empty image, so resolving raises it to 1.
    options.export_scale = 0;
    EXPECT_EQ(resolve_export_transform(options, source, nullptr).scale, 1);
}

TEST(ExportTransforms, ExportsAboveTwoHundredMillionPixelsAreRefused) {
    ImageSaveOptions options;
    options.export_scale = 16;
    const PixelBuffer wide = rgba(30000, 1, {0, 0, 1, 1});
    EXPECT_NO_THROW((void)resolve_export_transform(options, wide, nullptr));  // 480000 × 16
    const PixelBuffer large = rgba(2000, 1000, {0, 0, 1, 1});
    // 2000 × 1000 at scale 16 is 32000 × 16000, or 512 million pixels.
    EXPECT_THROW((void)resolve_export_transform(options, large, nullptr), std::runtime_error);
    options.export_scale = 1;
    // The limit covers the resize as well as the scale. Width 480000 is a factor of 240, so the
    // height becomes 240000 and the product 115.2 billion. That does not fit in 32 bits, so the
    // count needs a wider type to be compared correctly.
    options.export_width = 30000 * 16;
    EXPECT_THROW((void)resolve_export_transform(options, large, nullptr), std::runtime_error);
}

TEST(ExportTransforms, FillOverTheBackground) {
    // Red at alpha 128 over white keeps red at 255, while green and blue get the white share, 255
    // × 127 / 255 = 127. The result is opaque. The second pixel is opaque already and must come
    // through unchanged.
    PixelBuffer pixel = rgba(2, 1, {0, 0, 1, 1}, {255, 0, 0, 128});
    std::memcpy(pixel.row(0).data() + 4, std::array<std::uint8_t, 4>{1, 2, 3, 255}.data(), 4);
    composite_over_background(pixel, QColor(Qt::white));
    const std::uint8_t* p = pixel.row(0).data();
    EXPECT_EQ((std::array<int, 8>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}),
              (std::array<int, 8>{255, 127, 127, 255, 1, 2, 3, 255}));
}

TEST(ExportTransforms, StandInDocuments) {
    Document document(10, 6, PixelFormat::rgba8());
    // The ink covers 4 × 3 pixels, so trimming and then doubling gives the 8 × 6 checked below.
    // The resolution is carried over as it is and not multiplied by the scale.
    document.add_pixel_layer("Ink", rgba(10, 6, {2, 1, 4, 3}));
    document.print_settings().horizontal_resolution = 144;
    ImageSaveOptions options;
    options.export_trim = true;
    options.export_scale = 2;
    const Document trimmed = export_stand_in_document(document, options, nullptr);
    EXPECT_EQ(trimmed.width(), 8);
    EXPECT_EQ(trimmed.height(), 6);
    ASSERT_EQ(trimmed.layers().size(), 1u);
    EXPECT_EQ(trimmed.layers().front().name(), "Background");
    EXPECT_EQ(trimmed.print_settings().horizontal_resolution, 144);

    // Clearing drops the trim and the scale but keeps the fill colour.
    const ImageSaveOptions cleared = without_export_transforms(options);
    EXPECT_FALSE(export_transforms_active(cleared));
    EXPECT_EQ(cleared.export_background_color, options.export_background_color);
}

}  // namespace
}  // namespace velmor::ui

/*
 * Checks that a zoomed-out canvas draws from halved copies of its render cache and that these
 * copies keep in step with the cache. A typical test binds a small patterned document, sets the
 * zoom field directly and asks for the image to draw, the call that builds missing levels. It then
 * compares sizes, build counts and pixels, using a rebuild from the cache as the reference. Order
 * matters: the cache must exist before levels are asked for, and levels must exist before a patch
 * can be carried into them. The free downscaling functions and the patching setting are tested
 * without a widget.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_display_mips_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/display_mip.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

// Writes go straight to the fields, so none of the widget's setters runs and no cache is dropped
// on the way. The move base test relies on this: the widget itself has to notice that the image
// has changed.
struct CanvasWidgetTestAccess {
    // The logical zoom as a paint sees it, without the view's limits.
    static void set_zoom(CanvasWidget& canvas, double zoom) { canvas.zoom_ = zoom; }
    static const QImage& cache(const CanvasWidget& canvas) { return canvas.display_image_; }
    static const std::vector<QImage>& levels(const CanvasWidget& canvas) { return canvas.display_mip_levels_; }
    // The level is the number of halvings already in the image: 0 for a full-size base, 2 for a 16
    // × 12 base of a 64 × 48 document.
    static void set_move_base(CanvasWidget& canvas, QImage image, int level) {
        canvas.move_base_cache_ = std::move(image);
        canvas.move_base_level_ = level;
    }
    static const QImage& move_base(const CanvasWidget& canvas) { return canvas.move_base_cache_; }
};

namespace {

using Access = CanvasWidgetTestAccess;

// A pattern with distinct neighbours so a level built from the wrong pixels shows.
PixelBuffer pattern(int width, int height) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, i += 4) {
            // The casts keep the low eight bits, and alpha alternates between 128 and 255 like a
            // chessboard. Pixel (0, 0) becomes 0, 0, 0, 128 and its right neighbour 37, 5, 29,
            // 255, so a shift by one pixel changes the result.
            pixels.data()[i] = static_cast<std::uint8_t>(x * 37 + y * 11);
            pixels.data()[i + 1] = static_cast<std::uint8_t>(x * 5 + y * 53);
            pixels.data()[i + 2] = static_cast<std::uint8_t>((x ^ y) * 29);
            pixels.data()[i + 3] = static_cast<std::uint8_t>(128 + ((x + y) % 2) * 127);
        }
    }
    return pixels;
}

QImage solid_image(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_RGBA8888);
    // The fill takes a QColor because the overload for a plain integer writes it as a raw pixel
    // value, and the byte order of RGBA8888 differs from that of QRgb.
    image.fill(QColor::fromRgba(color));
    return image;
}

// A document bound to a canvas with its render cache already built. The canvas keeps a pointer to
// the document, so the document is declared first and is destroyed last.
struct Bound {
    Document document;
    CanvasWidget canvas;

    Bound(int width, int height) : document(width, height, PixelFormat::rgba8()) {
        document.add_layer(Layer(3, "Paint", pattern(width, height)));
        document.set_active_layer(3);
        canvas.set_document(&document);
        canvas.ensure_render_cache();
    }
};

std::vector<QSize> level_sizes(const CanvasWidget& canvas) {
    std::vector<QSize> sizes;
    for (const QImage& level : Access::levels(canvas)) {
        sizes.push_back(level.size());
    }
    return sizes;
}

// Levels are built only as far as the zoom needs, never past 1 × 1 and
// never at 100 percent or more; the image drawn is the deepest level built.
TEST(CanvasDisplayMips, LevelsFollowTheZoom) {
    struct Case {
        const char* name;
        QSize size;
        double zoom;
        std::vector<QSize> levels;
    };
    // Sizes round up when halved, so 5 x 3 gives 3 x 2 and then 2 x 1. At three quarters a 64
    // pixel wide document covers 48 pixels and a 32 pixel level would have to be enlarged, so none
    // is built. At 0.49 it covers about 31 and the 32 pixel level still suffices.
    const Case cases[] = {
        {"5 x 3 at a quarter", {5, 3}, 0.25, {{3, 2}, {2, 1}}},
        {"1 x 1 at an eighth", {1, 1}, 0.125, {}},
        {"2 x 1 at an eighth stops at 1 x 1", {2, 1}, 0.125, {{1, 1}}},
        {"100 percent", {64, 48}, 1.0, {}},
        {"three quarters", {64, 48}, 0.75, {}},
        {"half", {64, 48}, 0.5, {{32, 24}}},
        {"just under a half", {64, 48}, 0.49, {{32, 24}}},
    };
    for (const Case& c : cases) {
        Bound bound(c.size.width(), c.size.height());
        Access::set_zoom(bound.canvas, c.zoom);
        const QImage& drawn = bound.canvas.display_image_for_zoom();
        EXPECT_EQ(level_sizes(bound.canvas), c.levels) << c.name;
        EXPECT_EQ(drawn.size(), c.levels.empty() ? c.size : c.levels.back()) << c.name;
        EXPECT_TRUE(bound.canvas.display_mips_match_rebuild_for_testing()) << c.name;
        // A build is counted whenever the zoom asks for a level, even one a 1 × 1 cache cannot give.
        EXPECT_EQ(bound.canvas.render_cache_diagnostics().display_mip_builds, c.zoom < 0.5 + 1e-9 ? 1 : 0) << c.name;
    }
}

// Zooming back in keeps the deeper levels and draws the shallower one; a
// replaced cache starts over.
TEST(CanvasDisplayMips, ZoomingInKeepsLevelsAndInvalidationDropsThem) {
    Bound bound(64, 48);
    Access::set_zoom(bound.canvas, 0.25);
    (void)bound.canvas.display_image_for_zoom();
    Access::set_zoom(bound.canvas, 0.5);
    EXPECT_EQ(bound.canvas.display_image_for_zoom().size(), QSize(32, 24));
    EXPECT_EQ(bound.canvas.display_mip_levels_for_testing(), 2);
    EXPECT_EQ(bound.canvas.render_cache_diagnostics().display_mip_builds, 1);

    // The rebuilt cache starts with no levels. The next request at one half builds just the level
    // it needs, and the build count goes on from 1 to 2 instead of starting again.
    bound.canvas.document_changed();
    bound.canvas.ensure_render_cache();
    EXPECT_EQ(bound.canvas.display_mip_levels_for_testing(), 0);
    EXPECT_EQ(bound.canvas.display_image_for_zoom().size(), QSize(32, 24));
    EXPECT_EQ(bound.canvas.render_cache_diagnostics().display_mip_builds, 2);
}

// A patch of the cache reaches every level exactly as a rebuild would, odd
// and edge rectangles included.
TEST(CanvasDisplayMips, PatchesCarryDownEveryLevel) {
    // The single pixel at (11, 7) falls into (5, 3), then (2, 1), then (1, 0) on the three levels.
    // The one at (63, 47) is the last pixel of the cache and lands in the last pixel of each
    // level.
    const QRect rects[] = {{10, 10, 10, 10}, {11, 7, 1, 1}, {63, 47, 1, 1}, {0, 0, 64, 48}};
    for (const QRect& rect : rects) {
        Bound bound(64, 48);
        Access::set_zoom(bound.canvas, 0.125);
        (void)bound.canvas.display_image_for_zoom();
        ASSERT_EQ(bound.canvas.display_mip_levels_for_testing(), 3);
        ASSERT_TRUE(bound.canvas.patch_render_cache_patches({{rect, solid_image(rect.width(), rect.height(), 0xFFFF0000u)}}));
        EXPECT_EQ(bound.canvas.display_mip_levels_for_testing(), 3) << rect.x() << "," << rect.y();
        EXPECT_TRUE(bound.canvas.display_mips_match_rebuild_for_testing()) << rect.x() << "," << rect.y();
        // A single patched pixel is averaged with unpatched neighbours, so only the larger patches
        // leave pure red on the first level. For the patch at (10, 10) the pixel looked at is (5,
        // 5), which covers 10 to 11 both ways.
        if (rect.width() > 1) {
            const QPoint inside = rect.topLeft() / 2;
            EXPECT_EQ(Access::levels(bound.canvas)[0].pixelColor(inside).red(), 255) << rect.x() << "," << rect.y();
        }
    }
}

TEST(CanvasDisplayMips, PatchingSettingReadsNonZeroIntegers) {
    struct Case {
        const char* value;
        bool on;
    };
    // An unset value leaves patching on, but an empty one turns it off. The whole text must be a
    // number, so trailing letters and a leading space count as off.
    const Case cases[] = {{nullptr, true}, {"1", true}, {"-3", true}, {"0", false},
                          {"", false},     {"abc", false}, {"1x", false}, {" 1", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(display_mip_patching_from_setting(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
}

// A move base rendered from a reduced document is drawn as it is; a full one
// gets levels that a new base image rebuilds.
TEST(CanvasDisplayMips, MoveBaseLevelsFollowTheBaseImage) {
    Bound bound(64, 48);
    Access::set_zoom(bound.canvas, 0.25);
    Access::set_move_base(bound.canvas, solid_image(16, 12, 0xFF0000FFu), 2);
    // Addresses are compared, not pixels: a base already reduced by two levels fits a quarter zoom
    // and must come back as the same object, without a copy or further halving.
    EXPECT_EQ(&bound.canvas.move_base_display_image_for_zoom(), &Access::move_base(bound.canvas));

    Access::set_move_base(bound.canvas, solid_image(64, 48, 0xFF0000FFu), 0);
    EXPECT_EQ(bound.canvas.move_base_display_image_for_zoom().size(), QSize(16, 12));
    EXPECT_EQ(bound.canvas.display_source_for_zoom(Access::move_base(bound.canvas)).size(), QSize(16, 12));
    // The new base has another size and colour, so levels left from the blue one would show up as
    // 16 × 12 or as a wrong pixel.
    Access::set_move_base(bound.canvas, solid_image(40, 40, 0xFF00FF00u), 0);
    const QImage& rebuilt = bound.canvas.move_base_display_image_for_zoom();
    EXPECT_EQ(rebuilt.size(), QSize(10, 10));
    EXPECT_EQ(rebuilt.pixelColor(3, 3), QColor(0, 255, 0));

    // The cache goes through its own list; any other image is drawn as it is.
    EXPECT_EQ(bound.canvas.display_source_for_zoom(Access::cache(bound.canvas)).size(), QSize(16, 12));
    // This image has the size of the cache on purpose, which shows that the choice goes by the
    // object passed in and not by its dimensions.
    const QImage other = solid_image(64, 48, 0xFFFFFFFFu);
    EXPECT_EQ(&bound.canvas.display_source_for_zoom(other), &other);
}

// From 5 × 3 the chain is 3 × 2, 2 × 1, 1 × 1. Asking for nine levels therefore ends after three,
// and a null image stays null.
TEST(CanvasDisplayMips, DownscaledStopsAtOnePixel) {
    const QImage image = solid_image(5, 3, 0x80FF8000u);
    EXPECT_EQ(downscaled_to_mip_level(image, 1), halved_display_mip(image));
    EXPECT_EQ(downscaled_to_mip_level(image, 2).size(), QSize(2, 1));
    EXPECT_EQ(downscaled_to_mip_level(image, 9).size(), QSize(1, 1));
    EXPECT_TRUE(downscaled_to_mip_level(QImage(), 3).isNull());

    std::vector<QImage> levels;
    extend_display_mips(image, levels, 9);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[2], downscaled_to_mip_level(image, 3));
}

// The odd size of 21 × 13 avoids dimensions that divide evenly. A canvas with no document returns
// a null image.
TEST(CanvasDisplayMips, DocumentImageIsTheCompositorsRender) {
    Bound bound(21, 13);
    const QImage image = bound.canvas.render_document_image();
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(image, qimage_from_document(bound.document, true).convertToFormat(QImage::Format_RGBA8888));
    CanvasWidget unbound;
    EXPECT_TRUE(unbound.render_document_image().isNull());
}

}  // namespace
}  // namespace velmor::ui

// The canvas of the real main window as a person sees it: the widget grabbed
// at several zooms shows the compositor's own render of the document, the
// checkerboard under transparency, the mask tints, the grid and guides, and a
// brush stroke repaints only its damaged area.

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/deep_zoom_raster.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

struct CanvasWidgetTestAccess {
    // The document origin at a whole widget pixel, so zoomed-out levels land 1:1.
    static void place_origin(CanvasWidget& canvas, QPointF origin) { canvas.pan_ = origin; }
    static void start_quick_mask(CanvasWidget& canvas, PixelBuffer pixels) {
        canvas.quick_mask_.active = true;
        canvas.quick_mask_.pixels = std::move(pixels);
        canvas.quick_mask_.overlay_color = QColor(255, 0, 0);
        canvas.quick_mask_.overlay_opacity = 50;
        canvas.invalidate_mask_display();
    }
};

namespace {

using Access = CanvasWidgetTestAccess;

constexpr int kWidth = 40;
constexpr int kHeight = 32;
constexpr QPointF kOrigin{50.0, 60.0};

// Opaque, every pixel different, so a shifted or mirrored picture shows.
Document pattern_document() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 6);
            p[1] = static_cast<std::uint8_t>(y * 8);
            p[2] = static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) * 200 + 20);
            p[3] = 255;
        }
    }
    document.add_pixel_layer("Pattern", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

// The left half transparent, the right half opaque green.
Document half_transparent_document() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = kWidth / 2; x < kWidth; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[1] = 180;
            p[3] = 255;
        }
    }
    document.add_pixel_layer("Half", pixels);
    document.set_active_layer(document.layers().back().id());
    return document;
}

PixelBuffer gray(int width, int height, std::uint8_t value) {
    PixelBuffer pixels(width, height, PixelFormat::gray8());
    std::fill(pixels.data().begin(), pixels.data().end(), value);
    return pixels;
}

QImage grab(CanvasWidget& canvas) { return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The mean of the render's n × n block at (x, y), as the box filter of the levels gives it.
QRgb block_mean(const QImage& render, int x, int y, int n) {
    int sums[3] = {0, 0, 0};
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const QRgb p = render.pixel(x * n + i, y * n + j);
            sums[0] += qRed(p);
            sums[1] += qGreen(p);
            sums[2] += qBlue(p);
        }
    }
    const int count = n * n;
    return qRgb(sums[0] / count, sums[1] / count, sums[2] / count);
}

int channel_distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Counts what the canvas repaints.
class PaintRegionRecorder : public QObject {
public:
    explicit PaintRegionRecorder(QWidget& widget, std::function<bool()> counting = {})
        : counting_(std::move(counting)) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint && (!counting_ || counting_())) {
            region += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
    QRegion region;
    int paints = 0;

private:
    std::function<bool()> counting_;
};

// A first click marks the document modified, which lays the window's tabs
// out again and repaints everything once; the strokes measured come after it.
void settle_after_first_edit(CanvasWidget& canvas) {
    canvas.ensure_render_cache();
    const QPoint corner = canvas.widget_position(QPoint(5, 5));
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, corner);
    QApplication::processEvents();
    QTest::qWait(50);
    QApplication::processEvents();
}

// Records the union of repainted widget areas during one dab of a stroke.
QRect dab_damage(CanvasWidget& canvas, QPoint document_point, std::function<bool()> counting = {}) {
    settle_after_first_edit(canvas);
    PaintRegionRecorder recorder(canvas, std::move(counting));
    const QPoint at = canvas.widget_position(document_point);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    QTest::qWait(20);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    return recorder.region.boundingRect();
}

bool wait_until_patches(CanvasWidget& canvas) {
    for (int i = 0; i < 200 && canvas.outside_canvas_patches().empty(); ++i) {
        QTest::qWait(20);
    }
    return !canvas.outside_canvas_patches().empty();
}

class CanvasPaintWindow : public ::testing::Test {
protected:
    CanvasWidget& open(Document document, double zoom) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(zoom);
        Access::place_origin(canvas, kOrigin);
        return canvas;
    }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_F(CanvasPaintWindow, TheGrabShowsTheCompositorsRenderAtEveryZoom) {
    const struct {
        double zoom;
        int block;  // document pixels per widget pixel when zoomed out
        int scale;  // widget pixels per document pixel when zoomed in
        int tolerance;
    } cases[] = {
        {1.0, 1, 1, 0},
        {0.5, 2, 1, 2},
        {0.25, 4, 1, 2},
        {4.0, 1, 4, 0},
    };
    CanvasWidget& canvas = open(pattern_document(), 1.0);
    const QImage render = qimage_from_document(session_->document, true).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(render.size(), QSize(kWidth, kHeight));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        canvas.set_zoom(c.zoom);
        Access::place_origin(canvas, kOrigin);
        const QImage shown = grab(canvas);
        const int columns = kWidth * c.scale / c.block;
        const int rows = kHeight * c.scale / c.block;
        int worst = 0;
        // The document border covers the outermost ring.
        for (int y = 1; y + 1 < rows; ++y) {
            for (int x = 1; x + 1 < columns; ++x) {
                const QRgb expected = c.block > 1 ? block_mean(render, x, y, c.block)
                                                  : render.pixel(x / c.scale, y / c.scale);
                worst = std::max(worst, channel_distance(shown.pixel(int(kOrigin.x()) + x, int(kOrigin.y()) + y),
                                                         expected));
            }
        }
        EXPECT_LE(worst, c.tolerance);
        // Just outside the document is the pasteboard.
        EXPECT_EQ(shown.pixel(int(kOrigin.x()) + columns + 2, int(kOrigin.y()) + 2), shown.pixel(5, 5));
    }
}

TEST_F(CanvasPaintWindow, TransparencyShowsTheCheckerboardDarkFirst) {
    CanvasWidget& canvas = open(half_transparent_document(), 1.0);
    const QImage shown = grab(canvas);
    const int left = int(kOrigin.x());
    const int top = int(kOrigin.y());
    const struct {
        int dx;
        int dy;
        QRgb expected;
    } cells[] = {
        {1, 1, qRgb(188, 188, 188)},   // the first cell is the darker grey
        {13, 1, qRgb(236, 236, 236)},  // the next cell along
        {1, 13, qRgb(236, 236, 236)},  // the next row
        {13, 13, qRgb(188, 188, 188)},
        {kWidth / 2 + 3, 5, qRgb(0, 180, 0)},  // the opaque half shows itself
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.dx);
        EXPECT_EQ(shown.pixel(left + cell.dx, top + cell.dy), cell.expected);
    }
}

TEST_F(CanvasPaintWindow, DeepZoomDrawsCellsWithThePixelGrid) {
    CanvasWidget& canvas = open(pattern_document(), 8.0);
    canvas.set_pixel_grid_visible(true);
    canvas.set_pixel_grid_min_zoom_percent(600);
    ASSERT_TRUE(canvas.deep_zoom_pixels_active());
    const QImage render = qimage_from_document(session_->document, true).convertToFormat(QImage::Format_ARGB32);
    const QImage shown = grab(canvas);
    const int left = int(kOrigin.x());
    const int top = int(kOrigin.y());
    for (const QPoint pixel : {QPoint(1, 1), QPoint(2, 1), QPoint(3, 2), QPoint(5, 4)}) {
        SCOPED_TRACE(testing::PrintToString(pixel));
        const QRgb colour = render.pixel(pixel) | 0xff000000u;
        const int x = left + pixel.x() * 8;
        const int y = top + pixel.y() * 8;
        EXPECT_EQ(shown.pixel(x + 4, y + 4), colour);  // the cell's inside
        // Grid lines on the cell's first column and row.
        const QRgb grid = deep_zoom_grid_pixel(qPremultiply(colour));
        EXPECT_EQ(shown.pixel(x, y + 4), grid);
        EXPECT_EQ(shown.pixel(x + 4, y), grid);
    }
}

TEST_F(CanvasPaintWindow, QuickMaskTintsAndALayerMaskViewShowsGray) {
    Document document = pattern_document();
    LayerMask mask;
    mask.bounds = {0, 0, kWidth, kHeight};
    mask.pixels = gray(kWidth, kHeight, 255);
    for (int y = 0; y < kHeight; ++y) {
        mask.pixels.row(y)[0] = 0;  // column 0 hidden
    }
    mask.default_color = 255;
    document.layers().back().set_mask(std::move(mask));
    CanvasWidget& canvas = open(std::move(document), 4.0);
    const int left = int(kOrigin.x());
    const int top = int(kOrigin.y());
    const QImage plain = grab(canvas);

    // The mask view: black where it hides, white where it shows.
    canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
    canvas.set_mask_display_mode(MaskDisplayMode::MaskGrayscale);
    QImage shown = grab(canvas);
    EXPECT_EQ(shown.pixel(left + 1, top + 1), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(left + 9, top + 9), qRgb(255, 255, 255));

    // The overlay reddens only where the mask hides.
    canvas.set_mask_display_mode(MaskDisplayMode::MaskOverlay);
    shown = grab(canvas);
    EXPECT_GT(qRed(shown.pixel(left + 1, top + 9)), qRed(plain.pixel(left + 1, top + 9)));
    EXPECT_EQ(shown.pixel(left + 9, top + 9), plain.pixel(left + 9, top + 9));

    // Quick mask: the unselected part is tinted half red, the selected one shows as it is.
    canvas.set_mask_display_mode(MaskDisplayMode::MaskHidden);
    canvas.set_layer_edit_target(LayerEditTarget::Content);
    PixelBuffer quick = gray(kWidth, kHeight, 255);
    for (int x = 0; x < kWidth; ++x) {
        quick.row(0)[x] = 0;  // row 0 unselected
    }
    Access::start_quick_mask(canvas, std::move(quick));
    shown = grab(canvas);
    const QRgb before = plain.pixel(left + 9, top + 1);
    const QRgb tinted = shown.pixel(left + 9, top + 1);
    EXPECT_LE(std::abs(qRed(tinted) - (255 * 128 + qRed(before) * 127) / 255), 1);
    EXPECT_LE(std::abs(qGreen(tinted) - qGreen(before) * 127 / 255), 1);
    EXPECT_EQ(shown.pixel(left + 9, top + 9), plain.pixel(left + 9, top + 9));
}

TEST_F(CanvasPaintWindow, GuidesAndTheGridAppearWhereSet) {
    Document document = pattern_document();
    document.guides().push_back(DocumentGuide{GuideOrientation::vertical, 10 * 32});
    document.guides().push_back(DocumentGuide{GuideOrientation::horizontal, 6 * 32});
    document.grid_settings().horizontal_cycle = 16 * 32;
    document.grid_settings().vertical_cycle = 16 * 32;
    CanvasWidget& canvas = open(std::move(document), 2.0);
    canvas.set_guide_color(QColor(255, 0, 255));
    canvas.set_grid_subdivisions(1);
    canvas.set_grid_color(QColor(0, 255, 255, 220));
    const int left = int(kOrigin.x());
    const int top = int(kOrigin.y());
    const QImage before = grab(canvas);

    canvas.set_grid_visible(true);
    const QImage shown = grab(canvas);
    // The guides cross the whole widget at document x 10 and y 6.
    EXPECT_EQ(shown.pixel(left + 20, top + 3), qRgb(255, 0, 255));
    EXPECT_EQ(shown.pixel(left + 20, 5), qRgb(255, 0, 255));
    EXPECT_EQ(shown.pixel(left + 3, top + 12), qRgb(255, 0, 255));
    EXPECT_EQ(before.pixel(left + 20, top + 3), qRgb(255, 0, 255));
    // A grid line every 16 document pixels, none between.
    EXPECT_NE(shown.pixel(left + 32, top + 3), before.pixel(left + 32, top + 3));
    EXPECT_GT(qBlue(shown.pixel(left + 32, top + 3)), qBlue(before.pixel(left + 32, top + 3)) - 1);
    EXPECT_EQ(shown.pixel(left + 30, top + 3), before.pixel(left + 30, top + 3));
    EXPECT_NE(shown.pixel(left + 3, top + 32), before.pixel(left + 3, top + 32));
}

TEST_F(CanvasPaintWindow, ACanvasWithoutADocumentSaysSo) {
    CanvasWidget canvas;
    canvas.resize(300, 200);
    const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb backdrop = shown.pixel(2, 2);
    int drawn = 0;
    for (int y = 80; y < 120; ++y) {
        for (int x = 100; x < 200; ++x) {
            drawn += shown.pixel(x, y) != backdrop ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 20);  // the centred text
    EXPECT_EQ(shown.pixel(20, 20), backdrop);
}

TEST_F(CanvasPaintWindow, ABrushStrokeRepaintsOnlyItsDamage) {
    Document document(400, 300, PixelFormat::rgba8());
    PixelBuffer pixels(400, 300, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    document.add_pixel_layer("Grey", pixels);
    document.set_active_layer(document.layers().back().id());
    CanvasWidget& canvas = open(std::move(document), 1.0);
    canvas.set_tool(CanvasTool::Brush);
    canvas.set_brush_size(10);
    canvas.set_brush_softness(0);
    canvas.set_primary_color(QColor(255, 0, 0));
    settle_after_first_edit(canvas);

    PaintRegionRecorder recorder(canvas);
    const QPoint start = canvas.widget_position(QPoint(100, 100));
    const QPoint end = canvas.widget_position(QPoint(130, 100));
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, start);
    QApplication::processEvents();
    QTest::mouseMove(&canvas, end);
    QApplication::processEvents();
    QTest::qWait(50);
    const QRect damage = recorder.region.boundingRect();
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, end);

    ASSERT_GT(recorder.paints, 0);
    // The stroke's dabs from x 95 towards 135 and y 95 to 105, with a few pixels of margin; the smoothed
    // path reaches the midpoint of the segment until the next sample or the release.
    EXPECT_TRUE(damage.contains(QRect(start.x(), start.y() - 4, (end.x() - start.x()) / 2, 8)))
        << testing::PrintToString(damage);
    EXPECT_LE(damage.width(), 30 + 10 + 16) << testing::PrintToString(damage);
    EXPECT_LE(damage.height(), 10 + 16) << testing::PrintToString(damage);
    // The painted pixels show on screen.
    const QImage shown = grab(canvas);
    EXPECT_EQ(shown.pixel(canvas.widget_position(QPoint(115, 100))), qRgb(255, 0, 0));
}

TEST_F(CanvasPaintWindow, TheTilingPreviewRepeatsTheDocumentAroundTheCanvas) {
    // At 100 % the view holds more than 25 tiles (one pattern-brush fill); at 400 % 24 copies are drawn one by one.
    const struct {
        double zoom;
        std::vector<QPoint> offsets;
    } cases[] = {
        {1.0, {QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(2, 3)}},
        {4.0, {QPoint(1, 0), QPoint(0, 1), QPoint(1, 2), QPoint(2, 4)}},
    };
    for (const auto& c : cases) {
        const double zoom = c.zoom;
        SCOPED_TRACE(zoom);
        test::WindowHarness harness;
        // Room for the far copies below the menu and options bars.
        harness.window().resize(1600, 1200);
        DocumentSession& session = harness.add_document(pattern_document());
        CanvasWidget& canvas = *session.canvas;
        canvas.set_zoom(zoom);
        Access::place_origin(canvas, kOrigin);
        canvas.set_tiling_preview_enabled(true);
        const QImage shown = grab(canvas);
        const int tile_width = static_cast<int>(kWidth * zoom);
        const int tile_height = static_cast<int>(kHeight * zoom);
        const int step = static_cast<int>(zoom);
        for (const QPoint offset : c.offsets) {
            SCOPED_TRACE(testing::PrintToString(offset));
            const QPoint inside(int(kOrigin.x()) + 5 * step, int(kOrigin.y()) + 5 * step);
            const QPoint copy = inside + QPoint(offset.x() * tile_width, offset.y() * tile_height);
            ASSERT_TRUE(shown.rect().contains(copy));
            EXPECT_EQ(shown.pixel(copy), shown.pixel(inside));
        }
    }
}

TEST_F(CanvasPaintWindow, TheTypeMaskTintsEverythingButTheGlyphs) {
    Document document = pattern_document();
    // A stand-in text layer at (8, 8): opaque glyph in its left half, half covered right half.
    PixelBuffer glyphs(16, 8, PixelFormat::rgba8());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = glyphs.pixel(x, y);
            p[0] = p[1] = p[2] = 0;
            p[3] = x < 8 ? 255 : 128;
        }
    }
    constexpr std::uint64_t text_id = 99;
    Layer text(text_id, "Text", std::move(glyphs));
    text.set_bounds(Rect{8, 8, 16, 8});
    text.set_visible(false);
    document.add_layer(std::move(text));
    CanvasWidget& canvas = open(std::move(document), 2.0);
    const int left = int(kOrigin.x());
    const int top = int(kOrigin.y());
    const QImage plain = grab(canvas);

    canvas.set_type_mask_overlay(CanvasWidget::TypeMaskOverlay{});
    QImage shown = grab(canvas);
    EXPECT_NE(shown.pixel(left + 20, top + 20), plain.pixel(left + 20, top + 20));  // no text yet: all tinted
    EXPECT_TRUE(canvas.type_mask_hole_cache().image.isNull());

    canvas.set_type_mask_overlay(CanvasWidget::TypeMaskOverlay{text_id});
    shown = grab(canvas);
    const QPoint glyph(left + 2 * 10, top + 2 * 10);  // document (10, 10): fully covered
    const QPoint outside(left + 2 * 30, top + 2 * 20);
    EXPECT_EQ(shown.pixel(glyph), plain.pixel(glyph));
    EXPECT_NE(shown.pixel(outside), plain.pixel(outside));
    const CanvasWidget::TypeMaskHoleCache& cache = canvas.type_mask_hole_cache();
    ASSERT_EQ(cache.image.size(), QSize(16, 8));
    EXPECT_EQ(cache.rect, QRect(8, 8, 16, 8));
    EXPECT_EQ(qAlpha(cache.image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(cache.image.pixel(12, 0)), 64);  // ⌊(32767 − 128 × 128) / 255⌋

    canvas.set_type_mask_overlay(std::nullopt);
    EXPECT_TRUE(canvas.type_mask_hole_cache().image.isNull());
    EXPECT_EQ(grab(canvas), plain);
}

TEST_F(CanvasPaintWindow, RulersShowTheirBarsOverTheView) {
    CanvasWidget& canvas = open(pattern_document(), 1.0);
    const QImage before = grab(canvas);
    canvas.set_rulers_visible(true);
    const QImage shown = grab(canvas);
    EXPECT_NE(shown.pixel(200, 5), before.pixel(200, 5));  // the top bar
    EXPECT_NE(shown.pixel(5, 300), before.pixel(5, 300));  // the left bar
    EXPECT_EQ(shown.pixel(200, 300), before.pixel(200, 300));
}

Document styled_document(const LayerStyle& style, bool half_transparent) {
    Document document(400, 300, PixelFormat::rgba8());
    PixelBuffer pixels(400, 300, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    if (half_transparent) {
        for (int y = 0; y < 300; ++y) {
            for (int x = 300; x < 400; ++x) {
                pixels.pixel(x, y)[3] = 0;
            }
        }
    }
    document.add_pixel_layer("Styled", pixels);
    document.layers().back().layer_style() = style;
    document.set_active_layer(document.layers().back().id());
    return document;
}

TEST_F(CanvasPaintWindow, ATurnedViewShowsTheDocumentTurned) {
    CanvasWidget& canvas = open(pattern_document(), 4.0);
    canvas.set_view_rotation(90.0);
    canvas.center_document_in_view();
    const QImage render = qimage_from_document(session_->document, true).convertToFormat(QImage::Format_RGB32);
    const QImage shown = grab(canvas);
    int worst = 0;
    // Inside the pattern's 4-pixel blocks, where smoothing has nothing to blend.
    for (const QPoint pixel : {QPoint(2, 2), QPoint(21, 5), QPoint(33, 26), QPoint(6, 25)}) {
        const QPoint at = canvas.widget_position_f(QPointF(pixel) + QPointF(0.5, 0.5)).toPoint();
        ASSERT_TRUE(shown.rect().contains(at));
        worst = std::max(worst, channel_distance(shown.pixel(at), render.pixel(pixel)));
    }
    EXPECT_LE(worst, 8);  // smooth scaling through the turn
}

TEST_F(CanvasPaintWindow, ContentBeyondTheCanvasShowsFaintlyAroundIt) {
    Document document = pattern_document();
    PixelBuffer wide(kWidth + 20, 8, PixelFormat::rgba8());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < kWidth + 20; ++x) {
            std::uint8_t* p = wide.pixel(x, y);
            p[0] = 255;
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    }
    Layer band(77, "Band", std::move(wide));
    band.set_bounds(Rect{0, 10, kWidth + 20, 8});  // 20 pixels beyond the right edge
    document.add_layer(std::move(band));
    CanvasWidget& canvas = open(std::move(document), 2.0);
    const QPoint beyond = canvas.widget_position(QPoint(kWidth + 10, 14));
    const QImage before = grab(canvas);
    canvas.set_show_outside_canvas(true);
    grab(canvas);  // the paint asks for the patches
    ASSERT_TRUE(wait_until_patches(canvas));
    const QImage shown = grab(canvas);
    const QRgb backdrop = before.pixel(beyond);
    const QRgb faint = shown.pixel(beyond);
    EXPECT_GT(qRed(faint), qRed(backdrop) + 40);  // 44 % red over the pasteboard
    EXPECT_LT(qRed(faint), 200);
    EXPECT_EQ(shown.pixel(canvas.widget_position(QPoint(kWidth + 10, 30))), before.pixel(canvas.widget_position(QPoint(kWidth + 10, 30))));
    EXPECT_EQ(canvas.render_cache_diagnostics().outside_canvas_refreshes, 1);
    canvas.set_show_outside_canvas(false);
    EXPECT_TRUE(canvas.outside_canvas_patches().empty());
    EXPECT_EQ(grab(canvas).pixel(beyond), backdrop);
}

TEST_F(CanvasPaintWindow, EffectsWidenTheDabsDamage) {
    LayerStyle style;
    LayerInnerShadow shadow;
    shadow.enabled = true;
    shadow.distance = 5.2f;
    shadow.size = 3.0f;
    style.inner_shadows.push_back(shadow);
    CanvasWidget& canvas = open(styled_document(style, false), 1.0);
    canvas.set_tool(CanvasTool::Brush);
    canvas.set_brush_size(10);
    canvas.set_brush_softness(0);
    const QRect damage = dab_damage(canvas, QPoint(100, 100));
    // The dab's 10 pixels grown by the shadow's reach of at least 11 on every side.
    const QPoint centre = canvas.widget_position(QPoint(100, 100));
    EXPECT_TRUE(damage.contains(QRect(centre - QPoint(16, 16), QSize(32, 32)))) << testing::PrintToString(damage);
    EXPECT_LT(damage.width(), 120) << testing::PrintToString(damage);
    EXPECT_FALSE(canvas.brush_realign_job_pending());
    // What the canvas shows is the compositor's render of the painted layer.
    EXPECT_EQ(canvas.current_composite().convertToFormat(QImage::Format_RGBA8888),
              qimage_from_document(session_->document, true).convertToFormat(QImage::Format_RGBA8888));
}

TEST_F(CanvasPaintWindow, AGradientThatFollowsTheLayerIsRealignedInTheBackground) {
    LayerStyle style;
    LayerGradientFill fill;
    fill.enabled = true;
    fill.opacity = 1.0f;
    fill.gradient.align_with_layer = true;
    style.gradient_fills.push_back(fill);
    CanvasWidget& canvas = open(styled_document(style, true), 1.0);
    canvas.set_tool(CanvasTool::Brush);
    canvas.set_brush_size(10);
    canvas.set_brush_softness(0);
    // Painting inside the visible bounds leaves them as they are: no realignment.
    dab_damage(canvas, QPoint(100, 100));
    EXPECT_FALSE(canvas.brush_realign_job_pending());
    // Painting beyond them moves the whole gradient: the wide damage goes to a background job.
    const int jobs = canvas.render_cache_diagnostics().brush_realign_jobs;
    // Only the repaints before the job ends count: its own repaint may come within the dab's wait.
    const QRect damage = dab_damage(canvas, QPoint(350, 150), [&canvas] { return canvas.brush_realign_job_pending(); });
    EXPECT_LT(damage.width(), 200) << testing::PrintToString(damage);
    EXPECT_EQ(canvas.render_cache_diagnostics().brush_realign_jobs, jobs + 1);
    canvas.wait_for_brush_realign_job(false);
    EXPECT_FALSE(canvas.brush_realign_job_pending());
    EXPECT_EQ(canvas.current_composite().convertToFormat(QImage::Format_RGBA8888),
              qimage_from_document(session_->document, true).convertToFormat(QImage::Format_RGBA8888));
}

}  // namespace
}  // namespace velmor::ui

// Dynamic Vector Preview over documents the pixel view cannot show sharp: a
// drop-shadowed shape, a pixel layer under a vector mask and a pattern-filled
// shape, at 400 % and 1600 % in the real main window. Where a vector edge
// lies inside a document pixel the sharp picture splits that pixel's block;
// away from vector edges it shows the flattened document's pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Writes pan_ directly, so a test knows which widget pixel a document pixel starts on.
struct CanvasWidgetTestAccess {
    static void place_origin(CanvasWidget& canvas, QPointF origin) { canvas.pan_ = origin; }
};

namespace {

using Access = CanvasWidgetTestAccess;

constexpr int kWidth = 32;
constexpr int kHeight = 24;
constexpr QPointF kOrigin{8.0, 8.0};
constexpr RgbColor kBlue{20, 40, 220};

// Both coordinates run over the same range, so the square sits on the document's diagonal. Each
// anchor's handles coincide with the anchor itself, which makes the sides straight.
PathSubpath square(double from, double to) {
    const auto anchor = [](double x, double y) { return PathAnchor{x, y, x, y, x, y}; };
    return PathSubpath{{anchor(from, from), anchor(to, from), anchor(to, to), anchor(from, to)}};
}

Document paper() {
    Document document(kWidth, kHeight, PixelFormat::rgba8());
    PixelBuffer white(kWidth, kHeight, PixelFormat::rgba8());
    // Filling every byte with 255 sets the alpha too, so the paper is opaque white.
    std::fill(white.data().begin(), white.data().end(), 255);
    document.add_pixel_layer("Paper", white);
    return document;
}

// Builds the layer but leaves adding it to the caller, who may still style it first. The raster is
// made here from the document's pattern store, so a pattern the fill names has to be in the store
// before this call.
Layer shape(Document& document, VectorFill fill) {
    VectorShapeContent content;
    // From 4.5 to 12.5 the edges halve pixels 4 and 12, and pixels 5 to 11 are fully covered.
    content.path.subpaths.push_back(square(4.5, 12.5));
    content.fill = std::move(fill);
    Layer layer(document.allocate_layer_id(), "Shape", PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    update_vector_shape_raster(layer, Rect{0, 0, document.width(), document.height()},
                               &document.metadata().pattern_store);
    return layer;
}

VectorFill solid_blue() {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = kBlue;
    return fill;
}

// At 135 degrees a distance of 4 moves the shadow by 4 × 0.707, about 2.83 pixels, on each axis.
// It then spans about 7.3 to 15.3, so document pixel (14, 14) lies wholly in the shadow and clear
// of the shape, which ends at 12.5.
Document shadowed_shape() {
    Document document = paper();
    Layer layer = shape(document, solid_blue());
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.angle_degrees = 135.0f;  // falls down and to the right
    shadow.distance = 4.0f;
    shadow.size = 0.0f;
    shadow.opacity = 1.0f;
    layer.layer_style().drop_shadows.push_back(shadow);
    document.add_layer(std::move(layer));
    return document;
}

// The blue pixels cover the whole canvas, so any paper that shows is due to the mask alone.
Document masked_pixels() {
    Document document = paper();
    PixelBuffer blue(kWidth, kHeight, PixelFormat::rgba8());
    auto& bytes = blue.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = kBlue.r;
        bytes[i + 1] = kBlue.g;
        bytes[i + 2] = kBlue.b;
        bytes[i + 3] = 255;
    }
    Layer* layer = document.add_pixel_layer("Masked", blue);
    LayerVectorMask mask;
    mask.path.subpaths.push_back(square(4.5, 12.5));
    layer->set_vector_mask(mask);
    // The mask's raster is derived from its path, so it is made after the path is set; the
    // flattened picture the tests compare with depends on it.
    update_vector_mask_raster(*layer, Rect{0, 0, kWidth, kHeight});
    return document;
}

Document pattern_shape() {
    Document document = paper();
    PatternResource checks;
    checks.id = "checks";
    checks.pixels = PixelBuffer(2, 2, PixelFormat::rgba8());
    auto& bytes = checks.pixels.mutable_bytes();
    // Four different colours, so that a shifted, mirrored or blended tile changes at least one
    // sampled pixel.
    const std::uint8_t colours[4][4] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {240, 240, 40, 255}};
    for (int i = 0; i < 4; ++i) {
        std::copy(colours[i], colours[i] + 4, bytes.begin() + i * 4);
    }
    // Stored before shape() runs, because the raster made there looks the pattern up by its id.
    document.metadata().pattern_store.patterns.push_back(checks);
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "checks";
    fill.pattern_linked = false;
    document.add_layer(shape(document, fill));
    return document;
}

// The parameter is the zoom. A test calls open() first, which keeps the flattened picture for
// comparison and switches the preview on, then sharp(), which waits for the render and grabs the
// widget.
class CanvasVectorPreviewDocuments : public ::testing::TestWithParam<double> {
protected:
    CanvasWidget& open(Document document) {
        // Taken before the document is moved into the window. RGB32 gives opaque pixels that
        // compare equal to qRgb() values and to the grabbed picture.
        flat_ = qimage_from_document(document, false).convertToFormat(QImage::Format_RGB32);
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.resize(720, 560);
        canvas.set_zoom(GetParam());
        Access::place_origin(canvas, kOrigin);
        // Set before the preview is enabled, so that no status is missed.
        canvas.set_vector_preview_status_callback([this](const QString& text, bool) { status_ = text; });
        canvas.set_vector_preview_enabled(true);
        return canvas;
    }

    QImage sharp(CanvasWidget& canvas) {
        // The repaint inside the condition lets the canvas start and pick up renders, and qWaitFor
        // runs the event loop between tries, so a render finishing elsewhere can be delivered.
        const bool done = QTest::qWaitFor(
            [&] {
                canvas.repaint();
                return !canvas.vector_preview_image().isNull() && !canvas.vector_preview_render_in_flight();
            },
            10000);
        // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
        // value. The last status tells why the wait ended without a picture.
        EXPECT_TRUE(done) << status_.toStdString();
        canvas.repaint();
        EXPECT_EQ(status_, QStringLiteral("Dynamic Vector Preview: sharp vector view."));
        return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The widget pixel a fraction of the way into document pixel `at`.
    QPoint inside(const CanvasWidget& canvas, QPoint at, double fx, double fy) const {
        // Truncation keeps the samples clear of an edge at the half: at zoom 4 the fractions 0.2
        // and 0.8 give pixels 0 and 3 of a block split at 2, at zoom 16 pixels 3 and 12 of a block
        // split at 8.
        const double zoom = GetParam();
        return canvas.widget_position(at) + QPoint(static_cast<int>(zoom * fx), static_cast<int>(zoom * fy));
    }

    // Pixels whose whole document pixel lies off every vector edge show the flattened document.
    void expect_flat_pixels(const CanvasWidget& canvas, const QImage& image, const std::vector<QPoint>& points) {
        for (const QPoint p : points) {
            EXPECT_EQ(image.pixel(inside(canvas, p, 0.5, 0.5)), flat_.pixel(p)) << p.x() << "," << p.y();
        }
    }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
    QImage flat_;
    QString status_;
};

TEST_P(CanvasVectorPreviewDocuments, ADropShadowedShapeIsSharpWithItsShadow) {
    CanvasWidget& canvas = open(shadowed_shape());
    const QImage image = sharp(canvas);
    // The left edge at 4.5 splits pixel column 4: paper, then the shape.
    EXPECT_EQ(image.pixel(inside(canvas, {4, 8}, 0.2, 0.5)), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(inside(canvas, {4, 8}, 0.8, 0.5)), qRgb(kBlue.r, kBlue.g, kBlue.b));
    // The pixel view shows one mixed colour there.
    const QRgb mixed = flat_.pixel(4, 8);
    EXPECT_NE(mixed, qRgb(255, 255, 255));
    EXPECT_NE(mixed, qRgb(kBlue.r, kBlue.g, kBlue.b));
    // The shadow, 4 document pixels away at 135 degrees, darkens the paper
    // below and right of the shape and stops short of the far paper.
    const QRgb shadow = image.pixel(inside(canvas, {14, 14}, 0.5, 0.5));
    EXPECT_LT(qRed(shadow), 100);
    // Point (14, 14) compares the shadow's exact colour with the flattened one, beyond the
    // darkness limit above.
    expect_flat_pixels(canvas, image, {{8, 8}, {1, 1}, {25, 20}, {14, 14}, {2, 18}});
}

TEST_P(CanvasVectorPreviewDocuments, AVectorMaskCutsPixelsSharply) {
    CanvasWidget& canvas = open(masked_pixels());
    const QImage image = sharp(canvas);
    EXPECT_EQ(image.pixel(inside(canvas, {4, 8}, 0.2, 0.5)), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(inside(canvas, {4, 8}, 0.8, 0.5)), qRgb(kBlue.r, kBlue.g, kBlue.b));
    // The right edge at 12.5 is tested with the colours the other way round, so a mask that was
    // shifted or widened fails on one side.
    EXPECT_EQ(image.pixel(inside(canvas, {12, 8}, 0.2, 0.5)), qRgb(kBlue.r, kBlue.g, kBlue.b));
    EXPECT_EQ(image.pixel(inside(canvas, {12, 8}, 0.8, 0.5)), qRgb(255, 255, 255));
    expect_flat_pixels(canvas, image, {{8, 8}, {1, 1}, {25, 20}});
}

TEST_P(CanvasVectorPreviewDocuments, APatternFillKeepsItsTilesAndSharpEdges) {
    CanvasWidget& canvas = open(pattern_shape());
    const QImage image = sharp(canvas);
    EXPECT_EQ(image.pixel(inside(canvas, {4, 8}, 0.2, 0.5)), qRgb(255, 255, 255));
    // Which tile colour lands here is left open; not being paper is enough to prove the edge.
    EXPECT_NE(image.pixel(inside(canvas, {4, 8}, 0.8, 0.5)), qRgb(255, 255, 255));
    // The first four points cover one full 2 × 2 tile, so each pattern colour is compared once,
    // and (10, 11) repeats one of them further on.
    expect_flat_pixels(canvas, image, {{6, 6}, {7, 6}, {6, 7}, {7, 7}, {10, 11}, {1, 1}, {25, 20}});
}

// With whole, even zooms and a whole origin, an edge at half a document pixel falls exactly
// between two widget pixels, so no blended column blurs the comparison.
INSTANTIATE_TEST_SUITE_P(Zooms, CanvasVectorPreviewDocuments, ::testing::Values(4.0, 16.0));

}  // namespace
}  // namespace velmor::ui

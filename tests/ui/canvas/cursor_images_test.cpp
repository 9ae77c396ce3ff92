// The canvas's own cursor images and the tool cursor the real window's canvas
// shows: the brush footprint's square and outlines, its cache, the pen,
// selection, magic wand, zoom, retouch source and gradient stop cursors.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <functional>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/cursor_images.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Converts to non-premultiplied ARGB32, so that pixel reads give straight colour values and two
// cursors can be compared as images whatever format their pixmaps had. A cursor made from a plain
// Qt shape has no pixmap and gives a null image, so such cursors have to be compared by shape()
// instead.
QImage image_of(const QCursor& cursor) { return cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

// True for a fully opaque pixel whose channels each lie within 1 of the wanted value: for 25 the
// values 24 to 26 pass. A partly transparent edge pixel fails whatever its colour.
bool near(QRgb pixel, int r, int g, int b) {
    return qAlpha(pixel) == 255 && std::abs(qRed(pixel) - r) <= 1 && std::abs(qGreen(pixel) - g) <= 1 &&
           std::abs(qBlue(pixel) - b) <= 1;
}

// Leaves the remaining settings at their defaults, so a test built on this varies zoom and tool
// alone.
FootprintCursorSettings one_pixel_brush(double zoom, CanvasTool tool = CanvasTool::Brush) {
    FootprintCursorSettings settings;
    settings.tool = tool;
    settings.brush_size = 1;
    settings.logical_zoom = zoom;
    return settings;
}

// The square's side is the zoom rounded to whole pixels, which the 7.5 case shows by expecting 8.
// At zoom 20 the pixmap is 20 + 7 = 27 wide; at zoom 8 the sum would be 15, so the minimum of 17
// applies.
TEST(FootprintCursor, AOnePixelBrushIsASquareOfTheZoomedPixel) {
    struct Case {
        double zoom;
        int side;
        int square;
    };
    // Below 10 the pixmap stays 17; at least 3; else the square + 7.
    for (const Case& c : std::vector<Case>{{8.0, 17, 8}, {10.0, 17, 10}, {7.5, 17, 8}, {20.0, 27, 20}}) {
        SCOPED_TRACE(c.zoom);
        const QCursor cursor = build_footprint_cursor(one_pixel_brush(c.zoom));
        const QImage image = image_of(cursor);
        // Fatal on a mismatch, because the pixel positions below are worked out from the expected
        // side and could lie outside a smaller image.
        ASSERT_EQ(image.size(), QSize(c.side, c.side));
        // The side is odd, so the integer division gives the true middle pixel: 17 gives 8 and 27
        // gives 13.
        const int centre = c.side / 2;
        EXPECT_EQ(cursor.hotSpot(), QPoint(centre, centre));
        // An even square has no middle pixel, so it reaches one pixel further to the left and top.
        // For zoom 20 the centre is 13, left is 13 − 10 = 3 and right is 3 + 19 = 22.
        const int left = centre - c.square / 2;
        const int right = left + c.square - 1;
        // The corners of the square are dark, just outside is empty, just inside white.
        for (const QPoint corner : {QPoint(left, left), QPoint(right, right), QPoint(left, right)}) {
            EXPECT_TRUE(near(image.pixel(corner), 25, 25, 25)) << corner.x() << "," << corner.y();
        }
        EXPECT_EQ(qAlpha(image.pixel(left - 1, left - 1)), 0);
        EXPECT_EQ(qAlpha(image.pixel(right + 1, right + 1)), 0);
        EXPECT_TRUE(near(image.pixel(left + 1, left + 1), 255, 255, 255));
    }
}

// Checks both cursor shapes, the square of a one-pixel brush and the round footprint, because each
// has an outer and an inner outline that the eraser must swap.
TEST(FootprintCursor, TheEraserSwapsTheOutlinesAndHasNoSoftnessRing) {
    for (const CanvasTool tool : {CanvasTool::Brush, CanvasTool::Eraser}) {
        SCOPED_TRACE(static_cast<int>(tool));
        const QImage square = image_of(build_footprint_cursor(one_pixel_brush(8.0, tool)));
        const bool eraser = tool == CanvasTool::Eraser;
        // At zoom 8 the square starts at 8 − 4 = 4, so (4, 4) is a corner of the outer outline and
        // (5, 5) the matching corner of the inner one.
        EXPECT_TRUE(eraser ? near(square.pixel(4, 4), 255, 255, 255) : near(square.pixel(4, 4), 25, 25, 25));
        EXPECT_TRUE(eraser ? near(square.pixel(5, 5), 25, 25, 25) : near(square.pixel(5, 5), 255, 255, 255));

        // A 40-pixel brush at 100 %: radius 20; a softness of 50 % puts the ring at 10.
        FootprintCursorSettings soft;
        soft.tool = tool;
        soft.brush_size = 40;
        soft.softness = 50;
        const QImage round = image_of(build_footprint_cursor(soft));
        // The side is the 40-pixel diameter plus 5, which puts the centre at pixel 22. The reads
        // at the outer outline further down depend on this.
        ASSERT_EQ(round.size(), QSize(45, 45));
        int ring = 0;
        for (int y = 0; y < round.height(); ++y) {
            for (int x = 0; x < round.width(); ++x) {
                const QRgb p = round.pixel(x, y);
                // The outlines are shades of grey, whose red and blue are equal even where they
                // blend, so a clear surplus of blue picks out the softness ring alone.
                if (qAlpha(p) > 0 && qBlue(p) > qRed(p) + 40) ++ring;
            }
        }
        if (eraser) {
            EXPECT_EQ(ring, 0);
        } else {
            // A lower bound rather than an exact count keeps the check independent of how the
            // ring's edge is smoothed.
            EXPECT_GT(ring, 10);
        }
        // The outer outline's outer half lies in the pixel left of x = 22 − 20.
        const QRgb outer = round.pixel(22 - 21, 22);
        // The alpha has to be checked as well: an empty pixel reads as red 0 and would pass for
        // the brush's dark outline on the next line.
        EXPECT_GT(qAlpha(outer), 0);
        EXPECT_EQ(eraser, qRed(outer) > 128);
    }
}

// The side is the size on screen plus 5, with a minimum of 17: 5 × 2 + 5 = 15 becomes 17, 12 + 5
// is exactly 17, and 100 × 2 + 5 = 205. The last case shows the upper limit: 512 × 4 would be
// 2048, but the outline stops at 1024, giving 1029.
TEST(FootprintCursor, SizesFollowTheBrushOnScreen) {
    struct Case {
        int size;
        double zoom;
        // When set, this replaces the brush size and its longer edge decides: 60 × 30 gives 60 + 5
        // = 65 although the brush is 10. The other cases pass a default QSize, which is invalid,
        // and leave the size to the brush.
        QSize outline;
        int side;
    };
    for (const Case& c : std::vector<Case>{{5, 2.0, {}, 17},
                                           {2, 1.0, {}, 17},
                                           {12, 1.0, {}, 17},
                                           {100, 2.0, {}, 205},
                                           {10, 1.0, {60, 30}, 65},
                                           {512, 4.0, {}, 1029}}) {
        SCOPED_TRACE(c.size);
        FootprintCursorSettings settings;
        settings.brush_size = c.size;
        settings.logical_zoom = c.zoom;
        settings.outline_screen_size = c.outline;
        EXPECT_EQ(footprint_cursor_pixmap_side(settings), c.side);
    }
}

// Reuse is checked in two ways: copies of one pixmap share a cacheKey, and draw_count tells how
// often the cache really drew.
TEST(FootprintCursor, UnchangedSettingsReuseTheCachedCursor) {
    FootprintCursorCache cache;
    FootprintCursorSettings settings;
    settings.brush_size = 30;
    const qint64 first = cache.cursor_for(settings).pixmap().cacheKey();
    EXPECT_EQ(cache.cursor_for(settings).pixmap().cacheKey(), first);
    EXPECT_EQ(cache.draw_count(), 1);
    // A turned or flattened tip, another size or another zoom draws anew.
    const std::vector<std::function<void(FootprintCursorSettings&)>> changes = {
        [](FootprintCursorSettings& s) { s.brush_angle = 30; },
        [](FootprintCursorSettings& s) { s.roundness = 50; },
        [](FootprintCursorSettings& s) { s.brush_size = 31; },
        [](FootprintCursorSettings& s) { s.logical_zoom = 2; },
        [](FootprintCursorSettings& s) { s.tool = CanvasTool::Eraser; },
    };
    // Starts at the one draw made above. The changes pile up on the same settings object, so each
    // step differs from the one before by a single field and no earlier state comes back.
    int draws = 1;
    for (const auto& change : changes) {
        change(settings);
        (void)cache.cursor_for(settings);
        // The first request after a change must draw exactly once; the second request below, with
        // the same settings, must leave the count alone.
        EXPECT_EQ(cache.draw_count(), ++draws);
        (void)cache.cursor_for(settings);
        EXPECT_EQ(cache.draw_count(), draws);
    }
}

TEST(CursorImages, SizesHotSpotsAndCaching) {
    struct Case {
        const char* name;
        // A factory instead of a finished cursor, since the test has to ask twice to see whether
        // the same pixmap comes back.
        std::function<QCursor()> make;
        QSize size;
        QPoint hotspot;
        bool cached;
    };
    const std::vector<Case> cases = {
        {"pen none", [] { return pen_tool_cursor(PenHoverAction::none); }, {32, 32}, {10, 10}, true},
        {"pen close", [] { return pen_tool_cursor(PenHoverAction::close_path); }, {32, 32}, {10, 10}, true},
        {"selection add", [] { return selection_tool_cursor(SelectionMode::Add); }, {32, 32}, {10, 10}, true},
        {"wand", [] { return magic_wand_cursor(SelectionMode::New); }, {32, 32}, {6, 6}, true},
        {"zoom in", [] { return zoom_tool_cursor(false); }, {24, 24}, {10, 10}, false},
        {"retouch source", [] { return retouch_source_cursor(); }, {25, 25}, {12, 12}, true},
        {"add stop", [] { return gradient_stop_cursor(true, 1); }, {32, 32}, {10, 10}, true},
        {"remove stop sharp", [] { return gradient_stop_cursor(false, 2); }, {64, 64}, {10, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QCursor cursor = c.make();
        EXPECT_EQ(cursor.pixmap().size(), c.size);
        EXPECT_EQ(cursor.hotSpot(), c.hotspot);
        const QImage image = image_of(cursor);
        // The top right corner lies clear of the drawing in all these cursors, so an opaque pixel
        // here means that the background was not left transparent.
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, 0)), 0);
        // Compares in both directions: a cached cursor must return the same pixmap, and the zoom
        // cursor, marked false, must return a new one. A change to the caching of either kind
        // fails here.
        EXPECT_EQ(c.make().pixmap().cacheKey() == cursor.pixmap().cacheKey(), c.cached);
    }
    // The 64 device pixels at a ratio of 2 cover 32 logical pixels. That is why the hot spot in
    // the table is still (10, 10) and not (20, 20).
    EXPECT_EQ(gradient_stop_cursor(false, 2).pixmap().devicePixelRatio(), 2.0);
    // The badge sits at (23, 23): the crosshair alone leaves it empty.
    EXPECT_EQ(qAlpha(image_of(pen_tool_cursor(PenHoverAction::none)).pixel(23, 23)), 0);
    EXPECT_GT(qAlpha(image_of(pen_tool_cursor(PenHoverAction::continue_path)).pixel(23, 23)), 0);
    EXPECT_GT(qAlpha(image_of(pen_tool_cursor(PenHoverAction::add_anchor)).pixel(23, 23)), 0);
    // Each mode has its own badge; the zoom-out cursor lacks the plus bar.
    EXPECT_NE(image_of(selection_tool_cursor(SelectionMode::Add)),
              image_of(selection_tool_cursor(SelectionMode::Subtract)));
    EXPECT_NE(image_of(zoom_tool_cursor(false)), image_of(zoom_tool_cursor(true)));
    // Two pixels above the hot spot at (10, 10), on the upright bar of the plus.
    EXPECT_GT(qAlpha(image_of(zoom_tool_cursor(false)).pixel(10, 8)), 0);
}

// A real window with a 40 × 40 document. The tests reach the cursor in two ways: by asking the
// canvas directly through cursor_for, or by sending it mouse and key events so that its own hover
// handling decides.
struct ToolCursorWindow : testing::Test {
    ToolCursorWindow()
        : session(harness.add_document(Document(40, 40, PixelFormat::rgba8()))), canvas(*session.canvas) {
        canvas.center_document_in_view();
    }
    // Hands the modifiers straight to the canvas, so the result doesn't depend on keys physically
    // held. The tool stays selected afterwards, and some tests hover with the tool that the last
    // call here left behind.
    QCursor cursor_for(CanvasTool tool, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        canvas.set_tool(tool);
        canvas.update_tool_cursor(modifiers);
        return canvas.cursor();
    }
    // The order of these three members matters: session is taken from harness and canvas from
    // session, and members are initialised in the order of their declaration.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(ToolCursorWindow, EachToolShowsItsCursor) {
    // With a selection the modifiers choose the operation.
    canvas.select_all();
    struct Case {
        CanvasTool tool;
        Qt::KeyboardModifiers modifiers;
        std::function<QCursor()> expected;
    };
    // Shift with Alt is the case that differs between tools: Marquee intersects, while
    // ObjectSelection adds.
    const std::vector<Case> cases = {
        {CanvasTool::Marquee, Qt::NoModifier, [] { return selection_tool_cursor(SelectionMode::New); }},
        {CanvasTool::Lasso, Qt::ShiftModifier, [] { return selection_tool_cursor(SelectionMode::Add); }},
        {CanvasTool::MagicWand, Qt::AltModifier, [] { return magic_wand_cursor(SelectionMode::Subtract); }},
        {CanvasTool::ObjectSelection, Qt::ShiftModifier | Qt::AltModifier,
         [] { return selection_tool_cursor(SelectionMode::Add); }},
        {CanvasTool::Marquee, Qt::ShiftModifier | Qt::AltModifier,
         [] { return selection_tool_cursor(SelectionMode::Intersect); }},
        {CanvasTool::AddAnchor, Qt::NoModifier, [] { return pen_tool_cursor(PenHoverAction::add_anchor); }},
        {CanvasTool::ConvertPoint, Qt::NoModifier, [] { return pen_tool_cursor(PenHoverAction::convert_anchor); }},
        {CanvasTool::RotateView, Qt::NoModifier, [] { return rotate_cursor(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tool));
        const QCursor shown = cursor_for(c.tool, c.modifiers);
        // Compares pixels rather than cache keys, because a cursor may be drawn anew for each
        // request. The hot spot is not part of the image and needs its own check.
        EXPECT_EQ(image_of(shown), image_of(c.expected()));
        EXPECT_EQ(shown.hotSpot(), c.expected().hotSpot());
    }
    // Asks for Lasso again without Shift: the Add cursor it showed in the table must not stick to
    // the tool.
    EXPECT_EQ(image_of(cursor_for(CanvasTool::Lasso)), image_of(selection_tool_cursor(SelectionMode::New)));
    EXPECT_NE(image_of(cursor_for(CanvasTool::Lasso)), image_of(selection_tool_cursor(SelectionMode::Add)));
    EXPECT_EQ(cursor_for(CanvasTool::Hand).shape(), Qt::OpenHandCursor);
    // Tools with no cursor of their own show the cross.
    for (const CanvasTool tool : {CanvasTool::RedEye, CanvasTool::Rect, CanvasTool::Ellipse, CanvasTool::Line,
                                  CanvasTool::Gradient, CanvasTool::Fill, CanvasTool::Polygon}) {
        EXPECT_EQ(cursor_for(tool).shape(), Qt::CrossCursor) << static_cast<int>(tool);
    }
    EXPECT_EQ(cursor_for(CanvasTool::Brush, Qt::ControlModifier).shape(), Qt::SizeAllCursor);
    const QImage zoom_in = image_of(cursor_for(CanvasTool::Zoom));
    EXPECT_EQ(zoom_in, image_of(zoom_tool_cursor(false)));
    EXPECT_EQ(image_of(cursor_for(CanvasTool::Zoom, Qt::AltModifier)), image_of(zoom_tool_cursor(true)));
}

// The order of precedence under test: a held space bar or a caller's click reading wins over the
// cursor of the active tool, and when it ends the tool's cursor comes back.
TEST_F(ToolCursorWindow, HeldKeysAndBorrowedClicksComeBeforeTheToolsCursor) {
    // Hand with Control or Alt would zoom; the space bar holds the hand over any tool.
    EXPECT_EQ(image_of(cursor_for(CanvasTool::Hand, Qt::ControlModifier)), image_of(zoom_tool_cursor(false)));
    EXPECT_EQ(image_of(cursor_for(CanvasTool::Hand, Qt::AltModifier)), image_of(zoom_tool_cursor(true)));
    canvas.set_tool(CanvasTool::Brush);
    canvas.setFocus();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&canvas, &space);
    // No modifiers are passed, so the open hand can come only from the canvas having remembered
    // the space key press.
    canvas.update_tool_cursor(Qt::NoModifier);
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    // Without the release the canvas would go on holding the hand, and the brush's footprint could
    // not return.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&canvas, &release);
    canvas.update_tool_cursor(Qt::NoModifier);
    // BitmapCursor is the shape Qt reports for a cursor made from a pixmap, here the brush's
    // footprint.
    EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);

    // A caller reading a click keeps its cursor over the brush's footprint.
    canvas.set_transient_read_interaction([](const CanvasReadGesture&) {}, QCursor(Qt::PointingHandCursor));
    canvas.update_tool_cursor(Qt::NoModifier);
    EXPECT_EQ(canvas.cursor().shape(), Qt::PointingHandCursor);
    canvas.clear_transient_read_interaction();
    canvas.update_tool_cursor(Qt::NoModifier);
    EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);
    // Clone shows its source cursor while the source key is held.
    EXPECT_EQ(image_of(cursor_for(CanvasTool::Clone, Qt::AltModifier)), image_of(retouch_source_cursor()));
}

TEST_F(ToolCursorWindow, TheBrushFootprintFollowsSizeAndZoomAndIsReused) {
    canvas.set_tool(CanvasTool::Brush);
    canvas.set_brush_size(1);
    canvas.set_zoom(8);
    canvas.update_tool_cursor(Qt::NoModifier);
    // Size 1 at zoom 8 gives the 8-pixel square in the minimum pixmap of 17, with its corner at
    // (4, 4), the same numbers as in the FootprintCursor tests.
    EXPECT_EQ(canvas.cursor().pixmap().size(), QSize(17, 17));
    EXPECT_TRUE(near(image_of(canvas.cursor()).pixel(4, 4), 25, 25, 25));
    const qint64 key = canvas.cursor().pixmap().cacheKey();
    canvas.update_tool_cursor(Qt::NoModifier);
    // The same cacheKey means that the canvas went through its cache; an equal but newly drawn
    // pixmap would have another key.
    EXPECT_EQ(canvas.cursor().pixmap().cacheKey(), key);

    canvas.set_brush_size(20);
    canvas.set_zoom(2);
    canvas.update_tool_cursor(Qt::NoModifier);
    // 20 × 2 + 5 = 45.
    EXPECT_EQ(canvas.cursor().pixmap().size(), QSize(45, 45));
    canvas.set_brush_base_shape(30, 50);
    canvas.update_tool_cursor(Qt::NoModifier);
    EXPECT_NE(canvas.cursor().pixmap().cacheKey(), key);

    canvas.set_tool(CanvasTool::Eraser);
    canvas.set_brush_size(1);
    canvas.set_zoom(8);
    canvas.update_tool_cursor(Qt::NoModifier);
    // Dark for the brush at the same size and zoom, white for the eraser, so the canvas has to
    // pass its current tool on to the footprint.
    EXPECT_TRUE(near(image_of(canvas.cursor()).pixel(4, 4), 255, 255, 255));
}


TEST_F(ToolCursorWindow, TheCursorTellsWhatAPressOfTheToolWouldDo) {
    // Sends a mouse move without a button. The offset of one widget pixel moves the pointer off
    // the document pixel's top left corner, where rounding could place it in the neighbouring
    // pixel.
    const auto hover = [&](QPoint document_point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(canvas.widget_position(document_point) + QPoint(1, 1));
        QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(&canvas, &move);
        return canvas.cursor();
    };
    // Move: the move pointer where a press would drag nothing, the move cross over a layer.
    canvas.set_tool(CanvasTool::Move);
    EXPECT_EQ(image_of(hover(QPoint(5, 5))), image_of(move_pointer_cursor()));
    // Covers document pixels 0 to 9 in both directions, so (5, 5) lies on the layer and (30, 30)
    // beside it.
    Layer square(7, "Square", PixelBuffer(10, 10, PixelFormat::rgba8()));
    square.pixels().clear(255);
    session.document.add_layer(std::move(square));
    // The document was edited directly, so the canvas has to be told before the next hover can be
    // expected to find the new layer.
    canvas.document_changed();
    EXPECT_EQ(hover(QPoint(5, 5)).shape(), Qt::SizeAllCursor);
    EXPECT_EQ(image_of(hover(QPoint(30, 30))), image_of(move_pointer_cursor()));

    // The selection tools' move key shows the move cross; with the other key the operation's cross.
    canvas.set_tool(CanvasTool::Marquee);
    EXPECT_EQ(hover(QPoint(20, 20), Qt::ControlModifier).shape(), Qt::SizeAllCursor);
    // Nothing is selected in this test, and Alt held together with Control gives the New cross,
    // not Subtract.
    EXPECT_EQ(image_of(hover(QPoint(20, 20), Qt::ControlModifier | Qt::AltModifier)),
              image_of(selection_tool_cursor(SelectionMode::New)));

    // The Pen: what a click would do, the direct-select arrow with Control.
    EXPECT_EQ(image_of(cursor_for(CanvasTool::Pen)), image_of(pen_tool_cursor(PenHoverAction::none)));
    EXPECT_EQ(image_of(cursor_for(CanvasTool::Pen, Qt::ControlModifier)), image_of(direct_select_cursor()));

    // Clone and Healing Brush without a source would refuse; Type, Type Mask and Crop.
    EXPECT_EQ(cursor_for(CanvasTool::Clone).shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(cursor_for(CanvasTool::HealingBrush).shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(cursor_for(CanvasTool::Type).shape(), Qt::IBeamCursor);
    // Over a text layer Control would move it, unless its position is locked.
    Layer* text = test::add_text_layer(session.document, "Text", 20, 20);
    ASSERT_NE(text, nullptr);
    canvas.document_changed();
    // Two pixels in from the left edge at half height, which keeps the point inside the text's
    // bounds whatever size the font gives them.
    const QPoint over_text(text->bounds().x + 2, text->bounds().y + text->bounds().height / 2);
    // Type is still the active tool, left selected by the last cursor_for call.
    EXPECT_EQ(hover(over_text, Qt::ControlModifier).shape(), Qt::SizeAllCursor);
    EXPECT_EQ(hover(over_text).shape(), Qt::IBeamCursor);
    // No document_changed follows, so the next hover passes only if the canvas reads the lock
    // flags afresh when it chooses the cursor.
    text->set_lock_flags(kLayerLockPosition);
    EXPECT_EQ(hover(over_text, Qt::ControlModifier).shape(), Qt::IBeamCursor);
    EXPECT_EQ(cursor_for(CanvasTool::TypeMask).shape(), Qt::IBeamCursor);
    EXPECT_EQ(cursor_for(CanvasTool::Crop).shape(), Qt::CrossCursor);
}

TEST_F(ToolCursorWindow, ABrushTipImageShowsItsOwnOutline) {
    canvas.set_tool(CanvasTool::Brush);
    canvas.set_brush_size(16);
    canvas.set_zoom(2);
    canvas.update_tool_cursor(Qt::NoModifier);
    // Measured rather than written as a number, so that the end of the test can check that
    // removing the tip restores exactly this size.
    const QSize footprint = canvas.cursor().pixmap().size();
    auto tip = std::make_shared<BrushTip>();
    tip->width = 8;
    tip->height = 8;
    // One mask value per tip pixel, 8 × 8 = 64; a change of width or height needs the matching
    // count here.
    tip->mask.assign(64, 255);
    canvas.set_brush_tip(tip, QStringLiteral("library.square"));
    canvas.update_tool_cursor(Qt::NoModifier);
    // The 16 px tip at 200 % is a 32 px square outline with its rim, centred, with the centre cross.
    const QImage shown = image_of(canvas.cursor());
    // The 32-pixel outline plus 9 gives 41. With the centre at 20 the outline begins at 20 − 16 =
    // 4, which is where the corner is read below.
    EXPECT_EQ(shown.size(), QSize(41, 41));
    EXPECT_NE(shown.size(), footprint);
    EXPECT_EQ(canvas.cursor().hotSpot(), QPoint(20, 20));
    EXPECT_GT(qAlpha(shown.pixel(20, 20)), 0);
    EXPECT_GT(qAlpha(shown.pixel(4, 4)), 0);  // a square's corner, where a round footprint has nothing
    // Between the outline at 4 and the small cross at 20 the cursor stays empty, so the tip is
    // drawn as an outline and not as a filled shape.
    EXPECT_EQ(qAlpha(shown.pixel(12, 12)), 0);
    // Without the tip the footprint comes back.
    canvas.set_brush_tip(nullptr, QString());
    canvas.update_tool_cursor(Qt::NoModifier);
    EXPECT_EQ(canvas.cursor().pixmap().size(), footprint);
}

TEST_F(ToolCursorWindow, TheRulerMovesItsLineFromTheBodyAndDragsItsEnds) {
    canvas.set_zoom(4);
    // The fixture centred the document at its earlier zoom, so it is centred again after the
    // change.
    canvas.center_document_in_view();
    canvas.set_tool(CanvasTool::Ruler);
    // Takes the offset in screen pixels apart from the document point, because the line's reach is
    // measured on screen: at zoom 4 an offset of 3 is less than one document pixel.
    const auto hover = [&](QPointF document_point, QPointF screen_offset = {}) {
        const QPointF at = canvas.widget_position_f(document_point) + screen_offset;
        QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &move);
        return canvas.cursor().shape();
    };
    // Without a line every press starts one.
    EXPECT_EQ(hover({20, 20}), Qt::CrossCursor);
    // Thirty document pixels long, 120 on screen, so its middle at (20, 20) is 60 screen pixels
    // from either end and clearly belongs to the body.
    canvas.set_ruler_line(RulerLine{QPointF(5, 20), QPointF(35, 20), std::nullopt});
    EXPECT_EQ(hover({20, 20}), Qt::SizeAllCursor);
    // The reach is in screen pixels, whatever the zoom (the pointer is read in whole pixels).
    EXPECT_EQ(hover({20, 20}, {0, 3}), Qt::SizeAllCursor);
    // The body still answers 3 pixels away and no longer at 6, so the limit lies between the two.
    EXPECT_EQ(hover({20, 20}, {0, 6}), Qt::CrossCursor);
    // Five screen pixels along the line from its end still count as the end, which takes
    // precedence over the body there.
    EXPECT_EQ(hover({35, 20}, {-5, 0}), Qt::CrossCursor);
    EXPECT_EQ(hover({5, 20}), Qt::CrossCursor);
    EXPECT_EQ(hover({20, 30}), Qt::CrossCursor);
    // The protractor's second arm moves the whole line too.
    canvas.set_ruler_line(RulerLine{QPointF(5, 20), QPointF(5, 35), QPointF(35, 20)});
    // The first arm now runs down from (5, 20) to (5, 35), 60 screen pixels away, so this point
    // can be hit through the second arm alone.
    EXPECT_EQ(hover({20, 20}), Qt::SizeAllCursor);
    canvas.clear_ruler_line();
    EXPECT_EQ(hover({20, 20}), Qt::CrossCursor);
}

TEST_F(ToolCursorWindow, OverTheRulersEveryToolShowsTheArrowUnlessTheSpaceBarHoldsTheHand) {
    canvas.set_rulers_visible(true);
    canvas.setFocus();
    // Three pixels from the widget's left edge, halfway down, which is on the left ruler and clear
    // of the top one.
    const QPointF over_left_ruler(3, canvas.height() / 2);
    for (const CanvasTool tool : {CanvasTool::Brush, CanvasTool::Marquee, CanvasTool::Move, CanvasTool::Pen,
                                  CanvasTool::Type, CanvasTool::Rect, CanvasTool::Crop, CanvasTool::Zoom}) {
        SCOPED_TRACE(static_cast<int>(tool));
        harness.window().activate_tool(tool);
        QMouseEvent move(QEvent::MouseMove, over_left_ruler, canvas.mapToGlobal(over_left_ruler), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &move);
        EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
        // A key change brings no new pointer position, so the canvas must remember that the
        // pointer is over the ruler or the tool's cursor would appear.
        canvas.update_tool_cursor(Qt::ShiftModifier);
        EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
    }
    harness.window().activate_tool(CanvasTool::Brush);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&canvas, &space);
    canvas.update_tool_cursor(Qt::NoModifier);
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&canvas, &release);
    canvas.update_tool_cursor(Qt::NoModifier);
    // The pointer has not moved since the loop, so letting go of the space bar must lead back to
    // the ruler's arrow and not to the brush's footprint.
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ToolCursorWindow, ArtboardAndShapeBoxCursorsFollowThePointerAndSurviveKeyChanges) {
    const auto hover = [&](QPointF document_point) {
        const QPointF at = canvas.widget_position_f(document_point);
        QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &move);
        return canvas.cursor().shape();
    };
    // A key change asks the tool cursor again at the same place.
    const auto after_shift = [&] {
        canvas.update_tool_cursor(Qt::ShiftModifier);
        return canvas.cursor().shape();
    };
    canvas.set_zoom(4);
    canvas.center_document_in_view();
    Layer board = make_artboard_group(session.document.allocate_layer_id(), "Artboard 1", Rect{0, 0, 20, 40},
                                      ArtboardBackground::white, RgbColor{});
    // Read before the move below, after which board must no longer be used.
    const std::uint64_t board_id = board.id();
    session.document.layers().push_back(std::move(board));
    session.document.set_active_layer(board_id);
    canvas.document_changed();
    harness.window().activate_tool(CanvasTool::Artboard);
    // The board covers x 0 to 20 and y 0 to 40, the left half of the document. So (20, 20) is the
    // middle of its right edge, (20, 40) its bottom right corner, (10, 20) its inside and (30, 20)
    // a point outside.
    EXPECT_EQ(hover({20, 20}), Qt::SizeHorCursor);
    EXPECT_EQ(after_shift(), Qt::SizeHorCursor);
    EXPECT_EQ(hover({20, 40}), Qt::SizeFDiagCursor);
    EXPECT_EQ(after_shift(), Qt::SizeFDiagCursor);
    EXPECT_EQ(hover({10, 20}), Qt::OpenHandCursor);
    EXPECT_EQ(after_shift(), Qt::OpenHandCursor);
    EXPECT_EQ(hover({30, 20}), Qt::CrossCursor);

    // A pending pixel rectangle's box: its corner resizes it, its inside moves it.
    harness.window().set_vector_tool_mode(2);
    canvas.set_vector_tool_mode(2);
    harness.window().activate_tool(CanvasTool::Rect);
    const std::uint64_t pixels = session.document.allocate_layer_id();
    session.document.add_layer(Layer(pixels, "Pixels", LayerKind::pixel));
    // Replaces the artboard as the active layer, so that the rectangle is drawn with a pixel layer
    // active.
    session.document.set_active_layer(pixels);
    canvas.document_changed();
    const auto send = [&](QEvent::Type type, QPointF document_point, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF at = canvas.widget_position_f(document_point);
        QMouseEvent event(type, at, canvas.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    // Drags from (24, 8) to (36, 24), to the right of the artboard. At zoom 4 that is 48 × 64
    // screen pixels, enough to keep the corner and the centre apart.
    send(QEvent::MouseButtonPress, {24, 8}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {30, 16}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {36, 24}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {36, 24}, Qt::LeftButton, Qt::NoButton);
    // Fatal, because the next line dereferences an optional that needs a shape to be pending.
    ASSERT_TRUE(canvas.has_pending_pixel_shape());
    const QRectF box = *canvas.shape_resize_box_rect();
    EXPECT_EQ(hover(box.bottomRight()), Qt::SizeFDiagCursor);
    EXPECT_EQ(after_shift(), Qt::SizeFDiagCursor);
    EXPECT_EQ(hover(box.center()), Qt::SizeAllCursor);
    EXPECT_EQ(after_shift(), Qt::SizeAllCursor);
    // Just outside a corner it turns the box.
    EXPECT_EQ(hover(box.bottomRight() + QPointF(3, 3)), Qt::BitmapCursor);
    // Different pixmap cursors all report BitmapCursor, so the image is kept to show that the key
    // change leaves the very same turning cursor.
    const QImage turning = image_of(canvas.cursor());
    canvas.update_tool_cursor(Qt::ShiftModifier);
    EXPECT_EQ(image_of(canvas.cursor()), turning);
    // Away from the box the tool's own cursor shows.
    const Qt::CursorShape away = hover(box.bottomRight() + QPointF(12, 12));
    EXPECT_NE(away, Qt::SizeFDiagCursor);
    EXPECT_NE(away, Qt::SizeAllCursor);
    EXPECT_NE(away, Qt::BitmapCursor);
    EXPECT_EQ(after_shift(), away);
}

}  // namespace
}  // namespace velmor::ui

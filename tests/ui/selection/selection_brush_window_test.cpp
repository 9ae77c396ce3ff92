// The Selection Brush on the real main window's canvas: strokes with Shift
// and the subtract key, Escape mid-stroke, strokes outside the canvas, the
// tinted overlay grabbed from the canvas, its tiles at a reduced scale and
// their bounded cache, the cursor, and the live outline traced in the
// background while a stroke runs and after it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>

#include <cstdint>
#include <memory>
#include <string>

#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Strokes are played as synthetic Qt mouse and key events on a canvas inside a real window, and
// what they leave is read back as regions, undo counts, status texts and grabbed pixels. The
// fixture opens a grey document at zoom 2 with a hard, fully opaque brush of diameter 20, so a
// click should select exactly what hard_disc() computes. Points are given in document pixels and
// mapped to the widget just before sending. Outline traces run on background workers, so a test
// calls settle_workers() before it reads a finished one.
constexpr int kWidth = 120;
constexpr int kHeight = 90;

// An opaque grey ground.
[[nodiscard]] Document grey_document(int width = kWidth, int height = kHeight) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < width; ++x, p += 4) {
            // Equal channels of 128 keep the arithmetic of the tint checks simple, and any colour
            // in a grabbed pixel must come from the overlay.
            p[0] = p[1] = p[2] = 128;
            p[3] = 255;
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    // The layer has to be in the list before its id can be read back through front().
    document.set_active_layer(document.layers().front().id());
    return document;
}

// The exclusive or keeps the pixels that lie in just one of the regions, so an empty result means
// the same pixels however each region is split into rectangles.
[[nodiscard]] bool same_area(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

// The disc a hard brush of diameter size paints at a point.
[[nodiscard]] QRegion hard_disc(QPoint centre, int size) {
    // A size of 20 gives a radius of 10 and a box of 21 × 21 pixels around the centre.
    const int r = size / 2;
    QRegion region;
    for (int y = centre.y() - r; y <= centre.y() + r; ++y) {
        for (int x = centre.x() - r; x <= centre.x() + r; ++x) {
            const int dx = x - centre.x();
            const int dy = y - centre.y();
            // The rim counts as inside: at radius 10 the offset (8, 6) gives 64 + 36 = 100 and is
            // kept, while (8, 7) gives 113 and is not. The clip uses kWidth and kHeight, so the
            // result holds for the default document size alone.
            if (dx * dx + dy * dy <= r * r && x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
                region += QRect(x, y, 1, 1);
            }
        }
    }
    return region;
}

// Waits until no tracked worker is left and its results have reached the widgets. Handling a
// result may start another worker, so the count is read again after each round of events, for up
// to 200 rounds. The function returns void because ASSERT_TRUE needs that.
void settle_workers() {
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(5000)));
        QCoreApplication::processEvents();
        if (tracked_background_worker_count() == 0) {
            // A worker may post its result and end between the first event pass and the count, so
            // one more pass delivers what it left in the queue.
            QCoreApplication::processEvents();
            return;
        }
    }
}

struct SelectionBrushWindow : testing::Test {
    // The references are bound in the order in which the members are declared: the harness opens
    // the document, the session comes from the harness and the canvas from the session.
    SelectionBrushWindow() : session(harness.add_document(grey_document())), canvas(*session.canvas) {
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        harness.trigger(QStringLiteral("tools.selection_brush"));
        canvas.setFocus();
        canvas.set_selection_brush_size(20);
        // Full hardness and opacity leave no soft rim, which is what allows an exact comparison
        // with hard_disc().
        canvas.set_selection_brush_hardness(100);
        canvas.set_selection_brush_opacity(100);
    }

    // At zoom 2 a document pixel is two widget units wide, so adding 1 aims at its middle and not
    // at its corner, where rounding could pick a neighbour.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }
    // The event is delivered synchronously, so the canvas has handled it when this returns and the
    // event can live on the stack. button is the one that changed and buttons are those held after
    // the change; this is why a move passes no button but the left one as held, and a release the
    // reverse.
    void send(QEvent::Type type, QPoint document_point, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = at(document_point);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void move(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Presses at the first point, moves through the rest and releases at the last. The list must
    // not be empty, since its first point is read unchecked. With a single point the loop does not
    // run and the stroke is a plain click.
    void stroke(std::initializer_list<QPoint> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint* p = points.begin();
        press(*p, modifiers);
        for (++p; p != points.end(); ++p) {
            move(*p, modifiers);
        }
        release(*(points.end() - 1), modifiers);
    }
    void key(int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    // Tests compare this count before and after an action to see whether it was recorded as an
    // undo step.
    [[nodiscard]] std::size_t steps() const { return session.history.undo_states.size(); }

    // Must stay the first member: session, canvas and messages all refer to things it owns, so it
    // has to be built before them and destroyed after them.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
    test::StatusMessages messages{harness.window().statusBar()};
};

TEST_F(SelectionBrushWindow, SettersClampAndTheSameOverlayKeepsTheTiles) {
    struct IntCase {
        int given, size, strength;
    };
    // One given value goes to all three setters. Size is held to 1..1024, hardness and opacity to
    // 0..100, so 150 stays 150 as a size but becomes 100 as a strength, and 0 is raised to 1 as a
    // size alone.
    for (const IntCase& c : {IntCase{0, 1, 0}, IntCase{1, 1, 1}, IntCase{2, 2, 2}, IntCase{5000, 1024, 100},
                             IntCase{-5, 1, 0}, IntCase{150, 150, 100}}) {
        canvas.set_selection_brush_size(c.given);
        canvas.set_selection_brush_hardness(c.given);
        canvas.set_selection_brush_opacity(c.given);
        EXPECT_EQ(canvas.selection_brush_size(), c.size) << c.given;
        EXPECT_EQ(canvas.selection_brush_hardness(), c.strength) << c.given;
        EXPECT_EQ(canvas.selection_brush_opacity(), c.strength) << c.given;
    }
    // An invalid colour falls back to red, and 150 is cut to 100.
    canvas.set_selection_brush_overlay(QColor(), 150);
    EXPECT_EQ(canvas.selection_brush_overlay_color(), QColor(255, 0, 0));
    EXPECT_EQ(canvas.selection_brush_overlay_opacity(), 100);
    // The alpha of 100 in the given colour is dropped: the getter returns the colour opaque, and
    // the strength of the tint comes from the separate opacity.
    canvas.set_selection_brush_overlay(QColor(0, 0, 255, 100), -5);
    EXPECT_EQ(canvas.selection_brush_overlay_color(), QColor(0, 0, 255));
    EXPECT_EQ(canvas.selection_brush_overlay_opacity(), 0);

    canvas.set_selection_brush_overlay(QColor(0, 0, 255), 50);
    canvas.select_region(QRegion(QRect(10, 10, 30, 30)));
    (void)canvas.grab();
    // The grab before this made the canvas paint, which is what fills the tile cache; without it
    // the count could not show whether tiles were kept.
    const std::uint64_t shown = canvas.selection_brush_overlay_pixels();
    EXPECT_GT(shown, 0u);
    canvas.set_selection_brush_overlay(QColor(0, 0, 255, 10), 50);  // the same once made opaque
    EXPECT_EQ(canvas.selection_brush_overlay_pixels(), shown);
    canvas.set_selection_brush_overlay(QColor(0, 255, 0), 50);
    // Tiles hold pixels that are already coloured, so a new colour makes them useless. The count
    // is zero before any repaint.
    EXPECT_EQ(canvas.selection_brush_overlay_pixels(), 0u);
}

TEST_F(SelectionBrushWindow, AClickIsOneDabAndOneStep) {
    const std::size_t before = steps();
    stroke({QPoint(40, 40)});
    EXPECT_FALSE(canvas.selection_brush_stroke_active());
    EXPECT_TRUE(same_area(canvas.selected_document_region(), hard_disc(QPoint(40, 40), 20)));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Selection Brush"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Selection Brush added to the selection")));
    // One undo is enough to take back the whole click.
    harness.window().undo();
    EXPECT_FALSE(canvas.has_selection());
}

TEST_F(SelectionBrushWindow, AStrokeOutsideTheCanvasChangesNothing) {
    // Starting from a selection shows both that a stroke in the void does not replace it and that
    // it adds no undo step.
    canvas.select_region(QRegion(QRect(5, 5, 10, 10)));
    const std::size_t before = steps();
    // 11 pixels beyond the left edge is beyond the radius of 10.
    stroke({QPoint(-11, 20), QPoint(-11, 60), QPoint(-30, 70)});
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(5, 5, 10, 10))));
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(canvas.selection_brush_stroke_active());
}

TEST_F(SelectionBrushWindow, ShiftAddsTheSubtractKeySubtractsAndIntersectAdds) {
    const QRegion base(QRect(30, 30, 40, 30));
    canvas.select_region(base);
    // The disc spans x from 70 to 90 and the base ends at 69, so the two do not overlap and a
    // stroke that replaced the base would be noticed.
    stroke({QPoint(80, 20)}, Qt::ShiftModifier);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), base.united(hard_disc(QPoint(80, 20), 20))));

    canvas.select_region(base);
    // This disc spans (40, 35) to (60, 55), wholly within the base, so the expected result is the
    // base with a round hole.
    stroke({QPoint(50, 45)}, Qt::AltModifier);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), base.subtracted(hard_disc(QPoint(50, 45), 20))));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Selection Brush subtracted from the selection")));

    canvas.select_region(base);
    // Both keys together are the combination for intersecting. The disc does not touch the base,
    // so a real intersection would leave nothing, while the brush is expected to add.
    stroke({QPoint(10, 10)}, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), base.united(hard_disc(QPoint(10, 10), 20))));
}

TEST_F(SelectionBrushWindow, WithNothingSelectedTheStoredSubtractModeSubtracts) {
    canvas.set_selection_mode(SelectionMode::Subtract);
    const std::size_t before = steps();
    // Shift is held, yet with no selection to add to the stored mode decides, and the stroke
    // subtracts from nothing. The status text appears all the same.
    stroke({QPoint(40, 40)}, Qt::ShiftModifier);
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Selection Brush subtracted from the selection")));
    EXPECT_EQ(steps(), before);  // nothing changed, nothing recorded
}

TEST_F(SelectionBrushWindow, EscapeMidStrokeLeavesSelectionHistoryAndOverlayAsTheyWere) {
    const QRegion base(QRect(30, 30, 20, 20));
    canvas.select_region(base);
    const std::size_t before = steps();
    (void)canvas.grab();
    // The picture kept is the second of two grabs, here and after Escape, so both come from a
    // canvas that has already painted once in its present state.
    const QImage alone = canvas.grab().toImage();
    press(QPoint(80, 60));
    move(QPoint(90, 70));
    EXPECT_TRUE(canvas.selection_brush_stroke_active());
    // The plane holding the stroke's coverage exists while the stroke runs and must be gone after
    // the cancel.
    EXPECT_FALSE(canvas.selection_brush_stroke_plane_for_testing().isNull());
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.selection_brush_stroke_active());
    EXPECT_TRUE(canvas.selection_brush_stroke_plane_for_testing().isNull());
    // The button is still down when Escape ends the stroke, so its release arrives later and must
    // not commit anything.
    release(QPoint(90, 70));
    EXPECT_TRUE(same_area(canvas.selected_document_region(), base));
    EXPECT_EQ(steps(), before);
    canvas.set_selection_dash_offset_for_testing(canvas.selection_dash_offset());
    (void)canvas.grab();
    const QImage after = canvas.grab().toImage();
    // Halfway between the press and the last move, about 7 pixels from the press and so inside its
    // radius of 10: tint left over from the cancelled stroke would show here.
    const QPoint painted = canvas.widget_position(QPoint(85, 65));
    EXPECT_EQ(after.pixel(painted), alone.pixel(painted));
}

TEST_F(SelectionBrushWindow, TheTintIsDrawnOverTheSelectionAndTheStroke) {
    canvas.set_selection_brush_overlay(QColor(255, 0, 0), 50);
    canvas.select_region(QRegion(QRect(10, 10, 30, 30)));
    // A fixed dash offset keeps the outline from varying between runs.
    canvas.set_selection_dash_offset_for_testing(0);
    // The button stays down during the grab, so the tint seen at this point comes from the running
    // stroke and not from the selection.
    press(QPoint(90, 60));
    (void)canvas.grab();
    const QImage shown = canvas.grab().toImage();
    // Premultiplied red at alpha 128 over grey 128: red 128 + 128 × 127 / 255, the others 128 × 127 / 255.
    const QColor tint(shown.pixel(canvas.widget_position(QPoint(20, 20)) + QPoint(1, 1)));
    EXPECT_NEAR(tint.red(), 192, 2);
    EXPECT_NEAR(tint.green(), 64, 2);
    EXPECT_NEAR(tint.blue(), 64, 2);
    const QColor stroke_tint(shown.pixel(canvas.widget_position(QPoint(90, 60)) + QPoint(1, 1)));
    // Exact equality, because the stroke and the selection both have full coverage here and take
    // the same colour from the table.
    EXPECT_EQ(stroke_tint, tint);
    const QColor outside(shown.pixel(canvas.widget_position(QPoint(60, 20)) + QPoint(1, 1)));
    EXPECT_EQ(outside, QColor(128, 128, 128));
    release(QPoint(90, 60));

    // The lookup table: opacity 50 and coverage 255 gives alpha 128, red 128.
    const std::array<std::uint32_t, 256> colors = canvas.selection_brush_overlay_colors();
    EXPECT_EQ(colors[0], 0u);
    EXPECT_EQ(colors[255], 0x80800000u);
    canvas.set_selection_brush_overlay(QColor(255, 0, 0), 100);
    // At opacity 100 the alpha is 255, so the premultiplied red keeps its full 255.
    EXPECT_EQ(canvas.selection_brush_overlay_colors()[255], 0xffff0000u);
    canvas.set_selection_brush_overlay(QColor(255, 0, 0), 0);
    (void)canvas.grab();
    EXPECT_EQ(canvas.selection_brush_overlay_pixels(), 0u);  // nothing drawn at opacity 0
}

TEST_F(SelectionBrushWindow, AtHalfScaleATilePixelIsTheMeanOfTwoByTwoDocumentPixels) {
    // At opacity 50 the alpha stops at 128 and neighbouring coverages must share colours; 100
    // spreads the table out, so a wrong mean is more likely to show.
    canvas.set_selection_brush_overlay(QColor(255, 0, 0), 100);
    // Coverage rising by column and row so that every 2 × 2 block has its own mean.
    QImage mask(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            mask.scanLine(y)[x] = static_cast<std::uint8_t>((x * 2 + y * 3 + 1) % 256);
        }
    }
    canvas.set_selection_from_mask(QRegion(0, 0, kWidth, kHeight), QRect(0, 0, kWidth, kHeight), mask);
    // Dividing by the device pixel ratio makes the scale one half in device pixels on any screen.
    canvas.set_zoom(0.5 / canvas.devicePixelRatioF());
    (void)canvas.grab();
    ASSERT_DOUBLE_EQ(canvas.selection_brush_overlay_scale(), 0.5);
    const std::array<std::uint32_t, 256> colors = canvas.selection_brush_overlay_colors();
    const QImage tile = canvas.selection_brush_tile(QPoint(0, 0), colors);
    // At half scale a tile of 128 × 128 spans 256 × 256 document pixels, so the first tile holds
    // the whole canvas in its top left 60 × 45 pixels. The sample (59, 44) below is the last one
    // covered.
    ASSERT_EQ(tile.size(), QSize(128, 128));
    for (const QPoint uv : {QPoint(0, 0), QPoint(3, 7), QPoint(59, 44), QPoint(20, 30)}) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                sum += mask.scanLine(uv.y() * 2 + dy)[uv.x() * 2 + dx];
            }
        }
        // Adding 2 before dividing by 4 rounds the mean to the nearest value. For the first block
        // the coverages are 1, 3, 4 and 6: the sum is 14, and 16 / 4 gives the table entry 4.
        EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(tile.constScanLine(uv.y()))[uv.x()], colors[(2 + sum) / 4])
            << uv.x() << "," << uv.y();
    }
    // Outside the canvas the tile stays transparent.
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(tile.constScanLine(50))[100], 0u);
    // A scale change empties the cache on the next paint.
    const std::uint64_t cached = canvas.selection_brush_overlay_pixels();
    EXPECT_GT(cached, 0u);
    canvas.set_zoom(4.0);
    (void)canvas.grab();
    // One tile of 128 × 128 is 16384 pixels. It has room for the whole 120 × 90 canvas at one tile
    // pixel per document pixel, so the tiles do not grow with the zoom of 4 and none of the
    // half-scale ones remain.
    EXPECT_EQ(canvas.selection_brush_overlay_pixels(), 16384u);
}

TEST_F(SelectionBrushWindow, TheCursorFollowsSizeZoomAndHardness) {
    canvas.set_zoom(1.0);
    struct CursorCase {
        int size, side;
    };
    // At zoom 1 a brush of 40 gets a cursor 45 pixels wide, five more than its diameter. By the
    // same sum 10 would get 15 and 400 would get 405, but they get 21 and 160, the lower and upper
    // bounds.
    for (const CursorCase& c : {CursorCase{40, 45}, CursorCase{10, 21}, CursorCase{400, 160}}) {
        canvas.set_selection_brush_size(c.size);
        const QCursor cursor = canvas.selection_brush_cursor(SelectionMode::Add);
        // The pixmap's size is in device pixels, the expected side in widget units, hence the
        // factor.
        EXPECT_EQ(cursor.pixmap().size(), QSize(c.side, c.side) * cursor.pixmap().devicePixelRatio()) << c.size;
        EXPECT_EQ(cursor.hotSpot(), QPoint(c.side / 2, c.side / 2)) << c.size;
    }
    // Hardness 50 marks a hard core of radius 10 inside the ring of radius 20; hardness 100 does not.
    canvas.set_selection_brush_size(40);
    // The pixels inked at 8 to 12 pixels from the centre.
    const auto core_inked = [&](int hardness) {
        canvas.set_selection_brush_hardness(hardness);
        const QImage image = canvas.selection_brush_cursor(SelectionMode::Add).pixmap().toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // (22, 22) is the centre of the 45-pixel image. Squared distances from 64 to 144
                // take in the core's rim at radius 10 and leave out the ring at 20.
                const int d2 = (x - 22) * (x - 22) + (y - 22) * (y - 22);
                inked += d2 >= 64 && d2 <= 144 && qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return inked;
    };
    const int soft = core_inked(50);
    const int hard = core_inked(100);
    // The two counts are compared, rather than the hard one being held to zero, so marks common to
    // both cursors do not matter.
    EXPECT_GT(soft, hard + 10) << soft << " " << hard;
}

TEST_F(SelectionBrushWindow, TheTileCacheIsBoundedAndKeepsTheVisibleTiles) {
    auto& big = harness.add_document(grey_document(6144, 3072));
    CanvasWidget& wide = *big.canvas;
    // The fixture chose the tool for its own canvas; this second document's canvas is set up by
    // hand.
    wide.set_tool(CanvasTool::SelectionBrush);
    wide.set_zoom(1.0);
    wide.select_all();
    const double dpr = wide.devicePixelRatioF();
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    // In widget units the size is divided by the device pixel ratio, which gives one device pixel
    // for each document pixel.
    const QRectF document(0, 0, 6144 / dpr, 3072 / dpr);
    // Exposed rectangles in widget units: the left half, then the right half.
    wide.draw_selection_brush_overlay(painter, document, QRect(0, 0, static_cast<int>(3072 / dpr), 3072));
    // Each half is 3072 × 3072 pixels, or 24 × 24 = 576 tiles of 128 × 128. All of them are kept
    // after the first call.
    EXPECT_EQ(wide.selection_brush_overlay_pixels(), 576u * 16384u);
    wide.draw_selection_brush_overlay(painter, document,
                                      QRect(static_cast<int>(3072 / dpr), 0, static_cast<int>(3072 / dpr), 3072));
    // The right half needs 576 more tiles, 1152 in all, and the count must end exactly at the
    // limit.
    EXPECT_EQ(wide.selection_brush_overlay_pixels(),
              static_cast<std::uint64_t>(CanvasWidget::kSelectionBrushTileLimit) * 16384u);
    painter.end();
}

TEST_F(SelectionBrushWindow, TheLiveOutlineFollowsTheStrokeAndIsDroppedOnCancel) {
    // 40 % opacity on an empty selection never reaches coverage 128: no live outline.
    canvas.set_selection_brush_opacity(40);
    press(QPoint(40, 40));
    move(QPoint(60, 40));
    canvas.schedule_selection_brush_live_outline();
    settle_workers();
    // 40 % of 255 is 102, below the 128 at which a pixel counts as selected for the outline.
    EXPECT_TRUE(canvas.selection_brush_live_region().isEmpty());
    release(QPoint(60, 40));
    // Takes back the faint stroke so that the next one starts without a selection.
    harness.window().undo();

    canvas.set_selection_brush_opacity(100);
    press(QPoint(40, 40));
    canvas.schedule_selection_brush_live_outline();
    settle_workers();
    // The button is still down: the region comes from the trace alone, before anything is
    // committed.
    EXPECT_TRUE(same_area(canvas.selection_brush_live_region(), hard_disc(QPoint(40, 40), 20)));
    const std::optional<SelectionOutlineScreenPaths> live = canvas.selection_brush_live_outline_paths();
    ASSERT_TRUE(live.has_value());
    const QRectF first = live->outline.boundingRect();
    // A pan moves the stale paths at once.
    const QPointF origin = canvas.widget_position_f(QPointF(0, 0));
    canvas.center_view_on_document_point(canvas.view_center_document_point() - QPointF(5, 3));
    // The shift is measured from where the document's origin lands before and after, not worked
    // out from (5, 3), so it is the movement that really took place.
    const QPointF shift = canvas.widget_position_f(QPointF(0, 0)) - origin;
    // If the view had not moved, the comparisons below would pass without proving anything.
    ASSERT_GT(shift.manhattanLength(), 1.0);
    const std::optional<SelectionOutlineScreenPaths> panned = canvas.selection_brush_live_outline_paths();
    ASSERT_TRUE(panned.has_value());
    // No worker was waited for since the pan, so these are the old paths, moved along with the
    // view.
    EXPECT_NEAR(panned->outline.boundingRect().left(), first.left() + shift.x(), 1e-6);
    EXPECT_NEAR(panned->outline.boundingRect().top(), first.top() + shift.y(), 1e-6);

    // A trace still running when the stroke is cancelled is dropped.
    move(QPoint(70, 40));
    canvas.schedule_selection_brush_live_outline();
    EXPECT_TRUE(canvas.selection_brush_live_outline_pending());
    key(Qt::Key_Escape);
    // Lets the worker finish and its result arrive after the cancel, the moment at which a late
    // outline could wrongly be installed.
    settle_workers();
    EXPECT_FALSE(canvas.selection_brush_live_outline_paths().has_value());
    EXPECT_FALSE(canvas.has_selection());
}

TEST_F(SelectionBrushWindow, TheAntsOfTheLiveOutlineAreDrawnAndFollowAZoom) {
    // Opacity 0 leaves the ground grey, so the ants' inks can be matched by exact colour.
    canvas.set_selection_brush_overlay(QColor(255, 0, 0), 0);  // the ants alone
    press(QPoint(40, 40));
    canvas.schedule_selection_brush_live_outline();
    settle_workers();
    ASSERT_TRUE(canvas.selection_brush_live_outline_paths().has_value());
    canvas.set_selection_dash_offset_for_testing(0);
    const QImage shown = canvas.grab().toImage();
    // The ants' two inks around the disc (a perimeter of some 60 document pixels, 120 on screen), none elsewhere.
    const QRect around(canvas.widget_position(QPoint(28, 28)), canvas.widget_position(QPoint(53, 53)));
    int inked = 0;
    int stray = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c(shown.pixel(x, y));
            if (c == QColor(18, 20, 24) || c == QColor(248, 250, 253)) {
                (around.contains(x, y) ? inked : stray) += 1;
            }
        }
    }
    EXPECT_GE(inked, 100);
    // This also shows that nothing else on the canvas uses either ink, which the count above
    // relies on.
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(QColor(shown.pixel(canvas.widget_position(QPoint(40, 40)) + QPoint(1, 1))), QColor(128, 128, 128));

    // A zoom during the stroke scales the stale paths until the next trace.
    const QRectF before = canvas.selection_brush_live_outline_paths()->outline.boundingRect();
    const QPointF origin = canvas.widget_position_f(QPointF(30, 30));
    canvas.set_zoom(4.0);
    const QPointF moved = canvas.widget_position_f(QPointF(30, 30));
    const QRectF after = canvas.selection_brush_live_outline_paths()->outline.boundingRect();
    EXPECT_NEAR(after.width(), before.width() * 2.0, 1e-6);
    // With d the distance from the anchor to the outline's left edge at zoom 2, the new edge is
    // moved + 2d. As before.left() is origin + d, that equals the sum written here.
    EXPECT_NEAR(after.left(), before.left() + (moved.x() - origin.x()) + (before.left() - origin.x()), 1e-6);
    canvas.schedule_selection_brush_live_outline();
    EXPECT_TRUE(canvas.selection_brush_live_outline_pending());  // a new view traces without new paint
    settle_workers();
    release(QPoint(40, 40));
    // The release is mapped at the new zoom to the same document point, so the zoom in mid-stroke
    // must not alter what is selected.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), hard_disc(QPoint(40, 40), 20)));
}

TEST_F(SelectionBrushWindow, OnlyTheSecondOfTwoQuickStrokesIsInstalled) {
    (void)canvas.grab();
    stroke({QPoint(30, 30)});
    ASSERT_NE(canvas.selection_outline_bridge(), nullptr);
    // Events are sent directly and no event loop runs between the strokes, so the first trace
    // cannot be installed before the second stroke starts.
    stroke({QPoint(80, 50)}, Qt::ShiftModifier);
    ASSERT_NE(canvas.selection_outline_bridge(), nullptr);
    const int traced = canvas.selection_outline_trace_count();
    settle_workers();
    EXPECT_EQ(canvas.selection_outline_bridge(), nullptr);
    // Two strokes were made but the count rises by one: the first one's result is out of date and
    // is not installed.
    EXPECT_EQ(canvas.selection_outline_trace_count(), traced + 1);
    // The installed outline is that of both discs: a paint needs no trace of its own.
    (void)canvas.grab();
    EXPECT_EQ(canvas.selection_outline_trace_count(), traced + 1);
    const QRectF bounds = canvas.selection_outline_screen_paths().outline.boundingRect();
    const QRect both = canvas.selected_document_region().boundingRect();
    EXPECT_NEAR(bounds.left(), canvas.widget_position_f(QPointF(both.left(), 0)).x(), 1.0);
    // QRect::right() is the last column inside the rectangle, while the outline runs along that
    // column's far side, hence the + 1.
    EXPECT_NEAR(bounds.right(), canvas.widget_position_f(QPointF(both.right() + 1, 0)).x(), 1.0);
}

}  // namespace
}  // namespace velmor::ui

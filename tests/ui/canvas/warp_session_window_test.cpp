// Warp on the real main window's canvas: its refusals, the 4 x 4 mesh and its
// handles, QTest drags of mesh points, style presets and the bend drag,
// Undo and Redo keys inside the session, Return that bakes one "Warp
// Transform" step, and Escape or an untouched Return that record nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// A left-red, right-blue 40 x 20 layer 2 at (20, 30) over white background 1;
// layer 3 is a second pixel layer elsewhere.
Document warp_document() {
    Document document(100, 80, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::solid_rgba8(100, 80, 255, 255, 255)));
    PixelBuffer pixels = test::solid_rgba8(40, 20, 255, 0, 0);
    // The fill starts out red, so turning the right half blue only takes clearing byte 0 and
    // setting byte 2. Two colours let a test tell which part of the layer a warped pixel came
    // from.
    for (int y = 0; y < 20; ++y) {
        for (int x = 20; x < 40; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = 0;
            p[2] = 255;
        }
    }
    document.add_layer(test::placed_layer(2, std::move(pixels), 20, 30));
    document.add_layer(test::placed_layer(3, test::solid_rgba8(10, 10, 0, 255, 0), 80, 5));
    document.set_active_layer(2);
    return document;
}

// As members initialise in declaration order, the harness must stay ahead of the two references
// drawn from it. Mouse steps are separate helpers so that a test can act while a point is still
// held.
struct WarpWindow : testing::Test {
    WarpWindow() : session(harness.add_document(warp_document())), canvas(*session.canvas) {
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.setFocus();
        canvas.request_layer_selection({2}, 2);
    }

    void send(QEvent::Type type, QPointF widget, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, widget, canvas.mapToGlobal(widget), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF widget) { send(QEvent::MouseButtonPress, widget, Qt::LeftButton, Qt::LeftButton); }
    void move(QPointF widget) { send(QEvent::MouseMove, widget, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF widget) { send(QEvent::MouseButtonRelease, widget, Qt::LeftButton, Qt::NoButton); }
    // Drags mesh point `index` by a document offset.
    void drag_point(int index, QPointF document_offset) {
        // Both ends are worked out before the press, because the handle's position changes as soon
        // as the drag moves it. Converting through the canvas keeps the offset in document pixels
        // at every zoom.
        const QPointF from = canvas.widget_position_f(canvas.warp_handle_document_position(index));
        const QPointF to = canvas.widget_position_f(canvas.warp_handle_document_position(index) + document_offset);
        press(from);
        move((from + to) / 2.0);
        move(to);
        release(to);
        QCoreApplication::processEvents();
    }
    // The key is sent to the canvas directly, which suits Return and Escape. Keys that belong to
    // the window's shortcuts go through window_key instead.
    void key(Qt::Key k) {
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &down);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &up);
    }
    void window_key(Qt::Key k, Qt::KeyboardModifiers modifiers) {
        harness.window().activateWindow();
        // Shortcuts only fire in an active window, so the click waits for that. ASSERT_TRUE needs
        // a void function and, on failure, returns from this helper alone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.window()));
        QTest::keyClick(&harness.window(), k, modifiers);
    }
    // Returning by value gives the caller a snapshot, so a later comparison is not made against
    // the live mesh.
    [[nodiscard]] std::vector<double> mesh_x() const { return canvas.warp_session().mesh.x; }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(WarpWindow, RefusalsAreReportedAndOpenNothing) {
    test::StatusMessages status(harness.window().statusBar());
    // Each case breaks a fresh copy of the document in one way. The lambdas capture nothing, which
    // is what lets them convert to the plain function pointer.
    struct Case {
        const char* name;
        void (*prepare)(Document&);
        const char* message;
    };
    const Case cases[] = {
        {"a position-locked layer", [](Document& d) { d.find_layer(2)->set_lock_flags(kLayerLockPosition); },
         "Layer position is locked."},
        {"a preview-only smart object",
         [](Document& d) {
             d.find_layer(2)->metadata()["velmor.smart_object"] = "0b7a4c1e-0000-4000-8000-000000000001";
             // The two smart object cases share the same id, so this lock value alone decides
             // which of the two messages appears.
             d.find_layer(2)->metadata()["velmor.smart_object.lock"] = "preview";
         },
         "This smart object is preview-only and can't be warped. Rasterize the layer first."},
        {"a linked smart object without a decoder",
         [](Document& d) {
             d.find_layer(2)->metadata()["velmor.smart_object"] = "0b7a4c1e-0000-4000-8000-000000000001";
             d.find_layer(2)->metadata()["velmor.smart_object.lock"] = "external";
         },
         "This smart object's contents can't be decoded for warping"},
    };
    const Document original = session.document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.document = original;
        c.prepare(session.document);
        // The document was replaced and edited behind the canvas's back, so the canvas has to be
        // told before the layer is selected again and the warp is tried.
        canvas.document_changed();
        canvas.request_layer_selection({2}, 2);
        (void)status.taken();
        EXPECT_FALSE(canvas.begin_warp_transform());
        EXPECT_FALSE(canvas.warp_transform_active());
        const QStringList shown = status.taken();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.message))) << shown.join(QLatin1Char('|')).toStdString();
        // This matters only when a case wrongly opened a session: closing it keeps that failure
        // from spilling into the next case.
        canvas.cancel_warp_transform();
    }
    session.document = original;
    Layer* text = test::add_text_layer(session.document, "Text", 10, 10);
    ASSERT_NE(text, nullptr);
    canvas.document_changed();
    canvas.request_layer_selection({text->id()}, text->id());
    (void)status.taken();
    EXPECT_FALSE(canvas.begin_warp_transform());
    EXPECT_TRUE(status.taken().contains(
        QStringLiteral("Text layers use Warp Text (the Type tool's Warp... button). For a custom mesh, convert to a "
                       "smart object or rasterize first.")));
    // A running transform of several layers is not one layer.
    session.document = original;
    canvas.document_changed();
    // With two layers selected, Free Transform opens one box around both. Asking for a warp from
    // there must be refused without closing that box, which the last check confirms.
    canvas.request_layer_selection({2, 3}, 2);
    ASSERT_TRUE(canvas.begin_free_transform());
    (void)status.taken();
    EXPECT_FALSE(canvas.begin_warp_transform());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Warp works on a single layer. Select one layer to warp.")));
    EXPECT_TRUE(canvas.free_transform_active());
}

TEST_F(WarpWindow, OpensAFourByFourMeshOverTheLayer) {
    test::StatusMessages status(harness.window().statusBar());
    ASSERT_TRUE(canvas.begin_warp_transform());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Drag the warp grid handles. Enter applies, Esc cancels.")));
    // Points are numbered row by row: 0 is the top left, 3 the top right and 15 the bottom right
    // corner of the layer's box.
    ASSERT_EQ(canvas.warp_handle_count(), 16);
    EXPECT_EQ(canvas.warp_handle_document_position(0), QPointF(20.0, 30.0));
    EXPECT_EQ(canvas.warp_handle_document_position(15), QPointF(60.0, 50.0));
    // Index 5 is row 1, column 1, one third of the way along both sides: 20 + 40/3 is about 33.33
    // and 30 + 20/3 is about 36.67. Index 16 is past the end and yields a default point.
    EXPECT_EQ(canvas.warp_handle_document_position(5), QPointF(20.0 + 40.0 / 3.0, 30.0 + 20.0 / 3.0));
    EXPECT_EQ(canvas.warp_handle_document_position(16), QPointF());
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpCustom"));
    const std::array<double, 8> quad = canvas.warp_document_quad();
    // The corners are x, y pairs running clockwise from the top left.
    EXPECT_EQ(quad, (std::array<double, 8>{20, 30, 60, 30, 60, 50, 20, 50}));
    // Handles answer within 7 widget pixels of their point.
    const QPointF corner = canvas.widget_position_f(QPointF(60.0, 50.0));
    // An offset of (7, 7) is almost 10 pixels away in a straight line yet still hits, so the reach
    // is measured on each axis separately. At 8 pixels along one axis the answer is -1, meaning no
    // handle.
    EXPECT_EQ(canvas.warp_handle_at(corner + QPointF(7.0, 7.0)), 15);
    EXPECT_EQ(canvas.warp_handle_at(corner + QPointF(8.0, 0.0)), -1);
    // A second start leaves the running warp alone.
    drag_point(5, QPointF(4.0, 3.0));
    const std::vector<double> bent = mesh_x();
    // Starting again answers true because a warp is running, but it must not reset the mesh: the
    // bent points and the single recorded step both survive.
    EXPECT_TRUE(canvas.begin_warp_transform());
    EXPECT_EQ(mesh_x(), bent);
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 1);
    // The preview replaces the layer by the warped pixels.
    EXPECT_FALSE(canvas.warp_base_image().isNull());
    EXPECT_FALSE(canvas.warp_preview_patches().empty());
}

TEST_F(WarpWindow, UntouchedReturnAndEscapeRecordNothing) {
    test::StatusMessages status(harness.window().statusBar());
    const Document original = session.document;
    const std::size_t steps = undo_count();
    // Return is tried on an untouched mesh and Escape on a bent one. Both end with the same
    // message, and the second shows that a real change is thrown away.
    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) {
        ASSERT_TRUE(canvas.begin_warp_transform());
        if (k == Qt::Key_Escape) {
            drag_point(0, QPointF(-5.0, -5.0));
        }
        (void)status.taken();
        key(k);
        EXPECT_FALSE(canvas.warp_transform_active());
        EXPECT_TRUE(status.taken().contains(QStringLiteral("Warp Transform cancelled")));
        EXPECT_EQ(undo_count(), steps);
        EXPECT_EQ(session.document.find_layer(2)->bounds(), original.find_layer(2)->bounds());
        // The const view picks the read-only accessors, so comparing the pixel bytes asks for no
        // writable access to the layer.
        const Layer& now = *std::as_const(session.document).find_layer(2);
        EXPECT_TRUE(std::ranges::equal(now.pixels().data(), original.find_layer(2)->pixels().data()));
    }
}

TEST_F(WarpWindow, ReturnBakesWhatThePreviewShowedAsOneStep) {
    test::StatusMessages status(harness.window().statusBar());
    const std::size_t steps = undo_count();
    ASSERT_TRUE(canvas.begin_warp_transform());
    // The top-right corner pulled up and out: the layer grows past its old box.
    drag_point(3, QPointF(10.0, -10.0));
    ASSERT_EQ(canvas.warp_handle_document_position(3), QPointF(70.0, 20.0));
    // The patches are kept in a local copy taken while the session is still open, so that they can
    // be compared with the document after Return has closed it.
    const std::vector<RenderedDocumentPatch> preview = canvas.warp_preview_patches();
    ASSERT_FALSE(preview.empty());
    (void)status.taken();
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas.warp_transform_active());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Warped layer")));
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Warp Transform"));
    const Rect bounds = session.document.find_layer(2)->bounds();
    // The old box had its top at 30 and its right edge at 60. The pulled corner sits at (70, 20),
    // and the bounds may fall one pixel short of it on either side.
    EXPECT_LE(bounds.y, 21);
    EXPECT_GE(bounds.x + bounds.width, 69);
    // The committed document shows the preview's pixels.
    const QImage after = qimage_from_document_rect(session.document, QRect(0, 0, 100, 80), true);
    // A sample outside every patch is skipped, so this count guards the loop: unless all three
    // points were really compared, the test fails instead of passing on nothing.
    int compared = 0;
    for (const RenderedDocumentPatch& patch : preview) {
        // The first point lies in the red half and the second in the blue half of the old box. The
        // third, (66, 24), lies outside the old box and is covered only because the corner was
        // pulled out.
        for (const QPoint p : {QPoint(25, 45), QPoint(55, 35), QPoint(66, 24)}) {
            if (!patch.rect.contains(p)) {
                continue;
            }
            // Subtracting the patch's origin is enough to find the pixel, since at zoom 2 the
            // patch images are full size. A reduced patch would also need its coordinates divided.
            const QColor shown = patch.image.pixelColor(p - patch.rect.topLeft());
            const QColor written = after.pixelColor(p);
            EXPECT_LE(std::abs(shown.red() - written.red()), 1) << p.x() << "," << p.y();
            EXPECT_LE(std::abs(shown.blue() - written.blue()), 1) << p.x() << "," << p.y();
            ++compared;
        }
    }
    EXPECT_EQ(compared, 3);
    EXPECT_EQ(after.pixelColor(66, 24), QColor(0, 0, 255));  // blue, pulled up with the corner
    EXPECT_EQ(after.pixelColor(25, 45), QColor(255, 0, 0));
}

TEST_F(WarpWindow, PresetsPointsAndBendDragStepInsideTheSession) {
    ASSERT_TRUE(canvas.begin_warp_transform());
    const std::vector<double> straight = mesh_x();
    canvas.apply_warp_style_preset(QStringLiteral("warpArc"), 50.0);
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpArc"));
    EXPECT_EQ(canvas.warp_style_preset_value(), 50.0);
    const std::vector<double> arc_y = canvas.warp_session().mesh.y;
    // An arc bends the rows, so the y values must differ from those of the start mesh, which the
    // session keeps beside the current one.
    EXPECT_NE(arc_y, canvas.warp_session().start_mesh.y);
    EXPECT_EQ(canvas.warp_handle_count(), 16);
    // An id without a style mesh changes nothing.
    canvas.apply_warp_style_preset(QStringLiteral("noSuchStyle"), 10.0);
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpArc"));
    // One moved point makes the mesh custom.
    drag_point(10, QPointF(3.0, 2.0));
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpCustom"));
    EXPECT_EQ(canvas.warp_style_preset_value(), 0.0);
    // The arc is one step and the moved point another. The unknown style in between added none.
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 2);
    // A whole bend drag is one step.
    canvas.begin_warp_style_drag();
    EXPECT_TRUE(canvas.warp_style_drag_active());
    // Every value reshapes the mesh at once, but while the bend drag is open none is recorded. The
    // count stays at 2 until the drag ends, then rises to 3.
    for (const double bend : {10.0, 20.0, 30.0}) {
        canvas.apply_warp_style_preset(QStringLiteral("warpBulge"), bend);
    }
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 2);
    canvas.end_warp_style_drag();
    EXPECT_EQ(canvas.transform_session_undo_step_count(), 3);
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpBulge"));

    // The window's Undo and Redo keys walk these steps.
    const std::size_t steps = undo_count();
    // The steps are arc, custom point and bulge. Two Undos go back from bulge through custom to
    // arc, and one Redo returns to custom, leaving bulge as the single step to redo. The
    // document's own history must not change meanwhile.
    window_key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpCustom"));
    window_key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpArc"));
    EXPECT_EQ(canvas.warp_session().mesh.y, arc_y);
    window_key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(canvas.warp_style_preset(), QStringLiteral("warpCustom"));
    EXPECT_EQ(canvas.transform_session_redo_step_count(), 1);
    EXPECT_EQ(undo_count(), steps);
    EXPECT_TRUE(canvas.warp_transform_active());
    // Undo during a point drag does nothing.
    const std::vector<double> held = mesh_x();
    const QPointF point = canvas.widget_position_f(canvas.warp_handle_document_position(0));
    // The press is left without a release on purpose, which keeps the point drag open while Undo
    // is asked for. Undo must answer false and leave the mesh alone.
    press(point);
    EXPECT_FALSE(canvas.undo_transform_session_step());
    EXPECT_EQ(mesh_x(), held);
    release(point);
    // Undone back to the start, one more Undo closes the session unwritten.
    while (canvas.transform_session_undo_step_count() > 0) {
        window_key(Qt::Key_Z, Qt::ControlModifier);
    }
    // With no steps left the mesh is back at its starting points but the session is still open.
    // Only the next Undo closes it, and it must not reach through to the document's history.
    EXPECT_EQ(mesh_x(), straight);
    window_key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(canvas.warp_transform_active());
    EXPECT_EQ(undo_count(), steps);
}

TEST_F(WarpWindow, ABentWarpSwitchesToTheBoxAndBackAndCommitsOnce) {
    const std::size_t steps = undo_count();
    // An untouched warp becomes a plain box on the layer.
    ASSERT_TRUE(canvas.begin_warp_transform());
    // Asking for Free Transform during a warp switches sessions. As nothing was bent there is no
    // warp to carry along, and the box starts from the layer's original 40 x 20 rectangle.
    ASSERT_TRUE(canvas.begin_free_transform());
    EXPECT_FALSE(canvas.warp_transform_active());
    EXPECT_FALSE(canvas.pending_warp().active);
    EXPECT_EQ(canvas.free_transform_session().source_rect, QRectF(20, 30, 40, 20));
    key(Qt::Key_Escape);

    ASSERT_TRUE(canvas.begin_warp_transform());
    drag_point(3, QPointF(10.0, -10.0));
    ASSERT_TRUE(canvas.switch_warp_to_free_transform());
    EXPECT_FALSE(canvas.warp_transform_active());
    ASSERT_TRUE(canvas.free_transform_active());
    // The bent mesh is carried along as the pending warp. That is why the session reports changes
    // although the box itself has not been touched.
    EXPECT_TRUE(canvas.pending_warp().active);
    EXPECT_TRUE(canvas.transform_session_has_changes());
    EXPECT_EQ(undo_count(), steps) << "nothing is written yet";
    // The box holds the bent pixels.
    EXPECT_LE(canvas.free_transform_session().source_rect.top(), 21.0);
    EXPECT_GE(canvas.free_transform_session().source_rect.right(), 69.0);
    // Back to the mesh, moved with the box.
    ASSERT_TRUE(canvas.set_transform_controls_state(
        canvas.transform_controls_state()->reference_position + QPointF(5.0, 0.0), 100.0, 100.0, 0.0));
    // Going back to the mesh folds the box's move into the points and uses up the pending warp.
    // Corner 3 started at (60, 30), was dragged to (70, 20) and moved 5 to the right, which gives
    // (75, 20).
    ASSERT_TRUE(canvas.begin_warp_transform());
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_FALSE(canvas.pending_warp().active);
    const QPointF corner = canvas.warp_handle_document_position(3);
    EXPECT_NEAR(corner.x(), 75.0, 1e-6);
    EXPECT_NEAR(corner.y(), 20.0, 1e-6);
    // Once more to the box, then Return bakes warp and move in one step.
    ASSERT_TRUE(canvas.begin_free_transform());
    key(Qt::Key_Return);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_FALSE(canvas.pending_warp().active);
    // Three switches between mesh and box have happened by now, and all of it must still land in
    // the history as a single step named after the warp.
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Warp Transform"));
    const Rect bounds = session.document.find_layer(2)->bounds();
    // The left edge moved from 20 to 25 and the pulled corner ended at 75. Each bound allows one
    // pixel less.
    EXPECT_GE(bounds.x, 24);
    EXPECT_GE(bounds.x + bounds.width, 74);
    // Escape on a box over a warp drops both.
    ASSERT_TRUE(canvas.begin_warp_transform());
    drag_point(0, QPointF(-4.0, -4.0));
    ASSERT_TRUE(canvas.begin_free_transform());
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.pending_warp().active);
    // The count still includes the step committed above, so an unchanged value means that Escape
    // wrote nothing for the second warp.
    EXPECT_EQ(undo_count(), steps + 1);
}

TEST_F(WarpWindow, ZoomedOutThePreviewWorksOnTheReducedDocument) {
    canvas.set_zoom(0.25);
    QCoreApplication::processEvents();
    ASSERT_TRUE(canvas.begin_warp_transform());
    // Each level halves the document, so a zoom of 0.25 calls for level 2, and 100 x 80 becomes 25
    // x 20.
    EXPECT_EQ(canvas.warp_base_level(), 2);
    EXPECT_EQ(canvas.warp_base_image().size(), QSize(25, 20));
    EXPECT_EQ(canvas.warp_preview_level(), 2);
    ASSERT_FALSE(canvas.warp_preview_patches().empty());
    // Patch rectangles are in full-size document pixels over images a quarter as large.
    const QImage full = qimage_from_document_rect(session.document, QRect(0, 0, 100, 80), true);
    for (const RenderedDocumentPatch& patch : canvas.warp_preview_patches()) {
        EXPECT_TRUE(QRect(0, 0, 100, 80).contains(patch.rect));
        // The division rounds up, so a partly filled last column keeps its own pixel: a width of
        // 10 gives 3, not 2.
        EXPECT_EQ(patch.image.width(), (patch.rect.width() + 3) / 4);
        const QPoint inside(24, 36);  // in the red half, away from every edge
        if (patch.rect.contains(inside)) {
            // Dividing a QPoint rounds to the nearest whole number, so an offset of (4, 6) reads
            // pixel (1, 2). Sampling inside one flat colour keeps that rounding from changing the
            // result.
            const QPoint reduced = (inside - patch.rect.topLeft()) / 4;
            const QColor shown = patch.image.pixelColor(reduced);
            EXPECT_LE(std::abs(shown.red() - full.pixelColor(inside).red()), 2);
            EXPECT_LE(std::abs(shown.blue() - full.pixelColor(inside).blue()), 2);
        }
    }
    // Zoomed in, a finer base and full-size patches replace the reduced ones.
    canvas.set_zoom(2.0);
    QCoreApplication::processEvents();
    // A reduced base must not be kept once the zoom rises, or the enlarged view would show its
    // coarse pixels.
    EXPECT_EQ(canvas.warp_base_level(), 0);
    EXPECT_EQ(canvas.warp_preview_level(), 0);
    EXPECT_EQ(canvas.warp_base_image().size(), QSize(100, 80));

    // Between 50 % and 100 % a point drag works on the halved document; at rest the full one.
    canvas.set_zoom(0.75);
    QCoreApplication::processEvents();
    const QPointF from = canvas.widget_position_f(canvas.warp_handle_document_position(5));
    press(from);
    move(from + QPointF(6.0, 3.0));
    // At zoom 0.75 these 12 x 6 widget pixels are 16 x 8 document pixels. The button stays down so
    // that the level can be read during the drag, and the release then brings back the full-size
    // preview.
    move(from + QPointF(12.0, 6.0));
    canvas.repaint();  // a drag rebuilds the preview when it paints
    EXPECT_EQ(canvas.warp_preview_level(), 1);
    release(from + QPointF(12.0, 6.0));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.warp_preview_level(), 0);
    const RenderCacheDiagnostics counts = canvas.render_cache_diagnostics();
    EXPECT_GE(counts.warp_scaled_renders, 2);
    // Reduced renders come from the 0.25 zoom and from the drag. The total must be higher, because
    // the views at zoom 2 and after the release were rendered at full size.
    EXPECT_GT(counts.warp_preview_renders, counts.warp_scaled_renders);
    canvas.cancel_warp_transform();
}

TEST_F(WarpWindow, EditTransformWarpStartsItOnTheActiveLayer) {
    test::StatusMessages status(harness.window().statusBar());
    QAction* warp = harness.window().registered_action(QStringLiteral("edit.warp_transform"));
    ASSERT_NE(warp, nullptr);
    // Locking the layer first shows that the menu action meets the same refusal as a direct call.
    // Clearing the flags then lets the very same action succeed.
    session.document.find_layer(2)->set_lock_flags(kLayerLockPosition);
    canvas.document_changed();
    (void)status.taken();
    warp->trigger();
    EXPECT_FALSE(canvas.warp_transform_active());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Layer position is locked.")));
    session.document.find_layer(2)->set_lock_flags(0);
    canvas.document_changed();
    warp->trigger();
    ASSERT_TRUE(canvas.warp_transform_active());
    EXPECT_EQ(canvas.warp_session().layer_id, std::optional<std::uint64_t>(2));
}

TEST_F(WarpWindow, PlacementSanityKeepsTheMeshNearTheDocument) {
    ASSERT_TRUE(canvas.begin_warp_transform());
    const WarpMeshGrid current = canvas.warp_session().mesh;
    // The lambda copies the mesh before changing it, so each case differs from the current one in
    // a single point.
    const auto moved = [&current](int index, double x, double y) {
        WarpMeshGrid m = current;
        m.x[index] = x;
        m.y[index] = y;
        return m;
    };
    // 100 x 80 document: M = 4096, so the mapped box must stay within [-4096, 4196] x [-4096, 4176].
    const struct {
        const char* name;
        WarpMeshGrid candidate;
        // This is the mesh the move starts from, and it matters once a point is already outside.
        // From 9000 back to 8000 is accepted although 8000 is past 4196, while 8000 to 9000 is
        // refused. Otherwise a far-out mesh could never be brought back.
        WarpMeshGrid against;
        bool sane;
    } cases[] = {
        {"a point inside", moved(5, 10.0, 5.0), current, true},
        {"near the limit", moved(15, 4100.0, 20.0), current, true},
        {"past the limit", moved(15, 4200.0, 20.0), current, false},
        {"far out, coming back", moved(15, 8000.0, 20.0), moved(15, 9000.0, 20.0), true},
        {"far out, going further", moved(15, 9000.0, 20.0), moved(15, 8000.0, 20.0), false},
        {"no points", WarpMeshGrid{4, 4, {}, {}}, current, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canvas.warp_mesh_placement_is_sane(c.candidate, c.against), c.sane);
    }
    // A dragged point stops at its last sound place.
    canvas.set_warp_handle_document_position(15, QPointF(5000.0, 50.0));
    EXPECT_EQ(canvas.warp_handle_document_position(15), QPointF(60.0, 50.0));
}

}  // namespace
}  // namespace velmor::ui

// Filter > Perspective Planes... on the real window: its refusals, the
// workspace driven by clicks, drags, the wheel and keys, and what an accepted
// or cancelled run leaves in the document and its session.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>

#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "support/dialog_child.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/perspective/perspective_planes_view.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/perspective/perspective_planes_command.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;

// Channel c gets value + c * 20, so the colours of a pixel can be told apart: value 10 gives 10,
// 30, 50. The fourth channel is the alpha and takes no part in the steps. The loops write single
// bytes, so the format has to be an 8-bit one.
[[nodiscard]] PixelBuffer solid(int w, int h, PixelFormat format, std::uint8_t value, std::uint8_t alpha = 255) {
    PixelBuffer pixels(w, h, format);
    std::vector<std::uint8_t>& bytes = pixels.mutable_bytes();
    const int channels = format.channel_count;
    for (std::size_t i = 0; i < bytes.size(); i += static_cast<std::size_t>(channels)) {
        for (int c = 0; c < channels; ++c) {
            bytes[i + static_cast<std::size_t>(c)] = c == 3 ? alpha : static_cast<std::uint8_t>(value + c * 20);
        }
    }
    return pixels;
}

void send_mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt separates the button that caused an event from the buttons held during it. After a
    // release none is held, a move without a button is a hover, and a press or a dragging move
    // reports the left button.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton
        : type == QEvent::MouseMove && button == Qt::NoButton ? Qt::MouseButtons(Qt::NoButton)
                                                               : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, modifiers);
    // sendEvent delivers at once, so the checks after a click or drag see its effect without
    // waiting.
    QApplication::sendEvent(&widget, &event);
}

// What a drive works with: thin actions on the open dialog and its view. It holds references only,
// so it must not be used after run() has closed the dialog. Clicks and planes take image
// coordinates, while drag takes widget coordinates, because handles sit at fixed distances on
// screen.
struct Workspace {
    QDialog& dialog;
    PerspectivePlanesView& view;

    // Converts with the zoom and pan of this moment. A point taken before the view is zoomed or
    // fitted no longer lies on the same image position afterwards.
    [[nodiscard]] QPointF at(double x, double y) const { return view.to_widget({x, y}); }
    void click(double x, double y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        send_mouse(view, QEvent::MouseButtonPress, at(x, y), Qt::LeftButton, modifiers);
        send_mouse(view, QEvent::MouseButtonRelease, at(x, y), Qt::LeftButton, modifiers);
    }
    void hover(double x, double y) const { send_mouse(view, QEvent::MouseMove, at(x, y), Qt::NoButton); }
    // Needs at least one point: the press goes to the first and the release to the last. With two
    // points there is one move in between, directly at the end of the drag.
    void drag(const std::vector<QPointF>& widget_points) const {
        send_mouse(view, QEvent::MouseButtonPress, widget_points.front(), Qt::LeftButton);
        for (std::size_t i = 1; i < widget_points.size(); ++i) {
            send_mouse(view, QEvent::MouseMove, widget_points[i], Qt::LeftButton);
        }
        send_mouse(view, QEvent::MouseButtonRelease, widget_points.back(), Qt::LeftButton);
    }
    // Clicks the corners clockwise from the top left. The create tool has to be active; a fresh
    // workspace starts with it, but completing a plane switches to the edit tool, so a second
    // plane needs tool() first.
    void plane(double x0, double y0, double x1, double y1) const {
        click(x0, y0);
        click(x1, y0);
        click(x1, y1);
        click(x0, y1);
    }
    template <typename T>
    T& child(const char* name) const {
        return dialog_child<T>(dialog, name);
    }
    void tool(const char* name) const { child<QToolButton>(name).click(); }
    // Clicks the real button, so the run takes the same path as a user's OK. A paste that is still
    // floating is committed by it.
    void ok() const { child<QDialogButtonBox>("perspectiveButtonBox").button(QDialogButtonBox::Ok)->click(); }
    void cancel() const { child<QDialogButtonBox>("perspectiveButtonBox").button(QDialogButtonBox::Cancel)->click(); }
    [[nodiscard]] QString hint() const { return child<QLabel>("perspectivePlanesHint").text(); }
};

// The window is shared by the steps of one test. The members depend on each other in the order
// written: the harness owns the window, the reference points into it, and the message collector
// attaches to its status bar.
struct PerspectiveWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages messages{window.statusBar()};

    std::uint64_t add_layer_document(PixelBuffer pixels, BitDepth document_depth = BitDepth::u8) {
        // The depth of the document can differ from the format of the layer's pixels, which the
        // refusal test uses to put a gray or float layer into an 8-bit document.
        Document document(pixels.width(), pixels.height(), with_bit_depth(PixelFormat::rgba8(), document_depth));
        const std::uint64_t id = document.allocate_layer_id();
        document.layers().push_back(test::placed_layer(id, std::move(pixels)));
        document.set_active_layer(id);
        // Messages shown while the document is added are taken away right after, so the next
        // messages.taken() holds only what the command under test says.
        harness.add_document(std::move(document));
        (void)messages.taken();
        return id;
    }
    // Counts the steps of the current session, so a count is comparable only with another one
    // taken on the same document.
    [[nodiscard]] std::size_t undo_steps() { return window.session().history.undo_states.size(); }

    // Filter > Perspective Planes with `drive` on the shown workspace.
    void run(const std::function<void(Workspace&)>& drive) {
        DialogAnswerer answers;
        // The answer is registered before the action is triggered, because the drive runs while
        // the trigger is still under way; once it returns, the dialog has been dealt with.
        answers.expect(QStringLiteral("perspectivePlanesDialog"), [drive](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            // The dialog is made the active window before the drive starts, since several drives
            // work through key presses and shortcuts.
            dialog.activateWindow();
            (void)QTest::qWaitForWindowActive(&dialog);
            Workspace ws{dialog, dialog_child<PerspectivePlanesView>(dialog, "perspectivePlanesView")};
            drive(ws);
            // An ASSERT that fails inside a drive only returns from the lambda and leaves the
            // workspace open. Rejecting it here lets the run end with a failure instead of waiting
            // for someone to close it.
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the drive left the workspace open";
                dialog.reject();
            }
        });
        harness.trigger(QStringLiteral("filter.perspective_planes"));
        EXPECT_TRUE(answers.all_answered());
    }
};

TEST_F(PerspectiveWindow, RefusalsComeInOrderWithoutTheWorkspace) {
    // The change is optional. A row without one is refused for the format of its layer alone, and
    // the empty function must not be called.
    struct Case {
        PixelFormat format;
        std::function<void(Layer&)> change;
        const char* message;
    };
    const Case cases[] = {
        {PixelFormat::gray8(), {}, "Select an editable RGB pixel layer"},
        {PixelFormat::rgbf32(), {}, "Perspective Planes works on 8-bit and 16-bit documents"},
        {PixelFormat::rgba8(), [](Layer& l) { l.metadata()["velmor.smart_object"] = "uuid"; },
         "Rasterize the Smart Object before using Perspective Planes"},
        {PixelFormat::rgba8(), [](Layer& l) { set_layer_locks_image_pixels(l, true); }, "Layer pixels are locked."},
    };
    for (const Case& c : cases) {
        // Each row adds a new document, which becomes the current one, so a lock or a Smart Object
        // mark from one row does not reach the next.
        const std::uint64_t id = add_layer_document(PixelBuffer(20, 20, c.format));
        if (c.change) {
            c.change(*window.document().find_layer(id));
        }
        harness.trigger(QStringLiteral("filter.perspective_planes"));
        const QStringList shown = messages.taken();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.message))) << c.message << " " << shown.join('|').toStdString();
        // The message alone is not enough: the workspace must not have been opened beside it.
        EXPECT_EQ(DialogAnswerer::find_visible(QStringLiteral("perspectivePlanesDialog")), nullptr);
    }
    // Two layers and neither active.
    {
        // The layers themselves are acceptable, so the missing active layer is the only thing left
        // to refuse.
        Document document(20, 20, PixelFormat::rgba8());
        for (int i = 0; i < 2; ++i) {
            document.layers().push_back(test::placed_layer(document.allocate_layer_id(),
                                                           solid(20, 20, PixelFormat::rgba8(), 90)));
        }
        harness.add_document(std::move(document));
        window.document().clear_active_layer();
        (void)messages.taken();
        harness.trigger(QStringLiteral("filter.perspective_planes"));
        EXPECT_TRUE(messages.taken().contains(QStringLiteral("Perspective Planes: select a layer first")));
    }
    add_layer_document(solid(20, 20, PixelFormat::rgba8(), 90));
    window.active_canvas()->set_layer_edit_target(LayerEditTarget::DocumentChannel);
    harness.trigger(QStringLiteral("filter.perspective_planes"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Perspective Planes is unavailable while viewing a document channel")));
    // The edit target is put back first. Otherwise the document channel would still be a reason to
    // refuse, and the Quick Mask message could not be attributed to the mask.
    window.active_canvas()->set_layer_edit_target(LayerEditTarget::Content);
    window.active_canvas()->set_quick_mask_active(true);
    harness.trigger(QStringLiteral("filter.perspective_planes"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Perspective Planes is unavailable in Quick Mask mode")));
}

TEST_F(PerspectiveWindow, FreshWorkspaceGuidesAndCreatesPlanesCornerByCorner) {
    add_layer_document(solid(200, 150, PixelFormat::rgba8(), 60));
    // With an empty layer name the target label has to fall back to "this layer", which the checks
    // of the label below expect.
    window.document().find_layer(*window.document().active_layer_id())->set_name("");
    run([](Workspace& ws) {
        EXPECT_EQ(ws.hint(), QStringLiteral("Step 1 of 2: set the target plane. Click the four corners of a flat "
                                            "surface, such as a wall, a floor or the side of a box."));
        EXPECT_TRUE(ws.child<QLabel>("perspectivePlanesHint").property("velmor.step").toBool());
        // Clone, paint and paste all need a plane to work on, so they are disabled until the first
        // one exists.
        EXPECT_FALSE(ws.child<QToolButton>("perspectiveCloneTool").isEnabled());
        EXPECT_FALSE(ws.child<QToolButton>("perspectivePaintTool").isEnabled());
        EXPECT_FALSE(ws.child<QToolButton>("perspectivePasteButton").isEnabled());
        EXPECT_TRUE(ws.child<QToolButton>("perspectiveCreatePlaneTool").isChecked());
        EXPECT_TRUE(ws.child<QLabel>("perspectiveTargetLabel").text().endsWith(QStringLiteral("    Editing: this layer")));
        // Three corners, then a fourth that makes two sides cross.
        ws.click(20, 20);
        // With the corners (20,20), (180,20) and (180,130) set, a fourth at (250,100) makes the
        // closing side run back to (20,20). It passes x = 180 at about y = 76, which is on the
        // right side, so the outline crosses itself.
        ws.click(180, 20);
        ws.click(180, 130);
        ws.hover(250, 100);
        ws.click(250, 100);
        EXPECT_TRUE(ws.view.planes.empty());
        EXPECT_EQ(ws.view.create_problem, 2);
        EXPECT_EQ(ws.hint(), QStringLiteral("This shape cannot be a plane: two sides cross. Click the corners in order "
                                            "around the surface."));
        // A refused fourth corner is not kept and the first three are, so one more click at a
        // better place completes the plane.
        EXPECT_EQ(ws.view.pending_corners.size(), 3U);
        ws.click(20, 130);
        ASSERT_EQ(ws.view.planes.size(), 1U);
        // Completing a plane has three effects: the edit tool takes over, the tools that need a
        // plane are enabled and the hint moves on to the second step.
        EXPECT_TRUE(ws.child<QToolButton>("perspectiveEditPlaneTool").isChecked());
        EXPECT_TRUE(ws.child<QToolButton>("perspectivePaintTool").isEnabled());
        EXPECT_TRUE(ws.hint().startsWith(QStringLiteral("Step 2 of 2")));
        EXPECT_EQ(ws.child<QSpinBox>("perspectiveGridSpin").text(), QStringLiteral("Auto"));
        // A second plane: the target label counts it.
        ws.tool("perspectiveCreatePlaneTool");
        // The new plane becomes the selected one, which is why the label says plane 2 of 2 and not
        // 1 of 2.
        ws.plane(30, 30, 90, 90);
        EXPECT_EQ(ws.child<QLabel>("perspectiveTargetLabel").text(),
                  QStringLiteral("Target: plane 2 of 2    Editing: this layer"));
        ws.cancel();
    });
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Cancelled Perspective Planes")));
    // Cancel keeps the planes for the next run on this document only.
    ASSERT_EQ(window.session().perspective_planes.size(), 2U);
    // A workspace that opens with planes begins with the edit tool and selects the first plane,
    // not the one selected when the last run ended.
    run([](Workspace& ws) {
        EXPECT_EQ(ws.view.planes.size(), 2U);
        EXPECT_TRUE(ws.child<QToolButton>("perspectiveEditPlaneTool").isChecked());
        EXPECT_EQ(ws.view.selected_plane_id, ws.view.planes.front().id);
        ws.ok();
    });
    // Accepting without paint, clone or paste is no change to the picture; planes alone do not
    // count as one.
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Perspective Planes made no changes")));
    // The planes belong to the session of one document, so a new document starts without them.
    add_layer_document(solid(50, 50, PixelFormat::rgba8(), 60));
    EXPECT_TRUE(window.session().perspective_planes.empty());
}

TEST_F(PerspectiveWindow, EditingGrabsCornersAtNinePixelsAndMergesGridChanges) {
    add_layer_document(solid(200, 150, PixelFormat::rgba8(), 60));
    run([](Workspace& ws) {
        // A whole-pixel view, so that distances on screen are exact.
        ws.view.zoom = 1;
        ws.view.pan = QPointF(10, 10);
        ws.plane(40, 30, 160, 120);
        ASSERT_EQ(ws.view.planes.size(), 1U);
        const QPointF corner = ws.at(40, 30);
        // Taken after the plane was made, so the counts below cover only the corner drag and the
        // grid.
        const std::size_t steps = ws.view.history.size();
        // 9.5 px away misses the corner (and the plane): nothing moves.
        ws.drag({corner + QPointF(-9.5, 0), corner + QPointF(-30, 0)});
        EXPECT_EQ(ws.view.planes[0].corners[0], (PlanePoint{40, 30}));
        // Exactly 9 pixels still grabs the corner, where 9.5 did not. The check asks only that the
        // corner moved, and the drag counts as one step.
        ws.drag({corner + QPointF(-9, 0), corner + QPointF(-9, 10)});
        EXPECT_NE(ws.view.planes[0].corners[0], (PlanePoint{40, 30}));
        EXPECT_EQ(ws.view.history.size(), steps + 1);
        // Three grid changes in a row on one plane are one step.
        QSpinBox& grid = ws.child<QSpinBox>("perspectiveGridSpin");
        grid.setValue(10);
        grid.setValue(11);
        grid.setValue(12);
        // One step for the drag and one for the three grid values together. Changes merge only
        // while they follow each other on the same plane; the sixty-step test below alternates
        // between planes to prevent it.
        EXPECT_EQ(ws.view.history.size(), steps + 2);
        EXPECT_EQ(ws.view.planes[0].grid, 12);
        // The wheel zooms about the pointer and stops at 32.
        for (int i = 0; i < 30; ++i) {
            // The position is computed anew for each notch, because every zoom changes where image
            // point (100, 75) lies in the widget. An angle delta of 120 is one notch of an
            // ordinary wheel.
            QWheelEvent wheel(ws.at(100, 75), ws.view.mapToGlobal(ws.at(100, 75)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&ws.view, &wheel);
        }
        // The zoom must be limited to 32 itself and not merely stop near it, and the label shows
        // the same value in percent.
        EXPECT_EQ(ws.view.zoom, 32);
        EXPECT_EQ(ws.child<QLabel>("perspectiveZoomLabel").text(), QStringLiteral("3200%"));
        // Ctrl+0 leaves the closest zoom again, so the limit is not a state the view gets stuck
        // in.
        QTest::keyClick(&ws.view, Qt::Key_0, Qt::ControlModifier);
        EXPECT_LT(ws.view.zoom, 32);
        ws.cancel();
    });
}

TEST_F(PerspectiveWindow, KeysEndStrokesStepTheBrushAndEscapeCancels) {
    add_layer_document(solid(200, 150, PixelFormat::rgba8(), 60));
    run([](Workspace& ws) {
        // The plane comes first because the paint tool stays disabled without one, and the B key
        // could not select it.
        ws.plane(20, 20, 180, 130);
        QTest::keyClick(&ws.view, Qt::Key_B);
        EXPECT_TRUE(ws.child<QToolButton>("perspectivePaintTool").isChecked());
        QSpinBox& size = ws.child<QSpinBox>("perspectiveBrushSizeSpin");
        // From 1995 one press of the bracket key lands on 2000. The spin box and the view must
        // agree on it, as the key acts on the view and the box shows the result.
        size.setValue(1995);
        QTest::keyClick(&ws.view, Qt::Key_BracketRight);
        EXPECT_EQ(size.value(), 2000);
        EXPECT_EQ(ws.view.brush_size, 2000);
        size.setValue(30);
        // Escape first ends the stroke in progress and keeps the workspace open.
        send_mouse(ws.view, QEvent::MouseButtonPress, ws.at(100, 70), Qt::LeftButton);
        // The press alone begins a stroke, before any move.
        ASSERT_TRUE(ws.view.canvas.stroke);
        QTest::keyClick(&ws.dialog, Qt::Key_Escape);
        EXPECT_FALSE(ws.view.canvas.stroke);
        EXPECT_TRUE(ws.dialog.isVisible());
        // Escape finishes the stroke and keeps its paint; it does not take the paint back. The
        // late release then arrives with no stroke in progress and must not start or end another.
        EXPECT_TRUE(ws.view.has_content_edits());
        send_mouse(ws.view, QEvent::MouseButtonRelease, ws.at(100, 70), Qt::LeftButton);
        // Zooming in stops at 32.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(&ws.view, Qt::Key_Equal, Qt::ControlModifier);
        }
        EXPECT_EQ(ws.view.zoom, 32);
        // Deleting the plane that holds the clone source clears the source.
        QTest::keyClick(&ws.view, Qt::Key_S);
        // At the closest zoom the image point (50, 50) can lie outside the widget, so the view is
        // fitted again before the click.
        ws.view.fit_view();
        ws.click(50, 50, Qt::AltModifier);
        EXPECT_TRUE(ws.view.clone_source_set);
        // The source is a place on a plane, and without the plane it would refer to nothing.
        ws.view.delete_selected_plane();
        EXPECT_FALSE(ws.view.clone_source_set);
        // With no stroke and no floating paste left, Escape now closes the dialog as a cancel. The
        // order is stroke or paste first, workspace last.
        QTest::keyClick(&ws.dialog, Qt::Key_Escape);
        EXPECT_FALSE(ws.dialog.isVisible());
    });
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Cancelled Perspective Planes")));
    // A cancelled run stores the planes as they were at the end. The only one was deleted, so the
    // session has none.
    EXPECT_TRUE(window.session().perspective_planes.empty());
}

TEST_F(PerspectiveWindow, JoinedPlanesFollowTheirParentUntilACornerIsDragged) {
    add_layer_document(solid(300, 300, PixelFormat::rgba8(), 60));
    run([](Workspace& ws) {
        ws.plane(100, 100, 200, 200);
        ASSERT_EQ(ws.view.planes.size(), 1U);
        // The + tab of the right edge, 20 px out from its midpoint.
        const QPointF tab = ws.at(200, 150) + QPointF(20, 0);
        // Pulling the tab outward makes a second plane joined to the right edge. It counts as edge
        // 1, because edges are numbered like the corners, clockwise from the top. The new plane
        // starts at 90 degrees and is selected.
        ws.drag({tab, tab + QPointF(10, 0)});
        ASSERT_EQ(ws.view.planes.size(), 2U);
        // A copy, not a reference, so it keeps the state right after joining while the drags below
        // change the plane in the view.
        const PerspectivePlane joined = ws.view.planes[1];
        EXPECT_TRUE(joined.connected);
        EXPECT_EQ(joined.parent, ws.view.planes[0].id);
        EXPECT_EQ(joined.edge, 1);
        EXPECT_EQ(joined.angle, 90);
        EXPECT_EQ(ws.view.selected_plane_id, joined.id);
        // Its angle from the box; then its corner dragged: it becomes free.
        ws.child<QSpinBox>("perspectiveAngleSpin").setValue(180);
        EXPECT_EQ(ws.view.planes[1].angle, 180);
        // The diamond on the far edge changes only the depth.
        const double depth = ws.view.planes[1].depth;
        // The middle of corners 2 and 3, which span the edge away from the parent. Both are
        // converted to the widget first, as the handle is drawn and hit there.
        const QPointF diamond =
            (ws.view.to_widget(ws.view.planes[1].corners[2]) + ws.view.to_widget(ws.view.planes[1].corners[3])) / 2.0;
        ws.drag({diamond, diamond + QPointF(15, 0)});
        EXPECT_TRUE(ws.view.planes[1].connected);
        EXPECT_NE(ws.view.planes[1].depth, depth);
        // Read again after the depth drag, since that moved the far edge; the earlier position
        // would miss the corner.
        const QPointF far_corner = ws.view.to_widget(ws.view.planes[1].corners[2]);
        ws.drag({far_corner, far_corner + QPointF(5, 5)});
        // A corner moved on its own can no longer be described by parent, edge, angle and depth,
        // so the link is cut and the plane keeps its corners as they are.
        EXPECT_FALSE(ws.view.planes[1].connected);
        ws.ok();
    });
    ASSERT_EQ(window.session().perspective_planes.size(), 2U);
    // The session must remember the plane as free. If it came back joined, the next run would put
    // it at its parent's edge again.
    EXPECT_FALSE(window.session().perspective_planes[1].connected);
}

TEST_F(PerspectiveWindow, PaintCloneAndUndoWriteANewLayerAboveAsOneStep) {
    // The left 100 columns get red 250 and the right ones keep 10, so a clone from left to right
    // is visible in the red channel.
    PixelBuffer pixels = solid(200, 150, PixelFormat::rgba8(), 10);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 100; ++x) {
            pixels.pixel(x, y)[0] = 250;
        }
    }
    const std::uint64_t id = add_layer_document(pixels);
    // Set before the workspace opens, which takes the foreground colour of the canvas as its paint
    // colour.
    window.active_canvas()->set_primary_color(QColor(0, 0, 255));
    const std::size_t steps = undo_steps();
    run([](Workspace& ws) {
        ws.plane(10, 10, 190, 140);
        ws.tool("perspectivePaintTool");
        EXPECT_EQ(ws.hint(), QStringLiteral("Paint on a plane with the color. The brush shrinks with distance."));
        ws.child<QSpinBox>("perspectiveBrushSizeSpin").setValue(20);
        ws.drag({ws.at(150, 40), ws.at(160, 40), ws.at(170, 40)});
        // Strokes go into a separate edits buffer, not into the layer. Blue is 255 there, while
        // the layer has 50 at this place.
        EXPECT_EQ(ws.view.canvas.edits.pixel(160, 40)[2], 255);
        const std::size_t painted = ws.view.history.size();
        ws.tool("perspectiveCloneTool");
        // Only the end is compared, because the hint begins with the name of a modifier key, which
        // this test leaves open.
        EXPECT_TRUE(ws.hint().endsWith(QStringLiteral("-click on a plane to set where to clone from.")));
        // Source (40, 100) and stroke start (150, 100) fix an offset of 110 columns. The edit at x
        // = 152 therefore comes from about x = 42, in the left half, where red is 250.
        ws.click(40, 100, Qt::AltModifier);
        EXPECT_TRUE(ws.view.clone_source_set);
        ws.drag({ws.at(150, 100), ws.at(155, 100)});
        // A whole stroke is one step, and setting the clone source adds none.
        EXPECT_EQ(ws.view.history.size(), painted + 1);
        EXPECT_EQ(ws.view.canvas.edits.pixel(152, 100)[0], 250);
        // Undo and redo of the clone stroke.
        ws.child<QPushButton>("perspectiveUndoButton").click();
        // Undo makes the place transparent again in the edits buffer. Alpha 0 there means that
        // nothing was edited, so the layer shows through.
        EXPECT_EQ(ws.view.canvas.edits.pixel(152, 100)[3], 0);
        ws.child<QPushButton>("perspectiveRedoButton").click();
        EXPECT_EQ(ws.view.canvas.edits.pixel(152, 100)[0], 250);
        ws.ok();
    });
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Applied Perspective Planes")));
    // However many strokes the workspace held, the document gets a single undo step on OK.
    EXPECT_EQ(undo_steps(), steps + 1);
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), 2U);
    EXPECT_EQ(document.layers()[0].id(), id);
    const Layer& made = document.layers()[1];
    EXPECT_EQ(made.name(), "Perspective");
    EXPECT_EQ(document.active_layer_id(), made.id());
    // The new layer need not start at the canvas origin, so canvas positions are reduced by its
    // bounds before its pixels are read.
    const Rect b = made.bounds();
    EXPECT_EQ(made.pixels().pixel(160 - b.x, 40 - b.y)[2], 255);
    // solid() with 10 gives blue 10 + 2 * 20 = 50, the value that must still be there under the
    // painted stroke.
    EXPECT_EQ(document.layers()[0].pixels().pixel(160, 40)[2], 50);  // the layer itself is untouched
}

TEST_F(PerspectiveWindow, ClipboardPasteFloatsUntilEnterAndUndoDropsIt) {
    add_layer_document(solid(200, 150, PixelFormat::rgba8(), 10));
    QImage red(40, 30, QImage::Format_RGBA8888);
    red.fill(QColor(255, 0, 0));
    // Set before the workspace opens, so that the image is among its paste sources. The document
    // has only the edited layer, which is not offered, and the clipboard remains as the single
    // source.
    QGuiApplication::clipboard()->setImage(red);
    const std::size_t steps = undo_steps();
    run([](Workspace& ws) {
        ASSERT_EQ(ws.view.paste_sources.size(), 1U);
        EXPECT_EQ(ws.view.paste_sources[0].name, QStringLiteral("Clipboard Image"));
        ws.plane(20, 20, 180, 130);
        const std::size_t before = ws.view.history.size();
        // The paste goes to the selected plane, which is the one just made. It floats there and
        // stays out of the history until it is committed.
        QTest::keyClick(&ws.view, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(ws.view.floating);
        EXPECT_TRUE(ws.view.floating->on_plane);
        // Undo with a floating paste drops it without touching the history.
        ws.child<QPushButton>("perspectiveUndoButton").click();
        EXPECT_FALSE(ws.view.floating);
        // The drop is not a history step, so the undo button takes a pending paste first and the
        // last real edit only when nothing floats.
        EXPECT_EQ(ws.view.history.size(), before);
        QTest::keyClick(&ws.view, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(ws.view.floating);
        // Return is sent to the dialog, where it could also press OK. While a paste floats it must
        // commit that and leave the workspace open.
        QTest::keyClick(&ws.dialog, Qt::Key_Return);
        EXPECT_FALSE(ws.view.floating);
        EXPECT_TRUE(ws.dialog.isVisible());
        EXPECT_EQ(ws.view.history.size(), before + 1);
        // The plane spans 20 to 180 and 20 to 130, so (100, 75) is its centre, which the pasted
        // image covers.
        EXPECT_EQ(ws.view.canvas.edits.pixel(100, 75)[0], 255);
        // Index 1 writes into the layer itself. That is why one layer remains afterwards and
        // carries the red, in contrast to the default that adds a layer above.
        ws.child<QComboBox>("perspectiveOutputCombo").setCurrentIndex(1);
        ws.ok();
    });
    EXPECT_EQ(undo_steps(), steps + 1);
    ASSERT_EQ(window.document().layers().size(), 1U);
    EXPECT_EQ(window.document().layers()[0].pixels().pixel(100, 75)[0], 255);
    // The clipboard is shared by the whole process. Left filled, it would add a paste source to
    // later tests that count them.
    QGuiApplication::clipboard()->clear();
    // The next run starts on the Result chosen last.
    run([](Workspace& ws) {
        EXPECT_EQ(ws.child<QComboBox>("perspectiveOutputCombo").currentIndex(), 1);
        ws.cancel();
    });
}

TEST_F(PerspectiveWindow, FloatingImageMovesScalesAndTurnsOnItsPlane) {
    add_layer_document(solid(300, 200, PixelFormat::rgba8(), 10));
    QImage blue(60, 40, QImage::Format_RGBA8888);
    blue.fill(QColor(0, 0, 255));
    QGuiApplication::clipboard()->setImage(blue);
    run([](Workspace& ws) {
        ws.plane(20, 20, 140, 180);
        ws.tool("perspectiveCreatePlaneTool");
        ws.plane(160, 20, 280, 180);
        // Making the second plane selected it, so the first is selected again to decide where the
        // paste goes.
        ws.view.selected_plane_id = ws.view.planes[0].id;
        QTest::keyClick(&ws.view, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(ws.view.floating);
        EXPECT_EQ(ws.view.floating->plane_id, ws.view.planes[0].id);
        EXPECT_EQ(ws.view.floating->placement.rotation, 0);
        // The turn handle dragged toward positive plane x turns it to 90 degrees.
        std::array<QPointF, 4> c = *ws.view.floating_corners();
        // The turn handle stands 28 widget pixels beyond the middle of the top edge, in the
        // direction from the centre of the image through that point. Dividing by the length makes
        // the direction a unit vector, so the distance does not depend on the size of the image.
        const QPointF top = (c[0] + c[1]) / 2.0;
        const QPointF middle = (c[0] + c[1] + c[2] + c[3]) / 4.0;
        const QPointF handle = top + (top - middle) / std::hypot(top.x() - middle.x(), top.y() - middle.y()) * 28.0;
        // The plane's centre is (80, 100), and (130, 100) lies straight to the right of it. A
        // handle that points up at 0 degrees then points along positive x, which is 90.
        ws.drag({handle, ws.at(130, 100)});
        EXPECT_EQ(ws.view.floating->placement.rotation, 90);
        EXPECT_EQ(ws.child<QSpinBox>("perspectivePasteRotationSpin").value(), 90);
        // A corner dragged outward scales it, never beyond 100.
        c = *ws.view.floating_corners();
        const QPointF centre = (c[0] + c[1] + c[2] + c[3]) / 4.0;
        const double scale = ws.view.floating->placement.scale;
        // The corner moves half of its distance to the centre further out. Only growth and the
        // upper limit of 100 are checked, since the exact scale depends on how the paste was
        // fitted.
        ws.drag({c[2], c[2] + (c[2] - centre) * 0.5});
        EXPECT_GT(ws.view.floating->placement.scale, scale);
        EXPECT_LE(ws.view.floating->placement.scale, 100);
        // Off every plane it becomes the thumbnail; onto the other plane it refits.
        ws.drag({centre, ws.at(150, 190)});
        // (150, 190) lies in the gap between the planes, which end at 140 and begin at 160, and
        // also below both, which end at 180.
        EXPECT_FALSE(ws.view.floating->on_plane);
        const QPointF thumbnail = ws.at(150, 190);
        // The drop at (220, 100) is the centre of the second plane. The paste is fitted there
        // afresh, so the rotation of 90 from the first plane is back at 0.
        ws.drag({thumbnail, ws.at(220, 100)});
        EXPECT_TRUE(ws.view.floating->on_plane);
        EXPECT_EQ(ws.view.floating->plane_id, ws.view.planes[1].id);
        EXPECT_EQ(ws.view.floating->placement.rotation, 0);
        ws.child<QPushButton>("perspectiveRemovePasteButton").click();
        EXPECT_FALSE(ws.view.floating);
        // Removing the paste leaves no trace: although it was turned, scaled and moved, there is
        // nothing to apply.
        EXPECT_FALSE(ws.view.has_content_edits());
        ws.cancel();
    });
    QGuiApplication::clipboard()->clear();
}

TEST_F(PerspectiveWindow, PasteSourcesAreTheTwelveTopmostOtherPixelLayers) {
    Document document(40, 40, PixelFormat::rgba8());
    // The layers are named by their position, L0 at the bottom to L14 at the top, so the names
    // below show both the choice and its order.
    for (int i = 0; i < 15; ++i) {
        const std::uint64_t id = document.allocate_layer_id();
        Layer layer = test::placed_layer(id, solid(10, 10, PixelFormat::rgba8(), static_cast<std::uint8_t>(i)));
        layer.set_name("L" + std::to_string(i));
        document.layers().push_back(std::move(layer));
    }
    // The topmost layer is the edited one.
    document.set_active_layer(document.layers().back().id());
    harness.add_document(std::move(document));
    run([](Workspace& ws) {
        // Of the 14 layers besides the edited L14, the twelve from L13 down to L2 are offered,
        // topmost first. L1 and L0 fall off the end.
        ASSERT_EQ(ws.view.paste_sources.size(), 12U);
        EXPECT_EQ(ws.view.paste_sources.front().name, QStringLiteral("Layer: L13"));
        EXPECT_EQ(ws.view.paste_sources.back().name, QStringLiteral("Layer: L2"));
        for (const PerspectivePasteSource& source : ws.view.paste_sources) {
            EXPECT_NE(source.name, QStringLiteral("Layer: L14"));
        }
        // With several sources the button needs a menu to choose from.
        EXPECT_TRUE(ws.child<QPushButton>("perspectivePasteOntoPlaneButton").menu() != nullptr);
        ws.cancel();
    });
}

TEST_F(PerspectiveWindow, PlacedLayerReplacesTheLayerAndSixtyStepsAreKept) {
    PixelBuffer pixels(100, 80, PixelFormat::rgba8());
    // Transparent except for a green block from (10, 10) up to (40, 30), so alpha shows whether
    // the content is still at its old place.
    pixels.clear(0);
    for (int y = 10; y < 30; ++y) {
        for (int x = 10; x < 40; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[1] = 200;
            p[3] = 255;
        }
    }
    const std::uint64_t id = add_layer_document(pixels);
    run([](Workspace& ws) {
        // The plane lies clear of the block, so old place and new place can be checked separately.
        ws.plane(50, 40, 95, 75);
        ws.child<QPushButton>("perspectivePlaceLayerButton").click();
        ASSERT_TRUE(ws.view.floating);
        EXPECT_TRUE(ws.view.floating->from_layer);
        // Placing lifts the content off the layer, which leaves a hole in the working copy. The
        // Result switches to index 1 by itself, since the content is meant to move and not to be
        // doubled in a new layer.
        EXPECT_EQ(ws.view.canvas.layer_pixels.pixel(20, 20)[3], 0);
        EXPECT_EQ(ws.child<QComboBox>("perspectiveOutputCombo").currentIndex(), 1);
        // Escape puts the layer back; placing again and OK commits it.
        QTest::keyClick(&ws.dialog, Qt::Key_Escape);
        EXPECT_FALSE(ws.view.floating);
        EXPECT_EQ(ws.view.canvas.layer_pixels.pixel(20, 20)[3], 255);
        // Sixty-one grid edits on alternating planes leave sixty steps.
        ws.tool("perspectiveCreatePlaneTool");
        ws.plane(5, 5, 45, 35);
        QSpinBox& grid = ws.child<QSpinBox>("perspectiveGridSpin");
        // Each change goes to the other plane than the one before, so no two of them merge. The
        // value 5 + i also differs every time, because a spin box reports nothing when it is set
        // to the value it already shows.
        for (int i = 0; i < 61; ++i) {
            ws.view.selected_plane_id = ws.view.planes[static_cast<std::size_t>(i % 2)].id;
            grid.setValue(5 + i);
        }
        // Two planes and 61 grid changes are more than the limit, so the oldest steps have been
        // dropped.
        EXPECT_EQ(ws.view.history.size(), 60U);
        // The loop ends on plane 0 as well (60 % 2 = 0); naming it here makes clear where the
        // layer goes.
        ws.view.selected_plane_id = ws.view.planes[0].id;
        ws.child<QPushButton>("perspectivePlaceLayerButton").click();
        ASSERT_TRUE(ws.view.floating);
        // Accepting with the layer still floating commits it first. Without that the content would
        // be lost from its old place and missing from the new one.
        ws.ok();
    });
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Applied Perspective Planes")));
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), 1U);
    const Layer& layer = *document.find_layer(id);
    // The block has left (20, 20). The plane spans 50 to 95 and 40 to 75 with its centre at (72.5,
    // 57.5), so (72, 57) must hold the green of 200.
    EXPECT_EQ(layer.pixels().pixel(20 - layer.bounds().x, 20 - layer.bounds().y)[3], 0);
    EXPECT_EQ(layer.pixels().pixel(72 - layer.bounds().x, 57 - layer.bounds().y)[1], 200);
}

TEST_F(PerspectiveWindow, SixteenBitLayersGetASixteenBitPerspectiveLayer) {
    const PixelBuffer deep = convert_pixel_buffer_depth(solid(120, 90, PixelFormat::rgba8(), 30), BitDepth::u16,
                                                        SampleKind::color);
    const std::uint64_t id = add_layer_document(deep, BitDepth::u16);
    // Asks for the input directly, without the workspace. The pixels are handed over in 8 bits
    // even for a 16-bit layer, and replacing is not allowed, because writing them back would
    // reduce the untouched part of the layer to 8 bits.
    const std::optional<PerspectiveLayerInput> input = perspective_layer_input(window, id);
    ASSERT_TRUE(input);
    EXPECT_FALSE(input->replace_allowed);
    EXPECT_EQ(input->pixels.format(), PixelFormat::rgba8());
    run([](Workspace& ws) {
        // The choice of Result is locked in this case, so the edits can only go to a new layer.
        EXPECT_FALSE(ws.child<QComboBox>("perspectiveOutputCombo").isEnabled());
        ws.plane(10, 10, 110, 80);
        ws.tool("perspectivePaintTool");
        ws.drag({ws.at(50, 40), ws.at(60, 40)});
        ws.ok();
    });
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), 2U);
    EXPECT_EQ(document.layers()[1].name(), "Perspective");
    // The edits are made in 8 bits, and the new layer is converted to the depth of its document.
    EXPECT_EQ(document.layers()[1].pixels().format().depth, BitDepth::u16);
}

TEST_F(PerspectiveWindow, SelectionClipsEditsAndFullyClippedEditsWriteNothing) {
    const std::uint64_t id = add_layer_document(solid(100, 100, PixelFormat::rgba8(), 10));
    // Only the 10 x 10 corner is selected. The edits are applied directly here, without the
    // workspace, so their position relative to the selection is exact.
    window.active_canvas()->set_selection_from_region(QRegion(0, 0, 10, 10));
    PixelBuffer edit(20, 20, PixelFormat::rgba8());
    edit.clear(255);
    const std::size_t steps = undo_steps();
    // The edit covers 50 to 70 and misses the selection altogether. The call returns false and
    // adds neither a layer nor an undo step.
    EXPECT_FALSE(apply_perspective_edits(window, id, std::pair{edit, Rect{50, 50, 20, 20}}, nullptr, false,
                                         QStringLiteral("Perspective Planes"), true));
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(apply_perspective_edits(window, id, std::pair{edit, Rect{5, 5, 20, 20}}, nullptr, false,
                                        QStringLiteral("Perspective Planes"), true));
    ASSERT_EQ(window.document().layers().size(), 2U);
    const Layer& made = window.document().layers()[1];
    // The layer starts at (5, 5), so its pixel (0, 0) is canvas (5, 5), inside the selection, and
    // its pixel (10, 10) is canvas (15, 15), outside. The buffer keeps its full 20 x 20 size, and
    // the part outside is made transparent.
    EXPECT_EQ(made.pixels().pixel(0, 0)[3], 255);
    EXPECT_EQ(made.pixels().pixel(10, 10)[3], 0);
    // A gray sample is repeated in the colour channels, so blue is 128 too.
    EXPECT_EQ(perspective_detail::rgba8_from(solid(1, 1, PixelFormat::gray8(), 128)).pixel(0, 0)[2], 128);
    // With the layer's remaining pixels the selection no longer limits the edits.
    PixelBuffer remaining = solid(100, 100, PixelFormat::rgba8(), 10);
    // Stands for a layer whose content was lifted off and placed elsewhere. One transparent pixel
    // is enough to see that these pixels are written back to the layer.
    remaining.pixel(60, 60)[3] = 0;
    // The same edit was refused above for lying outside the selection. Clipping it now would lose
    // content that has already been taken out of the layer.
    ASSERT_TRUE(apply_perspective_edits(window, id, std::pair{edit, Rect{50, 50, 20, 20}}, &remaining, false,
                                        QStringLiteral("Perspective Planes"), true));
    ASSERT_EQ(window.document().layers().size(), 3U);
    EXPECT_EQ(window.document().find_layer(id)->pixels().pixel(60, 60)[3], 0);
    // The new layer goes directly above the edited one, at index 1, and pushes the earlier result
    // to index 2. Its pixel (5, 5) is canvas (55, 55), far outside the selection and still opaque.
    EXPECT_EQ(window.document().layers()[1].pixels().pixel(5, 5)[3], 255);
}

}  // namespace
}  // namespace velmor::ui

// The Artboard tool on the real main window: drags that create, move, copy
// and resize artboards, clicks, the arrows, the "+" buttons, a label
// double-click that renames, Escape, the canvas growing to hold a moved
// artboard, and the overlay's handles, buttons and label backing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include <cstdint>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// A 300 x 200 document with artboard "Artboard 1" at (0, 0, 100, 100) holding
// a red 10 x 10 layer at (20, 20), active.
Document artboard_document() {
    // Ids come from the document itself, so layers that the tests add later cannot clash with
    // these.
    Document document(300, 200, PixelFormat::rgba8());
    Layer board = make_artboard_group(document.allocate_layer_id(), "Artboard 1", Rect{0, 0, 100, 100},
                                      ArtboardBackground::white, RgbColor{});
    Layer red = test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(10, 10, 255, 0, 0), 20, 20);
    red.set_name("Red");
    board.add_child(std::move(red));
    // Read before the move below, after which board no longer holds the layer.
    const std::uint64_t id = board.id();
    document.layers().push_back(std::move(board));
    document.set_active_layer(id);
    return document;
}

// Opens the document in a real window at zoom 1, where one document pixel is one widget unit, and
// picks the Artboard tool. Snapping is off so that a drag ends exactly where its points say.
struct ArtboardToolWindow : testing::Test {
    ArtboardToolWindow() : session(harness.add_document(artboard_document())), canvas(*session.canvas) {
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        harness.window().activate_tool(CanvasTool::Artboard);
        canvas.set_snap_enabled(false);
    }

    // Converts a document point with the view as it is now. Call it again after an edit, since a
    // growing canvas shifts the document under the widget.
    [[nodiscard]] QPointF at(double x, double y) const { return canvas.widget_position_f(QPointF(x, y)); }

    // sendEvent() returns after the canvas has handled the event, so tests can check state right
    // after it. A move has no button of its own but lists the held one; a release names its button
    // and lists none.
    void send(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(type, position, canvas.mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // A left drag through widget points, each move handled before the next.
    void drag_widget(std::initializer_list<QPointF> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The release repeats the last point, so a list of two equal points is a click. The list
        // must hold at least one point.
        const QPointF* p = points.begin();
        send(QEvent::MouseButtonPress, *p, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (++p; p != points.end(); ++p) {
            send(QEvent::MouseMove, *p, Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, *(points.end() - 1), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // The same in document points (a quarter pixel in, so rounding is plain).
    void drag(std::initializer_list<QPointF> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF* p = points.begin();
        // The conversion runs anew for each event, so the points stay document points even if the
        // view moves during the drag. The quarter pixel makes 130 arrive as 130.25, which gives
        // 130 whether it is rounded or cut.
        const auto w = [this](QPointF d) { return at(d.x() + 0.25, d.y() + 0.25); };
        send(QEvent::MouseButtonPress, w(*p), Qt::LeftButton, Qt::LeftButton, modifiers);
        for (++p; p != points.end(); ++p) {
            send(QEvent::MouseMove, w(*p), Qt::NoButton, Qt::LeftButton, modifiers);
        }
        send(QEvent::MouseButtonRelease, w(*(points.end() - 1)), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&canvas, key, modifiers);
    }

    [[nodiscard]] Document& document() { return session.document; }
    [[nodiscard]] std::vector<const Layer*> boards() { return document_artboards(std::as_const(document())); }
    // Returns the first match or null. The pointer leads into the document, so fetch it again
    // after an edit.
    [[nodiscard]] const Layer* board_named(const std::string& name) {
        for (const Layer* board : boards()) {
            if (board->name() == name) {
                return board;
            }
        }
        return nullptr;
    }
    // A missing artboard gives an empty rectangle, so a comparison fails cleanly instead of
    // reading through null.
    [[nodiscard]] Rect bounds(const std::string& name) {
        const Layer* board = board_named(name);
        return board != nullptr ? board->artboard()->bounds : Rect{};
    }
    // Relies on the red layer being the first child and on the artboard still having its first
    // name.
    [[nodiscard]] Rect red_bounds() {
        const Layer* board = board_named("Artboard 1");
        return board != nullptr && !board->children().empty() ? board->children().front().bounds() : Rect{};
    }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    // Members are initialised in this order: the session comes from the harness and the canvas
    // from the session, so the harness must stay first.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// One drag in document pixels and the artboard it should leave.
struct CreateCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    QPoint from;
    QPoint to;
    Rect expected;  // empty: nothing is created
};

TEST_F(ArtboardToolWindow, CreateDragsFollowShiftAndAltAndSmallOnesMakeNothing) {
    // The presses start right of the artboard at (0, 0, 100, 100), so they create instead of
    // moving it. With Shift and Alt the drag from (200, 100) by (30, 10) takes the larger 30 on
    // both axes and mirrors it: 170 to 230 across and 70 to 130 down, 60 x 60.
    const CreateCase cases[] = {
        {"plain", Qt::NoModifier, {130, 20}, {230, 70}, Rect{130, 20, 100, 50}},
        {"backwards", Qt::NoModifier, {230, 70}, {130, 20}, Rect{130, 20, 100, 50}},
        {"Shift and Alt: a square about the anchor",
         Qt::ShiftModifier | Qt::AltModifier,
         {200, 100},
         {230, 110},
         Rect{170, 70, 60, 60}},
        {"one pixel wide", Qt::NoModifier, {150, 20}, {151, 60}, Rect{}},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before_steps = undo_count();
        const std::size_t before_boards = boards().size();
        drag({QPointF(c.from), QPointF(c.to)}, c.modifiers);
        // A drag that is too small must leave no undo step either, not just no artboard.
        if (c.expected.empty()) {
            EXPECT_EQ(boards().size(), before_boards);
            EXPECT_EQ(undo_count(), before_steps);
            continue;
        }
        ASSERT_EQ(boards().size(), before_boards + 1);
        // The new artboard comes first in boards() and becomes the active layer.
        const Layer* made = boards().front();
        EXPECT_EQ(made->artboard()->bounds, c.expected);
        EXPECT_EQ(made->name(), "Artboard " + std::to_string(before_boards + 1));
        EXPECT_EQ(document().active_layer_id(), made->id());
        EXPECT_EQ(undo_count(), before_steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("New artboard"));
        // Back to a single artboard, so the next case again starts on empty space and expects the
        // same number in the name.
        harness.window().undo();
        EXPECT_EQ(boards().size(), before_boards);
    }
}

TEST_F(ArtboardToolWindow, AClickOnEmptySpaceClearsTheSelectionUnlessShiftIsHeld) {
    ASSERT_FALSE(harness.window().selected_layer_ids().empty());
    // The Shift click comes first because the plain click clears the selection that it has to
    // preserve.
    drag({{200, 150}, {200, 150}}, Qt::ShiftModifier);
    EXPECT_FALSE(harness.window().selected_layer_ids().empty());
    drag({{200, 150}, {200, 150}});
    EXPECT_EQ(boards().size(), 1u);
    EXPECT_TRUE(harness.window().selected_layer_ids().empty());
}

TEST_F(ArtboardToolWindow, AMoveDragMovesTheArtboardAndItsLayersOneStep) {
    const std::size_t before = undo_count();
    // The offset is measured from the press, not added up over the moves: (80, 60) - (50, 50) =
    // (30, 10). The red layer goes from (20, 20) to (50, 30).
    drag({{50, 50}, {70, 55}, {80, 60}});
    EXPECT_EQ(bounds("Artboard 1"), (Rect{30, 10, 100, 100}));
    EXPECT_EQ(red_bounds(), (Rect{50, 30, 10, 10}));
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Move artboard"));
    // Shift keeps the larger axis only.
    drag({{50, 50}, {90, 60}}, Qt::ShiftModifier);
    // The drag is (40, 10) and Shift drops the shorter axis, so x goes from 30 to 70 and y stays
    // at 10.
    EXPECT_EQ(bounds("Artboard 1"), (Rect{70, 10, 100, 100}));
    harness.window().undo();
    harness.window().undo();
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(red_bounds(), (Rect{20, 20, 10, 10}));
}

TEST_F(ArtboardToolWindow, BackToThePressMovesNothingButAnAltDragStillCopies) {
    const std::size_t before = undo_count();
    // The drag really moves the artboard before it returns, yet the zero offset at the release
    // must push no step.
    drag({{50, 50}, {80, 50}, {50, 50}});
    EXPECT_EQ(undo_count(), before);
    EXPECT_EQ(boards().size(), 1u);
    // Alt held for one move of the drag copies, even at a zero offset.
    const QPointF press = at(50.25, 50.25);
    // Sent one by one because drag() uses the same modifiers for the whole gesture, and here Alt
    // is down for the middle move alone.
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, at(80.25, 50.25), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    send(QEvent::MouseMove, press, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    ASSERT_EQ(boards().size(), 2u);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Duplicate artboard"));
    // The offset is zero, so the copy covers its source exactly and can be told apart by its name.
    EXPECT_EQ(bounds("Artboard 1 copy"), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(document().active_layer_id(), board_named("Artboard 1 copy")->id());
}

TEST_F(ArtboardToolWindow, AnAltDragCopiesTheArtboardWithItsLayersAsItsOwnStep) {
    drag({{50, 50}, {150, 70}}, Qt::AltModifier);
    ASSERT_EQ(boards().size(), 2u);
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 100, 100}));
    const Layer* copy = board_named("Artboard 1 copy");
    ASSERT_NE(copy, nullptr);
    // The drag by (100, 20) applies to the copy and its layers, so the red layer's copy is at
    // (120, 40); the source does not move.
    EXPECT_EQ(copy->artboard()->bounds, (Rect{100, 20, 100, 100}));
    ASSERT_EQ(copy->children().size(), 1u);
    EXPECT_EQ(copy->children().front().bounds(), (Rect{120, 40, 10, 10}));
    // Copied layers need ids of their own, or a lookup by id could not tell the copy from the
    // source.
    EXPECT_NE(copy->children().front().id(), board_named("Artboard 1")->children().front().id());
    // The copy lies directly above its source.
    EXPECT_EQ(document().layers().back().id(), copy->id());
}

TEST_F(ArtboardToolWindow, TenNudgesAreOneStepAndASaveSplitsTheRun) {
    const std::size_t before = undo_count();
    // Each press moves the artboard by one pixel and joins the step of the press before it.
    for (int i = 0; i < 10; ++i) {
        key(Qt::Key_Right);
    }
    EXPECT_EQ(bounds("Artboard 1"), (Rect{10, 0, 100, 100}));
    EXPECT_EQ(red_bounds(), (Rect{30, 20, 10, 10}));
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Nudge artboard"));
    // With Shift a press moves ten pixels. Neither the other direction nor the other distance
    // starts a new step.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(bounds("Artboard 1"), (Rect{10, 10, 100, 100}));
    EXPECT_EQ(undo_count(), before + 1);
    // Another modifier does not nudge the artboard.
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(bounds("Artboard 1"), (Rect{10, 10, 100, 100}));
    // Saved between two nudges: a new step.
    harness.window().set_session_saved(session);
    key(Qt::Key_Right);
    EXPECT_EQ(undo_count(), before + 2);
    // The first undo stops at (10, 10), the state that was saved, and the second one takes back
    // the whole run before it.
    harness.window().undo();
    EXPECT_EQ(bounds("Artboard 1"), (Rect{10, 10, 100, 100}));
    harness.window().undo();
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 100, 100}));
}

TEST_F(ArtboardToolWindow, HandlesResizeTheArtboardAndLeaveItsLayers) {
    // The right handle, half way down the right edge.
    drag({{100, 50}, {130, 50}, {150, 50}});
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 150, 100}));
    EXPECT_EQ(red_bounds(), (Rect{20, 20, 10, 10}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Resize artboard"));
    // Shift on a corner keeps the proportion; past the opposite edge the box flips.
    drag({{150, 100}, {200, 110}}, Qt::ShiftModifier);
    // The box is 150 x 100. Dragging its corner to 200 gives a height of 200 * 100 / 150 = 133.3,
    // stored as 133; the 10 pixels of downward movement do not count.
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 200, 133}));
    // The right handle sits half way down the 133 high edge, at about 67. Moved to -50 it passes
    // the left edge at 0, which leaves a box from -50 to 0.
    drag({{200, 67}, {-50, 67}});
    EXPECT_EQ(bounds("Artboard 1").width, 50);
    EXPECT_EQ(bounds("Artboard 1").x, 0);  // the canvas grew left to hold it
}

TEST_F(ArtboardToolWindow, AMoveLeftGrowsTheCanvasAndKeepsTheArtworkStillOnScreen) {
    // Taken before the drag, because the same document point maps to another place once the canvas
    // has grown.
    const QPointF red_on_screen = at(20, 20);
    drag({{50, 50}, {20, 50}, {0, 50}});
    // The artboard ends at -50, so the canvas gains 50 pixels on the left and all content shifts
    // right by 50. In document coordinates artboard and red layer are therefore back where they
    // began.
    EXPECT_EQ(document().width(), 350);
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(red_bounds(), (Rect{20, 20, 10, 10}));
    // What was at (20, 20) is now 50 pixels further in, at the same place on screen.
    EXPECT_EQ(at(70, 20), red_on_screen);
    // One undo takes back both the move and the growth of the canvas.
    harness.window().undo();
    EXPECT_EQ(document().width(), 300);
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 100, 100}));
}

TEST_F(ArtboardToolWindow, AMoveNeedingACanvasOver30000PixelsIsUndone) {
    // Has to exist before the request, so that it can record the message.
    test::StatusMessages messages(harness.window().statusBar());
    const std::size_t before = undo_count();
    ArtboardEditRequest request;
    request.kind = ArtboardEditKind::Move;
    request.artboard_id = board_named("Artboard 1")->id();
    // The request goes straight to the canvas, as no drag on the widget reaches this far. The
    // canvas would need 30000 + 300 pixels in width, just over the limit.
    request.offset = QPoint(-30000, 0);
    canvas.request_artboard_edit(request);
    EXPECT_EQ(bounds("Artboard 1"), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(document().width(), 300);
    // The refused move leaves no step in the history, so undo does not stop at it.
    EXPECT_EQ(undo_count(), before);
    EXPECT_TRUE(
        messages.taken().contains(QStringLiteral("Artboards cannot make the canvas larger than 30000 x 30000 px")));
}

TEST_F(ArtboardToolWindow, PlusButtonsAddBesideAndHideDuringADrag) {
    // The last argument picks the side: 0 is the right button, 1 the bottom one. The button's
    // distance of 22 is in widget units, not document pixels.
    const QRectF right = canvas.artboard_add_button_widget_rect(QRect(0, 0, 100, 100), 0);
    EXPECT_EQ(right.center(), at(100, 50) + QPointF(22, 0));
    EXPECT_EQ(canvas.artboard_add_button_at(right.center().toPoint()), 0);
    drag_widget({right.center(), right.center()});
    ASSERT_EQ(boards().size(), 2u);
    // The new artboard has the size of its neighbour and leaves 100 pixels free: 100 + 100 = 200.
    // It ends at 300, so the canvas need not grow.
    EXPECT_EQ(bounds("Artboard 2"), (Rect{200, 0, 100, 100}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("New artboard"));
    // The new one is selected; its bottom button adds below it.
    const QRectF bottom = canvas.artboard_add_button_widget_rect(QRect(200, 0, 100, 100), 1);
    drag_widget({bottom.center(), bottom.center()});
    EXPECT_EQ(bounds("Artboard 3"), (Rect{200, 200, 100, 100}));
    // Artboard 3 reaches from 200 to 300, below the old height of 200, so the canvas was extended.
    EXPECT_EQ(document().height(), 300);
    // During a handle drag the buttons neither answer nor show.
    send(QEvent::MouseButtonPress, at(300.25, 250.25), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The press was on the right handle of Artboard 3, at x 300 and half its height; this move
    // starts the resize.
    send(QEvent::MouseMove, at(320.25, 250.25), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(canvas.artboard_drag_mode(), CanvasWidget::ArtboardDragMode::Resize);
    const QRectF side = canvas.artboard_add_button_widget_rect(QRect(200, 200, 100, 100), 0);
    EXPECT_EQ(canvas.artboard_add_button_at(side.center().toPoint()), -1);
    // Grabbed while the drag is still active, to be compared with the picture after Escape.
    const QImage during = canvas.grab().toImage();
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas.artboard_drag_active());
    // Escape has ended the drag, so this late release must not apply the resize.
    send(QEvent::MouseButtonRelease, at(320.25, 250.25), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(bounds("Artboard 3"), (Rect{200, 200, 100, 100}));
    const QImage after = canvas.grab().toImage();
    // The grabbed image is measured in device pixels, so widget points have to be scaled before a
    // pixel is read.
    const qreal ratio = after.devicePixelRatio();
    // Inside the circle, off the plus sign's strokes.
    const QPoint centre = ((side.center() + QPointF(4.5, -4.5)) * ratio).toPoint();
    EXPECT_EQ(after.pixelColor(centre), theme().canvas_hud_bg);
    EXPECT_NE(during.pixelColor(centre), theme().canvas_hud_bg);
    // The handles followed the dragged box's right edge.
    EXPECT_EQ(during.pixelColor((at(320, 250) * ratio).toPoint()), theme().canvas_artboard_handle);
}

TEST_F(ArtboardToolWindow, ALabelDoubleClickRenamesAndSameOrBlankNamesPushNothing) {
    const QRectF label = canvas.artboard_label_widget_rect(*board_named("Artboard 1"));
    // The label stands four widget units above the artboard, and its width has a lower limit that
    // keeps short names easy to hit.
    EXPECT_EQ(label.bottom(), at(0, 0).y() - 4.0);
    EXPECT_GE(label.width(), 24.0);
    EXPECT_EQ(canvas.artboard_label_at(label.center().toPoint()), board_named("Artboard 1")->id());
    const auto rename_to = [this, &label](const QString& name) {
        // The answer is registered before the double-click, because that click is what opens the
        // dialog.
        test::DialogAnswerer answers;
        answers.expect_matching(
            QStringLiteral("rename"), [](QWidget& widget) { return qobject_cast<QInputDialog*>(&widget) != nullptr; },
            [name](QWidget& widget) {
                // The matcher above has already checked the type, so the plain cast is enough.
                auto& dialog = static_cast<QInputDialog&>(widget);
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rename Artboard"));
                dialog.setTextValue(name);
                dialog.accept();
            });
        const QPointF p = label.center();
        // The order in which Qt reports a double-click: the second press arrives as a DblClick
        // event, after a complete first click that must not move the artboard.
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        EXPECT_TRUE(answers.all_answered());
    };
    const std::size_t before = undo_count();
    // The blanks around the name are removed, so the artboard is found as "Cover".
    rename_to(QStringLiteral("  Cover  "));
    ASSERT_NE(board_named("Cover"), nullptr);
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Rename artboard"));
    EXPECT_EQ(bounds("Cover"), (Rect{0, 0, 100, 100}));  // the clicks moved nothing
    rename_to(QStringLiteral("Cover"));
    rename_to(QStringLiteral("   "));
    // The count has not changed since the first rename: an equal name and one made of blanks push
    // no step.
    EXPECT_EQ(undo_count(), before + 1);
    // With the names hidden, labels take no presses.
    canvas.set_extras_visible(false);
    EXPECT_FALSE(canvas.artboard_label_at(label.center().toPoint()).has_value());
}

TEST_F(ArtboardToolWindow, ALabelOverHalfDarkHalfLightPixelsGetsAHalo) {
    // The left half of the artboard's label line dark, the right half light.
    Document& doc = document();
    Layer* board = doc.find_layer(board_named("Artboard 1")->id());
    LayerArtboard record = *board->artboard();
    // Moved down to leave a strip above the artboard, where its label lies over the pixels of the
    // two layers below.
    record.bounds = Rect{20, 40, 100, 100};
    board->set_artboard(record);
    Layer dark = test::placed_layer(doc.allocate_layer_id(), test::solid_rgba8(60, 40, 10, 10, 10), 0, 0);
    Layer light = test::placed_layer(doc.allocate_layer_id(), test::solid_rgba8(240, 40, 250, 250, 250), 60, 0);
    // Inserted at the front one after the other, so the order becomes dark, light, artboard and
    // both lie beneath the artboard. Dark covers columns 0 to 60 and light starts at 60.
    doc.layers().insert(doc.layers().begin(), std::move(light));
    doc.layers().insert(doc.layers().begin(), std::move(dark));
    // The layers were changed directly in the document, so the canvas is given it again and the
    // view is set up anew.
    canvas.set_document(&doc);
    canvas.set_zoom(1);
    canvas.center_document_in_view();
    (void)canvas.grab();  // the paint renders the display image the samples read
    // Fetched after the insertions, which can move layers in memory and make older pointers stale.
    const std::vector<const Layer*> list = boards();
    // Columns 50 to 70 lie evenly on both sides of the change at 60, so neither brightness wins.
    const QRectF box(at(50, 20), at(70, 30));
    const CanvasWidget::ArtboardLabelBacking mixed = canvas.artboard_label_backing(list, box);
    EXPECT_TRUE(mixed.mixed);
    const CanvasWidget::ArtboardLabelBacking dark_only =
        canvas.artboard_label_backing(list, QRectF(at(2, 2), at(40, 20)));
    EXPECT_FALSE(dark_only.mixed);
    EXPECT_FALSE(dark_only.light);
    // Inside the white artboard: light, one colour.
    const CanvasWidget::ArtboardLabelBacking on_white =
        canvas.artboard_label_backing(list, QRectF(at(30, 100), at(110, 120)));
    EXPECT_TRUE(on_white.light);
    EXPECT_FALSE(on_white.mixed);
    // A box without width covers no pixels and must count as not light.
    EXPECT_FALSE(canvas.artboard_label_backing(list, QRectF(at(2, 2), QSizeF(0, 10))).light);
}

}  // namespace
}  // namespace velmor::ui

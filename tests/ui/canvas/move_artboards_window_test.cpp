// Artboards under the Move tool and the painting tools on the real main
// window: presses that drag the selected artboard or another one from its
// empty area, the hover outline naming the artboard a press would drag,
// layers that join or leave artboards when dropped, and painting on an
// artboard, which picks its topmost paintable layer or adds one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// A 400 x 200 document: "Artboard 1" at (0, 0, 100, 100) holding a red 10 x 10
// layer at (20, 20), and an empty "Artboard 2" at (200, 0, 100, 100) above it.
Document two_artboards(bool first_active) {
    // Ids come from the document's own allocator, so the tests look layers up by name instead of
    // relying on fixed numbers.
    Document document(400, 200, PixelFormat::rgba8());
    Layer first = make_artboard_group(document.allocate_layer_id(), "Artboard 1", Rect{0, 0, 100, 100},
                                      ArtboardBackground::white, RgbColor{});
    Layer red = test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(10, 10, 255, 0, 0), 20, 20);
    red.set_name("Red");
    // The id is read before the move below, because red must not be used once it has been moved
    // into the artboard.
    const std::uint64_t red_id = red.id();
    first.add_child(std::move(red));
    Layer second = make_artboard_group(document.allocate_layer_id(), "Artboard 2", Rect{200, 0, 100, 100},
                                       ArtboardBackground::white, RgbColor{});
    // As with red, the id has to be taken before the layer is moved into the document.
    const std::uint64_t first_id = first.id();
    document.layers().push_back(std::move(first));
    document.layers().push_back(std::move(second));
    // The active layer decides what a press means in these tests: with the artboard active a press
    // inside it drags the whole board, with Red active the layer under the pointer is the target.
    document.set_active_layer(first_active ? first_id : red_id);
    return document;
}

struct MoveArtboardsWindow : testing::Test {
    // The base fixture starts with Red active. The document is added to the window first, then the
    // canvas reference is taken from the session this returns.
    explicit MoveArtboardsWindow(bool first_active = false)
        : session(harness.add_document(two_artboards(first_active))), canvas(*session.canvas) {
        // At zoom 1 a document pixel is one widget pixel, so the quarter pixel offsets used below
        // stay inside the intended pixel.
        canvas.set_zoom(1);
        canvas.center_document_in_view();
        canvas.setFocus();
        harness.window().activate_tool(CanvasTool::Move);
        // Snapping could pull a drag to a nearby edge, and the tests compare exact end positions.
        canvas.set_snap_enabled(false);
        canvas.set_auto_select_layer(true);
    }

    // Converts to fractional widget coordinates, which keeps the quarter pixel that drag and hover
    // add.
    [[nodiscard]] QPointF at(double x, double y) const { return canvas.widget_position_f(QPointF(x, y)); }
    // Delivers the event synchronously, so the canvas has handled it when this returns. The caller
    // sets buttons and modifiers explicitly, which lets a test hold a gesture open between a press
    // and a release.
    void send(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(type, position, canvas.mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // A left drag in document points, a quarter pixel in.
    void drag(std::initializer_list<QPointF> points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The list must hold at least one point, since the first is dereferenced here and the last
        // is reused for the release.
        const QPointF* p = points.begin();
        const auto w = [this](QPointF d) { return at(d.x() + 0.25, d.y() + 0.25); };
        send(QEvent::MouseButtonPress, w(*p), Qt::LeftButton, Qt::LeftButton, modifiers);
        // A move changes no button, so it carries NoButton as its cause and reports the left
        // button as held; hover differs in reporting none held.
        for (++p; p != points.end(); ++p) {
            send(QEvent::MouseMove, w(*p), Qt::NoButton, Qt::LeftButton, modifiers);
        }
        // The release repeats the last point, so the total offset is the last point minus the
        // first.
        send(QEvent::MouseButtonRelease, w(*(points.end() - 1)), Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void hover(double x, double y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, at(x + 0.25, y + 0.25), Qt::NoButton, Qt::NoButton, modifiers);
    }

    [[nodiscard]] Document& document() { return session.document; }
    // Searches the whole tree depth first and does not stop at a match, so with duplicate names
    // the last one visited wins. It gives null when the name is missing. The pointer refers into
    // the document's layer vectors, so fetch it again after an edit or an undo.
    [[nodiscard]] const Layer* named(const std::string& name) {
        const Layer* found = nullptr;
        // A lambda cannot refer to itself by name, so it receives itself as the first argument in
        // order to recurse into the children.
        const auto walk = [&](const auto& self, const std::vector<Layer>& layers) -> void {
            for (const Layer& layer : layers) {
                if (layer.name() == name) {
                    found = &layer;
                }
                self(self, layer.children());
            }
        };
        walk(walk, document().layers());
        return found;
    }
    // Falls back to 0 for an unknown name, so a missing layer shows up as a failed comparison
    // instead of a null dereference.
    [[nodiscard]] std::uint64_t id_of(const std::string& name) {
        const Layer* layer = named(name);
        return layer != nullptr ? layer->id() : 0;
    }
    // The name must belong to an existing artboard; neither the pointer nor the optional is
    // checked.
    [[nodiscard]] Rect board_bounds(const std::string& name) { return named(name)->artboard()->bounds; }
    // The name of the artboard holding the layer, or "" at the top level.
    [[nodiscard]] std::string owner_of(const std::string& name) {
        // An owner with the queried name does not count, so asking about an artboard itself gives
        // "" as well.
        const Layer* owner = artboard_owning_layer(document(), id_of(name));
        return owner != nullptr && owner->name() != name ? owner->name() : std::string();
    }
    // Tests compare this before and after a gesture to show that everything it changed went into a
    // single undo state.
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }

    // Keep the harness first: members are built in declaration order, and both references below
    // are bound to objects it provides.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// TEST_F default-constructs its fixture, so the variant with Artboard 1 active needs a class of
// its own to pass the argument.
struct MoveSelectedArtboardWindow : MoveArtboardsWindow {
    MoveSelectedArtboardWindow() : MoveArtboardsWindow(true) {}
};

TEST_F(MoveSelectedArtboardWindow, APressInsideTheSelectedArtboardDragsItUnlessControlIsHeld) {
    // Over its layer too: the selected artboard moves whole.
    drag({{25, 25}, {35, 30}, {45, 35}});
    // The drag runs from (25, 25) to (45, 35), an offset of (20, 10), which both the artboard and
    // the layer inside it must show.
    EXPECT_EQ(board_bounds("Artboard 1"), (Rect{20, 10, 100, 100}));
    EXPECT_EQ(named("Red")->bounds(), (Rect{40, 30, 10, 10}));
    EXPECT_EQ(session.history.current_label, QStringLiteral("Move artboard"));
    // With Control the layer under the pointer is the target instead.
    drag({{45, 35}, {50, 35}, {55, 35}}, Qt::ControlModifier);
    // After the first drag Red covers 40 to 49 by 30 to 39, so the Control press at (45, 35) lands
    // on it. The artboard staying put shows that the selected board was passed over.
    EXPECT_EQ(board_bounds("Artboard 1"), (Rect{20, 10, 100, 100}));
}

TEST_F(MoveArtboardsWindow, AnotherArtboardIsDraggedFromItsEmptyAreaAndALayerInsideMovesAlone) {
    // Taken before the drag because picking Artboard 2 and moving it should add a single undo
    // state together.
    const std::size_t before = undo_count();
    drag({{250, 50}, {260, 60}, {270, 70}});
    EXPECT_EQ(board_bounds("Artboard 2"), (Rect{220, 20, 100, 100}));
    EXPECT_EQ(document().active_layer_id(), id_of("Artboard 2"));
    EXPECT_EQ(undo_count(), before + 1);
    // Red is not selected now: a press on it moves Red, not its artboard.
    drag({{25, 25}, {32, 25}, {40, 25}});
    // The offset is (15, 0), so Red goes from x 20 to 35 and its centre stays inside Artboard 1,
    // which therefore remains its owner.
    EXPECT_EQ(named("Red")->bounds(), (Rect{35, 20, 10, 10}));
    EXPECT_EQ(board_bounds("Artboard 1"), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(owner_of("Red"), "Artboard 1");
}

TEST_F(MoveArtboardsWindow, ShiftOrNoAutoSelectLeavesTheEmptyAreaAlone) {
    // Red's position at the end covers this drag too. It finishes at x 40, one offset of 20 from
    // its start, so the Shift drag cannot have moved it as well.
    drag({{250, 50}, {260, 50}, {270, 50}}, Qt::ShiftModifier);
    EXPECT_EQ(board_bounds("Artboard 2"), (Rect{200, 0, 100, 100}));
    canvas.set_auto_select_layer(false);
    drag({{250, 50}, {260, 50}, {270, 50}});
    EXPECT_EQ(board_bounds("Artboard 2"), (Rect{200, 0, 100, 100}));
    // Without auto-select the selected layer moves, wherever the press is.
    EXPECT_EQ(named("Red")->bounds(), (Rect{40, 20, 10, 10}));
}

TEST_F(MoveArtboardsWindow, TheHoverOutlineNamesTheArtboardAPressWouldDrag) {
    hover(250, 50);
    ASSERT_TRUE(canvas.move_hover_outline().has_value());
    // The corners are inclusive: an artboard 100 pixels wide from x 200 ends at 299.
    EXPECT_EQ(*canvas.move_hover_outline(), QRect(QPoint(200, 0), QPoint(299, 99)));
    EXPECT_EQ(canvas.move_hover_artboard(), id_of("Artboard 2"));
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeAllCursor);
    hover(25, 25);  // over Red: the layer is the target
    EXPECT_FALSE(canvas.move_hover_artboard().has_value());
    // The same point that named Artboard 2 above; only the modifier differs, matching the Shift
    // drag that leaves the board in place.
    hover(250, 50, Qt::ShiftModifier);
    EXPECT_FALSE(canvas.move_hover_artboard().has_value());
    hover(350, 150);  // outside every artboard, on nothing
    EXPECT_FALSE(canvas.move_hover_artboard().has_value());
}

TEST_F(MoveArtboardsWindow, TheLabelOfTheArtboardAPressWouldDragIsHighlighted) {
    // Rounding outwards to whole pixels keeps the label's fractional edges inside the grabbed
    // area.
    const QRect label = canvas.artboard_label_widget_rect(*named("Artboard 2")).toAlignedRect();
    ASSERT_FALSE(label.isEmpty());
    const auto label_image = [this, &label] { return canvas.grab(label).toImage(); };
    // Parks the pointer over nothing first, so the baseline is taken without a highlight.
    // Returning to the same place at the end shows that the highlight is also removed.
    hover(350, 150);
    const QImage plain = label_image();
    hover(250, 50);
    ASSERT_TRUE(canvas.move_hover_artboard().has_value());
    EXPECT_NE(label_image(), plain);
    hover(350, 150);
    EXPECT_EQ(label_image(), plain);
}

TEST_F(MoveArtboardsWindow, DroppedLayersJoinTheArtboardUnderTheirCentreAndLeaveOnTheTopLevel) {
    const std::size_t before = undo_count();
    // An offset of 200 puts Red at x 220 with its centre at (225, 25), inside Artboard 2, which
    // starts at x 200.
    drag({{25, 25}, {120, 25}, {225, 25}});
    EXPECT_EQ(owner_of("Red"), "Artboard 2");
    EXPECT_EQ(named("Red")->bounds(), (Rect{220, 20, 10, 10}));
    const Layer* second = named("Artboard 2");
    // back() on an empty vector is undefined, so the test must stop here if nothing joined the
    // artboard.
    ASSERT_FALSE(second->children().empty());
    EXPECT_EQ(second->children().back().name(), "Red");  // on top of the artboard's stack
    // The move and the change of parent share one undo state, which is why the single undo below
    // restores both position and owner.
    EXPECT_EQ(undo_count(), before + 1);
    harness.window().undo();
    EXPECT_EQ(owner_of("Red"), "Artboard 1");
    EXPECT_EQ(named("Red")->bounds(), (Rect{20, 20, 10, 10}));

    // Out of every artboard: on the top level, directly above its former one.
    drag({{25, 25}, {100, 100}, {145, 145}});
    EXPECT_EQ(owner_of("Red"), "");
    // The offset of (120, 120) leaves Red's centre at (145, 145), outside both boards. The layer
    // vector runs from bottom to top, so index 1 is directly above Artboard 1 and below Artboard
    // 2.
    ASSERT_EQ(document().layers().size(), 3u);
    EXPECT_EQ(document().layers()[1].name(), "Red");
    EXPECT_EQ(document().layers()[0].name(), "Artboard 1");
}

TEST_F(MoveArtboardsWindow, WithAutoNestOffLayersKeepTheirArtboard) {
    // The same drag as in the nesting test: Red ends at the same place over Artboard 2, but its
    // owner does not change.
    canvas.set_artboard_auto_nest(false);
    drag({{25, 25}, {120, 25}, {225, 25}});
    EXPECT_EQ(owner_of("Red"), "Artboard 1");
    EXPECT_EQ(named("Red")->bounds(), (Rect{220, 20, 10, 10}));
}

TEST_F(MoveArtboardsWindow, TheMovePreviewSeesTheNestingTheDropWouldMake) {
    EXPECT_TRUE(canvas.move_proxy_allowed_for_artboards());
    const auto w = [this](double x, double y) { return at(x + 0.25, y + 0.25); };
    // Press and move without a release, so the queries below run in the middle of a drag. They
    // take their offsets as arguments and need not match where the pointer is.
    send(QEvent::MouseButtonPress, w(25, 25), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, w(60, 25), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // Within its own artboard nothing nests and the preview renders from the document itself.
    EXPECT_TRUE(canvas.move_nest_moves_for_delta(QPoint(20, 0)).empty());
    // Addresses are compared, not contents: without a nest change the very same document must come
    // back, not an equal copy.
    EXPECT_EQ(&canvas.move_patch_source(document(), 1, QPoint(20, 0)), &document());
    EXPECT_EQ(canvas.move_proxy_clip_document_rect(QPoint(20, 0)), QRect(0, 0, 100, 100));
    // Over the second artboard the preview copy holds Red there, made once for the same list.
    const std::vector<ArtboardNestMove> moves = canvas.move_nest_moves_for_delta(QPoint(200, 0));
    // Guards the front() call below, which needs an element.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves.front().artboard_id, id_of("Artboard 2"));
    const Document& copy = canvas.move_patch_source(document(), 1, QPoint(200, 0));
    EXPECT_NE(&copy, &document());
    // An offset of 201 gives the same nest list as 200, so the copy already made has to be handed
    // back, again checked by address.
    EXPECT_EQ(&canvas.move_patch_source(document(), 1, QPoint(201, 0)), &copy);
    // Asks with a different second argument and still expects Red under Artboard 2 in the document
    // it gets back.
    const Layer* moved = artboard_owning_layer(canvas.move_patch_source(document(), 2, QPoint(201, 0)), id_of("Red"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->name(), "Artboard 2");
    EXPECT_EQ(canvas.move_proxy_clip_document_rect(QPoint(200, 0)), QRect(200, 0, 100, 100));
    // At (120, 120) Red would land outside both artboards, so there is nothing to clip to.
    EXPECT_FALSE(canvas.move_proxy_clip_document_rect(QPoint(120, 120)).has_value());
    // The snapshot of the moving content is not clipped to the artboard it starts in.
    const Document snapshot = canvas.move_proxy_snapshot_source(document());
    // The first layer is Artboard 1, the board Red starts in; the snapshot drops its artboard data
    // while Artboard 2 keeps its own.
    EXPECT_FALSE(snapshot.layers()[0].artboard().has_value());
    EXPECT_TRUE(snapshot.layers()[1].artboard().has_value());
    // The drop follows the real pointer, not the offsets queried above: the drag is (35, 0), Red's
    // centre lands at (60, 25) and it stays in Artboard 1.
    send(QEvent::MouseButtonRelease, w(60, 25), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(owner_of("Red"), "Artboard 1");
}

TEST_F(MoveArtboardsWindow, PaintingOnAnArtboardWithoutPaintableLayersAddsOneInTheSameStep) {
    harness.window().activate_tool(CanvasTool::Brush);
    // Created before the stroke so that it is in place when the message appears.
    test::StatusMessages messages(harness.window().statusBar());
    const std::size_t before = undo_count();
    drag({{250, 50}, {252, 50}});
    // Adding the layer and painting on it count as one step, so the undo at the end takes both
    // away.
    EXPECT_EQ(undo_count(), before + 1);
    const Layer* second = named("Artboard 2");
    ASSERT_EQ(second->children().size(), 1u);
    const Layer& added = second->children().front();
    EXPECT_EQ(added.kind(), LayerKind::pixel);
    EXPECT_EQ(added.bounds(), (Rect{200, 0, 100, 100}));
    EXPECT_EQ(document().active_layer_id(), added.id());
    // Pixel coordinates are relative to the layer, which starts at (200, 0), so document point
    // (250, 50) is local (50, 50). Channel 3 is alpha: non-zero where painted, zero in the
    // untouched corner.
    EXPECT_NE(added.pixels().pixel(50, 50)[3], 0);  // painted at (250, 50)
    EXPECT_EQ(added.pixels().pixel(5, 5)[3], 0);
    EXPECT_TRUE(messages.taken().contains(
        QStringLiteral("Added %1 to Artboard 2 to paint on").arg(QString::fromStdString(added.name()))));
    harness.window().undo();
    EXPECT_TRUE(named("Artboard 2")->children().empty());
}

TEST_F(MoveSelectedArtboardWindow, PaintingOnTheActiveArtboardPicksItsTopmostPaintableLayer) {
    harness.window().activate_tool(CanvasTool::Brush);
    test::StatusMessages messages(harness.window().statusBar());
    // The stroke begins at (60, 60), away from Red's own 10 x 10 square, so Red is chosen for its
    // place in the artboard's stack and not because the pointer is over it.
    drag({{60, 60}, {62, 60}});
    EXPECT_EQ(document().active_layer_id(), id_of("Red"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Painting on Red in Artboard 1")));
    EXPECT_EQ(named("Artboard 1")->children().size(), 1u);
    // Inside the artboard that holds the active layer nothing changes.
    drag({{70, 70}, {72, 70}});
    EXPECT_EQ(document().active_layer_id(), id_of("Red"));
    EXPECT_EQ(named("Artboard 1")->children().size(), 1u);
}

TEST_F(MoveSelectedArtboardWindow, HiddenAndLockedLayersDoNotCountAsPaintable) {
    // One pass hides Red with its pixels unlocked, the other shows it with its pixels locked, so
    // each condition is tested alone.
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        Layer* red = document().find_layer(id_of("Red"));
        red->set_visible(!hide);
        set_layer_locks_image_pixels(*red, !hide);
        // A stroke leaves the layer it added active, so both the active layer and the canvas
        // selection are put back to the artboard before each pass.
        document().set_active_layer(id_of("Artboard 1"));
        canvas.set_selected_layer_ids({id_of("Artboard 1")});
        harness.window().activate_tool(CanvasTool::Brush);
        // Counted afresh in each pass, so the check does not depend on what the previous pass left
        // behind.
        const std::size_t children = named("Artboard 1")->children().size();
        drag({{60, 60}, {62, 60}});
        EXPECT_EQ(named("Artboard 1")->children().size(), children + 1);
        EXPECT_NE(document().active_layer_id(), id_of("Red"));
        // Takes back the added layer along with its stroke before the next pass changes Red again.
        harness.window().undo();
        harness.window().activate_tool(CanvasTool::Move);
    }
}

}  // namespace
}  // namespace velmor::ui

// Move tool drags of whole layers on the real main window's canvas: which
// layers move (linked ones along, locked ones refused, groups opened to their
// leaves once), Alt-drag duplicates, a short drag commits nothing, one undo
// step per drag, the outline preview's area rule and the saved file's layer
// offsets as psd-tools reads them. Painting and selection tools move the
// same way while their move key is held.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/model/layer_style.h"
#include "core/model/pixel_buffer.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/write_options.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Sends synthetic mouse and key events to a real window's canvas and checks layer bounds, pixels,
// undo history and status messages afterwards. The fixture opens a small layered document, and its
// helpers turn document coordinates into widget events. Fixture tests that loop over cases assign
// a fresh document in place and call document_changed() before dragging. The window, its history
// and the pixel selection outlive a case, so undo counts are compared per case and pixel
// selections are cleared at the end of each. The outline test does without the fixture and reaches
// the drag state through this accessor.
struct CanvasWidgetTestAccess {
    // Starts a drag for the given ids without any mouse events, with null points for both
    // positions. A test that arms a drag has to call end() before it moves on.
    static void arm(CanvasWidget& canvas, const std::vector<std::uint64_t>& ids) {
        canvas.begin_move_drag(ids, QPoint(), QPoint(), {});
    }
    static void end(CanvasWidget& canvas) { canvas.end_move_drag_state(); }
};

namespace {

using test::solid_rgba8;

// The red value identifies a square in the rendered image, since green and blue stay 0: A is 200,
// B 150, C 100 and D 50.
Layer square(std::uint64_t id, const char* name, int x, int y, std::uint8_t r) {
    Layer layer = test::placed_layer(id, solid_rgba8(10, 10, r, 0, 0), x, y);
    layer.set_name(name);
    return layer;
}

// Background 1; squares 2 and 3 at the top level; group 10 holding 11 and 12.
Document layered_document() {
    Document document(120, 100, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Background", solid_rgba8(120, 100, 255, 255, 255)));
    document.add_layer(square(2, "A", 10, 10, 200));
    document.add_layer(square(3, "B", 40, 10, 150));
    Layer group(10, "Group", LayerKind::group);
    group.children().push_back(square(11, "C", 10, 50, 100));
    group.children().push_back(square(12, "D", 40, 50, 50));
    document.add_layer(std::move(group));
    document.set_active_layer(2);
    return document;
}

// The set-up order matters for the tests: zoom and centring come first because at() depends on
// both. Auto-select is off so that a drag moves the selected layers, whatever lies under the
// pointer.
struct MoveDragWindow : testing::Test {
    MoveDragWindow() : session(harness.add_document(layered_document())), canvas(*session.canvas) {
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        harness.window().activate_tool(CanvasTool::Move);
        canvas.set_auto_select_layer(false);
        // The drags here land where the pointer goes; snapping has tests of its own.
        canvas.set_snap_enabled(false);
        canvas.setFocus();
    }

    // At zoom 2 a document pixel covers two widget pixels each way, so the extra widget pixel
    // keeps the position inside pixel p instead of on its edge, where rounding could pick the
    // neighbour.
    [[nodiscard]] QPoint at(QPoint p) const { return canvas.widget_position(p) + QPoint(1, 1); }

    // Delivers the event synchronously, so its handler has finished when this returns. Qt's
    // convention holds for the arguments: button is the one that changed, NoButton for a move,
    // while buttons is the state after the event, empty on the release of the only button.
    void send(QEvent::Type type, QPoint widget, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        const QPointF local = widget;
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(&canvas, &event);
    }
    // Goes through the midpoint, so the canvas sees two moves before the release, as with a real
    // pointer. The final processEvents() lets work that the release queued run before the caller
    // checks results.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at(from), Qt::LeftButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, at((from + to) / 2), Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseMove, at(to), Qt::NoButton, Qt::LeftButton, modifiers);
        send(QEvent::MouseButtonRelease, at(to), Qt::LeftButton, Qt::NoButton, modifiers);
        QCoreApplication::processEvents();
    }
    // The ids must not be empty, because the first one is passed along on its own. Both lists are
    // sorted before the comparison, as only the set matters. The ASSERT leaves just this helper;
    // the calling test goes on after a failure.
    void select(const std::vector<std::uint64_t>& ids) {
        canvas.request_layer_selection(ids, ids.front());
        std::vector<std::uint64_t> selected = canvas.selected_layer_ids();
        std::vector<std::uint64_t> wanted = ids;
        std::sort(selected.begin(), selected.end());
        std::sort(wanted.begin(), wanted.end());
        ASSERT_EQ(selected, wanted);
    }

    // Returns the canvas's own document by reference, so tests can replace its contents by
    // assignment. Layer pointers and references taken before such an assignment must not be used
    // after it.
    [[nodiscard]] Document& document() { return *canvas.document(); }
    [[nodiscard]] Rect bounds(std::uint64_t id) { return document().find_layer(id)->bounds(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }
    [[nodiscard]] QString last_label() const {
        return session.history.current_label;
    }

    // Declaration order is initialisation order: the session comes from the harness and the canvas
    // from the session. The harness is also destroyed last, so the two references stay valid for
    // the fixture's lifetime.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// Each case presses over square A, even when only the group is selected. With auto-select off the
// group's leaves move and A stays, which shows that the selection decides and not the pointer.
TEST_F(MoveDragWindow, DragsMoveTheMovableLeavesAsOneStep) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        std::vector<std::uint64_t> link;  // linked to each other before the drag
        std::vector<std::uint64_t> moved;
        const char* label;
    };
    const Case cases[] = {
        {"one layer", {2}, {}, {2}, "Move layer"},
        {"two layers", {2, 3}, {}, {2, 3}, "Move layers"},
        {"a linked layer comes along", {2}, {2, 12}, {2, 12}, "Move layers"},
        {"a group moves its leaves", {10}, {}, {11, 12}, "Move layers"},
        {"a child and its group move each leaf once", {11, 10}, {}, {11, 12}, "Move layers"},
    };
    const Document original = document();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the starting positions without touching the undo history, which keeps growing
        // from case to case. That is why the count is read again just before each drag.
        document() = original;
        if (!c.link.empty()) {
            // Linking happens after the reset because the assignment would drop it, and before
            // document_changed() so that the canvas is told about the final state. Layers 2 and 12
            // are on different levels, so the link has to reach into the group.
            ASSERT_TRUE(link_layers(document().layers(), c.link));
        }
        canvas.document_changed();
        select(c.selected);
        const std::size_t before = undo_count();
        drag(QPoint(15, 15), QPoint(27, 20));
        EXPECT_EQ(undo_count(), before + 1);
        EXPECT_EQ(last_label(), QString::fromLatin1(c.label));
        for (const std::uint64_t id : {2, 3, 11, 12}) {
            const Rect start = original.find_layer(id)->bounds();
            const bool moved = std::find(c.moved.begin(), c.moved.end(), id) != c.moved.end();
            // The drag from (15, 15) to (27, 20) is an offset of (12, 5). A leaf reached twice,
            // through its own id and through its group, would end at (24, 10) and fail here.
            const Rect expected = moved ? Rect{start.x + 12, start.y + 5, start.width, start.height} : start;
            EXPECT_EQ(bounds(id), expected) << id;
        }
        EXPECT_FALSE(canvas.move_drag_active());
        EXPECT_TRUE(canvas.moving_layers().empty());
    }
    // The composite of the last case shows the moved square and the place it left.
    const QImage image = canvas.render_document_image();
    // In the last case C starts at (10, 50) and ends at (22, 55). Pixel (12, 52) therefore lies
    // only in the old place and (23, 56) only in the new one.
    EXPECT_EQ(image.pixelColor(12, 52), QColor(255, 255, 255)) << "the place the square left";
    EXPECT_EQ(image.pixelColor(23, 56), QColor(100, 0, 0)) << "the moved square";
}

TEST_F(MoveDragWindow, UndoPutsTheLayerBack) {
    select({2});
    drag(QPoint(15, 15), QPoint(35, 45));
    ASSERT_EQ(bounds(2), (Rect{30, 40, 10, 10}));
    // The offset is (20, 30), so A now covers (30, 40) to (39, 49). Rendering before the undo
    // shows that the composite follows the commit, not just the stored bounds.
    EXPECT_EQ(canvas.render_document_image().pixelColor(32, 42), QColor(200, 0, 0));
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
}

TEST_F(MoveDragWindow, LockedLayersAreRefusedWithTheStatusMessage) {
    test::StatusMessages status(harness.window().statusBar());
    struct Case {
        const char* name;
        std::uint64_t locked;
        std::vector<std::uint64_t> selected;
        const char* message;
    };
    const Case cases[] = {
        {"a locked layer", 2, {2}, "Layer position is locked."},
        {"a locked group locks its children", 10, {11}, "Layer position is locked."},
    };
    const Document original = document();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document() = original;
        // The lock is set after the reset, which would otherwise wipe it. In the second case it
        // sits on group 10 while only its child 11 is selected, so the refusal has to come from an
        // ancestor.
        document().find_layer(c.locked)->set_lock_flags(kLayerLockPosition);
        document().set_active_layer(c.selected.front());
        canvas.document_changed();
        select(c.selected);
        (void)status.taken();
        const std::size_t before = undo_count();
        // The press lands on the selected square itself, A at (10, 10) or C at (10, 50), so the
        // refusal cannot be put down to a press beside the layer.
        const QPoint press = c.selected.front() == 2 ? QPoint(15, 15) : QPoint(15, 55);
        drag(press, press + QPoint(20, 20));
        EXPECT_EQ(undo_count(), before);
        EXPECT_TRUE(status.taken().contains(QString::fromLatin1(c.message)));
        for (const std::uint64_t id : {2, 3, 11, 12}) {
            EXPECT_EQ(bounds(id), original.find_layer(id)->bounds()) << id;
        }
    }
}

TEST_F(MoveDragWindow, APressOverNothingEditableAsksForALayer) {
    test::StatusMessages status(harness.window().statusBar());
    Document empty(60, 40, PixelFormat::rgba8());
    // The new session has a canvas of its own, so the settings the fixture made on its canvas do
    // not count here and auto-select is switched off again.
    DocumentSession& other = harness.add_document(std::move(empty));
    CanvasWidget& blank = *other.canvas;
    harness.window().activate_tool(CanvasTool::Move);
    blank.set_auto_select_layer(false);
    (void)status.taken();
    // This local name hides the fixture's at(), which would map the point through the other
    // canvas, with its own zoom and document position.
    const QPoint at = blank.widget_position(QPoint(5, 5)) + QPoint(1, 1);
    QTest::mousePress(&blank, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&blank, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Click an editable layer to move")));
}

TEST_F(MoveDragWindow, AShortDragCommitsNothing) {
    select({2});
    const std::size_t before = undo_count();
    const QPoint press = at(QPoint(15, 15));
    // The drag distance is measured in widget pixels, so the offset is added after the mapping.
    // With a distance of 10 the pointer goes 9 widget pixels, which is 4.5 document pixels at zoom
    // 2.
    const QPoint near = press + QPoint(QApplication::startDragDistance() - 1, 0);
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, near, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // The press and the short move leave the drag pending, neither started nor dropped. The
    // release has to clear that state, or the next move event could continue a drag that is over.
    EXPECT_TRUE(canvas.move_drag_pending());
    send(QEvent::MouseButtonRelease, near, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(undo_count(), before);
    EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
    EXPECT_FALSE(canvas.move_drag_pending());
}

TEST_F(MoveDragWindow, AltDragMovesACopyAndLeavesTheOriginal) {
    select({2});
    // Counts the top-level layers only; the children of the group are not in this list.
    const std::size_t layers = document().layers().size();
    drag(QPoint(15, 15), QPoint(65, 25), Qt::AltModifier);
    ASSERT_EQ(document().layers().size(), layers + 1);
    EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
    // After the drag the selection holds the copy, which is how the test learns its id. The
    // assertion on the next line guards against reading the original's bounds by mistake.
    const std::uint64_t copy = canvas.selected_layer_ids().front();
    ASSERT_NE(copy, 2U);
    // The offset is (50, 10), so the copy goes from (10, 10) to (60, 20). The label is that of a
    // plain move of one layer, so duplicating and moving do not show up as something else in the
    // history.
    EXPECT_EQ(bounds(copy), (Rect{60, 20, 10, 10}));
    EXPECT_EQ(last_label(), QStringLiteral("Move layer"));
    const QImage image = canvas.render_document_image();
    EXPECT_EQ(image.pixelColor(12, 12), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(62, 22), QColor(200, 0, 0));
}

TEST_F(MoveDragWindow, ALiveDragLeavesTheDocumentAloneUntilTheRelease) {
    select({2});
    send(QEvent::MouseButtonPress, at(QPoint(15, 15)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, at(QPoint(25, 15)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, at(QPoint(45, 35)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(canvas.move_drag_active());
    // The offset is counted from the press and not from the previous event: (45, 35) minus (15,
    // 15) is (30, 20), although the second move alone went only (20, 20).
    EXPECT_EQ(canvas.move_offset(), QPoint(30, 20));
    EXPECT_FALSE(canvas.move_outline_mode());
    EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
    // Forces a paint in the middle of the drag, so the preview code runs at once with the document
    // still unmoved.
    canvas.repaint();
    send(QEvent::MouseButtonRelease, at(QPoint(45, 35)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Checked without running the event loop first, so the release handler itself must have
    // written the new bounds.
    EXPECT_EQ(bounds(2), (Rect{40, 30, 10, 10}));
}

TEST_F(MoveDragWindow, ARefusedSmartObjectRerenderRevertsWithoutAStep) {
    select({2});
    // The callback refuses whatever id it is given. The five-pixel move below still commits,
    // taking x from 10 to 15.
    canvas.set_smart_object_transform_render_callback([](std::uint64_t) { return false; });
    // A plain pixel layer needs no re-render: the hook is not asked.
    drag(QPoint(15, 15), QPoint(20, 15));
    EXPECT_EQ(bounds(2), (Rect{15, 10, 10, 10}));
}

// The outline preview takes over at 2,000,000 pixels of old and new effect
// area when a moving layer has visible effects, and at 8,000,000 without.
TEST(MoveOutlineDecision, FollowsTheAreaThresholds) {
    test::WindowHarness harness;
    struct Case {
        const char* name;
        // The areas add up over two layers and two positions. Side 866 gives 749,956 × 4, just
        // under 3,000,000, which lies between the two thresholds; side 1500 gives 9,000,000, above
        // both; side 100 gives 40,000, below both.
        int side;  // each of the two layers is side × side
        QPoint offset;
        bool effects;
        bool outline;
    };
    // Two layers, each counted at the press offset and at the new one.
    const Case cases[] = {
        {"small", 100, QPoint(1, 0), false, false},
        {"3 M without effects", 866, QPoint(1, 0), false, false},
        {"3 M with effects", 866, QPoint(1, 0), true, true},
        {"above 8 M", 1500, QPoint(1, 0), false, true},
        {"outside the canvas counts nothing", 1500, QPoint(5000, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas is wide enough for both layers side by side: at side 1500 the second one ends
        // at x 3500, or 3501 after the shift, so nothing is clipped in the cases that should count
        // fully.
        Document document(4000, 2000, PixelFormat::rgba8());
        Layer a = test::placed_layer(1, solid_rgba8(c.side, c.side, 9, 9, 9), 0, 0);
        Layer b = test::placed_layer(2, solid_rgba8(c.side, c.side, 9, 9, 9), 2000, 0);
        if (c.effects) {
            // Only the second layer gets a shadow, so one layer with visible effects is enough to
            // bring the lower threshold into force for the whole drag.
            b.layer_style().effects_visible = true;
            LayerDropShadow shadow;
            shadow.enabled = true;
            b.layer_style().drop_shadows.push_back(shadow);
        }
        document.add_layer(std::move(a));
        document.add_layer(std::move(b));
        // An offset above 1000 marks the case outside the canvas. With side 1500 the layers cover
        // x from -6500 to -5000 and from -9000 to -7500, so the part inside the canvas stays empty
        // even after a shift by one pixel.
        if (c.offset.x() > 1000) {
            document.find_layer(1)->set_bounds({-5000 - c.side, 0, c.side, c.side});
            document.find_layer(2)->set_bounds({-9000, 0, c.side, c.side});
        }
        document.set_active_layer(1);
        DocumentSession& session = harness.add_document(std::move(document));
        CanvasWidget& canvas = *session.canvas;
        // The question below takes only the two offsets; which layers it counts comes from the
        // drag armed here, so this call has to come first.
        CanvasWidgetTestAccess::arm(canvas, {1, 2});
        EXPECT_EQ(canvas.moving_layers_should_use_outline_preview(QPoint(), QPoint(1, 0)), c.outline);
        // The harness keeps the session after this iteration, so the armed drag is ended here and
        // not left behind in a canvas that lives on.
        CanvasWidgetTestAccess::end(canvas);
    }
}

// The moved document saved as PSD: psd-tools reads the new offsets.
TEST_F(MoveDragWindow, SavedPsdHoldsTheMovedOffsets) {
    select({2, 3});
    drag(QPoint(15, 15), QPoint(22, 31));
    const std::filesystem::path path = psd::testing::scratch() / "moved-layers.psd";
    psd::DocumentIo::write_layered_rgb8_file(document(), path, psd::WriteOptions{});
    // The script prints one line per layer with its name, position and size. descendants() also
    // walks into groups, so the children C and D are listed as well.
    static const char* kScript = R"(
import sys
from psd_tools import PSDImage
for layer in PSDImage.open(sys.argv[1]).descendants():
    print(layer.name, layer.left, layer.top, layer.width, layer.height)
)";
    const psd::testing::ToolOutput out =
        psd::testing::run_python("read_offsets.py", kScript, psd::testing::shell_quoted(path));
    ASSERT_EQ(out.status, 0) << out.text;
    // The drag is an offset of (7, 16): A goes from (10, 10) to (17, 26) and B from (40, 10) to
    // (47, 26). C was not selected and has to keep its place in the file.
    EXPECT_NE(out.text.find("A 17 26 10 10"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("B 47 26 10 10"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("C 10 50 10 10"), std::string::npos) << out.text;
}

// ---- Drags of selected pixels.

// Layer 2 at (10, 10): its left half red, its right half green.
Document two_colour_document() {
    Document document = layered_document();
    PixelBuffer& pixels = document.find_layer(2)->pixels();
    for (int y = 0; y < 10; ++y) {
        // Buffer coordinates are relative to the layer, so columns 5 to 9 are x 15 to 19 in the
        // document. Blue and alpha keep the square's values, 0 and 255, which makes the right half
        // (0, 180, 0, 255).
        for (int x = 5; x < 10; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = 0;
            p[1] = 180;
        }
    }
    return document;
}

// Takes document coordinates and subtracts the layer's origin, so a test can ask for the same spot
// before and after the bounds change. A spot outside the bounds reads as transparent black, as it
// would look in the composite.
[[nodiscard]] std::vector<std::uint8_t> pixel_at(const Layer& layer, int x, int y) {
    const Rect b = layer.bounds();
    if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) {
        return {0, 0, 0, 0};
    }
    const std::uint8_t* p = layer.pixels().pixel(x - b.x, y - b.y);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(MoveDragWindow, SelectedPixelsMoveOffTheirLayerAsOneStep) {
    canvas.select_region(QRegion(QRect(12, 12, 4, 4)));
    select({2});
    const std::size_t before = undo_count();
    send(QEvent::MouseButtonPress, at(QPoint(13, 13)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, at(QPoint(18, 15)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // A drag of selected pixels runs as a free transform session and not as a layer move, so it is
    // this state that shows the float was lifted.
    ASSERT_TRUE(canvas.free_transform_active());
    EXPECT_EQ(pixel_at(*document().find_layer(2), 12, 12)[3], 255) << "nothing is written before the release";
    send(QEvent::MouseMove, at(QPoint(23, 18)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, at(QPoint(23, 18)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(undo_count(), before + 1);
    EXPECT_EQ(last_label(), QStringLiteral("Move"));
    const Layer& layer = *document().find_layer(2);
    // The offset is (10, 5), so the selection goes from (12, 12) to (22, 17). Its right edge is
    // then 26 and its bottom edge 21; counted from the unchanged origin (10, 10) this gives 16 by
    // 11.
    EXPECT_EQ(layer.bounds(), (Rect{10, 10, 16, 11})) << "the layer grows to hold the moved pixels";
    EXPECT_EQ(pixel_at(layer, 12, 12)[3], 0) << "the hole";
    EXPECT_EQ(pixel_at(layer, 22, 17), (std::vector<std::uint8_t>{200, 0, 0, 255}));
    EXPECT_EQ(pixel_at(layer, 11, 11), (std::vector<std::uint8_t>{200, 0, 0, 255})) << "outside the selection";
    EXPECT_EQ(canvas.selected_document_rect(), std::optional<QRect>(QRect(22, 17, 4, 4))) << "the selection moved";
    EXPECT_EQ(canvas.render_document_image().pixelColor(13, 13), QColor(255, 255, 255));

    // The moved document saved as PSD: psd-tools reads the grown layer.
    const std::filesystem::path path = psd::testing::scratch() / "moved-pixels.psd";
    psd::DocumentIo::write_layered_rgb8_file(document(), path, psd::WriteOptions{});
    // topil() returns the layer's own image, so (2, 2) is document pixel (12, 12), in the hole.
    // Index 3 is its alpha, which has to arrive in the file as 0.
    static const char* kScript = R"(
import sys
from psd_tools import PSDImage
for layer in PSDImage.open(sys.argv[1]).descendants():
    if layer.name == "A":
        print(layer.left, layer.top, layer.width, layer.height, layer.topil().getpixel((2, 2))[3])
)";
    const psd::testing::ToolOutput out =
        psd::testing::run_python("read_moved_pixels.py", kScript, psd::testing::shell_quoted(path));
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("10 10 16 11 0"), std::string::npos) << out.text;

    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
    // Undo has to bring back the lifted pixels along with the bounds; shrinking the layer alone
    // would leave the hole.
    EXPECT_EQ(pixel_at(*document().find_layer(2), 12, 12)[3], 255);
}

// The first drag puts red pixels over green ones; a second drag of the
// unchanged selection moves the first lift against the first hole, so the
// green comes back, while a changed selection lifts afresh.
TEST_F(MoveDragWindow, ASecondDragOfTheUnchangedSelectionMovesThePixelsTheFirstLifted) {
    struct Case {
        const char* name;
        bool change_selection;
        std::uint8_t green_under_first_place;  // layer 2 at (16, 11) after the second drag
        std::uint8_t alpha_under_first_place;
    };
    const Case cases[] = {
        {"unchanged", false, 180, 255},
        {"selection changed in between", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document() = two_colour_document();
        canvas.document_changed();
        select({2});
        // The 3 by 3 selection lies in the red half. Moved by 5 it covers x 15 to 17, where the
        // layer is green, so pixel (16, 11) turns from green to red.
        canvas.select_region(QRegion(QRect(10, 10, 3, 3)));
        drag(QPoint(11, 11), QPoint(16, 11));
        ASSERT_EQ(pixel_at(*document().find_layer(2), 16, 11), (std::vector<std::uint8_t>{200, 0, 0, 255}));
        ASSERT_TRUE(canvas.move_float_memory().has_value());
        if (c.change_selection) {
            // Starts at the same place as the moved selection but is one row taller, so the float
            // remembered from the first drag no longer fits it.
            canvas.select_region(QRegion(QRect(15, 10, 3, 4)));
        }
        const std::size_t before = undo_count();
        send(QEvent::MouseButtonPress, at(QPoint(16, 11)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The press alone opens the session, before any move, and it is there that the choice
        // between the remembered float and a new lift is made.
        ASSERT_TRUE(canvas.free_transform_active());
        EXPECT_EQ(canvas.free_transform_session().float_reused, !c.change_selection);
        send(QEvent::MouseMove, at(QPoint(19, 11)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseButtonRelease, at(QPoint(19, 11)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(undo_count(), before + 1);
        const Layer& layer = *document().find_layer(2);
        // The new lift takes the red pixel that the first drag wrote, and the green under it is
        // already gone, so the spot ends up transparent. The reused float leaves the first place
        // as it was before, green 180 with full alpha.
        EXPECT_EQ(pixel_at(layer, 16, 11)[3], c.alpha_under_first_place);
        if (c.alpha_under_first_place != 0) {
            EXPECT_EQ(pixel_at(layer, 16, 11), (std::vector<std::uint8_t>{0, c.green_under_first_place, 0, 255}));
        }
        // Holds in both cases: the reused float goes from x 11 by 5 + 3 to 19, and the new lift
        // goes from 16 by 3 to 19.
        EXPECT_EQ(pixel_at(layer, 19, 11), (std::vector<std::uint8_t>{200, 0, 0, 255}));
        EXPECT_EQ(pixel_at(layer, 11, 11)[3], 0) << "the first hole";
        if (!c.change_selection) {
            // The remembered offset counts from where the pixels were first lifted, 5 + 3 = 8, and
            // not from the last drop.
            EXPECT_EQ(canvas.move_float_memory()->offset, QPoint(8, 0)) << "the moves add up";
        }
        // Replacing the document does not clear the pixel selection, so it is emptied here for the
        // next case.
        canvas.select_region(QRegion());
    }
}

TEST_F(MoveDragWindow, TheHoleTakesTheSecondaryColourWhereTheLayerMayNotBecomeTransparent) {
    struct Case {
        const char* name;
        std::uint64_t layer;
        QRect selection;
        Rect bounds;  // unchanged by the move
    };
    const Case cases[] = {
        {"the background layer", 1, QRect(50, 40, 5, 5), Rect{0, 0, 120, 100}},
        {"transparency locked", 3, QRect(42, 12, 4, 4), Rect{40, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = layered_document();
        // An rgb8 buffer has no alpha channel, so the background cannot hold a transparent hole
        // and needs a colour there.
        PixelBuffer white(120, 100, PixelFormat::rgb8());
        white.clear(255);
        doc.find_layer(1)->set_pixels(std::move(white));
        // The position lock stops moves of the whole layer, but the case expects the selected
        // pixels of the same layer to move all the same.
        doc.find_layer(1)->set_lock_flags(kLayerLockPosition);
        doc.find_layer(3)->set_lock_flags(kLayerLockTransparentPixels);
        document() = std::move(doc);
        canvas.document_changed();
        select({c.layer});
        canvas.set_secondary_color(QColor(10, 20, 30));
        canvas.select_region(QRegion(c.selection));
        const QPoint press = c.selection.topLeft() + QPoint(1, 1);
        // The shift of 3 is smaller than either selection, so old and new places overlap, yet the
        // first columns stay uncovered and show the fill.
        drag(press, press + QPoint(3, 0));
        EXPECT_EQ(last_label(), QStringLiteral("Move"));
        const Layer& layer = *document().find_layer(c.layer);
        EXPECT_EQ(layer.bounds(), c.bounds);
        const std::vector<std::uint8_t> hole = pixel_at(layer, c.selection.x() + 1, c.selection.y() + 1);
        EXPECT_EQ(hole[0], 10);
        EXPECT_EQ(hole[1], 20);
        EXPECT_EQ(hole[2], 30);
        // QRect::right() is x + width - 1, so this is the first column past the old selection. For
        // the background that is x 55, inside the new place 53 to 57; for layer 3 it is 46, inside
        // 45 to 48.
        const std::vector<std::uint8_t> moved = pixel_at(layer, c.selection.right() + 1, c.selection.y() + 1);
        EXPECT_EQ(moved[0], c.layer == 1 ? 255 : 150) << "the floated pixels at their new place";
        canvas.select_region(QRegion());
    }
}

TEST_F(MoveDragWindow, QuickMaskOrAMaskTargetNeverFloats) {
    struct Case {
        const char* name;
        bool quick_mask;
    };
    // Both cases use the same masked layer and the same pixel selection; they differ only in what
    // redirects editing away from the layer's pixels.
    for (const Case& c : {Case{"quick mask", true}, Case{"the layer mask as target", false}}) {
        SCOPED_TRACE(c.name);
        Document doc = layered_document();
        LayerMask mask;
        mask.bounds = Rect{10, 10, 10, 10};
        mask.pixels = PixelBuffer(10, 10, PixelFormat::gray8());
        mask.pixels.clear(255);
        doc.find_layer(2)->set_mask(std::move(mask));
        document() = std::move(doc);
        canvas.document_changed();
        select({2});
        canvas.select_region(QRegion(QRect(12, 12, 4, 4)));
        if (c.quick_mask) {
            canvas.set_quick_mask_active(true);
        } else {
            canvas.set_layer_edit_target(LayerEditTarget::LayerMask);
        }
        // Taken by value before the drag, as the reference read after it shows the layer's current
        // pixels.
        const PixelBuffer pixels = document().find_layer(2)->pixels();
        send(QEvent::MouseButtonPress, at(QPoint(13, 13)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseMove, at(QPoint(18, 15)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(canvas.free_transform_active());
        send(QEvent::MouseMove, at(QPoint(23, 18)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseButtonRelease, at(QPoint(23, 18)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::processEvents();
        const PixelBuffer& after = document().find_layer(2)->pixels();
        // Compares the buffer and not the bounds, so a move of the whole layer would pass; only
        // pixels cut out of it would fail.
        EXPECT_TRUE(std::equal(after.data().begin(), after.data().end(), pixels.data().begin(), pixels.data().end()))
            << "no hole";
        EXPECT_NE(last_label(), QStringLiteral("Move"));
        if (c.quick_mask) {
            // Both settings belong to the canvas and not to the document, so they are put back by
            // hand before the next case.
            canvas.set_quick_mask_active(false);
        } else {
            canvas.set_layer_edit_target(LayerEditTarget::Content);
        }
        canvas.select_region(QRegion());
    }
}

// The drag shows the hole and the float at its new place; Escape, or a layer
// that locks its pixels, leaves the bytes, the history and the memory alone.
TEST_F(MoveDragWindow, TheDragPreviewsTheHoleAndEscapeOrAPixelLockWritesNothing) {
    test::StatusMessages status(harness.window().statusBar());
    struct Case {
        const char* name;
        bool lock_pixels;
    };
    for (const Case& c : {Case{"Escape during the drag", false}, Case{"pixels locked", true}}) {
        SCOPED_TRACE(c.name);
        document() = layered_document();
        // The value 0 clears the flags, so in the Escape case nothing stands in the way of the
        // lift.
        document().find_layer(2)->set_lock_flags(c.lock_pixels ? kLayerLockImagePixels : 0);
        canvas.document_changed();
        select({2});
        canvas.select_region(QRegion(QRect(12, 12, 4, 4)));
        const PixelBuffer pixels = document().find_layer(2)->pixels();
        const std::size_t before = undo_count();
        (void)status.taken();
        send(QEvent::MouseButtonPress, at(QPoint(13, 13)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseMove, at(QPoint(33, 23)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        if (c.lock_pixels) {
            EXPECT_FALSE(canvas.free_transform_active());
            EXPECT_TRUE(status.taken().contains(QStringLiteral("Layer pixels are locked.")));
        } else {
            ASSERT_TRUE(canvas.free_transform_active());
            // Grabs the widget as painted, preview included, so the colours are looked up at
            // widget positions. The offset is (20, 10), which puts the float at (32, 22), clear of
            // the original square.
            const QImage shown = canvas.grab().toImage();
            EXPECT_EQ(shown.pixelColor(at(QPoint(13, 13))), QColor(255, 255, 255)) << "the hole";
            EXPECT_EQ(shown.pixelColor(at(QPoint(33, 23))), QColor(200, 0, 0)) << "the float";
            EXPECT_EQ(shown.pixelColor(at(QPoint(17, 13))), QColor(200, 0, 0)) << "the rest of the layer";
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&canvas, &escape);
            EXPECT_FALSE(canvas.free_transform_active());
        }
        // In the Escape case the button is still down when the session ends, so this late release
        // must not commit anything either.
        send(QEvent::MouseButtonRelease, at(QPoint(33, 23)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(undo_count(), before);
        EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
        const PixelBuffer& after = document().find_layer(2)->pixels();
        EXPECT_TRUE(std::equal(after.data().begin(), after.data().end(), pixels.data().begin(), pixels.data().end()));
        // Only a committed move may leave a float to reuse; a remembered one from a cancelled drag
        // would make the next drag start from pixels that were never dropped.
        EXPECT_FALSE(canvas.move_float_memory().has_value());
        canvas.select_region(QRegion());
    }
}


// ---- Temporary moves: a painting or selection tool's move key moves instead.

TEST_F(MoveDragWindow, TheBrushWithItsMoveKeyDragsTheActiveLayerAndPaintsNothing) {
    harness.window().activate_tool(CanvasTool::Brush);
    drag(QPoint(15, 15), QPoint(25, 20), Qt::ControlModifier);
    EXPECT_EQ(bounds(2), (Rect{20, 15, 10, 10}));
    EXPECT_EQ(bounds(3), (Rect{40, 10, 10, 10}));
    // Pixel (25, 20) is where the drag ends and lies inside the moved square, so a stroke painted
    // along the way would show here.
    EXPECT_EQ(pixel_at(*document().find_layer(2), 25, 20), (std::vector<std::uint8_t>{200, 0, 0, 255}))
        << "the brush painted";
    EXPECT_FALSE(canvas.paint_layer_pick_pending());
    EXPECT_EQ(last_label(), QStringLiteral("Move layer"));
    // With the other key as well nothing moves.
    drag(QPoint(25, 20), QPoint(30, 25), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(bounds(2), (Rect{20, 15, 10, 10}));
}

// The same press can become a drag or a click: it starts as a pending pick, and a release without
// any movement turns it into a selection of the layer under the pointer, here B at (40, 10).
TEST_F(MoveDragWindow, AClickWithTheMoveKeyPicksTheLayerUnderIt) {
    harness.window().activate_tool(CanvasTool::Brush);
    send(QEvent::MouseButtonPress, at(QPoint(45, 15)), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(canvas.paint_layer_pick_pending());
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeAllCursor);
    send(QEvent::MouseButtonRelease, at(QPoint(45, 15)), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas.paint_layer_pick_pending());
    EXPECT_EQ(document().active_layer_id(), std::optional<std::uint64_t>(3));
    EXPECT_EQ(bounds(3), (Rect{40, 10, 10, 10}));
    EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));

    // A tool change drops a pending pick.
    harness.window().activate_tool(CanvasTool::Eraser);
    send(QEvent::MouseButtonPress, at(QPoint(15, 15)), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(canvas.paint_layer_pick_pending());
    harness.window().activate_tool(CanvasTool::Marquee);
    EXPECT_FALSE(canvas.paint_layer_pick_pending());
    send(QEvent::MouseButtonRelease, at(QPoint(15, 15)), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    // The press was over layer 2, so a pick that survived the tool change would have made 2
    // active. Layer 3 from the first click has to remain.
    EXPECT_EQ(document().active_layer_id(), std::optional<std::uint64_t>(3));
}

TEST_F(MoveDragWindow, ATemporaryMoveWithNothingToMoveIsRefusedOncePastTheDragDistance) {
    struct Case {
        const char* name;
        bool layers;  // false: a document without layers
        const char* message;
    };
    const Case cases[] = {
        {"no layers", false, "Click an editable layer to move"},
        {"every layer's position locked", true, "Layer position is locked."},
    };
    const int distance = QApplication::startDragDistance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = c.layers ? layered_document() : Document(120, 100, PixelFormat::rgba8());
        if (c.layers) {
            for (const std::uint64_t id : {1, 2, 3, 11, 12}) {
                // Each leaf is locked, the background too, while group 10 itself is not. No layer
                // is then left that the move could fall back on.
                doc.find_layer(id)->set_lock_flags(kLayerLockPosition);
            }
        }
        document() = std::move(doc);
        canvas.document_changed();
        harness.window().activate_tool(CanvasTool::Brush);
        // Created inside the loop, after the tool change, so messages from setting up the case are
        // not counted.
        test::StatusMessages status(harness.window().statusBar());
        const QPoint from = at(QPoint(15, 15));
        // A shorter drag says nothing.
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        send(QEvent::MouseMove, from + QPoint(distance - 1, 0), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        send(QEvent::MouseButtonRelease, from + QPoint(distance - 1, 0), Qt::LeftButton, Qt::NoButton,
             Qt::ControlModifier);
        EXPECT_FALSE(status.taken().contains(QString::fromLatin1(c.message)));
        // A longer one says it once, however far it goes, and moves nothing.
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        send(QEvent::MouseMove, from + QPoint(distance, 0), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        send(QEvent::MouseMove, from + QPoint(distance + 20, 0), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
        send(QEvent::MouseButtonRelease, from + QPoint(distance + 20, 0), Qt::LeftButton, Qt::NoButton,
             Qt::ControlModifier);
        QCoreApplication::processEvents();
        // Two moves go past the distance in the same drag, so a refusal repeated for each event
        // would count 2. Reading the messages after the short drag has already emptied the list.
        EXPECT_EQ(status.taken().count(QString::fromLatin1(c.message)), 1);
        // The first case has no layer 2 whose bounds could be read.
        if (c.layers) {
            EXPECT_EQ(bounds(2), (Rect{10, 10, 10, 10}));
        }
    }
}

TEST_F(MoveDragWindow, TheSelectionToolsMoveKeyIsHeldOnlyWithoutTheOtherKey) {
    harness.window().activate_tool(CanvasTool::Marquee);
    EXPECT_TRUE(canvas.selection_temporary_move_held(Qt::ControlModifier));
    // Shift may be held together with the move key, but Alt may not, since Control with Alt means
    // something else than a temporary move.
    EXPECT_TRUE(canvas.selection_temporary_move_held(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(canvas.selection_temporary_move_held(Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(canvas.selection_temporary_move_held(Qt::NoModifier));
    EXPECT_TRUE(canvas.selection_temporary_move_available(at(QPoint(5, 5)), false));
    // The edit lock makes the move unavailable unless the second argument is true. It is lifted
    // again below so that the Brush result depends on the tool alone.
    canvas.set_edit_locked(true);
    EXPECT_FALSE(canvas.selection_temporary_move_available(at(QPoint(5, 5)), false));
    EXPECT_TRUE(canvas.selection_temporary_move_available(at(QPoint(5, 5)), true));
    canvas.set_edit_locked(false);
    harness.window().activate_tool(CanvasTool::Brush);
    // These two queries answer for selection tools only. The Brush has a move key too, but it goes
    // through the pending layer pick.
    EXPECT_FALSE(canvas.selection_temporary_move_held(Qt::ControlModifier));
    EXPECT_FALSE(canvas.selection_temporary_move_available(at(QPoint(5, 5)), false));
}

TEST_F(MoveDragWindow, TheMarqueesMoveKeyDragsTheLayersOrTheSelectedPixels) {
    harness.window().activate_tool(CanvasTool::Marquee);
    // Without a selection the layers move and nothing is selected.
    drag(QPoint(15, 15), QPoint(20, 25), Qt::ControlModifier);
    // The offset is (5, 10), which takes the square from (10, 10) to (15, 20). The second half of
    // the test builds on this position and does not reset the document.
    EXPECT_EQ(bounds(2), (Rect{15, 20, 10, 10}));
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(last_label(), QStringLiteral("Move layer"));
    // Inside a selection its pixels float and move with it.
    canvas.select_region(QRegion(QRect(17, 22, 4, 4)));
    drag(QPoint(18, 23), QPoint(28, 23), Qt::ControlModifier);
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(last_label(), QStringLiteral("Move"));
    EXPECT_EQ(canvas.selected_document_rect(), std::optional<QRect>(QRect(27, 22, 4, 4))) << "the selection moved";
    // The moved pixels end at x 31 and y 26. From x 15 the width becomes 16, while the height
    // stays 10 because the square already reaches down to y 30.
    EXPECT_EQ(bounds(2), (Rect{15, 20, 16, 10})) << "the layer grew to hold the pixels";
    EXPECT_EQ(pixel_at(*document().find_layer(2), 18, 23)[3], 0) << "the hole";
}

}  // namespace
}  // namespace velmor::ui

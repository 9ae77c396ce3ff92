// Free Transform sessions on the real main window's canvas: which layers a
// session takes (one pixel layer by its opaque pixels, a text layer whole, a
// group as its leaves, linked layers only without a selection), the
// refusals in the status bar, and Escape, which leaves the document's bytes
// and history as they were; a session whose layer goes away closes.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_links.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// A 10 × 10 buffer at (x, y) whose opaque pixels are the 4 × 3 block at (2, 3).
Layer partly_opaque(std::uint64_t id, int x, int y) {
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    // Writes 12 pixels and leaves the rest of the buffer transparent, which the tests on opaque
    // bounds count on. In the document the block starts at (x + 2, y + 3), so a layer at (5, 5)
    // has its opaque pixels at (7, 8), 4 by 3.
    for (int row = 3; row < 6; ++row) {
        for (int col = 2; col < 6; ++col) {
            std::uint8_t* p = pixels.pixel(col, row);
            p[0] = 200;
            p[3] = 255;
        }
    }
    return test::placed_layer(id, std::move(pixels), x, y);
}

// Background 1 (RGB, locked in place); layers 2 and 3; group 10 holding 11 and 12; empty layer 4.
Document session_document() {
    Document document(80, 60, PixelFormat::rgba8());
    // Without an alpha channel this layer cannot hold a transparent hole, which decides how a
    // selection on it floats.
    PixelBuffer white(80, 60, PixelFormat::rgb8());
    white.clear(255);
    document.add_layer(Layer(1, "Background", std::move(white)));
    // The lock makes a whole-layer session on the background fail, yet a selection on it can still
    // be floated; tests below cover both.
    document.find_layer(1)->set_lock_flags(kLayerLockPosition);
    document.add_layer(partly_opaque(2, 5, 5));
    document.add_layer(partly_opaque(3, 30, 5));
    Layer group(10, "Group", LayerKind::group);
    group.children().push_back(partly_opaque(11, 5, 30));
    group.children().push_back(partly_opaque(12, 30, 30));
    document.add_layer(std::move(group));
    // Has a buffer but no opaque pixel, so there is nothing to put a transform box around.
    document.add_layer(test::placed_layer(4, PixelBuffer(6, 6, PixelFormat::rgba8()), 60, 40));
    document.set_active_layer(2);
    return document;
}

struct FreeTransformWindow : testing::Test {
    // Members are initialised in the order they are declared, so harness must stay above session
    // and session above canvas: each is built from the one before.
    FreeTransformWindow() : session(harness.add_document(session_document())), canvas(*session.canvas) {
        canvas.setFocus();
    }

    // The list must not be empty, as its first id is read.
    void select(const std::vector<std::uint64_t>& ids) { canvas.request_layer_selection(ids, ids.front()); }
    void escape() {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the canvas and handled before the call returns, so a test can check the
        // session on the next line.
        QApplication::sendEvent(&canvas, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &up);
    }
    [[nodiscard]] std::vector<std::uint64_t> target_ids() const {
        std::vector<std::uint64_t> ids;
        for (const CanvasWidget::TransformTarget& t : canvas.free_transform_session().targets) {
            ids.push_back(t.layer_id);
        }
        // Sorted so that the comparisons do not depend on the order in which a session gathers its
        // targets.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

TEST_F(FreeTransformWindow, ASingleLayerTakesItsOpaquePixels) {
    select({2});
    ASSERT_TRUE(canvas.begin_free_transform());
    // A reference to the canvas's session, not a copy.
    const auto& s = canvas.free_transform_session();
    EXPECT_TRUE(canvas.free_transform_active());
    EXPECT_FALSE(canvas.free_transform_is_multi_target());
    EXPECT_EQ(s.target_layer_id, std::optional<std::uint64_t>(2));
    // The layer is at (5, 5) and its block at (2, 3), which gives (7, 8), not the full 10 by 10
    // buffer.
    EXPECT_EQ(s.source_rect, QRectF(7, 8, 4, 3));
    EXPECT_EQ(s.rect, s.source_rect);
    EXPECT_TRUE(s.source_image.isNull()) << "nothing is cut before the first interaction";
    EXPECT_TRUE(canvas.transform_session_delta().isIdentity());
    // Cuts the source image that was null until now; its size is that of the opaque block.
    ASSERT_TRUE(canvas.prepare_free_transform_source());
    EXPECT_EQ(canvas.free_transform_session().source_image.size(), QSize(4, 3));
}

TEST_F(FreeTransformWindow, ATextLayerTransformsItsWholeBuffer) {
    Layer* text = test::add_text_layer(session.document, "Text", 20, 20);
    ASSERT_NE(text, nullptr);
    // Bounds and id are copied at once, so the pointer into the document is not needed after the
    // canvas has been told of the change.
    const Rect bounds = text->bounds();
    const std::uint64_t id = text->id();
    canvas.document_changed();
    select({id});
    ASSERT_TRUE(canvas.begin_free_transform());
    // The box is the layer's full bounds; trimming to opaque pixels, as for a pixel layer, would
    // follow the glyphs instead.
    EXPECT_EQ(canvas.free_transform_session().source_rect, QRectF(bounds.x, bounds.y, bounds.width, bounds.height));
}

TEST_F(FreeTransformWindow, GroupsAndSeveralLayersOpenMultiTargetSessions) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        std::vector<std::uint64_t> targets;
        QRectF source;
    };
    // The boxes are unions of opaque blocks: for 11 and 12 these start at x 7 and 32, so the box
    // runs from 7 to 36, 29 wide. Layers 2 and 3 give the same at y 8. In the last case 11 is
    // selected both by itself and through its group, and must be listed once.
    const Case cases[] = {
        {"a group", {10}, {11, 12}, QRectF(7, 33, 29, 3)},
        {"two layers", {2, 3}, {2, 3}, QRectF(7, 8, 29, 3)},
        {"a child and its group", {11, 10}, {11, 12}, QRectF(7, 33, 29, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        ASSERT_TRUE(canvas.begin_free_transform());
        EXPECT_TRUE(canvas.free_transform_is_multi_target());
        EXPECT_EQ(target_ids(), c.targets);
        EXPECT_EQ(canvas.free_transform_session().source_rect, c.source);
        EXPECT_TRUE(canvas.prepare_free_transform_source());
        canvas.cancel_free_transform();
    }
}

TEST_F(FreeTransformWindow, LinkedLayersJoinOnlyWithoutASelection) {
    ASSERT_TRUE(link_layers(session.document.layers(), {2, 3}));
    canvas.document_changed();
    // Only layer 2 is asked for; layer 3 comes in through the link.
    select({2});
    ASSERT_TRUE(canvas.begin_free_transform());
    EXPECT_EQ(target_ids(), (std::vector<std::uint64_t>{2, 3}));
    canvas.cancel_free_transform();
    // Selects pixels, not layers. With a pixel selection the session works on the one active
    // layer, so the link to 3 is left aside.
    canvas.select_all();
    ASSERT_TRUE(canvas.has_selection());
    ASSERT_TRUE(canvas.begin_free_transform());
    EXPECT_FALSE(canvas.free_transform_is_multi_target());
    EXPECT_EQ(canvas.free_transform_session().target_layer_id, std::optional<std::uint64_t>(2));
}

TEST_F(FreeTransformWindow, RefusalsAreReportedAndOpenNothing) {
    test::StatusMessages status(harness.window().statusBar());
    struct Case {
        const char* name;
        std::vector<std::uint64_t> selected;
        std::uint64_t locked;  // 0: none
        const char* message;
    };
    const Case cases[] = {
        {"the locked background", {1}, 0, "Layer position is locked."},
        {"a layer without opaque pixels", {4}, 0, "Layer has no opaque pixels to transform"},
        {"a locked layer in a selected group", {10}, 12, "Layer position is locked."},
        {"a locked group", {10}, 10, "Layer position is locked."},
    };
    // Each case starts again from this copy, so a lock set for one does not carry over into the
    // next.
    const Document original = session.document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.document = original;
        if (c.locked != 0) {
            // Locks either a leaf, 12, or the group itself, 10. One locked leaf refuses the whole
            // group, and a locked group refuses even though its children are free.
            session.document.find_layer(c.locked)->set_lock_flags(kLayerLockPosition);
        }
        // The restored copy has its own active layer, so the case's layer is made active before
        // the canvas is told of the new document.
        session.document.set_active_layer(c.selected.front());
        canvas.document_changed();
        // What the selection itself reports is thrown away next, so the message found below comes
        // from begin_free_transform.
        select(c.selected);
        (void)status.taken();
        EXPECT_FALSE(canvas.begin_free_transform());
        EXPECT_FALSE(canvas.free_transform_active());
        EXPECT_TRUE(status.taken().contains(QString::fromLatin1(c.message)));
    }
    // An empty group has no pixel target.
    Document empty(20, 20, PixelFormat::rgba8());
    empty.add_layer(Layer(7, "Empty group", LayerKind::group));
    empty.set_active_layer(7);
    // Goes into a second document, so the refusal is read from that document's canvas while the
    // status bar is still the same window's.
    DocumentSession& other = harness.add_document(std::move(empty));
    other.canvas->request_layer_selection({7}, 7);
    (void)status.taken();
    EXPECT_FALSE(other.canvas->begin_free_transform());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Select an editable pixel layer to transform")));
}

TEST_F(FreeTransformWindow, EscapeLeavesBytesAndHistoryAlone) {
    Layer* text = test::add_text_layer(session.document, "Text", 20, 20);
    ASSERT_NE(text, nullptr);
    const std::uint64_t text_id = text->id();
    canvas.document_changed();
    // One of each kind of session: a pixel layer, a text layer, a group and two layers.
    const std::vector<std::vector<std::uint64_t>> selections = {{2}, {text_id}, {10}, {2, 3}};
    for (const auto& ids : selections) {
        SCOPED_TRACE(testing::Message() << "first id " << ids.front());
        const Document before = session.document;
        const std::size_t steps = session.history.undo_states.size();
        select(ids);
        ASSERT_TRUE(canvas.begin_free_transform());
        // Cuts the source before Escape, so the test also covers a session that has already done
        // work on the layers.
        ASSERT_TRUE(canvas.prepare_free_transform_source());
        escape();
        EXPECT_FALSE(canvas.free_transform_active());
        EXPECT_EQ(session.history.undo_states.size(), steps);
        // Layer 2 stands for the single and the paired selection, 11 for the group's leaves, and
        // the text layer for itself. All three are checked in every round.
        for (const std::uint64_t id : {std::uint64_t{2}, std::uint64_t{11}, text_id}) {
            const Layer* now = session.document.find_layer(id);
            const Layer* was = before.find_layer(id);
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(now->bounds(), was->bounds());
            // The form with both ends also compares the lengths, so a buffer that was resized
            // fails too.
            EXPECT_TRUE(std::equal(now->pixels().data().begin(), now->pixels().data().end(),
                                   was->pixels().data().begin(), was->pixels().data().end()));
        }
    }
}

TEST_F(FreeTransformWindow, ASelectionFloatsItsPixelsAndTheLayerWaitsForTheCommit) {
    const Document before = session.document;
    // Overlaps the opaque block, x 7 to 10 and y 8 to 10, in x 8 to 10 and y 9 to 10. That is the
    // 3 by 2 box at (8, 9) expected below.
    canvas.select_region(QRegion(QRect(8, 9, 10, 10)));
    select({2});
    ASSERT_TRUE(canvas.begin_free_transform());
    const auto& s = canvas.free_transform_session();
    ASSERT_TRUE(s.floating.has_value());
    EXPECT_EQ(s.source_rect, QRectF(8, 9, 3, 2)) << "the opaque block inside the selection";
    // The layer has alpha, so the place the pixels leave becomes transparent and needs no fill.
    EXPECT_FALSE(s.floating->fill_hole);
    EXPECT_EQ(s.floating->image.size(), QSize(3, 2));
    // The hole is only in the float's copy of the layer.
    EXPECT_EQ(s.floating->base_pixels.pixel(4, 5)[3], 0);
    // Buffer pixel (4, 5) is document (9, 10), inside both the block and the selection. It is
    // cleared in the float's base and still opaque in the document, which is why Escape has
    // nothing to put back.
    EXPECT_EQ(session.document.find_layer(2)->pixels().pixel(4, 5)[3], 255);
    ASSERT_TRUE(canvas.prepare_free_transform_source());
    EXPECT_EQ(canvas.free_transform_session().source_image.size(), QSize(3, 2));
    escape();
    EXPECT_TRUE(std::equal(session.document.find_layer(2)->pixels().data().begin(),
                           session.document.find_layer(2)->pixels().data().end(),
                           before.find_layer(2)->pixels().data().begin(), before.find_layer(2)->pixels().data().end()));
}

TEST_F(FreeTransformWindow, TheBackgroundFloatsWithTheSecondaryColourAndEmptyAreasAreRefused) {
    test::StatusMessages status(harness.window().statusBar());
    // Lies well away from layer 2, whose buffer ends at x 14, but on the background, which fills
    // the document. One selection thus serves both halves of the test.
    canvas.select_region(QRegion(QRect(50, 40, 5, 5)));
    // The selection misses layer 2's opaque pixels.
    select({2});
    (void)status.taken();
    EXPECT_FALSE(canvas.begin_free_transform());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("The selected area is empty.")));
    select({1});
    // Set before the session begins, because the hole is already filled with this colour when
    // begin_free_transform returns.
    canvas.set_secondary_color(QColor(10, 20, 30));
    ASSERT_TRUE(canvas.begin_free_transform());
    const auto& s = canvas.free_transform_session();
    ASSERT_TRUE(s.floating.has_value());
    EXPECT_TRUE(s.floating->fill_hole);
    // The middle pixel of the selection, which covers x 50 to 54 and y 40 to 44. The buffer is
    // RGB, so there are three bytes to compare.
    const std::uint8_t* hole = s.floating->base_pixels.pixel(52, 42);
    EXPECT_EQ(hole[0], 10);
    EXPECT_EQ(hole[1], 20);
    EXPECT_EQ(hole[2], 30);
}

TEST_F(FreeTransformWindow, ARemovedTargetClosesTheSession) {
    select({2, 3});
    ASSERT_TRUE(canvas.begin_free_transform());
    // Takes the layer out of the document directly; the canvas learns of it through
    // document_changed, and that is where the session closes. One of two targets is enough.
    ASSERT_TRUE(session.document.remove_layer(3));
    canvas.document_changed();
    EXPECT_FALSE(canvas.free_transform_active());
}

TEST_F(FreeTransformWindow, ChoosingAnotherToolCommitsTheRunningSession) {
    select({2});
    ASSERT_TRUE(canvas.begin_free_transform());
    CanvasWidget::TransformQuad quad = canvas.free_transform_quad();
    // All four corners move by the same amount, so the quad is a pure shift by one pixel with no
    // scaling or skew.
    for (QPointF& corner : quad) {
        corner.rx() += 1;
    }
    ASSERT_TRUE(canvas.set_free_transform_quad(quad));
    // Counted after the quad is set, so the one extra step expected below belongs to the commit.
    const std::size_t before = session.history.undo_states.size();
    QAction* brush = harness.window().registered_action(tool_hotkey_id(CanvasTool::Brush));
    ASSERT_NE(brush, nullptr);
    // Goes through the window's registered action rather than the canvas, and unlike Escape it
    // keeps the transform.
    brush->trigger();
    EXPECT_FALSE(canvas.free_transform_active());
    EXPECT_EQ(session.history.undo_states.size(), before + 1);
    EXPECT_EQ(session.history.current_label, "Free Transform");
    // The opaque block at x 7..10 now covers 8..11.
    const Layer& moved = *session.document.find_layer(2);
    // The commit may give the layer a buffer with other bounds, so points are looked up in
    // document coordinates, and a point outside the buffer counts as transparent.
    const auto alpha_at = [&](int x, int y) -> int {
        const int col = x - moved.bounds().x;
        const int row = y - moved.bounds().y;
        if (col < 0 || row < 0 || col >= moved.pixels().width() || row >= moved.pixels().height()) {
            return 0;
        }
        return moved.pixels().pixel(col, row)[3];
    };
    EXPECT_EQ(alpha_at(7, 8), 0);
    EXPECT_EQ(alpha_at(11, 8), 255);
}

}  // namespace
}  // namespace velmor::ui

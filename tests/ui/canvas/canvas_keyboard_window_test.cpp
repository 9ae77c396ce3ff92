// Keys, double clicks and focus loss on the real canvas of a document
// session: Escape acts on what runs (or resets the view, or deselects),
// arrows hold one nudge token per held key, Space arms the hand, Control+A
// selects all unless quick mask is on, a double click picks a text layer or
// refuses on mask targets, and focus loss mid-stroke keeps the paint and
// closes the undo step.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTest>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"

namespace velmor::ui {

// Reaches into the widget's own fields to set up states directly. It must stay outside the
// anonymous namespace below: a struct of this name in there would be a different type, and a
// friend declaration for the one in velmor::ui would not cover it.
struct CanvasWidgetTestAccess {
    static void set_quick_mask_with_pixels(CanvasWidget& canvas, bool active) {
        // Writes the state directly instead of going through the widget's own way into the mode.
        // Turning it on reads the document's size, so a document must be attached first; turning
        // it off drops the pixels and never touches the document.
        canvas.quick_mask_.active = active;
        canvas.quick_mask_.pixels =
            active ? PixelBuffer(canvas.document_->width(), canvas.document_->height(), PixelFormat::gray8())
                   : PixelBuffer();
    }
    static void set_edit_target(CanvasWidget& canvas, LayerEditTarget target) { canvas.edit_target_ = target; }
    // The timers run at an hour, so that only the test's own ticks arrive.
    static int selection_edge_timer(CanvasWidget& canvas) {
        // The id is read after the start, because starting the timer is what gives it the id that
        // a hand-made tick must carry.
        canvas.selection_ants_timer_.start(3600000, &canvas);
        return canvas.selection_ants_timer_.timerId();
    }
    static void start_busy_indicator(CanvasWidget& canvas) { canvas.animation_timer_.start(3600000, &canvas); }
    static int busy_indicator_timer(const CanvasWidget& canvas) { return canvas.animation_timer_.timerId(); }
    static bool busy_indicator_running(const CanvasWidget& canvas) { return canvas.animation_timer_.isActive(); }
    static int busy_indicator_phase(const CanvasWidget& canvas) { return canvas.spinner_phase_; }
    // No background render is left to finish and repaint.
    static bool render_idle(const CanvasWidget& canvas) {
        // All three sources must be quiet: a running refresh, a nested preview render and a
        // pending move commit. Any of them could repaint later and be mistaken for the effect of a
        // tick.
        return !canvas.async_refresh_running_ && canvas.preview_render_depth_ == 0 && !canvas.move_commit_job_.pending;
    }
    static void show_processing_overlay(CanvasWidget& canvas, bool shown) {
        // Only the flag changes and no repaint is requested here, so the paints counted afterwards
        // come from the tick.
        canvas.processing_overlay_visible_ = shown;
    }
};

namespace {

using Access = CanvasWidgetTestAccess;

constexpr int kSide = 32;

// Builds a document whose front layer is filled edge to edge and is the active one. The fill sets
// every byte, alpha included, so an unpainted pixel reads {200, 200, 200, 200}, and red brush
// paint with alpha 255 differs from it in all four channels.
Document grey_document(bool with_text_layer = false) {
    Document document(kSide, kSide, PixelFormat::rgba8());
    PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    document.add_pixel_layer("Grey", pixels);
    if (with_text_layer) {
        // Layers start at the canvas size; the text's own pixels then cover 8 × 8 at (20, 20).
        Layer* title = document.add_pixel_layer("Title", PixelBuffer(kSide, kSide, PixelFormat::rgba8()));
        PixelBuffer text(8, 8, PixelFormat::rgba8());
        std::fill(text.data().begin(), text.data().end(), 90);
        title->set_pixels(std::move(text));
        title->metadata()["velmor.text"] = "{}";
        // The bounds cover x and y from 20 to 27, so a click at (22, 23) hits the text and one at
        // (5, 5) misses it.
        title->set_bounds(Rect{20, 20, 8, 8});
    }
    // The grey layer is made active even when a title was added after it, so that picking the
    // title shows up as a change of the active layer.
    document.set_active_layer(document.layers().front().id());
    return document;
}

// Reads the front layer's own pixels, not the composite. Layer and document coordinates agree
// because that layer starts at the origin and fills the canvas; x and y must lie between 0 and 31.
std::array<std::uint8_t, 4> pixel_at(const Document& document, int x, int y) {
    const std::uint8_t* p = document.layers().front().pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Sends the key event to the canvas's handler as the focused widget gets it; true when accepted.
bool send_key(CanvasWidget& canvas, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              bool autorepeat = false) {
    // A key event starts out accepted, and the base widget's handlers ignore keys they have no use
    // for, so false means the key was passed on. Sending the event directly also skips Qt's
    // shortcut handling, which is why the test of the window's Control+A uses QTest::keyClick
    // instead.
    QKeyEvent event(type, key, modifiers, QString(), autorepeat);
    QApplication::sendEvent(&canvas, &event);
    return event.isAccepted();
}

bool press_key(CanvasWidget& canvas, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               bool autorepeat = false) {
    return send_key(canvas, QEvent::KeyPress, key, modifiers, autorepeat);
}

bool release_key(CanvasWidget& canvas, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                 bool autorepeat = false) {
    return send_key(canvas, QEvent::KeyRelease, key, modifiers, autorepeat);
}

// The focus leaves the canvas as when the person switches to another application.
void lose_focus(CanvasWidget& canvas) {
    // Only the event is delivered; Qt's real focus and the active window do not change, so the
    // tests need no second window.
    QFocusEvent event(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&canvas, &event);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter needs no explicit removal: Qt drops it when this object is destroyed, so a
    // counter may live on the stack for a single tick.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        // The base filter returns false, so the paint event still reaches the widget and the
        // drawing happens as usual.
        return QObject::eventFilter(watched, event);
    }
};

// One tick of the canvas timer with the id, then the repaints it asked for; the paints counted.
int paints_after_tick(CanvasWidget& canvas, int timer_id) {
    // Order matters here. Renders must finish first, then the repaints already queued are drained,
    // and only then is the counter installed; otherwise earlier paints would be counted as caused
    // by the tick.
    EXPECT_TRUE(QTest::qWaitFor([&canvas] { return Access::render_idle(canvas); }, 5000));
    QCoreApplication::processEvents();
    PaintCounter counter(canvas);
    QTimerEvent tick(timer_id);
    QApplication::sendEvent(&canvas, &tick);
    EXPECT_TRUE(tick.isAccepted());
    // Qt posts the paints requested by update(), so they arrive only once the event loop runs.
    // Without this call the count could stay at zero even for a tick that asked for a repaint.
    QCoreApplication::processEvents();
    return counter.count;
}

// Each test gets its own window through the harness. The session pointer does not own anything; it
// follows the document opened last, so a canvas reference from an earlier open() no longer matches
// session_.
class CanvasKeyboard : public ::testing::Test {
protected:
    // Adds a fresh document on every call, so table-driven tests start each case with new pixels,
    // a new history and the same brush. The status bar belongs to the shared window and is
    // cleared, so that a message from the previous case cannot satisfy the next check.
    CanvasWidget& open(bool with_text_layer = false) {
        session_ = &harness_.add_document(grey_document(with_text_layer));
        CanvasWidget& canvas = *session_->canvas;
        // The zoom is set before centring, since the position that centres the document depends on
        // its size on screen, here 32 × 4 = 128 widget pixels a side.
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        canvas.set_tool(CanvasTool::Brush);
        canvas.set_brush_size(3);
        canvas.set_primary_color(QColor(255, 0, 0));
        harness_.window().statusBar()->clearMessage();
        return canvas;
    }

    [[nodiscard]] static QPoint at(const CanvasWidget& canvas, int x, int y) {
        // At zoom 4 a document pixel covers 4 × 4 widget pixels, so adding (2, 2) moves from its
        // corner to its middle and keeps rounding from hitting a neighbour. The offset fits only
        // the zoom and the unrotated view that open() sets.
        return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2);
    }

    [[nodiscard]] QString status() { return harness_.window().statusBar()->currentMessage(); }

    test::WindowHarness harness_;
    DocumentSession* session_ = nullptr;
};

TEST_F(CanvasKeyboard, EscapeWhileIdleResetsTheViewOrDeselectsOrReachesTheWindow) {
    const struct {
        const char* name;
        double rotation;
        bool active_layer;
        std::optional<bool> hook_answer;  // none: no hook
        bool accepted;
        double rotation_after;
        bool layer_after;
        bool hook_called;
    } cases[] = {
        {"a turned view turns back first", 30.0, true, true, true, 0.0, true, false},
        {"the window's hook uses it", 0.0, true, true, true, 0.0, true, true},
        {"the hook declines: layers are deselected", 0.0, true, false, true, 0.0, false, true},
        {"no hook: layers are deselected", 0.0, true, std::nullopt, true, 0.0, false, false},
        {"nothing to deselect: the base widget gets it", 0.0, false, std::nullopt, false, 0.0, false, false},
    };
    // The rows fix an order of precedence: view rotation, then the hook, then deselection, then
    // the base widget. In the first row the hook would answer true, yet a rotation of 30 uses up
    // the key, so the hook is not called and the layer stays active.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open();
        if (!c.active_layer) {
            canvas.request_layer_deselection();
        }
        canvas.set_view_rotation(c.rotation);
        bool called = false;
        // This asks whether an answer is present, not what it is: a row holding false still
        // installs a hook, one that declines.
        if (c.hook_answer) {
            const bool answer = *c.hook_answer;
            canvas.set_unused_escape_callback([&called, answer] {
                called = true;
                return answer;
            });
        }
        EXPECT_EQ(press_key(canvas, Qt::Key_Escape), c.accepted);
        EXPECT_DOUBLE_EQ(canvas.view_rotation(), c.rotation_after);
        EXPECT_EQ(session_->document.active_layer_id().has_value(), c.layer_after);
        EXPECT_EQ(called, c.hook_called);
    }
}

TEST_F(CanvasKeyboard, EscapeTellsABorrowingDialogWhetherItsPressWasCancelled) {
    CanvasWidget& canvas = open();
    std::vector<CanvasReadGesture> gestures;
    canvas.set_transient_read_interaction([&gestures](const CanvasReadGesture& g) { gestures.push_back(g); },
                                          QCursor(Qt::CrossCursor));
    EXPECT_TRUE(press_key(canvas, Qt::Key_Escape));
    // One Escape with no press under way gives exactly one report. The sequence expected over the
    // whole test is phase 4 for that idle Escape, 0 for the mouse press and 3 for the Escape that
    // cancels it.
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures.back().phase, 4u);  // nothing ran
    // The active layer stays: the dialog had the Escape.
    EXPECT_TRUE(session_->document.active_layer_id().has_value());

    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 5, 6));
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures.back().phase, 0u);
    EXPECT_TRUE(press_key(canvas, Qt::Key_Escape));
    ASSERT_EQ(gestures.size(), 3u);
    EXPECT_EQ(gestures.back().phase, 3u);
    // A key event carries no pointer position, so the cancel has to report the document position
    // known from the press.
    EXPECT_EQ(gestures.back().document_position, QPoint(5, 6));
    // The release after the cancel reaches nobody.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 5, 6));
    EXPECT_EQ(gestures.size(), 3u);
    // The grab is checked for the whole application: a grab left behind by the cancelled press
    // would keep sending mouse input to the canvas.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(CanvasKeyboard, SelectAllIsRefusedInQuickMask) {
    const struct {
        bool quick_mask;
        bool selects;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quick_mask ? "quick mask" : "plain");
        CanvasWidget& canvas = open();
        Access::set_quick_mask_with_pixels(canvas, c.quick_mask);
        // The key counts as accepted in both rows: a refusal still consumes Control+A and explains
        // itself in the status bar rather than passing the key on.
        EXPECT_TRUE(press_key(canvas, Qt::Key_A, Qt::ControlModifier));
        EXPECT_EQ(canvas.has_selection(), c.selects);
        if (c.selects) {
            EXPECT_EQ(canvas.selected_document_rect(), std::optional<QRect>(QRect(0, 0, kSide, kSide)));
            EXPECT_EQ(session_->history.current_label, QStringLiteral("Select All"));
        } else {
            EXPECT_EQ(status(), QStringLiteral("Select All is unavailable in Quick Mask mode"));
        }
        Access::set_quick_mask_with_pixels(canvas, false);
    }
}

TEST_F(CanvasKeyboard, ArrowsOfOneHeldKeyShareANudgeToken) {
    CanvasWidget& canvas = open();
    EXPECT_TRUE(press_key(canvas, Qt::Key_Right));
    const std::uint64_t first = canvas.layer_nudge_hold_token();
    // Token 0 stands for no hold, so the first press must yield something else. Repeats keep that
    // value, and each new hold checked below gets a larger one, which keeps two holds of the same
    // key apart.
    EXPECT_NE(first, 0u);
    EXPECT_EQ(canvas.layer_nudge_hold_key(), Qt::Key_Right);
    EXPECT_TRUE(press_key(canvas, Qt::Key_Right, Qt::NoModifier, true));
    EXPECT_TRUE(press_key(canvas, Qt::Key_Right, Qt::NoModifier, true));
    EXPECT_EQ(canvas.layer_nudge_hold_token(), first);
    // The autorepeat's own releases keep the hold; the real one ends it.
    EXPECT_FALSE(release_key(canvas, Qt::Key_Right, Qt::NoModifier, true));
    EXPECT_EQ(canvas.layer_nudge_hold_token(), first);
    release_key(canvas, Qt::Key_Right);
    EXPECT_EQ(canvas.layer_nudge_hold_token(), 0u);

    EXPECT_TRUE(press_key(canvas, Qt::Key_Right, Qt::ShiftModifier));
    const std::uint64_t second = canvas.layer_nudge_hold_token();
    EXPECT_GT(second, first);
    // Another key ends the hold.
    EXPECT_TRUE(press_key(canvas, Qt::Key_Down, Qt::KeypadModifier));
    // Down takes over although Right was never released, and the keypad modifier does not stop it
    // from being a nudge. The larger token shows that a new hold began instead of the old one
    // changing its key.
    EXPECT_GT(canvas.layer_nudge_hold_token(), second);
    EXPECT_EQ(canvas.layer_nudge_hold_key(), Qt::Key_Down);
    // Control+arrow is no nudge: it goes to the base widget.
    EXPECT_FALSE(press_key(canvas, Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(canvas.layer_nudge_hold_token(), 0u);
    // Focus loss ends a hold.
    EXPECT_TRUE(press_key(canvas, Qt::Key_Left));
    lose_focus(canvas);
    EXPECT_EQ(canvas.layer_nudge_hold_token(), 0u);
    EXPECT_EQ(canvas.layer_nudge_hold_key(), 0);
}

TEST_F(CanvasKeyboard, SpaceArmsTheHandWhichPansInsteadOfPainting) {
    CanvasWidget& canvas = open();
    // The count is taken before any input, so that comparing it after the drag shows that panning
    // adds no undo step.
    const std::size_t steps = session_->history.undo_states.size();
    EXPECT_TRUE(press_key(canvas, Qt::Key_Space));
    EXPECT_TRUE(canvas.spacebar_panning());
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    const QPointF pan = canvas.pan();
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 10, 10));
    EXPECT_TRUE(canvas.panning());
    QTest::mouseMove(&canvas, at(canvas, 10, 10) + QPoint(12, 4));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 10, 10) + QPoint(12, 4));
    // The pan moves by widget pixels: a drag of (12, 4) shifts it by (12, 4) and is not divided by
    // the zoom of 4.
    EXPECT_EQ(canvas.pan(), pan + QPointF(12, 4));
    EXPECT_EQ(session_->history.undo_states.size(), steps);
    EXPECT_EQ(pixel_at(session_->document, 10, 10), (std::array<std::uint8_t, 4>{200, 200, 200, 200}));
    EXPECT_TRUE(release_key(canvas, Qt::Key_Space));
    EXPECT_FALSE(canvas.spacebar_panning());
    // The brush paints again.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 20, 20));
    // at() asks the canvas for the current position of the pixel, so the pan left by the hand is
    // already included and the click still lands on document pixel (20, 20).
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 20, 20));
    EXPECT_EQ(pixel_at(session_->document, 20, 20), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(CanvasKeyboard, ALockedCanvasStillArmsTheHandAndRefusesOtherKeys) {
    CanvasWidget& canvas = open();
    canvas.set_edit_locked(true);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool message;
    } cases[] = {
        {Qt::Key_A, Qt::ControlModifier, true},
        {Qt::Key_Right, Qt::NoModifier, true},
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Shift, Qt::ShiftModifier, false},  // a modifier alone says nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Cleared for every row, because the refusal text is always the same: a message left by
        // the Escape row would make the silent Shift row look as if it had spoken.
        harness_.window().statusBar()->clearMessage();
        // Even refused keys are accepted, so a locked canvas does not let them through to its
        // parents.
        EXPECT_TRUE(press_key(canvas, c.key, c.modifiers));
        EXPECT_EQ(status() == QStringLiteral("Finish the open dialog before editing the document"), c.message);
    }
    // These three checks match the refused keys in turn: Control+A selected nothing, Right began
    // no hold and Escape left the layer active.
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(canvas.layer_nudge_hold_token(), 0u);
    EXPECT_TRUE(session_->document.active_layer_id().has_value());
    EXPECT_TRUE(press_key(canvas, Qt::Key_Space));
    EXPECT_TRUE(canvas.spacebar_panning());
    EXPECT_TRUE(release_key(canvas, Qt::Key_Space));
    EXPECT_FALSE(canvas.spacebar_panning());
}

TEST_F(CanvasKeyboard, FocusLossMidStrokeKeepsThePaintAndClosesTheUndoStep) {
    CanvasWidget& canvas = open();
    const std::size_t steps = session_->history.undo_states.size();
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 10, 10));
    ASSERT_TRUE(canvas.pointer_interaction_active());
    // The undo step is added at the press, not at the release. That is why the count stays at
    // steps + 1 through the focus loss and the late release below.
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    // Escape leaves a running stroke alone and deselects nothing.
    EXPECT_FALSE(press_key(canvas, Qt::Key_Escape));
    EXPECT_TRUE(canvas.pointer_interaction_active());
    EXPECT_TRUE(session_->document.active_layer_id().has_value());
    lose_focus(canvas);
    EXPECT_FALSE(canvas.pointer_interaction_active());
    EXPECT_EQ(pixel_at(session_->document, 10, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Brush stroke"));
    // The release that follows paints nothing and adds no step.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 10, 10));
    EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
    // The next stroke is a step of its own, and undo takes back only it.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 20, 20));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 20, 20));
    EXPECT_EQ(session_->history.undo_states.size(), steps + 2);
    // Two strokes made two steps, so the first undo clears only (20, 20) and leaves (10, 10) red;
    // the second one restores (10, 10). If focus loss had left the first step open, the strokes
    // could not be undone apart.
    harness_.window().undo();
    EXPECT_EQ(pixel_at(session_->document, 20, 20), (std::array<std::uint8_t, 4>{200, 200, 200, 200}));
    EXPECT_EQ(pixel_at(session_->document, 10, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    harness_.window().undo();
    EXPECT_EQ(pixel_at(session_->document, 10, 10), (std::array<std::uint8_t, 4>{200, 200, 200, 200}));
}

TEST_F(CanvasKeyboard, FocusLossEndsPansTheHandAndABorrowedPress) {
    CanvasWidget& canvas = open();
    press_key(canvas, Qt::Key_Space);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 10, 10));
    ASSERT_TRUE(canvas.panning());
    lose_focus(canvas);
    EXPECT_FALSE(canvas.panning());
    EXPECT_FALSE(canvas.spacebar_panning());
    EXPECT_FALSE(canvas.pointer_gesture_active());
    // Pairs the press above with a release, so that the borrowed gesture below starts with no
    // mouse button down.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 10, 10));

    std::vector<CanvasReadGesture> gestures;
    canvas.set_transient_read_interaction([&gestures](const CanvasReadGesture& g) { gestures.push_back(g); },
                                          QCursor(Qt::CrossCursor));
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, at(canvas, 3, 4));
    lose_focus(canvas);
    // Exactly two reports are expected, the press and the cancel caused by focus loss. The press
    // held Shift, but the cancel must report no modifiers, while its position is still that of the
    // press.
    ASSERT_EQ(gestures.size(), 2u);
    EXPECT_EQ(gestures.back().phase, 3u);
    EXPECT_EQ(gestures.back().modifiers, 0u);
    EXPECT_EQ(gestures.back().document_position, QPoint(3, 4));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(CanvasKeyboard, ADoubleClickPicksATextLayerOrRefusesOnMaskTargets) {
    const struct {
        const char* name;
        CanvasTool tool;
        bool quick_mask;
        bool smart_filter_mask;
        QString message;
        bool text_active;
    } cases[] = {
        {"Move picks the text layer", CanvasTool::Move, false, false, QString(), true},
        {"Brush picks the text layer", CanvasTool::Brush, false, false, QString(), true},
        {"Type Mask does not edit text", CanvasTool::TypeMask, false, false, QString(), false},
        {"quick mask refuses Move", CanvasTool::Move, true, false,
         QStringLiteral("This tool is unavailable in Quick Mask mode"), false},
        {"a smart filter mask refuses Type", CanvasTool::Type, false, true,
         QStringLiteral("This tool is unavailable while editing a Smart Filter mask"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open(true);
        // Layers are stored in the order they were added, so the front one is the grey layer and
        // the back one the title. The ids are noted before the click so that the checks can tell
        // which of them became active.
        const std::uint64_t grey = session_->document.layers().front().id();
        const std::uint64_t title = session_->document.layers().back().id();
        canvas.set_tool(c.tool);
        // The double click's own pick is under test: the Move press's auto-select would pick too.
        canvas.set_auto_select_layer(false);
        Access::set_quick_mask_with_pixels(canvas, c.quick_mask);
        if (c.smart_filter_mask) {
            Access::set_edit_target(canvas, LayerEditTarget::SmartFilterMask);
        }
        // QTest sends the ordinary presses and releases of a double click too, so the tool's
        // normal press handling also runs, unlike in the locked-canvas test, which sends the
        // double-click event alone.
        QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 22, 23));
        EXPECT_EQ(session_->document.active_layer_id(), std::optional<std::uint64_t>(c.text_active ? title : grey));
        // An empty message means that the row makes no claim about the status bar, not that the
        // bar must be empty.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(status(), c.message);
        }
        // A double click outside the text layer picks nothing.
        QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 5, 5));
        // The expected layer is the same as before the second click: where the title was picked it
        // stays active, since a miss neither picks nor deselects.
        EXPECT_EQ(session_->document.active_layer_id(), std::optional<std::uint64_t>(c.text_active ? title : grey));
        Access::set_quick_mask_with_pixels(canvas, false);
        Access::set_edit_target(canvas, LayerEditTarget::Content);
    }
}

TEST_F(CanvasKeyboard, ALockedCanvasRefusesADoubleClickUnlessALassoMayFinish) {
    const struct {
        CanvasTool tool;
        bool selection_edits_allowed;
        bool message;
    } cases[] = {
        {CanvasTool::Brush, false, true},
        {CanvasTool::PolygonalLasso, false, true},
        {CanvasTool::PolygonalLasso, true, false},
        {CanvasTool::Marquee, true, false},
    };
    // PolygonalLasso appears with the flag both off and on, so those two rows show that the
    // permission, not the tool alone, decides whether the refusal message appears.
    for (const auto& c : cases) {
        SCOPED_TRACE(tool_name(c.tool).toStdString());
        CanvasWidget& canvas = open(true);
        canvas.set_tool(c.tool);
        canvas.set_edit_locked(true);
        canvas.set_selection_edits_allowed_while_locked(c.selection_edits_allowed);
        harness_.window().statusBar()->clearMessage();
        const std::uint64_t grey = session_->document.layers().front().id();
        // Only the double-click event is sent. QTest::mouseDClick would add plain presses, and a
        // refusal message from one of those could not be told apart from the double click's own.
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at(canvas, 22, 23)),
                          canvas.mapToGlobal(QPointF(at(canvas, 22, 23))), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(status() == QStringLiteral("Finish the open dialog before editing the document"), c.message);
        // The locked canvas picks no text layer.
        EXPECT_EQ(session_->document.active_layer_id(), std::optional<std::uint64_t>(grey));
        canvas.set_edit_locked(false);
    }
}

TEST_F(CanvasKeyboard, InQuickMaskControlAReachesTheCanvasBeforeTheWindowsSelectAll) {
    const struct {
        bool quick_mask;
        int window_action_runs;
        bool refused;
    } cases[] = {{false, 1, false}, {true, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quick_mask ? "quick mask" : "plain");
        CanvasWidget& canvas = open();
        // The Select menu's own entry holds Control+A as a window shortcut.
        QAction* select_all = harness_.window().registered_action(QStringLiteral("select.all"));
        ASSERT_NE(select_all, nullptr);
        // Makes sure the shortcut is really there; without it, zero runs in the quick mask row
        // would prove nothing.
        ASSERT_TRUE(select_all->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_A)));
        int runs = 0;
        const QMetaObject::Connection counted =
            QObject::connect(select_all, &QAction::triggered, [&runs] { ++runs; });
        harness_.window().activateWindow();
        // Window shortcuts fire only in the active window, so without this wait the plain row
        // could count no run merely because activation had not finished.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&harness_.window()));
        canvas.setFocus();
        ASSERT_TRUE(canvas.hasFocus());
        Access::set_quick_mask_with_pixels(canvas, c.quick_mask);

        // keyClick offers the key to the shortcuts first, as real typing does. In the plain row
        // the window's action takes it and runs once; in quick mask the canvas claims it
        // beforehand, so the action runs zero times and the refusal appears.
        QTest::keyClick(&canvas, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(runs, c.window_action_runs);
        EXPECT_EQ(status() == QStringLiteral("Select All is unavailable in Quick Mask mode"), c.refused);
        EXPECT_EQ(canvas.has_selection(), !c.quick_mask);
        // The lambda holds a reference to runs, which ends with this iteration, while the action
        // lives on in the window. Left connected, it would write to a dead variable on the next
        // trigger.
        QObject::disconnect(counted);
        Access::set_quick_mask_with_pixels(canvas, false);
    }
}

TEST_F(CanvasKeyboard, KeysAndFocusLossFirstPaintTheMoveFoldedBehindTheStroke) {
    const struct {
        const char* name;
        std::function<void(CanvasWidget&)> act;
        bool stroke_after;
    } cases[] = {
        {"a key press", [](CanvasWidget& canvas) { press_key(canvas, Qt::Key_Shift, Qt::ShiftModifier); }, true},
        {"a key release", [](CanvasWidget& canvas) { release_key(canvas, Qt::Key_Shift); }, true},
        {"focus loss", [](CanvasWidget& canvas) { lose_focus(canvas); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open();
        // With a brush of one pixel, a red pixel proves that the stroke's path went through it,
        // not just near it.
        canvas.set_brush_size(1);
        const std::size_t steps = session_->history.undo_states.size();
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 4, 4));
        QTest::mouseMove(&canvas, at(canvas, 4, 8));
        QTest::mouseMove(&canvas, at(canvas, 12, 8));
        // The second move is still waiting at this point, so its end at (12, 8) is grey. The
        // assertion matters because without a pending move the action below would have nothing to
        // flush.
        ASSERT_TRUE(canvas.drag_move_pending());
        EXPECT_EQ(pixel_at(session_->document, 12, 8), (std::array<std::uint8_t, 4>{200, 200, 200, 200}));

        c.act(canvas);
        EXPECT_FALSE(canvas.drag_move_pending());
        // (8, 8) lies halfway along the folded stretch from (4, 8) to (12, 8). A straight line
        // from the press at (4, 4) to (12, 8) would pass (8, 6) instead, so red here shows that
        // the corner was kept and the whole stretch painted.
        EXPECT_EQ(pixel_at(session_->document, 8, 8), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(pixel_at(session_->document, 12, 8), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(canvas.pointer_interaction_active(), c.stroke_after);
        if (!c.stroke_after) {
            // The next Shift-click continues from where the closed stroke ended.
            EXPECT_EQ(canvas.stroke_connect_anchor(), std::optional<QPointF>(QPointF(12, 8)));
            EXPECT_FALSE(canvas.uncompressed_pointer_input_engaged());
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(canvas, 12, 8));
        // Whichever event came in between, press, moves and release make one undo step; after
        // focus loss the late release must not add a second.
        EXPECT_EQ(session_->history.undo_states.size(), steps + 1);
        QCoreApplication::processEvents();
    }
}

TEST_F(CanvasKeyboard, SelectionEdgesRepaintOnlyWhereTheyAreDrawn) {
    const struct {
        const char* name;
        bool selection;
        bool quick_mask;
        bool edges_shown;
        bool repaints;
    } cases[] = {
        {"a selection", true, false, true, true},
        {"no selection", false, false, true, false},
        {"quick mask", true, true, true, false},
        {"edges hidden", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWidget& canvas = open();
        if (c.selection) {
            canvas.select_all();
        }
        canvas.set_show_selection_edges(c.edges_shown);
        Access::set_quick_mask_with_pixels(canvas, c.quick_mask);
        const int timer = Access::selection_edge_timer(canvas);
        const int phase = canvas.selection_dash_offset();
        // Only zero or more than zero is compared, since Qt may merge several update requests into
        // one paint event.
        EXPECT_EQ(paints_after_tick(canvas, timer) > 0, c.repaints);
        // The dash offset advances in every row, even where nothing is repainted, and wraps after
        // 7: (7 + 1) % 8 gives 0.
        EXPECT_EQ(canvas.selection_dash_offset(), (phase + 1) % 8);
        Access::set_quick_mask_with_pixels(canvas, false);
        canvas.set_show_selection_edges(true);
    }
}

TEST_F(CanvasKeyboard, TheBusyIndicatorRepaintsWhileShownAndStopsWhenNothingIsPending) {
    CanvasWidget& canvas = open();
    QCoreApplication::processEvents();
    Access::start_busy_indicator(canvas);
    // The id is kept for both ticks because the second one stops the timer, after which the timer
    // can no longer supply it.
    const int id = Access::busy_indicator_timer(canvas);
    Access::show_processing_overlay(canvas, true);
    const int phase = Access::busy_indicator_phase(canvas);
    EXPECT_GT(paints_after_tick(canvas, id), 0);
    EXPECT_TRUE(Access::busy_indicator_running(canvas));
    EXPECT_EQ(Access::busy_indicator_phase(canvas), (phase + 1) % 12);

    Access::show_processing_overlay(canvas, false);
    EXPECT_EQ(paints_after_tick(canvas, id), 0);
    // With the overlay hidden, the tick finds nothing to wait for and stops the timer. It still
    // advances the phase, so two ticks have moved it by 2 in all: from 11 it goes to 0 and then to
    // 1.
    EXPECT_FALSE(Access::busy_indicator_running(canvas));
    EXPECT_EQ(Access::busy_indicator_phase(canvas), (phase + 2) % 12);
}

}  // namespace
}  // namespace velmor::ui

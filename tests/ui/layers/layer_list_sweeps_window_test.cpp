// Eye sweeps and clip-boundary clicks on the real window's Layers panel: a
// press on an eye dragged down over three rows hides all four layers (also
// one that was hidden already), dragging back posts nothing new, a drag out
// of the eye column sweeps nothing, Alt on an eye isolates, and Alt-clicks on
// the edge between two rows toggle the upper layer's clipping when it can clip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "support/window_harness.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/layer_list_drops.h"

namespace velmor::ui {
namespace {

// Bottom first: Background (1), A (2), B (3, hidden), C (4), D (5); rows D, C, B, A, Background.
Document stack() {
    Document document(16, 16, PixelFormat::rgba8());
    Layer base(1, "Background", PixelBuffer(16, 16, PixelFormat::rgb8()));
    base.set_bounds({0, 0, 16, 16});
    set_layer_lock_flags(base, 4u | 2u);
    document.add_layer(std::move(base));
    // Ids run 2 to 5 in step with the names, so A is 2 and D is 5; the tests address layers by
    // these ids.
    std::uint64_t id = 2;
    for (const char* name : {"A", "B", "C", "D"}) {
        Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
        layer.set_bounds({0, 0, 4, 4});
        // B starts hidden, which puts a row already in the target state in the path of a hiding
        // sweep.
        layer.set_visible(id != 3);
        document.add_layer(std::move(layer));
        ++id;
    }
    // D is the active layer, which is why the selection checks below expect {5}.
    document.set_active_layer(5);
    return document;
}

// Opens stack() in a fresh window for a test and turns layer ids into widgets and viewport points.
// The constructor body can use harness although it is declared further down, since members are
// built before the body runs.
struct Sweeps {
    Sweeps() { harness.add_document(stack()); }
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *window().layer_list(); }
    bool visible(std::uint64_t id) { return window().document().find_layer(id)->visible(); }
    // Entry 0 is id 1, so a result reads bottom first: Background, A, B, C, D, the reverse of the
    // rows on screen.
    std::vector<bool> visibility() {
        std::vector<bool> shown;
        for (std::uint64_t id = 1; id <= 5; ++id) {
            shown.push_back(visible(id));
        }
        return shown;
    }
    // The button is a child of the row's item widget, so the id must have a row in the list. A
    // null result means that row holds no eye.
    QToolButton* eye(std::uint64_t id) {
        return list().itemWidget(layer_row_item(&list(), id))->findChild<QToolButton*>(
            QStringLiteral("layerVisibilityCheck"));
    }
    // The eye's own coordinates are relative to the button, while drags are sent to the viewport;
    // mapTo converts between the two.
    QPoint eye_centre_in_viewport(std::uint64_t id) {
        QToolButton* button = eye(id);
        return button->mapTo(list().viewport(), button->rect().center());
    }
    // visualItemRect answers in viewport coordinates, so points from it can go straight to move_to
    // and release_at.
    QRect row(std::uint64_t id) { return list().visualItemRect(layer_row_item(&list(), id)); }
    // Simulates a drag step with the left button held. A move event carries NoButton as its cause
    // and LeftButton as the held state; without the held state it would be a plain hover.
    // sendEvent delivers it before returning.
    void move_to(const QPoint& viewport_point) {
        QWidget* port = list().viewport();
        QMouseEvent move(QEvent::MouseMove, viewport_point, port->mapToGlobal(viewport_point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    // Ends the drag on the viewport, then runs pending events so that queued updates are done
    // before a test checks the result.
    void release_at(const QPoint& viewport_point) {
        QTest::mouseRelease(list().viewport(), Qt::LeftButton, Qt::NoModifier, viewport_point);
        QApplication::processEvents();
    }
};

TEST(LayerListSweepsWindow, ASweepDownThreeRowsHidesFourLayersOnceEach) {
    Sweeps sweeps;
    int calls = 0;
    // Counts the calls and still passes them on to the window, so both the number of calls and the
    // document's final state can be checked.
    sweeps.list().set_visibility_sweep_callback([&](std::uint64_t id, bool visible) {
        ++calls;
        sweeps.window().set_layer_visibility(id, visible);
    });
    QToolButton* eye = sweeps.eye(5);
    ASSERT_NE(eye, nullptr);
    ASSERT_TRUE(eye->isChecked());
    // A press without a release: the sweep starts here and stays active until release_at. The
    // press goes to the button, the moves after it to the viewport.
    QTest::mousePress(eye, Qt::LeftButton, Qt::NoModifier, eye->rect().center());
    EXPECT_TRUE(sweeps.list().visibility_sweep_active());
    const int x = sweeps.eye_centre_in_viewport(5).x();
    // One move per row, C, B and A in turn, with x held at the centre of the eye column.
    for (const std::uint64_t id : {4u, 3u, 2u}) {
        sweeps.move_to(QPoint(x, sweeps.row(id).center().y()));
    }
    sweeps.move_to(QPoint(x, sweeps.row(5).center().y()));  // back up: nothing new
    QApplication::processEvents();
    // D, C, B and A give one call each. B is reported although it was hidden already, and a fifth
    // call would mean that going back up to D posted again.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(sweeps.visibility(), (std::vector<bool>{true, false, false, false, false}));
    sweeps.release_at(QPoint(x, sweeps.row(5).center().y()));
    EXPECT_FALSE(sweeps.list().visibility_sweep_active());
    EXPECT_EQ(sweeps.window().selected_layer_ids(), std::vector<std::uint64_t>{5});  // the sweep selects nothing
}

TEST(LayerListSweepsWindow, LeavingTheEyeColumnSweepsNothingUntilThePointerReturns) {
    Sweeps sweeps;
    QToolButton* eye = sweeps.eye(4);
    QTest::mousePress(eye, Qt::LeftButton, Qt::NoModifier, eye->rect().center());
    const QPoint centre = sweeps.eye_centre_in_viewport(4);
    // The eye's left edge in viewport coordinates plus its width is its right edge; 20 pixels more
    // is clear of the column.
    const int outside = eye->mapTo(sweeps.list().viewport(), QPoint(0, 0)).x() + eye->width() + 20;
    sweeps.move_to(QPoint(outside, sweeps.row(2).center().y()));
    QApplication::processEvents();
    // C went off with the press and B was off from the start. A is still on although the pointer
    // is level with its row, because x is outside the column.
    EXPECT_EQ(sweeps.visibility(), (std::vector<bool>{true, true, false, false, true}));
    sweeps.move_to(QPoint(centre.x(), sweeps.row(1).center().y()));  // back in the column, over Background
    QApplication::processEvents();
    EXPECT_FALSE(sweeps.visible(1));
    EXPECT_FALSE(sweeps.visible(2));  // the span starts where the pointer was outside the column
    sweeps.release_at(centre);
}

TEST(LayerListSweepsWindow, AltOnAnEyeIsolatesWithoutASweep) {
    Sweeps sweeps;
    QToolButton* eye = sweeps.eye(2);
    // With Alt held the press must not start a sweep, or moving before the release would hide
    // further rows.
    QTest::mousePress(eye, Qt::LeftButton, Qt::AltModifier, eye->rect().center());
    EXPECT_FALSE(sweeps.list().visibility_sweep_active());
    QTest::mouseRelease(eye, Qt::LeftButton, Qt::AltModifier, eye->rect().center());
    QApplication::processEvents();
    // A alone is left visible: isolating it turns off Background, C and D, and B was off already.
    EXPECT_EQ(sweeps.visibility(), (std::vector<bool>{false, true, false, false, false}));
}

TEST(LayerListSweepsWindow, AltClicksBetweenRowsToggleTheUpperLayersClipping) {
    Sweeps sweeps;
    LayerListWidget& list = sweeps.list();
    // The edge between D (upper) and C: D clips to C.
    const QPoint boundary(sweeps.row(5).center().x() + 40, sweeps.row(5).bottom() - 2);
    // The pair holds the upper layer's id first, then the lower one's. The point lies 2 pixels
    // above the bottom of D's row, so a hit covers a band near the edge and not just the exact
    // line.
    EXPECT_EQ(list.clip_boundary_hit(boundary), std::make_optional(std::make_pair<std::uint64_t, std::uint64_t>(5, 4)));
    EXPECT_FALSE(list.clip_boundary_hit(sweeps.row(5).center()));
    EXPECT_FALSE(list.clip_boundary_hit(QPoint(boundary.x(), sweeps.row(5).top() + 2)));  // nothing above the top
    // The first click clips D to C and the second, at the same point, releases it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::AltModifier, boundary);
    QApplication::processEvents();
    EXPECT_TRUE(sweeps.window().document().find_layer(5)->clipped());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::AltModifier, boundary);
    QApplication::processEvents();
    EXPECT_FALSE(sweeps.window().document().find_layer(5)->clipped());

    // The Background cannot be the upper layer; A above it can clip to it.
    EXPECT_FALSE(layer_clip_boundary_accepts(sweeps.window(), 1, 2));
    // The ids are passed upper first, as in the pair from clip_boundary_hit, so swapping them asks
    // a different question: 2 over 1 is accepted, 1 over 2 is not.
    EXPECT_TRUE(layer_clip_boundary_accepts(sweeps.window(), 2, 1));
    EXPECT_FALSE(layer_clip_boundary_accepts(sweeps.window(), 5, 3));  // not the sibling right below
}

TEST(LayerListSweepsWindow, AnEffectEyeSweepPostsOnlyEntriesThatChangeWithOneSerial) {
    test::WindowHarness harness;
    Document document = stack();
    // C and D both get a shadow and a stroke, four effects in all, of which three are on.
    for (const std::uint64_t id : {4u, 5u}) {
        LayerStyle& style = document.find_layer(id)->layer_style();
        LayerDropShadow shadow;
        shadow.enabled = true;
        style.drop_shadows.push_back(shadow);
        LayerStroke stroke;
        stroke.enabled = id == 5;  // C's stroke is off already
        style.strokes.push_back(stroke);
    }
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    // In a window that fits the 800-pixel screen the Color group gives the two expanded layers their room.
    QTest::mouseClick(window.panel_column()->collapse_button("paletteDock"), Qt::LeftButton);
    // Both layers are marked expanded before the refresh, so that the rebuilt rows contain the
    // effect eyes looked up below.
    window.session().expanded_fx_layers.insert(4);
    window.session().expanded_fx_layers.insert(5);
    window.refresh_layer_list();
    QApplication::processEvents();
    LayerListWidget& list = *window.layer_list();
    struct Call {
        std::uint64_t id;
        int kind;
        std::size_t index;
        bool visible;
        std::uint64_t serial;
    };
    std::vector<Call> calls;
    // This callback records and changes nothing, so the styles stay as set up and the calls show
    // just what the sweep chose to post.
    list.set_effect_visibility_sweep_callback(
        [&](std::uint64_t id, int kind, std::size_t index, bool visible, std::uint64_t serial) {
            calls.push_back({id, kind, index, visible, serial});
        });
    QWidget* top = list.itemWidget(layer_row_item(&list, 5));
    ASSERT_NE(top, nullptr);
    const QList<QToolButton*> eyes = top->findChildren<QToolButton*>(QStringLiteral("layerEffectVisibilityButton"));
    ASSERT_EQ(eyes.size(), 2);
    QToolButton* first = eyes.front();
    // Read before the press, as the sweep is expected to use the next serial.
    const std::uint64_t serial = list.effect_sweep_serial();
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
    ASSERT_TRUE(list.visibility_sweep_active());
    const int x = first->mapTo(list.viewport(), first->rect().center()).x();
    QWidget* below = list.itemWidget(layer_row_item(&list, 4));
    ASSERT_NE(below, nullptr);
    const QRect below_rect = list.visualItemRect(layer_row_item(&list, 4));
    QWidget* port = list.viewport();
    // One jump from D's first effect eye to just inside the bottom of C's row. No moves are sent
    // for the eyes in between, so the sweep has to cover the whole span from the last point to
    // this one.
    QMouseEvent move(QEvent::MouseMove, QPoint(x, below_rect.bottom() - 1),
                     port->mapToGlobal(QPoint(x, below_rect.bottom() - 1)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QApplication::processEvents();
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(x, below_rect.bottom() - 1));
    // D's first effect, D's second (on), C's shadow (on); C's stroke is off already.
    ASSERT_EQ(calls.size(), 3u);
    // The whole drag raises the serial by one, and the three calls share that value instead of
    // taking one each.
    for (const Call& call : calls) {
        EXPECT_FALSE(call.visible);
        EXPECT_EQ(call.serial, serial + 1);
    }
    // Calls arrive from top to bottom: D's effects come before C's.
    EXPECT_EQ(calls[0].id, 5u);
    EXPECT_EQ(calls[2].id, 4u);
    EXPECT_EQ(calls[2].kind, static_cast<int>(LayerStyleEffect::drop_shadow));
    EXPECT_FALSE(list.visibility_sweep_active());
}

TEST(LayerListSweepsWindow, VisibilityOnlyModeTakesEyesButNotSelectionOrKeys) {
    Sweeps sweeps;
    LayerListWidget& list = sweeps.list();
    list.set_visibility_only(true);
    QWidget* row = list.itemWidget(layer_row_item(&list, 2));
    // Clicks the layer's name if the row has such a child, otherwise the row itself; both would
    // normally select the layer.
    auto* name = row->findChild<QWidget*>(QStringLiteral("layerRowName"));
    QWidget* target = name != nullptr ? name : row;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    QApplication::processEvents();
    // The click was on A, so a selection that still holds D shows that the mode swallowed it.
    EXPECT_EQ(sweeps.window().selected_layer_ids(), std::vector<std::uint64_t>{5});
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &key);  // Escape would deselect every layer
    EXPECT_EQ(sweeps.window().selected_layer_ids(), std::vector<std::uint64_t>{5});

    // Eyes keep working in this mode: the press starts a sweep, and C is hidden once it is
    // released.
    QToolButton* eye = sweeps.eye(4);
    QTest::mousePress(eye, Qt::LeftButton, Qt::NoModifier, eye->rect().center());
    EXPECT_TRUE(list.visibility_sweep_active());
    sweeps.release_at(sweeps.eye_centre_in_viewport(4));
    EXPECT_FALSE(sweeps.visible(4));
    list.set_visibility_only(false);
    EXPECT_FALSE(list.visibility_only());
}

TEST(LayerListSweepsWindow, AltOverAnAcceptedBoundaryShowsTheClipCursorAndHidesTheLoadCursor) {
    Sweeps sweeps;
    LayerListWidget& list = sweeps.list();
    QWidget* port = list.viewport();
    const QPoint boundary(sweeps.row(5).center().x() + 40, sweeps.row(5).bottom() - 2);
    // Calls the cursor logic directly with a viewport point and the modifiers, so this part needs
    // no mouse event.
    list.update_clip_boundary_cursor(nullptr, boundary, Qt::AltModifier);
    EXPECT_EQ(list.clip_cursor_widget(), port);
    EXPECT_TRUE(port->testAttribute(Qt::WA_SetCursor));
    // The two cursors exclude each other: while the clip cursor shows, the load cursor finds no
    // target at the same spot. This function takes a global point, unlike the clip functions,
    // hence mapToGlobal.
    EXPECT_EQ(list.selection_load_cursor_hit(port->mapToGlobal(boundary)), nullptr);
    // Without Alt, or where the clip test refuses (above the top row), no cursor.
    list.update_clip_boundary_cursor(nullptr, boundary, Qt::NoModifier);
    EXPECT_EQ(list.clip_cursor_widget(), nullptr);
    EXPECT_FALSE(port->testAttribute(Qt::WA_SetCursor));
    // Background is the bottom row, so there is no lower layer to clip to at its bottom edge and
    // Alt changes nothing.
    const QPoint bottom_edge(boundary.x(), sweeps.row(1).bottom() - 2);
    list.update_clip_boundary_cursor(nullptr, bottom_edge, Qt::AltModifier);
    EXPECT_EQ(list.clip_cursor_widget(), nullptr);

    // A move with Alt and no button over the boundary does the same; an Alt-click clears it.
    QMouseEvent move(QEvent::MouseMove, boundary, port->mapToGlobal(boundary), Qt::NoButton, Qt::NoButton,
                     Qt::AltModifier);
    QApplication::sendEvent(port, &move);
    EXPECT_EQ(list.clip_cursor_widget(), port);
    QTest::mouseClick(port, Qt::LeftButton, Qt::AltModifier, boundary);
    QApplication::processEvents();
    EXPECT_EQ(list.clip_cursor_widget(), nullptr);
    EXPECT_TRUE(sweeps.window().document().find_layer(5)->clipped());

    // The load cursor finds a thumbnail again once no clip cursor shows.
    QWidget* thumbnail =
        list.itemWidget(layer_row_item(&list, 2))->findChild<QWidget*>(QStringLiteral("layerContentThumbnail"));
    // The thumbnail check is skipped if the row has none or it is not visible, since a hidden
    // widget cannot be hit.
    if (thumbnail != nullptr && thumbnail->isVisible()) {
        const QPoint centre = thumbnail->mapToGlobal(thumbnail->rect().center());
        EXPECT_NE(list.selection_load_cursor_hit(centre), nullptr);
        // Visibility-only mode turns the load cursor off as well, at a point that was a hit a
        // moment ago.
        list.set_visibility_only(true);
        EXPECT_EQ(list.selection_load_cursor_hit(centre), nullptr);
    }
}

}  // namespace
}  // namespace velmor::ui

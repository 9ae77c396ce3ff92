// Keys the real window takes from its widgets: digits set the layer's or the
// tool's opacity (one digit, or two typed quickly), but a spin box keeps its
// digits; the space bar pans the canvas from over a panel, but types a space
// in a text field.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <cmath>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drawn_cursors.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/window/window_key_routing.h"

namespace velmor {
namespace {

using ui::CanvasTool;

// Sends keys to widgets of a real window and checks whether the window takes them for opacity,
// flow or panning, or leaves them to the widget. The fixture opens one document with a single
// active layer and waits for the window to become active, because the routing depends on the
// focus. A test picks a tool first, then gives a widget the focus, then types: the tool and the
// focused widget together decide where a digit goes.
class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        Document document(64, 48, PixelFormat::rgba8());
        document.add_layer(test::placed_layer(1, test::solid_rgba8(64, 48, 200, 40, 40)));
        // Digits typed over a panel change the active layer, and the percentage helper below needs
        // one to read.
        document.set_active_layer(1);
        harness_.add_document(std::move(document), "Keys");
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    ui::MainWindow& window() { return harness_.window(); }
    ui::CanvasWidget& canvas() { return *window().active_canvas(); }

    // A widget of the Layers panel that is not a text field.
    QWidget* layers_panel_view() {
        auto* panel = window().findChild<QWidget*>(QStringLiteral("layersPanel"));
        return panel != nullptr ? panel->findChild<QAbstractItemView*>() : nullptr;
    }

    // A failed assertion here ends only this helper, not the test that called it. The event loop
    // runs first so that the focus change is complete when it is checked.
    void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    void type_digits(QWidget* target, const QString& digits) {
        for (const QChar digit : digits) {
            // The key codes for the digits follow one another, so the digit 4 gives the code of
            // the 0 key plus 4.
            QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_0 + digit.digitValue()));
        }
        QCoreApplication::processEvents();
    }

    int active_layer_percent() {
        // There must be an active layer: neither the id nor the layer found for it is checked.
        const Layer* layer = window().document().find_layer(*window().document().active_layer_id());
        // The opacity is a fraction, so 0.5 becomes 50. Rounding keeps a product just below a
        // whole number from coming out one lower.
        return static_cast<int>(std::lround(layer->opacity() * 100.0F));
    }

    test::WindowHarness harness_;
};

TEST_F(WindowKeys, DigitsOnTheCanvasSetTheBrushOpacity) {
    window().activate_tool(CanvasTool::Brush);
    focus(&canvas());
    // A single digit means tens, with 0 standing for 100, so 5 gives 50. Two quick digits are
    // taken as written: 05 gives 5, 45 gives 45 and 00 gives 0.
    const std::vector<std::pair<QString, int>> cases = {{"5", 50}, {"0", 100}, {"05", 5}, {"45", 45}, {"00", 0}};
    for (const auto& [digits, percent] : cases) {
        // A digit for the flow in between: a first digit of another kind never combines.
        QTest::keyClick(&canvas(), Qt::Key_1, Qt::ShiftModifier);
        type_digits(&canvas(), digits);
        EXPECT_EQ(canvas().brush_opacity(), percent) << digits.toStdString();
    }
    EXPECT_EQ(window().statusBar()->currentMessage(), "Brush opacity: 0%");
}

TEST_F(WindowKeys, ShiftDigitsSetTheBrushFlowAndControlDigitsNothing) {
    window().activate_tool(CanvasTool::Brush);
    focus(&canvas());
    // The opacity is remembered so that the test can show that neither the Shift digit nor the
    // Control digit touched it.
    const int opacity = canvas().brush_opacity();
    QTest::keyClick(&canvas(), Qt::Key_3, Qt::ShiftModifier);
    EXPECT_EQ(canvas().brush_flow(), 30);
    EXPECT_EQ(window().statusBar()->currentMessage(), "Brush flow: 30%");
    QTest::keyClick(&canvas(), Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(canvas().brush_opacity(), opacity);
    EXPECT_EQ(canvas().brush_flow(), 30);
}

TEST_F(WindowKeys, ADigitWithAPanelFocusedSetsTheLayerOpacity) {
    window().activate_tool(CanvasTool::Move);
    QWidget* view = layers_panel_view();
    ASSERT_NE(view, nullptr);
    focus(view);
    type_digits(view, "5");
    // The opacity need not have changed when the key event returns, so the test waits for it.
    EXPECT_TRUE(test::wait_until([&] { return active_layer_percent() == 50; }));
    EXPECT_EQ(window().statusBar()->currentMessage(), "Layer opacity: 50%");
}

TEST_F(WindowKeys, ASpinBoxKeepsItsDigitsAndATextFieldItsSpace) {
    window().activate_tool(CanvasTool::Move);
    // A plain spin box made for the test stands in the window, so the routing has to recognise it
    // by its kind. Its parent deletes it.
    auto* spin = new QSpinBox(window().centralWidget());
    spin->setRange(0, 999);
    spin->show();
    focus(spin);
    spin->selectAll();
    type_digits(spin, "42");
    EXPECT_EQ(spin->value(), 42);
    // Had the window taken the digits, the layer would now be at 42 percent instead of its full
    // opacity.
    EXPECT_EQ(active_layer_percent(), 100);

    auto* field = new QLineEdit(window().centralWidget());
    field->show();
    focus(field);
    QTest::keyClicks(field, "a b");
    EXPECT_EQ(field->text(), "a b");
    EXPECT_FALSE(ui::spacebar_canvas_pan_active(window()));
}

TEST_F(WindowKeys, SpaceHeldOverAPanelPansTheCanvasAndRepeatsAreSwallowed) {
    window().activate_tool(CanvasTool::Move);
    canvas().set_view_zoom_centered(8.0);
    QCoreApplication::processEvents();
    QWidget* view = layers_panel_view();
    ASSERT_NE(view, nullptr);
    focus(view);
    QTest::keyPress(view, Qt::Key_Space);
    EXPECT_TRUE(ui::spacebar_canvas_pan_active(window()));
    EXPECT_TRUE(canvas().spacebar_panning());
    // The last argument marks the press as an automatic repeat of the held key. It must be
    // accepted, or it would go on to the list as an ordinary key.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(view, &repeat);
    EXPECT_TRUE(repeat.isAccepted());

    const QPointF before = canvas().pan();
    const QPoint from = view->rect().center();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    // The move is built by hand because it must report the left button as held. It goes to the
    // panel and not to the canvas, so a changed pan shows that the window redirected the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 20)),
                     view->mapToGlobal(QPointF(from + QPoint(30, 20))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 20));
    EXPECT_NE(canvas().pan(), before);
    // The open hand stays until the space bar comes up.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    // Letting go of the key ends the mode in all three places: the window's state, the canvas and
    // the application's cursor.
    QTest::keyRelease(view, Qt::Key_Space);
    EXPECT_FALSE(ui::spacebar_canvas_pan_active(window()));
    EXPECT_FALSE(canvas().spacebar_panning());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WindowKeys, ControlOverALayerThumbnailShowsTheLoadSelectionPointer) {
    // The pointer follows the keys only with no button held: a press that an
    // earlier test left down in the application's state is let go first.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        if (QGuiApplication::mouseButtons().testFlag(button)) {
            QTest::mouseRelease(&window(), button);
        }
    }
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    auto* list = window().findChild<ui::LayerListWidget*>(QStringLiteral("layerList"));
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    QWidget* thumbnail = list->findChild<QWidget*>(QStringLiteral("layerContentThumbnail"));
    ASSERT_NE(thumbnail, nullptr);
    QWidget* port = list->viewport();
    // The events go to the list's viewport, so the centre of the thumbnail is converted into its
    // coordinates.
    const QPoint at = thumbnail->mapTo(port, thumbnail->rect().center());
    const auto move = [&](Qt::KeyboardModifiers modifiers) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), port->mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(port, &event);
    };
    move(Qt::ControlModifier | Qt::ShiftModifier);
    // Equal cache keys mean that both cursors share the same pixmap, a stricter test than
    // comparing shapes, which are alike for all drawn cursors.
    EXPECT_EQ(thumbnail->cursor().pixmap().cacheKey(), ui::load_selection_pointer_cursor(1).pixmap().cacheKey());
    move(Qt::NoModifier);
    // The thumbnail must have no cursor of its own any more, so that it shows its parent's again.
    // Setting an arrow on it would not pass.
    EXPECT_FALSE(thumbnail->testAttribute(Qt::WA_SetCursor));
    // The pointer is taken out of the list again, so no hover state is left when the test ends.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(port, &leave);
}

TEST(WindowKeyTargets, ScriptAndPdfWindowsNeverPanAndOwnedWindowsDo) {
    test::WindowHarness harness;
    ui::MainWindow& window = harness.window();
    // These widgets have the window as parent but live on the stack. Declared after the harness
    // and after their own parents, they are destroyed first and leave the parents' child lists
    // before those go.
    QWidget script(&window, Qt::Window);
    script.setObjectName("scriptCanvasWindowDialog");
    QWidget inside(&script);
    QWidget floating(&window, Qt::Tool);
    QWidget inside_floating(&floating);
    QWidget stranger;
    EXPECT_FALSE(ui::spacebar_canvas_pan_target_in_window(window, nullptr));
    // The script window belongs to the main window just as the floating one does, yet a widget
    // inside it is refused. Ownership alone is therefore not enough.
    EXPECT_FALSE(ui::spacebar_canvas_pan_target_in_window(window, &inside));
    EXPECT_TRUE(ui::spacebar_canvas_pan_target_in_window(window, &window));
    EXPECT_TRUE(ui::spacebar_canvas_pan_target_in_window(window, &inside_floating));
    // A widget without any parent has no tie to this window, so a space typed there is left alone.
    EXPECT_FALSE(ui::spacebar_canvas_pan_target_in_window(window, &stranger));
}

}  // namespace
}  // namespace velmor

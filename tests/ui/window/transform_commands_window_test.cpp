// Edit > Free Transform, the Transform submenu, Warp and the Properties
// panel's layer size and position fields on the real window.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_size_fields.h"
#include "ui/window/transform_mode_commands.h"

namespace velmor::ui {
namespace {

// Builds a 200 x 150 document whose active layer has id 1, is 40 x 30 and sits at (10, 20). The
// tests count on these numbers, among them the 4:3 ratio and the id that bounds() looks up.
Document one_layer(bool position_locked) {
    Document document(200, 150, PixelFormat::rgba8());
    Layer layer = test::placed_layer(1, test::solid_rgba8(40, 30, 200, 0, 0), 10, 20);
    layer.set_name("Red");
    set_layer_locks_position(layer, position_locked);
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    return document;
}

// The harness must stay the first member: window and messages are initialised from it in order of
// declaration, and destroyed before it.
struct TransformCommands : ::testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages messages{window.statusBar()};

    // Gives the newest status text since the last call, or an empty string if there was none. The
    // second taken() throws away whatever the clear itself recorded, so the next call starts from
    // nothing.
    QString last_message() {
        const QStringList texts = messages.taken();
        // A repeated text is shown again only after a clear.
        window.statusBar()->clearMessage();
        (void)messages.taken();
        return texts.isEmpty() ? QString() : texts.back();
    }
    // The Properties panel in front, as the fields show only there.
    void show_properties() {
        // The ASSERT macros need a function that returns void, and a failure leaves only this
        // helper, not the test that called it.
        PanelColumn* column = window.panel_column();
        ASSERT_NE(column, nullptr);
        column->set_panel_visible(QStringLiteral("propertiesDock"), true);
        column->set_panel_expanded(QStringLiteral("propertiesDock"), true);
        column->bring_to_front(QStringLiteral("propertiesDock"));
        // Refreshed only after the panel is in front, because the fields do not read the layer
        // while their page is hidden.
        window.refresh_layer_controls();
        auto* panel = window.findChild<QWidget*>(QStringLiteral("propertiesLayerSizePanel"));
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
    }
    QDoubleSpinBox* spin(const char* name) { return window.findChild<QDoubleSpinBox*>(QLatin1String(name)); }
    // Looked up anew on each call, so it shows the layer as the document holds it now. The active
    // document must contain layer 1.
    Rect bounds() { return window.document().find_layer(1)->bounds(); }
};

// Goes through three states: no document, a layer with its position locked, and a free layer. The
// first two must give a reason in the status bar, the last must start a session.
TEST_F(TransformCommands, TheEntriesStartTheirSessionsOrSayWhy) {
    // The entries are disabled without a document; the commands still say why.
    transform_active_layer_dialog(window);
    EXPECT_EQ(last_message(), QStringLiteral("Select a pixel layer to transform"));
    warp_transform_active_layer(window);
    EXPECT_EQ(last_message(), QStringLiteral("Select a pixel layer to warp"));

    harness.add_document(one_layer(true));
    CanvasWidget& locked = *window.active_canvas();
    harness.trigger(QStringLiteral("edit.free_transform"));
    EXPECT_EQ(last_message(), QStringLiteral("Layer position is locked."));
    transform_active_layer_mode(window, TransformDistortMode::Rotate);
    EXPECT_EQ(last_message(), QStringLiteral("Layer position is locked."));
    warp_transform_active_layer(window);
    EXPECT_EQ(last_message(), QStringLiteral("Layer position is locked."));
    // A refusal must also leave no half-started session on the canvas.
    EXPECT_FALSE(locked.free_transform_active());
    EXPECT_FALSE(locked.warp_transform_active());

    // The second document becomes the active one, so the commands below act on its canvas and not
    // on the locked one.
    harness.add_document(one_layer(false));
    CanvasWidget& canvas = *window.active_canvas();
    harness.trigger(QStringLiteral("edit.free_transform"));
    ASSERT_TRUE(canvas.free_transform_active());
    EXPECT_EQ(canvas.free_transform_distort_mode(), TransformDistortMode::Free);
    // The submenu switches the running session's mode.
    harness.trigger(QStringLiteral("edit.transform_perspective"));
    EXPECT_TRUE(canvas.free_transform_active());
    EXPECT_EQ(canvas.free_transform_distort_mode(), TransformDistortMode::Perspective);
    // Ends the free transform first, so that the warp starts from a canvas with no session
    // running.
    canvas.cancel_free_transform();
    harness.trigger(QStringLiteral("edit.warp_transform"));
    EXPECT_TRUE(canvas.warp_transform_active());
    canvas.cancel_warp_transform();
}

// Follows the fields from typing to the delayed resize, then calls the schedule, change and apply
// steps directly for the cases that typing would not reach reliably.
TEST_F(TransformCommands, TheSizeFieldsKeepTheRatioAndResizeAfterTheLastKey) {
    harness.add_document(one_layer(false));
    show_properties();
    QDoubleSpinBox* width = spin("propertiesLayerWidthSpin");
    QDoubleSpinBox* height = spin("propertiesLayerHeightSpin");
    QDoubleSpinBox* x = spin("propertiesLayerXSpin");
    auto* link = window.findChild<QPushButton*>(QStringLiteral("propertiesLayerLinkSizeButton"));
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(width->isEnabled());
    EXPECT_DOUBLE_EQ(width->value(), 40.0);
    EXPECT_DOUBLE_EQ(height->value(), 30.0);
    EXPECT_DOUBLE_EQ(x->value(), 10.0);
    ASSERT_TRUE(link->isChecked());
    // The baseline for the undo list: a resize must add one step, and an apply without a real
    // change none.
    const std::size_t steps = window.session().history.undo_states.size();

    // Typing changes the height at once; the layer waits for the last key.
    width->setFocus();
    auto* edit = width->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("80"));
    // With the link on, the height follows the layer's ratio: 80 * 30 / 40 = 60. The layer itself
    // is still 40 wide.
    EXPECT_DOUBLE_EQ(height->value(), 60.0);
    EXPECT_EQ(bounds().width, 40);
    // Another document's refresh does not overwrite the pending numbers of the same layers.
    window.refresh_layer_controls();
    EXPECT_DOUBLE_EQ(width->value(), 80.0);
    ASSERT_TRUE(test::wait_until([&] { return bounds().width == 80; }, 5000));
    EXPECT_EQ(bounds().height, 60);
    EXPECT_EQ(bounds().x, 10);
    // Two keys were typed, yet there is one undo step, as the resize ran once after the last of
    // them.
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);

    // Less than 0.05 pixel changes nothing.
    {
        // Blocked signals keep setValue from starting the field's own handling, so only the
        // explicit calls below act. The difference is 10.04 - 10 = 0.04, under the limit.
        const QSignalBlocker quiet(x);
        x->setValue(10.04);
    }
    schedule_layer_size_apply(window, false);
    EXPECT_FALSE(apply_layer_size_fields(window));
    EXPECT_EQ(window.session().history.undo_states.size(), steps + 1);

    // The link off: the height stays; the position moves the layer.
    link->setChecked(false);
    {
        const QSignalBlocker quiet(width);
        width->setValue(100.0);
    }
    // Stands in for the signal blocked above. With the link on, 100 would have made the height 75;
    // with it off, 60 stays.
    handle_layer_size_value_changed(window, true, 100.0);
    EXPECT_DOUBLE_EQ(height->value(), 60.0);
    x->setValue(30.0);
    // One apply takes both pending changes, the new width and the new position.
    EXPECT_TRUE(apply_layer_size_fields(window));
    EXPECT_EQ(bounds().x, 30);
    EXPECT_EQ(bounds().width, 100);
    EXPECT_EQ(bounds().height, 60);
}

// The fields wait while their page is hidden and show the layer's frame
// once it is shown again, without another refresh.
TEST_F(TransformCommands, TheSizeFieldsCatchUpWhenTheirPageIsShown) {
    harness.add_document(one_layer(false));
    show_properties();
    QDoubleSpinBox* width = spin("propertiesLayerWidthSpin");
    QDoubleSpinBox* x = spin("propertiesLayerXSpin");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_DOUBLE_EQ(x->value(), 10.0);
    PanelColumn& column = *window.panel_column();
    column.set_panel_visible(QStringLiteral("propertiesDock"), false);
    // Lets the hiding take effect before the layer is changed.
    QCoreApplication::processEvents();
    Layer& layer = *window.document().find_layer(1);
    // Moves the layer directly, so the fields can learn of it only by reading the layer again: x
    // goes from 10 to 70 and the size stays.
    layer.set_bounds(Rect{70, 20, 40, 30});
    window.refresh_layer_controls();
    window.refresh_document_info();
    // Nothing was read for the hidden page.
    EXPECT_DOUBLE_EQ(x->value(), 10.0);
    column.set_panel_visible(QStringLiteral("propertiesDock"), true);
    column.set_panel_expanded(QStringLiteral("propertiesDock"), true);
    column.bring_to_front(QStringLiteral("propertiesDock"));
    QCoreApplication::processEvents();
    // No refresh was called after the page came back, so the 70 was read because of the showing
    // itself.
    EXPECT_DOUBLE_EQ(x->value(), 70.0);
    EXPECT_DOUBLE_EQ(width->value(), 40.0);
}

// Drags the "W:" label to change the width, and checks that the layer is resized only after the
// button is released.
TEST_F(TransformCommands, AScrubHoldsTheApplyUntilItEnds) {
    harness.add_document(one_layer(false));
    show_properties();
    QDoubleSpinBox* width = spin("propertiesLayerWidthSpin");
    ASSERT_NE(width, nullptr);
    QLabel* label = nullptr;
    // The label is found by its text among those sharing the field's parent.
    for (QLabel* each : width->parentWidget()->findChildren<QLabel*>()) {
        if (each->text() == QStringLiteral("W:")) {
            label = each;
        }
    }
    ASSERT_NE(label, nullptr);
    const QPoint start = label->rect().center();
    QTest::mousePress(label, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
        const QPoint to = start + QPoint(step * 10, 0);
        // Reports no newly pressed button but the left one as held, as a real drag does. The four
        // moves go 10, 20, 30 and 40 pixels to the right.
        QMouseEvent move(QEvent::MouseMove, to, label->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(label, &move);
    }
    ASSERT_GT(width->value(), 40.0);
    // The timer is a child of the fields' state object, which must exist by now.
    auto* timer = window.findChild<QObject*>(QStringLiteral("layerSizeFieldsState"))->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    // The timer's turn during the scrub only waits again.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(bounds().width, 40);
    // Read before the release, as the apply that follows may refresh the field.
    const double scrubbed = width->value();
    QTest::mouseRelease(label, Qt::LeftButton, {}, start + QPoint(40, 0));
    ASSERT_TRUE(test::wait_until([&] { return bounds().width != 40; }, 5000));
    // The field is a double spin box, so the layer's width is held only to within one pixel of it.
    EXPECT_NEAR(bounds().width, scrubbed, 1.0);
}

}  // namespace
}  // namespace velmor::ui

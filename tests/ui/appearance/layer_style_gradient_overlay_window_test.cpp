// The Layer Style dialog's Gradient Overlay, opened through the window's
// Layer menu: dragging the gradient's offsets on the real canvas, and the
// gradient controls while the dialog closes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "layer_style_dialog_driving.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;
using test::DialogAnswerer;

// The name is matched by both ends, whatever stands between them, and the first match wins. The
// return type is a reference, so a miss cannot be answered with null: the failure is recorded with
// the pattern that was sought, and the throw then leaves the caller.
QSpinBox& gradient_spin(QDialog& dialog, const char* prefix, const char* suffix) {
    for (QSpinBox* spin : dialog.findChildren<QSpinBox*>()) {
        const QString name = spin->objectName();
        if (name.startsWith(QLatin1String(prefix)) && name.endsWith(QLatin1String(suffix))) {
            return *spin;
        }
    }
    ADD_FAILURE() << "no " << prefix << "..." << suffix;
    throw std::runtime_error(suffix);
}

// Goes by the kind stored in the row's data, not by its text. Where a kind has several instances,
// the first row is taken. A miss records a failure but does not throw, so the caller goes on with
// whatever row was current.
void select_kind(QDialog& dialog, LayerStyleEffectKind kind) {
    auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(effect_kind_role).toInt() == static_cast<int>(kind)) {
            list.setCurrentRow(row);
            return;
        }
    }
    ADD_FAILURE() << "no row of kind " << static_cast<int>(kind);
}

// The hand-built event keeps the fractions of a pixel that the rounding checks need and states
// that the left button is held. No button causes a move, hence Qt::NoButton. sendEvent delivers
// before it returns, so the spins can be read on the next line.
void move_to(CanvasWidget& canvas, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
}

struct CanvasDragWindow : testing::Test {
    test::WindowHarness harness;
    // Has to stay below harness: members are initialised in the order of their declaration.
    MainWindow& window = harness.window();

    CanvasDragWindow() {
        Document document(400, 400, PixelFormat::rgba8());
        // A layer of 200 by 200 pixels makes one percent two document pixels in both directions,
        // which the drag figures rely on.
        Layer layer = test::placed_layer(3, test::solid_rgba8(200, 200, 200, 10, 10), 0, 0);
        layer.set_name("Layer 1");
        LayerGradientFill fill;
        fill.enabled = true;
        layer.layer_style().gradient_fills = {fill};
        document.layers().push_back(std::move(layer));
        document.set_active_layer(3);
        harness.add_document(std::move(document));
    }
    LayerStyle& style() { return window.document().find_layer(3)->layer_style(); }

    // Opens the dialog through the named menu entry with layer 3 selected and hands it to drive,
    // which is expected to close it; otherwise the second wait runs out. The ASSERTs leave only
    // this function, so a test carries on after a failed run.
    void run(const char* entry, const std::function<void(QDialog&)>& drive) {
        window.select_layers_in_layer_list({3}, 3, false);
        DialogAnswerer answers;
        bool driven = false;
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            drive(static_cast<QDialog&>(dialog));
            driven = true;
        });
        // The answer is registered before the entry is triggered, and the flag is waited for
        // afterwards, so it makes no difference whether drive runs inside this call or later.
        trigger_entry(window, entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")) == nullptr; }, 5000));
        QApplication::processEvents();
    }
};

TEST_F(CanvasDragWindow, ADragMovesTheOffsetsInPercentOfTheLayerAndStopsAtTheEnds) {
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    // At 50 % widget and document pixels differ, so a drag that skipped the conversion would show:
    // 10 pixels taken as document pixels would give 5 %, not 10 %.
    canvas->set_zoom(0.5);
    run("layerMenuStyleGradientOverlayAction", [&](QDialog& dialog) {
        QSpinBox& x = gradient_spin(dialog, "layerStyleGradient", "OffsetXSpin");
        QSpinBox& y = gradient_spin(dialog, "layerStyleGradient", "OffsetYSpin");
        ASSERT_EQ(x.value(), 0);
        const QPointF start = canvas->widget_position_for_document_point(QPoint(100, 100));
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start.toPoint());
        EXPECT_EQ(QWidget::mouseGrabber(), canvas);
        // 10 widget pixels at 50 % are 20 document pixels, 10 % of 200.
        move_to(*canvas, start + QPointF(10, 0));
        EXPECT_EQ(x.value(), 10);
        EXPECT_EQ(y.value(), 0);
        // A step that rounds to nothing adds nothing and is not carried over.
        move_to(*canvas, start + QPointF(10.4, 0));
        // Both small steps are 0.4 widget pixels, which is 0.8 document pixels or 0.4 %, and round
        // to 0. Had the remainder been kept, or the distance been measured from the press, 10.8
        // would have come out as 11.
        move_to(*canvas, start + QPointF(10.8, 0));
        EXPECT_EQ(x.value(), 10);
        // Five widget pixels up are ten document pixels, 5 % of 200, and upwards counts as
        // negative.
        move_to(*canvas, start + QPointF(10.8, -5));
        EXPECT_EQ(y.value(), -5);
        // Both directions ask for several hundred percent, so the values have to stop at the ends,
        // 100 and -100.
        move_to(*canvas, start + QPointF(1000, -1000));
        EXPECT_EQ(x.value(), 100);
        EXPECT_EQ(y.value(), -100);
        QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, start.toPoint());
        EXPECT_NE(QWidget::mouseGrabber(), canvas);
        // After the release moves reach the canvas tool again.
        move_to(*canvas, start);
        EXPECT_EQ(x.value(), 100);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_EQ(style().gradient_fills.size(), 1u);
    EXPECT_FLOAT_EQ(style().gradient_fills[0].gradient.offset_x_percent, 100.0F);
    EXPECT_FLOAT_EQ(style().gradient_fills[0].gradient.offset_y_percent, -100.0F);
}

TEST_F(CanvasDragWindow, OtherPagesAndAColourStrokeLeaveThePressToTheCanvas) {
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->set_zoom(0.5);
    run("layerMenuStyleGradientOverlayAction", [&](QDialog& dialog) {
        const QPoint start = canvas->widget_position_for_document_point(QPoint(100, 100));
        for (const LayerStyleEffectKind kind : {LayerStyleEffectKind::stroke, LayerStyleEffectKind::drop_shadow}) {
            select_kind(dialog, kind);
            QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
            EXPECT_NE(QWidget::mouseGrabber(), canvas) << static_cast<int>(kind);
            // If the page took this drag, 30 widget pixels would be 30 % of the layer, far too
            // much for the zero checks below to pass through rounding.
            move_to(*canvas, start + QPointF(30, 30));
            QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 30));
        }
        // The drop shadow page is the current one by now. The stroke page's spin is still found,
        // because findChildren also returns hidden widgets.
        EXPECT_EQ(gradient_spin(dialog, "layerStyleStroke", "OffsetXSpin").value(), 0);
        select_kind(dialog, LayerStyleEffectKind::gradient_overlay);
        EXPECT_EQ(gradient_spin(dialog, "layerStyleGradient", "OffsetXSpin").value(), 0);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FLOAT_EQ(style().gradient_fills[0].gradient.offset_x_percent, 0.0F);
}

TEST_F(CanvasDragWindow, ClosingTheDialogWhileTheStopHexFieldHasFocusLeavesTheLayerAlone) {
    run("layerMenuStyleGradientOverlayAction", [&](QDialog& dialog) {
        QLineEdit* hex = nullptr;
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (edit->objectName().startsWith(QLatin1String("layerStyleGradient")) &&
                edit->objectName().endsWith(QLatin1String("StopHexEdit"))) {
                hex = edit;
            }
        }
        ASSERT_NE(hex, nullptr);
        ASSERT_TRUE(hex->isEnabled());
        hex->setFocus();
        hex->selectAll();
        // The typed digits replace the selected text, so the field holds an unfinished colour at
        // the moment it loses the focus.
        QTest::keyClicks(hex, "12");
        ASSERT_TRUE(hex->hasFocus());
        // Escape closes the dialog with the field still focused: the field's
        // focus-out comes while the dialog is taken apart.
        QTest::keyClick(hex, Qt::Key_Escape);
    });
    ASSERT_EQ(style().gradient_fills.size(), 1u);
    EXPECT_FLOAT_EQ(style().gradient_fills[0].gradient.offset_x_percent, 0.0F);
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace velmor::ui

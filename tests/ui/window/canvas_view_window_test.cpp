// View navigation and press routing on the real main window: opening fits
// the document, the status bar zooms and shows each zoom, the middle button and the scroll bars
// move the view, resizing keeps the document placed, the ruler's unit menu
// sets the preference, and a refused press leaves no undo step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

QScrollBar* bar(const CanvasWidget& canvas, const char* name) {
    return canvas.findChild<QScrollBar*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// The document box's centre against the content rectangle's, in widget pixels.
QPointF box_offset_from_centre(const CanvasWidget& canvas) {
    const Document& document = *canvas.document();
    const QRectF box = canvas.widget_rect_for_document_rect(QRectF(0, 0, document.width(), document.height()));
    return box.center() - canvas.view_content_rect().center();
}

TEST(CanvasViewWindow, OpeningFitsTheDocumentToTheView) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wide.png"));
    QImage image(3000, 1200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path));

    test::WindowHarness harness;
    MainWindow& window = harness.window();
    window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    ASSERT_TRUE(window.has_active_document());
    CanvasWidget& canvas = *window.session().canvas;
    EXPECT_GT(canvas.width(), 100);
    EXPECT_DOUBLE_EQ(canvas.zoom(), canvas.fit_logical_zoom());
    EXPECT_LT(canvas.zoom(), 1.0);
    EXPECT_NEAR(box_offset_from_centre(canvas).x(), 0.0, 1e-6);
    EXPECT_NEAR(box_offset_from_centre(canvas).y(), 0.0, 1e-6);

    // A small image opens at 100 %, centred: the fit never enlarges.
    const QString small = folder.filePath(QStringLiteral("small.png"));
    QImage dot(12, 8, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(small));
    window.open_document_path(small, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                              MainWindow::TemplateOpen::AsUntitled);
    ASSERT_EQ(window.session().file_path, small);
    CanvasWidget& second = *window.session().canvas;
    EXPECT_DOUBLE_EQ(second.zoom(), 1.0);
    EXPECT_NEAR(box_offset_from_centre(second).x(), 0.0, 1e-6);

    // The status bar's zoom field and fit button reach the canvas, and the
    // field shows every zoom, whatever made it.
    auto* field = window.findChild<ZoomPercentEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("100%"));
    emit field->zoom_percent_committed(250.0);
    EXPECT_DOUBLE_EQ(second.zoom(), 2.5);
    EXPECT_EQ(field->text(), QStringLiteral("250%"));
    emit field->zoom_step_requested(true);
    EXPECT_DOUBLE_EQ(second.zoom(), 3.0);  // the next ladder step
    EXPECT_EQ(field->text(), QStringLiteral("300%"));
    harness.trigger(QStringLiteral("view.zoom_out"));
    EXPECT_EQ(field->text(), ZoomPercentEdit::format_zoom_text(second.view_zoom()));
    EXPECT_LT(second.zoom(), 3.0);
    second.set_zoom(0.5);
    EXPECT_EQ(field->text(), QStringLiteral("50%"));
    harness.trigger(QStringLiteral("view.actual_pixels"));
    EXPECT_EQ(field->text(), QStringLiteral("100%"));
}

TEST(CanvasViewWindow, MiddleDragScrollBarsAndResizeMoveTheView) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    CanvasWidget& canvas = *harness.add_blank_document(800, 600).canvas;
    canvas.set_tool(CanvasTool::Brush);
    canvas.set_zoom(1.0);
    canvas.center_document_in_view();

    // A middle drag pans with any tool, by exactly the pointer's travel.
    const QPointF start = canvas.pan();
    const QPoint at = canvas.view_content_rect().center().toPoint();
    QTest::mousePress(&canvas, Qt::MiddleButton, Qt::NoModifier, at);
    EXPECT_TRUE(canvas.panning());
    QTest::mouseMove(&canvas, at + QPoint(30, -20));
    QTest::mouseRelease(&canvas, Qt::MiddleButton, Qt::NoModifier, at + QPoint(30, -20));
    EXPECT_FALSE(canvas.panning());
    EXPECT_EQ(canvas.pan(), start + QPointF(30, -20));

    // A scroll-bar step moves the document the other way by the value change.
    QScrollBar* horizontal = bar(canvas, "canvasHorizontalScrollBar");
    ASSERT_TRUE(horizontal->isVisible());
    // (The first step lands on the bar's whole-pixel place.)
    horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int value = horizontal->value();
    const double x = canvas.pan().x();
    horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(horizontal->value(), value + 20);
    EXPECT_DOUBLE_EQ(canvas.pan().x(), x - 20);
    QScrollBar* vertical = bar(canvas, "canvasVerticalScrollBar");
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const double y = canvas.pan().y();
    vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_DOUBLE_EQ(canvas.pan().y(), y + 20);

    // Resizing the window keeps a centred document centred.
    canvas.center_document_in_view();
    window.resize(window.size() + QSize(160, 90));
    QTest::qWait(0);
    EXPECT_NEAR(box_offset_from_centre(canvas).x(), 0.0, 1e-6);
    EXPECT_NEAR(box_offset_from_centre(canvas).y(), 0.0, 1e-6);
    EXPECT_EQ(horizontal->width(), canvas.width() - vertical->width());
}

TEST(CanvasViewWindow, RulerUnitMenuSetsThePreferenceForEveryCanvas) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("view/rulersVisible"), true);
    });
    MainWindow& window = harness.window();
    CanvasWidget& first = *harness.add_blank_document(100, 100, QStringLiteral("One")).canvas;
    CanvasWidget& second = *harness.add_blank_document(100, 100, QStringLiteral("Two")).canvas;
    ASSERT_TRUE(second.rulers_visible());
    EXPECT_EQ(second.view_content_rect().topLeft(), QPointF(32, 24));

    test::DialogAnswerer answers;
    QStringList labels;
    answers.expect(QStringLiteral("canvasRulerUnitMenu"), [&](QWidget& widget) {
        auto& menu = static_cast<QMenu&>(widget);
        for (QAction* action : menu.actions()) {
            labels << action->text();
        }
        menu.setActiveAction(menu.actions().at(2));
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    // A right press in the corner opens nothing; one in the top ruler opens the menu.
    // Each press is released, so that no button stays down for the tests after this one.
    QTest::mousePress(&second, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(answers.answered().empty());
    QTest::mouseRelease(&second, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    second.close_canvas_context_menu();
    QTest::mousePress(&second, Qt::RightButton, Qt::NoModifier, QPoint(120, 10));
    EXPECT_TRUE(answers.all_answered());
    QTest::mouseRelease(&second, Qt::RightButton, Qt::NoModifier, QPoint(120, 10));
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Pixels"), QStringLiteral("Inches"), QStringLiteral("Centimeters"),
                           QStringLiteral("Millimeters"), QStringLiteral("Points"), QStringLiteral("Percent")}));
    EXPECT_EQ(second.ruler_unit(), MeasurementUnit::Centimeters);
    EXPECT_EQ(first.ruler_unit(), MeasurementUnit::Centimeters);
    EXPECT_EQ(harness.setting(QStringLiteral("view/rulerUnits")).toString(), QStringLiteral("cm"));
    EXPECT_FALSE(second.context_menu_pending());

    // Extras report through the window's status bar.
    second.toggle_extras_visible();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Hiding extras"));
}

Document layer_document(const char* kind) {
    Document document(32, 32, PixelFormat::rgba8());
    PixelBuffer pixels(32, 32, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), 200);
    document.add_pixel_layer("Under", pixels);
    const std::string k = kind;
    Layer* layer = k == "gray" ? document.add_pixel_layer("Gray", PixelBuffer(32, 32, PixelFormat::gray8()))
                               : document.add_pixel_layer("Top", pixels);
    if (k == "locked") {
        layer->set_lock_flags(kLayerLockImagePixels);
    } else if (k == "text") {
        layer->metadata()["velmor.text"] = "{}";
    } else if (k == "smart") {
        layer->metadata()["velmor.smart_object"] = "embedded";
    } else if (k == "hidden") {
        layer->set_visible(false);
    }
    document.set_active_layer(layer->id());
    return document;
}

TEST(CanvasViewWindow, PressesAreAdmittedOrRefusedWithoutAnUndoStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const QString pixels_locked = QStringLiteral("Layer pixels are locked.");
    const QString text = QStringLiteral("Select a normal pixel layer before painting on text");
    const QString gray = QStringLiteral("Select an editable 8-bit pixel layer first");
    const struct {
        const char* layer;
        QString message;  // empty: admitted
    } layers[] = {{"locked", pixels_locked}, {"text", text}, {"gray", gray}, {"hidden", {}}, {"plain", {}}};
    // A press on a smart object asks what to do: the smart object window tests answer that prompt.
    const CanvasTool tools[] = {CanvasTool::Brush, CanvasTool::Eraser, CanvasTool::Dodge, CanvasTool::Fill,
                                CanvasTool::Gradient, CanvasTool::MagicEraser, CanvasTool::Rect};
    for (const auto& c : layers) {
        DocumentSession& session = harness.add_document(layer_document(c.layer));
        CanvasWidget& canvas = *session.canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        const QPoint inside = canvas.widget_position(QPoint(10, 10));
        for (const CanvasTool tool : tools) {
            canvas.set_tool(tool);
            window.statusBar()->clearMessage();
            const std::size_t steps = session.history.undo_states.size();
            // A Rect click in Shape mode asks for the shape's size (cancelled here) without touching pixels.
            const bool vector = tool == CanvasTool::Rect;
            test::DialogAnswerer answers;
            if (vector) {
                answers.expect(QStringLiteral("shapeCreateDialog"),
                               [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
            }
            QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, inside);
            EXPECT_TRUE(answers.all_answered()) << c.layer;
            // An admitted Brush, Eraser, Dodge, Fill, Gradient or Magic Eraser click paints under its
            // own step, which the window names.
            const bool paints = c.message.isEmpty() && !vector;
            const QString step = tool == CanvasTool::Brush         ? QStringLiteral("Brush stroke")
                                 : tool == CanvasTool::Dodge       ? QStringLiteral("Dodge")
                                 : tool == CanvasTool::Fill        ? QStringLiteral("Fill")
                                 : tool == CanvasTool::Gradient    ? QStringLiteral("Gradient")
                                 : tool == CanvasTool::MagicEraser ? QStringLiteral("Magic Eraser")
                                                                   : QStringLiteral("Erase");
            EXPECT_EQ(window.statusBar()->currentMessage(), paints ? step : vector ? QString() : c.message)
                << c.layer << " tool " << static_cast<int>(tool);
            EXPECT_EQ(session.history.undo_states.size(), steps + (paints ? 1 : 0))
                << c.layer << " tool " << static_cast<int>(tool);
        }
        // A right press never reaches a tool.
        window.statusBar()->clearMessage();
        QTest::mouseClick(&canvas, Qt::RightButton, Qt::NoModifier, inside);
        EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty()) << c.layer;
    }
}

TEST(CanvasViewWindow, APressDuringAProcessingWaitChangesNothing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_document(layer_document("locked"));
    CanvasWidget& canvas = *session.canvas;
    canvas.set_tool(CanvasTool::Brush);
    canvas.clear_pressed_since_scroll_began();
    const QPointF pan = canvas.pan();
    const QPoint inside = canvas.widget_position(QPoint(5, 5));
    window.statusBar()->clearMessage();
    bool sent = false;
    canvas.wait_for_processing_operation(
        [&] {
            if (!sent) {
                sent = true;
                for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
                    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), canvas.mapToGlobal(QPointF(inside)),
                                      button, button, Qt::NoModifier);
                    QApplication::sendEvent(&canvas, &press);
                }
            }
            return true;
        },
        false);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_FALSE(canvas.pressed_since_scroll_began());
    EXPECT_FALSE(canvas.panning());
    EXPECT_FALSE(canvas.context_menu_pending());
    EXPECT_EQ(canvas.pan(), pan);
    // After the wait the same press is refused with the lock's message.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Layer pixels are locked."));
}

}  // namespace
}  // namespace velmor::ui

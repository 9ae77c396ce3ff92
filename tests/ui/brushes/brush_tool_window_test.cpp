// The floating brush tool window over the real window: keys handed to the
// canvas, the remembered size and open state, the unavailable line and the
// corner grip.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include "support/window_harness.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Counts the keys it receives.
class KeySink : public QWidget {
public:
    using QWidget::QWidget;
    // Keys are kept in arrival order, so comparing the whole list also shows a key delivered
    // twice.
    QList<int> pressed;
    QList<int> released;

protected:
    // The base handlers are left out on purpose: QWidget's own would ignore the event and let it
    // travel on to the parent.
    void keyPressEvent(QKeyEvent* event) override { pressed << event->key(); }
    void keyReleaseEvent(QKeyEvent* event) override { released << event->key(); }
};

// Returns a body without a parent, so the window that receives it has to take it over; the three
// controls belong to the body. Button and slider stand for controls that must give up keyboard
// focus, the line edit for one that must keep it.
QWidget* body_with_controls() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* button = new QPushButton("Apply", body);
    button->setObjectName("bodyButton");
    // Starts as the default button so that the test can see the window take this flag away.
    button->setDefault(true);
    layout->addWidget(button);
    auto* slider = new QSlider(Qt::Horizontal, body);
    slider->setObjectName("bodySlider");
    layout->addWidget(slider);
    auto* field = new QLineEdit(body);
    field->setObjectName("bodyField");
    layout->addWidget(field);
    return body;
}

TEST(BrushToolWindow, KeysReachTheCanvasAndEscapeDoesNotClose) {
    WindowHarness harness;
    harness.add_blank_document(32, 32);
    CanvasWidget* canvas = harness.window().active_canvas();
    ASSERT_NE(canvas, nullptr);
    BrushToolWindow window("testBrushWindow", "Test", "brushes/testWindow", &harness.window());
    window.set_body(body_with_controls());
    // The canvas is looked up at each call, so the window follows whichever document is active.
    window.key_target = [&] { return static_cast<QWidget*>(harness.window().active_canvas()); };
    window.open_window(std::nullopt, true);
    ASSERT_TRUE(window.isVisible());
    // Clicks on buttons and sliders leave the keys in the window.
    auto* button = window.findChild<QPushButton*>("bodyButton");
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    EXPECT_EQ(window.findChild<QSlider*>("bodySlider")->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(window.findChild<QLineEdit*>("bodyField")->focusPolicy(), Qt::NoFocus);

    // "]" grows the brush on the canvas.
    const int size = canvas->brush_size();
    harness.window().activate_tool(CanvasTool::Brush);
    // The key goes to the tool window, not to the canvas, so only forwarding can change the brush
    // size.
    QTest::keyClick(&window, Qt::Key_BracketRight);
    EXPECT_GT(canvas->brush_size(), size);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(BrushToolWindow::remembered_open("brushes/testWindow"));

    // Hiding for shutdown leaves the remembered state open, whereas done() further down stores it
    // as closed.
    window.hide_for_shutdown();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(BrushToolWindow::remembered_open("brushes/testWindow"));
    window.open_window(std::nullopt, false);
    window.done(0);
    EXPECT_FALSE(BrushToolWindow::remembered_open("brushes/testWindow"));
}

TEST(BrushToolWindow, WithoutAKeyTargetEscapeClosesAndIsStoredAsClosed) {
    WindowHarness harness;
    BrushToolWindow window("testBrushWindow", "Test", "brushes/testWindow", &harness.window());
    window.set_body(body_with_controls());
    KeySink sink;
    sink.show();
    QWidget* target = nullptr;
    // Captured by reference, so assigning target below changes what the open window sees.
    window.key_target = [&] { return target; };
    window.open_window(std::nullopt, true);
    // A key no window shortcut takes.
    QTest::keyClick(&window, Qt::Key_F20);
    EXPECT_TRUE(sink.pressed.isEmpty());
    // A disabled target takes no keys either.
    target = &sink;
    sink.setEnabled(false);
    QTest::keyClick(&window, Qt::Key_F20);
    EXPECT_TRUE(sink.pressed.isEmpty());
    sink.setEnabled(true);
    QTest::keyClick(&window, Qt::Key_F20);
    // Exactly one press and one release: the two earlier F20 clicks were dropped, not kept for
    // later.
    EXPECT_EQ(sink.pressed, QList<int>{Qt::Key_F20});
    EXPECT_EQ(sink.released, QList<int>{Qt::Key_F20});
    target = nullptr;
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(BrushToolWindow::remembered_open("brushes/testWindow"));
}

TEST(BrushToolWindow, SizesAreStoredOnlyAfterTheFirstOpenAndComeBack) {
    WindowHarness harness;
    {
        BrushToolWindow window("testBrushWindow", "Test", "brushes/testWindow", &harness.window());
        window.set_body(body_with_controls());
        // A resize before the first open must not be stored, or the layout's initial size would
        // replace the user's.
        window.resize(420, 380);
        EXPECT_FALSE(harness.setting("brushes/testWindowSize").isValid());
        window.open_window(std::nullopt, false);
        window.resize(430, 390);
        EXPECT_EQ(harness.setting("brushes/testWindowSize").toSize(), QSize(430, 390));
    }
    BrushToolWindow again("testBrushWindow", "Test", "brushes/testWindow", &harness.window());
    again.set_body(body_with_controls());
    again.open_window(QPoint(40, 50), false);
    // The stored size is a wish: where fonts or style make the minimum hint larger, the hint wins.
    EXPECT_EQ(again.size(), QSize(430, 390).expandedTo(again.minimumSizeHint()));
}

TEST(BrushToolWindow, TheUnavailableReasonDisablesTheBodyAndTheCornerGripFollowsTheSize) {
    WindowHarness harness;
    BrushToolWindow window("testBrushWindow", "Test", "brushes/testWindow", &harness.window());
    window.corner_grip = true;
    window.set_body(body_with_controls());
    // isVisible() is true only when the parents are shown too, so the window has to be open before
    // the label is checked.
    window.open_window(std::nullopt, false);
    auto* label = window.findChild<QLabel*>("brushToolWindowUnavailableLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisible());
    window.set_unavailable_reason("The tool has no brush tip.");
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(window.body()->isEnabled());
    window.set_unavailable_reason({});
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(window.body()->isEnabled());
    auto* grip = window.findChild<QSizeGrip*>("brushToolWindowSizeGrip");
    ASSERT_NE(grip, nullptr);
    for (const QSize size : {QSize(400, 380), QSize(520, 440)}) {
        window.resize(size);
        // QRect::right() is the last column inside, so a window 400 wide ends at 399 and the grip
        // at 395, a margin of four pixels.
        EXPECT_EQ(grip->geometry().right(), window.width() - 1 - 4);
        EXPECT_EQ(grip->geometry().bottom(), window.height() - 1 - 4);
    }
    // Replacing the body keeps its place and its state.
    window.set_unavailable_reason("Not now");
    // QPointer turns null when its object is destroyed, which lets the test check the deletion
    // without a dangling pointer.
    QPointer<QWidget> old_body = window.body();
    window.replace_body(body_with_controls());
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents() does not deliver deferred deletions here, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(old_body, nullptr);
    // The reason set before the swap still holds, so the new body starts disabled.
    EXPECT_FALSE(window.body()->isEnabled());
}

}  // namespace
}  // namespace velmor::ui

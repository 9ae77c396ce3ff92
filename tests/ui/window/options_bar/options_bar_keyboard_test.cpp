// The options bar from the keyboard in the real window: Tab walks the
// controls in reading order with a mode group as one stop, arrows switch
// modes, Escape and Return hand the keys back to the canvas; and where the
// controls' visible ink lies, which separators are centred on.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_focus.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Sends keys and clicks to the options bar and checks where the focus goes, what the canvas takes
// over and how far each control's visible pixels reach. The keyboard tests mostly start from an
// active window with a document and the Marquee tool, and each key goes to whichever widget has
// the focus at that moment, so a run of keys walks the bar as typing would. The ink tests measure
// separate widgets first and then use the same measure on the laid-out bar. The closing tests
// cover the combo builder and the hook that runs at a control's first use.
struct KeyboardWindow {
    KeyboardWindow() {
        window().resize(1900, 900);
        harness.add_blank_document(64, 48);
        window().activate_tool(CanvasTool::Marquee);
        // focusWidget() reports a widget only while one of the application's windows is active, so
        // activation is requested and waited for before a test moves the focus.
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        settle();
    }
    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    [[nodiscard]] QWidget& content() { return *bar().content(); }
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return content().findChild<W*>(QLatin1String(name));
    }
    // A mode button is identified by the object name of its default action, not by its own name.
    // The result is null if no button carries that action.
    [[nodiscard]] QToolButton* mode_button(const char* action_name) {
        for (QToolButton* button : content().findChildren<QToolButton*>()) {
            if (button->defaultAction() != nullptr && button->defaultAction()->objectName() == QLatin1String(action_name)) {
                return button;
            }
        }
        return nullptr;
    }
    static void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    static void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Read anew for each key, because the key before may have moved the focus. With no focused
        // widget the assertion ends this helper and no key is sent.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    WindowHarness harness;
};

TEST(OptionsBarKeyboard, TabWalksTheStopsInReadingOrderAndWraps) {
    KeyboardWindow w;
    QToolButton* new_mode = w.mode_button("selectionNewModeAction");
    const std::vector<QWidget*> stops = options_bar_tab_stops(w.content());
    // The mode buttons appear here as a single stop, represented by the New mode button, which is
    // the checked one at the start.
    const std::vector<QWidget*> expected = {new_mode, w.control<QWidget>("selectionFeatherSpin"),
                                            w.control<QWidget>("selectionAntiAliasCheck"),
                                            w.control<QWidget>("selectionCornerRadiusSpin"),
                                            w.control<QWidget>("selectionStyleCombo")};
    EXPECT_EQ(stops, expected);

    // Starting on the last stop makes the very first Tab test the wrap.
    expected.back()->setFocus(Qt::TabFocusReason);
    KeyboardWindow::key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), new_mode);
    EXPECT_TRUE(new_mode->property(kOptionsBarKeyboardFocusProperty).toBool());
    KeyboardWindow::key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected[1]);
    // Two steps back from the second stop: the first reaches the mode group, the second wraps to
    // the last stop.
    KeyboardWindow::key(Qt::Key_Tab, Qt::ShiftModifier);
    KeyboardWindow::key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), expected.back());
    // Focus by a click carries no keyboard mark.
    auto* antialias = w.control<QCheckBox>("selectionAntiAliasCheck");
    antialias->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(antialias->property(kOptionsBarKeyboardFocusProperty).toBool());
    // The mark must also have gone from the control that lost the focus, so at no time do two
    // controls look focused.
    EXPECT_FALSE(expected.back()->property(kOptionsBarKeyboardFocusProperty).toBool());

    // Ctrl+Tab is not the bar's.
    QKeyEvent control_tab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // The handler is called directly and false means it did not consume the key, which leaves
    // Ctrl+Tab free for other uses.
    EXPECT_FALSE(w.window().handle_options_bar_focus_event(antialias, &control_tab));
}

TEST(OptionsBarKeyboard, AModeGroupIsOneStopWhoseArrowsSwitchTheMode) {
    KeyboardWindow w;
    QToolButton* add = w.mode_button("selectionAddModeAction");
    // Checks a member other than the first, so that the group's stop can be told apart from its
    // first button.
    QTest::mouseClick(add, Qt::LeftButton);
    KeyboardWindow::settle();
    // The checked member stands for the group, in the place of its first member.
    std::vector<QWidget*> stops = options_bar_tab_stops(w.content());
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front(), add);
    add->setFocus(Qt::TabFocusReason);
    KeyboardWindow::key(Qt::Key_Right);
    QToolButton* subtract = w.mode_button("selectionSubtractModeAction");
    // One arrow press has to do three things together: check the neighbour, move the focus to it
    // and set the mode on the canvas.
    EXPECT_TRUE(subtract->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), subtract);
    EXPECT_EQ(w.window().active_canvas()->selection_mode(), SelectionMode::Subtract);
    // The order is New, Add, Subtract, Intersect. From Subtract the first press reaches Intersect
    // and the second passes the end to New; Left from there wraps back to Intersect.
    KeyboardWindow::key(Qt::Key_Right);
    KeyboardWindow::key(Qt::Key_Right);
    // Past the last member the arrow wraps to the first.
    EXPECT_EQ(w.window().active_canvas()->selection_mode(), SelectionMode::New);
    KeyboardWindow::key(Qt::Key_Left);
    EXPECT_EQ(w.window().active_canvas()->selection_mode(), SelectionMode::Intersect);
    // Tab leaves the group for the next control.
    KeyboardWindow::key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.control<QWidget>("selectionFeatherSpin"));
}

TEST(OptionsBarKeyboard, ReturnAndEscapeHandTheKeysBackToTheCanvas) {
    KeyboardWindow w;
    CanvasWidget* canvas = w.window().active_canvas();
    auto* feather = w.control<QSpinBox>("selectionFeatherSpin");
    feather->setFocus(Qt::TabFocusReason);
    // Selects the old value so that the typed 7 replaces it and is not added to its digits.
    feather->selectAll();
    QTest::keyClicks(feather, QStringLiteral("7"));
    KeyboardWindow::key(Qt::Key_Return);
    EXPECT_EQ(canvas->selection_feather_radius(), 7);
    EXPECT_EQ(QApplication::focusWidget(), canvas);

    // Return has moved the focus to the canvas, so it is put back into the bar before Escape is
    // tried.
    w.control<QWidget>("selectionCornerRadiusSpin")->setFocus(Qt::TabFocusReason);
    KeyboardWindow::key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    // Shift+Escape stays in the bar.
    auto* radius = w.control<QWidget>("selectionCornerRadiusSpin");
    // The Escape before has also left the bar, hence the new setFocus().
    radius->setFocus(Qt::TabFocusReason);
    KeyboardWindow::key(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), radius);
}

// Uses the harness directly because KeyboardWindow adds a document in its constructor.
TEST(OptionsBarKeyboard, WithoutADocumentEscapeOnlyClearsTheFocus) {
    WindowHarness harness;
    harness.window().activate_tool(CanvasTool::Marquee);
    harness.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&harness.window());
    auto* radius = options_bar_of(harness.window())->content()->findChild<QSpinBox*>("selectionCornerRadiusSpin");
    ASSERT_NE(radius, nullptr);
    // A disabled widget cannot take the focus, so the field is enabled by hand. The assertion
    // after setFocus() confirms that there is a focus to clear.
    radius->setEnabled(true);
    radius->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), radius);
    QTest::keyClick(radius, Qt::Key_Escape);
    KeyboardWindow::settle();
    EXPECT_FALSE(radius->hasFocus());
}

// Draws one row of pixels at half height from column first to column last, both included, and
// leaves the rest transparent. Only the columns and their alpha matter to the measurement.
[[nodiscard]] QIcon icon_with_columns(int first, int last, int alpha, int size = 18) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int x = first; x <= last; ++x) {
        image.setPixel(x, size / 2, qRgba(255, 255, 255, alpha));
    }
    return QIcon(QPixmap::fromImage(image));
}

TEST(OptionsBarInk, IconButtonsCountTheirOpaqueColumns) {
    WindowHarness harness;
    QWidget host;
    // For columns 3 to 14 of an 18 pixel icon, 3 are empty on the left and 17 - 14 = 3 on the
    // right; with 4 pixels of pad each side gives 7. Alpha 17 counts as ink and 16 does not, so
    // the threshold lies between them.
    struct Case {
        int first, last, alpha;
        QMargins insets;
    };
    // The icon sits centred: (26 - 18) / 2 = 4 pixels of pad.
    const Case cases[] = {
        {3, 14, 255, {7, 0, 7, 0}},
        {3, 14, 17, {7, 0, 7, 0}},
        {3, 14, 16, {4, 0, 4, 0}},  // no ink: the whole icon counts
        {0, 17, 255, {4, 0, 4, 0}},
    };
    for (const Case& c : cases) {
        // A new button for each case, since the framed property set at the end would otherwise
        // carry over to the next one.
        QToolButton button(&host);
        button.setToolButtonStyle(Qt::ToolButtonIconOnly);
        button.setIcon(icon_with_columns(c.first, c.last, c.alpha));
        button.setIconSize(QSize(18, 18));
        button.setFixedSize(26, 26);
        EXPECT_EQ(options_bar_ink_insets(button), c.insets) << c.first << "-" << c.last << " alpha " << c.alpha;
        // A framed button is visible up to its own edge, so the icon's empty columns no longer
        // count.
        button.setProperty(kOptionsBarFramedButtonProperty, true);
        EXPECT_EQ(options_bar_ink_insets(button), QMargins()) << "framed";
    }
}

TEST(OptionsBarInk, LabelsAndCheckBoxesMeasureTheirRenderedText) {
    WindowHarness harness;
    QWidget host;
    QLabel empty(&host);
    EXPECT_EQ(options_bar_ink_insets(empty), QMargins());
    QLabel rich(QStringLiteral("<b>Size</b>"), &host);
    rich.setTextFormat(Qt::RichText);
    EXPECT_EQ(options_bar_ink_insets(rich), QMargins());
    QLabel plain(QStringLiteral("Size"), &host);
    // Far wider than the short text, so most of the spare room has to be reported on the right.
    plain.resize(80, 24);
    const QMargins label = options_bar_ink_insets(plain);
    EXPECT_GE(label.left(), 0);
    EXPECT_LE(label.left(), 3);
    EXPECT_GT(label.right(), 30);
    CheckGlyphBox check(QStringLiteral("Contiguous"), &host);
    // At its preferred size the box has little spare room, which is why the right inset is bounded
    // above as well.
    check.resize(check.sizeHint());
    const QMargins box = options_bar_ink_insets(check);
    EXPECT_EQ(box.left(), 6);
    EXPECT_GE(box.right(), 0);
    EXPECT_LT(box.right(), 12);
    // A widget that paints nothing but background has no painted ink.
    QWidget blank(&host);
    blank.resize(10, 10);
    blank.setAutoFillBackground(false);
    EXPECT_FALSE(painted_ink_columns(blank, blank.rect()).has_value());
}

TEST(OptionsBarInk, SeparatorsInTheRealBarSitBetweenTheirNeighboursInk) {
    KeyboardWindow w;
    auto* flow = static_cast<FlowLayout*>(w.content().layout());
    int checked = 0;
    // Leaves out the first and last items, since a separator there would lack a neighbour on one
    // side.
    for (int index = 1; index + 1 < flow->count(); ++index) {
        QWidget* separator = flow->itemAt(index)->widget();
        if (separator == nullptr || separator->isHidden() || separator->objectName() != u"optionSeparator") {
            continue;
        }
        // The visible neighbours on the same line.
        QWidget* left = nullptr;
        // Walks outwards past hidden widgets and items that are no widgets, and stops at the first
        // visible one.
        for (int before = index - 1; before >= 0 && left == nullptr; --before) {
            QWidget* candidate = flow->itemAt(before)->widget();
            left = candidate != nullptr && !candidate->isHidden() ? candidate : nullptr;
        }
        QWidget* right = nullptr;
        for (int after = index + 1; after < flow->count() && right == nullptr; ++after) {
            QWidget* candidate = flow->itemAt(after)->widget();
            right = candidate != nullptr && !candidate->isHidden() ? candidate : nullptr;
        }
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        // QRect::right() is the last column inside the rectangle, hence the + 1 for the first free
        // one. With right() at 99 and an inset of 7, start is 93; a right neighbour at 110 with an
        // inset of 3 gives 113. A separator 2 wide then belongs at 93 + 10 - 1 = 102.
        const int start = left->geometry().right() - options_bar_ink_insets(*left).right() + 1;
        const int end = right->geometry().left() + options_bar_ink_insets(*right).left();
        ASSERT_GT(end, start);
        EXPECT_EQ(separator->x(), start + (end - start) / 2 - separator->width() / 2)
            << left->objectName().toStdString() << " | " << right->objectName().toStdString();
        ++checked;
    }
    // Without this count the loop could skip each item and the test would pass having compared
    // nothing.
    EXPECT_EQ(checked, 2);
}

TEST(OptionsBarBuilders, ChoiceCombosStartOnTheirValueOrTheFirstItem) {
    KeyboardWindow w;
    const OptionsBarBuilder build = options_bar_builder(w.bar());
    const std::vector<Choice> choices = {{"Discontiguous", 0}, {"Contiguous", 1}, {"Find Edges", 2}};
    QComboBox* found = build.choice_combo("Limits:", "testLimitsCombo", "Which pixels", choices, 2, CanvasTool::Fill);
    EXPECT_EQ(found->currentIndex(), 2);
    // No choice has the value 9, so the combo falls back to its first item and is not left without
    // a selection.
    QComboBox* missing = build.choice_combo("Limits:", "testOtherCombo", "Which pixels", choices, 9, CanvasTool::Fill);
    EXPECT_EQ(missing->currentIndex(), 0);
    EXPECT_EQ(missing->itemText(2), QStringLiteral("Find Edges"));
    // A built combo is also registered with the bar, and the latest one stands at the end of the
    // list.
    EXPECT_EQ(w.bar().registrations().back().widget, missing);
}

TEST(OptionsBarBuilders, AFirstUseHookRunsOnceAtTheFirstPressKeyOrWheel) {
    WindowHarness harness;
    QWidget watched;
    watched.resize(40, 20);
    // Lets the plain widget accept the focus, so that setFocus() below is a real focus change.
    watched.setFocusPolicy(Qt::StrongFocus);
    int runs = 0;
    auto* hook = new FirstUseHook(&watched, [&runs] { ++runs; });
    watched.installEventFilter(hook);
    watched.show();
    (void)QTest::qWaitForWindowExposed(&watched);
    // Hovering and gaining the focus do not count as use, so the hook must still be waiting after
    // both.
    QTest::mouseMove(&watched, QPoint(5, 5));
    watched.setFocus();
    EXPECT_EQ(runs, 0);
    QTest::mouseClick(&watched, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // A key press is a different trigger from the click that ran the hook, so this shows that one
    // use of either kind ends it for both.
    QTest::keyClick(&watched, Qt::Key_A);
    QTest::mouseClick(&watched, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace velmor::ui

// The platform fixes: when the Wayland ones apply (decided from a platform
// name and Qt version given here, as offscreen runs cannot show them), the
// popup anchor's control rectangle and scaling, the pointer cursor put back
// on the hovered widget's window, a window under a modal dialog showing the
// arrow and getting its own cursor back afterwards, the spin box field a
// style collapsed, and the pointer services.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <tuple>
#include <vector>

#include "ui/shell/platform_window_fixes.h"

namespace velmor::ui {
namespace {

TEST(PlatformWindowFixes, ThePopupAnchorFixIsForWaylandWithQt611AndAScale) {
    // The platform name is matched without regard to case and may carry an ending such as -EGL.
    // The version must be a 6.11 release, with 6.10.9 and 6.12.0 just outside on either side. A
    // scale of 1.0000005 counts as 1, so rounding noise does not switch the fix on.
    const std::vector<std::tuple<const char*, QVersionNumber, double, bool>> cases = {
        {"wayland", QVersionNumber(6, 11, 2), 1.5, true},
        {"Wayland-EGL", QVersionNumber(6, 11, 0), 2.0, true},
        {"wayland", QVersionNumber(6, 12, 0), 1.5, false},
        {"wayland", QVersionNumber(6, 10, 9), 1.5, false},
        {"wayland", QVersionNumber(6, 11, 2), 1.0000005, false},
        {"xcb", QVersionNumber(6, 11, 2), 1.5, false},
        {"offscreen", QVersionNumber(6, 4, 2), 1.5, false},
    };
    for (const auto& [platform, version, scale, needed] : cases) {
        EXPECT_EQ(wayland_popup_anchor_fix_needed(QString::fromLatin1(platform), version, scale), needed)
            << platform << " " << version.toString().toStdString() << " " << scale;
    }
}

TEST(PlatformWindowFixes, ThePointerCursorFixIsForWaylandBeforeQt610) {
    EXPECT_TRUE(wayland_pointer_cursor_fix_needed("wayland", QVersionNumber(6, 4, 2)));
    // 6.9.9 is below 6.10.0 because QVersionNumber compares the parts as numbers; compared as
    // text, 6.9 would come after 6.10.
    EXPECT_TRUE(wayland_pointer_cursor_fix_needed("WAYLAND", QVersionNumber(6, 9, 9)));
    EXPECT_FALSE(wayland_pointer_cursor_fix_needed("wayland", QVersionNumber(6, 10, 0)));
    EXPECT_FALSE(wayland_pointer_cursor_fix_needed("xcb", QVersionNumber(6, 4, 2)));
}

TEST(PlatformWindowFixes, AnchorRectanglesScaleWithHalvesAwayFromZero) {
    // 21 becomes 31.5 and then 32, 101 becomes 151.5 and then 152, 31 becomes 46.5 and then 47.
    // Width and height are scaled on their own, not taken from scaled edges: the bottom edge 52
    // scales to 78, and 78 - 32 would give 46. In the next line -4.5 goes to -5.
    EXPECT_EQ(scale_popup_anchor_rect(QRect(10, 21, 101, 31), 1.5), QRect(15, 32, 152, 47));
    EXPECT_EQ(scale_popup_anchor_rect(QRect(-3, 0, 1, 1), 1.5), QRect(-5, 0, 2, 2));
    EXPECT_EQ(scale_popup_anchor_rect(QRect(4, 4, 8, 8), 1.0), QRect(4, 4, 8, 8));
}

TEST(PlatformWindowFixes, TheEffectiveCursorIsTheNearestSetOneAndTheArrowWhenDisabled) {
    QWidget top;
    top.setCursor(Qt::CrossCursor);
    QWidget middle(&top);
    QWidget leaf(&middle);
    // Neither leaf nor middle has a cursor of its own yet, so the search climbs to top.
    EXPECT_EQ(effective_widget_cursor(leaf).shape(), Qt::CrossCursor);
    middle.setCursor(Qt::IBeamCursor);
    EXPECT_EQ(effective_widget_cursor(leaf).shape(), Qt::IBeamCursor);
    // Disabling a parent disables its children, so leaf shows the arrow although both widgets
    // above it have a cursor set.
    middle.setEnabled(false);
    EXPECT_EQ(effective_widget_cursor(leaf).shape(), Qt::ArrowCursor);
}

TEST(PlatformWindowFixes, AWindowUnderAModalDialogShowsTheArrowAndGetsItsCursorBack) {
    // Without a parent the filter belongs to the unique_ptr. It is declared before the window and
    // so outlives it.
    const std::unique_ptr<QObject> filter(create_blocked_window_cursor_filter(nullptr));
    qApp->installEventFilter(filter.get());
    QWidget window;
    window.setCursor(Qt::CrossCursor);
    window.resize(200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->cursor().shape(), Qt::CrossCursor);

    auto dialog = std::make_unique<QDialog>();
    // The dialog has no parent, so application modality is what blocks the window. It is shown
    // with show, since exec would not return until it closed.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(handle->cursor().shape(), Qt::ArrowCursor);
    // A cursor the tool sets meanwhile does not show through the dialog.
    window.setCursor(Qt::SizeAllCursor);
    // Lets queued work run first, so that a cursor applied late would be seen by the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(handle->cursor().shape(), Qt::ArrowCursor);

    dialog->hide();
    dialog.reset();
    QCoreApplication::processEvents();
    // Checks that the arrow is gone, without fixing the exact shape that replaces it.
    EXPECT_NE(handle->cursor().shape(), Qt::ArrowCursor);
    qApp->removeEventFilter(filter.get());
}

TEST(PlatformWindowFixes, APopupsAnchorIsItsControlInTheControlsWindowScaled) {
    // The scale of 1.5 is given here, so the result does not depend on the screen the test runs
    // on.
    const std::unique_ptr<QObject> filter(create_wayland_popup_anchor_filter(1.5, nullptr));
    qApp->installEventFilter(filter.get());
    QWidget window;
    window.resize(300, 200);
    auto* button = new QPushButton(QStringLiteral("Menu"), &window);
    // The same rectangle as in the scaling test above, so the scaled anchor expected below is
    // again 15, 32, 152, 47.
    button->setGeometry(10, 21, 101, 31);
    QMenu menu;
    menu.addAction(QStringLiteral("Entry"));
    button->setMenu(&menu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A menu of a pressed button anchors at the button.
    button->setDown(true);
    EXPECT_EQ(wayland_popup_control_rect(menu), QRect(10, 21, 101, 31));
    menu.popup(window.mapToGlobal(QPoint(10, 52)));
    // The menu's window exists once it has been shown. The control rectangle above is unscaled and
    // in the coordinates of the button's window; the filter stores the scaled one as a property on
    // the menu's window.
    ASSERT_NE(menu.windowHandle(), nullptr);
    EXPECT_EQ(menu.windowHandle()->property(kAnchorRectProperty).toRect(), QRect(15, 32, 152, 47));
    menu.hide();

    // Opened from elsewhere the old anchor goes.
    button->setDown(false);
    EXPECT_FALSE(wayland_popup_control_rect(menu).has_value());
    menu.popup(window.mapToGlobal(QPoint(40, 40)));
    // The menu uses the same window for both popups, so the rectangle of the first would still be
    // there if the filter did not clear it.
    EXPECT_FALSE(menu.windowHandle()->property(kAnchorRectProperty).isValid());
    menu.hide();

    // A submenu anchors at its entry in the parent menu, in the parent's own coordinates.
    QMenu parent;
    parent.addAction(QStringLiteral("First"));
    QMenu* sub = parent.addMenu(QStringLiteral("More"));
    sub->addAction(QStringLiteral("Inner"));
    parent.popup(window.mapToGlobal(QPoint(0, 0)));
    parent.setActiveAction(sub->menuAction());
    EXPECT_EQ(wayland_popup_control_rect(*sub), parent.actionGeometry(sub->menuAction()));
    parent.hide();

    // A combo box's list anchors at the style's list place, mapped into the window.
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    combo->setGeometry(40, 100, 120, 28);
    // A child added after its parent was shown stays hidden until it is shown itself.
    combo->show();
    combo->showPopup();
    // The list's container is a private Qt class without a public header, so it is looked up as a
    // direct QFrame child and then confirmed by its class name.
    QWidget* container = combo->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(container->inherits("QComboBoxPrivateContainer"));
    // The expected place is asked of the style with an option filled in by hand, so the check
    // holds whatever style is in use. The style answers relative to the combo box, and adding the
    // box's position of 40, 100 turns that into window coordinates.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = combo->hasFrame();
    const QRect list =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxListBoxPopup, combo);
    EXPECT_EQ(wayland_popup_control_rect(*container), QRect(list.topLeft() + QPoint(40, 100), list.size()));
    combo->hidePopup();
    qApp->removeEventFilter(filter.get());
}

TEST(PlatformWindowFixes, TheHoveredWidgetsCursorComesBackAfterAnotherWindowsChangeOrAnOverride) {
    const std::unique_ptr<QObject> filter(create_wayland_pointer_cursor_filter(nullptr));
    qApp->installEventFilter(filter.get());
    QWidget first;
    first.resize(200, 150);
    auto* child = new QWidget(&first);
    child->setGeometry(10, 10, 100, 100);
    child->setCursor(Qt::CrossCursor);
    QWidget second;
    second.resize(200, 150);
    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QWindow* handle = first.windowHandle();

    // Stands in for the pointer entering child, which is how the filter learns the hovered widget.
    // The child has no window of its own, so its cross is expected on the window of first.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), child->mapToGlobal(QPointF(20, 20)));
    QCoreApplication::sendEvent(child, &enter);
    // Set on the window directly and not through a widget, so the shape differs from what the
    // hovered child asks for and a later repair can be seen.
    handle->setCursor(Qt::WaitCursor);
    // Its own window's change stands; another window's change puts the hovered cursor back.
    EXPECT_EQ(handle->cursor().shape(), Qt::WaitCursor);
    second.setCursor(Qt::SizeAllCursor);
    EXPECT_EQ(handle->cursor().shape(), Qt::CrossCursor);

    // An override cursor's end does the same at the next event.
    handle->setCursor(Qt::WaitCursor);
    // The filter sees the override cursor when an event passes through it. The first call lets it
    // notice that an override is on, the second that it has ended. sendEvent does not take
    // ownership, so the event can live on the stack.
    const auto any_event = [&second] {
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&second, &event);
    };
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    any_event();
    QGuiApplication::restoreOverrideCursor();
    any_event();
    EXPECT_EQ(handle->cursor().shape(), Qt::CrossCursor);
    qApp->removeEventFilter(filter.get());
}

// A style that collapses the field of a box without buttons to one pixel.
class CollapsingSpinBoxStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        // In left-to-right boxes the field is one pixel wide; in the other direction it keeps
        // margins of 4. The correction reads its margin from that mirrored field, so this style
        // has to answer sensibly for right-to-left.
        if (control == CC_SpinBox && sub == SC_SpinBoxEditField) {
            const QRect box = option->rect;
            return option->direction == Qt::LeftToRight ? QRect(0, 2, 1, box.height() - 4)
                                                        : QRect(4, 2, box.width() - 8, box.height() - 4);
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        // Takes the application style's size and adds 10 to the width for spin boxes. The
        // correction offsets the left edge by this surplus: 10 - 4 = 6.
        const QSize base = QApplication::style()->sizeFromContents(type, option, size);
        return type == CT_SpinBox ? base + QSize(10, 0) : QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

TEST(PlatformWindowFixes, ACollapsedSpinBoxFieldGetsItsWidthBackInTheWindow) {
    install_spin_box_edit_field_fix();
    // setStyle does not take ownership. The style is declared before the window so that it
    // outlives the box, and it is detached at the end.
    CollapsingSpinBoxStyle style;
    QWidget window;
    window.resize(200, 100);
    auto* box = new QSpinBox(&window);
    box->setStyle(&style);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setGeometry(10, 10, 60, 24);
    // Margin 4 from the mirrored field, left 10 - 4 from the wider box.
    EXPECT_EQ(corrected_spin_box_edit_field(*box), QRect(QPoint(6, 2), QPoint(55, 21)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The resize makes the box lay out its field again after it is shown, which tests the
    // installed fix on the real line edit and not just the calculation. With a margin of 4, the
    // last pixel is 80 - 4 - 1 = 75.
    box->resize(80, 24);
    auto* field = box->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->geometry(), QRect(QPoint(6, 2), QPoint(75, 21)));

    // Boxes with buttons, right-to-left boxes and boxes too narrow keep the style's field.
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    EXPECT_TRUE(corrected_spin_box_edit_field(*box).isNull());
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(corrected_spin_box_edit_field(*box).isNull());
    box->setLayoutDirection(Qt::LeftToRight);
    // At a width of 11 the left edge is 6 and the last pixel 11 - 4 - 1 = 6. One pixel would be
    // left, no better than the collapsed field.
    box->resize(11, 24);
    EXPECT_TRUE(corrected_spin_box_edit_field(*box).isNull());
    box->setStyle(nullptr);
}

TEST(PlatformWindowFixes, PointerServicesAnswerThroughTheirOverrides) {
    QWidget widget;
    // With no factory set, a lock is not available on the platform the tests run on, and the
    // caller gets null.
    EXPECT_EQ(lock_pointer_at(widget, QPoint(3, 4), {}), nullptr);
    EXPECT_TRUE(platform_can_move_pointer());  // offscreen moves the pointer

    struct Lock : PointerLockSession {};
    QPoint seen;
    bool locked = false;
    // The setter returns the function it replaces. An empty result here shows that no earlier test
    // left a factory behind.
    PointerLockFactory previous =
        set_pointer_lock_factory_for_tests([&seen](QWidget&, QPoint position, PointerLockEvents events) {
            seen = position;
            // The factory reports the lock before it returns the session, so on_locked may run
            // while lock_pointer_at is still on the stack and the caller has no session yet.
            events.on_locked();
            return std::make_unique<Lock>();
        });
    EXPECT_FALSE(previous);
    PointerLockEvents events;
    events.on_locked = [&locked] { locked = true; };
    EXPECT_NE(lock_pointer_at(widget, QPoint(3, 4), events), nullptr);
    EXPECT_EQ(seen, QPoint(3, 4));
    EXPECT_TRUE(locked);
    // Passing an empty function brings back the default and returns the test's factory, which is
    // therefore not empty. Its lambda refers to seen, a local, so it must not stay installed.
    EXPECT_TRUE(set_pointer_lock_factory_for_tests({}));

    // The same exchange as above: empty the first time, the test's lambda when it is taken out,
    // and then the platform's own answer again.
    EXPECT_FALSE(set_platform_can_move_pointer_for_tests([] { return false; }));
    EXPECT_FALSE(platform_can_move_pointer());
    EXPECT_TRUE(set_platform_can_move_pointer_for_tests({}));
    EXPECT_TRUE(platform_can_move_pointer());
}

}  // namespace
}  // namespace velmor::ui

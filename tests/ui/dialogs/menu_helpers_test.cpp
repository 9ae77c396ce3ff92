// Icons stay on the actions but are hidden in menus, a menu without any icon
// or check keeps the icon column through one transparent icon, shared actions
// show icons only while a menu that shows them is open, separators keep a
// menu open and disabled entries say why.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>
#include <QMenu>
#include <QPixmap>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

// Runs the menu helpers on real QMenu objects and reads the outcome back from actions, style
// sheets and tooltips. The icon cases work on menus that are never shown and stand in for opening
// and closing by emitting the menu's signals. The separator, tooltip and indent cases pop the menu
// up and wait until it is exposed, because they aim at laid-out item positions. The opaque red
// icon differs from the transparent placeholder by its alpha.
[[nodiscard]] QIcon red_icon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

TEST(MenuIcons, HiddenAtEveryDepthAndTheColumnReservedOnlyWhenNothingHoldsIt) {
    QMenu top;
    // The leading separator makes the first action and the first entry differ, so a placeholder
    // put on action zero would leave First without an icon.
    top.addSeparator();
    QAction* first = top.addAction(QStringLiteral("First"));
    QMenu* sub = top.addMenu(QStringLiteral("Sub"));
    QAction* deep = sub->addMenu(QStringLiteral("Deeper"))->addAction(red_icon(), QStringLiteral("Deep"));
    reserve_menu_icon_column(&top);
    hide_menu_action_icons(&top);
    ASSERT_FALSE(first->icon().isNull()) << "the first non-separator entry holds the column";
    // A non-null icon could still paint something; alpha 0 at the centre pixel shows that the
    // placeholder is invisible.
    EXPECT_EQ(first->icon().pixmap(16, 16).toImage().pixelColor(8, 8).alpha(), 0);
    EXPECT_FALSE(first->isIconVisibleInMenu());
    // Deep sits two submenus down, so the hide pass has to descend through Sub and Deeper. Its
    // icon must survive, as hiding changes the visibility flag and not the icon.
    EXPECT_FALSE(deep->isIconVisibleInMenu());
    EXPECT_FALSE(deep->icon().isNull());

    // The first pass gives the neighbour a red icon, the second a check mark and no icon. Either
    // one holds the column, so Plain must stay without a placeholder.
    for (const bool checkable : {false, true}) {
        QMenu menu;
        QAction* plain = menu.addAction(QStringLiteral("Plain"));
        QAction* other = checkable ? menu.addAction(QStringLiteral("Check")) : menu.addAction(red_icon(), "Icon");
        other->setCheckable(checkable);
        reserve_menu_icon_column(&menu);
        EXPECT_TRUE(plain->icon().isNull()) << checkable;
    }
    reserve_menu_icon_column(nullptr);
    hide_menu_action_icons(nullptr);

    QMenu kept;
    QAction* marked = kept.addAction(red_icon(), QStringLiteral("Solid Color..."));
    marked->setProperty(kKeepMenuIconProperty, true);
    // The mark and this call come before the hide pass, which must then leave the action visible
    // although its icon is an ordinary one.
    keep_menu_action_icon(marked);
    EXPECT_TRUE(menu_action_icon_is_kept(marked));
    EXPECT_FALSE(menu_action_icon_is_kept(nullptr));
    hide_menu_action_icons(&kept);
    EXPECT_TRUE(marked->isIconVisibleInMenu());
}

TEST(MenuIcons, SharedActionsShowTheirIconsOnlyWhileTheMenuIsOpen) {
    // The owner must be declared before the shared action: locals die in reverse order, so the
    // action leaves its parent before the parent would delete a stack object. The foreign parent
    // is also what sets it apart from the menu's own action.
    QObject owner;
    QAction shared(red_icon(), QStringLiteral("Shared"), &owner);
    shared.setIconVisibleInMenu(false);
    QMenu menu;
    QAction* own = menu.addAction(red_icon(), QStringLiteral("Own"));
    own->setIconVisibleInMenu(false);
    menu.addAction(&shared);
    show_menu_action_icons(&menu);
    // The menu's own action is visible straight after the call, with no signal sent; the shared
    // one is checked after aboutToShow.
    EXPECT_TRUE(own->isIconVisibleInMenu());
    EXPECT_EQ(menu.styleSheet(), QStringLiteral("QMenu::icon { left: 14px; }"));
    emit menu.aboutToShow();
    EXPECT_TRUE(shared.isIconVisibleInMenu());
    emit menu.aboutToShow();  // a second show keeps the first stored state
    emit menu.aboutToHide();
    // Had the second show stored the current true over the first false, hiding would leave the
    // icon visible here.
    EXPECT_FALSE(shared.isIconVisibleInMenu());
    // The stored state is removed on hiding, so the next show starts from the action's state at
    // that time.
    EXPECT_FALSE(shared.property(kMenuIconWasVisibleProperty).isValid());
    QMenu centred;
    center_menu_icons(&centred);
    EXPECT_EQ(centred.styleSheet(), QStringLiteral("QMenu::icon { left: 14px; }"));
    show_menu_action_icons(nullptr);
    center_menu_icons(nullptr);
}

TEST(MenuIcons, SeparatorReleasesKeepTheMenuOpen) {
    // Installing twice must behave like installing once; the rest of the test runs with both calls
    // made.
    install_menu_separator_click_guard();
    install_menu_separator_click_guard();
    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("First"));
    QAction* separator = menu.addSeparator();
    menu.addAction(QStringLiteral("Second"));
    int triggered = 0;
    QObject::connect(first, &QAction::triggered, [&] { ++triggered; });
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QPoint on_separator = menu.actionGeometry(separator).center();
    QTest::mouseRelease(&menu, Qt::LeftButton, Qt::NoModifier, on_separator);
    QTest::mouseDClick(&menu, Qt::LeftButton, Qt::NoModifier, on_separator);
    EXPECT_TRUE(menu.isVisible());
    // The counterpart to the separator: a click on a real entry still triggers it exactly once and
    // closes the menu.
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(first).center());
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(menu.isVisible());
}

TEST(MenuIcons, DisabledEntriesSayWhy) {
    QMenu menu;
    QAction* merge = menu.addAction(QStringLiteral("Merge Down"));
    merge->setEnabled(false);
    merge->setProperty(kActionDisabledReasonProperty, QStringLiteral("The bottom layer has nothing below it."));
    QAction* plain = menu.addAction(QStringLiteral("Plain"));
    plain->setEnabled(false);
    install_disabled_reason_tooltips(menu);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QPoint at = menu.actionGeometry(merge).center();
    // The event is sent directly, which avoids waiting for the hover delay. It carries the same
    // point in menu and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, at, menu.mapToGlobal(at));
    QApplication::sendEvent(&menu, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("The bottom layer has nothing below it."));
    const QPoint other = menu.actionGeometry(plain).center();
    QHelpEvent plain_help(QEvent::ToolTip, other, menu.mapToGlobal(other));
    QApplication::sendEvent(&menu, &plain_help);
    // The reason goes once the pointer rests on an entry without one.
    for (int wait = 0; wait < 200 && QToolTip::isVisible(); ++wait) {
        // Hiding a tooltip is delayed and needs the event loop, which qWait runs. 200 rounds of 10
        // ms cap the wait at about two seconds.
        QTest::qWait(10);
    }
    EXPECT_FALSE(QToolTip::isVisible());
    menu.close();
}

TEST(MenuIcons, TextIndentIsWhereTheStyleDrawsTheLabel) {
    QMenu menu;
    QAction* action = menu.addAction(QStringLiteral("Brush Size"));
    // QMenu takes the text after a tab as the shortcut column, so this entry has no label and its
    // indent is 0, like that of the empty entry.
    QAction* shortcut_only = menu.addAction(QStringLiteral("\tCtrl+B"));
    QAction* empty = menu.addAction(QString());
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const int indent = menu_item_text_indent(menu, *action);
    // The exact indent depends on the style, so the test checks bounds and not a number.
    EXPECT_GT(indent, 0);
    EXPECT_LT(indent, menu.width());
    EXPECT_EQ(menu_item_text_indent(menu, *shortcut_only), 0);
    EXPECT_EQ(menu_item_text_indent(menu, *empty), 0);
    menu.close();
}

}  // namespace
}  // namespace velmor::ui

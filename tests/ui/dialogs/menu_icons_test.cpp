// Icons stay on the actions but are hidden in menus, and a menu without any
// icon or check keeps the icon column through one transparent icon.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPixmap>

#include "ui/dialogs/menu_icons.h"

namespace velmor::ui {
namespace {

// Checks on menus that are never shown that one transparent icon is reserved when no entry has an
// icon or check, and that hiding reaches nested submenus without removing icons.
[[nodiscard]] QIcon red_icon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

TEST(MenuIcons, HiddenAtEveryDepthAndTheColumnReservedOnlyWhenNothingHoldsIt) {
    QMenu top;
    // With a separator in front, the placeholder has to skip action zero to land on First.
    top.addSeparator();
    QAction* first = top.addAction(QStringLiteral("First"));
    QMenu* sub = top.addMenu(QStringLiteral("Sub"));
    QAction* deep = sub->addMenu(QStringLiteral("Deeper"))->addAction(red_icon(), QStringLiteral("Deep"));
    reserve_menu_icon_column(&top);
    hide_menu_action_icons(&top);
    ASSERT_FALSE(first->icon().isNull()) << "the first non-separator entry holds the column";
    // Alpha 0 at the centre tells the placeholder from a painted icon.
    EXPECT_EQ(first->icon().pixmap(16, 16).toImage().pixelColor(8, 8).alpha(), 0);
    EXPECT_FALSE(first->isIconVisibleInMenu());
    EXPECT_FALSE(deep->isIconVisibleInMenu());
    EXPECT_FALSE(deep->icon().isNull());

    // The neighbour holds the column by its icon in the first pass and by its check mark in the
    // second, so Plain gets no placeholder.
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
}

}  // namespace
}  // namespace velmor::ui

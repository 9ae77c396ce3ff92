#pragma once

// Reading and clicking the real window's menus: a menu's entries as the
// person sees them, an entry by object name, and clicks that open a menu by
// its title in the bar and follow submenus to an entry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStringList>
#include <QTest>

#include <vector>

#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"

namespace velmor::test {

[[nodiscard]] inline QMenu* top_menu(ui::MainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu<QMenu*>();
        }
    }
    return nullptr;
}

// Texts in order, "-" for a separator.
[[nodiscard]] inline QStringList menu_texts(const QMenu* menu) {
    QStringList shown;
    for (QAction* action : menu->actions()) {
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return shown;
}

// The entry of the menu whose action or submenu has the object name.
[[nodiscard]] inline QAction* menu_entry(const QMenu* menu, const QString& object_name) {
    for (QAction* action : menu->actions()) {
        const auto* submenu = action->menu<QMenu*>();
        if (action->objectName() == object_name || (submenu != nullptr && submenu->objectName() == object_name)) {
            return action;
        }
    }
    return nullptr;
}

[[nodiscard]] inline QList<QKeySequence> default_keys(const ui::MainWindow& window, const char* id) {
    const ui::HotkeyCommand* command = window.hotkeys().find_command(QString::fromLatin1(id));
    return command == nullptr ? QList<QKeySequence>{} : command->default_shortcuts;
}

// Opens the top-level menu by a click on its title, follows the submenus by
// object name and clicks the last entry; its command runs inside the click.
inline void click_menu_path(ui::MainWindow& window, const QString& title, const std::vector<QString>& path) {
    QMenuBar* bar = window.menuBar();
    QMenu* menu = top_menu(window, title);
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (std::size_t i = 0; i < path.size(); ++i) {
        QAction* action = menu_entry(menu, path[i]);
        ASSERT_NE(action, nullptr) << path[i].toStdString();
        ASSERT_TRUE(action->isEnabled()) << path[i].toStdString();
        const QPoint centre = menu->actionGeometry(action).center();
        if (i + 1 < path.size()) {
            QTest::mouseMove(menu, centre);
            QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
            QMenu* submenu = action->menu<QMenu*>();
            ASSERT_NE(submenu, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([submenu] { return submenu->isVisible(); }));
            menu = submenu;
        } else {
            QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
        }
    }
}

inline void close_open_menus() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

inline void activate(ui::MainWindow& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

[[nodiscard]] inline QString status(const ui::MainWindow& window) { return window.statusBar()->currentMessage(); }

// An entry reached by its path and the status message its click leaves.
struct ClickedEntry {
    std::vector<QString> path;
    const char* message;
};

inline void expect_click_messages(ui::MainWindow& window, const QString& title,
                                  const std::vector<ClickedEntry>& entries) {
    for (const ClickedEntry& entry : entries) {
        window.statusBar()->clearMessage();
        click_menu_path(window, title, entry.path);
        EXPECT_EQ(status(window), QString::fromLatin1(entry.message)) << entry.path.back().toStdString();
        close_open_menus();
    }
}

}  // namespace velmor::test

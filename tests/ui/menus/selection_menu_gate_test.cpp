// Entries that need a selection are enabled only while there is one, and
// closing their menu puts every state from before back.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/selection_menu_gate.h"

namespace velmor::ui {
namespace {

TEST(SelectionMenuGate, EntriesFollowTheSelectionWhileTheMenuIsOpen) {
    test::WindowHarness harness(false);
    MainWindow& window = harness.window();
    QMenu select;
    QMenu* modify = select.addMenu(QStringLiteral("Modify"));
    QAction* transform = select.addAction(QStringLiteral("Transform Selection"));
    QAction* smooth = modify->addAction(QStringLiteral("Smooth..."));
    QAction* feather = modify->addAction(QStringLiteral("Feather..."));
    feather->setEnabled(false);
    install_selection_menu_gate(window, &select, {transform, smooth, feather});
    install_selection_menu_gate(window, modify, {smooth, feather});

    // No document, hence no selection: all disabled while open, restored after.
    emit select.aboutToShow();
    EXPECT_FALSE(transform->isEnabled());
    EXPECT_FALSE(smooth->isEnabled());
    // The submenu keeps the states from before the Select menu opened, and
    // whichever menu hides first restores its entries.
    emit modify->aboutToShow();
    EXPECT_FALSE(smooth->isEnabled());
    emit modify->aboutToHide();
    EXPECT_TRUE(smooth->isEnabled());
    EXPECT_FALSE(feather->isEnabled()) << "a state that was disabled stays disabled";
    EXPECT_FALSE(smooth->property(kEnabledBeforeMenuProperty).isValid());
    EXPECT_FALSE(transform->isEnabled());
    emit select.aboutToHide();
    EXPECT_TRUE(transform->isEnabled());
    EXPECT_FALSE(transform->property(kEnabledBeforeMenuProperty).isValid());

    harness.add_blank_document();
    window.active_canvas()->select_all();
    emit select.aboutToShow();
    EXPECT_TRUE(transform->isEnabled());
    EXPECT_TRUE(smooth->isEnabled());
    EXPECT_FALSE(feather->isEnabled());
    emit select.aboutToHide();
    EXPECT_FALSE(feather->isEnabled());
}

}  // namespace
}  // namespace velmor::ui

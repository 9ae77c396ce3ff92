// The Gradient Manager opened from Edit > Presets in the real window: the tree,
// the name and folder fields, export and import of GRD files, delete, restore,
// and what closing and choosing give back.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/gradient_library.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Drives the manager dialog through a real main window and checks the gradient library, the canvas
// and the status bar around it. A callback keyed by the dialog's object name is registered first;
// triggering the menu action then opens the dialog, and the callback works its widgets before the
// action returns. File dialogs opened from inside it are answered the same way, each registered
// just before the click that opens it. Tree items carry the library id in Qt::UserRole, which
// links what is shown to the entries checked.
const QString kBlackToWhite = QStringLiteral("6b31e700-0003-4f15-9d31-200000000003");

// The iterator walks nested items as well as top-level ones, so a gradient is found even while its
// folder is collapsed. Null means the tree does not hold the id.
QTreeWidgetItem* item_of(QTreeWidget& tree, const QString& id) {
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == id) {
            return *it;
        }
    }
    return nullptr;
}

void click_item(QTreeWidget& tree, QTreeWidgetItem* item, bool twice = false) {
    ASSERT_NE(item, nullptr);
    // visualItemRect gives an empty rectangle for an item under a collapsed parent, so the
    // ancestors are opened and the item is scrolled into view before its centre is taken.
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        parent->setExpanded(true);
    }
    tree.scrollToItem(item);
    const QPoint centre = tree.visualItemRect(item).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre);
    if (twice) {
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, centre);
    }
}

void type_into(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.selectAll();
    // setText raises no textEdited signal, so the Return key that follows is what hands the new
    // text to the dialog.
    edit.setText(text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

TEST(GradientManager, EditsWriteThroughAndClosingKeepsThem) {
    WindowHarness harness;
    harness.add_blank_document();
    GradientLibrary& library = harness.window().gradient_library();
    ASSERT_NE(library.find_entry(kBlackToWhite), nullptr);
    // Taken before any edit. The delete takes one entry away, the import adds one and the restore
    // adds one: n - 1 + 1 + 1 = n + 1 at the end.
    const std::size_t count = library.entries().size();
    QTemporaryDir folder;
    DialogAnswerer answers;
    answers.expect("gradientManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "gradientManagerTree");
        auto& name = dialog_child<QLineEdit>(dialog, "gradientManagerNameEdit");
        auto& folder_edit = dialog_child<QLineEdit>(dialog, "gradientManagerFolderEdit");
        auto& use = dialog_child<QPushButton>(dialog, "gradientManagerUseButton");
        auto& duplicate = dialog_child<QPushButton>(dialog, "gradientManagerDuplicateButton");
        auto& remove = dialog_child<QPushButton>(dialog, "gradientManagerDeleteButton");
        auto& exporter = dialog_child<QPushButton>(dialog, "gradientManagerExportButton");
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "gradientManagerNewButton").isEnabled());
        // No current id: the first top-level item, a folder, is current.
        ASSERT_NE(tree.currentItem(), nullptr);
        // Folder items hold an empty id, which tells them from gradients.
        EXPECT_TRUE(tree.currentItem()->data(0, Qt::UserRole).toString().isEmpty());
        EXPECT_FALSE(name.isEnabled());
        EXPECT_FALSE(use.isEnabled());
        EXPECT_FALSE(duplicate.isEnabled());
        // A folder selected stands for its gradients.
        EXPECT_TRUE(remove.isEnabled());
        EXPECT_TRUE(exporter.isEnabled());

        click_item(tree, item_of(tree, kBlackToWhite));
        EXPECT_TRUE(use.isEnabled());
        EXPECT_EQ(name.text(), "Black to White");
        EXPECT_FALSE(dialog_child<QLabel>(dialog, "gradientManagerPreview").pixmap().isNull());
        type_into(name, "Pastel");
        EXPECT_EQ(library.find_entry(kBlackToWhite)->name, "Pastel");
        type_into(folder_edit, "Warm/Dark");
        EXPECT_EQ(library.find_entry(kBlackToWhite)->folder, "Warm/Dark");
        // Looked up again by id, because moving the gradient to another folder may replace the
        // item that was clicked.
        QTreeWidgetItem* moved = item_of(tree, kBlackToWhite);
        ASSERT_NE(moved, nullptr);
        ASSERT_NE(moved->parent(), nullptr);
        // The role after the id holds the whole folder path, not just its last part, "Dark".
        EXPECT_EQ(moved->parent()->data(0, Qt::UserRole + 1).toString(), "Warm/Dark");
        EXPECT_EQ(tree.currentItem(), moved);

        // Exported as "pastel": the file is pastel.grd.
        answers.expect("gradientManagerExportFileDialog", test::save_dialog_answer(folder.filePath("pastel")));
        QTest::mouseClick(&exporter, Qt::LeftButton);
        EXPECT_TRUE(QFileInfo::exists(folder.filePath("pastel.grd")));

        // Deleting never asks, and the first top-level item becomes current.
        click_item(tree, item_of(tree, kBlackToWhite));
        QTest::mouseClick(&remove, Qt::LeftButton);
        EXPECT_EQ(library.find_entry(kBlackToWhite), nullptr);
        EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));

        // The answer has to be in place before the click, since the file dialog opens and closes
        // while the click is being handled.
        answers.expect("gradientManagerImportFileDialog", test::open_files_answer(folder.path(), {"pastel.grd"}));
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "gradientManagerImportButton"), Qt::LeftButton);
        ASSERT_NE(tree.currentItem(), nullptr);
        // The id is read from the current item because the import does not bring back the deleted
        // one. That leaves the original id free for the restore below, and both entries then exist
        // side by side.
        const QString imported = tree.currentItem()->data(0, Qt::UserRole).toString();
        ASSERT_NE(library.find_entry(imported), nullptr);
        EXPECT_EQ(library.find_entry(imported)->name, "Pastel");
        EXPECT_EQ(name.text(), "Pastel");

        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "gradientManagerRestoreButton"), Qt::LeftButton);
        ASSERT_NE(library.find_entry(kBlackToWhite), nullptr);
        EXPECT_EQ(library.find_entry(kBlackToWhite)->name, "Black to White");
        // Escape ends the dialog without a choice and lets the trigger call below return.
        QTest::keyClick(&tree, Qt::Key_Escape);
    });
    // A copy, so it still shows the state before the dialog when the two are compared.
    const std::optional<GradientDefinition> before = harness.window().active_canvas()->gradient_definition();
    harness.trigger("edit.presets_gradients");
    // The checks in the callback run only if the dialog opens, so its opening is checked as well.
    EXPECT_TRUE(answers.all_answered());
    // Closed without a choice: the edits stay and the tool keeps its gradient.
    EXPECT_EQ(library.entries().size(), count + 1);
    EXPECT_EQ(harness.window().active_canvas()->gradient_definition().has_value(), before.has_value());
    EXPECT_FALSE(harness.window().statusBar()->currentMessage().startsWith("Gradient preset"));
}

TEST(GradientManager, ADoubleClickedGradientBecomesTheToolsGradient) {
    WindowHarness harness;
    harness.add_blank_document();
    GradientLibrary& library = harness.window().gradient_library();
    DialogAnswerer answers;
    answers.expect("gradientManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "gradientManagerTree");
        // The double click both chooses and closes: no Escape follows, yet the trigger call
        // returns.
        click_item(tree, item_of(tree, kBlackToWhite), true);
    });
    harness.trigger("edit.presets_gradients");
    EXPECT_TRUE(answers.all_answered());
    const std::optional<GradientDefinition>& chosen = harness.window().active_canvas()->gradient_definition();
    ASSERT_TRUE(chosen.has_value());
    // Compares what the two definitions draw, not their fields, using the library's preview
    // colours.
    EXPECT_TRUE(gradient_definitions_draw_same(*chosen, library.find_entry(kBlackToWhite)->definition,
                                               library.preview_colors()));
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Gradient preset: Black to White");
}

}  // namespace
}  // namespace velmor::ui

// The Shapes Manager opened from the real window's Edit menu: selection and
// enabled commands, rename, folders, duplicate, the Delete key, import of
// test-written CSH and SVG files, restoring defaults and what Close returns.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "support/csh_fixture.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/custom_shape_manager_dialog.h"
#include "ui/presets/preset_tree_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;

// Handed to the window harness to set up its settings. The tests below look for rows in the tree,
// so the manager must not open in its grid view.
void list_view(QSettings& settings) { settings.setValue("tools/customShapeManagerGridView", false); }

// Visits the nested rows too, also those inside collapsed folders. Folder rows and shape rows both
// keep their key in Qt::UserRole, so `folder` decides which kind may match; for a folder row the
// key is the folder's name. The result is null if there is no such row.
QTreeWidgetItem* row_of(QTreeWidget& tree, const QString& id, bool folder = false) {
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        if (PresetTreeWidget::is_folder_item(*it) == folder && (*it)->data(0, Qt::UserRole).toString() == id) {
            return *it;
        }
    }
    return nullptr;
}

// Replaces the selection with the rows for `ids`. A missing row ends only this helper, with the
// failure recorded and the remaining ids left unselected.
void select(QTreeWidget& tree, const QStringList& ids, bool folder = false) {
    tree.clearSelection();
    for (const QString& id : ids) {
        QTreeWidgetItem* item = row_of(tree, id, folder);
        ASSERT_NE(item, nullptr) << id.toStdString();
        // Opens the folders above the row, so that it is visible when it is selected.
        for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
            parent->setExpanded(true);
        }
        // Only a single row is also made the current one. Making a row current can clear the rows
        // selected before it, which would leave just the last of several ids.
        if (ids.size() == 1) {
            tree.setCurrentItem(item);
        }
        item->setSelected(true);
    }
}

// Queues the answer to a message box, so it has to be called before the click or key press that
// opens the box. The box's words are written through `text` and `details` at that later moment, so
// both variables must still exist then.
void answer_message(DialogAnswerer& answers, QMessageBox::StandardButton button, QString* text,
                    QString* details = nullptr) {
    answers.expect_matching(
        "message box", [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; },
        [button, text, details](QWidget& widget) {
            // The texts are copied before the click, because the click closes the box.
            auto& box = static_cast<QMessageBox&>(widget);
            *text = box.text();
            if (details != nullptr) {
                *details = box.detailedText();
            }
            // `button` must be one of the box's own standard buttons; for another value
            // QMessageBox::button() returns null.
            QTest::mouseClick(box.button(button), Qt::LeftButton);
        });
}

// Sends real mouse events instead of calling the slot, so a disabled button would not react and
// the checks after the click would fail.
void click(QWidget& dialog, const char* name) {
    QTest::mouseClick(&dialog_child<QPushButton>(dialog, name), Qt::LeftButton);
}

// setText() alone does not finish an edit. The Return key does, and that makes the dialog apply
// the new text to the selected shapes.
void type_into(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.setText(text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

// Opens the manager from the Edit menu and answers it with `body`.
void run_manager(test::WindowHarness& harness, DialogAnswerer& answers, const std::function<void(QWidget&)>& body) {
    // The answer is registered before the command is triggered, since the dialog runs inside
    // trigger(). For the same reason `body` has to close the dialog itself, by rejecting it or by
    // pressing Use. The final check also catches message boxes or prompts that `body` queued but
    // that never appeared.
    answers.expect("customShapeManagerDialog", body);
    harness.trigger(QStringLiteral("edit.presets_custom_shapes"));
    EXPECT_TRUE(answers.all_answered());
}

TEST(ShapesManager, PackShapesAreReadOnlyButDuplicateAndCloseReturnsNothing) {
    test::WindowHarness harness(list_view);
    // A plain combo box under the picker's object name takes the picker's place, as the window
    // code finds it by that name. The window is its parent and deletes it.
    auto* picker = new QComboBox(&harness.window());
    picker->setObjectName(QStringLiteral("customShapeCombo"));
    CustomShapeLibrary& library = custom_shape_library_with_bundled(harness.window());
    const QString pack = QStringLiteral("shape.iconpack.velmor.heart-plain");
    // Pack entries use their shape id as the entry id as well, so the same text finds the entry
    // here and its row in the tree.
    ASSERT_NE(library.find_entry(pack), nullptr);
    DialogAnswerer answers;
    run_manager(harness, answers, [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "customShapeManagerTree");
        EXPECT_EQ(dialog.windowTitle(), "Shapes Manager");
        // No picked shape: the first shape is selected.
        EXPECT_EQ(tree.selectedItems().size(), 1);
        // isVisibleTo() asks whether the label would show if the dialog did, so the answer does
        // not depend on the dialog being on screen already.
        EXPECT_TRUE(dialog_child<QWidget>(dialog, "customShapeManagerCreditLabel").isVisibleTo(&dialog));
        select(tree, {pack});
        // For a pack shape the commands that would change or delete it are off, while Use and
        // Duplicate stay available.
        EXPECT_FALSE(dialog_child<QLineEdit>(dialog, "customShapeManagerNameEdit").isEnabled());
        EXPECT_FALSE(dialog_child<QLineEdit>(dialog, "customShapeManagerFolderEdit").isEnabled());
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "customShapeManagerNewFolderButton").isEnabled());
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "customShapeManagerDeleteButton").isEnabled());
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "customShapeManagerUseButton").isEnabled());
        click(dialog, "customShapeManagerDuplicateButton");
        // The copy gets a fresh id that the test cannot know beforehand. It is read from the
        // selection, which also shows that the manager selects the new copy.
        const QString copy = PresetTreeWidget::item_entry_id(tree.selectedItems().value(0));
        const CustomShapeLibraryEntry* made = library.find_entry(copy);
        ASSERT_NE(made, nullptr);
        // The copy is an ordinary stored shape: it keeps the source's folder but not its read-only
        // state, so the name field becomes usable.
        EXPECT_FALSE(made->from_pack);
        EXPECT_EQ(made->folder, "Hearts and Stars");
        EXPECT_TRUE(dialog_child<QLineEdit>(dialog, "customShapeManagerNameEdit").isEnabled());
        type_into(dialog_child<QLineEdit>(dialog, "customShapeManagerNameEdit"), "My Heart");
        EXPECT_EQ(library.find_entry(copy)->name, "My Heart");
        static_cast<QDialog&>(dialog).reject();
    });
    // Close hands nothing back, whatever was selected.
    answers.expect("customShapeManagerDialog", [&](QWidget& dialog) {
        select(dialog_child<QTreeWidget>(dialog, "customShapeManagerTree"), {pack});
        static_cast<QDialog&>(dialog).reject();
    });
    // Called directly here because the menu command does not pass on the returned id. An empty
    // string means that no shape was chosen.
    EXPECT_TRUE(request_custom_shape_manager(&harness.window(), library, QString()).isEmpty());
    EXPECT_NE(picker->currentData().toString(), pack);
}

TEST(ShapesManager, UseShapeSelectsItInThePicker) {
    test::WindowHarness harness(list_view);
    auto* picker = new QComboBox(&harness.window());
    picker->setObjectName(QStringLiteral("customShapeCombo"));
    // Fills the picker just created from the library, so it lists shapes before the manager opens.
    refresh_custom_shape_combo(harness.window());
    DialogAnswerer answers;
    run_manager(harness, answers, [&](QWidget& dialog) {
        select(dialog_child<QTreeWidget>(dialog, "customShapeManagerTree"), {"shape.builtin.heart"});
        // Pressing Use also closes the dialog, so this body needs no reject().
        click(dialog, "customShapeManagerUseButton");
    });
    EXPECT_EQ(picker->currentData().toString(), "shape.builtin.heart");
}

TEST(ShapesManager, FoldersTheDeleteKeyAndRestoringDefaults) {
    test::WindowHarness harness(list_view);
    // The built-in shapes are already in the window's library, as the first press of Restore
    // confirms by finding nothing to do.
    CustomShapeLibrary& library = custom_shape_library_of(harness.window());
    const QStringList mine{"shape.builtin.heart", "shape.builtin.star", "shape.builtin.arrow-right"};
    DialogAnswerer answers;
    run_manager(harness, answers, [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "customShapeManagerTree");
        auto& name = dialog_child<QLineEdit>(dialog, "customShapeManagerNameEdit");
        auto& folder = dialog_child<QLineEdit>(dialog, "customShapeManagerFolderEdit");
        QString text;
        // The answer is queued first, because the click returns only after the message box has
        // been closed.
        answer_message(answers, QMessageBox::Ok, &text);
        click(dialog, "customShapeManagerRestoreButton");
        EXPECT_EQ(text, "All default shapes are already present with factory settings.");

        select(tree, mine);
        // With several shapes selected there is no single name to show, so the field stays empty
        // and its placeholder gives the count. The folder field still works and applies to all
        // three.
        EXPECT_TRUE(name.text().isEmpty());
        EXPECT_EQ(name.placeholderText(), "3 shape(s) selected");
        type_into(folder, "Picked");
        for (const QString& id : mine) {
            EXPECT_EQ(library.find_entry(id)->folder, "Picked");
        }
        // A folder row stands for its shapes.
        select(tree, {"Picked"}, true);
        answer_message(answers, QMessageBox::Yes, &text);
        // Keyboard handling depends on the active window and the focus, so both are set before the
        // key is sent.
        QApplication::setActiveWindow(&dialog);
        tree.setFocus();
        QTest::keyClick(&tree, Qt::Key_Delete);
        // One folder row is selected, but the question counts the three shapes inside it.
        EXPECT_EQ(text, "Delete 3 shape(s)?");
        for (const QString& id : mine) {
            EXPECT_EQ(library.find_entry(id), nullptr);
        }
        answer_message(answers, QMessageBox::Ok, &text);
        click(dialog, "customShapeManagerRestoreButton");
        EXPECT_EQ(text, "Restored 3 default shape(s).");
        // Goes beyond the message's count of 3 and asks the library itself whether the default set
        // is complete again.
        EXPECT_TRUE(library.default_shapes_match_factory());
        static_cast<QDialog&>(dialog).reject();
    });
}

TEST(ShapesManager, MoveToANewFolderAndRenameIt) {
    test::WindowHarness harness(list_view);
    CustomShapeLibrary& library = custom_shape_library_of(harness.window());
    const QStringList mine{"shape.builtin.heart", "shape.builtin.star"};
    // Queues the answer to the folder prompt. `typed` is captured by value and `offered` as a
    // pointer, because the function runs only when the click opens the prompt. The suggested text
    // is saved before it is replaced.
    const auto answer_prompt = [](DialogAnswerer& answers, const QString& typed, QString* offered) {
        answers.expect("customShapeManagerFolderNameDialog", [typed, offered](QWidget& widget) {
            auto& prompt = static_cast<QInputDialog&>(widget);
            *offered = prompt.textValue();
            prompt.setTextValue(typed);
            prompt.accept();
        });
    };
    DialogAnswerer answers;
    run_manager(harness, answers, [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "customShapeManagerTree");
        QString offered;
        select(tree, mine);
        // The spaces around the typed name are removed, so both shapes end up in "Loved".
        answer_prompt(answers, "  Loved  ", &offered);
        click(dialog, "customShapeManagerNewFolderButton");
        EXPECT_EQ(offered, "New Folder");
        for (const QString& id : mine) {
            EXPECT_EQ(library.find_entry(id)->folder, "Loved");
        }
        select(tree, {"Loved"}, true);
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "customShapeManagerRenameFolderButton").isEnabled());
        // The same name changes nothing; a new one moves both shapes.
        answer_prompt(answers, "Loved", &offered);
        click(dialog, "customShapeManagerRenameFolderButton");
        EXPECT_EQ(offered, "Loved");
        EXPECT_EQ(library.find_entry(mine[0])->folder, "Loved");
        // The folder row is looked up again, so that the second rename does not rely on what the
        // first one left selected.
        select(tree, {"Loved"}, true);
        answer_prompt(answers, "Favourites", &offered);
        click(dialog, "customShapeManagerRenameFolderButton");
        for (const QString& id : mine) {
            EXPECT_EQ(library.find_entry(id)->folder, "Favourites");
        }
        static_cast<QDialog&>(dialog).reject();
    });
}

TEST(ShapesManager, ImportsCshAndSvgFilesWithAReport) {
    test::WindowHarness harness(list_view);
    QTemporaryDir folder;
    // The fixture is told the number of shapes up front, and it matches the two boxes added next.
    test::CshFixture fixture(2);
    fixture.add(test::csh_box("Flag", 20, 10)).add(test::csh_box("Pole", 2, 30));
    const std::vector<std::uint8_t>& bytes = fixture.bytes();
    QFile csh(folder.filePath("flags.csh"));
    ASSERT_TRUE(csh.open(QIODevice::WriteOnly));
    csh.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Both files are closed before the manager opens, so that their content is complete on disk
    // when the import reads it.
    csh.close();
    QFile svg(folder.filePath("broken.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg");
    svg.close();
    CustomShapeLibrary& library = custom_shape_library_with_bundled(harness.window());
    // The library already holds the built-in and the pack shapes, so the test compares with this
    // count instead of a fixed one.
    const std::size_t before = library.entries().size();
    DialogAnswerer answers;
    run_manager(harness, answers, [&](QWidget& dialog) {
        QString text;
        QString details;
        // One click opens two dialogs in turn, the file dialog and then the report, and both need
        // their answer queued beforehand.
        answers.expect("customShapeManagerImportFileDialog",
                       test::open_files_answer(folder.path(), {"flags.csh", "broken.svg"}));
        answer_message(answers, QMessageBox::Ok, &text, &details);
        click(dialog, "customShapeManagerImportButton");
        EXPECT_EQ(text, "Imported 2 shape(s).");
        // The main text counts what was imported and the failed file goes into the details. No
        // line break means exactly one line, so flags.csh adds none.
        EXPECT_TRUE(details.startsWith("broken.svg: ")) << details.toStdString();
        EXPECT_EQ(details.count('\n'), 0);
        // The first imported shape is selected afterwards, and its folder is named after the file
        // without the suffix.
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "customShapeManagerNameEdit").text(), "Flag");
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "customShapeManagerFolderEdit").text(), "flags");

        answers.expect("customShapeManagerImportFileDialog", test::open_files_answer(folder.path(), {"broken.svg"}));
        answer_message(answers, QMessageBox::Ok, &text);
        click(dialog, "customShapeManagerImportButton");
        // When nothing could be imported, the reason is the message itself and not a detail. Only
        // its start is compared, because the rest comes from the SVG reader.
        EXPECT_TRUE(text.startsWith("broken.svg: Could not read the SVG")) << text.toStdString();
        static_cast<QDialog&>(dialog).reject();
    });
    // The two boxes from flags.csh are the only gain; broken.svg added nothing in either import.
    EXPECT_EQ(library.entries().size(), before + 2);
}

}  // namespace
}  // namespace velmor::ui

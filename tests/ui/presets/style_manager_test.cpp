// The style browser and the Styles manager: the browser's rows, suggested
// export names, context menu and ASL export (read back by psd-tools); the
// manager opened from Edit > Presets and from Preferences > Presets, driven
// through its fields, buttons and message boxes, and its "Use Style" answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <string>
#include <vector>

#include "../../formats/psd/psd_external_tools.h"
#include "core/model/builtin_style_presets.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/presets/style_browser_widget.h"
#include "ui/presets/style_library.h"
#include "ui/presets/style_manager_dialog.h"
#include "ui/window/main_window.h"
#include "ui/window/style_contour_libraries.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Two default-constructed drop shadows and one default stroke: the smallest style that has both a
// repeated kind and a single one. The manager test relies on exactly these counts when it expects
// "Stroke, Drop Shadow ×2".
LayerStyle twin_shadows() {
    LayerStyle style;
    style.drop_shadows.resize(2);
    style.strokes.resize(1);
    return style;
}

// Walks the whole tree, so styles inside folders are found as well as loose ones. Folder rows are
// skipped before their id is compared. The result is null when no row carries the id, and the tree
// keeps ownership; tests look a row up again for each click, so a tree rebuilt in between leaves
// them no stale pointer.
QTreeWidgetItem* row_of(QTreeWidget& tree, const QString& id) {
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        if (!PresetTreeWidget::is_folder_item(*it) && PresetTreeWidget::item_entry_id(*it) == id) {
            return *it;
        }
    }
    return nullptr;
}

// Looks at top-level rows only and compares the folder name stored under Qt::UserRole. The visible
// text would not match, because it carries a count, as in "Metal (2)".
QTreeWidgetItem* folder_row(QTreeWidget& tree, const QString& folder) {
    for (int index = 0; index < tree.topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = tree.topLevelItem(index);
        if (PresetTreeWidget::is_folder_item(row) && row->data(0, Qt::UserRole).toString() == folder) {
            return row;
        }
    }
    return nullptr;
}

// Gives a point in viewport coordinates, which is what the mouse helpers need. The ancestors are
// expanded first because a row inside a collapsed folder has no visible rectangle, and scrolling
// comes before the measurement because it moves the row. The item must not be null.
QPoint centre_of(QTreeWidget& tree, QTreeWidgetItem* item) {
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        parent->setExpanded(true);
    }
    tree.scrollToItem(item);
    return tree.visualItemRect(item).center();
}

// The click goes to the viewport, since that is the widget in which an item view receives its
// mouse events. The null check precedes centre_of, which dereferences the item. A failed ASSERT
// leaves only this helper, so the calling test carries on.
void click_row(QTreeWidget& tree, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = {}) {
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers, centre_of(tree, item));
}

// A context menu request is an event of its own, not part of a simulated mouse click, so it is
// built here and sent directly. sendEvent delivers it synchronously, so the browser's handler has
// run by the time this returns.
void right_click(QTreeWidget& tree, const QPoint& position) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, tree.viewport()->mapToGlobal(position));
    QApplication::sendEvent(tree.viewport(), &event);
}

// setText replaces the whole content but does not count as finished editing. The Return key is
// what commits the value, as it would for a user.
void type_into(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.setText(text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

// Answers the next message box with `button`, recording its text.
void answer_message(DialogAnswerer& answers, QMessageBox::StandardButton button, QString* text) {
    // This must be called before the action that opens the box, because a modal box blocks its
    // caller until it is answered. The lambda keeps the pointer, so the string has to outlive the
    // answer.
    answers.expect_matching(
        "message box", [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; },
        [button, text](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            if (text != nullptr) {
                *text = box.text();
            }
            // The text was copied before this click, which ends the box. The box must offer the
            // requested standard button, otherwise box.button returns null.
            QTest::mouseClick(box.button(button), Qt::LeftButton);
        });
}

// Records the export menu's one entry and closes the menu.
void answer_menu(DialogAnswerer& answers, QString* text) {
    answers.expect_matching(
        "export menu", [](QWidget& widget) { return qobject_cast<QMenu*>(&widget) != nullptr; },
        [text](QWidget& widget) {
            auto& menu = static_cast<QMenu&>(widget);
            ASSERT_EQ(menu.actions().size(), 1);
            EXPECT_EQ(menu.actions().front()->objectName(), "styleBrowserExportAction");
            *text = menu.actions().front()->text();
            // Closing without triggering the entry means that no export starts and no file dialog
            // needs an answer.
            menu.close();
        });
}

// The index is not range-checked; the tests use 0, 1 and 2.
const BuiltinStylePreset& builtin(int index) { return builtin_style_presets()[static_cast<std::size_t>(index)]; }

// Goes from a preset's uuid, which the library knows as the style id, to the entry's own storage
// id, the key that the rows and find_entry use. It is empty when the library holds no such entry,
// for example after a deletion.
QString entry_id_of_builtin(const StyleLibrary& library, int index) {
    const StyleLibraryEntry* entry = library.find_entry_by_style_id(QString::fromLatin1(builtin(index).uuid));
    return entry != nullptr ? entry->id : QString();
}

TEST(StyleBrowser, RowsNamesAndTheExportMenu) {
    test::ScratchFolder scratch;
    WindowHarness harness;
    StyleLibrary library(QString::fromStdString((scratch / "styles").string()));
    const QString loose = library.add_style("Loose", twin_shadows(), std::nullopt, {}, QString());
    const QString inner = library.add_style("Inner", LayerStyle{}, std::nullopt, {}, "Metal");
    const QString other = library.add_style("Other", LayerStyle{}, std::nullopt, {}, "Metal");
    ASSERT_FALSE(loose.isEmpty());
    ASSERT_FALSE(inner.isEmpty());
    StyleBrowserWidget browser(&library, &harness.window());
    EXPECT_EQ(browser.objectName(), "styleBrowserTree");
    // A requested extent of 10 ends up as 16, so the browser has a lower bound for its icons.
    browser.set_icon_extent(10);
    EXPECT_EQ(browser.iconSize(), QSize(16, 16));
    browser.set_show_no_style_entry(true);
    EXPECT_EQ(browser.topLevelItemCount(), 0);  // nothing until the owner reloads
    browser.reload(QString());
    // Rows need real geometry before they can be clicked. The height must also leave the bottom of
    // the viewport free of rows, as the right-click on empty space further down aims two pixels
    // above the lower edge.
    browser.resize(300, 400);
    browser.show();
    // The three expected at least are the special row, "Loose" and the folder "Metal"; the two
    // styles inside the folder are not top-level rows.
    ASSERT_GE(browser.topLevelItemCount(), 3);
    QTreeWidgetItem* special = browser.topLevelItem(0);
    EXPECT_EQ(special->text(0), "No Style (remove all effects)");
    EXPECT_EQ(special->sizeHint(0).height(), 26);
    EXPECT_EQ(row_of(browser, loose)->sizeHint(0).height(), 22);
    EXPECT_EQ(folder_row(browser, "Metal")->text(0), "Metal (2)");

    // Clicks by storage id; the special row has a signal of its own.
    QStringList clicked;
    int no_style = 0;
    QObject::connect(&browser, &StyleBrowserWidget::style_clicked, [&](const QString& id) { clicked << id; });
    QObject::connect(&browser, &StyleBrowserWidget::no_style_clicked, [&] { ++no_style; });
    click_row(browser, row_of(browser, loose));
    click_row(browser, special);
    // A click on a folder emits neither signal. Three clicks therefore leave one recorded id and
    // one no-style count, and the current storage id is empty because a folder has none.
    click_row(browser, folder_row(browser, "Metal"));
    EXPECT_EQ(clicked, QStringList{loose});
    EXPECT_EQ(no_style, 1);
    EXPECT_TRUE(browser.current_storage_id().isEmpty());

    // Suggested names: a folder row, a style in a folder, a loose style, several.
    EXPECT_EQ(browser.export_suggested_name(), "Metal");
    click_row(browser, row_of(browser, inner));
    EXPECT_EQ(browser.export_suggested_name(), "Metal");
    click_row(browser, row_of(browser, loose));
    EXPECT_EQ(browser.export_suggested_name(), "Loose");
    // Control adds "Inner" to the already selected "Loose". With two styles selected, neither a
    // style's nor a folder's name fits, and the general "Styles" is suggested.
    click_row(browser, row_of(browser, inner), Qt::ControlModifier);
    EXPECT_EQ(browser.export_suggested_name(), "Styles");

    // Empty space and the special row show no menu.
    {
        // This expectation is meant to stay unanswered: all_answered() being false shows that no
        // menu came up. The answerer has its own scope so that the leftover expectation is gone
        // before the real menus below are opened.
        DialogAnswerer none;
        QString text;
        answer_menu(none, &text);
        right_click(browser, QPoint(browser.viewport()->width() / 2, browser.viewport()->height() - 2));
        right_click(browser, centre_of(browser, special));
        QApplication::processEvents();
        EXPECT_FALSE(none.all_answered());
    }
    // An unselected style becomes current before the menu acts on it.
    DialogAnswerer answers;
    QString text;
    answer_menu(answers, &text);
    // "Loose" and "Inner" are still selected here. Right-clicking "Other" has to replace that
    // selection, not extend it, or the export would include styles the user did not point at.
    right_click(browser, centre_of(browser, row_of(browser, other)));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(text, QString::fromUtf8("Export to .asl…"));
    EXPECT_EQ(browser.selected_storage_ids(), QStringList{other});
    EXPECT_EQ(browser.current_storage_id(), other);
    answer_menu(answers, &text);
    right_click(browser, centre_of(browser, folder_row(browser, "Metal")));
    EXPECT_EQ(text, QString::fromUtf8("Export Folder to .asl…"));

    // "x.ASL" keeps its extension; the count is the ids passed in, also a missing one.
    QString offered;
    QString report;
    const QString path = QString::fromStdString((scratch / "x.ASL").string());
    // Both answers are queued before the export starts, as export_ids returns only after the file
    // dialog and then the report box have been closed.
    answers.expect("styleBrowserExportFileDialog", test::save_dialog_answer(path, &offered));
    answer_message(answers, QMessageBox::Ok, &report);
    browser.export_ids({inner, other, "gone"}, "Metal");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(QFileInfo(offered).fileName(), "Metal.asl");
    EXPECT_EQ(report, "Exported 3 style(s) to \"x.ASL\".");
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + ".asl"));

    // The script walks the container by hand and uses psd-tools only for the descriptors. The
    // header is 2 + 4 + 2 + 4 = 12 bytes, and its last number is the length of the pattern block
    // to skip. Each style is then preceded by its length, so one wrong length would shift
    // everything read after it.
    const auto output = psd::testing::run_python("read_styles.py", R"(
import io, struct, sys
from psd_tools.psd.descriptor import Descriptor
data = open(sys.argv[1], 'rb').read()
version, sig, pver, plen = struct.unpack('>H4sHI', data[:12])
pos = 12 + plen
count, = struct.unpack('>I', data[pos:pos + 4]); pos += 4
print(sig.decode(), count)
for i in range(count):
    length, = struct.unpack('>I', data[pos:pos + 4]); pos += 4
    fp = io.BytesIO(data[pos:pos + length]); pos += length
    fp.read(4); info = Descriptor.read(fp)
    print(info[b'Nm  '].value.rstrip('\x00'))
)",
                                                 psd::testing::shell_quoted(path.toStdString()));
    ASSERT_EQ(output.status, 0) << output.text;
    // Two styles are in the file although the message said three: "gone" has no entry to write.
    EXPECT_EQ(psd::testing::lines_of(output.text), (std::vector<std::string>{"8BSL 2", "Inner", "Other"}));

    // A path without the extension gets it; a failing write says why and exports nothing.
    const QString bare = QString::fromStdString((scratch / "bare").string());
    answers.expect("styleBrowserExportFileDialog", test::save_dialog_answer(bare));
    answer_message(answers, QMessageBox::Ok, &report);
    browser.export_ids({loose}, "Loose");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(QFileInfo::exists(bare + ".asl"));
    answer_message(answers, QMessageBox::Ok, &report);
    // export_ids_to takes the path directly, so no file dialog is expected, just the message box.
    // The parent folder does not exist, which makes the write fail.
    EXPECT_FALSE(browser.export_ids_to({loose}, QString::fromStdString((scratch / "no/such/dir/y.asl").string())));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_FALSE(report.isEmpty());
}

TEST(StyleManager, ManagesTheWindowsStylesFromTheEditMenu) {
    WindowHarness harness;
    // This is the window's own library, not a scratch one, so the checks below see what the dialog
    // opened from the menu changes.
    StyleLibrary& library = window_style_library(harness.window());
    ASSERT_EQ(library.entries().size(), 39u);
    psd::AslBlendSettings blend;
    // An opacity of 50 is what makes "Blending Options" appear in the effects text of "Twin" later
    // on.
    blend.opacity = 50;
    const QString twin = library.add_style("Twin", twin_shadows(), blend, {}, QString());
    ASSERT_FALSE(twin.isEmpty());
    const QString first = entry_id_of_builtin(library, 0);
    const QString second = entry_id_of_builtin(library, 1);
    const QString third = entry_id_of_builtin(library, 2);
    ASSERT_FALSE(first.isEmpty());
    const QString first_name = library.find_entry(first)->name;
    DialogAnswerer answers;
    std::size_t entries_at_close = 0;
    // The lambda runs while the trigger call below is blocked in the modal dialog. It queues
    // further answers on the same answerer for the message boxes that the dialog opens on top of
    // itself. Its steps build on one another, so their order matters.
    answers.expect("styleManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "styleManagerTree");
        auto& name = dialog_child<QLineEdit>(dialog, "styleManagerNameEdit");
        auto& folder = dialog_child<QLineEdit>(dialog, "styleManagerFolderEdit");
        auto& effects = dialog_child<QLabel>(dialog, "styleManagerEffectsLabel");
        auto& duplicate = dialog_child<QPushButton>(dialog, "styleManagerDuplicateButton");
        auto& restore = dialog_child<QPushButton>(dialog, "styleManagerRestoreButton");
        EXPECT_EQ(dialog.windowTitle(), "Styles");
        EXPECT_EQ(tree.iconSize(), QSize(40, 40));
        // Opened to manage only: no use button.
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "styleManagerUseButton").isVisible());
        EXPECT_FALSE(name.isEnabled());

        QString message;
        // This has to come before any edit: only an untouched set of built-in styles gives the
        // "already present" message.
        answer_message(answers, QMessageBox::Ok, &message);
        QTest::mouseClick(&restore, Qt::LeftButton);
        EXPECT_EQ(message, "All default styles are already present with factory settings.");

        // Delete asks first; Restore brings the built-in style back.
        click_row(tree, row_of(tree, first));
        EXPECT_EQ(name.text(), first_name);
        QString question;
        answer_message(answers, QMessageBox::Yes, &question);
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "styleManagerDeleteButton"), Qt::LeftButton);
        EXPECT_EQ(question, "Delete style \"" + first_name + "\"?");
        EXPECT_EQ(library.find_entry(first), nullptr);
        answer_message(answers, QMessageBox::Ok, &message);
        // Only the deleted style is missing at this point, hence the count of 1. A missing style
        // is reported as "Restored", an altered one as "Reset".
        QTest::mouseClick(&restore, Qt::LeftButton);
        EXPECT_EQ(message, "Restored 1 default style(s).");

        // A renamed built-in is reset; a blank name changes nothing.
        click_row(tree, row_of(tree, second));
        const QString second_name = name.text();
        type_into(name, "   ");
        EXPECT_EQ(library.find_entry(second)->name, second_name);
        // The rename reaches the library as soon as Return is pressed, with no need to close the
        // dialog. The storage id stays the same, so the reset can be checked through the same id.
        type_into(name, "Mine now");
        EXPECT_EQ(library.find_entry(second)->name, "Mine now");
        answer_message(answers, QMessageBox::Ok, &message);
        QTest::mouseClick(&restore, Qt::LeftButton);
        EXPECT_EQ(message, "Reset 1 default style(s) to factory settings.");
        EXPECT_EQ(library.find_entry(second)->name, second_name);

        // The effects in their fixed order, counts for repeated kinds.
        click_row(tree, row_of(tree, twin));
        EXPECT_EQ(effects.text(), QString::fromUtf8("Stroke, Drop Shadow ×2, Blending Options"));
        EXPECT_TRUE(duplicate.isEnabled());
        const std::size_t before = library.entries().size();
        QTest::mouseClick(&duplicate, Qt::LeftButton);
        EXPECT_EQ(library.entries().size(), before + 1);
        // The copy must be the sole selected style and have an id of its own, so that further
        // edits go to the copy and not to the source. The cast to a reference throws if the tree
        // is not a StyleBrowserWidget.
        const QStringList copy = dynamic_cast<StyleBrowserWidget&>(tree).selected_storage_ids();
        ASSERT_EQ(copy.size(), 1);
        EXPECT_NE(copy.front(), twin);

        // Several selected: no name, the first one's folder, and a typed folder moves them all.
        click_row(tree, row_of(tree, twin));
        // "Twin" is clicked first and is loose, which is why the folder field is empty for the
        // pair.
        click_row(tree, row_of(tree, third), Qt::ControlModifier);
        EXPECT_FALSE(name.isEnabled());
        EXPECT_TRUE(name.text().isEmpty());
        EXPECT_FALSE(duplicate.isEnabled());
        EXPECT_EQ(folder.text(), "");
        EXPECT_EQ(effects.text(), "2 style(s) selected");
        type_into(folder, "Picked");
        EXPECT_EQ(library.find_entry(twin)->folder, "Picked");
        EXPECT_EQ(library.find_entry(third)->folder, "Picked");
        // A folder row holding one style counts as that style.
        click_row(tree, row_of(tree, third));
        // An empty folder name moves the third preset out again. That leaves "Twin" alone in
        // "Picked", the one-style folder that the next click needs.
        type_into(folder, QString());
        click_row(tree, folder_row(tree, "Picked"));
        EXPECT_TRUE(name.isEnabled());
        EXPECT_EQ(name.text(), "Twin");
        // Taken just before Escape, so the comparison after the dialog has closed would show any
        // change that Escape rolled back.
        entries_at_close = library.entries().size();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // Returns only once the dialog has closed, so the checks below run after the whole lambda.
    harness.trigger("edit.presets_styles");
    EXPECT_TRUE(answers.all_answered());
    // Closing kept every change.
    EXPECT_EQ(library.entries().size(), entries_at_close);
    EXPECT_EQ(library.find_entry(twin)->folder, "Picked");
    EXPECT_TRUE(library.find_entry(third)->folder != "Picked");
}

TEST(StyleManager, OpensFromThePreferencesPresetsButton) {
    WindowHarness harness;
    DialogAnswerer answers;
    bool shown = false;
    answers.expect("velmorPreferencesDialog", [&](QWidget& dialog) {
        // The manager opens on top of the preferences and gets an answerer of its own. It has to
        // be armed before the button is clicked, because click() does not return until the manager
        // is closed.
        DialogAnswerer manager;
        manager.expect("styleManagerDialog", [&](QWidget& shown_manager) {
            shown = true;
            EXPECT_EQ(dialog_child<QTreeWidget>(shown_manager, "styleManagerTree").topLevelItemCount() > 0, true);
            QTest::keyClick(&shown_manager, Qt::Key_Escape);
        });
        dialog_child<QPushButton>(dialog, "preferencesPresetsStylesButton").click();
        EXPECT_TRUE(manager.all_answered());
        // The preferences dialog is still open after the manager has gone and must be closed here,
        // or the trigger call would not return.
        dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(QDialogButtonBox::Cancel)->click();
    });
    harness.trigger("file.preferences");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(shown);
}

TEST(StyleManager, UseStyleAnswersTheChosenStorageId) {
    test::ScratchFolder scratch;
    WindowHarness harness;
    StyleLibrary library(QString::fromStdString((scratch / "styles").string()));
    // Both styles get explicit style ids. The request names the current style by such an id,
    // "style-b", while its answer is a storage id, here the value kept in a.
    const QString a = library.add_style("A", LayerStyle{}, std::nullopt, {}, QString(), "style-a");
    const QString b = library.add_style("B", twin_shadows(), std::nullopt, {}, QString(), "style-b");
    ASSERT_FALSE(b.isEmpty());
    DialogAnswerer answers;
    answers.expect("styleManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "styleManagerTree");
        auto& use = dialog_child<QPushButton>(dialog, "styleManagerUseButton");
        EXPECT_TRUE(use.isVisible());
        // The current style id chose the first row.
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "styleManagerNameEdit").text(), "B");
        EXPECT_TRUE(use.isEnabled());
        // "B" is preselected, so choosing "A" shows that the answer follows the double-click and
        // not the style passed in.
        click_row(tree, row_of(tree, a));
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, centre_of(tree, row_of(tree, a)));
        // A dialog that stayed open would block the request for good. Escape turns that hang into
        // an ordinary test failure.
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the double-click chose nothing";
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    });
    EXPECT_EQ(request_style_manager(&harness.window(), library, "style-b", true), a);
    EXPECT_TRUE(answers.all_answered());

    // Without allow use a double-click chooses nothing.
    answers.expect("styleManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "styleManagerTree");
        click_row(tree, row_of(tree, a));
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, centre_of(tree, row_of(tree, a)));
        // Pending events are handled first, so a close that was merely queued would also be caught
        // by the visibility check.
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(request_style_manager(&harness.window(), library, QString(), false).isEmpty());
    EXPECT_TRUE(answers.all_answered());
}

}  // namespace
}  // namespace velmor::ui

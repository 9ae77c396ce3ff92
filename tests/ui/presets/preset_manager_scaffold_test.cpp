// The preset manager frame on a dialog of the real window, and the import
// progress window that shows only for long imports or large files.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/window_harness.h"
#include "ui/presets/preset_browser_view.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/presets/preset_tree_widget.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The same dialog is first checked for its layout and then used, so the buttons and callbacks are
// wired before it is shown.
TEST(PresetManagerScaffold, LaysOutTheListColumnAndTheSideColumn) {
    WindowHarness harness;
    QDialog dialog(&harness.window());
    PresetManagerScaffold scaffold(dialog, "testPresetManager", "Test Presets");
    EXPECT_EQ(dialog.objectName(), "testPresetManager");
    EXPECT_EQ(dialog.windowTitle(), "Test Presets");
    EXPECT_TRUE(dialog.isModal());
    // Widgets made with new have the dialog as parent, which deletes them when it leaves the
    // stack.
    auto* tree = new PresetTreeWidget(&dialog);
    auto* header = new QLabel("Header", &dialog);
    // The header is optional; the browser test below adds its list without one.
    scaffold.add_tree(tree, 220, header);
    EXPECT_EQ(tree->minimumWidth(), 220);
    QHBoxLayout* root = scaffold.root_layout();
    ASSERT_EQ(root->count(), 2);
    auto* column = qobject_cast<QVBoxLayout*>(root->itemAt(0)->layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->itemAt(0)->widget(), header);
    EXPECT_EQ(column->itemAt(1)->widget(), tree);
    // With stretch 0 the header keeps its own height, and the tree takes what is left.
    EXPECT_EQ(column->stretch(0), 0);
    EXPECT_EQ(column->stretch(1), 1);
    EXPECT_EQ(column->spacing(), 4);
    // Spare width is shared 1 to 2 between the list column and the side column.
    EXPECT_EQ(root->stretch(0), 1);
    EXPECT_EQ(root->stretch(1), 2);
    EXPECT_EQ(root->itemAt(1)->layout(), scaffold.side_layout());

    auto* rename = new QPushButton("Rename", &dialog);
    auto* remove = new QPushButton("Delete", &dialog);
    auto* restore = new QPushButton("Restore", &dialog);
    scaffold.add_action_row({rename}, {remove});
    scaffold.add_restore_button_left(restore);
    int deletes = 0;
    // One handler serves both the button and the Delete key in the tree, which is why two deletes
    // are counted below.
    scaffold.add_delete_plumbing(remove, [&] { ++deletes; });
    int selections = 0;
    scaffold.connect_selection_changed([&] { ++selections; });
    QStringList selected{"a", "b"};
    QString result = "unchanged";
    // The accept handler asks for the selection again at each click, so the test can change the
    // list afterwards without wiring anything anew.
    QPushButton* use = scaffold.add_dialog_buttons(
        "Use", "testUseButton",
        scaffold.single_selection_accept([&] { return selected; }, [](const QString& id) { return id != "bad"; },
                                         result));
    EXPECT_EQ(use->objectName(), "testUseButton");
    // Set before the reload, which asks this callback for its rows.
    tree->set_entries_callback([] { return std::vector<PresetTreeEntry>{{"a", "A", {}, "", ""}}; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    tree->reload({});

    QTest::mouseClick(remove, Qt::LeftButton);
    // The shortcut needs the focus in the tree; the click before it went to the button.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(deletes, 2);
    tree->setCurrentItem(tree->topLevelItem(0));
    // At least one, since the number of signals for a single change is not fixed here.
    EXPECT_GE(selections, 1);

    QTest::mouseClick(use, Qt::LeftButton);  // two ids: stays open
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(result, "unchanged");
    // One id, but the check refuses it, so the dialog stays open and the result is untouched.
    selected = {"bad"};
    QTest::mouseClick(use, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    selected = {"a"};
    QTest::mouseClick(use, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // The id is stored when the dialog is accepted, which is also what closes it.
    EXPECT_EQ(result, "a");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A browser list reports its selection through a callback of its own, so the scaffold's handler
// stays silent even when the current row changes.
TEST(PresetManagerScaffold, APresetBrowserListConnectsNoSelectionAction) {
    WindowHarness harness;
    QDialog dialog(&harness.window());
    PresetManagerScaffold scaffold(dialog, "testPresetManager", "Test");
    auto* browser = new PresetBrowserView(&dialog);
    scaffold.add_tree(browser, 200);
    int selections = 0;
    scaffold.connect_selection_changed([&] { ++selections; });
    browser->set_entries_callback([] { return std::vector<PresetTreeEntry>{{"a", "A", {}, "", ""}}; });
    browser->reload("a");
    browser->tree().setCurrentItem(browser->tree().topLevelItem(0));
    EXPECT_EQ(selections, 0);
}

// Three separate runs: a large import that is cancelled, a small quick one, and one whose total is
// unknown.
TEST(PresetImportProgress, ShowsAtOnceForLargeFilesAndNeverForQuickSmallOnes) {
    WindowHarness harness;
    {
        PresetImportProgressDialog progress(&harness.window(), "testImportProgress", "Import", "Importing", "Cancel",
                                            [](int item, int total) { return QString("%1 of %2").arg(item).arg(total); },
                                            9 * 1024 * 1024);
        // The size of 9 × 1024 × 1024 = 9437184 bytes counts as large, yet building the object
        // shows nothing; the first step does.
        EXPECT_FALSE(progress.progress_dialog().isVisible());
        const auto step = progress.step();
        EXPECT_TRUE(step(0, 5));
        EXPECT_TRUE(progress.progress_dialog().isVisible());
        // The label counts from one: 0 done gives "1 of 5". At 5 done it stays at "5 of 5" and
        // does not go on to 6.
        EXPECT_EQ(progress.progress_dialog().labelText(), "1 of 5");
        EXPECT_TRUE(step(5, 5));
        EXPECT_EQ(progress.progress_dialog().labelText(), "5 of 5");
        EXPECT_EQ(progress.progress_dialog().value(), 5);
        EXPECT_TRUE(progress.progress_dialog().isVisible());  // no automatic close at the end
        progress.progress_dialog().cancel();
        EXPECT_TRUE(progress.cancelled());
        // Cancelling lasts: each later step returns false, which tells the importer to stop.
        EXPECT_FALSE(step(1, 5));
        EXPECT_FALSE(step(2, 5));
    }
    {
        PresetImportProgressDialog progress(&harness.window(), "testImportProgress", "Import", "Importing", "Cancel",
                                            {}, 1024);
        const auto step = progress.step();
        // 1024 bytes count as small and the steps take almost no time, so neither reason to show
        // the window applies.
        for (int done = 0; done < 3; ++done) {
            EXPECT_TRUE(step(done, 3));
        }
        EXPECT_FALSE(progress.progress_dialog().isVisible());
        // A total of 0 keeps the busy indicator.
        EXPECT_TRUE(step(0, 0));
        // A step without a total leaves the earlier maximum of 3 in place.
        EXPECT_EQ(progress.progress_dialog().maximum(), 3);
    }
    {
        PresetImportProgressDialog progress(&harness.window(), "testImportProgress", "Import", "Importing", "Cancel",
                                            {}, 1024);
        const auto step = progress.step();
        EXPECT_TRUE(step(0, 0));
        // No total has been given yet. For QProgressDialog a maximum of 0, with a minimum of 0,
        // means a busy indicator.
        EXPECT_EQ(progress.progress_dialog().maximum(), 0);
        // Shows the window at once, whatever the file size or the time passed.
        progress.show_now();
        EXPECT_TRUE(progress.progress_dialog().isVisible());
    }
}

}  // namespace
}  // namespace velmor::ui

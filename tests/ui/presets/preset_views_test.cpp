// The preset tree, grid and browser hosted in a dialog of the real window,
// driven by clicks, double clicks, keys, drags onto folders and typing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMimeData>
#include <QTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/window_harness.h"
#include "ui/presets/preset_browser_view.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/presets/preset_tree_widget.h"

namespace velmor::ui {

// Drops as a drag that started in the view would end: the offscreen
// platform runs no drag loop.
struct PresetViewsTestAccess {
    // The struct stands outside the unnamed namespace so that a friend declaration in the views
    // can name it.
    static void drop_on(PresetTreeWidget& tree, QTreeWidgetItem* item) { tree.drop_selected_on(item); }
    static void drop_on(PresetGridWidget& grid, QListWidgetItem* item) { grid.drop_selected_on(item); }
};

namespace {

using test::WindowHarness;

// The last field is the folder. Alpha and Gamma share X although Beta stands between them, so the
// tests can see how a view gathers a folder's entries.
std::vector<PresetTreeEntry> sample_entries() {
    return {{"a", "Alpha", {}, "", "X"}, {"b", "Beta", {}, "", ""}, {"g", "Gamma", {}, "", "X"},
            {"d", "Delta", {}, "", "Y"}};
}

QStringList top_level_texts(const QTreeWidget& tree) {
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        texts << tree.topLevelItem(i)->text(0);
    }
    return texts;
}

// Folder rows are put in brackets to tell them from cells. A cell's name is read from the match
// text role, not from its displayed text.
QStringList grid_items(const PresetGridWidget& grid) {
    QStringList texts;
    for (int i = 0; i < grid.count(); ++i) {
        const QListWidgetItem* item = grid.item(i);
        texts << (PresetGridWidget::is_folder_item(item) ? "[" + item->text() + "]"
                                                         : item->data(PresetGridWidget::kMatchTextRole).toString());
    }
    return texts;
}

// The list from grid_items has one text per row, hidden rows included, so the row number is also
// the index into it.
QStringList visible_grid_items(const PresetGridWidget& grid) {
    QStringList texts;
    for (int i = 0; i < grid.count(); ++i) {
        if (!grid.isRowHidden(i)) {
            texts << grid_items(grid)[i];
        }
    }
    return texts;
}

// A dialog of the window holding one view, shown at a known size.
template <typename View>
struct Host {
    // The default size leaves room for the sample rows. The dialog must be on screen before a test
    // clicks, as item rectangles need a finished layout.
    explicit Host(MainWindow& window, QSize size = {320, 400}) : dialog(&window) {
        dialog.setObjectName("presetViewsTestDialog");
        auto* layout = new QVBoxLayout(&dialog);
        // Without margins the view fills the dialog, and the grid test relies on this to get an
        // exact viewport width.
        layout->setContentsMargins(0, 0, 0, 0);
        // The dialog is the parent and deletes the view with itself, so the pointer is good for as
        // long as the host.
        view = new View(&dialog);
        layout->addWidget(view);
        dialog.resize(size);
        dialog.show();
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QDialog dialog;
    View* view = nullptr;
};

// Follows one remembered collapse, folder Y, through a filter without matches and back, then
// checks a filter that matches one entry.
TEST(PresetTree, FoldersStandWhereTheirFirstEntryStandsAndFilteringRestoresCollapse) {
    WindowHarness harness;
    Host<PresetTreeWidget> host(harness.window());
    PresetTreeWidget& tree = *host.view;
    std::vector<PresetTreeEntry> entries = sample_entries();
    entries[3].folder = "Y";
    tree.set_entries_callback([&] { return entries; });
    tree.reload({});
    // Alpha puts X first, Beta stands alone, Gamma joins the existing X, and Delta opens Y.
    EXPECT_EQ(top_level_texts(tree), (QStringList{"X", "Beta", "Y"}));
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2);
    EXPECT_TRUE(tree.topLevelItem(0)->font(0).bold());

    tree.topLevelItem(2)->setExpanded(false);  // Y collapsed by the person
    tree.set_filter_text("zzz");
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        EXPECT_TRUE(tree.topLevelItem(i)->isHidden()) << i;
    }
    // A filter opens every folder so that matches inside can be seen, even Y, which was collapsed
    // before.
    EXPECT_TRUE(tree.topLevelItem(2)->isExpanded());
    tree.topLevelItem(0)->setExpanded(false);  // collapsed while filtering: not remembered
    // Blanks count as no filter, so the tree goes back to the collapse state from before
    // filtering.
    tree.set_filter_text("  ");
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree.topLevelItem(2)->isExpanded());
    // Y alone: the collapse of X during filtering was never recorded.
    EXPECT_EQ(tree.collapsed_folders(), QStringList{"Y"});
    EXPECT_FALSE(tree.topLevelItem(1)->isHidden());

    tree.set_filter_text("gam");
    // The folder row stays because its child Gamma matches; the match ignores case.
    EXPECT_FALSE(tree.topLevelItem(0)->isHidden());
    EXPECT_TRUE(tree.topLevelItem(0)->child(0)->isHidden());
    EXPECT_FALSE(tree.topLevelItem(0)->child(1)->isHidden());
    EXPECT_TRUE(tree.topLevelItem(1)->isHidden());
    EXPECT_TRUE(tree.topLevelItem(2)->isHidden());
    // Neither the folder row nor the hidden Alpha counts, so the first visible entry is Gamma.
    EXPECT_EQ(tree.first_visible_entry_id(), "g");
}

// A fallback decides the current row when a reload is given no id. The modes are tried on the same
// tree, with X remembered as collapsed throughout.
TEST(PresetTree, ReloadFallbacksAndSelectedIds) {
    WindowHarness harness;
    Host<PresetTreeWidget> host(harness.window());
    PresetTreeWidget& tree = *host.view;
    tree.set_entries_callback([] { return sample_entries(); });
    using F = PresetTreeWidget::ReloadFallback;
    tree.set_collapsed_folders({"X"});
    tree.set_reload_fallback(F::FirstEntry);
    tree.reload({});
    EXPECT_EQ(tree.current_id(), "a");
    // To make Alpha current, this fallback opens the collapsed folder around it.
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    tree.set_reload_fallback(F::FirstEntryIfExpanded);
    tree.reload({});
    // The forced opening did not change the remembered state, so the reload builds X collapsed
    // again. The first entry is then out of sight, and the folder row becomes current instead.
    EXPECT_EQ(tree.current_folder(), "X");
    tree.set_reload_fallback(F::None);
    tree.reload({});
    EXPECT_EQ(tree.currentItem(), nullptr);
    // An id that exists comes before the fallback, which is None at this point.
    tree.reload("d");
    EXPECT_EQ(tree.current_id(), "d");

    // The folder row and one of its entries: each id once.
    tree.clearSelection();
    tree.topLevelItem(0)->setSelected(true);
    tree.topLevelItem(0)->child(1)->setSelected(true);
    // The folder row stands for its entries Alpha and Gamma. Gamma is also selected itself, yet
    // its id appears once.
    EXPECT_EQ(tree.selected_ids(), (QStringList{"a", "g"}));

    // A negative height sets no size hint, which leaves the row height to the view.
    tree.set_entry_row_height(-1);
    tree.reload({});
    EXPECT_FALSE(tree.topLevelItem(1)->data(0, Qt::SizeHintRole).isValid());
}

// Clicks go through real mouse events. Drops call the tree's own handler, which works on the
// current selection.
TEST(PresetTree, ClicksReportEntriesAndDropsOntoFoldersReportTheFolder) {
    WindowHarness harness;
    Host<PresetTreeWidget> host(harness.window());
    PresetTreeWidget& tree = *host.view;
    tree.set_entries_callback([] { return sample_entries(); });
    tree.set_entry_row_height(24);
    QStringList clicked;
    QStringList double_clicked;
    std::vector<std::pair<QStringList, QString>> drops;
    tree.set_entry_clicked_callback([&](const QString& id) { clicked << id; });
    tree.set_entry_double_clicked_callback([&](const QString& id) { double_clicked << id; });
    tree.set_drop_callback([&](const QStringList& ids, const QString& folder) { drops.emplace_back(ids, folder); });
    tree.reload({});
    // Kept for the whole test, which works because nothing reloads the tree after this.
    QTreeWidgetItem* beta = tree.topLevelItem(1);
    const QPoint beta_point = tree.visualItemRect(beta).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, beta_point);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, beta_point);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(0)).center());
    // A double click brings presses of its own, so only the first reported click is compared.
    // value(0) gives an empty string instead of failing on an empty list.
    EXPECT_EQ(clicked.value(0), "b");
    EXPECT_EQ(double_clicked, QStringList{"b"});
    // The last click hit the folder row, which is no entry and is not reported.
    EXPECT_FALSE(clicked.contains("X"));

    // Beta dropped onto Delta (inside Y), onto a top-level entry, onto the row of X.
    tree.clearSelection();
    beta->setSelected(true);
    // A drop on an entry counts as a drop into that entry's folder, here Y.
    PresetViewsTestAccess::drop_on(tree, tree.topLevelItem(2)->child(0));
    // Beta has no folder, so this drop, like the one on no item, reports the top level as an empty
    // folder name.
    PresetViewsTestAccess::drop_on(tree, beta);
    PresetViewsTestAccess::drop_on(tree, tree.topLevelItem(0));
    PresetViewsTestAccess::drop_on(tree, nullptr);
    EXPECT_TRUE(drops.empty());  // posted to the next turn
    // Runs the four posted reports. Posting them lets the drop finish before a callback may
    // rebuild the tree.
    QCoreApplication::processEvents();
    ASSERT_EQ(drops.size(), 4U);
    EXPECT_EQ(drops[0], (std::pair<QStringList, QString>{{"b"}, "Y"}));
    EXPECT_EQ(drops[1].second, "");
    EXPECT_EQ(drops[2].second, "X");
    EXPECT_EQ(drops[3].second, "");
    tree.clearSelection();
    // With nothing selected there is nothing to move, so no report is posted and the count stays
    // at four.
    PresetViewsTestAccess::drop_on(tree, tree.topLevelItem(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(drops.size(), 4U);
}

TEST(PresetGrid, CellsAndFolderRowsWithCollapseFilterAndWidths) {
    WindowHarness harness;
    Host<PresetGridWidget> host(harness.window());
    PresetGridWidget& grid = *host.view;
    grid.set_entries_callback([] {
        std::vector<PresetTreeEntry> entries{{"a", "Alpha", {}, "", "X"}, {"b", "Beta", {}, "", ""},
                                             {"g", "Gamma", {}, "", "Y"}, {"d", "Delta", {}, "", "X"}};
        return entries;
    });
    grid.reload({});
    // Unlike the tree, the grid puts entries without a folder first. The folders follow in order
    // of first appearance, each with its entries gathered below: Delta joins Alpha under X.
    EXPECT_EQ(grid_items(grid), (QStringList{"Beta", "[X]", "Alpha", "Delta", "[Y]", "Gamma"}));
    // Cell sizes below 8 are raised to 8, zero and negative ones included.
    for (const int extent : {0, -5, 7}) {
        grid.set_cell_extent(extent);
        EXPECT_EQ(grid.cell_extent(), 8);
    }
    grid.set_cell_extent(48);

    grid.set_filter_text("gamma");
    // The row of Y stays as the heading of its match, while X goes together with its entries.
    EXPECT_EQ(visible_grid_items(grid), (QStringList{"[Y]", "Gamma"}));
    grid.set_filter_text("");
    EXPECT_EQ(visible_grid_items(grid), grid_items(grid));

    // Collapsing X while Alpha is selected and current.
    QListWidgetItem* alpha = grid.entry_item("a");
    grid.setCurrentItem(alpha);
    grid.set_folder_expanded(grid.folder_item("X"), false);
    // Hidden cells must not stay selected, so the collapse drops Alpha's selection. The current
    // position moves to the folder row, but that row is not selected by it.
    EXPECT_FALSE(alpha->isSelected());
    EXPECT_EQ(grid.currentItem(), grid.folder_item("X"));
    EXPECT_FALSE(grid.folder_item("X")->isSelected());
    grid.folder_item("X")->setSelected(true);
    // Selecting the folder row stands for its entries, even while they are hidden.
    EXPECT_EQ(grid.selected_ids(), (QStringList{"a", "d"}));
    grid.clearSelection();

    // 300 px viewport, hidden as-needed scroll bar.
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The frame takes its width on both sides, so adding it twice leaves a viewport of exactly 300
    // pixels.
    host.dialog.resize(300 + grid.frameWidth() * 2, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.viewport()->width(), 300);
    // A visible scroll bar would already narrow the viewport, and the sum below would not hold.
    ASSERT_FALSE(grid.verticalScrollBar()->isVisibleTo(&grid));
    grid.update_header_widths();
    const int extent = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    // The scroll bar's width is taken off even while the bar is hidden, so the row still fits when
    // it appears. With a 15-pixel bar this is 300 - 1 - 4 - 15 = 280.
    EXPECT_EQ(grid.folder_item("Y")->sizeHint().width(), 300 - 1 - 4 - extent);
    // The bar's width depends on the style, so the fixed number is checked just for a style that
    // uses 15.
    if (extent == 15) {
        EXPECT_EQ(grid.folder_item("Y")->sizeHint().width(), 280);
    }
    EXPECT_GE(grid.folder_item("Y")->sizeHint().height(), 24);
}

// One folder row is driven by the mouse and then by keys; each step starts from the expanded state
// that the step before left.
TEST(PresetGrid, PressesNearTheArrowToggleAndFartherInSelect) {
    WindowHarness harness;
    Host<PresetGridWidget> host(harness.window());
    PresetGridWidget& grid = *host.view;
    int toggles = 0;
    grid.set_folder_toggled_callback([&] { ++toggles; });
    grid.set_entries_callback([] { return sample_entries(); });
    grid.reload({});
    // Lets the grid lay out its rows before their rectangles are read.
    QCoreApplication::processEvents();
    QListWidgetItem* x = grid.folder_item("X");
    const QRect row = grid.visualItemRect(x);
    // Ten pixels in lies on the arrow: the folder toggles and the selection stays as it was.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
    EXPECT_FALSE(PresetGridWidget::is_folder_expanded(x));
    EXPECT_FALSE(x->isSelected());
    EXPECT_EQ(toggles, 1);
    // Thirty pixels in lies past the arrow: the row is selected and the folder keeps its state.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 30, row.center().y()));
    EXPECT_TRUE(x->isSelected());
    EXPECT_FALSE(PresetGridWidget::is_folder_expanded(x));
    // Past the arrow a double click toggles, which opens the folder again.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 30, row.center().y()));
    EXPECT_TRUE(PresetGridWidget::is_folder_expanded(x));
    // Keys on the current folder row.
    grid.setFocus();
    // Keys act on the current row of the focused grid. Left closes, Right opens, and Return
    // switches to the other state.
    grid.setCurrentItem(x);
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_FALSE(PresetGridWidget::is_folder_expanded(x));
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_TRUE(PresetGridWidget::is_folder_expanded(x));
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_FALSE(PresetGridWidget::is_folder_expanded(x));

    using F = PresetGridWidget::ReloadFallback;
    // With both entries in X, the first entry lies inside a collapsed folder. In the sample list
    // Beta comes first in the grid and would hide the case.
    grid.set_entries_callback([] {
        return std::vector<PresetTreeEntry>{{"a", "Alpha", {}, "", "X"}, {"g", "Gamma", {}, "", "X"}};
    });
    grid.set_collapsed_folders({"X"});
    grid.set_reload_fallback(F::FirstEntry);
    grid.reload({});
    EXPECT_EQ(grid.current_id(), "a");
    EXPECT_TRUE(PresetGridWidget::is_folder_expanded(grid.folder_item("X")));
    grid.set_reload_fallback(F::FirstEntryIfExpanded);
    grid.reload({});
    // The remembered collapse still holds, so the reload closes X again and stops at its row.
    EXPECT_EQ(grid.current_folder(), "X");
}

TEST(PresetGrid, DroppingCellsOntoAFolderReportsIt) {
    WindowHarness harness;
    Host<PresetGridWidget> host(harness.window());
    PresetGridWidget& grid = *host.view;
    std::vector<std::pair<QStringList, QString>> drops;
    grid.set_entries_callback([] { return sample_entries(); });
    grid.set_drop_callback([&](const QStringList& ids, const QString& folder) { drops.emplace_back(ids, folder); });
    grid.reload({});
    // Dragging is tied to the drop callback: setting one turns it on, and clearing it at the end
    // of the test turns it off.
    EXPECT_TRUE(grid.dragEnabled());
    EXPECT_EQ(grid.dragDropMode(), QAbstractItemView::InternalMove);
    grid.entry_item("b")->setSelected(true);
    // A cell stands for its folder, so dropping on Delta and dropping on the row of Y report the
    // same target. No item means the top level.
    PresetViewsTestAccess::drop_on(grid, grid.entry_item("d"));
    PresetViewsTestAccess::drop_on(grid, grid.folder_item("Y"));
    PresetViewsTestAccess::drop_on(grid, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(drops.size(), 3U);
    EXPECT_EQ(drops[0], (std::pair<QStringList, QString>{{"b"}, "Y"}));
    EXPECT_EQ(drops[1].second, "Y");
    EXPECT_EQ(drops[2].second, "");
    // Maps a drop target to the folder row to be highlighted. Beta has no folder and therefore no
    // such row.
    EXPECT_EQ(grid.drop_folder_row(grid.entry_item("d")), grid.folder_item("Y"));
    EXPECT_EQ(grid.drop_folder_row(grid.entry_item("b")), nullptr);
    grid.set_drop_highlight(grid.row(grid.folder_item("Y")));
    EXPECT_EQ(grid.drop_highlight_row(), grid.row(grid.folder_item("Y")));
    grid.set_drop_callback({});
    EXPECT_EQ(grid.dragDropMode(), QAbstractItemView::NoDragDrop);
}

// Moves one state from tree to grid and back. The browser has to hand over the current row, the
// collapsed folders and the filter, since each view keeps its own.
TEST(PresetBrowser, SwitchingViewsCarriesTheEntryFolderCollapseAndFilter) {
    WindowHarness harness;
    Host<PresetBrowserView> host(harness.window());
    PresetBrowserView& browser = *host.view;
    int selection_calls = 0;
    browser.set_entries_callback([] { return sample_entries(); });
    browser.set_selection_changed_callback([&] { ++selection_calls; });
    browser.reload("d");
    EXPECT_FALSE(browser.grid_view());
    ASSERT_EQ(browser.current_id(), "d");
    // Delta is in Y, so collapsing X does not touch the current entry.
    browser.tree().topLevelItem(0)->setExpanded(false);  // X collapsed

    auto* tree_button = new QToolButton(&host.dialog);
    auto* grid_button = new QToolButton(&host.dialog);
    std::vector<bool> stored;
    browser.connect_view_buttons(tree_button, grid_button, [&](bool grid) { stored.push_back(grid); });
    EXPECT_TRUE(tree_button->isChecked());
    // The reload has already reported a selection, so counting starts again just before the
    // switch.
    selection_calls = 0;
    QTest::mouseClick(grid_button, Qt::LeftButton);
    EXPECT_TRUE(browser.grid_view());
    EXPECT_EQ(stored, std::vector<bool>{true});
    // Rebuilding the grid causes several changes inside it, but a switch is reported once.
    EXPECT_EQ(selection_calls, 1);
    EXPECT_EQ(browser.current_id(), "d");
    EXPECT_FALSE(PresetGridWidget::is_folder_expanded(browser.grid().folder_item("X")));
    QTest::mouseClick(grid_button, Qt::LeftButton);  // already active
    // A click on the active view's button neither switches nor stores the choice again.
    EXPECT_EQ(stored.size(), 1U);

    // A folder row current, and a filter: both carried back.
    browser.grid().setCurrentItem(browser.grid().folder_item("X"));
    browser.set_filter_text(" alp ");
    // Moving the current row and filtering may report as well, so the switch is measured as a
    // difference.
    const int before_switch = selection_calls;
    QTest::mouseClick(tree_button, Qt::LeftButton);
    EXPECT_EQ(selection_calls, before_switch + 1);
    EXPECT_FALSE(browser.grid_view());
    EXPECT_EQ(browser.current_folder(), "X");
    // The blanks around the text are dropped before the views get it.
    EXPECT_EQ(browser.tree().filter_text(), "alp");
    EXPECT_FALSE(browser.tree().topLevelItem(0)->isHidden());
    EXPECT_TRUE(browser.tree().topLevelItem(1)->isHidden());
    browser.set_filter_text("");
    // The collapse made in the first view has survived two switches and a filter that opened the
    // folder for a time.
    EXPECT_FALSE(browser.tree().topLevelItem(0)->isExpanded());

    // Typing into the grid's filter hides the current cell: the first visible one answers.
    browser.set_grid_view(true);
    browser.reload("b");
    browser.set_filter_text("del");
    // "del" hides Beta, which is current, so the answer falls to the first cell still visible,
    // Delta.
    EXPECT_EQ(browser.current_or_first_visible_entry_id(), "d");

    // An empty folder-toggled callback leaves the earlier one in place.
    int toggled = 0;
    browser.set_folder_toggled_callback([&] { ++toggled; });
    browser.set_folder_toggled_callback({});
    browser.set_filter_text("");
    // The earlier callback counts this toggle once, although an empty one was set after it.
    browser.grid().set_folder_expanded(browser.grid().folder_item("Y"), false);
    EXPECT_EQ(toggled, 1);
}

// Neither view has been loaded before the switch, so the collapse has to come from the remembered
// list and not from the tree's rows.
TEST(PresetBrowser, SwitchingAnEmptyViewCarriesItsRememberedCollapse) {
    WindowHarness harness;
    Host<PresetBrowserView> host(harness.window());
    PresetBrowserView& browser = *host.view;
    browser.set_entries_callback([] { return sample_entries(); });
    browser.set_collapsed_folders({"Y"});
    // Switching also fills the grid from the entries callback, so no reload is needed before its
    // folder rows are read.
    browser.set_grid_view(true);
    EXPECT_FALSE(PresetGridWidget::is_folder_expanded(browser.grid().folder_item("Y")));
    EXPECT_TRUE(PresetGridWidget::is_folder_expanded(browser.grid().folder_item("X")));
    browser.focus_first_visible();
    // Row 0 is Beta: the grid shows entries without a folder ahead of the folder rows.
    EXPECT_EQ(browser.grid().currentRow(), 0);
}

}  // namespace
}  // namespace velmor::ui

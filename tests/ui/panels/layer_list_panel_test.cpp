// The Layers panel on the real main window: rows from the document's tree,
// tooltips and heights, clicks and modifier clicks, double-click rename with
// its undo step, Escape, the selection commands and their status texts, the
// batches of refreshes, the rows a refresh keeps, the rows of a long list
// built as they come near the view, and the wheel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_selection.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// A 4 x 4 layer whose bounds match its buffer. Tests that pass no opacity get an opaque layer,
// which the tooltips show as 100%.
Layer pixel(std::uint64_t id, const std::string& name, float opacity = 1.0f) {
    Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 4, 4});
    layer.set_opacity(opacity);
    return layer;
}

// The children are taken by value and moved in, in the document's order of bottom first. The panel
// lists them the other way round.
Layer folder(std::uint64_t id, const std::string& name, std::vector<Layer> children_bottom_first) {
    Layer layer(id, name, LayerKind::group);
    for (Layer& child : children_bottom_first) {
        layer.children().push_back(std::move(child));
    }
    return layer;
}

// Bottom first: Background (1), Outer (10) = {Inner (11) = {a 12, b 13, c 14}, d 15}, Half (2) at 50 %.
Document nested_document() {
    Document document(16, 16, PixelFormat::rgba8());
    Layer background(1, "Background", PixelBuffer(16, 16, PixelFormat::rgb8()));
    background.set_bounds({0, 0, 16, 16});
    // In the tooltip test these flags read "Locked: Background, Image", and the select-all test
    // expects this layer to be left out.
    set_layer_lock_flags(background, 4u | 2u);
    document.layers().push_back(std::move(background));
    document.layers().push_back(
        folder(10, "Outer", {folder(11, "Inner", {pixel(12, "a"), pixel(13, "b"), pixel(14, "c")}), pixel(15, "d")}));
    document.layers().push_back(pixel(2, "Layer 1", 0.5f));
    // Layer 2 is on top, so a test that adds this document starts with the top row current and
    // selected.
    document.set_active_layer(2);
    return document;
}

// The window and the shortcuts to its layer list that the tests share. Rows are looked up by layer
// id on each call, because a refresh can replace a row's widget and a kept pointer would then go
// stale.
struct Panel {
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *harness.window().layer_list(); }

    std::vector<std::string> row_names() {
        std::vector<std::string> names;
        for (int row = 0; row < list().count(); ++row) {
            names.push_back(list().item(row)->text().toStdString());
        }
        return names;
    }
    // Gives null when no row stands for the layer, for instance when a closed folder or the name
    // filter hides it.
    QListWidgetItem* row_of(std::uint64_t id) { return layer_row_item(&list(), id); }
    // Follows the row and its widget without checking either, so the layer must be listed and near
    // enough to the view to have a widget.
    QLabel* name_label(std::uint64_t id) {
        return list().itemWidget(row_of(id))->findChild<QLabel*>(QStringLiteral("layerRowName"));
    }
    // Clicks two pixels into the label, where even a name of one letter has text. The event goes
    // to the label inside the row widget, as a real click would, not to the list itself.
    void click(std::uint64_t id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QLabel* label = name_label(id);
        QTest::mouseClick(label, Qt::LeftButton, modifiers, QPoint(2, label->height() / 2));
    }
    QString status() { return window().statusBar()->currentMessage(); }
};

TEST(LayerListPanel, RowsFollowTheTreeTopFirstWithDepthsAndTheActiveRowCurrent) {
    Panel panel;
    panel.harness.add_document(nested_document());
    // The document stores its layers bottom first and the list shows the top first, with a
    // folder's row directly above its contents. So Outer is followed by d, its topmost child, and
    // then by Inner with c, b and a.
    EXPECT_EQ(panel.row_names(),
              (std::vector<std::string>{"Layer 1", "Outer", "d", "Inner", "c", "b", "a", "Background"}));
    // One depth for each name above, in the same order: 1 for what lies directly in Outer, 2 for
    // what lies in Inner.
    const std::vector<int> depths{0, 0, 1, 1, 2, 2, 2, 0};
    for (int row = 0; row < panel.list().count(); ++row) {
        EXPECT_EQ(panel.list().item(row)->data(role(LayerListItemRole::Depth)).toInt(), depths[row]) << row;
    }
    EXPECT_EQ(panel.list().currentItem(), panel.row_of(2));
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{2});
    EXPECT_TRUE(panel.name_label(2)->font().bold());
    EXPECT_TRUE(panel.name_label(10)->font().bold());  // folders are bold
    EXPECT_FALSE(panel.name_label(12)->font().bold());

    // A collapsed folder lists its row alone; a rebuild drops ids that are no folders.
    panel.window().session().collapsed_groups = {11, 999};
    panel.window().refresh_layer_list();
    EXPECT_EQ(panel.row_names(), (std::vector<std::string>{"Layer 1", "Outer", "d", "Inner", "Background"}));
    EXPECT_FALSE(panel.row_of(11)->data(role(LayerListItemRole::FolderExpanded)).toBool());
    EXPECT_EQ(panel.window().session().collapsed_groups, std::set<std::uint64_t>{11});

    // The name filter lists matches with their folders, every folder open.
    panel.window().findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"))->setText(QStringLiteral("B"));
    EXPECT_EQ(panel.row_names(), (std::vector<std::string>{"Outer", "Inner", "b", "Background"}));
    // The filter opens folders for display alone. The stored set is unchanged, so Inner counts as
    // collapsed again once the filter is gone.
    EXPECT_EQ(panel.window().session().collapsed_groups, std::set<std::uint64_t>{11});
}

TEST(LayerListPanel, TooltipsNameOpacityLocksFoldersAndKeepNamesAsTyped) {
    Panel panel;
    Document document = nested_document();
    // A name with a place marker: if the tooltip were put together by repeated QString::arg()
    // calls, a later one could replace the "%2" within the name. The opacity of 0.333 is shown as
    // 33%.
    document.layers().push_back(pixel(3, "Draft %2", 0.333f));
    // Qt shows a tooltip that looks like markup as rich text. The expected tooltip therefore
    // escapes this name, so that its tags appear as typed.
    document.layers().push_back(pixel(4, "<b>Bold</b>"));
    Layer locked = pixel(5, "Locked");
    set_layer_lock_flags(locked, 1u | 2u | 4u | 8u);
    LayerMask mask;
    mask.bounds = {0, 0, 4, 4};
    mask.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
    locked.set_mask(std::move(mask));
    document.layers().push_back(std::move(locked));
    Layer clipped = pixel(6, "Clipped");
    clipped.set_clipped(true);
    document.layers().push_back(std::move(clipped));
    Layer hidden_child = pixel(8, "Inside hidden");
    // The child itself is visible and has no locks, so what its tooltip says about hiding and
    // locking comes from this folder.
    Layer hidden = folder(7, "Hidden", {std::move(hidden_child)});
    hidden.set_visible(false);
    set_layer_lock_flags(hidden, 4u | 8u);
    document.layers().push_back(std::move(hidden));
    panel.harness.add_document(std::move(document));
    panel.window().session().collapsed_groups = {11};
    // Rebuilds the tooltips after the session change; the "Collapsed" line for Inner depends on
    // it.
    panel.window().refresh_layer_list();
    struct Case {
        std::uint64_t id;
        QString tooltip;
    };
    // A folder counts all its descendants, nested folders included: Outer has Inner, a, b, c and
    // d, which makes 5, and Inner has 3.
    const std::vector<Case> cases{
        {2, "Layer 1\n50% opacity"},
        {1, "Background\n100% opacity\nLocked: Background, Image"},
        {3, "Draft %2\n33% opacity"},
        {10, "Outer\n100% opacity\nFolder with 5 layers"},
        {11, "Inner\n100% opacity\nFolder with 3 layers\nCollapsed"},
        {4, "<p style=\"white-space:pre\">&lt;b&gt;Bold&lt;/b&gt;<br>100% opacity</p>"},
        {5, "Locked\n100% opacity\nLocked: All, Auto-nesting\nLayer mask"},
        {6, "Clipped\n100% opacity\nClipped to the layer below"},
        // Only the folder's position lock is inherited; its auto-nesting lock is not.
        {8, "Inside hidden\n100% opacity\nHidden by parent folder\nLocked: Position"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(panel.row_of(entry.id)->toolTip(), entry.tooltip) << entry.id;
    }
    // Plain text keeps the label from turning the name's tags into bold type.
    EXPECT_EQ(panel.name_label(4)->textFormat(), Qt::PlainText);
}

TEST(LayerListPanel, RowHeightsGrowBySmartFilterSubRows) {
    Panel panel;
    Document document(8, 8, PixelFormat::rgba8());
    Layer filtered = pixel(1, "Filtered");
    SmartFilterStack stack;
    stack.entries.resize(3);
    filtered.set_smart_filter_stack(std::move(stack));
    document.layers().push_back(std::move(filtered));
    document.layers().push_back(pixel(2, "Plain"));
    panel.harness.add_document(std::move(document));
    EXPECT_EQ(panel.row_of(2)->sizeHint().height(), 44);
    // A row is 44 px plus 26 px for each sub-row. Three filter entries take four sub-rows, one
    // more than the entries, which gives 44 + 104 = 148.
    EXPECT_EQ(panel.row_of(1)->sizeHint().height(), 44 + 26 * 4);
    panel.window().session().collapsed_filter_layers = {1};
    panel.window().refresh_layer_list();
    // Collapsing the filters hides the three entries and leaves the one extra sub-row: 44 + 26 =
    // 70.
    EXPECT_EQ(panel.row_of(1)->sizeHint().height(), 44 + 26);
}

TEST(LayerListPanel, ScrollPositionSurvivesARebuildAndIsClampedWhenTheListShrinks) {
    Panel panel;
    Document document(8, 8, PixelFormat::rgba8());
    for (std::uint64_t id = 1; id <= 60; ++id) {
        document.layers().push_back(pixel(id, "Layer " + std::to_string(id)));
    }
    panel.harness.add_document(std::move(document));
    QScrollBar* bar = panel.list().verticalScrollBar();
    // The test means something just when the list really scrolls, so a window tall enough to show
    // nearly all rows stops it here.
    ASSERT_GT(bar->maximum(), 10);
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    panel.window().refresh_layer_list();
    EXPECT_EQ(bar->value(), kept);

    bar->setValue(bar->maximum());
    std::vector<Layer>& layers = panel.window().document().layers();
    // Keeps the first eight elements, which are the bottom eight layers of the document.
    layers.erase(layers.begin() + 8, layers.end());
    panel.window().refresh_layer_list();
    EXPECT_EQ(panel.list().count(), 8);
    // The old value lies past the new end and must come down to it. If the eight rows fit the
    // view, both numbers are 0.
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(LayerListPanel, PlainShiftAndControlClicksSelectAndMakeTheCurrentRowActive) {
    Panel panel;
    panel.harness.add_document(nested_document());
    // This plain click also sets the anchor from which the Shift click below extends.
    panel.click(15);
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{15});
    EXPECT_EQ(panel.window().document().active_layer_id(), 15u);
    EXPECT_EQ(panel.status(), "1 layer selected");

    panel.click(13, Qt::ShiftModifier);  // d, Inner, c, b
    // The ids come in row order from the top, not in the order of clicking: 15, 11, 14, 13 are
    // rows 2 to 5. The row clicked last becomes the active layer.
    EXPECT_EQ(panel.window().selected_layer_ids(), (std::vector<std::uint64_t>{15, 11, 14, 13}));
    EXPECT_EQ(panel.window().document().active_layer_id(), 13u);
    // The rows the style sheet paints as selected, and the bold current name.
    for (const std::uint64_t id : {2u, 10u, 15u, 11u, 14u, 13u, 12u}) {
        QWidget* row = panel.list().itemWidget(panel.row_of(id));
        EXPECT_EQ(row->objectName(), "layerRowWidget");
        EXPECT_EQ(row->property("layerRowSelected").toBool(), id == 15 || id == 11 || id == 14 || id == 13) << id;
    }
    EXPECT_TRUE(panel.name_label(13)->font().bold());
    EXPECT_FALSE(panel.name_label(14)->font().bold());

    // Control takes the folder's row out by itself; its children 14 and 13 stay selected.
    panel.click(11, Qt::ControlModifier);  // off again
    EXPECT_EQ(panel.window().selected_layer_ids(), (std::vector<std::uint64_t>{15, 14, 13}));
    panel.click(2, Qt::ControlModifier);
    // Layer 2 was clicked last but comes first, because the ids follow the rows.
    EXPECT_EQ(panel.window().selected_layer_ids(), (std::vector<std::uint64_t>{2, 15, 14, 13}));
    EXPECT_EQ(panel.window().document().active_layer_id(), 2u);
    EXPECT_EQ(panel.window().selected_or_active_layer_ids(), (std::vector<std::uint64_t>{2, 15, 14, 13}));

    // A plain press inside the selection keeps it for a drag; the release leaves that row alone.
    QLabel* label = panel.name_label(14);
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // Checked between press and release: narrowing the selection on the press would leave a drag
    // with one layer instead of four.
    EXPECT_EQ(panel.window().selected_layer_ids().size(), 4u);
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // The pointer did not move, so no drag began and the release does what a plain click does.
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{14});
}

TEST(LayerListPanel, SelectionCountsFoldersWithTheirDescendants) {
    Panel panel;
    panel.harness.add_document(nested_document());
    struct Case {
        std::vector<std::uint64_t> ids;
        QString status;
    };
    // Each layer counts once. {10, 2} is Outer with its five descendants plus Layer 1, so 7. In
    // {11, 12, 2}, layer 12 is already part of Inner, so the count stays at 4 + 1 = 5.
    const std::vector<Case> cases{
        {{2}, "1 layer selected"},
        {{10, 2}, "7 layers selected"},  // Outer counts Inner, a, b, c and d
        {{11, 2}, "5 layers selected"},  // a folder of three plus one
        {{11, 12, 2}, "5 layers selected"},
        {{}, "0 layers selected"},
    };
    for (const Case& entry : cases) {
        // The ids are passed in directly, so this tests the counting without selecting any rows.
        panel.window().report_layer_selection_count(entry.ids);
        EXPECT_EQ(panel.status(), entry.status);
    }
}

TEST(LayerListPanel, EscapeDeselectsAndClearsTheActiveLayer) {
    Panel panel;
    panel.harness.add_document(nested_document());
    panel.list().setFocus();
    // Escape with Shift is not the deselect key and must leave the active layer as it was.
    QTest::keyClick(&panel.list(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(panel.window().document().active_layer_id(), 2u);
    QTest::keyClick(&panel.list(), Qt::Key_Escape);
    // Deselecting empties the optional, so callers must be ready for a document with no active
    // layer.
    EXPECT_FALSE(panel.window().document().active_layer_id().has_value());
    EXPECT_TRUE(panel.window().selected_layer_ids().empty());
    EXPECT_TRUE(panel.window().selected_or_active_layer_ids().empty());
    EXPECT_EQ(panel.status(), "0 layers selected");
    // With nothing selected a command is refused, and its own name opens the message in the status
    // bar.
    EXPECT_FALSE(panel.window().require_target_layer(QStringLiteral("Merge Down")));
    EXPECT_EQ(panel.status(), "Merge Down: select a layer first");
}

TEST(LayerListPanel, ACommandOnADocumentOfOneLayerSelectsIt) {
    Panel panel;
    Document document(8, 8, PixelFormat::rgba8());
    document.layers().push_back(pixel(7, "Only"));
    panel.harness.add_document(std::move(document));
    panel.window().deselect_all_layers();
    ASSERT_TRUE(panel.window().selected_or_active_layer_ids().empty());
    // With a single layer there is no doubt which one is meant, so the command selects it and goes
    // on. In a document of several layers the same call is refused, as the Escape test shows.
    EXPECT_TRUE(panel.window().require_target_layer(QStringLiteral("Merge Down")));
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{7});
    EXPECT_EQ(panel.window().document().active_layer_id(), 7u);
}

TEST(LayerListPanel, SelectionCommandsRefuseWhileAPreviewDialogHoldsTheDocument) {
    Panel panel;
    panel.harness.add_document(nested_document());
    MainWindow& window = panel.window();
    // The lock lasts as long as this object, so it needs a name: a discarded return value would
    // release it before the first command. Declared after panel, it is also destroyed before the
    // window.
    const MainWindow::PreviewDialogEditLock lock = window.lock_preview_dialog_edits();
    // None of the three commands may change anything: the selection and the active layer must both
    // still be layer 2, as the document was added.
    window.select_all_layers();
    window.step_layer_selection(-1, false);
    window.deselect_all_layers();
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{2});
    EXPECT_EQ(window.document().active_layer_id(), 2u);
}

TEST(LayerListPanel, DoubleClickOnTheNameRenamesWithOneUndoStep) {
    Panel panel;
    panel.harness.add_document(nested_document());
    QLabel* label = panel.name_label(15);
    // Two pixels in is on the name's text. Near the label's right end the same double-click opens
    // the layer styles instead.
    QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, label->height() / 2));
    QLineEdit* editor = panel.list().inline_rename_editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), "layerRowNameEdit");
    EXPECT_EQ(editor->text(), "d");
    // The spaces around the name are removed on commit, so the document receives "Shadow".
    editor->setText(QStringLiteral("  Shadow  "));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(panel.list().inline_rename_active());
    // Return closes the editor at once, but the new name reaches the document on a later event
    // turn. Without this call the checks below would still see "d".
    QApplication::processEvents();
    EXPECT_EQ(panel.window().document().find_layer(15)->name(), "Shadow");
    EXPECT_EQ(panel.name_label(15)->text(), "Shadow");
    EXPECT_EQ(panel.window().session().history.current_label, "Rename layer");

    panel.window().undo();
    EXPECT_EQ(panel.window().document().find_layer(15)->name(), "d");
    // The undo must refresh the row as well as the document, or the label would keep showing the
    // undone name.
    EXPECT_EQ(panel.name_label(15)->text(), "d");
}

TEST(LayerListPanel, RenamesThatChangeNothingMakeNoUndoStep) {
    Panel panel;
    panel.harness.add_document(nested_document());
    const std::size_t steps = panel.window().session().history.undo_states.size();
    struct Case {
        const char* typed;
        Qt::Key key;
    };
    // Three ways to end without a change: Escape after typing another name, a name of spaces
    // alone, and Return on the name it already has.
    for (const Case& entry : {Case{"Other", Qt::Key_Escape}, Case{"   ", Qt::Key_Return}, Case{"d", Qt::Key_Return}}) {
        QLabel* label = panel.name_label(15);
        QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, label->height() / 2));
        QLineEdit* editor = panel.list().inline_rename_editor();
        ASSERT_NE(editor, nullptr) << entry.typed;
        editor->setText(QString::fromLatin1(entry.typed));
        QTest::keyClick(editor, entry.key);
        // Gives a posted commit the chance to run. Without it a wrong rename could arrive after
        // the checks and go unnoticed.
        QApplication::processEvents();
        EXPECT_EQ(panel.window().document().find_layer(15)->name(), "d") << entry.typed;
        // The label has to be back in view once the editor that took its place is closed.
        EXPECT_TRUE(panel.name_label(15)->isVisible()) << entry.typed;
    }
    EXPECT_EQ(panel.window().session().history.undo_states.size(), steps);

    // Past the end of the name text the double-click is no rename: it opens the layer's styles.
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLayerStyleDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    QLabel* label = panel.name_label(15);
    // The label is wider than its one-letter text, so a point two pixels from its right edge lies
    // beyond the name.
    QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(label->width() - 2, label->height() / 2));
    EXPECT_FALSE(panel.list().inline_rename_active());
    EXPECT_TRUE(answers.all_answered());
}

TEST(LayerListPanel, StartingASecondRenameCommitsTheFirst) {
    Panel panel;
    panel.harness.add_document(nested_document());
    ASSERT_TRUE(panel.list().begin_inline_rename(panel.row_of(15)));
    panel.list().inline_rename_editor()->setText(QStringLiteral("First"));
    // Opening an editor on another row ends the one still open and keeps its text, as Return
    // would.
    ASSERT_TRUE(panel.list().begin_inline_rename(panel.row_of(2)));
    // The first rename is applied on the event turn, not within begin_inline_rename().
    QApplication::processEvents();
    EXPECT_EQ(panel.window().document().find_layer(15)->name(), "First");
}

TEST(LayerListPanel, ARenameOfADocumentNoLongerShownIsDropped) {
    Panel panel;
    panel.harness.add_document(nested_document(), QStringLiteral("One"));
    ASSERT_TRUE(panel.list().begin_inline_rename(panel.row_of(15)));
    panel.list().inline_rename_editor()->setText(QStringLiteral("Lost"));
    // The commit is now waiting for the next event turn. The second document is added before that
    // turn comes, so the rename finds another document in the window.
    panel.list().finish_inline_rename(true);
    DocumentSession& first = panel.window().session();
    panel.harness.add_document(nested_document(), QStringLiteral("Two"));
    QApplication::processEvents();
    EXPECT_EQ(first.document.find_layer(15)->name(), "d");
    // Both documents have a layer 15 named d. Applying the waiting name by id alone would rename
    // the wrong document's layer, so both are checked.
    EXPECT_EQ(panel.window().document().find_layer(15)->name(), "d");
}

TEST(LayerListPanel, SteppingMovesOrExtendsTheSelectionAndWraps) {
    Panel panel;
    Document document(8, 8, PixelFormat::rgba8());
    // Added from 8 down to 1, so layer 8 is at the bottom and layer 1 in the top row. The loop
    // ends when id reaches 0, before the unsigned value could wrap.
    for (std::uint64_t id = 8; id >= 1; --id) {
        document.layers().push_back(pixel(id, "Row " + std::to_string(id - 1)));  // row r holds id r + 1
    }
    panel.harness.add_document(std::move(document));
    MainWindow& window = panel.window();
    // Rows 2 and 5 hold layers 3 and 6, and 6 is the active one. Each step test starts from this
    // selection again.
    const auto select_rows_2_and_5 = [&] { window.select_layers_in_layer_list({3, 6}, 6, false); };

    select_rows_2_and_5();
    // +1 goes up the list. Extending starts from the topmost selected row, not from the active
    // one: row 1, layer 2, joins the selection and becomes active.
    window.step_layer_selection(+1, true);
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{2, 3, 6}));
    EXPECT_EQ(window.document().active_layer_id(), 2u);

    select_rows_2_and_5();
    window.step_layer_selection(-1, true);
    // Going down extends from the lowest selected row: below row 5 comes row 6, which is layer 7.
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{3, 6, 7}));

    window.select_layers_in_layer_list({1}, 1, false);  // the top row
    // Extending stops at the end of the list, so the top row stays the sole selection.
    window.step_layer_selection(+1, true);
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{1});
    // Without extending, the step wraps from the top row to the bottom one, layer 8, and the next
    // step down wraps back to layer 1.
    window.step_layer_selection(+1, false);
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{8});
    window.step_layer_selection(-1, false);
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{1});

    window.deselect_all_layers();
    // With nothing selected there is no row to start from, and a step up begins at the bottom.
    window.step_layer_selection(+1, false);
    EXPECT_EQ(window.selected_layer_ids(), std::vector<std::uint64_t>{8});
}

TEST(LayerListPanel, SelectingFromCodeOpensFoldersAndClearsAHidingFilter) {
    Panel panel;
    panel.harness.add_document(nested_document());
    MainWindow& window = panel.window();
    window.session().collapsed_groups = {10, 11};
    window.refresh_layer_list();
    auto* filter = window.findChild<QLineEdit*>(QStringLiteral("layerNameFilterEdit"));
    // "Layer" matches Layer 1 alone. Layer 12 is now hidden twice, by the filter and by its two
    // closed folders, and the selection must undo both.
    filter->setText(QStringLiteral("Layer"));
    ASSERT_EQ(panel.row_of(12), nullptr);

    window.select_layers_in_layer_list({12, 2}, 12, false);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_TRUE(window.session().collapsed_groups.empty());
    // Passed as {12, 2} and read back as {2, 12}, since the result follows the rows.
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{2, 12}));
    EXPECT_EQ(window.document().active_layer_id(), 12u);

    // Ids that name no layer change nothing; the same set again still moves the active layer.
    window.select_layers_in_layer_list({404}, 404, false);
    EXPECT_EQ(window.selected_layer_ids(), (std::vector<std::uint64_t>{2, 12}));
    window.select_layers_in_layer_list({12, 2}, 2, false);
    // An early return for an unchanged set would miss this: the selected rows are the same, but
    // the active layer has to move from 12 to 2.
    EXPECT_EQ(window.document().active_layer_id(), 2u);
}

TEST(LayerListPanel, SelectAllSkipsTheBackground) {
    Panel panel;
    panel.harness.add_document(nested_document());
    panel.window().session().collapsed_groups = {10};
    panel.window().refresh_layer_list();
    panel.window().select_all_layers();
    // With Outer closed, its own row is selected and its hidden contents are not. The status still
    // counts them: Layer 1, Outer and its five descendants make 7.
    EXPECT_EQ(panel.window().selected_layer_ids(), (std::vector<std::uint64_t>{2, 10}));
    EXPECT_EQ(panel.status(), "7 layers selected");

    Document only_background(16, 16, PixelFormat::rgba8());
    // front() is Background, the bottom layer. push_back copies it before the temporary document
    // is destroyed at the end of the statement.
    only_background.layers().push_back(nested_document().layers().front());
    panel.harness.add_document(std::move(only_background));
    panel.window().select_all_layers();
    EXPECT_EQ(panel.status(), "No layers to select");
}

TEST(LayerListPanel, RefreshesInsideABatchWaitForItsOutermostEnd) {
    Panel panel;
    panel.harness.add_document(nested_document());
    MainWindow& window = panel.window();
    // The address of the top row's widget shows whether that row was built again.
    const auto first_row = [&] { return panel.list().itemWidget(panel.list().item(0)); };
    QWidget* before = first_row();
    // Two begins need two ends. The first end below closes the inner batch and must leave the rows
    // untouched.
    window.begin_deferred_panel_refreshes();
    window.begin_deferred_panel_refreshes();
    // The top row's layer changes, so the refresh at the batch's end builds that row again.
    window.document().find_layer(2)->set_name("Renamed");
    for (int count = 0; count < 10; ++count) {
        window.refresh_layer_list();
    }
    window.end_deferred_panel_refreshes(false, nullptr);
    EXPECT_EQ(first_row(), before);
    // This closes the outer batch, and the waiting refresh shows the new name at last.
    window.end_deferred_panel_refreshes(false, nullptr);
    EXPECT_NE(first_row(), before);
    EXPECT_EQ(panel.list().item(0)->text(), "Renamed");
    window.end_deferred_panel_refreshes(false, nullptr);  // no batch open: nothing

    // Changed ids only inside collapsed folders: no rebuild.
    window.session().collapsed_groups = {11};
    window.refresh_layer_list();
    before = first_row();
    // Both layers are in Inner, which is collapsed, so no listed row shows them.
    const std::vector<std::uint64_t> hidden{12, 13};
    window.begin_deferred_panel_refreshes();
    window.refresh_layer_list();
    // Passing the changed ids lets the end of the batch skip the rebuild. The null passed above
    // names no ids, and there the refresh did run.
    window.end_deferred_panel_refreshes(false, &hidden);
    EXPECT_EQ(first_row(), before);
}

TEST(LayerListPanel, AnUnattendedRunDeletesOldRowsAtOnce) {
    test::WindowHarness harness(true, true);
    harness.add_document(nested_document());
    MainWindow& window = harness.window();
    LayerListWidget& list = *window.layer_list();
    // Each refresh follows a change of the top row's layer, which replaces that row.
    int renames = 0;
    // The counter makes each name new. Setting the same name twice would leave the row unchanged,
    // and its widget would be kept.
    const auto rename_top_layer = [&] {
        window.document().find_layer(2)->set_name("Top " + std::to_string(++renames));
    };
    // A QPointer turns null when its widget is destroyed, which shows the moment of deletion
    // without touching a dead object.
    QPointer<QWidget> old_row = list.itemWidget(list.item(0));
    rename_top_layer();
    window.refresh_layer_list(true, {});
    EXPECT_FALSE(old_row.isNull());  // a person's window: on the next turn
    // Delivers the pending deleteLater() calls directly, standing in for the next turn of the
    // event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old_row.isNull());

    test::FakeScriptRunControl& run = *harness.run_control();
    // The fake run reports itself active and unattended, and the window is told so too. After that
    // a refresh deletes the replaced widget before it returns.
    run.active = true;
    run.unattended = true;
    window.set_unattended_automation(true);
    old_row = list.itemWidget(list.item(0));
    rename_top_layer();
    window.refresh_layer_list(true, {});
    EXPECT_TRUE(old_row.isNull());
    // A row whose layer did not change keeps its widget.
    QPointer<QWidget> unchanged_row = list.itemWidget(list.item(1));
    rename_top_layer();
    window.refresh_layer_list(true, {});
    EXPECT_FALSE(unchanged_row.isNull());
    EXPECT_EQ(list.itemWidget(list.item(1)), unchanged_row.data());

    // The window is still set to unattended, but during a pause with manual editing the old row
    // must outlive the refresh again, as in a person's window.
    run.pause = true;
    run.manual = true;  // the person edits meanwhile
    old_row = list.itemWidget(list.item(0));
    rename_top_layer();
    window.refresh_layer_list(true, {});
    EXPECT_FALSE(old_row.isNull());
}

// What a row shows, for comparing a refresh that keeps rows with one that builds them all.
std::string row_picture(QListWidget& list, int row) {
    QListWidgetItem* item = list.item(row);
    std::string picture = item->text().toStdString() + "|" + item->toolTip().toStdString() + "|" +
                          std::to_string(item->checkState()) + "|" +
                          std::to_string(item->data(role(LayerListItemRole::Depth)).toInt()) + "|" +
                          std::to_string(item->data(role(LayerListItemRole::FolderExpanded)).toBool()) + "|" +
                          std::to_string(item->font().bold()) + "|" + std::to_string(item->sizeHint().height()) +
                          "|" + std::to_string(item->isSelected());
    // A row without a widget gives a shorter text, so two pictures also differ when just one of
    // the rows has its widget.
    if (QWidget* widget = list.itemWidget(item)) {
        if (auto* name = widget->findChild<QLabel*>(QStringLiteral("layerRowName"))) {
            picture += "|" + name->text().toStdString() + "|" + std::to_string(name->isEnabled()) + "|" +
                       std::to_string(name->font().bold());
        }
        picture += "|" + std::to_string(widget->property("layerRowSelected").toBool());
    }
    return picture;
}

TEST(LayerListPanel, ARefreshBuildsAgainOnlyTheRowsThatChangedAndLooksLikeAFullRebuild) {
    Panel panel;
    panel.harness.add_document(nested_document());
    MainWindow& window = panel.window();
    QListWidget& list = panel.list();
    // Looks the layer up on each use. Some cases add to or erase from the layer vectors, which can
    // move layers in memory and would leave a kept pointer dangling.
    const auto layer = [&](std::uint64_t id) { return window.document().find_layer(id); };
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::set<std::uint64_t> rebuilt;  // rows whose widgets are new; every other row keeps its widget
    };
    // The cases build on each other, each starting from the document the one before left behind.
    // Reordering them can change which rows a case rebuilds: the swap, for instance, relies on
    // layer 13 having been removed.
    const std::vector<Case> cases = {
        {"nothing", [] {}, {}},
        {"rename", [&] { layer(13)->set_name("renamed"); }, {13}},
        {"hide a layer", [&] { layer(13)->set_visible(false); }, {13}},
        {"colour label", [&] { layer(15)->set_color_label(3); }, {15}},
        {"link group", [&] { layer(12)->set_link_group(4); }, {12}},
        {"opacity", [&] { layer(14)->set_opacity(0.25f); }, {14}},
        {"another active layer", [&] { window.document().set_active_layer(14); }, {2, 14}},
        {"hide a folder", [&] { layer(11)->set_visible(false); }, {11, 14, 13, 12}},
        {"a new top layer", [&] { window.document().layers().push_back(pixel(20, "new")); }, {20}},
        // The enclosing folders' tooltips count their layers.
        {"a layer removed", [&] { std::erase_if(layer(11)->children(), [](const Layer& l) { return l.id() == 13; }); },
         {10, 11}},
        {"two layers swapped",
         [&] {
             // Inner now holds just 12 and 14, since the case before removed 13, so the swap
             // exchanges its whole contents.
             std::vector<Layer>& children = layer(11)->children();
             std::swap(children.front(), children.back());
         },
         {11, 12, 14}},
        {"a folder collapsed", [&] { window.session().collapsed_groups = {11}; }, {11}},
    };
    for (const Case& change : cases) {
        // Notes each row's widget before the change. Through QPointer a deleted widget reads as
        // null, so a new one that happens to get the same address is not mistaken for it.
        std::map<std::uint64_t, QPointer<QWidget>> widgets;
        for (int row = 0; row < list.count(); ++row) {
            widgets[layer_id_of(list.item(row))] = list.itemWidget(list.item(row));
        }
        change.apply();
        window.refresh_layer_list();
        std::vector<std::string> kept_rows;
        for (int row = 0; row < list.count(); ++row) {
            const std::uint64_t id = layer_id_of(list.item(row));
            ASSERT_NE(list.itemWidget(list.item(row)), nullptr) << change.change;
            // contains() is asked first because a new layer has no entry, and the index operator
            // would quietly add an empty one.
            const bool same = widgets.contains(id) && widgets[id] == list.itemWidget(list.item(row));
            EXPECT_EQ(same, !change.rebuilt.contains(id)) << change.change << ": layer " << id;
            kept_rows.push_back(row_picture(list, row));
        }
        // Drops what is remembered of the rows, so the next refresh builds each one from scratch.
        // That full build is the standard the partial refresh is compared with.
        window.invalidate_layer_rows();
        window.refresh_layer_list();
        std::vector<std::string> rebuilt_rows;
        for (int row = 0; row < list.count(); ++row) {
            rebuilt_rows.push_back(row_picture(list, row));
        }
        // Catches a row that was kept although something it shows has changed, such as a tooltip,
        // its height or the bold name.
        EXPECT_EQ(kept_rows, rebuilt_rows) << change.change;
    }
}

// A list of many layers has row widgets only near the rows shown; rows that
// come near by a scroll or a reveal get theirs, showing the layer as it is
// now and the selection, and rows left far behind give theirs up.
TEST(LayerListPanel, AListOfManyLayersBuildsTheRowsNearTheViewAsTheyComeNear) {
    Panel panel;
    constexpr int kLayers = 600;
    Document document(8, 8, PixelFormat::rgba8());
    // Layer 600 ends up in row 0 and layer 1 in row 599, so layer n is in row 600 - n.
    for (std::uint64_t id = 1; id <= kLayers; ++id) {
        document.layers().push_back(pixel(id, "Layer " + std::to_string(id)));
    }
    document.set_active_layer(kLayers);
    panel.harness.add_document(std::move(document));
    LayerListWidget& list = panel.list();
    ASSERT_EQ(list.count(), kLayers);
    // The rows that have a widget, in rising order, so front() and back() are the ends of the
    // built part.
    const auto widgets = [&list] {
        std::vector<int> rows;
        for (int row = 0; row < list.count(); ++row) {
            if (list.itemWidget(list.item(row)) != nullptr) {
                rows.push_back(row);
            }
        }
        return rows;
    };
    const auto shown_rows = [&list] {
        std::vector<int> rows;
        for (int row = 0; row < list.count(); ++row) {
            if (list.visualItemRect(list.item(row)).intersects(list.viewport()->rect())) {
                rows.push_back(row);
            }
        }
        return rows;
    };
    // Compares the label with the item's text as well, so a widget that exists but shows an old
    // name counts as not built.
    const auto every_shown_row_built = [&] {
        for (const int row : shown_rows()) {
            QWidget* widget = list.itemWidget(list.item(row));
            if (widget == nullptr) {
                return false;
            }
            const auto* name = widget->findChild<QLabel*>(QStringLiteral("layerRowName"));
            if (name == nullptr || name->text() != list.item(row)->text()) {
                return false;
            }
        }
        return true;
    };
    // With no row in view, every_shown_row_built() would be true without having checked anything.
    ASSERT_FALSE(shown_rows().empty());
    std::vector<int> built = widgets();
    EXPECT_TRUE(every_shown_row_built());
    EXPECT_EQ(built.front(), 0);
    EXPECT_LT(built.size(), 200u) << "rows far below the view have no widget yet";

    // Renamed while its row has no widget: the widget built later shows the new name.
    panel.window().document().layers().front().set_name("Renamed bottom");
    panel.window().refresh_layer_list();
    // The item itself is brought up to date at once. The missing widget has to take the new name
    // from the layer when it is built.
    EXPECT_EQ(list.item(kLayers - 1)->text(), "Renamed bottom");
    EXPECT_EQ(list.itemWidget(list.item(kLayers - 1)), nullptr);

    // Rows far above and below select; scrolled to, their widgets say so.
    panel.window().select_layers_in_layer_list({1, 2, kLayers}, 2, false);
    QScrollBar* bar = list.verticalScrollBar();
    // Jumping to the end brings rows into view that had no widget until now. No event turn
    // follows, so they must be built within this call.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(every_shown_row_built());
    built = widgets();
    EXPECT_EQ(built.back(), kLayers - 1);
    EXPECT_GT(built.front(), 0) << "rows left far above give their widgets up";
    EXPECT_LT(built.size(), 200u);
    QWidget* bottom = list.itemWidget(list.item(kLayers - 1));
    EXPECT_TRUE(bottom->property("layerRowSelected").toBool());
    EXPECT_EQ(bottom->findChild<QLabel*>(QStringLiteral("layerRowName"))->text(), "Renamed bottom");
    EXPECT_TRUE(panel.name_label(2)->font().bold()) << "the current row";
    // Row 597 holds layer 3, which is not selected. It shows that a newly built row takes its own
    // state and is not simply marked like its neighbours.
    EXPECT_FALSE(list.itemWidget(list.item(kLayers - 3))->property("layerRowSelected").toBool());

    // A reveal scrolls to a row in the middle, whose widget takes clicks.
    panel.window().reveal_layer_in_layer_list(300, false);
    EXPECT_TRUE(every_shown_row_built());
    ASSERT_NE(list.itemWidget(panel.row_of(300)), nullptr);
    // Layer 301 is in the row directly above the revealed one. That its click arrives shows that
    // rows built around the target are usable too.
    panel.click(301);
    EXPECT_EQ(panel.window().document().active_layer_id(), 301u);
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{301});

    // A taller list shows more rows, built as they come into view.
    panel.window().resize(panel.window().width(), panel.window().height() + 400);
    QApplication::processEvents();
    EXPECT_TRUE(every_shown_row_built());
}

TEST(LayerListPanel, PixelWheelDeltasAccumulateToWholeRows) {
    Panel panel;
    Document document(8, 8, PixelFormat::rgba8());
    for (std::uint64_t id = 1; id <= 40; ++id) {
        document.layers().push_back(pixel(id, "Layer " + std::to_string(id)));
    }
    panel.harness.add_document(std::move(document));
    LayerListWidget& list = panel.list();
    // Makes the bar's value count rows instead of pixels, so the values expected below are row
    // numbers.
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QScrollBar* bar = list.verticalScrollBar();
    bar->setValue(10);
    ASSERT_EQ(list.wheel_scroll_row_height(), 44);
    // Row 12 is just below the top row shown at value 10, so it has a widget. The wheel event goes
    // to its label, as it does when the pointer is over a row.
    QLabel* label = panel.name_label(layer_id_of(list.item(12)));
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(QPointF(2, 2), QPointF(label->mapToGlobal(QPoint(2, 2))), pixels, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(label, &event);
        return event.isAccepted();
    };
    struct Step {
        int pixels;
        int value;
        int remainder;
    };
    // The remainder adds up and each full 44 px moves one row. -30 is too little; -60 moves one
    // and leaves -16; -116 moves two and leaves -28; +60 turns that into 32, without a move; +20
    // makes 52, which moves one row back and leaves 8.
    for (const Step& step :
         {Step{-30, 10, -30}, Step{-30, 11, -16}, Step{-100, 13, -28}, Step{60, 13, 32}, Step{20, 12, 8}}) {
        // An angle delta is sent along, as devices with pixel deltas do, but the expected steps
        // follow from the pixels. The event is accepted even when no row moves, because the
        // remainder has taken it in.
        EXPECT_TRUE(wheel(QPoint(0, step.pixels), QPoint(0, step.pixels * 4)));
        EXPECT_EQ(bar->value(), step.value) << step.pixels;
        EXPECT_EQ(list.wheel_remainder(), step.remainder) << step.pixels;
    }
    // 60/120 of a single step of 1 scrolls nothing and is left to others.
    EXPECT_FALSE(list.scroll_by_wheel_delta(60, false));
}

// Scroll bars that float over the content, as transient styles draw them.
class TransientScrollBarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ScrollBar_Transient) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    // Reporting the bar's full extent as overlap lets the scroll area keep its whole width for the
    // rows, with the bar lying on top of them.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollView_ScrollBarOverlap) {
            return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

TEST(LayerListPanel, PressesOnARowUnderAnOverlayScrollBarReachTheBar) {
    Panel panel;
    Document document(8, 8, PixelFormat::rgba8());
    for (std::uint64_t id = 1; id <= 40; ++id) {
        document.layers().push_back(pixel(id, "Layer " + std::to_string(id)));
    }
    panel.harness.add_document(std::move(document));
    LayerListWidget& list = panel.list();
    auto* style = new TransientScrollBarStyle;
    // setStyle() does not take ownership, so the list is made the parent that deletes the style.
    style->setParent(&list);
    list.setStyle(style);
    // A style set on a widget does not pass to its children, so the bar needs it as well.
    list.verticalScrollBar()->setStyle(style);
    QResizeEvent relayout(list.size(), list.size());  // lays the bars out again
    QApplication::sendEvent(&list, &relayout);
    // The viewport may have grown to run beneath the bar, and the row widgets must take the new
    // width for their edges to lie under it.
    list.refresh_row_widths();
    QApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Puts the handle at the top of the bar, so that the press near the lower end hits the groove
    // below it.
    bar->setValue(0);
    const std::vector<std::uint64_t> selected = panel.window().selected_layer_ids();
    const QPoint bar_global = bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() - 20));
    // The press reaches the row under the pointer; its global position lies on the bar.
    QWidget* row = list.itemWidget(list.item(0));

    // The position is given relative to the row and may lie far outside it. What counts is the
    // global point it maps to, which is on the bar.
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, row->mapFromGlobal(bar_global));
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, row->mapFromGlobal(bar_global));
    // A press in the groove scrolls one page, here from 0 to exactly one page step.
    EXPECT_EQ(bar->value(), bar->pageStep());
    EXPECT_EQ(panel.window().selected_layer_ids(), selected);  // the press chose no row

    // A press on the handle drags it in proportion until the release.
    QStyleOptionSlider option;
    // Filled in by hand because the scroll bar's own initStyleOption() is protected. The values
    // must match the bar as it stands after the page step, or the handle's rectangle would be
    // wrong.
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.sliderPosition = bar->value();
    option.sliderValue = bar->value();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // The middle of the handle, turned from the bar's coordinates into global ones.
    const QPoint grab = bar->mapToGlobal(handle.center());
    const int start = bar->value();
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, row->mapFromGlobal(grab));
    // A move event names no button that caused it, while the left one is listed as held. That is
    // what marks it as part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(row->mapFromGlobal(grab + QPoint(0, 12))),
                     QPointF(grab + QPoint(0, 12)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
    const int dragged = bar->value();
    // Just the direction is checked, since how far 12 px scroll depends on the size of the bar and
    // its handle.
    EXPECT_GT(dragged, start);
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, row->mapFromGlobal(grab + QPoint(0, 12)));
    // Moves 40 px from the grab point with the left button still reported as held. The release
    // alone must have ended the drag, so the bar stays where it is.
    QMouseEvent after(QEvent::MouseMove, QPointF(row->mapFromGlobal(grab + QPoint(0, 40))),
                      QPointF(grab + QPoint(0, 40)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &after);
    EXPECT_EQ(bar->value(), dragged);
}

}  // namespace
}  // namespace velmor::ui

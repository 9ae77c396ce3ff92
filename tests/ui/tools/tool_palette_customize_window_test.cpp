// The Customize Tool Palette dialog on the real window: opened from the
// palette's context menu and the Window menu, answered like a person would
// (ticks, combos, the footer list), then the palette, the Layers footer and
// the preferences are checked; Cancel puts the footer size back; a second
// request raises the open dialog; the preview's sizes; the screen mode
// button; and the Type menu's entries.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTextEdit>
#include <QTreeWidget>

#include <functional>

#include "support/type_tool_input.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_tool.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/preferences.h"
#include "ui/text/text_character_styles.h"
#include "ui/tools/tool_palette_customize_dialog.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/tools/tool_palette_layout.h"
#include "ui/window/layers_panel_footer.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// The same object name serves two jobs: the answerer recognises the dialog by it, and the
// second-request test counts the open dialogs by it.
constexpr const char* kDialog = "toolPaletteCustomizeDialog";

// The search goes through the whole widget tree below the dialog and needs both the type and the
// object name to match, so a widget with the right name but another class gives null.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QLatin1String(name));
}

// Picks an entry by the token stored as its item data, so neither the shown text nor the order of
// the entries matters. A failed ASSERT here leaves only this helper: the answer that called it
// goes on with its next line.
void choose(QWidget& dialog, const char* combo, const char* token) {
    auto* box = child<QComboBox>(dialog, combo);
    ASSERT_NE(box, nullptr) << combo;
    // findData gives -1 for an unknown token. Without the check below, setCurrentIndex(-1) would
    // quietly clear the combo.
    const int index = box->findData(QLatin1String(token));
    ASSERT_GE(index, 0) << token;
    // Setting the index from code emits currentIndexChanged when the index really changes, but not
    // activated, so the dialog has to react to the former for its previews to follow.
    box->setCurrentIndex(index);
}

// Clicks the real button, so the box sends its accepted or rejected signal as it does for a
// person. The answers below call this last, since the dialog is on its way out afterwards.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    child<QDialogButtonBox>(dialog, "toolPaletteCustomizeButtonBox")->button(which)->click();
}

// The tree row of a slot or tool by its shown text.
QTreeWidgetItem* tree_row(QWidget& dialog, const QString& text) {
    // MatchRecursive also reaches the tools below the slots. If a slot and a tool share a text,
    // the first match is taken.
    const QList<QTreeWidgetItem*> found = child<QTreeWidget>(dialog, "toolPaletteCustomizeTree")
                                              ->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.front();
}

// The preview publishes its row count as a dynamic property, so it can be read through a plain
// QWidget. A missing property reads as 0.
int preview_rows(QWidget& dialog) {
    return child<QWidget>(dialog, "toolPaletteCustomizePreview")->property("toolRows").toInt();
}

// A key that was not stored reads as an empty list. That is enough for asking whether an entry is
// there, but it can't tell "not stored" from "stored empty"; the Cancel test uses contains for
// that.
QStringList stored_list(const char* key) { return app_settings().value(QLatin1String(key)).toStringList(); }

// The first existing button stands for the whole footer. With no button at all the result is -1,
// which the caller rules out before it compares sizes.
int footer_icon_width(MainWindow& window) {
    for (const LayerFooterButton& button : layer_footer_buttons(window)) {
        if (button.button != nullptr) {
            return button.button->iconSize().width();
        }
    }
    return -1;
}

// A small catalogue: two clusters, a group of three tools and two single tools.
ToolPaletteCatalog small_catalog() {
    ToolPaletteCatalog catalog;
    // The values in order are the shown text, the key letter, whether the slot is a group, and its
    // tools. The icons stay null because only sizes and flags are measured.
    ToolPaletteCatalogSlot group{QStringLiteral("Lasso Tools"), QStringLiteral("L"), true, {}};
    // Each id doubles as the tool's shown text; nothing below reads the text.
    for (const char* id : {"tools.lasso", "tools.polygonal_lasso", "tools.magnetic_lasso"}) {
        group.tools.push_back({QLatin1String(id), QLatin1String(id), QIcon(), QString()});
    }
    ToolPaletteCatalogSlot move{QStringLiteral("Move"), QStringLiteral("V"), false, {}};
    move.tools.push_back({QStringLiteral("tools.move"), QStringLiteral("Move"), QIcon(), QString()});
    ToolPaletteCatalogSlot zoom{QStringLiteral("Zoom"), QStringLiteral("Z"), false, {}};
    zoom.tools.push_back({QStringLiteral("tools.zoom"), QStringLiteral("Zoom"), QIcon(), QString()});
    // Move comes before the group on purpose: the flyout checks below look at index 1 of the first
    // visible group, which has to be Lasso Tools.
    catalog.clusters.push_back({QStringLiteral("Select"), {move, group}});
    catalog.clusters.push_back({QStringLiteral("View"), {zoom}});
    return catalog;
}

// Runs the preview without a window. Each new choice goes in through show_choice before anything
// is measured, and measure takes the height on offer: 1000 leaves room for all rows, 0 for none.
TEST(ToolPalettePreview, SizesFollowTheColumnsTheGroupsAndTheIconSize) {
    const ToolPaletteCatalog catalog = small_catalog();
    ToolPalettePreview preview(&catalog, nullptr);
    ToolPaletteDialogChoice choice;
    preview.show_choice(choice);
    // Two groups: 3 + 20 × 2 + 6 + 20 + the whole footer (68).
    PreviewMetrics full = preview.measure(1000);
    EXPECT_EQ(full.width, 31);
    // Move, the Lasso group and Zoom: a group takes one row however many tools it holds.
    EXPECT_EQ(full.tool_rows, 3);
    EXPECT_EQ(full.shown_tool_rows, 3);
    // The sum is 137: a 3 unit edge, two rows of 20, the separator of 6, the View row of 20 and
    // the footer of 68.
    EXPECT_EQ(full.height, 3 + 40 + 6 + 20 + 68);
    // With every row fitting there is nothing to cut off, and the height for cut rows is expected
    // to stay 0.
    EXPECT_EQ(full.rows_height, 0);
    ASSERT_EQ(preview.visible_groups().size(), 2);
    EXPECT_TRUE(preview.visible_groups().front()[1].flyout);

    // Too short for anything: the first row, the tear and the footer.
    const PreviewMetrics cut = preview.measure(0);
    // Even with no height on offer one row stays, so the preview doesn't shrink to a bare footer.
    EXPECT_EQ(cut.shown_tool_rows, 1);
    // 23 is the edge of 3 plus one row of 20; with the footer of 68 and the tear of 11 that makes
    // 102, the very number expected as the minimum height on the next line.
    EXPECT_EQ(cut.height, 23 + 68 + 11);
    EXPECT_EQ(preview.minimumHeight(), 102);
    // The torn edge is a list of points across the given width. A negative width has to give an
    // empty list, not points running backwards.
    EXPECT_EQ(ToolPalettePreview::tear_edge(0, 31).size(), 9);
    EXPECT_TRUE(ToolPalettePreview::tear_edge(0, -5).isEmpty());

    // Two columns at the biggest size: 56 units, 84 pixels.
    choice.customization.two_columns = true;
    choice.tool_icon_size = ToolbarIconSize::Biggest;
    preview.show_choice(choice);
    // measure keeps answering in unscaled units. Only the widget's own width takes the icon size
    // in: 56 × 1.5 = 84.
    EXPECT_EQ(preview.measure(1000).width, 56);
    EXPECT_EQ(preview.width(), 84);

    // Without separators one group; ungrouped tools lose the flyout corner;
    // one shown tool of a group has no corner either.
    choice = {};
    choice.customization.show_separators = false;
    choice.customization.ungroup_tools = true;
    // Hiding all three footer items takes the footer's 68 units down to the 9 that remain in the
    // height below.
    choice.customization.hidden_footer_items = {QStringLiteral("colors"), QStringLiteral("quick_mask"),
                                                QStringLiteral("screen_mode")};
    preview.show_choice(choice);
    ASSERT_EQ(preview.visible_groups().size(), 1);
    // Ungrouping gives each member its own row: Move, three lassos and Zoom make five.
    EXPECT_EQ(preview.visible_groups().front().size(), 5);
    // Five rows of 20, no separator gap, and 9 units in place of the full footer: 112.
    EXPECT_EQ(preview.measure(1000).height, 3 + 100 + 9);
    // Starting over brings the separators back. Otherwise the single group expected next would
    // come from the switched-off separators and prove nothing about hidden tools.
    choice = {};
    choice.customization.hidden_tools = {QStringLiteral("tools.lasso"), QStringLiteral("tools.magnetic_lasso"),
                                         QStringLiteral("tools.zoom")};
    preview.show_choice(choice);
    // Zoom was the only tool in View, so that whole cluster drops out and leaves no empty group
    // behind its separator.
    ASSERT_EQ(preview.visible_groups().size(), 1);
    // Only the polygonal lasso is left in the group, so there is nothing for a flyout to offer.
    EXPECT_FALSE(preview.visible_groups().front()[1].flyout);
}

// A window together with the helper that answers its dialogs. Members are destroyed in reverse
// order, so the answerer goes before the window it serves.
struct Customize {
    WindowHarness harness;
    DialogAnswerer answers;
    MainWindow& window() { return harness.window(); }
};

// The answer has to be registered before the dialog is requested, because the checks on the result
// start as soon as trigger returns. Values read inside the answer are kept in locals, since the
// dialog's widgets can't be counted on later.
TEST(ToolPaletteCustomizeWindow, TheContextMenuOpensTheDialogAndOkAppliesEverything) {
    Customize run;
    QToolBar* bar = run.window().tool_palette();
    ASSERT_NE(bar, nullptr);
    int rows_before = 0;
    int rows_after = 0;
    run.answers.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
        EXPECT_EQ(child<QTabWidget>(dialog, "toolPaletteCustomizeTabs")->currentIndex(), 0);
        // Read before and after the slot is unticked, while the dialog is still open, so the
        // comparison shows that the preview follows at once and doesn't wait for OK.
        rows_before = preview_rows(dialog);
        QTreeWidgetItem* lasso = tree_row(dialog, QStringLiteral("Lasso Tools"));
        ASSERT_NE(lasso, nullptr);
        // Unticking the slot has to carry down to its tools; the loop below checks every child.
        lasso->setCheckState(0, Qt::Unchecked);
        for (int index = 0; index < lasso->childCount(); ++index) {
            EXPECT_EQ(lasso->child(index)->checkState(0), Qt::Unchecked);
        }
        rows_after = preview_rows(dialog);
        child<QRadioButton>(dialog, "toolPaletteTwoColumnsRadio")->setChecked(true);
        child<QCheckBox>(dialog, "toolPaletteShowScreenModeCheck")->setChecked(false);
        choose(dialog, "toolPaletteIconSizeCombo", "biggest");
        choose(dialog, "toolPaletteFlyoutOpenCombo", "click");
        child<QCheckBox>(dialog, "layerRowsShowFillCheck")->setChecked(false);
        press(dialog, QDialogButtonBox::Ok);
    });

    // A right click on the palette: the menu leads with Customize, then a separator.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), bar->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(bar, &event);
    QMenu* menu = nullptr;
    // The menu shows up without blocking this function, so it is looked for among the visible
    // top-level widgets until one is a menu.
    ASSERT_TRUE(test::wait_until([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* each = qobject_cast<QMenu*>(widget); each != nullptr && each->isVisible()) {
                menu = each;
            }
        }
        return menu != nullptr;
    }));
    // Guards the two index accesses that follow.
    ASSERT_GE(menu->actions().size(), 2);
    QAction* customize = menu->actions()[0];
    EXPECT_EQ(customize->objectName(), QStringLiteral("windowCustomizeToolPaletteAction"));
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    // The menu is closed first so that no popup is still holding the input when the dialog opens.
    menu->close();
    customize->trigger();
    ASSERT_TRUE(run.answers.all_answered());

    EXPECT_LT(rows_after, rows_before);
    const ToolPaletteCustomization& now = run.window().tool_palette_customization();
    EXPECT_TRUE(now.two_columns);
    EXPECT_TRUE(now.hidden_tools.contains(QStringLiteral("tools.lasso")));
    // Compared as a whole list: unticking one box must not hide the colours or Quick Mask as well.
    EXPECT_EQ(now.hidden_footer_items, QStringList{QStringLiteral("screen_mode")});
    // The choice is checked in the window and again in the settings, because applying and storing
    // are separate effects of OK.
    EXPECT_TRUE(stored_list("toolPalette/hiddenTools").contains(QStringLiteral("tools.lasso")));
    EXPECT_EQ(app_settings().value(QStringLiteral("toolPalette/layout")).toString(), QStringLiteral("two_columns"));
    EXPECT_EQ(stored_toolbar_icon_size(), ToolbarIconSize::Biggest);
    EXPECT_EQ(stored_tool_flyout_open_mode(), ToolFlyoutOpenMode::Click);
    // Biggest: 30 px icons and a 59 px palette.
    EXPECT_EQ(bar->iconSize(), QSize(30, 30));
    // The sizing table of the footer tests gives the same 59 for factor 1.5. It is the one-column
    // width, and it remains the minimum although two columns were chosen.
    EXPECT_EQ(bar->minimumWidth(), 59);
    // Palette buttons with a flyout are told apart by a property. The screen mode button may carry
    // it too, so it is left out by name.
    for (auto* group : run.window().findChildren<QToolButton*>()) {
        if (group->property("toolFlyout").toBool() && group->objectName() != QLatin1String("screenModeButton")) {
            EXPECT_EQ(group->popupMode(), QToolButton::InstantPopup) << group->objectName().toStdString();
        }
    }
    // isVisibleTo asks whether the spin box would show if the Layers panel did, so the result
    // doesn't depend on the panel itself being on screen.
    EXPECT_FALSE(run.window()
                     .findChild<QWidget*>(QStringLiteral("layerFillOpacitySpin"))
                     ->isVisibleTo(run.window().findChild<QWidget*>(QStringLiteral("layersPanel"))));
    EXPECT_TRUE(run.window().findChild<QToolButton*>(QStringLiteral("screenModeButton"))->isHidden());
}

// The dialog changes the window's Layers footer while it is still open, so Cancel has something to
// undo there. The other choices must simply not be stored.
TEST(ToolPaletteCustomizeWindow, CancelStoresNothingAndPutsTheFooterSizeBack) {
    Customize run;
    const int normal = footer_icon_width(run.window());
    ASSERT_GT(normal, 0);
    int tried = 0;
    run.answers.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
        child<QTabWidget>(dialog, "toolPaletteCustomizeTabs")->setCurrentIndex(1);
        choose(dialog, "layerFooterIconSizeCombo", "biggest");
        // Read from the main window, not the dialog: the trial size is already in force before any
        // button is pressed.
        tried = footer_icon_width(run.window());
        auto* list = child<QListWidget>(dialog, "layerFooterButtonsList");
        list->item(0)->setCheckState(Qt::Unchecked);
        // Changing one tick by hand means the list no longer matches a named preset, so the combo
        // has to move to "custom" by itself.
        EXPECT_EQ(child<QComboBox>(dialog, "layerFooterPresetCombo")->currentData().toString(),
                  QStringLiteral("custom"));
        press(dialog, QDialogButtonBox::Cancel);
    });
    run.window().findChild<QAction*>(QStringLiteral("windowCustomizeToolPaletteAction"))->trigger();
    ASSERT_TRUE(run.answers.all_answered());
    EXPECT_EQ(tried, 36);
    EXPECT_EQ(footer_icon_width(run.window()), normal);
    // contains is used and not value, because a default written by mistake would read the same as
    // a key that was left alone.
    const QSettings settings = app_settings();
    for (const char* key : {"toolPalette/hiddenTools", "layersPanel/hiddenFooterButtons", "layersPanel/footerIconSize",
                            "preferences/toolbarIconSize"}) {
        EXPECT_FALSE(settings.contains(QLatin1String(key))) << key;
    }
}

// The second request is made from inside the answer, while the first dialog is open. It has to
// return at once; a second modal dialog would hold the answer up.
TEST(ToolPaletteCustomizeWindow, ASecondRequestRaisesTheOpenDialogOnItsTab) {
    Customize run;
    int dialogs = 0;
    int tab = -1;
    run.answers.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
        run.window().show_tool_palette_customization(1, nullptr);
        // Counted below the window by object name, so a second dialog opened by the request would
        // make this 2.
        dialogs = static_cast<int>(run.window().findChildren<QDialog*>(QLatin1String(kDialog)).size());
        tab = child<QTabWidget>(dialog, "toolPaletteCustomizeTabs")->currentIndex();
        press(dialog, QDialogButtonBox::Cancel);
    });
    // The first request asks for tab 0, so a current tab of 1 can only come from the nested
    // request.
    run.window().show_tool_palette_customization(0, nullptr);
    ASSERT_TRUE(run.answers.all_answered());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(tab, 1);
}

TEST(ToolPaletteCustomizeWindow, ResetToDefaultResetsBothTabsAndUnknownHiddenToolsSurvive) {
    Customize run;
    ToolPaletteCustomization start = run.window().tool_palette_customization();
    // One hidden tool exists and one is unknown to this program. Reset should show the first again
    // and leave the second alone, so that settings shared with another build keep it.
    start.hidden_tools = {QStringLiteral("tools.brush"), QStringLiteral("tools.not_in_this_build")};
    start.hidden_footer_buttons = {QStringLiteral("delete")};
    start.ungroup_tools = true;
    // Applied directly, without the dialog, so that the dialog opens on a state that differs from
    // the defaults on both tabs.
    run.window().apply_tool_palette_customization(start);
    bool flyout_disabled = false;
    bool footer_list_reset = false;
    run.answers.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
        // With ungrouped tools there are no flyouts to open, so the choice of how to open them is
        // greyed out.
        flyout_disabled = !child<QComboBox>(dialog, "toolPaletteFlyoutOpenCombo")->isEnabled();
        child<QPushButton>(dialog, "toolPaletteCustomizeResetButton")->click();
        auto* list = child<QListWidget>(dialog, "layerFooterButtonsList");
        int unchecked = 0;
        for (int row = 0; row < list->count(); ++row) {
            unchecked += list->item(row)->checkState() == Qt::Checked ? 0 : 1;
        }
        // The default footer doesn't show everything: six buttons are unticked in it, and the
        // preset combo has to name that state.
        footer_list_reset = unchecked == 6 && child<QComboBox>(dialog, "layerFooterPresetCombo")->currentData() ==
                                                  QStringLiteral("velmor");
        EXPECT_FALSE(child<QCheckBox>(dialog, "toolPaletteUngroupToolsCheck")->isChecked());
        press(dialog, QDialogButtonBox::Ok);
    });
    run.window().show_tool_palette_customization(0, nullptr);
    ASSERT_TRUE(run.answers.all_answered());
    EXPECT_TRUE(flyout_disabled);
    EXPECT_TRUE(footer_list_reset);
    // An exact comparison: the brush is gone from the hidden list, and the unknown id, which has
    // no tick to change, came through OK.
    EXPECT_EQ(run.window().tool_palette_customization().hidden_tools,
              QStringList{QStringLiteral("tools.not_in_this_build")});
    EXPECT_FALSE(run.window().tool_palette_customization().ungroup_tools);
}

// No answer is registered, so a dialog that did appear would have nobody to close it.
TEST(ToolPaletteCustomizeWindow, UnattendedNothingIsShownAndTheFooterSizeIsKept) {
    Customize run;
    run.window().set_unattended_automation(true);
    // An empty optional means the callback was not called, which a plain size could not express.
    std::optional<ToolbarIconSize> heard;
    const ToolPaletteCatalog catalog = run.window().tool_palette_catalog();
    ToolPaletteDialogChoice start;
    start.layer_footer_icon_size = ToolbarIconSize::Small;
    // With automation unattended the request ends like a cancel: no choice comes back, and the
    // callback receives the footer size it started with, Small.
    const std::optional<ToolPaletteDialogChoice> chosen = request_tool_palette_customization(
        &run.window(), catalog, start, ToolPaletteCustomizeTab::Tools, [&](ToolbarIconSize size) { heard = size; });
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(heard, ToolbarIconSize::Small);
    run.window().set_unattended_automation(false);
}

TEST(ToolPaletteCatalogue, ListsTheLivePaletteTheFooterAndTheColours) {
    Customize run;
    const ToolPaletteCatalog catalog = run.window().tool_palette_catalog();
    // Five clusters are needed before index 4 can be read; more of them are allowed.
    ASSERT_GE(catalog.clusters.size(), 5);
    EXPECT_EQ(catalog.clusters[0].title, QStringLiteral("Select"));
    EXPECT_EQ(catalog.clusters[4].title, QStringLiteral("View"));
    EXPECT_EQ(catalog.footer_buttons.size(), 14);
    EXPECT_EQ(catalog.footer_buttons.front().id, QStringLiteral("new_layer"));
    EXPECT_EQ(catalog.foreground, QColor(Qt::black));
    EXPECT_FALSE(catalog.screen_mode_icon.isNull());
    bool grouped = false;
    for (const ToolPaletteCatalogSlot& slot : catalog.clusters[0].tool_slots) {
        // The front of an empty list must not be read, so this is an ASSERT and not an EXPECT.
        ASSERT_FALSE(slot.tools.isEmpty());
        EXPECT_TRUE(slot.tools.front().id.startsWith(QStringLiteral("tools.")));
        // One real group among the slots is enough; single tools such as Zoom are not marked as
        // groups.
        grouped = grouped || (slot.grouped && slot.tools.size() > 1);
    }
    EXPECT_TRUE(grouped);
}

TEST(ToolPaletteScreenModeButton, AClickCyclesTheThreeModesAndItsMenuListsThem) {
    Customize run;
    auto* button = run.window().findChild<QToolButton*>(QStringLiteral("screenModeButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    const QList<QAction*> entries = button->menu()->actions();
    // Three modes, a separator and the cycle command.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0]->objectName(), QStringLiteral("viewScreenModeStandardAction"));
    EXPECT_TRUE(entries[3]->isSeparator());
    EXPECT_EQ(entries[4]->objectName(), QStringLiteral("viewScreenModeCycleAction"));
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Screen Mode: Standard")));
    using Mode = MainWindow::ScreenMode;
    // The round ends on Standard, so it proves the wrap-around and also leaves the window in the
    // mode it began with.
    for (const Mode expected : {Mode::FullScreenWithMenus, Mode::FullScreen, Mode::Standard}) {
        button->click();
        EXPECT_EQ(run.window().screen_mode(), expected);
    }
}

TEST(TypeMenu, HoldsItsEntriesInOrderWithTheirData) {
    Customize run;
    auto* menu = run.window().findChild<QMenu*>(QStringLiteral("typeMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions()) {
        // A separator becomes a dash and a submenu is named after its menu, not after the action
        // that opens it. Everything else gives its own object name.
        names.push_back(action->isSeparator()       ? QStringLiteral("-")
                        : action->menu() != nullptr ? action->menu()->objectName()
                                                    : action->objectName());
    }
    const QStringList expected{"typeCharacterPanelAction",
                               "typeParagraphPanelAction",
                               "-",
                               "typeAlignmentMenu",
                               "typeDirectionMenu",
                               "typeOrientationMenu",
                               "-",
                               "typeAntiAliasMenu",
                               "typeOpenTypeMenu",
                               "-",
                               "typeCreateWorkPathAction",
                               "typeConvertToShapeAction",
                               "typeFlipTextOnPathAction",
                               "-",
                               "typeRasterizeAction",
                               "typeWarpTextAction",
                               "-",
                               "typeUpdateAllTextLayersAction",
                               "typeReplaceAllMissingFontsAction",
                               "typeResolveMissingFontsAction",
                               "-",
                               "typePasteLoremIpsumAction",
                               "-",
                               "typeRecognizeTextAction",
                               "typeCopyTextFromImageAction",
                               "typeFindMatchingFontAction"};
    // Comparing the whole list catches an entry that is missing, added or moved, together with the
    // place of the separators.
    EXPECT_EQ(names, expected);

    struct Case {
        const char* object_name;
        QVariant data;
    };
    // The data is a word for the alignment entry and a number for the others, so the table holds
    // variants. The submenus are covered too, because findChild searches below the menu.
    for (const Case& each : {Case{"typeAlignJustifyCenterAction", QStringLiteral("justifyCenter")},
                             Case{"typeAntiAliasSharpAction", 4}, Case{"typeAntiAliasWindowsLcdAction", 6},
                             Case{"typeDirectionAutoAction", 2}, Case{"typeOpenTypeOrdinalsAction", 6}}) {
        auto* action = menu->findChild<QAction*>(QLatin1String(each.object_name));
        ASSERT_NE(action, nullptr) << each.object_name;
        EXPECT_EQ(action->data(), each.data) << each.object_name;
        EXPECT_TRUE(action->isCheckable()) << each.object_name;
    }
    // Flip Text on Path follows the active layer: disabled in a new window and with a document alone.
    auto* flip = menu->findChild<QAction*>(QStringLiteral("typeFlipTextOnPathAction"));
    EXPECT_FALSE(flip->isEnabled());
    run.harness.add_blank_document();
    EXPECT_FALSE(flip->isEnabled());
    // Convert to Shape is not greyed out by the missing type layer, unlike Flip Text on Path
    // above.
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("typeConvertToShapeAction"))->isEnabled());

    // An entry reaches its command: without a selection Find Matching Font asks for one.
    menu->findChild<QAction*>(QStringLiteral("typeFindMatchingFontAction"))->trigger();
    // Read right after the trigger, before another message can take the status bar over.
    EXPECT_EQ(run.window().statusBar()->currentMessage(),
              QStringLiteral("Select one line of text in the image first, then choose Find Matching Font."));
}

TEST(TypeMenu, AlignmentEntriesAlignTheParagraphBeingEdited) {
    Customize run;
    run.harness.add_blank_document(400, 300);
    // The inline editor needs the keyboard focus, which only an active window can give.
    run.window().activateWindow();
    (void)QTest::qWaitForWindowActive(&run.window());
    CanvasWidget& canvas = *run.window().active_canvas();
    run.window().activate_tool(CanvasTool::Type);
    canvas.set_zoom(1.0);
    // Start and end are the same point, so this is a click with the Type tool, and it opens the
    // inline editor there.
    test::drag_on_canvas(canvas, QPoint(50, 50), QPoint(50, 50));
    QTextEdit* editor = test::inline_text_editor(canvas);
    ASSERT_NE(editor, nullptr);
    test::type_characters(editor, QStringLiteral("Hello"));
    // Two alignments in a row, so the second has to replace the first and not just be applied to
    // fresh text.
    for (const char* name : {"typeAlignCenterAction", "typeAlignRightAction"}) {
        auto* entry = run.window().findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(entry, nullptr) << name;
        entry->trigger();
        // The entry's own data is the expected value: it holds the same word that names the
        // alignment of the block with the cursor.
        EXPECT_EQ(paragraph_alignment_name(editor->textCursor().blockFormat()), entry->data().toString()) << name;
    }
}

}  // namespace
}  // namespace velmor::ui

// The Layers panel's footer in the real window: its buttons and their
// modifier clicks, layer rows dropped on the drop buttons (posted drag
// events with the list's drag data, since offscreen no platform drag runs)
// with the floating hint, the menus, and the footer's customisation from its
// context menu with the preferences read back.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/tools/tool_palette_customization.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/layers_panel_footer.h"

namespace velmor::ui {
namespace {

// Drives the footer's buttons with synthetic mouse clicks, drag events and menu toggles, then
// checks the layer order, undo label, status text, button state and stored settings. Most tests
// share one small layer tree with a folder in it, and a fixture that opens the window and can
// first reveal the buttons hidden by default. Helpers that click or select also process pending
// events, so the tests read a settled window. Several tests run their steps on one document, so
// each step starts from the order the previous one left.
Layer pixel(std::uint64_t id, const std::string& name) {
    Layer layer(id, name, PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 4, 4});
    return layer;
}

// Bottom first: A (1), Folder (10) = {c (11), d (12)}, B (2).
Document stack() {
    Document document(16, 16, PixelFormat::rgba8());
    document.add_layer(pixel(1, "A"));
    Layer folder(10, "Folder", LayerKind::group);
    folder.children().push_back(pixel(11, "c"));
    folder.children().push_back(pixel(12, "d"));
    document.add_layer(std::move(folder));
    document.add_layer(pixel(2, "B"));
    // B is active, so a click on a footer button acts on it unless a test selects another layer
    // first.
    document.set_active_layer(2);
    return document;
}

// Fixture around one window. With all_shown the list of hidden buttons is emptied, so that each
// button can be clicked; pass false to see the default set. The constructor body may use window()
// although harness is declared below it, because members are built before the body runs.
struct Footer {
    explicit Footer(bool all_shown = true) {
        if (all_shown) {
            ToolPaletteCustomization customization = window().tool_palette_customization();
            customization.hidden_footer_buttons.clear();
            window().apply_tool_palette_customization(customization);
        }
    }
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    QAbstractButton& button(const char* name) {
        auto* found = window().findChild<QAbstractButton*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    std::size_t steps() { return window().session().history.undo_states.size(); }
    QString label() { return window().session().history.current_label; }
    QString status() { return window().statusBar()->currentMessage(); }
    // Lists names from the bottom up and leaves out the children of folders, so a layer that
    // leaves its folder shows up here as a new entry.
    std::vector<std::string> top_level_names() {
        std::vector<std::string> names;
        for (const Layer& layer : window().document().layers()) {
            names.push_back(layer.name());
        }
        return names;
    }
    // Sends a press and a release to the middle of the button, carrying the modifiers as a real
    // click would, then processes events so that follow-up work is done before the test reads the
    // result.
    void click(const char* name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(&button(name), Qt::LeftButton, modifiers);
        QApplication::processEvents();
    }
    void select(const std::vector<std::uint64_t>& ids, std::uint64_t current) {
        window().select_layers_in_layer_list(ids, current, false);
        QApplication::processEvents();
    }
    // Packs ids the way the layer list does for its own drags. The object has no parent, so the
    // caller owns it and must keep it alive while events point to it.
    QMimeData* layer_data(const std::vector<std::uint64_t>& ids) {
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kLayerIdsMimeType), layer_ids_to_mime_data(ids));
        return data;
    }
};

TEST(LayersPanelFooterWindow, FourteenButtonsInOrderWithTheDefaultSixHidden) {
    Footer footer(false);
    const std::vector<LayerFooterButton> buttons = layer_footer_buttons(footer.window());
    // The sizes have to match before the loop uses one index for both lists.
    ASSERT_EQ(buttons.size(), kLayerFooterButtonIds.size());
    const QStringList hidden{"link", "merge_down", "merge_visible", "move_down", "move_up", "rasterize"};
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        const LayerFooterButton& entry = buttons[index];
        EXPECT_EQ(entry.id, QLatin1String(kLayerFooterButtonIds[index]));
        EXPECT_TRUE(entry.button->property("layerActionButton").toBool());
        EXPECT_EQ(entry.button->iconSize(), QSize(24, 24));
        EXPECT_EQ(entry.button->focusPolicy(), Qt::NoFocus);
        // Visibility is asked relative to the panel, because isVisible() would also be false when
        // the panel or the window itself is not shown.
        EXPECT_EQ(entry.button->isVisibleTo(footer.window().layer_list()->parentWidget()), !hidden.contains(entry.id))
            << entry.id.toStdString();
    }
    EXPECT_EQ(footer.button("layerNewButton").property("layerDropAction").toString(), QStringLiteral("duplicate"));
    EXPECT_EQ(footer.button("layerNewFolderButton").property("layerDropAction").toString(), QStringLiteral("folder"));
    EXPECT_EQ(footer.button("layerDeleteButton").property("layerDropAction").toString(), QStringLiteral("delete"));
    // An invalid value means the property was never set: this button takes no dropped layers.
    EXPECT_FALSE(footer.button("layerMergeDownButton").property("layerDropAction").isValid());
    EXPECT_EQ(footer.button("layerMoveUpButton").toolTip(),
              QStringLiteral("Move Layer Up\nShift-click to bring it to the front\n"
                             "Alt-click to move it out of its folder, above it"));
    // Without a document the document buttons wait; the Link button starts off.
    EXPECT_FALSE(footer.button("layerNewButton").isEnabled());
    EXPECT_FALSE(footer.button("layerLinkButton").isEnabled());
    footer.harness.add_document(stack());
    EXPECT_TRUE(footer.button("layerNewButton").isEnabled());
}

TEST(LayersPanelFooterWindow, NewLayerClicksAddAboveOrBelowOrOpenTheDialog) {
    Footer footer;
    footer.harness.add_document(stack());
    footer.click("layerNewButton");
    std::vector<std::string> names = footer.top_level_names();
    ASSERT_EQ(names.size(), 4u);
    // rfind() with position 0 can match at the start only, so this is a prefix test; the rest of
    // the generated name is left open.
    EXPECT_EQ(names.back().rfind("Layer ", 0), 0u) << names.back();  // above B
    footer.select({1}, 1);
    footer.click("layerNewButton", Qt::ControlModifier);
    names = footer.top_level_names();
    ASSERT_EQ(names.size(), 5u);
    // A was the bottom layer, so a layer added below it becomes the first in the list.
    EXPECT_EQ(names.front().rfind("Layer ", 0), 0u) << names.front();  // below A
    EXPECT_EQ(names[1], "A");

    test::DialogAnswerer answers;
    // This flag shows that the handler really ran; the unchanged layer count alone would also fit
    // a click that did nothing.
    bool opened = false;
    answers.expect(QStringLiteral("newLayerDialog"), [&opened](QWidget& dialog) {
        opened = true;
        static_cast<QDialog&>(dialog).reject();
    });
    const std::size_t before = footer.window().document().layers().size();
    footer.click("layerNewButton", Qt::AltModifier);
    EXPECT_TRUE(opened);
    EXPECT_EQ(footer.window().document().layers().size(), before);
}

TEST(LayersPanelFooterWindow, MoveAndMergeClicksFollowTheirModifiersWithAltWinning) {
    Footer footer;
    footer.harness.add_document(stack());
    footer.select({1}, 1);
    footer.click("layerMoveUpButton", Qt::ShiftModifier);
    // A starts at the bottom and jumps over both Folder and B in one click.
    EXPECT_EQ(footer.top_level_names(), (std::vector<std::string>{"Folder", "B", "A"}));
    EXPECT_EQ(footer.label(), QStringLiteral("Bring to front"));
    footer.click("layerMoveDownButton");
    // Without a modifier the layer moves a single place: A and B swap, and Folder stays where it
    // is.
    EXPECT_EQ(footer.top_level_names(), (std::vector<std::string>{"Folder", "A", "B"}));

    footer.select({11}, 11);
    footer.click("layerMoveUpButton", Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(footer.label(), QStringLiteral("Move layer out of folder"));
    // Alt decides although Shift is held too: c leaves Folder and lands directly above it, below
    // A.
    EXPECT_EQ(footer.top_level_names(), (std::vector<std::string>{"Folder", "c", "A", "B"}));

    // A keyboard activation after a modified click acts as a plain click.
    footer.select({2}, 2);
    // click() sends no mouse event, so there are no modifiers to read and the button must not fall
    // back on those of an earlier click. B moves one place, below A.
    footer.button("layerMoveDownButton").click();
    EXPECT_EQ(footer.top_level_names(), (std::vector<std::string>{"Folder", "c", "B", "A"}));

    const std::size_t layers = footer.window().document().layers().size();
    footer.click("layerMergeDownButton", Qt::ShiftModifier | Qt::AltModifier);
    // With both modifiers Alt wins again; a plain merge would lower the count, not raise it.
    EXPECT_EQ(footer.window().document().layers().size(), layers + 1);  // the visible layers merged into a copy
    // The old message is cleared so that the text checked next can only come from the following
    // click.
    footer.window().statusBar()->clearMessage();
    footer.click("layerMergeDownButton", Qt::ShiftModifier);
    EXPECT_EQ(footer.status(), QStringLiteral("Merged the visible layers"));
}

TEST(LayersPanelFooterWindow, MaskClicksAddALayerOrAVectorMask) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool vector;
        bool hidden;
    };
    for (const Case& item : {Case{Qt::NoModifier, false, false}, Case{Qt::AltModifier, false, true},
                             Case{Qt::ControlModifier | Qt::AltModifier, true, true}}) {
        // Each case gets a new window and document, so a mask added by one case cannot satisfy the
        // next.
        Footer footer;
        footer.harness.add_document(stack());
        footer.window().refresh_layer_controls();
        footer.click("layerAddMaskButton", item.modifiers);
        const Layer* layer = footer.window().document().find_layer(2);
        ASSERT_NE(layer, nullptr);
        if (item.vector) {
            ASSERT_NE(layer->vector_mask(), nullptr);
            // The vector variant must not leave a pixel mask behind as well.
            EXPECT_FALSE(layer->mask().has_value());
        } else {
            ASSERT_TRUE(layer->mask().has_value());
            const LayerMask& mask = *layer->mask();
            // A mask may hold no pixels, and then its default colour stands for the whole area;
            // otherwise the first sample is read. A plain click gives 255, which reveals the
            // layer, and Alt gives 0, which hides it.
            const int value = mask.pixels.empty() ? mask.default_color : mask.pixels.data()[0];
            EXPECT_EQ(value, item.hidden ? 0 : 255);
        }
    }
}

TEST(LayersPanelFooterWindow, RowsDroppedOnTheButtonsDeleteGroupOrDuplicateWithAHint) {
    Footer footer;
    footer.harness.add_document(stack());
    struct Case {
        const char* button;
        const char* hint;
        std::uint64_t dragged;
        const char* label;
    };
    // The cases run in this order on one document: B is duplicated, then A, then B goes into a new
    // folder, and last c is deleted from inside Folder. The checks after the loop rely on all
    // four.
    for (const Case& item : {Case{"layerDuplicateButton", "Duplicate Layer", 2, "Duplicate layer"},
                             Case{"layerNewButton", "Duplicate Layer", 1, "Duplicate layer"},
                             Case{"layerNewFolderButton", "New Folder", 2, "New folder"},
                             Case{"layerDeleteButton", "Delete Layer", 11, "Delete layer"}}) {
        QAbstractButton& target = footer.button(item.button);
        // The events keep a bare pointer to the data, so it has to outlive both the enter and the
        // drop.
        const std::unique_ptr<QMimeData> data(footer.layer_data({item.dragged}));
        const QPoint middle = target.rect().center();
        QDragEnterEvent enter(middle, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(target.property("layerDropActive").toBool());
        auto* hint = footer.window().findChild<QWidget*>(QStringLiteral("layerDropHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->accessibleName(), QLatin1String(item.hint));
        const QPoint top = target.mapTo(&footer.window(), QPoint(0, 0));
        // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row
        // below the hint. For a button at y = 500 the hint's last row is 495, which leaves a gap
        // of 4 pixels.
        EXPECT_EQ(hint->geometry().bottom() + 1, top.y() - 4);
        // Integer halves mirror how the centre is worked out: a button at x = 100 with width 25
        // and a hint 60 wide give 100 + 12 - 30 = 82.
        const int centred = top.x() + (target.width() - 1) / 2 - hint->width() / 2;
        // The hint stays inside the window at both sides. The inner max() keeps the upper limit
        // from falling below 0, as std::clamp needs its limits in order; a hint wider than the
        // window ends up at x = 0.
        EXPECT_EQ(hint->x(), std::clamp(centred, 0, std::max(0, footer.window().width() - hint->width())));

        const std::size_t before = footer.steps();
        const std::size_t count = footer.window().document().layers().size();
        QDropEvent drop(middle, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        QApplication::processEvents();
        EXPECT_FALSE(target.property("layerDropActive").toBool());
        // The hint is hidden after the drop, not destroyed, so the pointer from before the drop
        // can still be used.
        EXPECT_FALSE(hint->isVisible());
        EXPECT_EQ(footer.steps(), before + 1) << item.button;
        EXPECT_EQ(footer.label(), QLatin1String(item.label)) << item.button;
        // Only a duplicate adds a top-level entry. Grouping puts a folder where B was, and
        // deleting c changes nothing outside Folder.
        if (std::string(item.label) == "Duplicate layer") {
            EXPECT_EQ(footer.window().document().layers().size(), count + 1);
        }
    }
    // B went into a folder of its own; c is gone from its folder.
    const Layer* folder = footer.window().document().find_layer(10);
    ASSERT_NE(folder, nullptr);
    // Folder held c and d, so just d is left.
    EXPECT_EQ(folder->children().size(), 1u);
    for (const Layer& layer : footer.window().document().layers()) {
        EXPECT_NE(layer.id(), 2u);
    }
    // B is missing from the top level yet find_layer() finds it, so it must sit inside a folder.
    EXPECT_NE(footer.window().document().find_layer(2), nullptr);

    // A drag without layer ids is left to the button.
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QAbstractButton& remove = footer.button("layerDeleteButton");
    QApplication::sendEvent(&remove, &enter);
    EXPECT_FALSE(remove.property("layerDropActive").toBool());
}

TEST(LayersPanelFooterWindow, MergeVisibleFollowsItsActionAndTheStylesMenuListsItsEntries) {
    Footer footer;
    footer.harness.add_document(stack());
    auto* merge = footer.window().findChild<QAction*>(QStringLiteral("layerMergeVisibleLayersAction"));
    ASSERT_NE(merge, nullptr);
    // Only the action is switched here; the button has to follow it in both directions.
    merge->setEnabled(false);
    EXPECT_FALSE(footer.button("layerMergeVisibleButton").isEnabled());
    merge->setEnabled(true);
    EXPECT_TRUE(footer.button("layerMergeVisibleButton").isEnabled());

    auto* menu = footer.window().findChild<QMenu*>(QStringLiteral("layerStylesButtonMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions()) {
        // Separators are written as "-", so the comparison covers the grouping as well as the
        // order.
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    EXPECT_EQ(
        names,
        (QStringList{"layerStylePresetsAction", "-", "layerBlendingOptionsAction", "-", "layerStylesBevelEmbossAction",
                     "layerStylesStrokeAction", "layerStylesInnerShadowAction", "layerStylesInnerGlowAction",
                     "layerStylesSatinAction", "layerStylesColorOverlayAction", "layerStylesGradientOverlayAction",
                     "layerStylesPatternOverlayAction", "layerStylesOuterGlowAction", "layerStylesDropShadowAction"}));
    // Index 4 counts the separators: presets, separator, blending options, separator, bevel. The
    // doubled ampersand shows as a single one; a lone ampersand would mark a shortcut letter.
    EXPECT_EQ(menu->actions()[4]->text(), QStringLiteral("Bevel && Emboss..."));

    footer.click("layerAnimationButton");
    AnimationPreviewWindow* preview = animation_preview_window(footer.window());
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    preview->close();
}

TEST(LayersPanelFooterWindow, TheContextMenuHidesButtonsButNeverTheLastAndStoresTheChoice) {
    Footer footer(false);
    show_layer_footer_menu(footer.window(), QPoint(10, 10));
    auto* menu = footer.window().findChild<QMenu*>(QStringLiteral("layerFooterButtonsMenu"));
    ASSERT_NE(menu, nullptr);
    auto* show_all = menu->findChild<QAction*>(QStringLiteral("layerFooterShowAllAction"));
    ASSERT_NE(show_all, nullptr);
    EXPECT_TRUE(show_all->isEnabled());
    show_all->trigger();
    EXPECT_TRUE(footer.window().tool_palette_customization().hidden_footer_buttons.isEmpty());
    // Six buttons are hidden by default, and the setting records exactly those the user has chosen
    // to show.
    EXPECT_EQ(footer.harness.setting(QStringLiteral("layersPanel/shownFooterButtons")).toStringList().size(), 6);
    menu->close();
    // A closed menu that waits for its deferred deletion is still a child of the window. Flushing
    // those events keeps the next lookup by the same name from returning the old menu.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Hide all but two, then the second-to-last: the last row is locked.
    ToolPaletteCustomization customization = footer.window().tool_palette_customization();
    // After Show All the hidden list is empty, so this hides 12 of the 14 buttons and leaves New
    // Layer and Delete.
    for (const char* id : kLayerFooterButtonIds) {
        if (QLatin1String(id) != QLatin1String("new_layer") && QLatin1String(id) != QLatin1String("delete")) {
            customization.hidden_footer_buttons.append(QLatin1String(id));
        }
    }
    footer.window().apply_tool_palette_customization(customization);
    show_layer_footer_menu(footer.window(), QPoint(10, 10));
    // The earlier pointer belonged to the closed menu, so the new one has to be looked up again.
    menu = footer.window().findChild<QMenu*>(QStringLiteral("layerFooterButtonsMenu"));
    ASSERT_NE(menu, nullptr);
    // Each row has both a check box and an action, and the lock on the last button must reach both
    // of them.
    auto* delete_box = menu->findChild<QCheckBox*>(QStringLiteral("layerFooterToggleBox_delete"));
    auto* new_box = menu->findChild<QCheckBox*>(QStringLiteral("layerFooterToggleBox_new_layer"));
    auto* new_action = menu->findChild<QAction*>(QStringLiteral("layerFooterToggle_new_layer"));
    ASSERT_TRUE(delete_box != nullptr && new_box != nullptr && new_action != nullptr);
    EXPECT_TRUE(new_box->isEnabled());
    EXPECT_EQ(new_box->text(), QStringLiteral("New Layer"));
    // Hiding Delete leaves New Layer as the only button, so its row is disabled but stays checked
    // and cannot be switched off.
    delete_box->click();
    EXPECT_FALSE(new_box->isEnabled());
    EXPECT_FALSE(new_action->isEnabled());
    EXPECT_TRUE(new_box->isChecked());
    EXPECT_TRUE(footer.window().tool_palette_customization().hidden_footer_buttons.contains("delete"));
    // The choice is stored as soon as the box is clicked, while the menu is still open.
    EXPECT_TRUE(footer.harness.setting(QStringLiteral("layersPanel/hiddenFooterButtons"))
                    .toStringList()
                    .contains(QStringLiteral("delete")));
    EXPECT_FALSE(footer.button("layerDeleteButton").isVisibleTo(footer.window().layer_list()->parentWidget()));
    menu->close();
}

TEST(LayersPanelFooterWindow, AStoredOrderWithAStaleIdAndTheBiggestIcons) {
    // The settings are written through the harness's callback so that they are there when the
    // window reads its footer preferences.
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(
            QStringLiteral("layersPanel/footerButtonOrder"),
            QStringList{"delete", "gone", "new_layer", "duplicate", "new_folder", "new_adjustment", "layer_styles",
                        "add_mask", "link", "move_up", "move_down", "merge_down", "merge_visible", "rasterize"});
        settings.setValue(QStringLiteral("layersPanel/footerIconSize"), QStringLiteral("biggest"));
    });
    const std::vector<LayerFooterButton> ordered = ordered_layer_footer_buttons(harness.window());
    QStringList ids;
    for (const LayerFooterButton& entry : ordered) {
        ids << entry.id;
    }
    // The unknown id "gone" is dropped, and "animation", which the stored list lacks, is added at
    // the end: 14 stored - 1 + 1 = 14.
    EXPECT_EQ(ids, (QStringList{"delete", "new_layer", "duplicate", "new_folder", "new_adjustment", "layer_styles",
                                "add_mask", "link", "move_up", "move_down", "merge_down", "merge_visible", "rasterize",
                                "animation"}));
    auto* layout =
        harness.window().findChild<QAbstractButton*>(QStringLiteral("layerDeleteButton"))->parentWidget()->layout();
    ASSERT_NE(layout, nullptr);
    for (const LayerFooterButton& entry : ordered) {
        EXPECT_EQ(entry.button->iconSize(), QSize(36, 36));
        EXPECT_EQ(entry.button->property("layerFooterIconSize").toString(), QStringLiteral("biggest"));
    }
    // The size is applied to the existing buttons, so the entries fetched earlier stay valid and
    // show the change from 36 to 18 pixels.
    apply_layer_footer_icon_size(harness.window(), ToolbarIconSize::Smallest);
    EXPECT_EQ(ordered.front().button->iconSize(), QSize(18, 18));
    EXPECT_EQ(ordered.front().button->property("layerFooterIconSize").toString(), QStringLiteral("smallest"));
}

}  // namespace
}  // namespace velmor::ui

// The window's side of the palette customization: the catalogue of what the
// palette and the Layers footer hold, the Customize Tool Palette dialog and
// what its OK applies, the icon size and flyout mode (also from the
// Preferences dialog), the palette's rescaling and its context menu.

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "ui/tools/color_well.h"
#include "ui/tools/tool_flyouts_p.h"
#include "ui/tools/tool_palette_customize_dialog.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/tools/tool_palette_layout.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/layers_panel_footer.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_style_sheet.h"

namespace velmor::ui {

namespace {

// Translates in the MainWindow context, the one the QT_TRANSLATE_NOOP marks below use. A different
// context here would miss their translations and show the source text.
[[nodiscard]] QString window_tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// The tool's id is read from the action's toolPaletteToolId property; an action without that
// property yields an empty id. The shortcut is turned into the platform's own notation because it
// is meant for display.
[[nodiscard]] ToolPaletteCatalogTool catalog_tool(const QAction& action) {
    return {action.property("toolPaletteToolId").toString(), clean_action_text(&action), action.icon(),
            action.shortcut().toString(QKeySequence::NativeText)};
}

// Selects the item whose user data equals the token exactly, with case counted. A token the box
// does not hold leaves the selection alone, since passing findData's -1 on to setCurrentIndex
// would clear it.
void select_combo_data(QComboBox& box, const QString& token) {
    const int index = box.findData(token, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        box.setCurrentIndex(index);
    }
}

}  // namespace

// The table only marks its strings for extraction and translates them at the call, so the title
// follows the language in force at that moment. The index is clamped to the table: -1 gives
// "Select" and 7 gives "View".
QString tool_palette_cluster_title(int index) {
    static constexpr const char* kTitles[] = {
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Select"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Paint"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Retouch"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Draw and Type"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "View"),
    };
    return window_tr(kTitles[std::clamp(index, 0, 4)]);
}

// Collects a snapshot of ids, texts, icons and colors for the customize dialog, which then needs
// no access to the palette's own objects. Every source is optional here: a missing layout, footer,
// quick mask action or screen mode button leaves its part of the catalogue at the default.
ToolPaletteCatalog MainWindow::tool_palette_catalog() const {
    ToolPaletteCatalog catalog;
    if (const ToolPaletteLayout* layout = tool_palette_layout()) {
        for (const ToolPaletteLayout::Slot& slot : layout->slots_list()) {
            // Clusters are made up to the slot's section before it is indexed below. A first slot
            // in section 2 creates clusters 0, 1 and 2, so a section without tools still keeps its
            // place. Sections past 4 repeat the last title.
            while (slot.section >= catalog.clusters.size()) {
                const int made = static_cast<int>(catalog.clusters.size());
                catalog.clusters.push_back({tool_palette_cluster_title(std::min(made, 4)), {}});
            }
            ToolPaletteCatalogSlot entry;
            for (const QAction* action : slot.members) {
                if (action != nullptr) {
                    entry.tools.push_back(catalog_tool(*action));
                }
            }
            // A slot whose members are all null gives no entry. The front() calls below depend on
            // this test.
            if (entry.tools.isEmpty()) {
                continue;
            }
            // A slot with a menu is a flyout and takes the menu's title as its label; a single
            // tool is labelled with its own text. In both cases the shortcut is that of the first
            // tool.
            entry.grouped = slot.menu != nullptr;
            entry.label = entry.grouped ? slot.menu->title() : entry.tools.front().text;
            entry.shortcut = entry.tools.front().shortcut;
            catalog.clusters[slot.section].tool_slots.push_back(entry);
        }
    }
    // The footer label is kept as source text in the table and translated only here. An entry
    // without a live button is still listed, with an empty icon.
    for (const LayerFooterButton& button : layer_footer_buttons(*this)) {
        catalog.footer_buttons.push_back(
            {button.id, window_tr(button.footer_label), button.button != nullptr ? button.button->icon() : QIcon()});
    }
    // Both swatches must exist before either color is read, so the catalogue never mixes one live
    // color with one default.
    if (const ToolPaletteFooter* footer = tool_palette_footer();
        footer != nullptr && footer->foreground_swatch() != nullptr && footer->background_swatch() != nullptr) {
        catalog.foreground = footer->foreground_swatch()->color();
        catalog.background = footer->background_swatch()->color();
    }
    if (const auto* quick_mask = findChild<QAction*>(QStringLiteral("selectQuickMaskAction"))) {
        catalog.quick_mask_icon = quick_mask->icon();
    }
    if (screen_mode_button_ != nullptr) {
        catalog.screen_mode_icon = screen_mode_button_->icon();
    }
    return catalog;
}

// Gathers the current state, runs the dialog and applies what comes back. Tab 1 opens the Layers
// panel page and any other number the Tools page. The parent may be another dialog; null stands
// for the window itself.
void MainWindow::show_tool_palette_customization(int tab, QWidget* parent) {
    const auto which = tab == 1 ? ToolPaletteCustomizeTab::LayersPanel : ToolPaletteCustomizeTab::Tools;
    // One customize dialog at a time: if one is found below the window, the call just turns it to
    // the wanted tab and brings it forward, keeping the choices already made in it.
    if (auto* open = findChild<QDialog*>(QStringLiteral("toolPaletteCustomizeDialog"))) {
        if (auto* tabs = open->findChild<QTabWidget*>(QStringLiteral("toolPaletteCustomizeTabs"))) {
            tabs->setCurrentIndex(which == ToolPaletteCustomizeTab::LayersPanel ? 1 : 0);
        }
        open->raise();
        open->activateWindow();
        return;
    }
    const ToolPaletteCatalog catalog = tool_palette_catalog();
    ToolPaletteDialogChoice current;
    current.customization = tool_palette_customization_;
    current.tool_icon_size = stored_toolbar_icon_size();
    current.flyout_open_mode = tool_flyout_open_mode_;
    current.layer_footer_icon_size = layer_footer_icon_size(*this);
    current.layer_row_options = view_.layer_row_options;
    current.layer_thumbnail_size = view_.layer_thumbnail_size;
    current.zoom_thumbnails_to_content = view_.zoom_layer_thumbnails_to_content;
    // The callback lets the dialog resize the real Layers footer while it is still open. It does
    // not store the size; that happens below, once the dialog has returned a choice.
    const std::optional<ToolPaletteDialogChoice> chosen =
        request_tool_palette_customization(parent != nullptr ? parent : this, catalog, current, which,
                                           [this](ToolbarIconSize size) { apply_layer_footer_icon_size(*this, size); });
    if (!chosen) {
        return;
    }
    apply_tool_palette_customization(chosen->customization);
    apply_tool_palette_preferences(chosen->tool_icon_size, chosen->flyout_open_mode);
    set_stored_layer_footer_icon_size(chosen->layer_footer_icon_size);
    apply_layer_footer_icon_size(*this, chosen->layer_footer_icon_size);
    // Storing the options and rebuilding the layer list are skipped when the row options are
    // unchanged.
    if (chosen->layer_row_options != view_.layer_row_options) {
        view_.layer_row_options = chosen->layer_row_options;
        set_stored_layer_row_options(chosen->layer_row_options);
        if (layer_fill_field_ != nullptr) {
            layer_fill_field_->setVisible(chosen->layer_row_options.show_fill);
        }
        invalidate_layer_rows();
        refresh_layer_list();
    }
    set_layer_thumbnail_size(chosen->layer_thumbnail_size);
    set_zoom_layer_thumbnails_to_content(chosen->zoom_thumbnails_to_content);
}

// Shared end of both dialogs that offer these two settings. The values go to the store only where
// they differ from it, then to the palette, the flyout openers and the combo boxes that may be on
// screen.
void MainWindow::apply_tool_palette_preferences(ToolbarIconSize size, ToolFlyoutOpenMode mode) {
    if (size != stored_toolbar_icon_size()) {
        set_stored_toolbar_icon_size(size);
    }
    if (mode != stored_tool_flyout_open_mode()) {
        set_stored_tool_flyout_open_mode(mode);
    }
    apply_tool_palette_factor(toolbar_icon_size_factor(size));
    tool_flyout_open_mode_ = mode;
    for (QObject* object : findChildren<QObject*>(QStringLiteral("toolFlyoutOpener"))) {
        auto* opener = qobject_cast<ToolFlyoutOpener*>(object);
        if (opener == nullptr) {
            continue;
        }
        // Setting the mode also stops its timers and sets the button's popup mode.
        opener->set_mode(mode);
    }
    // The two names in each test belong to different dialogs, so a change made in one also shows
    // in the other. A combo already at the value emits no change signal, because setCurrentIndex
    // signals only a real change.
    for (auto* box : findChildren<QComboBox*>()) {
        const QString name = box->objectName();
        if (name == QLatin1String("preferencesToolbarIconSizeCombo") ||
            name == QLatin1String("toolPaletteIconSizeCombo")) {
            select_combo_data(*box, toolbar_icon_size_token(size));
        } else if (name == QLatin1String("preferencesToolFlyoutOpenCombo") ||
                   name == QLatin1String("toolPaletteFlyoutOpenCombo")) {
            select_combo_data(*box, tool_flyout_open_mode_token(mode));
        }
    }
}

// Rescales the palette, its footer, the flyout menus and the window's style sheet. An unchanged
// factor returns at once, which spares the costly restyling of the whole window. The exact
// comparison works because the same icon size yields the same factor.
void MainWindow::apply_tool_palette_factor(double factor) {
    if (factor == toolbar_icon_factor_) {
        return;
    }
    toolbar_icon_factor_ = factor;
    auto* bar = findChild<QToolBar*>(QStringLiteral("toolPalette"));
    if (bar == nullptr) {
        return;
    }
    // A palette unfolded through Qt's extension button is folded first, so the new sizes are
    // applied to its normal layout and not to the expanded one.
    if (auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        extension != nullptr && extension->isChecked()) {
        extension->click();
    }
    const int side = tool_palette_length(20, factor);
    bar->setIconSize(QSize(side, side));
    bar->setProperty("toolPaletteCollapsedWidth", tool_palette_collapsed_width(factor));
    bool valid = false;
    const int collapsed = bar->property("toolPaletteCollapsedWidth").toInt(&valid);
    bar->setMinimumWidth(valid ? collapsed : 43);
    if (ToolPaletteFooter* footer = tool_palette_footer()) {
        footer->set_scale(factor);
    }
    // The search covers the whole window and picks the flyout buttons by their property. Their
    // menus carry a style sheet of their own, sized by the icon side, so the window's sheet below
    // does not replace this step.
    for (auto* button : findChildren<QToolButton*>()) {
        if (button->property("toolFlyout").toBool() && button->menu() != nullptr) {
            button->menu()->setStyleSheet(tool_flyout_menu_style(side));
        }
    }
    setStyleSheet(main_window_style_sheet(factor));
}

// Puts the customize action on top of the window's usual toolbar and dock menu. createPopupMenu
// returns null when there is nothing to list, and an empty menu takes its place.
void MainWindow::show_tool_palette_context_menu(const QPoint& global_position) {
    QMenu* menu = createPopupMenu();
    if (menu == nullptr) {
        menu = new QMenu(this);
    }
    const QList<QAction*> actions = menu->actions();
    if (customize_tool_palette_action_ == nullptr) {
        // Nothing to put in front.
    } else if (actions.isEmpty()) {
        menu->addAction(customize_tool_palette_action_);
    } else {
        // The list was taken before the insertion, so front() still means the former first entry.
        // The action goes above it and the separator then lands between the two: customize,
        // separator, old entries.
        menu->insertAction(actions.front(), customize_tool_palette_action_);
        menu->insertSeparator(actions.front());
    }
    // popup returns at once, so the menu has to delete itself when it closes. The customize action
    // survives that, as a menu does not own an action that was made elsewhere.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global_position);
}

}  // namespace velmor::ui

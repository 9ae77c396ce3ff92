// The construction pass of the window's commands, the action recipe every
// menu follows, the late text binding and the re-translation of the whole
// window when the interface language changes.

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/process/startup_trace.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/window/canvas_backdrop_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// The actions made without binding that the menus register as document
// actions only later; each is registered once.
constexpr const char* kLateDocumentActions[] = {
    "imageCropToSelectionAdvancedAction", "layerEditAdjustmentAction",      "layerConvertSmartObjectAction",
    "layerSmartObjectEditAction",         "layerSmartObjectReplaceAction",  "layerSmartObjectUpdateAction",
    "layerSmartObjectRelinkAction",       "layerSmartObjectEmbedAction",    "layerSmartObjectExportAction",
    "layerSmartObjectViaCopyAction",      "layerSmartObjectToLayersAction", "layerSmartObjectToNormalAction",
    "viewProofColorsAction",              "viewGamutWarningAction",         "viewToggleTargetPathAction",
    "viewTilePreviewAction",
};

// The options-bar and palette controls whose texts are bound late, by object name.
struct LateWidgetText {
    // The lookup key for findChild. Rows are told apart by this name alone, so two controls may
    // share a text, as the two "Contiguous" rows do.
    const char* object_name;
    // The untranslated source text. It is handed to bind_widget_text as it stands, so that the
    // control can be translated again after a language change.
    const char* source;
};
// The order of the rows has no effect, since each one is looked up on its own. A row whose control
// does not exist is passed over without a message, so a renamed control has to be renamed here
// too.
constexpr LateWidgetText kLateWidgetTexts[] = {
    {"moveAutoSelectCheck", "Auto-Select"},
    {"moveShowTransformControlsCheck", "Transform Controls"},
    {"moveSnapCheck", "Snap"},
    {"cloneAlignedCheck", "Aligned"},
    {"cropDeletePixelsCheck", "Delete Cropped Pixels"},
    {"cropDeleteLayersCheck", "Delete Off-Canvas Layers"},
    {"perspectiveCropShowGridCheck", "Show Grid"},
    {"mixerSampleAllLayersCheck", "Sample All Layers"},
    {"patchTransparentCheck", "Transparent"},
    {"retouchIgnoreAdjustmentsCheck", "Ignore Adjustment Layers"},
    {"gradientReverseCheck", "Reverse"},
    {"gradientEditStopsButton", "Edit Stops..."},
    {"wandContiguousCheck", "Contiguous"},
    {"eyedropperShowSampleRingCheck", "Show Sample Ring"},
    {"fillContiguousCheck", "Contiguous"},
    {"zoomScrubbyCheck", "Scrubby Zoom"},
    {"zoomActualPixelsButton", "100%"},
    {"zoomFitScreenButton", "Fit Screen"},
    {"zoomFillScreenButton", "Fill Screen"},
    {"wandSampleAllLayersCheck", "Sample All Layers"},
    {"quickSelectSampleAllLayersCheck", "Sample All Layers"},
    {"quickSelectEnhanceEdgeCheck", "Enhance Edge"},
    {"objectSelectSampleAllLayersCheck", "Sample All Layers"},
    {"contentAwareMoveObjectSelectionCheck", "Object Selection"},
    {"selectSubjectButton", "Select Subject"},
    {"removeBackgroundButton", "Remove Background"},
};

// A submenu's title is the text of its menuAction(), so the binding table can treat submenus like
// plain actions. Null goes in and null comes out, which the binding loop then skips.
[[nodiscard]] QAction* menu_action_of(QMenu* menu) { return menu == nullptr ? nullptr : menu->menuAction(); }

}  // namespace

// The order matters: the builders store their actions in the context, the binding pass reads them
// from there, and the icon and late registration passes work on the finished menus. A new builder
// belongs before bind_action_translations, or its context entries are still null when the texts
// are bound.
void MainWindow::create_actions() {
    // Only one timing scope is alive at a time. emplace destroys the running scope before it
    // starts the next, and reset ends it without starting another.
    std::optional<startup_trace::Scope> step(std::in_place, "mw.actions.defaults_canvas");
    // Never shown; it supplies the default tool values while no document is open.
    const auto defaults_canvas = std::make_unique<CanvasWidget>();
    // The context lives only as long as this function. Its canvas may be defaults_canvas, which is
    // destroyed on return, so a builder can read values from it but must not keep the pointer for
    // later use.
    ActionBuildContext context{};
    context.canvas = active_canvas_ != nullptr ? active_canvas_ : defaults_canvas.get();
    step.emplace("mw.actions.menu_bar");
    build_menu_bar_actions(context);
    // The tool palette times itself; the options bar builder fills its slots here.
    step.reset();
    build_tool_palette(context);
    build_options_bar(*this, context);
    step.emplace("mw.actions.translations_finish");
    // Both toolbars and the menus have been built by now, so the pointers in the context that are
    // still null are the ones this pass is meant to skip.
    bind_action_translations(context);
    apply_menu_action_icons(*this);
    // The menu widget can be something other than a QMenuBar, or null. The cast then gives null
    // and the whole pass over the menus is left out.
    if (auto* bar = qobject_cast<QMenuBar*>(menuWidget())) {
        for (QAction* title : bar->actions()) {
            // The column check looks at the icons before they are hidden.
            reserve_menu_icon_column(title->menu<QMenu*>());
            hide_menu_action_icons(title->menu<QMenu*>());
            // Disabled entries that carry a reason say it when the pointer rests on them.
            if (auto* menu = title->menu<QMenu*>()) {
                install_disabled_reason_tooltips(*menu);
                // findChildren searches the whole object tree below the menu, so nested submenus
                // at every depth get the tooltips without a recursion of their own.
                for (QMenu* submenu : menu->findChildren<QMenu*>()) {
                    install_disabled_reason_tooltips(*submenu);
                }
            }
        }
    }
    // A name with no action behind it is skipped, and the contains test keeps an action that a
    // builder has already registered from being registered a second time.
    for (const char* name : kLateDocumentActions) {
        QAction* action = findChild<QAction*>(QLatin1String(name));
        if (action != nullptr && !document_actions_.contains(action)) {
            register_document_action(action);
        }
    }
    // The two refreshes come last because they work on actions and controls that the steps above
    // have to create first.
    update_undo_redo_actions();
    refresh_options_bar(*this);
}

// The result is owned by the menu when there is one and otherwise by the window, so the caller
// must not delete it. It comes back with its text bound and its hotkey registered, and is
// connected only if a command was given.
QAction* MainWindow::add_recipe_action(QMenu* menu, const ActionRecipe& recipe, std::function<void()> command) {
    // The lookup uses one fixed context instead of tr(), because the text arrives as data from the
    // recipe. The recipe's source text is bound below, not this translated result.
    const QString text = QCoreApplication::translate(kDefaultTranslationContext, recipe.text);
    QAction* action = nullptr;
    if (menu != nullptr) {
        action = menu->addAction(text);
    } else {
        action = new QAction(text, this);
        // In Qt a shortcut works only while its action belongs to some widget. Without a menu, the
        // window has to take that part or the keys would do nothing.
        addAction(action);
    }
    bind_action_text(action, recipe.text);
    action->setObjectName(QLatin1String(recipe.object_name));
    // Registration comes before the connection so that a duplicate id leaves no live command.
    register_hotkey(action, QString::fromLatin1(recipe.command_id), recipe.default_keys, QString());
    // Calling an empty std::function throws, so a recipe without a command gives an action that is
    // left unconnected instead of one that fails when triggered.
    if (command) {
        // The window is the context object of the connection, so Qt drops the connection when the
        // window is destroyed. The command itself is moved into the lambda and lives as long as
        // the connection.
        connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    }
    if (recipe.document_action) {
        register_document_action(action);
    }
    return action;
}

// Works from source texts, not translated ones, and null entries cost nothing, so actions can be
// listed before their commands exist. One source may serve several entries: "&New" names both the
// file command and the layer submenu.
void MainWindow::bind_action_translations(ActionBuildContext& context) {
    for (QToolBar* bar : {context.tool_palette_bar, context.options_bar}) {
        if (bar == nullptr) {
            continue;
        }
        // This is the toolbar's own checkable show and hide action. It belongs to the toolbar, so
        // it is only configured here, not created.
        QAction* toggle = bar->toggleViewAction();
        toggle->setProperty(kWorksWithoutDocumentProperty, true);
        // On macOS Qt guesses a menu role from an action's text and can move an entry with a word
        // like "Options" into the application menu. NoRole turns that guess off.
        toggle->setMenuRole(QAction::NoRole);
        // The loop body serves both bars, so the name is chosen by comparing pointers. A third bar
        // added to the list would take the options bar's name.
        toggle->setObjectName(bar == context.tool_palette_bar ? QStringLiteral("windowToolPaletteAction")
                                                              : QStringLiteral("windowToolOptionsAction"));
    }
    if (context.tool_palette_bar != nullptr) {
        bind_widget_text(context.tool_palette_bar, "Tool Palette");
    }
    if (context.options_bar != nullptr) {
        bind_widget_text(context.options_bar, "Tool Options");
    }

    // In the menus' order; an entry whose action or submenu does not exist
    // yet is skipped. Actions the window keeps for itself join as their
    // commands come to exist.
    const std::vector<std::pair<QAction*, const char*>> bound = {
        {context.file_new, "&New"},
        {context.file_open, "&Open..."},
        {menu_action_of(recent_files_menu_), "Open &Recent File"},
        {menu_action_of(recent_folders_menu_), "Open Recent &Folder"},
        {context.file_save, "&Save"},
        {context.file_save_as, "Save &As..."},
        {context.file_flat_image, "&Flat Image..."},
        {context.file_page_setup, "Page Set&up..."},
        {context.file_print, "&Print..."},
        {context.file_close, "&Close"},
        {context.file_close_all, "Close &All"},
        {context.file_preferences, "&Preferences..."},
        {context.file_quit, "&Quit"},
        {undo_action_, "&Undo"},
        {redo_action_, "&Redo"},
        {context.edit_cut, "Cu&t"},
        {context.edit_copy, "&Copy"},
        {context.edit_copy_merged, "Copy Merged"},
        {context.edit_paste, "&Paste"},
        {context.edit_free_transform, "Free &Transform..."},
        {context.select_all, "Select &All"},
        {context.select_clear, "&Clear Selection"},
        {context.select_reselect, "&Reselect"},
        {context.select_inverse, "&Inverse"},
        {context.select_grow, "&Grow"},
        {context.select_similar, "Simi&lar"},
        {context.select_expand, "&Expand..."},
        {context.select_contract, "Con&tract..."},
        {context.select_border, "&Border..."},
        {context.select_load_layer_transparency, "Load Layer &Transparency"},
        {context.edit_stroke_selection, "&Stroke Selection..."},
        {context.edit_remove_object, "Remove &Object..."},
        {context.edit_define_brush_tip, "Define Brush Tip from Selection"},
        {menu_action_of(context.layer_new_menu), "&New"},
        {context.layer_new_layer, "&New Layer"},
        {context.layer_new_folder, "New &Folder"},
        {menu_action_of(context.layer_new_adjustment_menu), "New &Adjustment Layer"},
        {menu_action_of(context.layer_new_fill_menu), "New F&ill Layer"},
        {menu_action_of(context.layer_mask_menu), "Layer Mask"},
        {menu_action_of(context.layer_vector_mask_menu), "&Vector Mask"},
        {menu_action_of(context.layer_smart_objects_menu), "Smart Objects"},
        {menu_action_of(context.layer_arrange_menu), "Arran&ge"},
        {menu_action_of(context.layer_align_menu), "&Align"},
        {menu_action_of(context.layer_distribute_menu), "&Distribute"},
        {context.layer_via_copy, "Layer Via &Copy"},
        {context.layer_via_cut, "Layer Via Cu&t"},
        {context.layer_add_mask, "Add Layer &Mask"},
        {context.layer_adjustment_settings, "&Adjustment Layer Settings..."},
        {context.layer_duplicate, "&Duplicate Layer"},
        {context.layer_merge_visible_copy, "Merge &Visible to New Layer (Copy)"},
        {context.layer_merge_down, "Merge &Down"},
        {context.layer_rename, "&Rename Layer..."},
        {context.layer_delete, "Delete La&yer"},
        {context.layer_fill, "&Fill Layer / Selection"},
        {context.layer_fill_background, "Fill With &Background Color"},
        {context.layer_clear, "&Clear Layer / Selection"},
        {context.layer_flip_horizontal, "Flip Layer &Horizontal"},
        {context.layer_flip_vertical, "Flip Layer &Vertical"},
        {context.layer_move_up, "Move Layer &Up"},
        {context.layer_move_down, "Move Layer &Down"},
        {menu_action_of(context.image_adjustments_menu), "&Adjustments"},
        {context.image_levels, "&Levels..."},
        {context.image_curves, "&Curves..."},
        {context.image_hue_saturation, "&Hue/Saturation..."},
        {context.image_color_balance, "Color &Balance..."},
        {context.image_size, "&Image Size..."},
        {context.image_canvas_size, "&Canvas Size..."},
        {context.image_crop_to_selection, "&Crop to Selection"},
        {context.image_crop_to_selection_advanced, "Crop to Selection (Advance&d)..."},
        {context.image_rotate_right, "Rotate &Right"},
        {context.image_rotate_left, "Rotate &Left"},
        {context.image_rotate_arbitrary, "Rotate &Arbitrary..."},
        {context.image_shift_seams, "Shift &Seams to Center"},
        {context.view_zoom_in, "Zoom &In"},
        {context.view_zoom_out, "Zoom &Out"},
        {context.view_fit_on_screen, "&Fit on Screen"},
        {context.view_fill_screen, "Fi&ll Screen"},
        {context.view_actual_pixels, "&Actual Pixels"},
        {context.view_zoom_200, "200%"},
        {context.view_extras, "&Extras"},
        {menu_action_of(context.view_show_menu), "S&how"},
        {context.view_selection_edges, "&Selection Edges"},
        {context.view_extras_options, "Show &Extras Options..."},
        {context.view_target_path, "&Target Path"},
        {context.view_tile_preview, "Seamless &Tile Preview"},
        {proof_colors_action_, "Proof Colors"},
        {gamut_warning_action_, "Gamut Warning"},
        {menu_action_of(context.view_snap_to_menu), "Snap &To"},
        {menu_action_of(context.view_guide_operations_menu), "Guide Operations"},
        {context.view_new_guide, "New Guide..."},
        {context.view_new_guide_layout, "New Guide Layout..."},
        {context.view_clear_selected_guides, "Clear Selected Guides"},
        {context.view_clear_guides, "Clear Guides"},
        {menu_action_of(context.view_screen_size_menu), "Set Screen Size"},
        {context.view_force_refresh, "Force Refresh"},
        {context.help_scripting_guide, "&Scripting Guide"},
        {context.help_ai_control, "Set &up AI Control..."},
        {context.help_about, "&About Velmor"},
        {context.color_default, "Default Colors"},
        {context.color_swap, "Swap Colors"},
        {context.brush_smaller, "Brush Smaller"},
        {context.brush_larger, "Brush Larger"},
        {context.brush_much_smaller, "Brush Much Smaller"},
        {context.brush_much_larger, "Brush Much Larger"},
    };
    // The text is bound first and the tooltip refreshed after it. retranslate_ui keeps the same
    // order, with its tooltip pass after the texts.
    for (const auto& [action, source] : bound) {
        if (action != nullptr) {
            bind_action_text(action, source);
            refresh_action_tooltip(action);
        }
    }
    if (foreground_color_well_ != nullptr) {
        bind_widget_text(foreground_color_well_, "FG");
    }
    if (background_color_well_ != nullptr) {
        bind_widget_text(background_color_well_, "BG");
    }
    // findChild takes the first match in the window's tree, so the object names in the table have
    // to be unique among its widgets.
    for (const LateWidgetText& entry : kLateWidgetTexts) {
        if (QWidget* control = findChild<QWidget*>(QLatin1String(entry.object_name))) {
            bind_widget_text(control, entry.source);
        }
    }
}

// The callback runs once now and again at every retranslate_ui, in the order of registration.
// Whatever it captures has to stay valid for those later runs.
void MainWindow::register_retranslation(std::function<void()> callback) {
    // An empty function is dropped here, because calling it now or during a language change would
    // throw.
    if (!callback) {
        return;
    }
    // The first run sets the texts, so callers write each text once.
    callback();
    retranslation_callbacks_.push_back(std::move(callback));
}

void MainWindow::retranslate_bound_children() {
    // findChildren does not return the object it is called on, so the window's own binding is
    // applied separately.
    apply_bound_translation(this);
    // The search is recursive and asks for QObject, so it reaches actions and other objects that
    // are not widgets as well.
    for (QObject* child : findChildren<QObject*>()) {
        apply_bound_translation(child);
    }
}

// Runs from the general to the particular: bound texts first, then the registered callbacks, then
// the state updates, and the tooltips near the end. A step that writes a text must therefore stay
// ahead of the tooltip loop.
void MainWindow::retranslate_ui() {
    retranslate_bound_children();
    // The rows' tooltips and badges are built in the language of their time.
    invalidate_layer_rows();
    if (auto* bar = qobject_cast<QMenuBar*>(menuWidget())) {
        // The titles are taken from the bar itself, so they are reached whether or not their
        // actions are owned by something below the window.
        for (QAction* title : bar->actions()) {
            apply_bound_translation(title);
        }
    }
    for (const auto& callback : retranslation_callbacks_) {
        callback();
    }
    // Only the first entry is rewritten; the others keep their texts. An empty combo has no entry
    // 0, hence the count test.
    if (auto* styles = findChild<QComboBox*>(QStringLiteral("textStyleCombo"));
        styles != nullptr && styles->count() > 0) {
        // Renaming the entry that is currently chosen makes QComboBox report a text change. The
        // blocker keeps a language switch from looking like a new choice of style.
        const QSignalBlocker blocker(styles);
        styles->setItemText(0, tr("Regular"));
    }
    // The bound pass above has put the plain "&Undo" and "&Redo" texts back, so this has to follow
    // it for its own changes to those actions to last.
    update_undo_redo_actions();
    update_document_action_state();
    for (QAction* action : findChildren<QAction*>()) {
        refresh_action_tooltip(action);
    }
    refresh_vector_preview_action(*this);
    // Replaces whatever message was on show, which could still be in the previous language.
    statusBar()->showMessage(tr("Ready"));
}

}  // namespace velmor::ui

// The Edit menu: history, clipboard, transform, fill and stroke, text search,
// preset definition and management, profile conversion and Preferences; and
// the canvas's own "Transform" menu, which shares Edit > Transform's actions.

#include <QAction>
#include <QMenu>
#include <QStyle>

#include <array>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The mark travels on the action itself as a dynamic property, so whatever reads it needs this
// exact string but no list of actions. In this menu Copy as SVG and Paste in Place carry it.
constexpr const char* kChannelViewBlocked = "velmor.channelViewBlocked";

// The rows hold plain pointers to string literals, which live as long as the program, so the table
// can be constexpr and copying a pointer out of it is fine.
struct TransformMode {
    const char* text;
    const char* object_name;
    const char* command_id;
};

// The table's order is the menu's; each id's handler holds its distort mode.
constexpr std::array<TransformMode, 5> kTransformModes = {{
    {"Scale", "editTransformScaleAction", "edit.transform_scale"},
    {"Rotate", "editTransformRotateAction", "edit.transform_rotate"},
    {"Skew", "editTransformSkewAction", "edit.transform_skew"},
    {"Distort", "editTransformDistortAction", "edit.transform_distort"},
    {"Perspective", "editTransformPerspectiveAction", "edit.transform_perspective"},
}};

// One row for one entry of the Presets submenu. The grouping is kept in the row, so moving a row
// also moves the separator above it.
struct PresetManager {
    const char* title;
    const char* object_name;
    const char* command_id;
    bool separator_before;
};

// The rows with true start a new group: the eight rows come out as four pairs, split above Brush
// Tips, Gradient Manager and Shapes Manager.
constexpr std::array<PresetManager, 8> kPresetManagers = {{
    {"Styles Manager...", "editPresetsStylesAction", "edit.presets_styles", false},
    {"Contour Manager...", "editPresetsContoursAction", "edit.presets_contours", false},
    {"Brush Tips...", "editPresetsBrushTipsAction", "edit.presets_brush_tips", true},
    {"Saved Brushes...", "editPresetsSavedBrushesAction", "edit.presets_saved_brushes", false},
    {"Gradient Manager...", "editPresetsGradientsAction", "edit.presets_gradients", true},
    {"Pattern Manager...", "editPresetsPatternsAction", "edit.presets_patterns", false},
    {"Shapes Manager...", "editPresetsCustomShapesAction", "edit.presets_custom_shapes", true},
    {"Stroke Presets...", "editPresetsStrokePresetsAction", "edit.presets_stroke_presets", false},
}};

// Qt gives a new action a role guessed from its text, and on macOS that guess can move an entry
// into the application menu. NoRole keeps the entry in the menu it was added to.
void no_role(QAction* action) { action->setMenuRole(QAction::NoRole); }

}  // namespace

// Fills the menu from top to bottom, so the order of the calls is the order the user sees. Actions
// that other code has to reach are also stored in the window or in the context, which belongs to
// the caller and outlives this call.
void MainWindow::build_edit_menu(QMenu* edit, QAction* preferences, ActionBuildContext& context) {
    // Undo and Redo follow the session's history, not the document registration.
    undo_action_ = add_table_entry(*this, edit,
                                   {"&Undo", "", "edit.undo", {key_of("Ctrl+Z"), key_of("Ctrl+Alt+Z")}, false});
    undo_action_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    redo_action_ = add_table_entry(*this, edit,
                                   {"&Redo", "", "edit.redo", {key_of("Ctrl+Shift+Z"), key_of("Ctrl+Y")}, false});
    redo_action_->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    edit->addSeparator();

    context.edit_cut = add_table_entry(*this, edit, {"Cu&t", "editCutAction", "edit.cut", {key_of("Ctrl+X")}});
    context.edit_copy = add_table_entry(*this, edit, {"&Copy", "editCopyAction", "edit.copy", {key_of("Ctrl+C")}});
    context.edit_copy_merged = add_table_entry(
        *this, edit, {"Copy Merged", "editCopyMergedAction", "edit.copy_merged", {key_of("Ctrl+Shift+C")}});
    // Copy as SVG and Copy Image to Clipboard stand in front of Paste.
    QAction* copy_svg =
        add_table_entry(*this, nullptr, {"Copy as SVG", "editCopySvgAction", "edit.copy_svg", {}, true,
                                         "Copy the selected layers to the clipboard as SVG"});
    copy_svg->setProperty(kChannelViewBlocked, true);
    QAction* copy_image = add_table_entry(
        *this, nullptr,
        {"Copy Image to Clipboard", "editCopyImageToClipboardAction", "edit.copy_image_to_clipboard", {}, true,
         "Copy the whole image, as all visible layers show it, for pasting into another program"});
    // Both actions were built with a null menu, so nothing has placed them yet. These two calls do
    // it, and they have to stay between Copy Merged and Paste to keep that order.
    edit->addAction(copy_svg);
    edit->addAction(copy_image);
    context.edit_paste = add_table_entry(*this, edit, {"&Paste", "editPasteAction", "edit.paste", {key_of("Ctrl+V")}});
    QAction* paste_in_place = add_table_entry(
        *this, edit, {"Paste in Place", "editPasteInPlaceAction", "edit.paste_in_place", {key_of("Ctrl+Shift+V")}});
    // Only the in-place variant is marked; the ordinary Paste above is left without the property.
    paste_in_place->setProperty(kChannelViewBlocked, true);
    context.edit_free_transform = add_table_entry(
        *this, edit, {"Free &Transform...", "editFreeTransformAction", "edit.free_transform", {key_of("Ctrl+T")}});

    QMenu* transform = add_bound_submenu(edit, "Transform", "editTransformMenu");
    // The loop hands over just the command id; the entry itself knows nothing of the transform it
    // starts. A new mode therefore needs a row here and a handler for its id.
    for (const TransformMode& mode : kTransformModes) {
        no_role(add_table_entry(*this, transform, {mode.text, mode.object_name, mode.command_id, {}}));
    }
    transform->addSeparator();
    // Warp stands outside the table because a separator divides it from the five modes.
    no_role(add_table_entry(*this, transform, {"Warp", "editWarpTransformAction", "edit.warp_transform", {}}));

    // The canvas context menu's copy: the same action objects, never in the bar.
    canvas_transform_menu_ = new QMenu(tr("Transform"), this);
    canvas_transform_menu_->setObjectName(QStringLiteral("canvasTransformMenu"));
    bind_action_text(canvas_transform_menu_->menuAction(), "Transform");
    canvas_transform_menu_->menuAction()->setMenuRole(QAction::NoRole);
    // Copies the list as it is now: five modes, the separator and Warp. An action added to the
    // submenu after this line would be missing on the canvas. As the objects are shared, a change
    // of enabled state or text shows in both menus.
    canvas_transform_menu_->addActions(transform->actions());
    edit->addSeparator();

    add_table_entry(*this, edit,
                    {"&Fill...", "editFillAction", "edit.fill", {key_of("Shift+Backspace"), key_of("Shift+F5")}});
    context.edit_stroke_selection = add_table_entry(
        *this, edit, {"&Stroke Selection...", "editStrokeSelectionAction", "edit.stroke_selection", {}});
    context.edit_remove_object =
        add_table_entry(*this, edit, {"Remove &Object...", "editRemoveObjectAction", "edit.remove_object", {}});
    // Fill stays out of this list, so it does not get the Quick Mask mark.
    for (QAction* action : {context.edit_stroke_selection, context.edit_remove_object}) {
        action->setProperty(kQuickMaskBlockedProperty, true);
    }
    edit->addSeparator();
    no_role(add_table_entry(
        *this, edit, {"Find and Replace Text...", "editFindReplaceTextAction", "edit.find_replace_text", {}}));
    edit->addSeparator();

    QMenu* define = add_bound_submenu(edit, "Define New Preset", "editDefineMenu");
    // The mark goes on the submenu's own action. If that action were disabled, Qt would not open
    // the submenu, and the SVG file entry, which needs no document, could not be reached.
    define->menuAction()->setProperty(kWorksWithoutDocumentProperty, true);
    context.edit_define_brush_tip = add_table_entry(
        *this, define, {"Define Brush Tip from Selection", "editDefineBrushTipAction", "edit.define_brush_tip", {}});
    add_table_entry(*this, define, {"Define Pattern...", "editDefinePatternAction", "edit.define_pattern", {}});
    add_table_entry(*this, define, {"Define Custom Shape from Path", "editDefineCustomShapeAction",
                                    "edit.define_custom_shape", {}});
    // Reads its shape from a file, so like Undo and Redo it passes false and is not tied to an
    // open document; the three entries above take their input from one.
    add_table_entry(*this, define, {"Define Custom Shape from SVG File", "editDefineCustomShapeFromSvgAction",
                                    "edit.define_custom_shape_svg", {}, false});
    // Has to follow the last entry, since it reaches only the actions the submenu holds at this
    // moment.
    for (QAction* action : define->actions()) {
        no_role(action);
    }

    QMenu* presets = add_bound_submenu(edit, "Presets", "editPresetsMenu");
    // The managers work on presets and not on a document, so both the submenu's action and, in the
    // loop, its entries carry the mark. Marking the entries alone would leave them behind a
    // disabled submenu.
    presets->menuAction()->setProperty(kWorksWithoutDocumentProperty, true);
    for (const PresetManager& manager : kPresetManagers) {
        if (manager.separator_before) {
            presets->addSeparator();
        }
        QAction* action =
            add_table_entry(*this, presets, {manager.title, manager.object_name, manager.command_id, {}, false});
        no_role(action);
        action->setProperty(kWorksWithoutDocumentProperty, true);
    }
    edit->addSeparator();

    add_table_entry(*this, edit,
                    {"Convert to Color Pro&file...", "editConvertToProfileAction", "edit.convert_to_profile", {}});
    // Made with the File menu; on macOS its role moves it to the application menu.
    edit->addAction(preferences);
}

// The menu is a child of the window, which deletes it. Callers may show it but must not delete it
// or take it over.
QMenu* MainWindow::canvas_transform_menu() const noexcept { return canvas_transform_menu_.data(); }
QMenu* MainWindow::canvas_rotate_flip_menu() const noexcept { return canvas_rotate_flip_menu_.data(); }
QAction* MainWindow::quick_mask_action() const noexcept { return quick_mask_action_.data(); }

}  // namespace velmor::ui

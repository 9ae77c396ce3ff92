// The Select menu: pixel selection, layer selection, the automatic selection
// commands, Color Range, Quick Mask and the selections kept as alpha
// channels. It closes with the Edit menu's Stroke Selection and Remove Object.

#include <QAction>
#include <QMenu>

#include <array>

#include "ai/inference.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/menus/selection_menu_gate.h"
#include "ui/menus/shortcut_double_trigger_guard.h"
#include "ui/shell/theme_icons.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// key is the bare bracket. build_select_menu derives the modifiers from extend, which also decides
// whether the entry gets a place in the menu.
struct LayerStepper {
    const char* object_name;
    const char* text;
    const char* command_id;
    Qt::Key key;
    bool extend;
};

// The key takes Alt, and Shift as well when the stepper extends the selection.
constexpr std::array<LayerStepper, 4> kLayerSteppers = {{
    {"selectLayerBelowAction", "Layer Below", "select.layer_below", Qt::Key_BracketLeft, false},
    {"selectLayerAboveAction", "Layer Above", "select.layer_above", Qt::Key_BracketRight, false},
    {"selectAddLayerBelowAction", "Add Layer Below to Selection", "select.add_layer_below", Qt::Key_BracketLeft, true},
    {"selectAddLayerAboveAction", "Add Layer Above to Selection", "select.add_layer_above", Qt::Key_BracketRight,
     true},
}};

// On macOS Qt can move an entry to the application menu on the strength of its text; NoRole keeps
// it where it was put.
void no_role(QAction* action) { action->setMenuRole(QAction::NoRole); }

// Sets a mark on the action and leaves its enabled state alone.
void block_in_quick_mask(QAction* action) { action->setProperty(kQuickMaskBlockedProperty, true); }

}  // namespace

// Entries appear in the order of the calls. context works both ways: it takes actions made here,
// and it must already hold edit_stroke_selection and edit_remove_object, which are added near the
// end. Several actions are kept in variables because the Quick Mask marks and the menu gates are
// set for them in groups afterwards.
void MainWindow::build_select_menu(QMenu* select, ActionBuildContext& context) {
    context.select_all =
        add_table_entry(*this, select, {"Select &All", "editSelectAllAction", "select.all", {key_of("Ctrl+A")}});
    context.select_clear = add_table_entry(
        *this, select, {"&Clear Selection", "editDeselectAction", "select.deselect", {key_of("Ctrl+D")}});
    context.select_reselect = add_table_entry(
        *this, select, {"&Reselect", "selectReselectAction", "select.reselect", {key_of("Ctrl+Shift+D")}});
    // Inverse stays usable under Quick Mask.
    context.select_inverse =
        add_table_entry(*this, select, {"&Inverse", "selectInverseAction", "select.inverse",
                                        {key_of("Ctrl+Shift+I"), key_of("Shift+F7")}});
    no_role(add_table_entry(*this, select,
                            {"All Layers", "selectAllLayersAction", "select.all_layers", {key_of("Ctrl+Alt+A")}}));
    add_table_entry(*this, select, {"Deselect La&yers", "selectDeselectLayersAction", "select.deselect_layers", {}});
    for (const LayerStepper& stepper : kLayerSteppers) {
        // Layer Below gets Alt+[ and its extending twin Alt+Shift+[; Layer Above does the same
        // with ].
        const Qt::KeyboardModifiers modifiers =
            stepper.extend ? Qt::AltModifier | Qt::ShiftModifier : Qt::KeyboardModifiers(Qt::AltModifier);
        const MenuEntry entry{stepper.text, stepper.object_name, stepper.command_id, {key_of(modifiers, stepper.key)}};
        // The extending steppers stand in no menu; their keys work anywhere in the window.
        QAction* action = stepper.extend ? add_table_entry(*this, nullptr, entry, EntryOwner::window_level)
                                         : add_table_entry(*this, select, entry);
        no_role(action);
    }
    select->addSeparator();

    // The entries that need an automatic selection model are made hidden.
    QAction* subject = add_table_entry(*this, select, {"Select S&ubject", "selectSubjectAction", "select.subject", {}});
    QAction* background =
        add_table_entry(*this, select, {"Select &Background", "selectBackgroundAction", "select.background", {}});
    // This action and select_object are made without a menu, so they get no place in Select here.
    // This one is kept in a member and can be reached after the method ends.
    remove_background_action_ = add_table_entry(
        *this, nullptr, {"Remove Bac&kground", "layerRemoveBackgroundAction", "layer.remove_background", {}});
    QAction* select_object = add_table_entry(
        *this, nullptr, {"Select &Object", "selectObjectInSelectionAction", "select.object_in_selection", {}});
    // All four start hidden and marked for Quick Mask. The next loop decides again for three of
    // them; select_object is not among them and is still hidden when this method returns.
    for (QAction* action : {subject, background, remove_background_action_.data(), select_object}) {
        action->setVisible(false);
        block_in_quick_mask(action);
    }
    // The subject commands show where a subject model can run.
    for (QAction* action : {subject, background, remove_background_action_.data()}) {
        // Availability is asked while the menu is being built, and this method sets up no later
        // update of the answer.
        action->setVisible(ai::subject_selection_available());
    }
    QAction* color_range =
        add_table_entry(*this, select, {"Color Ra&nge...", "selectColorRangeAction", "select.color_range", {}, true,
                                        "Select by color: sampled colors, a hue, or highlights, midtones or shadows"});
    no_role(color_range);
    block_in_quick_mask(color_range);
    select->addSeparator();

    quick_mask_action_ =
        add_table_entry(*this, select, {"Edit in &Quick Mask Mode", "selectQuickMaskAction", "select.quick_mask",
                                        {key_of("Q")}});
    quick_mask_action_->setCheckable(true);
    // Holding Q must not flip the mode over and over, as each repeat of the key would toggle it
    // again.
    quick_mask_action_->setAutoRepeat(false);
    quick_mask_action_->setIcon(themed_svg_icon(QStringLiteral("quick-mask"), QStringLiteral("quick-mask-on")));
    quick_mask_action_->setProperty("velmor.tooltipDetail",
                                    tr("Click to toggle Quick Mask. Double-click to open Quick Mask Options."));
    new ShortcutDoubleTriggerGuard(quick_mask_action_);
    no_role(add_table_entry(*this, select,
                            {"Quick Mask O&ptions...", "selectQuickMaskOptionsAction", "select.quick_mask_options",
                             {}, false, "Choose which areas Quick Mask tints, and the tint's color and opacity"}));
    select->addSeparator();

    context.select_grow = add_table_entry(*this, select, {"&Grow", "selectGrowAction", "select.grow", {}});
    context.select_similar = add_table_entry(*this, select, {"Simi&lar", "selectSimilarAction", "select.similar", {}});

    QMenu* modify = add_bound_submenu(select, "&Modify", "selectModifyMenu");
    // The mark goes on the submenu's own entry here and on its five commands in the loop near the
    // end, so both levels carry it.
    block_in_quick_mask(modify->menuAction());
    register_document_action(modify->menuAction());
    context.select_expand = add_table_entry(*this, modify, {"&Expand...", "selectExpandAction", "select.expand", {}});
    context.select_contract =
        add_table_entry(*this, modify, {"Con&tract...", "selectContractAction", "select.contract", {}});
    context.select_border = add_table_entry(*this, modify, {"&Border...", "selectBorderAction", "select.border", {}});
    QAction* smooth =
        add_table_entry(*this, modify, {"S&mooth...", "selectSmoothAction", "select.smooth", {}, true,
                                        "Round off the selection's corners and drop small specks and holes"});
    QAction* feather = add_table_entry(*this, modify, {"Feat&her...", "selectFeatherAction", "select.feather",
                                                       {key_of("Shift+F6")}, true, "Soften the selection's edge"});
    // Has to follow the last Modify entry, since it goes over the actions the submenu holds at
    // this moment; one added later would miss the call.
    for (QAction* action : modify->actions()) {
        no_role(action);
    }

    context.select_load_layer_transparency = add_table_entry(
        *this, select, {"Load Layer &Transparency", "selectLayerTransparencyAction", "select.layer_transparency", {}});
    add_menu_command_entry(*this, select, "Save Selection to Alpha Channel...", "selectSaveSelectionAction",
                           "select.save_selection", "Store the active selection for later use", false);
    add_menu_command_entry(*this, select, "Load Selection from Alpha Channel...", "selectLoadSelectionAction",
                           "select.load_selection",
                           "Restore a saved selection or combine it with the current selection", false);
    select->addSeparator();

    QAction* transform_selection = add_table_entry(
        *this, select, {"Trans&form Selection", "selectTransformSelectionAction", "select.transform_selection", {},
                        true, "Scale, rotate or distort the selection outline without moving pixels"});
    no_role(transform_selection);
    // Two more limits are put on this action further down: the Quick Mask mark and the gate that
    // needs a selection.
    transform_selection->setProperty(kChannelViewBlockedProperty, true);
    // These are the very QAction objects held in the context, not copies, so text, shortcut and
    // enabled state are shared wherever they appear. They have to be created before this method
    // runs.
    select->addAction(context.edit_stroke_selection);
    select->addAction(context.edit_remove_object);

    // The list is kept by hand: a new entry that must be blocked in Quick Mask has to be added
    // here or marked on its own, as color_range is.
    for (QAction* action : {context.select_all, context.select_clear, context.select_reselect, context.select_grow,
                            context.select_similar, context.select_expand, context.select_contract,
                            context.select_border, smooth, feather, context.select_load_layer_transparency,
                            transform_selection}) {
        block_in_quick_mask(action);
    }

    // Entries that need a selection follow it while their menu is open.
    install_selection_menu_gate(*this, select, {transform_selection, smooth, feather});
    // Smooth and Feather are gated by both menus, as Modify opens out of Select. Say they are
    // enabled and nothing is selected: opening Select saves true and disables them, and opening
    // Modify finds the saved true and keeps it. Closing Modify restores true and clears the saved
    // value, so closing Select has nothing left to restore for them.
    install_selection_menu_gate(*this, modify, {smooth, feather});
}

}  // namespace velmor::ui

// The Layer menu in its final order: the submenus and actions of its
// builders, and the Align, Distribute, Export, Fill, Merge, Hide & Lock,
// Layer Styles, Fill and Adjustment Layer and Rasterize submenus made here.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

#include <QCoreApplication>

#include <array>
#include <optional>

#include "core/model/layer_locks.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/menus/layer_menu_p.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/session/document_session.h"
#include "ui/shell/glyph_icons.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// One row of a submenu built in a loop. The text is the untranslated source string: the Align To
// loop passes it both to tr for the first showing and to bind_action_text. The struct holds bare
// pointers, so the strings must outlive it, as literals do.
struct LoopEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
};

// Indexed by the align edge; each id's handler holds its edge.
constexpr std::array<LoopEntry, 6> kAlignEntries = {{
    {"Align &Left Edges", "layerAlignLeftAction", "layer.align_left"},
    {"Align &Horizontal Centers", "layerAlignHCenterAction", "layer.align_horizontal_centers"},
    {"Align &Right Edges", "layerAlignRightAction", "layer.align_right"},
    {"Align &Top Edges", "layerAlignTopAction", "layer.align_top"},
    {"Align &Vertical Centers", "layerAlignVCenterAction", "layer.align_vertical_centers"},
    {"Align &Bottom Edges", "layerAlignBottomAction", "layer.align_bottom"},
}};

// Indexed by the distribute mode; the spacing modes follow a separator.
constexpr std::array<LoopEntry, 8> kDistributeEntries = {{
    {"Distribute &Left Edges", "layerDistributeLeftAction", "layer.distribute_left"},
    {"Distribute &Horizontal Centers", "layerDistributeHCenterAction", "layer.distribute_horizontal_centers"},
    {"Distribute &Right Edges", "layerDistributeRightAction", "layer.distribute_right"},
    {"Distribute &Top Edges", "layerDistributeTopAction", "layer.distribute_top"},
    {"Distribute &Vertical Centers", "layerDistributeVCenterAction", "layer.distribute_vertical_centers"},
    {"Distribute &Bottom Edges", "layerDistributeBottomAction", "layer.distribute_bottom"},
    {"Distribute Horizontal &Spacing", "layerDistributeHSpacingAction", "layer.distribute_horizontal_spacing"},
    {"Distribute Vertical S&pacing", "layerDistributeVSpacingAction", "layer.distribute_vertical_spacing"},
}};
// Modes 0 to 5 distribute by an edge or a centre, 6 and 7 by the gaps between layers. The
// separator goes in just before entry 6, so a row inserted ahead of the spacing modes must move
// this index too.
constexpr std::size_t kFirstSpacingMode = 6;

// One entry of the Layer Styles submenu. The effect is empty for Blending Options, which belongs
// to no single effect.
struct StylePage {
    const char* text;
    const char* object_name;
    std::optional<LayerStyleEffect> effect;
};

// The rows are appended one by one, so their order here is the order shown in the submenu.
constexpr std::array<StylePage, 11> kStylePages = {{
    {"Blending Options...", "layerMenuStyleBlendingOptionsAction", std::nullopt},
    {"Bevel && Emboss...", "layerMenuStyleBevelEmbossAction", LayerStyleEffect::bevel_emboss},
    {"Stroke...", "layerMenuStyleStrokeAction", LayerStyleEffect::stroke},
    {"Inner Shadow...", "layerMenuStyleInnerShadowAction", LayerStyleEffect::inner_shadow},
    {"Inner Glow...", "layerMenuStyleInnerGlowAction", LayerStyleEffect::inner_glow},
    {"Satin...", "layerMenuStyleSatinAction", LayerStyleEffect::satin},
    {"Color Overlay...", "layerMenuStyleColorOverlayAction", LayerStyleEffect::color_overlay},
    {"Gradient Overlay...", "layerMenuStyleGradientOverlayAction", LayerStyleEffect::gradient_overlay},
    {"Pattern Overlay...", "layerMenuStylePatternOverlayAction", LayerStyleEffect::pattern_overlay},
    {"Outer Glow...", "layerMenuStyleOuterGlowAction", LayerStyleEffect::outer_glow},
    {"Drop Shadow...", "layerMenuStyleDropShadowAction", LayerStyleEffect::drop_shadow},
}};

// On macOS, Qt may move an action into the application menu when its text resembles an about,
// preferences or quit entry. NoRole switches that guess off, so the action stays in the menu it
// was added to, in translated texts as well.
void no_role(QAction* action) { action->setMenuRole(QAction::NoRole); }

// A submenu of the Layer menu created there and placed only by the assembly.
QMenu* layer_submenu(MainWindow& window, QMenu* layer, const char* title, const char* object_name) {
    // The parent only settles ownership: the Layer menu deletes the submenu with itself but does
    // not show it until addMenu is called. The submenus can therefore be created in one order and
    // laid out in another.
    auto* submenu = new QMenu(layer);
    submenu->setTitle(QCoreApplication::translate(kDefaultTranslationContext, title));
    submenu->setObjectName(QLatin1String(object_name));
    // A menu's title is the text of its menuAction, so binding that action covers the title. The
    // binding takes the source string, not the translation set above.
    bind_action_text(submenu->menuAction(), title);
    no_role(submenu->menuAction());
    window.register_document_action(submenu->menuAction());
    return submenu;
}

// Merge Visible is offered only when merging the visible layers changes something.
void refresh_merge_visible_entry(MainWindow& window, QAction* merge_visible) {
    // The order of the tests matters: without an active document the first one fails and
    // window.document() is not reached. The comparison of layers comes last, so it is also left
    // out while a preview dialog locks editing.
    merge_visible->setEnabled(window.has_active_document() && !window.preview_dialog_edit_locked() &&
                              merge_visible_available(window.document()));
}

}  // namespace

// Refills the menu with existing actions looked up by object name, so it creates nothing but
// separators, and an entry keeps its state wherever else it is shown. A name that finds nothing is
// skipped. The caller decides through built_only whether Trace also needs a known command; the two
// type entries depend on the active layer.
void populate_layer_rasterize_menu(MainWindow& window, QMenu* menu, bool built_only) {
    // QMenu::clear deletes the actions the menu owns and no other widget shows, here the
    // separators from the last filling. An action owned elsewhere is only taken out, so it can be
    // found and added again below.
    menu->clear();
    const auto named = [&window](const char* object_name) {
        // findChild searches the whole tree below the window, so actions parented to one of its
        // menus are found as well as direct children.
        return window.findChild<QAction*>(QLatin1String(object_name));
    };
    for (QAction* action : {named("layerRasterizeAction"), named("layerRasterizeLayerStyleAction")}) {
        if (action != nullptr) {
            menu->addAction(action);
        }
    }
    // With built_only false the test stops before the command lookup, and Trace is offered
    // whenever its action exists. With true, an id that find_menu_command does not know keeps the
    // entry and its separator out.
    if (QAction* trace = named("layerTraceImageAction");
        trace != nullptr && (!built_only || find_menu_command("layer.trace_image_to_shapes") != nullptr)) {
        menu->addSeparator();
        menu->addAction(trace);
    }
    QAction* to_shape = named("typeConvertToShapeAction");
    QAction* work_path = named("typeCreateWorkPathAction");
    // The type entries come as a pair: if either action is missing, neither is added. The document
    // test has to stand before window.document() is used below.
    if (!window.has_active_document() || to_shape == nullptr || work_path == nullptr) {
        return;
    }
    const std::optional<std::uint64_t> id = window.document().active_layer_id();
    // No active layer, or an id that matches no layer, ends as a null pointer here and leaves the
    // type entries out.
    const Layer* active = id ? window.document().find_layer(*id) : nullptr;
    if (active != nullptr && layer_is_text(*active)) {
        menu->addSeparator();
        menu->addAction(to_shape);
        menu->addAction(work_path);
    }
}

// The three builders come first because everything after them reads the actions and submenus they
// leave in parts. The remaining submenus are then made and filled in local variables, and the top
// level is laid out in one block near the end. Last, the pointers needed after this call are
// copied to the window's fields and to context, since parts ends with the function.
void MainWindow::build_layer_menu(QMenu* layer, ActionBuildContext& context) {
    LayerMenuParts parts;
    build_layer_new_and_mask_menus(*this, layer, remove_background_action_, parts);
    build_layer_object_menus(*this, layer, parts);
    build_layer_arrangement_menus(*this, layer, parts);
    // This menu is placed nowhere in the Layer menu, so the window keeps its pointer for use
    // elsewhere.
    canvas_rotate_flip_menu_ = parts.canvas_rotate_flip_menu;

    // Align and Distribute close the Arrange submenu.
    QMenu* align = add_bound_submenu(parts.arrange_menu, "&Align", "layerAlignMenu");
    // The index doubles as the AlignEdge value for the icon, so the table must keep the enum's
    // order: entry 2, Align Right Edges, takes the icon of edge 2. A swapped row would still
    // compile but show the wrong picture.
    for (std::size_t edge = 0; edge < kAlignEntries.size(); ++edge) {
        const LoopEntry& entry = kAlignEntries[edge];
        add_table_entry(*this, align, {entry.text, entry.object_name, entry.command_id, {}})
            ->setIcon(align_edge_icon(static_cast<AlignEdge>(edge)));
    }
    align->addSeparator();
    auto* align_to = new QActionGroup(this);
    // Checking one entry unchecks the other, so exactly one is marked from the moment Selection is
    // checked below.
    align_to->setExclusive(true);
    const std::array<LoopEntry, 2> align_to_entries = {{
        {"Align To: &Selection", "layerAlignToSelectionAction", "layer.align_to_selection"},
        {"Align To: &Canvas", "layerAlignToCanvasAction", "layer.align_to_canvas"},
    }};
    for (std::size_t i = 0; i < align_to_entries.size(); ++i) {
        // Only Canvas runs a command, on every change of its mark; Selection
        // reaches it through the group's uncheck of Canvas.
        auto* action = new QAction(tr(align_to_entries[i].text), this);
        bind_action_text(action, align_to_entries[i].text);
        action->setObjectName(QLatin1String(align_to_entries[i].object_name));
        action->setCheckable(true);
        register_hotkey(action, QLatin1String(align_to_entries[i].command_id), QKeySequence(), QString());
        register_document_action(action);
        align_to->addAction(action);
        align->addAction(action);
        align_to_actions_[i] = action;
    }
    // Selection is the starting choice. Canvas is already unchecked, so this gives no change of
    // its mark and no command run.
    align_to_actions_[0]->setChecked(true);
    // The signal is toggled, not triggered, because the group unchecks Canvas without triggering
    // it. Choosing Canvas runs the command with true, and going back to Selection runs it with
    // false; choosing the entry that is already marked runs nothing.
    connect(align_to_actions_[1], &QAction::toggled, this, [this](bool on) {
        run_menu_command(*this, "layer.align_to_canvas", on, align_to_actions_[1]);
    });
    QMenu* distribute = add_bound_submenu(parts.arrange_menu, "&Distribute", "layerDistributeMenu");
    for (std::size_t mode = 0; mode < kDistributeEntries.size(); ++mode) {
        if (mode == kFirstSpacingMode) {
            distribute->addSeparator();
        }
        const LoopEntry& entry = kDistributeEntries[mode];
        add_table_entry(*this, distribute, {entry.text, entry.object_name, entry.command_id, {}})
            ->setIcon(distribute_mode_icon(static_cast<DistributeMode>(mode)));
    }

    // Export: window-level, so their keys work with the menu closed.
    QMenu* exports = layer_submenu(*this, layer, "E&xport", "layerExportMenu");
    // The positions in this array count: the property below and the separators in the loop go by
    // index.
    const std::array<QAction*, 4> export_actions = {
        add_table_entry(*this, nullptr,
                        {"Quick Export as PNG", "layerQuickExportPngAction", "layer.quick_export_png",
                         {key_of(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Apostrophe)}},
                        EntryOwner::window_level),
        add_table_entry(*this, nullptr,
                        {"Export As...", "layerExportAsAction", "layer.export_as",
                         {key_of(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Apostrophe)}},
                        EntryOwner::window_level),
        add_table_entry(*this, nullptr,
                        {"Duplicate Layer to Document...", "layerDuplicateToDocumentAction",
                         "layer.duplicate_to_document", {}},
                        EntryOwner::window_level),
        add_table_entry(*this, nullptr,
                        {"Copy CSS", "layerCopyCssAction", "layer.copy_css", {}, true,
                         "Copy the selected layers to the clipboard as CSS classes"},
                        EntryOwner::window_level),
    };
    // Index 3 is Copy CSS. If the array is reordered, this index has to follow the entry.
    export_actions[3]->setProperty(kChannelViewBlockedProperty, true);
    for (std::size_t i = 0; i < export_actions.size(); ++i) {
        // A separator before 2 and another before 3 give three groups: the two exports, Duplicate
        // Layer to Document alone, and Copy CSS alone.
        if (i == 2 || i == 3) {
            exports->addSeparator();
        }
        no_role(export_actions[i]);
        exports->addAction(export_actions[i]);
    }

    QMenu* fill = layer_submenu(*this, layer, "&Fill", "layerFillMenu");
    // The arrangement builder made these without a menu, and this is where they get one. The
    // pointers are used without a null test, so the builder must have set all three.
    for (QAction* action : {parts.fill, parts.fill_background, parts.clear}) {
        no_role(action);
        fill->addAction(action);
    }

    QMenu* merge = layer_submenu(*this, layer, "&Merge", "layerMergeMenu");
    for (QAction* action : {parts.merge_down, parts.merge_visible, parts.merge_visible_copy}) {
        no_role(action);
        merge->addAction(action);
    }
    // The handler below runs long after this function has returned, when parts is gone, so it
    // captures a copy of the pointer instead of a reference to parts.
    QAction* merge_visible = parts.merge_visible;
    // The answer depends on which layers are visible at that moment, so it is worked out again at
    // each opening of either menu.
    for (QMenu* menu : {merge, layer}) {
        connect(menu, &QMenu::aboutToShow, this, [this, merge_visible] { refresh_merge_visible_entry(*this, merge_visible); });
    }

    QAction* prevent_nesting = add_table_entry(
        *this, nullptr, {"Prevent Auto-Nesting", "layerPreventAutoNestingAction", "layer.prevent_auto_nesting", {}},
        EntryOwner::window_level);
    QAction* lock_transparent = add_table_entry(
        *this, nullptr,
        {"Lock Transparent Pixels", "layerLockTransparentPixelsAction", "layer.lock_transparent_pixels",
         {key_of(Qt::NoModifier, Qt::Key_Slash)}},
        EntryOwner::window_level);
    // This entry and the next two have an empty command id, unlike the two above. Their pointers
    // go into layer_menu_lock_actions_ further down.
    QAction* lock_image = add_table_entry(*this, nullptr, {"Lock Image Pixels", "layerMenuLockImagePixelsAction", "", {}});
    QAction* lock_position = add_table_entry(*this, nullptr, {"Lock Position", "layerMenuLockPositionAction", "", {}});
    QAction* lock_all = add_table_entry(*this, nullptr, {"Lock All", "layerMenuLockAllAction", "", {}});
    for (QAction* action : {prevent_nesting, lock_transparent, lock_image, lock_position, lock_all}) {
        no_role(action);
        // Only a checkable action shows a mark, so all five need this before an on or off state
        // can appear.
        action->setCheckable(true);
    }
    // The single ampersand marks H as the mnemonic and the doubled one is shown as a plain
    // character, so the title reads Hide & Lock.
    QMenu* hide_lock = layer_submenu(*this, layer, "&Hide && Lock", "layerHideLockMenu");
    hide_lock->addAction(parts.hide_layers);
    hide_lock->addAction(parts.show_all_layers);
    hide_lock->addSeparator();
    hide_lock->addAction(parts.lock_layers);
    hide_lock->addSeparator();
    hide_lock->addActions({lock_transparent, lock_image, lock_position});
    hide_lock->addSeparator();
    hide_lock->addAction(lock_all);
    hide_lock->addSeparator();
    hide_lock->addAction(prevent_nesting);
    // This must be a reference, since the fields have to land in the window's own struct. It is
    // filled in two rounds: the two lock and nesting entries here, the style, rasterize and mask
    // entries after the layout.
    LayerControlActions& controls = layer_control_actions();
    controls.prevent_auto_nesting = prevent_nesting;
    controls.lock_transparent_pixels = lock_transparent;
    layer_menu_lock_actions_.lock_image_pixels = lock_image;
    layer_menu_lock_actions_.lock_position = lock_position;
    layer_menu_lock_actions_.lock_all = lock_all;
    connect(hide_lock, &QMenu::aboutToShow, this, [this] { refresh_layer_menu_lock_and_style_states(); });

    // Their keys work window-wide.
    addAction(parts.edit_styles);
    addAction(parts.style_presets);
    QMenu* styles = layer_submenu(*this, layer, "Layer &Styles", "layerStyleMenu");
    styles->addAction(parts.style_presets);
    add_layer_style_effect_action(parts.style_presets);
    styles->addSeparator();
    for (const StylePage& page : kStylePages) {
        // The qualified name is needed: inside a member function, lookup stops at a class member
        // of that name and would not reach the namespace function that takes the window and the
        // menu.
        velmor::ui::add_layer_style_effect_action(*this, styles, page.text, page.object_name, page.effect);
    }
    styles->addSeparator();
    for (QAction* action : {parts.copy_styles, parts.paste_styles, parts.delete_styles}) {
        no_role(action);
        styles->addAction(action);
    }
    styles->addSeparator();
    QAction* show_styles = add_table_entry(
        *this, styles, {"Show Layer Styles", "layerMenuShowLayerStylesAction", "", {}, false});
    no_role(show_styles);
    show_styles->setCheckable(true);
    // Kept beside the lock entries because one refresh serves both submenus; Hide & Lock and Layer
    // Styles each call it as they open.
    layer_menu_lock_actions_.show_layer_styles = show_styles;
    connect(styles, &QMenu::aboutToShow, this, [this] { refresh_layer_menu_lock_and_style_states(); });

    QMenu* fill_adjustment = layer_submenu(*this, layer, "Fi&ll and Adjustment Layer", "layerFillAdjustmentMenu");
    QAction* fill_settings = add_table_entry(
        *this, nullptr, {"&Fill Layer Settings...", "layerFillLayerSettingsAction", "layer.fill_layer_settings", {}});
    no_role(fill_settings);
    no_role(parts.edit_adjustment);
    fill_adjustment->addAction(fill_settings);
    fill_adjustment->addAction(parts.edit_adjustment);

    QMenu* rasterize = layer_submenu(*this, layer, "Rasterize", "layerRasterizeMenu");
    // Only the role is set here. The filling below finds its actions by object name, not through
    // parts, so the names given by the builder must match those it looks for.
    for (QAction* action : {parts.rasterize, parts.rasterize_styles, parts.trace_image}) {
        no_role(action);
    }
    // The first filling gives the menu its entries before it is ever opened; the ones on opening
    // let it follow the active layer. With a text layer active, a separator and the two type
    // entries are added, and after a switch to another kind of layer the next opening leaves them
    // out.
    populate_layer_rasterize_menu(*this, rasterize, false);
    connect(rasterize, &QMenu::aboutToShow, this,
            [this, rasterize] { populate_layer_rasterize_menu(*this, rasterize, false); });

    // ---- The top level.
    layer->addMenu(parts.new_menu);
    // Adding an action that a menu already holds moves it to the end, so this block sets the final
    // order even for a submenu attached earlier.
    layer->addMenu(parts.new_fill_menu);
    layer->addMenu(parts.new_adjustment_menu);
    layer->addSeparator();
    layer->addAction(parts.duplicate);
    layer->addMenu(rasterize);
    layer->addMenu(exports);
    layer->addAction(parts.delete_layer);
    layer->addSeparator();
    layer->addAction(parts.rename);
    layer->addMenu(parts.color_menu);
    layer->addMenu(hide_lock);
    layer->addSeparator();
    layer->addMenu(styles);
    layer->addMenu(fill_adjustment);
    layer->addSeparator();
    layer->addMenu(parts.mask_menu);
    layer->addMenu(parts.vector_mask_menu);
    layer->addAction(parts.clipping_mask);
    layer->addSeparator();
    layer->addMenu(parts.smart_objects_menu);
    layer->addMenu(parts.shape_menu);
    layer->addSeparator();
    layer->addMenu(fill);
    // By now Arrange also holds Align and Distribute, added above behind the builder's own
    // entries.
    layer->addMenu(parts.arrange_menu);
    layer->addMenu(parts.rotate_flip_menu);
    layer->addMenu(merge);

    build_layer_shortcut_actions(*this);

    // The controls refresh sets these entries' states from the active layer.
    const auto named = [this](const char* object_name) {
        return findChild<QAction*>(QLatin1String(object_name));
    };
    // This is the builder's own action, not the Blending Options row that the kStylePages loop
    // adds to the submenu.
    controls.blending_options = parts.edit_styles;
    controls.style_presets = parts.style_presets;
    controls.rasterize = parts.rasterize;
    controls.rasterize_layer_style = parts.rasterize_styles;
    controls.clipping_mask = parts.clipping_mask;
    // The mask actions are not taken from parts but found by object name. A name that no longer
    // matches gives a null pointer here without any error, so renaming one in its builder means
    // changing it here too.
    controls.delete_mask = named("layerDeleteMaskAction");
    controls.link_mask = named("layerLinkMaskAction");
    controls.disable_mask = named("layerDisableMaskAction");
    controls.invert_mask = named("layerInvertMaskAction");
    controls.apply_mask = named("layerApplyMaskAction");
    controls.edit_mask = named("layerEditMaskAction");
    controls.mask_overlay = named("layerMaskOverlayAction");
    controls.view_mask = named("layerViewMaskAction");

    // These are plain pointers and copying them passes on no ownership. Align and Distribute come
    // from local variables, all others from parts.
    context.layer_new_layer = parts.new_layer;
    context.layer_new_folder = parts.new_folder;
    context.layer_new_menu = parts.new_menu;
    context.layer_new_adjustment_menu = parts.new_adjustment_menu;
    context.layer_new_fill_menu = parts.new_fill_menu;
    context.layer_mask_menu = parts.mask_menu;
    context.layer_vector_mask_menu = parts.vector_mask_menu;
    context.layer_smart_objects_menu = parts.smart_objects_menu;
    context.layer_arrange_menu = parts.arrange_menu;
    context.layer_align_menu = align;
    context.layer_distribute_menu = distribute;
    context.layer_via_copy = parts.via_copy;
    context.layer_via_cut = parts.via_cut;
    context.layer_add_mask = parts.add_mask;
    context.layer_adjustment_settings = parts.edit_adjustment;
    context.layer_duplicate = parts.duplicate;
    // Only the merge into a new layer and Merge Down are handed on. The in-place Merge Visible
    // stays out, its state being set as the Layer or Merge menu opens.
    context.layer_merge_visible_copy = parts.merge_visible_copy;
    context.layer_merge_down = parts.merge_down;
    context.layer_rename = parts.rename;
    context.layer_delete = parts.delete_layer;
    context.layer_fill = parts.fill;
    context.layer_fill_background = parts.fill_background;
    context.layer_clear = parts.clear;
    context.layer_flip_horizontal = parts.flip_horizontal;
    context.layer_flip_vertical = parts.flip_vertical;
    context.layer_move_up = parts.move_up;
    context.layer_move_down = parts.move_down;
}

}  // namespace velmor::ui

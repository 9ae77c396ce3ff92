// The Layers panel's right-click menus and the shared colour-label actions.

#include "ui/window/layers/layer_context_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/layers/layer_content.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/layers/layer_rasterize_targets.h"
#include "ui/menus/layer_menu_p.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/window/adjustment_layer_editing.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/cross_document_layers.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/layer_style_clipboard.h"
#include "ui/window/layers/layer_svg_css_ungroup.h"
#include "ui/window/layers/layer_thumbnail_menus.h"
#include "ui/window/layers/merge_visible_copy.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_attributes.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/path_component_commands.h"
#include "ui/window/smart_objects/smart_filter_commands.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

// Builds and runs the Layers panel's right-click menus and keeps the colour-label and smart-object
// actions that other menus share. A right click goes to the eye menu, a thumbnail, badge or effect
// menu, the Background menu or the full layer menu, depending on what lies under the pointer and
// what is selected. The larger menus mix actions owned by the window, looked up by object name,
// with entries of their own whose commands wait in LocalEntries until the menu has closed. Shared
// actions carry their enabled and checked states from one menu to the next, so their refresh
// functions must run before the code that shows them or reads those states. Commands capture layer
// ids rather than pointers, because the menu's nested event loop can change the document
// meanwhile.
QString tr(const char* text) { return QCoreApplication::translate(kDefaultTranslationContext, text); }

// One colour label. Its index in kColorLabels is the label number itself: it goes into the
// action's property, into the glyph's name and to the window, so reordering the table would change
// the meaning of those numbers.
struct ColorLabel {
    const char* text;
    // Doubles as the lookup key: after the first build the colour actions are found again by this
    // name.
    const char* object_name;
    const char* command_id;
    ThemeRole role;  // null for None
};

// In label order; index 8 is Seafoam.
const std::array<ColorLabel, 12> kColorLabels = {{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "None"), "layerColorNoneAction", "layer.color_none", nullptr},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Red"), "layerColorRedAction", "layer.color_red",
     &ThemePalette::layer_color_red},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Orange"), "layerColorOrangeAction", "layer.color_orange",
     &ThemePalette::layer_color_orange},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Yellow"), "layerColorYellowAction", "layer.color_yellow",
     &ThemePalette::layer_color_yellow},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Green"), "layerColorGreenAction", "layer.color_green",
     &ThemePalette::layer_color_green},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Blue"), "layerColorBlueAction", "layer.color_blue",
     &ThemePalette::layer_color_blue},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Violet"), "layerColorVioletAction", "layer.color_violet",
     &ThemePalette::layer_color_violet},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Gray"), "layerColorGrayAction", "layer.color_gray",
     &ThemePalette::layer_color_gray},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Seafoam"), "layerColorSeafoamAction", "layer.color_seafoam",
     &ThemePalette::layer_color_seafoam},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Indigo"), "layerColorIndigoAction", "layer.color_indigo",
     &ThemePalette::layer_color_indigo},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Magenta"), "layerColorMagentaAction", "layer.color_magenta",
     &ThemePalette::layer_color_magenta},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fuchsia"), "layerColorFuchsiaAction", "layer.color_fuchsia",
     &ThemePalette::layer_color_fuchsia},
}};

// Display order as indices into kColorLabels, kept apart so that entries can move without
// renumbering the labels. Label 8, Seafoam, is shown fifth, between Green (4) and Blue (5). None
// (0) is absent because populate_layer_color_actions puts it above the separator itself; an index
// left out here would not be offered in the menu.
constexpr std::array<std::uint16_t, 11> kColorMenuOrder{1, 2, 3, 4, 8, 5, 9, 10, 11, 6, 7};

// The Layer menu's New Fill Layer entries, by their keys in the command table.
struct FillEntry {
    const char* text;
    // Serves twice: as the object name of the window's shared action and as the key of the command
    // to run.
    const char* key;
};
constexpr std::array<FillEntry, 3> kFillEntries{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Solid Color..."), "layerNewSolidColorFillAction"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Gradient..."), "layerNewGradientFillAction"},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pattern..."), "layerNewPatternFillAction"},
}};

// Whether the command table has a command for the key yet.
bool built(const char* key) { return find_menu_command(key) != nullptr; }

// Null when no action of that name exists yet. Callers lean on this: populate_layer_color_actions
// takes it as the sign that the colour actions still have to be created, and the refresh code
// skips such names.
QAction* window_action(MainWindow& window, const char* object_name) {
    return find_named_descendant<QAction*>(window, QLatin1String(object_name));
}

// A shared action of the window, when it exists and its command is built.
QAction* built_action(MainWindow& window, const char* object_name, const char* key) {
    QAction* action = window_action(window, object_name);
    // Both tests count, since an action can exist before its command does. The null result lets
    // callers leave the entry out instead of showing one that does nothing.
    return action != nullptr && built(key) ? action : nullptr;
}

// Pairs with built_action, whose null means that the entry is left out. QMenu does not take
// ownership of an action added this way, so the window's shared action outlives the temporary
// menu.
void add_if(QMenu* menu, QAction* action) {
    if (action != nullptr) {
        menu->addAction(action);
    }
}

// A menu's own entries and what each runs once the menu has closed.
class LocalEntries {
public:
    // The new action belongs to the menu, and its command is stored here rather than connected to
    // the action's signal. Nothing runs until the caller passes the chosen action to run(). The
    // pointer is returned so that callers can set the enabled state.
    QAction* add(QMenu* menu, const char* text, const char* object_name, std::function<void()> command) {
        QAction* action = menu->addAction(tr(text));
        // A null name is allowed and leaves the action without an object name.
        if (object_name != nullptr) {
            action->setObjectName(QLatin1String(object_name));
        }
        commands_.emplace(action, std::move(command));
        return action;
    }

    QAction* add_checkable(QMenu* menu, const char* text, const char* object_name, bool checked,
                           std::function<void(bool)> command) {
        // Registers an empty command first, because the real one needs the action pointer that
        // this call returns; the assignment below replaces it.
        QAction* action = add(menu, text, object_name, {});
        action->setCheckable(true);
        action->setChecked(checked);
        // The state is read when the command runs, not when the menu is built. Choosing a
        // checkable entry toggles it first, so one that opened checked reports false here and the
        // command receives the new state.
        commands_[action] = [action, command = std::move(command)] { command(action->isChecked()); };
        return action;
    }

    // The chosen entry's command, once; the window's shared actions ran their
    // own.
    void run(QAction* chosen) const {
        // A dismissed menu gives null and a shared action is not in the map, so both fall through
        // without effect. The second test keeps an empty function from being called, which would
        // throw.
        if (const auto found = commands_.find(chosen); found != commands_.end() && found->second) {
            found->second();
        }
    }

private:
    // Keyed by actions that the menus own, so the object is useful only as long as its menu
    // exists; the callers keep both in the same scope.
    std::map<QAction*, std::function<void()>> commands_;
};

// Null when no layer is active or the active id no longer resolves. Needs an open document. The
// pointer belongs to the document, so use it while building a menu but capture the id in commands.
const Layer* active_layer_of(MainWindow& window) {
    const std::optional<std::uint64_t> id = window.document().active_layer_id();
    return id ? window.document().find_layer(*id) : nullptr;
}

// Every selected id names an existing layer whose own lock bits hold all of
// `bits`.
bool all_selected_have(MainWindow& window, const std::vector<std::uint64_t>& selection, unsigned bits) {
    const Document& document = window.document();
    // The emptiness test is needed because all_of is true for an empty range, which would show
    // each lock as set with nothing selected.
    return !selection.empty() && std::all_of(selection.begin(), selection.end(), [&](std::uint64_t id) {
        const Layer* layer = document.find_layer(id);
        // All requested bits must be present, not just one. A layer with flags 0x5 passes for 0x4,
        // but for 0x7 the masked value is 0x5 and the test fails.
        return layer != nullptr && (layer_lock_flags(*layer) & bits) == bits;
    });
}

// One suitable layer is enough, so a mixed selection still enables the command. The ids tested
// come from rasterize_target_layer_ids rather than straight from the selection; layers whose image
// pixels are locked do not count.
bool can_rasterize_selection(MainWindow& window, const std::vector<std::uint64_t>& selection, bool with_style) {
    const Document& document = window.document();
    for (const std::uint64_t id : rasterize_target_layer_ids(document, selection)) {
        const Layer* layer = document.find_layer(id);
        if (layer != nullptr && !window.layer_id_locks_image_pixels(id) &&
            (with_style ? layer_can_rasterize_layer_style(*layer) : layer_can_rasterize(*layer))) {
            return true;
        }
    }
    return false;
}

// Runs the menu without icons; the window's shared actions show theirs again
// in the other menus afterwards.
QAction* exec_without_icons(QMenu& menu, const QPoint& global) {
    // The icon setting lives on the action, so hiding it for this menu would also hide it
    // elsewhere. QPointer is used because an action may be deleted while the menu's nested event
    // loop runs.
    std::vector<std::pair<QPointer<QAction>, bool>> shown;
    // A std::function rather than a plain lambda, since it has to call itself for submenus, where
    // many of the shared actions sit.
    const std::function<void(const QMenu&)> collect = [&](const QMenu& each) {
        for (QAction* action : each.actions()) {
            shown.emplace_back(action, action->isIconVisibleInMenu());
            if (const QMenu* submenu = action->menu()) {
                collect(*submenu);
            }
        }
    };
    collect(menu);
    // The snapshot above must be finished by now: taken afterwards it would record the hidden
    // state, and the loop below would restore nothing.
    hide_menu_action_icons(&menu);
    QAction* chosen = menu.exec(global);
    for (const auto& [action, visible] : shown) {
        // Actions destroyed while the menu was open have become null and are skipped.
        if (action) {
            action->setIconVisibleInMenu(visible);
        }
    }
    return chosen;
}

// Posts a visibility command; it runs only while the same session is shown.
void post_for_session(MainWindow& window, std::int64_t session_id, std::function<void()> command) {
    // The guard is tested before the command runs, as the command itself may hold a bare reference
    // to the window.
    QPointer<MainWindow> guard(&window);
    // A zero timeout defers the command to the event loop, so it does not run inside the menu's
    // triggered signal. The window is the context object, so the call is dropped if the window
    // goes first.
    QTimer::singleShot(0, &window, [guard, session_id, command = std::move(command)] {
        // The document may have been closed or switched in between. The layer ids in the command
        // belong to the session the menu was opened on, so another session must not receive them.
        if (guard && guard->has_active_document() && guard->session().id == session_id) {
            command();
        }
    });
}

// The Layer Mask submenu of the layer menu.
void add_mask_menu(MainWindow& window, QMenu& parent, LocalEntries& entries) {
    QMenu* menu = parent.addMenu(tr("Layer Mask"));
    menu->setObjectName(QStringLiteral("layerContextMaskMenu"));
    const Document& document = window.document();
    const Layer* active = active_layer_of(window);
    // Copied out because the commands below run after the menu has closed, when the layer pointer
    // may no longer be valid.
    const std::optional<std::uint64_t> active_id = active ? std::optional(active->id()) : std::nullopt;
    CanvasWidget* canvas = window.active_canvas();

    const SmartFilterStack* stack = active != nullptr ? active->smart_filter_stack() : nullptr;
    // A smart-filter mask counts here only with a support value of 0, mask pixels present and a
    // document size that the editing check accepts.
    const bool sf_mask_supported = stack != nullptr && stack->support == 0 && !stack->mask.pixels.empty() &&
                                   smart_filter_mask_document_editing_supported(document.width(), document.height());
    // The owner is compared too, because the canvas may be editing the smart-filter mask of a
    // layer other than the active one.
    const bool editing_sf_mask = canvas != nullptr && active_id && canvas->editing_smart_filter_mask() &&
                                 canvas->smart_filter_mask_owner_id() == active_id;
    // Decides which mask Edit, Disable and Invert mean. A layer's own mask takes precedence over
    // its smart-filter mask, unless the latter is already being edited on the canvas.
    const bool sf_mask_target = editing_sf_mask || (active != nullptr && !active->mask() && sf_mask_supported);
    const bool pixels_locked = active_id && window.layer_id_locks_image_pixels(*active_id);

    // What the mask commands would act on: the normal target set.
    bool has_mask = false;
    bool can_apply = false;
    const Layer* first_with_mask = nullptr;
    for (const std::uint64_t id : mask_command_layer_ids(window, MaskCommandScope::SelectedLayers)) {
        const Layer* layer = document.find_layer(id);
        if (layer == nullptr || !layer->mask()) {
            continue;
        }
        // Recorded before the lock test, so the Link and Disable marks can describe a mask that is
        // locked against changes. The first layer with a mask speaks for the whole selection.
        first_with_mask = first_with_mask != nullptr ? first_with_mask : layer;
        if (!window.layer_id_locks_image_pixels(id)) {
            // Unlike first_with_mask, this needs a mask on a layer whose image pixels are
            // unlocked. If the selection's one mask is on a locked layer, its state is shown but
            // Link and Delete stay disabled.
            has_mask = true;
            // Applying changes the layer's pixels, so it takes a pixel layer whose content is not
            // procedural and has at least three channels. One such layer in the selection enables
            // the entry.
            can_apply = can_apply || (layer->kind() == LayerKind::pixel && !layer_pixels_are_procedural(*layer) &&
                                      layer->pixels().format().channel_count >= 3);
        }
    }
    const bool locked = window.preview_dialog_edit_locked();
    const bool can_add = can_add_layer_mask(window);
    // The dialog lock is folded in after the scan, leaving first_with_mask untouched, so the check
    // marks stay correct while the commands are disabled.
    has_mask = has_mask && !locked;
    can_apply = can_apply && !locked;
    // Source of the Link and Disable marks; it falls back to the active layer when no target layer
    // has a mask.
    const Layer* mask_layer = first_with_mask != nullptr ? first_with_mask : active;
    const LayerEditTarget target = canvas != nullptr ? canvas->layer_edit_target() : LayerEditTarget::Content;
    const MaskDisplayMode display = canvas != nullptr ? canvas->mask_display_mode() : MaskDisplayMode::MaskHidden;
    const bool mask_view_enabled = active != nullptr && (active->mask() || sf_mask_supported);
    const bool editing_mask =
        canvas != nullptr &&
        (editing_sf_mask || (active != nullptr && active->mask() && target == LayerEditTarget::LayerMask));
    // Broader than editing_mask, as it does not ask whether the active layer has a mask. It gates
    // both view entries below, and since display holds a single mode, at most one of them is
    // checked.
    const bool mask_shown = canvas != nullptr && (editing_sf_mask || target == LayerEditTarget::LayerMask);

    entries
        .add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Add Layer Mask"), "layerContextAddMaskAction",
             [&window] { add_layer_mask(window, false); })
        ->setEnabled(can_add && canvas != nullptr);
    entries
        .add_checkable(
            menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Edit Layer Mask"), nullptr, editing_mask,
            [&window, active_id, sf_mask_target](bool on) {
                // Only switching on distinguishes the two kinds of mask. Switching off returns to
                // the layer's content in either case, through the branch below.
                if (on && active_id && sf_mask_target) {
                    (void)set_smart_filter_mask_edit_target_ui(window, *active_id, MaskDisplayMode::MaskOverlay, true);
                } else {
                    set_layer_edit_target_ui(window, on ? LayerEditTarget::LayerMask : LayerEditTarget::Content, true);
                }
            })
        ->setEnabled(mask_view_enabled);
    entries
        .add_checkable(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Mask Overlay"), nullptr,
                       mask_shown && display == MaskDisplayMode::MaskOverlay,
                       [&window](bool on) { set_mask_overlay_shown(window, on); })
        ->setEnabled(mask_view_enabled);
    entries
        .add_checkable(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "View Layer Mask"), nullptr,
                       mask_shown && display == MaskDisplayMode::MaskGrayscale,
                       [&window](bool on) { set_layer_mask_view_shown(window, on); })
        ->setEnabled(mask_view_enabled);
    menu->addSeparator();
    // With no mask to describe, the entry shows as checked, but has_mask is then false and it is
    // disabled.
    entries
        .add_checkable(
            menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Link Layer Mask"), "layerContextLinkMaskAction",
            mask_layer == nullptr || !mask_layer->mask() || layer_mask_linked(*mask_layer),
            [&window](bool on) { set_active_layer_mask_linked(window, on, MaskCommandScope::SelectedLayers); })
        ->setEnabled(has_mask);
    bool disabled = false;
    if (sf_mask_target) {
        // The smart-filter mask stores an enabled flag and the layer mask a disabled one, hence
        // the negation here and none in the other branch.
        disabled = stack != nullptr && !stack->mask.enabled;
    } else if (mask_layer != nullptr && mask_layer->mask()) {
        disabled = mask_layer->mask()->disabled;
    }
    // Widens has_mask to the smart-filter mask, for the two commands that can act on either kind.
    // That mask still needs unlocked image pixels and no dialog lock.
    const bool sf_mask_editable = has_mask || (active != nullptr && !pixels_locked && sf_mask_supported && !locked);
    entries
        .add_checkable(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Disable Layer Mask"),
                       "layerContextDisableMaskAction", disabled,
                       [&window, active_id, sf_mask_target](bool on) {
                           if (active_id && sf_mask_target) {
                               // The entry says Disable and the call takes enabled: checking it
                               // passes on as true and so enabled as false.
                               set_smart_filter_mask_enabled(window, *active_id, !on);
                           } else {
                               set_active_layer_mask_disabled(window, on, MaskCommandScope::SelectedLayers);
                           }
                       })
        ->setEnabled(sf_mask_editable);
    entries
        .add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Invert Layer Mask"), "layerContextInvertMaskAction",
             [&window, active_id, sf_mask_target, editing_sf_mask] {
                 // The smart-filter mask has to be the edit target before the invert. If the
                 // switch fails, the command stops rather than invert something else.
                 if (active_id && sf_mask_target && !editing_sf_mask &&
                     !set_smart_filter_mask_edit_target_ui(window, *active_id, MaskDisplayMode::MaskOverlay, false)) {
                     return;
                 }
                 invert_active_layer_mask(window, MaskCommandScope::SelectedLayers);
             })
        ->setEnabled(sf_mask_editable);
    menu->addSeparator();
    entries
        .add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Apply Layer Mask"), "layerContextApplyMaskAction",
             [&window] { apply_active_layer_mask(window, MaskCommandScope::SelectedLayers); })
        ->setEnabled(can_apply);
    entries
        .add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Layer Mask"), "layerContextDeleteMaskAction",
             [&window] { delete_active_layer_mask(window, MaskCommandScope::SelectedLayers); })
        ->setEnabled(has_mask);
}

// The Lock submenu: the shared transparency lock and the menu's own locks.
void add_lock_menu(MainWindow& window, QMenu& parent, LocalEntries& entries,
                   const std::vector<std::uint64_t>& selection) {
    QMenu* menu = parent.addMenu(tr("Lock"));
    // With nothing selected, the whole submenu is disabled.
    menu->setEnabled(!selection.empty());
    if (QAction* transparency =
            built_action(window, "layerLockTransparentPixelsAction", "layer.lock_transparent_pixels")) {
        // The action is shared, so its mark may still come from an earlier selection and is set
        // afresh here. In a mixed selection the locks show as unchecked, and choosing one turns it
        // on.
        transparency->setChecked(all_selected_have(window, selection, 0x1));
        menu->addAction(transparency);
    }
    // The bit tested for the mark and the bit given to the command must agree: 0x2 here, 0x4 for
    // the position.
    entries.add_checkable(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock Image Pixels"), nullptr,
                          all_selected_have(window, selection, 0x2),
                          [&window](bool on) { window.set_active_layer_lock_flag(2u, on); });
    entries.add_checkable(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock Position"), nullptr,
                          all_selected_have(window, selection, 0x4),
                          [&window](bool on) { window.set_active_layer_lock_flag(4u, on); });
    menu->addSeparator();
    // 0x7 joins transparency (0x1), image pixels (0x2) and position (0x4). The nesting lock, 0x8,
    // is not part of it, so Lock All can be checked while that one is not.
    entries.add_checkable(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Lock All"), nullptr,
                          all_selected_have(window, selection, 0x7),
                          [&window](bool on) { window.set_active_layer_lock_all(on); });
    if (QAction* nesting = built_action(window, "layerPreventAutoNestingAction", "layer.prevent_auto_nesting")) {
        // The separator is added inside the condition, so the submenu does not end in a bare line
        // when the action is missing.
        menu->addSeparator();
        nesting->setChecked(all_selected_have(window, selection, 0x8));
        menu->addAction(nesting);
    }
}

void add_smart_objects_menu(MainWindow& window, QMenu& parent) {
    // The entries below are shared actions whose enabled states may date from another selection,
    // so they are brought up to date before the submenu is filled.
    refresh_smart_object_action_states(window);
    QMenu* menu = parent.addMenu(tr("Smart Objects"));
    menu->setObjectName(QStringLiteral("layerContextSmartObjectsMenu"));
    // Each name is both the object name and the command key; a dash stands for a separator. The
    // same names appear in the state table of refresh_smart_object_action_states, and the two
    // lists have to be kept in step.
    for (const char* name :
         {"layerConvertSmartObjectAction", "layerSmartObjectEditAction", "layerSmartObjectReplaceAction",
          "layerSmartObjectUpdateAction", "layerSmartObjectRelinkAction", "layerSmartObjectEmbedAction",
          "layerSmartObjectExportAction", "layerSmartObjectViaCopyAction", "-", "layerSmartObjectToLayersAction",
          "layerSmartObjectToNormalAction"}) {
        if (name[0] == '-') {
            menu->addSeparator();
        } else {
            add_if(menu, built_action(window, name, name));
        }
    }
}

// The Merge submenu with the Combine Shapes entries for two or more shape
// layers.
void add_merge_menu(MainWindow& window, QMenu& parent, LocalEntries& entries,
                    const std::vector<std::uint64_t>& selection, const std::vector<std::uint64_t>& shape_ids) {
    QMenu* menu = parent.addMenu(tr("Merge"));
    menu->setObjectName(QStringLiteral("layerContextMergeMenu"));
    const bool locked = window.preview_dialog_edit_locked();
    entries
        .add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Visible"), "layerContextMergeVisibleLayersAction",
             [&window] { merge_visible_layers(window); })
        ->setEnabled(!locked && merge_visible_available(window.document()));
    entries.add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Visible to New Layer (Copy)"), nullptr,
                [&window] { merge_visible_to_new_layer(window); });
    if (QAction* selected = built_action(window, "layerMergeSelectedToNewAction", "layer.merge_selected_to_new")) {
        // Asks the merge code itself for the document it would merge and enables the entry if that
        // has layers. This overwrites the shared action's state, which show_layer_context_menu
        // puts back when it returns.
        selected->setEnabled(!selected_document_for_merge_copy(window.document(), selection).layers().empty());
        menu->addAction(selected);
    }
    add_if(menu, built_action(window, "imageFlattenAction", "image.flatten"));
    QAction* unite = built_action(window, "layerCombineUniteAction", "layer.combine_unite");
    // Unite's enabled state stands for all the combine entries. It is read here, not computed, so
    // refresh_combine_shapes_action_states must have run earlier, as it does in
    // show_layer_context_menu.
    if (unite != nullptr && unite->isEnabled() && shape_ids.size() >= 2) {
        menu->addSeparator();
        QMenu* combine = menu->addMenu(tr("Combine Shapes"));
        combine->setObjectName(QStringLiteral("layerContextCombineShapesMenu"));
        combine->addAction(unite);
        add_if(combine, built_action(window, "layerCombineSubtractAction", "layer.combine_subtract"));
        add_if(combine, built_action(window, "layerCombineIntersectAction", "layer.combine_intersect"));
        add_if(combine, built_action(window, "layerCombineExcludeAction", "layer.combine_exclude"));
        if (QAction* merge_shapes = built_action(window, "pathMergeShapesAction", "path.merge_shapes")) {
            refresh_path_edit_action_states(window);
            menu->addAction(merge_shapes);
        }
    }
}

// The New submenu.
void add_new_menu(MainWindow& window, QMenu& parent, LocalEntries& entries,
                  const std::vector<std::uint64_t>& selection) {
    QMenu* menu = parent.addMenu(tr("New"));
    menu->setObjectName(QStringLiteral("layerContextNewMenu"));
    entries.add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Layer"), nullptr,
                [&window] { window.add_layer(nullptr, false); });
    entries.add(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Folder"), nullptr,
                [&window] { window.create_layer_folder(); });
    QMenu* fill = menu->addMenu(tr("New Fill Layer"));
    fill->setObjectName(QStringLiteral("layerContextNewFillMenu"));
    for (const FillEntry& entry : kFillEntries) {
        // The menu shows a local entry, while the shared action is handed to the command if it
        // still exists then. QPointer turns a deleted action into null.
        const QPointer<QAction> shared = window_action(window, entry.key);
        entries.add(fill, entry.text, nullptr,
                    [&window, key = entry.key, shared] { run_menu_command(window, key, false, shared.data()); });
    }
    QMenu* adjustment = menu->addMenu(tr("New Adjustment Layer"));
    window.populate_new_adjustment_layer_menu(adjustment, QString());
    QAction* from_layers = built_action(window, "layerArtboardFromLayersAction", "layer.artboard_from_layers");
    const Document& document = window.document();
    // Offered when no selected layer is an artboard or lies inside one. A single layer that does
    // is enough to leave the entry out, as is an empty selection.
    if (!selection.empty() && from_layers != nullptr &&
        std::all_of(selection.begin(), selection.end(), [&](std::uint64_t id) {
            const Layer* layer = document.find_layer(id);
            return layer != nullptr && !layer_is_artboard(*layer) && artboard_owning_layer(document, id) == nullptr;
        })) {
        menu->addSeparator();
        from_layers->setEnabled(!window.preview_dialog_edit_locked());
        menu->addAction(from_layers);
    }
}

// The text layer's entries: Warp Text and Flip Text on Path or the orientation.
void add_text_entries(MainWindow& window, QMenu& menu, LocalEntries& entries, const Layer& layer) {
    if (built("type.warp_text")) {
        QPointer<QAction> shared = window_action(window, "typeWarpTextAction");
        entries.add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Warp Text..."), "layerContextWarpTextAction",
                    [&window, shared] { run_menu_command(window, "type.warp_text", false, shared.data()); });
    }
    // The enabled state read below depends on the current text layer, so it is refreshed first.
    window.refresh_flip_text_on_path_action_state();
    QAction* flip = built_action(window, "typeFlipTextOnPathAction", "type.flip_text_on_path");
    // Flip Text on Path takes the place of the orientation entry: when it is usable the function
    // returns here, and the text layer gets one of the two, not both.
    if (flip != nullptr && flip->isEnabled()) {
        menu.addAction(flip);
        return;
    }
    const auto vertical_of = [](const Layer& text) {
        // A text layer without this metadata counts as horizontal, so its entry reads Vertical
        // Text.
        const auto found = text.metadata().find("velmor.text.orientation");
        return found != text.metadata().end() && found->second == "vertical";
    };
    const std::uint64_t id = layer.id();
    entries.add(&menu,
                vertical_of(layer) ? QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Horizontal Text")
                                   : QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Vertical Text"),
                "layerContextTextOrientationAction", [&window, id, vertical_of] {
                    // The menu's nested loop may have taken the layer away.
                    if (!window.has_active_document()) {
                        return;
                    }
                    // The layer is looked up again by id, and its orientation is read anew instead
                    // of being taken from the label. If the layer has gone, nothing happens.
                    if (const Layer* current = window.document().find_layer(id)) {
                        window.apply_text_orientation(!vertical_of(*current), true);
                    }
                });
}

}  // namespace

// Creates the twelve shared colour actions on the first call and fills the given menu on each one.
// A null menu is valid and only ensures that the actions exist.
void populate_layer_color_actions(MainWindow& window, QMenu* menu) {
    // None is the first action created, so its presence means that the set has been built. Without
    // this test a second call would create duplicates under the same names.
    if (window_action(window, kColorLabels[0].object_name) == nullptr) {
        // The group is owned by the window, so it survives the short-lived menus that show the
        // actions.
        auto* group = new QActionGroup(&window);
        // ExclusiveOptional lets the group have no checked action at all; plain exclusivity would
        // not allow the last mark to be taken off.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (std::uint16_t label = 0; label < kColorLabels.size(); ++label) {
            const ColorLabel& entry = kColorLabels[label];
            // Its command is the table's, which sets the label this property holds.
            QAction* action = add_table_entry(window, nullptr, {entry.text, entry.object_name, entry.command_id, {}});
            action->setCheckable(true);
            action->setMenuRole(QAction::NoRole);
            // Stores the index as the label number, which ties the action to its table row. Label
            // 8 is Seafoam wherever the menu shows it.
            action->setProperty(kLayerColorLabelProperty, static_cast<int>(label));
            // None has no theme role and so gets no icon. The others draw a 12 by 12 rounded
            // square at (2, 2), which leaves a 2-pixel margin on each side of the 16-pixel glyph.
            if (entry.role != nullptr) {
                action->setIcon(themed_glyph_icon(QStringLiteral("layer-color-%1").arg(label), 16, entry.role,
                                                  [](QPainter& painter, const QColor& color) {
                                                      painter.setPen(Qt::NoPen);
                                                      painter.setBrush(color);
                                                      painter.drawRoundedRect(QRectF(2, 2, 12, 12), 2.5, 2.5);
                                                  }));
            }
            group->addAction(action);
            window.set_layer_color_action(label, action);
        }
    }
    if (menu == nullptr) {
        return;
    }
    // Can be used without a null test, because the block above has created any missing set. None
    // comes first, cut off from the colours by the separator.
    menu->addAction(window_action(window, kColorLabels[0].object_name));
    menu->addSeparator();
    for (const std::uint16_t label : kColorMenuOrder) {
        menu->addAction(window_action(window, kColorLabels[label].object_name));
    }
}

void refresh_smart_object_action_states(MainWindow& window) {
    // The flags start as false, so without an open document each action in the table below ends up
    // disabled.
    bool any_selected = false;
    bool is_smart_object = false;
    bool has_source = false;
    bool linked = false;
    bool editable = false;
    bool can_rasterize = false;
    bool no_smart_filters = false;
    if (window.has_active_document()) {
        const std::vector<std::uint64_t> selection = window.selected_or_active_layer_ids();
        any_selected = !selection.empty();
        const Layer* active = active_layer_of(window);
        // Everything but any_selected describes the active layer, not the whole selection. Convert
        // therefore works for ordinary layers, while the rest need an active smart object.
        if (active != nullptr && layer_is_smart_object(*active)) {
            is_smart_object = true;
            const SmartObjectSource* source =
                window.document().metadata().smart_object_store.find(smart_object_source_uuid(*active));
            // A source record alone is not enough: its bytes must be there and not empty before
            // they can be edited or exported.
            has_source = source != nullptr && source->bytes != nullptr && !source->bytes->empty();
            const std::string lock = smart_object_lock_reason(*active);
            linked = lock == "external";
            // Any lock reason excludes editing in place, and the reason "external" marks a linked
            // object. For a linked object with bytes, Edit, Update, Relink, Embed and Export are
            // enabled while Replace and New via Copy are not; any other reason leaves both linked
            // and editable false.
            editable = has_source && lock.empty();
            can_rasterize = can_rasterize_selection(window, selection, false);
            no_smart_filters = !layer_tree_contains_smart_filters(*active);
        }
    }
    const std::pair<const char*, bool> states[] = {
        {"layerConvertSmartObjectAction", any_selected},
        {"layerSmartObjectEditAction", linked || editable},
        {"layerSmartObjectReplaceAction", editable},
        {"layerSmartObjectViaCopyAction", editable},
        {"layerSmartObjectUpdateAction", linked},
        {"layerSmartObjectRelinkAction", linked},
        {"layerSmartObjectEmbedAction", linked},
        {"layerSmartObjectExportAction", has_source},
        {"layerSmartObjectToLayersAction", editable && no_smart_filters},
        {"layerSmartObjectToNormalAction", is_smart_object && can_rasterize},
    };
    for (const auto& [name, enabled] : states) {
        // Actions the window has not created yet are passed over.
        if (QAction* action = window_action(window, name)) {
            action->setEnabled(enabled);
        }
    }
}

// Adds the Export submenu and returns its duplicate entry without attaching a command. The caller
// compares the chosen action with it and runs the duplication itself, since LocalEntries knows
// nothing of this entry. The group flag changes just the label.
QAction* add_layer_context_export_menu(MainWindow& window, QMenu* menu, bool group) {
    menu->addSeparator();
    QMenu* exports = menu->addMenu(tr("Export"));
    exports->setObjectName(QStringLiteral("layerContextExportMenu"));
    add_if(exports, built_action(window, "layerQuickExportPngAction", "layer.quick_export_png"));
    add_if(exports, built_action(window, "layerExportAsAction", "layer.export_as"));
    exports->addSeparator();
    QAction* duplicate =
        exports->addAction(group ? tr("Duplicate Group to Document...") : tr("Duplicate Layer to Document..."));
    duplicate->setObjectName(QStringLiteral("layerContextDuplicateToDocumentAction"));
    if (QAction* css = built_action(window, "layerCopyCssAction", "layer.copy_css")) {
        exports->addSeparator();
        exports->addAction(css);
    }
    return duplicate;
}

// Unlike the other menus here, this one connects its visibility entries to the triggered signal
// and posts their commands, so the result of exec is not needed. The layer is found by id; if it
// or the document is missing, the menu holds the colour labels alone.
void show_layer_eye_color_menu(MainWindow& window, std::uint64_t layer_id, const QPoint& global) {
    QMenu menu(&window);
    menu.setObjectName(QStringLiteral("layerEyeColorMenu"));
    if (window.has_active_document()) {
        if (const Layer* layer = window.document().find_layer(layer_id)) {
            const std::int64_t session_id = window.session().id;
            // Captured once for both label and command, so the entry does what its text says even
            // if the visibility changes while the menu is open.
            const bool visible = layer->visible();
            const auto entry = [&](const char* text, const char* name, std::function<void()> command) {
                QAction* action = menu.addAction(tr(text));
                action->setObjectName(QLatin1String(name));
                QObject::connect(action, &QAction::triggered, &window,
                                 [&window, session_id, command = std::move(command)] {
                                     post_for_session(window, session_id, command);
                                 });
            };
            entry(visible ? QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Hide This Layer")
                          : QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show This Layer"),
                  "layerEyeToggleThisAction",
                  [&window, layer_id, visible] { window.set_layer_visibility(layer_id, !visible); });
            entry(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show/Hide All Other Layers"), "layerEyeIsolateAction",
                  [&window, layer_id] { window.isolate_layer_visibility(layer_id); });
            menu.addSeparator();
            entry(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show All Layers"), "layerEyeShowAllAction",
                  [&window] { window.set_all_layers_visible(true); });
            entry(QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Hide All Layers"), "layerEyeHideAllAction",
                  [&window] { window.set_all_layers_visible(false); });
            menu.addSeparator();
        }
    }
    populate_layer_color_actions(window, &menu);
    // Has to follow populate_layer_color_actions, which may just have created the actions whose
    // states are refreshed.
    window.refresh_layer_color_action_states();
    for (QAction* action : menu.actions()) {
        // The colour swatches are the point of this menu, so their icons are switched on
        // explicitly; entries without an icon are left alone.
        if (!action->icon().isNull()) {
            action->setIconVisibleInMenu(true);
        }
    }
    menu.exec(global);
}

// The shorter menu for a selection that is just the Background layer. It needs an open document,
// which show_layer_context_menu has already checked.
void show_background_context_menu(MainWindow& window, const QPoint& global) {
    QMenu menu(&window);
    menu.setObjectName(QStringLiteral("layerContextMenu"));
    LocalEntries entries;
    const std::size_t count = layer_tree_count(window.document().layers());
    entries.add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Layer from Background"),
                "layerFromBackgroundAction", [&window] { window.layer_from_background(); });
    menu.addSeparator();
    entries.add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Duplicate Layer"), "layerContextDuplicateAction",
                [&window] { window.duplicate_active_layer(); });
    entries
        .add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Layer"), "layerContextDeleteAction",
             [&window] { window.delete_active_layer(); })
        ->setEnabled(count >= 2);
    if (QAction* convert = built_action(window, "layerConvertSmartObjectAction", "layerConvertSmartObjectAction")) {
        menu.addSeparator();
        // The shared action may still be disabled from an earlier state; this menu opens with one
        // layer selected, so converting is possible.
        convert->setEnabled(true);
        menu.addAction(convert);
    }
    menu.addSeparator();
    entries
        .add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Visible"),
             "layerContextMergeVisibleLayersAction", [&window] { merge_visible_layers(window); })
        ->setEnabled(merge_visible_available(window.document()));
    entries
        .add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Visible to New Layer (Copy)"),
             "layerContextMergeVisibleAction", [&window] { merge_visible_to_new_layer(window); })
        ->setEnabled(count >= 2);
    add_if(&menu, built_action(window, "imageFlattenAction", "image.flatten"));
    QAction* duplicate = add_layer_context_export_menu(window, &menu, false);
    // With thumbnails set to None there is no thumbnail to right-click, so the size choice is
    // offered here as well.
    if (window.view_settings().layer_thumbnail_size == LayerThumbnailSize::None) {
        add_layer_thumbnail_size_menu(window, &menu);
    }
    QAction* chosen = exec_without_icons(menu, global);
    // The null test comes first because a dismissed menu returns null. The duplicate entry is not
    // in LocalEntries and has to be handled before run().
    if (chosen != nullptr && chosen == duplicate) {
        duplicate_layer_to_document(window);
        return;
    }
    entries.run(chosen);
}

// Takes the position in the list viewport's coordinates. It first settles the selection, then lets
// the row's special areas claim the click, and builds the layer menu last. Without a list or a
// document it does nothing.
void show_layer_context_menu(MainWindow& window, const QPoint& position) {
    LayerListWidget* list = window.layer_list();
    if (list == nullptr || !window.has_active_document()) {
        return;
    }
    const QPoint global = list->viewport()->mapToGlobal(position);
    QListWidgetItem* item = list->itemAt(position);
    // A right click on an unselected row selects that row alone, while one inside the selection
    // keeps it, so that the menu acts on all selected layers. This must precede reading the
    // selection below.
    if (item != nullptr && !item->isSelected()) {
        list->clearSelection();
        list->setCurrentItem(item);
        item->setSelected(true);
    }
    // The tests run from eye column to thumbnail and badge to effect rows, and the first hit shows
    // its own menu and ends the call. A click on empty space has no item and goes on to the layer
    // menu.
    if (QWidget* row = item != nullptr ? list->itemWidget(item) : nullptr) {
        if (list->layer_eye_column_hit(list->viewport(), position) != nullptr) {
            show_layer_eye_color_menu(window, layer_id_of(item), global);
            return;
        }
        if (show_layer_thumbnail_context_menu(window, item, position) ||
            show_layer_badge_context_menu(window, item, position)) {
            return;
        }
        for (QWidget* entry : row->findChildren<QWidget*>(QStringLiteral("layerEffectEntryRow"))) {
            const QVariant kind = entry->property("layerEffectKind");
            const QVariant index = entry->property("layerEffectIndex");
            // The pointer is mapped into each entry's own coordinates. Hidden entries are excluded
            // because their rectangles could still contain the point, and an entry lacking either
            // property cannot name its effect.
            if (entry->isVisible() && entry->rect().contains(entry->mapFromGlobal(global)) && kind.isValid() &&
                index.isValid()) {
                show_layer_effect_context_menu(window, layer_id_of(item), static_cast<LayerStyleEffect>(kind.toInt()),
                                               static_cast<std::size_t>(index.toULongLong()), global);
                return;
            }
        }
    }
    Document& document = window.document();
    const std::vector<std::uint64_t> selection = window.selected_or_active_layer_ids();
    const Layer* background = background_layer(document.layers(), document.width(), document.height());
    // The Background menu appears only when that layer is the sole selection; together with other
    // layers it gets the general menu.
    if (selection.size() == 1 && background != nullptr && background->id() == selection.front()) {
        show_background_context_menu(window, global);
        return;
    }

    // Merge Selected is enabled again once the menu has gone, however it leaves.
    const QPointer<QAction> merge_selected = window_action(window, "layerMergeSelectedToNewAction");
    // A destructor does this so that both ways out below are covered. It is declared before the
    // menu and so is destroyed after it. The QPointer covers an action that no longer exists.
    struct ReenableMergeSelected {
        MainWindow& window;
        QPointer<QAction> action;
        ~ReenableMergeSelected() {
            if (action) {
                // Depends on the document still being open, as the chosen command may have closed
                // it.
                action->setEnabled(window.has_active_document());
            }
        }
    } reenable{window, merge_selected};

    const Layer* active = active_layer_of(window);
    const bool any_selected = !selection.empty();
    // One layer that is not a group is enough to make this false. It selects between the Group and
    // Layer wordings; the commands behind them are the same.
    const bool group_selection = active != nullptr && active->kind() == LayerKind::group &&
                                 std::all_of(selection.begin(), selection.end(), [&](std::uint64_t id) {
                                     const Layer* layer = document.find_layer(id);
                                     return layer != nullptr && layer->kind() == LayerKind::group;
                                 });

    QMenu menu(&window);
    menu.setObjectName(QStringLiteral("layerContextMenu"));
    LocalEntries entries;
    if (QAction* styles = built_action(window, "layerBlendingOptionsAction", "layer.styles")) {
        styles->setEnabled(active != nullptr);
        menu.addAction(styles);
    }
    if (active != nullptr && active->kind() == LayerKind::adjustment) {
        entries.add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Edit Adjustment..."), nullptr,
                    [&window] { edit_active_adjustment_layer(window); });
    }
    const std::vector<std::uint64_t> shape_ids = editable_selected_shape_layer_ids(window);
    if (!shape_ids.empty() && built("layer.shape_appearance")) {
        // The wording speaks of a fill only if all the editable shape layers are fill layers; one
        // real shape among them switches it to shape appearance.
        const bool fills = std::all_of(shape_ids.begin(), shape_ids.end(), [&](std::uint64_t id) {
            const Layer* layer = document.find_layer(id);
            return layer != nullptr && layer_is_fill_layer(*layer);
        });
        const QPointer<QAction> shared = window_action(window, "layerShapeAppearanceAction");
        entries.add(&menu,
                    fills ? QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Edit Fill Settings...")
                          : QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Edit Shape Appearance..."),
                    "layerContextEditShapeAppearanceAction",
                    [&window, shared] { run_menu_command(window, "layer.shape_appearance", false, shared.data()); });
    }
    // Needed before the Shape Attributes submenu and before add_merge_menu, which reads Unite's
    // enabled state to decide whether to show Combine Shapes.
    refresh_combine_shapes_action_states(window);
    if (active != nullptr && layer_is_text(*active)) {
        add_text_entries(window, menu, entries, *active);
    }
    window.refresh_layer_clipping_action_state();
    add_if(&menu, built_action(window, "layerClippingMaskAction", "layer.toggle_clipping_mask"));

    refresh_layer_style_action_states(window);
    QMenu* styles = menu.addMenu(tr("Layer Styles"));
    styles->setObjectName(QStringLiteral("layerContextStyleMenu"));
    if (QAction* presets = built_action(window, "layerStylePresetsAction", "layer.style_presets")) {
        presets->setEnabled(active != nullptr && window.can_edit_layer_styles());
        styles->addAction(presets);
        styles->addSeparator();
    }
    for (const char* name : {"layerCopyStyleAction", "layerPasteStyleAction", "layerDeleteStyleAction"}) {
        add_if(styles, built_action(window, name, name));
    }
    // Their enabled states came with the combine refresh above.
    QAction* copy_attributes = built_action(window, "layerCopyShapeAttributesAction", "layer.copy_shape_attributes");
    QAction* paste_attributes = built_action(window, "layerPasteShapeAttributesAction", "layer.paste_shape_attributes");
    // The submenu appears when there is either a copied source to paste or a shape layer to copy
    // from; with neither, both entries would be useless.
    if (copy_attributes != nullptr && paste_attributes != nullptr &&
        (shape_attributes_source(window) != nullptr || !options_bar_shape_layer_ids(window).empty())) {
        QMenu* attributes = menu.addMenu(tr("Shape Attributes"));
        attributes->setObjectName(QStringLiteral("layerContextShapeAttributesMenu"));
        attributes->addAction(copy_attributes);
        attributes->addAction(paste_attributes);
    }
    menu.addSeparator();

    add_new_menu(window, menu, entries, selection);
    // This pointer and the ones for rename, remove and merge down are kept so that their enabled
    // states can be set together near the end.
    QAction* duplicate = entries.add(&menu,
                                     group_selection ? QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Duplicate Group")
                                                     : QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Duplicate Layer"),
                                     nullptr, [&window] { window.duplicate_active_layer(); });
    QAction* rename = entries.add(&menu,
                                  group_selection ? QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rename Group...")
                                                  : QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rename Layer..."),
                                  nullptr, [&window] { window.rename_active_layer(); });
    QAction* remove = entries.add(&menu,
                                  group_selection ? QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Group")
                                                  : QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Layer"),
                                  nullptr, [&window] { window.delete_active_layer(); });
    menu.addSeparator();
    QMenu* colors = menu.addMenu(tr("Color"));
    colors->setObjectName(QStringLiteral("layerContextColorMenu"));
    populate_layer_color_actions(window, colors);
    window.refresh_layer_color_action_states();
    if (active != nullptr && active->kind() == LayerKind::group) {
        entries.add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Ungroup Layers"), nullptr,
                    [&window] { ungroup_selected_layers(window); });
    }
    window.refresh_layer_link_action_states();
    menu.addSeparator();
    for (const auto& [name, key] :
         {std::pair{"layerLinkAction", "layer.link"}, std::pair{"layerSelectLinkedAction", "layer.select_linked"}}) {
        // Entries that do not apply are omitted rather than greyed out, so the states had to be
        // refreshed above.
        if (QAction* action = built_action(window, name, key); action != nullptr && action->isEnabled()) {
            menu.addAction(action);
        }
    }
    menu.addSeparator();
    QAction* merge_down = entries.add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Down"), nullptr,
                                      [&window] { window.merge_down(); });
    add_merge_menu(window, menu, entries, selection, shape_ids);

    QMenu* rasterize = menu.addMenu(tr("Rasterize"));
    rasterize->setObjectName(QStringLiteral("layerContextRasterizeMenu"));
    if (QAction* action = window_action(window, "layerRasterizeAction")) {
        // Sets the shared action for this selection. The layer-style variant below is judged
        // separately, because a layer can qualify for one and not for the other.
        action->setEnabled(can_rasterize_selection(window, selection, false));
    }
    if (QAction* action = window_action(window, "layerRasterizeLayerStyleAction")) {
        action->setEnabled(can_rasterize_selection(window, selection, true));
    }
    populate_layer_rasterize_menu(window, rasterize, true);

    add_smart_objects_menu(window, menu);
    menu.addSeparator();
    add_lock_menu(window, menu, entries, selection);
    const std::optional<std::uint64_t> active_id = active ? std::optional(active->id()) : std::nullopt;
    entries
        .add(&menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Load Layer Transparency"), nullptr,
             [&window, active_id] {
                 // The canvas is fetched when the command runs, not when the menu opens, since the
                 // active one may have changed by then.
                 if (CanvasWidget* canvas = window.active_canvas(); canvas != nullptr && active_id) {
                     canvas->select_layer_opaque_pixels(*active_id);
                 }
             })
        ->setEnabled(active != nullptr && window.active_canvas() != nullptr);
    add_mask_menu(window, menu, entries);

    QMenu* vector_mask = menu.addMenu(tr("Vector Mask"));
    vector_mask->setObjectName(QStringLiteral("layerContextVectorMaskMenu"));
    // As in the Smart Objects submenu, a name is both object name and command key, and a dash
    // stands for a separator.
    for (const char* name :
         {"layerVectorMaskRevealAllAction", "layerVectorMaskHideAllAction", "layerVectorMaskCurrentPathAction", "-",
          "layerVectorMaskDeleteAction", "layerVectorMaskDisableAction", "layerVectorMaskRasterizeAction"}) {
        if (name[0] == '-') {
            vector_mask->addSeparator();
        } else {
            add_if(vector_mask, built_action(window, name, name));
        }
    }
    vector_mask->setEnabled(active != nullptr);

    QAction* to_document = add_layer_context_export_menu(window, &menu, group_selection);
    to_document->setEnabled(any_selected);
    duplicate->setEnabled(any_selected);
    remove->setEnabled(any_selected);
    merge_down->setEnabled(any_selected);
    rename->setEnabled(active != nullptr);
    if (window.view_settings().layer_thumbnail_size == LayerThumbnailSize::None) {
        add_layer_thumbnail_size_menu(window, &menu);
    }
    QAction* chosen = exec_without_icons(menu, global);
    if (chosen != nullptr && chosen == to_document) {
        duplicate_layer_to_document(window);
        return;
    }
    // Runs after exec has returned but while the menu still exists, which the action keys and the
    // checked states read by the commands depend on.
    entries.run(chosen);
}

}  // namespace velmor::ui

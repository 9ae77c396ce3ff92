// Thumbnail view choices and the Layers panel's delete command.

#include "ui/window/layers/layer_thumbnail_menus.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/layers/layer_content.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_styles.h"
#include "ui/session/document_session.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/layer_part_selection.h"
#include "ui/window/layers/mask_properties_command.h"
#include "ui/window/layers_dock_clicks.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate(kDefaultTranslationContext, text); }

// Text stays untranslated so that it can be translated when the action is made and also bound to
// it. The object name is the key under which the action is found again, and value is what the
// apply callback receives.
struct Choice {
    const char* text;
    const char* object_name;
    int value;
};

// The enum values are stored as int so that the same template can serve this table and the two-way
// bounds table.
constexpr std::array<Choice, 4> kSizeChoices{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "None"), "layerThumbnailSizeNoneAction",
     static_cast<int>(LayerThumbnailSize::None)},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Small"), "layerThumbnailSizeSmallAction",
     static_cast<int>(LayerThumbnailSize::Small)},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Medium"), "layerThumbnailSizeMediumAction",
     static_cast<int>(LayerThumbnailSize::Medium)},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Large"), "layerThumbnailSizeLargeAction",
     static_cast<int>(LayerThumbnailSize::Large)},
}};

// Value 1: thumbnails zoom to the layer's content.
constexpr std::array<Choice, 2> kBoundsChoices{{
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Layer Content"), "layerThumbnailBoundsContentAction", 1},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Whole Document"), "layerThumbnailBoundsDocumentAction", 0},
}};

// Looks each action up by object name among the window's direct children and creates it only when
// it is missing. Later calls thus return the same actions and only bring their check marks up to
// date. The result keeps the order of the table, which is also the order in the submenu.
template <std::size_t N, typename Apply>
std::vector<QAction*> exclusive_actions(MainWindow& window, const std::array<Choice, N>& choices, int current,
                                        const Apply& apply) {
    std::vector<QAction*> actions;
    QActionGroup* group = nullptr;
    for (const Choice& choice : choices) {
        QAction* action = window.findChild<QAction*>(QLatin1String(choice.object_name), Qt::FindDirectChildrenOnly);
        if (action == nullptr) {
            // The group is made only when an action has to be created, so repeated calls don't
            // pile up empty groups on the window.
            if (group == nullptr) {
                group = new QActionGroup(&window);
                group->setExclusive(true);
            }
            action = new QAction(tr(choice.text), &window);
            action->setObjectName(QLatin1String(choice.object_name));
            action->setCheckable(true);
            bind_action_text(action, choice.text);
            group->addAction(action);
            // The connection outlives this call, so apply and value are captured by copy. It
            // listens to triggered, which setChecked doesn't emit, so syncing the check mark below
            // never calls apply.
            QObject::connect(action, &QAction::triggered, &window,
                             [&window, apply, value = choice.value] { apply(window, value); });
        }
        action->setChecked(choice.value == current);
        actions.push_back(action);
    }
    return actions;
}

// The submenu belongs to the menu, but the actions keep the window as their parent. A short-lived
// context menu can therefore show them and be destroyed without taking them along.
QMenu* add_choice_menu(QMenu* menu, const char* title, const char* object_name, const std::vector<QAction*>& actions) {
    QMenu* submenu = menu->addMenu(tr(title));
    submenu->setObjectName(QLatin1String(object_name));
    bind_action_text(submenu->menuAction(), title);
    for (QAction* action : actions) {
        submenu->addAction(action);
    }
    return submenu;
}

}  // namespace

void add_layer_thumbnail_size_menu(MainWindow& window, QMenu* menu) {
    // The current size is read from the view settings on each call, so a menu opened later shows a
    // choice made elsewhere.
    const std::vector<QAction*> actions = exclusive_actions(
        window, kSizeChoices, static_cast<int>(window.view_settings().layer_thumbnail_size),
        [](MainWindow& target, int value) { target.set_layer_thumbnail_size(static_cast<LayerThumbnailSize>(value)); });
    if (menu != nullptr) {
        menu->addSeparator();
        (void)add_choice_menu(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Thumbnail Size"),
                              "layerThumbnailSizeMenu", actions);
    }
}

void add_layer_thumbnail_bounds_actions(MainWindow& window, QMenu* menu) {
    // The flag is mapped to 1 or 0 to match the values in kBoundsChoices, and the callback turns
    // it back with value == 1.
    const std::vector<QAction*> actions = exclusive_actions(
        window, kBoundsChoices, window.view_settings().zoom_layer_thumbnails_to_content ? 1 : 0,
        [](MainWindow& target, int value) { target.set_zoom_layer_thumbnails_to_content(value == 1); });
    if (menu != nullptr) {
        (void)add_choice_menu(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Thumbnail Display"),
                              "layerThumbnailDisplayMenu", actions);
    }
}

void add_layer_thumbnail_view_menus(MainWindow& window, QMenu* menu) {
    add_layer_thumbnail_size_menu(window, menu);
    add_layer_thumbnail_bounds_actions(window, menu);
}

// Decides by elimination: each mask case handles its work and returns, and what is left falls
// through to deleting layers. The mask cases need a single layer that is also the active one,
// because the mask commands called here work from the active layer.
void delete_from_layers_panel(MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas != nullptr && window.has_active_document()) {
        const std::vector<std::uint64_t> ids = window.selected_or_active_layer_ids();
        const std::optional<std::uint64_t> active = window.document().active_layer_id();
        // With ids {7} and active layer 7 this finds layer 7; with ids {7, 9}, or another active
        // layer, it stays null and both mask branches are skipped. Comparing an unset optional
        // with an id gives false, so active is dereferenced only when it holds a value.
        const Layer* layer = ids.size() == 1 && active == ids.front() ? window.document().find_layer(*active) : nullptr;
        // The edit target alone is not enough: the branches below also check that the layer really
        // has the mask in question.
        const LayerEditTarget target = canvas->layer_edit_target();
        if (layer != nullptr && target == LayerEditTarget::LayerMask && layer->mask().has_value()) {
            // Applying changes nothing worth asking about on these layers.
            if (layer->kind() != LayerKind::pixel || layer_pixels_are_procedural(*layer) ||
                window.layer_id_locks_image_pixels(layer->id()) || layer->pixels().format().channel_count <= 2) {
                // No question is asked for a layer that isn't a pixel layer, has procedural
                // pixels, has its pixels locked, or has at most two channels. A 2-channel layer
                // loses its mask at once, while an unlocked ordinary one with 3 channels gets the
                // prompt.
                delete_active_layer_mask(window, MaskCommandScope::SelectedLayers);
                return;
            }
            // Cancel is there as a standard button, so Escape or closing the box matches neither
            // pointer below and changes nothing.
            QMessageBox box(QMessageBox::Question, tr("Delete Layer Mask"),
                            tr("Apply the mask to the layer before deleting it?"), QMessageBox::Cancel, &window);
            box.setObjectName(QStringLiteral("deleteLayerMaskPrompt"));
            QPushButton* apply = box.addButton(tr("Apply"), QMessageBox::AcceptRole);
            apply->setObjectName(QStringLiteral("deleteLayerMaskApplyButton"));
            QPushButton* remove = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
            remove->setObjectName(QStringLiteral("deleteLayerMaskDeleteButton"));
            // Pressing Enter applies the mask instead of discarding it.
            box.setDefaultButton(apply);
            // Blocks until the box is closed; clickedButton has its answer only after that. The
            // buttons belong to the box, so their pointers stay valid for the comparisons.
            exec_dialog(box);
            if (box.clickedButton() == apply) {
                apply_active_layer_mask(window, MaskCommandScope::SelectedLayers);
            } else if (box.clickedButton() == remove) {
                delete_active_layer_mask(window, MaskCommandScope::SelectedLayers);
            }
            // Returns after Cancel too; otherwise a cancelled prompt would go on to delete the
            // layer itself.
            return;
        }
        // A vector mask is removed without a prompt, whatever the kind of layer.
        if (layer != nullptr && target == LayerEditTarget::VectorMask && layer->vector_mask() != nullptr) {
            delete_active_vector_mask(window, MaskCommandScope::SelectedLayers);
            return;
        }
    }
    // Also reached without a canvas or document, so those cases are left to the window's own
    // command.
    window.delete_active_layer();
}

}  // namespace velmor::ui

namespace velmor::ui {

namespace {

// Holds both wordings of one selection command. The key goes into the middle of the object name,
// so "Subtract" gives layerThumbnailPixelsSubtractAction or layerMaskThumbnailSubtractAction.
struct SelectionEntry {
    const char* key;
    const char* pixels_text;
    const char* mask_text;
};

// The order is part of the behaviour: an entry's index is passed on as the operation number, with
// 0 to select, 1 to add, 2 to subtract and 3 to intersect. Moving a row would change what its menu
// text does.
constexpr std::array<SelectionEntry, 4> kSelectionEntries{{
    {"Select", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Select Pixels"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Select Mask Pixels")},
    {"Add", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Add Pixels to Selection"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Add Mask to Selection")},
    {"Subtract", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Subtract Pixels from Selection"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Subtract Mask from Selection")},
    {"Intersect", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Intersect Pixels with Selection"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Intersect Mask with Selection")},
}};

// Reuses the window's own action, with its text, enabled state and handler, so the context menu
// can't drift away from the main command. An action that doesn't exist is left out without an
// error.
void add_existing(MainWindow& window, QMenu* menu, const char* object_name) {
    if (QAction* action = window.findChild<QAction*>(QLatin1String(object_name))) {
        menu->addAction(action);
    }
}

// Restyles the existing rows instead of rebuilding the list, and does nothing when the layer is
// active already.
void make_active(MainWindow& window, std::uint64_t id) {
    if (window.document().active_layer_id() != id) {
        window.document().set_active_layer(id);
        restyle_layer_rows(window.layer_list());
        window.refresh_layer_controls();
    }
}

// The point is in viewport coordinates and has to be mapped to the screen. exec blocks until the
// menu closes, which is what lets the callers keep their menus on the stack.
void run_menu_at(QMenu& menu, MainWindow& window, const QPoint& point) {
    hide_menu_action_icons(&menu);
    menu.exec(window.layer_list()->viewport()->mapToGlobal(point));
}

// The badge may sit at any depth inside the row, so the test maps the global point into the
// badge's own coordinates. A hidden badge never counts as hit, even if the point lies in its old
// place.
QToolButton* badge_hit(QWidget* row, const char* name, const QPoint& global) {
    auto* badge = row->findChild<QToolButton*>(QLatin1String(name));
    if (badge != nullptr && badge->isVisible() && badge->rect().contains(badge->mapFromGlobal(global))) {
        return badge;
    }
    return nullptr;
}

}  // namespace

// Works in three steps: the click area and the layer's state together choose a kind, the layer is
// made active, and a menu for that kind is built and run. The refusals before make_active leave
// the active layer alone, so a caller that gets false from them can offer another menu.
bool show_layer_thumbnail_context_menu(MainWindow& window, QListWidgetItem* item, const QPoint& point) {
    LayerListWidget* list = window.layer_list();
    if (list == nullptr || item == nullptr || window.active_canvas() == nullptr || !window.has_active_document()) {
        return false;
    }
    const std::optional<LayerCtrlClickTarget> target = list->ctrl_click_target(item, point);
    const std::uint64_t id = layer_id_of(item);
    const Layer* layer = window.document().find_layer(id);
    if (!target || layer == nullptr) {
        return false;
    }
    // Narrower than the click target: a kind is set only when the layer really has the part that
    // was clicked. A content click on a folder, for example, matches no branch and returns false.
    enum class Kind { pixels, mask, vector_mask };
    Kind kind;
    if (*target == LayerCtrlClickTarget::Content && layer->kind() == LayerKind::pixel) {
        kind = Kind::pixels;
    } else if (*target == LayerCtrlClickTarget::Mask && layer->mask().has_value()) {
        kind = Kind::mask;
    } else if (*target == LayerCtrlClickTarget::VectorMask && layer->vector_mask() != nullptr) {
        kind = Kind::vector_mask;
    } else {
        return false;
    }
    // Needed before the menu opens, because the mask toggles below carry no layer id and work on
    // the active layer.
    make_active(window, id);
    // The pointer is fetched again so that nothing below relies on one taken before the active
    // layer changed and the controls were refreshed.
    layer = window.document().find_layer(id);
    if (layer == nullptr) {
        return false;
    }
    QMenu menu(&window);
    const bool pixels = kind == Kind::pixels;
    const LayerCtrlClickTarget clicked = *target;
    // Shared by both menu forms, which place these entries differently: first for pixels, after
    // the mask commands for masks. Capturing by reference is fine here because it is called only
    // while this function runs.
    const auto add_selection_entries = [&] {
        const QString prefix = pixels ? QStringLiteral("layerThumbnailPixels") : QStringLiteral("layerMaskThumbnail");
        for (std::size_t operation = 0; operation < kSelectionEntries.size(); ++operation) {
            const SelectionEntry& entry = kSelectionEntries[operation];
            QAction* action = menu.addAction(tr(pixels ? entry.pixels_text : entry.mask_text));
            action->setObjectName(prefix + QLatin1String(entry.key) + QStringLiteral("Action"));
            // The handler takes the id and the clicked part by value, so it loads the part that
            // was clicked without asking for the active layer.
            QObject::connect(action, &QAction::triggered, &window, [&window, id, clicked, operation] {
                load_layer_part_selection(window, id, clicked, static_cast<int>(operation));
            });
        }
    };
    if (pixels) {
        menu.setObjectName(QStringLiteral("layerThumbnailMenu"));
        add_selection_entries();
    } else {
        const bool vector = kind == Kind::vector_mask;
        menu.setObjectName(vector ? QStringLiteral("layerVectorMaskThumbnailMenu")
                                  : QStringLiteral("layerMaskThumbnailMenu"));
        const bool locked = window.layer_id_locks_image_pixels(id);
        // Read once when the menu is built, so the wording and the action agree: a disabled mask
        // shows "Enable" and the handler passes !true, which is false, as the new disabled state.
        const bool disabled = vector ? layer->vector_mask()->disabled : layer->mask()->disabled;
        QAction* toggle = menu.addAction(vector ? (disabled ? tr("Enable Vector Mask") : tr("Disable Vector Mask"))
                                                : (disabled ? tr("Enable Layer Mask") : tr("Disable Layer Mask")));
        toggle->setObjectName(QStringLiteral("layerMaskThumbnailToggleAction"));
        toggle->setEnabled(!locked);
        QObject::connect(toggle, &QAction::triggered, &window, [&window, vector, disabled] {
            if (vector) {
                set_active_layer_vector_mask_disabled(window, !disabled, MaskCommandScope::ActiveLayer);
            } else {
                set_active_layer_mask_disabled(window, !disabled, MaskCommandScope::ActiveLayer);
            }
        });
        if (vector) {
            const bool unlinked = layer->vector_mask()->unlinked;
            QAction* link = menu.addAction(unlinked ? tr("Link Vector Mask") : tr("Unlink Vector Mask"));
            link->setObjectName(QStringLiteral("layerVectorMaskThumbnailLinkAction"));
            link->setEnabled(!locked);
            QObject::connect(link, &QAction::triggered, &window, [&window, unlinked] {
                // The parameter is the new linked state, so the old unlinked flag fits without
                // negation: an unlinked mask passes true and becomes linked.
                set_active_layer_vector_mask_linked(window, unlinked, MaskCommandScope::ActiveLayer);
            });
        }
        QAction* properties = menu.addAction(tr("Mask Properties..."));
        properties->setObjectName(QStringLiteral("layerMaskThumbnailPropertiesAction"));
        properties->setEnabled(!locked);
        QObject::connect(properties, &QAction::triggered, &window, [&window, id, vector] {
            // The triggered handler runs while menu.exec is still on the stack, so the dialog is
            // posted instead of opened here. The id and the vector flag are copied because the
            // posted call may run after this function's locals are gone.
            post_for_same_document(window, [&window, id, vector] { edit_layer_mask_properties(window, id, vector); });
        });
        menu.addSeparator();
        // These commands are the window's own actions, so the two mask kinds differ only in the
        // names looked up.
        if (vector) {
            add_existing(window, &menu, "layerVectorMaskDeleteAction");
            add_existing(window, &menu, "layerVectorMaskRasterizeAction");
        } else {
            add_existing(window, &menu, "layerDeleteMaskAction");
            add_existing(window, &menu, "layerApplyMaskAction");
        }
        menu.addSeparator();
        add_selection_entries();
    }
    menu.addSeparator();
    QMenu* exports = menu.addMenu(tr("Export"));
    exports->setObjectName(QStringLiteral("layerThumbnailExportMenu"));
    if (pixels) {
        // Pixel thumbnails offer the window's layer export actions as they are; masks get separate
        // actions below.
        for (const char* name : {"layerQuickExportPngAction", "layerExportAsAction", "layerDuplicateToDocumentAction",
                                 "layerCopyCssAction"}) {
            add_existing(window, exports, name);
        }
    } else {
        QAction* quick = exports->addAction(tr("Quick Export as PNG"));
        quick->setObjectName(QStringLiteral("layerMaskQuickExportPngAction"));
        QAction* export_as = exports->addAction(tr("Export As..."));
        export_as->setObjectName(QStringLiteral("layerMaskExportAsAction"));
        // Both actions share one handler that differs only in the command key. The key points to a
        // string literal, so the handler can safely hold the bare pointer.
        for (QAction* action : {quick, export_as}) {
            // Mask export runs through the layer export commands once they land.
            const char* key = action == quick ? "layer.quick_export_png" : "layer.export_as";
            QObject::connect(action, &QAction::triggered, &window,
                             [&window, action, key] { run_menu_command(window, key, false, action); });
        }
    }
    // Adds the window-owned view choices and syncs their check marks just before the menu is
    // shown.
    add_layer_thumbnail_view_menus(window, &menu);
    run_menu_at(menu, window, point);
    return true;
}

// Finds the badge under the point, settles selection and active layer, and only then builds the
// menu, because the entries depend on that state. The effects badge is tested first, and the smart
// object badge only if that one was missed.
bool show_layer_badge_context_menu(MainWindow& window, QListWidgetItem* item, const QPoint& point) {
    LayerListWidget* list = window.layer_list();
    QWidget* row = item != nullptr && list != nullptr ? list->itemWidget(item) : nullptr;
    if (row == nullptr || !window.has_active_document()) {
        return false;
    }
    // Row widgets and badges have their own coordinate systems, so the global position serves as
    // common ground for both hit tests.
    const QPoint global = list->viewport()->mapToGlobal(point);
    const bool effects = badge_hit(row, "layerFxBadgeButton", global) != nullptr;
    if (!effects && badge_hit(row, "layerSmartObjectBadgeButton", global) == nullptr) {
        return false;
    }
    const std::uint64_t id = layer_id_of(item);
    if (window.document().find_layer(id) == nullptr) {
        return false;
    }
    const std::vector<std::uint64_t> selected = window.selected_layer_ids();
    // An effects badge on a selected layer keeps the whole selection: with {3, 5} selected, a
    // click on 5 passes both ids on, with 5 as the clicked one. A layer outside the selection, or
    // a click on the smart object badge, goes to the clicked layer alone.
    if (effects && std::find(selected.begin(), selected.end(), id) != selected.end()) {
        window.select_layers_in_layer_list(selected, id, true);
    } else {
        window.reveal_layer_in_layer_list(id, true);
    }
    make_active(window, id);
    // Looked up only after the list and the active layer have changed, since the menu below reads
    // the style through this pointer.
    const Layer* layer = window.document().find_layer(id);
    if (layer == nullptr) {
        return false;
    }
    QMenu menu(&window);
    if (effects) {
        menu.setObjectName(QStringLiteral("layerFxBadgeMenu"));
        // Must come before can_edit_layer_styles is read and before the shared style actions are
        // added, so that both reflect the layer just made active.
        window.refresh_layer_menu_lock_and_style_states();
        const bool editable = window.can_edit_layer_styles();
        // Collects the effects that are switched on. An effect with several enabled rows may
        // appear here more than once, which does no harm because the list is only searched.
        std::vector<LayerStyleEffect> enabled_kinds;
        for (const LayerEffectRow& effect_row : layer_effect_rows(layer->layer_style())) {
            if (effect_row.enabled) {
                enabled_kinds.push_back(effect_row.effect);
            }
        }
        // New actions are made from the window's ones instead of adding those directly, so the
        // check marks for this layer stay local to the menu.
        for (QAction* source : window.layer_style_effect_actions()) {
            if (source == nullptr) {
                continue;
            }
            QAction* action = menu.addAction(source->text());
            // mid(9) drops the first nine characters of the source name and keeps the rest as
            // suffix; a name of nine characters or fewer would leave just the prefix.
            action->setObjectName(QStringLiteral("layerFxBadge") + source->objectName().mid(9));
            action->setEnabled(editable);
            // An action without the property gets -1, which marks an entry tied to no single
            // effect. It isn't checkable, opens the style editor with an empty effect and is
            // followed by a separator.
            const int kind = source->property(kLayerStylePageEffectProperty).isValid()
                                 ? source->property(kLayerStylePageEffectProperty).toInt()
                                 : -1;
            std::optional<LayerStyleEffect> effect;
            if (kind >= 0) {
                effect = static_cast<LayerStyleEffect>(kind);
                action->setCheckable(true);
                action->setChecked(std::find(enabled_kinds.begin(), enabled_kinds.end(), *effect) !=
                                   enabled_kinds.end());
            }
            // The check mark only shows whether the effect is on. Choosing the entry opens the
            // style editor at that effect and doesn't toggle it, and the call is posted so that
            // the menu can finish first.
            QObject::connect(action, &QAction::triggered, &window, [&window, effect] {
                post_for_same_document(window, [&window, effect] {
                    edit_active_layer_style(window, effect, 0, true, LayerStyleStartPage::options);
                });
            });
            if (kind < 0) {
                menu.addSeparator();
            }
        }
        menu.addSeparator();
        for (const char* name : {"layerCopyStyleAction", "layerPasteStyleAction", "layerDeleteStyleAction"}) {
            add_existing(window, &menu, name);
        }
        menu.addSeparator();
        const bool shown = layer->layer_style().effects_visible;
        QAction* show = menu.addAction(tr("Show Layer Styles"));
        show->setObjectName(QStringLiteral("layerFxBadgeShowStylesAction"));
        show->setCheckable(true);
        show->setChecked(shown);
        // Visibility depends on the layer's effective lock, not on the editable flag used for the
        // effect entries above.
        show->setEnabled(!layer_is_effectively_locked(window.document().layers(), id));
        // Uses the state read when the menu was built: if styles were shown, the posted call
        // passes false. The action's own check mark has already flipped by the time triggered
        // fires.
        QObject::connect(show, &QAction::triggered, &window, [&window, id, shown] {
            post_for_same_document(window, [&window, id, shown] { window.set_layer_effects_visible(id, !shown); });
        });
    } else {
        // This menu consists entirely of the window's actions, so their enabled states come from
        // the window and not from this function.
        menu.setObjectName(QStringLiteral("layerSmartObjectBadgeMenu"));
        add_existing(window, &menu, "layerSmartObjectReplaceAction");
        menu.addSeparator();
        for (const char* name :
             {"layerSmartObjectUpdateAction", "layerSmartObjectRelinkAction", "layerSmartObjectEmbedAction"}) {
            add_existing(window, &menu, name);
        }
        menu.addSeparator();
        add_existing(window, &menu, "layerSmartObjectToLayersAction");
        add_existing(window, &menu, "layerSmartObjectToNormalAction");
        menu.addSeparator();
        add_existing(window, &menu, "layerSmartObjectExportAction");
    }
    run_menu_at(menu, window, point);
    return true;
}

}  // namespace velmor::ui

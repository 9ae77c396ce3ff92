// The canvas's right-click menu: built from the window's action lists for the
// tool and what lies under the pointer, plus the Move tool's layer entries and
// the pasteboard colour. Closed menus are retired and deleted only once no
// event loop that may still use them is running.

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/brush_menu_cursor_guard.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"

namespace velmor::ui {

namespace {

using enum CanvasTool;

// Set on a menu that received brush rows, so that other code can recognise it.
constexpr auto kBrushRowsProperty = "velmor.brushRowsMenu";
// A group's mask must reach 8 of 255 at the point for its children to count.
constexpr float kGroupMaskThreshold = 8.0f / 255.0f;

// One fixed pasteboard choice. The label is untranslated source text, and a missing colour means
// that no override is set.
struct BackdropPreset {
    const char* label;
    const char* object_name;
    std::optional<QColor> color;
};

// The labels are just marked for translation here and looked up when a menu is built, so the list
// can be kept for the whole run and still follow a change of language.
[[nodiscard]] const std::array<BackdropPreset, 6>& backdrop_presets() {
    static const std::array<BackdropPreset, 6> presets{{
        {QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Default"), "canvasBackdropDefaultAction", std::nullopt},
        {QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Black"), "canvasBackdropBlackAction", QColor(0, 0, 0)},
        {QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Dark Gray"), "canvasBackdropDarkGrayAction",
         QColor(53, 53, 53)},
        {QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Medium Gray"), "canvasBackdropMediumGrayAction",
         QColor(128, 128, 128)},
        {QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "Light Gray"), "canvasBackdropLightGrayAction",
         QColor(192, 192, 192)},
        {QT_TRANSLATE_NOOP("velmor::ui::CanvasWidget", "White"), "canvasBackdropWhiteAction",
         QColor(255, 255, 255)},
    }};
    return presets;
}

// The context must be the same text as in the preset list, or the lookup finds nothing and returns
// the English label.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Compares 8 bit channels and leaves out alpha, so two colours that differ in opacity alone count
// as equal.
[[nodiscard]] bool same_rgb(const QColor& a, const QColor& b) {
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue();
}

// Adds the block after a separator; actions the menu holds already are left out.
void add_action_block(QMenu& menu, const QList<QAction*>& block) {
    // A null entry in a block stands for a separator. It is kept for now and becomes a real one
    // once the block is known to hold something new.
    const QList<QAction*> present = menu.actions();
    QList<QAction*> kept;
    bool any = false;
    for (QAction* action : block) {
        if (action == nullptr) {
            kept.push_back(nullptr);
        } else if (!present.contains(action)) {
            kept.push_back(action);
            any = true;
        }
    }
    // With nothing but separators left, the block is dropped, so the menu does not end in an empty
    // section.
    if (!any) {
        return;
    }
    if (!menu.isEmpty()) {
        menu.addSeparator();
    }
    for (QAction* action : kept) {
        if (action == nullptr) {
            menu.addSeparator();
        } else {
            menu.addAction(action);
        }
    }
}

// The list after its first separator.
[[nodiscard]] QList<QAction*> after_first_separator(const QList<QAction*>& actions) {
    // For the list A, null, B, C the result is B, C. Without a separator there is no later part,
    // and the result is empty.
    const auto separator = std::find(actions.begin(), actions.end(), nullptr);
    if (separator == actions.end()) {
        return {};
    }
    return QList<QAction*>(std::next(separator), actions.end());
}

// The name carries the path of the enclosing groups, as in "Group / Layer", so layers of the same
// name can be told apart in the menu.
struct LayerHit {
    std::uint64_t id = 0;
    QString name;
};

// The layers that show at the point, topmost first.
void collect_layers_at(const std::vector<Layer>& layers, QPoint point, const QString& prefix,
                       std::vector<LayerHit>& out) {
    MoveClipRunCoverage coverage(layers, point, true);
    // The list is stored from bottom to top, so it is walked backwards. The index is tested before
    // it is lowered, which lets the unsigned counter stop after layer 0 without wrapping round.
    for (std::size_t i = layers.size(); i-- > 0;) {
        const Layer& layer = layers[i];
        // Skipping a hidden or fully transparent group skips its children too, because they are
        // reached only through the group.
        if (!layer.visible() || layer.opacity() <= 0.0f) {
            continue;
        }
        // A group is not a hit itself. It passes its name down as a prefix, and its children are
        // searched when its mask lets enough through at the point and its own level shows it.
        if (layer.kind() == LayerKind::group) {
            if (layer_mask_alpha_at(layer, point.x(), point.y()) >= kGroupMaskThreshold && coverage.layer_shows(i)) {
                collect_layers_at(layer.children(), point, prefix + QString::fromStdString(layer.name()) +
                                                               QStringLiteral(" / "),
                                  out);
            }
            continue;
        }
        // A text layer is hit anywhere in its bounds, so a click between two letters still finds
        // it. Other layers are tested at the point itself.
        const bool hit = layer.kind() == LayerKind::text
                             ? layer.bounds().contains(point.x(), point.y())
                             : pixel_layer_contains_document_point(layer, point, true);
        if (hit && coverage.layer_shows(i)) {
            out.push_back(LayerHit{layer.id(), prefix + QString::fromStdString(layer.name())});
        }
    }
}

}  // namespace

void CanvasWidget::set_context_menu_actions_hook(ContextMenuActions group, ContextMenuActionsHook hook) {
    const auto index = static_cast<std::size_t>(group);
    // A group beyond the table is ignored. Storing an empty hook is allowed;
    // show_canvas_context_menu() tests a hook before it calls it.
    if (index < context_menu_actions_hooks_.size()) {
        context_menu_actions_hooks_[index] = std::move(hook);
    }
}

void CanvasWidget::set_brush_context_rows_hook(std::function<void(QMenu&, CanvasTool)> hook) {
    brush_context_rows_hook_ = std::move(hook);
}

QMenu* CanvasWidget::canvas_context_menu() const { return canvas_context_menu_.data(); }

// Builds and opens the menu for one click and answers whether a menu came up. The order matters:
// path entries come first, then a running transform, then gradient stops, and each of these can
// settle the click before the general menu is built.
bool CanvasWidget::show_canvas_context_menu(QPoint widget_position, QPoint global_position) {
    context_menu_pending_ = false;
    if (QMenu* open = canvas_context_menu_.data()) {
        // The pointer is cleared before closing, so a late choice from the old menu fails the
        // identity test in choose_move_menu_layers(). Closing may already have retired the menu;
        // the call below then does nothing.
        canvas_context_menu_.clear();
        open->close();
        retire_canvas_context_menu(open);
    }
    // Earlier menus are dropped when a new one is asked for, even if the checks below end up
    // showing none.
    reap_retired_context_menus();
    if (document_ == nullptr || pointer_gesture_active()) {
        return false;
    }
    if (!free_transform_active() && show_path_context_menu(QPointF(widget_position), global_position)) {
        return true;
    }
    const auto hook = [this](ContextMenuActions group) -> const ContextMenuActionsHook& {
        return context_menu_actions_hooks_[static_cast<std::size_t>(group)];
    };
    const bool transform_session = free_transform_active() || path_transform_.active;
    // During a transform the general entries are not offered, so without a hook for the session
    // there is nothing to show.
    if (transform_session && !hook(ContextMenuActions::TransformSession)) {
        return false;
    }

    if (!transform_session && gradient_handles_enabled() &&
        show_gradient_stop_context_menu(widget_position, global_position)) {
        return true;
    }

    QMenu* menu = open_canvas_context_menu(QStringLiteral("canvasContextMenu"));
    // The connected functions run later, when the menu may be gone. This pointer turns null by
    // itself in that case.
    const QPointer<QMenu> guarded(menu);

    if (tool_uses_brush_footprint_cursor(tool_) && brush_context_rows_hook_) {
        brush_context_rows_hook_(*menu, tool_);
        if (!menu->isEmpty()) {
            menu->setProperty(kBrushRowsProperty, true);
            new BrushMenuCursorGuard(menu);
            // When the menu hides, the brush cursor is put back. If the pointer is by then outside
            // the canvas, a leave event is delivered by hand, so the canvas does not go on as if
            // it were still hovered.
            connect(menu, &QMenu::aboutToHide, this, [this, guarded] {
                if (guarded.isNull()) {
                    return;
                }
                if (BrushMenuCursorGuard* guard = BrushMenuCursorGuard::of(*guarded)) {
                    guard->restore();
                }
                if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
                    QEvent leave(QEvent::Leave);
                    leaveEvent(&leave);
                }
            });
        }
    }

    if (transform_session) {
        add_action_block(*menu, hook(ContextMenuActions::TransformSession)());
    } else {
        const QPoint p = document_position(widget_position);
        const auto add = [&](ContextMenuActions group) {
            // Calling an empty std::function throws, so a group without a hook is passed over.
            if (const ContextMenuActionsHook& actions = hook(group)) {
                add_action_block(*menu, actions());
            }
        };
        if (tool_ == Hand || tool_ == Zoom) {
            add(ContextMenuActions::ZoomTool);
        }
        if (tool_ == Crop && crop_session_active()) {
            add(ContextMenuActions::Crop);
        }
        // A click on selected pixels gets the selection's entries whatever the tool. Elsewhere in
        // the document a selection tool offers its own, except for the two tools named here.
        if (has_selection() && selection_alpha_at(p) > 0) {
            add(ContextMenuActions::Selection);
        } else if (selection_tool_index(tool_) >= 0 && tool_ != Patch && tool_ != ContentAwareMove &&
                   document_contains(p)) {
            if (const ContextMenuActionsHook& actions = hook(ContextMenuActions::SelectionTool)) {
                QList<QAction*> visible;
                for (QAction* action : actions()) {
                    // Hidden actions would count as content in add_action_block() and could bring
                    // in a separator with nothing to show beneath it. Null entries stay, since
                    // they divide the list.
                    if (action == nullptr || action->isVisible()) {
                        visible.push_back(action);
                    }
                }
                if (has_selection()) {
                    // There is a selection, but the click missed it. Of the selection's entries
                    // just those after the first separator are added.
                    if (const ContextMenuActionsHook& selection = hook(ContextMenuActions::Selection)) {
                        visible.append(after_first_separator(selection()));
                    }
                }
                add_action_block(*menu, visible);
            }
        }
        // A vector shape under the pointer offers its entries with any tool. The layer's entries
        // need the Move tool and a layer that is neither a group nor locked in position.
        if (!edit_locked_ && document_->active_layer_id()) {
            if (const Layer* active = document_->find_layer(*document_->active_layer_id())) {
                if (layer_is_vector_shape(*active) && active->bounds().contains(p.x(), p.y())) {
                    add(ContextMenuActions::Shape);
                } else if (tool_ == Move && active->kind() != LayerKind::group &&
                           !layer_effectively_locks_position(*active) &&
                           move_layer_rect_contains_document_point(*active, p)) {
                    add(ContextMenuActions::Layer);
                }
            }
        }
        // Called for every tool; the method itself turns away all but Move.
        add_move_layer_menu_entries(*menu, widget_position);
        if (!document_contains(p)) {
            if (!menu->isEmpty()) {
                menu->addSeparator();
            }
            add_backdrop_color_menu_entries(*menu);
        }
        add(ContextMenuActions::ScreenMode);
    }

    // This menu was never shown, so it will not hide and be retired. It has to be deleted here.
    if (menu->isEmpty()) {
        canvas_context_menu_.clear();
        menu->deleteLater();
        return false;
    }
    // popup() returns at once while the menu stays open. Choices arrive later through signals, so
    // the menu must outlive this call.
    menu->popup(global_position);
    return true;
}

// Creates a menu and ties its lifetime to the canvas. Hiding it retires it but leaves
// canvas_context_menu_ set, so a choice that arrives after the menu has closed is still accepted
// as coming from the current menu.
QMenu* CanvasWidget::open_canvas_context_menu(const QString& object_name) {
    auto* menu = new QMenu(this);
    menu->setObjectName(object_name);
    canvas_context_menu_ = menu;
    const QPointer<QMenu> guarded(menu);
    connect(menu, &QMenu::aboutToHide, this, [this, guarded] { retire_canvas_context_menu(guarded.data()); });
    // Qt hides a menu before it reports the chosen action, so hiding must not delete it. Once the
    // choice has been reported, the menu leaves the retired list and is deleted when control
    // returns to the event loop.
    connect(menu, &QMenu::triggered, this, [this, guarded] {
        if (QMenu* triggered = guarded.data()) {
            std::erase_if(retired_context_menus_,
                          [triggered](const RetiredContextMenu& entry) { return entry.menu.data() == triggered; });
            triggered->deleteLater();
        }
    });
    return menu;
}

void CanvasWidget::close_canvas_context_menu() {
    context_menu_pending_ = false;
    if (QMenu* open = canvas_context_menu_.data()) {
        canvas_context_menu_.clear();
        open->close();
        retire_canvas_context_menu(open);
    }
}

void CanvasWidget::retire_canvas_context_menu(QMenu* menu) {
    // A menu can arrive here twice, from close() through aboutToHide and from the caller itself.
    // The second call is ignored, so the list holds each menu once.
    if (menu == nullptr || std::any_of(retired_context_menus_.begin(), retired_context_menus_.end(),
                                       [menu](const RetiredContextMenu& entry) { return entry.menu.data() == menu; })) {
        return;
    }
    // The loop level tells later which event loop was running when the menu was retired.
    retired_context_menus_.push_back(RetiredContextMenu{QPointer<QMenu>(menu), QThread::currentThread()->loopLevel()});
}

void CanvasWidget::reap_retired_context_menus() {
    const int level = QThread::currentThread()->loopLevel();
    std::vector<RetiredContextMenu> kept;
    for (RetiredContextMenu& entry : retired_context_menus_) {
        if (entry.menu.isNull()) {
            continue;
        }
        // A menu retired at level 1 is kept while level 2 is running and deleted once a call comes
        // from level 1 again. Entries whose menu is already gone were dropped just above.
        if (entry.loop_level < level) {
            // A nested event loop that may still use the menu is running.
            kept.push_back(std::move(entry));
            continue;
        }
        entry.menu->deleteLater();
    }
    retired_context_menus_ = std::move(kept);
}

// Lists the layers under the pointer for the Move tool, topmost first, and answers whether it
// added any.
bool CanvasWidget::add_move_layer_menu_entries(QMenu& menu, QPoint widget_position) {
    if (document_ == nullptr || tool_ != Move || edit_locked_ || pointer_gesture_active() || free_transform_active()) {
        return false;
    }
    std::vector<LayerHit> hits;
    collect_layers_at(document_->layers(), document_position(widget_position), QString(), hits);
    if (hits.empty()) {
        return false;
    }
    if (!menu.isEmpty()) {
        menu.addSeparator();
    }
    // Kept for comparison. choose_move_menu_layers() reads through it only after finding it equal
    // to the live menu, so a deleted menu is not touched.
    const QMenu* owner = &menu;
    if (hits.size() >= 2) {
        QAction* all = menu.addAction(translated("Select All Layers Here"));
        all->setObjectName(QStringLiteral("moveMenuSelectAllLayersAction"));
        std::vector<std::uint64_t> ids;
        for (const LayerHit& hit : hits) {
            ids.push_back(hit.id);
        }
        // The hits run from top to bottom, so the first one becomes the primary layer. The ids are
        // copied into the connection because the hit list ends with this call.
        const std::uint64_t top = hits.front().id;
        connect(all, &QAction::triggered, this, [this, owner, ids, top] { choose_move_menu_layers(owner, ids, top); });
    }
    const std::optional<std::uint64_t> active = document_->active_layer_id();
    for (const LayerHit& hit : hits) {
        QString label = hit.name;
        // A single ampersand in a menu label marks a shortcut letter and is not displayed. A layer
        // named "R&D" is passed as "R&&D" and so appears correctly.
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = menu.addAction(label);
        entry->setCheckable(true);
        // With no explicit layer selection the active layer is the one ticked.
        const bool checked = selected_layer_ids_.empty()
                                 ? active == hit.id
                                 : std::find(selected_layer_ids_.begin(), selected_layer_ids_.end(), hit.id) !=
                                       selected_layer_ids_.end();
        entry->setChecked(checked);
        const std::uint64_t id = hit.id;
        connect(entry, &QAction::triggered, this, [this, owner, id] { choose_move_menu_layers(owner, {id}, id); });
    }
    return true;
}

void CanvasWidget::choose_move_menu_layers(const QMenu* menu, const std::vector<std::uint64_t>& ids,
                                           std::uint64_t primary) {
    // A menu that no longer matches the canvas changes nothing.
    if (menu == nullptr || canvas_context_menu_.data() != menu || document_ == nullptr || !isVisible() ||
        tool_ != Move || edit_locked_ || pointer_gesture_active() || free_transform_active()) {
        return;
    }
    // If one of the layers has been deleted since the menu opened, the whole choice is dropped and
    // no partial selection is made.
    if (menu->parent() != this || !std::all_of(ids.begin(), ids.end(), [this](std::uint64_t id) {
            return document_->find_layer(id) != nullptr;
        })) {
        return;
    }
    request_layer_selection(ids, primary);
}

void CanvasWidget::add_backdrop_color_menu_entries(QMenu& menu) {
    const std::optional<QColor>& current = view_aids_.backdrop_color_override;
    // Notes whether a preset already stands for the current colour, which decides the tick on the
    // custom entry. An override of (192, 192, 192) ticks Light Gray; (10, 20, 30) matches none and
    // ticks the custom entry.
    bool matched = false;
    for (const BackdropPreset& preset : backdrop_presets()) {
        QAction* action = menu.addAction(translated(preset.label));
        action->setObjectName(QLatin1String(preset.object_name));
        action->setCheckable(true);
        const bool checked = preset.color.has_value() ? current.has_value() && same_rgb(*current, *preset.color)
                                                      : !current.has_value();
        matched = matched || checked;
        action->setChecked(checked);
        const std::optional<QColor> value = preset.color;
        connect(action, &QAction::triggered, this, [this, value] {
            // A registered callback takes over the change, and the canvas then does not set the
            // colour itself. Without one it applies the value directly; an empty value removes the
            // override.
            if (backdrop_color_change_requested_callback_) {
                backdrop_color_change_requested_callback_(value);
            } else {
                set_backdrop_color_override(value);
            }
        });
    }
    menu.addSeparator();
    QAction* custom = menu.addAction(translated("Select Custom Color..."));
    custom->setObjectName(QStringLiteral("canvasBackdropCustomAction"));
    custom->setCheckable(true);
    custom->setChecked(current.has_value() && !matched);
    connect(custom, &QAction::triggered, this, [this] {
        if (custom_backdrop_color_requested_callback_) {
            custom_backdrop_color_requested_callback_();
        }
    });
}

}  // namespace velmor::ui

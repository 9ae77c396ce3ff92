/*
 * Fills a canvas's context menus from the window's commands. Installation hands the canvas one
 * callback per kind of menu, and the callbacks gather their actions when they are called, so a
 * list reflects the commands registered at that moment. Fixed lists go through
 * registered_actions(), the path menu is put together by path_context_entries(), and the rest ask
 * the window, the options bar or the session helpers. In the lists a null action marks a
 * separator.
 */
#include "ui/window/canvas_context_menu_hooks.h"
#include "ui/window/paths/path_component_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <initializer_list>
#include <vector>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/canvas_session_context_actions.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {

namespace {

using Actions = CanvasWidget::ContextMenuActions;

// The registered commands in order, an empty id standing for a separator.
[[nodiscard]] QList<QAction*> registered_actions(const MainWindow& window, const std::vector<const char*>& ids) {
    // A separator is added only after a real action, and trailing ones are cut at the end, so
    // missing commands leave no empty groups. With the ids a, "", b, "", c and b not registered,
    // the result is a, null, c; if c is missing too, only a remains.
    QList<QAction*> out;
    for (const char* id : ids) {
        if (*id == '\0') {
            if (!out.isEmpty() && out.back() != nullptr) {
                out.push_back(nullptr);
            }
        } else if (QAction* action = window.registered_action(QLatin1String(id))) {
            out.push_back(action);
        }
    }
    while (!out.isEmpty() && out.back() == nullptr) {
        out.removeLast();
    }
    return out;
}

// The window's action showing that text (mnemonics aside), for commands
// known by their texts; null before the command is built.
[[nodiscard]] QAction* action_with_text(const MainWindow& window, const char* text) {
    // The text is translated first because the actions are compared by what they show in the
    // current language. An action that opens a submenu is passed over even when its title matches,
    // and the first match wins.
    const QString wanted = QCoreApplication::translate("velmor::ui::MainWindow", text);
    for (QAction* action : window.findChildren<QAction*>()) {
        if (!action->isSeparator() && action->menu() == nullptr && QString(action->text()).remove(u'&') == wanted) {
            return action;
        }
    }
    return nullptr;
}

// The window's entries of the path context menu: combine and component
// commands for the path selection tools, then the path commands.
[[nodiscard]] std::vector<CanvasWidget::PathContextEntry> path_context_entries(MainWindow& window,
                                                                               const CanvasWidget& canvas) {
    using Entry = CanvasWidget::PathContextEntry;
    std::vector<Entry> out;
    // For a canvas other than the active one the list stays empty and the paths panel is not
    // touched.
    if (window.active_canvas() != &canvas) {
        return out;
    }
    target_canvas_path_in_paths_panel(window);
    // An entry with a null action and a title is a submenu; one with a null action and no title is
    // a separator, which is what singles() makes out of a null from registered_actions().
    const auto submenu = [&window](const char* title, const char* name, std::initializer_list<const char*> ids) {
        const QList<QAction*> actions = registered_actions(window, std::vector<const char*>(ids));
        return Entry{nullptr, QCoreApplication::translate("velmor::ui::MainWindow", title), QLatin1String(name),
                     std::vector<QAction*>(actions.begin(), actions.end())};
    };
    const auto singles = [&window, &out](std::initializer_list<const char*> ids) {
        for (QAction* action : registered_actions(window, std::vector<const char*>(ids))) {
            out.push_back(Entry{action, {}, {}, {}});
        }
    };
    // Texts; an empty one stands for a separator.
    const auto by_text = [&window](std::initializer_list<const char*> texts) {
        std::vector<QAction*> actions;
        for (const char* text : texts) {
            if (*text == '\0') {
                actions.push_back(nullptr);
            } else if (QAction* action = action_with_text(window, text)) {
                actions.push_back(action);
            }
        }
        return actions;
    };
    const CanvasTool tool = canvas.tool();
    if (tool == CanvasTool::PathSelect || tool == CanvasTool::DirectSelect) {
        // The refresh has to come before isEnabled() is read, since the state of the unite command
        // alone decides whether the whole submenu is offered.
        refresh_combine_shapes_action_states(window);
        if (const QAction* unite = window.registered_action(QStringLiteral("layer.combine_unite"));
            unite != nullptr && unite->isEnabled()) {
            out.push_back(submenu(
                "Combine Shapes", "canvasPathCombineShapesMenu",
                {"layer.combine_unite", "layer.combine_subtract", "layer.combine_intersect", "layer.combine_exclude"}));
        }
        for (QAction* action : by_text({"Merge Shapes", "Split Shapes"})) {
            out.push_back(Entry{action, {}, {}, {}});
        }
        out.push_back(Entry{nullptr, QCoreApplication::translate("velmor::ui::MainWindow", "Selected Shapes"),
                            QStringLiteral("canvasPathSelectedShapesMenu"),
                            by_text({"Cut Shapes", "Copy Shapes", "Paste Shapes", "", "Color Selected Shapes...",
                                     "Move Selected Shapes to New Layer", "Copy Selected Shapes to New Layer"})});
        out.push_back(Entry{});
    }
    // Without fill and stroke registered, the two separators around them merge into one, so
    // path.make_selection is followed by a single separator and then path.simplify.
    singles({"path.make_selection", "", "path.fill", "path.stroke", "", "path.simplify", "", "path.duplicate",
             "path.delete"});
    return out;
}

}  // namespace

void install_canvas_context_menu_hooks(MainWindow& window, CanvasWidget& canvas) {
    // Should a callback run after the window is destroyed, this pointer is null and the callback
    // returns an empty list or does nothing.
    const QPointer<MainWindow> guarded(&window);
    const auto list = [guarded](std::initializer_list<const char*> ids) {
        // The ids are copied into a vector because the array behind an initializer_list does not
        // outlive the statement that calls list(). The pointers themselves may be kept, as they
        // point to string literals.
        return [guarded, ids = std::vector<const char*>(ids)] {
            const MainWindow* w = guarded.data();
            return w == nullptr ? QList<QAction*>() : registered_actions(*w, ids);
        };
    };
    // The session's own turns and flips change its box and leave it open; the
    // layer flips of the Layer menu would change the pixels under the session.
    create_canvas_session_context_actions(window);
    canvas.set_context_menu_actions_hook(Actions::TransformSession, [guarded] {
        MainWindow* w = guarded.data();
        return w == nullptr ? QList<QAction*>() : transform_session_context_actions(*w);
    });
    // Both ends are guarded here, as the entries depend on this canvas's tool as well as on the
    // window.
    canvas.set_path_context_actions_callback([guarded, target = QPointer<CanvasWidget>(&canvas)] {
        MainWindow* w = guarded.data();
        const CanvasWidget* c = target.data();
        return w == nullptr || c == nullptr ? std::vector<CanvasWidget::PathContextEntry>()
                                            : path_context_entries(*w, *c);
    });
    canvas.set_context_menu_actions_hook(Actions::ZoomTool, [guarded] {
        return guarded.isNull() ? QList<QAction*>() : guarded->zoom_menu_actions();
    });
    canvas.set_context_menu_actions_hook(Actions::Crop, [guarded] {
        MainWindow* w = guarded.data();
        return w == nullptr ? QList<QAction*>() : crop_context_actions(*w);
    });
    canvas.set_context_menu_actions_hook(Actions::Selection, [guarded] {
        return guarded.isNull() ? QList<QAction*>() : guarded->selection_context_actions();
    });
    canvas.set_context_menu_actions_hook(
        Actions::SelectionTool,
        list({"select.all", "select.deselect", "select.reselect", "select.inverse", "", "select.color_range",
              "select.subject"}));
    canvas.set_context_menu_actions_hook(
        Actions::Shape, list({"layer.duplicate", "layer.delete", "", "layer.copy_shape_attributes",
                              "layer.paste_shape_attributes", "", "layer.shape_appearance"}));
    canvas.set_context_menu_actions_hook(
        Actions::Layer, list({"layer.duplicate", "layer.via_copy", "layer.via_cut", "", "layer.delete",
                              "layer.merge_down", "", "layer.styles"}));
    canvas.set_context_menu_actions_hook(
        Actions::ScreenMode,
        list({"view.screen_mode_standard", "view.screen_mode_full_with_menus", "view.screen_mode_full"}));
    // This hook writes its rows into the menu it is given and returns no list; without an options
    // bar it adds nothing.
    canvas.set_brush_context_rows_hook([guarded](QMenu& menu, CanvasTool tool) {
        if (guarded.isNull()) {
            return;
        }
        if (OptionsBar* bar = options_bar_of(*guarded)) {
            bar->add_brush_context_rows(menu, tool);
        }
    });
}

}  // namespace velmor::ui

#include "ui/window/canvas_context_menu_hooks.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <initializer_list>
#include <vector>

#include "ui/canvas/canvas_widget.h"
#include "ui/tools/options_bar.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

using Actions = CanvasWidget::ContextMenuActions;

// The registered commands in order, an empty id standing for a separator.
[[nodiscard]] QList<QAction*> registered_actions(const MainWindow& window, const std::vector<const char*>& ids) {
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

// The canvas's own action of that name, made on first use.
template <typename Slot>
QAction* canvas_action(CanvasWidget& canvas, const char* name, const char* text, Slot slot) {
    auto* action = canvas.findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (action == nullptr) {
        action = new QAction(QCoreApplication::translate("velmor::ui::CanvasWidget", text), &canvas);
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, &canvas, slot);
    }
    return action;
}

}  // namespace

void install_canvas_context_menu_hooks(MainWindow& window, CanvasWidget& canvas) {
    const QPointer<MainWindow> guarded(&window);
    const auto list = [guarded](std::initializer_list<const char*> ids) {
        return [guarded, ids = std::vector<const char*>(ids)] {
            const MainWindow* w = guarded.data();
            return w == nullptr ? QList<QAction*>() : registered_actions(*w, ids);
        };
    };
    // The session's own turns and flips change its box and leave it open; the
    // layer flips of the Layer menu would change the pixels under the session.
    const auto modes = list({"edit.transform_scale", "edit.transform_rotate", "edit.transform_skew",
                             "edit.transform_distort", "edit.transform_perspective"});
    canvas.set_context_menu_actions_hook(
        Actions::TransformSession, [modes, target = QPointer<CanvasWidget>(&canvas)] {
            CanvasWidget* c = target.data();
            if (c == nullptr) {
                return QList<QAction*>();
            }
            QList<QAction*> out = modes();
            out << nullptr
                << canvas_action(*c, "canvasTransformRotate180Action", "Rotate 180\u00b0",
                                 [c] { c->rotate_free_transform_session(180.0); })
                << canvas_action(*c, "canvasTransformRotateClockwiseAction", "Rotate 90\u00b0 Clockwise",
                                 [c] { c->rotate_free_transform_session(90.0); })
                << canvas_action(*c, "canvasTransformRotateCounterClockwiseAction",
                                 "Rotate 90\u00b0 Counter Clockwise", [c] { c->rotate_free_transform_session(-90.0); })
                << nullptr
                << canvas_action(*c, "canvasTransformFlipHorizontalAction", "Flip Horizontal",
                                 [c] { c->flip_free_transform_session(true); })
                << canvas_action(*c, "canvasTransformFlipVerticalAction", "Flip Vertical",
                                 [c] { c->flip_free_transform_session(false); })
                << nullptr
                << canvas_action(*c, "canvasTransformApplyAction", "Apply", [c] { c->commit_free_transform(); })
                << canvas_action(*c, "canvasTransformCancelAction", "Cancel", [c] { c->cancel_free_transform(); });
            return out;
        });
    canvas.set_context_menu_actions_hook(Actions::ZoomTool, [guarded] {
        return guarded.isNull() ? QList<QAction*>() : guarded->zoom_menu_actions();
    });
    canvas.set_context_menu_actions_hook(Actions::Crop, [target = QPointer<CanvasWidget>(&canvas)] {
        CanvasWidget* c = target.data();
        if (c == nullptr) {
            return QList<QAction*>();
        }
        return QList<QAction*>{
            canvas_action(*c, "canvasCropCommitAction", "Crop", [c] { c->commit_crop_session(); }),
            canvas_action(*c, "canvasCropResetAction", "Reset", [c] { c->reset_crop_session_to_canvas(); }),
            canvas_action(*c, "canvasCropCancelAction", "Cancel", [c] { c->cancel_crop_session(); }),
        };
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

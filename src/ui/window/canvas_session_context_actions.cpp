/*
 * Builds the action lists for the context menus of a running transform or crop. The fixed actions
 * are created once as direct children of the window and are found again by object name; each acts
 * on the canvas that is active when it is triggered. The transform list is chosen from the
 * session's present state. The crop list also mirrors the rows of the preset combo box, and
 * picking one of its preset entries drives that combo box. Null entries are separators.
 */
#include "ui/window/canvas_session_context_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QPointer>
#include <QStandardItemModel>

#include <functional>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/tools/crop_presets.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// The object name is the key by which found() gets the action back, so it must be unique among the
// window's direct children.
struct SessionAction {
    const char* text;
    const char* name;
    std::function<void(CanvasWidget&)> run;
};

// Apply and Cancel end the path transform first, then the warp, then the free transform.
const SessionAction kApply{"Apply", "transformContextApplyAction", [](CanvasWidget& canvas) {
                               if (canvas.path_transform_active()) {
                                   canvas.commit_path_transform();
                               } else if (canvas.warp_transform_active()) {
                                   canvas.finish_warp_transform();
                               } else {
                                   canvas.commit_free_transform();
                               }
                           }};
const SessionAction kCancel{"Cancel", "transformContextCancelAction", [](CanvasWidget& canvas) {
                                if (canvas.path_transform_active()) {
                                    canvas.cancel_path_transform();
                                } else if (canvas.warp_transform_active()) {
                                    canvas.cancel_warp_transform();
                                } else {
                                    canvas.cancel_free_transform();
                                }
                            }};

// Angles are in degrees, positive to the right. These work on the free transform session, and the
// list offers them only while one is active.
const SessionAction kTurns[] = {
    {"Rotate 1&80", "transformContextRotate180Action",
     [](CanvasWidget& canvas) { canvas.rotate_free_transform_session(180.0); }},
    {"Rotate &Right", "transformContextRotateRightAction",
     [](CanvasWidget& canvas) { canvas.rotate_free_transform_session(90.0); }},
    {"Rotate &Left", "transformContextRotateLeftAction",
     [](CanvasWidget& canvas) { canvas.rotate_free_transform_session(-90.0); }},
    {"Flip &Horizontal", "transformContextFlipHorizontalAction",
     [](CanvasWidget& canvas) { canvas.flip_free_transform_session(true); }},
    {"Flip &Vertical", "transformContextFlipVerticalAction",
     [](CanvasWidget& canvas) { canvas.flip_free_transform_session(false); }},
};

// The crop session's own Apply and Cancel: Cancel puts the box back on the canvas.
const SessionAction kCropApply{"Apply", "cropContextApplyAction",
                               [](CanvasWidget& canvas) { canvas.commit_crop_session(); }};
const SessionAction kCropCancel{"Cancel", "cropContextCancelAction",
                                [](CanvasWidget& canvas) { canvas.reset_crop_session_to_canvas(); }};

// The row number is appended to the prefix, so row 3 becomes cropContextPresetAction3; the next
// call finds the old entries by the prefix alone.
constexpr char kCropPresetActionPrefix[] = "cropContextPresetAction";
constexpr char kCropPresetGroupName[] = "cropContextPresetGroup";

// The window owns the action and is also the context of the connection, so the slot is
// disconnected when the window is destroyed. NoRole keeps Qt from moving the entry into the macOS
// application menu because of its text. With no active canvas the command is skipped, yet the bar
// is still refreshed when asked for.
QAction* make(MainWindow& window, const SessionAction& definition, bool refresh_bar) {
    auto* action = new QAction(&window);
    action->setObjectName(QString::fromLatin1(definition.name));
    action->setMenuRole(QAction::NoRole);
    bind_action_text(action, definition.text);
    apply_bound_translation(action);
    QObject::connect(action, &QAction::triggered, &window, [&window, run = definition.run, refresh_bar] {
        if (CanvasWidget* canvas = window.active_canvas()) {
            run(*canvas);
        }
        if (refresh_bar) {
            refresh_options_bar(window);
        }
    });
    return action;
}

QAction* found(const MainWindow& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

}  // namespace

void create_canvas_session_context_actions(MainWindow& window) {
    // Apply is made first and stands for the whole set: once it exists, later calls add nothing,
    // so the function can be called for every canvas and every menu.
    if (found(window, kApply.name) != nullptr) {
        return;
    }
    make(window, kApply, true);
    make(window, kCancel, true);
    for (const SessionAction& turn : kTurns) {
        make(window, turn, false);
    }
    make(window, kCropApply, false);
    make(window, kCropCancel, false);
}

QList<QAction*> transform_session_context_actions(MainWindow& window) {
    create_canvas_session_context_actions(window);
    QList<QAction*> out{found(window, kApply.name), found(window, kCancel.name)};
    CanvasWidget* canvas = window.active_canvas();
    // Without a canvas, or during a path transform, the list is Apply and Cancel alone.
    if (canvas == nullptr || canvas->path_transform_active()) {
        return out;
    }
    out << nullptr;
    for (const char* id : {"edit.transform_scale", "edit.transform_rotate", "edit.transform_skew",
                           "edit.transform_distort", "edit.transform_perspective"}) {
        if (QAction* mode = window.registered_action(QLatin1String(id))) {
            out << mode;
        }
    }
    // A warp bends one layer's pixels, not several layers, a floating selection or an outline.
    if (!canvas->free_transform_is_multi_target() && !canvas->free_transform_floats_selection() &&
        !canvas->free_transform_targets_selection()) {
        if (QAction* warp = window.registered_action(QStringLiteral("edit.warp_transform"))) {
            out << warp;
        }
    }
    if (canvas->free_transform_active()) {
        out << nullptr;
        for (const SessionAction& turn : kTurns) {
            out << found(window, turn.name);
        }
    }
    return out;
}

QList<QAction*> crop_context_actions(MainWindow& window) {
    create_canvas_session_context_actions(window);
    // The preset entries of the last menu go; each menu lists the combo anew.
    for (QAction* old : window.findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
        if (old->objectName().startsWith(QLatin1String(kCropPresetActionPrefix))) {
            // deleteLater() leaves the old actions among the window's children until control is
            // back in the event loop. Clearing the name keeps them from being found under a name
            // that a new entry takes below.
            old->setObjectName(QString());
            old->deleteLater();
        }
    }
    const CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return {};
    }
    QAction* apply = found(window, kCropApply.name);
    QAction* cancel = found(window, kCropCancel.name);
    // Both pointers are set because the call at the top creates the actions when needed. The
    // actions are reused between menus, so their enabled state is worked out anew each time.
    apply->setEnabled(canvas->crop_session_has_changes());
    cancel->setEnabled(canvas->crop_session_can_reset());
    QList<QAction*> out{apply, cancel};
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("cropPresetCombo"));
    if (combo == nullptr) {
        return out;
    }
    auto* group = window.findChild<QActionGroup*>(QLatin1String(kCropPresetGroupName), Qt::FindDirectChildrenOnly);
    if (group == nullptr) {
        group = new QActionGroup(&window);
        group->setObjectName(QLatin1String(kCropPresetGroupName));
        group->setExclusive(true);
    }
    // With another kind of model the cast gives null, and disabled rows are then not filtered out.
    const auto* model = qobject_cast<const QStandardItemModel*>(combo->model());
    // A separator is only noted here and written just before the next listed preset, so doubled or
    // trailing ones cannot occur. Rows A, divider, divider, B, divider, save row give null, A,
    // null, B; the first null parts the presets from Cancel.
    bool separator_due = true;
    for (int row = 0; row < combo->count(); ++row) {
        const QVariant kind = combo->itemData(row, Qt::UserRole);
        if (!kind.isValid()) {
            separator_due = true;
            continue;
        }
        if (kind.toInt() == save_preset_row || kind.toInt() == delete_preset_row) {
            continue;
        }
        if (model != nullptr && model->item(row) != nullptr && !model->item(row)->isEnabled()) {
            continue;
        }
        if (separator_due) {
            out << nullptr;
            separator_due = false;
        }
        auto* action = new QAction(combo->itemText(row), &window);
        action->setObjectName(QLatin1String(kCropPresetActionPrefix) + QString::number(row));
        action->setMenuRole(QAction::NoRole);
        action->setCheckable(true);
        action->setChecked(row == combo->currentIndex());
        action->setActionGroup(group);
        QObject::connect(action, &QAction::triggered, &window, [target = QPointer<QComboBox>(combo), row] {
            if (target != nullptr && row < target->count()) {
                target->setCurrentIndex(row);
                // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by
                // the user, so it is emitted by hand. It also goes out when the row was already
                // current.
                emit target->activated(row);
            }
        });
        out << action;
    }
    return out;
}

}  // namespace velmor::ui

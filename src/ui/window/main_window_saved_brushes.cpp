// The window's saved-brush library: made on first use and watched on disk,
// listed in the options bar's preset box, the working brush it activates,
// and the Save Current Brush command with the Saved Brushes manager.

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/process/startup_trace.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/localization.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/script_run_control.h"

namespace velmor::ui {

namespace {

// Keeps a library of saved brushes behind the window and turns its presets into the brush the
// active canvas paints with. The library is created on first request, together with a repeating
// timer that looks for changed files, and its changed signal refreshes the options bar. Choosing a
// preset resolves it to a ScriptStroke, settles the colors, then switches the tool and hands the
// brush to canvas and options bar. The manager dialog runs its commands against the same library
// and refills its list after each one that succeeds.
constexpr int kDiskWatchIntervalMs = 1000;

// Looks the text up in the library class's translation context, because tr() here would search
// under MainWindow.
[[nodiscard]] QString library_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::BrushAutomationLibrary", source);
}

}  // namespace

BrushAutomationLibrary& MainWindow::brush_automation_library() {
    if (brush_automation_library_ != nullptr) {
        return *brush_automation_library_;
    }
    {
        // The block ends the trace before the signal and timer are set up, so just the
        // construction is measured.
        const startup_trace::Scope trace("mw.lib.brush_presets");
        brush_automation_library_ = new BrushAutomationLibrary(brush_tip_library(), this);
    }
    connect(brush_automation_library_, &BrushAutomationLibrary::changed, this,
            [this] { refresh_automation_brush_presets(); });
    auto* timer = new QTimer(this);
    timer->setInterval(kDiskWatchIntervalMs);
    connect(timer, &QTimer::timeout, this, [this] {
        // Asks for an existing host so that a poll never creates one. Presets stay unchanged while
        // a script runs or a pointer gesture is in progress; a skipped check is not queued, so
        // after a gesture of 3.5 seconds the next regular tick picks the changes up.
        const ScriptRunControl* host = existing_script_run_control();
        if ((host != nullptr && host->run_active()) ||
            (active_canvas() != nullptr && active_canvas()->pointer_gesture_active())) {
            return;
        }
        if (brush_automation_library_ != nullptr) {
            brush_automation_library_->refresh_if_files_changed();
        }
    });
    timer->start();
    return *brush_automation_library_;
}

void MainWindow::refresh_automation_brush_presets() {
    // Tests the pointer instead of calling brush_automation_library(), which would create the
    // library just to refresh a list.
    if (OptionsBar* bar = options_bar_of(*this); bar != nullptr && brush_automation_library_ != nullptr) {
        bar->refresh_automation_brush_presets();
    }
}

void MainWindow::activate_automation_brush(const ScriptStroke& stroke) {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr) {
        brush_input::invalid(library_text("active document"));
    }
    auto brush = std::make_shared<ScriptStroke>(stroke);
    // The working brush keeps the stroke's settings but not its path.
    brush->points.clear();
    // Mixer is tested before eraser, so a stroke with both flags set selects MixerBrush; with
    // neither set it selects Brush.
    activate_tool(brush->mixer ? CanvasTool::MixerBrush : brush->eraser ? CanvasTool::Eraser : CanvasTool::Brush);
    automation_brush_preset_id_ = brush->preset_id;
    active_automation_brush_ = brush;
    // Fetched again because switching tools runs other window code, and the earlier pointer may no
    // longer be the active canvas. The preset id and working brush are already stored by then and
    // stay set even if no canvas is left.
    canvas = active_canvas();
    if (canvas == nullptr) {
        return;
    }
    // The brush goes onto the canvas after the tool switch and before the stash below, so that the
    // stashed settings are those of the new brush. The options bar controls are synced last, from
    // the finished canvas state.
    canvas->apply_script_brush(*brush);
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->adopt_automation_brush(*brush);
    } else {
        // Without an options bar to adopt the brush, its paint mode is set on the canvas directly.
        canvas->set_brush_paint_mode(brush->paint_mode);
    }
    stash_active_brush_settings();
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->sync_brush_controls_from_canvas();
    }
    canvas->refresh_tool_cursor();
    refresh_document_info();
}

void MainWindow::activate_saved_brush_preset(const QString& preset_id) {
    BrushAutomationLibrary& library = brush_automation_library();
    // The timer can lag behind the disk by a second or more, so the library is refreshed before
    // the id is looked up.
    library.refresh();
    ScriptStroke brush = library.resolve(QJsonObject{{QStringLiteral("presetId"), preset_id}});
    const bool own_colors = library.preset(preset_id).value(QStringLiteral("includeColors")).toBool();
    // A preset saved without colors takes the canvas's current primary and secondary colors, so
    // picking it leaves the user's colors as they are.
    if (CanvasWidget* canvas = active_canvas(); canvas != nullptr && !own_colors) {
        brush.color = canvas->primary_color();
        brush.background_color = canvas->secondary_color();
    }
    activate_automation_brush(brush);
}

void MainWindow::save_current_automation_brush() {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr) {
        return;
    }
    // A cancelled prompt becomes an empty string and a name of spaces trims to one, so the single
    // check below covers both.
    const QString name =
        request_text_input(this, QStringLiteral("saveBrushPresetDialog"), tr("Save Brush Preset"), tr("Name:"), {})
            .value_or(QString())
            .trimmed();
    if (name.isEmpty()) {
        return;
    }
    try {
        // The false is the includeColors value: a brush saved from here later paints with whatever
        // colors the canvas has.
        brush_automation_library().save(name, canvas->current_script_brush(), false, QString(), QString());
    } catch (const std::exception& error) {
        show_status_error(tr("Could not save brush preset: %1").arg(translate_data_text(std::string(error.what()))));
    }
}

void MainWindow::manage_automation_brush_presets(QWidget* parent) {
    BrushAutomationLibrary& library = brush_automation_library();
    library.refresh();
    // The dialog lives on this stack frame and the button handlers refer to local lambdas, so
    // run_non_modal_dialog must not return until the dialog is finished.
    QDialog dialog(parent != nullptr ? parent : this);
    dialog.setObjectName(QStringLiteral("brushPresetManager"));
    dialog.setWindowTitle(tr("Saved Brushes"));
    dialog.resize(620, 400);
    auto* column = new QVBoxLayout(&dialog);
    auto* explanation = new QLabel(tr("Select a saved brush. Update replaces it with the current brush settings. "
                                      "Document Undo does not change saved brushes."),
                                   &dialog);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("savedBrushList"));
    column->addWidget(list);
    const auto fill = [&library, list] {
        list->clear();
        for (const QJsonValue& value : library.presets()) {
            const QJsonObject preset = value.toObject();
            // Presets from any other source are left out, so Update, Rename and Delete can only
            // reach the user's own.
            if (preset.value(QStringLiteral("source")).toString() != u"user") {
                continue;
            }
            auto* item = new QListWidgetItem(preset.value(QStringLiteral("name")).toString(), list);
            // The id travels with the row, so the commands do not depend on the displayed name,
            // which two presets may share.
            item->setData(Qt::UserRole, preset.value(QStringLiteral("id")).toString());
        }
    };
    fill();
    // A name for Duplicate and Rename; empty when cancelled or blank.
    const auto copy_under = [&library, &dialog](const QString& id, const QString& object_name, const QString& title,
                                                bool same_id) {
        const QJsonObject preset = library.preset(id);
        const QString name = request_text_input(&dialog, object_name, title, tr("Name:"),
                                                preset.value(QStringLiteral("name")).toString())
                                 .value_or(QString())
                                 .trimmed();
        if (name.isEmpty()) {
            return;
        }
        const ScriptStroke brush = library.resolve(QJsonObject{{QStringLiteral("presetId"), id}});
        // Rename passes the existing id, so the preset is saved under its own id with a new name;
        // Duplicate passes an empty one. Color choice and folder carry over from the source preset
        // in both cases.
        library.save(name, brush, preset.value(QStringLiteral("includeColors")).toBool(), same_id ? id : QString(),
                     preset.value(QStringLiteral("folder")).toString());
    };
    // Actions, labels and object names are parallel arrays read with one index: 2 gives the
    // duplicate action, the "Duplicate" label and savedBrushDuplicateButton. A new command needs
    // an entry at the same position in all three and a higher loop bound.
    const std::function<void(const QString&)> actions[] = {
        [this](const QString& id) { activate_saved_brush_preset(id); },
        [this, &library](const QString& id) {
            CanvasWidget* canvas = active_canvas();
            if (canvas == nullptr) {
                return;
            }
            // Update takes the brush settings from the canvas, while name, color choice, id and
            // folder stay those of the stored preset.
            const QJsonObject preset = library.preset(id);
            library.save(preset.value(QStringLiteral("name")).toString(), canvas->current_script_brush(),
                         preset.value(QStringLiteral("includeColors")).toBool(), id,
                         preset.value(QStringLiteral("folder")).toString());
        },
        [&copy_under](const QString& id) {
            copy_under(id, QStringLiteral("duplicateBrushPresetDialog"), tr("Duplicate Brush"), false);
        },
        [&copy_under](const QString& id) {
            copy_under(id, QStringLiteral("renameBrushPresetDialog"), tr("Rename Brush"), true);
        },
        [&library](const QString& id) { library.remove(id); },
    };
    const char* const labels[] = {QT_TR_NOOP("Use"), QT_TR_NOOP("Update"), QT_TR_NOOP("Duplicate"),
                                  QT_TR_NOOP("Rename"), QT_TR_NOOP("Delete")};
    static const char* const names[] = {"savedBrushUseButton", "savedBrushUpdateButton", "savedBrushDuplicateButton",
                                        "savedBrushRenameButton", "savedBrushDeleteButton"};
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* button = new QPushButton(tr(labels[i]), &dialog);
        button->setObjectName(QLatin1String(names[i]));
        row->addWidget(button);
        connect(button, &QPushButton::clicked, &dialog, [this, list, &fill, action = actions[i]] {
            const QListWidgetItem* item = list->currentItem();
            if (item == nullptr) {
                return;
            }
            // Qt does not support exceptions leaving a slot, so failures end here as a status
            // message and the list keeps its rows.
            try {
                action(item->data(Qt::UserRole).toString());
            } catch (const std::exception& error) {
                show_status_error(
                    tr("Brush preset operation failed: %1").arg(translate_data_text(std::string(error.what()))));
                return;
            }
            // Refilling deletes the list items, so item must not be used after this call.
            fill();
        });
    }
    column->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    run_non_modal_dialog(dialog);
}

}  // namespace velmor::ui

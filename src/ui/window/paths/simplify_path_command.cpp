// Simplify Path: a small dialog refits the targeted path with fewer anchors
// and previews each setting in the document itself; closing it puts the
// document back, and an accepted result is applied once more as one undo step.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/vector/path_simplify.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/paths/path_component_commands.h"
#include "ui/window/paths/path_dialog_fields_p.h"

namespace velmor::ui {

namespace {

// Upper end of the tolerance field and the setting simplify_hint tries to see whether any
// tolerance would help.
constexpr double kMaxTolerance = 20.0;

[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// What the document held before the first preview.
struct RestoreRecord {
    std::optional<Layer> layer;
    std::optional<DocumentPath> path;
};

[[nodiscard]] std::vector<int> groups_of(const PathSimplifyResult& result) {
    return std::vector<int>(result.changed_groups.begin(), result.changed_groups.end());
}

// Why a result removed nothing: a larger tolerance would, or nothing can go.
[[nodiscard]] QString simplify_hint(const VectorPath& start, PathSimplifyOptions options, std::uint64_t before) {
    // `options` is the function's own copy, so raising its tolerance does not touch the caller's
    // settings.
    const double current = options.tolerance;
    options.tolerance = kMaxTolerance;
    // Runs the simplification once more at the maximum. If 12 anchors stay 12 at tolerance 1 but
    // drop to 8 at 20, raising helps; at 20 already, the second run is skipped and nothing can go.
    if (kMaxTolerance > current && simplify_vector_path(start, options).anchors_after < before) {
        return window_text("Raise Tolerance to remove points.");
    }
    return window_text("This path has no points to remove.");
}

}  // namespace

void simplify_target_path(MainWindow& window) {
    if (!path_command_may_start(window)) {
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    // Done before the target is read, since the active layer can decide which path is the target.
    window.select_only_layer_if_none_active();
    const VectorPath* target = canvas->path_edit_target_path();
    if (target == nullptr || target->subpaths.empty()) {
        window.show_status_error(window_text("Select a path or shape layer to simplify"));
        return;
    }
    // A copy, because the previews overwrite the target. Each preview and the final result start
    // from it, so trying several tolerances does not add up their losses.
    const VectorPath start = *target;
    // Kept to recognise the same document later, in the preview and after the dialog, when another
    // one may be active.
    Document* document = &window.document();
    RestoreRecord restore;
    const Layer* active = document->active_layer_id() ? document->find_layer(*document->active_layer_id()) : nullptr;
    const std::optional<std::uint64_t> path_id = canvas->active_document_path();
    // The order decides what is saved: a vector mask being edited comes before an active document
    // path, then an unlocked shape layer, then the work path. It has to name the object the
    // previews write to, or the restore would put back the wrong one.
    if (active != nullptr && canvas->layer_edit_target() == LayerEditTarget::VectorMask &&
        active->vector_mask() != nullptr) {
        restore.layer = *active;
    } else if (path_id && document->find_path(*path_id) != nullptr) {
        restore.path = *document->find_path(*path_id);
    } else if (active != nullptr && active->vector_shape() != nullptr && vector_lock_reason(*active).empty()) {
        restore.layer = *active;
    } else if (document->work_path() != nullptr) {
        restore.path = *document->work_path();
    } else {
        window.show_status_error(window_text("Select a path or shape layer to simplify"));
        return;
    }

    QSettings settings = app_settings();
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("simplifyPathDialog"));
    dialog.setWindowTitle(window_text("Simplify Path"));
    append_themed_style(dialog, dialog_spinbox_button_style());
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // The stored tolerance is clamped, as settings can hold anything: 50 becomes 20, and text that
    // is no number reads as 0 and becomes 0.1.
    UnitSpinBox* tolerance = path_dialogs::pixel_field(
        window, &dialog, "simplifyPathToleranceSpin", 0.1, kMaxTolerance,
        std::clamp(settings.value(QStringLiteral("paths/simplifyTolerance"), 1.0).toDouble(), 0.1, kMaxTolerance),
        true);
    tolerance->setSingleStep(0.5);
    tolerance->setToolTip(window_text("Larger values remove more points"));
    form->addRow(window_text("Tolerance:"), tolerance);
    auto* corner = new UnitIntSpinBox(SpinUnit::Degrees, &dialog);
    corner->setObjectName(QStringLiteral("simplifyPathCornerSpin"));
    corner->setRange(10, 170);
    corner->setKeyboardTracking(false);
    corner->setValue(std::clamp(settings.value(QStringLiteral("paths/simplifyCornerAngle"), 60).toInt(), 10, 170));
    corner->setToolTip(window_text("Bends sharper than this angle stay corners"));
    form->addRow(window_text("Corners:"), corner);
    auto* snap = new QCheckBox(window_text("Snap curves to lines"), &dialog);
    snap->setObjectName(QStringLiteral("simplifyPathSnapLinesCheck"));
    snap->setChecked(settings.value(QStringLiteral("paths/simplifySnapCurvesToLines"), false).toBool());
    form->addRow(QString(), snap);
    auto* anchors = new QLabel(&dialog);
    anchors->setObjectName(QStringLiteral("simplifyPathAnchorsLabel"));
    layout->addWidget(anchors);
    layout->addWidget(path_dialogs::ok_cancel_buttons(dialog));

    const auto options = [&] {
        PathSimplifyOptions o;
        o.tolerance = tolerance->value();
        o.corner_angle = static_cast<double>(corner->value());
        o.snap_curves_to_lines = snap->isChecked();
        return o;
    };
    // The window can be closed and destroyed while the dialog runs; the guarded pointer turns null
    // then, where a plain reference would dangle.
    QPointer<MainWindow> guarded(&window);
    const auto preview = [&] {
        CanvasWidget* shown = guarded ? guarded->active_canvas() : nullptr;
        // Skips the preview when another document has become active, which would otherwise receive
        // this path.
        if (shown == nullptr || !guarded->has_active_document() || &guarded->document() != document) {
            return;
        }
        const PathSimplifyOptions o = options();
        const PathSimplifyResult result = simplify_vector_path(start, o);
        // Written straight into the document without an undo snapshot; the restore after the
        // dialog takes it out again.
        shown->replace_path_edit_target(result.path, groups_of(result), {});
        QString text = window_text("Anchors: %1 -> %2")
                           .arg(QString::number(result.anchors_before), QString::number(result.anchors_after));
        if (result.anchors_after >= result.anchors_before) {
            text += QLatin1Char('\n') + simplify_hint(start, o, result.anchors_before);
        }
        anchors->setText(text);
        refresh_paths_panel(*guarded);
        guarded->refresh_layer_thumbnails();
    };

    // Held from before the first preview until the dialog has closed, so commands that check the
    // lock refuse to edit a document showing a temporary path.
    window.begin_preview_dialog_edit_lock();
    (void)canvas->clear_path_edit_selection();
    // Connected only after the fields have their starting values, so filling them triggers no
    // preview; the first one is called by hand below.
    QObject::connect(tolerance, &QDoubleSpinBox::valueChanged, &dialog, preview);
    QObject::connect(corner, &QSpinBox::valueChanged, &dialog, preview);
    QObject::connect(snap, &QCheckBox::toggled, &dialog, preview);
    preview();
    // The dialog does not block the rest of the window, so the window, the document and the canvas
    // are all checked again after it returns.
    const bool accepted = run_non_modal_dialog(dialog) == QDialog::Accepted;
    const PathSimplifyOptions chosen = options();
    if (!guarded) {
        return;
    }
    guarded->end_preview_dialog_edit_lock();
    // `document` may point to a closed document, so its address is compared before anything is
    // read through it.
    if (!window.has_active_document() || &window.document() != document) {
        return;
    }
    // The previews leave nothing behind.
    if (restore.layer) {
        // Runs after OK as well as Cancel: the undo snapshot further down must record the original
        // path, not the last preview. The layer is found by id, since its address may have
        // changed.
        Layer* layer = document->find_layer(restore.layer->id());
        if (layer == nullptr) {
            return;
        }
        *layer = *restore.layer;
    } else {
        DocumentPath* path = document->find_path(restore.path->id());
        if (path == nullptr) {
            return;
        }
        *path = *restore.path;
    }
    canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    canvas->document_changed();
    window.refresh_layer_thumbnails();
    refresh_paths_panel(window);
    // Cancel ends here, before the settings are stored, so the next dialog starts from the last
    // accepted values.
    if (!accepted) {
        window.statusBar()->showMessage(window_text("Cancelled simplifying the path"));
        return;
    }
    QSettings stored = app_settings();
    stored.setValue(QStringLiteral("paths/simplifyTolerance"), chosen.tolerance);
    stored.setValue(QStringLiteral("paths/simplifyCornerAngle"), static_cast<int>(chosen.corner_angle));
    stored.setValue(QStringLiteral("paths/simplifySnapCurvesToLines"), chosen.snap_curves_to_lines);
    const PathSimplifyResult result = simplify_vector_path(start, chosen);
    // With nothing removed there is no edit and no undo step, only the hint; the accepted settings
    // are kept all the same.
    if (result.anchors_after >= result.anchors_before) {
        window.statusBar()->showMessage(simplify_hint(start, chosen, result.anchors_before));
        return;
    }
    // Taken while the document holds the restored path, so one undo leads back to the state before
    // the dialog.
    window.push_undo_snapshot(window_text("Simplify path"));
    canvas->replace_path_edit_target(result.path, groups_of(result), {});
    refresh_paths_panel(window);
    window.refresh_layer_thumbnails();
    window.refresh_layer_controls();
    window.statusBar()->showMessage(
        window_text("Simplified the path: %1 -> %2 anchors")
            .arg(QString::number(result.anchors_before), QString::number(result.anchors_after)));
}

}  // namespace velmor::ui

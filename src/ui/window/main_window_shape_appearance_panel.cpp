// The main window's side of the floating Shape Appearance window: the
// command that opens it, what it may edit and why not, the callbacks through
// which it hands back live edits and runs its child dialogs, the canvases'
// gradient handles that follow it, and its end when the window closes.

#include <QCoreApplication>
#include <QScopeGuard>

#include <utility>

#include "core/model/document.h"
#include "ui/appearance/shape_appearance_panel.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_appearance_edit.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Drops the alpha channel; the QColor components lie in 0 to 255, so the casts lose nothing.
[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

}  // namespace

// Null until edit_active_shape_appearance first makes the panel.
ShapeAppearancePanel* MainWindow::shape_appearance_panel() const noexcept { return shape_appearance_panel_.data(); }

// The first obstacle found is the one reported, and an empty text means the panel can edit. The
// document and canvas check has to stay first, since the transform checks dereference the canvas.
QString MainWindow::shape_appearance_panel_unavailable_reason() const {
    if (!has_active_document() || active_canvas_ == nullptr) {
        return translated("Open a document and select a shape layer to edit its appearance.");
    }
    // Also true while a child dialog of the panel runs, because the modal edit behind it holds
    // this lock.
    if (preview_dialog_edit_locked()) {
        return translated("Finish the open dialog to edit the shape here.");
    }
    if (active_canvas_->free_transform_active() || active_canvas_->warp_transform_active() ||
        active_canvas_->path_transform_active()) {
        return translated("Finish the transform to edit the shape here.");
    }
    if (editable_selected_shape_layer_ids(*this).empty()) {
        return translated("Select an unlocked, editable shape layer");
    }
    return {};
}

// Collects what the panel's page shows and edits. The ids, settings and names are filled in the
// same loop, so one index means the same layer in all three.
std::optional<ShapeAppearanceTarget> MainWindow::shape_appearance_panel_target() {
    if (!shape_appearance_panel_unavailable_reason().isEmpty()) {
        return std::nullopt;
    }
    const Document& doc = document();
    ShapeAppearanceTarget target;
    for (const std::uint64_t id : editable_selected_shape_layer_ids(*this)) {
        const Layer* layer = doc.find_layer(id);
        if (layer == nullptr || layer->vector_shape() == nullptr) {
            continue;
        }
        target.layer_ids.push_back(id);
        target.context.layer_settings.push_back(shape_appearance_settings(*layer));
        target.context.layer_names.push_back(QString::fromStdString(layer->name()));
    }
    // Keeps the front() below from being called on an empty list.
    if (target.layer_ids.empty()) {
        return std::nullopt;
    }
    target.session_id = session().id;
    target.selected_count = selected_or_active_layer_ids().size();
    target.context.selected_count = target.selected_count;
    target.context.summary_note = translated("Locked layers and layers without editable shapes are skipped.");
    // Read together with the settings, so that both describe the same state of the layers.
    target.revisions = layer_revisions(doc, target.layer_ids);

    ShapeAppearanceBodyOptions& options = target.body_options;
    options.settings = target.context.layer_settings.front();
    // The same defaults the modal run gives its dialog: a solid fill in the primary colour and a
    // disabled inside stroke of width 3.
    options.defaults.fill.kind = VectorFillKind::solid;
    options.defaults.fill.color = rgb_of(active_canvas_->primary_color());
    options.defaults.stroke.enabled = false;
    options.defaults.stroke.width = 3.0;
    options.defaults.stroke.alignment = VectorStrokeAlignment::inside;
    // The libraries and the pattern store are passed by address, not copied; the store belongs to
    // the document, so these options must not be used after it has closed.
    options.gradient_library = &gradient_library();
    options.pattern_library = &pattern_library();
    options.pattern_store = &doc.metadata().pattern_store;
    options.foreground = rgb_of(active_canvas_->primary_color());
    options.background = rgb_of(active_canvas_->secondary_color());
    options.units = dialog_field_units();
    options.shape_library = [this]() -> const CustomShapeLibrary* { return &custom_shape_library_with_bundled(*this); };
    options.open_shape_manager = [this](QWidget* parent) { open_custom_shape_manager(*this, parent); };
    return target;
}

bool MainWindow::edit_active_shape_appearance() {
    if (unattended_automation()) {
        return false;
    }
    // The refusals apply only to opening. A panel that is already open may be called up again
    // without a usable target, as it can ask for the reason through its host.
    if (shape_appearance_panel_ == nullptr || !shape_appearance_panel_->is_open()) {
        if (preview_dialog_edit_locked()) {
            show_preview_dialog_edit_lock_message();
            return false;
        }
        if (refuse_layer_dialog_during_transform()) {
            return false;
        }
        if (!has_active_document() || active_canvas_ == nullptr || editable_selected_shape_layer_ids(*this).empty()) {
            show_status_error(translated("Select an unlocked, editable shape layer"));
            return false;
        }
    }
    // Ends a running live edit before the panel is made or opened, so the panel starts from
    // settled layers.
    finish_pending_shape_appearance_edit(*this);
    if (shape_appearance_panel_ == nullptr) {
        make_shape_appearance_panel();
    }
    shape_appearance_panel_->open();
    // Comes after open(), because whether handles are wanted is asked of the panel itself.
    sync_shape_appearance_gradient_handles();
    return true;
}

void MainWindow::sync_shape_appearance_panel() {
    if (shape_appearance_panel_ == nullptr) {
        return;
    }
    // The panel is brought up to date first, since the handles follow what it then reports.
    shape_appearance_panel_->sync();
    sync_shape_appearance_gradient_handles();
}

void MainWindow::sync_shape_appearance_gradient_handles() {
    // Without a panel this is false, and the short circuit on the next line then keeps the panel
    // from being read.
    const bool wanted = shape_appearance_panel_ != nullptr && shape_appearance_panel_->gradient_handles_wanted();
    const GradientHandleTarget target = wanted && shape_appearance_panel_->gradient_handles_on_stroke
                                            ? GradientHandleTarget::Stroke
                                            : GradientHandleTarget::Fill;
    // Goes through the canvases of all sessions, not just the one in front, so that switching
    // documents finds the handles already right and turning them off leaves none behind.
    for (const std::unique_ptr<DocumentSession>& session : session_store().sessions()) {
        if (session->canvas != nullptr) {
            session->canvas->set_gradient_handles_forced(wanted, target);
        }
    }
}

void MainWindow::hide_shape_appearance_panel_for_shutdown() {
    if (shape_appearance_panel_ == nullptr) {
        return;
    }
    // The run ends while the panel still exists, so its closing write and the run_finished
    // callback happen before the panel is hidden.
    end_live_shape_appearance_run(*this);
    shape_appearance_panel_->hide_for_shutdown();
    sync_shape_appearance_gradient_handles();
}

// Runs a dialog opened from the panel's page as a modal appearance edit, so that its changes are
// previewed, cancelled or landed as one step like those of the full dialog.
void MainWindow::run_shape_appearance_panel_child_dialog(const std::function<bool()>& open_dialog) {
    if (shape_appearance_panel_ == nullptr || !open_dialog) {
        return;
    }
    finish_pending_shape_appearance_edit(*this);
    // Checked after the pending edit has ended, because that can change what is selected or
    // editable. If the page no longer stands for the selected layers, it is rebuilt and no dialog
    // opens.
    if (!has_active_document() || !shape_appearance_panel_unavailable_reason().isEmpty() ||
        !shape_appearance_panel_->page_targets(session().id, editable_selected_shape_layer_ids(*this))) {
        shape_appearance_panel_->sync();
        return;
    }
    // The dialog runs its own event loop, in which the panel may be destroyed; the guards below
    // test this copy before they use it.
    const QPointer<ShapeAppearancePanel> panel = shape_appearance_panel_;
    panel->begin_child_dialog();
    // The panel hears of the end on every way out, unless it is gone.
    const auto end = qScopeGuard([panel] {
        if (panel != nullptr) {
            panel->end_child_dialog();
        }
    });
    // Capturing `open_dialog` by reference works because the modal edit calls this function and
    // returns before the reference goes out of scope.
    const ShapeAppearanceModalDialog run_dialog =
        [panel, &open_dialog](const ShapeAppearanceSettings& /*current*/,
                              const std::function<void(const ShapeAppearanceSettings&)>& preview)
        -> std::optional<ShapeAppearanceSettings> {
        if (panel == nullptr) {
            return std::nullopt;
        }
        // What the page shows while the dialog is open is previewed by the modal edit.
        panel->set_child_preview(preview);
        // Takes the preview callback away as soon as the dialog is over, before the modal edit
        // waits for renders and lands the result.
        const auto clear = qScopeGuard([panel] {
            if (panel != nullptr) {
                panel->set_child_preview(nullptr);
            }
        });
        // An empty answer counts as Cancel, so the modal edit puts the layers back. The panel is
        // tested again because it may have gone while the dialog was open.
        if (!open_dialog() || panel == nullptr) {
            return std::nullopt;
        }
        // The accepted settings are those of the page, which the child dialog has been changing,
        // and not the `current` ones passed in.
        return panel->page_settings();
    };
    (void)edit_active_shape_appearance_modal(*this, true, run_dialog, false);
}

// Connects panel and window in both directions: `host` is what the panel may ask of the window,
// `live` is what the window's live run may ask of the panel.
void MainWindow::make_shape_appearance_panel() {
    ShapeAppearancePanelHost host;
    host.unavailable_reason = [this] { return shape_appearance_panel_unavailable_reason(); };
    host.current_target = [this] { return shape_appearance_panel_target(); };
    host.apply_live_edit = [this](const ShapeAppearanceSettings& settings) {
        apply_live_shape_appearance_edit(*this, settings);
        // The page of a running edit stays; the run's end rebases it.
        if (const ShapeAppearanceLiveRun* run = shape_appearance_live_run(*this)) {
            // Tells the panel which document and layers the run belongs to. Skipped when the edit
            // opened no run, for instance when the settings held no recorded edits.
            shape_appearance_panel_->live_run = ShapeAppearancePanelRun{run->session_id, run->layer_ids};
            // Each step starts the idle time over: with a limit of 600 ms, edits at 0 and 400 ms
            // stay in one run that ends at 1000 ms.
            shape_appearance_panel_->restart_idle_timer();
        }
    };
    // Uses the finish that commands call, which also lands queued gradient fill renders, and not
    // just the end of the live run.
    host.end_live_run = [this] { finish_pending_shape_appearance_edit(*this); };
    host.run_child_dialog = [this](const std::function<bool()>& open_dialog) {
        run_shape_appearance_panel_child_dialog(open_dialog);
    };
    // Evaluated at each call, so it follows the canvas that is active then.
    host.key_target = [this]() -> QWidget* { return active_canvas_; };
    host.sync_gradient_handles = [this] { sync_shape_appearance_gradient_handles(); };
    shape_appearance_panel_ = new ShapeAppearancePanel(this, std::move(host));

    ShapeAppearanceLivePanel live;
    live.unavailable_reason = [this] { return shape_appearance_panel_unavailable_reason(); };
    live.page_targets = [this](std::int64_t session_id, const std::vector<std::uint64_t>& layer_ids) {
        // Without a panel no layers are accepted; leaving the member empty would instead accept
        // all of them.
        return shape_appearance_panel_ != nullptr && shape_appearance_panel_->page_targets(session_id, layer_ids);
    };
    live.sync = [this] {
        if (shape_appearance_panel_ != nullptr) {
            shape_appearance_panel_->sync();
        }
    };
    live.run_finished = [this] {
        if (shape_appearance_panel_ != nullptr) {
            // Cleared before run_finished, so the page no longer counts as part of a run when it
            // is rebased on the layers.
            shape_appearance_panel_->live_run.reset();
            shape_appearance_panel_->run_finished();
        }
    };
    set_shape_appearance_live_panel(*this, std::move(live));
}

}  // namespace velmor::ui

// The hooks through which every canvas reports to the window. Undo and
// history always go to the session that owns the reporting canvas; interface
// reactions happen only for the active canvas.

#include <QColor>
#include <QCoreApplication>
#include <QStatusBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/inline_text_edit.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/window/canvas_access_p.h"
#include "ui/window/canvas_hooks_p.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/layers/fill_layer_commands.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/layers/gradient_fill_handle_edits.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_handle_edit.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_vector_paint_menu.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/remove_object_dialog.h"
#include "ui/window/status_bar_widgets.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Wires a canvas to the window and reacts to what it reports. configure_canvas registers callbacks
// that capture the canvas, so a report is matched against the active canvas when it fires, not
// when it was installed. The handlers below it turn document changes into thumbnail refreshes or
// pending flags, view changes into a new layout of open text editors, and picked colors into
// status messages and button updates. automatic_text_size_px stands apart and derives a default
// text size from the document.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// "Picked color %1, %2, %3 (%4)" and its background twin: decimal components
// and the upper-case "#RRGGBB" name.
[[nodiscard]] QString picked_color_text(const char* source, const QColor& color) {
    // Each arg call fills the lowest-numbered placeholder still left, so the calls must stay in
    // the order red, green, blue, name. An orange of 255, 128, 0 ends as "255, 128, 0 (#FF8000)";
    // HexRgb leaves alpha out of the name.
    return translated(source)
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.name(QColor::HexRgb).toUpper());
}

}  // namespace

// A null canvas is ignored. The callbacks stay installed when the canvas goes to the background,
// so those that act on the window's current document test is_active_canvas each time they run.
void MainWindow::configure_canvas(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return;
    }
    canvas->setObjectName(QStringLiteral("canvas"));
    // A canvas made while a preview dialog holds the lock starts locked.
    canvas->set_edit_locked(preview_dialog_edit_locked());
    apply_canvas_aid_settings(canvas);
    apply_pen_input_settings(canvas);
    canvas->set_pen_button_action_callback([this](PenButtonAction action) { handle_pen_button_action(action); });
    install_text_requested_callback(*canvas);
    canvas->set_smart_object_paint_prompt_callback(
        [this, canvas](std::uint64_t layer_id) { prompt_paint_on_smart_object(canvas, layer_id); });
    CanvasHookInstaller::install(*this, *canvas);
    watch_shape_drag_modifiers(*this, *canvas);
    install_paths_panel_canvas_hooks(*this, *canvas);
    canvas->set_unused_escape_callback([this] { return exit_full_screen_on_escape(*this); });
    // There is no active test here because the handler receives the reporting canvas itself. The
    // path is taken by value and moved on.
    canvas->set_vector_path_committed_callback([this, canvas](VectorPath path, bool closed, VectorPathSource source) {
        handle_vector_path_committed(canvas, std::move(path), closed, source);
    });
    // commit_live_shape is given the window but not the canvas, so a polygon from a background
    // canvas has to be dropped here. One that is finished while a preview dialog holds the edit
    // lock is dropped as well.
    canvas->set_polygon_committed_callback([this, canvas](LiveShapeParams params) {
        if (is_active_canvas(canvas) && !preview_dialog_edit_locked()) {
            commit_live_shape(*this, std::move(params));
        }
    });
    install_shape_handle_edits(*this, *canvas);
    // The commit takes a rectangle and an angle but no canvas. The test is what ties the box to
    // the document it was drawn on.
    canvas->set_crop_commit_requested_callback([this, canvas](QRect rect, double angle) {
        if (is_active_canvas(canvas)) {
            commit_crop_rect(rect, angle);
        }
    });
    canvas->set_perspective_crop_commit_requested_callback([this, canvas](CanvasWidget::PerspectiveCropQuad corners) {
        if (is_active_canvas(canvas)) {
            commit_perspective_crop_quad(corners);
        }
    });
    canvas->set_remove_object_requested_callback([this, canvas] {
        if (is_active_canvas(canvas)) {
            remove_object_dialog(*this);
        }
    });
    canvas->set_artboard_edit_requested_callback([this, canvas](const ArtboardEditRequest& request) {
        if (is_active_canvas(canvas)) {
            handle_artboard_edit(request);
        }
    });
    // Apply, Cancel and the size fields follow the box.
    canvas->set_crop_session_changed_callback([this, canvas] {
        // The bar is asked for each time and may be null, in which case nothing is refreshed.
        if (is_active_canvas(canvas)) {
            if (OptionsBar* bar = options_bar_of(*this)) {
                bar->queue_refresh();
            }
        }
    });
    // The Clone Source panel follows the active canvas's source.
    canvas->set_clone_source_changed_callback([this, canvas] {
        if (is_active_canvas(canvas)) {
            if (OptionsBar* bar = options_bar_of(*this)) {
                bar->refresh_clone_source_panel();
            }
        }
    });
    install_shape_preview_appearance(*this, *canvas);
    canvas->set_vector_shape_drawn_callback([this, canvas](LiveShapeKind kind, QRectF box, QPointF start, QPointF end) {
        handle_vector_shape_drawn(canvas, kind, box, start, end);
    });
    canvas->set_shape_create_requested_callback([this, canvas](CanvasTool tool, QPointF point) {
        if (is_active_canvas(canvas)) {
            handle_shape_create_requested(*this, tool, point);
        }
    });
    canvas->set_gradient_fill_drawn_callback([this, canvas](QPoint start, QPoint end) {
        if (is_active_canvas(canvas)) {
            handle_gradient_fill_drawn(*this, start, end);
        }
    });
    // Unlike its neighbors this callback has no active test: a pending bake is finished whichever
    // canvas asks for it.
    canvas->set_gradient_fill_pending_flush_callback([this] { finish_pending_gradient_fill_bake(*this); });
    canvas->set_shape_appearance_requested_callback([this, canvas] {
        if (is_active_canvas(canvas)) {
            (void)edit_active_shape_appearance();
        }
    });
    canvas->set_gradient_fill_edit_callback([this, canvas](std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                                           GradientFillEditPhase phase, std::uint64_t serial,
                                                           const QString& label, GradientHandleTarget target) {
        if (is_active_canvas(canvas)) {
            handle_gradient_fill_handle_edit(*this, layer_id, gradient, phase, serial, label, target);
        }
    });
    canvas->set_gradient_fill_stop_color_requested_callback(
        [this, canvas](std::uint64_t layer_id, int index, GradientHandleTarget target) {
            if (is_active_canvas(canvas)) {
                handle_gradient_fill_stop_color_requested(*this, layer_id, index, target);
            }
        });
    // Pointer readouts of other canvases are dropped.
    canvas->set_info_callback([this, canvas](CanvasInfoState state) {
        if (is_active_canvas(canvas)) {
            update_canvas_info(std::move(state));
        }
    });
}

// Reason 1 marks thumbnails as pending, and a later call with another reason refreshes them. A
// stroke reported as 1, 1, 1 and then 0 therefore costs one thumbnail refresh instead of four.
void MainWindow::handle_document_changed(CanvasWidget* canvas, int reason) {
    if (!is_active_canvas(canvas)) {
        return;
    }
    // While a document channel is being edited, the change concerns the channel panel. The branch
    // returns in both cases, so layer thumbnails and their pending flag stay untouched.
    if (canvas_access::editing_document_channel(*canvas)) {
        if (reason == 1) {
            channel_thumbnails_pending_ = true;
            return;
        }
        channel_thumbnails_pending_ = false;
        refresh_channel_panel(*this);
        return;
    }
    // This comes before the blend preview test below, so derived channel thumbnails are scheduled
    // even while such a preview is active.
    if (reason != 1) {
        schedule_derived_channel_thumbnails(*this);
    }
    // Thumbnails follow a painting gesture once, when it ends.
    if (reason == 1) {
        layer_thumbnails_pending_ = true;
        return;
    }
    // Returning here leaves layer_thumbnails_pending_ as it was, so a refresh that is still owed
    // is not marked as done.
    if (layer_blend_preview_.active) {
        return;
    }
    layer_thumbnails_pending_ = false;
    refresh_layer_thumbnails();
}

// Zooming, panning or turning the view moves the document under its open text editors, so each
// unfinished one is laid out again. Editors are found by object name among the canvas's children,
// and finished ones are skipped.
void MainWindow::handle_canvas_view_changed(CanvasWidget* canvas) {
    if (!is_active_canvas(canvas)) {
        return;
    }
    refresh_document_info();
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->sync_view_angle_from_canvas();
    }
    for (QTextEdit* editor : canvas->findChildren<QTextEdit*>(QStringLiteral("inlineTextEditor"))) {
        if (!text_editor_bool(*editor, "velmor.textEditorFinished")) {
            relayout_text_editor(editor, false);
            reset_text_editor_scroll(editor);
            // The widget cannot show turned text itself.
            if (!canvas->view_axis_aligned() && !text_editor_bool(*editor, "velmor.previewPaintsText")) {
                schedule_text_editor_preview(editor);
            }
        }
    }
}

// An empty text or a false `show` does nothing, and does not use up the notice.
void MainWindow::handle_vector_preview_status(const QString& text, bool show) {
    if (text.isEmpty() || !show) {
        return;
    }
    // Each notice is shown at most once per window, and never over another message.
    if (!shown_vector_preview_notices_.insert(text).second) {
        return;
    }
    // The text was recorded above before the status bar is looked at. A notice that meets another
    // message therefore counts as shown and does not come back later.
    if (statusBar()->currentMessage().isEmpty()) {
        statusBar()->showMessage(text, 5000);
    }
}

void MainWindow::handle_foreground_color_picked(CanvasWidget* canvas, const QColor& color) {
    canvas->set_primary_color(color);
    statusBar()->showMessage(picked_color_text("Picked color %1, %2, %3 (%4)", color));
    if (is_active_canvas(canvas)) {
        refresh_color_buttons();
        // The color is read back from the canvas, so selected shapes get the value the canvas
        // holds after the set above.
        apply_picked_color_to_selected_shapes(*this, canvas->primary_color());
    }
}

// Stores no color itself, unlike the foreground handler. It announces the pick and redraws the
// buttons.
void MainWindow::handle_background_color_picked(CanvasWidget* canvas, const QColor& color) {
    if (!is_active_canvas(canvas)) {
        return;
    }
    statusBar()->showMessage(picked_color_text("Picked background color %1, %2, %3 (%4)", color));
    refresh_color_buttons();
}

// Takes a sixteenth of the document's shorter side, kept within 8 to 1024 pixels. For 1920 x 1080,
// 1080 / 16 = 67.5 rounds to 68; with a limit of 100 the result is min(68, 50) = 50. Without a
// document the answer is 48 and the limit is not consulted.
int MainWindow::automatic_text_size_px(std::optional<int> limit) const {
    if (!has_active_document()) {
        return 48;
    }
    const Document& doc = document();
    const long long smaller = std::max<long long>(1, std::min(doc.width(), doc.height()));
    long long size = std::llround(static_cast<double>(smaller) / 16.0);
    // Rounding comes first, so a shorter side of 135 gives 8.44, then 8, while 136 gives 8.5 and
    // stays at 9. A side of 100 would give 6 and is raised to 8.
    if (size < 9) {
        size = 8;
    }
    size = std::min<long long>(size, 1024);
    if (!limit.has_value()) {
        return static_cast<int>(size);
    }
    // Half of a limit below 16 would fall under the 8 pixel minimum, so 8 is returned even when
    // the limit itself is smaller. From 16 up, half the limit is at least 8 and the minimum holds
    // by itself.
    if (*limit < 16) {
        return 8;
    }
    return static_cast<int>(std::min<long long>(size, *limit / 2));
}

}  // namespace velmor::ui

// The Image menu's commands on the whole document: quarter turns, mirrors,
// the crops and straightening.

#include <QCoreApplication>
#include <QSettings>
#include <QStatusBar>

#include <QPointer>

#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/edit/artboards.h"
#include "core/edit/document_crop.h"
#include "core/edit/document_flip.h"
#include "core/edit/document_resize.h"
#include "core/edit/perspective_crop.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "core/process/thread_start.h"
#include "ui/canvas/canvas_processing_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/ruler_measurement.h"
#include "ui/menus/image_commands.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_crop.h"

namespace velmor::ui {

namespace {

// The preview lock, artboards and smart filters keep a crop from running.
[[nodiscard]] bool crop_refused(MainWindow& window) {
    // Each check shows or handles its own refusal, so callers simply return on true. The || chain
    // stops at the first refusal, and a document with artboards gets only the artboard message.
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return true;
    }
    return window.refuse_crop_with_artboards() || window.refuse_document_geometry_change();
}

// Uncovered areas take the background colour, opaque.
[[nodiscard]] EditColor crop_fill(const CanvasWidget* canvas) {
    // White stands in when there is no canvas to ask. The alpha of the colour is not read; 255 is
    // fixed below.
    const QColor background = canvas != nullptr ? canvas->secondary_color() : QColor(Qt::white);
    return EditColor{static_cast<std::uint8_t>(background.red()), static_cast<std::uint8_t>(background.green()),
                     static_cast<std::uint8_t>(background.blue()), 255};
}

// Shared by the two commits that come from a crop box, the straight one and the perspective one.
// The other callers of replace_document_with_edit build their own set of flags.
constexpr MainWindow::DocumentReplacement kCropCommit{
    .end_crop_sessions = true, .center_view = true, .refresh_options_bar = true};

}  // namespace

// Runs `edit` on a copy of the session's document and answers the changed copy; the document
// itself stays as it was until the caller installs the result. The answer is empty when `edit`
// returns false or when something throws, and only the second case puts a message in the status
// bar. `edit` is captured by reference, so the task has to end before this function returns.
std::optional<Document> MainWindow::changed_document_with_processing(const std::function<bool(Document&)>& edit) {
    DocumentSession& current = session();
    // Held until this function returns. Commands that start from events handled during the wait
    // and check the lock are turned away by it.
    const PreviewDialogEditLock lock = lock_preview_dialog_edits();
    try {
        // The copy is taken here: the wait below runs events, and the worker
        // must not read a session that one of them closes.
        std::future<std::optional<Document>> result =
            async_or_deferred([copy = current.document, &edit]() mutable -> std::optional<Document> {
                sleep_for_render_test_delay();
                if (!edit(copy)) {
                    return std::nullopt;
                }
                // `copy` is a member of the closure, not a local variable, so a plain return would
                // duplicate the whole document. The move also needs the lambda to be mutable.
                return std::move(copy);
            });
        // A deferred task never becomes ready by waiting a while; it runs below on this thread.
        const auto ready = [&result] {
            // Each poll waits at most 16 ms. A deferred task answers `deferred` at once, which
            // counts as ready here and ends the loop.
            return result.wait_for(std::chrono::milliseconds(16)) != std::future_status::timeout;
        };
        if (const QPointer<CanvasWidget> canvas = current.canvas; canvas != nullptr) {
            canvas->wait_for_processing_operation(ready, true);
        }
        // With no canvas this is the only wait, and it blocks without running events. A deferred
        // task does its work here, and get() rethrows what the edit threw, so the handlers below
        // cover both threads.
        result.wait();
        return result.get();
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would otherwise catch std::bad_alloc
        // as well.
        show_status_error(tr("Not enough memory to change the document"));
    } catch (const std::exception& error) {
        show_status_error(tr("The document could not be changed: %1").arg(QString::fromUtf8(error.what())));
    }
    return std::nullopt;
}

// Common path of the turns and mirrors: refuse, transform a copy, then install it as one undo
// step. `label` arrives untranslated, marked with QT_TR_NOOP by the callers, and is translated
// only at the end; `done` arrives translated.
void MainWindow::transform_whole_canvas(const char* label, const QString& done, void (*transform)(Document&),
                                        bool center_view) {
    if (!has_active_document()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (refuse_document_geometry_change()) {
        return;
    }
    // Taken before the wait, as the session that is active afterwards may be another one.
    const std::int64_t session_id = session().id;
    std::optional<Document> changed = changed_document_with_processing([transform](Document& document) {
        transform(document);
        return true;
    });
    // The wait ran events: a document closed or switched meanwhile keeps its own state.
    if (!changed || !has_active_document() || session().id != session_id) {
        return;
    }
    // The undo snapshot is taken inside this call, so every return above leaves the undo history
    // without a new step.
    replace_document_with_edit(std::move(*changed), tr(label), done, DocumentReplacement{.center_view = center_view});
}

void MainWindow::rotate_canvas_clockwise() {
    transform_whole_canvas(QT_TR_NOOP("Rotate canvas"), tr("Rotated canvas clockwise"), &rotate_document_clockwise,
                           true);
}

void MainWindow::rotate_canvas_counterclockwise() {
    transform_whole_canvas(QT_TR_NOOP("Rotate canvas"), tr("Rotated canvas counterclockwise"),
                           &rotate_document_counterclockwise, true);
}

// A half turn keeps width and height, so the view is not centred again. A quarter turn makes 800 x
// 600 into 600 x 800 and asks for centring.
void MainWindow::rotate_canvas_180() {
    transform_whole_canvas(QT_TR_NOOP("Rotate canvas"), tr("Rotated canvas 180 degrees"), &rotate_document_180, false);
}

void MainWindow::flip_canvas_horizontal() {
    transform_whole_canvas(QT_TR_NOOP("Flip canvas"), tr("Flipped canvas horizontally"), &flip_document_horizontal,
                           false);
}

void MainWindow::flip_canvas_vertical() {
    transform_whole_canvas(QT_TR_NOOP("Flip canvas"), tr("Flipped canvas vertically"), &flip_document_vertical, false);
}

bool MainWindow::refuse_crop_with_artboards() {
    if (!has_active_document() || !document_has_artboards(document())) {
        return false;
    }
    show_status_error(
        tr("Crop does not apply to a document with artboards; resize an artboard with the Artboard tool"));
    return true;
}

// Crops a copy and installs it only after success. QRect's right edge is left + width - 1: at x 10
// a width of 1 gives right 10 and passes, while a width of 0 gives right 9 and is rejected.
void MainWindow::commit_crop_rect(QRect rect, double angle) {
    if (!has_active_document() || rect.right() < rect.left() || rect.bottom() < rect.top() || crop_refused(*this)) {
        return;
    }
    const EditColor fill = crop_fill(active_canvas());
    const QSettings settings = app_settings();
    // With neither key stored, a crop deletes the pixels outside the box and keeps the layers
    // outside it.
    const bool delete_pixels = settings.value(QStringLiteral("tools/cropDeletePixels"), true).toBool();
    const bool delete_layers = settings.value(QStringLiteral("tools/cropDeleteLayers"), false).toBool();
    const Rect box{rect.x(), rect.y(), rect.width(), rect.height()};
    Document cropped = document();
    int deleted = 0;
    // `box` is in the coordinates of the uncropped document, so the layers are compared with it
    // before the crop below.
    if (delete_layers) {
        deleted = remove_layers_outside_canvas(cropped, box);
    }
    // Only an unturned crop can keep the hidden pixels. An angle of 0.005 with deletion off just
    // resizes the canvas; an angle of 2 goes through crop_document whatever the setting says.
    if (std::abs(angle) >= 0.01 || delete_pixels) {
        if (!crop_document(cropped, box, angle, fill)) {
            return;
        }
    } else if (!resize_canvas_to_frame(cropped, box, fill, false, tr("Layer %1").arg(0).toStdString())) {
        return;
    }
    replace_document_with_edit(std::move(cropped), tr("Crop"),
                               deleted > 0 ? tr("Cropped, off-canvas layers deleted: %1").arg(deleted) : tr("Cropped"),
                               kCropCommit);
}

// Straightens by the ruler line: with `image` the whole document is turned and cropped as a
// replaced copy, otherwise the active layer is turned in place by the canvas.
void MainWindow::straighten_with_ruler(bool image) {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr || !has_active_document()) {
        return;
    }
    if (!canvas->ruler_line()) {
        show_status_error(tr("Draw a line with the Ruler first"));
        return;
    }
    const double degrees = ruler_straighten_degrees(*canvas->ruler_line());
    // The same limit as in commit_crop_rect. Whatever passes it reads as at least 0.01 in the
    // two-decimal messages below; the sign only chooses between counterclockwise (positive) and
    // clockwise.
    if (std::abs(degrees) < 0.01) {
        statusBar()->showMessage(tr("The line is already straight"));
        return;
    }
    // Comes before the document is copied or the layer is turned, so that neither happens under an
    // open text editor.
    finish_active_text_editor();
    const QString amount = QString::number(std::abs(degrees), 'f', 2);
    if (image) {
        if (refuse_crop_with_artboards() || refuse_document_geometry_change()) {
            return;
        }
        // Computed from the size before the turn, which is also the state of the copy that gets
        // cropped.
        const Rect box = ruler_straighten_crop(document().width(), document().height(), degrees);
        Document straightened = document();
        if (!crop_document(straightened, box, degrees, crop_fill(canvas))) {
            return;
        }
        // The line measured the image before it turned.
        canvas->clear_ruler_line();
        replace_document_with_edit(std::move(straightened), tr("Straighten Image"),
                                   degrees > 0.0 ? tr("Straightened image %1 degrees counterclockwise").arg(amount)
                                                 : tr("Straightened image %1 degrees clockwise").arg(amount),
                                   DocumentReplacement{.center_view = true, .refresh_options_bar = true});
        return;
    }
    const std::optional<std::uint64_t> layer = document().active_layer_id();
    if (!layer) {
        show_status_error(tr("Select a layer to straighten"));
        return;
    }
    // This path does not go through replace_document_with_edit, so the panels are refreshed by
    // hand below. On failure the ruler line stays for another try.
    if (!canvas->straighten_layer(*layer, degrees)) {
        return;
    }
    canvas->clear_ruler_line();
    refresh_layer_list();
    refresh_layer_controls();
    refresh_document_info();
    statusBar()->showMessage(degrees > 0.0 ? tr("Straightened layer %1 degrees counterclockwise").arg(amount)
                                           : tr("Straightened layer %1 degrees clockwise").arg(amount));
}

void MainWindow::commit_perspective_crop_quad(std::array<QPointF, 4> corners) {
    if (!has_active_document() || crop_refused(*this)) {
        return;
    }
    PerspectiveQuad quad{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // The corners are flattened into x, y pairs in their given order: corner 2 goes to
        // elements 4 and 5.
        quad[i * 2] = corners[i].x();
        quad[i * 2 + 1] = corners[i].y();
    }
    // The measured size is the fallback for each side on its own. A width of 600 with a height of
    // 0 in the options bar gives 600 by the measured height.
    auto [width, height] = perspective_crop_auto_size(quad);
    // Zero means that the document keeps its own print resolution, as it also does when there is
    // no options bar or no crop options.
    double resolution = 0.0;
    if (const OptionsBar* bar = options_bar_of(*this)) {
        if (const CropToolOptions* crop = crop_tool_options_of(*bar)) {
            width = crop->perspective_width() > 0 ? crop->perspective_width() : width;
            height = crop->perspective_height() > 0 ? crop->perspective_height() : height;
            resolution = crop->perspective_resolution();
        }
    }
    Document cropped = document();
    if (!perspective_crop_document(cropped, quad, width, height, crop_fill(active_canvas()))) {
        show_status_error(tr("The corners must form a convex shape"));
        return;
    }
    if (resolution > 0.0) {
        cropped.print_settings().horizontal_resolution = resolution;
        cropped.print_settings().vertical_resolution = resolution;
    }
    replace_document_with_edit(std::move(cropped), tr("Perspective Crop"), tr("Cropped and straightened"), kCropCommit);
}

// Last step of the edits that produce a whole new document. `edited` is moved into the session's
// document, `label` names the undo step, and `done` is shown once everything has been refreshed.
void MainWindow::replace_document_with_edit(Document&& edited, const QString& label, const QString& done,
                                            DocumentReplacement how) {
    // Has to come before the assignment, which overwrites the state that undo must bring back.
    push_undo_snapshot(label);
    document() = std::move(edited);
    if (CanvasWidget* canvas = active_canvas()) {
        // Cancelled before set_document below; done afterwards, it would end the fresh crop box as
        // well.
        if (how.end_crop_sessions) {
            canvas->cancel_crop_session();
            canvas->cancel_perspective_crop_session();
        }
        // The selection was made in the coordinates of the old document.
        canvas->clear_selection();
        // Given the document again, the canvas starts a fresh box when the Crop tool stays current.
        const LayerEditTarget target = canvas->layer_edit_target();
        // Target, channel and mask display are all read before set_document and put back after it,
        // so that an edit does not throw the user out of a mask or channel.
        const std::optional<std::uint64_t> channel = canvas->active_document_channel_id();
        const MaskDisplayMode display = canvas->mask_display_mode();
        canvas->set_document(&document());
        if (target == LayerEditTarget::DocumentChannel || is_component_edit_target(target)) {
            // Channel and component targets need their channel and display restored too. Other
            // targets are simply set again, and Content needs nothing.
            restore_channel_target_after_document_reset(*this, target, channel, display);
        } else if (target != LayerEditTarget::Content) {
            canvas->set_layer_edit_target(target);
        }
        if (how.center_view) {
            canvas->center_document_in_view();
        }
    }
    refresh_layer_list(true);
    refresh_layer_controls();
    refresh_document_info();
    update_document_action_state();
    if (how.refresh_options_bar) {
        refresh_options_bar(*this);
    }
    statusBar()->showMessage(done);
}

// Crops to the open crop box or, failing that, to the selection's rectangle. An untouched box
// beside a selection loses to the selection.
void MainWindow::crop_to_selection() {
    if (!has_active_document()) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    CanvasWidget* canvas = active_canvas();
    // An open crop box that was changed (or stands without a selection) is what gets cropped.
    if (canvas != nullptr && canvas->crop_session_active() &&
        (canvas->crop_session_has_changes() || !canvas->has_selection())) {
        canvas->commit_crop_session();
        return;
    }
    // Empty without a canvas or a rectangle to report. A selection of 1 x 1 is still valid and can
    // be cropped to.
    const std::optional<QRect> selected = canvas != nullptr ? canvas->selected_document_rect() : std::nullopt;
    if (!selected || !selected->isValid()) {
        show_status_error(tr("Make a rectangular selection before cropping"));
        return;
    }
    if (refuse_crop_with_artboards() || refuse_document_geometry_change()) {
        return;
    }
    Document cropped = document();
    // Unlike commit_crop_rect, this passes no angle or fill and does not read the settings for
    // deleting pixels and layers.
    if (!crop_document(cropped, Rect{selected->x(), selected->y(), selected->width(), selected->height()})) {
        return;
    }
    replace_document_with_edit(std::move(cropped), tr("Crop"), tr("Cropped to selection"),
                               DocumentReplacement{.center_view = true});
}

}  // namespace velmor::ui

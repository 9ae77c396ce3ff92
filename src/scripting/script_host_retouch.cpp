// The scripts' retouching calls: object removal, red eye, colour replacement
// and the two colour-aware erasers. The host checks the document and the layer, takes the
// run's undo step and lets the session's canvas run the tool's engine exactly
// as the interactive tool would; it computes no pixel itself.

#include <QCoreApplication>

#include <cstdint>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/work_cancel.h"
#include "core/retouch/red_eye.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/retouch_options.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Every failure of the checks and of the canvas, as the script sees it.
struct RetouchCall {
    ScriptEngineHost& host;
    MainWindow& window;
    std::int64_t session_id;
    std::uint64_t layer_id;

    // The session's canvas when the document is open, holds the layer and
    // the layer is active; otherwise none, after raising the error.
    [[nodiscard]] CanvasWidget* check(const QString& call) const {
        DocumentSession* session = window.session_with_id(session_id);
        if (session == nullptr || session->canvas == nullptr) {
            host.throw_js_error(ScriptEngineHost::tr("The document is no longer open."));
            return nullptr;
        }
        if (session->document.find_layer(layer_id) == nullptr) {
            host.throw_js_error(ScriptEngineHost::tr("The layer no longer exists."));
            return nullptr;
        }
        if (session->document.active_layer_id() != layer_id) {
            host.throw_js_error(
                ScriptEngineHost::tr("%1 needs the document's active layer (set doc.activeLayer first).").arg(call));
            return nullptr;
        }
        return session->canvas;
    }

    // After prepare_mutation the run may have paused: the canvas must still
    // be the one checked.
    [[nodiscard]] bool still_open(const CanvasWidget* canvas) const {
        DocumentSession* session = window.session_with_id(session_id);
        if (session == nullptr || session->canvas != canvas) {
            host.throw_js_error(ScriptEngineHost::tr("The document is no longer open."));
            return false;
        }
        return true;
    }

    // Reports the changed rectangle; an empty one repaints nothing.
    void changed(const QRect& rect) const {
        if (rect.isEmpty()) {
            host.complete_mutation(session_id);
        } else {
            host.note_pixels_changed(session_id, rect, true);
        }
    }
};

// Runs a tool that answers a RetouchStrokeResult; `fallback` is raised when
// the canvas has no reason of its own.
template <typename Operation>
bool run_stroke_call(ScriptEngineHost& host, const RetouchCall& call, CanvasWidget* canvas, const QString& fallback,
                     QRect* changed, Operation&& operation) {
    if (canvas == nullptr || !host.prepare_mutation(call.session_id)) {
        return false;
    }
    if (!call.still_open(canvas)) {
        return false;
    }
    const RetouchStrokeResult result = operation(*canvas);
    if (!result.ok) {
        host.complete_mutation(call.session_id);
        host.throw_js_error(result.message.isEmpty() ? fallback : result.message);
        return false;
    }
    if (changed != nullptr) {
        *changed = result.changed;
    }
    call.changed(result.changed);
    return true;
}

}  // namespace

CanvasWidget* ScriptEngineHost::eraser_call_canvas(std::int64_t session_id, std::uint64_t layer_id,
                                                   const QString& call) {
    return RetouchCall{*this, window_, session_id, layer_id}.check(call);
}

bool ScriptEngineHost::red_eye(std::int64_t session_id, std::uint64_t layer_id, QPoint point, std::optional<QRect> box,
                               int pupil_size, int darken_amount, std::uint64_t* pupil_pixels, QRect* changed) {
    pump_progress_indicator();
    const RetouchCall call{*this, window_, session_id, layer_id};
    CanvasWidget* canvas = call.check(QStringLiteral("redEye"));
    if (canvas == nullptr) {
        return false;
    }
    // Finding no pupil is known before the undo step is taken.
    const DocumentSession& session = *window_.session_with_id(session_id);
    if (const Layer* layer = session.document.find_layer(layer_id);
        layer->kind() == LayerKind::pixel && !layer->pixels().empty() && layer->pixels().format().channel_count >= 3) {
        const std::optional<Rect> search =
            box ? std::optional<Rect>(Rect{box->x(), box->y(), box->width(), box->height()}) : std::nullopt;
        if (find_red_eye_at(layer->pixels(), layer->bounds(), session.document.width(), session.document.height(),
                            point.x(), point.y(), search, RedEyeOptions{pupil_size, darken_amount})
                .pupil_pixels == 0) {
            throw_js_error(tr("redEye found no red pixels."));
            return false;
        }
    }
    if (!prepare_mutation(session_id) || !call.still_open(canvas)) {
        return false;
    }
    const RedEyeResult result = canvas->apply_red_eye_at(point, box, pupil_size, darken_amount, false);
    if (result.pixels == 0) {
        complete_mutation(session_id);
        // Finding no red pixels is worded for the script's call; the canvas's
        // other reasons reach the script unchanged.
        const bool none_found =
            result.message.isEmpty() ||
            result.message ==
                QCoreApplication::translate("velmor::ui::CanvasWidget", "Red Eye found no red pixels in the box") ||
            result.message ==
                QCoreApplication::translate("velmor::ui::CanvasWidget", "Red Eye found no red pixels near the click");
        throw_js_error(none_found ? tr("redEye found no red pixels.") : result.message);
        return false;
    }
    if (pupil_pixels != nullptr) {
        *pupil_pixels = result.pixels;
    }
    if (changed != nullptr) {
        *changed = result.changed;
    }
    call.changed(result.changed);
    return true;
}

bool ScriptEngineHost::remove_object_in_selection(std::int64_t session_id, std::uint64_t layer_id, bool content_aware,
                                                  int attempt, int tone_match, int feather,
                                                  RemoveObjectOutcome* outcome) {
    pump_progress_indicator();
    const RetouchCall call{*this, window_, session_id, layer_id};
    CanvasWidget* canvas = call.check(QStringLiteral("removeObject"));
    if (canvas == nullptr) {
        return false;
    }
    if (!canvas->has_selection()) {
        throw_js_error(tr("removeObject needs a selection."));
        return false;
    }
    if (!prepare_mutation(session_id) || !call.still_open(canvas)) {
        return false;
    }
    flush_pending_refresh();
    CanvasWidget::RemoveObjectOptions options;
    options.method =
        content_aware ? CanvasWidget::RemoveObjectMethod::ContentAware : CanvasWidget::RemoveObjectMethod::NearestEdge;
    options.attempt = attempt;
    options.tone_match = tone_match;
    options.feather = feather;
    const std::optional<QRect> bounds = canvas->selected_document_rect();
    CanvasWidget::RemoveObjectResult result;
    {
        // A stop, the agent's cancel and the watchdog end the fill.
        const ScopedCancelCheck stop([this] { return run_stop_pending(); });
        result = canvas->remove_object_in_selection(options);
    }
    if (!result.ok) {
        complete_mutation(session_id);
        throw_js_error(result.message);
        return false;
    }
    if (outcome != nullptr) {
        *outcome = RemoveObjectOutcome{result.method == CanvasWidget::RemoveObjectMethod::ContentAware, result.source,
                                       result.source_count, result.patches, result.attempt};
    }
    // The selection's bounds; none repaints the whole document.
    note_pixels_changed(session_id, bounds.value_or(QRect()), true);
    return true;
}

bool ScriptEngineHost::erase_background(std::int64_t session_id, std::uint64_t layer_id,
                                        const BackgroundEraserScriptStroke& stroke, QRect* changed) {
    pump_progress_indicator();
    const QString name = QStringLiteral("eraseBackground");
    const RetouchCall call{*this, window_, session_id, layer_id};
    return run_stroke_call(*this, call, eraser_call_canvas(session_id, layer_id, name),
                           tr("%1 needs an editable pixel layer.").arg(name), changed,
                           [&](CanvasWidget& canvas) { return canvas.apply_background_eraser_stroke(stroke); });
}

bool ScriptEngineHost::magic_erase(std::int64_t session_id, std::uint64_t layer_id, QPoint point,
                                   const MagicEraserOptions& options, const QColor& background, QRect* changed) {
    pump_progress_indicator();
    const QString name = QStringLiteral("magicErase");
    const RetouchCall call{*this, window_, session_id, layer_id};
    return run_stroke_call(*this, call, eraser_call_canvas(session_id, layer_id, name),
                           tr("%1 needs an editable pixel layer.").arg(name), changed,
                           [&](CanvasWidget& canvas) { return canvas.apply_magic_eraser(point, options, background); });
}

bool ScriptEngineHost::color_replace(std::int64_t session_id, std::uint64_t layer_id,
                                     const ColorReplaceScriptStroke& stroke, QRect* changed) {
    pump_progress_indicator();
    const RetouchCall call{*this, window_, session_id, layer_id};
    return run_stroke_call(*this, call, call.check(QStringLiteral("replaceColor")),
                           tr("replaceColor needs an editable pixel layer."), changed,
                           [&](CanvasWidget& canvas) { return canvas.apply_color_replace_stroke(stroke); });
}

}  // namespace velmor::ui

// Layer > Trace Image to Shapes: the checks before the trace dialog, the
// source pixels it gets, its options kept in the preferences, and the traced
// group inserted above the source layer as one undo step.

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/retouch/image_trace.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/trace/image_trace_dialog.h"
#include "ui/window/layers/rasterize_prompt.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/paths/main_window_paths.h"

namespace velmor::ui {
namespace {

// Looks up the translation under the MainWindow context by name, so the free functions in this
// namespace can share that context without being members. The context string has to stay in step
// with the class name or lookups fall back to the source text.
[[nodiscard]] QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

// Puts an option under the shared settings group: "mode" becomes "imageTrace/mode". The reader and
// the writer both build their keys here.
[[nodiscard]] QString option_key(const char* name) { return QStringLiteral("imageTrace/") + QLatin1String(name); }

constexpr const char* kPaletteFromLayerKey = "imageTrace/paletteFromLayer";

// Rebuilds the dialog's starting options from the preferences. A missing key yields the fallback
// given here, but a stored value that does not convert to a number yields 0, because toInt()
// reports failure that way. Apart from mode and method, the numbers are passed on without a range
// check.
[[nodiscard]] ImageTraceOptions image_trace_options_from_settings() {
    const QSettings settings = app_settings();
    const auto number = [&settings](const char* name, int fallback) {
        return settings.value(option_key(name), fallback).toInt();
    };
    ImageTraceOptions options;
    // Clamped while still an int, before the narrowing cast: a stored 7 becomes 2 and -1 becomes
    // 0, whereas casting first would turn 256 into 0 and -1 into 255.
    options.mode = static_cast<std::uint8_t>(std::clamp(number("mode", 0), 0, 2));
    options.colors = number("colors", 16);
    options.threshold = number("threshold", 128);
    options.paths = number("paths", 50);
    options.corners = number("corners", 75);
    options.noise = number("noise", 25);
    options.smoothing = number("smoothing", 0);
    options.merge_colors = number("mergeColors", 0);
    options.max_anchors = number("maxAnchors", 0);
    // Folds the stored number to two values: 3 gives 1, while 0 and -2 give 0.
    options.method = number("method", 0) > 0 ? 1 : 0;
    options.snap_curves_to_lines = settings.value(option_key("snapCurvesToLines"), false).toBool();
    options.ignore_white = settings.value(option_key("ignoreWhite"), false).toBool();
    return options;
}

// Mirrors image_trace_options_from_settings() key for key. A new option has to be added to both,
// or it silently returns to its fallback the next time the dialog opens.
void save_image_trace_options(const ImageTraceOptions& options) {
    QSettings settings = app_settings();
    settings.setValue(option_key("mode"), static_cast<int>(options.mode));
    settings.setValue(option_key("colors"), options.colors);
    settings.setValue(option_key("threshold"), options.threshold);
    settings.setValue(option_key("paths"), options.paths);
    settings.setValue(option_key("corners"), options.corners);
    settings.setValue(option_key("noise"), options.noise);
    settings.setValue(option_key("smoothing"), options.smoothing);
    settings.setValue(option_key("mergeColors"), options.merge_colors);
    settings.setValue(option_key("maxAnchors"), options.max_anchors);
    settings.setValue(option_key("method"), static_cast<int>(options.method));
    settings.setValue(option_key("snapCurvesToLines"), options.snap_curves_to_lines);
    settings.setValue(option_key("ignoreWhite"), options.ignore_white);
}

// Kept apart from the other options because it is passed to the dialog as a separate argument. It
// is true until a choice has been stored.
[[nodiscard]] bool image_trace_palette_from_layer_from_settings() {
    return app_settings().value(QLatin1String(kPaletteFromLayerKey), true).toBool();
}

void save_image_trace_palette_from_layer(bool from_layer) {
    app_settings().setValue(QLatin1String(kPaletteFromLayerKey), from_layer);
}

// The painted-pixel outline of every open canvas stays off while the command
// runs: the dialog shows the layer's own preview, and the outline's pyramid
// would be rebuilt for pixels about to be hidden.
class PaintedPixelOutlinePause {
public:
    explicit PaintedPixelOutlinePause(const std::vector<CanvasWidget*>& canvases) {
        for (CanvasWidget* canvas : canvases) {
            canvas->set_painted_pixel_outline_suspended(true);
            paused_.emplace_back(canvas);
        }
    }
    // Canvases can be destroyed while the dialog is open; their QPointer is then null and they are
    // skipped. The flag is set to false rather than back to an earlier value, so pauses on the
    // same canvas do not nest.
    ~PaintedPixelOutlinePause() {
        for (const QPointer<CanvasWidget>& canvas : paused_) {
            if (canvas) {
                canvas->set_painted_pixel_outline_suspended(false);
            }
        }
    }
    // A copy would lift the suspension when it is destroyed, while the first object still counts
    // on it.
    PaintedPixelOutlinePause(const PaintedPixelOutlinePause&) = delete;
    PaintedPixelOutlinePause& operator=(const PaintedPixelOutlinePause&) = delete;

private:
    std::vector<QPointer<CanvasWidget>> paused_;
};

}  // namespace

void MainWindow::trace_image_to_shapes() {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr || !has_active_document()) {
        return;
    }
    if (canvas->quick_mask_active()) {
        show_status_error(text("Tracing is unavailable in Quick Mask mode"));
        return;
    }
    // Has to come before the active layer id is read, since it can change which layer is active.
    select_only_layer_if_none_active();
    const std::optional<std::uint64_t> active_id = document().active_layer_id();
    const Layer* layer = active_id ? document().find_layer(*active_id) : nullptr;
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        show_status_error(text("Select a pixel layer to trace"));
        return;
    }
    // The id outlives the prompt and the dialog, while the layer pointer may not, so later steps
    // find the layer again by id.
    const std::uint64_t layer_id = layer->id();
    // Kept only to compare addresses after each event loop; it is never dereferenced.
    const DocumentSession* traced_session = &session();
    if (layer_pixels_are_procedural(*layer)) {
        if (!prompt_rasterize_procedural_layer(*this, layer_id, text("Trace Image to Shapes"))) {
            return;
        }
        // The question ran an event loop: the document may be another one now.
        canvas = active_canvas();
        if (canvas == nullptr || !has_active_document() || &session() != traced_session) {
            return;
        }
        // Fetched again because the prompt may have changed or removed the layer that the old
        // pointer referred to.
        layer = document().find_layer(layer_id);
        if (layer == nullptr) {
            return;
        }
    }
    // Checked after the rasterize prompt, so that it judges the pixels that will really be traced.
    if (layer->pixels().empty()) {
        show_status_error(text("The layer has no pixels to trace"));
        return;
    }
    const bool has_selection = canvas->has_selection();
    std::shared_ptr<const PixelBuffer> source;
    std::shared_ptr<const PixelBuffer> whole_layer;
    if (has_selection) {
        // With a selection the dialog gets two buffers: the limited pixels to trace, and the full
        // layer as a possible source for the palette. Without one, whole_layer stays null. Both
        // are the command's own buffers, so the dialog does not depend on the layer staying alive.
        source = std::make_shared<const PixelBuffer>(
            pixels_limited_to_selection(*canvas, layer->pixels(), layer->bounds()));
        whole_layer = std::make_shared<const PixelBuffer>(layer->pixels());
    } else {
        source = std::make_shared<const PixelBuffer>(layer->pixels());
    }
    // Lives to the end of the function, so the outline stays off through the insertion below and
    // comes back on every return path.
    const PaintedPixelOutlinePause outline_pause(open_canvases());
    const std::optional<ImageTraceDialogResult> answer =
        request_image_trace(this, std::move(source), image_trace_options_from_settings(), has_selection,
                            std::move(whole_layer), image_trace_palette_from_layer_from_settings());
    if (!answer) {
        return;
    }
    // Saved before the result is examined, so accepted settings are remembered even when they
    // traced nothing. A cancelled dialog has already returned and changes no preference.
    save_image_trace_options(answer->options);
    // The palette choice is stored only when there was a selection, as that is the only case with
    // a separate whole layer to draw from.
    if (has_selection) {
        save_image_trace_palette_from_layer(answer->palette_from_layer);
    }
    if (!answer->result || answer->result->layers.empty()) {
        show_status_error(text("Nothing to trace with these settings"));
        return;
    }
    // A trace of one document never lands in another that became active meanwhile.
    if (!has_active_document() || &session() != traced_session) {
        return;
    }
    if (insert_image_trace_layers(layer_id, *answer->result)) {
        statusBar()->showMessage(tr("Traced the layer into %n shape layer(s).", nullptr,
                                    static_cast<int>(answer->result->layers.size())));
    }
}

// Returns the new group's id, or nullopt when nothing was inserted. The trace is placed at the
// source layer's current top-left corner.
std::optional<std::uint64_t> MainWindow::insert_image_trace_layers(std::uint64_t source_layer_id,
                                                                   const ImageTraceResult& result) {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr || !has_active_document() || result.layers.empty()) {
        return std::nullopt;
    }
    // Confirms the layer exists before the snapshot is pushed, so a layer that has gone leaves no
    // empty undo step.
    const Layer* before = document().find_layer(source_layer_id);
    if (before == nullptr) {
        return std::nullopt;
    }
    const Rect bounds = before->bounds();
    push_undo_snapshot(text("Trace image to shapes"));
    Document& target = document();
    // Looked up again after the snapshot instead of reusing the earlier pointer, and this time for
    // writing.
    Layer* source = target.find_layer(source_layer_id);
    if (source == nullptr) {
        return std::nullopt;
    }
    const std::string name = plain_utf8(text("Traced %1").arg(QString::fromStdString(source->name())));
    Layer group = build_image_trace_group(target, result, bounds.x, bounds.y, name);
    // Both ids are read before the group is moved into the document. The last child becomes the
    // active layer, or the group itself when it has no children.
    const std::uint64_t group_id = group.id();
    const std::uint64_t shown_id = group.children().empty() ? group_id : group.children().back().id();
    // Hidden after the snapshot, so one undo covers both this and the insertion. It also precedes
    // the insertion, which may move layers in memory and leave this pointer dangling.
    source->set_visible(false);
    insert_layer_after_anchor(target, std::move(group), source_layer_id);
    target.set_active_layer(shown_id);
    refresh_layer_list();
    reveal_layer_in_layer_list(shown_id, false);
    refresh_layer_controls();
    refresh_document_info();
    // Clears any layer the paths panel holds as deselected before the panel is refreshed, so the
    // refresh works from the new active layer without that leftover state.
    if (paths_panel_deselected_layer(*this)) {
        set_paths_panel_deselected_layer(*this, std::nullopt);
    }
    refresh_paths_panel(*this);
    canvas->document_changed();
    return group_id;
}

}  // namespace velmor::ui

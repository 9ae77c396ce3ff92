// The Type menu's conversions of text layers: Convert to Shape, Create Work
// Path and Flip Text on Path. Each records one undo step before its first
// change and none when it fails before changing anything; only the last
// failure is shown, and only when nothing succeeded.

#include "ui/window/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusBar>
#include <QTextEdit>

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/rect.h"
#include "core/vector/text_path.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/layers/layer_rasterize_targets.h"
#include "ui/selection/selection_region.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/text/text_outline_shapes.h"
#include "ui/text/text_outlines.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

// Only the presence of this metadata key counts, whatever its value. It bars a layer from the flip
// alone; neither of the two outline conversions looks at it.
constexpr const char* kGeometryProtectedKey = "velmor.text.geometry_protected";

// Looks the text up under the window class's translation context, so free helpers and member
// functions share one set of entries. With another context string, the lookup would fall back to
// the untranslated text.
[[nodiscard]] QString tr_window(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// The notes that follow a success: a substitute font, colour emoji left out.
[[nodiscard]] QString outline_notes(bool substitute, bool emoji) {
    // Each note brings its own leading space, so the result can be appended to a finished
    // sentence. With both flags false it is empty and the message stays as it was.
    QString notes;
    if (substitute) {
        notes += QLatin1Char(' ') + tr_window("A missing font was drawn in a substitute.");
    }
    if (emoji) {
        notes += QLatin1Char(' ') + tr_window("Color emoji have no outlines and were left out.");
    }
    return notes;
}

// The text path a flip can reverse: a text layer that follows a path and
// whose geometry is not protected.
[[nodiscard]] bool flippable_text_layer(const Layer& layer) {
    return layer_is_text(layer) && !layer.metadata().contains(kGeometryProtectedKey) &&
           text_path_for_layer(layer).has_value();
}

}  // namespace

// Narrows the rasterize targets to text layers. Each returned id was found in the current
// document, so callers may look it up again and use the layer without a null test, provided
// nothing changes the layers in between.
std::vector<std::uint64_t> MainWindow::text_conversion_targets() const {
    std::vector<std::uint64_t> targets;
    for (const std::uint64_t id : rasterize_target_layer_ids(document(), selected_or_active_layer_ids())) {
        const Layer* layer = document().find_layer(id);
        if (layer != nullptr && layer_is_text(*layer)) {
            targets.push_back(id);
        }
    }
    return targets;
}

void MainWindow::convert_text_layers_to_shapes() {
    if (active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    // The editor is ended before the targets are gathered, because ending it can change layers and
    // so outdate ids or outlines taken earlier.
    finish_active_text_editor();
    const std::vector<std::uint64_t> targets = text_conversion_targets();
    if (targets.empty()) {
        show_status_error(tr_window("Select a text layer first."));
        return;
    }
    // The work runs in two passes: every content is built first and held here by layer id, and
    // only then is the document touched. A run in which every layer fails can therefore stop
    // without an undo step.
    struct PendingShape {
        std::uint64_t layer_id = 0;
        VectorShapeContent content;
    };
    std::vector<PendingShape> pending;
    QString failure;
    bool substitute = false;
    bool emoji = false;
    for (const std::uint64_t id : targets) {
        const Layer* layer = document().find_layer(id);
        // A locked layer is skipped while the rest go on. A later failure overwrites this message.
        if (layer_id_locks_image_pixels(id)) {
            failure = tr_window("Layer pixels are locked.");
            continue;
        }
        const std::optional<TextLayerOutlines> outlines = text_layer_outlines(*layer, nullptr);
        // A layer without outlines and one whose outlines give no shape both end up as an empty
        // content, and so share one failure message.
        std::optional<VectorShapeContent> content =
            outlines ? shape_content_from_text_outlines(outlines->paints) : std::nullopt;
        if (!content) {
            failure = tr_window("Could not convert \"%1\" to a shape.").arg(QString::fromStdString(layer->name()));
            continue;
        }
        // Reached only by layers that will be converted, so the notes in the status bar never
        // speak of a layer that failed.
        substitute = substitute || !outlines->note.empty();
        emoji = emoji || outlines->skipped_images > 0;
        pending.push_back({id, std::move(*content)});
    }
    if (pending.empty()) {
        show_status_error(failure);
        return;
    }
    DocumentSession& current = session();
    // The step's name follows the layers that converted, not those selected: with two selected and
    // one locked, it is "Convert to Shape".
    push_undo_snapshot(current, pending.size() == 1 ? tr_window("Convert to Shape") : tr_window("Convert to Shapes"),
                       0);
    Document& doc = current.document;
    const Rect canvas{0, 0, static_cast<int>(doc.width()), static_cast<int>(doc.height())};
    Rect dirty;
    for (PendingShape& shape : pending) {
        Layer* layer = doc.find_layer(shape.layer_id);
        if (layer == nullptr) {
            continue;
        }
        // The bounds are taken both before and after the conversion, since the shape may cover a
        // different area from the text. Without the first call, old text pixels outside the shape
        // could stay on screen.
        dirty = unite_rect(dirty, layer_render_bounds(*layer));
        convert_text_layer_to_shape(*layer, std::move(shape.content), canvas, &doc.metadata().pattern_store);
        dirty = unite_rect(dirty, layer_render_bounds(*layer));
    }
    refresh_layer_list();
    refresh_layer_controls();
    // An empty rectangle is passed as a null one.
    active_canvas_->document_changed(dirty.empty() ? QRect() : to_qrect(dirty));
    const QString done = pending.size() == 1
                             ? tr_window("Converted the text layer to a shape.")
                             : tr_window("Converted %1 text layers to shapes.").arg(static_cast<int>(pending.size()));
    statusBar()->showMessage(done + outline_notes(substitute, emoji));
}

void MainWindow::create_work_path_from_text() {
    if (active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    finish_active_text_editor();
    const std::vector<std::uint64_t> targets = text_conversion_targets();
    if (targets.empty()) {
        show_status_error(tr_window("Select a text layer first."));
        return;
    }
    // The outlines of all targets are gathered in this one path, so several text layers give a
    // single work path. Locks are not tested, as the layers are only read.
    VectorPath path;
    QString failure;
    for (const std::uint64_t id : targets) {
        const Layer* layer = document().find_layer(id);
        const std::optional<TextLayerOutlines> outlines = text_layer_outlines(*layer, nullptr);
        if (!outlines || outlines->paints.empty()) {
            failure = tr_window("Could not outline \"%1\".").arg(QString::fromStdString(layer->name()));
            continue;
        }
        for (const TextOutlinePaint& paint : outlines->paints) {
            append_outline_subpaths(paint.path, path, nullptr);
        }
    }
    // An empty failure here means that each layer had paints but none of them added a subpath.
    if (path.subpaths.empty()) {
        show_status_error(failure.isEmpty() ? tr_window("The text has no outlines.") : failure);
        return;
    }
    DocumentSession& current = session();
    push_undo_snapshot(current, tr_window("Create work path"), 0);
    Document& doc = current.document;
    std::uint64_t path_id = 0;
    // An existing work path keeps its id and only has its contents replaced; a new one is added
    // only when there is none.
    if (DocumentPath* work = doc.work_path()) {
        work->set_path(std::move(path));
        work->mark_dirty();
        path_id = work->id();
        // The selection was made on the old path and could point at parts that the new one lacks.
        active_canvas_->clear_path_edit_selection();
    } else {
        path_id = doc.allocate_path_id();
        DocumentPath work_path(path_id, plain_utf8(tr_window("Work Path")), DocumentPathKind::work, std::move(path));
        work_path.mark_dirty();
        doc.add_path(std::move(work_path));
    }
    target_document_path_row(*this, path_id);
    active_canvas_->update();
    statusBar()->showMessage(tr_window("Made a work path from the text."));
}

void MainWindow::flip_text_on_path() {
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    finish_active_text_editor();
    // This message stands if no selected layer can be flipped; a locked candidate replaces it.
    // Other layers are passed over silently.
    QString failure = tr_window("Select a text layer first.");
    std::vector<std::uint64_t> targets;
    std::unordered_map<std::uint64_t, TextPathFrame> flipped;
    for (const std::uint64_t id : selected_or_active_layer_ids()) {
        const Layer* layer = document().find_layer(id);
        if (layer == nullptr || !flippable_text_layer(*layer)) {
            continue;
        }
        if (layer_id_locks_image_pixels(id)) {
            failure = tr_window("Layer pixels are locked.");
            continue;
        }
        const std::optional<TextPathFrame> frame = text_path_frame_for_layer(*layer);
        const std::optional<VectorPath> placed = frame ? text_path_in_document(*layer) : std::nullopt;
        if (!placed) {
            continue;
        }
        // Path and range are reversed together, since a range kept from the old direction would
        // mark another stretch. The range is worked out on the frame's own path, while the path
        // stored is the one placed in the document.
        flipped.emplace(id, TextPathFrame{reversed_text_path(*placed),
                                          reversed_text_path_range(frame->path, frame->range)});
        targets.push_back(id);
    }
    if (targets.empty()) {
        show_status_error(failure);
        return;
    }
    // Each layer is laid out again along its reversed path through the editor;
    // one whose re-render fails is cancelled and stays as it was.
    commit_text_layers_in_hidden_sessions(
        targets, tr_window("Flip Text on Path"),
        [this, &flipped](QTextEdit& editor) {
            // The callback receives only an editor, so the layer is found through the id the
            // editor carries; a missing or unknown id returns false. The map is a local held by
            // reference, so the callback may run only during this call.
            bool ok = false;
            const std::uint64_t id = editor.property("velmor.editingLayerId").toULongLong(&ok);
            const auto found = ok ? flipped.find(id) : flipped.end();
            if (found == flipped.end()) {
                return false;
            }
            set_text_editor_path(editor, found->second);
            return true;
        },
        true);
    refresh_layer_controls();
}

void MainWindow::refresh_flip_text_on_path_action_state() {
    auto* action = find_named_descendant<QAction*>(*this, QStringLiteral("typeFlipTextOnPathAction"));
    if (action == nullptr) {
        return;
    }
    bool enabled = false;
    if (active_canvas_ != nullptr && has_active_document() && !preview_dialog_edit_locked()) {
        // Only the active layer decides, although the command covers the whole selection. Pixel
        // locks are ignored here and reported by the command.
        const std::optional<std::uint64_t> active = document().active_layer_id();
        const Layer* layer = active ? document().find_layer(*active) : nullptr;
        enabled = layer != nullptr && flippable_text_layer(*layer);
    }
    action->setEnabled(enabled);
}

}  // namespace velmor::ui

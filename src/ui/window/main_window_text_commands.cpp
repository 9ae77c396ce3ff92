// The text commands that drive the inline editor instead of the keyboard:
// Type > Paste Lorem Ipsum, appending a text to every text layer, reopening
// a text layer for editing (with the caret where it was), and the Control
// press of the Type tool that moves a text layer and then resumes editing.

#include "ui/window/main_window.h"
#include "ui/window/text_editor_overlay_routing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/text_warp.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_layer_editor_frames.h"
#include "ui/text/text_warp_render.h"
#include "ui/text/warp_text_dialog.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

namespace {

// When an editor has not appeared at once, cli_append_text_to_text_layers polls every 50 ms for up
// to 5 seconds per layer, roughly 100 tries.
constexpr int kEditorWaitMs = 5000;
constexpr int kEditorPollMs = 50;
// Below this a new placeholder box takes the smallest size instead.
constexpr int kSmallestPlaceholderBoxSide = 65;
// Used for any side up to 64, so a new box is never under 64 in either direction: a computed width
// of 30 becomes 64.
constexpr int kPlaceholderBoxFallbackSide = 64;

// The lookup goes by object name, so an editor whose name has been cleared, as the batch edit
// does, is not found here. The pointer is borrowed and can go stale whenever an edit is committed
// or events run.
[[nodiscard]] QTextEdit* canvas_text_editor(const CanvasWidget* canvas) {
    return canvas == nullptr ? nullptr : canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
}

// A finished editor can still turn up in the lookup by name, so callers that want a live edit test
// this as well as null.
[[nodiscard]] bool editor_finished(const QTextEdit& editor) {
    return text_editor_bool(editor, "velmor.textEditorFinished");
}

// Empty when the property is unset or not a number. Callers compare the result directly with an
// id, and an empty optional differs from every id, so an editor without a layer counts as
// belonging to another one.
[[nodiscard]] std::optional<std::uint64_t> editing_layer_id(const QTextEdit& editor) {
    const QVariant value = editor.property("velmor.editingLayerId");
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

[[nodiscard]] bool is_text_layer(const Layer& layer) {
    return layer.kind() == LayerKind::text || layer_is_text(layer);
}

// A run line with at least 12 columns whose twelfth is a non-zero integer.
[[nodiscard]] bool runs_have_faux_bold(const std::string* runs) {
    if (runs == nullptr) {
        return false;
    }
    const QStringList lines = QString::fromStdString(*runs).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        // Trimming also strips tabs at both ends, so empty trailing columns do not count towards
        // the 12.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('v'))) {
            continue;
        }
        const QStringList columns = line.split(QLatin1Char('\t'));
        bool ok = false;
        // toInt gives 0 for a column that is empty or not a whole number, so "1" counts as faux
        // bold while "0", "" and "1.5" do not.
        if (columns.size() >= 12 && columns[11].toInt(&ok, 10) != 0 && ok) {
            return true;
        }
    }
    return false;
}

// All five values must be exactly equal, with no tolerance. The warp command uses this to avoid
// recording an undo step for an unchanged choice.
[[nodiscard]] bool same_warp_choice(const TextWarp& a, const TextWarp& b) {
    return a.style == b.style && a.orientation == b.orientation && a.bend == b.bend &&
           a.horizontal_distortion == b.horizontal_distortion && a.vertical_distortion == b.vertical_distortion;
}

// Walks the whole tree, children before their parent. Only text layers whose transform is more
// than a move are rendered again, and the raster status is written only when that rendering
// succeeded.
void rerender_transformed_text(std::vector<Layer>& layers) {
    for (Layer& layer : layers) {
        if (!layer.children().empty()) {
            rerender_transformed_text(layer.children());
        }
        if (layer_is_text(layer) && layer_has_non_translation_text_transform(layer) &&
            rerender_text_layer_through_stored_transform(layer)) {
            layer.metadata()["velmor.text.raster_status"] = "velmor_raster";
        }
    }
}

// Each parent before its children, bottom first within a list.
void collect_text_layer_ids(const std::vector<Layer>& layers, std::vector<std::uint64_t>& ids) {
    for (const Layer& layer : layers) {
        if (is_text_layer(layer)) {
            ids.push_back(layer.id());
        }
        collect_text_layer_ids(layer.children(), ids);
    }
}

// The centre of the layer's bounds, each half of a size truncated toward zero.
[[nodiscard]] QPoint bounds_centre(const Layer& layer) {
    const Rect bounds = layer.bounds();
    return {bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
}

// User input stays queued until a later pass, but timers, posted events and deferred deletions
// still run. Callers must therefore check the canvas and document again, and look up layers and
// editors afresh.
void process_pending_events() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

const QString& MainWindow::lorem_ipsum_text() {
    // Built once and kept for the life of the program, so the returned reference stays valid and
    // the paste lambdas can capture it by reference.
    static const QString text = QStringLiteral(
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
        "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
        "ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
        "fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt "
        "mollit anim id est laborum.");
    return text;
}

// Tries three places in order: the editor that is open, then the active and selected text layers,
// then a new text box. The first that applies ends the command.
void MainWindow::paste_lorem_ipsum() {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    const QString& placeholder = lorem_ipsum_text();
    if (QTextEdit* editor = canvas_text_editor(canvas); editor != nullptr && !editor_finished(*editor)) {
        (void)apply_text_character_edit([&placeholder](QTextEdit& target) {
            QTextCursor cursor = target.textCursor();
            // insertText replaces the selection if there is one, so the placeholder goes over
            // selected text or in at the caret.
            cursor.insertText(placeholder);
            target.setTextCursor(cursor);
            return true;
        });
        return;
    }
    if (!text_character_target_layer_ids().empty()) {
        (void)apply_text_edit_to_target_layers([&placeholder](QTextEdit& target) {
            QTextCursor cursor = target.textCursor();
            // Moving to the end also drops any selection, so the layer's existing text is kept and
            // the placeholder is added after it.
            cursor.movePosition(QTextCursor::End);
            const QString text = target.toPlainText();
            // QChar::isSpace covers tab to carriage return, space, U+0085, U+00A0 and the other spaces.
            const bool needs_space = !text.isEmpty() && !text.back().isSpace();
            // Decided for each layer by its own text: "Hello" becomes "Hello Lorem ipsum…", while
            // "Hello " or an empty layer gets no extra space.
            cursor.insertText(needs_space ? QLatin1Char(' ') + placeholder : placeholder);
            target.setTextCursor(cursor);
            return true;
        });
        return;
    }

    // New box text in the middle of the view.
    Document& doc = document();
    // The floor keeps the division below finite when the zoom is zero or tiny.
    const double zoom = std::max(canvas->zoom(), 1e-4);
    const QPointF centre = canvas->view_center_document_point();
    // The width is 60% of the visible width or of the document width, whichever is smaller, in
    // document pixels. A 1200 pixel canvas at zoom 2 shows 600, so a document 1000 wide gives 360;
    // at zoom 0.5 it shows 2400, so the document limits it and gives 600.
    int width = static_cast<int>(
        std::lround(0.6 * std::min(static_cast<double>(canvas->width()) / zoom, static_cast<double>(doc.width()))));
    if (width < kSmallestPlaceholderBoxSide) {
        width = kPlaceholderBoxFallbackSide;
    }
    // The box starts as tall as the document to leave room for the text; the height is fitted once
    // the text is in.
    int height = static_cast<int>(doc.height());
    if (height < kSmallestPlaceholderBoxSide) {
        height = kPlaceholderBoxFallbackSide;
    }
    // The box is centred across the view, but its top edge, not its middle, sits at the view's
    // centre. A centre of (500, 400) with a width of 360 gives the origin (320, 400).
    const QPoint origin(static_cast<int>(std::lround(centre.x() - 0.5 * width)),
                        static_cast<int>(std::lround(centre.y())));
    // No active text layer may be opened instead of new text.
    doc.clear_active_layer();
    // QRect takes its bottom right corner as inclusive, hence the minus 1: an origin x of 320 and
    // a width of 360 end at 679.
    add_text_at(origin, QRect(origin, QPoint(origin.x() + width - 1, origin.y() + height - 1)), true);
    QTextEdit* editor = canvas_text_editor(active_canvas_);
    if (editor == nullptr || editor_finished(*editor)) {
        return;
    }
    QTextCursor cursor = editor->textCursor();
    cursor.insertText(placeholder);
    editor->setTextCursor(cursor);
    // Must come after the insertion, because the height depends on the text, and before the edit
    // is finished, while the editor still exists.
    fit_text_editor_box_height_to_text(editor, origin.y());
    finish_active_text_editor();
}

// Lists the active layer first, then the selected ones, each id once. Layers that are missing, not
// text or pixel-locked are left out without a message, and the list is empty while a preview
// dialog locks editing.
std::vector<std::uint64_t> MainWindow::text_character_target_layer_ids() const {
    std::vector<std::uint64_t> ids;
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return ids;
    }
    const Document& doc = document();
    std::vector<std::uint64_t> candidates;
    if (const std::optional<std::uint64_t> active = doc.active_layer_id()) {
        candidates.push_back(*active);
    }
    for (const std::uint64_t id : selected_or_active_layer_ids()) {
        candidates.push_back(id);
    }
    for (const std::uint64_t id : candidates) {
        const Layer* layer = doc.find_layer(id);
        // The active layer usually comes up again among the selected ones; the search through ids
        // drops the repeat and keeps the first place.
        if (layer == nullptr || !is_text_layer(*layer) || layer_id_locks_image_pixels(id) ||
            std::find(ids.begin(), ids.end(), id) != ids.end()) {
            continue;
        }
        ids.push_back(id);
    }
    return ids;
}

// Opens an editor on each target in turn, runs edit in it and commits, so a layer changes by the
// same path as typed text. The callback returns false to refuse, which cancels that layer only.
// The result is true once the callback has accepted at least one layer.
bool MainWindow::apply_text_edit_to_target_layers(const std::function<bool(QTextEdit&)>& edit) {
    // The batch flag also refuses a nested call, for example one made from within the callback.
    if (active_canvas_ == nullptr || preview_dialog_edit_locked() || !edit || text_character_batch_active_) {
        return false;
    }
    const std::vector<std::uint64_t> targets = text_character_target_layer_ids();
    if (targets.empty()) {
        return false;
    }
    // Opening each target changes the active layer and can move selection and focus, so all three
    // are noted first. The focus widget may be destroyed meanwhile, hence the QPointer.
    const std::optional<std::uint64_t> active_before = document().active_layer_id();
    const std::vector<std::uint64_t> selected_before = selected_layer_ids();
    const QPointer<QWidget> focus_before = QApplication::focusWidget();
    QString refusal;
    bool any = false;
    // Every commit after the first that records an undo step joins that step.
    bool step_made = false;
    text_character_batch_active_ = true;
    // Clears both flags on every way out of the block, an exception included. A flag left set
    // would block later batches or join a later commit to this undo step.
    struct Restore {
        MainWindow& window;
        ~Restore() {
            window.text_character_batch_active_ = false;
            window.text_commit_joins_batch_undo_ = false;
        }
    };
    {
        const Restore restore{*this};
        for (const std::uint64_t id : targets) {
            if (!has_active_document()) {
                break;
            }
            const Layer* layer = document().find_layer(id);
            if (layer == nullptr) {
                continue;
            }
            const QPoint centre = bounds_centre(*layer);
            document().set_active_layer(id);
            add_text_at(centre, QRect(), false, std::nullopt, id, std::nullopt);
            // The callback and the commit may both destroy the editor; the QPointer turns null
            // then, and the code below tests it before going on.
            QPointer<QTextEdit> editor = canvas_text_editor(active_canvas_);
            if (editor.isNull() || editor_finished(*editor)) {
                continue;
            }
            // The editor opened on some other layer, so it is cancelled before the edit can touch
            // the wrong text.
            if (editing_layer_id(*editor) != id) {
                cancel_text_editor(editor, editing_layer_id(*editor));
                continue;
            }
            // Lookups of the open editor by name no longer find this one.
            editor->setObjectName(QString());
            if (edit(*editor)) {
                if (editor.isNull()) {
                    continue;
                }
                mark_text_editor_changed(editor);
                // Stays false until a commit has made a step. With three layers of which the first
                // commit records nothing, the second makes the step and the third joins it, so one
                // undo reverts the batch.
                text_commit_joins_batch_undo_ = step_made;
                // A changed history id after the commit is the sign that a step was recorded.
                const std::int64_t step_before = session().history.current_id;
                commit_text_editor(editor, QPoint(text_editor_document_x(*editor), text_editor_document_y(*editor)),
                                   id);
                step_made = step_made || session().history.current_id != step_before;
                any = true;
            } else if (!editor.isNull()) {
                // The callback leaves its reason in the status bar. It is read before cancelling,
                // which could replace it, and shown again after. With several refusals the last
                // one is kept.
                refusal = statusBar()->currentMessage();
                cancel_text_editor(editor, id);
                statusBar()->showMessage(refusal);
            }
        }
    }
    if (has_active_document()) {
        Document& doc = document();
        if (active_before && doc.find_layer(*active_before) != nullptr) {
            doc.set_active_layer(*active_before);
        }
    }
    // The rebuild keeps only the active row selected: the selection comes back after it.
    refresh_layer_list(false);
    // A single selected layer needs nothing here, since the rebuild already selects the active
    // row.
    if (has_active_document() && selected_before.size() > 1) {
        select_layers_in_layer_list(selected_before, active_before.value_or(selected_before.front()), false);
    }
    refresh_layer_controls();
    sync_text_options_from_active_layer();
    sync_text_alignment_buttons_from_editor();
    refresh_text_color_button();
    sync_text_character_dialog_from_editor();
    // Shown after the refreshes so that none of them can overwrite it.
    if (!refusal.isEmpty() && zoom_status_bar() != nullptr) {
        zoom_status_bar()->show_error_message(refusal);
    }
    if (!focus_before.isNull() && focus_before->isEnabled()) {
        focus_before->setFocus(Qt::OtherFocusReason);
    }
    return any;
}

// Appends to every text layer that is not pixel-locked, at any depth and whatever the selection,
// and returns how many had the text put into their editor. Unlike the batch edit, it does not ask
// the commits to share one undo step.
int MainWindow::cli_append_text_to_text_layers(const QString& text) {
    if (active_canvas_ == nullptr || !has_active_document() || text.isEmpty()) {
        return 0;
    }
    // Ids are gathered up front because each round edits the document and runs events; a layer
    // pointer held across rounds could dangle.
    std::vector<std::uint64_t> ids;
    collect_text_layer_ids(document().layers(), ids);
    int count = 0;
    for (const std::uint64_t id : ids) {
        if (active_canvas_ == nullptr || !has_active_document()) {
            break;
        }
        const Layer* layer = document().find_layer(id);
        if (layer == nullptr || layer_id_locks_image_pixels(id)) {
            continue;
        }
        const QPoint centre = bounds_centre(*layer);
        document().set_active_layer(id);
        add_text_at(centre, QRect(), true, std::nullopt, id, std::nullopt);
        QElapsedTimer waited;
        waited.start();
        QTextEdit* editor = canvas_text_editor(active_canvas_);
        // The editor may open only after queued events have run. The canvas is read again on each
        // try, since those events can change it.
        while (editor == nullptr && waited.elapsed() < kEditorWaitMs) {
            process_pending_events();
            QThread::msleep(kEditorPollMs);
            editor = canvas_text_editor(active_canvas_);
        }
        if (editor == nullptr) {
            continue;
        }
        if (editing_layer_id(*editor) != id) {
            cancel_active_text_editor();
            continue;
        }
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        editor->setTextCursor(cursor);
        // Lets work queued by the insertion run before the commit. The editor pointer is not used
        // after this, as these events may destroy it.
        process_pending_events();
        if (active_canvas_ != nullptr) {
            active_canvas_->commit_pending_pixel_shape();
        }
        if (commit_active_text_editor()) {
            process_pending_events();
        }
        process_pending_events();
        ++count;
    }
    return count;
}

// Ends any edit in progress, makes the layer active and the only one selected, then opens its
// editor with all text selected. It does nothing if the id is gone or is not a text layer.
void MainWindow::edit_text_layer(std::uint64_t layer_id) {
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    canvas->commit_pending_pixel_shape();
    if (commit_active_text_editor()) {
        process_pending_events();
    }
    // The commit and the events after it can switch or close the document, and the layer is looked
    // up only after this check for the same reason.
    if (active_canvas_ != canvas || !has_active_document()) {
        return;
    }
    const Layer* layer = document().find_layer(layer_id);
    if (layer == nullptr || !is_text_layer(*layer)) {
        return;
    }
    const QPoint centre = bounds_centre(*layer);
    document().set_active_layer(layer_id);
    select_layers_in_layer_list({layer_id}, layer_id, false);
    add_text_at(centre, QRect(), true, std::nullopt, layer_id, std::nullopt);
    QTextEdit* editor = canvas_text_editor(active_canvas_);
    if (editor != nullptr && !editor_finished(*editor) && editing_layer_id(*editor) == layer_id) {
        editor->selectAll();
        editor->setFocus(Qt::OtherFocusReason);
    }
}

// The pair is the anchor and then the caret position, as callers saved them before committing the
// edit.
void MainWindow::resume_text_editing(std::uint64_t layer_id, std::pair<int, int> selection) {
    if (active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    // This selects the whole text; the cursor set below replaces that with the saved selection.
    edit_text_layer(layer_id);
    QTextEdit* editor = canvas_text_editor(active_canvas_);
    if (editor == nullptr || editor_finished(*editor) || editing_layer_id(*editor) != layer_id) {
        return;
    }
    const int characters = editor->document()->characterCount();
    // characterCount includes the closing paragraph mark, so "abc" counts 4 and its last position
    // is 3. An empty text counts 1 and gives 0.
    const int last = characters < 2 ? 0 : characters - 1;
    QTextCursor cursor(editor->document());
    // Anchor first, then the caret with KeepAnchor, so a backward selection such as (5, 2) keeps
    // its direction. Positions past the end are clamped: 9 in "abc" becomes 3.
    cursor.setPosition(std::clamp(selection.first, 0, last));
    cursor.setPosition(std::clamp(selection.second, 0, last), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    return_keyboard_to_text_editor();
}

void MainWindow::return_keyboard_to_text_editor() {
    // Does nothing during a batch edit, which opens its own short-lived editors and gives the
    // focus back itself at the end.
    if (active_canvas_ == nullptr || text_character_batch_active_) {
        return;
    }
    QTextEdit* editor = canvas_text_editor(active_canvas_);
    if (editor == nullptr || editor_finished(*editor) || !editor->isVisible()) {
        return;
    }
    // Keys go to the active window, so focus alone would not be enough while another window, such
    // as a dialog, is active.
    if (!editor->window()->isActiveWindow()) {
        editor->window()->activateWindow();
    }
    editor->setFocus(Qt::OtherFocusReason);
}

// Both overloads work on the document they are given, active or not, and leave repainting to the
// caller.
void MainWindow::rerender_text_layers_through_transforms(DocumentSession& session) {
    rerender_transformed_text(session.document.layers());
}

void MainWindow::rerender_text_layers_through_transforms(Document& document) {
    rerender_transformed_text(document.layers());
}

// Commits the open edit so the warp works on the layer's current text, runs the dialog, then
// reopens the editor with the same selection.
void MainWindow::request_warp_text_dialog() {
    if (active_canvas_ == nullptr) {
        return;
    }
    // Stays empty when no visible editor was open, in which case none is opened afterwards.
    std::optional<std::pair<int, int>> resume;
    if (QTextEdit* editor = canvas_text_editor(active_canvas_);
        editor != nullptr && !editor_finished(*editor) && editor->isVisible()) {
        const QTextCursor caret = editor->textCursor();
        resume = std::pair<int, int>{caret.anchor(), caret.position()};
    }
    commit_active_text_editor();
    // True also when the dialog was cancelled, so editing resumes then too. It is false when the
    // warp was refused before the dialog, for instance on a locked layer, and the edit then stays
    // closed.
    const bool shown = run_warp_text_dialog_on_active_layer();
    if (!resume || !shown || active_canvas_ == nullptr || !has_active_document()) {
        return;
    }
    const std::optional<std::uint64_t> active = document().active_layer_id();
    const Layer* layer = active ? document().find_layer(*active) : nullptr;
    if (layer != nullptr && is_text_layer(*layer)) {
        resume_text_editing(*active, *resume);
    }
}

// Returns whether the dialog was shown, not whether a warp was applied. Each refusal before it
// shows a message, except when there is no document.
bool MainWindow::run_warp_text_dialog_on_active_layer() {
    if (!has_active_document()) {
        return false;
    }
    select_only_layer_if_none_active();
    Document& doc = document();
    const std::optional<std::uint64_t> active = doc.active_layer_id();
    Layer* layer = active ? doc.find_layer(*active) : nullptr;
    if (layer == nullptr || !is_text_layer(*layer)) {
        show_status_error(tr("Select a text layer to warp."));
        return false;
    }
    const std::uint64_t id = *active;
    if (layer_id_locks_image_pixels(id)) {
        show_status_error(tr("Layer pixels are locked."));
        return false;
    }
    if (runs_have_faux_bold(text_metadata_value(*layer, "velmor.text.runs"))) {
        show_status_error(tr("Faux bold text cannot be warped. Turn off faux bold in the Character panel first."));
        return false;
    }
    // Full copies of everything a preview changes. Each preview starts from them, so trying
    // several settings does not warp pixels that are already warped.
    const PixelBuffer saved_pixels = layer->pixels();
    const Rect saved_bounds = layer->bounds();
    const std::map<std::string, std::string> saved_metadata = layer->metadata();
    const std::optional<TextWarp> stored = text_warp_from_layer(*layer);
    const TextWarp current = stored.value_or(TextWarp{});
    const bool had_warp = stored.has_value();
    // Looks the layer up by id on each call instead of keeping a pointer, and returns null if it
    // is gone. It captures locals by reference, so it must not outlive this function.
    const auto restore = [&doc, id, &saved_pixels, &saved_bounds, &saved_metadata]() -> Layer* {
        Layer* target = doc.find_layer(id);
        if (target != nullptr) {
            target->set_pixels(saved_pixels);
            target->set_bounds(saved_bounds);
            target->metadata() = saved_metadata;
        }
        return target;
    };
    const auto repaint = [this] {
        if (active_canvas_ != nullptr) {
            active_canvas_->document_changed();
        }
        refresh_layer_list(false, {});
    };
    std::optional<TextWarp> chosen;
    {
        // Held while the dialog is open, so that commands testing preview_dialog_edit_locked() do
        // nothing. It is released at the end of this block, before the undo step is recorded.
        PreviewDialogEditLock lock = lock_preview_dialog_edits();
        const auto preview = [&](const TextWarp& candidate) {
            // doc refers to the document the dialog was opened on; if another is active by now,
            // the preview must not touch it.
            if (!has_active_document() || &document() != &doc) {
                return;
            }
            Layer* target = restore();
            if (target == nullptr) {
                return;
            }
            // For a layer without a warp, the restored original already is the identity preview. A
            // layer that had one was restored with it, so the identity must be applied to show it
            // unwarped.
            if (!text_warp_is_identity(candidate) || had_warp) {
                static_cast<void>(apply_text_warp_to_layer(*target, candidate));
            }
            repaint();
        };
        chosen = request_text_warp(this, current, preview);
        // The original goes back whether the dialog was accepted or cancelled, so the undo
        // snapshot below never holds a preview.
        if (has_active_document() && &document() == &doc) {
            static_cast<void>(restore());
        }
    }
    if (!has_active_document() || &document() != &doc) {
        return true;
    }
    // An empty choice means no change. Two identity warps are also no change even if their values
    // differ, such as two distortions that have no effect, and so is the same choice again.
    if (chosen && (!text_warp_is_identity(*chosen) || !text_warp_is_identity(current)) &&
        !same_warp_choice(*chosen, current) && doc.find_layer(id) != nullptr) {
        push_undo_snapshot(tr("Warp Text"));
        // Looked up again after the snapshot, which may have affected where the layers are stored.
        Layer* target = doc.find_layer(id);
        if (target != nullptr && apply_text_warp_to_layer(*target, *chosen)) {
            statusBar()->showMessage(text_warp_is_identity(*chosen) ? tr("Removed text warp")
                                                                    : tr("Warped text layer"));
        } else {
            // A failed warp may have changed part of the layer, so the saved state is written back
            // in full.
            static_cast<void>(restore());
            show_status_error(tr("Could not warp the text layer."));
        }
        refresh_layer_controls();
    }
    // Needed after a cancel too, to clear the last preview from the canvas.
    repaint();
    return true;
}

// Handles a left press with Control held while the Type tool is active. True means the press was
// dealt with here; false leaves it to the widget that would normally get it.
bool MainWindow::handle_text_ctrl_move_press(QWidget* widget, const QMouseEvent& event) {
    CanvasWidget* canvas = active_canvas_;
    if (widget == nullptr || canvas == nullptr || event.button() != Qt::LeftButton ||
        !event.modifiers().testFlag(Qt::ControlModifier) || canvas->tool() != CanvasTool::Type ||
        (widget != canvas && !canvas->isAncestorOf(widget)) || !has_active_document()) {
        return false;
    }
    // The press may have landed on the editor or an overlay, so the point is mapped through global
    // coordinates into the canvas's own.
    const QPoint point = canvas->mapFromGlobal(event.globalPosition()).toPoint();
    QTextEdit* editor = canvas_text_editor(canvas);
    if (widget == canvas) {
        // With no movable text layer under the pointer, the open edit is left alone.
        if (!canvas->text_layer_move_target_at(point)) {
            return false;
        }
        // The canvas's own press moves the layer once the edit is over.
        if (editor != nullptr && !editor_finished(*editor)) {
            commit_active_text_editor();
        }
        setProperty(kSwallowNextCanvasPress, false);
        return false;
    }
    // Accepts only the editor, a widget inside it, or the overlay shown for transformed text;
    // other children of the canvas keep their presses.
    if (editor == nullptr || editor_finished(*editor) ||
        (widget != editor && !editor->isAncestorOf(widget) &&
         widget->objectName() != QLatin1String("transformedTextEditOverlay"))) {
        return false;
    }
    // Saved before the commit, after which the editor and its cursor can no longer be relied on.
    const QTextCursor caret = editor->textCursor();
    const std::pair<int, int> selection{caret.anchor(), caret.position()};
    const std::optional<std::uint64_t> edited = editing_layer_id(*editor);
    commit_active_text_editor();
    setProperty(kSwallowNextCanvasPress, false);
    if (!has_active_document()) {
        // The edit has already been ended by this press, so it counts as handled even when there
        // is nothing left to move.
        return true;
    }
    const Document& doc = document();
    // The layer being edited comes first. If the editor had no layer id, or its layer is gone
    // after the commit, the active layer is used.
    std::optional<std::uint64_t> target =
        edited && doc.find_layer(*edited) != nullptr ? edited : doc.active_layer_id();
    const Layer* layer = target ? doc.find_layer(*target) : nullptr;
    if (layer == nullptr || !is_text_layer(*layer)) {
        return true;
    }
    const std::uint64_t id = *target;
    // The resume step can run long after this function returns, when the move ends, so it holds a
    // guarded canvas pointer and copies of the id and selection.
    QPointer<CanvasWidget> guarded(canvas);
    const auto resume = [this, guarded, id, selection] {
        // Only while the same canvas still shows the Type tool.
        if (!guarded.isNull() && guarded == active_canvas_ && guarded->tool() == CanvasTool::Type) {
            resume_text_editing(id, selection);
        }
    };
    // The zero timer reopens the editor on a later pass of the event loop, not inside the canvas's
    // own callback. If the move cannot start, no callback is awaited and editing resumes at once.
    if (!canvas->begin_text_layer_move(id, point, [this, resume] { QTimer::singleShot(0, this, resume); })) {
        resume();
    }
    return true;
}

}  // namespace velmor::ui

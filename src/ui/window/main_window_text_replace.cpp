// Replace All over text layers: every listed layer that accepts text edits
// is opened in an unseen inline editor, its matches replaced there and the
// editor committed, so the layer comes out exactly as if retyped. The
// commits join the batch's single step instead of recording their own.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputMethodQueryEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/find_replace_text_dialog.h"
#include "ui/text/text_find_replace.h"
#include "ui/text/text_work_stop.h"

namespace velmor::ui {

namespace {

// Steps through and replaces matches in text layers, one at a time or in one batch. A step
// searches the live inline editor first, then the stored text of the other layers, opens a layer
// with a hit and selects the match; a single replace edits the selected match and steps on.
// Replace All picks its layers by stored text, then loads, edits and commits each in a hidden
// editor. The steps and Replace All first end the session in the way, and
// find_text_session_editor_ marks one opened just to show a match, so it can be dropped without an
// undo step.
constexpr int kEditorWaitMs = 5000;
constexpr int kEditorWaitSliceMs = 50;

// Names the MainWindow context explicitly so that free functions share its translations. A count
// of -1 is Qt's value for "no plural", so %n is filled in only when a count is passed.
[[nodiscard]] QString tr_window(const char* text, int count = -1) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, count);
}

[[nodiscard]] QTextEdit* canvas_text_editor(CanvasWidget* canvas) {
    return canvas == nullptr ? nullptr : canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
}

// Empty when the property is missing or does not convert to a number, so a missing id stays
// distinct from a real id of 0.
[[nodiscard]] std::optional<std::uint64_t> editing_layer_id(const QTextEdit& editor) {
    const QVariant value = editor.property("velmor.editingLayerId");
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

// A finished editor can still be a child of the canvas, so finding one by name is not enough; the
// lookups for a live session test this too. An unset property reads as false.
[[nodiscard]] bool editor_finished(const QTextEdit& editor) {
    return editor.property("velmor.textEditorFinished").toBool();
}

// The live inline editor of an existing layer, or null.
[[nodiscard]] QTextEdit* find_session_editor(CanvasWidget* canvas) {
    QTextEdit* editor = canvas_text_editor(canvas);
    return editor != nullptr && !editor_finished(*editor) && editing_layer_id(*editor) ? editor : nullptr;
}

// Returns 0 for an editor without an id. Callers pass editors that came from find_session_editor,
// which has already required an id.
[[nodiscard]] std::uint64_t session_layer_id(const QTextEdit& editor) { return editing_layer_id(editor).value_or(0); }

// The editor may appear only after queued events have run.
QTextEdit* wait_for_text_editor(CanvasWidget* canvas) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QTextEdit* editor = canvas_text_editor(canvas);
        if (editor != nullptr && !editor_finished(*editor)) {
            return editor;
        }
        // The clock is read after the lookup, so an editor that is already there is returned
        // without running events, and the last slice is still followed by one more look.
        if (timer.elapsed() >= kEditorWaitMs) {
            return nullptr;
        }
        // User input stays queued meanwhile, so a click or key press cannot act on a session that
        // is half open.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kEditorWaitSliceMs);
    }
}

}  // namespace

// Runs edit on each listed layer in an editor of its own and returns how many were committed; a
// null edit commits the layer as loaded. The cleanup sits in guard objects because the loop runs
// events and has several exits. They are destroyed in reverse order: the join flag first, then the
// panels and selection, then the pending font replacements, which are also dropped on the early
// return below.
int MainWindow::commit_text_layers_in_hidden_sessions(const std::vector<std::uint64_t>& layer_ids,
                                                      const QString& undo_label,
                                                      const std::function<bool(QTextEdit&)>& edit, bool push_undo) {
    // The replacements hold for this batch only, however it ends.
    struct PendingReplacementsReset {
        std::optional<QHash<QString, QString>>& pending;
        ~PendingReplacementsReset() { pending.reset(); }
    } reset_pending{pending_font_replacements_};
    if (active_canvas_ == nullptr || !has_active_document() || layer_ids.empty()) {
        return 0;
    }
    // The active document can change while events run, so its session id is kept and compared both
    // in the loop and in the panel guard.
    const std::int64_t session_id = session().id;
    const std::optional<std::uint64_t> active_before = document().active_layer_id();
    const std::vector<std::uint64_t> selected_before = selected_layer_ids();
    // Pushed before the first layer is touched, so one undo brings back the state before the whole
    // batch.
    if (push_undo) {
        push_undo_snapshot(undo_label);
    }
    // The panels refresh once, for the changed rows, however the batch ends;
    // a multi-selection comes back without the list scrolling.
    std::vector<std::uint64_t> changed;
    begin_deferred_panel_refreshes();
    // Pairs with begin_deferred_panel_refreshes above: its destructor ends the deferral and puts
    // the active layer and the selection back on each way out of the function.
    struct PanelGuard {
        MainWindow& window;
        std::int64_t session_id;
        const std::optional<std::uint64_t>& active_before;
        const std::vector<std::uint64_t>& selected_before;
        // Held by reference because the loop fills it after the guard is built. The vector is
        // declared before the guard and so outlives it.
        const std::vector<std::uint64_t>& changed;
        ~PanelGuard() {
            const bool same_session = window.has_active_document() && window.session().id == session_id;
            const bool active_exists = same_session && active_before &&
                                       window.document().find_layer(*active_before) != nullptr;
            if (active_exists) {
                // Set before the deferral ends, so the refresh sees the old active layer and not
                // the last one edited. If that layer or the session is gone, the branch below
                // rebuilds the list instead.
                window.document().set_active_layer(*active_before);
                window.end_deferred_panel_refreshes(false, &changed);
            } else {
                window.end_deferred_panel_refreshes(false, nullptr);
                window.refresh_layer_list();
            }
            // Restored only for two or more layers; a single one is covered by setting the active
            // layer.
            if (same_session && selected_before.size() >= 2 && window.selected_layer_ids() != selected_before) {
                QScrollBar* bar = window.layer_list() != nullptr ? window.layer_list()->verticalScrollBar() : nullptr;
                const int scroll = bar != nullptr ? bar->value() : 0;
                window.select_layers_in_layer_list(selected_before,
                                                   active_exists ? *active_before : selected_before.front(), false);
                if (bar != nullptr) {
                    // Selecting rows can scroll the list, so the old position is put back, clamped
                    // because the range may have changed with the rows.
                    bar->setValue(std::clamp(scroll, bar->minimum(), bar->maximum()));
                }
            }
            window.refresh_layer_controls();
        }
    } panel_guard{*this, session_id, active_before, selected_before, changed};
    // Without a step of its own the batch joins the one already open (a
    // script's run step).
    const bool joined_before = std::exchange(text_commit_joins_batch_undo_, true);
    struct JoinReset {
        bool& joins;
        bool before;
        ~JoinReset() { joins = before; }
    } reset_join{text_commit_joins_batch_undo_, joined_before};
    int committed = 0;
    for (const std::uint64_t id : layer_ids) {
        CanvasWidget* canvas = active_canvas_;
        // Checked anew for each layer, since the events run for the one before may have closed or
        // switched the document or stopped the work. Layers already committed stay committed and
        // counted.
        if (canvas == nullptr || !has_active_document() || session().id != session_id || text_work_stopped()) {
            break;
        }
        const Layer* layer = document().find_layer(id);
        // Looked up again here, not trusted from the caller's list: a layer may have gone, or
        // become closed to edits, since the list was built.
        if (layer == nullptr || !layer_is_text(*layer) || text_layer_refuses_text_edits(document(), id)) {
            continue;
        }
        const Rect bounds = layer->bounds();
        // The middle of the layer's bounds: x 10 and width 40 give 30. The id passed to
        // add_text_at below names the layer to open.
        const QPoint centre(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
        document().set_active_layer(id);
        // Recorded before the editor opens, so the row is refreshed even when the session fails to
        // open or is cancelled.
        changed.push_back(id);
        // The false makes this the unseen session; open_text_session_for_find passes true in its
        // place.
        add_text_at(centre, QRect(), false, std::nullopt, id, std::nullopt);
        // A QPointer because the events run below can delete the editor; it then reads as null.
        const QPointer<QTextEdit> editor = wait_for_text_editor(active_canvas_);
        if (editor.isNull()) {
            continue;
        }
        // The wait accepts any unfinished editor on the canvas, so the id is checked before
        // another layer's text could be edited by mistake.
        if (editing_layer_id(*editor) != id) {
            cancel_active_text_editor();
            continue;
        }
        // Without an edit the layer is committed as loaded (with the
        // replacement families, or simply re-rendered).
        const bool changed = edit ? edit(*editor) : true;
        // Lets work queued by the edit run before the commit. The editor may be gone afterwards,
        // hence the second null check.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (editor.isNull()) {
            continue;
        }
        // A stopped batch leaves the layer it was on as it was.
        if (changed && !text_work_stopped()) {
            // Marked here as well as by any edit, so a layer committed without an edit still
            // counts as changed when the editor finishes.
            mark_text_editor_changed(editor.data());
            finish_active_text_editor();
            ++committed;
        } else {
            cancel_active_text_editor();
        }
        // Runs what the commit or cancel has queued before the next layer opens its own editor on
        // the same canvas.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return committed;
}

// Picks the layers by their stored text and leaves the replacing to the hidden sessions. Two
// matches in one layer and three in another give replaced 5 and layers 2.
TextReplaceCounts MainWindow::replace_text_in_layers(const QString& find, const QString& replacement,
                                                     const TextFindOptions& options,
                                                     const std::vector<std::uint64_t>& layer_ids, bool push_undo) {
    TextReplaceCounts counts;
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked() || find.isEmpty()) {
        return counts;
    }
    // Must come before the search below, which reads stored text: words just typed into an open
    // editor would be missed until they are committed.
    end_text_session_for_find();
    std::vector<std::uint64_t> targets;
    std::unordered_set<std::uint64_t> listed;
    for (const std::uint64_t id : layer_ids) {
        const Layer* layer = document().find_layer(id);
        if (layer == nullptr || !layer_is_text(*layer) ||
            find_text_matches(stored_layer_text(*layer), find, options).empty()) {
            continue;
        }
        // Tested after the match search, so a locked layer is counted only when it holds a match.
        if (text_layer_refuses_text_edits(document(), id)) {
            ++counts.locked_layers;
        } else if (listed.insert(id).second) {
            targets.push_back(id);
        }
    }
    // Leaves before the batch starts, so a search without hits pushes no undo step.
    if (targets.empty()) {
        return counts;
    }
    counts.layers = commit_text_layers_in_hidden_sessions(
        targets, tr_window("Replace Text"),
        [&](QTextEdit& editor) {
            const int replaced = replace_text_matches(*editor.document(), find, replacement, options);
            counts.replaced += replaced;
            // False makes the batch cancel this editor, so a layer where nothing was replaced is
            // not committed.
            return replaced > 0;
        },
        push_undo);
    return counts;
}

std::vector<std::uint64_t> MainWindow::find_replace_text_layers(bool selected_layers_only) const {
    if (!has_active_document()) {
        return {};
    }
    if (selected_layers_only) {
        const std::vector<std::uint64_t> selected = selected_or_active_layer_ids();
        // A pointer to the ids limits the search to them; the null below means the whole document.
        return text_layers_for_search(document(), &selected);
    }
    return text_layers_for_search(document(), nullptr);
}

// Closes whatever session is open before a search moves on. An editor that
// open_text_session_for_find opened and nobody has changed is cancelled; any other is committed,
// so typed text is kept.
void MainWindow::end_text_session_for_find() {
    if (active_canvas_ == nullptr) {
        return;
    }
    QTextEdit* editor = canvas_text_editor(active_canvas_);
    if (editor != nullptr && editor == find_text_session_editor_.data() && !text_editor_has_changes(editor) &&
        !editor_finished(*editor)) {
        // Only opened to show a match: it leaves no undo step.
        cancel_active_text_editor();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    finish_active_text_editor();
}

// Opens a visible session on the layer and returns its editor, or null if the layer is gone, is
// not text or refuses edits. Unlike the batch it does not wait: the editor must exist as soon as
// add_text_at returns.
QTextEdit* MainWindow::open_text_session_for_find(std::uint64_t layer_id) {
    if (active_canvas_ == nullptr || !has_active_document()) {
        return nullptr;
    }
    end_text_session_for_find();
    // Looked up after the old session has ended, because committing that session may change the
    // document's layers.
    const Layer* layer = document().find_layer(layer_id);
    if (layer == nullptr || !layer_is_text(*layer) || text_layer_refuses_text_edits(document(), layer_id)) {
        return nullptr;
    }
    const Rect bounds = layer->bounds();
    document().set_active_layer(layer_id);
    refresh_text_session_layer_row(std::nullopt);
    add_text_at(QPoint(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2), QRect(), true, std::nullopt,
                layer_id, std::nullopt);
    QTextEdit* editor = find_session_editor(active_canvas_);
    if (editor == nullptr || session_layer_id(*editor) != layer_id) {
        return nullptr;
    }
    // Remembered so that end_text_session_for_find can tell this editor from one the user opened.
    find_text_session_editor_ = editor;
    return editor;
}

void MainWindow::select_found_text(QTextEdit& editor, int start, int length) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(start);
    // The anchor stays at the start and the caret goes to the end, which leaves exactly the match
    // selected for replace_found_text to compare.
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || !canvas->isAncestorOf(&editor)) {
        return;
    }
    // The caret rectangle is in the editor's own coordinates and has to be mapped to the canvas
    // before it is compared with the view.
    const QRect caret = editor.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRectF view = canvas->view_content_rect();
    if (!caret.isValid() || view.width() <= 0 || view.height() <= 0) {
        return;
    }
    const QPoint centre = editor.mapTo(canvas, QPoint(caret.x() + caret.width() / 2, caret.y() + caret.height() / 2));
    // Up to 24 pixels, less in a small view: one 80 wide and 200 high gets 20. The view moves only
    // when the caret lies outside this inset, so nearby matches do not make it jump.
    const double margin = std::min({24.0, view.width() / 4, view.height() / 4});
    if (!view.adjusted(margin, margin, -margin, -margin).contains(QPointF(centre))) {
        canvas->center_view_on_document_point(canvas->document_position_f(QPointF(centre)));
    }
}

// Selects the next match from position and returns its status line, or an empty string if there is
// none that way. Forward takes the first match starting at or after position, backward the last
// one ending at or before it. With matches of length 3 at 0, 10 and 20, forward from 13 gives
// "Match 3 of 3" and backward from 10 gives "Match 1 of 3".
QString MainWindow::find_step_in_editor(const FindReplaceTextState& state, QTextEdit& editor, int position,
                                        bool forward) {
    const std::vector<TextFindMatch> matches = find_text_matches(*editor.document(), state.find_text, state.options);
    if (matches.empty()) {
        return {};
    }
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (forward) {
            if (matches[i].start >= position) {
                chosen = i;
                break;
            }
        } else if (matches[i].start + matches[i].length <= position) {
            // No break here: matches run in ascending order, so the last one to fit is the nearest
            // before position.
            chosen = i;
        }
    }
    if (!chosen) {
        return {};
    }
    select_found_text(editor, matches[*chosen].start, matches[*chosen].length);
    const Layer* layer = document().find_layer(session_layer_id(editor));
    // The layer name goes in last, because a later arg() would also fill any %1 or %2 inside the
    // name.
    return tr_window("Match %1 of %2 in layer \"%3\".")
        .arg(static_cast<int>(*chosen) + 1)
        .arg(static_cast<int>(matches.size()))
        .arg(layer != nullptr ? QString::fromStdString(layer->name()) : QString());
}

// Tries the rest of the live editor, then the other layers in order, wrapping round to the live
// layer last. The returned text is for the dialog's status; found becomes true only when a match
// was selected, which the text alone does not tell.
QString MainWindow::find_text_step(const FindReplaceTextState& state, bool forward, bool* found) {
    if (found != nullptr) {
        *found = false;
    }
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked() ||
        state.find_text.isEmpty()) {
        return {};
    }
    const std::vector<std::uint64_t> layers = find_replace_text_layers(state.selected_layers_only);
    if (layers.empty()) {
        return state.selected_layers_only ? tr_window("No text layer is selected.")
                                          : tr_window("This document has no text layers.");
    }
    // Where a newly entered layer is searched from: its start going forward, or the largest int
    // going back, so that its last match qualifies.
    const int entry = forward ? 0 : 2147483647;
    const auto finish = [found](QString text) {
        if (found != nullptr) {
            *found = true;
        }
        return text;
    };

    std::optional<std::uint64_t> live;
    QPointer<QTextEdit> in_use = find_session_editor(active_canvas_);
    if (in_use != nullptr) {
        const std::uint64_t id = session_layer_id(*in_use);
        if (std::find(layers.begin(), layers.end(), id) != layers.end()) {
            live = id;
            const QTextCursor caret = in_use->textCursor();
            // Starting from the far edge of the selection in the search direction keeps the match
            // already selected from being found again.
            QString text = find_step_in_editor(state, *in_use, forward ? caret.selectionEnd() : caret.selectionStart(), forward);
            if (!text.isEmpty()) {
                return finish(std::move(text));
            }
        }
    }

    std::vector<std::uint64_t> candidates;
    for (const std::uint64_t id : layers) {
        const Layer* layer = document().find_layer(id);
        // The live layer is kept whatever its stored text says, since its editor may hold text
        // that is not stored yet.
        if (id == live ||
            (layer != nullptr && !text_layer_refuses_text_edits(document(), id) &&
             !find_text_matches(stored_layer_text(*layer), state.find_text, state.options).empty())) {
            candidates.push_back(id);
        }
    }
    const int n = static_cast<int>(candidates.size());
    const auto index_of = [&](std::uint64_t id) {
        const auto it = std::find(candidates.begin(), candidates.end(), id);
        return it == candidates.end() ? -1 : static_cast<int>(it - candidates.begin());
    };
    int start = forward ? 0 : n - 1;
    if (live) {
        // Begins beside the live layer, whose remaining text was searched above. Without a live
        // layer the active one is tried first, if it is a candidate.
        start = index_of(*live) + (forward ? 1 : -1);
    } else if (const std::optional<std::uint64_t> active = document().active_layer_id(); active && index_of(*active) >= 0) {
        start = index_of(*active);
    }
    for (int i = 0; i < n; ++i) {
        // The double modulo keeps the index in range when start is -1 or n. With three candidates,
        // going back from layer 0 starts at -1 and visits 2, 1, 0; going forward from layer 2
        // starts at 3 and visits 0, 1, 2.
        const int index = (((forward ? start + i : start - i) % n) + n) % n;
        const std::uint64_t id = candidates[static_cast<std::size_t>(index)];
        QTextEdit* editor = nullptr;
        bool opened = false;
        // A session still open on this layer is reused, because reopening it would first end it.
        if (in_use != nullptr && in_use.data() == find_session_editor(active_canvas_) &&
            session_layer_id(*in_use) == id) {
            editor = in_use.data();
        } else {
            editor = open_text_session_for_find(id);
            opened = editor != nullptr;
            in_use = editor;
        }
        if (editor == nullptr) {
            continue;
        }
        QString text = find_step_in_editor(state, *editor, entry, forward);
        if (!text.isEmpty()) {
            return finish(std::move(text));
        }
        // A session opened in this loop without yielding a match is dropped at once; one that was
        // open before is left alone.
        if (opened) {
            cancel_active_text_editor();
            in_use = nullptr;
        }
    }
    QString text = tr_window("No matches found.");
    const TextSearchCounts counts = count_text_in_layers(document(), state.find_text, state.options, layers);
    if (counts.locked_layers > 0) {
        text += QLatin1Char(' ') + tr_window("%n locked layer(s) with matches skipped.", counts.locked_layers);
    }
    return text;
}

// Replaces only when the selection is exactly one match, and steps on either way. The first press
// with nothing selected therefore just finds a match, and the next one replaces it.
QString MainWindow::replace_found_text(const FindReplaceTextState& state) {
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked() ||
        state.find_text.isEmpty()) {
        return {};
    }
    bool replaced = false;
    if (QTextEdit* editor = find_session_editor(active_canvas_)) {
        const QTextCursor selection = editor->textCursor();
        const int a = selection.selectionStart();
        const int b = selection.selectionEnd();
        const std::vector<TextFindMatch> matches =
            find_text_matches(*editor->document(), state.find_text, state.options);
        const bool exact = b - a > 0 && std::any_of(matches.begin(), matches.end(), [&](const TextFindMatch& match) {
                               return match.start == a && match.length == b - a;
                           });
        if (exact) {
            replace_text_range(*editor->document(), a, b - a, state.replacement);
            QTextCursor caret(editor->document());
            // The caret goes behind the new text so the next step does not find it again, as it
            // would when "cat" becomes "cats". A match at 4 replaced by 5 characters puts it at 9.
            // The upper limit is characterCount() - 1 because Qt counts the closing paragraph
            // separator.
            caret.setPosition(std::clamp(a + static_cast<int>(state.replacement.size()), 0,
                                         std::max(0, editor->document()->characterCount() - 1)));
            editor->setTextCursor(caret);
            mark_text_editor_changed(editor);
            replaced = true;
        }
    }
    bool found = false;
    QString text = find_text_step(state, true, &found);
    return replaced && !found ? tr_window("Replaced. No more matches.") : text;
}

QString MainWindow::replace_all_status(const FindReplaceTextState& state) {
    const TextReplaceCounts counts =
        replace_text_in_layers(state.find_text, state.replacement, state.options,
                               find_replace_text_layers(state.selected_layers_only), true);
    QString text = counts.replaced > 0 ? tr_window("Replaced %n match(es).", counts.replaced)
                                       : tr_window("No matches found.");
    // With a single layer the match count says enough, so the layer count is added from two
    // upwards.
    if (counts.layers >= 2) {
        text += QLatin1Char(' ') + tr_window("%n text layer(s) changed.", counts.layers);
    }
    if (counts.locked_layers > 0) {
        text += QLatin1Char(' ') + tr_window("%n locked layer(s) with matches skipped.", counts.locked_layers);
    }
    return text;
}

FindReplaceTextDialog* MainWindow::find_replace_dialog() const { return find_replace_dialog_.data(); }

void MainWindow::open_find_replace_text_dialog() {
    // One dialog per window: a second call brings the open one forward and leaves its fields as
    // they are.
    if (find_replace_dialog_ != nullptr) {
        find_replace_dialog_->show();
        find_replace_dialog_->raise();
        find_replace_dialog_->activateWindow();
        find_replace_dialog_->focus_find_field();
        return;
    }
    if (find_replace_state_ == nullptr) {
        find_replace_state_ = std::make_shared<FindReplaceTextState>();
    }
    // A copy, so the search text taken from the selection below does not reach the stored state
    // until the dialog reports back.
    FindReplaceTextState state = *find_replace_state_;
    if (QTextEdit* editor = find_session_editor(active_canvas_)) {
        const QString selected = editor->textCursor().selectedText();
        // Qt returns paragraph and line breaks in selectedText() as U+2029 and U+2028. A selection
        // that spans lines is not used as the search text.
        if (!selected.isEmpty() && !selected.contains(QChar(0x2029)) && !selected.contains(QChar(0x2028))) {
            state.find_text = selected;
        }
    }
    auto* dialog = new FindReplaceTextDialog(this, state);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    find_replace_dialog_ = dialog;
    const std::shared_ptr<FindReplaceTextState> stored = find_replace_state_;
    // The slots run searches that process events, and the dialog deletes itself on close, so it
    // may be gone before its status can be set.
    const QPointer<FindReplaceTextDialog> guarded(dialog);
    connect(dialog, &FindReplaceTextDialog::find_requested, this, [this, stored, guarded](bool forward) {
        *stored = guarded->state();
        const QString text = find_text_step(*stored, forward, nullptr);
        if (guarded != nullptr) {
            guarded->set_status(text);
        }
    });
    connect(dialog, &FindReplaceTextDialog::replace_requested, this, [this, stored, guarded] {
        *stored = guarded->state();
        const QString text = replace_found_text(*stored);
        if (guarded != nullptr) {
            guarded->set_status(text);
        }
    });
    connect(dialog, &FindReplaceTextDialog::replace_all_requested, this, [this, stored, guarded] {
        *stored = guarded->state();
        // Checked here because replace_all_status would report a locked document as having no
        // matches.
        if (!has_active_document() || preview_dialog_edit_locked()) {
            return;
        }
        const QString text = replace_all_status(*stored);
        if (guarded != nullptr) {
            guarded->set_status(text);
        }
    });
    // Keeps the last fields in find_replace_state_, from which the next dialog is filled.
    connect(dialog, &QDialog::finished, this, [stored, guarded] {
        if (guarded != nullptr) {
            *stored = guarded->state();
        }
    });
    (void)run_non_modal_dialog(*dialog);
    if (find_replace_dialog_ != nullptr) {
        find_replace_dialog_->deleteLater();
        // Cleared so that the next call builds a new dialog and does not raise this one.
        find_replace_dialog_ = nullptr;
    }
    return_keyboard_to_text_editor();
}

}  // namespace velmor::ui

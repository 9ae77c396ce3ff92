// Replace All over text layers: every listed layer that accepts text edits
// is opened in an unseen inline editor, its matches replaced there and the
// editor committed, so the layer comes out exactly as if retyped. The
// commits join the batch's single step instead of recording their own.

#include "ui/window/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextEdit>
#include <QVariant>

#include <optional>
#include <unordered_set>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/text_find_replace.h"
#include "ui/text/text_work_stop.h"

namespace velmor::ui {

namespace {

constexpr int kEditorWaitMs = 5000;
constexpr int kEditorWaitSliceMs = 50;

[[nodiscard]] QString tr_window(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

[[nodiscard]] QTextEdit* canvas_text_editor(CanvasWidget* canvas) {
    return canvas == nullptr ? nullptr : canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
}

[[nodiscard]] std::optional<std::uint64_t> editing_layer_id(const QTextEdit& editor) {
    const QVariant value = editor.property("velmor.editingLayerId");
    bool ok = false;
    const qulonglong id = value.isValid() ? value.toULongLong(&ok) : 0;
    return ok ? std::optional<std::uint64_t>(id) : std::nullopt;
}

[[nodiscard]] bool editor_finished(const QTextEdit& editor) {
    return editor.property("velmor.textEditorFinished").toBool();
}

// The editor may appear only after queued events have run.
QTextEdit* wait_for_text_editor(CanvasWidget* canvas) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QTextEdit* editor = canvas_text_editor(canvas);
        if (editor != nullptr && !editor_finished(*editor)) {
            return editor;
        }
        if (timer.elapsed() >= kEditorWaitMs) {
            return nullptr;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kEditorWaitSliceMs);
    }
}

}  // namespace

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
    const std::int64_t session_id = session().id;
    const std::optional<std::uint64_t> active_before = document().active_layer_id();
    if (push_undo) {
        push_undo_snapshot(undo_label);
    }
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
        if (canvas == nullptr || !has_active_document() || session().id != session_id || text_work_stopped()) {
            break;
        }
        const Layer* layer = document().find_layer(id);
        if (layer == nullptr || !layer_is_text(*layer) || text_layer_refuses_text_edits(document(), id)) {
            continue;
        }
        const Rect bounds = layer->bounds();
        const QPoint centre(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
        document().set_active_layer(id);
        add_text_at(centre, QRect(), false, std::nullopt, id, std::nullopt);
        const QPointer<QTextEdit> editor = wait_for_text_editor(active_canvas_);
        if (editor.isNull()) {
            continue;
        }
        if (editing_layer_id(*editor) != id) {
            cancel_active_text_editor();
            continue;
        }
        // Without an edit the layer is committed as loaded (with the
        // replacement families, or simply re-rendered).
        const bool changed = edit ? edit(*editor) : true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (editor.isNull()) {
            continue;
        }
        // A stopped batch leaves the layer it was on as it was.
        if (changed && !text_work_stopped()) {
            mark_text_editor_changed(editor.data());
            finish_active_text_editor();
            ++committed;
        } else {
            cancel_active_text_editor();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (active_before && has_active_document() && session().id == session_id &&
        document().find_layer(*active_before) != nullptr) {
        document().set_active_layer(*active_before);
    }
    return committed;
}

TextReplaceCounts MainWindow::replace_text_in_layers(const QString& find, const QString& replacement,
                                                     const TextFindOptions& options,
                                                     const std::vector<std::uint64_t>& layer_ids, bool push_undo) {
    TextReplaceCounts counts;
    if (active_canvas_ == nullptr || !has_active_document() || preview_dialog_edit_locked() || find.isEmpty()) {
        return counts;
    }
    finish_active_text_editor();
    std::vector<std::uint64_t> targets;
    std::unordered_set<std::uint64_t> listed;
    for (const std::uint64_t id : layer_ids) {
        const Layer* layer = document().find_layer(id);
        if (layer == nullptr || !layer_is_text(*layer) ||
            find_text_matches(stored_layer_text(*layer), find, options).empty()) {
            continue;
        }
        if (text_layer_refuses_text_edits(document(), id)) {
            ++counts.locked_layers;
        } else if (listed.insert(id).second) {
            targets.push_back(id);
        }
    }
    if (targets.empty()) {
        return counts;
    }
    counts.layers = commit_text_layers_in_hidden_sessions(
        targets, tr_window("Replace Text"),
        [&](QTextEdit& editor) {
            const int replaced = replace_text_matches(*editor.document(), find, replacement, options);
            counts.replaced += replaced;
            return replaced > 0;
        },
        push_undo);
    return counts;
}

}  // namespace velmor::ui

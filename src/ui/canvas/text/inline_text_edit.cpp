/*
 * A text editor that can leave the drawing of its text to a preview: while the
 * velmor.previewPaintsText property is set, its paintEvent draws just the selection and the caret,
 * and nothing at all while the transformed overlay is active. Such modes are dynamic properties on
 * the editor, read afresh at each use. Undo and redo from the keyboard, the context menu and
 * step_text_session_history() meet in step_history(), which moves programmatic edits together with
 * the user edit they followed. A timer requests repaints for the blinking caret, while a separate
 * clock decides whether it is visible.
 */
#include "ui/canvas/text/inline_text_edit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVariant>

#include <algorithm>

#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/text_document_formatting.h"

namespace velmor::ui {

namespace {

[[nodiscard]] int cursor_flash_time() { return QGuiApplication::styleHints()->cursorFlashTime(); }

// The caret's thickness for a caret width below 1 is 0: no caret.
[[nodiscard]] int caret_thickness(int caret_width) { return caret_width >= 1 ? std::max(caret_width, 3) : 0; }

[[nodiscard]] bool finished(const QObject& editor) { return text_editor_bool(editor, "velmor.textEditorFinished"); }

}  // namespace

// How long the caret stays shown or hidden: a third of the flash time, at least 80 ms. 1000 gives
// 333 and 150 gives 80; 0 or less gives 0, which means no blinking.
int text_caret_blink_phase_ms(int flash_time_ms) noexcept {
    return flash_time_ms >= 1 ? std::max(flash_time_ms / 3, 80) : 0;
}

// Half a phase, so a change of phase is noticed at most about half a phase late: 1000 gives 166.
// Without blinking the tick still runs, every 80 ms.
int text_caret_blink_interval_ms(int flash_time_ms) noexcept {
    return flash_time_ms >= 1 ? std::max(text_caret_blink_phase_ms(flash_time_ms) / 2, 40) : 80;
}

InlineTextEdit::InlineTextEdit(QWidget* canvas) : QTextEdit(canvas) {
    setCursorWidth(3);
    caret_phase_clock_.start();
    caret_blink_timer_ = new QTimer(this);
    // The interval is fixed here, whereas caret_phase_visible() reads the flash time on each call.
    caret_blink_timer_->setInterval(text_caret_blink_interval_ms(cursor_flash_time()));
    connect(caret_blink_timer_, &QTimer::timeout, this, &InlineTextEdit::blink_tick);
    caret_blink_timer_->start();
}

InlineTextEdit::~InlineTextEdit() {
    // The callbacks are emptied and the timer deleted before the base class is torn down. Left to
    // QObject's child cleanup, the timer would outlive this class's own members.
    change_callback_ = {};
    context_actions_provider_ = {};
    delete caret_blink_timer_;
    caret_blink_timer_ = nullptr;
}

int InlineTextEdit::caret_blink_interval() const {
    return caret_blink_timer_ != nullptr ? caret_blink_timer_->interval() : 0;
}

void InlineTextEdit::blink_tick() {
    // Outside preview mode QTextEdit draws and blinks its own caret, so no repaint is requested.
    if (hasFocus() && text_editor_bool(*this, "velmor.previewPaintsText") && viewport() != nullptr) {
        viewport()->update();
    }
}

bool InlineTextEdit::caret_phase_visible() const {
    const int phase = text_caret_blink_phase_ms(cursor_flash_time());
    if (phase < 1 || !caret_phase_clock_.isValid()) {
        return true;
    }
    // Even phases show the caret: with 333 ms it is visible from 0 to 332, hidden from 333 to 665
    // and visible again from 666.
    return (caret_phase_clock_.elapsed() / phase) % 2 == 0;
}

// Makes one user-level step out of several document steps. A document step that changes the
// programmatic serial counts as programmatic, one that leaves it alone as a user edit. With user
// edit A, programmatic edit P and user edit B in the history, undoing after P takes back P and A;
// the redo then replays A and P and leaves B undone.
void InlineTextEdit::step_history(bool undo) {
    // The stepping property also stops re-entry from handlers that run during undo() or redo().
    if (finished(*this) || text_editor_bool(*this, "velmor.textHistoryStepping")) {
        return;
    }
    QTextDocument* doc = document();
    if (undo ? !doc->isUndoAvailable() : !doc->isRedoAvailable()) {
        return;
    }
    setProperty("velmor.textHistoryStepping", true);
    if (undo) {
        while (doc->isUndoAvailable()) {
            const int serial = programmatic_text_edit_serial(*doc);
            doc->undo();
            // An unchanged serial means the user edit itself has now been taken back, so the step
            // is complete.
            if (programmatic_text_edit_serial(*doc) == serial) {
                break;
            }
        }
    } else {
        while (doc->isRedoAvailable()) {
            const int serial = programmatic_text_edit_serial(*doc);
            doc->redo();
            if (programmatic_text_edit_serial(*doc) != serial) {
                continue;
            }
            // A user edit came back: the programmatic steps that followed it
            // belong to it, the next user edit does not.
            QTextCursor cursor = textCursor();
            // The caret is saved right after the user edit, because the steps below, including a
            // trial redo and its undo, can move it.
            int anchor = cursor.anchor();
            int position = cursor.position();
            while (doc->isRedoAvailable()) {
                const int before = programmatic_text_edit_serial(*doc);
                doc->redo();
                if (programmatic_text_edit_serial(*doc) == before) {
                    // This step was the next user edit; undoing it puts it back on the redo stack.
                    doc->undo();
                    break;
                }
            }
            // characterCount() includes the final paragraph separator, so the last valid position
            // is one less: 0 in an empty document. The programmatic steps may have shortened the
            // text, hence the clamping.
            const int last = std::max(doc->characterCount(), 1) - 1;
            anchor = std::clamp(anchor, 0, last);
            position = std::clamp(position, 0, last);
            QTextCursor restored(doc);
            // Setting the anchor first and then moving with KeepAnchor preserves the selection's
            // direction.
            restored.setPosition(anchor);
            restored.setPosition(position, QTextCursor::KeepAnchor);
            setTextCursor(restored);
            break;
        }
    }
    // The flag falls before the signals are emitted by hand, so their handlers see the final text
    // and caret with no step in progress.
    setProperty("velmor.textHistoryStepping", false);
    emit textChanged();
    emit cursorPositionChanged();
    emit selectionChanged();
}

bool InlineTextEdit::event(QEvent* event) {
    const bool handled = QTextEdit::event(event);
    if (event->type() == QEvent::Paint && !text_editor_bool(*this, "velmor.transformedPreviewOverlayActive")) {
        QPainter painter(this);
        QPainterPath outline;
        // The half-pixel inset centres a one-pixel line on the border pixels: a width of 100 spans
        // 0.5 to 99.5.
        outline.addRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
        draw_text_box_outline(painter, outline);
    }
    return handled;
}

void InlineTextEdit::keyPressEvent(QKeyEvent* event) {
    // Caught before QTextEdit, which would move the document by a single step and could stop
    // between a user edit and its programmatic followers. The key is accepted even when there is
    // nothing to step.
    const bool undo = event->matches(QKeySequence::Undo);
    if (undo || event->matches(QKeySequence::Redo)) {
        step_history(undo);
        event->accept();
        return;
    }
    // In vertical text a line is a column and the next one lies to the left. Left therefore
    // becomes Down (next line), Right becomes Up, Up becomes Left (previous character) and Down
    // becomes Right. The modifiers are passed on, so Shift still extends the selection.
    if (text_editor_is_vertical(*this)) {
        int key = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            key = Qt::Key_Down;
            break;
        case Qt::Key_Up:
            key = Qt::Key_Left;
            break;
        case Qt::Key_Right:
            key = Qt::Key_Up;
            break;
        case Qt::Key_Down:
            key = Qt::Key_Right;
            break;
        default:
            break;
        }
        if (key != 0) {
            QKeyEvent turned(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                             static_cast<quint16>(event->count()));
            QTextEdit::keyPressEvent(&turned);
            // The base class judged the copy, so its verdict must be carried back; Qt offers an
            // ignored key event to the parent widget.
            event->setAccepted(turned.isAccepted());
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void InlineTextEdit::focusInEvent(QFocusEvent* event) {
    // Starts a visible phase, so the caret shows at once when the editor gains focus.
    caret_phase_clock_.restart();
    QTextEdit::focusInEvent(event);
}

void InlineTextEdit::paintEvent(QPaintEvent* event) {
    if (!text_editor_bool(*this, "velmor.previewPaintsText")) {
        QTextEdit::paintEvent(event);
        return;
    }
    // Called ahead of the overlay test, so it also runs when nothing is painted here. A missing
    // zoom counts as 1.0.
    update_text_editor_preview_caret(*this, text_editor_real(*this, "velmor.editorZoom").value_or(1.0));
    if (text_editor_bool(*this, "velmor.transformedPreviewOverlayActive")) {
        return;
    }
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    const QRect view(0, 0, viewport()->width(), viewport()->height());
    if (textCursor().hasSelection()) {
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlpha(120);
        for (const QVariant& entry : property("velmor.previewSelectionRects").toList()) {
            const QRect rect = entry.toRect().intersected(view);
            if (!rect.isEmpty()) {
                painter.fillRect(rect, highlight);
            }
        }
    }
    if (!hasFocus() || !caret_phase_visible()) {
        return;
    }
    QRect caret = property("velmor.previewCaretRect").toRect();
    // A valid stored rectangle is used as it is; the thickness rule applies just to the fallback.
    if (!caret.isValid()) {
        caret = text_editor_viewport_caret_rect(*this);
        const int thickness = caret_thickness(cursorWidth());
        if (thickness == 0) {
            return;
        }
        if (text_editor_is_vertical(*this)) {
            // QRect edges are inclusive, hence the minus one: top 10 with thickness 3 gives bottom
            // 12. In vertical text the caret is a horizontal bar, so its height is set instead of
            // its width.
            caret.setBottom(caret.top() + thickness - 1);
        } else {
            caret.setRight(caret.left() + thickness - 1);
        }
    }
    caret = caret.intersected(view);
    if (!caret.isEmpty()) {
        painter.fillRect(caret, palette().color(QPalette::Text));
    }
}

void InlineTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    if (menu == nullptr) {
        return;
    }
    menu->setObjectName(QStringLiteral("inlineTextEditorContextMenu"));
    // setParent() without flags would clear the window flags and turn the popup into an embedded
    // child, so they are passed along.
    menu->setParent(window(), menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        // Actions are matched by object name because their visible text is translated.
        if (name != QLatin1String("edit-undo") && name != QLatin1String("edit-redo")) {
            continue;
        }
        const bool undo = name == QLatin1String("edit-undo");
        // Without this the built-in handler would run besides step_history() and step the document
        // twice.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this, undo] { step_history(undo); });
    }
    if (context_actions_provider_) {
        const QList<QAction*> extra = context_actions_provider_();
        // A list that is empty or holds just nulls adds nothing, not even the leading separator.
        // Among real actions a null stands for a separator.
        if (std::any_of(extra.begin(), extra.end(), [](const QAction* action) { return action != nullptr; })) {
            menu->addSeparator();
            for (QAction* action : extra) {
                if (action == nullptr) {
                    menu->addSeparator();
                } else {
                    menu->addAction(action);
                }
            }
        }
    }
    menu->popup(event->globalPos());
    event->accept();
}

void InlineTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    QTextEdit::inputMethodEvent(event);
    const QString text = event->preeditString();
    const int length = static_cast<int>(text.size());
    // Without a Cursor attribute the caret sits at the end of the preedit text. A start outside
    // the text is clamped: 5 in "abc" becomes 3.
    int cursor = length;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            cursor = std::clamp(attribute.start, 0, length);
        }
    }
    // Absent properties read as an empty text and cursor 0.
    const bool changed = text != text_editor_string(*this, "velmor.preeditText") ||
                         cursor != property("velmor.preeditCursor").toInt();
    // The comparison above needs the old properties and the callback below may read the new ones,
    // so they are stored in between. An empty preedit, as after a commit, removes both.
    if (!text.isEmpty()) {
        setProperty("velmor.preeditText", text);
        setProperty("velmor.preeditCursor", cursor);
    } else {
        clear_text_editor_property(*this, "velmor.preeditText");
        clear_text_editor_property(*this, "velmor.preeditCursor");
    }
    if (changed && change_callback_ && !finished(*this)) {
        change_callback_();
    }
}

QVariant InlineTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query != Qt::ImCursorRectangle || !text_editor_bool(*this, "velmor.previewPaintsText") ||
        viewport() == nullptr) {
        return QTextEdit::inputMethodQuery(query);
    }
    QRect rect = text_editor_viewport_caret_rect(*this);
    const int thickness = caret_thickness(cursorWidth());
    if (!rect.isValid() || thickness == 0) {
        return QTextEdit::inputMethodQuery(query);
    }
    if (text_editor_is_vertical(*this)) {
        rect.setBottom(std::max(viewport()->height() - 1, rect.top() + thickness - 1));
    } else {
        rect.setRight(rect.left() + thickness - 1);
    }
    // On the transformed overlay the caret stands where the text is drawn.
    if (text_editor_bool(*this, "velmor.transformedPreviewOverlayActive") && parentWidget() != nullptr) {
        const TransformedTextEditOverlay* overlay = transformed_text_edit_overlay_for_canvas(parentWidget());
        // The overlay may be tracking another editor; the untransformed rectangle is then
        // returned.
        if (overlay != nullptr && overlay->tracked_editor() == this) {
            const QRect bounds = overlay->canvas_bounds_for_editor_rect(
                QRectF(rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1));
            // The bounds are in canvas coordinates and the answer is in viewport coordinates.
            // mapFrom() needs an ancestor, which the canvas is as this editor's parent.
            return QRect(viewport()->mapFrom(parentWidget(), bounds.topLeft()), bounds.size());
        }
    }
    return rect;
}

bool InlineTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    if (source == nullptr) {
        return false;
    }
    return source->hasText() || QTextEdit::canInsertFromMimeData(source);
}

void InlineTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr) {
        return;
    }
    if (!source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    // Text is preferred over richer formats, so pasted formatting is dropped and the text takes
    // the format at the caret.
    cursor.insertText(source->text(), currentCharFormat());
    // textCursor() returned a copy, so the moved caret has to be set back.
    setTextCursor(cursor);
    ensureCursorVisible();
}

// True means that the request belongs to the inline text editor, not that a step was made: it is
// also returned when the history is empty or the session is finished.
bool step_text_session_history(QTextEdit& edit, bool undo) {
    if (edit.objectName() != QLatin1String("inlineTextEditor")) {
        return false;
    }
    if (auto* inline_edit = qobject_cast<InlineTextEdit*>(&edit)) {
        inline_edit->step_history(undo);
    }
    return true;
}

void reset_text_editor_scroll(QTextEdit* editor) {
    if (editor == nullptr) {
        return;
    }
    for (QScrollBar* bar : {editor->horizontalScrollBar(), editor->verticalScrollBar()}) {
        if (bar != nullptr && bar->value() != 0) {
            // Blocking keeps valueChanged from reaching listeners, the scroll area included. The
            // previous state is restored rather than false, so a caller's own blocking survives.
            const bool blocked = bar->blockSignals(true);
            bar->setValue(0);
            bar->blockSignals(blocked);
        }
    }
}

}  // namespace velmor::ui

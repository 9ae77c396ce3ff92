#pragma once

// The rich-text editor the Type tools lay over the canvas (object name
// "inlineTextEditor"). Its whole edit state lives in the "velmor.…"
// properties read through inline_text_editor_properties.h. While the canvas
// paints the text ("velmor.previewPaintsText") the widget paints only the
// selection and a blinking caret; it always draws the box outline, turns the
// arrow keys for vertical text, steps the edit's own undo history past the
// program's formatting steps, records the input method's composition in
// properties and trims its context menu. GUI thread only.

#include <QElapsedTimer>
#include <QList>
#include <QTextEdit>

#include <functional>

class QAction;
class QTimer;

namespace velmor::ui {

// The blink phase for a cursor flash time in milliseconds: max(F / 3, 80);
// 0 when F is below 1 (no blinking).
[[nodiscard]] int text_caret_blink_phase_ms(int flash_time_ms) noexcept;
// Half a phase, never below 40 ms; 80 ms without blinking.
[[nodiscard]] int text_caret_blink_interval_ms(int flash_time_ms) noexcept;

class InlineTextEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit InlineTextEdit(QWidget* canvas);
    ~InlineTextEdit() override;

    // Called when the widget itself changed the composition state.
    void set_change_callback(std::function<void()> callback) { change_callback_ = std::move(callback); }
    // Extra context-menu entries; a null entry stands for a separator.
    void set_context_actions_provider(std::function<QList<QAction*>()> provider) {
        context_actions_provider_ = std::move(provider);
    }
    [[nodiscard]] int caret_blink_interval() const;

    // One step of the edit's history: a user edit together with the
    // programmatic steps around it. Nothing while the edit is finished, while
    // a step runs, or when the document has nothing to undo (redo).
    void step_history(bool undo);

    // While the canvas paints the text, the cursor rectangle is the
    // renderer's caret; everything else is the base's answer.
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void blink_tick();
    [[nodiscard]] bool caret_phase_visible() const;

    QElapsedTimer caret_phase_clock_;
    QTimer* caret_blink_timer_ = nullptr;
    std::function<void()> change_callback_;
    std::function<QList<QAction*>()> context_actions_provider_;
};

// For an editor named exactly "inlineTextEditor": steps its history and
// answers true; otherwise changes nothing and answers false.
[[nodiscard]] bool step_text_session_history(QTextEdit& edit, bool undo);
// Both scroll bars back to 0 with their signals blocked; null does nothing.
void reset_text_editor_scroll(QTextEdit* editor);

}  // namespace velmor::ui

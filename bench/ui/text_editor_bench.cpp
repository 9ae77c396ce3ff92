// The inline text editor over the canvas of a shown main window: one
// keystroke (key event, change marking and relayout) in a 2,000-character
// box text and in a 300-character vertical point text, the caret layout a
// keystroke's caret paint then needs, and the relayout after a zoom change;
// and a keystroke on the window's own road, in the Type tool's editor opened
// on a committed 2,000-character box text layer, until the window has run
// every event it caused (the live preview's timer and the repaint among
// them).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <memory>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/inline_text_edit.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/window/main_window.h"

#include "gui_stall_meter.h"
#include "text_bench_window.h"

namespace {

using velmor::ui::InlineTextEdit;

QString sample_text(int length) {
    return velmor::bench::repeated_text(QStringLiteral("The quick brown fox jumps over the lazy dog. "), length);
}

// A shown window with an 800 × 600 document and one editor on its canvas,
// wired as an opened edit is: every text change is marked and relaid out.
class EditorBench {
public:
    EditorBench(bool vertical, int length) {
        canvas_ = &host_.canvas();
        editor_ = new InlineTextEdit(canvas_);
        editor_->setObjectName(QStringLiteral("inlineTextEditor"));
        editor_->setFrameShape(QFrame::NoFrame);
        editor_->document()->setDocumentMargin(0);
        editor_->setFont(QFont(QStringLiteral("Liberation Sans")));
        editor_->setProperty("velmor.documentTextX", 20);
        editor_->setProperty("velmor.documentTextY", 20);
        editor_->setProperty("velmor.documentTextWidth", 600);
        editor_->setProperty("velmor.documentTextHeight", 560);
        editor_->setProperty("velmor.documentTextSize", 18);
        editor_->setProperty("velmor.documentTextFlow", vertical ? QStringLiteral("point") : QStringLiteral("box"));
        editor_->setProperty("velmor.documentTextFamily", QStringLiteral("Liberation Sans"));
        if (vertical) {
            editor_->setProperty("velmor.documentTextOrientation", QStringLiteral("vertical"));
            editor_->setProperty("velmor.verticalAnchor", QPointF(700.0, 20.0));
        }
        editor_->show();
        host_.window().relayout_text_editor(editor_, true);
        editor_->setPlainText(sample_text(length));
        host_.window().mark_text_editor_changed(editor_);
        host_.window().relayout_text_editor(editor_, true);
        QTextCursor end = editor_->textCursor();
        end.movePosition(QTextCursor::End);
        editor_->setTextCursor(end);
        QPointer<InlineTextEdit> guarded(editor_);
        velmor::ui::MainWindow* owner = &host_.window();
        QObject::connect(editor_, &QTextEdit::textChanged, editor_, [guarded, owner] {
            if (guarded) {
                owner->mark_text_editor_changed(guarded);
                owner->relayout_text_editor(guarded, true);
            }
        });
    }

    // Types one character, or deletes it again on every second call, so
    // the text keeps its length.
    void keystroke(bool type) {
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("x") : QString());
        QApplication::sendEvent(editor_, &press);
    }

    velmor::ui::MainWindow& window() { return host_.window(); }
    velmor::ui::CanvasWidget& canvas() { return *canvas_; }
    InlineTextEdit& editor() { return *editor_; }

private:
    velmor::bench::TextBenchWindow host_{"text_editor_bench"};
    velmor::ui::CanvasWidget* canvas_ = nullptr;
    InlineTextEdit* editor_ = nullptr;
};

void run_keystrokes(benchmark::State& state, bool vertical, int length, bool with_caret) {
    EditorBench bench(vertical, length);
    bool type = true;
    for (auto _ : state) {
        bench.keystroke(type);
        if (with_caret) {
            benchmark::DoNotOptimize(velmor::ui::text_editor_viewport_caret_rect(bench.editor()));
        }
        type = !type;
    }
    state.counters["characters"] = length;
}

void BM_BoxTextKeystroke2000(benchmark::State& state) { run_keystrokes(state, false, 2000, false); }
void BM_BoxTextKeystrokeWithCaret2000(benchmark::State& state) { run_keystrokes(state, false, 2000, true); }
void BM_VerticalTextKeystroke300(benchmark::State& state) { run_keystrokes(state, true, 300, false); }
void BM_VerticalTextKeystrokeWithCaret300(benchmark::State& state) { run_keystrokes(state, true, 300, true); }

// Each iteration flips the canvas between 100 % and 200 % and relays the
// 2,000-character box text out: every font size in the editor is rescaled.
void BM_ZoomChangeRelayout2000(benchmark::State& state) {
    EditorBench bench(false, 2000);
    bool doubled = false;
    for (auto _ : state) {
        doubled = !doubled;
        bench.canvas().set_zoom(doubled ? 2.0 : 1.0);
        bench.window().relayout_text_editor(&bench.editor(), false);
    }
}

// The window's events until none is left.
void run_window_events() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The window's events and timers for the given time.
void run_window_for(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void send_mouse(QWidget& target, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), target.mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

void BM_BoxTextKeystroke2000ThroughTheWindow(benchmark::State& state) {
    velmor::bench::TextBenchWindow host("text_editor_bench");
    velmor::ui::MainWindow& window = host.window();
    velmor::ui::CanvasWidget& canvas = host.canvas();
    window.activate_tool(velmor::ui::CanvasTool::Type);
    const QPoint from = canvas.widget_position_for_document_point(QPoint(20, 20));
    const QPoint to = canvas.widget_position_for_document_point(QPoint(620, 580));
    send_mouse(canvas, QEvent::MouseButtonPress, from);
    send_mouse(canvas, QEvent::MouseMove, to);
    send_mouse(canvas, QEvent::MouseButtonRelease, to);
    run_window_events();
    auto* editor = canvas.findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    if (editor == nullptr) {
        state.SkipWithError("the Type tool opened no editor");
        return;
    }
    editor->selectAll();
    editor->insertPlainText(sample_text(2000));
    run_window_events();
    if (!window.commit_active_text_editor()) {
        state.SkipWithError("the text was not committed");
        return;
    }
    run_window_events();
    const std::uint64_t id = window.session().document.layers().back().id();
    window.edit_text_layer(id);
    run_window_events();
    editor = canvas.findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    if (editor == nullptr) {
        state.SkipWithError("the text layer did not open for editing");
        return;
    }
    QTextCursor end = editor->textCursor();
    end.movePosition(QTextCursor::End);
    editor->setTextCursor(end);
    run_window_events();
    run_window_for(200);
    // Each keystroke's time is the window thread's longest stall from the key
    // to 150 ms after it, past the live preview's delay.
    bool type = true;
    double longest_ms = 0.0;
    for (auto _ : state) {
        double stall_ms = 0.0;
        {
            const velmor::bench::GuiStallMeter stall;
            QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                            type ? QStringLiteral("x") : QString());
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                              type ? QStringLiteral("x") : QString());
            QApplication::sendEvent(editor, &release);
            run_window_for(150);
            stall_ms = stall.longest_ms();
        }
        state.SetIterationTime(stall_ms / 1000.0);
        longest_ms = std::max(longest_ms, stall_ms);
        type = !type;
    }
    state.counters["longest_ms"] = longest_ms;
    state.counters["characters"] = static_cast<double>(editor->toPlainText().size());
}

BENCHMARK(BM_BoxTextKeystroke2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxTextKeystroke2000ThroughTheWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_BoxTextKeystrokeWithCaret2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerticalTextKeystroke300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerticalTextKeystrokeWithCaret300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomChangeRelayout2000)->Unit(benchmark::kMicrosecond);

}  // namespace

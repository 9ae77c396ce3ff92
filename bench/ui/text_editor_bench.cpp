// The inline text editor over the canvas of a shown main window: one
// keystroke (key event, change marking and relayout) in a 2,000-character
// box text and in a 300-character vertical point text, the caret layout a
// keystroke's caret paint then needs, and the relayout after a zoom change.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextCursor>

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

BENCHMARK(BM_BoxTextKeystroke2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxTextKeystrokeWithCaret2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerticalTextKeystroke300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerticalTextKeystrokeWithCaret300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoomChangeRelayout2000)->Unit(benchmark::kMicrosecond);

}  // namespace

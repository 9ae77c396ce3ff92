// New text through the window's own entry: one keystroke in 200 characters
// of Latin, Hebrew and Greek typed in a Latin face (each keystroke runs the
// uncovered-character substitution over the whole text), and the commit of a
// 2,000-character box into a text layer with its "Type" step.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

#include "text_bench_window.h"

namespace {

class CommitBench {
public:
    CommitBench() { host_.window().activate_tool(velmor::ui::CanvasTool::Type); }

    QTextEdit& open(QRect box, const QString& text, const QString& family) {
        host_.window().add_text_at(box.topLeft(), box, true);
        auto* editor = host_.window().active_canvas()->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
        QTextCharFormat format;
        format.setFontFamilies({family});
        editor->selectAll();
        editor->mergeCurrentCharFormat(format);
        editor->insertPlainText(text);
        QTextCursor end = editor->textCursor();
        end.movePosition(QTextCursor::End);
        editor->setTextCursor(end);
        return *editor;
    }

    velmor::ui::MainWindow& window() { return host_.window(); }

private:
    velmor::bench::TextBenchWindow host_{"text_commit_bench"};
};

// Types a Hebrew letter, or deletes it again on every second call.
void BM_KeystrokeWithSubstitution200(benchmark::State& state) {
    CommitBench bench;
    const QString mixed = QStringLiteral("Shalom ") + QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ") +
                          QStringLiteral("kalimera ") + QString::fromUtf8("\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7 ");
    QTextEdit& editor = bench.open(QRect(20, 20, 600, 300), velmor::bench::repeated_text(mixed, 200),
                                   QStringLiteral("Noto Sans"));
    bool type = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_unknown : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QString(QChar(0x05D0)) : QString());
        QApplication::sendEvent(&editor, &press);
        type = !type;
    }
    state.counters["characters"] = 200;
}

// Each iteration commits a freshly opened box; the opening and the removal of
// the committed layer are not timed.
void BM_CommitBox2000(benchmark::State& state) {
    CommitBench bench;
    const QString text =
        velmor::bench::repeated_text(QStringLiteral("The quick brown fox jumps over the lazy dog. "), 2000);
    for (auto _ : state) {
        state.PauseTiming();
        bench.open(QRect(20, 20, 700, 560), text, QStringLiteral("Liberation Sans"));
        state.ResumeTiming();
        bench.window().commit_active_text_editor();
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        velmor::Document& document = *bench.window().active_canvas()->document();
        document.remove_layer(document.layers().back().id());
        state.ResumeTiming();
    }
    state.counters["characters"] = 2000;
}

BENCHMARK(BM_KeystrokeWithSubstitution200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitBox2000)->Unit(benchmark::kMillisecond);

}  // namespace

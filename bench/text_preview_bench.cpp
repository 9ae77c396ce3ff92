// The live text preview over the canvas of a shown main window: keystrokes
// into a committed 2,000-character box text layer reopened by a click of the
// Type tool, upright, turned 30 degrees and upright under a view turned 15
// degrees. Each keystroke renders the preview the throttle would render and
// then runs the window's events until the exact preview of the new text is
// shown (the time per iteration); the counters are the window thread's time
// at the keystroke and at the preview's landing with its repaint, and the
// longest single stretch the window thread was busy. Also one step of a
// resize-handle drag with its relayout and preview, on the upright box's
// handle and on the transformed overlay of the turned box.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/background_workers.h"
#include "ui/text/inline_text_editor_layout.h"
#include "ui/window/main_window.h"

#include "text_bench_window.h"

namespace {

enum class Placement { upright, rotated, turned_view };

class PreviewBench {
public:
    explicit PreviewBench(Placement placement) {
        velmor::ui::MainWindow& window = host_.window();
        window.activate_tool(velmor::ui::CanvasTool::Type);
        window.add_text_at({40, 40}, QRect(40, 40, 560, 500), true);
        editor_ = find_editor();
        editor_->setPlainText(
            velmor::bench::repeated_text(QStringLiteral("The quick brown fox jumps over the lazy dog. "), 2000));
        const double a = 30.0 * std::numbers::pi / 180.0;
        if (placement == Placement::rotated) {
            velmor::ui::set_text_editor_transform_override(
                *editor_, {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 200.0, 40.0});
        }
        QKeyEvent commit(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QApplication::sendEvent(editor_, &commit);
        QCoreApplication::processEvents();
        if (find_editor() != nullptr) {
            return;  // not committed: reopened() says so
        }
        if (placement == Placement::turned_view) {
            host_.canvas().set_view_rotation(15.0);
        }
        // A point of the first line's text, where the Type tool's click opens the layer.
        const QPointF local(100.0, 12.0);
        const QPointF at = placement == Placement::rotated
                               ? QPointF(200.0 + local.x() * std::cos(a) - local.y() * std::sin(a),
                                         40.0 + local.x() * std::sin(a) + local.y() * std::cos(a))
                               : QPointF(40.0, 40.0) + local;
        const QPointF widget = host_.canvas().widget_position_for_document_point(at.toPoint());
        const QPointF global = host_.canvas().mapToGlobal(widget);
        QMouseEvent press(QEvent::MouseButtonPress, widget, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host_.canvas(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, widget, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&host_.canvas(), &release);
        QCoreApplication::processEvents();
        editor_ = find_editor();
        if (editor_ == nullptr) {
            return;
        }
        QTextCursor end = editor_->textCursor();
        end.movePosition(QTextCursor::End);
        editor_->setTextCursor(end);
        window.update_text_editor_preview(editor_);
        settle();
    }

    // The committed layer is open again in the editor.
    [[nodiscard]] bool reopened() const {
        return editor_ != nullptr && editor_->property("velmor.editingLayerId").isValid();
    }

    // Types one character, or deletes it again on every second call, then
    // renders the preview the throttle would render; answers the window
    // thread's time for it.
    qint64 keystroke(bool type) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("x") : QString());
        QApplication::sendEvent(editor_, &press);
        // The throttle's render runs now instead of at its deadline.
        editor_->setProperty("velmor.textPreviewGeneration",
                             editor_->property("velmor.textPreviewGeneration").toInt() + 1);
        editor_->setProperty("velmor.textPreviewPending", false);
        host_.window().update_text_editor_preview(editor_);
        return clock.nsecsElapsed();
    }

    // Runs the window's events until the newest preview is shown and
    // repainted; the nanoseconds of the busy event runs (each above 0.2 ms),
    // the longest into `longest`.
    qint64 settle(qint64* longest = nullptr) {
        qint64 busy = 0;
        const auto run = [&] {
            QElapsedTimer clock;
            clock.start();
            QCoreApplication::processEvents();
            const qint64 spent = clock.nsecsElapsed();
            if (spent > 200000) {
                busy += spent;
                if (longest != nullptr) {
                    *longest = std::max(*longest, spent);
                }
            }
        };
        // Between runs the thread sleeps, so that only runs with work count.
        while (velmor::ui::tracked_background_worker_count() > 0) {
            run();
            QThread::usleep(200);
        }
        run();
        run();
        return busy;
    }

    velmor::ui::MainWindow& window() { return host_.window(); }
    velmor::ui::CanvasWidget& canvas() { return host_.canvas(); }
    QTextEdit& editor() { return *editor_; }

private:
    QTextEdit* find_editor() { return host_.canvas().findChild<QTextEdit*>(QStringLiteral("inlineTextEditor")); }

    velmor::bench::TextBenchWindow host_{"text_preview_bench"};
    QTextEdit* editor_ = nullptr;
};

void run_keystrokes(benchmark::State& state, Placement placement) {
    PreviewBench bench(placement);
    if (!bench.reopened()) {
        state.SkipWithError("the committed text layer did not open again");
        return;
    }
    bool type = true;
    qint64 longest = 0;
    qint64 at_keystroke = 0;
    qint64 at_landing = 0;
    for (auto _ : state) {
        const qint64 key = bench.keystroke(type);
        longest = std::max(longest, key);
        at_keystroke += key;
        at_landing += bench.settle(&longest);
        type = !type;
    }
    const auto per_keystroke = [&state](qint64 ns) {
        return static_cast<double>(ns) / 1.0e6 / static_cast<double>(std::max<benchmark::IterationCount>(
                                                     state.iterations(), 1));
    };
    state.counters["characters"] = 2000;
    state.counters["keystroke_ms"] = per_keystroke(at_keystroke);
    state.counters["landing_ms"] = per_keystroke(at_landing);
    state.counters["longest_keystroke_ms"] = static_cast<double>(longest) / 1.0e6;
}

void BM_PreviewKeystrokeUpright2000(benchmark::State& state) { run_keystrokes(state, Placement::upright); }
void BM_PreviewKeystrokeRotated30Degrees2000(benchmark::State& state) { run_keystrokes(state, Placement::rotated); }
void BM_PreviewKeystrokeInAViewTurned15Degrees2000(benchmark::State& state) {
    run_keystrokes(state, Placement::turned_view);
}

// Each iteration moves the right handle 10 pixels out or back: the box,
// its relayout and the preview the throttle would render, until it is shown.
void BM_HandleDragStep2000(benchmark::State& state) {
    PreviewBench bench(Placement::upright);
    if (!bench.reopened()) {
        state.SkipWithError("the committed text layer did not open again");
        return;
    }
    QWidget* handle = bench.canvas().findChild<QWidget*>(QStringLiteral("textBoxResizeHandleRight"));
    const QPointF local(4, 4);
    const QPointF global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    bench.window().handle_text_editor_resize_event(handle, &bench.editor(), &press);
    bool out = true;
    for (auto _ : state) {
        const QPointF to = global + QPointF(out ? 10 : 0, 0);
        QMouseEvent move(QEvent::MouseMove, local, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        bench.window().handle_text_editor_resize_event(handle, &bench.editor(), &move);
        velmor::ui::flush_widget_drag_move();
        bench.window().update_text_editor_preview(&bench.editor());
        (void)bench.settle();
        out = !out;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    bench.window().handle_text_editor_resize_event(handle, &bench.editor(), &release);
}

// Each iteration drags the overlay's right handle of the turned box 10
// pixels out or back: the preview of the drag, the release that writes the
// box, its one relayout and the preview the throttle would render, until it
// is shown.
void BM_OverlayHandleDragStep2000(benchmark::State& state) {
    PreviewBench bench(Placement::rotated);
    if (!bench.reopened()) {
        state.SkipWithError("the committed text layer did not open again");
        return;
    }
    velmor::ui::TransformedTextEditOverlay* overlay =
        velmor::ui::transformed_text_edit_overlay_for_canvas(&bench.canvas());
    if (overlay == nullptr) {
        state.SkipWithError("the turned box shows no overlay");
        return;
    }
    bool out = true;
    for (auto _ : state) {
        const QVariantList sides = overlay->property("velmor.transformedTextSideHandleCenters").toList();
        const QPointF local = sides.value(3).toPointF() - QPointF(overlay->pos());
        const double a = 30.0 * std::numbers::pi / 180.0;
        const QPointF to = local + (out ? 10.0 : -10.0) * QPointF(std::cos(a), std::sin(a));
        const auto send = [overlay](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, overlay->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(overlay, &event);
        };
        send(QEvent::MouseButtonPress, local, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        velmor::ui::flush_widget_drag_move();
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QCoreApplication::processEvents();
        bench.window().update_text_editor_preview(&bench.editor());
        (void)bench.settle();
        out = !out;
    }
}

}  // namespace

BENCHMARK(BM_PreviewKeystrokeUpright2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewKeystrokeRotated30Degrees2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewKeystrokeInAViewTurned15Degrees2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandleDragStep2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayHandleDragStep2000)->Unit(benchmark::kMillisecond);

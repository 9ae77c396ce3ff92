// The live text preview over the canvas of a shown main window: one
// keystroke into a 2,000-character box text opened with the Type tool, up
// to the rendered preview layer (the throttle's render run at once), with the
// longest keystroke beside the mean, for upright text, text turned 30 degrees and an upright box under a view
// turned 15 degrees; and one step of a resize-handle drag with its relayout
// and preview, on the upright box's handle and on the transformed overlay of
// the turned box.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/transformed_text_edit_overlay.h"
#include "ui/dialogs/dialog_utils.h"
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
        editor_ = host_.canvas().findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
        editor_->setPlainText(
            velmor::bench::repeated_text(QStringLiteral("The quick brown fox jumps over the lazy dog. "), 2000));
        QTextCursor end = editor_->textCursor();
        end.movePosition(QTextCursor::End);
        editor_->setTextCursor(end);
        if (placement == Placement::rotated) {
            const double a = 30.0 * std::numbers::pi / 180.0;
            velmor::ui::set_text_editor_transform_override(
                *editor_, {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 200.0, 40.0});
        } else if (placement == Placement::turned_view) {
            host_.canvas().set_view_rotation(15.0);
        }
        window.update_text_editor_preview(editor_);
    }

    // Types one character, or deletes it again on every second call, then
    // renders the preview the throttle would render.
    void keystroke(bool type) {
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("x") : QString());
        QApplication::sendEvent(editor_, &press);
        host_.window().update_text_editor_preview(editor_);
    }

    velmor::ui::MainWindow& window() { return host_.window(); }
    velmor::ui::CanvasWidget& canvas() { return host_.canvas(); }
    QTextEdit& editor() { return *editor_; }

private:
    velmor::bench::TextBenchWindow host_{"text_preview_bench"};
    QTextEdit* editor_ = nullptr;
};

// The window thread is busy for the whole keystroke, so the longest one is
// also its longest stall.
void run_keystrokes(benchmark::State& state, Placement placement) {
    PreviewBench bench(placement);
    bool type = true;
    qint64 longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bench.keystroke(type);
        longest = std::max(longest, clock.nsecsElapsed());
        type = !type;
    }
    state.counters["characters"] = 2000;
    state.counters["longest_keystroke_ms"] = static_cast<double>(longest) / 1.0e6;
}

void BM_PreviewKeystrokeUpright2000(benchmark::State& state) { run_keystrokes(state, Placement::upright); }
void BM_PreviewKeystrokeRotated30Degrees2000(benchmark::State& state) { run_keystrokes(state, Placement::rotated); }
void BM_PreviewKeystrokeInAViewTurned15Degrees2000(benchmark::State& state) {
    run_keystrokes(state, Placement::turned_view);
}

// Each iteration moves the right handle 10 pixels out or back: the box,
// its relayout and the preview the throttle would render.
void BM_HandleDragStep2000(benchmark::State& state) {
    PreviewBench bench(Placement::upright);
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
        out = !out;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    bench.window().handle_text_editor_resize_event(handle, &bench.editor(), &release);
}

// Each iteration drags the overlay's right handle of the turned box 10
// pixels out or back: the preview of the drag, the release that writes the
// box, its one relayout and the preview the throttle would render.
void BM_OverlayHandleDragStep2000(benchmark::State& state) {
    PreviewBench bench(Placement::rotated);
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
        out = !out;
    }
}

}  // namespace

BENCHMARK(BM_PreviewKeystrokeUpright2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewKeystrokeRotated30Degrees2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewKeystrokeInAViewTurned15Degrees2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandleDragStep2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayHandleDragStep2000)->Unit(benchmark::kMillisecond);

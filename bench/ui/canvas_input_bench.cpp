// Pointer input on a 4096 × 4096 document of 50 layers in a shown window: a
// left Brush press through its admission, the undo snapshot and the first
// dab; the dispatch of each move of a 1,000-sample mouse or pen stroke; and
// the release that paints the last segment and closes the stroke's undo step.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <cmath>
#include <memory>
#include <vector>

#include "canvas_bench_workspace.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace {

using velmor::bench::Workspace;

constexpr int kStrokeSamples = 1000;

// A wavy stroke across the middle of the view, one widget position per sample.
std::vector<QPointF> stroke_path(const velmor::ui::CanvasWidget& canvas) {
    const QRectF view = canvas.view_content_rect();
    std::vector<QPointF> path;
    path.reserve(kStrokeSamples);
    for (int i = 0; i < kStrokeSamples; ++i) {
        const double t = static_cast<double>(i) / (kStrokeSamples - 1);
        path.emplace_back(view.left() + view.width() * (0.1 + 0.8 * t),
                          view.center().y() + view.height() * 0.3 * std::sin(t * 12.0));
    }
    return path;
}

void send(velmor::ui::CanvasWidget& canvas, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

// A pressure pen, sent to the canvas as the platform delivers tablet events.
class Pen {
public:
    Pen()
        : device_(std::make_unique<QPointingDevice>(
              QStringLiteral("bench pen"), 4711, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                  QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
              1, 3, QString(), QPointingDeviceUniqueId::fromNumericId(4711))) {}

    void send(velmor::ui::CanvasWidget& canvas, QEvent::Type type, QPointF at, double pressure,
              Qt::MouseButton button, Qt::MouseButtons buttons) const {
        QTabletEvent event(type, device_.get(), at, canvas.mapToGlobal(at), pressure, 0.0f, 0.0f, 0.0f, 0.0, 0.0f,
                           Qt::NoModifier, button, buttons);
        QApplication::sendEvent(&canvas, &event);
    }

private:
    std::unique_ptr<QPointingDevice> device_;
};

enum class Input { Mouse, Pen };

// The pen's pressure along the stroke: a slow swell from light to full and back.
double pressure_at(std::size_t index) {
    return 0.55 + 0.45 * std::sin(static_cast<double>(index) / (kStrokeSamples - 1) * 3.14159265358979 - 0.5);
}

void press(velmor::ui::CanvasWidget& canvas, QPointF at, Input input, const Pen& pen) {
    if (input == Input::Pen) {
        pen.send(canvas, QEvent::TabletPress, at, pressure_at(0), Qt::LeftButton, Qt::LeftButton);
    } else {
        send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
}

void move_along(velmor::ui::CanvasWidget& canvas, const std::vector<QPointF>& path, Input input, const Pen& pen) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (input == Input::Pen) {
            pen.send(canvas, QEvent::TabletMove, path[i], pressure_at(i), Qt::NoButton, Qt::LeftButton);
        } else {
            send(canvas, QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
        }
    }
}

void release(velmor::ui::CanvasWidget& canvas, QPointF at, Input input, const Pen& pen) {
    if (input == Input::Pen) {
        pen.send(canvas, QEvent::TabletRelease, at, 0.0, Qt::LeftButton, Qt::NoButton);
    } else {
        send(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
}

enum class Stage { Press, Moves, Release };

// One stroke along the path per iteration, timing only the stage asked for.
// Undo drops each stroke, so that at most one written copy of the layer lives.
void time_stroke_stage(benchmark::State& state, Stage stage, bool whole_stroke, Input input = Input::Mouse) {
    Workspace workspace;
    const Pen pen;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    const std::vector<QPointF> path =
        whole_stroke ? stroke_path(canvas) : std::vector<QPointF>{canvas.view_content_rect().center()};
    const auto timed = [&state, stage](Stage part, bool on) {
        if (part == stage) {
            on ? state.ResumeTiming() : state.PauseTiming();
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        timed(Stage::Press, true);
        press(canvas, path.front(), input, pen);
        timed(Stage::Press, false);
        if (!canvas.pointer_interaction_active()) {
            state.SkipWithError("the press was refused");
            break;
        }
        timed(Stage::Moves, true);
        move_along(canvas, path, input, pen);
        timed(Stage::Moves, false);
        timed(Stage::Release, true);
        release(canvas, path.back(), input, pen);
        timed(Stage::Release, false);
        const bool ended = !canvas.pointer_interaction_active();
        workspace.window().undo();
        state.ResumeTiming();
        if (!ended) {
            state.SkipWithError("the release left the stroke running");
            break;
        }
    }
}

void BM_PressToFirstDab(benchmark::State& state) { time_stroke_stage(state, Stage::Press, false); }
BENCHMARK(BM_PressToFirstDab)->Unit(benchmark::kMillisecond);

// The time per iteration covers the stroke's 999 moves; the per-move counter
// divides it by them.
void BM_MouseStrokeMoves(benchmark::State& state) {
    time_stroke_stage(state, Stage::Moves, true);
    state.counters["per_move"] = benchmark::Counter(kStrokeSamples - 1, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_MouseStrokeMoves)->Unit(benchmark::kMillisecond);

// The same stroke drawn with a pen whose pressure swells and fades: each
// tablet move becomes the pen sample and the canvas's own mouse move.
void BM_TabletStrokeMoves(benchmark::State& state) {
    time_stroke_stage(state, Stage::Moves, true, Input::Pen);
    state.counters["per_move"] = benchmark::Counter(kStrokeSamples - 1, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_TabletStrokeMoves)->Unit(benchmark::kMillisecond);

// The release after a 1,000-sample stroke: the last segment, the stroke's end
// and its undo step.
void BM_ReleaseToUndoStep(benchmark::State& state) { time_stroke_stage(state, Stage::Release, true); }
BENCHMARK(BM_ReleaseToUndoStep)->Unit(benchmark::kMillisecond);

}  // namespace

// Clone Stamp strokes on a 4096 × 4096 layer in a shown window: the press to
// its first dab (the stroke-start snapshot copies no whole image), one dab
// segment at 50 and 300 pixels on one thread and on all, and one repaint of
// the painted hover outline of a 300-pixel brush.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <optional>

#include "bench_noise_layer.h"
#include "canvas_bench_workspace.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace {

using velmor::bench::send_mouse;
using velmor::bench::Workspace;
using velmor::ui::CanvasTool;
using velmor::ui::CanvasWidget;

constexpr int kSide = 4096;

velmor::Document noise_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    document.add_pixel_layer("Noise", velmor::bench::noise_layer(kSide, 7, true));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// A clone workspace at zoom 1 with the source set left of the view's centre.
struct CloneWorkspace {
    explicit CloneWorkspace(int size) : workspace(noise_document()) {
        CanvasWidget& c = canvas();
        c.set_zoom(1.0);
        c.set_tool(CanvasTool::Clone);
        c.set_brush_size(size);
        c.set_brush_softness(50);
        c.set_retouch_sample_layers(velmor::SampleLayers::current);
        centre = c.view_content_rect().center();
        const QPointF source = centre - QPointF(400, 0);
        send_mouse(c, QEvent::MouseButtonPress, source, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
        send_mouse(c, QEvent::MouseButtonRelease, source, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    }
    CanvasWidget& canvas() { return workspace.canvas(); }

    Workspace workspace;
    QPointF centre;
};

void BM_ClonePressToFirstDab(benchmark::State& state) {
    CloneWorkspace w(50);
    CanvasWidget& canvas = w.canvas();
    for (auto _ : state) {
        send_mouse(canvas, QEvent::MouseButtonPress, w.centre, Qt::LeftButton, Qt::LeftButton);
        state.PauseTiming();
        const bool running = canvas.pointer_interaction_active();
        send_mouse(canvas, QEvent::MouseButtonRelease, w.centre, Qt::LeftButton, Qt::NoButton);
        w.workspace.window().undo();
        state.ResumeTiming();
        if (!running) {
            state.SkipWithError("the press was refused");
            break;
        }
    }
}
BENCHMARK(BM_ClonePressToFirstDab)->Unit(benchmark::kMillisecond);

// One 20-pixel move segment of a running stroke at the brush size; the
// second argument 1 runs it on the calling thread only.
void BM_CloneDabSegment(benchmark::State& state) {
    if (state.range(1) == 1) {
        qputenv("VELMOR_RENDER_SINGLE_THREADED", "1");
    }
    {
        CloneWorkspace w(static_cast<int>(state.range(0)));
        CanvasWidget& canvas = w.canvas();
        send_mouse(canvas, QEvent::MouseButtonPress, w.centre, Qt::LeftButton, Qt::LeftButton);
        double x = 0.0;
        for (auto _ : state) {
            x = x >= 800.0 ? 0.0 : x + 20.0;
            send_mouse(canvas, QEvent::MouseMove, w.centre + QPointF(x - 400.0, 100.0 * (x > 400.0)), Qt::NoButton,
                       Qt::LeftButton);
        }
        send_mouse(canvas, QEvent::MouseButtonRelease, w.centre, Qt::LeftButton, Qt::NoButton);
    }
    qunsetenv("VELMOR_RENDER_SINGLE_THREADED");
}
BENCHMARK(BM_CloneDabSegment)
    ->ArgNames({"size", "single"})
    ->Args({50, 1})
    ->Args({50, 0})
    ->Args({300, 1})
    ->Args({300, 0})
    ->Unit(benchmark::kMillisecond);

// A hover move of a 300-pixel brush at zoom 1 and the repaint of the old and
// new outline areas it asks for.
void BM_HoverOutlineRepaint(benchmark::State& state) {
    CloneWorkspace w(300);
    CanvasWidget& canvas = w.canvas();
    canvas.set_tool(CanvasTool::Brush);
    double dx = 0.0;
    for (auto _ : state) {
        dx = dx > 0.0 ? -3.0 : 3.0;
        send_mouse(canvas, QEvent::MouseMove, w.centre + QPointF(dx, 0.0), Qt::NoButton, Qt::NoButton);
        QApplication::processEvents();  // paints the areas the move asked for
    }
}
BENCHMARK(BM_HoverOutlineRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

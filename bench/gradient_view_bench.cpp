// The view-only gradient preview of a 4096 × 4096 gradient fill layer in an
// offscreen window: one preview of a changed gradient at zoom 100 % (the
// visible part at full size) and 25 % (the whole canvas at a quarter), the
// reduced copy already made.

#include <benchmark/benchmark.h>

#include <utility>

#include "bench_window.h"
#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

// Times how fast the canvas shows a changed gradient without editing the document. A document with
// one gradient fill layer is opened in a window, the canvas is sized, zoomed and centred, and its
// render cache is made ready before the loop starts. Each iteration then builds a new gradient,
// places its line and passes it to the canvas under the layer's id.
constexpr int kSide = 4096;

LayerStyleGradient gradient(RgbColor from, RgbColor to) {
    LayerStyleGradient g;
    g.definition.color_stops = {GradientColorStop{0.0f, from, 0.5f}, GradientColorStop{1.0f, to, 0.5f}};
    g.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    g.align_with_layer = false;
    return g;
}

Document fill_document() {
    Document document(kSide, kSide, PixelFormat::rgba8());
    Layer layer(document.allocate_layer_id(), "Gradient Fill 1", PixelBuffer(kSide, kSide, PixelFormat::rgba8()));
    layer.metadata()["velmor.vector.shape"] = "1";
    VectorShapeContent content;
    content.fill.kind = VectorFillKind::gradient;
    content.fill.gradient = gradient({0, 200, 0}, {0, 0, 90});
    layer.set_vector_shape(std::move(content));
    document.add_layer(std::move(layer));
    // The layer was moved into the document, so its id is read from there.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Argument: the zoom in percent.
void BM_GradientViewPreview(benchmark::State& state) {
    bench::BenchWindow bench("gradient_view_bench");
    bench.window->show();
    bench.window->add_document_session(fill_document(), "bench.psd", QString(), "Open",
                                       ui::MainWindow::SessionActivation::activate, {});
    ui::CanvasWidget& canvas = *bench.window->session().canvas;
    canvas.resize(1600, 1000);
    canvas.set_zoom(static_cast<double>(state.range(0)) / 100.0);
    canvas.center_document_in_view();
    // Must come before the loop, or the first preview would also pay for building the cache.
    canvas.ensure_render_cache();
    const std::uint64_t id = canvas.document()->layers().back().id();
    const Rect whole{0, 0, kSide, kSide};
    int step = 0;
    for (auto _ : state) {
        LayerStyleGradient g = gradient({255, 0, 0}, {0, 0, 255});
        // Moves the line's end through eight positions, so that successive previews differ: step 3
        // gives 1792 and 896, step 7 gives 2816 and 1408, and step 8 starts again at 1024 and 512.
        const double end = 1024.0 + 256.0 * (step++ % 8);
        place_gradient_fill_line(g, whole, {0.0, 0.0, end, end / 2.0});
        // A declined preview has drawn nothing worth timing, so the run ends with an error.
        if (!canvas.show_gradient_fill_view_preview(id, g, whole)) {
            state.SkipWithError("the preview was declined");
            break;
        }
    }
    state.counters["pixels"] = static_cast<double>(canvas.render_cache_diagnostics().gradient_view_pixels);
}
BENCHMARK(BM_GradientViewPreview)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

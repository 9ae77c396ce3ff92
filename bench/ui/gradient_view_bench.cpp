// The gradient drag preview and the eyedropper on a 4096 × 4096 document of
// 20 noise layers in a 1920 × 1080 canvas: one full paint of the widget
// during a linear and an angle gradient drag (the angle ramp is sampled into
// a texture) at 100 % and 25 %, and one 101 × 101 eyedropper sample of all
// layers and of the current layer; one drag step of a gradient fill layer's
// end handle on a 4096 × 4096 document to the live edit it sends; one view
// preview of a changed gradient on such a layer at 100 % and 25 %.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_noise_layer.h"
#include "canvas_bench_workspace.h"
#include "core/color/gradient_tool.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 20;
constexpr int kWidgetWidth = 1920;
constexpr int kWidgetHeight = 1080;

struct GradientWorkspace {
    GradientWorkspace() : document(kSide, kSide, velmor::PixelFormat::rgba8()) {
        velmor::bench::application();
        for (int i = 0; i < kLayers; ++i) {
            document.add_pixel_layer("Layer " + std::to_string(i + 1),
                                     velmor::bench::noise_layer(kSide, static_cast<std::uint32_t>(i + 1), i == 0));
        }
        document.set_active_layer(document.layers().back().id());
        canvas = std::make_unique<velmor::ui::CanvasWidget>();
        canvas->resize(kWidgetWidth, kWidgetHeight);
        canvas->set_document(&document);
        canvas->ensure_render_cache();
        target = QImage(kWidgetWidth, kWidgetHeight, QImage::Format_ARGB32_Premultiplied);
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }

    velmor::Document document;
    std::unique_ptr<velmor::ui::CanvasWidget> canvas;
    QImage target;
};

// A 4096 × 4096 document whose active layer is a gradient fill of `gradient`.
velmor::Document gradient_fill_document(velmor::LayerStyleGradient gradient) {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    velmor::Layer layer(document.allocate_layer_id(), "Gradient Fill 1",
                        velmor::PixelBuffer(kSide, kSide, velmor::PixelFormat::rgba8()));
    layer.metadata()["velmor.vector.shape"] = "1";
    velmor::VectorShapeContent content;
    content.fill.kind = velmor::VectorFillKind::gradient;
    content.fill.gradient = std::move(gradient);
    content.fill.gradient.align_with_layer = false;
    layer.set_vector_shape(std::move(content));
    document.add_layer(std::move(layer));
    document.set_active_layer(document.layers().back().id());
    return document;
}

GradientWorkspace& workspace() {
    static GradientWorkspace* w = new GradientWorkspace;
    return *w;
}

// Arguments: the method (0 linear, 2 angle) and the zoom in percent.
void BM_GradientDragPreviewPaint(benchmark::State& state) {
    GradientWorkspace& w = workspace();
    w.canvas->set_tool(velmor::ui::CanvasTool::Gradient);
    w.canvas->set_gradient_method(static_cast<velmor::GradientMethod>(state.range(0)));
    w.canvas->set_zoom(static_cast<double>(state.range(1)) / 100.0);
    w.canvas->center_document_in_view();
    w.mouse(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
    w.mouse(QEvent::MouseMove, QPoint(1500, 800), Qt::NoButton, Qt::LeftButton);
    const QRegion all(0, 0, kWidgetWidth, kWidgetHeight);
    for (auto _ : state) {
        w.canvas->render(&w.target, QPoint(), all);
        benchmark::DoNotOptimize(w.target.constBits());
    }
    w.canvas->cancel_shape_drag();
}
BENCHMARK(BM_GradientDragPreviewPaint)
    ->Args({0, 100})
    ->Args({2, 100})
    ->Args({0, 25})
    ->Args({2, 25})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: the sample layers (2 all layers, 0 the current layer).
void BM_EyedropperSample101(benchmark::State& state) {
    GradientWorkspace& w = workspace();
    w.canvas->set_tool(velmor::ui::CanvasTool::Pick);
    w.canvas->set_eyedropper_sample_size(101);
    w.canvas->set_eyedropper_sample_layers(static_cast<velmor::SampleLayers>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        w.canvas->pick_color(QPoint(1000 + (step % 50) * 40, 1000 + (step / 50 % 50) * 40));
        ++step;
        benchmark::DoNotOptimize(w.canvas->primary_color());
    }
}
BENCHMARK(BM_EyedropperSample101)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The press on the end handle, then one move per iteration to alternating
// points and the live edit it sends (the 33 ms throttle left out).
void BM_GradientHandleDragStep(benchmark::State& state) {
    velmor::bench::application();
    velmor::LayerStyleGradient gradient;
    gradient.definition.color_stops = {{0.0f, {255, 0, 0}}, {0.5f, {0, 255, 0}}, {1.0f, {0, 0, 255}}};
    gradient.definition.alpha_stops = {{0.0f, 1.0f}, {1.0f, 0.5f}};
    gradient.angle_degrees = 0.0f;
    velmor::Document document = gradient_fill_document(std::move(gradient));
    velmor::ui::CanvasWidget canvas;
    canvas.resize(kWidgetWidth, kWidgetHeight);
    canvas.set_document(&document);
    canvas.set_tool(velmor::ui::CanvasTool::Gradient);
    canvas.set_zoom(0.25);
    canvas.center_document_in_view();
    std::int64_t live = 0;
    canvas.set_gradient_fill_edit_callback([&live](std::uint64_t, const velmor::LayerStyleGradient&,
                                                   velmor::ui::GradientFillEditPhase phase, std::uint64_t,
                                                   const QString&, velmor::ui::GradientHandleTarget) {
        live += phase == velmor::ui::GradientFillEditPhase::Live ? 1 : 0;
    });
    const QPointF end = *canvas.gradient_fill_handle_widget_position({velmor::ui::GradientHandlePartKind::EndPoint});
    QMouseEvent press(QEvent::MouseButtonPress, end, end, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
    int step = 0;
    for (auto _ : state) {
        canvas.update_gradient_fill_handle_drag(end + QPointF(0.0, 10.0 + (step++ % 2) * 10.0), Qt::NoModifier);
        canvas.send_gradient_fill_preview();
    }
    canvas.cancel_gradient_fill_handle_drag();
    state.counters["live_edits"] = static_cast<double>(live);
}
BENCHMARK(BM_GradientHandleDragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One view preview of a changed gradient on a shown 4096 × 4096 gradient fill
// layer, its reduced copy already made; argument: the zoom in percent (100:
// the visible part at full size, 25: the whole canvas at a quarter).
void BM_GradientFillViewPreview(benchmark::State& state) {
    velmor::bench::application();
    velmor::LayerStyleGradient first;
    first.definition.color_stops = {{0.0f, {0, 200, 0}}, {1.0f, {0, 0, 90}}};
    velmor::Document document = gradient_fill_document(std::move(first));
    const std::uint64_t id = document.layers().back().id();
    velmor::ui::CanvasWidget canvas;
    canvas.resize(kWidgetWidth, kWidgetHeight);
    canvas.set_document(&document);
    canvas.show();
    canvas.set_zoom(static_cast<double>(state.range(0)) / 100.0);
    canvas.center_document_in_view();
    canvas.ensure_render_cache();
    const velmor::Rect whole{0, 0, kSide, kSide};
    int step = 0;
    for (auto _ : state) {
        velmor::LayerStyleGradient gradient;
        gradient.definition.color_stops = {{0.0f, {255, 0, 0}}, {1.0f, {0, 0, 255}}};
        gradient.align_with_layer = false;
        const double end = 1024.0 + 256.0 * (step++ % 8);
        velmor::place_gradient_fill_line(gradient, whole, {0.0, 0.0, end, end / 2.0});
        if (!canvas.show_gradient_fill_view_preview(id, gradient, whole)) {
            state.SkipWithError("the preview was declined");
            break;
        }
    }
    state.counters["pixels"] = static_cast<double>(canvas.render_cache_diagnostics().gradient_view_pixels);
}
BENCHMARK(BM_GradientFillViewPreview)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

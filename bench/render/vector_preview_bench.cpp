// Dynamic Vector Preview at 400 %: a 4096 × 4096 document of 200 shape
// layers with drop shadows and strokes, one 1920 × 1080 view; the first
// render (scene snapshot and render) and a re-render after one layer
// changed. Beside it, the painted-pixel outline of a 4096 × 4096 noise layer
// whose pixels are a quarter transparent: its presence pyramid, and one
// outline frame of the shown window's canvas fitted to the view and at 100 %.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_application.h"
#include "bench_noise_layer.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "render/pixel_presence.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/vector_preview_render.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

// Times two parts of the canvas display: rendering vector shapes sharply at high zoom, and
// outlining the painted pixels of a layer. For the first, shapes_document() builds a grid of shape
// layers once, and two benchmarks snapshot it into a scene and render that scene for the view from
// view_at_400(). For the second, speckled_layer() provides noise with hard transparent holes; one
// benchmark builds its presence pyramid directly, while the other opens a real main window, lets a
// repaint build the pyramid, and then times single outline frames.
constexpr int kSide = 4096;
constexpr int kShapes = 200;

velmor::Layer shape_layer(velmor::Document& document, int index) {
    using namespace velmor;
    // Twenty columns 200 pixels apart and rows 400 apart, so 200 shapes fill ten rows and stay
    // inside the canvas. Index 47 is column 7, row 2: x = 1440.5, y = 840.25, and h = 120 + 5 * 20
    // = 220. The fractions put the edges between pixel boundaries, so they need antialiasing.
    const double x = 40.0 + (index % 20) * 200.0 + 0.5;
    const double y = 40.0 + (index / 20) * 400.0 + 0.25;
    const double w = 150.0;
    const double h = 120.0 + (index % 7) * 20.0;
    // All three points of an anchor coincide, which makes the sides straight.
    const auto anchor = [](double px, double py) { return PathAnchor{px, py, px, py, px, py}; };
    VectorShapeContent content;
    content.path.subpaths.push_back(
        PathSubpath{{anchor(x, y), anchor(x + w, y), anchor(x + w, y + h), anchor(x, y + h)}});
    content.fill.color = RgbColor{static_cast<std::uint8_t>(index), 90, 200};
    // Even indices get a vector stroke here, and multiples of 3 get a layer style stroke further
    // down, so multiples of 6 carry both and index 1, for example, neither.
    content.stroke.enabled = index % 2 == 0;
    content.stroke.width = 3.0;
    // Starts with an empty buffer; the raster is made below, once the shape content has been set
    // on the layer.
    Layer layer(document.allocate_layer_id(), "Shape " + std::to_string(index), PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    // Leaves a margin for the stroke and the antialiased edge. For index 0 the box spans x from 32
    // to 198 around a shape from 40.5 to 190.5, so 8.5 pixels are free on the left and 7.5 on the
    // right.
    const Rect box{static_cast<int>(x) - 8, static_cast<int>(y) - 8, static_cast<int>(w) + 16, static_cast<int>(h) + 16};
    update_vector_shape_raster(layer, box, &document.metadata().pattern_store);
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = 6.0f;
    shadow.size = 8.0f;
    layer.layer_style().drop_shadows.push_back(shadow);
    if (index % 3 == 0) {
        LayerStroke stroke;
        stroke.enabled = true;
        stroke.size = 2.0f;
        layer.layer_style().strokes.push_back(stroke);
    }
    return layer;
}

velmor::Document& shapes_document() {
    static velmor::Document document = [] {
        velmor::Document d(kSide, kSide, velmor::PixelFormat::rgba8());
        // The paper is added first and lies at index 0, so shape i is found at layers()[i + 1].
        d.add_pixel_layer("Paper", velmor::bench::noise_layer(kSide, 3, true));
        for (int i = 0; i < kShapes; ++i) {
            d.add_layer(shape_layer(d, i));
        }
        return d;
    }();
    return document;
}

velmor::ui::VectorPreviewView view_at_400() {
    velmor::ui::VectorPreviewView view;
    view.size = QSize(1920, 1080);
    view.scale = 4.0;
    // The offset is in view pixels, hence the factor 4. The view covers 480 × 270 document pixels
    // from (1000, 1200), which takes in shapes 65 and 66 and the left part of 67.
    view.offset = QPointF(-4.0 * 1000.0, -4.0 * 1200.0);
    return view;
}

void vector_preview_first_render(benchmark::State& state) {
    const velmor::Document& document = shapes_document();
    const velmor::ui::VectorPreviewView view = view_at_400();
    std::uint64_t peak = 0;
    for (auto _ : state) {
        // The snapshot is inside the loop on purpose: the first render of a document has to pay
        // for it as well.
        const velmor::ui::VectorPreviewScene scene = velmor::ui::build_vector_preview_scene(document);
        const velmor::ui::VectorPreviewResult result = velmor::ui::render_vector_preview(scene, view, 0, nullptr);
        // A null image means that no preview was produced; the run is then reported as an error,
        // because its time would be meaningless.
        if (result.image.isNull()) {
            state.SkipWithError("the preview fell back");
            return;
        }
        peak = result.peak_bytes;
        benchmark::DoNotOptimize(result.image.constBits());
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(vector_preview_first_render)->Unit(benchmark::kMillisecond)->UseRealTime();

void vector_preview_after_one_layer_changed(benchmark::State& state) {
    // A copy, so the opacity changes below do not reach the shared document that the other
    // benchmark renders.
    velmor::Document document = shapes_document();
    const velmor::ui::VectorPreviewView view = view_at_400();
    // The view's image is held by the canvas during the render.
    const std::uint64_t retained = 1920ull * 1080ull * 4ull;
    float opacity = 1.0f;
    for (auto _ : state) {
        // Alternates 0.4, 0.9, 0.4 and so on, so the layer differs from the previous render in
        // every iteration.
        opacity = opacity > 0.5f ? 0.4f : 0.9f;
        document.layers()[100].set_opacity(opacity);
        const velmor::ui::VectorPreviewScene scene = velmor::ui::build_vector_preview_scene(document);
        const velmor::ui::VectorPreviewResult result =
            velmor::ui::render_vector_preview(scene, view, retained, nullptr);
        if (result.image.isNull()) {
            state.SkipWithError("the preview fell back");
            return;
        }
        benchmark::DoNotOptimize(result.image.constBits());
    }
}
BENCHMARK(vector_preview_after_one_layer_changed)->Unit(benchmark::kMillisecond)->UseRealTime();

// Noise whose alpha is 0 for a quarter of the pixels: an outline everywhere.
velmor::PixelBuffer speckled_layer() {
    velmor::PixelBuffer pixels = velmor::bench::noise_layer(kSide, 5, false);
    std::uint8_t* d = pixels.data().data();
    for (std::size_t i = 0; i < static_cast<std::size_t>(kSide) * kSide; ++i, d += 4) {
        // Red values 0 to 63 are a quarter of the byte range. The remaining pixels become fully
        // opaque, so alpha is either 0 or 255.
        d[3] = d[0] < 64 ? 0 : 255;
    }
    return pixels;
}

void pixel_presence_of_noise_layer(benchmark::State& state) {
    const velmor::Layer layer(1, "Noise", speckled_layer());
    for (auto _ : state) {
        const velmor::PixelPresence pyramid = velmor::build_pixel_presence(layer, {0, 0, kSide, kSide});
        benchmark::DoNotOptimize(pyramid.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSide) * kSide);
}
BENCHMARK(pixel_presence_of_noise_layer)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the outline at the canvas's zoom (0 fits the document to the view).
void painted_pixel_outline_frame(benchmark::State& state) {
    // Qt needs the application object before any widget is created.
    velmor::bench::offscreen_application("vector_preview_bench");
    QTemporaryDir settings;
    // Both settings locations point to the temporary folder before the window exists, so the run
    // neither depends on the user's preferences nor changes them.
    velmor::ui::set_app_settings_root(settings.path());
    qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
    auto window = std::make_unique<velmor::ui::MainWindow>();
    window->resize(1600, 1000);
    window->show();
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    document.add_pixel_layer("Noise", speckled_layer());
    // Must happen before the document is moved into the session below.
    document.set_active_layer(document.layers().back().id());
    window->add_document_session(std::move(document), "bench.png", QString(), "Open",
                                 velmor::ui::MainWindow::SessionActivation::activate, {});
    velmor::ui::CanvasWidget& canvas = *window->session().canvas;
    // Any argument other than 0 means a zoom of 1.0; the 100 in the registration serves as a
    // readable label.
    if (state.range(0) == 0) {
        canvas.fit_to_view();
    } else {
        canvas.set_zoom(1.0);
    }
    canvas.set_painted_pixel_outline_visible(true);
    canvas.repaint();  // builds the presence pyramid
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // The frame function is called directly below, so the pyramid has to exist by now; without it
    // there is nothing to measure.
    if (canvas.painted_pixels().presence == nullptr) {
        state.SkipWithError("no outline was drawn");
        return;
    }
    // Describes the frame as the canvas currently shows it: the document's corners mapped to
    // widget coordinates, the view transform and the widget size. It has to be filled after the
    // zoom is set, since these values depend on it.
    velmor::ui::CanvasWidget::PaintedPixelFrameKey key;
    key.origin = canvas.painted_pixels().origin;
    const QPointF a = canvas.widget_position_f(QPointF(0, 0));
    const QPointF b = canvas.widget_position_f(QPointF(kSide, kSide));
    key.document_rect = QRectF(a, b);
    key.transform = canvas.view_transform().to_widget();
    key.widget_size = canvas.size();
    key.line_width = 3;
    key.color = 0xffff00ffu;
    for (auto _ : state) {
        QPoint position;
        const QImage frame = canvas.render_painted_pixel_outline(key, position);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Lets times from different canvas sizes be compared per pixel.
    state.counters["canvas_px"] = static_cast<double>(canvas.width()) * canvas.height();
    // The window goes first, while its settings folder still exists; the overrides are removed
    // after that.
    window.reset();
    qunsetenv("VELMOR_SETTINGS_DIR");
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(painted_pixel_outline_frame)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Free Transform costs on 4096 × 4096 documents in a hidden window with a
// connector session: committing one layer rotated 15° (bicubic), one preview
// frame of a corner drag on a 50-layer document (the drag update and a paint
// of the canvas), and an agent's layer.transform through the connector.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QJsonObject>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "mcp_bench_workspace.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

constexpr int kSide = 4096;

PixelBuffer pattern(int side, int seed) {
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* p = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x * 255 / side);
            p[1] = static_cast<std::uint8_t>(y * 255 / side);
            p[2] = static_cast<std::uint8_t>((x ^ y ^ seed) & 255);
            p[3] = 255;
        }
    }
    return pixels;
}

Document document_of(int layers) {
    Document document(kSide, kSide, PixelFormat::rgba8());
    for (int i = 0; i < layers; ++i) {
        document.add_pixel_layer("Layer " + std::to_string(i + 1), pattern(kSide, i));
    }
    document.set_active_layer(document.layers().back().id());
    return document;
}

// The corners of the box rotated by the angle about its centre.
ui::CanvasWidget::TransformQuad rotated_quad(const ui::CanvasWidget::TransformQuad& quad, double degrees) {
    const QPointF centre = (quad[0] + quad[2]) / 2.0;
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    t.translate(-centre.x(), -centre.y());
    ui::CanvasWidget::TransformQuad out{};
    for (std::size_t i = 0; i < quad.size(); ++i) {
        out[i] = t.map(quad[i]);
    }
    return out;
}

void BM_CommitRotatedLayer(benchmark::State& state) {
    bench::Workspace workspace("transform_commit_bench");
    ui::CanvasWidget& canvas = workspace.open_fitted(document_of(1));
    const Document original = *canvas.document();
    canvas.set_transform_interpolation(ui::TransformInterpolation::bicubic);
    for (auto _ : state) {
        state.PauseTiming();
        *canvas.document() = original;
        canvas.document_changed();
        canvas.set_selected_layer_ids({original.layers().back().id()});
        if (!canvas.begin_free_transform() ||
            !canvas.set_free_transform_quad(rotated_quad(canvas.free_transform_quad(), 15.0))) {
            state.SkipWithError("the session did not open");
            break;
        }
        state.ResumeTiming();
        canvas.commit_free_transform();
    }
}
BENCHMARK(BM_CommitRotatedLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One drag step of the bottom-right corner: the box update, the preview it
// asks for, and a paint of the canvas.
void BM_CornerDragFrame(benchmark::State& state) {
    bench::Workspace workspace("transform_commit_bench");
    ui::CanvasWidget& canvas = workspace.open_fitted(document_of(50));
    canvas.set_selected_layer_ids({canvas.document()->layers().back().id()});
    using Handle = ui::CanvasWidget::TransformHandle;
    if (!canvas.begin_free_transform() ||
        !canvas.begin_free_transform_handle_drag(Handle::BottomRight, QPointF(kSide, kSide))) {
        state.SkipWithError("the session did not open");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const double d = 40.0 * (1 + (step++ % 8));
        canvas.update_free_transform_preview(QPointF(kSide - d, kSide - d), Qt::NoModifier);
        benchmark::DoNotOptimize(canvas.grab());
    }
    canvas.cancel_free_transform();
}
BENCHMARK(BM_CornerDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// layer.transform rotating the layer 15° as an agent asks for it; the undo
// between runs is not timed.
void BM_ScriptedLayerTransform(benchmark::State& state) {
    bench::Workspace workspace("transform_commit_bench");
    workspace.open_fitted(document_of(1));
    const double c = std::cos(15.0 * M_PI / 180.0);
    const double s = std::sin(15.0 * M_PI / 180.0);
    const QString code =
        QStringLiteral("var d = app.activeDocument; d.layers[d.layers.length - 1].transform("
                       "{matrix: [%1, %2, %3, %1, 0, 0], interpolation: 'bicubic'});")
            .arg(c, 0, 'g', 17)
            .arg(s, 0, 'g', 17)
            .arg(-s, 0, 'g', 17);
    const QByteArray line = bench::tool_line("execute_script", QJsonObject{{"code", code}});
    const QByteArray undo = bench::tool_line("undo");
    for (auto _ : state) {
        benchmark::DoNotOptimize(workspace.round_trip(line));
        state.PauseTiming();
        workspace.round_trip(undo);
        workspace.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScriptedLayerTransform)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

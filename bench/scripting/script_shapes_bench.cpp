// What drawing with shape layers costs a script: one run adding 1,000 shape
// layers to a 2048 x 2048 document and transforming every one of them, and
// that run's two main parts measured alone: reading the geometry, paint and
// stroke forms into vector content, and rendering the layers from their
// content (once when added, once when transformed). What the whole run
// takes beyond the two parts is the script engine, the layer objects and
// the document's one undo step.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_application.h"
#include "script_bench_workspace.h"
#include "core/edit/vector_transform.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_geometry.h"
#include "scripting/vector/script_vector_paints.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

// Times a script that adds shape layers and transforms them, then times its form reading and its
// rendering separately. shape_forms builds one deterministic list for the three benchmarks: the
// script run receives it as JSON text pasted into its source, while the other two pass the same
// objects straight to the geometry, paint and stroke readers. The render benchmark does that
// reading before its loop, so its timing starts from finished vector content. Each benchmark
// reports kShapes items per iteration, which makes the per-shape figures comparable.
constexpr int kCanvas = 2048;
constexpr int kShapes = 1000;
// Every shape moves and grows by a tenth about the canvas origin.
constexpr std::array<double, 6> kTransform{1.1, 0.0, 0.0, 1.1, 12.0, 8.0};

QApplication& application() { return velmor::bench::offscreen_application("script_shapes_bench"); }

// A poster's worth of shapes, the same every run: rectangles, rounded
// rectangles, ellipses, arrows and stars of 40 to 230 pixels across the
// canvas, with solid and gradient fills and some dashed strokes.
QJsonArray shape_forms() {
    QJsonArray forms;
    for (int i = 0; i < kShapes; ++i) {
        // The factors 373 and 619 share no divisor with 1800, so no two of the 1,000 shapes have
        // the same x or the same y. Shape 5 lands at x = 1865 % 1800 = 65 and y = 3095 % 1800 =
        // 1295.
        const double x = (i * 373) % 1800;
        const double y = (i * 619) % 1800;
        // Sizes run from 40 to 229, so before stroking a right edge is at most 1799 + 229 = 2028,
        // inside the canvas. The transform can push it out: shape 106 has x = 1738 and size 162,
        // and its right edge goes from 1900 to 1900 * 1.1 + 12 = 2102.
        const double size = 40 + (i * 37) % 190;
        QJsonObject geometry;
        // Kind, fill and stroke go by i modulo 5, 3 and 4. These share no factor, so the mix
        // repeats after 60 shapes and each kind occurs with solid and gradient fills, both with
        // and without a stroke.
        switch (i % 5) {
        case 0: geometry = {{"type", "rectangle"}, {"x", x}, {"y", y}, {"width", size}, {"height", size * 0.6}}; break;
        case 1:
            geometry = {{"type", "rectangle"}, {"x", x}, {"y", y}, {"width", size}, {"height", size}, {"radius", 12}};
            break;
        case 2: geometry = {{"type", "ellipse"}, {"x", x}, {"y", y}, {"width", size}, {"height", size * 0.8}}; break;
        case 3:
            geometry = {{"type", "line"}, {"x1", x}, {"y1", y}, {"x2", x + size}, {"y2", y + size / 3},
                        {"weight", 4}, {"arrowEnd", true}};
            break;
        default:
            // Centre and radius keep the star in the size-by-size box at (x, y). Here i is 4, 9,
            // 14, 19 and so on, which gives 5, 6, 7 and 8 sides in turn.
            geometry = {{"type", "polygon"}, {"cx", x + size / 2}, {"cy", y + size / 2}, {"radius", size / 2},
                        {"sides", 5 + i % 4}, {"starInset", 40}};
            break;
        }
        QJsonObject appearance;
        if (i % 3 == 0) {
            appearance.insert("fill", QJsonObject{{"type", "gradient"},
                                                  {"gradient", QJsonObject{{"type", "linear"},
                                                                           {"angle", i % 360},
                                                                           {"colorStops", QJsonArray{
                                                                               QJsonObject{{"position", 0},
                                                                                           {"color", "#1d4ed8"}},
                                                                               QJsonObject{{"position", 1},
                                                                                           {"color", "#f59e0b"}}}}}}});
        } else {
            appearance.insert("fill", i % 2 == 0 ? "#dc2626" : "#16a34a");
        }
        if (i % 4 == 0) {
            appearance.insert("stroke", QJsonObject{{"width", 3}, {"paint", "#111827"}, {"dashes", QJsonArray{4, 2}}});
        }
        forms.append(QJsonObject{{"geometry", geometry}, {"appearance", appearance}});
    }
    return forms;
}

void BM_ScriptAddsAndTransformsShapes(benchmark::State& state) {
    velmor::bench::ScriptWorkspace workspace(application());
    // JSON text is also a valid JavaScript array literal, so it can go into the source unquoted.
    // Parsing it is then part of each timed run.
    const QString forms = QString::fromUtf8(QJsonDocument(shape_forms()).toJson(QJsonDocument::Compact));
    const QString matrix = QStringLiteral("[%1, %2, %3, %4, %5, %6]")
                               .arg(kTransform[0])
                               .arg(kTransform[1])
                               .arg(kTransform[2])
                               .arg(kTransform[3])
                               .arg(kTransform[4])
                               .arg(kTransform[5]);
    // The two-argument arg fills both markers in one pass, so the pasted forms are not themselves
    // searched for %2. The transforms start after the last add, when the document already holds
    // the whole set.
    const QString source =
        QStringLiteral("var d = app.activeDocument; var forms = %1; var made = [];"
                       "for (var i = 0; i < forms.length; ++i)"
                       "  made.push(d.addShape('Shape ' + i, forms[i].geometry, forms[i].appearance));"
                       "for (var j = 0; j < made.length; ++j) made[j].transformShape(%2);"
                       "velmor.setResult(d.layers.length);")
            .arg(forms, matrix);
    for (auto _ : state) {
        state.PauseTiming();
        // A new document per iteration keeps the layer count from growing from one iteration to
        // the next. The timed script reaches it through app.activeDocument; the id is kept for the
        // close.
        const QJsonValue opened = workspace.run(
            QStringLiteral("velmor.setResult(app.newDocument(%1, %1).id);").arg(kCanvas));
        state.ResumeTiming();
        const QJsonValue layers = workspace.run(source);
        state.PauseTiming();
        // The new document starts with one layer, so a complete run answers 1000 + 1 = 1001.
        if (layers.toInt() != kShapes + 1) {
            state.SkipWithError("the script did not add every shape");
        }
        workspace.run(QStringLiteral("app.getDocument('%1').close();").arg(opened.toString()));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
// Without UseRealTime the rates go by CPU time, as in the two benchmarks below, so the figures
// subtract like for like.
BENCHMARK(BM_ScriptAddsAndTransformsShapes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The geometry, paint and stroke forms of the run, read as its calls read them.
void BM_ReadShapeForms(benchmark::State& state) {
    velmor::bench::ScriptWorkspace workspace(application());
    const QJsonArray forms = shape_forms();
    for (auto _ : state) {
        // A new store per iteration, so that nothing an earlier pass may have put there is carried
        // into the next reading.
        velmor::PatternStore store;
        for (const QJsonValue& entry : forms) {
            const QJsonObject form = entry.toObject();
            const QJsonObject appearance = form.value("appearance").toObject();
            velmor::VectorShapeContent content =
                velmor::ui::script_vector::geometry(workspace.host(), form.value("geometry").toObject(), 72.0);
            content.fill = velmor::ui::script_vector::paint(workspace.host(), appearance.value("fill"), store,
                                                            content.fill);
            if (appearance.contains("stroke")) {
                // Set before the call because the current stroke is passed in as the last
                // argument: stroke() starts from an enabled one, and its result then replaces the
                // whole field. Forms without a stroke, three in four, keep what geometry()
                // returned.
                content.stroke.enabled = true;
                content.stroke = velmor::ui::script_vector::stroke(
                    workspace.host(), appearance.value("stroke").toObject(), store, content.stroke);
            }
            benchmark::DoNotOptimize(content.path.subpaths.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_ReadShapeForms)->Unit(benchmark::kMillisecond);

// The run's renders: each layer drawn from its content when it is added and
// again after its transform.
void BM_RenderShapesAddedAndTransformed(benchmark::State& state) {
    velmor::bench::ScriptWorkspace workspace(application());
    const QJsonArray forms = shape_forms();
    // Lives as long as the layers, since the paints are read into it here and the renders in the
    // loop are given the same store.
    velmor::PatternStore store;
    std::vector<velmor::Layer> shapes;
    for (const QJsonValue& entry : forms) {
        const QJsonObject form = entry.toObject();
        const QJsonObject appearance = form.value("appearance").toObject();
        velmor::VectorShapeContent content =
            velmor::ui::script_vector::geometry(workspace.host(), form.value("geometry").toObject(), 72.0);
        content.fill =
            velmor::ui::script_vector::paint(workspace.host(), appearance.value("fill"), store, content.fill);
        if (appearance.contains("stroke")) {
            content.stroke.enabled = true;
            content.stroke = velmor::ui::script_vector::stroke(workspace.host(), appearance.value("stroke").toObject(),
                                                               store, content.stroke);
        }
        // The size is read before the push, so ids run from 1 to 1000. The pixel buffer starts
        // empty at 0 x 0; the first pixels come from the raster update in the loop.
        velmor::Layer layer(shapes.size() + 1, "Shape", velmor::PixelBuffer(0, 0, velmor::PixelFormat::rgb8()));
        layer.set_vector_shape(std::move(content));
        layer.metadata().insert_or_assign("velmor.vector.shape", std::string("1"));
        shapes.push_back(std::move(layer));
    }
    // The layers are not added to this document. It is passed to the transform as context, and the
    // loop leaves it unchanged.
    const velmor::Document document(kCanvas, kCanvas, velmor::PixelFormat::rgba8());
    const velmor::Rect canvas = velmor::Rect::from_size(kCanvas, kCanvas);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration works on copies, made untimed, because the loop renders and transforms
        // the layers in place. Reusing them would compound the scale: 1.1 in the first iteration,
        // 1.21 in the second.
        std::vector<velmor::Layer> work = shapes;
        state.ResumeTiming();
        for (velmor::Layer& layer : work) {
            // The raster update stands for the add and the transform for transformShape, so one
            // item covers both renders of a shape. The order matters: the transform is meant to
            // meet a layer that already has its pixels, as it does in the script.
            velmor::update_vector_shape_raster(layer, canvas, &store);
            velmor::transform_layer_vector_data(document, layer, kTransform, canvas, 1.0);
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_RenderShapesAddedAndTransformed)->Unit(benchmark::kMillisecond);

}  // namespace

// Laying text out again, as the inline editor does on every key: the whole
// render plan of each kind of text, from settings to raster and line items.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>

#include "ui/text/text_render_plan.h"

namespace {

// Each benchmark builds its settings once and then times plan_of(), which makes a complete plan
// from them in every iteration. The settings differ in the one feature that picks the kind of
// layout: a box, the vertical flag, a path or an area. A check on each plan ends the run with an
// error if the text did not take that layout, so a time is not reported for the wrong work.
// application() must run first, as text layout needs fonts from the Qt application.
void application() {
    // QGuiApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "text_layout_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // The platform is chosen while the application is constructed, so the variable has to be
        // set before that.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

QString words(int characters) {
    const QString sample = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    QString text;
    while (text.size() < characters) {
        text += sample;
    }
    // Whole 44-character samples are added and the surplus is cut off: 2,000 characters take 46
    // copies, or 2,024, and the last word may end early.
    return text.left(characters);
}

velmor::ui::TextToolSettings settings_of(int characters) {
    velmor::ui::TextToolSettings settings;
    settings.text = words(characters);
    settings.family = "DejaVu Sans";
    settings.size = 16;
    return settings;
}

velmor::VectorPath circle(double cx, double cy, double r) {
    // This factor gives the handle length with which four cubic curves come very close to a
    // circle. For r = 150, k is about 82.8.
    const double k = r * 0.5522847498;
    velmor::VectorPath path;
    velmor::PathSubpath subpath;
    // The anchors run right, bottom, left, top with y pointing down, and each one's handles lie on
    // the tangent, k to either side.
    subpath.anchors = {velmor::PathAnchor{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                       velmor::PathAnchor{cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                       velmor::PathAnchor{cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                       velmor::PathAnchor{cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}};
    path.subpaths.push_back(subpath);
    return path;
}

velmor::ui::TextRenderPlan plan_of(const velmor::ui::TextToolSettings& settings, const QString& paragraph_runs = {}) {
    return velmor::ui::build_text_render_plan(settings, Qt::black, 64, paragraph_runs, {}, std::nullopt, 1.0,
                                              QTransform(), 1.0);
}

void BM_JustifiedBoxText2000(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(2000);
    settings.box = true;
    settings.box_width = 400;
    settings.box_height = 4000;
    settings.photoshop_layout = true;
    // The run covers 2,000 characters, the same count as the text, so change both together.
    const QString paragraph_runs = "v4\n0\t2000\tjustify\t0\t0\t0\t0\t0\t1.2\tltr";
    for (auto _ : state) {
        const velmor::ui::TextRenderPlan plan = plan_of(settings, paragraph_runs);
        if (plan.line_items.size() < 20) {
            state.SkipWithError("the box text did not wrap");
            break;
        }
        benchmark::DoNotOptimize(plan.raster_rect);
    }
}
BENCHMARK(BM_JustifiedBoxText2000)->Unit(benchmark::kMillisecond);

void BM_VerticalText200(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(200);
    settings.vertical = true;
    for (auto _ : state) {
        const velmor::ui::TextRenderPlan plan = plan_of(settings);
        // The valid flag is tested first, so front() is reached only for a valid layout.
        if (!plan.vertical_layout.valid || plan.vertical_layout.columns.front().cells.size() < 100) {
            state.SkipWithError("the text did not lay out vertically");
            break;
        }
        benchmark::DoNotOptimize(plan.raster_rect);
    }
}
BENCHMARK(BM_VerticalText200)->Unit(benchmark::kMillisecond);

void BM_CircleText100(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(100);
    settings.path = circle(200, 200, 150);
    // The range is computed from the path, so the path has to be set first.
    settings.path_range = velmor::full_text_path_range(*settings.path);
    for (auto _ : state) {
        const velmor::ui::TextRenderPlan plan = plan_of(settings);
        if (!plan.path_plan.valid || plan.raster_rect.width() < 100.0) {
            state.SkipWithError("the text did not go onto the circle");
            break;
        }
        benchmark::DoNotOptimize(plan.raster_rect);
    }
}
BENCHMARK(BM_CircleText100)->Unit(benchmark::kMillisecond);

void BM_AreaTextInCircle(benchmark::State& state) {
    application();
    velmor::ui::TextToolSettings settings = settings_of(600);
    settings.area = circle(150, 150, 120);
    for (auto _ : state) {
        const velmor::ui::TextRenderPlan plan = plan_of(settings);
        if (plan.line_items.size() < 5) {
            state.SkipWithError("the area holds no text");
            break;
        }
        benchmark::DoNotOptimize(plan.raster_rect);
    }
}
BENCHMARK(BM_AreaTextInCircle)->Unit(benchmark::kMillisecond);

}  // namespace

// The Shape Appearance editor over 100 selected shapes of mixed kinds
// (rectangles, ellipses, lines, polygons and plain outlines): building the
// dialog's body with every section and the mixed marks, and one Reset, which
// writes every section's values again and refreshes the marks over the
// hundred layers. No other
// program builds this editor, so there is no side-by-side figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "bench_application.h"
#include "ui/appearance/shape_appearance_body.h"
#include "ui/shell/preferences.h"

namespace {

using velmor::LiveShapeKind;
using velmor::LiveShapeParams;
using velmor::ui::ShapeAppearanceSettings;

// The index alone decides every value, so each run edits the same shapes. i % 5 picks the kind,
// which gives twenty of each over a hundred shapes. For i = 7 that is a line from (70, 0) to (120,
// 20) with weight 4, its stroke off and its stroke width 1.
[[nodiscard]] ShapeAppearanceSettings shape(int i) {
    ShapeAppearanceSettings settings;
    settings.fill.kind = velmor::VectorFillKind::solid;
    // The index goes into one colour channel, so no two of the hundred layers share a fill colour.
    // The cast keeps them distinct only while i stays below 256.
    settings.fill.color = {static_cast<std::uint8_t>(i), 40, 200};
    settings.stroke.enabled = i % 2 == 0;
    settings.stroke.width = 1.0 + i % 7;
    settings.stroke.paint.kind = velmor::VectorFillKind::solid;
    // Ten shapes to a row: the remainder gives the column and the integer division the row, so i =
    // 37 starts at (70, 30).
    const double x = 10.0 * (i % 10);
    const double y = 10.0 * (i / 10);
    LiveShapeParams live;
    live.left = x;
    live.top = y;
    // Adding i gives each live box its own width: 40 for the first shape, 139 for the last.
    live.right = x + 40.0 + i;
    live.bottom = y + 30.0;
    switch (i % 5) {
        case 0:
            live.kind = LiveShapeKind::rounded_rectangle;
            live.corner_radii = {2.0, 2.0, 4.0, static_cast<double>(i % 3)};
            settings.live_shape = live;
            break;
        case 1:
            live.kind = LiveShapeKind::ellipse;
            settings.live_shape = live;
            break;
        case 2:
            live.kind = LiveShapeKind::line;
            live.line_start = {x, y};
            live.line_end = {x + 50.0, y + 20.0};
            live.line_weight = 1.0 + i % 4;
            settings.live_shape = live;
            break;
        case 3:
            live.kind = LiveShapeKind::polygon;
            // Sides run from 3 to 8, and odd indexes also get an inset: i = 3 has 6 sides and
            // inset 30, i = 8 has 5 sides and inset 0.
            live.polygon_sides = 3 + i % 6;
            live.star_inset = i % 2 == 0 ? 0 : 30;
            settings.live_shape = live;
            break;
        // A plain outline leaves live_shape unset and carries only its box; the live values filled
        // in above are dropped.
        default:
            settings.path_box = velmor::ui::ShapePathBox{x, y, x + 40.0, y + 40.0};
            break;
    }
    return settings;
}

[[nodiscard]] velmor::ui::AppearanceDialogContext<ShapeAppearanceSettings> hundred_shapes() {
    velmor::ui::AppearanceDialogContext<ShapeAppearanceSettings> context;
    for (int i = 0; i < 100; ++i) {
        context.layer_settings.push_back(shape(i));
        context.layer_names.push_back(QStringLiteral("Shape %1").arg(i + 1));
    }
    // Set by hand, so it has to change together with the loop bound above.
    context.selected_count = 100;
    return context;
}

// Members are destroyed in reverse order, so the body goes before the dialog it was built in.
struct Editor {
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    velmor::ui::ShapeAppearanceBody body;
};

[[nodiscard]] Editor open(const velmor::ui::AppearanceDialogContext<ShapeAppearanceSettings>& context) {
    Editor editor;
    velmor::ui::ShapeAppearanceBodyOptions options;
    options.settings = context.layer_settings.front();
    // Only the address is handed over. Pass a named context that outlives the editor, as both
    // benchmarks do with a local declared before their loop.
    options.context = &context;
    editor.body = velmor::ui::build_shape_appearance_body(*editor.dialog, *editor.dialog, std::move(options));
    return editor;
}

void BM_OpenTheEditorOnAHundredMixedShapes(benchmark::State& state) {
    velmor::bench::offscreen_application("shape_appearance_dialog_bench");
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    const auto context = hundred_shapes();
    for (auto _ : state) {
        // The editor leaves scope at the end of each pass, so the time covers tearing it down as
        // well as building it.
        Editor editor = open(context);
        benchmark::DoNotOptimize(editor.body.current_settings());
    }
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_OpenTheEditorOnAHundredMixedShapes)->Unit(benchmark::kMillisecond);

void BM_RefreshEverySectionOnce(benchmark::State& state) {
    velmor::bench::offscreen_application("shape_appearance_dialog_bench");
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    const auto context = hundred_shapes();
    for (auto _ : state) {
        // A fresh editor each time: Reset adds an edit that later refreshes would replay.
        state.PauseTiming();
        Editor editor = open(context);
        auto* reset = editor.dialog->findChild<QPushButton*>(QStringLiteral("shapeAppearanceResetButton"));
        state.ResumeTiming();
        // click() emits its signal before it returns, so handlers connected directly run inside
        // the timed span.
        reset->click();
        benchmark::DoNotOptimize(editor.body.current_settings());
        state.PauseTiming();
        // Assigning an empty editor destroys the used one while the clock is stopped. Left to the
        // end of the scope, that teardown would be timed.
        editor = Editor{};
        state.ResumeTiming();
    }
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_RefreshEverySectionOnce)->Unit(benchmark::kMillisecond);

}  // namespace

// The shape appearance editor body: building it for 100 selected shape
// layers, and one fill colour change recorded (with the mixed refresh over
// the 100 layers) and replayed onto the 100 layers' settings.

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QDialog>

#include <memory>
#include <vector>

#include "bench_window.h"
#include "ui/appearance/shape_appearance_body.h"
#include "ui/appearance/shape_appearance_settings.h"

namespace {

using velmor::ui::AppearanceDialogContext;
using velmor::ui::ShapeAppearanceSettings;

// Built on the first call and shared by both benchmarks. Each of them calls this ahead of its
// timed loop, so the cost of starting the window never lands in a measurement.
velmor::bench::BenchWindow& bench_window() {
    static velmor::bench::BenchWindow window("shape_appearance_editor_bench");
    return window;
}

// Neighbouring layers differ in red (0 to 99), in stroke on or off, and in stroke width (1 to
// 100), so these values are mixed across the selection while green, blue and fill kind agree.
AppearanceDialogContext<ShapeAppearanceSettings> hundred_layers() {
    AppearanceDialogContext<ShapeAppearanceSettings> context;
    for (int i = 0; i < 100; ++i) {
        ShapeAppearanceSettings settings;
        settings.fill.kind = velmor::VectorFillKind::solid;
        settings.fill.color = {static_cast<std::uint8_t>(i), 40, 200};
        settings.stroke.enabled = i % 2 == 0;
        settings.stroke.width = 1.0 + i;
        context.layer_settings.push_back(settings);
        context.layer_names.push_back(QStringLiteral("Shape %1").arg(i + 1));
    }
    context.selected_count = 100;
    return context;
}

// The options keep a pointer to the context, so the context must outlive them and must hold at
// least one layer for front(). Both callers keep it in a local declared before the body; a
// temporary would leave the pointer dangling.
velmor::ui::ShapeAppearanceBodyOptions options_for(const AppearanceDialogContext<ShapeAppearanceSettings>& context) {
    velmor::ui::ShapeAppearanceBodyOptions options;
    options.settings = context.layer_settings.front();
    options.context = &context;
    options.foreground = {10, 20, 30};
    options.background = {240, 230, 220};
    return options;
}

void BM_BuildShapeAppearanceBodyForHundredLayers(benchmark::State& state) {
    (void)bench_window();
    const AppearanceDialogContext<ShapeAppearanceSettings> context = hundred_layers();
    for (auto _ : state) {
        // A fresh dialog for each pass, destroyed at the end of it, so the time covers teardown as
        // well as building.
        auto dialog = std::make_unique<QDialog>();
        velmor::ui::ShapeAppearanceBody body = build_shape_appearance_body(*dialog, *dialog, options_for(context));
        benchmark::DoNotOptimize(body.fill_layer_mode);
    }
}
BENCHMARK(BM_BuildShapeAppearanceBodyForHundredLayers)->Unit(benchmark::kMillisecond);

void BM_FillColourRecordedAndReplayedOntoHundredLayers(benchmark::State& state) {
    (void)bench_window();
    const AppearanceDialogContext<ShapeAppearanceSettings> context = hundred_layers();
    QDialog dialog;
    velmor::ui::ShapeAppearanceBody body = build_shape_appearance_body(dialog, dialog, options_for(context));
    auto* foreground = dialog.findChild<QAbstractButton*>(QStringLiteral("shapeFillColorSwatchesForeground"));
    auto* background = dialog.findChild<QAbstractButton*>(QStringLiteral("shapeFillColorSwatchesBackground"));
    // The first pass clicks the background swatch, the second the foreground one, and so on.
    bool flip = false;
    for (auto _ : state) {
        // Alternating swatches: every pass is a change.
        (flip ? foreground : background)->click();
        flip = !flip;
        const ShapeAppearanceSettings edited = body.current_settings();
        std::vector<ShapeAppearanceSettings> replayed;
        replayed.reserve(context.layer_settings.size());
        for (const ShapeAppearanceSettings& layer : context.layer_settings) {
            // Each layer's stored settings are the base and stay unmodified, so every pass replays
            // onto the same hundred starting states instead of onto its own earlier results.
            replayed.push_back(velmor::ui::apply_shape_appearance_edits(layer, edited));
        }
        benchmark::DoNotOptimize(replayed.data());
    }
}
BENCHMARK(BM_FillColourRecordedAndReplayedOntoHundredLayers)->Unit(benchmark::kMicrosecond);

}  // namespace

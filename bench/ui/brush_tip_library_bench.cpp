// The brush tip library's costs: drawing the 40 factory tips, reloading a
// folder of 500 tips (every PNG decoded for its thumbnail), and tip lookups
// that hit the 16-entry cache beside ones that cycle through more tips than
// it holds and so read their PNG each time.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include "bench_application.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/default_brush_tips.h"

namespace {

constexpr int kFolderTips = 500;

QApplication& application() { return velmor::bench::offscreen_application("brush_tip_library_bench"); }

// 500 tips of 128 × 128 with varied coverage.
const QTemporaryDir& tip_folder() {
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        velmor::ui::BrushTipLibrary library(made->path());
        for (int i = 0; i < kFolderTips; ++i) {
            QImage image(128, 128, QImage::Format_Grayscale8);
            for (int y = 0; y < 128; ++y) {
                for (int x = 0; x < 128; ++x) {
                    image.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 3 + i * 11) % 256);
                }
            }
            (void)library.add_tip(QStringLiteral("Tip %1").arg(i), image, 0.25, QStringLiteral("Set %1").arg(i % 9));
        }
        return made;
    }();
    return *dir;
}

void BM_GenerateDefaultTips(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<velmor::ui::DefaultBrushTipRecipe> tips = velmor::ui::generate_default_brush_tips();
        benchmark::DoNotOptimize(tips.data());
    }
}
BENCHMARK(BM_GenerateDefaultTips)->Unit(benchmark::kMillisecond);

void BM_ReloadFolderOf500Tips(benchmark::State& state) {
    application();
    velmor::ui::BrushTipLibrary library(tip_folder().path());
    for (auto _ : state) {
        library.reload();
        benchmark::DoNotOptimize(library.entries().size());
    }
}
BENCHMARK(BM_ReloadFolderOf500Tips)->Unit(benchmark::kMillisecond);

// Cycles through `range(0)` tips: 16 or fewer stay cached, more miss each time.
void BM_TipLookup(benchmark::State& state) {
    application();
    const velmor::ui::BrushTipLibrary library(tip_folder().path());
    const auto count = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    for (auto _ : state) {
        const auto tip = library.tip(library.entries()[next].id);
        benchmark::DoNotOptimize(tip.get());
        next = (next + 1) % count;
    }
}
BENCHMARK(BM_TipLookup)->Arg(16)->Arg(17)->Unit(benchmark::kMicrosecond);

}  // namespace

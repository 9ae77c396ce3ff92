// Find and Replace Text over 200 text layers: Replace All as one "Replace Text"
// step (undone outside the timing), and one Find Next step, which moves the
// inline editor on to the next layer's match.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/session/document_session.h"
#include "ui/text/find_replace_text_dialog.h"
#include "ui/window/main_window.h"

#include "text_bench_window.h"

namespace {

// ReplaceBench fills the window's document with text layers, and both benchmarks then drive the
// window's own find and replace calls. Replace All is undone after each pass so that the next pass
// meets the same text. Find Next keeps one window and one search state through all its steps.
constexpr int kLayers = 200;

class ReplaceBench {
public:
    ReplaceBench() {
        // The layers go straight into the document, so the window's layer list is refreshed by
        // hand afterwards.
        velmor::Document& document = host_.window().session().document;
        for (int i = 0; i < kLayers; ++i) {
            velmor::Layer layer(document.allocate_layer_id(), "Text " + std::to_string(i),
                                velmor::PixelBuffer(40, 20, velmor::PixelFormat::rgba8()));
            layer.metadata()["velmor.text"] = "The quick brown fox jumps over the lazy dog " + std::to_string(i);
            layer.metadata()["velmor.text.font"] = "Liberation Sans";
            layer.metadata()["velmor.text.size"] = "14";
            // The layers form a grid of 4 columns and 50 rows: i = 7 lands at x = 10 + 3 * 190 =
            // 580 and y = 10 + 1 * 11 = 21.
            layer.metadata()["velmor.text.transform"] =
                "1 0 0 1 " + std::to_string(10 + (i % 4) * 190) + " " + std::to_string(10 + (i / 4) * 11);
            document.add_layer(std::move(layer));
        }
        host_.window().refresh_layer_list();
        // Pending events are run here so that they do not fall into the first timed iteration.
        QCoreApplication::processEvents();
    }

    velmor::ui::MainWindow& window() { return host_.window(); }
    [[nodiscard]] std::vector<std::uint64_t> layers() { return window().find_replace_text_layers(false); }

private:
    velmor::bench::TextBenchWindow host_{"text_replace_bench"};
};

void BM_ReplaceAll200Layers(benchmark::State& state) {
    ReplaceBench bench;
    const std::vector<std::uint64_t> ids = bench.layers();
    int replaced = 0;
    for (auto _ : state) {
        const velmor::ui::TextReplaceCounts counts = bench.window().replace_text_in_layers(
            QStringLiteral("fox"), QStringLiteral("cat"), {}, ids, true);
        replaced = counts.replaced;
        state.PauseTiming();
        // Without the undo, the second iteration would find no "fox" left to replace.
        bench.window().undo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["layers"] = static_cast<double>(ids.size());
    // This is the count of the last iteration, not a sum.
    state.counters["replaced"] = replaced;
}

void BM_FindNextAcross200Layers(benchmark::State& state) {
    ReplaceBench bench;
    velmor::ui::FindReplaceTextState find;
    find.find_text = QStringLiteral("lazy");
    bool found = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.window().find_text_step(find, true, &found));
    }
    state.counters["found"] = found ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_ReplaceAll200Layers)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each layer holds "lazy" once, so 20 steps stay well below the 200 matches.
BENCHMARK(BM_FindNextAcross200Layers)->Unit(benchmark::kMillisecond)->Iterations(20);

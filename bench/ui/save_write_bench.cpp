// The save write step at the window: a layered 4096 × 4096 PSD written
// through run_save_write (on a thread of its own while the GUI thread waits
// and pumps) against the bare writer call, and the GUI thread's longest stall
// while a write of two seconds runs (counter "longest_stall_ms": the largest
// gap between two runs of a 1 ms timer on the GUI thread).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "bench_window.h"
#include "gui_stall_meter.h"
#include "core/model/document.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "ui/session/save_progress.h"
#include "ui/window/main_window.h"

namespace {

constexpr int kSide = 4096;
// Four layers of 4096 × 4096 × 4 bytes make 256 MiB of pixels for each write.
constexpr int kLayers = 4;

const velmor::Document& large_document() {
    static const velmor::Document document = [] {
        velmor::Document made(kSide, kSide, velmor::PixelFormat::rgba8());
        for (int index = 0; index < kLayers; ++index) {
            velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
            // The index gives each layer its own seed, so no two layers hold the same bytes.
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
            std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(index + 1);
            for (std::uint8_t& byte : pixels.data()) {
                state = state * 1664525u + 1013904223u;
                // Takes the top byte because the low bits of such a generator repeat after short
                // periods. Noise hardly compresses, so the writer gets no easy runs.
                byte = static_cast<std::uint8_t>(state >> 24);
            }
            made.add_pixel_layer("layer", std::move(pixels));
        }
        return made;
    }();
    return document;
}

void write_psd(const velmor::Document& document, const QString& path) {
    velmor::psd::WriteOptions options;
    options.progress = [](int done, int total, std::string_view stage) {
        // The stage is a string_view and need not end in a zero, so its length is passed along.
        velmor::ui::report_save_progress(done, total, velmor::ui::SaveProgress::Kind::layers,
                                         QString::fromUtf8(stage.data(), static_cast<qsizetype>(stage.size())));
    };
    velmor::psd::DocumentIo::write_layered_rgb8_file(document, path.toStdString(), std::move(options));
}

void BM_BarePsdWrite(benchmark::State& state) {
    const velmor::Document& document = large_document();
    // Removes itself and the file when the function ends. Each iteration writes to the same path,
    // so later ones replace the file of the one before.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bare.psd"));
    for (auto _ : state) {
        write_psd(document, path);
    }
}
BENCHMARK(BM_BarePsdWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunSaveWritePsd(benchmark::State& state) {
    const velmor::Document& document = large_document();
    velmor::bench::BenchWindow bench("save_write_bench");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("through the window.psd"));
    for (auto _ : state) {
        bench.window->run_save_write(path, true, true, [&](velmor::ui::SaveProgress& progress) {
            // Opened inside the callback so that it is set on the thread that runs the writer,
            // around the whole write.
            const velmor::ui::ScopedSaveProgress scope(progress);
            write_psd(document, path);
        });
    }
}
BENCHMARK(BM_RunSaveWritePsd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuiThreadLongestStallDuringATwoSecondWrite(benchmark::State& state) {
    velmor::bench::BenchWindow bench("save_write_bench");
    double longest_ms = 0.0;
    for (auto _ : state) {
        // A new meter for each iteration, started right before the write, keeps window
        // construction out of the measured gaps.
        const velmor::bench::GuiStallMeter stall;
        bench.window->run_save_write(QStringLiteral("/tmp/slow.psd"), true, true, [](velmor::ui::SaveProgress& progress) {
            // 100 steps of 20 ms make at least two seconds. Nothing is written to the path; the
            // callback just sleeps and reports.
            for (int step = 0; step < 100; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                progress.report(step, 100, velmor::ui::SaveProgress::Kind::layers, QString());
            }
        });
        longest_ms = std::max(longest_ms, stall.longest_ms());
    }
    state.counters["longest_stall_ms"] = longest_ms;
}
// One pass is fixed, since the result is the counter and not an average time.
BENCHMARK(BM_GuiThreadLongestStallDuringATwoSecondWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

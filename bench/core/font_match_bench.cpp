// Find Matching Font's comparison: 200 candidate inks of a 40-pixel line of
// text scored against one target, on every worker thread as the feature does;
// and the whole ranking of a 40-pixel line against every installed face, with
// one scoring worker and with as many as the run takes.

#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench_application.h"
#include "core/fonts/font_match.h"
#include "core/process/worker_threads.h"
#include "ui/fonts/font_match_run.h"

namespace {

// Times font matching at two levels: the bare scoring of synthetic inks, and a complete ranking
// run over the installed faces. The first prepares one target and 200 candidates up front, then
// lets threads draw candidate numbers from a shared counter until none are left. The second draws
// a real line of text and hands the whole request to the run, changing only the number of workers.
// Both report items per second, counted in candidates or faces.
constexpr int kCandidates = 200;
constexpr int kLineHeight = 40;
constexpr int kLineWidth = 520;

// Letter-like strokes: vertical stems and bars whose places follow the seed.
velmor::FontMatchInk line_ink(std::uint32_t seed) {
    // The 16 extra rows leave 8 blank rows above and 8 below the strokes, which stay within rows 8
    // to 47.
    velmor::FontMatchInk ink{kLineWidth, kLineHeight + 16,
                             std::vector<float>(static_cast<std::size_t>(kLineWidth) * (kLineHeight + 16), 0.0F)};
    std::uint32_t state = seed;
    // The last stem can start at x = 507 and is at most 6 wide, so it ends at column 512, inside
    // the 520-pixel row.
    for (int x = 8; x < kLineWidth - 12;) {
        state = state * 1664525U + 1013904223U;
        const int stem = 3 + static_cast<int>((state >> 24) % 4);
        const int top = 8 + static_cast<int>((state >> 16) % 12);
        for (int y = top; y < 8 + kLineHeight; ++y) {
            for (int dx = 0; dx < stem; ++dx) {
                ink.values[static_cast<std::size_t>(y) * kLineWidth + x + dx] = 1.0F;
            }
        }
        x += stem + 4 + static_cast<int>((state >> 8) % 9);
    }
    return ink;
}

void BM_FontMatchScoreCandidatesOnAllThreads(benchmark::State& state) {
    const velmor::FontMatchSettings settings;
    const auto target = velmor::font_match_prepare_target(line_ink(1), settings);
    std::vector<velmor::FontMatchInk> candidates;
    for (int i = 0; i < kCandidates; ++i) {
        // Seeds 100 to 299 keep the candidates different from each other and from the target,
        // which uses seed 1.
        candidates.push_back(line_ink(100 + static_cast<std::uint32_t>(i)));
    }
    const int threads = std::max(1, velmor::hardware_worker_threads());
    std::vector<double> scores(kCandidates);
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                // The atomic increment gives each index to exactly one thread, so the writes to
                // scores need no lock. Each thread stops at its first number of 200 or more.
                for (int i = next++; i < kCandidates; i = next++) {
                    const auto scored = velmor::font_match_score(*target, candidates[static_cast<std::size_t>(i)], settings);
                    scores[static_cast<std::size_t>(i)] = scored ? scored->score : 1e9;
                }
            });
        }
        // Joining inside the loop puts thread start and end into the measured time, and makes sure
        // the scores are complete before they are read.
        for (std::thread& worker : workers) {
            worker.join();
        }
        benchmark::DoNotOptimize(scores.data());
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * kCandidates);
}
// Wall time is used because the main thread mostly waits here, and its own CPU time would leave
// out the workers.
BENCHMARK(BM_FontMatchScoreCandidatesOnAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 40-pixel line drawn in Liberation Sans, dark on light paper.
QImage drawn_line(const QString& text) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(kLineHeight);
    // The width allows 40 pixels per character, so the 13 letters of the sample text give an image
    // of 520 x 80.
    QImage image(kLineHeight * static_cast<int>(text.size()), kLineHeight * 2, QImage::Format_RGBA8888);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 30));
    painter.drawText(QPointF(kLineHeight / 2.0, kLineHeight * 1.4), text);
    return image;
}

void BM_FontMatchRankEveryInstalledFace(benchmark::State& state) {
    // Qt needs a GUI application before text can be drawn, so this comes ahead of drawn_line.
    velmor::bench::offscreen_application("font_match_bench");
    velmor::ui::FontMatchRequest request;
    request.text = QStringLiteral("Hamburgefonts");
    request.image = drawn_line(request.text);
    request.faces = velmor::ui::font_match_faces();
    const int workers = state.range(0) == 0
                            ? velmor::ui::detail::font_match_worker_count(velmor::hardware_worker_threads())
                            : static_cast<int>(state.range(0));
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const velmor::ui::FontMatchOutcome outcome =
            velmor::ui::detail::run_font_match_with_workers(request, cancel, {}, {}, workers);
        benchmark::DoNotOptimize(outcome.candidates.data());
    }
    state.counters["faces"] = static_cast<double>(request.faces.size());
    state.counters["workers"] = workers;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(request.faces.size()));
}
// 1: one scoring worker; 0: the run's own count on this machine.
BENCHMARK(BM_FontMatchRankEveryInstalledFace)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

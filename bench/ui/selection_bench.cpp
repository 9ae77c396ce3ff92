// The selection engines on large masks: tracing the outline of a 4096 × 4096
// noise selection (pixel noise, the worst case, and 8-pixel cell noise, a
// blotchy selection), a soft subtract of two 8192 × 8192 masks, and the
// canvas's coverage lookups from 16 threads, as brush bands ask them.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/selection/mask_outline.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/selection/selection_alpha.h"
#include "ui/selection/selection_outline.h"

namespace {

constexpr int kTraceSide = 4096;
constexpr int kMaskSide = 8192;

// A bordered mask of kTraceSide² inner pixels, each cell of `cell` pixels set
// with probability one half.
const std::vector<std::uint8_t>& noise_mask(int cell) {
    static std::vector<std::uint8_t> masks[2];
    // There are two slots, one for cell 1 and one for any other size. Callers pass 1 or 8; a third
    // size would get back whichever mask filled the second slot first.
    std::vector<std::uint8_t>& mask = masks[cell == 1 ? 0 : 1];
    if (mask.empty()) {
        // The border of one zero pixel on each side gives even edge pixels an unset neighbour, and
        // makes the stride 4098.
        const std::size_t stride = kTraceSide + 2;
        mask.assign(stride * (kTraceSide + 2), 0);
        // The fixed seed gives the same mask in every run, so times and loop counts can be
        // compared.
        std::mt19937 random(4096);
        // The cell has to divide 4096 exactly. With 3 there would be 1365 cells, and x = 4095
        // would ask for column 1365, past the end of the row.
        const int cells = kTraceSide / cell;
        std::vector<std::uint8_t> grid(static_cast<std::size_t>(cells) * cells);
        for (auto& v : grid) {
            v = static_cast<std::uint8_t>(random() & 1u);
        }
        for (int y = 0; y < kTraceSide; ++y) {
            for (int x = 0; x < kTraceSide; ++x) {
                // For cell 8, x = 17 and y = 9 read grid entry 1 × 512 + 2 = 514 and write mask
                // entry 10 × 4098 + 18 = 40998.
                mask[(y + 1) * stride + x + 1] = grid[static_cast<std::size_t>(y / cell) * cells + x / cell];
            }
        }
    }
    return mask;
}

void BM_TraceNoiseOutline(benchmark::State& state) {
    const int cell = static_cast<int>(state.range(0));
    const bool fast = state.range(1) != 0;
    const auto& mask = noise_mask(cell);
    std::size_t loops = 0;
    for (auto _ : state) {
        const auto traced = fast ? velmor::trace_mask_outlines(mask.data(), kTraceSide, kTraceSide, kTraceSide + 2)
                                 : velmor::trace_mask_outlines_reference(mask.data(), kTraceSide, kTraceSide,
                                                                         kTraceSide + 2);
        // Kept for the counter, so the loop counts of the fast and the reference tracer can be set
        // side by side.
        loops = traced.size();
        benchmark::DoNotOptimize(traced.data());
    }
    state.counters["loops"] = static_cast<double>(loops);
    state.SetItemsProcessed(state.iterations() * kTraceSide * kTraceSide);
}
BENCHMARK(BM_TraceNoiseOutline)
    ->ArgNames({"cell", "fast"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond);

// The canvas's road: a region of the cell noise traced in document pixels.
void BM_TraceNoiseRegion(benchmark::State& state) {
    const auto& mask = noise_mask(8);
    QImage image(kTraceSide, kTraceSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kTraceSide; ++y) {
        // Skips the border row and the border column: row 0 starts at entry 4098 + 1 = 4099.
        const std::uint8_t* in = mask.data() + (y + 1) * (kTraceSide + 2) + 1;
        for (int x = 0; x < kTraceSide; ++x) {
            // The mask holds 0 or 1, and a 1 would fall below the threshold of 128 used below, so
            // set pixels become 255.
            image.scanLine(y)[x] = in[x] ? 255 : 0;
        }
    }
    const QRegion region = velmor::ui::region_from_alpha_mask(image, QRect(0, 0, kTraceSide, kTraceSide), 128);
    for (auto _ : state) {
        const auto loops = velmor::ui::trace_selection_outlines(region);
        benchmark::DoNotOptimize(loops.data());
    }
    state.SetItemsProcessed(state.iterations() * kTraceSide * kTraceSide);
}
BENCHMARK(BM_TraceNoiseRegion)->Unit(benchmark::kMillisecond);

QImage random_mask(std::uint32_t seed) {
    QImage image(kMaskSide, kMaskSide, QImage::Format_Grayscale8);
    std::mt19937 random(seed);
    for (int y = 0; y < kMaskSide; ++y) {
        // QImage aligns its rows to 32 bits, and 8192 one-byte pixels are exactly 2048 words, so
        // each draw fills four pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < kMaskSide / 4; ++x) {
            row[x] = random();
        }
    }
    return image;
}

void BM_SoftSubtract8192(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    // Static because the function is entered more than once, for both arguments at least; each
    // mask takes 64 MiB. The two seeds make base and shape differ.
    static const QImage base_alpha = random_mask(1);
    static const QImage shape = random_mask(2);
    const QRegion region;
    const QRect rect(0, 0, kMaskSide, kMaskSide);
    // Holds the addresses of the region and the alpha image, so both must outlive it. The region
    // stays empty; the coverage is in the alpha image.
    const velmor::ui::SelectionMaskBase base{&region, &base_alpha, rect};
    for (auto _ : state) {
        const QImage out = fast ? velmor::ui::combine_selection_alpha(base, shape, rect, rect,
                                                                      velmor::ui::SelectionMode::Subtract)
                                : velmor::ui::combine_selection_alpha_reference(base, shape, rect, rect,
                                                                                velmor::ui::SelectionMode::Subtract);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kMaskSide) * kMaskSide);
}
BENCHMARK(BM_SoftSubtract8192)->ArgName("fast")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

constexpr int kLookupSide = 2048;
constexpr int kLookupThreads = 16;

// 16 threads each asking selection_contains for every pixel of a band of a
// 2048 × 2048 canvas whose hard selection is 64 × 64 checker cells (many
// rectangles, so the bit lookup answers); the selection is set again before
// each pass, so every pass also builds the lookup once.
void BM_SelectionLookupsFrom16Threads(benchmark::State& state) {
    // Qt needs the application object before the first widget, so this comes ahead of the canvas.
    velmor::bench::offscreen_application("selection_bench");
    velmor::Document document(kLookupSide, kLookupSide, velmor::PixelFormat::rgba8());
    velmor::ui::CanvasWidget canvas;
    canvas.set_document(&document);
    std::vector<QRect> cells;
    for (int y = 0; y < kLookupSide; y += 64) {
        // Even rows of cells start at x = 0 and odd rows at 64. That gives 32 rows of 16 cells,
        // 512 in all, which cover 2,097,152 pixels, half the canvas.
        for (int x = (y / 64) % 2 * 64; x < kLookupSide; x += 128) {
            cells.emplace_back(x, y, 64, 64);
        }
    }
    QRegion checker;
    // setRects wants rectangles that do not overlap, sorted by y and then x, with one height per
    // row; the loops above produce them in that order.
    checker.setRects(cells.data(), static_cast<int>(cells.size()));
    std::int64_t inside = 0;
    for (auto _ : state) {
        canvas.set_selection_from_region(checker);
        std::vector<std::int64_t> counts(kLookupThreads, 0);
        std::vector<std::thread> readers;
        for (int t = 0; t < kLookupThreads; ++t) {
            // t is copied because the loop changes it while the thread runs. The rest is captured
            // by reference and stays alive until the joins below.
            readers.emplace_back([&, t] {
                // 2048 / 16 = 128 rows per thread. The thread count must divide the side, or the
                // last rows would go unread.
                const int band = kLookupSide / kLookupThreads;
                std::int64_t count = 0;
                for (int y = t * band; y < (t + 1) * band; ++y) {
                    for (int x = 0; x < kLookupSide; ++x) {
                        count += canvas.selection_contains(QPoint(x, y)) ? 1 : 0;
                    }
                }
                // Each thread counts locally and writes its own slot once, so no lock is needed
                // and the threads do not contend for a cache line at every pixel.
                counts[static_cast<std::size_t>(t)] = count;
            });
        }
        for (std::thread& reader : readers) {
            // All readers must finish before the counts are summed and before the next pass
            // changes the selection they read.
            reader.join();
        }
        inside = 0;
        for (const std::int64_t count : counts) {
            inside += count;
        }
        benchmark::DoNotOptimize(inside);
    }
    // Takes the local document away from the canvas before either is destroyed.
    canvas.set_document(nullptr);
    state.counters["inside"] = static_cast<double>(inside);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLookupSide) * kLookupSide);
}
BENCHMARK(BM_SelectionLookupsFrom16Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Loading the user's preset libraries at start-up, and pattern fills drawn
// far below their tile size: building a tile's summed-area table once, then
// sampling from it beside the direct box average it replaces.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "bench_application.h"
#include "core/model/layer.h"
#include "core/vector/pattern_tile_sampler.h"
#include "core/vector/pattern_tile_sums.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/layered_write_services_p.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/pattern_manager_dialog.h"

namespace {

// Times preset library reloads, a PAT import, the factory restore, the write of a PSD patterns
// block, the opening of the Pattern Manager, and the two ways of shrinking a large tile. The input
// comes from noise_tile(), and static helpers keep the costly parts: the first call builds a
// preset folder, the PAT file or the 4096-pixel tile, and later calls return the same one. The
// benchmarks call these helpers ahead of their timed loops, so the making of input stays out of
// the figures. Import and restore write to disk, so they get a new folder on each pass.
constexpr int kPresets = 200;
constexpr int kTileSide = 4096;

// Benchmarks that open a library call this first, ahead of their folder or file helper. Those that
// work on tiles and PSD bytes alone do without it.
QApplication& application() { return velmor::bench::offscreen_application("preset_library_bench"); }

// Fills a square RGBA tile from a linear congruential generator, so the same seed gives the same
// bytes on every run. The alpha byte is noise as well, and a caller that needs an opaque tile has
// to overwrite it.
velmor::PixelBuffer noise_tile(int side, std::uint32_t seed) {
    velmor::PixelBuffer tile(side, side, velmor::PixelFormat::rgba8());
    // The + 1 keeps seed 0 from starting at state 0. Unsigned arithmetic wraps, so large seeds are
    // well defined.
    std::uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < side; ++y) {
        // The row address is fetched anew for each y, so only the side * 4 bytes within one row
        // are taken to be contiguous.
        std::uint8_t* p = tile.pixel(0, y);
        for (int x = 0; x < side * 4; ++x) {
            s = s * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods. With seed 0 the state goes from 1 to 1015568748, and the shift by 24 gives
            // 60 as the first byte.
            p[x] = static_cast<std::uint8_t>(s >> 24);
        }
    }
    return tile;
}

// The static initialiser runs on the first call only. It writes the presets through a
// GradientLibrary of its own, which is gone before a benchmark opens the same path with another
// one.
const QTemporaryDir& gradient_folder() {
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        velmor::ui::GradientLibrary library(made->path());
        for (int i = 0; i < kPresets; ++i) {
            velmor::GradientDefinition definition;
            for (int k = 0; k < 5; ++k) {
                // Five stops at 0, 0.25, 0.5, 0.75 and 1, with green rising 0, 50, 100, 150, 200.
                // Red is the preset index, which fits a byte because kPresets is below 256, and it
                // makes each definition different.
                definition.color_stops.push_back(velmor::GradientColorStop{
                    k / 4.0f, velmor::RgbColor{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(k * 50), 90}});
            }
            definition.alpha_stops = {velmor::GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                      velmor::GradientAlphaStop{1.0f, 0.5f, 0.5f}};
            (void)library.add_gradient(QStringLiteral("Gradient %1").arg(i), definition,
                                       QStringLiteral("Folder %1").arg(i % 7));
        }
        return made;
    }();
    return *dir;
}

const QTemporaryDir& pattern_folder() {
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        velmor::ui::PatternLibrary library(made->path());
        // The seed is the index, so the tiles differ from one another. Taking i % 7 spreads 200
        // presets over seven folders: 0 to 3 get 29 each and 4 to 6 get 28.
        for (int i = 0; i < kPresets; ++i) {
            (void)library.add_pattern(QStringLiteral("Pattern %1").arg(i), noise_tile(64, static_cast<std::uint32_t>(i)),
                                      QStringLiteral("Folder %1").arg(i % 7));
        }
        return made;
    }();
    return *dir;
}

void BM_ReloadGradientLibrary(benchmark::State& state) {
    application();
    const QString path = gradient_folder().path();
    // The library is constructed ahead of the loop, so what its constructor does is left out and
    // the loop times reload() alone.
    velmor::ui::GradientLibrary library(path);
    for (auto _ : state) {
        library.reload();
        benchmark::DoNotOptimize(library.entries().size());
    }
    // Makes the reported rate presets per second, not reloads per second.
    state.SetItemsProcessed(state.iterations() * kPresets);
}
BENCHMARK(BM_ReloadGradientLibrary)->Unit(benchmark::kMillisecond);

void BM_ReloadPatternLibrary(benchmark::State& state) {
    application();
    const QString path = pattern_folder().path();
    velmor::ui::PatternLibrary library(path);
    for (auto _ : state) {
        library.reload();
        benchmark::DoNotOptimize(library.entries().size());
    }
    state.SetItemsProcessed(state.iterations() * kPresets);
}
BENCHMARK(BM_ReloadPatternLibrary)->Unit(benchmark::kMillisecond);

constexpr int kPatPatterns = 64;
constexpr int kPatSide = 256;

// A PAT file of 64 raw RGB 256 × 256 patterns of noise.
const QString& pat_file() {
    static QTemporaryDir* dir = new QTemporaryDir;
    static const QString path = [] {
        // The whole file is put together in memory and written in one go. Every length field is
        // computed ahead of the data it covers, so a change to the fields below must be carried
        // into those sums.
        velmor::psd::BigEndianWriter w;
        for (const char c : std::string_view("8BPT")) {
            w.write_u8(static_cast<std::uint8_t>(c));
        }
        w.write_u16(1);
        w.write_u32(kPatPatterns);
        for (int i = 0; i < kPatPatterns; ++i) {
            // Seeds run from 7 to 70, one for each pattern.
            const velmor::PixelBuffer tile = noise_tile(kPatSide, static_cast<std::uint32_t>(i) + 7);
            w.write_u32(1);
            w.write_u32(3);
            w.write_u16(kPatSide);
            w.write_u16(kPatSide);
            // The name is a count of 16-bit units followed by the units themselves: here one unit,
            // the letter P.
            w.write_u32(1);
            w.write_u16('P');
            const std::string id = "bench-" + std::to_string(i);
            // The id is preceded by a single length byte, so it can't exceed 255 bytes. The
            // longest one here, bench-63, takes 8.
            w.write_u8(static_cast<std::uint8_t>(id.size()));
            w.write_bytes({reinterpret_cast<const std::uint8_t*>(id.data()), id.size()});
            // Bytes that follow a channel's length field: five 32-bit values (20), a 16-bit depth
            // (2), one compression byte (1), then one byte per pixel. For a side of 256 that is 23
            // + 65536 = 65559.
            const std::uint32_t plane = 23 + kPatSide * kPatSide;
            w.write_u32(3);
            // Bytes that follow this field: 20 for the five values written next, a 4-byte flag for
            // each of five arrays, and for the three colour arrays a 4-byte length plus the plane.
            // That comes to 20 + 20 + 3 * 65563 = 196729.
            w.write_u32(20 + 5 * 4 + 3 * (4 + plane));
            for (const std::uint32_t v : {0u, 0u, std::uint32_t(kPatSide), std::uint32_t(kPatSide), 3u}) {
                w.write_u32(v);
            }
            // One plane per colour channel, red, green and blue in turn; the noise in the tile's
            // alpha byte is not written.
            for (int c = 0; c < 3; ++c) {
                w.write_u32(1);
                w.write_u32(plane);
                for (const std::uint32_t v : {8u, 0u, 0u, std::uint32_t(kPatSide), std::uint32_t(kPatSide)}) {
                    w.write_u32(v);
                }
                w.write_u16(8);
                // Zero marks the plane as uncompressed, which is why its length can be computed in
                // advance.
                w.write_u8(0);
                for (int y = 0; y < kPatSide; ++y) {
                    for (int x = 0; x < kPatSide; ++x) {
                        w.write_u8(tile.pixel(x, y)[c]);
                    }
                }
            }
            // These two zero flags are arrays four and five in the length above. They are followed
            // by no length and no data.
            w.write_u32(0);  // the unused array
            w.write_u32(0);  // no transparency
        }
        const QString file = dir->filePath(QStringLiteral("bench.pat"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<qint64>(w.bytes().size()));
        }
        return file;
    }();
    return path;
}

void BM_ImportPat64(benchmark::State& state) {
    application();
    const QString& file = pat_file();
    for (auto _ : state) {
        // Folder and library are made anew with the clock stopped, so every import starts from an
        // empty library and the count checked below comes from this import alone.
        state.PauseTiming();
        QTemporaryDir dir;
        velmor::ui::PatternLibrary library(dir.path());
        state.ResumeTiming();
        QString error;
        QStringList warnings;
        benchmark::DoNotOptimize(library.import_pat(file, error, warnings));
        if (library.entries().size() != std::size_t(kPatPatterns)) {
            state.SkipWithError("the PAT file did not import");
        }
    }
    state.SetItemsProcessed(state.iterations() * kPatPatterns);
}
BENCHMARK(BM_ImportPat64)->Unit(benchmark::kMillisecond);

// The 32 factory patterns into an empty folder: 12 generated tiles and 20
// decoded 512 × 512 textures, each written as PNG and sidecar.
void BM_RestoreFactoryPatterns(benchmark::State& state) {
    application();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        velmor::ui::PatternLibrary library(dir.path());
        state.ResumeTiming();
        benchmark::DoNotOptimize(library.restore_default_patterns(0));
    }
}
BENCHMARK(BM_RestoreFactoryPatterns)->Unit(benchmark::kMillisecond);

// The patterns block of a PSD save holding 50 opaque 256 × 256 patterns.
void BM_WritePatternsBlock50(benchmark::State& state) {
    std::vector<velmor::PatternResource> patterns;
    for (int i = 0; i < 50; ++i) {
        velmor::PixelBuffer tile = noise_tile(256, static_cast<std::uint32_t>(i));
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                // noise_tile() leaves random alpha, so it is overwritten here to make the patterns
                // opaque.
                tile.pixel(x, y)[3] = 255;
            }
        }
        patterns.push_back({"pattern-" + std::to_string(i), "Pattern", std::move(tile), 1});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::psd::detail::serialize_patterns_block(patterns).size());
    }
}
BENCHMARK(BM_WritePatternsBlock50)->Unit(benchmark::kMillisecond);

constexpr int kManagerPatterns = 500;

// A library of 500 noise patterns of 64 × 64 in 10 folders.
const QTemporaryDir& manager_folder() {
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        velmor::ui::PatternLibrary library(made->path());
        // 500 patterns over i % 10 give 50 to a folder. The seeds start at 1000, away from those
        // of pattern_folder().
        for (int i = 0; i < kManagerPatterns; ++i) {
            (void)library.add_pattern(QStringLiteral("Pattern %1").arg(i),
                                      noise_tile(64, static_cast<std::uint32_t>(i) + 1000),
                                      QStringLiteral("Folder %1").arg(i % 10));
        }
        return made;
    }();
    return *dir;
}

// Opens the Pattern Manager on 500 patterns and closes it from a zero-delay
// timer as soon as it is the modal dialog: its build, tree fill, first
// preview and modal loop.
void BM_OpenPatternManager500(benchmark::State& state) {
    application();
    velmor::ui::PatternLibrary library(manager_folder().path());
    // Checked before the dialog opens, so that a wrong row count later points to the dialog and
    // not to the stored library.
    if (library.entries().size() != static_cast<std::size_t>(kManagerPatterns)) {
        state.SkipWithError("the library did not hold 500 patterns");
        return;
    }
    QTimer closer;
    closer.setInterval(0);
    // Minus one means not counted yet. The count is taken at the first opening only, so later
    // passes don't pay for the walk through the tree.
    int rows = -1;
    QObject::connect(&closer, &QTimer::timeout, [&closer, &rows] {
        // The timer keeps firing until a modal QDialog is up, so a tick that comes too early does
        // nothing and the next one tries again.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the dialog is rejected, so there is no further tick for this opening.
            // The benchmark loop starts it again for the next.
            closer.stop();
            if (rows < 0) {
                // Once: the tree really holds every pattern.
                rows = 0;
                if (auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("patternManagerTree"))) {
                    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
                        // Only items without children count, which leaves the folder rows out: 500
                        // patterns in 10 folders give 500, not 510.
                        rows += (*it)->childCount() == 0 ? 1 : 0;
                    }
                }
            }
            dialog->reject();
        }
    });
    for (auto _ : state) {
        // Has to be started before the request, which blocks in the dialog's modal loop; the tick
        // that closes the dialog is delivered from inside that loop.
        closer.start();
        const QString chosen = velmor::ui::request_pattern_manager(nullptr, library, QString(), {});
        benchmark::DoNotOptimize(chosen);
    }
    // Also catches a tree that was not found, which leaves rows at 0, and a dialog that was never
    // seen, which leaves it at -1.
    if (rows != kManagerPatterns) {
        state.SkipWithError("the manager did not list 500 patterns");
    }
    state.SetItemsProcessed(state.iterations() * kManagerPatterns);
}
BENCHMARK(BM_OpenPatternManager500)->Unit(benchmark::kMillisecond);

// At four bytes per pixel this tile takes 64 MiB, so the table build and both samplers share one
// copy.
const velmor::PixelBuffer& large_tile() {
    static const velmor::PixelBuffer tile = noise_tile(kTileSide, 7);
    return tile;
}

void BM_BuildTileSums4096(benchmark::State& state) {
    const velmor::PixelBuffer& tile = large_tile();
    for (auto _ : state) {
        // The table is built from scratch on every pass, and its data pointer is handed to
        // DoNotOptimize so that the work can't be dropped.
        velmor::PatternTileSums sums(tile);
        benchmark::DoNotOptimize(sums.sums.data());
    }
    state.SetItemsProcessed(state.iterations() * kTileSide * kTileSide);
}
BENCHMARK(BM_BuildTileSums4096)->Unit(benchmark::kMillisecond);

// One 256 × 256 output block of the 4096² tile drawn at 5 %.
template <bool FromSums>
void BM_SampleAtFivePercent(benchmark::State& state) {
    const velmor::Layer layer(1, "layer", velmor::PixelBuffer(1, 1, velmor::PixelFormat::rgba8()));
    // Made ahead of the loop, so anything the constructor prepares is not part of the sampling
    // time. At a scale of 0.05 one output pixel covers about 20 × 20 = 400 tile pixels, and the
    // 256-pixel block spans 5120 of them, more than one tile width.
    const velmor::PatternTileSampler sampler(large_tile(), layer, 0.05f, 0.0f, false, 0.0f, 0.0f);
    for (auto _ : state) {
        std::uint32_t acc = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const velmor::PatternTileSample s =
                    FromSums ? sampler.sample_box_from_sums(x, y) : sampler.sample_box_direct(x, y);
                // Adding up one channel is enough to keep every sample in use. The sum is at most
                // 255 * 65536, well within 32 bits.
                acc += s.color.r;
            }
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
// Both variants walk the same block with the same sampler settings, so their times can be compared
// directly.
BENCHMARK_TEMPLATE(BM_SampleAtFivePercent, true)->Name("BM_SampleAtFivePercent/sums")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SampleAtFivePercent, false)->Name("BM_SampleAtFivePercent/direct")->Unit(benchmark::kMillisecond);

}  // namespace

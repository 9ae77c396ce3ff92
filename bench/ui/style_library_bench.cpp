// The style and contour libraries: importing an ASL file of 100 styles (one
// ASL file, sidecar and rendered thumbnail per style), rendering the 39
// built-in previews at the library's thumbnail size, and loading a contour
// folder of 200 entries.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "bench_application.h"
#include "core/model/builtin_style_presets.h"
#include "formats/presets/asl_file.h"
#include "ui/presets/contour_library.h"
#include "ui/presets/style_library.h"
#include "ui/presets/style_preview.h"

namespace {

// Each benchmark prepares its input before its timing loop and first calls application(), because
// the Qt objects that follow need the application to exist. The import run builds its ASL file
// once and reads it into a new library in every iteration. The preview run collects styles and
// patterns up front, so only the drawing is measured. The contour run fills one folder and then
// reloads that same library again and again.
QApplication& application() { return velmor::bench::offscreen_application("style_library_bench"); }

// 100 styles cycling through the built-in recipes, each under its own id.
const QString& asl_of_100_styles() {
    // The folder has to outlive the returned path, since a QTemporaryDir removes its files when it
    // is destroyed.
    static const QTemporaryDir* dir = new QTemporaryDir;
    // The initializer runs on the first call only, so later calls reuse the written file.
    static const QString path = [] {
        std::vector<velmor::psd::AslStyle> styles;
        std::vector<velmor::PatternResource> patterns;
        const auto rows = velmor::builtin_style_presets();
        for (int i = 0; i < 100; ++i) {
            // The index wraps around the recipes: with 39 rows, i = 40 takes row 1 again.
            const velmor::BuiltinStylePreset& row = rows[static_cast<std::size_t>(i) % rows.size()];
            velmor::LayerStyle style = velmor::builtin_style_preset_style(row.uuid);
            // The patterns are read from the style before it is moved into the list below.
            for (const velmor::PatternResource& p : velmor::ui::StyleLibrary::referenced_patterns(style, {})) {
                // A recipe that comes round again brings the same patterns, so each pattern id is
                // kept once for the file.
                const bool known = std::any_of(patterns.begin(), patterns.end(),
                                               [&](const velmor::PatternResource& q) { return q.id == p.id; });
                if (!known) {
                    patterns.push_back(p);
                }
            }
            styles.push_back({"bench-style-" + std::to_string(i), row.name + std::string(" ") + std::to_string(i),
                              std::move(style), std::nullopt});
        }
        const std::vector<std::uint8_t> bytes = velmor::psd::write_asl(styles, patterns);
        const QString file = dir->filePath("hundred.asl");
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        }
        return file;
    }();
    return path;
}

void BM_ImportAsl100(benchmark::State& state) {
    (void)application();
    const QString& path = asl_of_100_styles();
    for (auto _ : state) {
        // A new folder and library in every iteration make the import start from nothing; the
        // exact count of 100 below depends on that.
        state.PauseTiming();
        QTemporaryDir folder;
        velmor::ui::StyleLibrary library(folder.path());
        state.ResumeTiming();
        QString error;
        QStringList notices;
        const QString first = library.import_asl(path, error, notices);
        if (first.isEmpty() || library.entries().size() != 100) {
            state.SkipWithError("the import did not add 100 styles");
            return;
        }
    }
}
BENCHMARK(BM_ImportAsl100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenderBuiltinPreviews96(benchmark::State& state) {
    (void)application();
    std::vector<std::pair<velmor::LayerStyle, std::vector<velmor::PatternResource>>> styles;
    for (const velmor::BuiltinStylePreset& row : velmor::builtin_style_presets()) {
        velmor::LayerStyle style = velmor::builtin_style_preset_style(row.uuid);
        std::vector<velmor::PatternResource> patterns = velmor::ui::StyleLibrary::referenced_patterns(style, {});
        styles.emplace_back(std::move(style), std::move(patterns));
    }
    for (auto _ : state) {
        // One iteration draws the whole set, so the reported time is for all previews together,
        // not for one.
        for (const auto& [style, patterns] : styles) {
            const QPixmap preview = velmor::ui::render_style_preview(style, std::nullopt, patterns, 96,
                                                                     velmor::ui::StylePreviewSample::text);
            benchmark::DoNotOptimize(preview.cacheKey());
        }
    }
}
BENCHMARK(BM_RenderBuiltinPreviews96)->Unit(benchmark::kMillisecond);

void BM_ReloadContours200(benchmark::State& state) {
    (void)application();
    QTemporaryDir folder;
    velmor::ui::ContourLibrary library(folder.path());
    for (int i = 0; i < 200; ++i) {
        // The middle point differs per contour and stays strictly between the two end points: i =
        // 0 gives (2, 0) and i = 199 gives (201, 199).
        velmor::StyleContour contour{"", {{0, 0, false}, {static_cast<float>(i % 250 + 2), static_cast<float>(i), true},
                                          {255, 255, false}}};
        (void)library.add_contour(QStringLiteral("Contour %1").arg(i), contour);
    }
    for (auto _ : state) {
        library.reload();
        // The count must be the same after every reload, so a reload that appended to the old
        // list, or a contour that failed to save, ends the run.
        if (library.entries().size() != 200) {
            state.SkipWithError("the folder did not list 200 contours");
            return;
        }
    }
}
BENCHMARK(BM_ReloadContours200)->Unit(benchmark::kMillisecond);

}  // namespace

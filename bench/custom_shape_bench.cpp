// The custom shape library at scale: loading 1,000 sidecars with the shape
// pack, opening the shape picker over 1,000 entries, and importing a CSH
// file of 10,000 shapes into an empty folder. No other library does this
// work, so there is no side-by-side figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "bench_application.h"
#include "support/csh_fixture.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/custom_shape_picker.h"
#include "ui/shell/preferences.h"

namespace {

// One square outline serves every seeded shape, so entries differ only in name and folder.
[[nodiscard]] velmor::VectorPath unit_square() { return velmor::test::csh_rectangle(1.0, 1.0); }

// Spreads the shapes over ten folders by i % 10: shape 23 goes to "Folder 3", and a count of 1,000
// puts 100 shapes in each folder.
void fill(velmor::ui::CustomShapeLibrary& library, int count) {
    for (int i = 0; i < count; ++i) {
        (void)library.add_shape_without_signal(QStringLiteral("Shape %1").arg(i), unit_square(),
                                               QStringLiteral("Folder %1").arg(i % 10));
    }
}

void BM_LoadAThousandSidecarsWithThePack(benchmark::State& state) {
    velmor::bench::offscreen_application("custom_shape_bench");
    QTemporaryDir folder;
    {
        // The inner block ends this library before the clock starts, so each timed pass builds its
        // own from what the folder holds.
        velmor::ui::CustomShapeLibrary seed(folder.path());
        fill(seed, 1000);
    }
    // Lives outside the loop so that the last pass's count is still there for the counter.
    std::size_t entries = 0;
    for (auto _ : state) {
        velmor::ui::CustomShapeLibrary library(folder.path());
        // Inside the timed part on purpose: the pack is loaded again for each new library.
        library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/icon-pack.json"));
        entries = library.entries().size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_LoadAThousandSidecarsWithThePack)->Unit(benchmark::kMillisecond);

void BM_OpenThePickerOverAThousandShapes(benchmark::State& state) {
    QApplication& app = velmor::bench::offscreen_application("custom_shape_bench");
    QTemporaryDir settings;
    // Set before the combo is built, so settings go to a temporary folder during the run.
    velmor::ui::set_app_settings_root(settings.path());
    QTemporaryDir folder;
    velmor::ui::CustomShapeLibrary library(folder.path());
    fill(library, 1000);
    QWidget host;
    // The host is passed as parent and so deletes the combo. The callback holds the library by
    // reference, which works because the library is declared before the host and is destroyed
    // after it.
    auto* combo = new velmor::ui::CustomShapePickerCombo([&library] { return &library; }, {}, &host);
    velmor::ui::populate_custom_shape_combo(*combo, library);
    host.show();
    for (auto _ : state) {
        combo->showPopup();
        // Timed with the popup, so the events that showing it queues are part of the figure.
        app.processEvents();
        state.PauseTiming();
        combo->hidePopup();
        app.processEvents();
        // Past the guard that keeps a closing click from reopening the popup.
        QElapsedTimer wait;
        wait.start();
        // Keeps handling events while it waits instead of sleeping, so the closed popup's pending
        // work is done before the next timed opening.
        while (wait.elapsed() < 260) {
            app.processEvents();
        }
        state.ResumeTiming();
    }
    // The temporary folder is deleted on return, so the root must stop pointing to it first.
    velmor::ui::set_app_settings_root(QString());
}
// The count is fixed because each pass also waits at least 260 ms untimed: ten passes already add
// 2.6 s.
BENCHMARK(BM_OpenThePickerOverAThousandShapes)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ImportATenThousandShapeCsh(benchmark::State& state) {
    velmor::bench::offscreen_application("custom_shape_bench");
    QTemporaryDir scratch;
    velmor::test::CshFixture csh(10000);
    for (int i = 0; i < 10000; ++i) {
        csh.add(velmor::test::csh_box("Shape", 40, 20));
    }
    const QString file = scratch.filePath("many.csh");
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        // The file is closed at the end of this block, which flushes it before the import reads
        // it.
        out.write(reinterpret_cast<const char*>(csh.bytes().data()), static_cast<qint64>(csh.bytes().size()));
    }
    int imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder and library for each pass, so the import never meets shapes from an earlier
        // one.
        QTemporaryDir folder;
        velmor::ui::CustomShapeLibrary library(folder.path());
        state.ResumeTiming();
        QString error;
        QStringList notes;
        imported = static_cast<int>(library.import_csh(file, error, notes).size());
    }
    state.counters["shapes"] = imported;
}
BENCHMARK(BM_ImportATenThousandShapeCsh)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

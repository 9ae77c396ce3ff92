// The saved-brush library's costs: 10,000 resolves of a brush description that
// starts from a built-in preset, listing a folder of 500 saved presets, the
// one-second poll over it, and a scan of 1,000 script files with headers.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "bench_application.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/window/script_folders.h"

namespace {

// Times resolving, listing, reloading and polling a library of saved brush presets, and scanning a
// tree of script files. The preset benchmarks share one PresetFolder and the script benchmark has
// a folder of its own; both are filled on first use, before the timed loop begins. Each benchmark
// calls application() first, so the Qt application exists before any library is made.
constexpr int kSavedPresets = 500;
constexpr int kScripts = 1000;

QApplication& application() { return velmor::bench::offscreen_application("brush_presets_bench"); }

struct PresetFolder {
    // The order of these members matters: tips needs the path of root, and library needs tips, so
    // each must be constructed after the one it uses.
    QTemporaryDir root;
    velmor::ui::BrushTipLibrary tips{root.path() + QStringLiteral("/brushes")};
    velmor::ui::BrushAutomationLibrary library{tips};

    PresetFolder() {
        // One brush is saved under all the names, so the presets differ only in name, flag and
        // set. Preset 9, for example, gets false and "Set 2".
        const velmor::ui::ScriptStroke brush = library.resolve(QJsonObject{{QStringLiteral("presetId"), "ink"}});
        for (int i = 0; i < kSavedPresets; ++i) {
            (void)library.save(QStringLiteral("Preset %1").arg(i), brush, i % 2 == 0, QString(),
                               QStringLiteral("Set %1").arg(i % 7));
        }
    }
};

PresetFolder& preset_folder() {
    static auto* folder = new PresetFolder;
    return *folder;
}

const QTemporaryDir& script_folder() {
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        for (int i = 0; i < kScripts; ++i) {
            // 1,000 scripts over 20 folders makes 50 in each; script 45 goes to "Set 5". mkpath
            // also succeeds when the folder exists, so it can run for every file.
            const QString folder = made->path() + QStringLiteral("/Set %1").arg(i % 20);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/script-%1.js").arg(i));
            (void)file.open(QIODevice::WriteOnly);
            // The hotkeys run from F1 to F12 and repeat: script 45 gets 45 % 12 + 1, which is F10.
            file.write(QStringLiteral("// @name Script %1\n// @description Draws things.\n// @author Someone\n"
                                      "// @hotkey Ctrl+Alt+F%2\n\nvar x = 1;\n")
                           .arg(i)
                           .arg(i % 12 + 1)
                           .toUtf8());
        }
        return made;
    }();
    return *dir;
}

void BM_Resolve10000(benchmark::State& state) {
    application();
    PresetFolder& folder = preset_folder();
    // The description overrides the size and one pen field, so a resolve has more to do than look
    // up the preset.
    const QJsonObject description{{QStringLiteral("presetId"), QStringLiteral("ink")},
                                    {QStringLiteral("size"), 30},
                                    {QStringLiteral("pen"), QJsonObject{{QStringLiteral("sizeMinimum"), 40}}}};
    for (auto _ : state) {
        // One iteration is 10,000 resolves, so a reading of 20 ms means 2 µs for each.
        for (int i = 0; i < 10000; ++i) {
            benchmark::DoNotOptimize(folder.library.resolve(description));
        }
    }
}
BENCHMARK(BM_Resolve10000)->Unit(benchmark::kMillisecond);

void BM_ListPresets500(benchmark::State& state) {
    application();
    PresetFolder& folder = preset_folder();
    for (auto _ : state) {
        benchmark::DoNotOptimize(folder.library.presets());
    }
}
BENCHMARK(BM_ListPresets500)->Unit(benchmark::kMillisecond);

// A reload of the 500 files, as after a change on disk.
void BM_Reload500(benchmark::State& state) {
    application();
    QTemporaryDir root;
    // A tip library on an empty folder of its own, so the loop reads only the presets from the
    // shared folder.
    velmor::ui::BrushTipLibrary tips(root.path() + QStringLiteral("/brushes"));
    PresetFolder& folder = preset_folder();
    for (auto _ : state) {
        // Constructing a new library on the same folder stands for the reload; its destruction at
        // the end of each pass is timed as well.
        velmor::ui::BrushAutomationLibrary reloaded(tips, nullptr, folder.library.folder());
        benchmark::DoNotOptimize(reloaded.revision());
    }
}
BENCHMARK(BM_Reload500)->Unit(benchmark::kMillisecond);

void BM_PollUnchanged500(benchmark::State& state) {
    application();
    PresetFolder& folder = preset_folder();
    // An untimed poll first, so that changes left over from saving the presets are not met inside
    // the loop.
    folder.library.refresh_if_files_changed();
    for (auto _ : state) {
        folder.library.refresh_if_files_changed();
    }
}
BENCHMARK(BM_PollUnchanged500)->Unit(benchmark::kMillisecond);

void BM_ScanScripts1000(benchmark::State& state) {
    application();
    // Fetched before the loop, which keeps the writing of the files out of the time.
    const QString folder = script_folder().path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::scan_scripts(QString(), folder));
    }
}
BENCHMARK(BM_ScanScripts1000)->Unit(benchmark::kMillisecond);

}  // namespace

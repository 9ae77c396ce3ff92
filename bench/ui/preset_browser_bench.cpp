// The preset views and libraries at the sizes people reach: reloading the
// tree and the grid with 2,000 entries and one filter keystroke, opening the
// brush tip picker's popup over 500 tips, importing a 100-brush ABR file and
// loading a 500-asset library.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QTemporaryDir>

#include "../../tests/formats/presets/abr_builder.h"
#include "bench_application.h"
#include "core/model/document.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/presets/asset_library.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/presets/preset_tree_widget.h"

namespace {

using namespace velmor;

// Times preset views, the brush tip popup and library loading, with the test data built before
// each timed loop. The reload and keystroke templates run the same steps on the tree and the grid,
// which both pull their entries through a callback. The library benchmarks work in temporary
// folders that vanish when the function returns. Each benchmark calls application() first, because
// the pixmaps and widgets made afterwards need a running QApplication.
QApplication& application() { return bench::offscreen_application("preset_browser_bench"); }

// Every fourth entry has an empty folder name and the rest use i % 20. For 2,000 entries that is
// 500 without a folder and 1,500 spread over 15 folders of 100, since multiples of 4 never reach
// the folder branch.
std::vector<ui::PresetTreeEntry> entries(int count) {
    // One icon is shared by all entries; copying a QIcon does not copy its pixels.
    static const QIcon icon = [] {
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::gray);
        return QIcon(pixmap);
    }();
    std::vector<ui::PresetTreeEntry> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({QStringLiteral("id%1").arg(i), QStringLiteral("Preset %1").arg(i), icon, QString(),
                        i % 4 == 0 ? QString() : QStringLiteral("Folder %1").arg(i % 20)});
    }
    return list;
}

template <typename View>
void reload(benchmark::State& state) {
    application();
    View view;
    view.resize(400, 600);
    const std::vector<ui::PresetTreeEntry> list = entries(2000);
    // The lambda refers to the list but returns a copy, so each call also pays for copying 2,000
    // entries.
    view.set_entries_callback([&list] { return list; });
    for (auto _ : state) {
        // This is the id of the last entry, as the numbering starts at 0.
        view.reload(QStringLiteral("id1999"));
    }
}

void BM_TreeReload2000(benchmark::State& state) { reload<ui::PresetTreeWidget>(state); }
BENCHMARK(BM_TreeReload2000)->Unit(benchmark::kMillisecond);
void BM_GridReload2000(benchmark::State& state) { reload<ui::PresetGridWidget>(state); }
BENCHMARK(BM_GridReload2000)->Unit(benchmark::kMillisecond);

template <typename View>
void keystroke(benchmark::State& state) {
    application();
    View view;
    view.resize(400, 600);
    const std::vector<ui::PresetTreeEntry> list = entries(2000);
    view.set_entries_callback([&list] { return list; });
    // Fills the view before timing, so the loop measures filtering alone.
    view.reload({});
    bool odd = false;
    for (auto _ : state) {
        // Alternating the text makes each iteration a real change. Of the 2,000 names, 111 begin
        // with "Preset 12" and 1,111 with "Preset 1".
        view.set_filter_text(odd ? QStringLiteral("Preset 1") : QStringLiteral("Preset 12"));
        odd = !odd;
    }
}

void BM_TreeFilterKeystroke2000(benchmark::State& state) { keystroke<ui::PresetTreeWidget>(state); }
BENCHMARK(BM_TreeFilterKeystroke2000)->Unit(benchmark::kMillisecond);
void BM_GridFilterKeystroke2000(benchmark::State& state) { keystroke<ui::PresetGridWidget>(state); }
BENCHMARK(BM_GridFilterKeystroke2000)->Unit(benchmark::kMillisecond);

QImage tip_image(int i) {
    QImage image(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The pattern shifts by 13 per tip modulo 256, so it repeats after 256 tips: tip 256
            // has the same pixels as tip 0.
            image.scanLine(y)[x] = static_cast<uchar>((x * 5 + y * 3 + i * 13) % 256);
        }
    }
    return image;
}

void BM_OpenPickerPopupOn500Tips(benchmark::State& state) {
    application();
    QTemporaryDir dir;
    ui::BrushTipLibrary library(dir.path());
    for (int i = 0; i < 500; ++i) {
        (void)library.add_tip(QStringLiteral("Tip %1").arg(i), tip_image(i), 0.25, QStringLiteral("Set %1").arg(i % 7));
    }
    // Declared before the picker so that it is destroyed after it.
    QWidget host;
    ui::BrushTipPicker picker(library, &host);
    host.show();
    // Each opening a second later than the last close: no click is swallowed.
    std::int64_t now = 0;
    // Time moves on with each reading of the clock, not with each opening.
    picker.set_clock([&now] { return now += 1000; });
    for (auto _ : state) {
        picker.show_popup();
        // Closing the popup and handling the events it leaves behind stay out of the measured
        // time.
        state.PauseTiming();
        if (QFrame* popup = picker.popup()) {
            popup->close();
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPickerPopupOn500Tips)->Unit(benchmark::kMillisecond);

void BM_ImportAbr100Brushes(benchmark::State& state) {
    application();
    std::vector<psd::testing::AbrSample> samples;
    for (int i = 0; i < 100; ++i) {
        psd::testing::AbrSample sample = psd::testing::abr_block_sample(96, 96, 4, 4, 88, 88, 40 + i);
        sample.compression = 1;
        samples.push_back(sample);
    }
    const std::vector<std::uint8_t> bytes =
        psd::testing::abr_tagged_file(6, 2, {{"samp", psd::testing::abr_sample_block(2, samples)}});
    QTemporaryDir dir;
    const QString path = dir.filePath("hundred.abr");
    {
        // The inner scope closes the file, flushing its buffer, before the import reads it.
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    int round = 0;
    for (auto _ : state) {
        // A new folder per round, brushes0, brushes1 and so on, keeps an import from meeting the
        // brushes of an earlier one.
        ui::BrushTipLibrary library(dir.filePath(QStringLiteral("brushes%1").arg(round++)));
        QString error;
        QList<QString> notes;
        benchmark::DoNotOptimize(library.import_abr(path, error, notes));
    }
}
BENCHMARK(BM_ImportAbr100Brushes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Load500AssetLibrary(benchmark::State& state) {
    application();
    QTemporaryDir dir;
    {
        // This library only fills the folder. It is gone before the loop, so the timed ones have
        // to get their assets from disk.
        ui::AssetLibrary library(dir.path(), nullptr);
        Document document(64, 64, PixelFormat::rgba8());
        document.add_pixel_layer("Layer", PixelBuffer(64, 64, PixelFormat::rgba8()));
        // Encoded once and reused for all 500 assets, which differ only in name.
        const std::vector<std::uint8_t> psd = psd::DocumentIo::write_layered_rgb8(document, psd::WriteOptions{});
        for (int i = 0; i < 500; ++i) {
            (void)library.add_asset(QStringLiteral("default"), QStringLiteral("Asset %1").arg(i), psd, {}, nullptr);
        }
    }
    for (auto _ : state) {
        // A new object each time makes load() start with nothing in memory; its construction and
        // destruction are timed too.
        ui::AssetLibrary library(dir.path(), nullptr);
        library.load();
        benchmark::DoNotOptimize(library.asset_count());
    }
}
BENCHMARK(BM_Load500AssetLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

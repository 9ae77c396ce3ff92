// Applying one page scan of the book scan wizard to a 600 ppi two-page
// spread (the scan stored, read upright, the spread detected and cut into
// its pages' boxes, both "thumbs/" copies written), and one rebuild of the
// scanning step's strip for a book of 200 two-page scans, beside
// ImageMagick deskewing the same spread and cutting it in two in one run.
// Milliseconds per scan.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QListWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_application.h"
#include "ui/book/book_project_file.h"
#include "ui/book_scan/book_scan_dialog.h"

namespace {

struct Spread {
    std::filesystem::path folder;
    std::filesystem::path file;  // 5100 x 7020, the glass at 600 ppi
    std::filesystem::path small;  // the same at 150 ppi
    bool ok = false;
};

// An open book of 7.5 x 6.5 inches tilted by 2 degrees on the glass, with a
// dark gutter and lines of text, 8 bits a channel as scanners write them;
// made once in a folder of its own.
const Spread& spread() {
    static const Spread made = [] {
        Spread s;
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-page-scan-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return s;
        }
        s.folder = pattern;
        s.file = s.folder / "spread.png";
        s.small = s.folder / "spread-150.png";
        std::string text;
        for (int y = 2400; y < 5000; y += 120) {
            text += " -draw 'rectangle 700," + std::to_string(y) + " 2300," + std::to_string(y + 40) + "'";
            text += " -draw 'rectangle 2800," + std::to_string(y) + " 4400," + std::to_string(y + 40) + "'";
        }
        const std::string command =
            "convert -size 5100x7020 xc:white -fill '#e4d6b8' -draw 'rectangle 300,1560 4799,5459' -fill '#5a4a35' "
            "-draw 'rectangle 2530,1560 2570,5459' -fill '#302820'" +
            text + " -background white -rotate 2 -gravity center -extent 5100x7020 -depth 8 '" + s.file.string() +
            "' && convert '" + s.file.string() + "' -resize 25% '" + s.small.string() + "'";
        s.ok = std::system(command.c_str()) == 0 && std::filesystem::exists(s.file);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(spread().folder, ignored);
        });
        return s;
    }();
    return made;
}

[[nodiscard]] QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void BM_ApplyPageScan(benchmark::State& state) {
    (void)velmor::bench::offscreen_application("book_page_scan_bench");
    const Spread& s = spread();
    if (!s.ok) {
        state.SkipWithError("the spread could not be made");
        return;
    }
    const std::filesystem::path book = s.folder / "apply";
    std::filesystem::create_directories(book / "scans");
    velmor::ui::BookScanDialog dialog(nullptr);
    dialog.project.folder = book.string();
    double total = 0.0;
    int scans = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path incoming = book / "scans" / "incoming-1.png";
        std::filesystem::copy_file(s.file, incoming, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        dialog.apply_page_scan(qpath(incoming), 600.0, velmor::ui::ScanColorMode::color, -1);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++scans;
    }
    if (dialog.project.scans.size() != static_cast<std::size_t>(scans)) {
        state.SkipWithError("a scan was not applied");
        return;
    }
    state.counters["ms_per_scan"] = total / scans;
}
BENCHMARK(BM_ApplyPageScan)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_StripRefresh200Scans(benchmark::State& state) {
    (void)velmor::bench::offscreen_application("book_page_scan_bench");
    const Spread& s = spread();
    if (!s.ok) {
        state.SkipWithError("the spread could not be made");
        return;
    }
    const std::filesystem::path book = s.folder / "strip";
    std::filesystem::create_directories(book / "scans");
    velmor::ui::BookScanDialog dialog(nullptr);
    dialog.project.folder = book.string();
    for (int i = 1; i <= 200; ++i) {
        const std::string name = "scans/spread-" + std::to_string(10000 + i).substr(1) + ".png";
        std::filesystem::copy_file(s.small, book / name, std::filesystem::copy_options::overwrite_existing);
        velmor::ui::BookScanEntry scan;
        scan.file = name;
        scan.dpi = 150.0;
        scan.layout.box = velmor::OrientedBox{637.5, 877.5, 1125.0, 975.0, 2.0};
        dialog.project.scans.push_back(scan);
    }
    velmor::ui::save_book_project(dialog.project);
    dialog.refresh_scanning_page();  // the small copies made and kept
    for (auto _ : state) {
        dialog.thumbnails.clear();
        dialog.strip_keys.clear();
        dialog.refresh_scanning_page();
    }
    state.counters["strip_items"] = static_cast<double>(dialog.findChild<QListWidget*>("bookScanPageStrip")->count());
}
BENCHMARK(BM_StripRefresh200Scans)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ImageMagickDeskewAndCut(benchmark::State& state) {
    const Spread& s = spread();
    if (!s.ok) {
        state.SkipWithError("the spread could not be made");
        return;
    }
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "convert '" + s.file.string() + "' -deskew 40% -crop 2x1@ +repage '" +
                                    (s.folder / "magick-%d.png").string() + "'";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["ms_per_scan"] = total / runs;
}
BENCHMARK(BM_ImageMagickDeskewAndCut)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

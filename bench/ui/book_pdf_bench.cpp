// The book PDF writer: a book of 200 one-page scans of 2550 × 3300 (Letter at
// 300 ppi), written in colour (JPEG of quality 90) and as 1-bit pages, with
// one page worker (the fan-out budget at 1) and with four. The scans are ten
// PNG files that ImageMagick draws, each used by every tenth page, so the
// writer's cache of four scans never holds the next page and every page
// decodes its scan. Beside it, in the same run, libtiff's tiff2pdf writes the
// same pages (kept as one multi-page TIFF beforehand, untimed) to one PDF:
// JPEG of quality 90 for colour, Flate for 1-bit. ImageMagick's own PDF
// writer is switched off by Debian's ImageMagick security policy, so tiff2pdf
// stands in for it; it reads all of its pages from one file and gets 20
// pages, which the per-page rate makes comparable.
//
// Counters: pages_per_second, and peak_mib, the resident peak of the work
// run in a forked child (for tiff2pdf the child program's own peak).
// "VELMOR_BOOK_BENCH_PAGES" changes the page count.

#include <benchmark/benchmark.h>

#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/process/worker_threads.h"
#include "forked_peak.h"
#include "ui/book/book_pdf_writer.h"

namespace {

using namespace velmor;
using namespace velmor::ui;

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kDistinctScans = 10;
constexpr int kTiffPages = 20;

int book_pages() {
    const char* value = std::getenv("VELMOR_BOOK_BENCH_PAGES");
    const int pages = value ? std::atoi(value) : 0;
    return pages > 0 ? pages : 200;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

struct BenchBook {
    std::filesystem::path folder;
    BookProject project;

    BenchBook() {
        folder = std::filesystem::temp_directory_path() / ("velmor-book-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "scans");
        std::string tiff_colour = "/usr/bin/tiffcp";
        std::string tiff_bilevel = "/usr/bin/tiffcp";
        for (int i = 0; i < kDistinctScans; ++i) {
            const std::string png = (folder / "scans" / ("page-" + std::to_string(i) + ".png")).string();
            run("/usr/bin/convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                " gradient:'#f8f0e0-#d8d0c0' -fill '#203040' -font DejaVu-Sans -pointsize 42 -annotate +200+" +
                std::to_string(300 + i * 40) + " 'The quick brown fox jumps over the lazy dog, page " +
                std::to_string(i) + "' -fill '#a03020' -draw 'rectangle 300,1200 2200,2400' -depth 8 '" + png + "'");
            const std::string colour_tif = (folder / ("colour-" + std::to_string(i) + ".tif")).string();
            const std::string bilevel_tif = (folder / ("bilevel-" + std::to_string(i) + ".tif")).string();
            run("/usr/bin/convert '" + png + "' -type TrueColor -compress zip '" + colour_tif + "'");
            run("/usr/bin/convert '" + png + "' -threshold 63% -type Bilevel -compress zip '" + bilevel_tif + "'");
        }
        for (int page = 0; page < kTiffPages; ++page) {
            const std::string i = std::to_string(page % kDistinctScans);
            tiff_colour += " '" + (folder / ("colour-" + i + ".tif")).string() + "'";
            tiff_bilevel += " '" + (folder / ("bilevel-" + i + ".tif")).string() + "'";
        }
        run(tiff_colour + " '" + (folder / "colour.tif").string() + "'");
        run(tiff_bilevel + " '" + (folder / "bilevel.tif").string() + "'");

        project.folder = folder.string();
        project.include_covers = false;
        for (int page = 0; page < book_pages(); ++page) {
            BookScanEntry scan;
            scan.file = "scans/page-" + std::to_string(page % kDistinctScans) + ".png";
            scan.dpi = 300;
            scan.mode = BookScanMode::one_page;
            scan.layout.box = OrientedBox{kWidth / 2.0, kHeight / 2.0, kWidth, kHeight, 0};
            project.scans.push_back(scan);
        }
        project.output.threshold = 160;
    }
    ~BenchBook() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

BenchBook& bench_book() {
    static BenchBook book;
    return book;
}

void BM_BookPdf(benchmark::State& state) {
    const bool bilevel = state.range(0) == 1;
    const int workers = static_cast<int>(state.range(1));
    BenchBook& book = bench_book();
    BookProject project = book.project;
    project.output.mode = static_cast<std::uint8_t>(bilevel ? BookOutputMode::black_and_white : BookOutputMode::color);
    project.quality = "high";
    const QString target = QString::fromStdString((book.folder / "book.pdf").string());
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        const bench::ForkedPeak measured = bench::forked_peak([&](double& value) {
            const BlockingFanoutBudgetScope budget(workers);
            const auto start = std::chrono::steady_clock::now();
            const BookPdfResult result = write_book_pdf(project, target, {}, {});
            value = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return result.ok;
        });
        if (!measured.ok) {
            state.SkipWithError("the book was not written");
            return;
        }
        seconds = measured.value;
        peak = measured.peak_mib;
        state.SetIterationTime(seconds);
    }
    state.counters["pages_per_second"] = static_cast<double>(project.scans.size()) / seconds;
    state.counters["peak_mib"] = peak;
}
BENCHMARK(BM_BookPdf)
    ->ArgNames({"bilevel", "workers"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({1, 4})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_Tiff2pdf(benchmark::State& state) {
    const bool bilevel = state.range(0) == 1;
    BenchBook& book = bench_book();
    const std::string source = (book.folder / (bilevel ? "bilevel.tif" : "colour.tif")).string();
    const std::string command = std::string("/usr/bin/tiff2pdf ") + (bilevel ? "-z" : "-j -q 90") + " -o '" +
                                (book.folder / "tiff2pdf.pdf").string() + "' '" + source + "'";
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bench::ForkedPeak measured = bench::forked_peak([&](double& value) {
            const bool ok = std::system(command.c_str()) == 0;
            rusage children{};
            getrusage(RUSAGE_CHILDREN, &children);
            value = static_cast<double>(children.ru_maxrss) / 1024.0;  // the program's own peak
            return ok;
        });
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!measured.ok) {
            state.SkipWithError("tiff2pdf failed");
            return;
        }
        peak = measured.value;
        state.SetIterationTime(seconds);
    }
    state.counters["pages_per_second"] = kTiffPages / seconds;
    state.counters["peak_mib"] = peak;
}
BENCHMARK(BM_Tiff2pdf)->ArgNames({"bilevel"})->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

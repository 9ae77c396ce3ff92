// The book scan wizard's reduced views of a 2400 ppi glass scan
// (20400 x 28080 pixels, PNG, made by libvips): the first detail level of the
// scan preview decoded at its byte budget, and the two "thumbs/" copies
// (view copy at most 1600 px, small copy at 36 ppi), beside vipsthumbnail
// making the same two sizes. Each run is timed and its peak resident memory
// measured in a forked child.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <QFile>
#include <QImageReader>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_application.h"
#include "forked_peak.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"

namespace {

// Three benchmarks share one large PNG, which glass_scan() makes on first use, and each skips with
// an error if that failed. The first two do their work in a child through forked_peak, whose
// callback writes its milliseconds to a double and returns whether it succeeded; report() then
// turns the result into counters. The third starts an outside program through the shell, so it
// asks the system for the memory figures of its children instead. The "ms" counters come from
// clocks placed around the work, so for the first two they leave out the cost of forking.
constexpr int kWidth = 20400;
constexpr int kHeight = 28080;

// ok stays false until the PNG is known to exist, so callers must test it before they use file.
struct GlassScan {
    std::filesystem::path folder;
    std::filesystem::path file;
    bool ok = false;
};

// Made once per program in a folder of its own, removed at exit.
const GlassScan& glass_scan() {
    // The initializer runs once, on the first call. A failure is kept as well, so later benchmarks
    // skip instead of trying again.
    static const GlassScan scan = [] {
        GlassScan made;
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-book-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // string and can serve as the folder's path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            return made;
        }
        made.folder = pattern;
        // The "scans" level is needed because BM_ThumbsCopies uses the folder as a project folder
        // and names the file relative to it.
        std::filesystem::create_directories(made.folder / "scans");
        made.file = made.folder / "scans" / "glass-0001.png";
        // A flat page-grey glass, written by libvips.
        const std::string command = "vips black " + (made.folder / "black.v").string() + " " +
                                    std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                    " --bands 3 && vips linear " + (made.folder / "black.v").string() + " " +
                                    made.file.string() + " 1 235 --uchar && rm -f " +
                                    (made.folder / "black.v").string();
        // The && chain stops at the first step that fails, so a zero status means that all of them
        // ran. The linear step computes 0 * 1 + 235, which gives 235 in each of the three bands.
        made.ok = std::system(command.c_str()) == 0 && std::filesystem::exists(made.file);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(glass_scan().folder, ignored);
        });
        return made;
    }();
    return scan;
}

// The time is passed on its own because the value in ForkedPeak is just whatever double the
// callback wrote.
void report(benchmark::State& state, const velmor::bench::ForkedPeak& peak, double ms) {
    state.counters["ms"] = ms;
    state.counters["peak_MiB"] = peak.peak_mib;
    state.counters["start_MiB"] = peak.start_mib;
}

void BM_PreviewFirstDetailLevel(benchmark::State& state) {
    (void)velmor::bench::offscreen_application("book_scan_preview_bench");
    const GlassScan& scan = glass_scan();
    if (!scan.ok) {
        state.SkipWithError("the glass scan could not be made");
        return;
    }
    for (auto _ : state) {
        double ms = 0.0;
        // What the callback decodes stays in the child; only the number and the success flag are
        // used here. Reading the file lies inside the clock too.
        const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double& value) {
            const auto start = std::chrono::steady_clock::now();
            QFile file(QString::fromStdString(scan.file.string()));
            if (!file.open(QIODevice::ReadOnly)) {
                return false;
            }
            // The scale that brings the long side to 1600 pixels: 1600 / 28080 is about 0.057,
            // which makes the width about 1162.
            const double base = 1600.0 / kHeight;
            const auto detail =
                velmor::ui::load_book_scan_detail(file.readAll(), 0, base, velmor::ui::book_scan_detail_budget());
            value = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // A result without levels counts as a failure, so a load that produced nothing can't
            // pass for a fast one.
            return detail.has_value() && !detail->levels.empty();
        });
        ms = peak.value;
        if (!peak.ok) {
            state.SkipWithError("the detail did not load");
            return;
        }
        report(state, peak, ms);
    }
}
// One iteration is enough for such heavy work, and the counters are assigned rather than summed,
// so they would show only the last run anyway.
BENCHMARK(BM_PreviewFirstDetailLevel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ThumbsCopies(benchmark::State& state) {
    (void)velmor::bench::offscreen_application("book_scan_preview_bench");
    const GlassScan& scan = glass_scan();
    if (!scan.ok) {
        state.SkipWithError("the glass scan could not be made");
        return;
    }
    for (auto _ : state) {
        const velmor::bench::ForkedPeak peak = velmor::bench::forked_peak([&](double& value) {
            // Built in the child but before the clock starts, so constructing the dialog is not
            // part of the time.
            velmor::ui::BookScanDialog dialog(nullptr);
            dialog.project.folder = scan.folder.string();
            const auto start = std::chrono::steady_clock::now();
            // The resolution sets the size of the small copy: 36 / 2400 is 0.015, so 20400 x 28080
            // becomes about 306 x 421, the size that vipsthumbnail is given below.
            const bool made = dialog.decode_scan_copies(QStringLiteral("scans/glass-0001.png"), 2400.0);
            value = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            return made;
        });
        if (!peak.ok) {
            state.SkipWithError("the copies were not made");
            return;
        }
        report(state, peak, peak.value);
    }
}
BENCHMARK(BM_ThumbsCopies)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// vipsthumbnail's two runs for the same sizes: 1162 x 1600 JPEG, 306 x 421 PNG.
void BM_VipsthumbnailCopies(benchmark::State& state) {
    const GlassScan& scan = glass_scan();
    if (!scan.ok) {
        state.SkipWithError("the glass scan could not be made");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string in = scan.file.string();
        const std::string out = (scan.folder / "vips").string();
        std::filesystem::create_directories(out);
        // vipsthumbnail puts the input's base name in place of %s, so the "-view" suffix and the
        // extension keep the outputs apart. The "!" forces the exact size instead of fitting the
        // image inside it.
        const std::string command = "vipsthumbnail " + in + " -s 1600x1600 -o " + out + "/%s-view.jpg[Q=90] && " +
                                    "vipsthumbnail " + in + " -s 306x421! -o " + out + "/%s.png";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
        state.counters["ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        // Linux reports ru_maxrss in KiB, so dividing by 1024 gives MiB.
        state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
}
BENCHMARK(BM_VipsthumbnailCopies)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

// Print output of a 6000 × 4000 document (a photo-like gradient with a few
// shapes, at 300 ppi) on US Letter, fitted to the page with crop marks:
// Save PDF through the print output, and one refresh of the Print dialog's
// live preview pane at its opening size. Beside them, in the same run, the
// same image to a Letter PDF by another program. ImageMagick's PDF writer
// (`convert … -page Letter out.pdf`) is switched off by Debian's ImageMagick
// security policy, so libtiff's tiff2pdf with `-p letter -F` (fit to the
// page) stands in, as in the book PDF benchmark; the TIFF it reads is made
// beforehand, untimed.
//
// Counters: seconds per PDF or per refresh, and the PDF's size in MiB.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench_application.h"
#include "core/model/document.h"
#include "ui/open/document_loading.h"
#include "ui/print/print_dialog.h"
#include "ui/print/print_layout.h"
#include "ui/print/print_output.h"

namespace {

using namespace velmor;
using namespace velmor::ui;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

struct BenchImage {
    std::filesystem::path folder;
    std::filesystem::path png;
    std::filesystem::path tiff;
    Document document{1, 1, PixelFormat::rgba8()};

    BenchImage() {
        folder = std::filesystem::temp_directory_path() / ("velmor-print-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        png = folder / "poster.png";
        tiff = folder / "poster.tif";
        run("/usr/bin/convert -size 6000x4000 gradient:'#204080-#e0a040' -fill '#a03020' "
            "-draw 'circle 3000,2000 3000,600' -fill '#f0f0f0' -draw 'rectangle 400,400 1800,3600' "
            "-units PixelsPerInch -density 300 -depth 8 '" + png.string() + "'");
        run("/usr/bin/convert '" + png.string() + "' -compress zip '" + tiff.string() + "'");
        (void)offscreen_application();
        document = load_document_from_path(QString::fromStdString(png.string()), TiffPagesChoice::First, false).document;
        document.print_settings().horizontal_resolution = 300;
        document.print_settings().vertical_resolution = 300;
    }
    ~BenchImage() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static QApplication& offscreen_application() { return velmor::bench::offscreen_application("print_output_bench"); }
};

BenchImage& image() {
    static BenchImage shared;
    return shared;
}

PrintSettings fitted_with_marks() {
    PrintSettings settings;
    settings.scale_mode = PrintScaleMode::FitToPage;
    settings.crop_marks = true;
    return settings;
}

double mib(const std::filesystem::path& path) {
    return static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void BM_PrintSavePdf(benchmark::State& state) {
    BenchImage& bench = image();
    const QString target = QString::fromStdString((bench.folder / "print.pdf").string());
    for (auto _ : state) {
        if (!write_print_pdf(target, bench.document, fitted_with_marks(), default_print_page_layout(),
                             QStringLiteral("Poster"))) {
            state.SkipWithError("the PDF was not written");
            return;
        }
    }
    state.counters["pdf_mib"] = mib(bench.folder / "print.pdf");
}
BENCHMARK(BM_PrintSavePdf)->Iterations(3)->Unit(benchmark::kSecond);

void BM_PrintPreviewRefresh(benchmark::State& state) {
    BenchImage& bench = image();
    const PrintSettings settings = fitted_with_marks();
    const QPageLayout layout = default_print_page_layout();
    PrintPreviewPane pane;
    pane.resize(560, 520);  // the pane's share of the dialog's 760 × 520
    pane.document = &bench.document;
    pane.settings = &settings;
    pane.page_layout = &layout;
    QImage target(pane.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        pane.render(&painter);
    }
}
BENCHMARK(BM_PrintPreviewRefresh)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Tiff2pdfLetter(benchmark::State& state) {
    BenchImage& bench = image();
    const std::filesystem::path target = bench.folder / "tiff2pdf.pdf";
    const std::string command = "/usr/bin/tiff2pdf -p letter -F -z -o '" + target.string() + "' '" +
                                bench.tiff.string() + "'";
    for (auto _ : state) {
        run(command);
    }
    state.counters["pdf_mib"] = mib(target);
}
BENCHMARK(BM_Tiff2pdfLetter)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

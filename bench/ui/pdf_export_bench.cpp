// Image-page PDF export: a 4096 × 4096 document written as one lossless page
// and as one JPEG page, and 20 pages of 2480 × 3508 (A4 at 300 ppi) through
// the export driver, beside libtiff's tiff2pdf writing the same page images
// (kept as TIFF beforehand, untimed) to one PDF with the same compression in
// the same run. ImageMagick's PDF writer is switched off by Debian's
// ImageMagick security policy, so tiff2pdf stands in for it. Counters: the
// file size in bytes.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_application.h"
#include "core/model/document.h"
#include "ui/pdf/pdf_export.h"

namespace {

using namespace velmor;
using namespace velmor::ui;

// Writes synthetic picture documents to PDF in two ways, through the in-process exporter and
// through a shell command run on a TIFF of the same pixels. Each BM_ function pairs a list of
// documents with compression settings and hands them to velmor_pdf or tiff2pdf, which prepare
// their paths before the timed loop and report the size of the last file written. The documents
// and the scratch folder are function-local statics, built on first use and shared by the
// benchmarks, so the pointers in the lists stay valid.
void ensure_environment() {
    static QGuiApplication* application = [] {
        // The final 0 keeps a platform already set in the environment. This has to come before the
        // application is constructed, because Qt reads the variable then.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return &velmor::bench::offscreen_application("pdf_export_bench");
    }();
    (void)application;
}

// Smooth gradients with some texture, so encoders have work; `seed` varies pages.
PixelBuffer picture(int width, int height, int seed) {
    PixelBuffer out(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = out.row(y).data();
        for (int x = 0; x < width; ++x, p += 4) {
            // The cast wraps modulo 256: on page 19 the right edge, x = 2479, gives 154 + 171 =
            // 325, stored as 69.
            p[0] = static_cast<std::uint8_t>(x / 16 + seed * 9);
            p[1] = static_cast<std::uint8_t>(y / 16);
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13 + seed) & 0xFF);
            // Opaque throughout, so dropping alpha for the RGB TIFF loses nothing.
            p[3] = 255;
        }
    }
    return out;
}

Document document_of(PixelBuffer pixels) {
    Document document(pixels.width(), pixels.height(), PixelFormat::rgba8());
    document.add_pixel_layer("Picture", std::move(pixels));
    return document;
}

const Document& large_document() {
    static const Document document = document_of(picture(4096, 4096, 0));
    return document;
}

// Keeps all 20 pages in memory until exit, about 664 MiB of pixels at 4 bytes each. The vector is
// const once built, so a4_list can hand out addresses of its elements.
const std::vector<Document>& a4_documents() {
    static const std::vector<Document> documents = [] {
        std::vector<Document> out;
        for (int page = 0; page < 20; ++page) {
            out.push_back(document_of(picture(2480, 3508, page)));
        }
        return out;
    }();
    return documents;
}

// Removed with its contents when the static is destroyed at exit. The benchmarks share it, so each
// needs its own file name.
QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmor-pdf-bench-XXXXXX"));
    return dir;
}

std::int64_t file_size(const QString& path) { return static_cast<std::int64_t>(QFileInfo(path).size()); }

// The quality matches the -q 90 given to tiff2pdf, which keeps the JPEG pairs comparable.
PdfExportOptions lossy() {
    PdfExportOptions options;
    options.lossless = false;
    options.jpeg_quality = 90;
    return options;
}

// The pages as one multi-page RGB TIFF for tiff2pdf, written once.
QString tiff_of(const std::vector<const Document*>& documents, const char* name) {
    const QString base = folder().filePath(QString::fromLatin1(name));
    std::string command = "/usr/bin/tiffcp";
    for (std::size_t index = 0; index < documents.size(); ++index) {
        const Document& document = *documents[index];
        // Reading the first layer alone is enough because document_of gives each document exactly
        // one.
        const PixelBuffer& pixels = document.layers().front().pixels();
        // Wraps the layer's memory without copying it, so the rows must be contiguous at width * 4
        // bytes and the document must outlive the image. The conversion below makes the separate
        // RGB copy.
        QImage image(pixels.row(0).data(), pixels.width(), pixels.height(), pixels.width() * 4,
                     QImage::Format_RGBA8888);
        const QString page = base + QStringLiteral("-%1.tif").arg(index);
        QImageWriter writer(page, "tiff");
        if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
            throw std::runtime_error("The TIFF page could not be written.");
        }
        command += " '" + page.toStdString() + "'";
    }
    const QString joined = base + QStringLiteral(".tif");
    // tiffcp takes its output as the last argument, after the pages in order.
    command += " '" + joined.toStdString() + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("tiffcp failed");
    }
    return joined;
}

void velmor_pdf(benchmark::State& state, const std::vector<const Document*>& documents, const PdfExportOptions& options,
                const char* name) {
    ensure_environment();
    const QString path = folder().filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        // A list of one goes through the single-page writer, any other length through the
        // multi-page one. Each iteration writes to the same path.
        if (documents.size() == 1) {
            write_pdf_document_file(*documents.front(), path, options, nullptr);
        } else {
            write_multipage_pdf_file(documents, path, options, nullptr);
        }
    }
    state.counters["bytes"] = static_cast<double>(file_size(path));
}

// The TIFF is built before the loop, so the timing covers starting the shell and the tool as well
// as the conversion itself.
void tiff2pdf(benchmark::State& state, const std::vector<const Document*>& documents, const char* compression,
              const char* name) {
    ensure_environment();
    const QString tiff = tiff_of(documents, name);
    const QString path = folder().filePath(QString::fromLatin1(name) + QStringLiteral(".pdf"));
    const std::string command =
        std::string("/usr/bin/tiff2pdf ") + compression + " -o '" + path.toStdString() + "' '" + tiff.toStdString() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            // SkipWithError does not leave the function, so the return is needed; it also skips
            // the size counter.
            state.SkipWithError("tiff2pdf failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(file_size(path));
}

std::vector<const Document*> large_list() { return {&large_document()}; }

std::vector<const Document*> a4_list() {
    std::vector<const Document*> out;
    for (const Document& document : a4_documents()) {
        out.push_back(&document);
    }
    return out;
}

void BM_Velmor4096Lossless(benchmark::State& state) { velmor_pdf(state, large_list(), PdfExportOptions{}, "l.pdf"); }
void BM_Tiff2pdf4096Zip(benchmark::State& state) { tiff2pdf(state, large_list(), "-z", "large-zip"); }
void BM_Velmor4096Jpeg(benchmark::State& state) { velmor_pdf(state, large_list(), lossy(), "j.pdf"); }
// The options are spliced unquoted into the command so that the shell splits them into separate
// arguments.
void BM_Tiff2pdf4096Jpeg(benchmark::State& state) { tiff2pdf(state, large_list(), "-j -q 90", "large-jpeg"); }
void BM_Velmor20A4PagesJpeg(benchmark::State& state) { velmor_pdf(state, a4_list(), lossy(), "a4.pdf"); }
void BM_Tiff2pdf20A4PagesJpeg(benchmark::State& state) { tiff2pdf(state, a4_list(), "-j -q 90", "a4-jpeg"); }
void BM_Velmor20A4PagesLossless(benchmark::State& state) {
    velmor_pdf(state, a4_list(), PdfExportOptions{}, "a4z.pdf");
}
void BM_Tiff2pdf20A4PagesZip(benchmark::State& state) { tiff2pdf(state, a4_list(), "-z", "a4-zip"); }

// Wall time is needed for a fair pair: the CPU time of a child process is not charged to this one.
BENCHMARK(BM_Velmor4096Lossless)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Tiff2pdf4096Zip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Velmor4096Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Tiff2pdf4096Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Velmor20A4PagesJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Tiff2pdf20A4PagesJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Velmor20A4PagesLossless)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Tiff2pdf20A4PagesZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

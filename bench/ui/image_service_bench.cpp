// Preparing an image service edit request from a 4096 x 4096 document (the
// region around a selection, its mask and outline fitted to the request
// size, the PNG files of the body and its base64 text built on a worker thread) beside
// ImageMagick resizing the same document to the same size piped through
// base64; and cutting a 16-frame 3840 x 3840 sprite sheet into frames beside
// ImageMagick's tile crop of the same sheet.

#include "ui/openai/animation_sheets.h"
#include "ui/openai/image_service_requests.h"
#include "ui/openai/request_images.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <random>
#include <stdexcept>

namespace openai = velmor::ui::openai;

namespace {

// Two noise pictures are made once, saved as PNG and shared by the four benchmarks. The in-process
// ones work on the QImage copies in memory, the ImageMagick ones on the saved files, so both sides
// start from the same pixels. edit_pictures goes from the selection to the fitted image and its
// markup: the request benchmark times it, and the resize benchmark calls it beforehand to learn
// the crop and output size for its command. Fixed seeds keep the pixels, and with them the PNG
// work, the same from run to run.
QImage noisy_picture(int side, unsigned seed) {
    QImage image(side, side, QImage::Format_RGBA8888);
    std::mt19937 random(seed);
    for (int y = 0; y < side; ++y) {
        uchar* row = image.scanLine(y);
        const uchar base = static_cast<uchar>(random());
        // The loop counts bytes, four to a pixel, so alpha gets noise too. Each byte is the row's
        // base, a ramp of 0 to 63 that restarts every 16 pixels, and noise of 0 to 7, wrapped at
        // 256: base 250, x = 10 and noise 3 make 263, stored as 7.
        for (int x = 0; x < side * 4; ++x) {
            row[x] = static_cast<uchar>(base + (x & 63) + (random() & 7));
        }
    }
    return image;
}

struct Fixture {
    std::filesystem::path folder;
    QImage document;
    QImage sheet;
    QString document_path;
    QString sheet_path;
    QRect selection{1500, 1600, 1000, 800};

    Fixture() {
        // The process id keeps two runs at the same time from writing into or deleting each
        // other's folder.
        folder = std::filesystem::temp_directory_path() / ("velmor-image-service-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        document = noisy_picture(4096, 1);
        sheet = noisy_picture(3840, 2);
        document_path = QString::fromStdString((folder / "document.png").string());
        sheet_path = QString::fromStdString((folder / "sheet.png").string());
        if (!document.save(document_path) || !sheet.save(sheet_path)) {
            throw std::runtime_error("cannot write the benchmark pictures");
        }
    }
    ~Fixture() {
        // A destructor must not throw, so a failed removal is reported into this code and dropped.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    // Built on the first call, so a filtered run that uses none of these benchmarks writes no
    // pictures.
    static Fixture made;
    return made;
}

// What the dialog sends for an edit inside a selection.
openai::MaskedEditImages edit_pictures(const Fixture& f, QRect* region_out) {
    const QRect region = openai::context_region(f.selection, f.document.size(), true);
    QImage coverage(region.size(), QImage::Format_Grayscale8);
    coverage.fill(0);
    // Coverage starts at the region's corner, so the selection moves from document to region
    // coordinates. With a region starting at 1300, 1400, the corner 1500, 1600 would become 200,
    // 200. The fill stays in bounds only while the region holds the whole selection.
    const QRect inside = f.selection.translated(-region.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::fill_n(coverage.scanLine(y) + inside.left(), inside.width(), uchar(255));
    }
    *region_out = region;
    openai::MaskedEditImages images =
        openai::masked_edit_images(f.document.copy(region), coverage, openai::markup_edge_pad(region.size()));
    // This needs the fitted images, so it comes after masked_edit_images, and its result replaces
    // the mask that call returned.
    images.mask = openai::markup_overlay(coverage, images);
    return images;
}

void BM_PrepareEditRequest(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        QByteArray body;
        QThread* worker = QThread::create([&f, &body] {
            QRect region;
            const openai::MaskedEditImages images = edit_pictures(f, &region);
            openai::GenerateRequest request;
            request.prompt = QStringLiteral("a red door");
            request.image = images.image;
            request.markup = images.mask;
            body = openai::edits_multipart_body(request, "velmor-bench").toBase64();
        });
        worker->start();
        // The worker writes body by reference; waiting for its end keeps that write from
        // overlapping the read and the delete below.
        worker->wait();
        delete worker;
        benchmark::DoNotOptimize(body.size());
    }
    // The worker's pictures ended with its lambda, so they are made once more, untimed, for their
    // size.
    QRect region;
    const openai::MaskedEditImages images = edit_pictures(f, &region);
    state.counters["request_width"] = images.image.width();
    state.counters["request_height"] = images.image.height();
}
// The main thread sleeps in wait() while the worker computes, so its CPU time would miss nearly
// all the work.
BENCHMARK(BM_PrepareEditRequest)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ImageMagickResizeBase64(benchmark::State& state) {
    Fixture& f = fixture();
    QRect region;
    const QSize size = edit_pictures(f, &region).image.size();
    // The ! forces the exact width and height instead of keeping the aspect ratio, and +repage
    // drops the offset left by the crop.
    const QString command = QStringLiteral("convert '%1' -crop %2x%3+%4+%5 +repage -resize %6x%7! png:- | base64 > /dev/null")
                                .arg(f.document_path)
                                .arg(region.width())
                                .arg(region.height())
                                .arg(region.x())
                                .arg(region.y())
                                .arg(size.width())
                                .arg(size.height());
    for (auto _ : state) {
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
}
BENCHMARK(BM_ImageMagickResizeBase64)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SheetFrames(benchmark::State& state) {
    Fixture& f = fixture();
    const openai::SheetLayout layout = openai::sheet_layout(16);
    for (auto _ : state) {
        const QList<openai::GifFrame> frames = openai::sheet_frames(f.sheet, layout, 100, QSize(-1, -1));
        benchmark::DoNotOptimize(frames.size());
    }
}
BENCHMARK(BM_SheetFrames)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_ImageMagickCrop(benchmark::State& state) {
    Fixture& f = fixture();
    // The sheet read from a raw pixel cache, so the crop is timed rather than PNG decoding.
    const QString cache = QString::fromStdString((f.folder / "sheet.mpc").string());
    QProcess::execute(QStringLiteral("convert"), {f.sheet_path, cache});
    for (auto _ : state) {
        // The @ asks for a grid of equal tiles, so 3840 / 4 gives 16 tiles of 960 x 960. Writing
        // to null: keeps encoding out of the time, though starting the process stays in it.
        const int code = QProcess::execute(QStringLiteral("convert"),
                                           {cache, QStringLiteral("-crop"), QStringLiteral("4x4@"),
                                            QStringLiteral("+repage"), QStringLiteral("null:")});
        if (code != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
}
BENCHMARK(BM_ImageMagickCrop)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

// Image sequences and sprite sheets: importing 100 frames of 1920 x 1080 PNG
// as layers, slicing a 4096 x 4096 sheet into 64 x 64 cells, and composing
// 256 frames into a sheet, ours beside ImageMagick's montage making the same
// sheet from the same frames in the same run. The montage run includes its
// start, decoding the frames and encoding the sheet, so ours is measured
// both composing alone and composing and writing the PNG.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "bench_application.h"
#include "core/model/document.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/image_save_options.h"
#include "ui/export/image_sequence_import.h"
#include "ui/export/sprite_sheets.h"
#include "ui/render/image_conversion.h"

namespace {

using namespace velmor;

// Measures moving between separate frames and one document or sheet, using synthetic frames that
// depend only on size and frame number. Inputs are made before each timed loop, and the large PNG
// set and the sprite document are cached in statics. The compose benchmarks and the montage run
// build their 256 frames from the same generator calls, so they lay out equal pixels. This
// function starts Qt once for the process and keeps a platform already chosen in the environment;
// the benchmarks call it before they touch any images.
void ensure_environment() {
    static QGuiApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return &velmor::bench::offscreen_application("image_sequence_bench");
    }();
    (void)application;
}

// Gradients with texture, different per frame, so the PNG coder has work.
QImage textured_frame(int width, int height, int frame) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // The values wrap at 256: x = 250 in frame 10 gives 260, stored as 4. The frame number
            // shifts red and blue, so no two neighbouring frames are equal.
            p[0] = static_cast<uchar>(x + frame);
            p[1] = static_cast<uchar>(y * 3);
            p[2] = static_cast<uchar>((x * 7 + y * 13 + frame) & 0xFF);
            p[3] = 255;
        }
    }
    return image;
}

// The paths are valid only as long as the folder object lives, since its destructor deletes the
// files. Keeping both in one struct ties their lifetimes together.
struct FrameFolder {
    QTemporaryDir folder;
    QStringList paths;
};

const FrameFolder& hd_frames() {
    // Held through a pointer so the temporary folder is never moved or copied, and static so the
    // hundred files are written once.
    static const std::unique_ptr<FrameFolder> frames = [] {
        auto made = std::make_unique<FrameFolder>();
        for (int i = 0; i < 100; ++i) {
            // Pads to three digits, frame_001 to frame_100, so sorting by name gives the frame
            // order too.
            const QString path = made->folder.filePath(QStringLiteral("frame_%1.png").arg(i + 1, 3, 10, QLatin1Char('0')));
            if (!textured_frame(1920, 1080, i).save(path)) {
                throw std::runtime_error("frame not written");
            }
            made->paths.push_back(path);
        }
        return made;
    }();
    return *frames;
}

void BM_ImportHundredHdFrames(benchmark::State& state) {
    ensure_environment();
    // Fetched before the loop, so writing the files is not timed.
    const FrameFolder& frames = hd_frames();
    for (auto _ : state) {
        QString error;
        std::optional<Document> document = ui::document_from_image_sequence(frames.paths, &error);
        // An empty result means the import failed; its message becomes the benchmark's error.
        if (!document.has_value()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(document->layers().size());
    }
    // Counts frames, so the report shows frames per second instead of whole imports.
    state.SetItemsProcessed(state.iterations() * 100);
}
// Fixed at three runs because each is heavy: 100 frames of 1920 × 1080 × 4 bytes are about 829 MB
// of decoded pixels.
BENCHMARK(BM_ImportHundredHdFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SliceSheetInto64PixelCells(benchmark::State& state) {
    ensure_environment();
    const QImage sheet = textured_frame(4096, 4096, 0);
    for (auto _ : state) {
        std::optional<Document> document =
            ui::slice_sprite_sheet(sheet, {64, 64, 0, 0}, QStringLiteral("Frame %1"));
        benchmark::DoNotOptimize(document->layers().size());
    }
    // 4096 / 64 = 64 cells per side, so 64 × 64 = 4096 cells per sheet.
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_SliceSheetInto64PixelCells)->Unit(benchmark::kMillisecond);

// One layer per frame, in frame order, at the size of a single cell. Built on first use and shared
// read-only by both compose benchmarks.
const Document& sprite_frames() {
    static const Document document = [] {
        Document made(64, 64, PixelFormat::rgba8());
        for (int i = 0; i < 256; ++i) {
            made.add_pixel_layer("frame", ui::pixels_from_image_rgba(textured_frame(64, 64, i)));
        }
        return made;
    }();
    return document;
}

void BM_ComposeSheetOf256Frames(benchmark::State& state) {
    ensure_environment();
    const Document& frames = sprite_frames();
    for (auto _ : state) {
        // The 16 matches montage's 16x tiling: 256 frames make 16 rows, a sheet of 1024 × 1024
        // pixels.
        benchmark::DoNotOptimize(ui::compose_sprite_sheet(frames, {16, 0, true}).constBits());
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ComposeSheetOf256Frames)->Unit(benchmark::kMillisecond);

void BM_ComposeAndWriteSheetOf256Frames(benchmark::State& state) {
    ensure_environment();
    const Document& frames = sprite_frames();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("sheet.png"));
    for (auto _ : state) {
        const QImage sheet = ui::compose_sprite_sheet(frames, {16, 0, true});
        // Wraps the sheet in a document because the flat writer takes one. The target is the same
        // in each iteration, so later runs replace the file.
        ui::write_flat_image_file(ui::document_from_qimage(sheet, "Sprite Sheet"), target, QStringLiteral("png"),
                                  ui::ImageSaveOptions{}, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ComposeAndWriteSheetOf256Frames)->Unit(benchmark::kMillisecond);

void BM_MontageSheetOf256Frames(benchmark::State& state) {
    ensure_environment();
    QTemporaryDir folder;
    QStringList arguments;
    // The argument order sets the tile order, so the paths are added by frame number. Writing
    // these files stays outside the timing.
    for (int i = 0; i < 256; ++i) {
        const QString path = folder.filePath(QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0')));
        textured_frame(64, 64, i).save(path);
        arguments.push_back(path);
    }
    // Asks for 16 columns, no gaps between the tiles and a transparent background.
    arguments << QStringLiteral("-tile") << QStringLiteral("16x") << QStringLiteral("-geometry")
              << QStringLiteral("+0+0") << QStringLiteral("-background") << QStringLiteral("none")
              << folder.filePath(QStringLiteral("montage.png"));
    for (auto _ : state) {
        QProcess montage;
        montage.start(QStringLiteral("/usr/bin/montage"), arguments);
        // Waits up to 120000 ms, two minutes; a timeout or a non-zero exit code ends the benchmark
        // with an error.
        if (!montage.waitForFinished(120000) || montage.exitCode() != 0) {
            state.SkipWithError("montage failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
// Measured in real time, as montage works in its own process and this one mostly waits.
BENCHMARK(BM_MontageSheetOf256Frames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

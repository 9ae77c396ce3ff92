// The save option pages and the DDS mipmap preview. The preview of a
// 4096 × 4096 texture in BC7 (and BC3) with its full mip chain (every level
// encoded, then decoded again as the reader does) beside the BC7 write alone and
// ImageMagick writing the same pixels as a DXT5 DDS with its mip chain, in
// process, in the same run; and each format's page from the call until it
// shows (answered with Cancel).

#include <wand/MagickWand.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

#include "bench_window.h"
#include "core/model/document.h"
#include "formats/dds/dds_preview.h"
#include "formats/dds/dds_writer.h"
#include "ui/export/save_options_dialogs.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

// Twelve halvings take 4096 to 1, so the chain has 13 levels. The labels and the "12" given to
// ImageMagick are written by hand and must change together with this.
constexpr int kSide = 4096;

// Smooth gradients with some high-frequency texture, so the block encoders have work.
const Document& texture() {
    // Built on the first call and kept, so the benchmarks share the same pixels and the fill stays
    // outside their timed loops.
    static const Document document = [] {
        PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
        for (int y = 0; y < kSide; ++y) {
            std::uint8_t* p = pixels.row(y).data();
            for (int x = 0; x < kSide; ++x, p += 4) {
                // 4096 columns spread over 0 to 255 in steps of 16 pixels: x = 4095 gives 255. A
                // larger side would wrap in the cast.
                p[0] = static_cast<std::uint8_t>(x / 16);
                p[1] = static_cast<std::uint8_t>(y / 16);
                // Rises by 7 per column and wraps at 256, which puts sharp edges inside many
                // blocks: x = 100, y = 50 gives 1350 & 0xFF = 70.
                p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
                p[3] = 255;
            }
        }
        Document out(kSide, kSide, PixelFormat::rgba8());
        out.add_pixel_layer("Texture", std::move(pixels));
        return out;
    }();
    return document;
}

void BM_DdsPreviewWithMipmaps(benchmark::State& state, dds::Compression compression) {
    const Document& document = texture();
    for (auto _ : state) {
        const dds::Preview preview = dds::preview_levels(document, compression, true);
        benchmark::DoNotOptimize(preview.levels.size());
    }
    state.SetLabel("4096 x 4096, 13 levels encoded and decoded");
}
// Wall time is reported because the default CPU time counts the main thread alone and would miss
// work done on other threads.
BENCHMARK_CAPTURE(BM_DdsPreviewWithMipmaps, bc7, dds::Compression::bc7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The same block format as ImageMagick's below.
BENCHMARK_CAPTURE(BM_DdsPreviewWithMipmaps, bc3, dds::Compression::bc3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DdsWriteBc7WithMipmaps(benchmark::State& state) {
    const Document& document = texture();
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes =
            dds::write_dds(document, dds::WriteOptions{dds::Compression::bc7, true}, nullptr);
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetLabel("4096 x 4096, encode only");
}
BENCHMARK(BM_DdsWriteBc7WithMipmaps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagickDdsDxt5WithMipmaps(benchmark::State& state) {
    // ImageMagick reads this block as tightly packed RGBA rows, 4096 × 4096 × 4 = 67,108,864
    // bytes, so the buffer must hold no padding between rows.
    const PixelBuffer& pixels = texture().layers().front().pixels();
    // Has to come before the first wand, and the matching Terminus after the last one is
    // destroyed. The error path leaves by break, so it reaches Terminus too.
    MagickWandGenesis();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (MagickConstituteImage(wand, kSide, kSide, "RGBA", CharPixel, pixels.data().data()) == MagickFalse) {
            DestroyMagickWand(wand);
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("ImageMagick did not take the pixels");
            break;
        }
        // The options and the format have to be set before MagickGetImageBlob, since the encoding
        // happens in that call.
        MagickSetOption(wand, "dds:compression", "dxt5");
        MagickSetOption(wand, "dds:mipmaps", "12");
        MagickSetImageFormat(wand, "DDS");
        size_t length = 0;
        unsigned char* blob = MagickGetImageBlob(wand, &length);
        benchmark::DoNotOptimize(length);
        // The blob belongs to the caller and needs ImageMagick's own release function, not free or
        // delete.
        MagickRelinquishMemory(blob);
        DestroyMagickWand(wand);
    }
    MagickWandTerminus();
    state.SetLabel("ImageMagick, 4096 x 4096 DXT5 with 12 mip levels");
}
BENCHMARK(BM_MagickDdsDxt5WithMipmaps)->Unit(benchmark::kMillisecond)->UseRealTime();

bench::BenchWindow& bench_window() {
    // Created on first use and kept, so the page benchmarks open over one window and its start-up
    // is not timed.
    static bench::BenchWindow window("save_options_bench");
    return window;
}

// From the call until the page shows, answered with Cancel.
void BM_SaveOptionsPageOpen(benchmark::State& state, const char* extension, const char* dialog_name) {
    ui::MainWindow& window = *bench_window().window;
    window.show();
    static const Document small = [] {
        Document document(256, 256, PixelFormat::rgba8());
        document.add_pixel_layer("Layer", PixelBuffer(256, 256, PixelFormat::rgba8()));
        return document;
    }();
    const QString name = QString::fromLatin1(dialog_name);
    for (auto _ : state) {
        // Declared before it is assigned so that the lambda can name itself. It captures by
        // reference, so it has to live as long as a timer may still call it.
        std::function<void()> poll;
        poll = [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->objectName() == name) {
                    // The cast is unchecked: the widget with this object name has to be a QDialog.
                    // Returning without a new timer ends the polling.
                    static_cast<QDialog*>(widget)->reject();
                    return;
                }
            }
            // A zero timer hands control back to the event loop, so the page can go on being built
            // and shown between two looks.
            QTimer::singleShot(0, poll);
        };
        // Queued before the call because the prompt returns only after the page is answered; the
        // page's own event loop runs the poll.
        QTimer::singleShot(0, poll);
        benchmark::DoNotOptimize(ui::prompt_image_save_options(&window, QString::fromLatin1(extension),
                                                               ui::ImageSaveOptions{}, true, QSize(256, 256), &small));
    }
}
// The second string must equal the dialog's object name. With a wrong one the poll never finds the
// page, nothing cancels it and the benchmark hangs.
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, jpeg, "jpg", "jpegSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, webp, "webp", "webpSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, jxl, "jxl", "jxlSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, jp2, "jp2", "jp2SaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, avif, "avif", "avifSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, jxr, "jxr", "jxrSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, bmp, "bmp", "bmpSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, ico, "ico", "icoSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, cur, "cur", "curSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, dds, "dds", "ddsSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, vntex, "vntex", "vntexSaveOptionsDialog")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveOptionsPageOpen, pdf, "pdf", "pdfSaveOptionsDialog")->Unit(benchmark::kMillisecond);

}  // namespace

// The Export for Web dialog, shown off screen on a 2048² or 4096² document:
// - from a change of a format's quality (the colour count for PNG and GIF)
//   to the new size figure in the format list, through the 200 ms debounce
//   and the engine's lane for the current format;
// - the longest GUI-thread stall while all six formats encode (every slow
//   format once selected), panes repainting as results arrive;
// - the still JPEG, WebP and PNG encodes of a 4096² image at the dialog's
//   default settings beside libvips jpegsave_buffer, webpsave_buffer and
//   pngsave_buffer at the same settings, in the same run.

#include <vips/vips.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_application.h"
#include "core/model/document.h"
#include "gui_stall_meter.h"
#include "ui/export/web_export_preview_engine.h"
#include "ui/export/web_export_settings.h"
#include "ui/web_export/web_export_dialog_p.h"

namespace {

using namespace velmor;

// The lambda runs once, on the first call from any benchmark. The temporary settings directory
// must be named in the environment before the application exists, so that it never meets the
// user's own settings. Being static, the directory lasts as long as the process.
void ensure_environment() {
    static QApplication* application = [] {
        static QTemporaryDir settings;
        setenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8().constData(), 1);
        if (VIPS_INIT("web_export_dialog_bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        return &velmor::bench::offscreen_application("web_export_dialog_bench");
    }();
    (void)application;
}

// Gradients with high-frequency texture, opaque, so every encoder has work.
PixelBuffer photo_pixels(int side) {
    PixelBuffer out(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* p = out.row(y).data();
        for (int x = 0; x < side; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x * 255 / side);
            p[1] = static_cast<std::uint8_t>(y * 255 / side);
            // This channel wraps every few pixels while the other two rise slowly: at x = 100, y =
            // 10 the sum is 830, stored as 62.
            p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
            p[3] = 255;
        }
    }
    return out;
}

// A cache of one document, keyed by its side, so that runs of the same size share the pixels.
std::shared_ptr<const Document> photo_document(int side) {
    static std::shared_ptr<const Document> held;
    static int held_side = 0;
    if (held_side != side) {
        // Letting the old document go first avoids holding two at once when nobody else keeps it;
        // a 4096² RGBA8 layer alone takes 64 MiB.
        held.reset();
        Document document(side, side, PixelFormat::rgba8());
        document.add_pixel_layer("Pixels", photo_pixels(side));
        held = std::make_shared<const Document>(std::move(document));
        held_side = side;
    }
    return held;
}

constexpr ui::WebExportFormat kFormats[] = {ui::WebExportFormat::jpeg, ui::WebExportFormat::webp,
                                            ui::WebExportFormat::png,  ui::WebExportFormat::gif,
                                            ui::WebExportFormat::avif, ui::WebExportFormat::jxl};

// Polls `done` on the GUI thread between event slices of at most 2 ms, so timers, results and
// repaints go on while it waits. A condition that already holds returns true without handling an
// event, and a slow handler can overrun the limit.
bool wait_for(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// The job is asked for at each call, so the answer concerns the dialog's present settings, not
// those at the start of the wait.
bool current_cached(const ui::WebExportDialogRun& run) {
    return run.engine->cached(run.current_job().key).has_value();
}

// The spin box a size-changing edit goes through: quality, or colours for PNG (palette) and GIF.
QSpinBox* changed_spin(ui::WebExportDialogRun& run, ui::WebExportFormat format) {
    switch (format) {
    case ui::WebExportFormat::jpeg:
        return run.jpeg_quality;
    case ui::WebExportFormat::webp:
        return run.webp_quality;
    case ui::WebExportFormat::png:
        return run.png_palette.colors_spin;
    case ui::WebExportFormat::gif:
        return run.gif_palette.colors_spin;
    case ui::WebExportFormat::avif:
        return run.avif_quality;
    case ui::WebExportFormat::jxl:
        return run.jxl_quality;
    }
    // Reached only by a value outside the enumerators, since each listed format returns above.
    return run.jpeg_quality;
}

void BM_QualityChangeToSizeFigure(benchmark::State& state) {
    ensure_environment();
    const auto format = static_cast<ui::WebExportFormat>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    // Tested before the dialog is built, so a format this build lacks is reported as skipped and
    // not waited for.
    if (!std::ranges::count(ui::web_export_formats(), format)) {
        state.SkipWithError("format not offered in this build");
        return;
    }
    ui::WebExportDialogRun run(nullptr, photo_document(side), ui::WebExportOpening{format, false, false});
    // Set before the first request, so that the untimed encode already uses this choice and the
    // loop changes the colour count alone.
    if (format == ui::WebExportFormat::png) {
        run.png_colors->setCurrentIndex(1);
    }
    run.dialog->show();
    run.request_previews();
    // The opening encode is waited for here, outside the loop, so the timed changes start from a
    // settled dialog.
    if (!wait_for([&] { return current_cached(run); }, 600000)) {
        state.SkipWithError("the first encode did not arrive");
        return;
    }
    QSpinBox* spin = changed_spin(run, format);
    QTreeWidgetItem* row = run.format_list->currentItem();
    int value = spin->value();
    for (auto _ : state) {
        // Each iteration needs a value not yet encoded, or the cache would answer at once. The
        // value steps down by one and jumps near the top before reaching the minimum: in a range
        // of 1 to 100, 80 becomes 79, while 3 becomes 99.
        value = value > spin->minimum() + 2 ? value - 1 : spin->maximum() - 1;
        QElapsedTimer clock;
        clock.start();
        spin->setValue(value);
        // A cached result is not enough: the clock also runs until the third column of the
        // format's row has left italics, so the list's own update is counted.
        const bool arrived = wait_for([&] { return current_cached(run) && !row->font(2).italic(); }, 600000);
        // Manual timing takes seconds, and the debounce is included: 350,000,000 ns is reported as
        // 0.35 s, of which 0.2 s is the delay.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1.0e9);
        if (!arrived) {
            state.SkipWithError("no size figure");
            break;
        }
    }
    // A constant written beside the times for the reader, not a measurement.
    state.counters["debounce_ms"] = 200;
    run.dialog->hide();
}

void BM_LongestStallWhileSixFormatsEncode(benchmark::State& state) {
    ensure_environment();
    const int side = static_cast<int>(state.range(0));
    double longest = 0.0;
    for (auto _ : state) {
        ui::WebExportDialogRun run(nullptr, photo_document(side), std::nullopt);
        run.dialog->resize(1280, 860);
        run.dialog->show();
        // Marks every offered format as visited, as if the user had selected each; slow formats
        // are otherwise not encoded and the wait below would time out.
        for (const ui::WebExportFormat format : ui::web_export_formats()) {
            run.visited_formats.insert(format);
        }
        // Started after the dialog is built, so that its construction does not count as a stall,
        // but before the request, whose own GUI-thread work does.
        const velmor::bench::GuiStallMeter meter;
        run.request_previews();
        // One reading serves the whole wait, as nothing edits the dialog meanwhile and the keys
        // stay the same.
        const ui::WebExportSettings settings = run.read_settings();
        const bool done = wait_for(
            [&] {
                for (const ui::WebExportFormat format : ui::web_export_formats()) {
                    if (!run.engine->cached(ui::web_export_job(settings, format, run.document_size).key)) {
                        return false;
                    }
                }
                return true;
            },
            600000);
        // Taken before the timeout check, so an unfinished run still contributes the stall it saw.
        longest = std::max(longest, meter.longest_ms());
        if (!done) {
            state.SkipWithError("not every format arrived");
            break;
        }
    }
    state.counters["longest_stall_ms"] = longest;
}

// ---- Still encodes beside libvips.

enum class Still { jpeg, webp, png };

// Keeps its own copy, so the reference stays valid when photo_document drops its document for
// another size.
const Document& still_document() {
    static const Document document = *photo_document(4096);
    return document;
}

void BM_OurStillEncode(benchmark::State& state) {
    ensure_environment();
    const auto kind = static_cast<Still>(state.range(0));
    const ui::WebExportFormat format = kind == Still::jpeg   ? ui::WebExportFormat::jpeg
                                       : kind == Still::webp ? ui::WebExportFormat::webp
                                                             : ui::WebExportFormat::png;
    const ui::WebExportSettings defaults;
    ui::WebExportJob job = ui::web_export_job(defaults, format, QSize(4096, 4096));
    // The libvips calls convert no colours, so the conversion is turned off here to compare
    // encoding alone.
    job.convert_to_srgb = false;
    const Document& source = still_document();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::string> warnings;
        const std::vector<std::uint8_t> encoded =
            ui::WebExportPreviewEngine::encode_still(source, job, nullptr, warnings);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
        // Byte 25 of a PNG is the colour type in its IHDR chunk, after the 8-byte signature, 8
        // bytes of chunk header, width, height and bit depth. A 6 means RGBA, as on the libvips
        // side.
        if (kind == Still::png && encoded.size() > 25) {
            state.counters["png_colour_type"] = encoded[25];
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_VipsStillEncode(benchmark::State& state) {
    ensure_environment();
    const auto kind = static_cast<Still>(state.range(0));
    static const PixelBuffer pixels = photo_pixels(4096);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // libvips wraps this memory without copying it, so the pixels must outlive the image; the
        // static buffer does.
        VipsImage* image = vips_image_new_from_memory(pixels.const_bytes().data(), pixels.const_bytes().size(), 4096,
                                                      4096, 4, VIPS_FORMAT_UCHAR);
        void* buffer = nullptr;
        std::size_t length = 0;
        int failed = 0;
        VipsImage* flat = nullptr;
        switch (kind) {
        // JPEG has no alpha, so the image is flattened first; if that fails, the save is not
        // tried.
        case Still::jpeg:
            // The dialog's defaults: quality 80, progressive, optimised Huffman tables.
            failed = vips_flatten(image, &flat, nullptr) ||
                     vips_jpegsave_buffer(flat, &buffer, &length, "Q", 80, "interlace", TRUE, "optimize_coding",
                                          TRUE, "strip", TRUE, nullptr);
            break;
        case Still::webp:
            failed = vips_webpsave_buffer(image, &buffer, &length, "Q", 75, "strip", TRUE, nullptr);
            break;
        case Still::png:
            // zlib level 6 with every row filter tried, as libpng does by default; RGBA, as ours.
            failed = vips_pngsave_buffer(image, &buffer, &length, "compression", 6, "filter",
                                         VIPS_FOREIGN_PNG_FILTER_ALL, "strip", TRUE, nullptr);
            break;
        }
        if (flat != nullptr) {
            g_object_unref(flat);
        }
        // Released before the status is examined, so the failure path leaves no image behind. The
        // encoded buffer is separate memory and remains valid.
        g_object_unref(image);
        if (failed != 0) {
            state.SkipWithError(vips_error_buffer());
            // The error text accumulates across calls, so it is cleared once the state has taken
            // it.
            vips_error_clear();
            break;
        }
        bytes = length;
        g_free(buffer);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Side is the outer loop, so all six formats run on one document before photo_document has to
// build the other: 2 sides by 6 formats, 12 runs.
void quality_arguments(benchmark::internal::Benchmark* bench) {
    for (const int side : {2048, 4096}) {
        for (const ui::WebExportFormat format : kFormats) {
            bench->Args({static_cast<std::int64_t>(format), side});
        }
    }
}

}  // namespace

BENCHMARK(BM_QualityChangeToSizeFigure)
    ->ArgNames({"format", "side"})
    ->Apply(quality_arguments)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// One iteration already encodes every offered format; the result to read is the stall counter, not
// the time.
BENCHMARK(BM_LongestStallWhileSixFormatsEncode)->Arg(2048)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);
// The arguments 0, 1 and 2 are cast to Still, so their meaning follows the enumerators' order,
// here and in the libvips benchmark below.
BENCHMARK(BM_OurStillEncode)->ArgName("still")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VipsStillEncode)->ArgName("still")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

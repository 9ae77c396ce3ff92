// Placing image service results in a 4096 x 4096 document through the main
// window: a 1536 x 1024 edit result as a masked layer with its edge blend
// (grown mask and feather) as one undo step, an expansion of 1024 pixels on
// every side (the faded layer picture and the grown canvas) as one undo step,
// and one Edge blend slider step on the placed layer; beside ImageMagick
// compositing the same result through a blurred mask onto the same document
// grown by the same border, in one run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <random>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "ui/openai/edge_blending.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace openai = velmor::ui::openai;

namespace {

// Drives a real main window through its calls for placing generated pictures, with one Workspace
// shared by all benchmarks. The Workspace builds the window, the open document, the test pictures
// and their files on disk once, and the ImageMagick run reads those same files. Both placement
// benchmarks undo their step in each iteration with the timer paused, so each pass starts from the
// same document. The slider benchmark instead places one layer up front and changes its mask
// repeatedly.
constexpr int kSide = 4096;
// Centred in the document: 1280 + 1536 + 1280 = 4096 across and 1536 + 1024 + 1536 = 4096 down.
const QRect kResult(1280, 1536, 1536, 1024);
// Grows each dimension to 1024 + 4096 + 1024 = 6144 pixels.
const QMargins kGrow(1024, 1024, 1024, 1024);

// The same size and seed give the same picture in every run, so timings stay comparable.
QImage noisy_picture(QSize size, unsigned seed) {
    QImage image(size, QImage::Format_RGBA8888);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        uchar* row = image.scanLine(y);
        const uchar base = static_cast<uchar>(random());
        for (int x = 0; x < size.width() * 4; ++x) {
            // x counts bytes, not pixels, so the ramp repeats every 64 bytes or 16 pixels, and
            // each fourth byte is opaque alpha. The sum wraps at 256: base 250, ramp 20 and noise
            // 3 give 273, stored as 17.
            row[x] = (x & 3) == 3 ? uchar(255) : static_cast<uchar>(base + (x & 63) + (random() & 7));
        }
    }
    return image;
}

// An ellipse of coverage inside the result's rectangle, as a selection gives.
QImage selection_coverage() {
    QImage coverage(kResult.size(), QImage::Format_Grayscale8);
    coverage.fill(0);
    const double cx = kResult.width() / 2.0, cy = kResult.height() / 2.0;
    for (int y = 0; y < coverage.height(); ++y) {
        uchar* row = coverage.scanLine(y);
        for (int x = 0; x < coverage.width(); ++x) {
            // The half axes are 80 % of half the rectangle, here 614.4 and 409.6 pixels. On the
            // middle row x = 1382 is inside (614 / 614.4) and x = 1383 is outside. The edge is
            // hard, 0 or 255, and leaves the softening to the edge blend.
            const double dx = (x - cx) / (cx * 0.8), dy = (y - cy) / (cy * 0.8);
            row[x] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
        }
    }
    return coverage;
}

// The order in the constructor matters: the application must exist before any widget, and the
// settings root and recovery folder are redirected before the window is created, so that it starts
// with the temporary folders.
struct Workspace {
    Workspace() {
        velmor::bench::offscreen_application("image_generation_place_bench");
        velmor::ui::set_app_settings_root(settings.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8());
        window = std::make_unique<velmor::ui::MainWindow>();
        window->resize(1600, 900);
        window->show();
        document = noisy_picture({kSide, kSide}, 1);
        result = noisy_picture(kResult.size(), 2);
        coverage = selection_coverage();
        velmor::Document made(kSide, kSide, velmor::PixelFormat::rgba8());
        made.add_pixel_layer("Background", velmor::ui::pixels_from_image_rgba(document));
        window->add_document_session(std::move(made), "bench", QString(), QString(),
                                     velmor::ui::MainWindow::SessionActivation::activate, {});
        // Lets the events queued by showing the window and opening the document run before the
        // session is looked up and timing begins.
        QApplication::processEvents();
        session = window->openai_target_session_id();
        const QString base = settings.path();
        document_path = base + "/document.png";
        result_path = base + "/result.png";
        mask_path = base + "/mask.png";
        document.save(document_path);
        result.save(result_path);
        coverage.save(mask_path);
        // MPC is ImageMagick's own pixel cache format. Reading the document from it spares the
        // timed command the decoding of a large PNG.
        cache_path = base + "/document.mpc";
        QProcess::execute(QStringLiteral("convert"), {document_path, cache_path});
    }
    ~Workspace() {
        // The window goes first, while the settings root still points at the temporary folder;
        // only then is the root reset.
        window.reset();
        velmor::ui::set_app_settings_root(QString());
    }

    QTemporaryDir settings;
    QTemporaryDir recovery;
    std::unique_ptr<velmor::ui::MainWindow> window;
    QImage document;
    QImage result;
    QImage coverage;
    long long session = -1;
    QString document_path;
    QString result_path;
    QString mask_path;
    QString cache_path;
};

// The first benchmark to call this pays for the whole setup, before its loop starts.
Workspace& workspace() {
    static Workspace made;
    return made;
}

void BM_PlaceMaskedResultWithEdgeBlend(benchmark::State& state) {
    Workspace& w = workspace();
    const int band = 32;
    for (auto _ : state) {
        // The mask and the feather are computed within the timing, both from the same band and
        // amount so that they fit together.
        const QImage mask = openai::edge_coverage(w.coverage, band, 0.8);
        const double feather = openai::edge_feather(band, 0.8);
        const int added = w.window->add_openai_masked_layers(w.session, {w.result}, kResult, mask, feather,
                                                             QStringLiteral("OpenAI Edit"), nullptr);
        // One picture was passed in, so exactly one layer must come back. Anything else ends the
        // benchmark instead of timing a failed placement.
        if (added != 1) {
            state.SkipWithError("the result was not placed");
            return;
        }
        // Undo is not part of the measurement, but without it layers would pile up and later
        // iterations would work on a larger document.
        state.PauseTiming();
        w.window->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceMaskedResultWithEdgeBlend)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PlaceExpansion(benchmark::State& state) {
    Workspace& w = workspace();
    const QImage reply = noisy_picture({1536, 1536}, 3);
    for (auto _ : state) {
        const QImage layer = openai::expand_layer_image(reply, w.document, kGrow, 0.25);
        const int added = w.window->add_openai_expanded_layers(w.session, {layer}, QSize(kSide, kSide), kGrow,
                                                               QStringLiteral("OpenAI Expand"), nullptr);
        if (added != 1) {
            state.SkipWithError("the expansion was not placed");
            return;
        }
        state.PauseTiming();
        // Takes back the grown canvas too. The next iteration again passes 4096 × 4096 as the
        // document size, which would no longer match a canvas of 6144 × 6144.
        w.window->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceExpansion)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_EdgeBlendSliderStep(benchmark::State& state) {
    Workspace& w = workspace();
    unsigned long long layer = 0;
    const int band = 32;
    // Placed once, outside the timing. The last argument receives the layer's id, which the mask
    // calls below need.
    if (w.window->add_openai_masked_layers(w.session, {w.result}, kResult, openai::edge_coverage(w.coverage, band, 0.8),
                                           openai::edge_feather(band, 0.8), QStringLiteral("OpenAI Edit"),
                                           &layer) != 1) {
        state.SkipWithError("the result was not placed");
        return;
    }
    unsigned long long revision = w.window->openai_layer_revision(w.session, layer).value_or(0);
    int step = 0;
    for (auto _ : state) {
        // Alternates 0.5 and 0.8. The layer was placed with 0.8, so the first step and each one
        // after it is a real change.
        const double amount = (step++ % 2 == 0) ? 0.5 : 0.8;
        // The revision goes in by value and is also passed by address, so that the call can renew
        // it for the next step.
        if (!w.window->openai_set_layer_mask(w.session, layer, revision, kResult,
                                             openai::edge_coverage(w.coverage, band, amount),
                                             openai::edge_feather(band, amount), &revision)) {
            state.SkipWithError("the mask was refused");
            return;
        }
    }
    w.window->undo();
}
BENCHMARK(BM_EdgeBlendSliderStep)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_ImageMagickBlurredMaskCompositeAndBorder(benchmark::State& state) {
    Workspace& w = workspace();
    // Places the result at +1280+1536 through the blurred mask, then adds the border. Writing to
    // null: discards the picture, so no encoding is timed. The first arg call fills the three
    // paths in one pass, and the next two fill %4 and %5.
    const QString command =
        QStringLiteral("convert '%1' '%2' \\( '%3' -blur 0x26 \\) -geometry +%4+%5 -composite "
                       "-bordercolor white -border 1024 null:")
            .arg(w.cache_path, w.result_path, w.mask_path)
            .arg(kResult.x())
            .arg(kResult.y());
    for (auto _ : state) {
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        // Waits up to 300000 ms, five minutes. The time includes starting the shell and convert
        // and decoding the result and mask files.
        if (!shell.waitForFinished(300000) || shell.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
}
// Real time is essential here: the work happens in a child process, whose CPU time is not counted
// for this one.
BENCHMARK(BM_ImageMagickBlurredMaskCompositeAndBorder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// What smart objects cost a script on a 4096 x 4096 document: one run making
// five smart filter edits of one smart object (each renders the object again
// through its whole stack), and placing a 4096 x 4096 PNG as a smart object.
// Beside them libvips blurs the same pixels and decodes the same PNG, the
// work at the heart of one edit and of the placement.

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <QImage>
#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

#include "bench_application.h"
#include "script_bench_workspace.h"
#include "vips_in_memory.h"

namespace {

// Times smart object work through scripts and the comparable libvips operations on the same
// picture. source_image draws the pixels once and source_png saves them once; the script
// benchmarks and the decode take the file, the blur takes the pixels. Each benchmark asks for its
// input before its loop, so drawing and saving stay out of the timing. The script benchmarks open
// and close a document around each measured run with the timer paused, while the libvips ones need
// no host and just require vips_ready to succeed first.
constexpr int kSide = 4096;
// Serves as the script's first blur radius and as the sigma given to vips_gaussblur. The second
// edit doubles it to 8.
constexpr double kRadius = 4.0;

QApplication& application() { return velmor::bench::offscreen_application("script_smart_filter_bench"); }

// Smooth gradients with a fine pattern over them, the same every run.
const QImage& source_image() {
    static const QImage image = [] {
        QImage made(kSide, kSide, QImage::Format_RGBA8888);
        for (int y = 0; y < kSide; ++y) {
            auto* row = made.scanLine(y);
            for (int x = 0; x < kSide; ++x) {
                // Dividing by 16 maps 0 to 4095 onto 0 to 255, so red and green ramp once across
                // the image without wrapping.
                row[4 * x] = static_cast<std::uint8_t>(x / 16);
                row[4 * x + 1] = static_cast<std::uint8_t>(y / 16);
                // Blue changes by 7 per column and 13 per row, modulo 256: at x = 100, y = 10 it
                // is 830 % 256 = 62, and one pixel to the right 69.
                row[4 * x + 2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
                row[4 * x + 3] = 255;
            }
        }
        return made;
    }();
    return image;
}

// The PNG file of the source image, written once per process.
const QString& source_png() {
    // Declared before the path because the path's initializer uses it. The directory and the PNG
    // in it are removed when this static is destroyed at program end.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("source.png"));
        // For PNG, Qt reads a low quality as strong compression, not as loss, so the decoded
        // pixels still equal the source.
        source_image().save(file, "PNG", 1);
        return file;
    }();
    return path;
}

QString new_document() { return QStringLiteral("velmor.setResult(app.newDocument(%1, %1).id);").arg(kSide); }

// Closes by id, not through the active document. The id has to arrive as a JSON string, since
// toString gives an empty string for other types.
void close_document(velmor::bench::ScriptWorkspace& workspace, const QJsonValue& document) {
    workspace.run(QStringLiteral("app.getDocument('%1').close();").arg(document.toString()));
}

void BM_FiveSmartFilterEditsInOneRun(benchmark::State& state) {
    velmor::bench::ScriptWorkspace workspace(application());
    const QString place =
        QStringLiteral("var s = app.activeDocument.addSmartObject('%1', {name: 'smart'}); velmor.setResult(!!s);")
            .arg(source_png());
    // The order of the edits matters: index 1 exists only after the second add, so the hide and
    // the move must follow it. The filter count goes 1, 1, 2, 2, 2, which is why the run has to
    // answer 2.
    const QString edits = QStringLiteral(
                              "var s = app.activeDocument.findLayer('smart');"
                              "s.addSmartFilter('velmor.filters.gaussian_blur', {radius: %1});"
                              "s.setSmartFilter(0, {params: {radius: %2}});"
                              "s.addSmartFilter('velmor.filters.median', {radius: 2});"
                              "s.setSmartFilter(1, {visible: false});"
                              "s.moveSmartFilter(1, 0);"
                              "velmor.setResult(s.smartFilters.length);")
                              .arg(kRadius)
                              .arg(kRadius * 2);
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonValue document = workspace.run(new_document());
        // Placing is untimed. It names the layer 'smart', the name by which the timed script finds
        // it again.
        if (!workspace.run(place).toBool()) {
            state.SkipWithError("the smart object was not placed");
            break;
        }
        state.ResumeTiming();
        const QJsonValue count = workspace.run(edits);
        state.PauseTiming();
        if (count.toInt() != 2) {
            state.SkipWithError("the edits did not leave two smart filters");
        }
        close_document(workspace, document);
        state.ResumeTiming();
    }
    // One item is one edit, matching the five calls in the script, so this rate is not per pixel
    // like the others in this file.
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_FiveSmartFilterEditsInOneRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AddSmartObjectOf4096Png(benchmark::State& state) {
    velmor::bench::ScriptWorkspace workspace(application());
    const QString place =
        QStringLiteral("velmor.setResult(!!app.activeDocument.addSmartObject('%1'));").arg(source_png());
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonValue document = workspace.run(new_document());
        state.ResumeTiming();
        const bool placed = workspace.run(place).toBool();
        state.PauseTiming();
        if (!placed) {
            state.SkipWithError("the smart object was not placed");
        }
        close_document(workspace, document);
        state.ResumeTiming();
    }
    // One item is one pixel, 4096 * 4096 = 16,777,216 per iteration, the same unit as in the
    // libvips benchmarks.
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}
BENCHMARK(BM_AddSmartObjectOf4096Png)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

bool vips_ready() {
    // VIPS_INIT must succeed before other libvips calls and returns 0 when it does. The static
    // runs it once per process, and a failure is remembered too.
    static const bool ready = VIPS_INIT("script_smart_filter_bench") == 0;
    return ready;
}

// libvips's Gaussian blur of the same pixels, as one edit's first filter.
void BM_VipsGaussianBlur4096(benchmark::State& state) {
    if (!vips_ready()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const QImage& image = source_image();
    // The helper gets no row stride, so the rows must be contiguous. They are: 4096 pixels of 4
    // bytes make 16,384 bytes per row, which needs no padding.
    const auto size = static_cast<std::size_t>(image.sizeInBytes());
    for (auto _ : state) {
        if (!velmor::bench::vips_in_memory(
                image.constBits(), size, kSide, kSide, 4,
                [](VipsImage* in, VipsImage** out) { return vips_gaussblur(in, out, kRadius, nullptr); })) {
            state.SkipWithError("libvips failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}
// Wall-clock time matters here because libvips computes on worker threads, whose work this
// thread's CPU time would leave out.
BENCHMARK(BM_VipsGaussianBlur4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// libvips decoding the same PNG into memory, the heart of the placement.
void BM_VipsPngDecode4096(benchmark::State& state) {
    if (!vips_ready()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    // Held in a named variable so that constData stays valid through the loop.
    const QByteArray path = source_png().toUtf8();
    for (auto _ : state) {
        // Opening reads little more than the header; the pixels are decoded when they are written
        // to memory below. Sequential access suits that single pass from top to bottom.
        VipsImage* image = vips_image_new_from_file(path.constData(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
        std::size_t length = 0;
        // A failed open leaves bytes null as well, so the one check below covers both failures. On
        // success the caller owns the buffer and must release it with g_free, apart from the image
        // reference.
        void* bytes = image != nullptr ? vips_image_write_to_memory(image, &length) : nullptr;
        if (bytes == nullptr) {
            state.SkipWithError("libvips could not decode the PNG");
            break;
        }
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        g_object_unref(image);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSide} * kSide);
}
BENCHMARK(BM_VipsPngDecode4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

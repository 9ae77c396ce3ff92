// Smart objects: placing a 6000 × 4000 JPEG into a 4096 × 4096 document
// (read, decode, measure, draw through the placement, commit), re-rendering
// 20 smart object layers over 5 sources (one decode per source), and one
// affine placement drawn by our resampler beside libvips's vips_affine of
// the same image and matrix in the same run (compare the two times).

#include <vips/vips.h>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "ui/render/transform_resamplers.h"
#include "ui/open/smart_object_sources.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

// The same formula at each size. The XOR term keeps the low eight bits: at x = 300, y = 5 it is
// 297 & 255 = 41, which adds fine detail that the smooth ramps lack.
QImage gradient_image(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = static_cast<uchar>(x * 255 / width);
            row[4 * x + 1] = static_cast<uchar>(y * 255 / height);
            row[4 * x + 2] = static_cast<uchar>((x ^ y) & 255);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// Also the one place where libvips is started, so a benchmark that calls libvips has to go through
// workspace() first.
struct Workspace {
    QTemporaryDir settings;
    QTemporaryDir files;
    std::unique_ptr<ui::MainWindow> window;
    QString jpeg;

    Workspace() {
        bench::offscreen_application("smart_object_bench");
        if (VIPS_INIT("smart_object_bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        // Set before the window is created, so that it starts on the temporary settings.
        ui::set_app_settings_root(settings.path());
        qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", settings.path().toUtf8());
        window = std::make_unique<ui::MainWindow>();
        jpeg = files.filePath(QStringLiteral("large.jpg"));
        if (!gradient_image(6000, 4000).save(jpeg, "JPEG", 90)) {
            throw std::runtime_error("could not write the JPEG");
        }
    }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

void BM_PlaceLargeJpeg(benchmark::State& state) {
    Workspace& w = workspace();
    w.window->add_document_session(Document(4096, 4096, PixelFormat::rgba8()), "bench", QString(), "Open",
                                   ui::MainWindow::SessionActivation::activate, {});
    ui::DocumentSession& session = w.window->session();
    // Kept from before the first placement and assigned back after each pass, with the clock
    // stopped, so every pass places into an empty document and layers do not accumulate.
    const Document empty = session.document;
    for (auto _ : state) {
        QString error;
        if (!w.window->place_file_as_smart_object(session, w.jpeg, {}, {}, &error, nullptr)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        state.PauseTiming();
        session.document = empty;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlaceLargeJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RerenderTwentyLayersOverFiveSources(benchmark::State& state) {
    bench::offscreen_application("smart_object_bench");
    Document document(2048, 2048, PixelFormat::rgba8());
    for (int s = 0; s < 5; ++s) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        gradient_image(1024, 768).save(&buffer, "PNG");
        const std::string id = "source-" + std::to_string(s);
        // The store receives its own copy of the encoded bytes, so the local byte array may go at
        // the end of the pass.
        document.metadata().smart_object_store.add_embedded(
            id, "s.png", "png ", std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end()));
        for (int l = 0; l < 4; ++l) {
            Layer layer(document.allocate_layer_id(), "layer", PixelBuffer(1, 1, PixelFormat::rgba8()));
            SmartObjectPlacement placement;
            placement.source_uuid = id;
            const double left = 100.0 * l;
            const double top = 200.0 * s;
            // Four corners as x, y pairs, clockwise from the top left. For s = 1, l = 2 they are
            // (200, 200), (712, 200), (712, 584) and (200, 584): half the source's 1024 by 768.
            placement.transform = {left, top, left + 512, top, left + 512, top + 384, left, top + 384};
            placement.width = 1024;
            placement.height = 768;
            set_layer_smart_object_metadata(layer, placement, generate_smart_object_uuid(), "SoLd", "",
                                            "velmor_raster");
            document.add_layer(std::move(layer));
        }
    }
    for (auto _ : state) {
        // Each pass works on a copy, so it starts from layers that have not been rendered yet. The
        // copying is inside the time.
        Document copy = document;
        benchmark::DoNotOptimize(ui::rerender_document_smart_object_previews(copy, ui::TransformInterpolation::bicubic,
                                                                             QString()));
    }
}
BENCHMARK(BM_RerenderTwentyLayersOverFiveSources)->Unit(benchmark::kMillisecond);

// Rotated by 30 degrees and scaled to 0.8, bilinear in both.
constexpr double kA = 0.69282032302755;
// The sine part, 0.8 * 0.5; kA and kD are the cosine part, 0.8 * 0.866. As a check, kA squared
// plus kB squared is 0.48 + 0.16 = 0.64, the square of the scale.
constexpr double kB = 0.4;
constexpr double kC = -0.4;
constexpr double kD = 0.69282032302755;

// One shared image, so both resamplers read the same pixels. It also lives until exit, which the
// libvips benchmark needs because it reads the memory in place.
const QImage& affine_source() {
    static const QImage image = gradient_image(3000, 2000);
    return image;
}

void BM_AffinePlacementOurs(benchmark::State& state) {
    bench::offscreen_application("smart_object_bench");
    const QTransform transform(kA, kB, kC, kD, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ui::resample_transformed_rgba8(affine_source(), transform, ui::TransformInterpolation::bilinear));
    }
}
BENCHMARK(BM_AffinePlacementOurs)->Unit(benchmark::kMillisecond);

void BM_AffinePlacementVipsAffine(benchmark::State& state) {
    // Called only to have libvips started; the returned window and files are not used.
    workspace();
    const QImage& source = affine_source();
    for (auto _ : state) {
        // libvips wraps this memory without copying it and expects packed rows. Four bytes per
        // pixel leave no row padding in a QImage, so the size is exactly 3000 * 2000 * 4.
        VipsImage* in = vips_image_new_from_memory(source.constBits(), static_cast<size_t>(source.sizeInBytes()),
                                                   source.width(), source.height(), 4, VIPS_FORMAT_UCHAR);
        VipsImage* premultiplied = nullptr;
        VipsImage* out = nullptr;
        VipsImage* straight = nullptr;
        VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
        // kB and kC swap places because Qt and libvips order the matrix differently: both must
        // send (100, 0) to about (69.3, 40). Interpolation runs on premultiplied colour so that
        // transparent pixels do not tint their neighbours. The chain stops at the first failure,
        // leaving the later images null.
        const int failed = vips_premultiply(in, &premultiplied, nullptr) ||
                           vips_affine(premultiplied, &out, kA, kC, kB, kD, "interpolate", bilinear, nullptr) ||
                           vips_unpremultiply(out, &straight, nullptr);
        void* pixels = nullptr;
        size_t length = 0;
        if (!failed) {
            // libvips is lazy: the calls above only set up the pipeline, and the pixels are
            // computed here. Without this step the loop would time almost nothing.
            pixels = vips_image_write_to_memory(straight, &length);
        }
        g_free(pixels);
        g_object_unref(bilinear);
        // Runs on failure too, before the error is reported; images the chain never reached are
        // still null and are skipped.
        for (VipsImage* image : {in, premultiplied, out, straight}) {
            if (image != nullptr) {
                g_object_unref(image);
            }
        }
        if (failed) {
            state.SkipWithError("vips_affine failed");
            break;
        }
    }
}
BENCHMARK(BM_AffinePlacementVipsAffine)->Unit(benchmark::kMillisecond);

}  // namespace

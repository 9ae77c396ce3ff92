// The transform resampler on a 4096 × 4096 RGBA image rotated 30° and scaled
// 1.25, bilinear and bicubic, 8 and 16 bits, on one thread and on all,
// beside libvips's vips_affine of the same pixels and matrix in the same run
// (compare the times); and one Move drag frame (pointer move and repaint) on
// a 4096 × 4096 document of 20 layers, live and as outlines.

#include <vips/vips.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench_application.h"
#include "canvas_bench_workspace.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/transform_resamplers.h"

namespace {

using namespace velmor;

constexpr int kSide = 4096;
const double kAngle = 30.0 * M_PI / 180.0;
// The rotation and the scale in one pair of numbers: 1.25 × cos 30° is about 1.083 and 1.25 × sin
// 30° is 0.625. Both resamplers get their matrix from these, which keeps the comparison fair.
const double kA = 1.25 * std::cos(kAngle);
const double kB = 1.25 * std::sin(kAngle);

// Draws the picture in 8 bits and converts it if another format is asked for, so both depths show
// the same content.
QImage source_image(QImage::Format format) {
    QImage image(kSide, kSide, QImage::Format_RGBA8888);
    for (int y = 0; y < kSide; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            row[4 * x] = static_cast<uchar>(x * 255 / kSide);
            row[4 * x + 1] = static_cast<uchar>(y * 255 / kSide);
            row[4 * x + 2] = static_cast<uchar>((x ^ y) & 255);
            // Alpha forms a checkerboard of 64-pixel squares: the square at the origin gets 160,
            // and the one to its right, from x = 64, gets 255. Partly transparent areas make the
            // alpha handling part of the work.
            row[4 * x + 3] = static_cast<uchar>(((x / 64 + y / 64) & 1) != 0 ? 255 : 160);
        }
    }
    return format == QImage::Format_RGBA8888 ? image : image.convertToFormat(format);
}

// The first call builds both images, whichever depth it asks for, and later calls return
// references that stay valid until the process ends. A value other than 8 selects the 16-bit
// image.
const QImage& source(int bits) {
    static const QImage eight = source_image(QImage::Format_RGBA8888);
    static const QImage sixteen = source_image(QImage::Format_RGBA64);
    return bits == 8 ? eight : sixteen;
}

// The static initialiser starts the library once. If it throws, the static stays uninitialised and
// the next call tries again.
void start_vips() {
    static const bool started = [] {
        if (VIPS_INIT("transform_resample_bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        vips_concurrency_set(0);
        return true;
    }();
    (void)started;
}

// args: bits (8, 16), interpolation (1 bilinear, 2 bicubic), threads (1 one, 0 all)
void BM_ResampleOurs(benchmark::State& state) {
    bench::offscreen_application("transform_resample_bench");
    const QImage& image = source(static_cast<int>(state.range(0)));
    // The argument is cast straight to the enum, so the numbers registered below must match its
    // values.
    const auto mode = static_cast<ui::TransformInterpolation>(state.range(1));
    const bool one = state.range(2) == 1;
    if (one) {
        ::setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
    }
    // QTransform takes its numbers by column of the usual notation: x' = kA·x − kB·y and y' = kB·x
    // + kA·y. The point (1, 0) goes to about (1.083, 0.625).
    const QTransform transform(kA, kB, -kB, kA, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::resample_transformed_rgba8(image, transform, mode));
    }
    ::unsetenv("VELMOR_RENDER_SINGLE_THREADED");
}
// Eight runs, one for each combination of arguments. Real time is used because the work may be
// spread over several threads, which the main thread's CPU time would not show.
BENCHMARK(BM_ResampleOurs)
    ->ArgsProduct({{8, 16}, {1, 2}, {1, 0}})
    ->ArgNames({"bits", "mode", "one_thread"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same pixels premultiplied, mapped and unpremultiplied, written to memory.
void BM_ResampleVipsAffine(benchmark::State& state) {
    // The library has to be started before the other vips calls here, including the one that sets
    // the thread count.
    start_vips();
    const int bits = static_cast<int>(state.range(0));
    const QImage& image = source(bits);
    vips_concurrency_set(state.range(2) == 1 ? 1 : 0);
    for (auto _ : state) {
        // Wraps the image's memory without copying it, so the pixels must outlive the pipeline;
        // the static source image ensures that. Rows are taken as packed, which holds for pixels
        // of 4 or 8 bytes.
        VipsImage* in = vips_image_new_from_memory(image.constBits(), static_cast<size_t>(image.sizeInBytes()),
                                                   image.width(), image.height(), 4,
                                                   bits == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT);
        VipsImage* premultiplied = nullptr;
        VipsImage* out = nullptr;
        VipsImage* straight = nullptr;
        VipsInterpolate* interpolate = vips_interpolate_new(state.range(1) == 1 ? "bilinear" : "bicubic");
        // Each call returns 0 on success, and the || stops at the first failure, leaving later
        // outputs null. The maximum alpha must match the depth: 255 for 8 bits, 65535 for 16.
        // vips_affine takes its matrix row by row, so the signs of kB are swapped against the
        // QTransform above although the mapping is the same.
        const int failed = vips_premultiply(in, &premultiplied, "max_alpha", bits == 8 ? 255.0 : 65535.0, nullptr) ||
                           vips_affine(premultiplied, &out, kA, -kB, kB, kA, "interpolate", interpolate, nullptr) ||
                           vips_unpremultiply(out, &straight, "max_alpha", bits == 8 ? 255.0 : 65535.0, nullptr);
        void* pixels = nullptr;
        size_t length = 0;
        if (!failed) {
            // libvips computes pixels on demand, so the calls above mostly set up a pipeline and
            // this write makes it run. Without it, the benchmark would measure next to nothing.
            pixels = vips_image_write_to_memory(straight, &length);
        }
        g_free(pixels);
        g_object_unref(interpolate);
        // Drops this function's reference to each image. After a failed step some of them are
        // still null, hence the test.
        for (VipsImage* v : {in, premultiplied, out, straight}) {
            if (v != nullptr) {
                g_object_unref(v);
            }
        }
        if (failed) {
            state.SkipWithError("vips_affine failed");
            break;
        }
    }
    // The thread count is process-wide, so the default is put back for whatever runs next.
    vips_concurrency_set(0);
}
BENCHMARK(BM_ResampleVipsAffine)
    ->ArgsProduct({{8, 16}, {1, 2}, {1, 0}})
    ->ArgNames({"bits", "mode", "one_thread"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 19 full-size layers and, on top, the layer that moves: 900 × 900 (rendered
// live) or full size (drawn as outlines).
Document drag_document(bool outline) {
    Document document(kSide, kSide, PixelFormat::rgba8());
    PixelBuffer full(kSide, kSide, PixelFormat::rgba8());
    // Starts at byte 3 and steps by 4, so only the alpha bytes are written and the layers become
    // opaque.
    for (std::size_t i = 3; i < full.data().size(); i += 4) {
        full.data()[i] = 255;
    }
    for (int i = 0; i < 19; ++i) {
        document.add_pixel_layer("Layer " + std::to_string(i + 1), full);
    }
    const int side = outline ? kSide : 900;
    PixelBuffer moving(side, side, PixelFormat::rgba8());
    for (std::size_t i = 0; i < moving.data().size(); i += 4) {
        moving.data()[i] = 200;
        moving.data()[i + 3] = 255;
    }
    Layer layer(document.allocate_layer_id(), "Moving", std::move(moving));
    layer.set_bounds({0, 0, side, side});
    document.add_layer(std::move(layer));
    // The last layer in the list is the one just added. Making it active matters because the drag
    // turns off automatic selection and moves the active layer.
    document.set_active_layer(document.layers().back().id());
    return document;
}

// sendEvent delivers the event directly, so the canvas has handled it by the time this returns.
// For a move, the changed button is none and the held button is passed separately, as Qt reports
// real drags.
void send(ui::CanvasWidget& canvas, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), canvas.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
}

void BM_MoveDragFrame(benchmark::State& state) {
    const bool outline = state.range(0) == 1;
    // A slow live frame would latch the drag into outlines; the live case measures the live frame.
    ::setenv("VELMOR_MOVE_LIVE_LATCH_MS", "1000000", 1);
    bench::Workspace workspace(drag_document(outline));
    ui::CanvasWidget& canvas = workspace.canvas();
    canvas.set_tool(ui::CanvasTool::Move);
    canvas.set_auto_select_layer(false);
    // The document point (400, 400) lies inside the moving layer in both cases, since the smaller
    // one covers 0 to 899.
    const QPoint press = canvas.widget_position(QPoint(400, 400));
    send(canvas, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    send(canvas, QEvent::MouseMove, press + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    // Checked after the first move, outside the timed loop, so a run in the wrong mode is reported
    // as an error and not as a time.
    if (!canvas.move_drag_active() || canvas.move_outline_mode() != outline) {
        state.SkipWithError("the drag did not start in the expected mode");
        ::unsetenv("VELMOR_MOVE_LIVE_LATCH_MS");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The offset changes with each frame: x runs through 10 to 49 and y through 0 to 22, so
        // step 1 gives (11, 1). As 40 and 23 share no factor, a position returns only after 920
        // frames.
        send(canvas, QEvent::MouseMove, press + QPoint(10 + (step % 40), step % 23), Qt::NoButton, Qt::LeftButton);
        // repaint paints at once, whereas update would only schedule it and leave the painting
        // outside the frame being measured.
        canvas.repaint();
    }
    // Ends the drag before the workspace is destroyed.
    send(canvas, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    ::unsetenv("VELMOR_MOVE_LIVE_LATCH_MS");
}
BENCHMARK(BM_MoveDragFrame)->Arg(0)->Arg(1)->ArgName("outline")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The reduced copy a filter dialog previews on, made from a 12000 x 8000
// RGBA layer with its selection, beside libvips resizing the same pixels to
// the same size; the repaint of one zoom step of a 4000 x 3000 preview; and
// the first 100 % detail of a Gaussian Blur preview of a 6000 x 4000 layer,
// rendered alone, beside the whole layer filtered, and shown through the
// detail view from the zoom on.

// libvips first: glib's headers name a field `signals`, which Qt defines away.
#include <vips/vips.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "bench_application.h"
#include "core/model/pixel_buffer.h"
#include "filters/builtin/builtin_filter_registration.h"
#include "ui/filters/filter_detail_preview.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/filters/filter_proxy_preview.h"
#include "ui/filters/zoomable_image_preview.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

// Compares ways of getting filter preview pixels: a reduced copy of a large layer against libvips,
// and a 100 % detail against filtering the whole layer. Two further benchmarks go through the
// preview widget, one for a zoom step's repaint and one for the path from zoom to finished detail.
// The large sources and the filter registry are built once and reused, outside the timed loops.
// Most results are wall-clock times of whole passes, but the last benchmark reports its own
// measured time, because its set-up has to be repeated within each pass.
QApplication& application() {
    static QApplication* app = [] {
        // Qt reads this variable while the application object is being constructed, so it has to
        // be set first.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return &velmor::bench::offscreen_application("filter_preview_bench");
    }();
    return *app;
}

// Holds 12000 × 8000 × 4 = 384,000,000 bytes, built on the first call and kept until the process
// ends. Callers fetch it before their loops, so the fill is not timed.
const PixelBuffer& layer() {
    static const PixelBuffer pixels = [] {
        PixelBuffer buffer(12000, 8000, PixelFormat::rgba8());
        for (int y = 0; y < buffer.height(); ++y) {
            std::uint8_t* row = buffer.pixel(0, y);
            for (int x = 0; x < buffer.width(); ++x, row += 4) {
                row[0] = static_cast<std::uint8_t>(x);
                row[1] = static_cast<std::uint8_t>(y);
                row[2] = static_cast<std::uint8_t>(x ^ y);
                // Alpha runs through all 256 values along each row, so the reduction has to deal
                // with transparency: at (200, 100) it is 300 - 256 = 44.
                row[3] = static_cast<std::uint8_t>((x + y) % 256);
            }
        }
        return buffer;
    }();
    return pixels;
}

void BM_ProxyOfLayerWithSelection(benchmark::State& state) {
    const PixelBuffer& source = layer();
    velmor::ui::FilterSelection selection;
    selection.region = QRegion(1000, 1000, 6000, 4000) + QRegion(8000, 500, 3000, 7000);
    // The two rectangles span x from 1000 to 11000 and y from 500 to 7500, so the mask covers
    // 10000 × 7000 pixels, including the gap between them that is not selected.
    const QRect bounds = selection.region.boundingRect();
    selection.mask_bounds = {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
    selection.mask = velmor::PixelBuffer(bounds.width(), bounds.height(), velmor::PixelFormat::gray8());
    // An even value between 0 and 255 makes the selection partial wherever the mask applies.
    selection.mask.clear(200);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::make_filter_preview_proxy(source, {0, 0, 12000, 8000}, selection, 640));
    }
}
BENCHMARK(BM_ProxyOfLayerWithSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProxyOfLayerPixelsOnly(benchmark::State& state) {
    const PixelBuffer& source = layer();
    for (auto _ : state) {
        // The height follows from the width: 8000 × 640 / 12000 = 426.7, rounded to 427.
        benchmark::DoNotOptimize(velmor::ui::make_proxy_pixels(source, 640, 427));
    }
}
BENCHMARK(BM_ProxyOfLayerPixelsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsResizeToProxySize(benchmark::State& state) {
    // Starts libvips once per process. If the initializer throws, the static stays unset and a
    // later call tries again.
    static const bool started = [] {
        if (VIPS_INIT("filter-preview-bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        // With the operation cache off, a later pass cannot be answered with the result of an
        // earlier one.
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    const PixelBuffer& source = layer();
    for (auto _ : state) {
        // libvips wraps these bytes without copying them, so the layer must outlive the image;
        // being static, it does.
        VipsImage* in = vips_image_new_from_memory(source.data().data(), source.data().size(), source.width(),
                                                   source.height(), 4, VIPS_FORMAT_UCHAR);
        VipsImage* premultiplied = nullptr;
        VipsImage* resized = nullptr;
        VipsImage* out = nullptr;
        // Colours are multiplied by alpha before the resize and divided by it afterwards, so that
        // transparent pixels do not bleed their colour into their neighbours.
        vips_premultiply(in, &premultiplied, nullptr);
        vips_resize(premultiplied, &resized, 640.0 / 12000.0, nullptr);
        vips_unpremultiply(resized, &out, nullptr);
        // libvips evaluates lazily: the calls above mostly set up a pipeline, and writing the
        // result to memory pulls the pixels through it. Without this step the pass would leave out
        // most of the work.
        void* bytes = vips_image_write_to_memory(out, nullptr);
        benchmark::DoNotOptimize(bytes);
        // The written buffer belongs to the caller and is released with glib's own function. The
        // four image references below are dropped in each pass too, or memory would grow with the
        // iterations.
        g_free(bytes);
        g_object_unref(out);
        g_object_unref(resized);
        g_object_unref(premultiplied);
        g_object_unref(in);
    }
}
// Real time matters here as libvips computes on its own worker threads.
BENCHMARK(BM_VipsResizeToProxySize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewZoomStepRepaint(benchmark::State& state) {
    application();
    QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(120, 80, 40));
    velmor::ui::ZoomableImagePreview preview;
    preview.resize(800, 600);
    preview.set_image(image);
    int direction = 1;
    for (auto _ : state) {
        preview.zoom_step(direction);
        // Turning the direction round after each step keeps the zoom near where it began, instead
        // of running into a limit where a step would change nothing.
        direction = -direction;
        // Grabbing paints the widget into a pixmap right away, so the repaint is timed without the
        // widget being shown.
        benchmark::DoNotOptimize(preview.grab());
    }
}
BENCHMARK(BM_PreviewZoomStepRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the first exact detail at 100 % ----

const std::shared_ptr<const PixelBuffer>& detail_layer() {
    static const std::shared_ptr<const PixelBuffer> pixels = [] {
        auto buffer = std::make_shared<PixelBuffer>(6000, 4000, PixelFormat::rgba8());
        for (int y = 0; y < buffer->height(); ++y) {
            std::uint8_t* row = buffer->pixel(0, y);
            for (int x = 0; x < buffer->width(); ++x, row += 4) {
                row[0] = static_cast<std::uint8_t>(x * 3);
                row[1] = static_cast<std::uint8_t>(y * 5);
                row[2] = static_cast<std::uint8_t>(x ^ y);
                row[3] = 255;
            }
        }
        // Moving the pointer into one to const pixels hands over ownership without copying the
        // 96,000,000 bytes.
        return std::shared_ptr<const PixelBuffer>(std::move(buffer));
    }();
    return pixels;
}

// Held by shared pointer because the detail view is given the registry in that form; the direct
// render calls dereference it.
const std::shared_ptr<const velmor::FilterRegistry>& registry() {
    static const std::shared_ptr<const velmor::FilterRegistry> filters = [] {
        auto made = std::make_shared<velmor::FilterRegistry>();
        velmor::register_builtin_filters(*made);
        return std::shared_ptr<const velmor::FilterRegistry>(std::move(made));
    }();
    return filters;
}

velmor::FilterInvocation gaussian(double radius) {
    velmor::FilterInvocation invocation =
        registry()->default_invocation("velmor.filters.gaussian_blur", {0, 0, 0}, {255, 255, 255});
    // Only the radius is replaced; the other parameters keep the filter's defaults.
    invocation.parameters["radius"] = radius;
    return invocation;
}

// What the view asks for at 100 % in an 800 x 600 pane over the layer's
// centre: the visible area grown by a quarter on each side.
constexpr velmor::Rect kDetailRect{2600, 1700, 1200, 900};

void BM_FirstDetailRender(benchmark::State& state) {
    // Prepared outside the loop, so only the render is timed. The rectangle has 1200 × 900 =
    // 1,080,000 of the layer's 24,000,000 pixels, or 4.5 %.
    const velmor::FilterInvocation invocation = gaussian(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::render_filter_detail(*detail_layer(), {0, 0, 6000, 4000},
                                                                  velmor::ui::FilterSelection{}, *registry(),
                                                                  invocation, kDetailRect, nullptr, nullptr));
    }
}
BENCHMARK(BM_FirstDetailRender)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole layer filtered the same way, what the detail spares.
void BM_WholeLayerRender(benchmark::State& state) {
    velmor::ui::FilterPreviewSettings settings;
    settings.invocation = gaussian(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::build_filter_preview_pixels(*detail_layer(), velmor::ui::FilterSelection{},
                                                                         {0, 0, 6000, 4000}, *registry(), settings,
                                                                         nullptr));
    }
}
// The radii match those of the detail benchmark, so the results can be compared pair by pair.
BENCHMARK(BM_WholeLayerRender)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the zoom to 100 % to the detail marked ready, less the view's 30 ms
// settling delay.
void BM_FirstDetailShownAfterZoom(benchmark::State& state) {
    application();
    for (auto _ : state) {
        // A new view in each pass means that no detail from an earlier pass can be ready already.
        velmor::ui::ZoomableImagePreview preview;
        preview.resize(800, 600);
        const velmor::ui::FilterPreviewProxy proxy =
            velmor::ui::make_filter_preview_proxy(*detail_layer(), {0, 0, 6000, 4000}, {}, 640);
        // The small proxy is shown as if it were 6000 × 4000, so a zoom of 1.0 refers to layer
        // pixels and not to proxy pixels.
        preview.set_image(velmor::ui::image_from_pixels(proxy.pixels), QSize(6000, 4000));
        velmor::ui::FilterDialogDetailPreview detail(preview, detail_layer(), {0, 0, 6000, 4000}, {}, registry());
        // Carries the zoom below to the detail object, so it must be in place before the zoom.
        preview.set_view_changed_callback([&detail] { detail.view_changed(); });
        detail.set_frame({0, 0, 6000, 4000});
        detail.set_invocation(gaussian(static_cast<double>(state.range(0))));
        QElapsedTimer clock;
        // Started only now, so that making the proxy and setting up the view are not counted.
        clock.start();
        preview.zoom_to(1.0);
        // Handling events here lets the settling delay run out and the finished detail arrive; the
        // property is the sign that it is in place.
        while (!preview.property("filterDialogDetailReady").toBool()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        // Nanoseconds become seconds and the delay is taken off: 85 ms on the clock are reported
        // as 55 ms.
        const double seconds =
            static_cast<double>(clock.nsecsElapsed()) / 1e9 - velmor::ui::FilterDialogDetailPreview::kDelayMs / 1000.0;
        // A time shorter than the delay would come out negative, so it is reported as zero.
        state.SetIterationTime(seconds > 0 ? seconds : 0);
    }
}
// Manual time makes the library use the reported seconds, which leaves the set-up and the
// destruction within each pass out of the result.
BENCHMARK(BM_FirstDetailShownAfterZoom)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

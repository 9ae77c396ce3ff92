// The reduced copy a filter dialog previews on, made from a 12000 x 8000
// RGBA layer with its selection, beside libvips resizing the same pixels to
// the same size; and the repaint of one zoom step of a 4000 x 3000 preview.

// libvips first: glib's headers name a field `signals`, which Qt defines away.
#include <vips/vips.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <stdexcept>

#include "bench_application.h"
#include "core/model/pixel_buffer.h"
#include "ui/filters/filter_proxy_preview.h"
#include "ui/filters/zoomable_image_preview.h"

namespace {

using velmor::PixelBuffer;
using velmor::PixelFormat;

QApplication& application() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return &velmor::bench::offscreen_application("filter_preview_bench");
    }();
    return *app;
}

const PixelBuffer& layer() {
    static const PixelBuffer pixels = [] {
        PixelBuffer buffer(12000, 8000, PixelFormat::rgba8());
        for (int y = 0; y < buffer.height(); ++y) {
            std::uint8_t* row = buffer.pixel(0, y);
            for (int x = 0; x < buffer.width(); ++x, row += 4) {
                row[0] = static_cast<std::uint8_t>(x);
                row[1] = static_cast<std::uint8_t>(y);
                row[2] = static_cast<std::uint8_t>(x ^ y);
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
    const QRect bounds = selection.region.boundingRect();
    selection.mask_bounds = {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
    selection.mask = velmor::PixelBuffer(bounds.width(), bounds.height(), velmor::PixelFormat::gray8());
    selection.mask.clear(200);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::make_filter_preview_proxy(source, {0, 0, 12000, 8000}, selection, 640));
    }
}
BENCHMARK(BM_ProxyOfLayerWithSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProxyOfLayerPixelsOnly(benchmark::State& state) {
    const PixelBuffer& source = layer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::make_proxy_pixels(source, 640, 427));
    }
}
BENCHMARK(BM_ProxyOfLayerPixelsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsResizeToProxySize(benchmark::State& state) {
    static const bool started = [] {
        if (VIPS_INIT("filter-preview-bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    const PixelBuffer& source = layer();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source.data().data(), source.data().size(), source.width(),
                                                   source.height(), 4, VIPS_FORMAT_UCHAR);
        VipsImage* premultiplied = nullptr;
        VipsImage* resized = nullptr;
        VipsImage* out = nullptr;
        vips_premultiply(in, &premultiplied, nullptr);
        vips_resize(premultiplied, &resized, 640.0 / 12000.0, nullptr);
        vips_unpremultiply(resized, &out, nullptr);
        void* bytes = vips_image_write_to_memory(out, nullptr);
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        g_object_unref(out);
        g_object_unref(resized);
        g_object_unref(premultiplied);
        g_object_unref(in);
    }
}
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
        direction = -direction;
        benchmark::DoNotOptimize(preview.grab());
    }
}
BENCHMARK(BM_PreviewZoomStepRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

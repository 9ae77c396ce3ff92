// The Channels panel's refresh on a shown window with eight alpha channels of
// a 4096 × 4096 document (thumbnails redrawn, or all cached), and the Color
// Range mask of one preview change (300 × 300) and of the whole document.
// The redrawn thumbnails are scaled on workers: the cold refresh reports the
// GUI thread's longest stall and the time until all of them have landed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_application.h"
#include "bench_window.h"
#include "gui_stall_meter.h"
#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"
#include "ui/window/selection/color_range_dialog.h"

namespace {

// Fills documents and images with computed patterns, then times two separate paths over them. The
// panel benchmarks open the document in a Window: the cold one marks every channel changed,
// refreshes and pumps events until the workers are done, while the cached one only repeats the
// refresh. The Color Range benchmarks need just the application, and run a QImage through the mask
// function with one shared set of options.
constexpr int kSide = 4096;
constexpr int kChannels = 8;

QApplication& application() { return velmor::bench::offscreen_application("channels_bench"); }

velmor::PixelBuffer pattern_rgba(int side) {
    velmor::PixelBuffer pixels(side, side, velmor::PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x) {
            // The casts keep the low eight bits, so the pattern repeats every 256 pixels. At x =
            // 300, y = 5 the bytes are red 44, green 5 and blue 41, the last from 300 ^ 5 = 297.
            row[4 * x] = static_cast<std::uint8_t>(x);
            row[4 * x + 1] = static_cast<std::uint8_t>(y);
            row[4 * x + 2] = static_cast<std::uint8_t>(x ^ y);
            row[4 * x + 3] = 255;
        }
    }
    return pixels;
}

velmor::Document large_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    velmor::Layer layer(document.allocate_layer_id(), "Layer", pattern_rgba(kSide));
    layer.set_bounds({0, 0, kSide, kSide});
    document.layers().push_back(std::move(layer));
    for (int index = 0; index < kChannels; ++index) {
        velmor::PixelBuffer gray(kSide, kSide, velmor::PixelFormat::gray8());
        for (int y = 0; y < kSide; ++y) {
            std::uint8_t* row = gray.pixel(0, y);
            for (int x = 0; x < kSide; ++x) {
                // Each channel shifts the diagonal ramp by 31, so no two of the eight are alike:
                // the top-left pixel is 0 in the first and 217 in the last. The sum wraps at 256,
                // so the last channel's first row reaches 255 at x = 38 and 0 at x = 39.
                row[x] = static_cast<std::uint8_t>((x + y + index * 31) & 255);
            }
        }
        document.add_channel(velmor::DocumentChannel(document.allocate_channel_id(),
                                                     "Alpha " + std::to_string(index + 1),
                                                     velmor::DocumentChannelKind::alpha, std::move(gray)));
    }
    return document;
}

// A shown window with the document open and its panel filled once.
struct Window : velmor::bench::BenchWindow {
    Window() : BenchWindow("channels_bench") {
        window->show();
        window->add_document_session(large_document(), "Bench", QString(), QString(),
                                     velmor::ui::MainWindow::SessionActivation::activate, {});
        // Has to follow the session's opening, which gives the panel its channels to list.
        velmor::ui::refresh_channel_panel(*window);
    }
};

// Events run until no worker is left and what they sent has landed.
void land_thumbnails() {
    // Pumping events instead of blocking lets results sent to this thread be handled during the
    // wait. The limit of 1 ms makes the loop look at the worker count again soon.
    while (velmor::ui::tracked_background_worker_count() > 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The count can reach zero while a worker's last result is still queued, so the queue is
    // drained once more. The second call gives a turn to events that handling the first batch
    // queued.
    QApplication::processEvents();
    QApplication::processEvents();
}

void refresh_channel_panel_thumbnails_cold(benchmark::State& state) {
    Window bench;
    // Lets the thumbnails begun by the Window's own refresh finish, so that they don't count
    // towards the first iteration.
    land_thumbnails();
    velmor::Document& document = bench.window->document();
    double longest_stall = 0.0;
    double landed_ms = 0.0;
    double refresh_ms = 0.0;
    for (auto _ : state) {
        velmor::bench::GuiStallMeter stall;
        QElapsedTimer clock;
        clock.start();
        for (velmor::DocumentChannel& channel : document.channels()) {
            channel.mark_changed();
        }
        velmor::ui::refresh_channel_panel(*bench.window);
        // The clock isn't restarted here, so the landed time includes the refresh: a refresh of 5
        // ms followed by a wait of 20 ms adds 5 to one sum and 25 to the other.
        refresh_ms += static_cast<double>(clock.nsecsElapsed()) / 1.0e6;
        land_thumbnails();
        landed_ms += static_cast<double>(clock.nsecsElapsed()) / 1.0e6;
        longest_stall = std::max(longest_stall, stall.longest_ms());
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
    // This is the worst stall of the whole run, while the two counters below are means per
    // iteration.
    state.counters["gui_stall_ms"] = longest_stall;
    state.counters["landed_ms"] = landed_ms / static_cast<double>(state.iterations());
    state.counters["refresh_ms"] = refresh_ms / static_cast<double>(state.iterations());
}
BENCHMARK(refresh_channel_panel_thumbnails_cold)->Unit(benchmark::kMillisecond);

// Marks no channel changed between calls, which is what sets it apart from the cold case, and
// pumps no events, so the time is that of the refresh call alone.
void refresh_channel_panel_thumbnails_cached(benchmark::State& state) {
    Window bench;
    for (auto _ : state) {
        velmor::ui::refresh_channel_panel(*bench.window);
    }
}
BENCHMARK(refresh_channel_panel_thumbnails_cached)->Unit(benchmark::kMicrosecond);

// Draws the same pattern as pattern_rgba into a QImage. Format_RGBA8888 stores its bytes in the
// order red, green, blue, alpha, so the same offsets apply.
QImage pattern_image(int side) {
    QImage image(side, side, QImage::Format_RGBA8888);
    for (int y = 0; y < side; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            row[4 * x] = static_cast<uchar>(x);
            row[4 * x + 1] = static_cast<uchar>(y);
            row[4 * x + 2] = static_cast<uchar>(x ^ y);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

velmor::ColorRangeOptions sampled_options() {
    velmor::ColorRangeOptions options;
    options.fuzziness = 60;
    options.samples = {{200, 40, 20, 0}, {30, 160, 90, 0}, {128, 128, 128, 1}};
    return options;
}

void color_range_preview_change(benchmark::State& state) {
    application();
    const QImage preview = pattern_image(300);
    velmor::ColorRangeOptions options = sampled_options();
    for (auto _ : state) {
        // Alternates between 61 and 60, starting with 61, so each call gets options that differ
        // from those of the call before.
        options.fuzziness = options.fuzziness == 60 ? 61 : 60;
        benchmark::DoNotOptimize(velmor::ui::color_range_mask_image(preview, options, {}));
    }
}
BENCHMARK(color_range_preview_change)->Unit(benchmark::kMicrosecond);

void color_range_full_mask(benchmark::State& state) {
    application();
    const QImage source = pattern_image(kSide);
    const velmor::ColorRangeOptions options = sampled_options();
    for (auto _ : state) {
        const QImage mask = velmor::ui::color_range_mask_image(source, options, {});
        benchmark::DoNotOptimize(velmor::ui::color_range_mask_bounds(mask));
    }
    // Counts 16,777,216 pixels per iteration. The iteration count comes first, so the whole
    // product is worked out in its wider type.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(color_range_full_mask)->Unit(benchmark::kMillisecond);

}  // namespace

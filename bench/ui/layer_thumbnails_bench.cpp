// The Layers panel's thumbnail refresh on a shown window: 500 layers of a
// 4096 × 4096 document, every layer changed since the last refresh or none.
// The layers share one pixel buffer, so the document fits in memory; a
// change moves each layer's render revision, which is what the refresh reads.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

// Compares a thumbnail refresh after marking every layer changed with one after marking none. Both
// benchmarks build their own Window, which redirects settings to a temporary folder and opens the
// large document before timing starts. The layer count also sets the id range and the items
// processed, so these must stay in step.
constexpr int kSide = 4096;
constexpr int kLayers = 500;

QApplication& application() { return velmor::bench::offscreen_application("layer_thumbnails_bench"); }

velmor::Document large_document() {
    velmor::Document document(kSide, kSide, velmor::PixelFormat::rgba8());
    velmor::PixelBuffer pixels(kSide, kSide, velmor::PixelFormat::rgba8());
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = pixels.pixel(0, y);
        for (int x = 0; x < kSide; ++x) {
            row[4 * x] = static_cast<std::uint8_t>(x);
            row[4 * x + 1] = static_cast<std::uint8_t>(y);
            row[4 * x + 2] = static_cast<std::uint8_t>(x ^ y);
            // Alpha stays between 128 and 255: x = 200 gives 128 + 72 = 200, and x = 256 starts
            // again at 128.
            row[4 * x + 3] = static_cast<std::uint8_t>(128 + (x & 127));
        }
    }
    for (int index = 0; index < kLayers; ++index) {
        // Ids start at 1, matching the lookup loop in the all-changed benchmark.
        velmor::Layer layer(static_cast<std::uint64_t>(index + 1), "Layer " + std::to_string(index), pixels);
        layer.set_bounds({0, 0, kSide, kSide});
        document.layers().push_back(std::move(layer));
    }
    return document;
}

struct Window {
    Window() {
        application();
        // Both redirections come before the window is constructed, so that it starts with the
        // temporary settings.
        velmor::ui::set_app_settings_root(settings.path());
        qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
        window = std::make_unique<velmor::ui::MainWindow>();
        window->show();
        window->add_document_session(large_document(), "Bench", QString(), QString(),
                                     velmor::ui::MainWindow::SessionActivation::activate, {});
    }
    ~Window() {
        // The window goes first, while its settings folder and redirections still exist.
        window.reset();
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }
    QTemporaryDir settings;
    std::unique_ptr<velmor::ui::MainWindow> window;
};

void refresh_layer_thumbnails_all_changed(benchmark::State& state) {
    Window bench;
    velmor::Document& document = bench.window->document();
    for (auto _ : state) {
        for (std::uint64_t id = 1; id <= kLayers; ++id) {
            // Marking is timed too, so the figure includes 500 lookups by id.
            document.find_layer(id)->mark_render_changed();
        }
        bench.window->refresh_layer_thumbnails();
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
}
BENCHMARK(refresh_layer_thumbnails_all_changed)->Unit(benchmark::kMillisecond);

void refresh_layer_thumbnails_none_changed(benchmark::State& state) {
    Window bench;
    // An untimed refresh handles the initial changes, leaving the timed calls with none.
    bench.window->refresh_layer_thumbnails();
    for (auto _ : state) {
        bench.window->refresh_layer_thumbnails();
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
}
BENCHMARK(refresh_layer_thumbnails_none_changed)->Unit(benchmark::kMillisecond);

}  // namespace

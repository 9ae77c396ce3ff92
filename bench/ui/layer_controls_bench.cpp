// The Layers panel's controls refresh and the document readout refresh on a
// shown window: 500 layers (a quarter of them in folders, some locked, one
// mode only this program has) with 100 selected, the figures that run after
// nearly every edit.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

// Times two refresh calls on a shown main window, each benchmark with a Window of its own. Window
// points the settings at a temporary folder, opens the layered document and selects its first
// kSelected layers. Ids are handed out from 1 in building order, which lets the selection be made
// by number.
constexpr int kLayers = 500;
constexpr int kSelected = 100;

QApplication& application() { return velmor::bench::offscreen_application("layer_controls_bench"); }

// 400 top-level layers and 20 folders of 5 (500 layers with the folders).
velmor::Document layered_document() {
    velmor::Document document(512, 512, velmor::PixelFormat::rgba8());
    const velmor::PixelBuffer pixels(64, 64, velmor::PixelFormat::rgba8());
    std::uint64_t next = 1;
    const auto pixel_layer = [&](int index) {
        velmor::Layer layer(next++, "Layer " + std::to_string(index), pixels);
        layer.set_bounds({index % 400, index % 300, 64, 64});
        if (index % 7 == 0) {
            velmor::set_layer_lock_flags(layer, 2u);
        }
        // Index 3 has id 4, so this layer is among the 100 selected, together with 15 locked ones
        // (indices 0, 7 and so on to 98).
        if (index == 3) {
            layer.set_blend_mode(velmor::BlendMode::grain_merge);
        }
        return layer;
    };
    // index numbers pixel layers only and runs on into the folders, while next counts folders too:
    // the first folder is id 381 and its children are 382 to 386. That makes 480 pixel layers and
    // 20 folders.
    int index = 0;
    for (; index < 380; ++index) {
        document.layers().push_back(pixel_layer(index));
    }
    for (int folder = 0; folder < 20; ++folder) {
        velmor::Layer group(next++, "Folder " + std::to_string(folder), velmor::LayerKind::group);
        for (int child = 0; child < 5; ++child) {
            group.children().push_back(pixel_layer(index++));
        }
        document.layers().push_back(std::move(group));
    }
    return document;
}

struct Window {
    Window() {
        application();
        // The settings root and the variable are set before the window exists, so that its
        // constructor already finds the temporary folder.
        velmor::ui::set_app_settings_root(settings.path());
        qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
        window = std::make_unique<velmor::ui::MainWindow>();
        window->show();
        window->add_document_session(layered_document(), "Bench", QString(), QString(),
                                     velmor::ui::MainWindow::SessionActivation::activate, {});
        std::vector<std::uint64_t> ids;
        for (std::uint64_t id = 1; id <= kSelected; ++id) {
            ids.push_back(id);
        }
        window->select_layers_in_layer_list(ids, 4, false);
    }
    ~Window() {
        // The window goes first, while the settings still point at the temporary folder; the
        // folder is deleted after this body, when the settings member is destroyed.
        window.reset();
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }
    QTemporaryDir settings;
    std::unique_ptr<velmor::ui::MainWindow> window;
};

void refresh_layer_controls(benchmark::State& state) {
    Window bench;
    for (auto _ : state) {
        bench.window->refresh_layer_controls();
    }
    // One item is one selected layer, 100 per call, whereas refresh_document_info counts each call
    // as one item.
    state.SetItemsProcessed(state.iterations() * kSelected);
}
BENCHMARK(refresh_layer_controls)->Unit(benchmark::kMicrosecond);

void refresh_document_info(benchmark::State& state) {
    Window bench;
    for (auto _ : state) {
        bench.window->refresh_document_info();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(refresh_document_info)->Unit(benchmark::kMicrosecond);

}  // namespace

// The Layers panel's full rebuild on a shown window: 50, 500 and 2000 layers,
// a fifth of them inside folders. Run with VELMOR_UI_PROFILE=1 to see the
// rebuild's stage times on standard error.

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

QApplication& application() { return velmor::bench::offscreen_application("layer_list_bench"); }

velmor::Document document_with_layers(int count) {
    velmor::Document document(64, 64, velmor::PixelFormat::rgba8());
    std::uint64_t id = 1;
    int made = 0;
    while (made < count) {
        if (made % 5 == 0 && made + 5 <= count) {
            velmor::Layer folder(id++, "Folder " + std::to_string(made), velmor::LayerKind::group);
            for (int child = 0; child < 4; ++child) {
                folder.children().emplace_back(id++, "Inside " + std::to_string(made + child),
                                               velmor::PixelBuffer(8, 8, velmor::PixelFormat::rgba8()));
            }
            document.layers().push_back(std::move(folder));
            made += 5;
        } else {
            document.layers().emplace_back(id++, "Layer " + std::to_string(made),
                                           velmor::PixelBuffer(8, 8, velmor::PixelFormat::rgba8()));
            ++made;
        }
    }
    return document;
}

void refresh_layer_list(benchmark::State& state) {
    application();
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
    auto window = std::make_unique<velmor::ui::MainWindow>();
    window->show();
    window->add_document_session(document_with_layers(static_cast<int>(state.range(0))), "Bench", QString(),
                                 QString(), velmor::ui::MainWindow::SessionActivation::activate, {});
    for (auto _ : state) {
        window->refresh_layer_list();
        // The old rows go on the next turn, as in a person's window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    window.reset();
    qunsetenv("VELMOR_SETTINGS_DIR");
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(refresh_layer_list)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

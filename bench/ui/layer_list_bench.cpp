// The Layers panel's refresh on a shown window: 50, 500 and 2000 layers, a
// fifth of them inside folders, with nothing changed, with one layer renamed
// and with every row built again. Run with VELMOR_UI_PROFILE=1 to see the
// refresh's stage times on standard error.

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
    const int change = static_cast<int>(state.range(1));
    int renames = 0;
    for (auto _ : state) {
        if (change == 1) {
            window->document().layers().back().set_name("Renamed " + std::to_string(++renames));
        } else if (change == 2) {
            window->invalidate_layer_rows();
        }
        window->refresh_layer_list();
        // The old rows go on the next turn, as in a person's window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    window.reset();
    qunsetenv("VELMOR_SETTINGS_DIR");
    velmor::ui::set_app_settings_root(QString());
}
// Second argument: 0 nothing changed, 1 the top layer renamed, 2 every row built again.
BENCHMARK(refresh_layer_list)
    ->ArgsProduct({{50, 500, 2000}, {0, 1, 2}})
    ->ArgNames({"layers", "change"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Theme costs a person feels: building the main window style sheet from its
// template (cold, for a new theme generation) and taking it from the cache,
// and one scheme switch on the real window, which re-styles every widget.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "bench_application.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_style_sheet.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("theme_bench"); }

void BM_MainWindowStyleSheetCold(benchmark::State& state) {
    (void)application();
    bool light = false;
    for (auto _ : state) {
        // A new generation each time: the sheet is built from the template.
        light = !light;
        velmor::ui::set_active_color_scheme(light ? velmor::ui::ColorScheme::Light : velmor::ui::ColorScheme::Dark);
        benchmark::DoNotOptimize(velmor::ui::main_window_style_sheet(1.0));
    }
    velmor::ui::set_active_color_scheme(velmor::ui::ColorScheme::Dark);
}
BENCHMARK(BM_MainWindowStyleSheetCold)->Unit(benchmark::kMillisecond);

void BM_MainWindowStyleSheetCached(benchmark::State& state) {
    (void)application();
    (void)velmor::ui::main_window_style_sheet(1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::main_window_style_sheet(1.0));
    }
}
BENCHMARK(BM_MainWindowStyleSheetCached)->Unit(benchmark::kNanosecond);

void BM_SchemeSwitchOnTheWindow(benchmark::State& state) {
    (void)application();
    QTemporaryDir settings;
    QTemporaryDir recovery;
    velmor::ui::set_app_settings_root(settings.path());
    qputenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8());
    {
        auto window = std::make_unique<velmor::ui::MainWindow>();
        window->show();
        QApplication::processEvents();
        velmor::ui::ThemeManager& manager = velmor::ui::ThemeManager::instance();
        bool light = false;
        for (auto _ : state) {
            light = !light;
            manager.set_preference(light ? velmor::ui::ColorSchemePreference::Light
                                         : velmor::ui::ColorSchemePreference::Dark,
                                   false);
            // Polish and paint as the event loop would before the next switch.
            QApplication::processEvents();
        }
        manager.set_preference(velmor::ui::ColorSchemePreference::Dark, false);
    }
    qunsetenv("VELMOR_RECOVERY_DIR");
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_SchemeSwitchOnTheWindow)->Unit(benchmark::kMillisecond);

}  // namespace

// The window's construction pass of its commands, as the start-up trace
// times it: the phase "mw.actions" (menu bar, tool palette, late bindings)
// and its menu bar step, per hidden window built off screen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

#include "bench_application.h"
#include "core/process/startup_trace.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("main_window_actions_bench"); }

[[nodiscard]] double phase_ms(const std::vector<velmor::startup_trace::Event>& events, const char* name) {
    for (const velmor::startup_trace::Event& event : events) {
        if (event.kind == velmor::startup_trace::EventKind::phase && event.name != nullptr &&
            std::strcmp(event.name, name) == 0) {
            return event.end_ms - event.start_ms;
        }
    }
    return 0.0;
}

// Manual time is the "mw.actions" phase alone; the menu bar step is a counter.
void BM_MainWindowActionsPhase(benchmark::State& state) {
    (void)application();
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
    QTemporaryDir recovery;
    qputenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8());
    double menu_bar_total = 0.0;
    for (auto _ : state) {
        velmor::startup_trace::initialize(true);
        { velmor::ui::MainWindow window; }
        const std::vector<velmor::startup_trace::Event> events = velmor::startup_trace::events();
        velmor::startup_trace::initialize(false);
        state.SetIterationTime(phase_ms(events, "mw.actions") / 1000.0);
        menu_bar_total += phase_ms(events, "mw.actions.menu_bar");
    }
    state.counters["menu_bar_ms"] = benchmark::Counter(menu_bar_total, benchmark::Counter::kAvgIterations);
    qunsetenv("VELMOR_RECOVERY_DIR");
    qunsetenv("VELMOR_SETTINGS_DIR");
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_MainWindowActionsPhase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

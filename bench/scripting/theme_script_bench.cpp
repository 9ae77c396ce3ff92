// The cost of one guarded call into a theme script (watchdog armed and
// disarmed, interrupt cleared, budget counted) and of dispatching one theme
// event to ten handlers.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "bench_application.h"
#include "scripting/theme_script_host.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_script_trust.h"

namespace {

using velmor::ui::ThemeScriptHost;
using velmor::ui::ThemeSoundEvent;

QApplication& application() { return velmor::bench::offscreen_application("theme_script_bench"); }

// Runs a package whose main script registers the given number of "undo" handlers.
void run_package(int handlers) {
    application();
    static QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    auto assets = std::make_shared<velmor::ui::ThemeAssets>();
    const QString main = QStringLiteral("var n = 0; for (var i = 0; i < %1; ++i) velmor.theme.on('undo', function (d) { n += d.count; });")
                             .arg(handlers);
    assets->files.insert(QStringLiteral("scripts/main.js"), main.toUtf8());
    const QString id = QStringLiteral("bench-%1").arg(handlers);
    velmor::ui::store_theme_script_trust(id, velmor::ui::theme_scripts_digest(*assets), true);
    ThemeScriptHost::instance().theme_changed(id, std::move(assets));
}

void BM_OneGuardedCall(benchmark::State& state) {
    run_package(1);
    ThemeScriptHost& host = ThemeScriptHost::instance();
    const QVariantMap details{{QStringLiteral("count"), 1}};
    for (auto _ : state) {
        host.dispatch(ThemeSoundEvent::Undo, details);
    }
    state.counters["running"] = host.running() ? 1 : 0;
}
BENCHMARK(BM_OneGuardedCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EventToTenHandlers(benchmark::State& state) {
    run_package(10);
    ThemeScriptHost& host = ThemeScriptHost::instance();
    const QVariantMap details{{QStringLiteral("count"), 1}};
    for (auto _ : state) {
        host.dispatch(ThemeSoundEvent::Undo, details);
    }
    state.counters["running"] = host.running() ? 1 : 0;
}
BENCHMARK(BM_EventToTenHandlers)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// What a script run costs by itself in the host, from run_source to the host
// being idle again: the empty script, one that leaves globals and a built-in
// changed behind (which the next run's engine must not see), and a run that
// registers many timers and lets them fire. Between runs the event loop
// turns as it does while an agent reads a reply; the back-to-back variant
// starts the next run at once, so it pays what idle time would have.
// The connector's own round trip of the same empty script, with its state
// token, is BM_ExecuteEmptyScript in the connector benchmark.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include "bench_application.h"
#include "script_bench_workspace.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("script_run_bench"); }

// Lets the host do what it does once a run is over.
void idle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void time_runs(benchmark::State& state, const QString& source, bool back_to_back) {
    velmor::bench::ScriptWorkspace workspace(application());
    workspace.run(source);
    idle();
    for (auto _ : state) {
        if (!back_to_back) {
            state.PauseTiming();
            idle();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(workspace.run(source));
    }
}

void BM_EmptyRun(benchmark::State& state) { time_runs(state, QStringLiteral(";"), false); }
BENCHMARK(BM_EmptyRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EmptyRunBackToBack(benchmark::State& state) { time_runs(state, QStringLiteral(";"), true); }
BENCHMARK(BM_EmptyRunBackToBack)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Globals, a function and a changed prototype: what the next run must not see.
void BM_RunThatChangesGlobalsBackToBack(benchmark::State& state) {
    time_runs(state,
              QStringLiteral("var total = 0; function add(x) { total += x; } add(2);"
                             "Array.prototype.sum = function () { return 0; }; velmor.setResult(total);"),
              true);
}
BENCHMARK(BM_RunThatChangesGlobalsBackToBack)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Registering and firing n zero-delay timers.
void BM_ZeroDelayTimers(benchmark::State& state) {
    const QString source =
        QStringLiteral("var fired = 0; for (var i = 0; i < %1; ++i) setTimeout(function () { ++fired; }, 0);"
                       "setTimeout(function () { velmor.setResult(fired); }, 0);")
            .arg(state.range(0));
    time_runs(state, source, false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZeroDelayTimers)->Arg(2000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// What the bounded conversion of script values costs: a batch of stroke
// points as scripts pass it, and the worst a hostile value can make one
// member call pay before it is refused (the whole value count spent on one
// part shared at every level).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QString>

#include "bench_application.h"
#include "scripting/objects/script_values.h"

namespace {

// The engine needs an application object; one serves every benchmark.
void ensure_application() {
    static QCoreApplication* app = &velmor::bench::offscreen_application("script_values_bench");
    static_cast<void>(app);
}

QJSValue points(QJSEngine& engine, int count) {
    return engine.evaluate(
        QStringLiteral("(function (n) { var list = [];"
                       " for (var i = 0; i < n; ++i) list.push({x: i % 200, y: i / 500, pressure: 0.5,"
                       " xTilt: 1, yTilt: 1, rotation: 3, tangentialPressure: 0.1});"
                       " return list; })(%1)")
            .arg(count));
}

void BM_ConvertStrokePoints(benchmark::State& state) {
    ensure_application();
    QJSEngine engine;
    const QJSValue list = points(engine, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        velmor::ui::ScriptValueBudget budget;
        benchmark::DoNotOptimize(velmor::ui::script_value_to_json(list, budget));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertStrokePoints)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RefuseValueBeyondTheCount(benchmark::State& state) {
    ensure_application();
    QJSEngine engine;
    const QJSValue doubling =
        engine.evaluate(QStringLiteral("(function () { var v = 1; for (var i = 0; i < 40; ++i) v = [v, v]; return v; })()"));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(velmor::ui::script_value_to_json(doubling));
            state.SkipWithError("the value was not refused");
        } catch (const velmor::ui::ScriptValueError&) {
        }
    }
}
BENCHMARK(BM_RefuseValueBeyondTheCount)->Unit(benchmark::kMillisecond);

void BM_RefuseDeepValue(benchmark::State& state) {
    ensure_application();
    QJSEngine engine;
    const QJSValue deep = engine.evaluate(
        QStringLiteral("(function () { var top = [], o = top; for (var i = 0; i < 20000; ++i) { var x = []; o.push(x);"
                       " o = x; } return top; })()"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::script_value_within_limits(deep));
    }
}
BENCHMARK(BM_RefuseDeepValue)->Unit(benchmark::kMicrosecond);

}  // namespace

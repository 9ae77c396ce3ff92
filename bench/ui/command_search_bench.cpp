// The command search: one keystroke's ranking over every entry the real
// window can collect (every menu command, disabled and hidden ones too, and
// the registered commands no menu shows).

#include <benchmark/benchmark.h>

#include <QMenuBar>
#include <QString>

#include <vector>

#include "bench_window.h"
#include "ui/window/command_search.h"

namespace {

void BM_MatchMenuCommandsOneKeystroke(benchmark::State& state) {
    velmor::bench::BenchWindow bench("command_search_bench");
    const std::vector<velmor::ui::MenuCommandEntry> entries =
        velmor::ui::collect_search_commands(bench.window->menuBar(), bench.window->hotkeys(), true);
    // The queries a person types on the way to "layer mask".
    const QString typed = QStringLiteral("layer mask");
    int length = 0;
    for (auto _ : state) {
        length = length % static_cast<int>(typed.size()) + 1;
        std::vector<int> matches = velmor::ui::match_menu_commands(entries, typed.left(length));
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["entries"] = static_cast<double>(entries.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_MatchMenuCommandsOneKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

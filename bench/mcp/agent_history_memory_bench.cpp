// What the undo history keeps for an agent's small edits: 20 scripts, each
// one 10 × 10 fillRect on layer i % 8 of a 4096² document of eight
// canvas-sized layers, sent through a connector session as an agent sends
// them. The figures are the bytes the history's memory budget counts after
// the 20 steps, beside the 8,000 bytes the fills changed (the least any
// history can keep), and the resident memory the 20 steps added.

#include <benchmark/benchmark.h>

#include "forked_peak.h"
#include "mcp_bench_workspace.h"
#include "ui/session/document_session.h"
#include "ui/session/history_memory_budget.h"

#include <QString>

#include <cstdint>

namespace {

constexpr int kSide = 4096;
constexpr int kSteps = 20;
constexpr double kChangedBytes = kSteps * 10.0 * 10.0 * 4.0;

void BM_HistoryOfTwentyScriptedSmallFills(benchmark::State& state) {
    for (auto _ : state) {
        velmor::bench::Workspace workspace("agent_history_memory_bench");
        workspace.window().add_document_session(velmor::bench::layered_document(kSide), "layered.png", QString(),
                                                "Open", velmor::ui::MainWindow::SessionActivation::activate, {});
        workspace.settle();
        const auto before_kib = static_cast<double>(velmor::bench::status_kib("VmRSS"));
        for (int i = 0; i < kSteps; ++i) {
            const QString code = QStringLiteral(
                                     "var d = app.activeDocument; d.layers[%1].fillRect(%2, %3, 10, 10, "
                                     "'#ff8000'); velmor.setResult(1);")
                                     .arg(i % 8)
                                     .arg((i * 389) % (kSide - 10))
                                     .arg((i * 613) % (kSide - 10));
            if (velmor::bench::script_result(state, workspace, code).toInt() != 1) {
                return;
            }
            workspace.settle();
        }
        const auto after_kib = static_cast<double>(velmor::bench::status_kib("VmRSS"));
        velmor::ui::MainWindow& window = workspace.window();
        const auto retained = static_cast<double>(
            velmor::ui::enforce_session_history_budget(window.session_store(), UINT64_MAX, nullptr).first);
        state.counters["retained_bytes"] = retained;
        state.counters["retained_bytes_per_step"] = retained / kSteps;
        state.counters["changed_bytes"] = kChangedBytes;
        state.counters["retained_per_changed"] = retained / kChangedBytes;
        state.counters["rss_MiB_per_step"] = (after_kib - before_kib) / 1024.0 / kSteps;
        state.counters["undo_states"] = static_cast<double>(window.session().history.undo_states.size());
    }
}
BENCHMARK(BM_HistoryOfTwentyScriptedSmallFills)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

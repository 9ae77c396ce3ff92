// The shortcut editor over the real window: building the whole panel (every
// command row, resolved and drawn) and one keystroke of text filtering.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QString>

#include <memory>

#include "bench_window.h"
#include "ui/window/hotkey_editor_panel.h"

namespace {

void BM_BuildHotkeyEditor(benchmark::State& state) {
    velmor::bench::BenchWindow bench("hotkey_editor_bench");
    std::size_t rows = 0;
    for (auto _ : state) {
        auto panel =
            std::make_unique<velmor::ui::HotkeyEditorPanel>(bench.window->hotkeys(), bench.window->menuBar(), nullptr);
        rows = panel->rows().size();
        benchmark::DoNotOptimize(panel.get());
        panel.reset();
        // The chips a refresh replaced are deleted later.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BuildHotkeyEditor)->Unit(benchmark::kMillisecond);

void BM_HotkeyEditorFilterOneKeystroke(benchmark::State& state) {
    velmor::bench::BenchWindow bench("hotkey_editor_bench");
    velmor::ui::HotkeyEditorPanel panel(bench.window->hotkeys(), bench.window->menuBar(), nullptr);
    panel.resize(760, 640);
    panel.show();
    auto* search = panel.findChild<QLineEdit*>(QStringLiteral("hotkeySearchEdit"));
    // The queries a person types on the way to "layer mask".
    const QString typed = QStringLiteral("layer mask");
    int length = 0;
    for (auto _ : state) {
        length = length % static_cast<int>(typed.size()) + 1;
        search->setText(typed.left(length));
    }
    state.counters["rows"] = static_cast<double>(panel.rows().size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(panel.rows().size()));
}
BENCHMARK(BM_HotkeyEditorFilterOneKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

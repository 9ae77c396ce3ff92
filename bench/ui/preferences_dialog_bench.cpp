// The Preferences dialog: from File > Preferences until its first page shows
// (answered with Cancel), and the same answered with OK, which adds the apply
// sequence of every page.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

#include "bench_window.h"
#include "ui/window/main_window.h"

namespace {

velmor::bench::BenchWindow& bench_window() {
    static velmor::bench::BenchWindow window("preferences_dialog_bench");
    return window;
}

// Opens the dialog on the Application page and answers it once it shows.
void open_and_answer(bool accept) {
    velmor::ui::MainWindow& window = *bench_window().window;
    std::function<void()> poll;
    poll = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == QLatin1String("velmorPreferencesDialog")) {
                auto& dialog = static_cast<QDialog&>(*widget);
                accept ? dialog.accept() : dialog.reject();
                return;
            }
        }
        QTimer::singleShot(0, poll);
    };
    QTimer::singleShot(0, poll);
    window.show_preferences(velmor::ui::MainWindow::PreferencesPage::Application);
}

void BM_PreferencesOpenToFirstPage(benchmark::State& state) {
    bench_window().window->show();
    for (auto _ : state) {
        open_and_answer(false);
    }
}
BENCHMARK(BM_PreferencesOpenToFirstPage)->Unit(benchmark::kMillisecond);

void BM_PreferencesOpenAndApply(benchmark::State& state) {
    bench_window().window->show();
    for (auto _ : state) {
        open_and_answer(true);
    }
}
BENCHMARK(BM_PreferencesOpenAndApply)->Unit(benchmark::kMillisecond);

}  // namespace

// Image > Adjustments > Black & White on a 4096 × 4096 layer in a shown main
// window, run from its menu command: ten slider steps of the Reds row, each
// waited for until its preview has landed on the canvas, then Cancel. The
// GUI thread's longest stall while the dialog is open and the mean time a
// step takes to land. No other program has this dialog, so there is no
// side-by-side figure.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

#include "bench_noise_layer.h"
#include "bench_window.h"
#include "core/model/document.h"
#include "gui_stall_meter.h"
#include "ui/shell/background_workers.h"
#include "ui/window/main_window.h"

namespace {

using namespace velmor;

constexpr int kSide = 4096;
constexpr int kSteps = 10;

// Events run for `ms`, then until no worker is left.
void run_events(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms || ui::tracked_background_worker_count() > 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QApplication::processEvents();
}

void BM_BlackWhiteDialogSliderSteps4096(benchmark::State& state) {
    bench::BenchWindow bench("black_white_dialog_bench");
    ui::MainWindow& window = *bench.window;
    window.resize(1280, 900);
    window.show();
    Document document(kSide, kSide, PixelFormat::rgba8());
    document.add_pixel_layer("Picture", bench::noise_layer(kSide, 7, true));
    document.set_active_layer(document.layers().back().id());
    window.add_document_session(std::move(document), "Bench", QString(), QString(),
                                ui::MainWindow::SessionActivation::activate, {});
    run_events(50);
    QAction* command = window.registered_action(QStringLiteral("image.black_white"));
    double longest_stall = 0.0;
    double step_ms = 0.0;
    int value = 40;
    for (auto _ : state) {
        bool answered = false;
        QTimer::singleShot(0, &window, [&] {
            // The dialog runs without a modal loop of its own.
            QDialog* dialog = window.findChild<QDialog*>(QStringLiteral("velmorBlackWhiteDialog"));
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (dialog == nullptr && widget->objectName() == QStringLiteral("velmorBlackWhiteDialog")) {
                    dialog = qobject_cast<QDialog*>(widget);
                }
            }
            auto* spin = dialog != nullptr ? dialog->findChild<QSpinBox*>(QStringLiteral("blackWhiteRedsSpin")) : nullptr;
            if (spin == nullptr) {
                if (dialog != nullptr) {
                    dialog->reject();
                }
                return;
            }
            answered = true;
            run_events(50);
            bench::GuiStallMeter stall;
            QElapsedTimer clock;
            clock.start();
            for (int step = 0; step < kSteps; ++step) {
                value = value == 40 ? 60 : 40;
                spin->setValue(value + step);
                run_events(40);  // past the preview throttle
            }
            step_ms += static_cast<double>(clock.nsecsElapsed()) / 1.0e6 / kSteps;
            longest_stall = std::max(longest_stall, stall.longest_ms());
            dialog->reject();
        });
        command->trigger();
        if (!answered) {
            state.SkipWithError("the dialog did not open");
            break;
        }
        run_events(10);
    }
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_step_landed"] = step_ms / iterations;
    state.counters["gui_stall_ms"] = longest_stall;
}
BENCHMARK(BM_BlackWhiteDialogSliderSteps4096)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

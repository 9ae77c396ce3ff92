// Shape layers from the tools on a shown window with a 4096 × 4096
// document: one rectangle subtracted from the active shape layer per
// iteration (a 1024 × 1024 square, so that each addition re-renders the
// layer with one more component), one new rectangle shape layer per
// iteration, and the custom shape library's reload of 1,000 sidecars.

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_application.h"
#include "core/model/document.h"
#include "core/vector/live_shape_generation.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"

namespace {

using velmor::LiveShapeKind;
using velmor::LiveShapeParams;

// Each benchmark run gets its own window, so layers added by one run never slow down the next.
class BenchWindow {
public:
    // The application has to exist before any widget, and the settings root and both folders are
    // redirected before the window is built, so that the window starts up on the temporary folder
    // and not on the user's own settings.
    BenchWindow() {
        velmor::bench::offscreen_application("shape_layer_bench");
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_SETTINGS_DIR", settings_.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", settings_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->show();
        window_->add_document_session(velmor::Document(4096, 4096, velmor::PixelFormat::rgba8()), "Bench", QString(),
                                      QString(), velmor::ui::MainWindow::SessionActivation::activate, {});
    }
    // The window goes first, while the redirection still holds, so that anything it writes on
    // closing lands in the temporary folder. Only then are the variables and the root put back.
    ~BenchWindow() {
        window_.reset();
        qunsetenv("VELMOR_SETTINGS_DIR");
        qunsetenv("VELMOR_RECOVERY_DIR");
        velmor::ui::set_app_settings_root(QString());
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
    velmor::ui::MainWindow& operator*() { return *window_; }

    // Picks the combine mode by its position in the combo box, so the indices used below depend on
    // the order of its entries. Nothing happens when the combo box is not found.
    void combine(int index) {
        if (auto* combo = window_->findChild<QComboBox*>(QStringLiteral("vectorCombineCombo"))) {
            combo->setCurrentIndex(index);
        }
    }

private:
    // Declared before the window, hence destroyed after it: the folder outlives its user.
    QTemporaryDir settings_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
};

// Turns a position and size into edges: (1040, 1040, 30, 60) gives right 1070 and bottom 1100. The
// corners are filled in once the edges are set.
LiveShapeParams rectangle(double x, double y, double width, double height) {
    LiveShapeParams params;
    params.kind = LiveShapeKind::rectangle;
    params.left = x;
    params.top = y;
    params.right = x + width;
    params.bottom = y + height;
    velmor::populate_live_shape_box_corners(params);
    return params;
}

void add(velmor::ui::MainWindow& window, const LiveShapeParams& params, const char* pattern) {
    velmor::ui::create_or_extend_shape_layer(window, velmor::generate_live_shape_subpaths(params), params,
                                             QString::fromLatin1(pattern), {});
}

void BM_SubtractRectanglesFromOneShapeLayer(benchmark::State& state) {
    BenchWindow window;
    window.combine(0);
    add(*window, rectangle(1024, 1024, 1024, 1024), "Base %1");
    // Switched only after the base exists, so the base starts a layer and the later rectangles are
    // cut from it.
    window.combine(2);
    int n = 0;
    for (auto _ : state) {
        const int column = n % 20;
        const int row = n / 20;
        // Holes of 30 by 60 at a pitch of 50 by 95 never touch. The last one, n = 199, sits in
        // column 19, row 9 and ends at (2020, 1955), inside the base that ends at 2048.
        add(*window, rectangle(1040 + column * 50, 1040 + row * 95, 30, 60), "Rectangle %1");
        ++n;
    }
    state.counters["subpaths"] = static_cast<double>(n + 1);
}
// The count is fixed because the work grows with each hole, and because an eleventh row would
// reach y = 2050, past the base.
BENCHMARK(BM_SubtractRectanglesFromOneShapeLayer)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_NewRectangleShapeLayers(benchmark::State& state) {
    BenchWindow window;
    window.combine(0);
    int n = 0;
    for (auto _ : state) {
        // Forty columns at a pitch of 100 and rows at 400: 200 iterations fill five rows, the last
        // rectangle ending at (4000, 1920), within the document.
        add(*window, rectangle(20 + (n % 40) * 100, 20 + (n / 40) * 400, 80, 300), "Rectangle %1");
        ++n;
    }
    state.counters["layers"] = static_cast<double>((*window).document().layers().size());
}
BENCHMARK(BM_NewRectangleShapeLayers)->Iterations(200)->Unit(benchmark::kMillisecond);

// The shapes are added before the loop, a hundred to each of ten folders (shape 237 goes to Folder
// 7), so only the reload is timed.
void BM_ReloadAThousandSidecars(benchmark::State& state) {
    velmor::bench::offscreen_application("shape_layer_bench");
    QTemporaryDir folder;
    velmor::ui::CustomShapeLibrary library(folder.path());
    velmor::VectorPath outline;
    outline.subpaths = velmor::generate_live_shape_subpaths(rectangle(0, 0, 1, 1));
    for (int i = 0; i < 1000; ++i) {
        (void)library.add_shape_without_signal(QStringLiteral("Shape %1").arg(i), outline,
                                               QStringLiteral("Folder %1").arg(i % 10));
    }
    for (auto _ : state) {
        library.reload();
        benchmark::DoNotOptimize(library.entries().size());
    }
    state.counters["entries"] = static_cast<double>(library.entries().size());
}
BENCHMARK(BM_ReloadAThousandSidecars)->Unit(benchmark::kMillisecond);

}  // namespace

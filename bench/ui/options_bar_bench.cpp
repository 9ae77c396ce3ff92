// The tool options bar: building its groups as the window's construction
// does, a tool switch between the Brush and Move tools and one through the
// selection tools (each refreshes the bar), and the refresh alone, in a shown
// window with a document.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QToolBar>

#include <array>
#include <cstdlib>
#include <memory>

#include "bench_application.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/preferences.h"
#include "ui/window/action_build_context.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("options_bar_bench"); }

struct Workspace {
    Workspace() {
        application();
        velmor::ui::set_app_settings_root(settings.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8());
        window = std::make_unique<velmor::ui::MainWindow>();
        window->resize(1600, 900);
        window->show();
        window->add_document_session(velmor::Document(256, 256, velmor::PixelFormat::rgba8()), "bench", QString(),
                                     QString(), velmor::ui::MainWindow::SessionActivation::activate, {});
        QApplication::processEvents();
    }
    ~Workspace() {
        window.reset();
        velmor::ui::set_app_settings_root(QString());
    }

    QTemporaryDir settings;
    QTemporaryDir recovery;
    std::unique_ptr<velmor::ui::MainWindow> window;
};

void BM_BuildOptionsBar(benchmark::State& state) {
    Workspace workspace;
    velmor::ui::CanvasWidget defaults;
    for (auto _ : state) {
        velmor::ui::ActionBuildContext context{};
        context.canvas = &defaults;
        auto* bar = new velmor::ui::OptionsBar(*workspace.window);
        bar->build(context);
        benchmark::DoNotOptimize(bar->registrations().size());
        state.PauseTiming();
        delete context.options_bar;
        delete bar;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildOptionsBar)->Unit(benchmark::kMillisecond);

void BM_ToolSwitchRefreshesTheBar(benchmark::State& state) {
    Workspace workspace;
    bool brush = false;
    for (auto _ : state) {
        brush = !brush;
        workspace.window->activate_tool(brush ? velmor::ui::CanvasTool::Brush : velmor::ui::CanvasTool::Move);
    }
}
BENCHMARK(BM_ToolSwitchRefreshesTheBar)->Unit(benchmark::kMicrosecond);

// Each selection tool in turn, as a person walks them: the edge values move
// into the bar and the canvas and the bar shows the tool's controls.
void BM_SelectionToolSwitchRefreshesTheBar(benchmark::State& state) {
    using velmor::ui::CanvasTool;
    Workspace workspace;
    constexpr std::array<CanvasTool, 10> tools{CanvasTool::Marquee,       CanvasTool::EllipticalMarquee,
                                               CanvasTool::Lasso,         CanvasTool::PolygonalLasso,
                                               CanvasTool::MagneticLasso, CanvasTool::MagicWand,
                                               CanvasTool::QuickSelect,   CanvasTool::ContentAwareMove,
                                               CanvasTool::SelectionBrush, CanvasTool::Pick};
    std::size_t next = 0;
    for (auto _ : state) {
        workspace.window->activate_tool(tools[next]);
        next = (next + 1) % tools.size();
    }
}
BENCHMARK(BM_SelectionToolSwitchRefreshesTheBar)->Unit(benchmark::kMicrosecond);

void BM_RefreshOptionsBar(benchmark::State& state) {
    Workspace workspace;
    workspace.window->activate_tool(velmor::ui::CanvasTool::Brush);
    for (auto _ : state) {
        velmor::ui::refresh_options_bar(*workspace.window);
    }
}
BENCHMARK(BM_RefreshOptionsBar)->Unit(benchmark::kMicrosecond);

}  // namespace

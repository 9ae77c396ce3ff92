// Start-up with a 500-tip brush library: window construction to the first
// shown frame and the first request of the tip library, with the start-up
// preloads on workers and without them (every worker refused, so the first
// request reads the folder on the GUI thread); and a switch between the
// painting and retouching tools with the options bar's refresh.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <system_error>

#include "bench_application.h"
#include "core/model/document.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/shell/preferences.h"
#include "ui/window/library_preloads.h"
#include "ui/window/main_window.h"

namespace {

using velmor::ui::CanvasTool;

constexpr int kTipCount = 500;

QApplication& application() { return velmor::bench::offscreen_application("library_preloads_bench"); }

// One preference root with 500 user tips and no factory restore left to run.
struct TipFolder {
    TipFolder() {
        application();
        velmor::ui::set_app_settings_root(settings.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8());
        {
            QSettings stored = velmor::ui::app_settings();
            stored.setValue("brushes/defaultTipsVersion", 99);
        }
        velmor::ui::BrushTipLibrary library{QString()};
        for (int index = 0; index < kTipCount; ++index) {
            QImage image(96, 96, QImage::Format_Grayscale8);
            image.fill(0);
            QPainter painter(&image);
            painter.setBrush(Qt::white);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRect(index % 40, index % 30, 40 + index % 50, 30 + index % 60));
            painter.end();
            (void)library.add_tip(QStringLiteral("Tip %1").arg(index), image, 0.25, QString());
        }
    }
    ~TipFolder() { velmor::ui::set_app_settings_root(QString()); }

    QTemporaryDir settings;
    QTemporaryDir recovery;
};

TipFolder& tip_folder() {
    static TipFolder folder;
    return folder;
}

[[noreturn]] void refuse_thread(std::function<void()> /*work*/) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
}

void BM_WindowToFirstFrameAndTipLibrary(benchmark::State& state) {
    (void)tip_folder();
    const bool preloads = state.range(0) != 0;
    velmor::ui::set_library_preload_starter_for_testing(preloads ? std::function<void(std::function<void()>)>()
                                                                 : refuse_thread);
    for (auto _ : state) {
        auto window = std::make_unique<velmor::ui::MainWindow>();
        window->show();
        // The first frame: the shown window painted once.
        QApplication::processEvents();
        window->repaint();
        benchmark::DoNotOptimize(window->brush_tip_library().entries().size());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    velmor::ui::set_library_preload_starter_for_testing({});
}
BENCHMARK(BM_WindowToFirstFrameAndTipLibrary)->ArgName("preloads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each painting and retouching tool in turn, as a person walks them.
void BM_PaintingToolSwitchRefreshesTheBar(benchmark::State& state) {
    (void)tip_folder();
    auto window = std::make_unique<velmor::ui::MainWindow>();
    window->resize(1600, 900);
    window->show();
    window->add_document_session(velmor::Document(256, 256, velmor::PixelFormat::rgba8()), "bench", QString(),
                                 QString(), velmor::ui::MainWindow::SessionActivation::activate, {});
    QApplication::processEvents();
    constexpr std::array<CanvasTool, 12> kTools{
        CanvasTool::Brush,      CanvasTool::MixerBrush,   CanvasTool::Clone,            CanvasTool::HealingBrush,
        CanvasTool::Patch,      CanvasTool::Eraser,       CanvasTool::BackgroundEraser, CanvasTool::MagicEraser,
        CanvasTool::Smudge,     CanvasTool::Dodge,        CanvasTool::ColorReplacement, CanvasTool::RedEye};
    std::size_t next = 0;
    for (auto _ : state) {
        window->activate_tool(kTools[next]);
        next = (next + 1) % kTools.size();
    }
}
BENCHMARK(BM_PaintingToolSwitchRefreshesTheBar)->Unit(benchmark::kMicrosecond);

}  // namespace

// The home screen with 500 recent files in grid view: building and showing
// the panel up to its first painted frame (the cells ask the thumbnail cache;
// its reading runs on the cache's worker and is not waited for), and one
// keystroke in the filter field refilling the list.

#include <benchmark/benchmark.h>

#include "bench_application.h"
#include "ui/recent/recent_file_list.h"
#include "ui/shell/preferences.h"
#include "ui/window/start/start_panel.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Setup {
    fs::path folder;
    QList<QString> paths;
};

const Setup& setup() {
    static const Setup made = [] {
        velmor::bench::offscreen_application("start_panel_bench");
        Setup s;
        s.folder = fs::temp_directory_path() / ("velmor-start-panel-bench-" + std::to_string(getpid()));
        fs::create_directories(s.folder / "files");
        static fs::path scratch = s.folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch, ignored);
        });
        const QString settings = QString::fromStdString((s.folder / "settings").string());
        qputenv("VELMOR_SETTINGS_DIR", settings.toUtf8());
        velmor::ui::set_app_settings_root(settings);
        velmor::ui::set_stored_start_panel_recent_grid_view(true);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        for (int i = 0; i < 500; ++i) {
            const QString path =
                QString::fromStdString((s.folder / "files").string()) + QStringLiteral("/photo %1.png").arg(i);
            picture.save(path, "PNG");
            s.paths.append(path);
        }
        return s;
    }();
    return made;
}

void BM_StartPanelShowGrid500(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        velmor::ui::StartPanel panel(nullptr);
        panel.resize(1400, 900);
        panel.set_recent_files(s.paths);
        panel.show();
        benchmark::DoNotOptimize(panel.grab());
        state.PauseTiming();
        panel.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartPanelShowGrid500)->Unit(benchmark::kMillisecond);

void BM_StartPanelFilterKeystroke(benchmark::State& state) {
    const Setup& s = setup();
    velmor::ui::StartPanel panel(nullptr);
    panel.resize(1400, 900);
    panel.set_recent_files(s.paths);
    panel.show();
    (void)panel.grab();
    auto* filter = panel.findChild<QLineEdit*>(QStringLiteral("startPanelRecentFilterEdit"));
    filter->setText(QStringLiteral("photo "));
    bool typed = false;
    for (auto _ : state) {
        // "photo 1" keeps 111 of the 500; the next keystroke takes the "1" away again.
        QTest::keyClick(filter, typed ? Qt::Key_Backspace : Qt::Key_1);
        typed = !typed;
        benchmark::DoNotOptimize(panel.recent_list().count());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StartPanelFilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

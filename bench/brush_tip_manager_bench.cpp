// The Brush Tips manager opened on a library of 500 tips: the dialog built,
// its tree filled with every tip's thumbnail and the side column shown, then
// closed from the event loop.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_manager_dialog.h"

#include "bench_application.h"

namespace {

void BM_OpenBrushTipManagerOn500Tips(benchmark::State& state) {
    velmor::bench::offscreen_application("brush_tip_manager_bench");
    QTemporaryDir dir;
    velmor::ui::BrushTipLibrary library(dir.filePath(QStringLiteral("brushes")));
    for (int i = 0; i < 500; ++i) {
        QImage image(24 + i % 40, 24, QImage::Format_Grayscale8);
        image.fill(0);
        QPainter painter(&image);
        painter.fillRect(2, 2, image.width() - 4, 20, Qt::white);
        painter.end();
        (void)library.add_tip(QStringLiteral("Tip %1").arg(i + 1), image, 0.25,
                              i % 5 == 0 ? QString() : QStringLiteral("Folder %1").arg(i % 5));
    }
    const QString current = library.entries()[250].id;
    for (auto _ : state) {
        // Closes the manager as soon as its loop runs.
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        velmor::ui::request_brush_tip_manager(nullptr, library, current, {}, {});
    }
}
BENCHMARK(BM_OpenBrushTipManagerOn500Tips)->Unit(benchmark::kMillisecond);

}  // namespace

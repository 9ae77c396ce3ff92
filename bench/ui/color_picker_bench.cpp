// The colour picker: rendering the saturation-value plane at 188 and 512
// pixels, one hue drag step on the strip through to the plane's repaint, and
// opening the foreground colour window of a shown main window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>

#include "bench_application.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/color_plane.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

// Times the picker at three depths: the bare image rendering, a lone picker driven by synthetic
// mouse events, and the colour window opened from a main window. The two widget benchmarks first
// create the application and point the settings root at a temporary directory, then build their
// widgets in an inner block. The root is reset once that block has destroyed them.
QApplication& application() { return velmor::bench::offscreen_application("color_picker_bench"); }

void BM_RenderSaturationValuePlane(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    int hue = 0;
    for (auto _ : state) {
        QImage image = velmor::ui::render_saturation_value_image(hue, QSize(side, side));
        benchmark::DoNotOptimize(image.constBits());
        // 7 and 360 share no factor, so all 360 hues come up before one repeats; after 357 comes
        // 4.
        hue = (hue + 7) % 360;
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_RenderSaturationValuePlane)->Arg(188)->Arg(512)->Unit(benchmark::kMicrosecond);

// A move on the hue strip changes the colour and every field, then the plane
// renders its pixels for the new hue and paints.
void BM_HueDragStepToRepaint(benchmark::State& state) {
    (void)application();
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    {
        velmor::ui::VelmorColorPicker picker(QColor(255, 0, 0));
        picker.show();
        (void)QTest::qWaitForWindowExposed(&picker);
        auto* strip = picker.findChild<velmor::ui::HueSliderWidget*>(QStringLiteral("velmorHueSlider"));
        auto* plane = picker.findChild<velmor::ui::ColorPlaneWidget*>(QStringLiteral("velmorColorPlane"));
        // The button stays down through the whole loop and is released after it, so the moves in
        // between are steps of one drag.
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(8, 0));
        int y = 0;
        for (auto _ : state) {
            // 13 and 188 share no factor, so the drag visits each row from 0 to 187 before
            // repeating: 13, 26 and so on to 182, then 7.
            y = (y + 13) % 188;
            QTest::mouseMove(strip, QPoint(8, y));
            // repaint() paints at once, where update() would only queue the paint and leave it
            // outside the measured step.
            plane->repaint();
            strip->repaint();
        }
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(8, y));
    }
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_HueDragStepToRepaint)->Unit(benchmark::kMicrosecond);

void BM_OpenForegroundColorWindow(benchmark::State& state) {
    (void)application();
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
    QTemporaryDir recovery;
    qputenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8());
    {
        velmor::ui::MainWindow window;
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.add_document_session(velmor::Document(256, 256, velmor::PixelFormat::rgba8()), QStringLiteral("Bench"),
                                    QString(), QString(), velmor::ui::MainWindow::SessionActivation::activate, {});
        for (auto _ : state) {
            window.show_color_panel(true);
            // The active modal widget is only the first candidate. A visible top-level widget with
            // the dialog's object name replaces it, so the window is also found when it isn't
            // modal.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->objectName() == QStringLiteral("velmorColorDialog")) {
                    dialog = qobject_cast<QDialog*>(widget);
                }
            }
            if (dialog == nullptr) {
                state.SkipWithError("the colour window did not open");
                break;
            }
            dialog->repaint();
            state.PauseTiming();
            dialog->close();
            // Deletes at once whatever the close left to deleteLater(), so that a dialog disposed
            // of that way can't be found by the next iteration's search. Closing and deleting both
            // fall in the paused time.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
        }
    }
    // The window is already destroyed here, also after the early break, so both variables hold for
    // its whole life, shutdown included. The temporary directories are declared outside the block
    // and outlive it too.
    qunsetenv("VELMOR_RECOVERY_DIR");
    qunsetenv("VELMOR_SETTINGS_DIR");
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_OpenForegroundColorWindow)->Unit(benchmark::kMillisecond);

}  // namespace

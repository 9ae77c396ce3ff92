// The preset dialogs: opening the Styles manager on a library of 200 styles
// (until its first frame is up and it closes), opening the contour picker's
// grid popup with 200 saved contours, and one drag step on the contour graph
// through to its repaint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>
#include <string>

#include "bench_application.h"
#include "core/model/layer_style.h"
#include "ui/presets/contour_dialogs.h"
#include "ui/presets/contour_graph_widget.h"
#include "ui/presets/contour_picker.h"
#include "ui/presets/style_library.h"
#include "ui/presets/style_manager_dialog.h"
#include "ui/shell/preferences.h"

namespace {

// Drives preset widgets through Qt's event system and times one interaction in each benchmark. The
// styles manager blocks its caller, so a timer queued beforehand counts its rows and closes it
// from inside. The contour popup is opened and painted in the timed part and closed in the paused
// part. The contour graph receives synthetic mouse events, with one press held across all
// iterations. The application has to exist before any of these widgets.
QApplication& application() { return velmor::bench::offscreen_application("preset_dialogs_bench"); }

// Dialog positions are remembered in a throw-away preferences folder.
struct ScratchSettings {
    // Both the settings root and the environment variable point to the same folder, so code that
    // consults either one ends up there.
    ScratchSettings() {
        velmor::ui::set_app_settings_root(folder.path());
        qputenv("VELMOR_SETTINGS_DIR", folder.path().toUtf8());
    }
    // The destructor body runs before the folder member is destroyed, so the settings stop
    // pointing at the directory before it is deleted.
    ~ScratchSettings() {
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }
    QTemporaryDir folder;
};

// Shadow distance cycles through 2 to 10 and every third style adds a stroke of size 1 to 4. Style
// 6, for example, gets distance 8 and stroke size 3. The pattern repeats every 36 styles.
velmor::LayerStyle style_number(int i) {
    velmor::LayerStyle style;
    velmor::LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = static_cast<float>(2 + i % 9);
    style.drop_shadows.push_back(shadow);
    if (i % 3 == 0) {
        velmor::LayerStroke stroke;
        stroke.enabled = true;
        stroke.size = static_cast<float>(1 + i % 4);
        style.strokes.push_back(stroke);
    }
    return style;
}

void BM_OpenStylesManager200(benchmark::State& state) {
    (void)application();
    ScratchSettings settings;
    QTemporaryDir folder;
    velmor::ui::StyleLibrary library(folder.path());
    for (int i = 0; i < 200; ++i) {
        // Leaves 50 styles without a folder name and puts 30 into each of five sets.
        const QString folder_name = i % 4 == 0 ? QString() : QStringLiteral("Set %1").arg(i % 5);
        if (library.add_style(QStringLiteral("Style %1").arg(i), style_number(i), std::nullopt, {}, folder_name)
                .isEmpty()) {
            state.SkipWithError("the library did not take 200 styles");
            return;
        }
    }
    // Lives outside the loop because the timer callback writes it while the dialog is open and the
    // check after the call reads it.
    int listed = 0;
    for (auto _ : state) {
        // Closed from the dialog's own event loop, once it runs.
        QTimer::singleShot(0, [&listed] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                listed = 0;
                if (auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("styleManagerTree"))) {
                    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
                        // Only rows without children count, so a set row holding styles is not
                        // mistaken for a style.
                        listed += (*it)->childCount() == 0 ? 1 : 0;
                    }
                }
                dialog->close();
            }
        });
        // Does not return until the dialog closes, which the callback queued above brings about.
        // That callback must be queued first, since nothing after this call runs while the dialog
        // is open.
        const QString chosen = velmor::ui::request_style_manager(nullptr, library, QString(), false);
        benchmark::DoNotOptimize(chosen);
        if (listed < 200) {
            state.SkipWithError("the manager did not list the 200 styles");
            return;
        }
    }
}
BENCHMARK(BM_OpenStylesManager200)->Unit(benchmark::kMillisecond);

void BM_ContourPickerPopup200(benchmark::State& state) {
    (void)application();
    QWidget host;
    host.resize(800, 600);
    velmor::ui::ContourPickerCombo combo(&host);
    combo.setObjectName(QStringLiteral("benchContourPicker"));
    for (const velmor::ContourPreset& preset : velmor::builtin_contour_presets()) {
        combo.addItem(velmor::ui::contour_preset_icon(preset.contour), QString::fromUtf8(preset.name));
    }
    combo.insertSeparator(combo.count());
    for (int i = 0; i < 200; ++i) {
        // With 200 contours i % 255 is simply i, so the middle point sits at a different height in
        // each and no two icons share a curve.
        const auto low = static_cast<float>(i % 255);
        const velmor::StyleContour contour{"Saved " + std::to_string(i),
                                           {{0, 0, false}, {128, low, i % 2 == 0}, {255, 255, false}}};
        combo.addItem(velmor::ui::contour_preset_icon(contour), QStringLiteral("Saved %1").arg(i));
    }
    host.show();
    QApplication::processEvents();
    for (auto _ : state) {
        combo.showPopup();
        if (combo.popup() == nullptr) {
            state.SkipWithError("the popup did not open");
            return;
        }
        // Its first frame, icons drawn.
        combo.popup()->repaint();
        state.PauseTiming();
        combo.hidePopup();
        // processEvents alone does not carry out deleteLater requests, so they are delivered
        // explicitly here, for all receivers.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        // The guard against reopening by the closing click.
        QTimer wait;
        wait.setSingleShot(true);
        QEventLoop loop;
        QObject::connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Waiting in a nested event loop rather than sleeping lets events be handled during the
        // 260 ms.
        wait.start(260);
        loop.exec();
        state.ResumeTiming();
    }
}
// The count is fixed because the pauses are not timed: 20 rounds already wait 5.2 seconds, and a
// count chosen from the timed part alone could wait far longer.
BENCHMARK(BM_ContourPickerPopup200)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ContourDragStepRepaint(benchmark::State& state) {
    (void)application();
    velmor::ui::ContourGraphWidget graph;
    graph.resize(320, 320);
    velmor::StyleContour contour{"Bench", {}};
    for (int i = 0; i < 8; ++i) {
        // Heights wrap modulo 256, which gives a jagged curve: point 3 lies at x = 108 and y = 291
        // - 256 = 35.
        contour.points.push_back({static_cast<float>(i * 36), static_cast<float>((i * 97) % 256), i % 3 == 0});
    }
    graph.set_contour(contour);
    graph.show();
    QApplication::processEvents();
    // Converts the levels of point 3 to widget coordinates, so the press lands on that point.
    const QPointF start = graph.position_for_levels(contour.points[3].x, contour.points[3].y);
    QMouseEvent press(QEvent::MouseButtonPress, start, graph.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&graph, &press);
    int step = 0;
    for (auto _ : state) {
        // Moves only vertically, from 20 pixels above the start to 19 below, then jumps back and
        // repeats every 40 steps.
        const QPointF at = start + QPointF(0, (step++ % 40) - 20);
        // A move changes no button, hence NoButton, while the held left button is still reported;
        // that combination is what marks a drag.
        QMouseEvent move(QEvent::MouseMove, at, graph.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&graph, &move);
        // Paints at once, so the drawing falls within the measured step; update() would only
        // schedule it.
        graph.repaint();
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, graph.mapToGlobal(start), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&graph, &release);
}
BENCHMARK(BM_ContourDragStepRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

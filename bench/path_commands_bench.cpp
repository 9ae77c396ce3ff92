// The Paths panel's commands in a shown window, run as a person runs them
// (the action, its dialog answered with OK): a panel refresh with 200 saved
// paths, Fill Path of a 4096 × 4096 layer with a 2,000-anchor path beside
// ImageMagick's `convert -draw` filling the same path in the same run, Make
// Selection with feather 50, and Stroke Path of a 10,000-anchor path.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/paths/paths_panel.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/main_window_paths.h"

namespace {

using namespace velmor;

// Times the commands by triggering their registered actions in a real window. The benchmarks build
// a document around a generated outline and hand it to a Window, which shows it and targets its
// first path for the commands to act on. Window::run queues the dialog's answer and then triggers
// the action; after the loop expect_status reads the status bar to tell a finished command from a
// refused one. The panel benchmark needs no dialog and calls the refresh directly. kSide is shared
// by the documents and ImageMagick's canvas, so both fill the same area.
constexpr int kSide = 4096;

// A closed wavy ring of `anchors` corner points about the document's centre.
VectorPath ring_path(int anchors, double side) {
    PathSubpath subpath;
    const double centre = side / 2.0;
    for (int i = 0; i < anchors; ++i) {
        const double t = 2.0 * std::numbers::pi * i / anchors;
        // The radius swings between 0.30 and 0.40 of the side in twelve waves, so the ring stays
        // inside the document: 1228.8 to 1638.4 pixels for a side of 4096. With 8 anchors the sine
        // is zero at each of them, which leaves a plain octagon.
        const double radius = side * (0.35 + 0.05 * std::sin(12.0 * t));
        const double x = centre + radius * std::cos(t);
        const double y = centre + radius * std::sin(t);
        // The anchor's three points coincide, so the segments are straight and imagemagick_fill_ms
        // can repeat the outline from the anchor positions alone.
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return VectorPath{{subpath}};
}

// An open zigzag of `anchors` points across the document, 8 pixels high.
VectorPath zigzag_path(int anchors, double side) {
    PathSubpath subpath;
    subpath.closed = false;
    for (int i = 0; i < anchors; ++i) {
        // Runs from 20 to side - 20 and needs at least two anchors, or the division is by zero.
        // For 10,000 anchors across 2048 pixels the step is about 0.2 pixels.
        const double x = 20.0 + (side - 40.0) * i / (anchors - 1);
        const double y = side / 2.0 + ((i % 2 == 0) ? -4.0 : 4.0);
        subpath.anchors.push_back(PathAnchor{x, y, x, y, x, y, false});
    }
    return VectorPath{{subpath}};
}

Document document_with(int side, VectorPath path, int extra_paths) {
    Document document(side, side, PixelFormat::rgba8());
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        std::uint8_t* p = pixels.pixel(0, y);
        for (int x = 0; x < side; ++x, p += 4) {
            // Red and opaque, to match the xc:red canvas ImageMagick fills.
            p[0] = 255;
            p[3] = 255;
        }
    }
    Layer layer(document.allocate_layer_id(), "Layer", std::move(pixels));
    layer.set_bounds({0, 0, side, side});
    document.layers().push_back(std::move(layer));
    document.set_active_layer(document.layers().front().id());
    // Added before the extra paths, because Window targets the first path in the list.
    document.add_path(DocumentPath(document.allocate_path_id(), "Path", DocumentPathKind::saved, std::move(path)));
    for (int i = 0; i < extra_paths; ++i) {
        // Each extra ring is one pixel smaller in side than the last, so no two outlines are
        // alike: with 199 extras and a side of 1024 they go from 1014 down to 816.
        const double d = 10.0 + i;
        document.add_path(DocumentPath(document.allocate_path_id(), "Path " + std::to_string(i + 2),
                                       DocumentPathKind::saved, ring_path(8, side - d)));
    }
    return document;
}

struct Window : bench::BenchWindow {
    explicit Window(Document document) : BenchWindow("path_commands_bench") {
        // run() depends on the commands opening their dialogs, so the window must not act as
        // unattended.
        window->set_unattended_automation(false);
        window->show();
        window->add_document_session(std::move(document), "Bench", QString(), QString(),
                                     ui::MainWindow::SessionActivation::activate, {});
        // The path can only be targeted once its document is the active session.
        ui::target_document_path_row(*window, window->document().paths().front().id());
        // The same blue that ImageMagick is given.
        window->active_canvas()->set_primary_color(QColor(0, 0, 255));
    }

    // A command that refused measured nothing.
    void expect_status(benchmark::State& state, const char* text) const {
        // The text must match exactly. Called after the loop, this sees the message left by the
        // last run only.
        if (window->statusBar()->currentMessage() != QLatin1String(text)) {
            state.SkipWithError("the command was refused");
        }
    }

    // Triggers the command and answers its dialog with OK after `set`.
    void run(const char* id, const char* dialog_name, const std::function<void(QWidget&)>& set) {
        // The answer is queued before the trigger because the dialog holds up trigger() until it
        // is closed; the timer then fires inside the dialog's own event loop. It fires once, so
        // the dialog has to be visible by then. dialog_name is captured as a pointer and must
        // outlive the timer, as a string literal does.
        QTimer::singleShot(0, [dialog_name, set] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->isVisible() && widget->objectName() == QLatin1String(dialog_name)) {
                    set(*widget);
                    // The cast is unchecked, so dialog_name must belong to a QDialog. It is
                    // accepted only after `set` has changed its fields.
                    static_cast<QDialog*>(widget)->accept();
                }
            }
        });
        window->registered_action(QString::fromLatin1(id))->trigger();
    }
};

void panel_refresh_200_saved_paths(benchmark::State& state) {
    Window bench(document_with(1024, ring_path(40, 1024), 199));
    const bool cold = state.range(0) != 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            // Marking each path as changed makes its cached thumbnail stale, and doing so with the
            // timer paused leaves only the redrawing in the figure.
            for (DocumentPath& path : bench.window->document().paths()) {
                path.mark_changed();
            }
            state.ResumeTiming();
        }
        ui::refresh_paths_panel(*bench.window);
    }
    state.SetLabel(cold ? "every thumbnail redrawn" : "thumbnails cached");
}
BENCHMARK(panel_refresh_200_saved_paths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ImageMagick filling the same outline at half opacity; the best of three runs in ms, -1 when it failed.
double imagemagick_fill_ms(const VectorPath& path) {
    QString draw = QStringLiteral("path 'M");
    for (const PathAnchor& anchor : path.subpaths.front().anchors) {
        // Coordinate pairs that follow the first one after M are read as line-tos, so one M and a
        // closing Z describe the whole ring.
        draw += QStringLiteral(" %1,%2").arg(anchor.x, 0, 'f', 3).arg(anchor.y, 0, 'f', 3);
    }
    draw += QStringLiteral(" Z'");
    double best = -1.0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        // The time includes starting the process. The null: output discards the picture, so no
        // encoding or file writing is counted.
        process.start(QStringLiteral("/usr/bin/convert"),
                      {QStringLiteral("-size"), QStringLiteral("%1x%1").arg(kSide), QStringLiteral("xc:red"),
                       QStringLiteral("-fill"), QStringLiteral("rgba(0,0,255,0.5)"), QStringLiteral("-draw"), draw,
                       QStringLiteral("null:")});
        // One failed or timed-out run drops the earlier results as well, and a missing program
        // ends here too.
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            return -1.0;
        }
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        best = best < 0.0 ? ms : std::min(best, ms);
    }
    return best;
}

void fill_path_4096_2000_anchors(benchmark::State& state) {
    const VectorPath path = ring_path(2000, kSide);
    Window bench(document_with(kSide, path, 0));
    // A clock of its own, since the ratio below needs the mean time per fill as a number inside
    // the function.
    QElapsedTimer clock;
    double ours = 0.0;
    for (auto _ : state) {
        clock.start();
        bench.run("path.fill", "fillPathDialog", [](QWidget& dialog) {
            // Widgets are found by object name, so these names must stay the same as the dialog's.
            dialog.findChild<QComboBox*>(QStringLiteral("fillPathContentsCombo"))->setCurrentIndex(0);
            dialog.findChild<QSpinBox*>(QStringLiteral("fillPathOpacitySpin"))->setValue(50);
        });
        ours += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    ours /= static_cast<double>(state.iterations());
    bench.expect_status(state, "Filled the path");
    const double magick = imagemagick_fill_ms(path);
    state.counters["ours_ms"] = ours;
    state.counters["imagemagick_ms"] = magick;
    // Above 1 means ImageMagick took longer: 300 ms against 100 ms gives 3. It compares its best
    // run with the mean of ours, and -1 marks a missing figure.
    state.counters["imagemagick_over_ours"] = magick > 0.0 && ours > 0.0 ? magick / ours : -1.0;
}
BENCHMARK(fill_path_4096_2000_anchors)->Iterations(4)->Unit(benchmark::kMillisecond);

void make_selection_feather_50(benchmark::State& state) {
    Window bench(document_with(kSide, ring_path(2000, kSide), 0));
    for (auto _ : state) {
        // The time covers opening and answering the dialog as well as the selection itself; fields
        // not set here keep the values the dialog opens with.
        bench.run("path.make_selection", "makeSelectionDialog", [](QWidget& dialog) {
            dialog.findChild<QDoubleSpinBox*>(QStringLiteral("makeSelectionFeatherSpin"))->setValue(50.0);
        });
    }
    bench.expect_status(state, "Made a selection from the path");
}
BENCHMARK(make_selection_feather_50)->Iterations(4)->Unit(benchmark::kMillisecond);

void stroke_path_10000_anchors(benchmark::State& state) {
    Window bench(document_with(2048, zigzag_path(10000, 2048), 0));
    for (auto _ : state) {
        bench.run("path.stroke", "strokePathDialog", [](QWidget& dialog) {
            // Simulated pressure is switched off explicitly, so the stroke does not depend on the
            // state the dialog opens in.
            dialog.findChild<QCheckBox*>(QStringLiteral("strokePathSimulatePressureCheck"))->setChecked(false);
        });
    }
    bench.expect_status(state, "Stroked the path with the current brush");
}
BENCHMARK(stroke_path_10000_anchors)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

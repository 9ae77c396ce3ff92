// The stress test's selection blur at 4096 × 4096: a Gaussian blur of radius
// 12 run straight on the desk layer inside the step's elliptical selection,
// with its undo snapshot and the canvas told of the change, beside libvips
// gaussblur (sigma 12) of the same layer's pixels, whole and cut to the
// selection's box grown by the blur's reach.

// libvips first: glib's headers name a field `signals`, which Qt defines away.
#include <vips/vips.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "bench_window.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/document_commands.h"
#include "ui/session/document_session.h"
#include "ui/window/stress/stress_test_runner.h"
#include "vips_in_memory.h"

namespace {

constexpr int kSide = 4096;
// Serves as our filter's radius and as libvips's sigma, and sets the margin of the cut-out below.
constexpr int kRadius = 12;

// The bench window is the first member, so it exists before the runner that is built on it.
struct Scene {
    velmor::bench::BenchWindow bench{"stress_selection_blur_bench"};
    std::unique_ptr<velmor::ui::StressTestRunner> runner;
    std::uint64_t desk = 0;
    QRect selection_box;

    Scene() {
        if (VIPS_INIT("stress_selection_blur_bench") != 0) {
            throw std::runtime_error("libvips did not start");
        }
        velmor::ui::MainWindow& window = *bench.window;
        window.resize(1600, 1000);
        window.show();
        velmor::ui::reset_document(window, kSide, kSide, QColor(58, 56, 60), QStringLiteral("Stress test"), 72.0,
                                   QString(), std::nullopt);
        // Lets the pending show and layout events run, so that the fit below works with the final
        // canvas size.
        QCoreApplication::processEvents();
        window.active_canvas()->fit_to_view();
        runner = std::make_unique<velmor::ui::StressTestRunner>(window, velmor::ui::StressTestOptions{}, QString());
        // The desk band and its light-to-dark rows, as step 04 leaves it.
        desk = runner->add_named_layer(QStringLiteral("Desk"));
        velmor::ui::StressCellList cells;
        // 0.70 * 4096 rounds to 2867, so the band is 1229 rows high and takes 154 cells of 8 rows.
        const int top = static_cast<int>(std::lround(0.70 * kSide));
        for (int y = top; y < kSide; y += 8) {
            // Fades from 134 at the top of the band to 75 in the last cell (y = 4091). Green and
            // blue follow at three quarters and one half, so the first cell is (134, 100, 67).
            const int shade = 0x86 - (0x86 - 0x4A) * (y - top) / (kSide - top);
            cells.emplace_back(QRect(1, y, kSide, 8), QColor(shade, shade * 3 / 4, shade / 2));
        }
        // Painted while there is no selection yet, so the band is filled in full before the
        // ellipse is drawn.
        runner->paint_cells_direct(desk, cells, QStringLiteral("Desk"));
        window.activate_tool(velmor::ui::CanvasTool::EllipticalMarquee);
        const auto at = [](double f) { return static_cast<int>(std::lround(f * kSide)); };
        // The corners come to (164, 2949) and (2253, 4055), which keeps the ellipse wholly inside
        // the painted band.
        runner->drag_path({QPoint(at(0.04), at(0.72)), QPoint(at(0.55), at(0.99))}, 10);
        selection_box = window.active_canvas()->selected_document_region().boundingRect();
        // An empty selection would leave the benchmarks without the area they are meant to
        // compare, so the setup stops here.
        if (selection_box.isEmpty()) {
            throw std::runtime_error("no elliptical selection");
        }
    }
};

// Deliberately never deleted: no window or runner destructor then runs during static destruction
// at exit.
Scene& scene() {
    static Scene* made = new Scene;
    return *made;
}

// The layer is not restored between passes, so each one blurs the previous result; the selection,
// and with it the area worked on, stays the same.
void BM_StressSelectionBlurDirect(benchmark::State& state) {
    Scene& s = scene();
    velmor::ui::MainWindow& window = *s.bench.window;
    for (auto _ : state) {
        window.document().set_active_layer(s.desk);
        s.runner->apply_filter_direct(QStringLiteral("velmor.filters.gaussian_blur"),
                                      {{"radius", std::int64_t{kRadius}}}, QStringLiteral("Selection blur"));
        state.PauseTiming();
        // Trimmed with the clock stopped, so that undo snapshots do not pile up over the passes
        // and trimming is not charged to the blur.
        window.session().history.trim_undo(2);
        state.ResumeTiming();
    }
    // The area of the bounding box, not of the ellipse, which fills about 79 percent of it.
    state.counters["selection_px"] = static_cast<double>(s.selection_box.width()) * s.selection_box.height();
}
// Wall-clock time, since CPU time by default counts only the main thread and would miss work done
// on others.
BENCHMARK(BM_StressSelectionBlurDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void vips_blur(benchmark::State& state, bool cut_to_selection) {
    Scene& s = scene();
    const velmor::Layer* layer = s.bench.window->document().find_layer(s.desk);
    const velmor::PixelBuffer pixels = layer->pixels();
    // Grown by three sigmas, 36 pixels a side, beyond which a Gaussian weighs next to nothing,
    // then clipped to the layer because the extraction must stay inside the image.
    const QRect reach = s.selection_box.adjusted(-3 * kRadius, -3 * kRadius, 3 * kRadius, 3 * kRadius)
                            .intersected(QRect(0, 0, pixels.width(), pixels.height()));
    for (auto _ : state) {
        const bool ok = velmor::bench::vips_in_memory(
            pixels.data().data(), pixels.data().size(), pixels.width(), pixels.height(), 4, [&](VipsImage* in, VipsImage** out) {
                if (!cut_to_selection) {
                    return vips_gaussblur(in, out, static_cast<double>(kRadius), nullptr);
                }
                VipsImage* area = nullptr;
                if (vips_extract_area(in, &area, reach.x(), reach.y(), reach.width(), reach.height(), nullptr) != 0) {
                    return -1;
                }
                const int status = vips_gaussblur(area, out, static_cast<double>(kRadius), nullptr);
                // The blur's output holds its own reference to the cut-out, so ours can be dropped
                // before any pixels are computed.
                g_object_unref(area);
                return status;
            });
        if (!ok) {
            state.SkipWithError("libvips gaussblur failed");
            return;
        }
    }
}

void BM_VipsGaussblurWholeLayer(benchmark::State& state) { vips_blur(state, false); }
BENCHMARK(BM_VipsGaussblurWholeLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsGaussblurSelectionBox(benchmark::State& state) { vips_blur(state, true); }
BENCHMARK(BM_VipsGaussblurSelectionBox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

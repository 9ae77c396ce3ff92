// A whole brush stroke through the painting road: segment walk, dabs and
// pixel writes on a 4096 × 4096 layer. The stroke is a 2,000-point polyline
// of pointer positions 2 to 4.5 pixels apart, as a tablet delivers them.
// Then the stroke compositor per dab: sizes 5, 50 and 300, hard and soft, 8
// and 16 bits, through the engine's callbacks (one thread) and as coverage
// blocks over one thread and all. Then 2,000-pixel mouse strokes on the real
// window, one thread against all, beside libvips's vips_draw_mask stamping
// the same dab masks, and one dab of Dodge, Blur and Smudge. Further cases
// append below.

#include <benchmark/benchmark.h>

// Before Qt: glib's headers use Qt's keyword `signals` as a name.
#include <vips/vips.h>

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bench_application.h"
#include "core/edit/brush_dab.h"
#include "core/edit/brush_dynamics.h"
#include "core/edit/brush_segment.h"
#include "core/edit/brush_tip.h"
#include "core/edit/edit_target.h"
#include "core/edit/smudge_brush.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/process/worker_threads.h"
#include "ui/canvas/brush_stroke_compositor.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/capsule_chain_writer.h"
#include "ui/canvas/script_stroke.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace {

// Times brush painting at rising levels: the segment and dab functions on a bare document, the
// stroke compositor, a canvas widget, and mouse events sent to a shown window. Shared helpers
// build documents, options and tips before the timed loop, and the benchmark's ranges choose the
// case. The direct painting cases let paint pile up on one document across iterations, while those
// that send mouse events undo their work with the timer paused. Thread limits are held by scope
// objects that must live as long as the loop.
constexpr int kSide = 4096;
constexpr std::uint64_t kLayer = 1;

// x runs from 100 to 3898.1 and y stays within 1248 to 2848, so the path keeps well inside the
// layer. The slope of the sine adds at most 4 pixels of y per step, which makes the longest step
// about 4.43 pixels.
std::vector<std::pair<double, double>> stroke_points() {
    std::vector<std::pair<double, double>> points;
    points.reserve(2000);
    for (int i = 0; i < 2000; ++i) {
        points.emplace_back(100.0 + 1.9 * i, 2048.0 + 800.0 * std::sin(i / 200.0));
    }
    return points;
}

// The document takes the layer's bit depth but has no alpha of its own. The layer gets the fixed
// id kLayer, by which the painting calls address it.
velmor::Document layer_document(velmor::PixelFormat format) {
    velmor::Document document(kSide, kSide, velmor::with_bit_depth(velmor::PixelFormat::rgb8(), format.depth));
    document.add_layer(velmor::Layer(kLayer, "Layer 1", velmor::PixelBuffer(kSide, kSide, format)));
    return document;
}

// Builds the tip at 256 pixels, then lets the mip chain scale it to the wanted size, so the
// benchmark uses the same kind of scaled tip for any size.
velmor::ScaledBrushTip soft_round_tip(std::int32_t size) {
    velmor::BrushTip tip;
    tip.width = 256;
    tip.height = 256;
    tip.mask.resize(256 * 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Distance from the centre in radii, measured at pixel centres. The centre lies
            // between pixels 127 and 128, which keeps the mask symmetric. Halfway out, at d = 0.5,
            // the mask is 255 × 0.75, rounded to 191; the corners have d above 1 and get 0.
            const double d = std::hypot(x + 0.5 - 128.0, y + 0.5 - 128.0) / 128.0;
            tip.mask[static_cast<std::size_t>(y * 256 + x)] =
                static_cast<std::uint8_t>(d >= 1.0 ? 0 : std::lround(255.0 * (1.0 - d * d)));
        }
    }
    return velmor::make_scaled_brush_tip(velmor::build_brush_tip_mips(std::move(tip)), size);
}

// Joins each point to the one before it, passing no stroke state, so each call knows only its own
// two ends. The united rectangle is handed to DoNotOptimize to keep the results in use.
void paint_computed_stroke(benchmark::State& state, velmor::PixelFormat format) {
    velmor::Document document = layer_document(format);
    const auto points = stroke_points();
    velmor::EditOptions options;
    options.size = 64;
    options.softness = 50;
    options.color = {30, 60, 200, 128};
    for (auto _ : state) {
        velmor::Rect changed{};
        for (std::size_t i = 1; i < points.size(); ++i) {
            changed = velmor::unite_rect(
                changed, velmor::paint_brush_segment(document, kLayer, points[i - 1].first, points[i - 1].second,
                                                     points[i].first, points[i].second, options, false));
        }
        benchmark::DoNotOptimize(changed);
    }
    // Items are pointer samples, 2,000 per iteration; they bound 1,999 segments.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(points.size()));
}

// 64-pixel soft round computed brush, one stateless capsule per segment.
void BM_SoftRoundStroke(benchmark::State& state) { paint_computed_stroke(state, velmor::PixelFormat::rgba8()); }
BENCHMARK(BM_SoftRoundStroke)->Unit(benchmark::kMillisecond);

// Only the bit depth differs from the 8-bit case, so the gap between the two figures is the cost
// of the wider samples.
void BM_SoftRoundStroke16(benchmark::State& state) {
    paint_computed_stroke(state, velmor::with_bit_depth(velmor::PixelFormat::rgba8(), velmor::BitDepth::u16));
}
BENCHMARK(BM_SoftRoundStroke16)->Unit(benchmark::kMillisecond);

// Unlike the computed brush, an image tip needs a BrushTipStrokeState that is passed to every
// segment of one stroke and then to the finishing call.
void paint_tip_stroke(benchmark::State& state, bool with_dynamics) {
    velmor::Document document = layer_document(velmor::PixelFormat::rgba8());
    const auto points = stroke_points();
    const velmor::ScaledBrushTip tip = soft_round_tip(64);
    velmor::EditOptions options;
    options.size = 64;
    // The options hold a pointer to the tip, so the tip must outlive every painting call that uses
    // them.
    options.tip = &tip;
    // At size 64 this puts dabs about 6.4 pixels apart, farther than the longest segment of 4.43.
    // Many segments therefore end between two dabs, and the distance has to carry over in the
    // stroke state.
    options.spacing = 0.1;
    options.color = {30, 60, 200, 128};
    options.secondary_color = {250, 200, 20, 255};
    if (with_dynamics) {
        velmor::BrushDynamics& d = options.dynamics;
        d.size_jitter = 0.3;
        d.angle_jitter = 0.2;
        d.roundness_jitter = 0.3;
        d.scatter = 0.5;
        d.count = 2;
        d.opacity_jitter = 0.3;
        d.flow_jitter = 0.2;
        d.color_dynamics_enabled = true;
        d.foreground_background_jitter = 0.5;
        d.hue_jitter = 0.1;
        d.texture_enabled = true;
        // A fixed seed keeps the jitter comparable from one iteration and run to the next.
        d.stroke_seed = 99;
    }
    std::int64_t dabs = 0;
    for (auto _ : state) {
        // Declared inside the loop so that each iteration is a separate stroke with its dab count
        // starting afresh.
        velmor::BrushTipStrokeState stroke{};
        velmor::Rect changed{};
        for (std::size_t i = 1; i < points.size(); ++i) {
            changed = velmor::unite_rect(
                changed, velmor::paint_brush_segment(document, kLayer, points[i - 1].first, points[i - 1].second,
                                                     points[i].first, points[i].second, options, false, stroke));
        }
        // Must follow the last segment and come before the dab count is read. Its rectangle is
        // united with the others because finishing may still change pixels.
        changed = velmor::unite_rect(changed,
                                     velmor::finish_brush_tip_stroke(document, kLayer, options, false, stroke));
        dabs += stroke.context.dab_count;
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(points.size()));
    // The sum over all iterations is divided by their number, which gives the dab positions of one
    // stroke.
    state.counters["dab_positions"] =
        benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kAvgIterations);
}

// The same stroke with a 64-pixel image tip at 10 % spacing.
void BM_ImageTipStroke(benchmark::State& state) { paint_tip_stroke(state, false); }
BENCHMARK(BM_ImageTipStroke)->Unit(benchmark::kMillisecond);

// With shape, scatter, count, transfer, colour and texture dynamics.
void BM_ImageTipDynamicsStroke(benchmark::State& state) { paint_tip_stroke(state, true); }
BENCHMARK(BM_ImageTipDynamicsStroke)->Unit(benchmark::kMillisecond);

// ---- Stroke compositor per dab.

// Eight dabs a quarter of the size apart make one stroke; each iteration is a
// fresh stroke on a layer just large enough, so the snapshot's copy on write
// stays small beside the dabs.
constexpr int kCompositorDabs = 8;

// One row of the argument table. The fields follow the order of range(0) to range(2) as
// compositor_args writes them.
struct CompositorCase {
    int size;
    bool soft;
    velmor::BitDepth depth;
};

CompositorCase compositor_case(const benchmark::State& state) {
    // Any depth argument other than 16 selects 8 bits.
    return {static_cast<int>(state.range(0)), state.range(1) != 0,
            state.range(2) == 16 ? velmor::BitDepth::u16 : velmor::BitDepth::u8};
}

velmor::Document compositor_document(const CompositorCase& c) {
    // The eighth dab starts 7 quarters of the size after the first, so the row spans 2.75 sizes
    // plus the 8-pixel margin. At size 300 it ends at 833 in a layer 916 wide.
    const int width = c.size * 3 + 16;
    const int height = c.size + 16;
    velmor::Document document(width, height, velmor::with_bit_depth(velmor::PixelFormat::rgb8(), c.depth));
    document.add_layer(velmor::Layer(
        kLayer, "Layer 1",
        velmor::PixelBuffer(width, height, velmor::with_bit_depth(velmor::PixelFormat::rgba8(), c.depth))));
    return document;
}

velmor::EditOptions compositor_options(const CompositorCase& c) {
    velmor::EditOptions options;
    options.size = c.size;
    options.softness = c.soft ? 100 : 0;
    options.color = {30, 60, 200, 128};
    return options;
}

void set_dab_counters(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCompositorDabs);
    // The two flags turn the count into time divided by dabs: an iteration of 80 µs with eight
    // dabs shows 10 µs.
    state.counters["time_per_dab"] =
        benchmark::Counter(static_cast<double>(kCompositorDabs),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The engine walks each dab and calls the installed gate and writer per pixel.
void BM_CompositorDabCallbacks(benchmark::State& state) {
    const CompositorCase c = compositor_case(state);
    velmor::Document document = compositor_document(c);
    velmor::ui::BrushStrokeCompositor compositor;
    const velmor::ui::BrushStrokeStep step;
    const double y = 8.0 + c.size / 2.0;
    for (auto _ : state) {
        // Drops what the compositor kept of the previous stroke. Without it every iteration would
        // go on with the first stroke instead of starting its own.
        compositor.clear_stroke();
        velmor::Rect changed{};
        for (int i = 0; i < kCompositorDabs; ++i) {
            // install() puts the compositor's hooks into the options it is given, so each dab
            // starts from a fresh set, as a stroke step would.
            velmor::EditOptions options = compositor_options(c);
            compositor.install(options, &document, document.find_layer(kLayer), step);
            // Dab centres are fractional here: at size 50 they fall at x = 33, 45.5, 58 and so on.
            changed = velmor::unite_rect(
                changed, velmor::paint_brush_dab(document, kLayer, 8.0 + c.size / 2.0 + i * c.size / 4.0, y,
                                                 options, false));
        }
        benchmark::DoNotOptimize(changed);
    }
    set_dab_counters(state);
}

// The same dabs as ready coverage blocks in 64-row tile bands; range(3) 0 is
// one thread, 1 all workers.
void BM_CompositorDabBlocks(benchmark::State& state) {
    const CompositorCase c = compositor_case(state);
    velmor::Document document = compositor_document(c);
    velmor::ui::BrushStrokeCompositor compositor;
    const velmor::ui::BrushStrokeStep step;
    const velmor::EditOptions options = compositor_options(c);
    // One value per pixel, filled once before the loop. The timing therefore covers compositing
    // alone, whereas the callback case also pays for working out the coverage of each dab.
    std::vector<float> coverage(static_cast<std::size_t>(c.size) * static_cast<std::size_t>(c.size));
    const double half = c.size / 2.0;
    for (int y = 0; y < c.size; ++y) {
        for (int x = 0; x < c.size; ++x) {
            coverage[static_cast<std::size_t>(y * c.size + x)] =
                velmor::brush_dab_coverage(x + 0.5 - half, y + 0.5 - half, options);
        }
    }
    // The scope is optional so that it exists only in the one-thread case. Declared outside the
    // loop, it holds the zero budget until the function returns.
    std::optional<velmor::ThreadFanoutBudgetScope> one_thread;
    if (state.range(3) == 0) {
        one_thread.emplace(0);
    }
    for (auto _ : state) {
        compositor.clear_stroke();
        velmor::Rect changed{};
        for (int i = 0; i < kCompositorDabs; ++i) {
            velmor::EditOptions step_options = options;
            compositor.install(step_options, &document, document.find_layer(kLayer), step);
            // The block's origin is in whole pixels, so the quarter step is an integer division:
            // at size 50 the second block starts at 8 + 12 = 20. The coverage is stored row by row
            // and must match the block's width and height.
            changed = velmor::unite_rect(
                changed, compositor.composite_coverage_block(document, kLayer, {8 + i * c.size / 4, 8, c.size, c.size},
                                                             coverage, step_options, false));
        }
        benchmark::DoNotOptimize(changed);
    }
    set_dab_counters(state);
}

// Registers 12 cases, or 24 with the thread argument. The order has to agree with the ArgNames
// given below and with the range() calls; BM_CompositorDabCallbacks gets only three values and
// must not read range(3).
void compositor_args(benchmark::internal::Benchmark* b, bool threads) {
    for (const int size : {5, 50, 300}) {
        for (const int soft : {0, 1}) {
            for (const int bits : {8, 16}) {
                if (threads) {
                    b->Args({size, soft, bits, 0});
                    b->Args({size, soft, bits, 1});
                } else {
                    b->Args({size, soft, bits});
                }
            }
        }
    }
}

BENCHMARK(BM_CompositorDabCallbacks)
    ->Apply([](benchmark::internal::Benchmark* b) { compositor_args(b, false); })
    ->ArgNames({"size", "soft", "bits"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositorDabBlocks)
    ->Apply([](benchmark::internal::Benchmark* b) { compositor_args(b, true); })
    ->ArgNames({"size", "soft", "bits", "all_threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---- A 2,000-pixel stroke through the canvas.

// The road a pointer or draw_strokes takes: effective input, smoothing, the
// dab-or-segment choice, the compositor on every step, one undo-free stroke
// per iteration on a 2,200 × 400 layer. range(0) is the size, range(1) 1 for
// a soft brush (spaced dabs) and 0 for a hard one (swept segments), range(2)
// 0 one thread, 1 all workers.
void canvas_stroke_2000(benchmark::State& state, bool soft, bool chains) {
    // The application has to exist before the canvas widget is made. The call is repeated for
    // every case because each benchmark can be run alone through a filter.
    velmor::bench::offscreen_application("brush_stroke_bench");
    // This switch is not tied to the canvas, so it is set back to true at the end; otherwise a run
    // without chains would change the benchmarks that follow it.
    velmor::ui::set_brush_capsule_chains_for_testing(chains);
    velmor::Document document(2200, 400, velmor::PixelFormat::rgba8());
    document.add_layer(velmor::Layer(kLayer, "Layer 1", velmor::PixelBuffer(2200, 400, velmor::PixelFormat::rgba8())));
    // The script stroke names no layer, so the target has to be the document's active one.
    document.set_active_layer(kLayer);
    velmor::ui::CanvasWidget canvas;
    canvas.set_document(&document);
    velmor::ui::ScriptStroke stroke;
    // At size 300 the brush overhangs the layer: the centre line swings between rows 140 and 260,
    // so the dabs reach from row -10 to 410 and the cost includes clipping.
    stroke.size = static_cast<int>(state.range(0));
    stroke.softness = soft ? 60 : 0;
    stroke.opacity = 60;
    stroke.color = QColor(30, 60, 200);
    // 2,000 pixels of path as 400 pointer samples 5 pixels apart.
    for (int i = 0; i <= 400; ++i) {
        velmor::ui::ScriptStrokePoint point;
        point.x = 100.0 + 5.0 * i;
        point.y = 200.0 + 60.0 * std::sin(i / 40.0);
        stroke.points.push_back(point);
    }
    std::optional<velmor::ThreadFanoutBudgetScope> one_thread;
    // range(2) is read here for both benchmarks that share this function, so each must keep its
    // thread argument in third place.
    if (state.range(2) == 0) {
        one_thread.emplace(0);
    }
    for (auto _ : state) {
        const QRect changed = canvas.paint_script_stroke(stroke, [](const QRect&) { return false; });
        benchmark::DoNotOptimize(changed);
    }
    // The canvas was given the address of a local document, so it is detached before the two are
    // destroyed.
    canvas.set_document(nullptr);
    velmor::ui::set_brush_capsule_chains_for_testing(true);
    state.counters["dabs"] = benchmark::Counter(static_cast<double>(canvas.paint_dab_count()),
                                                benchmark::Counter::kAvgIterations);
}

void BM_CanvasStroke2000(benchmark::State& state) { canvas_stroke_2000(state, state.range(1) != 0, true); }
BENCHMARK(BM_CanvasStroke2000)
    ->ArgsProduct({{5, 50, 300}, {0, 1}, {0, 1}})
    ->ArgNames({"size", "soft", "all_threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same hard stroke with its smoothed curves painted one piece at a time
// (chain 0), the reference road, beside the banded capsule chain (chain 1).
void BM_CanvasStroke2000HardPieces(benchmark::State& state) {
    // range(1) chooses the chain here, not the softness, which is fixed to hard. Size and threads
    // are read by the shared function from the same places as before.
    canvas_stroke_2000(state, false, state.range(1) != 0);
}
BENCHMARK(BM_CanvasStroke2000HardPieces)
    ->ArgsProduct({{5, 50, 300}, {0, 1}, {0, 1}})
    ->ArgNames({"size", "chain", "all_threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// ---- Pointer strokes on the window, libvips beside them, and retouch dabs.

namespace pointer_strokes {

// The stroke runs from x = 300 to 2300 along row 450. Even a 300-pixel brush then covers only
// columns 150 to 2450 and rows 300 to 600, so no dab is clipped and the libvips case stamps just
// as many pixels.
constexpr int kWidth = 2600;
constexpr int kHeight = 900;
constexpr int kStrokeLength = 2000;
constexpr int kStrokeLeft = 300;
constexpr int kStrokeRow = 450;

velmor::PixelBuffer noise_pixels(int width, int height) {
    velmor::PixelBuffer pixels(width, height, velmor::PixelFormat::rgba8());
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : pixels.mutable_bytes()) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The loop above filled alpha with noise as well; this makes every pixel opaque.
            pixels.pixel(x, y)[3] = 255;
        }
    }
    return pixels;
}

// A shown window with one layer of noise, the whole document in view.
class StrokeWorkspace {
public:
    // The order matters: the application comes first, then the settings and recovery folders, and
    // only then the window, so that it starts with these folders instead of the user's own. The
    // canvas pointer is taken after the document has been added, because it belongs to that
    // session.
    StrokeWorkspace() {
        velmor::bench::offscreen_application("brush_stroke_bench");
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_SETTINGS_DIR", settings_.path().toUtf8());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->resize(1600, 1000);
        window_->show();
        QCoreApplication::processEvents();
        velmor::Document document(kWidth, kHeight, velmor::PixelFormat::rgba8());
        document.add_pixel_layer("Noise", noise_pixels(kWidth, kHeight));
        window_->add_document_session(std::move(document), "bench.png", QString(), "Open",
                                      velmor::ui::MainWindow::SessionActivation::activate, {});
        canvas_ = window_->session().canvas;
        // At half size the document takes 1300 × 450 widget pixels, which lets the whole stroke
        // lie inside the canvas of a 1600 × 1000 window.
        canvas_->set_zoom(0.5);
        canvas_->center_document_in_view();
    }
    ~StrokeWorkspace() {
        // The window goes first, while its folders and variables are still in place. Left to the
        // member destructors, it would close only after the variables had been unset.
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        qunsetenv("VELMOR_SETTINGS_DIR");
        velmor::ui::set_app_settings_root(QString());
    }

    velmor::ui::CanvasWidget& canvas() { return *canvas_; }
    velmor::ui::MainWindow& window() { return *window_; }

    // The widget point of a document pixel.
    QPointF at(int x, int y) {
        // The added half aims at the middle of the widget pixel instead of its corner.
        return QPointF(canvas_->widget_position(QPoint(x, y))) + QPointF(0.5, 0.5);
    }

    // Delivers the event directly, so the handler has finished when this returns and its time
    // falls inside the measurement. `button` is the one that changed and `buttons` those held
    // afterwards: a drag move passes none and left, a release left and none.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas_->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas_, &event);
    }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
    // Borrowed from the window's session and valid only while the window lives.
    velmor::ui::CanvasWidget* canvas_ = nullptr;
};

// Holds the environment variable for the length of a scope. Only an object that set the variable
// removes it, so one made with false leaves the environment alone.
class SingleThreaded {
public:
    explicit SingleThreaded(bool on) : on_(on) {
        if (on_) {
            setenv("VELMOR_RENDER_SINGLE_THREADED", "1", 1);
        }
    }
    ~SingleThreaded() {
        if (on_) {
            unsetenv("VELMOR_RENDER_SINGLE_THREADED");
        }
    }

private:
    bool on_;
};

// One horizontal 2,000-pixel Brush stroke per iteration, moves 4 px apart,
// undone untimed. Arguments: size, softness, one thread (1) or all (0).
void BM_BrushStroke(benchmark::State& state) {
    StrokeWorkspace workspace;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    canvas.set_tool(velmor::ui::CanvasTool::Brush);
    canvas.set_brush_size(static_cast<int>(state.range(0)));
    canvas.set_brush_softness(static_cast<int>(state.range(1)));
    canvas.set_primary_color(QColor(200, 40, 90));
    // Here 1 means one thread, the reverse of the all_threads argument in the canvas cases. The
    // object stays alive through the whole loop.
    const SingleThreaded single(state.range(2) != 0);
    std::vector<QPointF> path;
    // Gives 501 points, which makes a press, 500 moves and a release. They are mapped to widget
    // positions once, so the view must not move or zoom during the loop.
    for (int x = kStrokeLeft; x <= kStrokeLeft + kStrokeLength; x += 4) {
        path.push_back(workspace.at(x, kStrokeRow));
    }
    for (auto _ : state) {
        workspace.send(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
        for (std::size_t i = 1; i < path.size(); ++i) {
            workspace.send(QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
        }
        workspace.send(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
        state.PauseTiming();
        // Lets work queued by the stroke run untimed before the undo, which brings back the noise
        // for the next iteration.
        QCoreApplication::processEvents();
        workspace.window().undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrushStroke)
    ->ArgNames({"size", "softness", "one_thread"})
    ->ArgsProduct({{50, 300}, {0, 60}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// libvips stamping the same soft or hard dab mask at the stroke's dab centres
// (an eighth of the size apart) into a memory image of the same size.
void BM_VipsDrawMaskStroke(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int softness = static_cast<int>(state.range(1));
    // libvips has to be initialised before any other call to it.
    VIPS_INIT("brush_stroke_bench");
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(size) * size);
    const int radius = size / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x - radius;
            const double dy = y - radius;
            // brush_coverage takes the squared distance, so no root is needed. Using the
            // application's own coverage function gives both sides the same falloff.
            mask[static_cast<std::size_t>(y) * size + x] = static_cast<std::uint8_t>(
                std::lround(255.0 * velmor::brush_coverage(dx * dx + dy * dy, radius, softness)));
        }
    }
    // The image refers to the vector's memory without copying it, so the mask must stay alive and
    // unchanged until the dab is released.
    VipsImage* dab = vips_image_new_from_memory(mask.data(), mask.size(), size, size, 1, VIPS_FORMAT_UCHAR);
    // 6.25 pixels at size 50 and 37.5 at size 300, which makes 321 and 54 stamps along the stroke.
    // Neither size reaches the limits of 1 and 64.
    const double spacing = std::clamp(size / 8.0, 1.0, 64.0);
    double ink[4] = {200, 40, 90, 255};
    for (auto _ : state) {
        state.PauseTiming();
        // A new canvas for each iteration, made untimed. vips_black only describes an image;
        // writing it into the memory image produces real pixels that the draw calls can change in
        // place.
        VipsImage* canvas = vips_image_new_memory();
        VipsImage* black = nullptr;
        vips_black(&black, kWidth, kHeight, "bands", 4, nullptr);
        vips_image_write(black, canvas);
        g_object_unref(black);
        state.ResumeTiming();
        for (double t = 0.0; t <= kStrokeLength; t += spacing) {
            // The position is the mask's top left corner, so the radius is taken off the centre.
            // The centre is cut to a whole pixel first: the second stamp at size 50 has 306.25,
            // becomes 306 and starts at 281.
            vips_draw_mask(canvas, ink, 4, dab, static_cast<int>(kStrokeLeft + t) - radius, kStrokeRow - radius,
                           nullptr);
        }
        state.PauseTiming();
        g_object_unref(canvas);
        state.ResumeTiming();
    }
    g_object_unref(dab);
}
BENCHMARK(BM_VipsDrawMaskStroke)
    ->ArgNames({"size", "softness"})
    ->ArgsProduct({{50, 300}, {0, 60}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One click of Dodge or Blur: its press, one dab and the release.
void BM_RetouchClick(benchmark::State& state, velmor::ui::CanvasTool tool) {
    StrokeWorkspace workspace;
    velmor::ui::CanvasWidget& canvas = workspace.canvas();
    canvas.set_tool(tool);
    canvas.set_brush_size(static_cast<int>(state.range(0)));
    canvas.set_brush_softness(40);
    const QPointF at = workspace.at(kWidth / 2, kHeight / 2);
    for (auto _ : state) {
        // No move is sent between press and release, so the stroke stays at a single point.
        workspace.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        workspace.send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        state.PauseTiming();
        QCoreApplication::processEvents();
        // Without the undo, each click would work on pixels that the last one had already
        // brightened or blurred.
        workspace.window().undo();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_RetouchClick, dodge, velmor::ui::CanvasTool::Dodge)
    ->ArgName("size")->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RetouchClick, blur, velmor::ui::CanvasTool::Blur)
    ->ArgName("size")->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Smudge dab: a segment one dab spacing (a fifth of the radius) long.
void BM_SmudgeDab(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    velmor::Document document(kWidth, kHeight, velmor::PixelFormat::rgba8());
    document.add_pixel_layer("Noise", noise_pixels(kWidth, kHeight));
    const std::uint64_t layer = document.layers().back().id();
    velmor::EditOptions options;
    options.size = size;
    options.softness = 40;
    options.smudge_strength = 0.6f;
    // 5 pixels at size 50 and 30 at size 300; the lower limit keeps tiny brushes moving.
    const int step = std::max(1, static_cast<int>(0.2 * (size / 2)));
    // Kept across iterations, so consecutive segments continue one smudge stroke.
    velmor::SmudgeState smudge;
    int x = 400;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            velmor::smudge_brush_segment(document, layer, x, kHeight / 2, x + step, kHeight / 2, options, smudge));
        // Each segment starts where the last one ended, until the next start would pass x = 2200;
        // then it returns to 400. Even the 300-pixel brush thus stays inside the layer.
        x = x + step > kWidth - 400 ? 400 : x + step;
    }
}
BENCHMARK(BM_SmudgeDab)->ArgName("size")->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace pointer_strokes

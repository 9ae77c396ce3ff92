// The layer style pages: building all twelve option pages into one dialog,
// and one drag step of a stop on a 600 px gradient strip holding 32 stops,
// through the owner's answer and the strip's repaint; one step of a Gradient
// Overlay drag on the canvas with 50 layers selected, through the edit
// recording, the mixed-value refresh, the replay on every layer and the
// canvas's preview; the Styles pane built over 200 styles.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMouseEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QAction>

#include <memory>
#include <string>
#include <vector>

#include "bench_application.h"
#include "bench_window.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/appearance/layer_style_styles_pane.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/presets/style_library.h"
#include "ui/window/main_window.h"
#include "ui/appearance/gradient_stops_editor.h"
#include "ui/appearance/layer_style_pages.h"
#include "ui/appearance/layer_style_settings.h"

namespace {

using namespace velmor::ui::layer_style_detail;

// Times four pieces of Layer Style interface work. Fixtures are built before the timed loop,
// except in the page build, which makes and deletes its dialog on each pass. The two drag
// benchmarks send synthesized mouse events straight to a widget: one press before the loop, then
// one move per iteration. The strip benchmark plays the owner by handing moved positions back
// through set_stops. The canvas benchmark queues its loop on a timer before triggering the action
// that opens the dialog, because that call returns only after the dialog closes.
QApplication& application() {
    return velmor::bench::offscreen_application("layer_style_pages_bench");
}

// Serves both picker callbacks, so the contour and pattern pickers add only the cost of a
// one-entry combo box to the page build. The parent owns the combo and deletes it with the dialog.
QComboBox* plain_combo(QWidget* parent, const QString& name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItem(QStringLiteral("Linear"));
    return combo;
}

void BM_BuildAllLayerStylePages(benchmark::State& state) {
    (void)application();
    for (auto _ : state) {
        // Deleted before the page records: their connections end with it.
        auto* dialog = new QDialog;
        auto* outer = new QVBoxLayout(dialog);
        // Declared ahead of the page context, which keeps a pointer to it; both must stay in scope
        // while the pages are built.
        LayerStyleGradientContext gradient_context;
        gradient_context.dialog = dialog;
        LayerStylePageContext context;
        context.dialog = dialog;
        context.page_parent = dialog;
        context.gradient_context = &gradient_context;
        context.make_contour_picker = [](QWidget* parent, const QString& name, const velmor::StyleContour&,
                                         const velmor::StyleContour&) { return plain_combo(parent, name); };
        context.make_pattern_picker = [](QWidget* parent, const QString& name, const std::string&, const std::string&) {
            return plain_combo(parent, name);
        };
        // One default bevel feeds three pages: bevel, contour and texture.
        const velmor::LayerBevelEmboss bevel;
        [[maybe_unused]] auto bevel_page = build_bevel_page(context, outer, bevel, {});
        [[maybe_unused]] auto contour_page = build_bevel_contour_page(context, outer, bevel, {});
        [[maybe_unused]] auto texture_page = build_bevel_texture_page(context, outer, bevel);
        [[maybe_unused]] auto stroke_page = build_stroke_page(context, outer, velmor::LayerStroke{});
        [[maybe_unused]] auto inner_shadow_page = build_inner_shadow_page(context, outer, velmor::LayerInnerShadow{});
        [[maybe_unused]] auto inner_glow_page = build_inner_glow_page(context, outer, velmor::LayerInnerGlow{});
        [[maybe_unused]] auto satin_page = build_satin_page(context, outer, velmor::LayerSatin{});
        [[maybe_unused]] auto color_page = build_color_overlay_page(context, outer, velmor::LayerColorOverlay{});
        [[maybe_unused]] auto gradient_page = build_gradient_page(context, outer, velmor::LayerGradientFill{});
        [[maybe_unused]] auto pattern_page = build_pattern_overlay_page(context, outer, velmor::LayerPatternOverlay{});
        [[maybe_unused]] auto outer_glow_page = build_outer_glow_page(context, outer, velmor::LayerOuterGlow{});
        [[maybe_unused]] auto shadow_page = build_shadow_page(context, outer, velmor::LayerDropShadow{}, {});
        benchmark::DoNotOptimize(shadow_page.opacity_spin);
        // Deletion is inside the timed region, so the figure covers tearing down the layout and
        // child widgets as well as building them.
        delete dialog;
    }
}
BENCHMARK(BM_BuildAllLayerStylePages)->Unit(benchmark::kMillisecond);

void BM_StopDragStep32StopsOn600Pixels(benchmark::State& state) {
    (void)application();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new velmor::ui::GradientStopsEditorWidget(&host);
    editor->set_opacity_track_enabled(true);
    layout->addWidget(editor);
    std::vector<velmor::GradientStop> stops(32);
    std::vector<velmor::GradientAlphaStop> opacity(32);
    for (int i = 0; i < 32; ++i) {
        // Spreads the stops evenly from 0 to 1: stop 0 sits at 0, stop 16 at about 0.516 and stop
        // 31 at exactly 1.
        stops[static_cast<std::size_t>(i)].location = static_cast<float>(i) / 31.0f;
        // The red value peaks at 31 * 8 = 248, so the cast to a byte never wraps.
        stops[static_cast<std::size_t>(i)].color = {static_cast<std::uint8_t>(i * 8), 40, 200};
        opacity[static_cast<std::size_t>(i)] = {static_cast<float>(i) / 31.0f, (i % 2) != 0 ? 1.0f : 0.5f, 0.5f};
    }
    // The strip reports whole percents while stops hold fractions, so 55 becomes 0.55. The list is
    // updated before set_stops, so the strip receives the moved position. The captured locals
    // outlive the event calls that run this.
    editor->on_stop_moved = [&](int row, int percent) {
        stops[static_cast<std::size_t>(row)].location = static_cast<float>(percent) / 100.0f;
        editor->set_stops(stops);
    };
    editor->set_stops(stops);
    editor->set_opacity_stops(opacity);
    // With zero layout margins, the host's 600 px width goes entirely to the strip.
    host.resize(600, 96);
    host.show();
    // Lets the show and layout events run first, because the press position below is computed from
    // the strip's geometry.
    QApplication::processEvents();
    const int row = 16;
    const QPoint start(editor->x_from_position(stops[row].location), 78);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), editor->mapToGlobal(QPointF(start)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    int step = 0;
    for (auto _ : state) {
        // Moves cycle from 20 to 59 px right of the press: step 0 gives +20, step 39 gives +59 and
        // step 40 is back at +20. Consecutive positions always differ, so no move repeats the one
        // before it.
        const QPoint at(start.x() + 20 + (step++ % 40), 78);
        // A move event names no changed button; the held left button goes in the button state,
        // which marks this as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), editor->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(editor, &move);
        // Paints immediately. An update() would only queue a paint, and this loop never runs the
        // event queue to deliver it.
        editor->repaint();
    }
}
BENCHMARK(BM_StopDragStep32StopsOn600Pixels)->Unit(benchmark::kMicrosecond);

constexpr int kDragLayers = 50;

// Ids run from 1 to kDragLayers, which the benchmark relies on when it selects layers by id.
// Opacities run from 0.50 to 0.99.
velmor::Document gradient_overlay_layers() {
    velmor::Document document(400, 400, velmor::PixelFormat::rgba8());
    const velmor::PixelBuffer pixels(200, 200, velmor::PixelFormat::rgba8());
    for (int i = 0; i < kDragLayers; ++i) {
        velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i + 1), pixels);
        // Each layer shifts by 4 px; the last starts at 196 and ends at 396, still inside the 400
        // px canvas.
        layer.set_bounds({i * 4, i * 4, 200, 200});
        velmor::LayerGradientFill fill;
        fill.enabled = true;
        // Each layer its own opacity, so the refresh finds mixed values.
        fill.opacity = 0.5F + 0.01F * static_cast<float>(i);
        layer.layer_style().gradient_fills = {fill};
        document.layers().push_back(std::move(layer));
    }
    return document;
}

// The dialog runs its own loop; the measurement runs inside it.
void BM_GradientDragStepPreview50Layers(benchmark::State& state) {
    velmor::bench::BenchWindow bench("layer_style_pages_bench");
    velmor::ui::MainWindow& window = *bench.window;
    window.show();
    window.add_document_session(gradient_overlay_layers(), "Bench", QString(), QString(),
                                velmor::ui::MainWindow::SessionActivation::activate, {});
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = 1; id <= kDragLayers; ++id) {
        ids.push_back(id);
    }
    window.select_layers_in_layer_list(ids, 1, false);
    QApplication::processEvents();
    velmor::ui::CanvasWidget* canvas = window.active_canvas();
    // A zero timer fires once an event loop runs, here the dialog's own. It must be queued before
    // the trigger below. Capturing locals by reference works because this function is still
    // waiting in that trigger call.
    QTimer::singleShot(0, &window, [&] {
        QDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("velmorLayerStyleDialog") && top->isVisible()) {
                dialog = static_cast<QDialog*>(top);
            }
        }
        if (dialog == nullptr || canvas == nullptr) {
            state.SkipWithError("no Layer Style dialog");
            return;
        }
        // The preview is delivered at the next turn of the loop instead of 33 ms later.
        for (QTimer* timer : dialog->findChildren<QTimer*>()) {
            // The preview timer is recognized only by being single-shot with a 33 ms interval. If
            // the dialog's delay changes, this match must change too, or the preview falls outside
            // the measured step.
            if (timer->isSingleShot() && timer->interval() == 33) {
                timer->setInterval(0);
            }
        }
        int offset_changes = 0;
        // If the spin box is not found, the count stays at zero and the run ends as an error
        // instead of reporting a time.
        if (auto* offset = dialog->findChild<QSpinBox*>(QStringLiteral("layerStyleGradientOffsetXSpin"))) {
            QObject::connect(offset, &QSpinBox::valueChanged, dialog, [&offset_changes] { ++offset_changes; });
        }
        const QPointF start(canvas->width() / 2.0, canvas->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, start, canvas->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);
        int step = 0;
        for (auto _ : state) {
            // Back and forth, so the offset stays inside its range.
            const QPointF at = start + QPointF((step++ % 2) == 0 ? 8.0 : 0.0, 0.0);
            QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            // Delivers the shortened preview timer and pending paints inside the timed step.
            QApplication::processEvents();
        }
        // Every step moves the offset, or the figure measures nothing.
        state.counters["offset_steps"] = offset_changes;
        if (offset_changes == 0) {
            state.SkipWithError("the drag moved no offset");
        }
        QMouseEvent release(QEvent::MouseButtonRelease, start, canvas->mapToGlobal(start), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &release);
        // Closing the dialog ends its loop, so the trigger call returns and the benchmark can
        // finish.
        dialog->reject();
    });
    // Looks in the window's action registry first, then searches its child objects for the same
    // name.
    window.registered_action(QStringLiteral("layerMenuStyleGradientOverlayAction")) != nullptr
        ? window.registered_action(QStringLiteral("layerMenuStyleGradientOverlayAction"))->trigger()
        : window.findChild<QAction*>(QStringLiteral("layerMenuStyleGradientOverlayAction"))->trigger();
}
// A fixed count stops the library from rerunning the function to find one, which would rebuild the
// window and reopen the dialog.
BENCHMARK(BM_GradientDragStepPreview50Layers)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_StylesPaneWith200Styles(benchmark::State& state) {
    (void)application();
    // Declared before the library so that the folder is removed only after the library is gone.
    QTemporaryDir folder;
    velmor::ui::StyleLibrary library(folder.path());
    // Shadow sizes cycle from 1 to 40. The first 100 styles have no folder name; the rest are
    // spread over five folders, 20 in each.
    for (int i = 0; i < 200; ++i) {
        velmor::LayerStyle style;
        velmor::LayerDropShadow shadow;
        shadow.enabled = true;
        shadow.size = static_cast<float>(1 + i % 40);
        style.drop_shadows = {shadow};
        (void)library.add_style(QStringLiteral("Style %1").arg(i), style, std::nullopt, {},
                                i < 100 ? QString() : QStringLiteral("Folder %1").arg(i % 5));
    }
    for (auto _ : state) {
        // The pane lives on the stack, so its destruction counts in each iteration, while the
        // filled library is reused.
        QWidget pane;
        auto* layout = new QVBoxLayout(&pane);
        const velmor::ui::LayerStyleStylesPane built =
            velmor::ui::build_layer_style_styles_pane(pane, *layout, &library, nullptr);
        benchmark::DoNotOptimize(built.grid->count());
    }
}
BENCHMARK(BM_StylesPaneWith200Styles)->Unit(benchmark::kMillisecond);

}  // namespace

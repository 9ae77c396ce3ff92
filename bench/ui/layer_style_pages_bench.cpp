// The layer style pages: building all twelve option pages into one dialog,
// and one drag step of a stop on a 600 px gradient strip holding 32 stops,
// through the owner's answer and the strip's repaint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "bench_application.h"
#include "ui/appearance/gradient_stops_editor.h"
#include "ui/appearance/layer_style_pages.h"
#include "ui/appearance/layer_style_settings.h"

namespace {

using namespace velmor::ui::layer_style_detail;

QApplication& application() {
    return velmor::bench::offscreen_application("layer_style_pages_bench");
}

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
        stops[static_cast<std::size_t>(i)].location = static_cast<float>(i) / 31.0f;
        stops[static_cast<std::size_t>(i)].color = {static_cast<std::uint8_t>(i * 8), 40, 200};
        opacity[static_cast<std::size_t>(i)] = {static_cast<float>(i) / 31.0f, (i % 2) != 0 ? 1.0f : 0.5f, 0.5f};
    }
    editor->on_stop_moved = [&](int row, int percent) {
        stops[static_cast<std::size_t>(row)].location = static_cast<float>(percent) / 100.0f;
        editor->set_stops(stops);
    };
    editor->set_stops(stops);
    editor->set_opacity_stops(opacity);
    host.resize(600, 96);
    host.show();
    QApplication::processEvents();
    const int row = 16;
    const QPoint start(editor->x_from_position(stops[row].location), 78);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), editor->mapToGlobal(QPointF(start)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    int step = 0;
    for (auto _ : state) {
        const QPoint at(start.x() + 20 + (step++ % 40), 78);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), editor->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(editor, &move);
        editor->repaint();
    }
}
BENCHMARK(BM_StopDragStep32StopsOn600Pixels)->Unit(benchmark::kMicrosecond);

}  // namespace

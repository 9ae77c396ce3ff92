// A built-in filter run straight on the active layer, the way the filter
// dialog's preview computes it, without the dialog and without progress: the
// step's time holds the whole computation.

#include <QRect>

#include <memory>
#include <utility>

#include "filters/kernels/deep_filter_support.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

[[nodiscard]] QRect qrect_of(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

}  // namespace

void StressTestRunner::apply_filter_direct(const QString& filter_id, const FilterParameterMap& parameters,
                                           const QString& label) {
    if (!window_.has_active_document()) {
        return;
    }
    const std::optional<std::uint64_t> active = window_.document().active_layer_id();
    const Layer* layer = active ? window_.document().find_layer(*active) : nullptr;
    if (layer == nullptr || layer->kind() != LayerKind::pixel) {
        return;
    }
    const std::uint64_t layer_id = *active;
    const std::string id = filter_id.toStdString();
    if (deep_filter_support(id, layer->pixels().format().depth) == DeepFilterSupport::unavailable) {
        const QString warning = QStringLiteral("Skipped at this depth: %1").arg(filter_id);
        if (!report_.warnings.contains(warning, Qt::CaseSensitive)) {
            report_.warnings.append(warning);
        }
        return;
    }

    CanvasWidget* canvas = window_.active_canvas();
    FilterSelection selection;
    RgbColor primary{0, 0, 0};
    RgbColor secondary{255, 255, 255};
    if (canvas != nullptr) {
        // The region alone: a soft or anti-aliased edge acts as its hard region.
        selection.region = canvas->selected_document_region();
        primary = rgb_of(canvas->primary_color());
        secondary = rgb_of(canvas->secondary_color());
    }
    const Rect old_bounds = layer->bounds();
    // A shared copy: the filter reads the layer's pixels without copying them.
    const PixelBuffer source = layer->pixels();

    const FilterRegistry& registry = window_.filter_registry();
    FilterPreviewSettings settings;
    settings.preview_enabled = true;
    settings.invocation = registry.default_invocation(id, primary, secondary);
    for (const auto& [key, value] : parameters) {
        settings.invocation.parameters.insert_or_assign(key, value);
    }
    Rect output = old_bounds;
    PixelBuffer result = build_filter_preview_pixels(source, selection, old_bounds, registry, settings, nullptr, &output);

    // Taken after the filter ran and before the layer changes: it holds the unfiltered document.
    window_.push_undo_snapshot(label);
    Layer* target = window_.document().find_layer(layer_id);
    if (target == nullptr) {
        return;
    }
    set_layer_pixels_with_bounds(*target, std::move(result), output);
    if (canvas = window_.active_canvas(); canvas != nullptr) {
        canvas->document_changed(qrect_of(old_bounds).united(qrect_of(output)));
    }
}

}  // namespace velmor::ui

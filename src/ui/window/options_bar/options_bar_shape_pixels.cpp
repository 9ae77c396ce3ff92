// The opacity and softness the box shape tools paint with in Pixels mode,
// mirroring the brush fields that hold the one value the canvas paints with,
// and the rule that shows the pixel-mode widgets only in that mode.

#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

#include "ui/appearance/shape_pixel_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/memory_budgets.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

constexpr int kPixelsMode = 2;

const ToolList kBoxShapeTools{T::Rect, T::Ellipse, T::Polygon, T::CustomShape};

// The drawing shape tools and the pen, which the mode rules apply to.
[[nodiscard]] bool follows_vector_mode(CanvasTool tool) noexcept {
    return tool == T::Line || tool == T::Rect || tool == T::Ellipse || tool == T::Polygon ||
           tool == T::CustomShape || tool == T::Pen;
}

// Each field follows the other; the brush field's own handler reaches the canvas.
void mirror(QSpinBox* pixel, QSpinBox* brush) {
    if (pixel == nullptr || brush == nullptr) {
        return;
    }
    QObject::connect(pixel, &QSpinBox::valueChanged, brush, &QSpinBox::setValue);
    QObject::connect(brush, &QSpinBox::valueChanged, pixel, [pixel](int value) {
        const QSignalBlocker blocker(pixel);
        pixel->setValue(value);
    });
}

}  // namespace

bool OptionsBar::vector_option_widget_visible(const QWidget* widget, CanvasTool tool) const {
    if (!follows_vector_mode(tool) ||
        std::find(vector_pixel_mode_widgets_.begin(), vector_pixel_mode_widgets_.end(), widget) ==
            vector_pixel_mode_widgets_.end()) {
        return true;
    }
    return window_.vector_tool_mode() == kPixelsMode;
}

void OptionsBar::build_shape_pixel_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    auto* brush_opacity = qobject_cast<QSpinBox*>(find_control(QStringLiteral("brushOpacitySpin")));
    auto* brush_soft = qobject_cast<QSpinBox*>(find_control(QStringLiteral("brushSoftnessSpin")));

    OptionsBarSeparator* separator = build.separator({T::Ellipse, T::CustomShape});
    QLabel* opacity_label = build.label("Opacity:", kBoxShapeTools);
    QSpinBox* opacity = build.percent_spin("shapePixelOpacitySpin", 0, 100,
                                           brush_opacity != nullptr ? brush_opacity->value() : 100, 46);
    bind_tooltip(opacity, "Brush opacity, 0% to 100%: press number keys (5 = 50%, 0 = 100%, 00 = 0%)");
    build.add(opacity, kBoxShapeTools);
    QLabel* soft_label = build.label("Soft:", kBoxShapeTools);
    QSpinBox* soft =
        build.percent_spin("shapePixelSoftSpin", 0, 100, brush_soft != nullptr ? brush_soft->value() : 0, 46);
    build.add(soft, kBoxShapeTools);
    window_.register_retranslation([spin = QPointer<QSpinBox>(soft)] {
        if (spin != nullptr) {
            spin->setToolTip(
                resolve_modifier_names(window_text("Brush edge softness: %ALT%+Right-drag up or down on the canvas")));
        }
    });
    mirror(opacity, brush_opacity);
    mirror(soft, brush_soft);
    ShapePixelOptions& record = shape_pixel_options_of(window_);
    record.opacity_spin = opacity;
    record.softness_spin = soft;
    vector_pixel_mode_widgets_.insert(vector_pixel_mode_widgets_.end(),
                                      {separator, opacity_label, opacity, soft_label, soft});
}

}  // namespace velmor::ui

#include "ui/canvas/canvas_widget.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimerEvent>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/process/environment.h"
#include "ui/canvas/canvas_input_setup.h"

namespace velmor::ui {

namespace {

constexpr int kSelectionOutlineIntervalMs = 120;
constexpr int kDashPhaseCount = 8;

[[nodiscard]] bool gradient_view_preview_from_environment() {
    const std::optional<std::string> value = environment_variable("VELMOR_GRADIENT_VIEW_PREVIEW");
    return !(value && *value == "0");
}

}  // namespace

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent) {
    gradient_view_preview_enabled_ = gradient_view_preview_from_environment();

    install_alt_space_drag_filter();
    install_wheel_source_hints();
    install_touchpad_direct_manipulation();

    setAutoFillBackground(false);
    setMouseTracking(true);
    setAttribute(Qt::WA_TabletTracking, true);
    setFocusPolicy(Qt::StrongFocus);

    const auto make_scroll_bar = [this](Qt::Orientation orientation, const char* object_name) {
        auto* bar = new QScrollBar(orientation, this);
        bar->setObjectName(QString::fromLatin1(object_name));
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setCursor(Qt::ArrowCursor);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this,
                [this, orientation](int value) { handle_scroll_bar_value_changed(orientation, value); });
        return bar;
    };
    horizontal_scroll_bar_ = make_scroll_bar(Qt::Horizontal, "canvasHorizontalScrollBar");
    vertical_scroll_bar_ = make_scroll_bar(Qt::Vertical, "canvasVerticalScrollBar");

    // Canvas shortcuts and modifier tracking need every event of the process.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }

    selection_outline_timer_.start(kSelectionOutlineIntervalMs, this);
    pen_proximity_clock_.start();
}

CanvasWidget::~CanvasWidget() = default;

void CanvasWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == selection_outline_timer_.timerId()) {
        dash_phase_ = (dash_phase_ + 1) % kDashPhaseCount;
        return;
    }
    QWidget::timerEvent(event);
}

void CanvasWidget::handle_scroll_bar_value_changed(Qt::Orientation orientation, int value) {
    // The bars stay hidden and unranged until the view code shows them; a
    // value they report before that carries no pan.
    Q_UNUSED(orientation);
    Q_UNUSED(value);
}

void CanvasWidget::set_quick_mask_changed_callback(std::function<void()> callback) {
    quick_mask_changed_callback_ = nullptr;
    quick_mask_changed_callback_ = std::move(callback);
}

void CanvasWidget::set_paint_stroke_history_callback(std::function<void(const PaintStrokeHistoryEvent&)> callback) {
    paint_stroke_history_callback_ = nullptr;
    paint_stroke_history_callback_ = std::move(callback);
}

void CanvasWidget::invalidate_outside_canvas() {
    if (show_outside_canvas_) {
        ++outside_canvas_generation_;
    }
}

void CanvasWidget::invalidate_display_mip_cache() {
    display_mip_levels_.clear();
    display_mip_source_key_ = ~std::uint64_t{0};
}

void CanvasWidget::cancel_async_render_cache_refresh() {
    ++async_render_generation_;
    async_render_pending_ = false;
    async_refresh_pending_ = false;
}

void CanvasWidget::invalidate_vector_preview() {
    ++vector_preview_generation_;
    vector_preview_settled_ = true;
}

void CanvasWidget::drop_mask_display_image() {
    mask_display_image_ = QImage();
    mask_display_key_ = 0;
    mask_display_component_key_ = 0;
}

QPoint CanvasWidget::document_position(QPoint widget_point) const noexcept {
    const double zoom = zoom_ > 0.0 ? zoom_ : 1.0;
    return QPoint(static_cast<int>(std::floor((widget_point.x() - pan_x_) / zoom)),
                  static_cast<int>(std::floor((widget_point.y() - pan_y_) / zoom)));
}

ChannelView CanvasWidget::channel_view_for_target(LayerEditTarget target, ChannelView current) noexcept {
    if (target == LayerEditTarget::DocumentChannel) {
        return ChannelView::composite_rgb();
    }
    if (is_component_edit_target(target)) {
        const auto value = static_cast<std::int32_t>(target);
        const bool cmyk = value >= static_cast<std::int32_t>(LayerEditTarget::CyanPlate);
        const std::uint8_t model = cmyk ? 1 : 0;
        const int index = cmyk ? value - static_cast<std::int32_t>(LayerEditTarget::CyanPlate)
                               : value - static_cast<std::int32_t>(LayerEditTarget::RedComponent);
        const auto bit = static_cast<std::uint8_t>(1u << index);
        if (current.model == model && (current.visible & bit) != 0) {
            return current;
        }
        return ChannelView{model, bit, 0};
    }
    const bool several_rgb = current.model == 0 && (current.visible & (current.visible - 1)) != 0;
    return ChannelView{0, several_rgb ? current.visible : std::uint8_t{0x07}, 0};
}

}  // namespace velmor::ui

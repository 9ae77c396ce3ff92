#include "ui/canvas/canvas_widget.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/edit/brush_dab.h"
#include "core/edit/brush_segment.h"
#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/process/environment.h"
#include "ui/canvas/canvas_input_setup.h"
#include "ui/canvas/canvas_proof_p.h"

namespace velmor::ui {

namespace {

constexpr int kSelectionOutlineIntervalMs = 120;

[[nodiscard]] QRect qrect_from(const Rect& rect) {
    return rect.empty() ? QRect() : QRect(rect.x, rect.y, rect.width, rect.height);
}

[[nodiscard]] EditColor edit_color_from(const QColor& color, int alpha) {
    const QColor rgb = color.toRgb();
    return EditColor{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                     static_cast<std::uint8_t>(rgb.blue()), static_cast<std::uint8_t>(std::clamp(alpha, 0, 255))};
}

// The modulation factor m + (1 − m) × p of a minimum percentage and a pressure.
[[nodiscard]] double pressure_factor(int minimum_percent, double pressure) {
    const double m = std::clamp(minimum_percent, 0, 100) / 100.0;
    return m + (1.0 - m) * std::clamp(pressure, 0.0, 1.0);
}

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

    dpr_watch_ = std::make_unique<DevicePixelRatioWatch>([this] { return devicePixelRatioF(); },
                                                         [this] {
                                                             update_tool_cursor();
                                                             update();
                                                             notify_view_changed();
                                                         });

    selection_ants_timer_.start(kSelectionOutlineIntervalMs, this);
    pen_proximity_clock_.start();
}

CanvasWidget::~CanvasWidget() = default;

void CanvasWidget::timerEvent(QTimerEvent* event) {
    const int id = event->timerId();
    if (id == toning_tail_timer_.timerId()) {
        toning_tail_timer_.stop();
        paint_toning_tail();
    } else if (id == airbrush_timer_.timerId()) {
        if (!run_airbrush_tick()) {
            airbrush_timer_.stop();
        }
    } else if (id == selection_ants_timer_.timerId()) {
        advance_selection_ants();
    } else if (id == animation_timer_.timerId()) {
        spinner_phase_ = (spinner_phase_ + 1) % 12;
        ++render_diagnostics_.processing_overlay_frames;
        if (processing_overlay_visible_ || first_render_spinner_active() || preview_render_overlay_visible() ||
            background_refresh_overlay_visible()) {
            update();
        } else if (preview_render_depth_ == 0 && !async_refresh_running_ && !move_commit_job_.pending) {
            animation_timer_.stop();
        }
    } else {
        QWidget::timerEvent(event);
        return;
    }
    event->accept();
}

void CanvasWidget::set_proof_display_transform(std::shared_ptr<const CmykProofTransform> transform) {
    if (transform == proof_display_transform_) {
        return;
    }
    proof_display_transform_ = std::move(transform);
    proofed_images_.clear();
    tiling_tile_pixmap_ = QPixmap();
    tiling_tile_key_ = ~std::uint64_t{0};
    update();
}

namespace {

constexpr std::size_t kProofedImageLimit = 24;
constexpr qsizetype kProofedByteLimit = 536870912;

}  // namespace

QImage proofed_copy(const QImage& image, const CmykProofTransform& transform) {
    QImage proofed = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < proofed.height(); ++y) {
        transform.apply(proofed.scanLine(y), static_cast<std::size_t>(proofed.width()));
    }
    return proofed;
}

const QImage& CanvasWidget::proof_display_image(const QImage& image) const {
    if (!proof_display_transform_ || image.isNull()) {
        return image;
    }
    const qint64 key = image.cacheKey();
    const auto hit = std::find_if(proofed_images_.begin(), proofed_images_.end(),
                                  [key](const ProofedImage& entry) { return entry.key == key; });
    if (hit != proofed_images_.end()) {
        std::rotate(hit, hit + 1, proofed_images_.end());
        return proofed_images_.back().image;
    }
    QImage proofed = proofed_copy(image, *proof_display_transform_);
    qsizetype total = proofed.sizeInBytes();
    for (const ProofedImage& entry : proofed_images_) {
        total += entry.image.sizeInBytes();
    }
    while (proofed_images_.size() >= 2 &&
           (proofed_images_.size() > kProofedImageLimit - 1 || total > kProofedByteLimit)) {
        total -= proofed_images_.front().image.sizeInBytes();
        proofed_images_.erase(proofed_images_.begin());
    }
    proofed_images_.push_back(ProofedImage{key, std::move(proofed)});
    return proofed_images_.back().image;
}

void CanvasWidget::set_selection_sampling_callback(std::function<void()> callback) {
    selection_sampling_callback_ = std::move(callback);
}

void CanvasWidget::set_quick_mask_changed_callback(std::function<void()> callback) {
    quick_mask_changed_callback_ = nullptr;
    quick_mask_changed_callback_ = std::move(callback);
}

void CanvasWidget::set_paint_stroke_history_callback(std::function<void(const PaintStrokeHistoryEvent&)> callback) {
    paint_stroke_history_callback_ = nullptr;
    paint_stroke_history_callback_ = std::move(callback);
}

void CanvasWidget::drop_mask_display_image() {
    mask_display_image_ = QImage();
    mask_display_layer_key_ = 0;
    mask_display_channel_key_ = 0;
    mask_display_revision_key_ = 0;
}

// ---- Brush settings.

void CanvasWidget::set_brush_size(int size) noexcept { brush_size_ = std::clamp(size, 1, 5000); }

void CanvasWidget::set_brush_opacity(int opacity) noexcept { brush_opacity_ = std::clamp(opacity, 0, 100); }

void CanvasWidget::set_brush_flow(int flow) noexcept { brush_flow_ = std::clamp(flow, 0, 100); }

void CanvasWidget::set_brush_softness(int softness) noexcept { brush_softness_ = std::clamp(softness, 0, 100); }

void CanvasWidget::set_brush_base_roundness(int roundness) noexcept {
    brush_base_roundness_ = std::clamp(roundness, 1, 100);
}

void CanvasWidget::set_brush_paint_mode(PaintMode mode) noexcept {
    // Only the normal blend mode composites "behind" and "clear".
    if (mode.kind != PaintModeKind::blend) {
        mode.blend_mode = BlendMode::normal;
    }
    brush_paint_mode_ = mode;
}

void CanvasWidget::set_brush_tip(std::shared_ptr<const BrushTip> tip, const QString& tip_id) {
    brush_tip_ = std::move(tip);
    brush_tip_id_ = tip_id;
    has_brush_tip_ = brush_tip_ != nullptr;
    brush_tip_mips_ = brush_tip_ ? build_brush_tip_mips(*brush_tip_) : BrushTipMipChain{};
    scaled_brush_tip_ = ScaledBrushTip{};
    scaled_brush_tip_size_ = -1;
}

void CanvasWidget::set_mixer_settings(int wet, int load, int mix, int flow, bool sample_all_layers) noexcept {
    mixer_wet_ = std::clamp(wet, 0, 100);
    mixer_load_ = std::clamp(load, 0, 100);
    mixer_mix_ = std::clamp(mix, 0, 100);
    mixer_flow_ = std::clamp(flow, 0, 100);
    mixer_sample_all_layers_ = sample_all_layers;
}

void CanvasWidget::set_brush_smoothing(int amount, bool pulled_string, bool catch_up, bool catch_up_end,
                                       bool zoom_adjust) noexcept {
    brush_smoothing_ = std::clamp(amount, 0, 1000);
    brush_smoothing_pulled_string_ = pulled_string;
    brush_smoothing_catch_up_ = catch_up;
    brush_smoothing_catch_up_end_ = catch_up_end;
    brush_smoothing_zoom_adjust_ = zoom_adjust;
}

CanvasWidget::BrushInput CanvasWidget::effective_brush_input() const {
    BrushInput input;
    input.size = std::clamp(brush_size_, 1, 1024);
    input.opacity = brush_opacity_;
    input.softness = brush_softness_;
    input.roundness = brush_base_roundness_;
    input.angle = brush_angle_;
    if (!pen_settings_.enabled || !pen_sample_) {
        return input;
    }
    const PenInputSample& pen = *pen_sample_;
    // A brush whose own dynamics drive a value takes it from the dynamics instead.
    const bool brush = tool_ == CanvasTool::Brush && brush_tip_ != nullptr;
    const auto pen_drives = [&](BrushDynamicControl control) {
        return !brush || control == BrushDynamicControl::global;
    };
    const double pressure = pen.has_pressure ? static_cast<double>(pen.pressure) : 1.0;
    if (pen_settings_.pressure_size && pen_drives(brush_dynamics_.size_control)) {
        input.size = std::clamp(
            static_cast<int>(std::lround(input.size * pressure_factor(pen_settings_.size_minimum, pressure))), 1,
            1024);
    }
    if (pen_settings_.pressure_opacity && pen_drives(brush_dynamics_.opacity_control)) {
        const int set = input.opacity;
        int value = static_cast<int>(std::lround(set * pressure_factor(pen_settings_.opacity_minimum, pressure)));
        if (set > 0) {
            value = std::max(value, 1);
        }
        input.opacity = std::min(value, 100);
    }
    if (pen_settings_.tilt_shape && pen.has_tilt && pen_drives(brush_dynamics_.roundness_control)) {
        const double t = std::hypot(static_cast<double>(pen.x_tilt), static_cast<double>(pen.y_tilt));
        const double lost = std::min(t / 90.0, 1.0) * (100 - std::clamp(pen_settings_.tilt_minimum_roundness, 0, 100));
        input.roundness = std::clamp(static_cast<int>(std::lround(100.0 - lost)), 1, 100);
    }
    return input;
}

EditOptions CanvasWidget::brush_edit_options(bool eraser) {
    const BrushInput input = effective_brush_input();
    EditOptions options;
    const bool mixer = tool_ == CanvasTool::MixerBrush;
    const int opacity = mixer ? 100 : input.opacity;
    const int flow = mixer ? mixer_flow_ : brush_flow_;
    // The edit's opacity carries both the brush opacity and its flow.
    options.color = edit_color_from(primary_color_, static_cast<int>(std::lround(opacity * flow * 255.0 / 10000.0)));
    if (options.color.a == 0 && opacity > 0 && flow > 0) {
        options.color.a = 1;
    }
    options.secondary_color = edit_color_from(secondary_color_, 255);
    options.size = input.size;
    options.softness = input.softness;
    options.roundness = input.roundness;
    options.angle = input.angle;
    options.square_tip = brush_shape_ == 1 && brush_tip_ == nullptr;
    options.paint_mode = eraser ? PaintMode{} : brush_paint_mode_;
    if (brush_tip_ != nullptr) {
        if (scaled_brush_tip_size_ != input.size) {
            scaled_brush_tip_ = make_scaled_brush_tip(brush_tip_mips_, input.size);
            scaled_brush_tip_size_ = input.size;
        }
        options.tip = &scaled_brush_tip_;
        options.spacing = brush_tip_->spacing;
    }
    if (brush_spacing_override_) {
        options.spacing = *brush_spacing_override_;
    }
    options.dynamics = effective_brush_dynamics(brush_dynamics_);
    if (dynamics_seed_override_) {
        options.dynamics.stroke_seed = *dynamics_seed_override_;
    }
    if (pen_settings_.enabled && pen_sample_) {
        const PenInputSample& pen = *pen_sample_;
        options.dynamics.pen_pressure =
            pen.has_pressure ? std::clamp(static_cast<double>(pen.pressure), 0.0, 1.0) : 1.0;
        if (pen.has_tilt) {
            const double t = std::hypot(static_cast<double>(pen.x_tilt), static_cast<double>(pen.y_tilt));
            options.dynamics.pen_tilt = std::min(t / 90.0, 1.0);
            options.dynamics.tilt_angle = std::atan2(static_cast<double>(pen.y_tilt), static_cast<double>(pen.x_tilt)) *
                                          180.0 / 3.14159265358979323846;
            options.dynamics.has_tilt_angle = true;
        }
        if (pen.has_tangential_pressure) {
            options.dynamics.stylus_wheel =
                std::clamp((static_cast<double>(pen.tangential_pressure) + 1.0) / 2.0, 0.0, 1.0);
        }
        if (pen.has_rotation) {
            options.dynamics.pen_rotation = pen.rotation;
            options.dynamics.has_pen_rotation = true;
        }
    }
    apply_canvas_edit_state(options, *this);
    if (brush_progress_hook_) {
        options.stroke_progress = [this](Rect changed) {
            if (brush_progress_hook_ && brush_progress_hook_(qrect_from(changed))) {
                brush_stop_requested_ = true;
            }
            return brush_stop_requested_;
        };
    }
    return options;
}

namespace {

// The active layer, or none when nothing can be painted.
[[nodiscard]] std::optional<std::uint64_t> paint_layer_id(const Document* document) {
    if (document == nullptr) {
        return std::nullopt;
    }
    return document->active_layer_id();
}

}  // namespace

QRect CanvasWidget::draw_brush_at(QPoint point, bool eraser) {
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    const EditOptions options = brush_edit_options(eraser);
    Rect changed;
    if (options.tip != nullptr) {
        // A tip dab starts the tip stroke so that its dynamics and spacing carry on.
        changed = paint_tip_segment(*document_, *layer, point.x(), point.y(), point.x(), point.y(), options, eraser,
                                    brush_tip_stroke_);
    } else {
        changed = paint_brush(*document_, *layer, point.x(), point.y(), options, eraser);
    }
    return qrect_from(changed);
}

QRect CanvasWidget::draw_brush_segment(QPoint from, QPoint to, bool eraser, bool continuing) {
    Q_UNUSED(continuing);
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    const EditOptions options = brush_edit_options(eraser);
    const Rect changed = paint_brush_segment(*document_, *layer, static_cast<double>(from.x()),
                                             static_cast<double>(from.y()), static_cast<double>(to.x()),
                                             static_cast<double>(to.y()), options, eraser, brush_tip_stroke_);
    return qrect_from(changed);
}

void CanvasWidget::begin_brush_smoothing(QPointF point) {
    brush_smoothing_active_ = true;
    brush_smoothing_last_ = point;
}

QRect CanvasWidget::advance_smoothed_brush_stroke(QPointF point, bool eraser) {
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    if (!brush_smoothing_active_) {
        begin_brush_smoothing(point);
    }
    const QPointF from = brush_smoothing_last_;
    brush_smoothing_last_ = point;
    const EditOptions options = brush_edit_options(eraser);
    const Rect changed = paint_brush_segment(*document_, *layer, from.x(), from.y(), point.x(), point.y(), options,
                                             eraser, brush_tip_stroke_);
    return qrect_from(changed);
}

QRect CanvasWidget::finish_smoothed_brush_stroke(QPointF point, bool eraser) {
    const QRect rect = advance_smoothed_brush_stroke(point, eraser);
    brush_smoothing_active_ = false;
    return rect;
}

QRect CanvasWidget::draw_airbrush_dab(QPointF point) {
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    const EditOptions options = brush_edit_options(false);
    const Rect changed = paint_stationary_airbrush_dab(*document_, *layer, point.x(), point.y(), options,
                                                       brush_tip_stroke_);
    return qrect_from(changed);
}

QRect CanvasWidget::finish_brush_tip_stroke(bool eraser) {
    const std::optional<std::uint64_t> layer = paint_layer_id(document_);
    if (!layer) {
        return QRect();
    }
    const EditOptions options = brush_edit_options(eraser);
    const Rect changed = velmor::finish_brush_tip_stroke(*document_, *layer, options, eraser, brush_tip_stroke_);
    brush_tip_stroke_ = BrushTipStrokeState{};
    return qrect_from(changed);
}

void CanvasWidget::clear_brush_stroke_tracking() { brush_tip_stroke_ = BrushTipStrokeState{}; }

void CanvasWidget::reset_brush_smoothing() {
    brush_smoothing_active_ = false;
    brush_smoothing_last_ = QPointF();
}

void CanvasWidget::begin_mixer_brush_stroke() {
    throw std::runtime_error("The mixer brush cannot paint yet.");
}

}  // namespace velmor::ui

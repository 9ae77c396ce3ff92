#include "ui/canvas/canvas_widget.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/process/environment.h"
#include "ui/canvas/canvas_input_setup.h"
#include "ui/canvas/canvas_proof_p.h"

namespace velmor::ui {

namespace {

constexpr int kSelectionOutlineIntervalMs = 120;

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

CanvasWidget::~CanvasWidget() {
    // A context menu still shown must not call back into a canvas being torn down.
    for (QMenu* menu : findChildren<QMenu*>(QStringLiteral("canvasContextMenu"), Qt::FindDirectChildrenOnly)) {
        menu->disconnect(this);
        delete menu;
    }
}

void CanvasWidget::timerEvent(QTimerEvent* event) {
    const int id = event->timerId();
    if (!run_event_work([&] { dispatch_timer(event); })) {
        // A tick that failed stops its timer: the next one would fail the same way.
        for (QBasicTimer* timer : {&toning_tail_timer_, &airbrush_timer_, &stroke_stabilizer_timer_}) {
            if (timer->timerId() == id) {
                timer->stop();
            }
        }
        event->accept();
    }
}

void CanvasWidget::dispatch_timer(QTimerEvent* event) {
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
    } else if (id == zoom_animation_.timer.timerId()) {
        advance_zoom_animation();
    } else if (id == stroke_stabilizer_timer_.timerId()) {
        run_stroke_stabilizer_tick();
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

void CanvasWidget::set_stroke_pixels_keeper(std::uint64_t layer_id,
                                            std::function<void(Rect, const PixelBuffer&)> keep) {
    stroke_compositor_.set_keep_sink(layer_id, std::move(keep));
}

void CanvasWidget::drop_mask_display_image() {
    mask_display_image_ = QImage();
    mask_display_layer_key_ = 0;
    mask_display_channel_key_ = 0;
    mask_display_revision_key_ = 0;
}

}  // namespace velmor::ui

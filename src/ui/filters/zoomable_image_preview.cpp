/*
 * Draws one picture in a widget, either fitted or at a manual zoom, and turns mouse, wheel and key
 * input into changes of that view. Zoom, pan offset and logical size give one rectangle in widget
 * coordinates, which painting, anchored zooming and the size of the scaled copy all start from.
 * View changes set their fields first, then limit or reset the pan offset, then publish, since
 * limiting needs the final zoom and publishing reads the limited offset. Publishing also asks for
 * a reduced copy when one is needed. A worker makes it, and the result returns through the
 * application's event queue, where a generation number decides whether it is still wanted.
 */
#include "ui/filters/zoomable_image_preview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "ui/shell/background_workers.h"
#include "ui/shell/memory_budgets.h"

namespace velmor::ui {

namespace {

constexpr double max_zoom = 16.0;
// Equals the first entry of the ladder below. minimum_zoom() builds on it, so a larger value here
// would make the lowest ladder steps unreachable.
constexpr double ladder_floor = 0.0625;
// Must stay in ascending order: next_zoom_step() takes the first match from either end.
constexpr std::array<double, 15> zoom_ladder{1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5,
                                             2.0,      3.0,     4.0,     6.0,     8.0,     12.0,    16.0};

// Theme roles of the preview, until the theme service provides them.
const QColor backdrop_colour(43, 45, 49);
const QColor document_border_colour(0, 0, 0, 110);

// Computed in floating point, so a width of 421 gives 210.5 and odd sizes do not shift the picture
// by half a pixel.
QPointF widget_centre(const QWidget& widget) { return {widget.width() / 2.0, widget.height() / 2.0}; }

}  // namespace

// scale_state_ has to exist before the body runs, because publish_state() reaches
// request_display_cache(), which dereferences it. The virtual hooks called from here resolve to
// this class's own versions, not to those of a derived class.
ZoomableImagePreview::ZoomableImagePreview(QWidget* parent)
    : QWidget(parent), scale_state_(std::make_shared<ScaleState>()) {
    setMinimumSize(420, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, move events arrive only while a button is down and the cursor would not
    // follow the overlay handles under a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    refresh_interaction_tooltip();
    publish_state();
    publish_overlay_state();
}

// Does not wait for a running scaling job. The job holds the shared state itself and finds the
// widget gone through its QPointer.
ZoomableImagePreview::~ZoomableImagePreview() = default;

// Falls back to the image's own size when the logical size is empty. The detail image is left
// alone, so a caller that has one must replace or clear it itself.
void ZoomableImagePreview::set_image(const QImage& image, QSize logical_size) {
    image_ = image;
    set_logical_size(logical_size.width() > 0 && logical_size.height() > 0 ? logical_size : image.size());
}

void ZoomableImagePreview::set_logical_size(QSize size) {
    // A new size drops the scaled copy and returns to the fitted view. With an unchanged size,
    // zoom and pan survive, and the old scaled copy stays on screen until the one for the new
    // image arrives.
    if (size != logical_size_) {
        logical_size_ = size;
        display_cache_ = QImage();
        // No request can match this size, since requested targets are at least 1 by 1.
        cache_size_ = QSize(-1, -1);
        cache_source_key_ = 0;
        fit_mode_ = true;
        pan_offset_ = QPointF();
    }
    clamp_pan();
    publish_state();
    update();
}

void ZoomableImagePreview::replace_image(const QImage& image, QSize logical_size, QPointF origin) {
    const QSize size =
        logical_size.width() > 0 && logical_size.height() > 0 ? logical_size : image.size();
    // A fitted view, or one without a picture yet, has no position worth keeping.
    if (fit_mode_ || logical_size_.width() <= 0 || logical_size_.height() <= 0) {
        set_image(image, size);
        return;
    }
    const double z = zoom();
    // The widget position of the old view's logical point, which becomes the new picture's top
    // left corner. With the old left edge at 50, zoom 2 and origin x 10, the new left edge lies at
    // 70. It must be taken before the size changes, because displayed_rect() depends on it.
    const QPointF p = displayed_rect().topLeft() + origin * z;
    image_ = image;
    if (size != logical_size_) {
        display_cache_ = QImage();
        cache_size_ = QSize(-1, -1);
        cache_source_key_ = 0;
    }
    logical_size_ = size;
    // The pan offset counts from the centred position, so the centred corner for the new size is
    // subtracted.
    pan_offset_ = p - QPointF((width() - size.width() * z) / 2.0, (height() - size.height() * z) / 2.0);
    clamp_pan();
    publish_state();
    update();
}

// The rectangle is in logical units, as paint_content() scales it by the zoom. A null image also
// clears the rectangle.
void ZoomableImagePreview::set_detail_image(const QImage& image, const QRectF& rect) {
    detail_image_ = image;
    detail_rect_ = image.isNull() ? QRectF(0, 0, 0, 0) : rect;
    update();
}

// The smaller of the two axis ratios, so that both directions fit: a widget of 420 by 300 and a
// picture of 840 by 300 give 0.5 and 1.0, hence 0.5. With view bounds set, those are fitted inside
// the margin instead of the whole picture. Returns 1 while the picture or the widget is empty.
double ZoomableImagePreview::fit_zoom() const {
    const double w = logical_size_.width();
    const double h = logical_size_.height();
    const double W = width();
    const double H = height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) {
        return 1.0;
    }
    double fx = 0;
    double fy = 0;
    if (view_bounds_.width() > 0 && view_bounds_.height() > 0) {
        // The floor of 1 pixel keeps the ratio positive when the margins use up the whole widget.
        fx = std::max(W - 2 * view_margin_, 1.0) / view_bounds_.width();
        fy = std::max(H - 2 * view_margin_, 1.0) / view_bounds_.height();
    } else {
        fx = W / w;
        fy = H / h;
    }
    return std::clamp(std::min(fx, fy), 0.01, max_zoom);
}

double ZoomableImagePreview::zoom() const { return fit_mode_ ? fit_zoom() : manual_zoom_; }

// Goes below the ladder for very large pictures, so that the fitted zoom can always be reached by
// hand too.
double ZoomableImagePreview::minimum_zoom() const { return std::min(ladder_floor, fit_zoom()); }

QRectF ZoomableImagePreview::displayed_rect() const {
    if (logical_size_.width() <= 0 || logical_size_.height() <= 0) {
        return {0, 0, 0, 0};
    }
    const double z = zoom();
    const QSizeF size(logical_size_.width() * z, logical_size_.height() * z);
    // While fitted to bounds, the centre of the bounds, not of the picture, sits in the middle of
    // the widget. The pan offset plays no part here.
    if (fit_mode_ && view_bounds_.width() > 0 && view_bounds_.height() > 0) {
        return {widget_centre(*this) - z * view_bounds_.center(), size};
    }
    const QPointF corner((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
    return {corner + pan_offset_, size};
}

// Cuts the displayed rectangle to the widget and maps it back by subtracting its corner and
// dividing by the zoom. The second intersection removes what rounding may add beyond the picture's
// edge.
QRectF ZoomableImagePreview::visible_logical_rect() const {
    const QRectF r = displayed_rect();
    const double z = zoom();
    if (r.width() <= 0 || r.height() <= 0 || z <= 0) {
        return {0, 0, 0, 0};
    }
    const QRectF v = r.intersected(QRectF(0, 0, width(), height()));
    if (v.isEmpty()) {
        return {0, 0, 0, 0};
    }
    const QRectF logical((v.x() - r.x()) / z, (v.y() - r.y()) / z, v.width() / z, v.height() / z);
    const QRectF result = logical.intersected(QRectF(0, 0, logical_size_.width(), logical_size_.height()));
    return result.isEmpty() ? QRectF(0, 0, 0, 0) : result;
}

void ZoomableImagePreview::zoom_to_fit() {
    fit_mode_ = true;
    pan_offset_ = QPointF();
    publish_state();
    update();
}

// Keeps the picture point under the anchor in place; without an anchor that is the widget's
// centre. The old zoom and rectangle must be read before fit_mode_ and manual_zoom_ change.
void ZoomableImagePreview::zoom_to(double requested, std::optional<QPointF> anchor) {
    const double z0 = zoom();
    const double t = std::clamp(requested, minimum_zoom(), max_zoom);
    const QPointF a = anchor.value_or(widget_centre(*this));
    const double w = logical_size_.width();
    const double h = logical_size_.height();
    if (w > 0 && h > 0 && z0 > 0) {
        const QPointF r0 = displayed_rect().topLeft();
        // The distance from anchor to corner grows by t / z0, and the centred corner is then
        // subtracted. For a widget and picture both 400 wide, going from zoom 1 to 2 at x 100 puts
        // the left edge at -100; the centred edge would be -200, so the offset is 100.
        pan_offset_ = a - (a - r0) * (t / z0) - QPointF((width() - w * t) / 2.0, (height() - h * t) / 2.0);
    }
    fit_mode_ = false;
    manual_zoom_ = t;
    clamp_pan();
    publish_state();
    update();
}

double ZoomableImagePreview::next_zoom_step(double zoom, int direction, double minimum) {
    if (direction > 0) {
        for (double step : zoom_ladder) {
            // The tolerance keeps a zoom that is a rounding error away from a step from landing on
            // that same step: 0.9995 goes up to 1.5, not to 1.0.
            if (step > zoom * 1.001) {
                return step;
            }
        }
        return max_zoom;
    }
    for (auto it = zoom_ladder.rbegin(); it != zoom_ladder.rend(); ++it) {
        if (*it < zoom * 0.999) {
            return *it;
        }
    }
    // Below the lowest step the caller's minimum ends the ladder, which lets a huge picture still
    // step down to its fitted size.
    return minimum;
}

void ZoomableImagePreview::zoom_step(int direction, std::optional<QPointF> anchor) {
    zoom_to(next_zoom_step(zoom(), direction, minimum_zoom()), anchor);
}

void ZoomableImagePreview::pan_by(QPointF delta) {
    if (fit_mode_ || logical_size_.width() <= 0 || logical_size_.height() <= 0) {
        return;
    }
    pan_offset_ += delta;
    clamp_pan();
    publish_state();
    update();
}

void ZoomableImagePreview::set_view_bounds(const QRectF& bounds, double margin) {
    QRectF stored(0, 0, 0, 0);
    double stored_margin = 0.0;
    if (bounds.width() > 0 && bounds.height() > 0) {
        stored = bounds;
        // std::max would return a NaN margin unchanged, and it would then spread into the zoom and
        // the pan limits.
        stored_margin = std::isnan(margin) ? 0.0 : std::max(margin, 0.0);
    }
    if (stored == view_bounds_ && stored_margin == view_margin_) {
        return;
    }
    view_bounds_ = stored;
    view_margin_ = stored_margin;
    clamp_pan();
    publish_state();
    update();
}

ZoomableImagePreview::ViewState ZoomableImagePreview::view_state() const {
    return {fit_mode_, manual_zoom_, pan_offset_};
}

void ZoomableImagePreview::set_view_state(const ViewState& state) {
    fit_mode_ = state.fit_mode;
    pan_offset_ = state.pan_offset;
    // The stored zoom may come from another widget or picture size, so it is limited to the
    // present range. This has to precede clamp_pan(), which works with the resulting zoom.
    manual_zoom_ = std::clamp(state.zoom, minimum_zoom(), max_zoom);
    clamp_pan();
    publish_state();
    update();
}

void ZoomableImagePreview::clamp_pan() {
    const double w = logical_size_.width();
    const double h = logical_size_.height();
    if (fit_mode_ || w <= 0 || h <= 0) {
        pan_offset_ = QPointF();
        return;
    }
    const double z = zoom();
    const bool bounded = view_bounds_.width() > 0 && view_bounds_.height() > 0;
    const auto clamp_axis = [&](double offset, double extent, double size, double b0, double bsize) {
        if (!bounded) {
            // Half the overflow is allowed to each side: a picture 1000 wide on screen in a widget
            // of 400 may move by 300 either way. One that fits has no overflow and stays centred.
            const double overflow = std::max(size * z - extent, 0.0);
            return std::clamp(offset, -overflow / 2.0, overflow / 2.0);
        }
        // Where the edges of the bounds would lie in the widget at pan offset 0.
        const double base = (extent - size * z) / 2.0;
        const double left = b0 * z + base;
        const double right = (b0 + bsize) * z + base;
        if (extent - 2 * view_margin_ >= right - left) {
            // The bounds fit between the margins on this axis, so the only offset allowed is the
            // one that centres them.
            return (extent - (right - left)) / 2.0 - left;
        }
        // Neither edge of the bounds may move inward past its margin. With extent 400, margin 20
        // and edges at 0 and 1000, the offset runs from -620 to 20. The test above ensures that
        // the lower limit does not exceed the upper one, as std::clamp requires.
        return std::clamp(offset, extent - view_margin_ - right, view_margin_ - left);
    };
    pan_offset_.setX(clamp_axis(pan_offset_.x(), width(), w, view_bounds_.x(), view_bounds_.width()));
    pan_offset_.setY(clamp_axis(pan_offset_.y(), height(), h, view_bounds_.y(), view_bounds_.height()));
}

void ZoomableImagePreview::set_scrubby_zoom(bool on) {
    if (on == scrubby_zoom_) {
        return;
    }
    scrubby_zoom_ = on;
    // A scrub under way belongs to the old mode and is dropped, so the next release does not count
    // as a click.
    scrubbing_ = false;
    scrub_moved_ = false;
    refresh_interaction_tooltip();
    setProperty("previewScrubbyZoom", on);
    update_interaction_cursor(mapFromGlobal(QCursor::pos()));
}

void ZoomableImagePreview::set_zoom_changed_callback(std::function<void()> callback) {
    zoom_changed_callback_ = std::move(callback);
    // Publishes at once, so the new callback gets the current state without waiting for a change;
    // the view callback runs as well.
    publish_state();
}

void ZoomableImagePreview::set_view_changed_callback(std::function<void()> callback) {
    view_changed_callback_ = std::move(callback);
}

void ZoomableImagePreview::publish_state() {
    // Comes first so that "previewScaleReady" already describes the new view when the callbacks
    // run.
    request_display_cache();
    setProperty("previewZoomPercent", static_cast<int>(std::lround(zoom() * 100.0)));
    setProperty("previewFitMode", fit_mode_);
    setProperty("previewPanOffset", QPoint(static_cast<int>(std::lround(pan_offset_.x())),
                                           static_cast<int>(std::lround(pan_offset_.y()))));
    publish_overlay_state();
    if (zoom_changed_callback_) {
        zoom_changed_callback_();
    }
    if (view_changed_callback_) {
        view_changed_callback_();
    }
    view_changed();
}

void ZoomableImagePreview::refresh_interaction_tooltip() {
    const QString text =
        scrubby_zoom_ ? resolve_modifier_names(QCoreApplication::translate(
                            "QObject", "Drag left or right to zoom. Click zooms in, %ALT%-click zooms out. Hold "
                                       "Space or use the middle button to pan."))
                      : QCoreApplication::translate("QObject", "Drag to pan. The mouse wheel zooms.");
    setToolTip(text);
    setAccessibleDescription(text);
}

QCursor ZoomableImagePreview::interaction_cursor(bool panning) const {
    return panning ? QCursor(Qt::ClosedHandCursor) : QCursor(Qt::OpenHandCursor);
}

void ZoomableImagePreview::update_interaction_cursor(QPointF position) {
    if (panning_) {
        setCursor(interaction_cursor(true));
        return;
    }
    // A handle being dragged wins over the one under the pointer, so the cursor keeps its shape
    // when the pointer runs ahead of the handle.
    const OverlayHandle handle = drag_handle_ != OverlayHandle::None ? drag_handle_ : overlay_handle_at(position);
    switch (handle) {
    case OverlayHandle::Center:
    case OverlayHandle::TiltCenter:
        setCursor(Qt::SizeAllCursor);
        return;
    case OverlayHandle::Radius:
        setCursor(Qt::SizeHorCursor);
        return;
    case OverlayHandle::TiltAngle:
        setCursor(Qt::CrossCursor);
        return;
    case OverlayHandle::TiltFocus:
    case OverlayHandle::TiltTransition:
        setCursor(Qt::SizeVerCursor);
        return;
    case OverlayHandle::None:
        break;
    }
    if (scrubby_zoom_ && !space_held_) {
        setCursor(Qt::SizeHorCursor);
        return;
    }
    setCursor(interaction_cursor(false));
}

// ---- display cache ----

void ZoomableImagePreview::request_display_cache() {
    ScaleState& state = *scale_state_;
    const QRectF shown = displayed_rect();
    const double ratio = devicePixelRatioF();
    // The copy is made in device pixels: 500 logical units shown at zoom 0.5 on a screen of ratio
    // 2 need 500 pixels.
    const QSize target(std::max(1, static_cast<int>(std::ceil(shown.width() * ratio))),
                       std::max(1, static_cast<int>(std::ceil(shown.height() * ratio))));
    // No reduced copy is needed here. Raising the generation makes the result of a running job
    // obsolete, and the source key 0 records that nothing is requested.
    if (image_.isNull() || zoom() >= 1.0 || target.width() >= image_.width()) {
        ++state.generation;
        state.pending.reset();
        state.source_key = 0;
        setProperty("previewScaleReady", true);
        return;
    }
    const std::int64_t key = image_.cacheKey();
    // The copy in hand already fits. If a different size was requested in between, that request is
    // retired, or its late result would replace the fitting copy.
    if (cache_source_key_ == key && cache_size_ == target) {
        if (state.source_key != key || state.requested_size != target) {
            ++state.generation;
            state.pending.reset();
            state.source_key = key;
            state.requested_size = target;
        }
        setProperty("previewScaleReady", true);
        return;
    }
    setProperty("previewScaleReady", false);
    // The same copy is already under way; asking again would only restart the work.
    if (state.source_key == key && state.requested_size == target) {
        return;
    }
    state.source_key = key;
    state.requested_size = target;
    ++state.generation;
    // A waiting job is overwritten, so during a fast zoom only the newest size is scaled after the
    // running job. Copying the QImage shares its pixels until one side changes them.
    state.pending = ScaleState::Job{image_, target, state.generation};
    if (!state.running) {
        start_display_cache();
    }
}

void ZoomableImagePreview::start_display_cache() {
    ScaleState& state = *scale_state_;
    if (!state.pending) {
        return;
    }
    ScaleState::Job job = std::move(*state.pending);
    state.pending.reset();
    state.running = true;
    std::shared_ptr<ScaleState> shared = scale_state_;
    QPointer<ZoomableImagePreview> self(this);
    try {
        // The worker does not touch the widget: it scales its own image copy and merely carries
        // the QPointer along, which is tested back on the GUI thread.
        run_tracked_background_worker([shared, job, self] {
            QImage scaled;
            try {
                scaled = job.source.scaled(job.target_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            } catch (...) {
                // A failed scaling still has to report back as a null image, because running is
                // reset only in the queued call below.
                scaled = QImage();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [shared, job, self, scaled = std::move(scaled)]() mutable {
                    shared->running = false;
                    if (!self) {
                        return;
                    }
                    // A result overtaken by a newer request is dropped, but the waiting job is
                    // still started below.
                    if (job.generation == shared->generation) {
                        self->install_display_cache(job, std::move(scaled));
                    }
                    if (shared->pending) {
                        self->start_display_cache();
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to scale on: forget the request so that the next one
        // starts afresh instead of waiting for a job that never reports back.
        state.running = false;
        state.source_key = 0;
        state.requested_size = QSize(-1, -1);
    }
}

void ZoomableImagePreview::install_display_cache(const ScaleState::Job& job, QImage scaled) {
    display_cache_ = std::move(scaled);
    // Size and key are recorded even for a null result; request_display_cache() compares them to
    // tell whether this request has been served.
    cache_size_ = job.target_size;
    cache_source_key_ = job.source.cacheKey();
    setProperty("previewScaleReady", !display_cache_.isNull());
    update();
}

// ---- painting ----

void ZoomableImagePreview::paint_backdrop(QPainter& painter) { painter.fillRect(rect(), backdrop_colour); }

void ZoomableImagePreview::paint_checkerboard(QPainter& painter, const QRectF& area) const {
    constexpr int cell = 12;
    // Cells start at multiples of 12 in widget coordinates, so an area beginning at 30 starts
    // drawing at 24. The board under the detail image therefore lines up with the one around it.
    // Cells may reach beyond the area; the caller's clip cuts them.
    const int x0 = static_cast<int>(std::floor(area.left() / cell)) * cell;
    const int y0 = static_cast<int>(std::floor(area.top() / cell)) * cell;
    const int x1 = static_cast<int>(std::ceil(area.right()));
    const int y1 = static_cast<int>(std::ceil(area.bottom()));
    const QColor light(236, 236, 236);
    const QColor dark(188, 188, 188);
    for (int y = y0; y < y1; y += cell) {
        for (int x = x0; x < x1; x += cell) {
            const bool even = ((x / cell) + (y / cell)) % 2 == 0;
            painter.fillRect(QRect(x, y, cell, cell), even ? light : dark);
        }
    }
}

void ZoomableImagePreview::paint_content(QPainter& painter, const QRectF& target) {
    if (image_.isNull()) {
        return;
    }
    const QRectF v = target.intersected(QRectF(0, 0, width(), height()));
    if (v.isEmpty()) {
        return;
    }
    const double z = zoom();
    painter.save();
    painter.setClipRect(v);
    paint_checkerboard(painter, v);
    // Reduced views and images coarser than the logical size are smoothed. Otherwise pixels keep
    // hard edges when enlarged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0 || image_.width() < logical_size_.width());
    const double device_width = target.width() * devicePixelRatioF();
    if (image_.width() > device_width && z < 1.0) {
        // Until the worker has delivered, only the checkerboard shows. A copy made for an earlier
        // zoom is stretched to the target in the meantime.
        if (!display_cache_.isNull()) {
            painter.drawImage(target, display_cache_);
        }
    } else {
        painter.drawImage(target, image_);
    }
    if (!detail_image_.isNull() && detail_rect_.width() > 0 && detail_rect_.height() > 0) {
        const QRectF dt(target.x() + detail_rect_.x() * z, target.y() + detail_rect_.y() * z,
                        detail_rect_.width() * z, detail_rect_.height() * z);
        const QRectF d = v.intersected(dt);
        if (!d.isEmpty()) {
            painter.setClipRect(d, Qt::ReplaceClip);
            // Covers the picture underneath, so that transparent parts of the detail image show
            // the board and not the coarser rendering.
            paint_checkerboard(painter, d);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0);
            painter.drawImage(dt, detail_image_);
        }
    }
    painter.restore();
    painter.setPen(QPen(document_border_colour, 0));
    painter.setBrush(Qt::NoBrush);
    // Lies one pixel outside the picture, and is drawn after restore() because the clip would cut
    // it off.
    painter.drawRect(QRectF(target.x() - 1, target.y() - 1, target.width() + 1, target.height() + 1));
}

void ZoomableImagePreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paint_backdrop(painter);
    if (logical_size_.width() > 0 && logical_size_.height() > 0) {
        // Qt 6.4 sends no ratio-change event: a cache made for another ratio
        // is asked for again at paint time.
        if (!image_.isNull() && zoom() < 1.0) {
            const QRectF shown = displayed_rect();
            const QSize target(std::max(1, static_cast<int>(std::ceil(shown.width() * devicePixelRatioF()))),
                               std::max(1, static_cast<int>(std::ceil(shown.height() * devicePixelRatioF()))));
            // Key 0 means no copy was requested for this view, so a differing size alone is no
            // reason to ask.
            if (target != scale_state_->requested_size && scale_state_->source_key != 0) {
                request_display_cache();
            }
        }
        paint_content(painter, displayed_rect());
        draw_center_radius_overlay(painter);
        draw_tilt_shift_overlay(painter);
    }
}

void ZoomableImagePreview::resizeEvent(QResizeEvent* event) {
    // The fitted zoom and the pan limits depend on the widget size, so both are worked out again.
    QWidget::resizeEvent(event);
    clamp_pan();
    publish_state();
}

bool ZoomableImagePreview::event(QEvent* event) {
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Show && window()->windowHandle() != nullptr) {
        // Rebuild the scaled copy when the window moves to a screen of
        // another pixel ratio.
        if (!property("velmor.screenWatch").toBool()) {
            setProperty("velmor.screenWatch", true);
            connect(window()->windowHandle(), &QWindow::screenChanged, this, [this] {
                request_display_cache();
                update();
            });
        }
    }
    return result;
}

// ---- input ----

void ZoomableImagePreview::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (event->button() == Qt::LeftButton) {
        const OverlayHandle handle = overlay_handle_at(p);
        if (handle != OverlayHandle::None) {
            begin_overlay_drag(handle);
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::LeftButton && scrubby_zoom_ && !space_held_) {
        scrubbing_ = true;
        scrub_moved_ = false;
        const QRectF r = displayed_rect();
        // A press beside the picture is moved to its nearest edge, so that the zoom still centres
        // on a point of the picture.
        scrub_anchor_ = r.width() > 0 && r.height() > 0
                            ? QPointF(std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom()))
                            : p;
        scrub_press_position_ = p;
        scrub_last_position_ = p;
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    // A second button pressed during a pan or scrub does not restart the drag.
    if (pan_buttons_.testFlag(event->button()) && !panning_ && !scrubbing_) {
        panning_ = true;
        pan_button_ = event->button();
        pan_press_position_ = p;
        pan_press_offset_ = pan_offset_;
        setCursor(interaction_cursor(true));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZoomableImagePreview::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (drag_handle_ != OverlayHandle::None && event->buttons().testFlag(Qt::LeftButton)) {
        move_overlay_drag(p);
        event->accept();
        return;
    }
    if (scrubbing_ && event->buttons().testFlag(Qt::LeftButton)) {
        if (!scrub_moved_) {
            const QPointF d = p - scrub_press_position_;
            // Horizontal and vertical movement are added: 5 and 2 pixels still count as a click, 5
            // and 3 start the scrub. The last position stays at the press point until then, so the
            // first zoom step includes this distance.
            if (std::abs(d.x()) + std::abs(d.y()) < 8.0) {
                event->accept();
                return;
            }
            scrub_moved_ = true;
        }
        const double dx = p.x() - scrub_last_position_.x();
        scrub_last_position_ = p;
        if (dx != 0.0) {
            // Each pixel changes the zoom by 1 %, so 70 pixels to the right roughly double it.
            // Measuring from the previous event lets a reversal take effect at once after the zoom
            // has hit its limit.
            zoom_to(zoom() * std::pow(1.01, dx), scrub_anchor_);
        }
        event->accept();
        return;
    }
    if (panning_) {
        if (event->buttons().testFlag(pan_button_)) {
            // Measured from the press and not from the last event, so after the pan hits its limit
            // the picture stays under the pointer again once the pointer comes back.
            pan_offset_ = p + pan_press_offset_ - pan_press_position_;
            clamp_pan();
            publish_state();
            update();
            event->accept();
            return;
        }
        // The starting button is no longer down although no release was seen, so the pan ends
        // here.
        panning_ = false;
        pan_button_ = Qt::NoButton;
    }
    update_interaction_cursor(p);
    QWidget::mouseMoveEvent(event);
}

void ZoomableImagePreview::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (event->button() == Qt::LeftButton && drag_handle_ != OverlayHandle::None) {
        end_overlay_drag(p);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && scrubbing_) {
        // Saved before the flags are cleared: a scrub that never passed the threshold is a click
        // and zooms one step.
        const bool moved = scrub_moved_;
        scrubbing_ = false;
        scrub_moved_ = false;
        if (!moved) {
            zoom_step(event->modifiers().testFlag(Qt::AltModifier) ? -1 : +1, scrub_anchor_);
        }
        update_interaction_cursor(p);
        event->accept();
        return;
    }
    if (panning_ && event->button() == pan_button_) {
        panning_ = false;
        pan_button_ = Qt::NoButton;
        update_interaction_cursor(p);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomableImagePreview::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // The base class forwards to mousePressEvent(), so a quick second press of the middle
        // button still starts a pan.
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF p = event->position();
    // Toggles between fitted and 100 % at the pointer, except on an overlay handle or while a
    // plain click means scrubby zoom.
    if (overlay_handle_at(p) == OverlayHandle::None && !(scrubby_zoom_ && !space_held_)) {
        if (fit_mode_) {
            zoom_to(1.0, p);
        } else {
            zoom_to_fit();
        }
    }
    event->accept();
}

void ZoomableImagePreview::wheelEvent(QWheelEvent* event) {
    // Only the sign counts: each event moves one ladder step, whatever its size. Purely horizontal
    // scrolling is left to the parent.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    zoom_step(delta > 0 ? +1 : -1, event->position());
    event->accept();
}

void ZoomableImagePreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && drag_handle_ != OverlayHandle::None) {
        cancel_overlay_drag();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && scrubby_zoom_) {
        // Repeats of a held Space are consumed without effect. The release handler ignores them
        // too, or holding the key would switch panning off again.
        if (!event->isAutoRepeat()) {
            space_held_ = true;
            update_interaction_cursor(mapFromGlobal(QCursor::pos()));
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZoomableImagePreview::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && scrubby_zoom_) {
        if (!event->isAutoRepeat()) {
            space_held_ = false;
            update_interaction_cursor(mapFromGlobal(QCursor::pos()));
        }
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ZoomableImagePreview::focusOutEvent(QFocusEvent* event) {
    // The release of Space would go to the widget that now has the focus, so the key is treated as
    // released here.
    space_held_ = false;
    scrubbing_ = false;
    scrub_moved_ = false;
    QWidget::focusOutEvent(event);
}

void ZoomableImagePreview::leaveEvent(QEvent* event) {
    // During a drag the pointer may leave the widget while the button is held, and the drag's
    // cursor has to stay.
    if (!panning_ && !scrubbing_ && drag_handle_ == OverlayHandle::None) {
        setCursor(interaction_cursor(false));
    }
    QWidget::leaveEvent(event);
}

}  // namespace velmor::ui

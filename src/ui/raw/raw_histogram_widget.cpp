/*
 * Draws smoothed colour and luma curves and turns the pointer into a region and a drag distance. A
 * press fixes the region under the pointer; moves then report the distance from the press until a
 * release, or disabling the widget, finishes the drag. Without a drag, moves update the hovered
 * region. Each change of state is first published as dynamic properties and then passed to the
 * callbacks, so a callback can read the properties and find the new state.
 */
#include "ui/raw/raw_histogram_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/adjustments/curves_histograms.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QColor with_alpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

RawHistogramWidget::RawHistogramWidget(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is down, and pointing alone would not
    // show a region.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeHorCursor);
    setToolTip(QCoreApplication::translate(
        "QObject",
        "Point at the histogram to see which setting that part adjusts, then drag left or right to change it."));
    publish_state();
}

RawHistogramWidget::~RawHistogramWidget() = default;

// The smoothed copy is made once here so that repaints need not repeat it. Passing nothing clears
// the curves and leaves the frame, the regions and dragging in place.
void RawHistogramWidget::set_histogram(std::optional<RawPreviewHistogram> histogram) {
    histogram_ = std::move(histogram);
    display_bins_.reset();
    if (histogram_) {
        display_bins_ = raw_histogram_display_bins(*histogram_);
    }
    publish_state();
    update();
}

void RawHistogramWidget::set_hover_callback(HoverCallback callback) { hover_callback_ = std::move(callback); }

void RawHistogramWidget::set_drag_callback(DragCallback callback) { drag_callback_ = std::move(callback); }

QSize RawHistogramWidget::sizeHint() const { return {256, 104}; }

QSize RawHistogramWidget::minimumSizeHint() const { return {160, 104}; }

// Leaves out the one-pixel border; its width is the width() - 2 that region_at and drag_delta use.
QRect RawHistogramWidget::plot_rect() const { return rect().adjusted(1, 1, -1, -1); }

// Positions outside the widget give None, while those on the border are clamped to the nearest end
// of the plot. At a width of 258 the plot has 256 pixels, so x = 78 gives 77 / 256 = 0.301, just
// inside Exposure.
RawHistogramRegion RawHistogramWidget::region_at(QPointF position) const {
    const double pw = width() - 2;
    if (pw <= 0 || position.x() < 0 || position.y() < 0 || position.x() >= width() || position.y() >= height()) {
        return RawHistogramRegion::None;
    }
    return raw_histogram_region_at(std::clamp((position.x() - 1.0) / pw, 0.0, 1.0));
}

// On a plot 256 pixels wide a move of 64 pixels gives 0.25. Plots narrower than 2 pixels divide by
// 1, which avoids zero or negative widths.
double RawHistogramWidget::drag_delta(double x) const {
    const double pw = width() - 2;
    return (x - drag_start_x_) / (pw >= 2 ? pw : 1.0);
}

// The properties are set before the callback because HistogramSliderDrag::region_text reads the
// region from them. An unchanged region returns early, so moves within one region cause no repaint
// or callback.
void RawHistogramWidget::set_hovered(RawHistogramRegion region) {
    if (region == hovered_) {
        return;
    }
    hovered_ = region;
    publish_state();
    update();
    if (hover_callback_) {
        hover_callback_(region);
    }
}

// The drag is cleared first but its region is kept for the callback. Finish is reported before the
// hover is updated for the pointer's position, so listeners close the drag before they hear of a
// new region.
void RawHistogramWidget::finish_drag(double delta, QPointF position) {
    const RawHistogramRegion region = std::exchange(dragged_, RawHistogramRegion::None);
    publish_state();
    if (drag_callback_) {
        drag_callback_(region, delta, RawHistogramDragPhase::Finish);
    }
    set_hovered(region_at(position));
    update();
}

void RawHistogramWidget::publish_state() {
    setProperty("rawHistogramRegion", raw_histogram_region_token(hovered_));
    setProperty("rawHistogramDragging", dragged_ != RawHistogramRegion::None);
    setProperty("rawHistogramSamples", QVariant::fromValue<qulonglong>(histogram_ ? histogram_->sample_count : 0));
}

void RawHistogramWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Brings the hover up to date first, since a press can arrive without a move before it; the
    // drag then takes over that region.
    set_hovered(region_at(event->position()));
    if (hovered_ == RawHistogramRegion::None) {
        return;
    }
    dragged_ = hovered_;
    drag_start_x_ = event->position().x();
    // changeEvent may finish a drag before any move, and must not report the distance of an
    // earlier one.
    last_delta_ = 0.0;
    publish_state();
    update();
    if (drag_callback_) {
        drag_callback_(dragged_, 0.0, RawHistogramDragPhase::Start);
    }
    event->accept();
}

void RawHistogramWidget::mouseMoveEvent(QMouseEvent* event) {
    // The hover is left alone during a drag, so it stays on the pressed region however far the
    // pointer travels.
    if (dragged_ != RawHistogramRegion::None) {
        last_delta_ = drag_delta(event->position().x());
        if (drag_callback_) {
            drag_callback_(dragged_, last_delta_, RawHistogramDragPhase::Move);
        }
        event->accept();
        return;
    }
    set_hovered(region_at(event->position()));
    QWidget::mouseMoveEvent(event);
}

void RawHistogramWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button does not end a drag made with the left one.
    if (event->button() == Qt::LeftButton && dragged_ != RawHistogramRegion::None) {
        finish_drag(drag_delta(event->position().x()), event->position());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RawHistogramWidget::leaveEvent(QEvent* event) {
    // Leaving during a drag changes nothing; finish_drag works out the hover afterwards.
    if (dragged_ == RawHistogramRegion::None && hovered_ != RawHistogramRegion::None) {
        set_hovered(RawHistogramRegion::None);
    }
    QWidget::leaveEvent(event);
}

// A disabled widget no longer gets the mouse release, so the drag ends here with the last distance
// reported. The position (-1, -1) lies outside the widget and thus clears the hover too.
void RawHistogramWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled() && dragged_ != RawHistogramRegion::None) {
        finish_drag(last_delta_, QPointF(-1, -1));
    }
    QWidget::changeEvent(event);
}

void RawHistogramWidget::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    QPainter painter(this);
    painter.fillRect(rect(), palette.preview_pane_bg);
    const QRect plot = plot_rect();
    const double pw = plot.width();
    const RawHistogramRegion active = dragged_ != RawHistogramRegion::None ? dragged_ : hovered_;
    if (active != RawHistogramRegion::None && isEnabled()) {
        const auto [start, end] = raw_histogram_region_span(active);
        const int left = plot.left() + static_cast<int>(std::lround(start * pw));
        // QRect includes both corners, so one is taken off to keep neighbouring regions apart.
        // With 256 pixels from x = 1, Shadows covers 1 to 77 and Exposure starts at 78.
        const int right = plot.left() + static_cast<int>(std::lround(end * pw)) - 1;
        painter.fillRect(QRect(QPoint(left, plot.top()), QPoint(right, plot.bottom())),
                         with_alpha(palette.accent_control, dragged_ != RawHistogramRegion::None ? 80 : 50));
    }
    if (display_bins_ && display_bins_->sample_count != 0 && pw > 0) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const double cw = pw / 256.0;
        // bottom() is the last row inside the plot; one more is its lower edge, where empty bins
        // lie.
        const double yb = plot.bottom() + 1;
        // Turns 256 bins into a line from edge to edge, scaled by a ceiling worked out from that
        // channel's own total and number of filled bins.
        const auto points_of = [&](const std::array<std::uint32_t, 256>& bins) {
            std::uint64_t total = 0;
            std::uint64_t non_empty = 0;
            for (const std::uint32_t n : bins) {
                total += n;
                non_empty += n != 0 ? 1 : 0;
            }
            const double ceiling = histogram_display_ceiling(total, non_empty);
            const auto y_of = [&](std::uint32_t n) {
                if (n == 0 || ceiling <= 0.0) {
                    return yb;
                }
                // A filled bin rises at least one pixel, so small counts stay distinguishable from
                // empty ones.
                return yb - std::max(1.0, histogram_display_fraction(n, ceiling) * (plot.bottom() - plot.top()));
            };
            QPolygonF points;
            points.reserve(260);
            // The first and last bins are drawn as flat steps a full column wide, the others as
            // points at their column's centre. Smoothing leaves these two bins as counted, so
            // clipped blacks and whites show as distinct steps.
            points << QPointF(plot.left(), y_of(bins[0])) << QPointF(plot.left() + cw, y_of(bins[0]));
            for (int j = 1; j <= 254; ++j) {
                points << QPointF(plot.left() + (j + 0.5) * cw, y_of(bins[static_cast<std::size_t>(j)]));
            }
            points << QPointF(plot.right() + 1 - cw, y_of(bins[255])) << QPointF(plot.right() + 1, y_of(bins[255]));
            return points;
        };
        painter.setPen(Qt::NoPen);
        const std::pair<const std::array<std::uint32_t, 256>*, QColor> channels[] = {
            {&display_bins_->red, QColor(230, 60, 60, 95)},
            {&display_bins_->green, QColor(60, 200, 90, 95)},
            {&display_bins_->blue, QColor(70, 120, 240, 95)},
        };
        for (const auto& [bins, colour] : channels) {
            QPolygonF area;
            // Two points on the baseline close the curve into an area that can be filled.
            area << QPointF(plot.left(), yb) << points_of(*bins) << QPointF(plot.right() + 1, yb);
            painter.setBrush(colour);
            painter.drawPolygon(area);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette.text_secondary, 1));
        // Drawn after the translucent channel areas so the luma line stays visible on top.
        painter.drawPolyline(points_of(display_bins_->luma));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(with_alpha(palette.preview_pane_muted_text, 70), 1, Qt::DotLine));
    // These edges must equal the limits in raw_histogram_region_at, or the lines would not mark
    // where the setting changes.
    for (const double edge : {0.3, 0.65}) {
        const int x = plot.left() + static_cast<int>(std::lround(edge * pw));
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    painter.setPen(QPen(palette.field_inset_border, 1));
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

}  // namespace velmor::ui

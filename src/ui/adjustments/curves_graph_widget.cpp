/*
 * Draws the four curves over the active channel's histogram and turns mouse and key input into
 * requests. The widget edits no curve on its own: a press, drag or key calls a callback, and the
 * new value comes back through set_adjustment, which rebuilds the tables that paintEvent draws
 * from. Drawing, hit tests and the conversion back to levels share the square from plot_rect, so
 * they agree. drag_point_ links a press with its moves and release.
 */
#include "ui/adjustments/curves_graph_widget.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// The tables are filled in the order of kCurvesChannels, so the enum values 1 to 3 must match that
// order; any other value uses slot 0.
std::size_t table_index(CurvesChannel channel) noexcept {
    const auto value = static_cast<std::int32_t>(channel);
    return value >= 1 && value <= 3 ? static_cast<std::size_t>(value) : 0U;
}

int rounded_level(double fraction) {
    return std::clamp(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0)), 0, 255);
}

QColor with_alpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

// Passes the points of each channel in kCurvesChannels through the setter into a default value.
// Anything else in the argument does not carry over, so a caller that needs it must keep it.
CurvesAdjustment normalized_adjustment(const CurvesAdjustment& curves) {
    CurvesAdjustment result;
    for (const CurvesChannel channel : kCurvesChannels) {
        set_curve_points_for_channel(result, channel, curve_points_for_channel(curves, channel));
    }
    return result;
}

CurvesGraphWidget::CurvesGraphWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("curvesGraph"));
    setMinimumSize(300, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(tr("Curves graph"));
    setToolTip(tr("Click to add a point. Drag points or use the arrow keys to adjust them."));
    set_adjustment(CurvesAdjustment{});
}

CurvesGraphWidget::~CurvesGraphWidget() = default;

QSize CurvesGraphWidget::sizeHint() const { return {360, 360}; }

// Builds the tables once per change, so a repaint only reads them. The selection is clamped
// because the new list may be shorter.
void CurvesGraphWidget::set_adjustment(const CurvesAdjustment& curves) {
    adjustment_ = normalized_adjustment(curves);
    for (std::size_t index = 0; index < kCurvesChannels.size(); ++index) {
        curve_tables_[index] = build_curve_lut(curve_points_for_channel(adjustment_, kCurvesChannels[index]));
    }
    clamp_selection();
    update();
}

void CurvesGraphWidget::set_histograms(CurvesHistograms histograms) {
    histograms_ = histograms;
    update();
}

void CurvesGraphWidget::set_active_channel(CurvesChannel channel) {
    active_channel_ = channel;
    clamp_selection();
    update();
}

void CurvesGraphWidget::set_selected_point(int index) {
    selected_point_ = index;
    clamp_selection();
    update();
}

void CurvesGraphWidget::set_sample_marker(int level, bool visible) {
    sample_level_ = std::clamp(level, 0, 255);
    sample_visible_ = visible;
    update();
}

void CurvesGraphWidget::clamp_selection() {
    const int count = static_cast<int>(curve_points_for_channel(adjustment_, active_channel_).size());
    if (count == 0) {
        selected_point_ = -1;
    } else {
        selected_point_ = std::clamp(selected_point_, 0, count - 1);
    }
}

// The largest square that fits beside the labels, centred in the free space. If ui_text_length
// returned its argument, a 360 by 360 widget would leave 319 by 322, so a side of 319 at (31, 11).
// The side is at least 1.
QRect CurvesGraphWidget::plot_rect() const {
    const int left_margin = ui_text_length(31);
    const int free_width = width() - left_margin - 10;
    const int free_height = height() - ui_text_length(28) - 10;
    const int side = std::max(1, std::min(free_width, free_height));
    const int left = left_margin + (free_width - side) / 2;
    const int top = 10 + (free_height - side) / 2;
    return {left, top, side, side};
}

// The right and bottom of a QRect are its last pixels, hence a span of the width less one. Output
// grows upwards: in a 256 pixel plot with left 40 and bottom 265, (128, 128) lands at (168, 137).
QPointF CurvesGraphWidget::point_position(int input, int output) const {
    const QRect plot = plot_rect();
    const double span = plot.width() - 1;
    return {plot.left() + span * std::clamp(input, 0, 255) / 255.0,
            plot.bottom() - span * std::clamp(output, 0, 255) / 255.0};
}

// Returns the nearest point of the active channel within 10 pixels, or -1. Distances are squared:
// an offset of (6, 8) gives 100 and still hits, (8, 8) gives 128 and misses. A tie keeps the lower
// index.
int CurvesGraphWidget::hit_point(QPointF position) const {
    const auto& points = curve_points_for_channel(adjustment_, active_channel_);
    int best = -1;
    double best_distance = 100.0;
    for (std::size_t index = 0; index < points.size(); ++index) {
        const QPointF centre = point_position(points[index].input, points[index].output);
        const double dx = centre.x() - position.x();
        const double dy = centre.y() - position.y();
        const double distance = dx * dx + dy * dy;
        if (distance <= best_distance && (best < 0 || distance < best_distance)) {
            best = static_cast<int>(index);
            best_distance = distance;
        }
    }
    return best;
}

// The inverse of point_position. The width counts as at least 2 so that a one-pixel plot does not
// divide by zero.
std::pair<int, int> CurvesGraphWidget::levels_at(QPointF position) const {
    const QRect plot = plot_rect();
    const double span = std::max(plot.width(), 2) - 1;
    return {rounded_level((position.x() - plot.left()) / span), rounded_level((plot.bottom() - position.y()) / span)};
}

// Picks the point under the pointer or asks for a new one, and either way begins a drag, so one
// press can add and move a point.
void CurvesGraphWidget::mousePressEvent(QMouseEvent* event) {
    const QPointF position = event->position();
    if (event->button() != Qt::LeftButton || !plot_rect().contains(position.toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int index = hit_point(position);
    if (index < 0) {
        if (!on_add_point) {
            QWidget::mousePressEvent(event);
            return;
        }
        const auto [input, output] = levels_at(position);
        // The panel sends the new value back through set_adjustment during this call. The index
        // may be that of an existing point at the same input level; -1 means refused.
        index = on_add_point(input, output);
        if (index < 0) {
            QWidget::mousePressEvent(event);
            return;
        }
    }
    drag_point_ = index;
    selected_point_ = index;
    if (on_select_point) {
        on_select_point(index);
    }
    update();
    event->accept();
}

// Mouse tracking also delivers moves without a button, so both the drag and the button are
// checked. The index stays valid because the panel keeps a point between its neighbours.
void CurvesGraphWidget::mouseMoveEvent(QMouseEvent* event) {
    if (drag_point_ < 0 || !(event->buttons() & Qt::LeftButton) || !on_change_point) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const auto [input, output] = levels_at(event->position());
    on_change_point(drag_point_, input, output, false);
    event->accept();
}

void CurvesGraphWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_point_ < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int index = drag_point_;
    // Cleared before the callback, so the drag is over by the time the owner reacts.
    drag_point_ = -1;
    if (on_change_point) {
        const auto [input, output] = levels_at(event->position());
        on_change_point(index, input, output, true);
    }
    event->accept();
}

void CurvesGraphWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        if (!on_cycle_point) {
            QWidget::keyPressEvent(event);
            return;
        }
        on_cycle_point(key == Qt::Key_PageUp ? -1 : 1);
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (on_delete_point) {
            on_delete_point(selected_point_);
        }
        event->accept();
        return;
    }
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    int dx = 0;
    int dy = 0;
    switch (key) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = step;
            break;
        case Qt::Key_Down:
            dy = -step;
            break;
        default:
            // Other keys go to the base class so that a parent can use them, such as Escape in a
            // dialog.
            QWidget::keyPressEvent(event);
            return;
    }
    const auto& points = curve_points_for_channel(adjustment_, active_channel_);
    if (selected_point_ >= 0 && selected_point_ < static_cast<int>(points.size()) && on_change_point) {
        // The sum may leave 0 to 255, as 250 plus 10 does; the panel's change_point clamps it.
        // Each key press is reported as a finished edit, since key releases are not tracked.
        const CurveControlPoint point = points[static_cast<std::size_t>(selected_point_)];
        on_change_point(selected_point_, point.input + dx, point.output + dy, true);
    }
    event->accept();
}

// The frame in paintEvent depends on the focus, so both focus events ask for a repaint.
void CurvesGraphWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CurvesGraphWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Paints from back to front: histogram, grid, diagonal, curves, sample marker, points, frame,
// labels. Antialiasing is off for upright and level lines, which keeps them sharp.
void CurvesGraphWidget::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    const QRect plot = plot_rect();
    const int left = plot.left();
    const int top = plot.top();
    const int right = plot.right();
    const int bottom = plot.bottom();
    const double span = plot.width() - 1;
    const auto x_of = [&](int level) { return left + span * level / 255.0; };
    const auto y_of = [&](int level) { return bottom - span * level / 255.0; };

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), palette.curves_graph_bg);
    painter.fillRect(plot, palette.curves_graph_well_bg);

    // Histogram of the active channel: each interior column shows the largest bin it covers.
    const auto& bins = histograms_.of(active_channel_);
    std::uint64_t total = 0;
    std::uint64_t non_empty = 0;
    for (const std::uint32_t count : bins) {
        total += count;
        non_empty += count != 0 ? 1U : 0U;
    }
    if (total > 0) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        const double ceiling = histogram_display_ceiling(total, non_empty);
        const int columns = std::max(1, right - left - 1);
        painter.setPen(QPen(channel_histogram_color(active_channel_), 1.0));
        for (int column = 0; column < columns; ++column) {
            // Gives each column at least one bin. With 100 columns, column 1 covers bins 2 to 4;
            // with 512, column 4 would get the empty range from 2 to 2, and first + 1 makes it bin
            // 2.
            const int first = std::min(255, column * 256 / columns);
            const int end = std::min(256, std::max(first + 1, (column + 1) * 256 / columns));
            std::uint32_t value = 0;
            for (int bin = first; bin < end; ++bin) {
                value = std::max(value, bins[static_cast<std::size_t>(bin)]);
            }
            if (value == 0) {
                continue;
            }
            // Bins above the ceiling are cut at full height, and a filled bin shows at least one
            // pixel. With a ceiling of 1000 and a height of 300, a count of 250 gives 75 pixels.
            const double fraction = std::min(static_cast<double>(value) / ceiling, 1.0);
            const int height = std::max(1, static_cast<int>(std::lround((bottom - top) * fraction)));
            const int x = left + 1 + column;
            painter.drawLine(x, bottom, x, bottom - height + 1);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
    }

    // Quarter grid and diagonal.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const auto& [numerator, alpha] : {std::pair{1, 50}, std::pair{2, 86}, std::pair{3, 50}}) {
        painter.setPen(QPen(with_alpha(palette.curves_graph_grid, alpha), 1.0));
        const int x = left + (right - left) * numerator / 4;
        const int y = top + (bottom - top) * numerator / 4;
        painter.drawLine(x, top, x, bottom);
        painter.drawLine(left, y, right, y);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(palette.curves_graph_diagonal, 1.0, Qt::DashLine));
    painter.drawLine(QPointF(left, bottom), QPointF(right, top));

    // Curves: the inactive ones first, the active one on top with a halo.
    const std::size_t active = table_index(active_channel_);
    const auto polyline = [&](std::size_t channel) {
        QPolygonF line;
        line.reserve(256);
        for (int level = 0; level < 256; ++level) {
            line << QPointF(x_of(level), y_of(curve_tables_[channel][static_cast<std::size_t>(level)]));
        }
        return line;
    };
    painter.setBrush(Qt::NoBrush);
    for (std::size_t channel = 0; channel < 4; ++channel) {
        if (channel == active) {
            continue;
        }
        painter.setPen(QPen(with_alpha(channel_base_color(kCurvesChannels[channel]), 105), 1.2, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(polyline(channel));
    }
    // Built once and drawn twice: the 4.0 wide halo shows 0.9 on each side of the 2.2 wide curve.
    const QPolygonF active_line = polyline(active);
    painter.setPen(QPen(palette.curves_graph_curve_halo, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(active_line);
    const QColor active_colour = channel_base_color(kCurvesChannels[active]);
    painter.setPen(QPen(active_colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(active_line);

    if (sample_visible_) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(palette.curves_graph_sample_marker, 1.0, Qt::DashLine));
        const QPointF x(x_of(sample_level_), 0.0);
        painter.drawLine(QPointF(x.x(), top), QPointF(x.x(), bottom));
        painter.setRenderHint(QPainter::Antialiasing, true);
    }

    // Drawn after the curves so the handles stay on top; both radii are below the 10 pixels within
    // which hit_point accepts a press.
    const auto& points = curve_points_for_channel(adjustment_, active_channel_);
    for (std::size_t index = 0; index < points.size(); ++index) {
        const QPointF centre(x_of(points[index].input), y_of(points[index].output));
        if (static_cast<int>(index) == selected_point_) {
            painter.setBrush(palette.curves_graph_point_selected_bg);
            painter.setPen(QPen(palette.curves_graph_focus, 2.2));
            painter.drawEllipse(centre, 6.0, 6.0);
        } else {
            painter.setBrush(palette.curves_graph_point_bg);
            painter.setPen(QPen(active_colour, 1.4));
            painter.drawEllipse(centre, 4.3, 4.3);
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    // Without this, drawRect would fill the plot with the last handle's brush.
    painter.setBrush(Qt::NoBrush);
    if (hasFocus()) {
        painter.setPen(QPen(palette.curves_graph_focus, 2.0));
    } else {
        painter.setPen(QPen(palette.curves_graph_border, 1.0));
    }
    // drawRect strokes one pixel beyond the width and height it is given, so the rectangle is
    // shrunk by one to end on the plot's last row and column.
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    painter.setPen(palette.curves_graph_label_text);
    const int label_height = ui_text_length(18);
    const int label_width = ui_text_length(24);
    painter.drawText(QRect(left, bottom + 5, 40, label_height), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("0"));
    painter.drawText(QRect(right - 40, bottom + 5, 40, label_height), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("255"));
    painter.drawText(QRect(left - label_width - 3, top - 2, label_width, label_height), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("255"));
}

}  // namespace velmor::ui

/*
 * Shows a contour as a curve on a square graph and lets the user add, drag, delete and select its
 * points by mouse or keyboard. Edits of the curve copy the contour and selection, change them in
 * place and end in commit(), which compares with the copy, rebuilds the lookup table and calls the
 * owner's callbacks. A drag is replayed from the curve as it stood at the press. Painting reads
 * the table for the line and the points for the markers, so the two must be updated together.
 * Loading a contour from outside calls no callback.
 */
#include "ui/presets/contour_graph_widget.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

QString editing_hint() { return tr("Click to add a point. Drag a point to move it, or off the graph to remove it."); }

bool same_contour(const StyleContour& a, const StyleContour& b) {
    if (a.name != b.name || a.points.size() != b.points.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const StyleContourPoint& p = a.points[i];
        const StyleContourPoint& q = b.points[i];
        // Exact float comparison on purpose: any stored change is a change.
        if (p.x != q.x || p.y != q.y || p.corner != q.corner) {
            return false;
        }
    }
    return true;
}

// Rounds to the nearest pixel, because the frame test works on whole pixels.
QPoint rounded(QPointF position) {
    return {static_cast<int>(std::lround(position.x())), static_cast<int>(std::lround(position.y()))};
}

QColor with_alpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

int contour_level_percent(double level) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(level >= 0.0)) {
        return 0;
    }
    // Levels above 255 count as 255. Level 200 gives 78.4 and so 78%.
    return static_cast<int>(std::lround(std::min(level, 255.0) * 100.0 / 255.0));
}

// Halves round away from zero: 50% is 127.5 and becomes 128, which shows as 50% again. A percent
// spans 2.55 levels, so whole percents survive the trip to a level and back.
int contour_percent_level(int percent) {
    return static_cast<int>(std::lround(std::clamp(percent, 0, 100) * 255.0 / 100.0));
}

ContourGraphWidget::ContourGraphWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("contourEditorGraph"));
    setMinimumSize(276, 276);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Contour graph"));
    setToolTip(editing_hint());
    coalesce_widget_drag_moves(*this);
    // Fills the lookup table, so a paint before the owner loads a contour has a curve to draw.
    set_contour(StyleContour{"Linear", {}});
}

ContourGraphWidget::~ContourGraphWidget() = default;

// Keeps the selection within the list after it shrinks. With no points it settles on 0, which is
// then not a valid index, so readers must check the list first.
void ContourGraphWidget::clamp_selection() {
    const int count = static_cast<int>(contour_.points.size());
    selected_ = std::clamp(selected_, 0, std::max(count - 1, 0));
}

// Converts the contour to its editable form, so contour_ may differ from the argument. The
// selected index is kept where it still fits, and a drag in progress is dropped because its index
// and starting curve belong to the old points.
void ContourGraphWidget::set_contour(const StyleContour& contour) {
    contour_ = editable_style_contour(contour);
    table_ = build_style_contour_lut(contour_);
    clamp_selection();
    drag_index_ = -1;
    update();
}

// Shuts out mouse and key edits and ends a running drag. The public setters do not test the flag,
// so code can still change the curve.
void ContourGraphWidget::set_read_only(bool read_only) {
    if (read_only == read_only_) {
        return;
    }
    read_only_ = read_only;
    drag_index_ = -1;
    setFocusPolicy(read_only ? Qt::NoFocus : Qt::StrongFocus);
    setToolTip(read_only ? QString() : editing_hint());
    update();
}

// An index out of range is moved to the nearest end. Choosing the point already selected does
// nothing, so a callback that selects it again cannot loop.
void ContourGraphWidget::set_selected_point(int index) {
    const int count = static_cast<int>(contour_.points.size());
    index = std::clamp(index, 0, std::max(count - 1, 0));
    if (index == selected_) {
        return;
    }
    selected_ = index;
    update();
    if (on_selection_changed) {
        on_selection_changed();
    }
}

void ContourGraphWidget::set_selected_levels(int input, int output) {
    const StyleContour before = contour_;
    const int previous = selected_;
    move_contour_point(contour_, static_cast<std::size_t>(selected_), static_cast<float>(input),
                       static_cast<float>(output));
    commit(before, previous);
}

void ContourGraphWidget::set_selected_corner(bool corner) {
    const StyleContour before = contour_;
    const int previous = selected_;
    set_contour_point_corner(contour_, static_cast<std::size_t>(selected_), corner);
    commit(before, previous);
}

void ContourGraphWidget::delete_selected_point() {
    const StyleContour before = contour_;
    const int previous = selected_;
    // If the removal is refused, nothing changes and commit() merely repaints. Removing the last
    // of four points moves the selection from index 3 to 2.
    if (remove_contour_point(contour_, static_cast<std::size_t>(selected_))) {
        clamp_selection();
    }
    commit(before, previous);
}

QSize ContourGraphWidget::sizeHint() const { return {320, 320}; }

// The largest centred square that leaves a margin of 10 pixels. A 400 x 320 widget has 380 x 300
// to use, so the side is 300 and the frame starts at (50, 10).
QRect ContourGraphWidget::frame_rect() const {
    const int side = std::max(std::min(width() - 20, height() - 20), 2);
    const int dx = (width() - 20 - side) / 2;
    const int dy = (height() - 20 - side) / 2;
    return {10 + dx, 10 + dy, side, side};
}

QRect ContourGraphWidget::plot_rect() const { return frame_rect().adjusted(3, 3, -3, -3); }

QPointF ContourGraphWidget::position_for_levels(double input, double output) const {
    const QRect plot = plot_rect();
    // 7 is the inset of 3 on either side plus 1, as span is the distance from the first plot pixel
    // to the last. A frame of 300 has a plot of 300 - 6 = 294 pixels and a span of 293.
    const double span = frame_rect().width() - 7;
    input = std::clamp(input, 0.0, 255.0);
    output = std::clamp(output, 0.0, 255.0);
    // Output grows upwards while y grows downwards, hence the subtraction. In a 320 x 320 widget
    // level 0,0 is at (13, 306) and 255,255 at (306, 13).
    return {plot.left() + input * span / 255.0, (plot.top() + span) - output * span / 255.0};
}

double ContourGraphWidget::input_for_x(double x) const {
    // A very small widget can make the span zero or negative; the floor of 1 avoids a bad
    // division. Positions outside the plot stick to 0 or 255.
    const double d = std::max(frame_rect().width() - 7, 1);
    return std::clamp((x - plot_rect().left()) / d, 0.0, 1.0) * 255.0;
}

double ContourGraphWidget::output_for_y(double y) const {
    const int span = frame_rect().width() - 7;
    const double d = std::max(span, 1);
    const double bottom = plot_rect().top() + span;
    return std::clamp((bottom - y) / d, 0.0, 1.0) * 255.0;
}

// Finds the nearest point within 10 pixels, or -1. Distances stay squared, so the limit is 100. On
// a tie the earlier point wins.
int ContourGraphWidget::hit_point(QPointF position) const {
    int best = -1;
    double best_distance = 0.0;
    for (std::size_t i = 0; i < contour_.points.size(); ++i) {
        const QPointF at = position_for_levels(contour_.points[i].x, contour_.points[i].y);
        const double ddx = at.x() - position.x();
        const double ddy = at.y() - position.y();
        const double distance = ddx * ddx + ddy * ddy;
        if (distance <= 100.0 && (best < 0 || distance < best_distance)) {
            best = static_cast<int>(i);
            best_distance = distance;
        }
    }
    return best;
}

// Call this last, with the state from before the edit. An unchanged curve costs a repaint and
// reports just a moved selection. A changed curve reports both callbacks, even if the same point
// stays selected, because its levels may be new.
void ContourGraphWidget::commit(const StyleContour& before, int previous_selected) {
    if (same_contour(contour_, before)) {
        update();
        if (selected_ != previous_selected && on_selection_changed) {
            on_selection_changed();
        }
        return;
    }
    // Done before the callbacks so that they find the table and the points in step.
    table_ = build_style_contour_lut(contour_);
    update();
    if (on_contour_changed) {
        on_contour_changed();
    }
    if (on_selection_changed) {
        on_selection_changed();
    }
}

bool ContourGraphWidget::within_grown_frame(QPointF position, int margin) const {
    return frame_rect().adjusted(-margin, -margin, margin, margin).contains(rounded(position));
}

void ContourGraphWidget::apply_drag(QPointF position) {
    if (drag_index_ < 0) {
        return;
    }
    const StyleContour before = contour_;
    const int previous = selected_;
    // Starts again from the curve at the press, so moves do not pile up. A point dragged off the
    // graph comes back when the pointer returns, and drag_index_ still names it.
    contour_ = drag_start_;
    // A point is removed once the pointer is more than 24 pixels outside the frame. With fewer
    // than three points it is moved instead, so a drag cannot take a curve below two.
    if (within_grown_frame(position, 24) || contour_.points.size() < 3) {
        move_contour_point(contour_, static_cast<std::size_t>(drag_index_),
                           static_cast<float>(input_for_x(position.x())),
                           static_cast<float>(output_for_y(position.y())));
        selected_ = drag_index_;
    } else {
        remove_contour_point(contour_, static_cast<std::size_t>(drag_index_));
        selected_ = drag_index_;
        clamp_selection();
    }
    commit(before, previous);
}

void ContourGraphWidget::mousePressEvent(QMouseEvent* event) {
    if (read_only_ || event->button() != Qt::LeftButton || !within_grown_frame(event->position(), 10)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Taking the focus can make a spin box finish its edit and change the curve, so this comes
    // before the copy is made.
    setFocus(Qt::MouseFocusReason);
    const StyleContour before = contour_;
    const int previous = selected_;
    int index = hit_point(event->position());
    if (index < 0) {
        const std::optional<std::size_t> added =
            add_contour_point(contour_, static_cast<float>(input_for_x(event->position().x())),
                              static_cast<float>(output_for_y(event->position().y())));
        if (added) {
            index = static_cast<int>(*added);
        }
    }
    if (index >= 0) {
        selected_ = index;
        drag_index_ = index;
        drag_moved_ = false;
        press_position_ = event->position();
        // Copied after the add, so a new point belongs to the drag's starting curve and can be
        // dragged in the same gesture.
        drag_start_ = contour_;
    }
    // Runs after the drag state is set. If a callback loads another contour, the reset of
    // drag_index_ in set_contour() then stands.
    commit(before, previous);
    event->accept();
}

void ContourGraphWidget::mouseMoveEvent(QMouseEvent* event) {
    if (drag_index_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        drag_moved_ = true;
        apply_drag(event->position());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ContourGraphWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && drag_index_ >= 0) {
        // A plain click must not move a point that was hit a few pixels off its centre. Otherwise
        // the release position is applied once more, as the last move event may have been
        // elsewhere.
        if (drag_moved_ || event->position() != press_position_) {
            apply_drag(event->position());
        }
        drag_index_ = -1;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ContourGraphWidget::keyPressEvent(QKeyEvent* event) {
    if (read_only_ || contour_.points.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int count = static_cast<int>(contour_.points.size());
    // A reference into the list that edits change, so the levels are copied out before any of the
    // cases run.
    const StyleContourPoint& point = contour_.points[static_cast<std::size_t>(selected_)];
    // The steps start from whole levels: 99.6 counts as 100, and Right takes it to 101.
    const int input = static_cast<int>(std::lround(point.x));
    const int output = static_cast<int>(std::lround(point.y));
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    const auto select = [this](int index) {
        if (index != selected_) {
            selected_ = index;
            update();
            if (on_selection_changed) {
                on_selection_changed();
            }
        }
    };
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            delete_selected_point();
            break;
        case Qt::Key_PageUp:
            // Adding count keeps the remainder from going negative. With four points, Page Up on
            // index 0 goes to 3, and Page Down on 3 goes to 0.
            select((selected_ + count - 1) % count);
            break;
        case Qt::Key_PageDown:
            select((selected_ + 1) % count);
            break;
        case Qt::Key_Left:
            set_selected_levels(input - step, output);
            break;
        case Qt::Key_Right:
            set_selected_levels(input + step, output);
            break;
        case Qt::Key_Up:
            set_selected_levels(input, output + step);
            break;
        case Qt::Key_Down:
            set_selected_levels(input, output - step);
            break;
        default:
            QWidget::keyPressEvent(event);
            // Returns past the accept() below, so keys not used here can go on to the parent.
            return;
    }
    event->accept();
}

void ContourGraphWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The border and its width depend on the focus, so both focus events repaint.
    update();
}

void ContourGraphWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ContourGraphWidget::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& colors = theme();
    QPainter painter(this);
    painter.fillRect(rect(), colors.curves_graph_bg);
    const QRect frame = frame_rect();
    painter.fillRect(frame, colors.curves_graph_well_bg);
    const QRect plot = plot_rect();
    const int left = plot.left();
    const int top = plot.top();
    const int span = frame.width() - 7;
    const int right = left + span;
    const int bottom = top + span;

    // Grid lines at the quarters, in whole pixels: a span of 293 gives 73, 146 and 219. The middle
    // one is drawn stronger.
    const int offsets[] = {span / 4, span / 2, (3 * span) / 4};
    const int alphas[] = {50, 86, 50};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(with_alpha(colors.curves_graph_grid, alphas[i]), 1));
        painter.drawLine(left + offsets[i], top, left + offsets[i], bottom);
        painter.drawLine(left, top + offsets[i], right, top + offsets[i]);
    }
    painter.setPen(QPen(colors.curves_graph_diagonal, 1, Qt::DashLine));
    painter.drawLine(left, bottom, right, top);

    const bool focused = hasFocus();
    const int t = focused ? 2 : 1;
    const QColor border = focused ? colors.curves_graph_focus : colors.curves_graph_border;
    painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), t), border);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With bottom 309 and t =
    // 2 the band covers rows 308 and 309.
    painter.fillRect(QRect(frame.left(), frame.bottom() - t + 1, frame.width(), t), border);
    painter.fillRect(QRect(frame.left(), frame.top(), t, frame.height()), border);
    painter.fillRect(QRect(frame.right() - t + 1, frame.top(), t, frame.height()), border);

    painter.save();
    // Keeps the wide halo from painting over the border.
    painter.setClipRect(frame.adjusted(t, t, -t, -t));
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath curve(position_for_levels(0, table_[0]));
    for (int i = 1; i < 256; ++i) {
        curve.lineTo(position_for_levels(i, table_[static_cast<std::size_t>(i)]));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.curves_graph_curve_halo, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(curve);
    // Drawn over the 4 pixel halo, which leaves one pixel of it showing on each side of the line.
    painter.setPen(QPen(colors.curves_graph_ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(curve);
    // Lifts the clip, so that markers at level 0 or 255, whose centres lie 3 pixels inside the
    // frame, are drawn whole. It also undoes the antialiasing hint, which is therefore set again.
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < contour_.points.size(); ++i) {
        const StyleContourPoint& point = contour_.points[i];
        const QPointF centre = position_for_levels(point.x, point.y);
        const bool selected = !read_only_ && static_cast<int>(i) == selected_;
        const double radius = selected ? 5.5 : 4.2;
        painter.setPen(QPen(selected ? colors.curves_graph_focus : colors.curves_graph_ink, selected ? 2.0 : 1.4));
        painter.setBrush(selected ? colors.curves_graph_point_selected_bg : colors.curves_graph_point_bg);
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Squares mark corner points and circles the others.
        if (point.corner) {
            painter.drawRect(box);
        } else {
            painter.drawEllipse(box);
        }
    }
}

}  // namespace velmor::ui

// Heads-up overlays of running drags: the size pill beside shape, marquee,
// artboard and crop drags, the Move and Free Transform readout box (echoed to
// the status bar), the alignment lines of a snapped drag and the dashed box
// of a text box being dragged out. Each remembers the widget area it last
// covered, so a change repaints only the old and the new area.

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "ui/canvas/canvas_marks.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

using Kind = CanvasWidget::SnapMatch::Kind;

// Lines to ruler guides or the grid would only repeat what is already shown.
[[nodiscard]] bool draws_line(const CanvasWidget::SnapMatch& match) {
    // This relies on the order of the enumerators: kinds placed after Grid get a line, Grid and
    // those before it do not. A new kind has to be inserted with that in mind.
    return match.valid && static_cast<int>(match.kind) > static_cast<int>(Kind::Grid);
}

// Two extra pixels on each side take in pen widths and antialiased edges that spill over the
// remembered area.
[[nodiscard]] QRect grown(const QRect& rect) { return rect.adjusted(-2, -2, 2, 2); }

[[nodiscard]] QString size_text(const QRect& rect) {
    return CanvasWidget::tr("%1 x %2 px").arg(rect.width()).arg(rect.height());
}

}  // namespace

// Right and bottom are corrected before left and top, so in a widget too small for the box its top
// left corner stays visible. In a widget 800 wide, a box 100 wide at x 760 is moved to end at 795
// and so starts at 696. Visible rulers raise the left and top limits.
QRect CanvasWidget::readout_box_in_viewport(QRect box) const {
    const bool rulers = rulers_visible();
    const int min_left = rulers ? 36 : 4;
    const int min_top = rulers ? 28 : 4;
    const int max_right = width() - 5;
    const int max_bottom = height() - 5;
    if (box.right() > max_right) {
        box.moveRight(max_right);
    }
    if (box.bottom() > max_bottom) {
        box.moveBottom(max_bottom);
    }
    if (box.left() < min_left) {
        box.moveLeft(min_left);
    }
    if (box.top() < min_top) {
        box.moveTop(min_top);
    }
    return box;
}

// ---- Size pill.

void CanvasWidget::draw_drag_size_readout(QPainter& painter) const {
    // Both are in document coordinates; the anchor is mapped to the widget only when the pill is
    // placed. The first running drag in the chain supplies them.
    QRect rect;
    QPoint anchor;
    const bool marquee_tool = tool_ == CanvasTool::Marquee || tool_ == CanvasTool::EllipticalMarquee;
    if (shape_drag_.active && (shape_drag_.tool == CanvasTool::Rect || shape_drag_.tool == CanvasTool::Ellipse)) {
        rect = shape_drag_rect(shape_drag_.start, shape_drag_.current);
        anchor = shape_drag_.current;
    } else if (marquee_drag_active_ && marquee_resize_handle_ == 0 && marquee_tool) {
        rect = marquee_selection_rect(marquee_drag_start_, marquee_drag_current_);
        anchor = marquee_drag_current_;
    } else if (marquee_resize_handle_ != 0 && active_marquee_shape_) {
        rect = marquee_resize_rect_;
        anchor = marquee_resize_last_point_;
    } else if (artboard_drag_.mode == ArtboardDragMode::Create || artboard_drag_.mode == ArtboardDragMode::Resize) {
        rect = artboard_drag_.current_rect;
        // QRect's bottomRight is the last pixel inside, so one is added to reach the outer corner:
        // a rectangle 10 wide at 0 ends at 9, and the anchor sits at 10.
        anchor = rect.bottomRight() + QPoint(1, 1);
    } else if (tool_ == CanvasTool::Crop && crop_.drag_out_active) {
        rect = crop_drag_rect(crop_.drag_out_start, crop_.drag_out_current);
        anchor = crop_.drag_out_current;
    } else if (tool_ == CanvasTool::Crop && crop_.active && crop_.drag_handle != TransformHandle::None &&
               crop_.drag_handle != TransformHandle::Inside) {
        // Dragging the inside of the crop box moves it without changing its size, so that handle
        // shows no pill.
        rect = crop_.rect;
        anchor = rect.bottomRight() + QPoint(1, 1);
    } else {
        return;
    }
    // A drag without width or height yet has no size to show.
    if (!rect.isValid()) {
        return;
    }
    const QString text = size_text(rect);
    painter.save();
    // The pill is laid out in widget pixels, so the view's transform must not scale or rotate it.
    painter.resetTransform();
    painter.setFont(font());
    const QSize size = canvas_hud_pill_size(painter.fontMetrics(), text);
    const QRect box = readout_box_in_viewport(QRect(widget_position(anchor) + QPoint(12, 14), size));
    paint_canvas_hud_pill(painter, box, text);
    painter.restore();
}

// ---- Move and Free Transform readout.

QRect CanvasWidget::drag_readout_widget_rect() const {
    // The second part of the pair holds the lines of the box, the first the pieces of the status
    // text.
    const auto readout = transform_drag_readout();
    if (!readout || readout->second.isEmpty()) {
        return QRect();
    }
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : readout->second) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const int lines = static_cast<int>(readout->second.size());
    // Eight pixels of padding on either side, and a two pixel gap per line: three lines of height
    // 16 give 3 * 18 + 8 = 62. draw_transform_drag_readout steps through the lines with the same
    // numbers, so change both together.
    const QSize size(widest + 16, lines * (metrics.height() + 2) + 8);
    // The offset keeps the box below and to the right of the pointer until the viewport limits
    // push it back.
    return readout_box_in_viewport(QRect(last_widget_position_ + QPoint(16, 24), size));
}

void CanvasWidget::draw_transform_drag_readout(QPainter& painter) const {
    const QRect box = drag_readout_widget_rect();
    const auto readout = transform_drag_readout();
    if (!box.isValid() || !readout || readout->second.isEmpty()) {
        return;
    }
    // A paint may come before the next region update, so the box drawn now is added to the
    // remembered area. Otherwise its pixels could be left behind when the box moves on.
    drag_readout_area_ = drag_readout_area_.isValid() ? drag_readout_area_.united(box) : box;
    const ThemePalette& colors = theme();
    painter.save();
    painter.resetTransform();
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(QRectF(box), 4, 4, Qt::AbsoluteSize);
    QColor background = colors.canvas_hud_bg;
    background.setAlpha(236);
    painter.fillPath(path, background);
    painter.strokePath(path, QPen(colors.canvas_hud_border, 1));
    painter.setPen(colors.canvas_hud_text);
    const int line_height = painter.fontMetrics().height();
    int top = box.top() + 5;
    for (const QString& line : readout->second) {
        painter.drawText(QRect(box.left() + 8, top, box.width() - 16, line_height), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        // The same line pitch as in drag_readout_widget_rect, so the last line still ends inside
        // the box.
        top += line_height + 2;
    }
    painter.restore();
}

// Call this after the drag or pointer has changed. If the readout is gone the new box is null, and
// the union is just the old area, which erases it.
void CanvasWidget::update_drag_readout_region() {
    const QRect box = drag_readout_widget_rect();
    const QRect dirty = drag_readout_area_.isValid() ? drag_readout_area_.united(box) : box;
    if (dirty.isValid()) {
        update(grown(dirty));
    }
    drag_readout_area_ = box;
    if (!status_callback_) {
        return;
    }
    if (const auto readout = transform_drag_readout()) {
        const QString text = readout->first.join(QStringLiteral("    "));
        // The callback is called only when the text differs from the last one sent, so moves that
        // leave the values alone do not repeat it.
        if (!text.isEmpty() && text != drag_readout_status_) {
            drag_readout_status_ = text;
            status_callback_(text);
        }
    }
}

void CanvasWidget::clear_drag_readout() {
    // The area is forgotten before the repaint is requested. Clearing the status text as well lets
    // the next drag report again, even with identical values.
    const QRect old = std::exchange(drag_readout_area_, QRect());
    drag_readout_status_.clear();
    if (old.isValid()) {
        update(grown(old));
    }
}

// ---- Alignment lines.

bool CanvasWidget::snap_guides_shown() const {
    // Besides a running drag of one of these kinds, a document, the Smart Guides option and at
    // least one match worth a line are needed. Drawing and region tracking both ask here, so they
    // agree on visibility.
    const bool dragging = move_drag_active_ || (path_drag_kind_ >= 1 && path_drag_kind_ <= 3) ||
                          (shape_resize_drag_ && shape_resize_drag_->handle == TransformHandle::Inside);
    return dragging && document_ != nullptr && extra_shown(ViewExtra::SmartGuides) &&
           (draws_line(vertical_snap_guide_) || draws_line(horizontal_snap_guide_));
}

namespace {

// The widget line of one alignment: across is the line's widget coordinate,
// from and to its ends along it.
struct AlignmentLine {
    bool vertical = true;
    double across = 0.0;
    double from = 0.0;
    double to = 0.0;
};

// Returns no, one or two lines in widget coordinates. Painting and dirty area both use this
// result, so they cannot drift apart.
std::vector<AlignmentLine> guide_lines(const CanvasWidget& canvas, const CanvasWidget::SnapMatch& vertical,
                                          const CanvasWidget::SnapMatch& horizontal, double zoom) {
    std::vector<AlignmentLine> lines;
    // From 100 percent zoom up the line is rounded to a whole widget pixel; below that the mapped
    // position is kept.
    const auto snap = [zoom](double v) { return zoom >= 1.0 ? std::round(v) : v; };
    if (draws_line(vertical)) {
        // The line spans both rectangles: a moving one from 10 to 50 and a target from 80 to 120
        // give 10 to 120. Four widget pixels are then added at each end, whatever the zoom.
        const double top = std::min(vertical.moving_rect.top(), vertical.target_rect.top());
        const double bottom = std::max(vertical.moving_rect.bottom(), vertical.target_rect.bottom());
        const double x = snap(canvas.widget_position_f(QPointF(vertical.position, 0.0)).x());
        lines.push_back({true, x, canvas.widget_position_f(QPointF(vertical.position, top)).y() - 4.0,
                         canvas.widget_position_f(QPointF(vertical.position, bottom)).y() + 4.0});
    }
    if (draws_line(horizontal)) {
        const double left = std::min(horizontal.moving_rect.left(), horizontal.target_rect.left());
        const double right = std::max(horizontal.moving_rect.right(), horizontal.target_rect.right());
        const double y = snap(canvas.widget_position_f(QPointF(0.0, horizontal.position)).y());
        lines.push_back({false, y, canvas.widget_position_f(QPointF(left, horizontal.position)).x() - 4.0,
                         canvas.widget_position_f(QPointF(right, horizontal.position)).x() + 4.0});
    }
    return lines;
}

}  // namespace

QRect CanvasWidget::move_snap_guides_widget_rect() const {
    if (!snap_guides_shown()) {
        return QRect();
    }
    // The bands below suit lines along the widget's axes only, so in any other view the whole
    // widget counts as covered.
    if (!view_axis_aligned()) {
        return rect();
    }
    QRectF area;
    for (const AlignmentLine& line : guide_lines(*this, vertical_snap_guide_, horizontal_snap_guide_, zoom_)) {
        // Each band is three pixels wide and runs four past the line's ends, which gives a line
        // without thickness an area that can be united and repainted.
        const QRectF band = line.vertical ? QRectF(QPointF(line.across - 1.5, line.from - 4.0),
                                                   QPointF(line.across + 1.5, line.to + 4.0))
                                          : QRectF(QPointF(line.from - 4.0, line.across - 1.5),
                                                   QPointF(line.to + 4.0, line.across + 1.5));
        area = area.united(band);
    }
    // Rounded outwards, so no partly covered pixel is lost, then cut to the widget.
    return area.toAlignedRect().intersected(rect());
}

void CanvasWidget::draw_move_snap_guides(QPainter& painter) const {
    if (!snap_guides_shown()) {
        return;
    }
    // The lines are already in widget coordinates, hence the transform reset below and a pen that
    // stays one pixel wide.
    QPen pen(theme().canvas_snap_guide, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(pen);
    for (const AlignmentLine& line : guide_lines(*this, vertical_snap_guide_, horizontal_snap_guide_, zoom_)) {
        painter.drawLine(line.vertical ? QLineF(line.across, line.from, line.across, line.to)
                                       : QLineF(line.from, line.across, line.to, line.across));
    }
    painter.restore();
}

void CanvasWidget::update_move_snap_guides_region() {
    const QRect area = move_snap_guides_widget_rect();
    // Old and new areas are repainted together; when the lines have just vanished the new one is
    // empty and only the old remains.
    const QRect dirty = snap_guides_area_.isValid() ? snap_guides_area_.united(area) : area;
    if (dirty.isValid()) {
        update(grown(dirty));
    }
    snap_guides_area_ = area;
}

void CanvasWidget::clear_move_snap_guides() {
    // The matches are reset along with the area, since a stale match could bring its line back in
    // the next drag.
    vertical_snap_guide_ = SnapMatch{};
    horizontal_snap_guide_ = SnapMatch{};
    const QRect old = std::exchange(snap_guides_area_, QRect());
    if (old.isValid()) {
        update(grown(old));
    }
}

// ---- Text box.

void CanvasWidget::draw_text_rect_preview(QPainter& painter) const {
    // Switching to another tool hides the box even while the drag is still marked active.
    if (!type_box_drag_.active || tool_ != CanvasTool::Type) {
        return;
    }
    // The corners are mapped first and ordered afterwards, so the drag may go in any direction:
    // from (200, 150) to (120, 90) gives a box at (120, 90) of 80 by 60.
    const QPoint a = widget_position(type_box_drag_.start);
    const QPoint b = widget_position(type_box_drag_.end);
    const QRect box(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                    QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
    // Both sides must be tiny for the box to be skipped, so a plain click shows nothing but a
    // thin, tall drag does.
    if (box.width() <= 1 && box.height() <= 1) {
        return;
    }
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(65, 135, 220, 28));
    painter.drawRect(box);
    QPen pen(theme().canvas_layer_selection_border, 1);
    pen.setCosmetic(true);
    // Dashes are measured in pen widths, here five pixels on and four off.
    pen.setDashPattern({5.0, 4.0});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one pixel outline reaches one past the rectangle's width and height, so it is shrunk by
    // one to lie on the edge of the fill.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.restore();
}

}  // namespace velmor::ui

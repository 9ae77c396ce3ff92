/*
 * Paints a gradient bar with draggable handles and turns mouse gestures on it into callbacks that
 * name a row and a value. Painting and hit tests are built from the same path functions, so what
 * is drawn is also what can be grabbed. A press chooses a target and records the drag state, moves
 * report whole percents or enter the delete zone, and the release removes, activates or simply
 * ends the drag. Rows are indexes into lists that need not be sorted, so neighbours are found
 * through a sorted list of indexes. The opacity track flag switches the vertical layout, the way
 * the bar is filled and the selection rules together.
 */
#include "ui/appearance/gradient_stops_editor.h"

#include <QApplication>
#include <QCursor>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "core/color/gradient_tool.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Sorts indexes instead of stops, so a caller can walk in location order and still name the
// owner's rows. Locations 0.5, 0.0, 0.5 give rows 1, 0, 2: the two equal stops keep their list
// order.
template <typename Stop>
std::vector<int> stable_rows(const std::vector<Stop>& stops) {
    std::vector<int> rows(stops.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return stops[static_cast<std::size_t>(a)].location < stops[static_cast<std::size_t>(b)].location;
    });
    return rows;
}

// Returns the row that comes just before the given one in location order, or -1 for the first one.
// With locations 0.5, 0.0, 0.5, row 2 gives 0, row 0 gives 1 and row 1 gives -1.
template <typename Stop>
int previous_in(const std::vector<Stop>& stops, int row) {
    // The range check also guarantees that the search below finds the row, so its result can be
    // used without testing for the end.
    if (row < 0 || row >= static_cast<int>(stops.size())) {
        return -1;
    }
    const std::vector<int> rows = stable_rows(stops);
    const auto at = std::find(rows.begin(), rows.end(), row);
    return at == rows.begin() ? -1 : *(at - 1);
}

QPainterPath midpoint_diamond(double x, double y) {
    QPainterPath path;
    path.moveTo(x, y - 4.5);
    path.lineTo(x + 4.5, y);
    path.lineTo(x, y + 4.5);
    path.lineTo(x - 4.5, y);
    path.closeSubpath();
    return path;
}

// Tests the bounding box grown by 3 pixels on each side, not the exact outline, so a 9 pixel
// diamond has a 15 pixel target. The empty test is needed because a null box grown the same way
// would contain the widget's top left corner.
bool path_hit(const QPainterPath& path, QPoint point) {
    return !path.isEmpty() && path.controlPointRect().adjusted(-3, -3, 3, 3).contains(QPointF(point));
}

QPen outline_pen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

// The y of the tip of a colour handle with the opacity track on and off. Both lie 5 pixels below
// the top of the handle area, which starts at 61 or 33.
constexpr int kColorApexOn = 66;
constexpr int kColorApexOff = 38;

}  // namespace

// The template is local to this file, so these overloads are how other code gets the same order
// that is used here for neighbours and gradients.
std::vector<int> sorted_stop_rows(const std::vector<velmor::GradientStop>& stops) {
    return stable_rows(stops);
}
std::vector<int> sorted_stop_rows(const std::vector<velmor::GradientAlphaStop>& stops) {
    return stable_rows(stops);
}

GradientStopsEditorWidget::GradientStopsEditorWidget(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 66);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // follow a plain hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

QSize GradientStopsEditorWidget::sizeHint() const {
    return {420, opacity_track_enabled_ ? 96 : 66};
}

// Changes only the layout and the minimum height. The stops and both current rows stay as they
// are, even when the opacity track disappears.
void GradientStopsEditorWidget::set_opacity_track_enabled(bool on) {
    if (on == opacity_track_enabled_) {
        return;
    }
    opacity_track_enabled_ = on;
    setMinimumSize(320, on ? 96 : 66);
    // The size hint depends on the flag, so the layout has to be told to ask for it again.
    updateGeometry();
    update();
}

// New stops can put a handle under a pointer that has not moved, or take one away, and no mouse
// event follows. The cursor is therefore worked out again from the global pointer position.
void GradientStopsEditorWidget::refresh() {
    update_cursor(mapFromGlobal(QCursor::pos()));
    update();
}

// Replaces the colour stops without calling back to the owner. Push the stops before their
// midpoints: a changed count resets every colour midpoint to 0.5 here.
void GradientStopsEditorWidget::set_stops(const std::vector<velmor::GradientStop>& stops) {
    stops_ = stops;
    if (color_midpoints_.size() != stops_.size()) {
        color_midpoints_.assign(stops_.size(), 0.5f);
    }
    // With the track off, a non-empty list always ends up with a current row, as -1 is clamped to
    // 0. With the track on, -1 is kept, because an opacity stop may be the current one instead.
    if (!opacity_track_enabled_ || current_row_ >= 0) {
        const int count = static_cast<int>(stops_.size());
        current_row_ = count == 0 ? -1 : std::clamp(current_row_, 0, count - 1);
    }
    refresh();
}

void GradientStopsEditorWidget::set_color_midpoints(const std::vector<float>& midpoints) {
    color_midpoints_ = midpoints;
    // The midpoints run parallel to the stops: surplus values are dropped and missing ones become
    // 0.5.
    color_midpoints_.resize(stops_.size(), 0.5f);
    refresh();
}

// Selects a row without firing the changed callback, so an owner can call it from inside that
// callback. A row past the end becomes the last one.
void GradientStopsEditorWidget::set_current_row(int row) {
    const int count = static_cast<int>(stops_.size());
    int target = -1;
    if (count > 0) {
        // A negative row clears the selection only with the track on; with it off, the first stop
        // is chosen instead.
        target = row < 0 ? (opacity_track_enabled_ ? -1 : 0) : std::min(row, count - 1);
    }
    if (target == current_row_) {
        return;
    }
    current_row_ = target;
    // With the track on, a colour stop and an opacity stop are not current together. Clearing the
    // colour row leaves the opacity row alone.
    if (opacity_track_enabled_ && target >= 0) {
        current_opacity_row_ = -1;
    }
    refresh();
}

void GradientStopsEditorWidget::set_opacity_stops(const std::vector<velmor::GradientAlphaStop>& stops) {
    opacity_stops_ = stops;
    // A shorter list pulls the current row back to its last stop, and an empty one clears it. No
    // selection is made where there was none.
    if (current_opacity_row_ >= 0) {
        current_opacity_row_ =
            opacity_stops_.empty() ? -1 : std::min(current_opacity_row_, static_cast<int>(opacity_stops_.size()) - 1);
    }
    refresh();
}

void GradientStopsEditorWidget::set_current_opacity_row(int row) {
    const int count = static_cast<int>(opacity_stops_.size());
    const int target = row < 0 || count == 0 ? -1 : std::min(row, count - 1);
    if (target == current_opacity_row_) {
        return;
    }
    current_opacity_row_ = target;
    if (target >= 0) {
        current_row_ = -1;
    }
    refresh();
}

// The bar runs from x 10 to width - 12 inclusive, the same two pixels that locations 0 and 1 map
// to in x_from_position. At width 420 that is 10 to 408, which is 399 pixels.
QRect GradientStopsEditorWidget::bar_rect() const {
    const int top = opacity_track_enabled_ ? 30 : 2;
    return {10, top, std::max(0, width() - 21), 31};
}

QRect GradientStopsEditorWidget::handle_area_rect() const {
    const int top = opacity_track_enabled_ ? 61 : 33;
    // In a very short widget the bottom stops one pixel above the top, which QRect treats as
    // height 0, so the area contains no point.
    const int bottom = std::max(height() - 1, top - 1);
    return QRect(QPoint(0, top), QPoint(width() - 1, bottom));
}

// Does not look at the track flag itself, so callers test the flag before using it. It ends at y
// 27, just above the bar, which starts at 30 when the track is on.
QRect GradientStopsEditorWidget::opacity_handle_area_rect() const {
    return QRect(QPoint(0, 0), QPoint(width() - 1, 27));
}

// At width 420 the span is 398, so location 0.5 lands on 10 + 199 = 209. The span is at least 1,
// which keeps the inverse below from dividing by zero.
int GradientStopsEditorWidget::x_from_position(double location) const {
    const int span = std::max(1, width() - 22);
    return 10 + static_cast<int>(std::lround(std::clamp(location, 0.0, 1.0) * span));
}

// Inverse of x_from_position. Points beyond either end are clamped, so a drag past the bar reports
// exactly 0 or 1. The span is a double to keep the division from truncating.
double GradientStopsEditorWidget::position_from_x(int x) const {
    const double span = std::max(1, width() - 22);
    return std::clamp((x - 10) / span, 0.0, 1.0);
}

QPainterPath GradientStopsEditorWidget::handle_path(int row) const {
    QPainterPath path;
    // A bad row yields an empty path, which path_hit counts as a miss.
    if (row < 0 || row >= static_cast<int>(stops_.size())) {
        return path;
    }
    const double x = x_from_position(stops_[static_cast<std::size_t>(row)].location);
    const double a = opacity_track_enabled_ ? kColorApexOn : kColorApexOff;
    // The lower edge is held 2 pixels above the widget's last row boundary when the height leaves
    // no room for the full 23 pixels.
    const double b = std::min(a + 23, static_cast<double>(height() - 2));
    path.moveTo(x, a);
    path.lineTo(x + 8, a + 7);
    path.lineTo(x + 8, b);
    path.lineTo(x - 8, b);
    path.lineTo(x - 8, a + 7);
    path.closeSubpath();
    return path;
}

// Mirror image of the colour handle: the tip points down at the bar from y 24. The coordinates are
// fixed because this track exists only in the taller layout.
QPainterPath GradientStopsEditorWidget::opacity_handle_path(int row) const {
    QPainterPath path;
    if (row < 0 || row >= static_cast<int>(opacity_stops_.size())) {
        return path;
    }
    const double x = x_from_position(opacity_stops_[static_cast<std::size_t>(row)].location);
    path.moveTo(x, 24);
    path.lineTo(x + 8, 17);
    path.lineTo(x + 8, 2);
    path.lineTo(x - 8, 2);
    path.lineTo(x - 8, 17);
    path.closeSubpath();
    return path;
}

// Sorts the whole list again on each call. Nothing is cached, so the answer stays right while a
// drag is changing locations.
int GradientStopsEditorWidget::previous_row(Track track, int row) const {
    return track == Track::color ? previous_in(stops_, row) : previous_in(opacity_stops_, row);
}

// Indexes without a range check, so the row must already have been checked against the list of the
// same track.
double GradientStopsEditorWidget::track_location(Track track, int row) const {
    return track == Track::color ? stops_[static_cast<std::size_t>(row)].location
                                 : opacity_stops_[static_cast<std::size_t>(row)].location;
}

// The midpoint of a row lies between its predecessor in location order and the row itself, so the
// first stop in that order has none. With stops at 0.2 and 0.6 and a midpoint of 0.25, the diamond
// is at 0.2 + 0.4 * 0.25 = 0.3.
QPainterPath GradientStopsEditorWidget::midpoint_path(Track track, int row) const {
    const int count = static_cast<int>(track == Track::color ? stops_.size() : opacity_stops_.size());
    if (row < 0 || row >= count) {
        return {};
    }
    if (track == Track::color && row >= static_cast<int>(color_midpoints_.size())) {
        return {};
    }
    const int previous = previous_row(track, row);
    if (previous < 0) {
        return {};
    }
    const double prev = track_location(track, previous);
    const double own = track_location(track, row);
    // Two stops at one location leave no room between them, so there is no diamond to draw or
    // grab. It also keeps the division in mouseMoveEvent from meeting a zero distance when the
    // same test is made there.
    if (!(prev < own)) {
        return {};
    }
    const double fraction =
        std::clamp(static_cast<double>(track == Track::color ? color_midpoints_[static_cast<std::size_t>(row)]
                                                             : opacity_stops_[static_cast<std::size_t>(row)].midpoint),
                   0.0, 1.0);
    const double x = x_from_position(prev + (own - prev) * fraction);
    // With the track on, the bar covers y 30 to 60: opacity diamonds sit near its top edge and
    // colour diamonds near its bottom edge, so the two kinds do not overlap.
    const double y = track == Track::color ? (opacity_track_enabled_ ? 54 : 26) : (opacity_track_enabled_ ? 36 : 8);
    return midpoint_diamond(x, y);
}

QPainterPath GradientStopsEditorWidget::color_midpoint_path(int row) const {
    return midpoint_path(Track::color, row);
}

QPainterPath GradientStopsEditorWidget::opacity_midpoint_path(int row) const {
    return midpoint_path(Track::opacity, row);
}

// Searches from the last row down because painting goes up the rows. Where handles overlap, the
// one drawn on top is the one that gets hit.
int GradientStopsEditorWidget::hit_stop(QPoint point) const {
    for (int row = static_cast<int>(stops_.size()) - 1; row >= 0; --row) {
        if (path_hit(handle_path(row), point)) {
            return row;
        }
    }
    return -1;
}

int GradientStopsEditorWidget::hit_opacity_stop(QPoint point) const {
    if (!opacity_track_enabled_) {
        return -1;
    }
    for (int row = static_cast<int>(opacity_stops_.size()) - 1; row >= 0; --row) {
        if (path_hit(opacity_handle_path(row), point)) {
            return row;
        }
    }
    return -1;
}

int GradientStopsEditorWidget::hit_color_midpoint(QPoint point) const {
    // midpoint_path gives coordinates for both layouts, but diamonds are painted only with the
    // track on, so the hit test has to refuse them here.
    if (!opacity_track_enabled_) {
        return -1;
    }
    for (int row = static_cast<int>(stops_.size()) - 1; row >= 0; --row) {
        if (path_hit(color_midpoint_path(row), point)) {
            return row;
        }
    }
    return -1;
}

int GradientStopsEditorWidget::hit_opacity_midpoint(QPoint point) const {
    if (!opacity_track_enabled_) {
        return -1;
    }
    for (int row = static_cast<int>(opacity_stops_.size()) - 1; row >= 0; --row) {
        if (path_hit(opacity_midpoint_path(row), point)) {
            return row;
        }
    }
    return -1;
}

// Builds the gradient in location order from the widget's copies. Colour midpoints come from
// color_midpoints_, not from the midpoint inside each stop, and a colour stop's own opacity is not
// carried over.
velmor::LayerStyleGradient GradientStopsEditorWidget::color_gradient(bool with_opacity) const {
    velmor::LayerStyleGradient gradient;
    for (const int row : sorted_stop_rows(stops_)) {
        const auto& stop = stops_[static_cast<std::size_t>(row)];
        velmor::GradientColorStop color;
        color.location = stop.location;
        color.color = stop.color;
        color.midpoint = static_cast<std::size_t>(row) < color_midpoints_.size()
                             ? color_midpoints_[static_cast<std::size_t>(row)]
                             : 0.5f;
        color.kind = velmor::GradientColorStopKind::color;
        color.intensity = 0.0f;
        gradient.definition.color_stops.push_back(color);
    }
    if (with_opacity) {
        for (const int row : sorted_stop_rows(opacity_stops_)) {
            gradient.definition.alpha_stops.push_back(opacity_stops_[static_cast<std::size_t>(row)]);
        }
    }
    return gradient;
}

std::uint32_t GradientStopsEditorWidget::style_color_at(double location) const {
    const velmor::RgbColor c =
        velmor::gradient_color(color_gradient(false), static_cast<float>(location), false, false);
    // Each channel is widened to 32 bits before it is shifted. Red 255, green 128, blue 0 gives
    // 0x80FF, which mousePressEvent takes apart again in the same order.
    return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16);
}

// Needs only the opacity stops, so the gradient is built without colours. A new opacity stop takes
// its starting value from here.
double GradientStopsEditorWidget::opacity_at(double location) const {
    velmor::LayerStyleGradient gradient;
    for (const int row : sorted_stop_rows(opacity_stops_)) {
        gradient.definition.alpha_stops.push_back(opacity_stops_[static_cast<std::size_t>(row)]);
    }
    return velmor::gradient_stop_opacity(gradient, static_cast<float>(location), false);
}

int GradientStopsEditorWidget::bar_sample_count() const {
    // At least 2 samples, because paintEvent divides by the count minus one. The upper limit
    // bounds the work on a very wide bar.
    return std::clamp(bar_rect().width(), 2, 1024);
}

// Layers go from back to front: checkerboard, gradient, border, midpoints, handles. The
// checkerboard must come first so that it shows through the transparent parts of the fill.
void GradientStopsEditorWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const ThemePalette& palette = theme();
    const QRect bar = bar_rect();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The 8 pixel cells do not fit the bar evenly: four rows cover 32 pixels of its 31. The clip
    // cuts off what sticks out at the right and the bottom.
    painter.setClipRect(bar);
    for (int y = bar.top(); y <= bar.bottom(); y += 8) {
        for (int x = bar.left(); x <= bar.right(); x += 8) {
            const bool light = ((x - bar.left()) / 8 + (y - bar.top()) / 8) % 2 == 0;
            painter.fillRect(QRect(x, y, 8, 8), light ? QColor(210, 215, 222) : QColor(140, 148, 158));
        }
    }
    QLinearGradient fill(QPointF(bar.left(), 0), QPointF(bar.right(), 0));
    // QLinearGradient blends in a straight line between its stops. Taking about one sample per
    // pixel lets it follow whatever curve the colour and opacity functions give between the stops.
    if (opacity_track_enabled_) {
        const velmor::LayerStyleGradient gradient = color_gradient(true);
        const int samples = bar_sample_count();
        for (int i = 0; i < samples; ++i) {
            // The first sample is exactly 0 and the last exactly 1, so both ends of the bar show
            // their true colour.
            const double t = static_cast<double>(i) / (samples - 1);
            const velmor::RgbColor c = velmor::gradient_color(gradient, static_cast<float>(t), false, false);
            const float opacity =
                std::clamp(velmor::gradient_stop_opacity(gradient, static_cast<float>(t), false), 0.0f, 1.0f);
            fill.setColorAt(t, QColor(c.r, c.g, c.b, static_cast<int>(std::lround(opacity * 255.0f))));
        }
    } else {
        // Here opacity belongs to the colour stops themselves, and neither opacity_stops_ nor
        // color_midpoints_ takes part.
        for (const auto& stop : velmor::normalized_gradient_stops(stops_)) {
            fill.setColorAt(stop.location, QColor(stop.color.r, stop.color.g, stop.color.b, stop.opacity));
        }
    }
    painter.fillRect(bar, fill);
    painter.setClipping(false);
    painter.setPen(outline_pen(palette.swatch_border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (opacity_track_enabled_) {
        for (const Track track : {Track::color, Track::opacity}) {
            const int count = static_cast<int>(track == Track::color ? stops_.size() : opacity_stops_.size());
            for (int row = 0; row < count; ++row) {
                const QPainterPath path = midpoint_path(track, row);
                if (path.isEmpty()) {
                    continue;
                }
                const bool dragged = dragging_midpoint_ && drag_track_ == track && drag_row_ == row;
                painter.setPen(outline_pen(dragged ? palette.accent_control : palette.gradient_midpoint_outline, 1.5));
                painter.setBrush(palette.gradient_midpoint_fill);
                painter.drawPath(path);
            }
        }
    }
    // A handle dragged into the delete zone is left out of the painting, which previews its
    // removal. The stop is still in the list, so the handle comes back if the pointer returns.
    const auto hidden = [&](Track track, int row) {
        return in_delete_zone_ && !dragging_midpoint_ && drag_track_ == track && drag_row_ == row;
    };
    for (int row = 0; row < static_cast<int>(stops_.size()); ++row) {
        if (hidden(Track::color, row)) {
            continue;
        }
        const auto& stop = stops_[static_cast<std::size_t>(row)];
        painter.setPen(outline_pen(row == current_row_ ? palette.accent_control : palette.gradient_stop_outline, 2));
        painter.setBrush(QColor(stop.color.r, stop.color.g, stop.color.b, stop.opacity));
        painter.drawPath(handle_path(row));
    }
    if (opacity_track_enabled_) {
        for (int row = 0; row < static_cast<int>(opacity_stops_.size()); ++row) {
            if (hidden(Track::opacity, row)) {
                continue;
            }
            const float opacity = std::clamp(opacity_stops_[static_cast<std::size_t>(row)].opacity, 0.0f, 1.0f);
            // Opaque is black and transparent is white: opacity 1 gives 0, opacity 0 gives 255,
            // and 0.5 rounds to 128 and gives 127.
            const int gray = 255 - static_cast<int>(std::lround(opacity * 255.0f));
            painter.setPen(
                outline_pen(row == current_opacity_row_ ? palette.accent_control : palette.gradient_stop_outline, 2));
            painter.setBrush(QColor(gray, gray, gray));
            painter.drawPath(opacity_handle_path(row));
        }
    }
}

// Targets are tried in a fixed order: midpoints, opacity handles, colour handles, the bar, then
// the empty areas where a click adds a stop. update_cursor has to agree with this order for the
// cursor to tell the truth.
void GradientStopsEditorWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Starts a gesture and drops what is left of the last one. Passing moved as true skips the
    // start distance, so a stop that was just added follows the pointer at once.
    const auto begin = [&](Track track, int row, bool midpoint, bool moved) {
        drag_track_ = track;
        drag_row_ = row;
        dragging_midpoint_ = midpoint;
        press_point_ = point;
        drag_moved_ = moved;
        in_delete_zone_ = false;
    };
    const auto finish = [&] {
        update_cursor(point);
        update();
        event->accept();
    };
    const int opacity_midpoint = hit_opacity_midpoint(point);
    const int color_midpoint = hit_color_midpoint(point);
    if (opacity_midpoint >= 0 || color_midpoint >= 0) {
        reclicked_current_ = false;
        if (opacity_midpoint >= 0) {
            begin(Track::opacity, opacity_midpoint, true, true);
            // The selection is stored before the callback runs, so an owner that answers by
            // setting the same row meets the early return in the setter.
            current_opacity_row_ = opacity_midpoint;
            current_row_ = -1;
            if (on_current_opacity_row_changed) {
                on_current_opacity_row_changed(opacity_midpoint);
            }
        } else {
            begin(Track::color, color_midpoint, true, true);
            current_row_ = color_midpoint;
            current_opacity_row_ = -1;
            if (on_current_row_changed) {
                on_current_row_changed(color_midpoint);
            }
        }
        finish();
        return;
    }
    if (const int row = hit_opacity_stop(point); row >= 0) {
        current_opacity_row_ = row;
        current_row_ = -1;
        begin(Track::opacity, row, false, false);
        // Only colour stops can be activated by a second click, so the flag is cleared for opacity
        // stops.
        reclicked_current_ = false;
        if (on_current_opacity_row_changed) {
            on_current_opacity_row_changed(row);
        }
        finish();
        return;
    }
    if (const int row = hit_stop(point); row >= 0) {
        // Must be read before current_row_ is overwritten. The release uses it to tell a click on
        // the stop that was already current from one that only selected it.
        reclicked_current_ = row == current_row_;
        current_row_ = row;
        if (opacity_track_enabled_) {
            current_opacity_row_ = -1;
        }
        begin(Track::color, row, false, false);
        if (on_current_row_changed) {
            on_current_row_changed(row);
        }
        finish();
        return;
    }
    const QRect bar = bar_rect();
    const double t = position_from_x(point.x());
    // With a colour stop current, a click on the bar samples the colour under the pointer for that
    // stop. No drag is started.
    if (current_row_ >= 0 && current_row_ < static_cast<int>(stops_.size()) && bar.contains(point)) {
        if (on_stop_color_picked) {
            QColor color;
            if (opacity_track_enabled_) {
                const std::uint32_t packed = style_color_at(t);
                color = QColor(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff);
            } else {
                // The packed value holds alpha in its top byte, which is ignored here because only
                // a colour is reported.
                const std::uint32_t packed =
                    velmor::gradient_color_at(velmor::normalized_gradient_stops(stops_), 1.0f, false, t);
                color = QColor(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff);
            }
            on_stop_color_picked(current_row_, color);
        }
        event->accept();
        return;
    }
    // With no colour stop current there is nothing to give a colour to, so the click is accepted
    // and has no effect.
    if (opacity_track_enabled_ && bar.contains(point)) {
        event->accept();
        return;
    }
    if (opacity_track_enabled_ && opacity_handle_area_rect().contains(point)) {
        if (!on_opacity_stop_added) {
            event->accept();
            return;
        }
        velmor::GradientAlphaStop stop;
        stop.location = static_cast<float>(t);
        // The new stop starts with the opacity the gradient already has at this point.
        stop.opacity = static_cast<float>(opacity_at(t));
        stop.midpoint = 0.5f;
        // The owner inserts the stop and returns its row; a negative row means it was refused, and
        // then neither the selection nor the drag state changes.
        const int row = on_opacity_stop_added(stop);
        if (row < 0) {
            event->accept();
            return;
        }
        current_opacity_row_ = row;
        current_row_ = -1;
        begin(Track::opacity, row, false, true);
        reclicked_current_ = false;
        finish();
        return;
    }
    if (handle_area_rect().contains(point)) {
        if (!on_stop_added) {
            event->accept();
            return;
        }
        velmor::GradientStop stop;
        stop.location = static_cast<float>(t);
        if (opacity_track_enabled_) {
            const std::uint32_t packed = style_color_at(t);
            stop.color = {static_cast<std::uint8_t>(packed & 0xff), static_cast<std::uint8_t>((packed >> 8) & 0xff),
                          static_cast<std::uint8_t>((packed >> 16) & 0xff)};
            // With the track on, opacity lives in the opacity stops, so a colour stop is added
            // fully opaque.
            stop.opacity = 255;
        } else {
            const std::uint32_t packed =
                velmor::gradient_color_at(velmor::normalized_gradient_stops(stops_), 1.0f, false, t);
            stop.color = {static_cast<std::uint8_t>(packed & 0xff), static_cast<std::uint8_t>((packed >> 8) & 0xff),
                          static_cast<std::uint8_t>((packed >> 16) & 0xff)};
            // Without the track, the new stop takes over the opacity of the bar at this point
            // along with the colour.
            stop.opacity = static_cast<std::uint8_t>((packed >> 24) & 0xff);
        }
        stop.intensity = 0.0f;
        stop.midpoint = 0.5f;
        const int row = on_stop_added(stop);
        if (row < 0) {
            event->accept();
            return;
        }
        current_row_ = row;
        if (opacity_track_enabled_) {
            current_opacity_row_ = -1;
        }
        begin(Track::color, row, false, true);
        reclicked_current_ = false;
        finish();
        return;
    }
    QWidget::mousePressEvent(event);
    // Passes the click on to the parent, since it hit none of the targets.
    event->ignore();
}

// Either shows the hover cursor or carries on the drag begun by the press. Stops and midpoints are
// only reported here; they move on screen once the owner pushes new values. drag_row_ stays fixed,
// so the owner must keep the row order unchanged during a drag.
void GradientStopsEditorWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton) || drag_row_ < 0) {
        update_cursor(point);
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int count = static_cast<int>(drag_track_ == Track::color ? stops_.size() : opacity_stops_.size());
    // The setters do not adjust drag_row_, so a list that got shorter during the drag could leave
    // it out of range for the lookups below.
    if (drag_row_ >= count) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (dragging_midpoint_) {
        const int previous = previous_row(drag_track_, drag_row_);
        if (previous >= 0) {
            const double prev = track_location(drag_track_, previous);
            const double own = track_location(drag_track_, drag_row_);
            if (prev < own) {
                // The pointer is measured relative to the two neighbouring stops. Between stops at
                // 0.2 and 0.6, a pointer at 0.5 gives 0.75, reported as 75. The limits of 5 and 95
                // keep the diamond away from both stops.
                const double fraction = (position_from_x(point.x()) - prev) / (own - prev);
                const int percent = std::clamp(static_cast<int>(std::lround(fraction * 100.0)), 5, 95);
                const auto& report = drag_track_ == Track::color ? on_color_midpoint_moved : on_opacity_midpoint_moved;
                if (report) {
                    report(drag_row_, percent);
                }
            }
        }
        event->accept();
        return;
    }
    // Vertical band in which a dragged stop stays alive, both ends included. It reaches a little
    // beyond the handles, so small slips do not remove a stop. For opacity stops it is y -8 to 35;
    // for colour stops its lower end follows the widget's height.
    int band_top = 0;
    int band_bottom = 0;
    if (drag_track_ == Track::opacity) {
        band_top = -8;
        band_bottom = 35;
    } else if (opacity_track_enabled_) {
        band_top = 53;
        band_bottom = std::max(height(), 61) + 7;
    } else {
        band_top = 25;
        band_bottom = std::max(height(), 33) + 7;
    }
    // Removal is offered only from three stops up, so at least two remain. With two, pulling a
    // handle away just goes on moving it sideways.
    if ((point.y() < band_top || point.y() > band_bottom) && count >= 3) {
        in_delete_zone_ = true;
        // Marks a real drag, so coming back into the band resumes the move without the start
        // distance, and the release is not taken for a click.
        drag_moved_ = true;
        update();
        event->accept();
        return;
    }
    const QPoint delta = point - press_point_;
    // Small jitter during a click must not move the stop, and it must not spoil the second click
    // that activates it.
    if (!drag_moved_ && std::abs(delta.x()) + std::abs(delta.y()) < QApplication::startDragDistance()) {
        update_cursor(point);
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The handle was hidden in the delete zone, so coming back needs a repaint even if the owner
    // reports no change.
    const bool was_hidden = in_delete_zone_;
    drag_moved_ = true;
    in_delete_zone_ = false;
    if (was_hidden) {
        update();
    }
    // Uses the pointer's absolute position, not its offset from the press, so the handle's tip
    // lines up with the pointer once the drag starts. At width 420, x 209 reports 50.
    const int percent = static_cast<int>(std::lround(position_from_x(point.x()) * 100.0));
    const auto& report = drag_track_ == Track::color ? on_stop_moved : on_opacity_stop_moved;
    if (report) {
        report(drag_row_, percent);
    }
    event->accept();
}

// The drag state is copied and cleared first, so code that a callback runs already sees the drag
// as ended.
void GradientStopsEditorWidget::mouseReleaseEvent(QMouseEvent* event) {
    const Track track = drag_track_;
    const int row = drag_row_;
    const bool midpoint = dragging_midpoint_;
    drag_row_ = -1;
    dragging_midpoint_ = false;
    if (event->button() == Qt::LeftButton && row >= 0) {
        // Midpoint moves were reported along the way, so nothing is left to send. The repaint
        // takes the drag highlight off the diamond.
        if (midpoint) {
            reclicked_current_ = false;
            in_delete_zone_ = false;
            update_cursor(event->position().toPoint());
            update();
            event->accept();
            return;
        }
        const auto& remove = track == Track::color ? on_stop_removed : on_opacity_stop_removed;
        if (in_delete_zone_ && remove) {
            reclicked_current_ = false;
            // Cleared before the callback, because the owner may push new stops from inside it and
            // the painting must not hide a handle by then.
            in_delete_zone_ = false;
            remove(row);
            event->accept();
            return;
        }
        // Activation needs a stop that was current before the press and a pointer that stayed
        // within the start distance. A first click therefore only selects.
        if (track == Track::color && reclicked_current_ && !drag_moved_) {
            reclicked_current_ = false;
            if (on_stop_activated) {
                on_stop_activated(row);
            }
            event->accept();
            return;
        }
    }
    // A release in the delete zone with no remove callback set ends here, and the repaint brings
    // the hidden handle back.
    const bool repaint = in_delete_zone_;
    reclicked_current_ = false;
    in_delete_zone_ = false;
    if (repaint) {
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void GradientStopsEditorWidget::leaveEvent(QEvent* event) {
    // During a drag the pointer may leave the widget, and the cursor is kept until the gesture
    // ends.
    if (drag_row_ < 0) {
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

// Shows in advance what a press at this point would do. The cross appears on the bar only while a
// colour stop is current, since only then does a click there pick a colour.
void GradientStopsEditorWidget::update_cursor(QPoint point) {
    if (!rect().contains(point)) {
        unsetCursor();
        return;
    }
    if (hit_color_midpoint(point) >= 0 || hit_opacity_midpoint(point) >= 0) {
        setCursor(Qt::SizeHorCursor);
    } else if (hit_stop(point) >= 0 || hit_opacity_stop(point) >= 0) {
        setCursor(Qt::PointingHandCursor);
    } else if (bar_rect().contains(point) && current_row_ >= 0 && current_row_ < static_cast<int>(stops_.size())) {
        setCursor(Qt::CrossCursor);
    } else if (handle_area_rect().contains(point) ||
               (opacity_track_enabled_ && opacity_handle_area_rect().contains(point))) {
        setCursor(Qt::CrossCursor);
    } else {
        unsetCursor();
    }
}

}  // namespace velmor::ui

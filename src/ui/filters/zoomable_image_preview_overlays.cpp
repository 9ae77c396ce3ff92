// The spatial overlays of the zoomable preview: geometry, hit tests, handle
// drags and drawing.

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "ui/filters/zoomable_image_preview.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Kept squared so that the hit tests can compare squared distances without a square root; the
// limit itself still counts as a hit.
constexpr double kHitRadiusSquared = 121.0;  // 11 pixels
// Matches the hit radius, so a handle on the picture's edge can also be grabbed from just outside
// the picture.
constexpr double kHitMargin = 11.0;
constexpr double kHandleDiameter = 11.0;

// NaN needs its own case because std::clamp would hand it back unchanged, and NaN never equals
// itself, so the setters would see a change each time. Infinities end up at 0 or 1.
double unit(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

QPointF unit_point(QPointF p) { return {unit(p.x()), unit(p.y())}; }

double wrap_angle(double degrees) {
    // The remainder of an infinity or NaN is NaN, which would spread into every handle position
    // computed from the angle.
    if (!std::isfinite(degrees)) {
        return 0.0;
    }
    // The result lies between -180 and 180 with both ends possible: 270 becomes -90, 180 stays
    // 180, and 540 becomes -180 because ties go to the even multiple of 360.
    double wrapped = std::remainder(degrees, 360.0);
    if (wrapped < -180.0) {
        wrapped += 360.0;
    }
    return wrapped;
}

double squared_distance(QPointF a, QPointF b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

QColor dark(int alpha) { return {18, 20, 23, alpha}; }

QColor accent() { return theme().accent_control; }

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join = Qt::BevelJoin) {
    QPen p(color, width);
    p.setCapStyle(cap);
    p.setJoinStyle(join);
    return p;
}

void draw_centre_cross(QPainter& painter, QPointF c) {
    const QLineF horizontal(c - QPointF(9, 0), c + QPointF(9, 0));
    const QLineF vertical(c - QPointF(0, 9), c + QPointF(0, 9));
    painter.setPen(pen(dark(230), 5, Qt::RoundCap));
    painter.drawLine(horizontal);
    painter.drawLine(vertical);
    painter.setPen(pen(accent(), 2, Qt::RoundCap));
    painter.drawLine(horizontal);
    painter.drawLine(vertical);
}

QRectF handle_rect(QPointF c, double diameter) {
    return {c.x() - diameter / 2, c.y() - diameter / 2, diameter, diameter};
}

}  // namespace

// QPointF compares its coordinates approximately while the radius must match exactly, so a
// vanishingly small shift of the center counts as no change.
bool NormalizedCenterRadiusOverlay::operator==(const NormalizedCenterRadiusOverlay& other) const {
    return center == other.center && radius == other.radius;
}

bool NormalizedTiltShiftOverlay::operator==(const NormalizedTiltShiftOverlay& other) const {
    return center == other.center && angle_degrees == other.angle_degrees &&
           focus_half_width == other.focus_half_width && transition_width == other.transition_width;
}

// Limits the center and a given radius to 0..1. A missing radius stays missing, which means a
// center without a circle. Applying it twice gives the same value as applying it once.
NormalizedCenterRadiusOverlay normalized_overlay(NormalizedCenterRadiusOverlay value) {
    value.center = unit_point(value.center);
    if (value.radius) {
        value.radius = unit(*value.radius);
    }
    return value;
}

NormalizedTiltShiftOverlay normalized_overlay(NormalizedTiltShiftOverlay value) {
    value.center = unit_point(value.center);
    value.angle_degrees = wrap_angle(value.angle_degrees);
    value.focus_half_width = unit(value.focus_half_width);
    value.transition_width = unit(value.transition_width);
    return value;
}

// These strings leave the widget as property values through publish_overlay_state, so renaming one
// changes what readers of the properties see.
QString ZoomableImagePreview::overlay_handle_name(OverlayHandle handle) {
    switch (handle) {
    case OverlayHandle::Center:
        return QStringLiteral("center");
    case OverlayHandle::Radius:
        return QStringLiteral("radius");
    case OverlayHandle::TiltCenter:
        return QStringLiteral("tiltCenter");
    case OverlayHandle::TiltAngle:
        return QStringLiteral("tiltAngle");
    case OverlayHandle::TiltFocus:
        return QStringLiteral("tiltFocus");
    case OverlayHandle::TiltTransition:
        return QStringLiteral("tiltTransition");
    case OverlayHandle::None:
        break;
    }
    return QStringLiteral("none");
}

// Code below treats a handle that is neither None nor accepted here as a tilt handle. A new kind
// of handle therefore has to be weighed against each caller of this test.
bool ZoomableImagePreview::is_center_radius_handle(OverlayHandle handle) {
    return handle == OverlayHandle::Center || handle == OverlayHandle::Radius;
}

// ---- setters and reports ----

void ZoomableImagePreview::set_center_radius_overlay(std::optional<NormalizedCenterRadiusOverlay> overlay) {
    // Normalized before the comparison because the stored overlay is normalized too. A radius of
    // 1.2 set twice is stored as 1.0 and then recognized as unchanged.
    if (overlay) {
        overlay = normalized_overlay(*overlay);
    }
    if (overlay == center_radius_overlay_) {
        return;
    }
    // Taking the overlay away in the middle of its own drag ends the drag silently: no final value
    // is reported, and the start value for a cancel is dropped.
    if (is_center_radius_handle(drag_handle_) && !overlay) {
        drag_handle_ = OverlayHandle::None;
        drag_moved_ = false;
        center_radius_drag_start_.reset();
    }
    center_radius_overlay_ = overlay;
    // During a drag the requested value belongs to the pointer and may be ahead of the overlay set
    // here, so it is left alone. Outside a drag it follows the overlay.
    if (drag_handle_ == OverlayHandle::None && overlay) {
        requested_center_radius_ = *overlay;
    }
    const QString text =
        overlay ? QCoreApplication::translate("QObject", "Drag the center or radius handle to position the filter. "
                                                         "Drag elsewhere to pan; the mouse wheel zooms.")
                : QCoreApplication::translate("QObject", "Drag to pan. The mouse wheel zooms.");
    setToolTip(text);
    setAccessibleDescription(text);
    // Comes after the overlay and the drag handle are updated, since both are read from the
    // members.
    publish_overlay_state();
    update();
}

void ZoomableImagePreview::set_center_radius_changed_callback(CenterRadiusChanged callback) {
    center_radius_changed_callback_ = std::move(callback);
}

void ZoomableImagePreview::set_tilt_shift_overlay(std::optional<NormalizedTiltShiftOverlay> overlay) {
    if (overlay) {
        overlay = normalized_overlay(*overlay);
    }
    if (overlay == tilt_shift_overlay_) {
        return;
    }
    // None has to be excluded explicitly, because is_center_radius_handle is false for it as well.
    // A drag of the center or radius handle goes on when only the tilt overlay is removed.
    if (drag_handle_ != OverlayHandle::None && !is_center_radius_handle(drag_handle_) && !overlay) {
        drag_handle_ = OverlayHandle::None;
        drag_moved_ = false;
        tilt_shift_drag_start_.reset();
    }
    tilt_shift_overlay_ = overlay;
    if (drag_handle_ == OverlayHandle::None && overlay) {
        requested_tilt_shift_ = *overlay;
    }
    publish_overlay_state();
    update();
}

void ZoomableImagePreview::set_tilt_shift_changed_callback(TiltShiftChanged callback) {
    tilt_shift_changed_callback_ = std::move(callback);
}

// Only reports the wanted value and leaves center_radius_overlay_ as it is. The drawn overlay
// moves when the receiver answers with set_center_radius_overlay. `final` is false while a drag
// runs and true for the value that closes it.
void ZoomableImagePreview::request_center_radius_overlay(const NormalizedCenterRadiusOverlay& value, bool final) {
    if (center_radius_changed_callback_) {
        // A copy: the callback may replace itself.
        const CenterRadiusChanged callback = center_radius_changed_callback_;
        callback(normalized_overlay(value), final);
    }
}

void ZoomableImagePreview::request_tilt_shift_overlay(const NormalizedTiltShiftOverlay& value, bool final) {
    if (tilt_shift_changed_callback_) {
        const TiltShiftChanged callback = tilt_shift_changed_callback_;
        callback(normalized_overlay(value), final);
    }
}

// Mirrors the overlays and the drag into dynamic properties of the widget. It has to run after
// each change of an overlay or of drag_handle_, or the properties go stale. Absent fractions and
// percentages read -1, which lies outside their valid ranges.
void ZoomableImagePreview::publish_overlay_state() {
    const auto& cr = center_radius_overlay_;
    const auto& ts = tilt_shift_overlay_;
    const bool radius = cr && cr->radius.has_value();
    const QString handle = overlay_handle_name(drag_handle_);
    const bool tilt_dragging = drag_handle_ != OverlayHandle::None && !is_center_radius_handle(drag_handle_);
    setProperty("filterSpatialOverlayVisible", cr.has_value() || ts.has_value());
    setProperty("filterSpatialRadiusVisible", radius);
    setProperty("filterCenterXNormalized", cr ? cr->center.x() : -1.0);
    setProperty("filterCenterYNormalized", cr ? cr->center.y() : -1.0);
    setProperty("filterRadiusNormalized", radius ? *cr->radius : -1.0);
    // Rounded to whole percent with halves going up: 0.375 gives 37.5 and is published as 38. The
    // tilt percentages further down stay unrounded.
    setProperty("filterCenterXPercent", cr ? static_cast<int>(std::lround(cr->center.x() * 100)) : -1);
    setProperty("filterCenterYPercent", cr ? static_cast<int>(std::lround(cr->center.y() * 100)) : -1);
    setProperty("filterRadiusPercent", radius ? static_cast<int>(std::lround(*cr->radius * 100)) : -1);
    setProperty("filterSpatialDragging", drag_handle_ != OverlayHandle::None);
    setProperty("filterSpatialDragHandle", handle);
    setProperty("filterTiltShiftOverlayVisible", ts.has_value());
    setProperty("filterTiltShiftCenterXNormalized", ts ? ts->center.x() : -1.0);
    setProperty("filterTiltShiftCenterYNormalized", ts ? ts->center.y() : -1.0);
    // An absent overlay reads 0 here and not -1, since -1 is a valid angle;
    // filterTiltShiftOverlayVisible tells the two cases apart.
    setProperty("filterTiltShiftAngleDegrees", ts ? ts->angle_degrees : 0.0);
    setProperty("filterTiltShiftFocusHalfWidthNormalized", ts ? ts->focus_half_width : -1.0);
    setProperty("filterTiltShiftTransitionWidthNormalized", ts ? ts->transition_width : -1.0);
    setProperty("filterTiltShiftFocusHalfWidthPercent", ts ? ts->focus_half_width * 100 : -1.0);
    setProperty("filterTiltShiftTransitionWidthPercent", ts ? ts->transition_width * 100 : -1.0);
    setProperty("filterTiltShiftDragging", tilt_dragging);
    // Reads "none" while a center or radius handle is dragged, whereas filterSpatialDragHandle
    // names the handle of either overlay.
    setProperty("filterTiltShiftDragHandle", tilt_dragging ? handle : QStringLiteral("none"));
    const QPointF none(-1, -1);
    setProperty("filterTiltShiftCenterPoint", ts ? tilt_center_point() : none);
    setProperty("filterTiltShiftAngleHandlePoint", ts ? tilt_angle_handle_point() : none);
    // Only the handle on the positive side is published; its partner is the mirror image through
    // the center point.
    setProperty("filterTiltShiftFocusHandlePoint", ts ? tilt_focus_handle_point(1.0) : none);
    setProperty("filterTiltShiftTransitionHandlePoint", ts ? tilt_transition_handle_point(1.0) : none);
}

// ---- geometry ----

QPointF ZoomableImagePreview::overlay_center_point() const {
    // Maps fractions of the picture to widget coordinates. With the picture starting at x = 100
    // and 400 wide, a center of 0.25 lands at x = 200.
    const QRectF r = displayed_rect();
    const QPointF c = center_radius_overlay_ ? center_radius_overlay_->center : QPointF(0.5, 0.5);
    return r.topLeft() + QPointF(c.x() * r.width(), c.y() * r.height());
}

double ZoomableImagePreview::overlay_radius_pixels() const {
    if (!center_radius_overlay_ || !center_radius_overlay_->radius) {
        return 0.0;
    }
    const QRectF r = displayed_rect();
    // A radius of 1 reaches half the shorter side, so the circle stays round on any picture shape.
    // On 800 by 600 a radius of 0.5 is 0.5 * 600 * 0.5 = 150 pixels.
    return *center_radius_overlay_->radius * std::min(r.width(), r.height()) * 0.5;
}

QPointF ZoomableImagePreview::overlay_radius_handle_point() const {
    const QRectF r = displayed_rect();
    const QPointF c = overlay_center_point();
    // The handle goes to the side with more room, and to the right on a tie. That side spans at
    // least half the width and the radius at most half the shorter side, so the handle stays
    // within the picture horizontally.
    const double side = c.x() - r.x() <= r.x() + r.width() - c.x() ? 1.0 : -1.0;
    return {c.x() + side * overlay_radius_pixels(), c.y()};
}

QPointF ZoomableImagePreview::tilt_center_point() const {
    const QRectF r = displayed_rect();
    const QPointF c = tilt_shift_overlay_ ? tilt_shift_overlay_->center : QPointF(0.5, 0.5);
    return r.topLeft() + QPointF(c.x() * r.width(), c.y() * r.height());
}

namespace {

// The directions and scale shared by the tilt handles: u runs along the tilt line, n stands at a
// right angle to it, both of length 1, and m is the shorter picture side by which the widths are
// multiplied.
struct TiltAxes {
    QPointF u;
    QPointF n;
    double m = 0.0;
};

TiltAxes tilt_axes(const QRectF& r, double angle_degrees) {
    const double a = angle_degrees * std::numbers::pi / 180.0;
    // Widget y grows downwards, so the minus sign makes positive angles turn counterclockwise on
    // screen. At 0 degrees u points right and n down; at 90 degrees u points up and n right.
    return {{std::cos(a), -std::sin(a)}, {std::sin(a), std::cos(a)}, std::min(r.width(), r.height())};
}

}  // namespace

QPointF ZoomableImagePreview::tilt_angle_handle_point() const {
    const TiltAxes axes = tilt_axes(displayed_rect(), tilt_shift_overlay_ ? tilt_shift_overlay_->angle_degrees : 0.0);
    // The arm takes 18 percent of the shorter side within fixed limits: 300 pixels give 54, 100
    // would give 18 and is raised to 36, and 600 would give 108 and is cut to 72.
    const double length = std::clamp(0.18 * axes.m, 36.0, 72.0);
    return tilt_center_point() + length * axes.u;
}

QPointF ZoomableImagePreview::tilt_focus_handle_point(double side) const {
    const NormalizedTiltShiftOverlay t = tilt_shift_overlay_.value_or(NormalizedTiltShiftOverlay{});
    const TiltAxes axes = tilt_axes(displayed_rect(), t.angle_degrees);
    // The 7 pixel shift along the line keeps the two focus handles apart from each other and from
    // the center even at a half width of 0. Being parallel to the line, it does not alter the
    // distance measured in requested_tilt_overlay_at.
    return tilt_center_point() + side * (t.focus_half_width * axes.m) * axes.n + side * 7.0 * axes.u;
}

QPointF ZoomableImagePreview::tilt_transition_handle_point(double side) const {
    const NormalizedTiltShiftOverlay t = tilt_shift_overlay_.value_or(NormalizedTiltShiftOverlay{});
    const TiltAxes axes = tilt_axes(displayed_rect(), t.angle_degrees);
    // Measured from the center across both widths: with a shorter side of 400, a focus of 0.1 and
    // a transition of 0.2, the handle sits 120 pixels off the line. The shift of 14 keeps it 7
    // pixels from the focus handle when the transition is 0.
    return tilt_center_point() + side * ((t.focus_half_width + t.transition_width) * axes.m) * axes.n +
           side * 14.0 * axes.u;
}

// ---- hit tests ----

namespace {

// The visible picture grown by the hit margin, or none.
std::optional<QRectF> hit_gate(const QRectF& displayed, QSize widget) {
    const QRectF v = displayed.intersected(QRectF(0, 0, widget.width(), widget.height()));
    // Tested before growing, because the margin would turn an empty rectangle into one that
    // accepts hits.
    if (v.isEmpty()) {
        return std::nullopt;
    }
    return v.adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin);
}

}  // namespace

ZoomableImagePreview::OverlayHandle ZoomableImagePreview::overlay_handle_at(QPointF position) const {
    // The center and radius overlay has precedence: while it is set, the tilt handles cannot be
    // hit.
    if (!center_radius_overlay_) {
        return tilt_overlay_handle_at(position);
    }
    if (image_.isNull()) {
        return OverlayHandle::None;
    }
    const std::optional<QRectF> gate = hit_gate(displayed_rect(), size());
    if (!gate || !gate->contains(position)) {
        return OverlayHandle::None;
    }
    const double dc = squared_distance(position, overlay_center_point());
    // Infinity stands for a missing radius handle, so it fails the comparisons below without a
    // case of its own.
    const double dr = center_radius_overlay_->radius ? squared_distance(position, overlay_radius_handle_point())
                                                     : std::numeric_limits<double>::infinity();
    // The radius handle wins only when it is strictly nearer. At a radius of 0 both points
    // coincide, the distances are equal and the center is taken.
    if (dr <= kHitRadiusSquared && dr < dc) {
        return OverlayHandle::Radius;
    }
    if (dc <= kHitRadiusSquared || dr <= kHitRadiusSquared) {
        return OverlayHandle::Center;
    }
    return OverlayHandle::None;
}

ZoomableImagePreview::OverlayHandle ZoomableImagePreview::tilt_overlay_handle_at(QPointF position) const {
    if (!tilt_shift_overlay_ || image_.isNull()) {
        return OverlayHandle::None;
    }
    const std::optional<QRectF> gate = hit_gate(displayed_rect(), size());
    if (!gate || !gate->contains(position)) {
        return OverlayHandle::None;
    }
    // The order settles ties, since a later candidate must be strictly nearer to replace an
    // earlier one.
    const std::pair<QPointF, OverlayHandle> candidates[] = {
        {tilt_center_point(), OverlayHandle::TiltCenter},
        {tilt_angle_handle_point(), OverlayHandle::TiltAngle},
        {tilt_focus_handle_point(1.0), OverlayHandle::TiltFocus},
        {tilt_focus_handle_point(-1.0), OverlayHandle::TiltFocus},
        {tilt_transition_handle_point(1.0), OverlayHandle::TiltTransition},
        {tilt_transition_handle_point(-1.0), OverlayHandle::TiltTransition},
    };
    OverlayHandle best = OverlayHandle::None;
    double best_distance = std::numeric_limits<double>::infinity();
    for (const auto& [point, handle] : candidates) {
        const double d = squared_distance(position, point);
        // Among the handles within reach the nearest wins: with the pointer 3 pixels from the
        // center and 6 from a focus handle, 9 beats 36 and the center is taken.
        if (d <= kHitRadiusSquared && (best == OverlayHandle::None || d < best_distance)) {
            best = handle;
            best_distance = d;
        }
    }
    return best;
}

// ---- requested values ----

NormalizedCenterRadiusOverlay ZoomableImagePreview::requested_overlay_at(QPointF position) const {
    // Starts from the last requested value and not from the drawn overlay, which may lag behind
    // until the receiver answers. Only the part that belongs to the dragged handle is replaced.
    NormalizedCenterRadiusOverlay value = requested_center_radius_;
    const QRectF r = displayed_rect();
    // Written as negated comparisons so that NaN sizes are caught along with zero and negative
    // ones. The unchanged value makes move_overlay_drag report nothing.
    if (!(r.width() > 0) || !(r.height() > 0)) {
        return value;
    }
    if (drag_handle_ == OverlayHandle::Radius && value.radius) {
        const double half = std::min(r.width(), r.height()) * 0.5;
        if (half > 0) {
            // Computed from the requested center, because overlay_center_point uses the drawn
            // overlay.
            const QPointF c = r.topLeft() + QPointF(value.center.x() * r.width(), value.center.y() * r.height());
            // The inverse of overlay_radius_pixels, with the distance taken in any direction. On
            // 800 by 600, half is 300, so a pointer 150 pixels away asks for 0.5 and one beyond
            // 300 is held at 1.
            value.radius = unit(std::sqrt(squared_distance(position, c)) / half);
        }
    } else if (drag_handle_ == OverlayHandle::Center) {
        // The center goes to the pointer itself and stops at the picture's edge when the pointer
        // leaves the picture.
        value.center = unit_point({(position.x() - r.x()) / r.width(), (position.y() - r.y()) / r.height()});
    }
    return value;
}

NormalizedTiltShiftOverlay ZoomableImagePreview::requested_tilt_overlay_at(QPointF position) const {
    NormalizedTiltShiftOverlay value = requested_tilt_shift_;
    const QRectF r = displayed_rect();
    const double m = std::min(r.width(), r.height());
    if (!(r.width() > 0) || !(r.height() > 0) || !(m > 0)) {
        return value;
    }
    const QPointF t = r.topLeft() + QPointF(value.center.x() * r.width(), value.center.y() * r.height());
    const QPointF d = position - t;
    const double a = value.angle_degrees * std::numbers::pi / 180.0;
    // The pointer's distance from the tilt line in units of the shorter side. The absolute value
    // lets the handles on both sides work alike. At angle 0 with d = (14, 120) and m = 400 the 14
    // drops out and the result is 0.3.
    const double dist = std::abs(d.x() * std::sin(a) + d.y() * std::cos(a)) / m;
    switch (drag_handle_) {
    case OverlayHandle::TiltCenter:
        value.center = unit_point({(position.x() - r.x()) / r.width(), (position.y() - r.y()) / r.height()});
        break;
    case OverlayHandle::TiltAngle:
        // The negated y matches the direction of u in tilt_axes: a pointer straight above the
        // center, d = (0, -50), gives 90 degrees.
        value.angle_degrees = wrap_angle(std::atan2(-d.y(), d.x()) * 180.0 / std::numbers::pi);
        break;
    case OverlayHandle::TiltFocus:
        // Needs only an upper limit, as the distance is never negative. The transition width stays
        // the same, so the transition handles move along with the focus edge.
        value.focus_half_width = std::min(dist, 1.0);
        break;
    case OverlayHandle::TiltTransition:
        // Counted from the focus edge: a distance of 0.3 with a focus of 0.1 gives 0.2. A pointer
        // inside the focus band gives a negative difference, which becomes 0.
        value.transition_width = unit(dist - value.focus_half_width);
        break;
    default:
        break;
    }
    return value;
}

// ---- drags ----

void ZoomableImagePreview::begin_overlay_drag(OverlayHandle handle) {
    drag_handle_ = handle;
    drag_moved_ = false;
    setFocus(Qt::MouseFocusReason);
    update_interaction_cursor(mapFromGlobal(QCursor::pos()));
    // Published before the first report, so a receiver that reads the properties already finds the
    // drag under way.
    publish_overlay_state();
    if (is_center_radius_handle(handle) && center_radius_overlay_) {
        requested_center_radius_ = *center_radius_overlay_;
        // Saved before the request, since the callback may call the setters. If it removes the
        // overlay, the setter clears this start value, and nothing afterwards brings it back.
        center_radius_drag_start_ = *center_radius_overlay_;
        // The unchanged value is reported once at the start, so the receiver hears of the drag
        // before the pointer moves.
        request_center_radius_overlay(requested_center_radius_, false);
    } else if (tilt_shift_overlay_) {
        requested_tilt_shift_ = *tilt_shift_overlay_;
        tilt_shift_drag_start_ = *tilt_shift_overlay_;
        request_tilt_shift_overlay(requested_tilt_shift_, false);
    }
    update();
}

void ZoomableImagePreview::move_overlay_drag(QPointF position) {
    if (is_center_radius_handle(drag_handle_)) {
        const NormalizedCenterRadiusOverlay q = requested_overlay_at(position);
        // Compared with the last request, so pointer moves that change nothing, such as those
        // beyond the edge where the value is clamped, cause no callback.
        if (q == requested_center_radius_) {
            return;
        }
        // Stored before the callback runs, so that the next move is compared with this value
        // whatever the receiver does with it.
        requested_center_radius_ = q;
        drag_moved_ = true;
        request_center_radius_overlay(q, false);
        return;
    }
    // With no handle held, requested_tilt_overlay_at returns its starting value, so a stray move
    // ends at the comparison below.
    const NormalizedTiltShiftOverlay q = requested_tilt_overlay_at(position);
    if (q == requested_tilt_shift_) {
        return;
    }
    requested_tilt_shift_ = q;
    drag_moved_ = true;
    request_tilt_shift_overlay(q, false);
}

void ZoomableImagePreview::end_overlay_drag(QPointF position) {
    // Takes in the release position while drag_handle_ is still set; once the handle is cleared, a
    // position no longer changes any value.
    move_overlay_drag(position);
    const bool centre_radius = is_center_radius_handle(drag_handle_);
    // Cleared before the final report, so an overlay that the callback sets is also adopted as the
    // requested value for the next drag.
    drag_handle_ = OverlayHandle::None;
    publish_overlay_state();
    if (centre_radius) {
        request_center_radius_overlay(requested_center_radius_, true);
        center_radius_drag_start_.reset();
    } else {
        request_tilt_shift_overlay(requested_tilt_shift_, true);
        tilt_shift_drag_start_.reset();
    }
    drag_moved_ = false;
    update_interaction_cursor(position);
    update();
}

void ZoomableImagePreview::cancel_overlay_drag() {
    // Has to be read before the handle is cleared, as it decides which overlay is restored.
    const bool centre_radius = is_center_radius_handle(drag_handle_);
    drag_handle_ = OverlayHandle::None;
    drag_moved_ = false;
    if (centre_radius && center_radius_drag_start_) {
        // Goes back to the value held when the drag began. The start value is dropped before the
        // callbacks run, so a second cancel finds nothing to restore.
        requested_center_radius_ = *center_radius_drag_start_;
        center_radius_drag_start_.reset();
        // Reported twice on purpose of order: first as a running value, then as the final one, the
        // same sequence a completed drag produces.
        request_center_radius_overlay(requested_center_radius_, false);
        request_center_radius_overlay(requested_center_radius_, true);
    } else if (tilt_shift_drag_start_) {
        requested_tilt_shift_ = *tilt_shift_drag_start_;
        tilt_shift_drag_start_.reset();
        request_tilt_shift_overlay(requested_tilt_shift_, false);
        request_tilt_shift_overlay(requested_tilt_shift_, true);
    }
    publish_overlay_state();
    update_interaction_cursor(mapFromGlobal(QCursor::pos()));
    update();
}

// ---- drawing ----

void ZoomableImagePreview::draw_center_radius_overlay(QPainter& painter) const {
    if (!center_radius_overlay_ || image_.isNull()) {
        return;
    }
    const QRectF v = displayed_rect().intersected(QRectF(0, 0, width(), height()));
    if (v.isEmpty()) {
        return;
    }
    painter.save();
    // Confines the circle to the visible part of the picture; a large radius or an off-center
    // position would otherwise paint over the surroundings.
    painter.setClipRect(v);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = overlay_center_point();
    if (center_radius_overlay_->radius) {
        const double radius = overlay_radius_pixels();
        const QPointF handle = overlay_radius_handle_point();
        // The shape is drawn twice, 4 pixels dark and then 2 pixels accent, which leaves a dark
        // rim of one pixel on each side.
        painter.setPen(pen(dark(220), 4, Qt::SquareCap));
        painter.drawEllipse(c, radius, radius);
        painter.setPen(pen(accent(), 2, Qt::SquareCap));
        painter.drawEllipse(c, radius, radius);
        painter.setPen(pen(dark(220), 4, Qt::RoundCap));
        painter.drawLine(c, handle);
        painter.setPen(pen(accent(), 2, Qt::RoundCap));
        painter.drawLine(c, handle);
        // The knob follows the circle and the line so that it covers the place where they meet.
        painter.setPen(pen(dark(255), 1.5, Qt::SquareCap));
        painter.setBrush(accent());
        painter.drawEllipse(handle_rect(handle, kHandleDiameter));
        painter.setBrush(Qt::NoBrush);
    }
    // Drawn last so that the start of the radius line does not cross it.
    draw_centre_cross(painter, c);
    painter.restore();
}

void ZoomableImagePreview::draw_tilt_shift_overlay(QPainter& painter) const {
    if (!tilt_shift_overlay_ || image_.isNull()) {
        return;
    }
    const QRectF v = displayed_rect().intersected(QRectF(0, 0, width(), height()));
    if (v.isEmpty()) {
        return;
    }
    // Keeps the drawing slightly away from the edge of the visible picture: a shorter side of 200
    // gives 20 and is cut to 4, 25 gives 2.5, and 5 gives 0.5 and is raised to 1.
    const double inset = std::clamp(0.1 * std::min(v.width(), v.height()), 1.0, 4.0);
    const QRectF clip = v.adjusted(inset, inset, -inset, -inset);
    // The inset can use up a tiny area: a visible strip 2 pixels wide loses 1 on each side and
    // nothing is drawn.
    if (!(clip.width() > 0) || !(clip.height() > 0)) {
        return;
    }
    painter.save();
    painter.setClipRect(clip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QPointF t = tilt_center_point();
    const QPointF a = tilt_angle_handle_point();
    // Mirrors the angle handle through the center so that the line extends equally both ways:
    // center (100, 100) and handle (150, 100) give (50, 100). This end carries no handle.
    const QPointF b = 2 * t - a;
    painter.setPen(pen(dark(225), 4, Qt::RoundCap));
    painter.drawLine(b, a);
    painter.setPen(pen(accent(), 2, Qt::RoundCap));
    painter.drawLine(b, a);
    const QPointF filled[] = {a, tilt_focus_handle_point(1.0), tilt_focus_handle_point(-1.0)};
    for (const QPointF& p : filled) {
        painter.setPen(pen(dark(230), 2, Qt::SquareCap));
        painter.setBrush(accent());
        painter.drawEllipse(handle_rect(p, kHandleDiameter));
    }
    // The transition handles are dark discs with an accent ring, which sets them apart from the
    // filled focus handles. The ring of diameter 8 with a 2 pixel pen reaches 10 and so fits
    // inside the disc of 11.
    for (const double side : {1.0, -1.0}) {
        const QPointF p = tilt_transition_handle_point(side);
        painter.setPen(pen(dark(230), 2, Qt::SquareCap));
        painter.setBrush(QColor(31, 33, 37, 225));
        painter.drawEllipse(handle_rect(p, kHandleDiameter));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(accent(), 2, Qt::SquareCap));
        painter.drawEllipse(handle_rect(p, 8.0));
    }
    painter.setBrush(Qt::NoBrush);
    draw_centre_cross(painter, t);
    painter.restore();
}

}  // namespace velmor::ui

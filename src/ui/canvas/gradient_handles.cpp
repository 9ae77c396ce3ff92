/*
 * Turns a gradient fill's line and stops into widget-space handle positions, then answers which
 * part a point hits, where a part sits, and which cursor and texts go with it. Hit testing and
 * anchors read only the geometry built by handle_geometry, so it must be rebuilt when the
 * gradient, the line or the view mapping changes. Colour handles lie on the positive side of the
 * normal and opacity handles on the negative side, and hit testing relies on that sign. A part's
 * index is the index in the gradient's own stop list, which lets the texts read the stop back.
 */
#include "ui/canvas/gradient_handles.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor::ui {

namespace {

// These lengths are widget pixels, compared with points already mapped, so a handle's reach on
// screen does not change with the zoom that to_widget applies.
constexpr double kStopOffset = 16.0;
constexpr double kMinimumMidpointGap = 16.0;
constexpr double kEndRadius = 8.0;
constexpr double kStopRadius = 8.0;
constexpr double kMidpointRadius = 5.0;
constexpr double kBandHalfWidth = 25.0;
constexpr double kLineReach = 7.0;

QString tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}

QPointF line_point(const GradientFillLine& line, bool reverse, double t) {
    const GradientLinePoint point = gradient_fill_line_point(line, reverse, t);
    return {point.x, point.y};
}

// Entry i of both outputs belongs to stop i; points must arrive empty because the stops are
// appended. The shift is added after to_widget, so it stays in widget pixels.
template <typename Stop>
void place_stops(const std::vector<Stop>& stops, const GradientFillLine& line, bool reverse, QPointF shift,
                 const std::function<QPointF(QPointF)>& to_widget, std::vector<QPointF>& points,
                 std::vector<std::optional<QPointF>>& midpoints) {
    points.reserve(stops.size());
    for (const Stop& stop : stops) {
        points.push_back(to_widget(line_point(line, reverse, stop.location)) + shift);
    }
    // Entry 0 stays empty: midpoint i lies between stops i - 1 and i, and the first stop has no
    // left neighbour.
    midpoints.assign(stops.size(), std::nullopt);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        // Below 16 widget pixels the two stops' hit circles of radius 8 cover the whole stretch
        // between them, so a midpoint handle there could not be reached.
        if (distance(points[i - 1], points[i]) < kMinimumMidpointGap) {
            continue;
        }
        const double left = stops[i - 1].location;
        // The midpoint is a fraction of the gap, not of the whole line: stops at 0.2 and 0.6 with
        // midpoint 0.25 give 0.2 + 0.25 * 0.4 = 0.3.
        const double at = left + stops[i].midpoint * (stops[i].location - left);
        midpoints[i] = to_widget(line_point(line, reverse, at)) + shift;
    }
}

// The nearest point within `radius`; the later index wins a tie.
int nearest_within(const std::vector<QPointF>& points, QPointF p, double radius, double& best) {
    int found = -1;
    // Starting at the radius lets one comparison test both reach and nearness; a point exactly on
    // the radius counts, and without a hit best stays at the radius.
    best = radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = distance(points[i], p);
        if (d <= best) {
            best = d;
            found = static_cast<int>(i);
        }
    }
    return found;
}

int nearest_within(const std::vector<std::optional<QPointF>>& points, QPointF p, double radius) {
    int found = -1;
    double best = radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i]) {
            continue;
        }
        const double d = distance(*points[i], p);
        if (d <= best) {
            best = d;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Rounds to whole percent, halves away from zero: 0.125 becomes 12.5 and then 13.
int percent(double value) {
    return static_cast<int>(std::lround(value * 100.0));
}

QString same_opacity_note() {
    return tr("Both stops have the same opacity, so it has no effect yet.");
}

}  // namespace

HandleGeometry handle_geometry(const GradientFillHandles& handles, const std::function<QPointF(QPointF)>& to_widget) {
    HandleGeometry geometry;
    const GradientFillLine& line = handles.line;
    geometry.start = to_widget(QPointF(line.start_x, line.start_y));
    geometry.end = to_widget(QPointF(line.end_x, line.end_y));
    const QPointF d = geometry.end - geometry.start;
    const double len = std::hypot(d.x(), d.y());
    // The normal is the mapped line's direction turned by a quarter: (0, 0) to (100, 0) gives (0,
    // 1), so colour stops sit 16 pixels below and opacity stops 16 above, as widget y grows
    // downward. A line of no length has no direction and would divide zero by zero, hence the
    // fixed normal.
    geometry.normal = len > 1e-9 ? QPointF(-d.y() / len, d.x() / len) : QPointF(0.0, 1.0);
    const GradientDefinition& definition = handles.gradient.definition;
    // A noise gradient gets only its ends and normal; the empty lists make the stop and midpoint
    // searches miss.
    if (definition.form == GradientForm::noise) {
        return geometry;
    }
    const bool reverse = handles.gradient.reverse;
    place_stops(definition.color_stops, line, reverse, kStopOffset * geometry.normal, to_widget, geometry.color_stops,
                geometry.color_midpoints);
    place_stops(definition.alpha_stops, line, reverse, -kStopOffset * geometry.normal, to_widget,
                geometry.opacity_stops, geometry.opacity_midpoints);
    return geometry;
}

// Projects p onto the line and clamps to the segment: with a (0, 0), b (10, 0) and p (13, 4), t is
// 1.3, clamped to 1, so the distance is 5, measured to b. Equal ends would divide by zero and are
// answered first.
double distance_to_segment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length_squared = dot(ab, ab);
    if (length_squared <= 0.0) {
        return distance(p, a);
    }
    const double t = std::clamp(dot(p - a, ab) / length_squared, 0.0, 1.0);
    return distance(p, a + t * ab);
}

GradientHandlePart gradient_handle_part_at(const HandleGeometry& geometry, bool noise, QPointF p) {
    using Kind = GradientHandlePartKind;
    // The end is tested before the start, so where both coincide on a line of zero length, the end
    // point is hit.
    if (distance(p, geometry.end) <= kEndRadius) {
        return {Kind::EndPoint, -1};
    }
    if (distance(p, geometry.start) <= kEndRadius) {
        return {Kind::StartPoint, -1};
    }
    double color_distance = 0.0;
    double opacity_distance = 0.0;
    const int color = nearest_within(geometry.color_stops, p, kStopRadius, color_distance);
    const int opacity = nearest_within(geometry.opacity_stops, p, kStopRadius, opacity_distance);
    if (color >= 0 && opacity >= 0) {
        return opacity_distance < color_distance ? GradientHandlePart{Kind::OpacityStop, opacity}
                                                 : GradientHandlePart{Kind::ColorStop, color};
    }
    if (color >= 0) {
        return {Kind::ColorStop, color};
    }
    if (opacity >= 0) {
        return {Kind::OpacityStop, opacity};
    }
    // Midpoints come after the stops, so one lying within 8 pixels of a stop's centre yields to
    // the stop there. Colour midpoints win over opacity midpoints without comparing distances.
    if (const int midpoint = nearest_within(geometry.color_midpoints, p, kMidpointRadius); midpoint >= 0) {
        return {Kind::ColorMidpoint, midpoint};
    }
    if (const int midpoint = nearest_within(geometry.opacity_midpoints, p, kMidpointRadius); midpoint >= 0) {
        return {Kind::OpacityMidpoint, midpoint};
    }
    const QPointF d = geometry.end - geometry.start;
    const double length_squared = dot(d, d);
    if (length_squared > 0.0) {
        // t runs from 0 at the start to 1 at the end; s is the signed pixel distance across the
        // line, negative on the opacity side. The normal has unit length, so s needs no division.
        const double t = dot(p - geometry.start, d) / length_squared;
        const double s = dot(p - geometry.start, geometry.normal);
        if (t >= 0.0 && t <= 1.0 && std::abs(s) <= kBandHalfWidth) {
            if (!noise) {
                // Within the band of 25 pixels, s = -10 is the opacity side, while s = -5 and s =
                // 20 both count as the line.
                return s < -kLineReach ? GradientHandlePart{Kind::OpacitySide, -1} : GradientHandlePart{Kind::Line, -1};
            }
            // A noise gradient has no opacity side: s from -25 to 7 is the line, and s = 10 hits
            // nothing.
            if (s <= kLineReach) {
                return {Kind::Line, -1};
            }
        }
    }
    if (distance_to_segment(p, geometry.start, geometry.end) <= kLineReach) {
        return {Kind::Line, -1};
    }
    return {};
}

std::optional<QPointF> gradient_handle_anchor(const HandleGeometry& geometry, GradientHandlePart part) {
    const auto pick = [&](const std::vector<QPointF>& points) -> std::optional<QPointF> {
        if (part.index < 0 || static_cast<std::size_t>(part.index) >= points.size()) {
            return std::nullopt;
        }
        return points[static_cast<std::size_t>(part.index)];
    };
    // Also empty for a midpoint left out because its stops are too close together, so callers must
    // expect no anchor even for an index in range.
    const auto pick_optional = [&](const std::vector<std::optional<QPointF>>& points) -> std::optional<QPointF> {
        if (part.index < 0 || static_cast<std::size_t>(part.index) >= points.size()) {
            return std::nullopt;
        }
        return points[static_cast<std::size_t>(part.index)];
    };
    const QPointF middle = (geometry.start + geometry.end) / 2.0;
    switch (part.kind) {
    case GradientHandlePartKind::StartPoint:
        return geometry.start;
    case GradientHandlePartKind::EndPoint:
        return geometry.end;
    case GradientHandlePartKind::Line:
        return middle;
    case GradientHandlePartKind::ColorStop:
        return pick(geometry.color_stops);
    case GradientHandlePartKind::OpacityStop:
        return pick(geometry.opacity_stops);
    case GradientHandlePartKind::ColorMidpoint:
        return pick_optional(geometry.color_midpoints);
    case GradientHandlePartKind::OpacityMidpoint:
        return pick_optional(geometry.opacity_midpoints);
    case GradientHandlePartKind::OpacitySide:
        // 12 pixels out is past the line's reach of 7 and inside the band of 25, so on a gradient
        // with stops, hit testing this point gives the opacity side again unless another handle
        // covers it.
        return middle - 12.0 * geometry.normal;
    case GradientHandlePartKind::None:
        break;
    }
    return std::nullopt;
}

GradientHandleCursor gradient_handle_cursor_for(GradientHandlePart part) noexcept {
    switch (part.kind) {
    case GradientHandlePartKind::StartPoint:
    case GradientHandlePartKind::EndPoint:
        return GradientHandleCursor::MoveCursor;
    case GradientHandlePartKind::Line:
    case GradientHandlePartKind::OpacitySide:
        return GradientHandleCursor::LineCursor;
    case GradientHandlePartKind::ColorStop:
    case GradientHandlePartKind::OpacityStop:
    case GradientHandlePartKind::ColorMidpoint:
    case GradientHandlePartKind::OpacityMidpoint:
        return GradientHandleCursor::AlongLineCursor;
    case GradientHandlePartKind::None:
        break;
    }
    return GradientHandleCursor::NoCursor;
}

bool gradient_midpoint_dimmed(const LayerStyleGradient& gradient, GradientHandlePart part) noexcept {
    const auto& stops = gradient.definition.alpha_stops;
    // Index i stands for the pair i - 1 and i, so 0 must be refused too, or stops[i - 1] would
    // read before the list. The opacities are compared exactly: 0.5 and 0.501 are not dimmed.
    if (part.kind != GradientHandlePartKind::OpacityMidpoint || part.index < 1 ||
        static_cast<std::size_t>(part.index) >= stops.size()) {
        return false;
    }
    const auto i = static_cast<std::size_t>(part.index);
    return stops[i - 1].opacity == stops[i].opacity;
}

QString gradient_handle_hint(const LayerStyleGradient& gradient, GradientHandlePart part) {
    switch (part.kind) {
    case GradientHandlePartKind::StartPoint:
        return tr("Drag to move the gradient's start point. Shift keeps the angle in 15-degree steps.");
    case GradientHandlePartKind::EndPoint:
        return tr("Drag to move the gradient's end point. Shift keeps the angle in 15-degree steps.");
    case GradientHandlePartKind::Line:
        return tr("Click to add a color stop here (on the opacity stops' side, an opacity stop), or drag to move "
                  "the gradient.");
    case GradientHandlePartKind::ColorStop:
        return tr("Drag to move this color stop. Drag it off the line or select it and press Delete to remove it, "
                  "right-click for more, double-click to change its color.");
    case GradientHandlePartKind::OpacityStop:
        return tr("Drag to move this opacity stop. Drag it off the line or select it and press Delete to remove it, "
                  "right-click for more, double-click to set its opacity.");
    case GradientHandlePartKind::ColorMidpoint:
        return tr("Drag to move the color midpoint between these color stops.");
    case GradientHandlePartKind::OpacityMidpoint: {
        QString hint = tr("Drag to move the opacity midpoint between these opacity stops.");
        if (gradient_midpoint_dimmed(gradient, part)) {
            hint += QLatin1Char(' ') + same_opacity_note();
        }
        return hint;
    }
    case GradientHandlePartKind::OpacitySide:
        return tr("Click to add an opacity stop here, or drag to move the gradient.");
    case GradientHandlePartKind::None:
        break;
    }
    return {};
}

QString gradient_handle_tooltip(const LayerStyleGradient& gradient, GradientHandlePart part) {
    const auto& colors = gradient.definition.color_stops;
    const auto& alphas = gradient.definition.alpha_stops;
    // The stop and midpoint cases must pass this range test before they use i. The clamp to 0
    // below only keeps the -1 of parts without an index from becoming a huge unsigned value.
    const auto in = [&](std::size_t size) { return part.index >= 0 && static_cast<std::size_t>(part.index) < size; };
    const auto i = static_cast<std::size_t>(std::max(part.index, 0));
    switch (part.kind) {
    case GradientHandlePartKind::StartPoint:
        return tr("Gradient start point");
    case GradientHandlePartKind::EndPoint:
        return tr("Gradient end point");
    case GradientHandlePartKind::Line:
        return tr("Gradient line");
    case GradientHandlePartKind::ColorStop:
        if (!in(colors.size())) {
            return {};
        }
        return tr("Color stop at %1%").arg(percent(colors[i].location)) + QLatin1Char('\n') +
               gradient_handle_hint(gradient, part);
    case GradientHandlePartKind::OpacityStop:
        if (!in(alphas.size())) {
            return {};
        }
        // Each arg call fills the lowest numbered marker left, so the location must come first:
        // 0.25 and 0.5 read as a stop at 25% with 50% opacity.
        return tr("Opacity stop at %1%: %2% opacity")
                   .arg(percent(alphas[i].location))
                   .arg(percent(alphas[i].opacity)) +
               QLatin1Char('\n') + gradient_handle_hint(gradient, part);
    case GradientHandlePartKind::ColorMidpoint:
        if (!in(colors.size())) {
            return {};
        }
        return tr("Color midpoint: %1%").arg(percent(colors[i].midpoint));
    case GradientHandlePartKind::OpacityMidpoint: {
        if (!in(alphas.size())) {
            return {};
        }
        QString text = tr("Opacity midpoint: %1%").arg(percent(alphas[i].midpoint));
        if (gradient_midpoint_dimmed(gradient, part)) {
            text += QLatin1Char('\n') + same_opacity_note();
        }
        return text;
    }
    case GradientHandlePartKind::OpacitySide:
        return tr("Opacity side of the gradient line");
    case GradientHandlePartKind::None:
        break;
    }
    return {};
}

}  // namespace velmor::ui

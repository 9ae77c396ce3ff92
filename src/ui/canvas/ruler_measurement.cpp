/*
 * Turns a ruler line in document pixels into lengths, angles, straightening rotations, a
 * constrained end point, a crop rectangle and display texts. measure_ruler does the geometry and
 * format_ruler_readout converts its result to the chosen unit, so a measurement stays in pixels
 * until it is shown. No state is kept between calls. Because y grows downward, vector_angle
 * negates it to count counterclockwise, while the crop and constraint functions use y as it is and
 * so count clockwise.
 */
#include "ui/canvas/ruler_measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor::ui {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kQuarterPi = 0.7853981633974483;

// Counterclockwise on screen, in (-180, 180].
[[nodiscard]] double vector_angle(QPointF delta) {
    // Negated zeros would make atan2 depend on the sign of zero, so a line without length is given
    // the angle 0 outright.
    if (delta.x() == 0.0 && delta.y() == 0.0) {
        return 0.0;
    }
    double angle = std::atan2(-delta.y(), delta.x()) * kDegreesPerRadian;
    // A level line pointing left has y 0, negated to -0.0, for which atan2 answers -180; the shift
    // makes that 180 and keeps the range half open.
    if (angle <= -180.0) {
        angle += 360.0;
    }
    return angle;
}

// The tolerance is relative, one part in 10^12 of the smaller magnitude. That could not match
// anything against an exact zero, so there an absolute 1e-12 applies.
[[nodiscard]] bool fuzzy_equal(double a, double b) {
    if (a == 0.0 || b == 0.0) {
        return std::abs(a - b) <= 1e-12;
    }
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

[[nodiscard]] bool fuzzy_equal(QPointF a, QPointF b) {
    return fuzzy_equal(a.x(), b.x()) && fuzzy_equal(a.y(), b.y());
}

[[nodiscard]] QString length_text(double length, QPointF delta, MeasurementUnit unit, double px, double py,
                                  double reference_width, double reference_height) {
    // Width and height have separate percent references, so a slanted length has no single
    // percentage and is given in pixels instead.
    if (unit == MeasurementUnit::Pixels || unit == MeasurementUnit::Percent) {
        return format_pixels(length, 1, false);
    }
    // Each axis is converted with its own resolution before the length is taken, since the two may
    // differ. In inches, a delta of (300, 400) at 100 and 200 ppi becomes 3 and 2, a length of
    // about 3.61.
    const double ux = pixels_to_measurement_unit(delta.x(), unit, px, reference_width);
    const double uy = pixels_to_measurement_unit(delta.y(), unit, py, reference_height);
    const double pixels = std::hypot(delta.x(), delta.y());
    const double factor = length > 0.0 && pixels > 0.0 ? std::hypot(ux, uy) / pixels : 0.0;
    return format_measurement(length * factor, unit, measurement_unit_decimals(unit), false);
}

}  // namespace

RulerMeasurement measure_ruler(const RulerLine& line) {
    RulerMeasurement result;
    result.start = line.start;
    result.delta = line.end - line.start;
    result.length = std::hypot(result.delta.x(), result.delta.y());
    result.angle_degrees = vector_angle(result.delta);
    if (line.protractor_end.has_value()) {
        result.second_delta = *line.protractor_end - line.start;
        result.second_length = std::hypot(result.second_delta.x(), result.second_delta.y());
        // Two angles in (-180, 180] can differ by nearly 360, so the smaller way round is taken:
        // legs at 170 and -170 differ by 340 and enclose 20 degrees.
        const double d = std::abs(vector_angle(result.second_delta) - result.angle_degrees);
        result.angle_degrees = d > 180.0 ? 360.0 - d : d;
    }
    return result;
}

double ruler_straighten_degrees(const RulerLine& line) {
    if (fuzzy_equal(line.start, line.end)) {
        return 0.0;
    }
    const double angle = vector_angle(line.end - line.start);
    // The nearest multiple of 90 is the target, so the turn is at most 45 degrees either way: a
    // leg at 50 gives 40, one at 30 gives -30.
    return std::round(angle / 90.0) * 90.0 - angle;
}

double crop_straighten_degrees(QPointF start, QPointF end, double current_degrees) {
    if (fuzzy_equal(start, end)) {
        return current_degrees;
    }
    const double angle = std::atan2(end.y() - start.y(), end.x() - start.x()) * kDegreesPerRadian;
    // Of the directions a quarter turn apart, this takes the one within 45 degrees of the current
    // rotation. A line at 80 gives -10 when the box stands at 0, but 80 when it stands at 50.
    double result = angle - 90.0 * std::round((angle - current_degrees) / 90.0);
    while (result > 180.0) {
        result -= 360.0;
    }
    while (result <= -180.0) {
        result += 360.0;
    }
    return result;
}

QPointF constrain_ruler_point(QPointF anchor, QPointF point) {
    const double dx = point.x() - anchor.x();
    const double dy = point.y() - anchor.y();
    if (dx == 0.0 && dy == 0.0) {
        return point;
    }
    // The sector runs from -4 to 4 in steps of 45 degrees. Masking with 7 wraps the negative ones,
    // so -1 becomes 7, and both -4 and 4 become 4, the leftward direction.
    const auto sector = static_cast<std::int64_t>(std::round(std::atan2(dy, dx) / kQuarterPi));
    const auto octant = static_cast<std::uint64_t>(sector) & 7U;
    // Octants 0 and 4 are level, 2 and 6 are plumb. The free coordinate is rounded to a whole
    // pixel, while the other copies the anchor exactly, so the line is truly straight.
    if ((octant & 3U) == 0U) {
        return {std::round(point.x()), anchor.y()};
    }
    if ((octant & 3U) == 2U) {
        return {anchor.x(), std::round(point.y())};
    }
    // A diagonal moves equally on both axes, by the rounded mean of the two distances: an offset
    // of (10, 7) becomes (9, 9).
    const double s = std::round((std::abs(dx) + std::abs(dy)) * 0.5);
    switch (octant) {
        case 1U:
            return {anchor.x() + s, anchor.y() + s};
        case 3U:
            return {anchor.x() - s, anchor.y() + s};
        case 5U:
            return {anchor.x() - s, anchor.y() - s};
        default:
            return {anchor.x() + s, anchor.y() - s};
    }
}

Rect ruler_straighten_crop(int width, int height, double degrees) {
    if (width <= 0 || height <= 0) {
        return {0, 0, 1, 1};
    }
    const double theta = std::abs(degrees) / kDegreesPerRadian;
    const double s = std::abs(std::sin(theta));
    const double c = std::abs(std::cos(theta));
    const double w = width;
    const double h = height;
    // The turned crop needs a bounding box of scale * (w * c + h * s) by scale * (h * c + w * s),
    // which must fit into w by h. For 200 x 100 at 90 degrees the limits are 2 and 0.5, so the
    // crop is 100 x 50 at (50, 25).
    const double scale = std::min({1.0, w / (w * c + h * s), h / (h * c + w * s)});
    // The small addend keeps a product that lands just below a whole number from losing a pixel,
    // and the lower bound keeps a very thin image from yielding an empty crop.
    const int crop_width = std::max(1, static_cast<int>(std::floor(w * scale + 1e-9)));
    const int crop_height = std::max(1, static_cast<int>(std::floor(h * scale + 1e-9)));
    return {(width - crop_width) / 2, (height - crop_height) / 2, crop_width, crop_height};
}

RulerReadout format_ruler_readout(const RulerMeasurement& measurement, MeasurementUnit unit, double horizontal_ppi,
                                  double vertical_ppi, double reference_width, double reference_height) {
    const double px = sanitized_document_ppi(horizontal_ppi);
    const double py = sanitized_document_ppi(vertical_ppi);
    const auto coordinate = [&](double value, double ppi, double reference) {
        if (unit == MeasurementUnit::Pixels) {
            return format_pixels(value, 0, false);
        }
        return format_measurement(pixels_to_measurement_unit(value, unit, ppi, reference), unit,
                                  measurement_unit_decimals(unit), false);
    };
    RulerReadout readout;
    readout.x = coordinate(measurement.start.x(), px, reference_width);
    readout.y = coordinate(measurement.start.y(), py, reference_height);
    readout.w = coordinate(measurement.delta.x(), px, reference_width);
    readout.h = coordinate(measurement.delta.y(), py, reference_height);
    readout.angle = format_degrees(measurement.angle_degrees, 1, false);
    readout.l1 = length_text(measurement.length, measurement.delta, unit, px, py, reference_width, reference_height);
    if (measurement.second_length.has_value()) {
        readout.l2 = length_text(*measurement.second_length, measurement.second_delta, unit, px, py,
                                 reference_width, reference_height);
    }
    return readout;
}

}  // namespace velmor::ui

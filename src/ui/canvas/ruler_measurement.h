#pragma once

// The numbers and readout texts of a ruler line on the canvas, shared by the
// Ruler tool and the crop box's straighten line. Pure functions of their
// arguments in document pixels (y grows downward); they never fail.

#include <QPointF>
#include <QString>

#include <optional>

#include "core/model/rect.h"
#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {

struct RulerLine {
    QPointF start;  // also the protractor's vertex
    QPointF end;
    std::optional<QPointF> protractor_end;  // protractor mode only
};

struct RulerMeasurement {
    QPointF start;
    QPointF delta;  // end - start
    double angle_degrees = 0.0;  // counterclockwise-positive; between the legs for a protractor
    double length = 0.0;
    std::optional<double> second_length;
    QPointF second_delta;  // (0, 0) without a second leg
};

struct RulerReadout {
    QString x;
    QString y;
    QString w;
    QString h;
    QString angle;
    QString l1;
    QString l2;  // empty without a second leg
};

[[nodiscard]] RulerMeasurement measure_ruler(const RulerLine& line);

// The counterclockwise rotation that makes the first leg level or plumb.
[[nodiscard]] double ruler_straighten_degrees(const RulerLine& line);

// The clockwise crop-box rotation a straighten line implies, level or plumb
// whichever lies nearer the current rotation; in (-180, 180].
[[nodiscard]] double crop_straighten_degrees(QPointF start, QPointF end, double current_degrees);

// The dragged end while Shift holds the ruler to 45-degree steps.
[[nodiscard]] QPointF constrain_ruler_point(QPointF anchor, QPointF point);

// The largest centred upright rectangle of the image's proportions that keeps
// only image content once the image turns by `degrees` about its centre.
[[nodiscard]] Rect ruler_straighten_crop(int width, int height, double degrees);

[[nodiscard]] RulerReadout format_ruler_readout(const RulerMeasurement& measurement, MeasurementUnit unit,
                                                double horizontal_ppi, double vertical_ppi, double reference_width,
                                                double reference_height);

}  // namespace velmor::ui

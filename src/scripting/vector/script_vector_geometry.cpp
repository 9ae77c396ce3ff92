/*
 * Turns a script's geometry form into new shape content, and live shape records back into such
 * forms. geometry picks a reader by the form's type. Boxes, lines and curved stars fill a live
 * record from which add_live_shape generates the outline, while other polygons, custom shapes and
 * plain paths yield an outline without a record. What a reader produced is then passed through the
 * path form's own parser, so an outline that a script could not have written as a path is refused.
 * Each call builds its content from scratch, and a refusal is thrown, so no half-built content
 * gets out.
 */
#include "scripting/vector/script_vector_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <QJsonValue>

#include "core/vector/live_polygon_limits.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/polygon_corners.h"
#include "core/vector/vector_path.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_vector_path.h"
#include "scripting/vector/script_vector_values.h"
#include "ui/layers/vector_mask_bake.h"
#include "ui/presets/custom_shape_library.h"

namespace velmor::ui::script_vector {

namespace {

// Applies in both directions, so a coordinate may lie between -100000 and 100000.
constexpr double kCoordinateLimit = 100000.0;
constexpr double kMaxLength = 30000.0;
constexpr double kMinBoxSize = 0.001;
constexpr double kMinLineLength = 0.001;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

double coordinate(const QJsonObject& form, QLatin1String key) {
    return required_number(form, key, -kCoordinateLimit, kCoordinateLimit);
}

// Refuses a generated or copied path the path form would refuse, with the
// form's key.
void check_generated(const VectorPath& path) { static_cast<void>(parse_path(path_json(path), false)); }

// The record's subpaths become the content's path and the record its only
// live shape.
void add_live_shape(VectorShapeContent& content, LiveShapeParams params) {
    // The corners are filled in before the outline is generated from the record, and the record is
    // moved away last because the generator still reads it. The assignment replaces all subpaths,
    // so the content must be fresh.
    populate_live_shape_box_corners(params);
    content.path.subpaths = generate_live_shape_subpaths(params);
    content.live_shapes.push_back(std::move(params));
}

void read_polygon(const QJsonObject& form, double resolution, VectorShapeContent& content) {
    keys(form, {QLatin1String("type"), QLatin1String("cx"), QLatin1String("cy"), QLatin1String("radius"),
                QLatin1String("sides"), QLatin1String("starInset"), QLatin1String("angle"),
                QLatin1String("cornerRadius"), QLatin1String("innerRadius"), QLatin1String("leftCurve"),
                QLatin1String("rightCurve")});
    const double cx = coordinate(form, QLatin1String("cx"));
    const double cy = coordinate(form, QLatin1String("cy"));
    const double radius = required_number(form, QLatin1String("radius"), 0.5, kMaxLength);
    const int sides = integer(form, QLatin1String("sides"), 5, 3, 100);
    const int star_inset = integer(form, QLatin1String("starInset"), 0, 0, 99);
    const double angle = number(form, QLatin1String("angle"), -90.0, -36000.0, 36000.0);
    const double corner_radius = number(form, QLatin1String("cornerRadius"), 0.0, 0.0, kMaxLength);
    const double inner_radius = number(form, QLatin1String("innerRadius"), 0.0, 0.0, kMaxLength);
    const int left_curve = integer(form, QLatin1String("leftCurve"), 0, -200, 200);
    const int right_curve = integer(form, QLatin1String("rightCurve"), 0, -200, 200);
    // The curves and the inner radius count only for a star; with a starInset of 0 the form takes
    // the plain route below whatever they say.
    const bool star = star_inset > 0;

    // Only a star with a curve or an inner radius gets a live record. Other polygons and stars
    // become a bare outline, so the layer has no live shape for them.
    if (star && (left_curve != 0 || right_curve != 0 || inner_radius > 0.0)) {
        LiveShapeParams params;
        params.kind = LiveShapeKind::polygon;
        params.resolution = resolution;
        // The box is the square around the centre: cx 100 with radius 40 gives 60 to 140.
        params.left = cx - radius;
        params.top = cy - radius;
        params.right = cx + radius;
        params.bottom = cy + radius;
        params.polygon_sides = sides;
        params.star_inset = star_inset;
        params.polygon_angle = radians(angle);
        params.left_curve = left_curve;
        params.right_curve = right_curve;
        // The limit is worked out from the record, so sides, inset, angle and curves have to be
        // set first. A corner radius above it is lowered to the limit, not refused.
        params.corner_radius = std::min(corner_radius, live_polygon_edit_corner_radius_limit(params));
        set_live_polygon_inner_radius(params, inner_radius);
        add_live_shape(content, std::move(params));
        return;
    }
    // The outline is generated first because the largest corner radius is measured on it. If 500
    // is asked for and the limit is 12, the corners are rounded with 12.
    PathSubpath subpath = generate_polygon_subpath(cx, cy, radius, radians(angle), sides, star_inset, 0.0);
    round_polygon_corners(subpath, std::min(corner_radius, polygon_edit_corner_radius_limit(subpath, star)), star);
    content.path.subpaths.push_back(std::move(subpath));
}

void read_line(const QJsonObject& form, double resolution, VectorShapeContent& content) {
    keys(form, {QLatin1String("type"), QLatin1String("x1"), QLatin1String("y1"), QLatin1String("x2"),
                QLatin1String("y2"), QLatin1String("weight"), QLatin1String("arrowStart"), QLatin1String("arrowEnd"),
                QLatin1String("arrowWidth"), QLatin1String("arrowLength"), QLatin1String("arrowConcavity")});
    // Replaces the inside alignment set by default_script_content. It reaches new layers only,
    // since a geometry change on an existing layer leaves that layer's stroke alone.
    content.stroke.alignment = VectorStrokeAlignment::center;
    LiveShapeParams params;
    params.kind = LiveShapeKind::line;
    params.resolution = resolution;
    const double x1 = coordinate(form, QLatin1String("x1"));
    const double y1 = coordinate(form, QLatin1String("y1"));
    const double x2 = coordinate(form, QLatin1String("x2"));
    const double y2 = coordinate(form, QLatin1String("y2"));
    // Two equal or nearly equal ends give the line no direction, so they are refused.
    if (std::hypot(x2 - x1, y2 - y1) < kMinLineLength) {
        invalid("line.length");
    }
    params.line_start = {x1, y1};
    params.line_end = {x2, y2};
    params.line_weight = number(form, QLatin1String("weight"), 1.0, 0.001, kMaxLength);
    params.arrow_start = boolean(form, QLatin1String("arrowStart"), false);
    params.arrow_end = boolean(form, QLatin1String("arrowEnd"), false);
    // Without a size in the form, an arrowhead is 4 times the weight wide and 5 times the weight
    // long. A weight of 10 gives 40 and 50; a weight of 10000 would give 40000 and 50000, and both
    // are cut to 30000.
    params.arrow_width = number(form, QLatin1String("arrowWidth"),
                                std::min(params.line_weight * 400.0 / 100.0, kMaxLength), 0.0, kMaxLength);
    params.arrow_length = number(form, QLatin1String("arrowLength"),
                                 std::min(params.line_weight * 500.0 / 100.0, kMaxLength), 0.0, kMaxLength);
    params.arrow_concavity = integer(form, QLatin1String("arrowConcavity"), 0, -50, 50);
    // The box spans the two end points only, not the weight or the arrowheads. Taking minimum and
    // maximum keeps left at or below right for a line drawn backwards, while line_start and
    // line_end keep its direction.
    params.left = std::min(x1, x2);
    params.top = std::min(y1, y2);
    params.right = std::max(x1, x2);
    params.bottom = std::max(y1, y2);
    add_live_shape(content, std::move(params));
}

// The box kinds; "custom" takes its library outline and makes no live shape.
void read_box(ScriptEngineHost& host, const QJsonObject& form, const QString& type, double resolution,
              VectorShapeContent& content) {
    // The type first: the keys a box takes mean nothing for a type that is no shape.
    if (type != QLatin1String("custom") && type != QLatin1String("rectangle") &&
        type != QLatin1String("roundedRectangle") && type != QLatin1String("ellipse")) {
        // Names all seven types although only four are handled here, because geometry sends on
        // whatever is not a path, polygon or line, a missing type included.
        invalid_choice("geometry.type", {QStringLiteral("rectangle"), QStringLiteral("roundedRectangle"),
                                         QStringLiteral("ellipse"), QStringLiteral("polygon"), QStringLiteral("line"),
                                         QStringLiteral("custom"), QStringLiteral("path")});
    }
    keys(form, {QLatin1String("type"), QLatin1String("x"), QLatin1String("y"), QLatin1String("width"),
                QLatin1String("height"), QLatin1String("radius"), QLatin1String("radii"), QLatin1String("resourceId")});
    const double x = coordinate(form, QLatin1String("x"));
    const double y = coordinate(form, QLatin1String("y"));
    const double width = required_number(form, QLatin1String("width"), kMinBoxSize, kMaxLength);
    const double height = required_number(form, QLatin1String("height"), kMinBoxSize, kMaxLength);

    if (type == QLatin1String("custom")) {
        const QString id = string(form, QLatin1String("resourceId"), QString());
        const VectorPath* outline = custom_shape_outline(host.vector_custom_shape_library(), id);
        if (outline == nullptr) {
            invalid("resourceId");
        }
        // Copied before it is transformed, so the library's own outline stays unchanged.
        content.path = *outline;
        // Scales by width and height, then moves by x and y. With a width of 200, a height of 100
        // and the corner at 10, 20, the outline point 0.5, 0.5 lands on 110, 70.
        transform_vector_path(content.path, {width, 0.0, 0.0, height, x, y});
        return;
    }
    LiveShapeParams params;
    if (type == QLatin1String("rectangle")) {
        params.kind = LiveShapeKind::rectangle;
    } else if (type == QLatin1String("roundedRectangle")) {
        params.kind = LiveShapeKind::rounded_rectangle;
    } else if (type == QLatin1String("ellipse")) {
        params.kind = LiveShapeKind::ellipse;
    } else {
        invalid("geometry.type");
    }
    const bool has_radius = form.contains(QLatin1String("radius"));
    const bool has_radii = form.contains(QLatin1String("radii"));
    // Either key turns a plain rectangle into a rounded one. An ellipse has no corners to round,
    // and radius and radii together would contradict each other, so both cases are refused.
    if (has_radius || has_radii) {
        if (params.kind == LiveShapeKind::ellipse || (has_radius && has_radii)) {
            invalid("radius");
        }
        params.kind = LiveShapeKind::rounded_rectangle;
        // If only radii is given, this sets all four corners to 0, and the loop below then
        // overwrites each of them.
        params.corner_radii.fill(number(form, QLatin1String("radius"), 0.0, 0.0, kMaxLength));
        if (has_radii) {
            const QJsonValue radii = form.value(QLatin1String("radii"));
            if (!radii.isArray() || radii.toArray().size() != 4) {
                invalid("radii");
            }
            const QJsonArray elements = radii.toArray();
            for (qsizetype i = 0; i < 4; ++i) {
                // Each element is wrapped under a key because required_number reads a member of an
                // object. The order of the four is the one live_json writes, so a listed shape can
                // be given back as it is.
                const QJsonObject holder{{QLatin1String("r"), elements[i]}};
                params.corner_radii[static_cast<std::size_t>(i)] =
                    required_number(holder, QLatin1String("r"), 0.0, kMaxLength);
            }
        }
    }
    params.resolution = resolution;
    params.left = x;
    params.top = y;
    params.right = x + width;
    params.bottom = y + height;
    add_live_shape(content, std::move(params));
}

QString live_kind_token(LiveShapeKind kind) {
    switch (kind) {
    case LiveShapeKind::rectangle: return QStringLiteral("rectangle");
    case LiveShapeKind::rounded_rectangle: return QStringLiteral("roundedRectangle");
    case LiveShapeKind::line: return QStringLiteral("line");
    case LiveShapeKind::ellipse: return QStringLiteral("ellipse");
    default: return QStringLiteral("custom");
    }
}

}  // namespace

// The starting point of every form type; read_line is the one reader that changes the alignment
// afterwards.
VectorShapeContent default_script_content() {
    VectorShapeContent content;
    content.stroke.alignment = VectorStrokeAlignment::inside;
    return content;
}

VectorShapeContent geometry(ScriptEngineHost& host, const QJsonObject& form, double resolution) {
    const QString type = string(form, QLatin1String("type"), QString());
    VectorShapeContent content = default_script_content();
    // Returns before check_generated because parse_path has already applied the path form's limits
    // to this path.
    if (type == QLatin1String("path")) {
        keys(form, {QLatin1String("type"), QLatin1String("path")});
        content.path = parse_path(child_object(form, QLatin1String("path")), false);
        return content;
    }
    if (type == QLatin1String("polygon")) {
        read_polygon(form, resolution, content);
    } else if (type == QLatin1String("line")) {
        read_line(form, resolution, content);
    } else {
        read_box(host, form, type, resolution, content);
    }
    check_generated(content.path);
    return content;
}

QJsonArray live_json(const std::vector<LiveShapeParams>& shapes) {
    QJsonArray out;
    for (const LiveShapeParams& shape : shapes) {
        // A polygon record has no form here: live_kind_token would call it "custom" and the code
        // below would write only its box, losing sides, inset and curves.
        if (shape.kind == LiveShapeKind::polygon) {
            continue;
        }
        QJsonObject geometry{{QLatin1String("type"), live_kind_token(shape.kind)}};
        if (shape.kind == LiveShapeKind::line) {
            geometry.insert(QLatin1String("x1"), shape.line_start[0]);
            geometry.insert(QLatin1String("y1"), shape.line_start[1]);
            geometry.insert(QLatin1String("x2"), shape.line_end[0]);
            geometry.insert(QLatin1String("y2"), shape.line_end[1]);
            geometry.insert(QLatin1String("weight"), shape.line_weight);
            geometry.insert(QLatin1String("arrowStart"), shape.arrow_start);
            geometry.insert(QLatin1String("arrowEnd"), shape.arrow_end);
            geometry.insert(QLatin1String("arrowWidth"), shape.arrow_width);
            geometry.insert(QLatin1String("arrowLength"), shape.arrow_length);
            geometry.insert(QLatin1String("arrowConcavity"), static_cast<int>(shape.arrow_concavity));
        } else {
            geometry.insert(QLatin1String("x"), shape.left);
            geometry.insert(QLatin1String("y"), shape.top);
            // Reverses read_box, which stored right as x plus width: a left of 10 and a right of
            // 210 give a width of 200.
            geometry.insert(QLatin1String("width"), shape.right - shape.left);
            geometry.insert(QLatin1String("height"), shape.bottom - shape.top);
            if (shape.kind == LiveShapeKind::rounded_rectangle) {
                geometry.insert(QLatin1String("radii"), QJsonArray{shape.corner_radii[0], shape.corner_radii[1],
                                                                   shape.corner_radii[2], shape.corner_radii[3]});
            }
        }
        // The two keys are named as updateShape expects them, so a script can change one number in
        // an entry and pass the entry back as its changes.
        out.append(QJsonObject{{QLatin1String("group"), static_cast<int>(shape.group)},
                               {QLatin1String("geometry"), geometry}});
    }
    return out;
}

void erase_mask_blocks(Layer& layer) { erase_vector_mask_blocks(layer); }

}  // namespace velmor::ui::script_vector

#pragma once

// The geometry form, from which scripts make new shapes, and the live shape
// form, in which they read the shapes they can edit again by parameters.
//
// Geometry ({type, ...}, document pixels, angles in degrees):
//   "rectangle", "roundedRectangle", "ellipse": x, y, width, height, and for
//       the rectangles radius or radii [top-left, top-right, bottom-right,
//       bottom-left] (a rectangle with either is a rounded rectangle)
//   "custom": x, y, width, height, resourceId (a custom shape library id)
//   "line": x1, y1, x2, y2, weight, arrowStart, arrowEnd, arrowWidth,
//       arrowLength, arrowConcavity
//   "polygon": cx, cy, radius, sides, starInset, angle, cornerRadius,
//       innerRadius, leftCurve, rightCurve
//   "path": path (the path form)
// Live shapes: [{group, geometry}], geometry again in the geometry form
// ("custom" for kinds the form does not describe; live stars are left out).
//
// Errors are the vector error form of script_vector_values.h; a generated
// path that breaks a limit of the path form is refused with that form's
// key. GUI thread only.

#include <vector>

#include <QJsonArray>
#include <QJsonObject>

#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"

namespace velmor::ui {
class ScriptEngineHost;
}

namespace velmor::ui::script_vector {

// The content a script-made shape or fill layer starts from: the core's
// default content with its stroke aligned inside the path.
[[nodiscard]] VectorShapeContent default_script_content();

// A complete content for the geometry: its path and, for rectangles, rounded
// rectangles, ellipses, lines and shaped stars, the live shape it was made
// from (group 0); fill and stroke are those of default_script_content, a
// line's stroke centred. `resolution` (pixels per inch) is recorded with the
// live shape.
[[nodiscard]] VectorShapeContent geometry(ScriptEngineHost& host, const QJsonObject& form, double resolution);

// The live shape form of the list, in its order.
[[nodiscard]] QJsonArray live_json(const std::vector<LiveShapeParams>& shapes);

// Drops the layer's kept vector-mask PSD blocks ("vmsk", "vsms"), keeping
// the others in order, and marks its vector blocks for rebuilding.
void erase_mask_blocks(Layer& layer);

}  // namespace velmor::ui::script_vector

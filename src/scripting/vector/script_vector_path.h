#pragma once

// The path form: how scripts read and write a VectorPath.
//
//   {subpaths: [{anchors: [{x, y, inX, inY, outX, outY, smooth}, ...],
//                closed, operation, group}, ...]}
//
// Coordinates are document pixels within ±100000; a control point left out
// sits on its anchor. `closed` defaults to true, `operation` ("unite",
// "subtract", "intersect", "exclude") to "unite", `group` to the subpath's
// index; subpaths of one group share one operation. At most 4096 subpaths
// and 100,000 anchors in the whole path, at least 2 anchors per subpath.
// Errors are the vector error form of script_vector_values.h. GUI thread.

#include <QJsonObject>

#include "core/vector/vector_path.h"

namespace velmor::ui::script_vector {

inline constexpr int kPathMaxSubpaths = 4096;
inline constexpr int kPathMaxAnchors = 100000;
inline constexpr double kPathCoordinateLimit = 100000.0;

// The path read from the form, its two header numbers 0; without
// `allow_empty` an empty subpaths list is "subpaths.length".
[[nodiscard]] VectorPath parse_path(const QJsonObject& form, bool allow_empty);

// The form with every key written, defaults included; an operation outside
// the four is written as "". The header numbers are not written.
[[nodiscard]] QJsonObject path_json(const VectorPath& path);

}  // namespace velmor::ui::script_vector

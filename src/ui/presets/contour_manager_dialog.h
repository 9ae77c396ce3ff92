#pragma once

// The Contour Manager: the built-in contours (read-only) above the user's
// contour library, a read-only preview, the name, and commands to create,
// edit, duplicate, delete, load and save contours. Changes are stored at
// once. GUI thread only.

#include <QString>

#include <optional>

#include "core/color/style_contour.h"

class QWidget;

namespace velmor::ui {

class ContourLibrary;

// A copy of the contour chosen with "Use Contour" (only with `offer_use`);
// none in every other case. `select_id` picks a library entry first, else
// `select_key` a built-in contour, else the first built-in is selected.
[[nodiscard]] std::optional<StyleContour> request_contour_manager(QWidget* parent, ContourLibrary& library,
                                                                  const QString& select_id, const QString& select_key,
                                                                  bool offer_use);

}  // namespace velmor::ui

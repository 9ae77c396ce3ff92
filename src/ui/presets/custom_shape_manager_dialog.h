#pragma once

// The Shapes Manager: browse the custom shape library in a folder list or
// grid, preview, rename and file shapes, rename folders, import CSH and SVG
// files, duplicate, delete and restore the default shapes, and choose one.
// Every change goes to the library at once. GUI thread.

#include <QString>

class QWidget;

namespace velmor::ui {

class CustomShapeLibrary;

// The library id of the shape chosen with "Use Shape"; empty when closed otherwise.
[[nodiscard]] QString request_custom_shape_manager(QWidget* parent, CustomShapeLibrary& library,
                                                   const QString& current_shape_id);

}  // namespace velmor::ui

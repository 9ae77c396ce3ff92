#pragma once

// The Create Shape dialog (a click of a shape tool without a drag asks for
// the size) and the Mask Properties dialog (density and feather of a mask
// with a live preview). Both answer nothing when cancelled or when the
// window runs unattended. GUI thread only.

#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "ui/canvas/canvas_tool.h"
#include "ui/dialogs/unit_spin_box.h"

class QWidget;

namespace velmor::ui {

class CustomShapeLibrary;

struct ShapeCreateRequest {
    CanvasTool tool = CanvasTool::Rect;
    double width = 100.0;
    double height = 100.0;
    bool from_center = false;
    std::array<double, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
    int sides = 5;
    const CustomShapeLibrary* custom_shapes = nullptr;
    QString custom_shape_id;
    DocumentFieldUnits units;
};

struct ShapeCreateSettings {
    double width = 0.0;
    double height = 0.0;
    bool from_center = false;
    std::array<double, 4> radii{};
    int sides = 0;
    QString custom_shape_id;
};

[[nodiscard]] std::optional<ShapeCreateSettings> request_shape_create_settings(QWidget* parent,
                                                                               const ShapeCreateRequest& request);

struct MaskPropertiesValues {
    int density = 100;  // percent
    int feather = 0;    // pixels
};

[[nodiscard]] std::optional<MaskPropertiesValues> request_mask_properties(
    QWidget* parent, bool vector, const QString& text, MaskPropertiesValues values,
    const std::function<void(const MaskPropertiesValues&)>& preview);

}  // namespace velmor::ui

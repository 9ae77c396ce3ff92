#pragma once

// The Shape Appearance dialog: the shape appearance editor in a window of its
// own, non-modal, the call waiting until it closes. Every change reaches
// `preview` with the whole working settings; OK returns them (previewed once
// more when Preview was off), Cancel, a close or an unattended window
// nothing. GUI thread only.

#include <functional>
#include <optional>

#include "core/model/pixel_format.h"
#include "ui/appearance/appearance_property.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/dialogs/unit_spin_box.h"

class QWidget;

namespace velmor {
struct PatternStore;
}

namespace velmor::ui {

class CustomShapeLibrary;
class GradientLibrary;
class PatternLibrary;

// Where the Geometry section's Shape row finds the library and opens the Shapes Manager.
struct ShapeAppearanceShapeSource {
    std::function<const CustomShapeLibrary*()> library;
    std::function<void(QWidget*)> open_manager;
};

// The libraries, the store and the context must outlive the call.
[[nodiscard]] std::optional<ShapeAppearanceSettings> request_shape_appearance_settings(
    QWidget* parent, std::function<void(const ShapeAppearanceSettings&)> preview, ShapeAppearanceSettings initial,
    ShapeAppearanceSettings defaults, GradientLibrary* gradient_library, PatternLibrary* pattern_library,
    const PatternStore* pattern_store, RgbColor foreground, RgbColor background, const DocumentFieldUnits& units,
    const AppearanceDialogContext<ShapeAppearanceSettings>* context, const ShapeAppearanceShapeSource& shapes);

}  // namespace velmor::ui

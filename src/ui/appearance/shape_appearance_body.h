#pragma once

// The body of the shape appearance editor, shared by the Shape Appearance
// dialog and the floating Shape Appearance window: for one shape layer or
// several (with a summary of the selection, mixed-value marks and notes of
// how many layers a paint setting reaches) it edits the working settings and
// records every control change as property edits that replay onto each
// layer's own settings. Built into a widget the host owns; the returned
// record's settings functions keep working after the widgets are gone. GUI
// thread only.

#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/pixel_format.h"
#include "ui/appearance/appearance_property.h"
#include "ui/appearance/shape_appearance_settings.h"
#include "ui/dialogs/unit_spin_box.h"

class QDialog;
class QScreen;
class QWidget;

namespace velmor {
struct PatternStore;
}

namespace velmor::ui {

class CustomShapeLibrary;
class GradientLibrary;
class PatternLibrary;

// The window property that holds the size the editor last gave its window.
inline constexpr char kShapeAppearanceAutoSizeProperty[] = "shapeAppearanceAutoSize";

struct ShapeAppearanceBodyOptions {
    std::function<void(const ShapeAppearanceSettings&)> on_change;
    ShapeAppearanceSettings settings;
    ShapeAppearanceSettings defaults;
    GradientLibrary* gradient_library = nullptr;
    PatternLibrary* pattern_library = nullptr;
    const PatternStore* pattern_store = nullptr;
    RgbColor foreground{0, 0, 0};
    RgbColor background{255, 255, 255};
    DocumentFieldUnits units;
    // Null: one layer, nothing recorded.
    const AppearanceDialogContext<ShapeAppearanceSettings>* context = nullptr;
    std::function<const CustomShapeLibrary*()> shape_library;
    std::function<void(QWidget*)> open_shape_manager;
    std::uint32_t mode = 0;  // 0 the dialog, 1 the floating panel
    std::function<void(const std::function<bool()>&)> run_child_dialog;
    bool gradient_handles_shown = false;
    bool gradient_handles_on_stroke = false;
    std::function<void(bool shown, bool on_stroke)> on_gradient_handles;
};

struct ShapeAppearanceBody {
    bool fill_layer_mode = false;
    // The body size that fits the content on that screen (null: no limit).
    std::function<QSize(const QScreen*, int reserved_height)> preferred_size;
    std::function<ShapeAppearanceSettings()> current_settings;
    // Turns preview on (reporting once) when it was off; a copy.
    std::function<ShapeAppearanceSettings()> accepted_settings;
    // New per-layer settings after the layers changed outside: the edits are
    // cleared, the controls keep their values.
    std::function<void(std::vector<ShapeAppearanceSettings>)> rebase_targets;
};

[[nodiscard]] ShapeAppearanceBody build_shape_appearance_body(QWidget& body, QDialog& window,
                                                              ShapeAppearanceBodyOptions options);

// Lets the window grow (never shrink) to the body's content, inside the screen.
void grow_appearance_window(QWidget& body, QWidget& window,
                            const std::function<QSize(const QScreen*, int)>& preferred_size);

}  // namespace velmor::ui

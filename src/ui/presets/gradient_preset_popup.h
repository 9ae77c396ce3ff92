#pragma once

// The least the gradient controls need of the gradient preset popup and the
// Gradient Manager: a popup list of the library's presets by folder with a
// "Manage Gradients..." button, and a dialog that answers the id of the
// entry the user picked. GUI thread only.

#include <functional>
#include <optional>

#include <QString>

#include "core/color/gradient.h"
#include "ui/presets/gradient_library.h"

class QWidget;

namespace velmor::ui {

// Shows the popup (object name "gradientPresetPopup") below the button;
// `chosen` hears the entry picked, `manage` the manager request. Both may be empty.
void show_gradient_preset_popup(QWidget* button, const GradientLibrary& library,
                                std::function<void(const GradientLibraryEntry&)> chosen, std::function<void()> manage);

// The id of the selected entry when accepted, else an empty text; an
// unattended window answers nothing.
[[nodiscard]] QString request_gradient_manager(QWidget* parent, const GradientLibrary& library,
                                               const QString& selected_id,
                                               const std::optional<GradientDefinition>& current);

}  // namespace velmor::ui

#pragma once

// The Gradient Manager: a folder tree of the gradient library with a preview,
// the current gradient's name and folder, and commands that write through the
// library at once, so closing the dialog never undoes anything. GUI thread.

#include <optional>

#include <QString>

#include "core/color/gradient.h"

class QWidget;

namespace velmor::ui {

class GradientLibrary;

// The id of the gradient chosen with "Use Gradient" or a double-click; empty
// when the dialog is closed otherwise or the window runs unattended. With a
// `current` gradient, "New from Current" adds exactly that definition.
[[nodiscard]] QString request_gradient_manager(QWidget* parent, GradientLibrary& library, const QString& current_id,
                                               std::optional<GradientDefinition> current);

}  // namespace velmor::ui

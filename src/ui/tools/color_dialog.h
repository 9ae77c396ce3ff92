#pragma once

// The floating colour window of the foreground, background and text colours:
// a non-modal "velmorColorDialog" holding the editor's own picker
// "velmorAdvancedColorPicker". GUI thread only.

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QWidget>

#include <functional>

#include "ui/color_panel/color_picker.h"

namespace velmor::ui {

// A non-modal window, deleted when closed, titled `title`, that calls
// `on_pick` for every colour change of its picker; `buttons` close it.
[[nodiscard]] QDialog* create_velmor_color_panel(QWidget* parent, const QColor& initial, const QString& title,
                                                 std::function<void(const QColor&)> on_pick,
                                                 QDialogButtonBox::StandardButtons buttons);

}  // namespace velmor::ui

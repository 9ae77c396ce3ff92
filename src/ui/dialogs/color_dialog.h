#pragma once

// The colour dialogs every part of the editor opens around the editor's own
// picker "velmorAdvancedColorPicker": a request that returns one colour with
// a live preview (at most one open at a time), and lasting non-modal colour
// windows such as the foreground and background ones. GUI thread only.

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/dialogs/color_picker.h"

namespace velmor::ui {

// The chosen colour, opaque; nothing when cancelled, unattended, or while
// another request is open (that one is raised instead). `preview` sees every
// pick, also a repeated one, but not the starting colour before the colour
// first moves off it; `picked`, when given, turns true at the first pick, so
// a caller that previewed knows to restore on cancel. A request
// whose surrounding dialog is accepted while it is open counts as accepted.
[[nodiscard]] std::optional<QColor> request_velmor_color(QWidget* parent, const QColor& initial, const QString& title,
                                                         const std::function<void(const QColor&)>& preview = {},
                                                         bool* picked = nullptr);

// A non-modal window, deleted when closed, titled `title`, that calls
// `on_pick` for every change of its picker's colour; `buttons` close it.
[[nodiscard]] QDialog* create_velmor_color_panel(QWidget* parent, const QColor& initial, const QString& title,
                                                 std::function<void(const QColor&)> on_pick,
                                                 QDialogButtonBox::StandardButtons buttons);

// The open request's dialog, or null.
[[nodiscard]] QDialog* open_color_picker_dialog();
// True when an open, visible request took the colour (its preview runs).
bool apply_color_to_open_color_picker(const QColor& color);
// The widget itself or its nearest ancestor that is a picker, or null.
[[nodiscard]] VelmorColorPicker* color_picker_ancestor_of(QWidget* widget);

// A colour button's sheet: the colour as background, black or white text by
// its lightness; "@" tokens are left for themed styling.
[[nodiscard]] QString color_button_style(const QColor& color);

}  // namespace velmor::ui

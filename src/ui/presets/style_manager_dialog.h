#pragma once

// The Styles manager: a style browser of the library beside a preview, the
// selection's name, folder and effects, and commands (duplicate, delete,
// import and export ASL, restore the built-in styles) that write through the
// library at once, so closing undoes nothing. GUI thread only.

#include <QString>

class QWidget;

namespace velmor::ui {

class StyleLibrary;

// The storage id of the style chosen with "Use Style" (or a double-click),
// or empty when closed otherwise or unattended. `current_style_id` is matched
// against the entries' style ids; without `allow_use` nothing can be chosen.
[[nodiscard]] QString request_style_manager(QWidget* parent, StyleLibrary& library, const QString& current_style_id,
                                            bool allow_use);

}  // namespace velmor::ui

#pragma once

// Small line icons drawn in one colour: the marks of the Layers panel's rows
// ("eye", "eyeOff", "link", "off", "clip", "badge-blending", "badge-fx",
// "smart-object", "smart-object-linked", "badge-fill", "badge-vector", "RN" the sub-rows' edit pencil),
// the clone source flips "FH" and "FV" and the info mark "info".
// GUI thread only.

#include <QColor>
#include <QIcon>
#include <QString>

namespace velmor::ui {

// The icon of that name in the colour; an invalid colour takes the theme's
// icon ink. An unknown name gives a null icon.
[[nodiscard]] QIcon simple_icon(const QString& name, const QColor& color = QColor());
// The info mark in the theme's icon ink.
[[nodiscard]] QIcon info_mark_icon();

}  // namespace velmor::ui

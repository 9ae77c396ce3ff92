#pragma once

// The small dialogs through which one contour is named and edited, the
// straight line new contours start from, and the icon that pictures a
// contour at any size. GUI thread only.

#include <QIcon>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

#include "core/color/style_contour.h"

class QWidget;

namespace velmor::ui {

class ContourLibrary;

// The cleaned name; none when cancelled, unattended or blank.
[[nodiscard]] std::optional<QString> request_contour_name(QWidget* parent, const QString& title,
                                                          const QString& proposed_name);
// The edited contour: the caller's own when the shape did not change, the
// library entry saved in this run when the shape is still that one, else a
// copy named "Custom". `preview` sees every change. With a library the curve
// can be saved as a new entry; `saved_id` then receives its id.
[[nodiscard]] std::optional<StyleContour> request_contour_edit(QWidget* parent, const StyleContour& contour,
                                                               const std::function<void(const StyleContour&)>& preview,
                                                               ContourLibrary* library, QString* saved_id,
                                                               const QString& title);
[[nodiscard]] StyleContour straight_line_contour();
// Draws the curve on demand at every size: 32 x 24 scaled to fit.
[[nodiscard]] QIcon contour_preset_icon(const StyleContour& contour);

// A message box whose text is never taken as markup, since contour names come
// from files; the button pressed, NoButton when unattended.
QMessageBox::StandardButton show_plain_contour_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                       const QString& text, const QString& object_name,
                                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                       QMessageBox::StandardButton default_button =
                                                           QMessageBox::NoButton);

}  // namespace velmor::ui

#pragma once

// Application-wide event filters that correct what the windowing layer
// shows: the pointer cursor on Wayland with older Qt, and the cursor of a
// window blocked by a modal dialog and what it learns of the pointer once it
// is released. Each filter only observes: no event is consumed. GUI thread
// only.

#include <QCursor>
#include <QRect>
#include <QString>
#include <QVersionNumber>

class QObject;
class QWidget;
class QWindow;

namespace velmor::ui {

// The popup anchors need scaling on Wayland only with Qt 6.11 and a scale
// factor other than 1.
[[nodiscard]] bool wayland_popup_anchor_fix_needed(const QString& platform, const QVersionNumber& qt_version,
                                                   double scale);
// Wayland with Qt before 6.10 keeps a stale pointer cursor.
[[nodiscard]] bool wayland_pointer_cursor_fix_needed(const QString& platform, const QVersionNumber& qt_version);
// Each of left, top, width and height times the factor, rounded half away from zero.
[[nodiscard]] QRect scale_popup_anchor_rect(const QRect& rect, double factor);

// The native window that shows the widget's cursor, or null.
[[nodiscard]] QWindow* cursor_native_window(const QWidget& widget);
// The cursor the widget shows: its own or an ancestor's; the arrow when disabled.
[[nodiscard]] QCursor effective_widget_cursor(const QWidget& widget);

[[nodiscard]] QObject* create_blocked_window_cursor_filter(QObject* parent);
// Nothing without an application object.
void install_blocked_window_cursor_fix();

}  // namespace velmor::ui

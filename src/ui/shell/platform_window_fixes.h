#pragma once

// Application-wide event filters that correct what the windowing layer
// shows: where popups open on Wayland with a scale factor, the pointer
// cursor on Wayland with older Qt, the cursor of a window blocked by a modal
// dialog and what it learns of the pointer once it is released, and the edit
// field of a spin box without buttons. Each filter only observes: no event
// is consumed. Also the pointer services of a drag that holds the pointer.
// GUI thread only.

#include <QCursor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVersionNumber>

#include <functional>
#include <memory>
#include <optional>

class QAbstractSpinBox;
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

// The dynamic property of a popup's window that tells the compositor where the popup's control lies.
inline constexpr char kAnchorRectProperty[] = "_q_waylandPopupAnchorRect";

// The rectangle of the control that opened the popup (a pressed menu button,
// the parent menu's or the menu bar's entry, a combo box's list place), in
// the coordinates of that control's window; none for any other popup.
[[nodiscard]] std::optional<QRect> wayland_popup_control_rect(const QWidget& popup);
// The field's place when the style collapsed it to a pixel or less in a box
// without buttons; a null rectangle when no correction applies.
[[nodiscard]] QRect corrected_spin_box_edit_field(const QAbstractSpinBox& box);

[[nodiscard]] QObject* create_wayland_popup_anchor_filter(double scale, QObject* parent);
[[nodiscard]] QObject* create_wayland_pointer_cursor_filter(QObject* parent);
[[nodiscard]] QObject* create_blocked_window_cursor_filter(QObject* parent);
// Each does nothing without an application object, and the Wayland ones
// nothing where their fault does not occur.
void install_wayland_popup_anchor_fix();
void install_wayland_pointer_cursor_fix();
void install_blocked_window_cursor_fix();
// After the application style is set.
void install_spin_box_edit_field_fix();

// Pointer lock during a drag that holds the pointer (the brush-size drag).
struct PointerLockEvents {
    std::function<void()> on_locked;
    std::function<void()> on_unlocked;
    // The pointer's motion since the previous call.
    std::function<void(QPointF)> on_motion;
};

// Destroying the session ends the lock.
class PointerLockSession {
public:
    virtual ~PointerLockSession() = default;
};

using PointerLockFactory = std::function<std::unique_ptr<PointerLockSession>(QWidget&, QPoint, PointerLockEvents)>;

// Null unless a factory is installed: callers go on without a lock.
[[nodiscard]] std::unique_ptr<PointerLockSession> lock_pointer_at(QWidget& widget, QPoint position,
                                                                  PointerLockEvents events);
// False on Wayland, which refuses to warp the pointer.
[[nodiscard]] bool platform_can_move_pointer();
// Each returns the one installed before; an empty function removes the override.
PointerLockFactory set_pointer_lock_factory_for_tests(PointerLockFactory factory);
std::function<bool()> set_platform_can_move_pointer_for_tests(std::function<bool()> answer);

}  // namespace velmor::ui

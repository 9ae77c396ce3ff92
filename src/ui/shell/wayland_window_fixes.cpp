// The Wayland fixes: where a popup opens when a scale factor is in force,
// and a pointer cursor that the compositor would otherwise leave stale; and
// the pointer services of a drag that holds the pointer.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/shell/platform_window_fixes.h"

namespace velmor::ui {

namespace {

// A QPointer turns null when its window is destroyed, so entries of dead windows never match, nor
// does a null window.
[[nodiscard]] bool live_entry(const std::vector<QPointer<QWindow>>& windows, const QWindow* window) {
    return window != nullptr && std::any_of(windows.begin(), windows.end(), [window](const QPointer<QWindow>& entry) {
               return !entry.isNull() && entry.data() == window;
           });
}

// Scales the anchor that the compositor places a popup by, which Qt gives in unscaled pixels.
class WaylandPopupAnchorFilter : public QObject {
public:
    WaylandPopupAnchorFilter(double scale, QObject* parent) : QObject(parent), scale_(scale) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends Show before it shows the native window, so the anchor property is in place by
        // the time the popup is positioned.
        if (event->type() != QEvent::Show || !watched->isWidgetType()) {
            return false;
        }
        auto* popup = static_cast<QWidget*>(watched);
        QWindow* window = popup->windowHandle();
        if (popup->windowType() != Qt::Popup || window == nullptr) {
            return false;
        }
        if (const std::optional<QRect> rect = wayland_popup_control_rect(*popup)) {
            window->setProperty(kAnchorRectProperty, QVariant(scale_popup_anchor_rect(*rect, scale_)));
        } else if (window->property(kAnchorRectProperty).isValid()) {
            // An invalid QVariant removes the property. A popup can be reused, and without this a
            // menu once opened from a button would keep that button's anchor when it opens with no
            // control.
            window->setProperty(kAnchorRectProperty, QVariant());
        }
        return false;
    }

private:
    double scale_;
};

// Puts the hovered widget's cursor back on its window whenever another
// window's cursor change, an override's end or a modal dialog would leave
// the pointer with the wrong shape.
class WaylandPointerCursorFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The end of an override cursor is noticed by comparing with the state at the previous
        // event, so the first event after it restores the pointer.
        const bool override_now = QGuiApplication::overrideCursor() != nullptr;
        if (!override_now && override_cursor_active_) {
            restore_pointer_cursor();
        }
        override_cursor_active_ = override_now;

        const QEvent::Type type = event->type();
        if ((type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked) && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            // Removing the window before adding it keeps a single entry for it, and destroyed
            // windows are dropped on the way.
            std::erase_if(blocked_windows_, [window](const QPointer<QWindow>& entry) {
                return entry.isNull() || entry.data() == window;
            });
            if (type == QEvent::WindowBlocked) {
                blocked_windows_.emplace_back(window);
            }
        } else if (type == QEvent::Enter && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // A widget behind a modal dialog does not become the hovered one, so its cursor is not
            // put back while it cannot be used.
            if (!live_entry(blocked_windows_, cursor_native_window(*widget))) {
                hovered_ = widget;
            }
        } else if (type == QEvent::Leave && watched->isWidgetType() && !hovered_.isNull()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Leaving the top-level window ends the hover for whatever it contains. If a window is
            // still blocked, the pointer may now be over it, and restoring then gives it the
            // arrow.
            if (widget->isWindow() && (widget == hovered_.data() || widget->isAncestorOf(hovered_.data()))) {
                hovered_.clear();
                if (any_blocked()) {
                    restore_pointer_cursor();
                }
            } else if (widget == hovered_.data()) {
                // Qt sends the parent no new Enter when the pointer moves from a child back onto
                // it, so the hover is passed up by hand.
                hovered_ = widget->parentWidget();
            }
        } else if (type == QEvent::CursorChange) {
            if (watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                // A widget without a created window has put no cursor on screen, so its change
                // needs no answer.
                if (widget->testAttribute(Qt::WA_WState_Created)) {
                    reapply_pointer_cursor(cursor_native_window(*widget));
                }
            } else if (watched->isWindowType() && static_cast<QWindow*>(watched)->handle() != nullptr) {
                reapply_pointer_cursor(static_cast<QWindow*>(watched));
            }
        } else if (type == QEvent::ApplicationStateChange &&
                   static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive) {
            restore_pointer_cursor();
        }
        return false;
    }

private:
    [[nodiscard]] bool any_blocked() const {
        return std::any_of(blocked_windows_.begin(), blocked_windows_.end(),
                           [](const QPointer<QWindow>& entry) { return !entry.isNull(); });
    }

    // Clearing first forces the cursor out again, because Qt ignores a standard shape that the
    // window already has. Both calls can raise CursorChange, which comes back through eventFilter;
    // applying_ stops that from recursing.
    void apply(QWindow& window, const QCursor& cursor) {
        applying_ = true;
        window.unsetCursor();
        window.setCursor(cursor);
        applying_ = false;
    }

    // Prefers the hovered widget's cursor if its window is visible and not blocked; otherwise the
    // first visible blocked window gets a plain arrow. While an override cursor is set nothing is
    // touched, since that one takes precedence.
    void restore_pointer_cursor() {
        if (applying_ || QGuiApplication::overrideCursor() != nullptr) {
            return;
        }
        if (!hovered_.isNull() && hovered_->isVisible()) {
            QWindow* native = cursor_native_window(*hovered_);
            if (native != nullptr && !live_entry(blocked_windows_, native)) {
                apply(*native, effective_widget_cursor(*hovered_));
                return;
            }
        }
        for (const QPointer<QWindow>& entry : blocked_windows_) {
            if (!entry.isNull() && entry->handle() != nullptr && entry->isVisible()) {
                apply(*entry, QCursor(Qt::ArrowCursor));
                return;
            }
        }
    }

    // Answers a cursor change on some other window by setting the hovered window's cursor again.
    // If the hovered window itself changed, its new cursor is left as it is.
    void reapply_pointer_cursor(const QWindow* changed) {
        if (hovered_.isNull() || !hovered_->isVisible() || applying_ || QGuiApplication::overrideCursor() != nullptr) {
            return;
        }
        QWindow* native = cursor_native_window(*hovered_);
        if (native != nullptr && native != changed && !live_entry(blocked_windows_, native)) {
            apply(*native, effective_widget_cursor(*hovered_));
        }
    }

    // Guarded pointer: the widget may be destroyed while hovered, so it is tested for null before
    // each use.
    QPointer<QWidget> hovered_;
    std::vector<QPointer<QWindow>> blocked_windows_;
    bool override_cursor_active_ = false;
    bool applying_ = false;
};

// Moves only the corner into the coordinates of the top-level window; the size stays as given.
[[nodiscard]] QRect rect_in_window(const QWidget& widget, const QRect& rect) {
    return QRect(widget.mapTo(widget.window(), rect.topLeft()), rect.size());
}

// Looks for what opened the menu in a fixed order: a pressed push button, a parent menu, then a
// menu bar. A menu opened by none of them, such as a context menu, has no control rectangle.
[[nodiscard]] std::optional<QRect> menu_control_rect(const QMenu& menu) {
    for (QWidget* widget : QApplication::allWidgets()) {
        const auto* button = qobject_cast<const QPushButton*>(widget);
        // Several buttons can share one menu, so the one being held down is taken.
        if (button != nullptr && button->menu() == &menu && button->isDown()) {
            return rect_in_window(*button, QRect(QPoint(0, 0), button->size()));
        }
    }
    QAction* action = menu.menuAction();
    const QList<QObject*> owners = action->associatedObjects();
    for (QObject* owner : owners) {
        const auto* parent = qobject_cast<const QMenu*>(owner);
        if (parent != nullptr && parent != &menu && parent->isVisible() && parent->activeAction() == action) {
            // Not mapped, unlike the other cases: a popup menu is its own window, so its action
            // geometry is already in window coordinates.
            return parent->actionGeometry(action);
        }
    }
    for (QObject* owner : owners) {
        const auto* bar = qobject_cast<const QMenuBar*>(owner);
        if (bar != nullptr && bar->activeAction() == action) {
            return rect_in_window(*bar, bar->actionGeometry(action));
        }
    }
    return std::nullopt;
}

// Hands out a reference to a function-local static, created empty on first use, so the setter
// below can replace the value in place.
PointerLockFactory& factory_override() {
    static PointerLockFactory factory;
    return factory;
}

std::function<bool()>& can_move_override() {
    static std::function<bool()> answer;
    return answer;
}

}  // namespace

std::optional<QRect> wayland_popup_control_rect(const QWidget& popup) {
    if (const auto* menu = qobject_cast<const QMenu*>(&popup)) {
        return menu_control_rect(*menu);
    }
    const auto* combo = qobject_cast<const QComboBox*>(popup.parentWidget());
    // The list container is a private Qt class without a public header, so it can be recognised
    // only by its class name.
    if (!popup.inherits("QComboBoxPrivateContainer") || combo == nullptr) {
        return std::nullopt;
    }
    QStyleOptionComboBox option;
    // initFrom fills only what widgets have in common; the style may place the list differently
    // for editable or frameless boxes, so those two are set by hand.
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QRect list =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxListBoxPopup, combo);
    return rect_in_window(*combo, list);
}

QObject* create_wayland_popup_anchor_filter(double scale, QObject* parent) {
    return new WaylandPopupAnchorFilter(scale, parent);
}

QObject* create_wayland_pointer_cursor_filter(QObject* parent) { return new WaylandPointerCursorFilter(parent); }

void install_wayland_popup_anchor_fix() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    bool ok = false;
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    // An unset or unreadable variable leaves ok false. The negated comparison also turns away NaN,
    // which "scale <= 0.0" would let through.
    if (!ok || !(scale > 0.0) ||
        !wayland_popup_anchor_fix_needed(QGuiApplication::platformName(), QLibraryInfo::version(), scale)) {
        return;
    }
    // Installed on the application, the filter sees the events of its widgets and windows. The
    // application is also its parent and deletes it.
    application->installEventFilter(create_wayland_popup_anchor_filter(scale, application));
}

void install_wayland_pointer_cursor_fix() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr &&
        wayland_pointer_cursor_fix_needed(QGuiApplication::platformName(), QLibraryInfo::version())) {
        application->installEventFilter(create_wayland_pointer_cursor_filter(application));
    }
}

std::unique_ptr<PointerLockSession> lock_pointer_at(QWidget& widget, QPoint position, PointerLockEvents events) {
    const PointerLockFactory& factory = factory_override();
    // Without a factory there is no lock, so callers must be ready for a null session.
    return factory ? factory(widget, position, std::move(events)) : nullptr;
}

bool platform_can_move_pointer() {
    // A set answer takes precedence over the platform name, whose prefix test also covers variants
    // such as "wayland-egl".
    if (const std::function<bool()>& answer = can_move_override()) {
        return answer();
    }
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Returns the previous factory so that a test can put it back; passing an empty one makes
// lock_pointer_at return null again.
PointerLockFactory set_pointer_lock_factory_for_tests(PointerLockFactory factory) {
    return std::exchange(factory_override(), std::move(factory));
}

std::function<bool()> set_platform_can_move_pointer_for_tests(std::function<bool()> answer) {
    return std::exchange(can_move_override(), std::move(answer));
}

}  // namespace velmor::ui

/*
 * Corrects cursor, enter event, popup and spin box behaviour under certain platforms, Qt versions
 * and styles. Two event filters on the application object watch its widgets and windows: one keeps
 * the arrow on blocked windows, the other widens collapsed edit fields. The cursor filter moves a
 * window from its blocked list to its pending list on release, and the window's next pointer event
 * takes it off again. The Wayland functions only decide whether a correction applies. Installing a
 * filter needs an existing application object, which then owns it.
 */
#include "ui/shell/platform_window_fixes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::ui {

namespace {

bool starts_wayland(const QString& platform) {
    return platform.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

// Finds the widget whose native window shows the given one: the widget itself or its nearest
// native ancestor. internalWinId() is used because winId() would create a handle merely by being
// asked.
QWidget* native_widget(QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    return widget->internalWinId() != 0 ? widget : widget->nativeParentWidget();
}

// A blocked window shows the arrow; once released it gets its cursor back
// and, at its first press or move, the enter event it missed.
class BlockedWindowCursorFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Runs for the application's events at large, so frequent ones are dismissed by an empty-list
    // test before any search. It only observes: the base call returns false and the event goes on
    // to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::WindowBlocked:
                if (QWindow* window = window_of(watched)) {
                    block(*window);
                }
                break;
            case QEvent::WindowUnblocked:
                if (QWindow* window = window_of(watched)) {
                    unblock(*window);
                }
                break;
            case QEvent::CursorChange:
            case QEvent::EnabledChange:
                if (!blocked_.empty()) {
                    keep_arrow(watched);
                }
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseMove:
            case QEvent::Enter:
                // Only the window's own copy of a pointer event counts, since its position is in
                // window coordinates; those delivered to widgets are passed over.
                if (!pending_enter_.empty() && watched->isWindowType()) {
                    released_pointer_event(*static_cast<QWindow*>(watched), event);
                }
                break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Blocked {
        // Becomes null when the window is destroyed while blocked; the next block sweeps such
        // entries out.
        QPointer<QWindow> window;
        QCursor cursor;
    };

    static QWindow* window_of(QObject* object) {
        if (object->isWidgetType()) {
            // Null for a widget without a native window of its own; the callers then do nothing.
            return static_cast<QWidget*>(object)->windowHandle();
        }
        return object->isWindowType() ? static_cast<QWindow*>(object) : nullptr;
    }

    [[nodiscard]] bool is_blocked(const QWindow* window) const {
        return std::any_of(blocked_.begin(), blocked_.end(),
                           [window](const Blocked& entry) { return entry.window && entry.window == window; });
    }

    void block(QWindow& window) {
        std::erase_if(blocked_, [](const Blocked& entry) { return entry.window.isNull(); });
        // A repeated block must not save again: the cursor read now would be the arrow, and the
        // original would be lost.
        if (is_blocked(&window)) {
            return;
        }
        blocked_.push_back({&window, window.cursor()});
        window.setCursor(Qt::ArrowCursor);
    }

    void unblock(QWindow& window) {
        const auto it = std::find_if(blocked_.begin(), blocked_.end(),
                                     [&window](const Blocked& entry) { return entry.window == &window; });
        if (it == blocked_.end()) {
            return;
        }
        // Copied out, because erasing invalidates the iterator. The entry must be gone before
        // setCursor below, whose CursorChange event would otherwise make keep_arrow put the arrow
        // back.
        const QCursor saved = it->cursor;
        blocked_.erase(it);
        // Leaves at most one pending entry per window, however often it is blocked and released
        // before the pointer acts.
        std::erase_if(pending_enter_,
                      [&window](const QPointer<QWindow>& entry) { return entry.isNull() || entry == &window; });
        pending_enter_.emplace_back(&window);
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        QWidget* native = native_widget(under);
        // The widget under the pointer may have changed during the block, so its present cursor is
        // preferred; the saved one serves when the pointer is elsewhere.
        if (under != nullptr && native != nullptr && native->windowHandle() == &window) {
            window.setCursor(effective_widget_cursor(*under));
        } else {
            window.setCursor(saved);
        }
    }

    void keep_arrow(QObject* watched) {
        if (watched->isWidgetType()) {
            // A widget without a native window shows its cursor through an ancestor's, so the
            // arrow has to be restored on that window.
            QWidget* native = native_widget(static_cast<QWidget*>(watched));
            QWindow* window = native != nullptr ? native->windowHandle() : nullptr;
            if (window != nullptr && is_blocked(window)) {
                window->setCursor(Qt::ArrowCursor);
            }
        } else if (watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            // The shape check keeps the filter from answering its own change.
            if (is_blocked(window) && window->cursor().shape() != Qt::ArrowCursor) {
                window->setCursor(Qt::ArrowCursor);
            }
        }
    }

    void released_pointer_event(QWindow& window, QEvent* event) {
        const auto it = std::find_if(pending_enter_.begin(), pending_enter_.end(),
                                     [&window](const QPointer<QWindow>& entry) { return entry == &window; });
        if (it == pending_enter_.end()) {
            return;
        }
        // Removed before the other tests, so one pointer event settles the matter whatever they
        // decide. The enter event sent below passes through this filter again and then finds no
        // entry.
        pending_enter_.erase(it);
        // A real enter event leaves nothing to make up for, and none is made up while a popup is
        // open.
        if (event->type() == QEvent::Enter || QApplication::activePopupWidget() != nullptr) {
            return;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A move with a button held belongs to a drag. A press is let through although its button
        // is down.
        if (event->type() == QEvent::MouseMove && mouse->buttons() != Qt::NoButton) {
            return;
        }
        const QPointF position = mouse->position();
        // A grabbed pointer can report positions outside the window: in a 400 by 300 window, (-5,
        // 20) ends here.
        if (!QRectF(QPointF(0, 0), QSizeF(window.size())).contains(position)) {
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() != &window) {
                continue;
            }
            QWidget* child = top->childAt(position.toPoint());
            QWidget* target = child != nullptr ? child : top;
            // A widget already marked as under the mouse needs no second enter event.
            if (!target->testAttribute(Qt::WA_UnderMouse)) {
                QEnterEvent enter(position, mouse->scenePosition(), mouse->globalPosition(),
                                  QPointingDevice::primaryPointingDevice());
                QCoreApplication::sendEvent(&window, &enter);
            }
            return;
        }
    }

    std::vector<Blocked> blocked_;
    std::vector<QPointer<QWindow>> pending_enter_;
};

// Gives a spin box's edit field back its width where the style collapsed it.
class SpinBoxEditFieldFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize) {
            return false;
        }
        auto* field = qobject_cast<QLineEdit*>(watched);
        const auto* box = field != nullptr ? qobject_cast<const QAbstractSpinBox*>(field->parentWidget()) : nullptr;
        if (box == nullptr) {
            return false;
        }
        const QRect corrected = corrected_spin_box_edit_field(*box);
        // setGeometry brings new move and resize events back to this filter. They end at this
        // comparison, since the corrected rectangle is derived from the box and not from the
        // field's current geometry.
        if (!corrected.isEmpty() && corrected != field->geometry()) {
            field->setGeometry(corrected);
        }
        return false;
    }
};

}  // namespace

QRect corrected_spin_box_edit_field(const QAbstractSpinBox& box) {
    const int w = box.width();
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.rect = QRect(0, 0, w, box.height());
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    option.frame = box.hasFrame();
    option.buttonSymbols = box.buttonSymbols();
    const QRect field = box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &box);
    // Only a collapsed field qualifies: no buttons, left to right, starting at 0 and at most one
    // pixel wide. The empty rectangle tells the caller to leave the field alone.
    if (box.buttonSymbols() != QAbstractSpinBox::NoButtons || option.direction != Qt::LeftToRight ||
        field.left() != 0 || field.right() > 0 || w < 3) {
        return {};
    }
    // The mirrored layout keeps the field's true margin.
    QStyleOptionSpinBox mirrored = option;
    mirrored.direction = Qt::RightToLeft;
    const QRect mirrored_field =
        box.style()->subControlRect(QStyle::CC_SpinBox, &mirrored, QStyle::SC_SpinBoxEditField, &box);
    // With w = 100 and a mirrored right edge of 95 the margin is 4.
    const int margin = (w - 1) - mirrored_field.right();
    if (margin < 0 || margin >= w) {
        return {};
    }
    // The width that the box's own style adds around empty contents beyond what the application's
    // style adds.
    const int extra = box.style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(0, 0), &box).width() -
                      QApplication::style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(0, 0)).width();
    // Continuing the example, extra = 10 gives left = 6 and a field from 6 to 95, 90 pixels wide.
    // With extra = 2 the difference would be negative, so the margin of 4 is used on both sides.
    const int left = extra < w && extra - margin >= 0 ? extra - margin : margin;
    if (w - margin - left < 2) {
        return {};
    }
    return QRect(QPoint(left, field.top()), QPoint(w - 1 - margin, field.bottom()));
}

// Holds for Qt 6.11.x alone, on platform names such as "wayland-egl", and for scales other than 1;
// the tolerance absorbs rounding in the scale.
bool wayland_popup_anchor_fix_needed(const QString& platform, const QVersionNumber& qt_version, double scale) {
    return starts_wayland(platform) && qt_version >= QVersionNumber(6, 11) && qt_version < QVersionNumber(6, 12) &&
           std::abs(scale - 1.0) > 0.000001;
}

// True for 6.9.3 and false from 6.10.0 on: version numbers compare by segment, not as decimals.
bool wayland_pointer_cursor_fix_needed(const QString& platform, const QVersionNumber& qt_version) {
    return starts_wayland(platform) && qt_version < QVersionNumber(6, 10);
}

QRect scale_popup_anchor_rect(const QRect& rect, double factor) {
    // Halves round away from zero: at factor 1.25, 10 becomes 13 and -10 becomes -13. Width and
    // height are rounded on their own, not derived from scaled edges.
    const auto scaled = [factor](int value) { return static_cast<int>(std::lround(value * factor)); };
    return QRect(scaled(rect.left()), scaled(rect.top()), scaled(rect.width()), scaled(rect.height()));
}

QWindow* cursor_native_window(const QWidget& widget) {
    // The cast only satisfies the signature of native_widget, which does not modify the widget.
    QWidget* native = native_widget(const_cast<QWidget*>(&widget));
    return native != nullptr ? native->windowHandle() : nullptr;
}

QCursor effective_widget_cursor(const QWidget& widget) {
    const QWidget* current = &widget;
    // Stops at the first widget that set a cursor itself, at a window, or where no parent is left,
    // so a child without its own cursor takes the one it inherits.
    while (!current->isWindow() && !current->testAttribute(Qt::WA_SetCursor) && current->parentWidget() != nullptr) {
        current = current->parentWidget();
    }
    // The disabled test applies to the widget where the walk stopped, not to the one asked about.
    return current->testAttribute(Qt::WA_Disabled) ? QCursor(Qt::ArrowCursor) : current->cursor();
}

QObject* create_blocked_window_cursor_filter(QObject* parent) { return new BlockedWindowCursorFilter(parent); }

void install_blocked_window_cursor_fix() {
    QCoreApplication* application = QCoreApplication::instance();
    // Does nothing before the application object exists. Each call adds another filter, so one
    // call is enough.
    if (application != nullptr) {
        application->installEventFilter(create_blocked_window_cursor_filter(application));
    }
}

void install_spin_box_edit_field_fix() {
    QCoreApplication* application = QCoreApplication::instance();
    // The same conditions hold as for the cursor filter: call it once, after the application is
    // constructed.
    if (application != nullptr) {
        application->installEventFilter(new SpinBoxEditFieldFilter(application));
    }
}

}  // namespace velmor::ui

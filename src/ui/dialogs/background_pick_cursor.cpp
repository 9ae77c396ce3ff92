/*
 * Shows a cross cursor over a widget while a background pick is possible and puts the widget's own
 * cursor back afterwards. One event filter sits on the widget for good, and a second on the
 * application only while the pointer is over it, because key events go to the focused widget.
 * Mouse events set the hover and pressed-button state, and that state decides whether Alt changes
 * count.
 */
#include "ui/dialogs/background_pick_cursor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace velmor::ui {
namespace {

// The eyedropper cursors come with the window's cursor set; until then a cross.
QCursor picking_cursor() { return QCursor(Qt::CrossCursor); }

}  // namespace

// The target must not be null. Its cursor is saved here, so one set later is not the one restored.
// Tracking makes moves arrive with no button held.
BackgroundPickCursor::BackgroundPickCursor(QWidget* target, bool right_press_picks)
    : QObject(target), target_(target), own_cursor_(target->cursor()), right_press_picks_(right_press_picks) {
    target->setMouseTracking(true);
    target->installEventFilter(this);
}

BackgroundPickCursor::~BackgroundPickCursor() {
    if (hovered_) {
        qApp->removeEventFilter(this);
    }
}

void BackgroundPickCursor::set_hovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    if (hovered) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

void BackgroundPickCursor::show_background_cursor(bool show) {
    if (show == showing_ || target_ == nullptr) {
        return;
    }
    showing_ = show;
    target_->setCursor(show ? picking_cursor() : own_cursor_);
}

// Returns false throughout, so nothing is consumed. While hovered, the target's events pass
// through both filters, so handling one twice must change nothing.
bool BackgroundPickCursor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            // A right press shows the cursor without Alt, a left press only with it.
            const bool right = press->button() == Qt::RightButton && right_press_picks_;
            if (press->button() == Qt::LeftButton || right) {
                set_hovered(true);
                pressed_button_ = static_cast<int>(press->button());
                show_background_cursor(right || press->modifiers().testFlag(Qt::AltModifier));
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* release = static_cast<QMouseEvent*>(event);
            // Only the button pressed last ends the press; 0 means none is held.
            if (pressed_button_ != 0 && static_cast<int>(release->button()) == pressed_button_) {
                pressed_button_ = 0;
                show_background_cursor(hovered_ && release->modifiers().testFlag(Qt::AltModifier));
            }
            break;
        }
        // Also catches a pointer already inside when no Enter was seen. During a press the cursor
        // stays as the press set it.
        case QEvent::MouseMove:
            set_hovered(true);
            if (pressed_button_ == 0) {
                show_background_cursor(static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::AltModifier));
            }
            break;
        case QEvent::Enter:
            set_hovered(true);
            // Alt may have gone down before the pointer came in, so the keyboard is asked
            // directly.
            show_background_cursor(QApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            if (hovered_) {
                set_hovered(false);
                pressed_button_ = 0;
                show_background_cursor(false);
            }
            break;
        default:
            break;
        }
        return false;
    }
    if (hovered_ && pressed_button_ == 0 &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // For Alt itself the event type decides, not the modifiers the event carries.
        if (key->key() == Qt::Key_Alt) {
            show_background_cursor(event->type() == QEvent::KeyPress);
        } else {
            show_background_cursor(key->modifiers().testFlag(Qt::AltModifier));
        }
    }
    return false;
}

}  // namespace velmor::ui

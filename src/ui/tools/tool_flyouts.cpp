/*
 * Opens and runs flyout menus beside palette buttons, mostly through event filters on button and
 * menu. A hover runs from the button's Enter event through a timer to open_by_hover, which blocks
 * in showMenu while a second timer tracks the pointer. A wheel scroll, a press on the button or a
 * move to another opener is noted in members meanwhile and acted on once showMenu returns. A press
 * on a different palette tool is recorded by the menu's press handler and carried out by
 * click_pending after the menu's loop has ended. Separate helpers paint the keys, mark the current
 * action and place the menu.
 */
#include "ui/tools/tool_flyouts_p.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

#include "ui/shell/theme_palette.h"
#include "ui/tools/tool_palette_layout.h"

namespace velmor::ui {

namespace {

constexpr int kHoverDelayMs = 250;
constexpr int kTrackIntervalMs = 50;
constexpr int kOutsideCloseMs = 250;
// A handed press waits for the flyout's own loop to end; a modal dialog
// opened meanwhile keeps the loop level up, so the wait is polled, not spun,
// and given up after two seconds of clock time (a busy machine runs fewer
// polls in that time, never a longer wait).
constexpr int kHandedPressRetryMs = 16;
constexpr int kHandedPressWaitMs = 2000;

// Zero means no event loop runs on this thread; each nested loop, such as that of an open menu,
// adds one.
[[nodiscard]] int current_loop_level() {
    QThread* thread = QThread::currentThread();
    return thread == nullptr ? 0 : thread->loopLevel();
}

[[nodiscard]] QRect global_rect(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// Text after a tab wins over the action's shortcut, so "Pen\tP" gives "P". An empty result means
// the action gets no entry in the key column.
[[nodiscard]] QString key_text_of(const QAction* action) {
    const QString text = action->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) {
        return text.mid(tab + 1);
    }
    if (action->isShortcutVisibleInContextMenu()) {
        return action->shortcut().toString(QKeySequence::NativeText);
    }
    return {};
}

}  // namespace

QString tool_flyout_menu_style(int icon_size) {
    // The icon offset of 14 pixels leaves room for the current-tool marker, which covers pixels 5
    // to 10 from the item's left edge.
    return QStringLiteral("QMenu { icon-size: %1px; } QMenu::item { padding-left: %2px; } QMenu::icon { left: %3px; }")
        .arg(icon_size)
        .arg(24)
        .arg(14);
}

// ---- ToolFlyoutMenu.

void ToolFlyoutMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // The tab and key are cut only while paintEvent runs; at other times the option keeps the full
    // text.
    if (painting_) {
        // The keys are painted in a column of their own.
        const qsizetype tab = option->text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            option->text.truncate(tab);
        }
    }
}

void ToolFlyoutMenu::paintEvent(QPaintEvent* event) {
    // The flag is up just for the base class's painting, which asks initStyleOption for each
    // item's text. The keys left out there are drawn below, over the finished menu.
    painting_ = true;
    QMenu::paintEvent(event);
    painting_ = false;

    struct Key {
        QAction* action;
        QString text;
    };
    std::vector<Key> keys;
    const QFontMetrics metrics(font());
    // The widest key of all visible items sets the column, even when only part of the menu is
    // repainted, so the keys line up between partial paints.
    int widest = 0;
    for (QAction* action : actions()) {
        if (!action->isVisible() || action->isSeparator()) {
            continue;
        }
        QString key = key_text_of(action);
        if (key.isEmpty()) {
            continue;
        }
        widest = std::max(widest, metrics.horizontalAdvance(key));
        keys.push_back({action, std::move(key)});
    }
    if (keys.empty()) {
        return;
    }
    const ThemePalette& palette = theme();
    QPainter painter(this);
    painter.setFont(font());
    for (const Key& key : keys) {
        const QRect item = actionGeometry(key.action);
        if (!item.isValid() || !item.intersects(event->rect())) {
            continue;
        }
        if (!key.action->isEnabled()) {
            painter.setPen(palette.text_disabled);
        } else if (key.action == activeAction()) {
            painter.setPen(palette.text_on_accent);
        } else {
            painter.setPen(palette.text_primary);
        }
        // The column is exactly as wide as the widest key and ends 14 pixels before the item's
        // right edge. With right() at 199 and a widest key of 40, it runs from 146 to 185, which
        // is 40 pixels.
        const QRect column(QPoint(item.right() - widest - 13, item.top()), QPoint(item.right() - 14, item.bottom()));
        painter.drawText(column, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, key.text);
    }
}

// ---- ToolFlyoutCurrentMarker.

ToolFlyoutCurrentMarker::ToolFlyoutCurrentMarker(QMenu* menu, std::function<QAction*()> current)
    : QObject(menu), current_(std::move(current)) {
    if (menu != nullptr) {
        menu->installEventFilter(this);
    }
}

bool ToolFlyoutCurrentMarker::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    // painting_ lets the event that is sent again below pass straight through to the menu; without
    // it this filter would call itself endlessly.
    if (event->type() != QEvent::Paint || painting_ || !current_ || menu == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    painting_ = true;
    // The menu has to paint first, or its own background would cover the marker.
    QCoreApplication::sendEvent(menu, event);
    painting_ = false;
    QAction* action = current_();
    if (action != nullptr && action->isVisible()) {
        const QRect item = menu->actionGeometry(action);
        if (item.isValid()) {
            const ThemePalette& palette = theme();
            QPainter painter(menu);
            // The 6 by 6 square is centred vertically: in an item 22 pixels high it starts 8
            // pixels below the top. On the highlighted item it takes the text colour, so that it
            // stands out from the accent.
            painter.fillRect(QRect(item.left() + 5, item.top() + (item.height() - 6) / 2, 6, 6),
                             action == menu->activeAction() ? palette.text_on_accent : palette.accent);
        }
    }
    // The menu has already painted through the nested send, so the original event stops here;
    // passing it on would paint over the marker.
    return true;
}

// ---- ToolFlyoutMenuPlacement.

ToolFlyoutMenuPlacement::ToolFlyoutMenuPlacement(QMenu* menu, QToolButton* button)
    : QObject(menu), button_(button) {
    if (menu != nullptr) {
        menu->installEventFilter(this);
    }
}

bool ToolFlyoutMenuPlacement::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    // Right-to-left menus, and those whose button is gone or hidden, keep the position QMenu
    // chose.
    if (event->type() != QEvent::Show || menu == nullptr || button_ == nullptr || !button_->isVisible() ||
        menu->layoutDirection() != Qt::LeftToRight) {
        return QObject::eventFilter(watched, event);
    }
    const QPoint p = button_->mapToGlobal(QPoint(button_->width() + 2, 0));
    QScreen* screen = button_->screen();
    const QRect available = screen == nullptr ? QRect() : screen->availableGeometry();
    if (!available.isValid()) {
        menu->move(p);
        return QObject::eventFilter(watched, event);
    }
    // With no room on the right the menu stays where QMenu put it, rather than being pushed back
    // over the button.
    if (p.x() + menu->width() - 1 > available.right()) {
        return QObject::eventFilter(watched, event);
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids; a menu taller than the screen is pinned to the top. With a screen from 0 to 1079
    // and a menu 300 high, a button at 900 gives y = 780.
    const int y = std::clamp(p.y(), available.top(), std::max(available.top(), available.bottom() - menu->height() + 1));
    menu->move(p.x(), y);
    return QObject::eventFilter(watched, event);
}

// ---- ToolFlyoutOpener.

ToolFlyoutOpener::ToolFlyoutOpener(QToolButton* button, QMenu* menu, ToolFlyoutOpenMode mode)
    : QObject(button), button_(button), menu_(menu), mode_(mode) {
    // of() finds the opener by this name, so the two strings must stay the same.
    setObjectName(QStringLiteral("toolFlyoutOpener"));
    hover_timer_.setSingleShot(true);
    hover_timer_.setInterval(kHoverDelayMs);
    track_timer_.setInterval(kTrackIntervalMs);
    hold_timer_.setSingleShot(true);
    connect(&hover_timer_, &QTimer::timeout, this, [this] {
        // The flag is read and cleared before the call, because open_by_hover does not return
        // until the menu closes.
        const bool forced = reopen_fast_;
        reopen_fast_ = false;
        open_by_hover(forced);
    });
    connect(&track_timer_, &QTimer::timeout, this, [this] { track_tick(); });
    connect(&hold_timer_, &QTimer::timeout, this, [this] {
        // Checked again when the delay ends: the button may have been released or the pointer
        // moved off in the meantime.
        if (handed_press_held()) {
            button_->showMenu();
        }
    });
    if (button != nullptr) {
        button->installEventFilter(this);
    }
    if (menu != nullptr) {
        menu->installEventFilter(this);
    }
    hover_timer_.stop();
    hold_timer_.stop();
    apply_popup_mode();
}

void ToolFlyoutOpener::apply_popup_mode() {
    if (button_ != nullptr) {
        // In the other two modes a click triggers the button's action and a held press opens the
        // menu after the style's delay.
        button_->setPopupMode(mode_ == ToolFlyoutOpenMode::Click ? QToolButton::InstantPopup
                                                                  : QToolButton::DelayedPopup);
    }
}

void ToolFlyoutOpener::set_mode(ToolFlyoutOpenMode mode) {
    // Pending openings belong to the old mode and are dropped; a menu that is already open is not
    // closed.
    mode_ = mode;
    hover_timer_.stop();
    hold_timer_.stop();
    apply_popup_mode();
}

ToolFlyoutOpener* ToolFlyoutOpener::of(const QObject* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    return qobject_cast<ToolFlyoutOpener*>(
        widget->findChild<QObject*>(QStringLiteral("toolFlyoutOpener"), Qt::FindDirectChildrenOnly));
}

bool ToolFlyoutOpener::pointer_on_button() const {
    return button_ != nullptr && button_->isVisible() && global_rect(button_).contains(QCursor::pos());
}

QToolBar* ToolFlyoutOpener::palette() const {
    for (QWidget* widget = button_ == nullptr ? nullptr : button_->parentWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (auto* bar = qobject_cast<QToolBar*>(widget)) {
            return bar;
        }
    }
    return nullptr;
}

void ToolFlyoutOpener::update_opener_hover(const QPoint& global_pos) {
    if (button_ == nullptr) {
        return;
    }
    // The menu may overlap the button; a pointer over both counts as on the menu.
    const bool on_menu = menu_ != nullptr && menu_->isVisible() && menu_->geometry().contains(global_pos);
    const bool under = button_->isVisible() && global_rect(button_).contains(global_pos) && !on_menu;
    // An open popup takes the mouse events, so the button's hover state is kept up by hand.
    // Repainting only on a change avoids redrawing on every mouse move.
    if (under != button_->testAttribute(Qt::WA_UnderMouse)) {
        button_->setAttribute(Qt::WA_UnderMouse, under);
        button_->repaint();
    }
}

ToolFlyoutOpener* ToolFlyoutOpener::other_opener_under_pointer() const {
    for (QWidget* widget = QApplication::widgetAt(QCursor::pos()); widget != nullptr;
         widget = widget->parentWidget()) {
        // The nearest opener on the way up decides: if it is this one, or not in hover mode, the
        // search ends with null instead of climbing further.
        if (ToolFlyoutOpener* opener = of(widget)) {
            return opener != this && opener->mode_ == ToolFlyoutOpenMode::Hover ? opener : nullptr;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return nullptr;
}

bool ToolFlyoutOpener::handed_press_held() const {
    // The test is for the left button alone, so a second button held with it fails. A button that
    // is down received the press itself and is excluded.
    return button_ != nullptr && menu_ != nullptr && mode_ != ToolFlyoutOpenMode::Click && button_->isEnabled() &&
           !button_->isDown() && QApplication::mouseButtons() == Qt::LeftButton &&
           QApplication::activePopupWidget() == nullptr && pointer_on_button();
}

void ToolFlyoutOpener::clear_stale_palette_hover() {
    for (QWidget* widget : ToolPaletteLayout::stale_hover_widgets(palette(), QCursor::pos())) {
        widget->setAttribute(Qt::WA_UnderMouse, false);
        widget->repaint();
    }
}

void ToolFlyoutOpener::open_by_hover(bool forced) {
    // forced waives just the active-window test. The pointer must still be on the button, with no
    // mouse button held and no other popup open.
    if (mode_ != ToolFlyoutOpenMode::Hover || button_ == nullptr || menu_ == nullptr || !button_->isEnabled() ||
        !button_->isVisible() || (!forced && QApplication::activeWindow() == nullptr) ||
        QApplication::activePopupWidget() != nullptr || QApplication::mouseButtons() != Qt::NoButton ||
        !pointer_on_button() || !wayland_popup_input_serial_ready()) {
        return;
    }
    hover_open_ = true;
    press_on_button_ = false;
    scrolled_closed_ = false;
    outside_ms_ = 0;
    next_opener_ = nullptr;
    // Tracking starts before showMenu, since that call blocks in the menu's own event loop and the
    // ticks are delivered inside it.
    track_timer_.start();

    const QPointer<ToolFlyoutOpener> self(this);
    QPointer<QToolButton> button = button_;
    button->setProperty("toolFlyoutHoverOpening", true);
    button->showMenu();
    if (button != nullptr) {
        button->setProperty("toolFlyoutHoverOpening", false);
    }
    // The opener or its button can be destroyed while the menu's loop runs, so no member is
    // touched until self has been checked.
    if (self == nullptr || button_ == nullptr) {
        return;
    }
    track_timer_.stop();
    hover_open_ = false;
    update_opener_hover(QCursor::pos());
    // If the pointer still rests on the button, hovering stays disarmed until it really leaves;
    // otherwise the menu would reopen right after being closed.
    armed_ = !pointer_on_button();
    if (scrolled_closed_) {
        scrolled_closed_ = false;
        armed_ = true;
        if (QToolBar* bar = palette(); bar != nullptr && bar->layout() != nullptr) {
            // The scroll moved the buttons, so pending geometry is applied before asking which one
            // is now under the pointer.
            bar->layout()->activate();
        }
        if (pointer_on_button()) {
            // The reopening still waits the full hover delay; the flag makes it a forced one. For
            // another opener, the flag waits for the timer that its own Enter event starts.
            reopen_fast_ = true;
            hover_timer_.start();
        } else if (ToolFlyoutOpener* other = other_opener_under_pointer()) {
            other->reopen_fast_ = true;
        }
    } else if (press_on_button_) {
        QAction* action = button_->defaultAction();
        // The press that closed the hover menu counts as a click on the button. An action that is
        // already checked is not triggered again.
        if (button_->isEnabled() && action != nullptr && action->isEnabled() && !action->isChecked()) {
            action->trigger();
        }
    } else if (next_opener_ != nullptr) {
        QPointer<ToolFlyoutOpener> next = next_opener_;
        // Deferred so that this call unwinds before the next menu blocks in its own loop; the
        // guarded pointer covers an opener destroyed before then.
        QTimer::singleShot(0, this, [next] {
            if (next != nullptr) {
                next->open_by_hover(true);
            }
        });
    }
}

void ToolFlyoutOpener::track_tick() {
    if (!hover_open_ || button_ == nullptr || menu_ == nullptr || !menu_->isVisible()) {
        return;
    }
    const QPoint pos = QCursor::pos();
    update_opener_hover(pos);
    QRect inside = global_rect(button_);
    const QRect menu_rect = menu_->geometry();
    // Bridges the gap between button and menu so that crossing it does not count as leaving. With
    // the button's right edge at 39 and the menu's left at 42, the button area reaches to 42.
    if (menu_rect.left() > inside.right()) {
        inside.setRight(menu_rect.left());
    }
    if (inside.contains(pos) || menu_rect.contains(pos)) {
        outside_ms_ = 0;
        return;
    }
    if (ToolFlyoutOpener* other = other_opener_under_pointer()) {
        // Set before close(), because open_by_hover reads it as soon as showMenu returns. A move
        // to a neighbour skips the grace period.
        next_opener_ = other;
        menu_->close();
        return;
    }
    // The old total is compared, so the menu closes on the sixth tick in a row outside: five ticks
    // bring the count from 0 to 250 and the next one finds 250.
    const int before = outside_ms_;
    outside_ms_ += kTrackIntervalMs;
    if (before >= kOutsideCloseMs) {
        menu_->close();
    }
}

void ToolFlyoutOpener::watch_handed_press() {
    if (!handed_press_held()) {
        return;
    }
    // The button never received the handed press, so its own hold delay is not running; this timer
    // stands in for it with the same style hint.
    const int delay = button_->style()->styleHint(QStyle::SH_ToolButton_PopupDelay, nullptr, button_);
    hold_timer_.start(std::max(0, delay));
}

void ToolFlyoutOpener::click_pending(int loop_level, QDeadlineTimer give_up) {
    // loop_level was taken as the menu was shown, before its loop started. If that was 1, the
    // menu's loop runs at 2, and the press waits until the level is back to 1. The deadline is
    // passed on unchanged, so retries do not extend it; once it expires the press is dropped.
    if (loop_level < current_loop_level()) {
        if (!give_up.hasExpired()) {
            QTimer::singleShot(kHandedPressRetryMs, this,
                               [this, loop_level, give_up] { click_pending(loop_level, give_up); });
        } else {
            handed_target_ = nullptr;
        }
        return;
    }
    const QPointer<QToolButton> target = handed_target_;
    // Cleared before acting, since showMenu or the action may run a loop in which another press is
    // handed over.
    handed_target_ = nullptr;
    if (target == nullptr || !target->isVisible() || !target->isEnabled()) {
        return;
    }
    ToolFlyoutOpener* opener = of(target);
    if (opener != nullptr && opener->mode_ == ToolFlyoutOpenMode::Click) {
        target->showMenu();
        return;
    }
    if (QAction* action = target->defaultAction(); action != nullptr && action->isEnabled()) {
        action->trigger();
    }
    // The mouse button may still be down after the click, in which case holding it opens the
    // target's own flyout.
    if (opener != nullptr) {
        opener->watch_handed_press();
    }
}

bool ToolFlyoutOpener::menu_event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->globalPosition().toPoint();
            if (hover_open_) {
                // Noted for open_by_hover, which triggers the button's action after the menu has
                // closed. The press itself goes on to the menu.
                press_on_button_ = mouse->button() == Qt::LeftButton && button_ != nullptr &&
                                   global_rect(button_).contains(pos);
            }
            // A press outside the menu is about to close it. A target must be another visible
            // button of the same tool bar whose action carries a tool id.
            if (mouse->button() == Qt::LeftButton && !menu_->rect().contains(mouse->position().toPoint())) {
                if (QToolBar* bar = palette()) {
                    for (QToolButton* candidate : bar->findChildren<QToolButton*>()) {
                        if (candidate == button_ || !candidate->isVisible() ||
                            candidate->defaultAction() == nullptr ||
                            !candidate->defaultAction()->property("toolPaletteToolId").isValid() ||
                            !global_rect(candidate).contains(pos)) {
                            continue;
                        }
                        handed_target_ = candidate;
                        // The closing press is handed over here, not replayed.
                        menu_->setAttribute(Qt::WA_NoMouseReplay, true);
                        break;
                    }
                }
            }
            return false;
        }
        case QEvent::MouseMove:
            if (hover_open_) {
                update_opener_hover(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            }
            return false;
        case QEvent::Show:
            // Taken before the menu's loop starts, this is the level click_pending waits to return
            // to.
            menu_loop_level_ = current_loop_level();
            handed_target_ = nullptr;
            hold_timer_.stop();
            if (hover_open_) {
                update_opener_hover(QCursor::pos());
            }
            // Undoes what a handed press set during an earlier showing, so that an ordinary
            // closing press is replayed again.
            menu_->setAttribute(Qt::WA_NoMouseReplay, false);
            return false;
        case QEvent::Hide:
            clear_stale_palette_hover();
            if (handed_target_ != nullptr) {
                // The level is copied because a later showing may overwrite the member before the
                // timer fires.
                const int level = menu_loop_level_;
                QTimer::singleShot(0, this,
                                   [this, level] { click_pending(level, QDeadlineTimer(kHandedPressWaitMs)); });
            }
            return false;
        case QEvent::Wheel: {
            if (!hover_open_) {
                return false;
            }
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint pos = wheel->globalPosition().toPoint();
            QToolBar* bar = palette();
            ToolPaletteLayout* layout = ToolPaletteLayout::of(bar);
            if (layout == nullptr || menu_->geometry().contains(pos) || bar->isHidden()) {
                return false;
            }
            if (!global_rect(bar).contains(pos)) {
                return false;
            }
            // When the palette scrolls, the menu no longer sits beside its button and is closed;
            // the flag tells open_by_hover to look for the button now under the pointer. A wheel
            // turn over the bar is consumed even if nothing scrolled.
            if (layout->scroll_by_wheel(wheel->angleDelta().y())) {
                scrolled_closed_ = true;
                menu_->close();
            }
            return true;
        }
        default:
            return false;
    }
}

void ToolFlyoutOpener::button_event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Hide:
        case QEvent::EnabledChange:
            // A press, hiding or an enabled change cancels a hover or hold opening still waiting,
            // so no menu pops up after a click.
            hover_timer_.stop();
            hold_timer_.stop();
            break;
        case QEvent::Enter:
            clear_stale_palette_hover();
            if (mode_ == ToolFlyoutOpenMode::Hover && armed_ && !hover_open_) {
                hover_timer_.start();
            }
            break;
        case QEvent::Leave:
            if (hover_open_) {
                update_opener_hover(QCursor::pos());
            }
            // Leave can also arrive while the pointer is still over the button, for instance when
            // a popup opens, so the real position decides about arming.
            if (!pointer_on_button()) {
                armed_ = true;
            }
            hover_timer_.stop();
            reopen_fast_ = false;
            break;
        default:
            break;
    }
}

bool ToolFlyoutOpener::eventFilter(QObject* watched, QEvent* event) {
    // Only the kinds handled below read the guarded widgets: others, such as
    // an action's removal while the menu is destroyed, pass untouched.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Wheel:
        case QEvent::EnabledChange:
        case QEvent::Enter:
        case QEvent::Leave:
            break;
        default:
            return QObject::eventFilter(watched, event);
    }
    if (menu_ != nullptr && watched == menu_) {
        // True keeps the event from the menu; menu_event answers so just for wheel turns over the
        // palette.
        if (menu_event(event)) {
            return true;
        }
    } else {
        button_event(event);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui

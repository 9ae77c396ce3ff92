// View > Screen Mode: the standard window, full screen with the menu bar,
// and full screen with neither menus nor panels.

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

#include <QPainter>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QApplication>

#include <array>
#include <optional>
#include <utility>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Checks the current mode's entry; Hide Panels works outside Full Screen only.
void refresh_screen_mode_checks(MainWindow& window, const std::array<QPointer<QAction>, 3>& actions,
                                QAction* hide_panels, MainWindow::ScreenMode mode) {
    // The enum value serves as the index, so ScreenMode, kScreenModes and the action array must
    // share one order. Each action is written with its signals blocked: no toggled signal goes
    // out, and the loop does not rely on the exclusive group to clear the other entries.
    const auto checked = static_cast<std::size_t>(mode);
    for (std::size_t index = 0; index < actions.size(); ++index) {
        if (QAction* action = actions[index]) {
            const QSignalBlocker quiet(action);
            action->setChecked(index == checked);
        }
    }
    if (checked < actions.size()) {
        refresh_screen_mode_button(window, actions[checked]);
    }
    if (hide_panels != nullptr) {
        const QSignalBlocker quiet(hide_panels);
        hide_panels->setChecked(window.panels_hidden());
        hide_panels->setEnabled(mode != MainWindow::ScreenMode::FullScreen);
    }
}

[[nodiscard]] QTabBar* document_tab_bar(MainWindow& window) {
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("documentTabs"));
    return tabs != nullptr ? tabs->tabBar() : nullptr;
}

// Records the look of Standard mode for apply_screen_mode_chrome to bring back. Visibility is read
// with isHidden, not isVisible: a bar in a window that is off screen is not visible, yet it counts
// as hidden only if it was hidden itself.
[[nodiscard]] StandardScreenChrome capture_standard_chrome(MainWindow& window) {
    StandardScreenChrome record;
    record.maximized = window.isMaximized();
    record.normal_geometry = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    if (QMenuBar* bar = window.menuBar()) {
        record.menu_bar_visible = !bar->isHidden();
    }
    if (PanelColumn* column = window.panel_column()) {
        record.panel_column_visible = !column->isHidden();
        record.panel_column_width = column->width();
    }
    if (QTabBar* bar = document_tab_bar(window)) {
        record.tab_bar_visible = !bar->isHidden();
    }
    if (QStatusBar* bar = window.statusBar()) {
        record.status_bar_visible = !bar->isHidden();
    }
    for (QToolBar* bar : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        record.toolbars.emplace_back(bar, !bar->isHidden());
    }
    return record;
}

// The bars of a mode, from the record Standard mode left.
void apply_screen_mode_chrome(MainWindow& window, MainWindow::ScreenMode mode) {
    // Only FullScreen clears show, so the other two modes get the recorded visibility. A bar
    // recorded as hidden stays hidden in every mode: false && true is still false. Without a
    // record the defaults of StandardScreenChrome apply.
    const StandardScreenChrome record = window_layout_state(window).standard_chrome.value_or(StandardScreenChrome{});
    const bool show = mode != MainWindow::ScreenMode::FullScreen;
    if (QMenuBar* bar = window.menuBar()) {
        bar->setVisible(record.menu_bar_visible && show);
    }
    for (const auto& [bar, shown] : record.toolbars) {
        if (bar) {
            bar->setVisible(shown && show);
        }
    }
    if (QTabBar* bar = document_tab_bar(window)) {
        bar->setVisible(record.tab_bar_visible && show);
    }
    if (QStatusBar* bar = window.statusBar()) {
        bar->setVisible(record.status_bar_visible && show);
    }
    if (PanelColumn* column = window.panel_column()) {
        const bool was_hidden = column->isHidden();
        column->setVisible(record.panel_column_visible && show);
        // The width is put back only when this call turned the column from hidden to shown; a
        // column that stayed in view keeps the width it has.
        if (was_hidden && !column->isHidden() && record.panel_column_width > 0) {
            restore_panel_column_width(window, record.panel_column_width);
        }
    }
}

struct ScreenModeEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
    const char* icon;
};

// The row number is the mode's value: row n ends up in screen_mode_actions_[n], and row 0 is
// checked at start. Adding or moving a row means changing ScreenMode and the count in
// cycle_screen_mode too.
constexpr std::array<ScreenModeEntry, 3> kScreenModes = {{
    {"&Standard", "viewScreenModeStandardAction", "view.screen_mode_standard", "screen-mode-standard"},
    {"Full Screen with &Menus", "viewScreenModeFullWithMenusAction", "view.screen_mode_full_with_menus",
     "screen-mode-full-with-menus"},
    {"&Full Screen", "viewScreenModeFullAction", "view.screen_mode_full", "screen-mode-full"},
}};

[[nodiscard]] bool is_canvas(const QWidget* widget) { return qobject_cast<const CanvasWidget*>(widget) != nullptr; }

}  // namespace

void MainWindow::build_screen_mode_actions(QMenu& menu) {
    QMenu* modes = add_bound_submenu(&menu, "Screen &Mode", "viewScreenModeMenu");
    modes->menuAction()->setProperty(kWorksWithoutDocumentProperty, true);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (std::size_t index = 0; index < kScreenModes.size(); ++index) {
        const ScreenModeEntry& entry = kScreenModes[index];
        QAction* action = add_table_entry(*this, modes, {entry.text, entry.object_name, entry.command_id, {}, false});
        action->setMenuRole(QAction::NoRole);
        action->setCheckable(true);
        action->setChecked(index == 0);
        action->setProperty(kWorksWithoutDocumentProperty, true);
        action->setIcon(themed_svg_icon(QString::fromLatin1(entry.icon)));
        group->addAction(action);
        screen_mode_actions_[index] = action;
    }
    modes->addSeparator();
    QAction* cycle = add_table_entry(
        *this, modes, {"&Cycle Screen Mode", "viewScreenModeCycleAction", "view.screen_mode_cycle", {key_of("F")}, false});
    cycle->setMenuRole(QAction::NoRole);
    // Holding F down would otherwise run through the modes one after another.
    cycle->setAutoRepeat(false);
    cycle->setProperty(kWorksWithoutDocumentProperty, true);
    // F must also leave Full Screen, where the menu bar holding the entry is hidden.
    addAction(cycle);

    // Full Screen hides the menu bar, so the way back is a window action.
    QAction* exit = add_table_entry(*this, nullptr, {"Exit Full Screen", "canvasExitFullScreenAction", "", {}, false},
                                    EntryOwner::window_level);
    exit->setMenuRole(QAction::NoRole);
    exit->setProperty(kWorksWithoutDocumentProperty, true);
}

// The standard chrome is recorded on the way out of Standard, applied while full screen lasts, and
// used up on the way back. screen_mode_ changes before the hint is shown, because the hint's text
// depends on it.
void MainWindow::set_screen_mode(ScreenMode mode) {
    WindowLayoutState& state = window_layout_state(*this);
    // Changing the window state can lead back here while the bars are half switched. Such a call
    // is dropped; the guard below clears the flag on return.
    if (state.screen_mode_switching) {
        return;
    }
    if (mode == screen_mode_) {
        refresh_screen_mode_checks(*this, screen_mode_actions_, hide_panels_action_, mode);
        return;
    }
    state.screen_mode_switching = true;
    const auto done = qScopeGuard([&state] { state.screen_mode_switching = false; });
    const HomeScreenChromeLift home_screen(*this);
    // Hide Panels is switched off before the capture, so the record is not taken while it is in
    // force.
    set_panels_hidden(false);
    // Only the step out of Standard takes a record. Going from Standard to full screen with menus
    // and on to Full Screen keeps the first one; a second capture would replace the standard
    // geometry with the full-screen state.
    if (screen_mode_ == ScreenMode::Standard) {
        state.standard_chrome = capture_standard_chrome(*this);
    }
    screen_mode_ = mode;
    state.screen_mode_timer.restart();
    if (mode != ScreenMode::Standard) {
        apply_screen_mode_chrome(*this, mode);
        if (!isFullScreen()) {
            showFullScreen();
        }
        show_screen_mode_hint(*this);
    } else {
        // apply_screen_mode_chrome reads the record from the window's state, so it is put back for
        // that call and then cleared. The local copy remains to tell whether the window was
        // maximized.
        const std::optional<StandardScreenChrome> record = std::exchange(state.standard_chrome, std::nullopt);
        hide_screen_mode_hint(*this);
        if (record.has_value()) {
            state.standard_chrome = record;
            apply_screen_mode_chrome(*this, mode);
            state.standard_chrome.reset();
        }
        if (state.screen_mode_syncing) {
            // The platform already chose the window's state.
        } else if (record.has_value() && record->maximized) {
            showMaximized();
        } else {
            showNormal();
        }
    }
    refresh_screen_mode_checks(*this, screen_mode_actions_, hide_panels_action_, mode);
    // Qt does not fire the shortcut of an action that is reachable only through a hidden menu bar.
    // With the host on, the window itself carries the hotkey actions and their keys go on working.
    set_screen_mode_shortcut_host(*this, panels_hidden_ || mode == ScreenMode::FullScreen);
    if (active_canvas_ != nullptr && active_canvas_->window() == this && isActiveWindow()) {
        active_canvas_->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::cycle_screen_mode() {
    // Steps through 0, 1, 2 and back: (2 + 1) % 3 gives 0, the Standard row.
    set_screen_mode(static_cast<ScreenMode>((static_cast<int>(screen_mode_) + 1) % 3));
}


// ---- The full-screen hint.

ScreenModeHint::ScreenModeHint(QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)), fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("screenModeHint"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The timer holds the text at full opacity, then the animation fades it and hides the widget.
    // With the 2500 ms from show_text and 700 ms of fading, an undisturbed hint is gone after
    // about 3200 ms.
    timer_->setSingleShot(true);
    fade_->setDuration(700);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    connect(timer_, &QTimer::timeout, fade_, [this] { fade_->start(); });
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] { hide(); });
}

// May be called while an earlier hint is up or fading: it stops the fade, returns to full opacity
// and starts the time afresh. place comes after the text and anchor are set because it measures
// both.
void ScreenModeHint::show_text(const QString& text, QWidget* anchor) {
    text_ = text;
    setAccessibleName(text);
    if (anchor_ != anchor) {
        if (anchor_) {
            anchor_->removeEventFilter(this);
        }
        anchor_ = anchor;
        if (anchor_ && anchor_ != parentWidget()) {
            anchor_->installEventFilter(this);
        }
    }
    fade_->stop();
    opacity_ = 1.0;
    place();
    show();
    raise();
    update();
    timer_->start(2500);
}

void ScreenModeHint::hide_hint() {
    timer_->stop();
    fade_->stop();
    hide();
}

bool ScreenModeHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == anchor_ && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

// Works in the parent's coordinates. A text 200 wide makes w 236; over an anchor 1000 wide with
// its left edge at 100, x is 100 + (1000 - 236) / 2 = 482. If the anchor is narrower than the
// hint, x is the anchor's left edge.
void ScreenModeHint::place() {
    QFont enlarged = font();
    // A font sized in pixels reports a point size of -1 and is left unscaled. paintEvent must
    // enlarge by the same factor, or the text no longer matches the measured box.
    if (enlarged.pointSizeF() > 0) {
        enlarged.setPointSizeF(enlarged.pointSizeF() * 1.15);
    }
    const QFontMetrics metrics(enlarged);
    const int w = metrics.horizontalAdvance(text_) + 36;
    const int h = metrics.height() + 20;
    QWidget* anchor = anchor_ ? anchor_.data() : parentWidget();
    QRect area = anchor != nullptr ? anchor->rect() : QRect();
    if (anchor != nullptr && anchor != parentWidget() && parentWidget() != nullptr) {
        area.moveTopLeft(anchor->mapTo(parentWidget(), QPoint(0, 0)));
    }
    const int x = area.width() < w ? area.left() : area.left() + (area.width() - w) / 2;
    setGeometry(x, area.top() + 36, w, h);
}

void ScreenModeHint::paintEvent(QPaintEvent* /*event*/) {
    QFont enlarged = font();
    if (enlarged.pointSizeF() > 0) {
        enlarged.setPointSizeF(enlarged.pointSizeF() * 1.15);
    }
    const ThemePalette& colors = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(opacity_);
    painter.setPen(QPen(colors.menu_border, 1));
    painter.setBrush(colors.menu_bg);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setFont(enlarged);
    painter.setPen(colors.text_primary);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

// Creates the hint on first use as a child of the window and reuses it later. The cycle key is
// named only in Full Screen, and only if it has a shortcut; otherwise the text speaks of Esc
// alone.
void show_screen_mode_hint(MainWindow& window) {
    WindowLayoutState& state = window_layout_state(window);
    if (!state.screen_mode_hint) {
        state.screen_mode_hint = new ScreenModeHint(&window);
    }
    QString text = QCoreApplication::translate(kDefaultTranslationContext, "Press Esc to exit full screen");
    const QAction* cycle = window.findChild<QAction*>(QStringLiteral("viewScreenModeCycleAction"));
    if (window.screen_mode() == MainWindow::ScreenMode::FullScreen && cycle != nullptr &&
        !cycle->shortcut().isEmpty()) {
        text = QCoreApplication::translate(kDefaultTranslationContext, "Press %1 or Esc to exit full screen")
                   .arg(cycle->shortcut().toString(QKeySequence::NativeText));
    }
    QWidget* anchor = &window;
    if (auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("documentTabs"))) {
        anchor = tabs->currentWidget() != nullptr ? tabs->currentWidget() : tabs;
    }
    state.screen_mode_hint->show_text(text, anchor);
}

void hide_screen_mode_hint(MainWindow& window) {
    if (ScreenModeHint* hint = window_layout_state(window).screen_mode_hint.data()) {
        hint->hide_hint();
    }
}

// Brings the bars back without leaving the mode: screen_mode_, the window state and the record
// stay as they are.
void restore_standard_screen_chrome(MainWindow& window) {
    hide_screen_mode_hint(window);
    if (window_layout_state(window).standard_chrome.has_value()) {
        apply_screen_mode_chrome(window, MainWindow::ScreenMode::Standard);
    }
}

// Lends the window the hotkey actions it does not carry yet and later takes back just those.
// Actions already on the window, such as the cycle entry, are not put in shortcut_host_actions, so
// turning the host off leaves them in place.
void set_screen_mode_shortcut_host(MainWindow& window, bool on) {
    WindowLayoutState& state = window_layout_state(window);
    if (on) {
        if (state.shortcut_host_on) {
            return;
        }
        state.shortcut_host_on = true;
        const QList<QAction*> own = window.actions();
        for (const HotkeyCommand& command : window.hotkeys().commands()) {
            QAction* action = command.action.data();
            if (action != nullptr && !own.contains(action) && !state.shortcut_host_actions.contains(action)) {
                window.addAction(action);
                state.shortcut_host_actions.push_back(action);
            }
        }
        return;
    }
    state.shortcut_host_on = false;
    for (const QPointer<QAction>& action : std::as_const(state.shortcut_host_actions)) {
        if (action) {
            window.removeAction(action);
        }
    }
    state.shortcut_host_actions.clear();
}

// Returns the mode to Standard when the window has left full screen by another way than
// set_screen_mode. Calls made during a switch or while a check is waiting are dropped, so a burst
// of state changes leads to one check.
void schedule_screen_mode_window_state_sync(MainWindow& window) {
    WindowLayoutState& state = window_layout_state(window);
    if (state.screen_mode_switching || state.screen_mode_sync_pending) {
        return;
    }
    state.screen_mode_sync_pending = true;
    const qint64 since = state.screen_mode_timer.elapsed();
    // Soon after a switch the window may still be changing state, so the check waits until 1500 ms
    // from the switch: at 500 ms the delay is 1000. From 1200 ms on it is a flat 300.
    const int delay = since < 1200 ? static_cast<int>(1500 - since) : 300;
    QTimer::singleShot(delay, &window, [&window] {
        WindowLayoutState& pending = window_layout_state(window);
        pending.screen_mode_sync_pending = false;
        if (window.screen_mode() == MainWindow::ScreenMode::Standard || pending.screen_mode_switching ||
            window.isFullScreen() || window.isMinimized()) {
            return;
        }
        pending.screen_mode_syncing = true;
        const auto done = qScopeGuard([&pending] { pending.screen_mode_syncing = false; });
        window.set_screen_mode(MainWindow::ScreenMode::Standard);
    });
}

void refresh_screen_mode_button(MainWindow& window, const QAction* mode_action) {
    auto* button = window.findChild<QToolButton*>(QStringLiteral("screenModeButton"));
    if (button == nullptr || mode_action == nullptr) {
        return;
    }
    button->setIcon(mode_action->icon());
    QString tip = QCoreApplication::translate(kDefaultTranslationContext, "Screen Mode: %1")
                      .arg(clean_action_text(mode_action));
    const QAction* cycle = window.findChild<QAction*>(QStringLiteral("viewScreenModeCycleAction"));
    if (cycle != nullptr && !cycle->shortcut().isEmpty()) {
        tip = QStringLiteral("%1 (%2)").arg(tip, action_shortcut_text(cycle));
    }
    tip += QLatin1Char('\n') +
           QCoreApplication::translate(kDefaultTranslationContext,
                                       "Click for the next mode. Hold or right-click to choose one.");
    button->setToolTip(tip);
}

// Tells whether a view command on this key gives way, judged by where the focus is. The first
// enabled action with the key settles it, and the order of the tests counts: a button inside a
// QDialog yields because the dialog test comes first, while one in the main window does not. A key
// that matches no enabled action gives false.
bool canvas_key_command_yields(MainWindow& window, const QKeyEvent& event) {
    // The keypad flag is dropped so that a keypad key compares equal to a shortcut written without
    // it.
    const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    for (QAction* action : window.yielding_view_actions()) {
        if (!action->isEnabled() || !action->shortcuts().contains(pressed)) {
            continue;
        }
        const QWidget* focus = QApplication::focusWidget();
        if (window.start_screen_showing() && (focus == nullptr || focus->window() == &window)) {
            return true;
        }
        if (focus == nullptr || is_canvas(focus)) {
            return false;
        }
        if (qobject_cast<const QDialog*>(focus->window()) != nullptr) {
            return true;
        }
        if (focus->isWindow() || qobject_cast<const QAbstractButton*>(focus) != nullptr) {
            return false;
        }
        return qobject_cast<const QTabBar*>(focus) == nullptr;
    }
    return false;
}

// Leaves either full-screen mode. With a popup or modal dialog open it does nothing and returns
// false, so that Esc stays theirs.
bool exit_full_screen_on_escape(MainWindow& window) {
    if (window.screen_mode() == MainWindow::ScreenMode::Standard || QApplication::activePopupWidget() != nullptr ||
        QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    window.set_screen_mode(MainWindow::ScreenMode::Standard);
    return true;
}

}  // namespace velmor::ui

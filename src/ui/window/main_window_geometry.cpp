// The window on its screen: the stored geometry, the client height the screen
// allows, the panel column's width beside the canvas area and the panel
// floors lowered until the window fits the screen height.

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "ui/panels/panel_column.h"
#include "ui/panels/wrapping_row_layouts.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/window_close.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

// Keeps the main window inside its screen and its right-hand panel column at a sensible width, and
// lets the menu bar serve as a title bar for dragging. A WindowLayoutState, created on first use
// as a child of the window, holds the shared state and filters the events of the window, the menu
// bar and the layers panel. Work that depends on finished layout is put off to zero-delay timers.
// Height problems end in fit_right_dock_floors_to_screen, which measures the layout, lowers
// minimum heights step by step and measures again. Width changes pass through
// apply_right_column_width, which records the width so it can be applied again later.
constexpr char kStateObjectName[] = "velmorWindowLayoutState";

// Falls back to the primary screen when the window reports none; the result can still be null when
// no screen exists at all, so callers check it.
[[nodiscard]] QScreen* window_screen(const MainWindow& window) {
    if (QScreen* screen = window.screen()) {
        return screen;
    }
    return QGuiApplication::primaryScreen();
}

}  // namespace

WindowLayoutState::WindowLayoutState(MainWindow& owner) : QObject(&owner), window(owner) {
    // window_layout_state finds this object by this name. Without it, the next lookup would create
    // a second state with its own filters and empty fields.
    setObjectName(QString::fromLatin1(kStateObjectName));
    screen_mode_timer.start();
    owner.installEventFilter(this);
    if (QMenuBar* bar = owner.menuBar()) {
        title_bar = bar;
        bar->installEventFilter(this);
    }
}

// Returning true swallows an event, which happens for title bar drags and double-clicks, a close
// that the close handler takes over, and an Escape that left full screen. Everything else goes on
// to its receiver. The menu bar is tested first because its handler decides by itself what to
// consume.
bool WindowLayoutState::eventFilter(QObject* watched, QEvent* event) {
    if (title_bar != nullptr && watched == title_bar.data() && handle_title_bar_event(event)) {
        return true;
    }
    if (event->type() == QEvent::Show && watched == window.panel_column()) {
        // Once per show, after the column has its first geometry.
        QTimer::singleShot(0, &window, [target = &window] {
            // The order matters: the default width is computed first, then the recorded width is
            // applied, then floors are restored, and the fit to the screen comes last because it
            // measures the result of the others. The window is the timer's context object, so the
            // call is dropped if the window is destroyed first.
            target->update_right_dock_minimum_width();
            reapply_right_dock_stack_width(*target);
            if (PanelColumn* column = target->panel_column()) {
                column->restore_floors();
            }
            target->fit_right_dock_floors_to_screen();
        });
    }
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
        watched->objectName() == QLatin1String("layersPanel")) {
        handle_layers_panel_layout_request(*static_cast<QWidget*>(watched));
    }
    if (watched == &window) {
        if (event->type() == QEvent::Show && wayland_platform() && !wayland_first_show_done) {
            wayland_first_show_done = true;
            // The flag is set before the timer starts, so hiding and showing the window again does
            // not repeat the first-show work.
            QTimer::singleShot(0, this, [this] { handle_first_wayland_show(); });
        }
        if (event->type() == QEvent::Close) {
            // A true result stops the close event here, so the window's own close handling does
            // not see it.
            if (handle_window_close_event(window, *static_cast<QCloseEvent*>(event))) {
                return true;
            }
        } else if (event->type() == QEvent::WindowStateChange &&
                   window.screen_mode() != MainWindow::ScreenMode::Standard) {
            schedule_screen_mode_window_state_sync(window);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat is excluded so that holding the key down does not act again, and any
            // modifier leaves the key to other handlers. When exit_full_screen_on_escape returns
            // false, Escape travels on as usual.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat() &&
                exit_full_screen_on_escape(window)) {
                event->accept();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// Finishes what restore_window_geometry left open on Wayland. A pending maximise wins; otherwise a
// window taller than the screen allows is clamped. The flag is cleared before showMaximized, so
// the request is used once.
void WindowLayoutState::handle_first_wayland_show() {
    if (pending_maximize) {
        pending_maximize = false;
        window.showMaximized();
    } else if (!window.isMaximized() && !window.isFullScreen() && available_window_height(window) < window.height()) {
        clamp_window_to_available_screen(window);
    }
}

// Compares the panel layout's minimum height with the last one seen. A smaller minimum lowers the
// floors at once; an equal one, or a hidden window, needs nothing more. A larger one raises the
// floors, which can push the window taller than the screen, so a timer checks the height after the
// layout has settled. The new height is stored in all cases, so the next request compares with the
// current state.
void WindowLayoutState::handle_layers_panel_layout_request(QWidget& panel) {
    const int before = layers_panel_layout_height;
    layers_panel_layout_height = panel.layout() != nullptr ? panel.layout()->minimumSize().height() : 0;
    if (layers_panel_layout_height < before) {
        refresh_layers_panel_floor(window);
        if (PanelColumn* column = window.panel_column()) {
            column->refresh_floors();
        }
        return;
    }
    if (layers_panel_layout_height == before || !window.isVisible()) {
        return;
    }
    // Read before the floors rise, since the taller minimum may enlarge the window and the earlier
    // height would then be lost.
    const int remembered = window.height();
    refresh_layers_panel_floor(window);
    if (PanelColumn* column = window.panel_column()) {
        column->refresh_floors();
    }
    QTimer::singleShot(0, this, [this, remembered] {
        // Only a window the taller minimum pushed is brought back: one resized
        // since (a script's or the person's size) keeps its height.
        if (window.height() <= remembered || window.minimumHeight() < window.height()) {
            return;
        }
        // It went beyond the screen: fit the floors first.
        window.fit_right_dock_floors_to_screen();
        const int available = available_window_height(window);
        if (available <= 0 || window.isMaximized() || window.isFullScreen() || window.height() <= available) {
            return;
        }
        // Only ever shrinks: `remembered` may already be a pushed height.
        const int target = std::min(window.height(), std::max({available, remembered, window.minimumHeight()}));
        if (target < window.height()) {
            window.resize(window.width(), target);
        }
    });
}

// Runs a drag as a small state machine: a press arms it, movement beyond the drag distance starts
// it, and release ends it. The press is passed on so the menu bar still sees it, while movement
// and release are consumed once a drag has begun.
bool WindowLayoutState::handle_title_bar_event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        title_bar_pressed = mouse->button() == Qt::LeftButton &&
                            title_bar_drag_area_contains(window, mouse->position().toPoint());
        title_bar_moving = false;
        title_bar_press = mouse->globalPosition().toPoint();
        title_bar_window_start = window.pos();
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!title_bar_pressed || !(mouse->buttons() & Qt::LeftButton)) {
            return false;
        }
        const QPoint global = mouse->globalPosition().toPoint();
        if (!title_bar_moving) {
            // Movement below the platform's drag distance counts as a click with an unsteady hand.
            // Outside the Standard screen mode the window is not dragged at all.
            if ((global - title_bar_press).manhattanLength() < QApplication::startDragDistance() ||
                window.screen_mode() != MainWindow::ScreenMode::Standard) {
                return false;
            }
            title_bar_moving = true;
            if (window.isMaximized()) {
                restore_maximized_under_cursor(window, global);
                // Restoring moved and resized the window, so the drag needs a new anchor; with the
                // old one the next move would jump by the difference between the two positions.
                title_bar_press = global;
                title_bar_window_start = window.pos();
            }
            // The platform moves the window where it can; elsewhere the window follows the pointer.
            if (QWindow* handle = window.windowHandle(); handle != nullptr && handle->startSystemMove()) {
                // The platform owns the drag from here on and the release may not reach this
                // filter, so disarming now keeps later moves from dragging the window a second
                // time.
                title_bar_pressed = false;
                return true;
            }
        }
        // Computed from the start of the drag rather than from the previous event, so errors do
        // not add up. A window that began at (100, 50), pressed at (300, 60) with the pointer now
        // at (340, 90), goes to (140, 80).
        window.move(title_bar_window_start + (global - title_bar_press));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool moved = title_bar_moving;
        title_bar_pressed = false;
        title_bar_moving = false;
        return moved;
    }
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !title_bar_drag_area_contains(window, mouse->position().toPoint())) {
            return false;
        }
        // The second press of the double-click may have armed a drag; disarming it keeps a small
        // movement afterwards from pulling the window along.
        title_bar_pressed = false;
        if (window.screen_mode() != MainWindow::ScreenMode::Standard) {
            window.set_screen_mode(MainWindow::ScreenMode::Standard);
        } else if (window.isMaximized()) {
            window.showNormal();
        } else {
            window.showMaximized();
        }
        return true;
    }
    default:
        return false;
    }
}

// The point is in menu bar coordinates. Without an overflow button, the drag area is wherever no
// menu title lies. With one showing, the button itself is excluded, and so are titles placed
// before it.
bool title_bar_drag_area_contains(MainWindow& window, const QPoint& point) {
    QMenuBar* bar = window.menuBar();
    if (bar == nullptr) {
        return false;
    }
    auto* overflow = bar->findChild<QWidget*>(QStringLiteral("qt_menubar_ext_button"));
    QAction* title = bar->actionAt(point);
    if (overflow != nullptr && overflow->isVisible()) {
        if (overflow->geometry().contains(point)) {
            return false;
        }
        if (title != nullptr) {
            const QRect box = bar->actionGeometry(title);
            // Titles that did not fit can still report a rectangle at or beyond the button, so a
            // title counts when it lies wholly before it in reading direction. With the button
            // starting at 400, a title spanning 350 to 390 blocks dragging, while one spanning 410
            // to 450 does not. Right-to-left layouts mirror the test.
            const bool before = bar->layoutDirection() == Qt::RightToLeft ? box.left() > overflow->geometry().right()
                                                                          : box.right() < overflow->geometry().left();
            if (before) {
                return false;
            }
        }
        return true;
    }
    return title == nullptr;
}

void restore_maximized_under_cursor(MainWindow& window, const QPoint& global) {
    if (!window.isMaximized()) {
        return;
    }
    // Both rectangles are read before showNormal, which changes the window's geometry and would
    // make the pointer's relative position impossible to work out.
    const QRect maximized = window.geometry();
    QRect normal = window.normalGeometry();
    // With no usable normal geometry, half the maximised width and height stands in.
    if (!normal.isValid()) {
        normal = QRect(maximized.topLeft(), QSize(static_cast<int>(std::lround(maximized.width() / 2.0)),
                                                  static_cast<int>(std::lround(maximized.height() / 2.0))));
    }
    // Keeps the pointer at the same fraction of the width. With a maximised window at x 0 and 1920
    // wide, a pointer at 1440 gives 0.75; a normal width of 1000 then puts the left edge at 1440 -
    // 750 = 690.
    const double ratio =
        maximized.width() > 0 ? static_cast<double>(global.x() - maximized.x()) / maximized.width() : 0.5;
    window.showNormal();
    const int bar_half = window.menuBar() != nullptr ? window.menuBar()->height() / 2 : 0;
    window.resize(normal.size());
    window.move(global.x() - static_cast<int>(normal.width() * ratio),
                global.y() - std::min(bar_half, normal.height() / 2));
}

bool handle_window_resize_event(MainWindow& /*window*/, QObject* /*watched*/, QEvent* /*event*/) { return false; }

void position_window_chrome_controls(MainWindow& /*window*/) {}

void clear_window_resize_cursor(MainWindow& /*window*/) {}

// The first call for a window creates the state, so callers need no setup step. The cast relies on
// no other direct child using this object name, and the window deletes the state as its parent.
WindowLayoutState& window_layout_state(MainWindow& window) {
    // Found by its name: the companion has no meta-object of its own.
    QObject* found = window.findChild<QObject*>(QString::fromLatin1(kStateObjectName), Qt::FindDirectChildrenOnly);
    return found != nullptr ? *static_cast<WindowLayoutState*>(found) : *new WindowLayoutState(window);
}

QSplitter* workspace_splitter(const MainWindow& window) {
    return window.findChild<QSplitter*>(QStringLiteral("workspaceSplitter"));
}

bool wayland_platform() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

// Returns the client height that fits, or -1 without a usable screen, which callers treat as
// unknown. The frame's height is taken off, and Wayland loses 48 more: 1040 available with a 30
// pixel frame gives 1010, or 962 on Wayland. A usable screen yields at least 400, even if it is
// smaller than that.
int available_window_height(const MainWindow& window) {
    const QScreen* screen = window_screen(window);
    if (screen == nullptr || !screen->availableGeometry().isValid()) {
        return -1;
    }
    const int frame = std::max(0, window.frameGeometry().height() - window.height());
    int height = screen->availableGeometry().height() - frame;
    if (wayland_platform()) {
        height -= 48;
    }
    return std::max(height, 400);
}

// Lowers the panel floors first, because a minimum height larger than the screen would block the
// resize; activating the layout makes the new minimum count at once. Then the window is shrunk
// where needed and moved back inside.
void clamp_window_to_available_screen(MainWindow& window) {
    const QScreen* screen = window_screen(window);
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    if (!available.isValid()) {
        return;
    }
    window.fit_right_dock_floors_to_screen();
    if (window.layout() != nullptr && window.isVisible()) {
        window.layout()->activate();
    }
    const QSize size(std::min(available.width(), window.width()),
                     std::min(available_window_height(window), window.height()));
    if (size != window.size()) {
        window.resize(size);
    }
    const QRect frame = window.frameGeometry();
    int x = frame.x();
    int y = frame.y();
    // QRect::right() is the last pixel inside, hence the ones. With a right edge of 1919, a window
    // at x 1500 and 600 wide ends at 2099 and moves to 1919 - 600 + 1 = 1320.
    if (x + size.width() - 1 > available.right()) {
        x = available.right() - size.width() + 1;
    }
    if (y + size.height() - 1 > available.bottom()) {
        y = available.bottom() - size.height() + 1;
    }
    // The left and top limits come last, so a window still too large for the screen keeps its
    // top-left corner, and with it the menu bar, in reach.
    x = std::max(x, available.left());
    y = std::max(y, available.top());
    window.move(x, y);
}

// When standard_chrome holds a value, its geometry and maximised flag are stored in place of the
// window's current ones, so a special screen mode is not saved as the normal window. An invalid
// rectangle leaves the earlier stored one in place.
void save_window_geometry(MainWindow& window) {
    const WindowLayoutState& state = window_layout_state(window);
    QSettings settings = app_settings();
    QRect rectangle = window.normalGeometry();
    if (state.standard_chrome.has_value() && state.standard_chrome->normal_geometry.isValid()) {
        rectangle = state.standard_chrome->normal_geometry;
    }
    if (rectangle.isValid() && rectangle.width() > 0 && rectangle.height() > 0) {
        settings.setValue(QStringLiteral("window/normalGeometry"), rectangle);
    }
    settings.setValue(QStringLiteral("window/maximized"),
                      state.standard_chrome.has_value() ? state.standard_chrome->maximized : window.isMaximized());
}

// Returns false when no usable rectangle is stored, leaving the window untouched. The normal
// geometry is set and clamped before maximising, so leaving the maximised state later has a size
// to return to.
bool restore_window_geometry(MainWindow& window) {
    QSettings settings = app_settings();
    const QVariant stored = settings.value(QStringLiteral("window/normalGeometry"));
    if (!stored.canConvert<QRect>()) {
        return false;
    }
    const QRect rectangle = stored.toRect();
    if (rectangle.width() <= 0 || rectangle.height() <= 0) {
        return false;
    }
    window.setGeometry(rectangle);
    clamp_window_to_available_screen(window);
    // Wayland maximises only a shown window: the first show does it there.
    if (settings.value(QStringLiteral("window/maximized"), false).toBool()) {
        if (wayland_platform()) {
            window_layout_state(window).pending_maximize = true;
        } else {
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
        }
    }
    return true;
}

// Leaves 260 pixels for the rest of the window but does not go below 120. In a window 1000 wide,
// 900 becomes 740; in one 300 wide the upper limit would be 40, so 120 applies instead.
int clamped_right_column_width(const MainWindow& window, int width) {
    if (width < 120) {
        return 120;
    }
    return std::min(width, std::max(120, window.width() - 260));
}

void restore_panel_column_width(MainWindow& window, int width) {
    QSplitter* splitter = workspace_splitter(window);
    PanelColumn* column = window.panel_column();
    if (splitter == nullptr || column == nullptr || width <= 0) {
        return;
    }
    // A splitter that has not been laid out yet has no width, so the window's width stands in. The
    // handle is part of the total: 1400 with a 4 pixel handle and a 300 pixel column gives 1096
    // and 300.
    const int total = splitter->width() > 0 ? splitter->width() : window.width();
    splitter->setSizes({std::max(0, total - (width + splitter->handleWidth())), width});
}

void apply_right_column_width(MainWindow& window, int width) {
    window_layout_state(window).right_column_width = width;
    restore_panel_column_width(window, width);
}

// A recorded width of zero or less means nothing has been applied yet, and the splitter keeps its
// own sizes.
void reapply_right_dock_stack_width(MainWindow& window) {
    const int width = window_layout_state(window).right_column_width;
    if (width > 0) {
        apply_right_column_width(window, width);
    }
}

// The floor is the larger of what the layout needs and the state's layers_panel_floor. It is
// written only when it differs, which avoids needless rounds of layout requests.
void refresh_layers_panel_floor(MainWindow& window) {
    auto* panel = window.findChild<QWidget*>(QStringLiteral("layersPanel"));
    if (panel == nullptr || panel->layout() == nullptr) {
        return;
    }
    const int floor =
        std::max(panel->layout()->minimumSize().height(), window_layout_state(window).layers_panel_floor);
    if (floor != panel->minimumHeight()) {
        panel->setMinimumHeight(floor);
        panel->updateGeometry();
    }
}

// ---- The window's members for the column.

void watch_layers_panel_layout(MainWindow& window) {
    if (auto* panel = window.findChild<QWidget*>(QStringLiteral("layersPanel"))) {
        WindowLayoutState& state = window_layout_state(window);
        // The starting height is recorded before the filter is installed, so the first layout
        // request is compared with the real height.
        state.layers_panel_layout_height = panel->layout() != nullptr ? panel->layout()->minimumSize().height() : 0;
        panel->installEventFilter(&state);
    }
}

void MainWindow::set_right_dock_stack_width(int width) {
    if (panel_column_ == nullptr) {
        return;
    }
    // Cleared before the default width is recomputed; otherwise a changed default would be applied
    // to the column just before the requested width.
    window_layout_state(*this).right_column_follows_default = false;
    update_right_dock_minimum_width();
    apply_right_column_width(*this, clamped_right_column_width(*this, width));
}

// Works out the width at which the layers panel's rows fit without squeezing and stores it as the
// default. The column itself changes only when that default changed and the column still follows
// it.
void MainWindow::update_right_dock_minimum_width() {
    auto* panel = findChild<QWidget*>(QStringLiteral("layersPanel"));
    if (panel == nullptr || panel->layout() == nullptr || panel_column_ == nullptr) {
        return;
    }
    WindowLayoutState& state = window_layout_state(*this);
    const QWidget* parent = panel->parentWidget();
    // The difference between the column and the panel's parent is the room taken up beside the
    // panel, measured only while both have real widths and capped at 64. Until a measurement
    // exists the stored value is negative and 18 is used.
    if (panel->isVisible() && parent != nullptr && parent->width() > 0 && panel_column_->width() >= parent->width()) {
        state.layers_panel_scroll_room = std::min(panel_column_->width() - parent->width(), 64);
    }
    QLayout* layout = panel->layout();
    int row_width = 0;
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayoutItem* item = layout->itemAt(i)) {
            const auto* wrapping = dynamic_cast<const WrappingPanelRowLayout*>(item->layout());
            row_width = std::max(row_width, wrapping != nullptr ? wrapping->comfortable_width()
                                                                : item->minimumSize().width());
        }
    }
    const QMargins margins = layout->contentsMargins();
    const int room = state.layers_panel_scroll_room < 0 ? 18 : state.layers_panel_scroll_room;
    // Margins of 8 and 8, a widest row of 250 and a room of 18 give 284; with a widest row of 230
    // the sum is 264 and the minimum of 280 applies.
    const int width = std::max(280, margins.left() + margins.right() + row_width + room);
    if (width != state.right_column_default_width) {
        state.right_column_default_width = width;
        if (state.right_column_follows_default) {
            apply_right_column_width(*this, width);
        }
    }
}

// Following is switched off before the default is refreshed, so that refresh cannot undo the move
// being handled. With a default of 300, a column left at 308 snaps to 300, while one left at 311
// keeps its width.
void MainWindow::handle_right_column_moved() {
    if (panel_column_ == nullptr) {
        return;
    }
    WindowLayoutState& state = window_layout_state(*this);
    state.right_column_follows_default = false;
    update_right_dock_minimum_width();
    state.right_column_width = panel_column_->width();
    const int fallback = state.right_column_default_width;
    // Near the default the column snaps back to it and follows it again.
    if (fallback > 0 && std::abs(state.right_column_width - fallback) <= 10) {
        state.right_column_follows_default = true;
        if (state.right_column_width != fallback) {
            apply_right_column_width(*this, fallback);
        }
    }
}

// Starts from refreshed floors and gives up height in stages: panel floors, the layer list, the
// layers panel's own floor, panel floors again, and finally a pass with the last argument false.
// Each stage runs only if the one before left an excess.
void MainWindow::fit_right_dock_floors_to_screen() {
    const int available = available_window_height(*this);
    if (available <= 0 || layout() == nullptr || panel_column_ == nullptr) {
        return;
    }
    QSplitter* splitter = panel_column_->splitter();
    // Returns how far the layout's minimum exceeds the screen; zero or less means it fits. Size
    // hints are cached, so they are invalidated first, or a lowered floor would not show in the
    // result.
    const auto measure = [this, splitter, available] {
        panel_column_->updateGeometry();
        splitter->updateGeometry();
        layout()->invalidate();
        return minimumSizeHint().height() - available;
    };
    WindowLayoutState& state = window_layout_state(*this);
    refresh_layers_panel_floor(*this);
    panel_column_->refresh_floors();
    int excess = measure();
    if (excess > 0) {
        panel_column_->lower_floors(excess, 48, true);
    }
    excess = measure();
    auto* list = findChild<QWidget*>(QStringLiteral("layerList"));
    if (excess > 0 && list != nullptr && list->minimumHeight() > 0) {
        const int own = list->layout() != nullptr ? list->layout()->minimumSize().height() : 0;
        // Gives up the excess but keeps at least 48 pixels and whatever the list's own layout
        // needs. From 200 with an excess of 60 it becomes 140; with an excess of 180 it stops at
        // 48.
        list->setMinimumHeight(std::max(48, std::max(own, list->minimumHeight() - excess)));
        // Every widget between the list and the column may hold a cached hint, so the change is
        // announced at each level on the way up.
        for (QWidget* each = list; each != nullptr && each != panel_column_; each = each->parentWidget()) {
            each->updateGeometry();
        }
    }
    excess = measure();
    if (excess > 0) {
        // The lowered value stays in the state, so later calls of refresh_layers_panel_floor use
        // it too.
        state.layers_panel_floor = std::max(0, state.layers_panel_floor - excess);
        refresh_layers_panel_floor(*this);
    }
    excess = measure();
    if (excess > 0) {
        panel_column_->lower_floors(excess, 48, true);
    }
    excess = measure();
    if (excess > 0) {
        panel_column_->lower_floors(excess, 48, false);
    }
    (void)measure();
    if (isVisible()) {
        layout()->activate();
    }
}

}  // namespace velmor::ui

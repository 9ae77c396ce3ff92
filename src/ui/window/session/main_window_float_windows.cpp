// Documents in windows of their own: floating and docking, tearing a tab off
// the strip, docking a dragged window on the strip, tiling and cascading.

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/document_float_window.h"
#include "ui/window/main_window.h"
#include "ui/window/session/document_context_menu.h"
#include "ui/window/session/window_history.h"

namespace velmor::ui {

namespace {

// Moves document canvases between the tab strip and windows of their own, and arranges those
// windows. A session's float_window pointer tells which of the two holds its canvas, and floating
// stores the tab index that docking later returns to. A drag on the tab bar ends in a tear-off,
// which floats the document and hands the window to a system move; moves of a floating window
// restart a timer that docks it once the button is up over the strip. The commands refuse to act
// while the preview dialog holds its edit lock, and loops look sessions up afresh by id.
constexpr int kMinimumFloatWidth = 320;
constexpr int kMinimumFloatHeight = 240;
// Upper bound for a new window's client size, as a share of the available screen: 1920 by 1040
// allows 1728 by 936.
constexpr double kScreenShare = 0.9;
constexpr int kFloatOffsetBase = 24;
// Windows already floating each push a new one further: the first opens 24 pixels in from the
// workspace corner, the second 56, the third 88.
constexpr int kFloatOffsetStep = 32;
constexpr int kWorkspaceMinimumWidth = 200;
constexpr int kWorkspaceMinimumHeight = 150;
constexpr int kTileMinimumWidth = 120;
constexpr int kTileMinimumHeight = 90;
constexpr int kCascadeStep = 36;
constexpr int kDockZoneMargin = 8;
// Height of the drop zone when the strip has no tabs and so no bar height to go by.
constexpr int kEmptyStripDockZone = 48;
// Counted from the latest move of the dragged window, because each move restarts the timer.
constexpr int kDockDelayMs = 150;
// How far, in pixels above or below the tab bar, a dragged tab may stray before it is torn off.
constexpr int kTearOffBand = 24;

// Places the window's frame at the corner with the client area given the
// cell size less the decorations, never under the tile minimum.
void place_frame(QWidget& window, int left, int top, int frame_width, int frame_height) {
    // setGeometry works on the client area while cells are meant for whole frames, so the
    // decorations are taken off the size and added to the corner. With borders of 8 pixels and a
    // title bar of 30, a 640 by 400 cell at (0, 0) gives a client area of 624 by 362 at (8, 30).
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    // The minimum wins over the cell, so with many windows on a small workspace neighbours may
    // overlap.
    const int width = std::max(kTileMinimumWidth, frame_width - (frame.width() - client.width()));
    const int height = std::max(kTileMinimumHeight, frame_height - (frame.height() - client.height()));
    window.setGeometry(left + (client.x() - frame.x()), top + (client.y() - frame.y()), width, height);
    window.raise();
}

// Asks the application's button state, since a window's move notification carries no buttons of
// its own.
[[nodiscard]] bool left_button_down() {
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

}  // namespace

bool MainWindow::any_document_floated() const {
    return std::any_of(session_store_->sessions().begin(), session_store_->sessions().end(),
                       [](const auto& session) { return session->float_window != nullptr; });
}

// Global rectangle in which floating windows are laid out: normally the tab widget. A minimized
// main window, or a tab widget under 200 by 150 (190 by 600, say), gives the screen's available
// area instead, and a fixed rectangle is the last resort.
QRect MainWindow::document_workspace_global() const {
    if (document_tabs_ != nullptr && !isMinimized()) {
        const QRect area(document_tabs_->mapToGlobal(QPoint(0, 0)), document_tabs_->size());
        if (area.width() >= kWorkspaceMinimumWidth && area.height() >= kWorkspaceMinimumHeight) {
            return area;
        }
    }
    if (const QScreen* display = screen()) {
        return display->availableGeometry();
    }
    return {0, 0, 1280, 800};
}

// Takes the canvas out of the strip, gives it to a new window and activates the session. A session
// that already floats is only activated, so a repeated call makes no second window.
void MainWindow::float_document_session(DocumentSession& session) {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (session.float_window != nullptr) {
        activate_document_session(session);
        return;
    }
    if (session.canvas == nullptr || document_tabs_ == nullptr) {
        return;
    }
    CanvasWidget* canvas = session.canvas;
    // An open text edit is finished while the canvas still sits in its tab, before it changes
    // parent.
    if (canvas == active_canvas_) {
        finish_active_text_editor();
    }
    // Read before the tab goes, because this is the size the new window tries to keep.
    const QSize canvas_size = canvas->size();
    // Stays -1 for a canvas that is not in the strip; nothing is removed then, and docking later
    // turns -1 into the first position.
    session.docked_tab_index = document_tabs_->indexOf(canvas);
    if (session.docked_tab_index >= 0) {
        // Removing the current tab would announce a new current one and could activate another
        // document halfway through. The page itself is not deleted by removeTab.
        const QSignalBlocker blocker(document_tabs_);
        document_tabs_->removeTab(session.docked_tab_index);
    }
    // Counted before this session gets its float_window, so the first floating document counts
    // zero others.
    const auto floating = std::count_if(session_store_->sessions().begin(), session_store_->sessions().end(),
                                        [](const auto& entry) { return entry->float_window != nullptr; });
    const int offset = kFloatOffsetBase + kFloatOffsetStep * static_cast<int>(floating);

    auto* window = new DocumentFloatWindow(*this, canvas);
    // Set before the title refresh and the activation below, so that both see the session as
    // floating.
    session.float_window = window;
    // Shortcuts keep working while the floating window has the focus.
    for (const HotkeyCommand& command : hotkeys_.commands()) {
        if (command.action != nullptr) {
            window->addAction(command.action.data());
        }
    }

    // The minimum is applied first and the screen's share later, so the screen wins: an available
    // width of 300 gives 270, although the minimum is 320.
    QSize size(std::max(canvas_size.width(), kMinimumFloatWidth), std::max(canvas_size.height(), kMinimumFloatHeight));
    QPoint position = document_workspace_global().topLeft() + QPoint(offset, offset);
    if (const QScreen* display = screen()) {
        const QRect available = display->availableGeometry();
        size = size.boundedTo(QSize(static_cast<int>(std::lround(available.width() * kScreenShare)),
                                    static_cast<int>(std::lround(available.height() * kScreenShare))));
        // The frame, decorations included, stays inside the available area.
        window->resize(size);
        (void)window->winId();
        // Decorations are the difference between frame and client geometry. They belong to the
        // native window, which is why winId is called first to create it.
        const QSize frame = size + (window->frameGeometry().size() - window->geometry().size());
        // The low edge wins when the frame does not fit, a case std::clamp does not allow. With
        // low 0 and last 1919, a wish of 1500 becomes 1119 for an extent of 800; an extent of 2000
        // would give -81 and yields 0.
        const auto clamp = [](int value, int low, int last, int extent) {
            return value < low ? low : std::max(low, std::min(value, last - extent));
        };
        position.setX(clamp(position.x(), available.left(), available.left() + available.width() - 1, frame.width()));
        position.setY(clamp(position.y(), available.top(), available.top() + available.height() - 1, frame.height()));
    }
    // Repeated outside the branch, since without a screen the size has not been applied yet.
    window->resize(size);
    window->move(position);
    refresh_document_tab_titles();
    activate_document_session(session);
}

void MainWindow::float_active_document() {
    if (DocumentSession* active = session_for_canvas(active_canvas_)) {
        float_document_session(*active);
    }
}

// Reverse of floating: the canvas returns to the strip near its old place. Only the active
// document becomes the current tab; another one is docked in the background.
void MainWindow::dock_document_session(DocumentSession& session) {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (session.float_window == nullptr || document_tabs_ == nullptr) {
        return;
    }
    if (session.canvas != nullptr && session.canvas == active_canvas_) {
        finish_active_text_editor();
    }
    DocumentFloatWindow* window = session.float_window;
    // The canvas has to leave the window before the window is scheduled for deletion, or it could
    // be destroyed along with it.
    CanvasWidget* canvas = window->take_canvas();
    session.float_window = nullptr;
    window->hide();
    // Deferred, because docking can be reached while the window itself is still handling an event.
    window->deleteLater();
    if (canvas == nullptr) {
        canvas = session.canvas;
    }
    // Tabs may have come or gone since the document was floated: a stored index of 5 with three
    // tabs left becomes 3, which appends, and -1 becomes 0.
    const int index = std::clamp(session.docked_tab_index, 0, document_tabs_->count());
    session.docked_tab_index = -1;
    if (canvas != nullptr) {
        // Inserting into an empty strip makes the new page current, so the tab widget is kept
        // silent until the state is consistent.
        QSignalBlocker blocker(document_tabs_);
        const int inserted = document_tabs_->insertTab(index, canvas, session_display_title(session));
        set_document_tab_label(*this, inserted, session);
        if (canvas == active_canvas_) {
            document_tabs_->setCurrentIndex(inserted);
            // Signals come back before the activation, which is called directly because the change
            // of current tab was not announced.
            blocker.unblock();
            activate_document_canvas(canvas, {});
        }
    }
    refresh_document_tab_titles();
    update_document_action_state();
}

void MainWindow::dock_active_document() {
    if (DocumentSession* active = session_for_canvas(active_canvas_)) {
        dock_document_session(*active);
    }
}

void MainWindow::consolidate_all_to_tabs() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    // The guarded pointer becomes null if the canvas is destroyed during the loop, so the lookup
    // afterwards gets no dangling address.
    const QPointer<CanvasWidget> remembered(active_canvas_);
    // Walks ids rather than the session list itself, so a session that goes away during the loop
    // is simply not found.
    for (const std::int64_t id : session_store_->ids()) {
        if (DocumentSession* session = session_with_id(id); session != nullptr && session->float_window != nullptr) {
            dock_document_session(*session);
        }
    }
    if (DocumentSession* again = session_for_canvas(remembered.data())) {
        activate_document_session(*again);
    }
}

void MainWindow::float_all_documents() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    // Floating activates each document in turn; without this the last one floated would end up
    // active.
    const QPointer<CanvasWidget> remembered(active_canvas_);
    for (const std::int64_t id : session_store_->ids()) {
        if (DocumentSession* session = session_with_id(id); session != nullptr && session->float_window == nullptr) {
            float_document_session(*session);
        }
    }
    if (DocumentSession* again = session_for_canvas(remembered.data())) {
        activate_document_session(*again);
    }
}

// Floats the tab at the index and lets the user go on dragging the new window with the same button
// press.
void MainWindow::tear_off_document_tab(int index, QPoint global_position) {
    if (document_tabs_ == nullptr) {
        return;
    }
    DocumentSession* session = session_for_canvas(qobject_cast<CanvasWidget*>(document_tabs_->widget(index)));
    if (session == nullptr) {
        return;
    }
    if (QTabBar* bar = document_tabs_->tabBar()) {
        // The tab bar ends its own drag before its tab goes.
        const QPointF local = bar->mapFromGlobal(QPointF(global_position));
        QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global_position), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(bar, &release);
    }
    // The session is looked up again by id after floating, which runs much other code. If the edit
    // lock refused the request, float_window is still null and there is nothing to move.
    const std::int64_t id = session->id;
    float_document_session(*session);
    session = session_with_id(id);
    if (session == nullptr || session->float_window == nullptr) {
        return;
    }
    DocumentFloatWindow* window = session->float_window;
    // Puts the pointer a quarter of the width in and 12 pixels below the top, where a title bar
    // lies: at (1000, 500) an 800 wide window goes to (800, 488).
    window->move(global_position.x() - window->width() / 4, global_position.y() - 12);
    // From here the window system runs the drag; docking then relies on the move notifications and
    // the timer.
    if (QWindow* handle = window->windowHandle()) {
        (void)handle->startSystemMove();
    }
}

void MainWindow::tile_float_windows() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (session_store_->empty()) {
        return;
    }
    // Restored first, because a minimized main window would make the workspace fall back to the
    // whole screen.
    if (isMinimized()) {
        showNormal();
    }
    float_all_documents();
    std::vector<DocumentFloatWindow*> windows;
    for (const auto& session : session_store_->sessions()) {
        if (session->float_window != nullptr) {
            windows.push_back(session->float_window);
        }
    }
    if (windows.empty()) {
        return;
    }
    const QRect workspace = document_workspace_global();
    const int count = static_cast<int>(windows.size());
    // As near to a square grid as fits: five windows give three columns and two rows with one cell
    // empty, seven give three by three.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count + columns - 1) / columns;
    // Whole pixels only, so a remainder stays free at the right and bottom: 1000 over three
    // columns gives cells of 333.
    const int cell_width = workspace.width() / columns;
    const int cell_height = workspace.height() / rows;
    for (int i = 0; i < count; ++i) {
        place_frame(*windows[static_cast<std::size_t>(i)], workspace.left() + (i % columns) * cell_width,
                    workspace.top() + (i / columns) * cell_height, cell_width, cell_height);
    }
    // place_frame raised the windows in session order, so the active document is brought back
    // last.
    if (DocumentSession* active = session_for_canvas(active_canvas_)) {
        activate_document_session(*active);
    }
}

void MainWindow::cascade_float_windows() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    if (session_store_->empty()) {
        return;
    }
    if (isMinimized()) {
        showNormal();
    }
    float_all_documents();
    const QRect workspace = document_workspace_global();
    const int frame_width = (3 * workspace.width()) / 5;
    const int frame_height = (3 * workspace.height()) / 5;
    const int last_column = workspace.left() + workspace.width() - 1;
    const int last_row = workspace.top() + workspace.height() - 1;
    int step = 0;
    for (const auto& session : session_store_->sessions()) {
        if (session->float_window == nullptr) {
            continue;
        }
        // In a 1000 by 800 workspace at (0, 0) frames are 600 by 480. The ninth window sits at
        // offset 288; the tenth would need 324, which passes the last row, so it starts again at
        // 0.
        int offset = kCascadeStep * step;
        if (workspace.left() + frame_width + offset > last_column ||
            workspace.top() + frame_height + offset > last_row) {
            offset = 0;
            // The restarted window has used offset 0 itself, so the next one takes the first step.
            step = 1;
        } else {
            ++step;
        }
        place_frame(*session->float_window, workspace.left() + offset, workspace.top() + offset, frame_width,
                    frame_height);
    }
    if (DocumentSession* active = session_for_canvas(active_canvas_)) {
        activate_document_session(*active);
    }
}

// Global area in which a released window docks. It spans the tab widget's full width, not just the
// tabs.
QRect MainWindow::float_dock_zone_global() const {
    if (document_tabs_ == nullptr) {
        return {};
    }
    const int left = document_tabs_->mapToGlobal(QPoint(0, 0)).x();
    const int width = document_tabs_->width();
    const QTabBar* bar = document_tabs_->tabBar();
    if (bar != nullptr && bar->count() > 0) {
        const int top = bar->mapToGlobal(QPoint(0, 0)).y() - kDockZoneMargin;
        // Based on the bar's last pixel row, hence the + 1 in the height: a 30 pixel bar at y 100
        // gives 92 to 137, a height of 46.
        const int bottom = bar->mapToGlobal(QPoint(0, bar->height() - 1)).y() + kDockZoneMargin;
        return {left, top, width, bottom - top + 1};
    }
    return {left, document_tabs_->mapToGlobal(QPoint(0, 0)).y(), width, kEmptyStripDockZone};
}

// Moves made by code with no button held, such as tiling, fall through to hiding the highlight and
// start no docking.
void MainWindow::handle_float_window_drag_moved(DocumentFloatWindow* window) {
    if (window != nullptr && !tearing_down_ && window->isVisible() && !preview_dialog_edit_locked() &&
        left_button_down()) {
        if (const DocumentSession* session = session_for_float_window(*session_store_, window)) {
            // The id is kept instead of a pointer, since the document may close before the timer
            // fires.
            dragged_float_session_id_ = session->id;
            if (float_dock_timer_ == nullptr) {
                float_dock_timer_ = new QTimer(this);
                float_dock_timer_->setSingleShot(true);
                float_dock_timer_->setInterval(kDockDelayMs);
                connect(float_dock_timer_, &QTimer::timeout, this, [this] { handle_float_dock_timer(); });
            }
            // Starting a running timer restarts it, so it fires only after the window has rested
            // for the interval.
            float_dock_timer_->start();
            update_float_dock_highlight(QCursor::pos());
            return;
        }
    }
    hide_tab_strip_highlight();
}

void MainWindow::handle_float_dock_timer() {
    DocumentSession* session = session_with_id(dragged_float_session_id_);
    if (session == nullptr || session->float_window == nullptr) {
        hide_tab_strip_highlight();
        return;
    }
    // The release may go to the window system and not to this program, so the button is polled.
    if (left_button_down()) {
        // Still held: look again after the next interval.
        float_dock_timer_->start();
        return;
    }
    hide_tab_strip_highlight();
    if (preview_dialog_edit_locked()) {
        return;
    }
    // Judged by where the pointer is now, at the timeout, not where the last move left it.
    if (float_dock_zone_global().contains(QCursor::pos())) {
        dock_document_session(*session);
    }
}

void MainWindow::update_float_dock_highlight(QPoint global_position) {
    const QRect zone = float_dock_zone_global();
    if (document_tabs_ != nullptr && zone.contains(global_position)) {
        // The zone is global while the highlight is a child of the tab widget, hence the mapping;
        // any part above the widget is clipped.
        show_tab_strip_highlight(QRect(document_tabs_->mapFromGlobal(zone.topLeft()), zone.size()));
    } else {
        hide_tab_strip_highlight();
    }
}

void MainWindow::set_float_dock_highlight_visible(bool visible) {
    if (!visible) {
        hide_tab_strip_highlight();
    } else if (document_tabs_ != nullptr) {
        const QRect zone = float_dock_zone_global();
        show_tab_strip_highlight(QRect(document_tabs_->mapFromGlobal(zone.topLeft()), zone.size()));
    }
}

void MainWindow::show_tab_strip_highlight(const QRect& rect) {
    if (document_tabs_ == nullptr) {
        return;
    }
    if (float_dock_highlight_ == nullptr) {
        auto* highlight = new QWidget(document_tabs_);
        highlight->setObjectName(QStringLiteral("floatDockHighlight"));
        // The overlay lies on top of the tabs and must not take their mouse events.
        highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A plain QWidget needs this to paint the background its style sheet sets.
        highlight->setAttribute(Qt::WA_StyledBackground);
        float_dock_highlight_ = highlight;
    }
    // Read at every call, so that a theme change is followed.
    const QColor accent = theme().accent_control;
    float_dock_highlight_->setStyleSheet(
        QStringLiteral("#floatDockHighlight { background: rgba(%1, %2, %3, 70); border: 2px solid rgb(%1, %2, %3); }")
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue()));
    float_dock_highlight_->setGeometry(rect);
    float_dock_highlight_->raise();
    float_dock_highlight_->show();
}

void MainWindow::hide_tab_strip_highlight() {
    if (float_dock_highlight_ != nullptr) {
        float_dock_highlight_->hide();
    }
}

void MainWindow::maybe_dock_float_at(DocumentFloatWindow* window, QPoint global_position) {
    if (preview_dialog_edit_locked() || window == nullptr || !float_dock_zone_global().contains(global_position)) {
        return;
    }
    if (DocumentSession* session = session_for_float_window(*session_store_, window)) {
        dock_document_session(*session);
    }
}

// The result tells the window whether it may close: a window with no session may, otherwise the
// close command decides after asking.
bool MainWindow::handle_float_window_close_request(DocumentFloatWindow* window) {
    DocumentSession* session = session_for_float_window(*session_store_, window);
    if (session == nullptr) {
        return true;
    }
    return close_document_session(*session, CloseConfirmation::ask);
}

void MainWindow::handle_float_window_activated(DocumentFloatWindow* window) {
    if (window == nullptr || tearing_down_) {
        return;
    }
    DocumentSession* session = session_for_float_window(*session_store_, window);
    if (session == nullptr || session->canvas == nullptr) {
        return;
    }
    CanvasWidget* canvas = session->canvas;
    if (canvas != active_canvas_) {
        activate_document_canvas(canvas, {});
        // Activation may not take effect; the cursor is then left alone.
        if (canvas != active_canvas_) {
            return;
        }
    }
    canvas->refresh_tool_cursor();
}

void MainWindow::show_float_window_context_menu(DocumentFloatWindow* window, QPoint global_position) {
    if (window == nullptr || tearing_down_) {
        return;
    }
    DocumentSession* session = session_for_float_window(*session_store_, window);
    if (session == nullptr || session->canvas == nullptr) {
        return;
    }
    if (session->canvas != active_canvas_) {
        activate_document_canvas(session->canvas, {});
        // The menu opens only once its document is really the active one.
        if (session->canvas != active_canvas_) {
            return;
        }
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("documentFloatContextMenu"));
    populate_document_context_menu(*this, menu, session->id);
    menu.exec(global_position);
}

// Watches the tab bar for a drag that leaves it vertically. Only the move that tears a tab off is
// consumed; all other events go on to the bar.
bool MainWindow::handle_document_tab_bar_event(QObject* watched, QEvent* event) {
    if (document_tabs_ == nullptr || watched != document_tabs_->tabBar()) {
        return false;
    }
    auto* bar = static_cast<QTabBar*>(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                // tabAt gives -1 beside the tabs, which keeps such a press from starting a
                // tear-off.
                document_tab_drag_index_ = bar->tabAt(press->position().toPoint());
                document_tab_drag_press_ = press->globalPosition().toPoint();
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            document_tab_drag_index_ = -1;
            return false;
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if ((move->buttons() & Qt::LeftButton) == 0 || document_tab_drag_index_ < 0) {
                return false;
            }
            const QPoint global = move->globalPosition().toPoint();
            const int top = bar->mapToGlobal(QPoint(0, 0)).y();
            const int last_row = bar->mapToGlobal(QPoint(0, bar->height() - 1)).y();
            // Sideways movement never tears off and stays with the bar. For a bar on rows 100 to
            // 129 the tab holds from 76 to 153 and leaves at 75 or 154.
            if (global.y() >= top - kTearOffBand && global.y() <= last_row + kTearOffBand) {
                return false;
            }
            const int index = document_tab_drag_index_;
            // Cleared before the tear-off, which sends the bar a release and may let further moves
            // arrive.
            document_tab_drag_index_ = -1;
            tear_off_document_tab(index, global);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace velmor::ui

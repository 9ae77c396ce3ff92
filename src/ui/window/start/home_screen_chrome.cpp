// The working chrome the home screen hides, and the recent thumbnails it takes
// from open documents.

#include "ui/window/start/home_screen.h"

#include "ui/canvas/canvas_widget.h"
#include "ui/panels/panel_column.h"
#include "ui/recent/recent_thumbnail_cache.h"
#include "ui/recent/recent_thumbnail_store.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/start/start_panel.h"
#include "ui/window/window_layout_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLayout>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace velmor::ui {

namespace {

// A capture begun at attempt 0 looks at the canvas up to four times, at about 0, 400, 800 and 1200
// ms.
constexpr int kCaptureRetryMs = 400;

// The window's record of what the home screen hid; a child of the window.
class HomeScreenChromeState final : public QObject {
public:
    explicit HomeScreenChromeState(MainWindow& window) : QObject(&window) {}

    bool hidden = false;
    bool started = false;
    // Set when the chrome is hidden while the window is not visible; the bars then wait for
    // handle_home_screen_window_shown.
    bool bars_pending = false;
    // The column's width at the moment of hiding, or 0 when the window layout held no positive
    // right column width.
    int column_width = 0;
    // Guarded pointers, because a toolbar or the column can be destroyed while hidden; such an
    // entry turns null and is skipped on restore.
    QList<QPointer<QWidget>> hidden_widgets;
};

// Gives null until state_of has made the record, so the const queries can ask without creating
// one. The class declares no Q_OBJECT, hence dynamic_cast.
[[nodiscard]] HomeScreenChromeState* find_state(const MainWindow& window) {
    for (QObject* child : window.children()) {
        if (auto* state = dynamic_cast<HomeScreenChromeState*>(child)) {
            return state;
        }
    }
    return nullptr;
}

[[nodiscard]] HomeScreenChromeState& state_of(MainWindow& window) {
    if (HomeScreenChromeState* state = find_state(window)) {
        return *state;
    }
    return *new HomeScreenChromeState(window);
}

// Drops the cached sizes of the widget's own layout and of those nested below it, so the next
// layout pass measures them afresh.
void invalidate_layouts(QWidget& widget) {
    if (QLayout* layout = widget.layout()) {
        layout->invalidate();
    }
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        if (QLayout* layout = child->layout()) {
            layout->invalidate();
        }
    }
}

// Runs the posted layout requests at once instead of on the next turn of the event loop, so sizes
// read afterwards are settled.
void deliver_layout_requests() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

void refresh_shortcut_host(MainWindow& window, bool chrome_hidden) {
    set_screen_mode_shortcut_host(window, chrome_hidden || window.panels_hidden() ||
                                              window.screen_mode() == MainWindow::ScreenMode::FullScreen);
}

// Undoes hide_chrome from its records alone, so a bar that was already hidden beforehand stays
// hidden. In a visible window it then settles the layout, refits the right dock if the column came
// back, and last corrects the window size.
void show_chrome(MainWindow& window, HomeScreenChromeState& state) {
    state.hidden = false;
    state.bars_pending = false;
    const QSize before = window.size();
    PanelColumn* column = window.panel_column();
    // Asked before the exchange below empties the records.
    const bool column_recorded = column != nullptr && state.hidden_widgets.contains(QPointer<QWidget>(column));
    // The records are emptied before the first show(), so home_screen_hid already answers false
    // for widgets on their way back.
    const QList<QPointer<QWidget>> records = std::exchange(state.hidden_widgets, {});
    for (const QPointer<QWidget>& widget : records) {
        if (!widget) {
            continue;
        }
        widget->show();
        if (widget == column) {
            restore_panel_column_width(window, state.column_width);
        } else if (auto* bar = qobject_cast<QToolBar*>(widget.data())) {
            invalidate_layouts(*bar);
        }
    }
    if (!window.isVisible()) {
        return;
    }
    deliver_layout_requests();
    if (column_recorded) {
        window.update_right_dock_minimum_width();
        reapply_right_dock_stack_width(window);
        column->restore_floors();
        window.fit_right_dock_floors_to_screen();
        deliver_layout_requests();
    }
    // Bringing the bars back never grows the window.
    if (window.size() != before && !window.isMaximized() && !window.isFullScreen()) {
        // The earlier size returns except where the present minimum is larger: 1200x800 with a
        // minimum of 1000x850 gives 1200x850.
        window.resize(before.expandedTo(window.minimumSize()));
        deliver_layout_requests();
    }
}

// Records what it hides so that show_chrome can bring back just that. The column is hidden at once
// even in a window that is not visible; the bars are not.
void hide_chrome(MainWindow& window, HomeScreenChromeState& state) {
    state.hidden = true;
    state.hidden_widgets.clear();
    if (window.isVisible()) {
        hide_home_screen_bars(window);
    } else {
        state.bars_pending = true;
    }
    if (PanelColumn* column = window.panel_column(); column != nullptr && !column->isHidden()) {
        // Read before hide(), while the column still has its laid-out width.
        state.column_width = window_layout_state(window).right_column_width > 0 ? column->width() : 0;
        state.hidden_widgets.append(column);
        column->hide();
    }
}

}  // namespace

StartPanel* start_panel_of(const MainWindow& window) {
    // The search is recursive because the panel is a child of the document tabs, not of the window
    // itself.
    return window.findChild<StartPanel*>(QString(), Qt::FindChildrenRecursively);
}

// Does nothing until the window has once been visible; from then on, started stays true and each
// call decides anew, even if the window is hidden later.
void sync_home_screen_chrome(MainWindow& window) {
    HomeScreenChromeState& state = state_of(window);
    if (!state.started && window.isVisible()) {
        state.started = true;
    }
    if (!state.started) {
        return;
    }
    // An unattended window builds no start panel and keeps its chrome.
    set_home_screen_chrome_hidden(window, window.session_store().size() == 0 && start_panel_of(window) != nullptr);
}

void set_home_screen_chrome_hidden(MainWindow& window, bool hidden) {
    HomeScreenChromeState& state = state_of(window);
    // Repeating the present state must do nothing: a second hiding would clear the records, find
    // the widgets already hidden, and leave nothing to restore.
    if (hidden == state.hidden) {
        return;
    }
    if (hidden) {
        hide_chrome(window, state);
    } else {
        show_chrome(window, state);
    }
    refresh_shortcut_host(window, state.hidden);
}

bool home_screen_chrome_hidden(const MainWindow& window) {
    const HomeScreenChromeState* state = find_state(window);
    return state != nullptr && state->hidden;
}

// Adds to the records without clearing them, since the column may already be there when the bars
// were deferred. isHidden() rather than isVisible() keeps bars out that had been hidden explicitly
// before.
void hide_home_screen_bars(MainWindow& window) {
    HomeScreenChromeState& state = state_of(window);
    for (QToolBar* bar : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isHidden()) {
            state.hidden_widgets.append(bar);
            bar->hide();
        }
    }
    if (QStatusBar* bar = window.statusBar(); bar != nullptr && !bar->isHidden()) {
        state.hidden_widgets.append(bar);
        bar->hide();
    }
}

void release_home_screen_chrome(MainWindow& window, QWidget* widget) {
    HomeScreenChromeState* state = find_state(window);
    if (state == nullptr || widget == nullptr || !state->hidden_widgets.contains(QPointer<QWidget>(widget))) {
        return;
    }
    // Leaving the records means a later show_chrome neither shows this widget again nor sets the
    // column width a second time.
    state->hidden_widgets.removeAll(QPointer<QWidget>(widget));
    widget->show();
    if (widget == window.panel_column()) {
        restore_panel_column_width(window, state->column_width);
    }
}

bool home_screen_hid(const MainWindow& window, const QWidget* widget) {
    const HomeScreenChromeState* state = find_state(window);
    if (state == nullptr || widget == nullptr) {
        return false;
    }
    return std::any_of(state->hidden_widgets.cbegin(), state->hidden_widgets.cend(),
                       [widget](const QPointer<QWidget>& hidden) { return hidden.data() == widget; });
}

void handle_home_screen_window_shown(MainWindow& window) {
    HomeScreenChromeState& state = state_of(window);
    if (!state.started) {
        sync_home_screen_chrome(window);
    }
    if (state.bars_pending) {
        state.bars_pending = false;
        // The chrome may have been restored since the bars were deferred, so the present state
        // decides.
        if (state.hidden) {
            hide_home_screen_bars(window);
        }
    }
}

// Lifts can nest: an inner one finds the chrome shown, remembers false and does nothing at either
// end, leaving the outer one to hide it again.
HomeScreenChromeLift::HomeScreenChromeLift(MainWindow& window)
    : window_(window), was_hidden_(home_screen_chrome_hidden(window)) {
    if (was_hidden_) {
        set_home_screen_chrome_hidden(window_, false);
    }
}

HomeScreenChromeLift::~HomeScreenChromeLift() {
    if (was_hidden_) {
        set_home_screen_chrome_hidden(window_, true);
    }
}

// ---- Recent thumbnails.

void capture_recent_thumbnail(MainWindow& window, const QString& path, int attempt) {
    if (window.unattended_automation() || path.isEmpty()) {
        return;
    }
    StartPanel* panel = start_panel_of(window);
    if (panel == nullptr || !panel->recent_grid_view()) {
        return;
    }
    DocumentSession* session = session_for_file_path(window.session_store(), path);
    // The picture is stored with the file's stamp, so a canvas with unsaved changes is not taken
    // as the file's look.
    if (session == nullptr || session->canvas == nullptr || window.session_is_modified(*session)) {
        return;
    }
    // Both sides are made absolute, so a relative and a full spelling of the same path match.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QList<QString>& stored = window.stored_recent_files();
    const bool known = std::any_of(stored.cbegin(), stored.cend(), [&absolute](const QString& entry) {
        return QFileInfo(entry).absoluteFilePath() == absolute;
    });
    if (!known) {
        return;
    }
    const QImage composite = session->canvas->current_composite();
    if (!composite.isNull()) {
        panel->thumbnail_cache().store(path, recent_thumbnail_source(composite), session->file_stamp);
        return;
    }
    // Compared unsigned, so a capture that asked for no retry never makes one.
    if (static_cast<unsigned>(attempt) <= 2U) {
        QPointer<MainWindow> guarded(&window);
        // The retry passes through the checks above again, so closing or editing the document in
        // the meantime ends the chain. An attempt of -1 reads as 4294967295 in the test and stops
        // at once.
        QTimer::singleShot(kCaptureRetryMs, &window, [guarded, path, attempt] {
            if (guarded) {
                capture_recent_thumbnail(*guarded, path, attempt + 1);
            }
        });
    }
}

void delete_recent_thumbnails_for_list_view(MainWindow& window) {
    StartPanel* panel = start_panel_of(window);
    if (panel == nullptr || panel->recent_grid_view() || window.unattended_automation()) {
        return;
    }
    // The panel's present view and the stored preferences must both say list before the cache is
    // emptied.
    if (!stored_start_panel_recent_grid_view() && !stored_start_panel_keep_thumbnails_in_list_view()) {
        panel->thumbnail_cache().clear();
    }
}

}  // namespace velmor::ui

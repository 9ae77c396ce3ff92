#pragma once

// The home screen's hold on the window: while the start panel shows, the
// toolbars, the status bar and the panel column are hidden, and they come
// back exactly as they were once a document opens. Operations that rearrange
// the window lift the hiding for their length (HomeScreenChromeLift). The
// start panel's recent thumbnails are taken from open documents and dropped
// for a plain list that keeps none.

#include <QString>

class QWidget;

namespace velmor::ui {

class MainWindow;
class StartPanel;

[[nodiscard]] StartPanel* start_panel_of(const MainWindow& window);

// Hidden exactly while no document is open and the start panel exists, from
// the window's first show on.
void sync_home_screen_chrome(MainWindow& window);
void set_home_screen_chrome_hidden(MainWindow& window, bool hidden);
[[nodiscard]] bool home_screen_chrome_hidden(const MainWindow& window);
// Every shown toolbar that is a direct child of the window, then the status bar.
void hide_home_screen_bars(MainWindow& window);
// Shows one hidden widget at the person's request, the rest staying hidden.
void release_home_screen_chrome(MainWindow& window, QWidget* widget);
// Whether the home screen, not the person, hid this widget.
[[nodiscard]] bool home_screen_hid(const MainWindow& window, const QWidget* widget);
// The window's show: the first one decides from the document count, and bars
// hidden while the window was not visible are hidden now.
void handle_home_screen_window_shown(MainWindow& window);

class HomeScreenChromeLift {
public:
    explicit HomeScreenChromeLift(MainWindow& window);
    ~HomeScreenChromeLift();
    HomeScreenChromeLift(const HomeScreenChromeLift&) = delete;
    HomeScreenChromeLift& operator=(const HomeScreenChromeLift&) = delete;

private:
    MainWindow& window_;
    bool was_hidden_ = false;
};

// Stores the canvas's composite as the file's recent thumbnail when the start
// panel shows a grid; attempts 0 to 2 retry after 400 ms while the canvas has
// nothing to give, -1 never retries.
void capture_recent_thumbnail(MainWindow& window, const QString& path, int attempt);
// A plain list that keeps no thumbnails clears the stored ones.
void delete_recent_thumbnails_for_list_view(MainWindow& window);

}  // namespace velmor::ui

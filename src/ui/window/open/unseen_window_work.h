#pragma once

// Work a window nobody sees leaves for later: velmor-mcp's hidden workspace
// (unattended, its painting off until a picture of it is taken) and any
// unattended window not yet shown. Its Open Recent menus, document readouts
// and activity strip wait until the window is pictured or shown, and its
// stored recent history is written after the agent's reply rather than
// before it.

#include <QList>
#include <QString>

namespace velmor::ui {

class MainWindow;

// True for an unattended window that is hidden or paints nothing.
[[nodiscard]] bool window_unseen(const MainWindow& window);

// Notes that the document readouts (zoom field, status and ruler readouts,
// document path) wait for the window to be seen; true when they do, so the
// caller leaves them as they are.
[[nodiscard]] bool defer_unseen_document_info(MainWindow& window);

// Brings what an unseen window left for later up to date; called as the
// window is pictured or shown. Does nothing when nothing waits.
void catch_up_unseen_window(MainWindow& window);

// Puts `path` in front of the stored list under `key` (at most `limit`
// entries) once the current event is done, with the lock other processes
// share; additions of one turn are written in order, together.
void queue_recent_history_addition(MainWindow& window, const QString& key, const QString& path, int limit);

// Writes the queued additions now: before the stored lists are changed
// another way, and as the window goes.
void write_queued_recent_history(MainWindow& window);

// `stored`, the list read under `key`, with the additions still queued for it.
[[nodiscard]] QList<QString> with_queued_recent_history(MainWindow& window, const QString& key,
                                                        QList<QString> stored);

}  // namespace velmor::ui

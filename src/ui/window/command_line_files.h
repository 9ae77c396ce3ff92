#pragma once

// The editor program's own start-up services on the running window: the
// files and folders of a command line, a second instance's hand-over, a
// batch export that ends the application with an exit code, and a picture
// of the window or one of its widgets. GUI thread only. `velmor-mcp` has no
// command line of its own that calls them.

#include <QList>
#include <QRect>
#include <QString>

namespace velmor::ui {

class MainWindow;
class SingleInstanceServer;

// Each path as a folder or a file, empty ones skipped, in one open batch.
void open_command_line_files(MainWindow& window, const QList<QString>& paths);
// Restores, shows, raises and activates the window (or its open modal dialog).
void bring_to_front_for_second_instance(MainWindow& window);
void activate_for_second_instance(MainWindow& window, const QList<QString>& paths);
// Every request the server takes from now on: its strings are the paths.
void serve_second_instance_requests(MainWindow& window, SingleInstanceServer& server);
// After the current event: the active document, with `append_text` added to
// its text layers, saved to `output_path` without questions; the application
// then ends with 0, 2 (no document) or 3 (the save failed).
void run_cli_export(MainWindow& window, const QString& output_path, const QString& append_text);
// The window, or its first descendant widget of that object name, whole or
// the valid `area` of it, once the canvas's vector preview has settled
// (at most 60 s); false when nothing was written.
bool save_debug_screenshot(MainWindow& window, const QString& path, const QString& widget_object_name,
                           const QRect& area);

}  // namespace velmor::ui

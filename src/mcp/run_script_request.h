#pragma once

// Asking a running window to run a script through the single-instance
// server: the request is the list kRunScriptCommandPrefix, the script path,
// the output path (empty for none), then the script's key=value arguments.
// The window runs it as a script command (run_script_command), so a busy
// window answers only in the output file. GUI thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::ui {
class MainWindow;
class SingleInstanceServer;
}  // namespace velmor::ui

namespace velmor {

struct RunScriptRequest {
    QString script_path;
    QString output_path;
    QStringList arguments;
};

[[nodiscard]] QStringList run_script_request(const RunScriptRequest& request);
// None for a list that is no run-script request (another prefix, or too short).
[[nodiscard]] std::optional<RunScriptRequest> read_run_script_request(const QStringList& request);
// True when the server of that name took the request.
bool send_run_script_request(const QString& server_name, const RunScriptRequest& request);
// Every run-script request the server takes from now on runs in the window;
// other requests are dropped.
void serve_run_script_requests(ui::MainWindow& window, ui::SingleInstanceServer& server);

}  // namespace velmor

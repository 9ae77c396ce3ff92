#include "mcp/run_script_request.h"

#include <QPointer>

#include "mcp/velmor_application.h"
#include "scripting/script_cli_runs.h"
#include "ui/shell/single_instance_server.h"
#include "ui/window/main_window.h"

namespace velmor {

QStringList run_script_request(const RunScriptRequest& request) {
    QStringList list{kRunScriptCommandPrefix, request.script_path, request.output_path};
    list.append(request.arguments);
    return list;
}

std::optional<RunScriptRequest> read_run_script_request(const QStringList& request) {
    if (request.size() < 3 || request.front() != kRunScriptCommandPrefix || request[1].isEmpty()) {
        return std::nullopt;
    }
    return RunScriptRequest{request[1], request[2], request.mid(3)};
}

bool send_run_script_request(const QString& server_name, const RunScriptRequest& request) {
    return ui::forward_to_single_instance(server_name, run_script_request(request));
}

void serve_run_script_requests(ui::MainWindow& window, ui::SingleInstanceServer& server) {
    QPointer<ui::MainWindow> target(&window);
    QPointer<ui::SingleInstanceServer> source(&server);
    QObject::connect(&server, &ui::SingleInstanceServer::request_ready, &window, [target, source] {
        if (target.isNull() || source.isNull()) {
            return;
        }
        for (const QStringList& list : source->take_requests()) {
            if (const std::optional<RunScriptRequest> request = read_run_script_request(list)) {
                ui::run_script_command(*target, request->script_path, request->output_path, request->arguments);
            }
            if (target.isNull()) {
                return;
            }
        }
    });
}

}  // namespace velmor

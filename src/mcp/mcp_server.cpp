#include "mcp/mcp_server.h"

#include "mcp/attached_proxy.h"
#include "mcp/connector_update_notice.h"
#include "ui/shell/control_skill_folder.h"
#include "mcp/font_configuration_start.h"
#include "mcp/late_workspace_tools.h"
#include "mcp/mcp_attachment.h"
#include "mcp/mcp_session.h"
#include "mcp/mcp_stdio.h"
#include "mcp/process_temporary_folder.h"
#include "mcp/run_script_command_line.h"
#include "mcp/stress_test_command_line.h"
#include "mcp/termination_signals.h"
#include "scripting/script_cli_runs.h"
#include "scripting/script_engine_host.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/preferences.h"
#include "ui/shell/update_check.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_test_entry.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

namespace velmor::ui {

void configure_owned_mcp_workspace(MainWindow& window, bool visible) {
    window.set_unattended_automation(!visible);
    // Nothing in a window nobody sees is painted (updates off at the top
    // reach every child, the canvas and its display caches included) until
    // a picture of it turns them on (MainWindow::ensure_layer_row_widgets).
    window.setUpdatesEnabled(visible);
    QApplication::setQuitOnLastWindowClosed(visible);
}

}  // namespace velmor::ui

namespace velmor {

namespace {

constexpr std::chrono::milliseconds kWorkerWaitLimit{10000};

const char* const kCheckRequiredFiles[] = {
    "references/workflow.md",
    "references/velmor.d.ts",
    "references/scripting-guide.md",
    "scripts/pixel-art.js",
};

// Processes events without user input until `done` holds; a short timer keeps
// the wait from sleeping past the moment.
template <typename Condition>
void process_events_until(Condition done) {
    QTimer wake;
    wake.start(10);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Ends after the window and the session when every tracked worker finished;
// otherwise drops this process's recovery folder and ends at once.
int finish_workspace(std::unique_ptr<ui::MainWindow> window, std::unique_ptr<ui::McpSession> session, int code) {
    ui::request_background_workers_stop();
    if (!ui::wait_for_tracked_background_workers(kWorkerWaitLimit)) {
        if (window != nullptr) {
            window->discard_recovery_folder_for_forced_exit();
        }
        if (ProcessTemporaryFolder* folder = current_process_temporary_folder()) {
            folder->remove_now();
        }
        ui::end_process_without_destructors(code);
    }
    session.reset();
    window.reset();
    return code;
}

int run_self_test(std::unique_ptr<ui::MainWindow> window) {
    ui::ScriptEngineHost& host = *window->script_engine_host();
    host.set_connector_automation(true);
    ui::ScriptEngineHost::RunOptions options;
    options.name = QLatin1String(kMcpCheckRunName);
    options.unattended = true;
    host.run_source(QLatin1String(kMcpCheckScript), options);
    process_events_until([&host] { return host.run() == nullptr; });

    QJsonObject preview;
    const QString skill_directory = ui::ai_control_skill_directory();
    bool ok = !host.last_run_failed() && !skill_directory.isEmpty();
    if (ok) {
        try {
            QJsonObject info;
            const QImage image = host.render_preview(host.active_session_id(), {}, info);
            ok = !image.isNull();
            preview = info;
        } catch (const std::exception&) {
            ok = false;
        }
    }
    for (const char* required : kCheckRequiredFiles) {
        if (!ok) {
            break;
        }
        ok = QFileInfo::exists(skill_directory + QLatin1Char('/') + QLatin1String(required));
    }
    const QJsonObject result{{"ok", ok},
                             {"version", QCoreApplication::applicationVersion()},
                             {"skillDirectory", skill_directory},
                             {"preview", preview}};
    QByteArray line = QJsonDocument(result).toJson(QJsonDocument::Compact);
    line.append('\n');
    write_mcp_stdout(line);
    return finish_workspace(std::move(window), nullptr, ok ? 0 : 2);
}

std::unique_ptr<ui::MainWindow> make_workspace_window(bool visible) {
    auto window = std::make_unique<ui::MainWindow>();
    ui::configure_owned_mcp_workspace(*window, visible);
    window->show();
    return window;
}

// A null `window` is the hidden workspace's: it is made after the handshake's reply.
int serve(QApplication& app, std::unique_ptr<ui::MainWindow> window, bool visible) {
    // The window a person watches also serves agents started with --attach.
    std::unique_ptr<ui::McpAttachment> attachment;
    if (visible) {
        attachment = std::make_unique<ui::McpAttachment>(*window, ui::mcp_attachment_endpoint());
        if (const QString error = attachment->error(); !error.isEmpty()) {
            std::fprintf(stderr, "velmor-mcp: attached clients cannot connect: %s\n", qPrintable(error));
        }
    }
    std::unique_ptr<ui::McpSession> session;
    if (window != nullptr) {
        session = std::make_unique<ui::McpSession>(*window, false, write_mcp_stdout);
    } else {
        session = std::make_unique<ui::McpSession>(
            false, write_mcp_stdout, std::make_unique<ui::LateWorkspaceTools>([&window]() -> ui::MainWindow& {
                window = make_workspace_window(false);
                return *window;
            }));
    }
    session->connect_from_any_thread();
    process_events_until([&session] { return session->ready(); });

    auto line_buffer = std::make_unique<QByteArray>();
    std::unique_ptr<McpStdioReader> reader;
    try {
        reader = std::make_unique<McpStdioReader>(
            [&session, buffer = line_buffer.get()](const QByteArray& chunk) {
                assemble_mcp_lines(chunk, *buffer,
                                   [&session](const QByteArray& line) { session->receive_line(line); });
            },
            [&session] { session->disconnect_from_any_thread(); });
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "velmor-mcp: cannot read standard input: %s\n", error.what());
        session->shutdown();
        attachment.reset();
        return finish_workspace(std::move(window), std::move(session), 2);
    }
    // Watched only once the session is ready: a stop that came earlier waits in the pipe.
    auto stop_watch = std::make_unique<TerminationSignalWatch>(
        [session = session.get()](int) { session->disconnect_from_any_thread(); });
    auto close_watch = std::make_unique<QTimer>();
    QObject::connect(close_watch.get(), &QTimer::timeout, [&session] {
        if (session->closed()) {
            QCoreApplication::exit(0);
        }
    });
    close_watch->start(10);

    int code = app.exec();
    // As a shell reports a process ended by the signal.
    if (const int stop = received_termination_signal(); stop != 0) {
        code = 128 + stop;
    }

    close_watch.reset();
    stop_watch.reset();
    reader.reset();
    line_buffer.reset();
    session->shutdown();
    attachment.reset();
    return finish_workspace(std::move(window), std::move(session), code);
}

int run_relay(QApplication& app) {
    auto relay = std::make_unique<AttachedProxy>(ui::mcp_attachment_endpoint(), write_mcp_stdout);
    auto line_buffer = std::make_unique<QByteArray>();
    auto reader = std::make_unique<McpStdioReader>(
        [proxy = relay.get(), buffer = line_buffer.get()](const QByteArray& chunk) {
            assemble_mcp_lines(chunk, *buffer, [proxy](const QByteArray& line) {
                QMetaObject::invokeMethod(
                    proxy, [proxy, line] { proxy->handle_line(line); }, Qt::QueuedConnection);
            });
        },
        [] { QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                       Qt::QueuedConnection); });
    const int code = app.exec();
    reader.reset();
    line_buffer.reset();
    relay.reset();
    return code;
}

// Asks for a newer release in the background; only an offered update is kept, for the agent's notices.
void start_connector_update_check(QApplication& app) {
    if (!ui::update_checks_available() || !qEnvironmentVariableIsEmpty("VELMOR_MCP_OWNED_SETTINGS") ||
        !ui::recent_history_settings().value(QStringLiteral("updates/checkOnStartup"), true).toBool()) {
        return;
    }
    ui::request_update_check(&app, QCoreApplication::applicationVersion(), [](ui::UpdateCheckResult result) {
        if (result.update) {
            ui::set_connector_update_available(ui::connector_update_available_message(result.update->version));
        }
    });
}

// A workspace nobody sees keeps its user scripts and recovery copies under
// its own settings root, so scripts never change the person's library or
// pick up another run's recovery copies; a variable already set wins.
void keep_hidden_workspace_folders_private() {
    if (qEnvironmentVariableIsEmpty("VELMOR_SETTINGS_DIR")) {
        return;
    }
    const QString root = QFileInfo(ui::app_settings_file_path()).absolutePath();
    if (qEnvironmentVariableIsEmpty("VELMOR_USER_SCRIPTS_DIR")) {
        qputenv("VELMOR_USER_SCRIPTS_DIR", (root + QStringLiteral("/scripts")).toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("VELMOR_RECOVERY_DIR")) {
        qputenv("VELMOR_RECOVERY_DIR", (root + QStringLiteral("/AutoRecover")).toUtf8());
    }
}

int run_workspace(QApplication& app, bool visible, bool self_test) {
    // Before the environment changes below, which the font worker reads; a
    // fresh home has its font caches before the hidden workspace's handshake.
    wait_for_font_configuration();
    if (!self_test) {
        start_connector_update_check(app);
    }
    if (!visible) {
        keep_hidden_workspace_folders_private();
    }
    if (self_test) {
        return run_self_test(make_workspace_window(false));
    }
    if (visible) {
        return serve(app, make_workspace_window(true), visible);
    }
    // A hidden workspace's first call, the handshake, needs no window.
    return serve(app, nullptr, visible);
}

// One stress run on a window a person could watch; the run ends the event loop with its code.
int run_stress_test(QApplication& app, const ui::StressTestOptions& options) {
    wait_for_font_configuration();
    std::unique_ptr<ui::MainWindow> window = make_workspace_window(true);
    ui::start_cli_stress_test(*window, options);
    const int code = app.exec();
    return finish_workspace(std::move(window), nullptr, code);
}

// One script run in the hidden workspace, or in a window a person watches;
// the run's end ends the event loop with 0 or 4.
int run_script_workspace(QApplication& app, const RunScriptCommandLine& line) {
    wait_for_font_configuration();
    if (!line.visible) {
        keep_hidden_workspace_folders_private();
    }
    std::unique_ptr<ui::MainWindow> window = make_workspace_window(line.visible);
    // Only the run's end, or a person closing the window before it (a run
    // that did not finish), ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] { ui::exit_cli_application(4); });
    ui::run_cli_script(*window, line.script_path, line.output_path, line.arguments);
    const int code = app.exec();
    return finish_workspace(std::move(window), nullptr, code);
}

}  // namespace

McpRunMode parse_mcp_run_mode(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        return McpRunMode::hidden_workspace;
    }
    if (arguments.size() == 1) {
        const QString& only = arguments.front();
        if (only == QLatin1String("--attach")) {
            return McpRunMode::relay;
        }
        if (only == QLatin1String("--visible")) {
            return McpRunMode::visible_workspace;
        }
        if (only == QLatin1String("--check")) {
            return McpRunMode::self_test;
        }
        if (only == QLatin1String("--help")) {
            return McpRunMode::help;
        }
    }
    return McpRunMode::usage_error;
}

int run_mcp_server(QApplication& app) {
    // The snapshot shows the program file as it was when the connection started.
    ui::watch_running_executable();
    configure_mcp_stdio();
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) {
        arguments.removeFirst();
    }
    if (const std::optional<StressCommandLine> stress = parse_stress_command_line(arguments)) {
        if (!stress->error.isEmpty()) {
            std::fprintf(stderr, "velmor-mcp: %s\n", qPrintable(stress->error));
            return 2;
        }
        return run_stress_test(app, stress->options);
    }
    if (const std::optional<RunScriptCommandLine> script = parse_run_script_command_line(arguments)) {
        if (!script->error.isEmpty()) {
            std::fprintf(stderr, "velmor-mcp: %s\n%s\n", qPrintable(script->error), kMcpRunScriptUsageLine);
            return 2;
        }
        return run_script_workspace(app, *script);
    }
    switch (parse_mcp_run_mode(arguments)) {
        case McpRunMode::help:
            std::fprintf(stderr, "%s\n", kMcpUsageLine);
            return 0;
        case McpRunMode::usage_error:
            std::fprintf(stderr, "%s\n", kMcpUsageLine);
            return 2;
        case McpRunMode::hidden_workspace:
            return run_workspace(app, false, false);
        case McpRunMode::visible_workspace:
            return run_workspace(app, true, false);
        case McpRunMode::self_test:
            return run_workspace(app, false, true);
        case McpRunMode::relay:
            break;
    }
    return run_relay(app);
}

}  // namespace velmor

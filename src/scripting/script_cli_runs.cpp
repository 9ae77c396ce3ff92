/*
 * Runs a script and writes what it reported to a text file. run_script_writing_output connects two
 * handlers to the host, one gathering messages and one watching for the end of the run; both share
 * one OutputRun through a shared pointer, so it outlives the call that made it. The end is seen
 * either by the handler or by the check after run_file, and both lead to finish, which acts once.
 * The command line entry also ends the application with the outcome, while the other entry turns
 * the request down when a run is active.
 */
#include "scripting/script_cli_runs.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/localization.h"
#include "ui/shell/text_file_save.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// What the two handlers of one run share until the run has ended.
struct OutputRun {
    QStringList lines;
    // Each handler holds the run, so disconnecting them in finish also lets go of those
    // references.
    std::vector<QMetaObject::Connection> connections;
    QString output_path;
    std::function<void(bool)> done;
    bool finished = false;
};

// Replaced whole through a file beside it, so a reader never sees half an
// outcome; a path that cannot take the file gets nothing.
void write_output_file(const QString& path, const QStringList& lines, bool ok) {
    if (path.isEmpty()) {
        return;
    }
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += without_direction_isolates(line).toUtf8();
        bytes += '\n';
    }
    bytes += ok ? QByteArrayLiteral("[done]\n") : QByteArrayLiteral("[failed]\n");
    (void)save_text_file_atomically(path, bytes);
}

// The flag is set before the file is written and `done` is called, so a second report of the same
// end, from the signal or from the check after run_file, changes nothing.
void finish(const std::shared_ptr<OutputRun>& run, bool ok) {
    if (run->finished) {
        return;
    }
    run->finished = true;
    for (const QMetaObject::Connection& connection : run->connections) {
        QObject::disconnect(connection);
    }
    run->connections.clear();
    write_output_file(run->output_path, run->lines, ok);
    if (run->done) {
        // Called once and let go, with nothing of the run held.
        std::function<void(bool)> done = std::move(run->done);
        run->done = nullptr;
        done(ok);
    }
}

}  // namespace

void run_script_writing_output(ScriptEngineHost& host, const QString& script_path, const QString& output_path,
                               const QStringList& arguments, std::function<void(bool)> done) {
    auto run = std::make_shared<OutputRun>();
    run->output_path = output_path;
    run->done = std::move(done);
    // Connected before run_file, because messages come while the script is still evaluating, and
    // an unreadable file is reported from inside that call too.
    run->connections.push_back(
        QObject::connect(&host, &ScriptEngineHost::message_emitted, &host, [run](int kind, const QString& text) {
            if (kind == static_cast<int>(ScriptEngineHost::MessageKind::Error)) {
                run->lines.append(QStringLiteral("[error] ") + text);
            } else if (kind == static_cast<int>(ScriptEngineHost::MessageKind::Warning)) {
                run->lines.append(QStringLiteral("[warn] ") + text);
            } else {
                run->lines.append(text);
            }
        }));
    QPointer<ScriptEngineHost> guard(&host);
    run->connections.push_back(QObject::connect(&host, &ScriptRunControl::run_state_changed, &host, [run, guard] {
        // The host also emits this signal when a run starts; the run is active then, and the
        // handler waits for the next one.
        if (!guard.isNull() && !guard->run_active()) {
            finish(run, !guard->last_run_failed());
        }
    }));
    const bool ok = host.run_file(script_path, arguments, true);
    // A run that could not start emits no state change, so its outcome is settled here. A run kept
    // alive by timers or windows is still active and is left to the handler.
    if (!guard.isNull() && !guard->run_active()) {
        finish(run, ok && !guard->last_run_failed());
    }
}

void run_cli_script(MainWindow& window, const QString& script_path, const QString& output_path,
                    const QStringList& arguments) {
    QPointer<MainWindow> guard(&window);
    QTimer::singleShot(0, &window, [guard, script_path, output_path, arguments] {
        if (guard.isNull()) {
            exit_cli_application(4);
            return;
        }
        ScriptEngineHost* host = guard->script_engine_host();
        if (host == nullptr) {
            exit_cli_application(4);
            return;
        }
        run_script_writing_output(*host, script_path, output_path, arguments, [guard](bool ok) {
            if (!guard.isNull()) {
                // Nothing asks to keep the run's documents when the application ends.
                for (const auto& session : guard->session_store().sessions()) {
                    guard->set_session_saved(*session);
                }
            }
            exit_cli_application(ok ? 0 : 4);
        });
    });
}

void run_script_command(MainWindow& window, const QString& script_path, const QString& output_path,
                        const QStringList& arguments) {
    ScriptEngineHost* host = window.script_engine_host();
    if (host == nullptr) {
        return;
    }
    if (!host->run_active()) {
        run_script_writing_output(*host, script_path, output_path, arguments, {});
        return;
    }
    write_output_file(output_path,
                      {QStringLiteral("[error] ") + ScriptEngineHost::tr("A script is already running.")}, false);
}

}  // namespace velmor::ui

#pragma once

// Script runs that report to a file: one started from the program's command
// line, which ends the application with the outcome, and one asked for while
// the application keeps running. The output file holds one message a line
// ("[error] " and "[warn] " before errors and warnings), then "[done]" or
// "[failed]"; it is written once, when the run has really ended (timers and
// script windows keep a run alive), and replaces what was there. GUI thread.

#include <QString>
#include <QStringList>

#include <functional>

namespace velmor::ui {

class MainWindow;
class ScriptEngineHost;

// Starts the file as an unattended run, collects the host's messages and,
// when the run has ended (at once when it never started), writes the output
// file (none for an empty path; one that cannot be written is skipped) and
// calls `done` (may be empty) with whether the run succeeded.
void run_script_writing_output(ScriptEngineHost& host, const QString& script_path, const QString& output_path,
                               const QStringList& arguments, std::function<void(bool)> done);
// From the event loop after the caller returned: the run, then every open
// document marked saved and the event loop ended with 0 after a successful
// run and 4 after a failed one.
void run_cli_script(MainWindow& window, const QString& script_path, const QString& output_path,
                    const QStringList& arguments);
// The run when the host is idle; while another run is active only the output
// file says "[error] A script is already running." and "[failed]".
void run_script_command(MainWindow& window, const QString& script_path, const QString& output_path,
                        const QStringList& arguments);

}  // namespace velmor::ui

#pragma once

#include <QString>
#include <QStringList>

class QApplication;

namespace velmor::ui {

class MainWindow;

// Marks a window nobody sees as unattended (dialogs skip themselves, no
// document recovery) with nothing painted until it is pictured, and lets
// the application quit with its last window only when the window is visible.
void configure_owned_mcp_workspace(MainWindow& window, bool visible);

}  // namespace velmor::ui

namespace velmor {

// The fixed script of the self-test and its run name.
inline constexpr const char* kMcpCheckScript =
    "var d=app.newDocument(16,16); d.addLayer('Ink').drawStrokes([{points:[{x:2,y:2},{x:12,y:12}]}]);";
inline constexpr const char* kMcpCheckRunName = "connector-check";

// What the connector's command line (without the program name) asks for.
enum class McpRunMode {
    hidden_workspace,   // no argument
    visible_workspace,  // exactly "--visible"
    relay,              // exactly "--attach"
    self_test,          // exactly "--check"
    help,               // exactly "--help"
    usage_error,        // anything else
};

inline constexpr const char* kMcpUsageLine =
    "Usage: velmor-mcp [--attach | --visible | --check]. Default: hidden workspace. --visible: separate window. "
    "--attach: the running Velmor workspace.";

// Options match exactly and case-sensitively, and only as the single argument.
[[nodiscard]] McpRunMode parse_mcp_run_mode(const QStringList& arguments);

// Runs the connector in the mode the application's arguments select and
// returns the process exit code: 0 for "--help" and 2 for any other list it
// does not know, each after the usage line on standard error. The workspace
// modes serve one session over standard input and output and return 0 after
// end of input (or, visible, when the window closes); "--check" prints one
// JSON line and returns 0 when it passed, 2 otherwise. "--visible" also lets
// the same user's agents attach to its window; "--attach" relays standard
// input and output to that window and returns 0 after end of input.
[[nodiscard]] int run_mcp_server(QApplication& app);

}  // namespace velmor

#pragma once

#include <QString>
#include <QStringList>

class QApplication;

namespace velmor {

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
// does not know, each after the usage line on standard error. The serving,
// relay and self-test modes are not part of this build: they answer with one
// line on standard error and 1.
[[nodiscard]] int run_mcp_server(QApplication& app);

}  // namespace velmor

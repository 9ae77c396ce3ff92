#include "mcp/mcp_server.h"

#include "mcp/mcp_stdio.h"

#include <QApplication>

#include <cstdio>

namespace velmor {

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
    configure_mcp_stdio();
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) {
        arguments.removeFirst();
    }
    switch (parse_mcp_run_mode(arguments)) {
        case McpRunMode::help:
            std::fprintf(stderr, "%s\n", kMcpUsageLine);
            return 0;
        case McpRunMode::usage_error:
            std::fprintf(stderr, "%s\n", kMcpUsageLine);
            return 2;
        case McpRunMode::hidden_workspace:
        case McpRunMode::visible_workspace:
        case McpRunMode::relay:
        case McpRunMode::self_test:
            break;
    }
    std::fprintf(stderr, "velmor-mcp: the agent connector is not available in this build yet.\n");
    return 1;
}

}  // namespace velmor

#pragma once

// The connector's script-run door: "--run-script <file>" with any number of
// "--script-arg key=value", an optional "--script-output <file>" and
// "--visible", in any order. Other words are handed to the script as bare
// arguments, so the command line a script's header suggests runs as pasted.

#include <QString>
#include <QStringList>

#include <optional>

namespace velmor {

inline constexpr const char* kMcpRunScriptUsageLine =
    "Usage: velmor-mcp [--visible] --run-script <file> [--script-arg key=value]... [--script-output <file>]";

struct RunScriptCommandLine {
    QString script_path;
    QString output_path;
    QStringList arguments;  // the script's, in command-line order
    bool visible = false;
    QString error;  // not empty: the arguments name a script run but are wrong
};

// None when the arguments do not ask for a script run at all.
[[nodiscard]] std::optional<RunScriptCommandLine> parse_run_script_command_line(const QStringList& arguments);

}  // namespace velmor

#include "mcp/run_script_command_line.h"

namespace velmor {

std::optional<RunScriptCommandLine> parse_run_script_command_line(const QStringList& arguments) {
    const QString run_script = QStringLiteral("--run-script");
    const QString script_arg = QStringLiteral("--script-arg");
    const QString script_output = QStringLiteral("--script-output");
    const QString visible = QStringLiteral("--visible");
    if (!arguments.contains(run_script)) {
        return std::nullopt;
    }
    RunScriptCommandLine line;
    bool have_script = false;
    bool have_output = false;
    const auto fail = [&line](const QString& error) {
        line.error = error;
        return line;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        const bool takes_value = word == run_script || word == script_arg || word == script_output;
        if (takes_value && i + 1 >= arguments.size()) {
            return fail(QStringLiteral("%1 needs a value").arg(word));
        }
        if (word == run_script) {
            if (have_script) {
                return fail(QStringLiteral("--run-script is given twice"));
            }
            line.script_path = arguments[++i];
            if (line.script_path.isEmpty()) {
                return fail(QStringLiteral("--run-script needs a file"));
            }
            have_script = true;
        } else if (word == script_arg) {
            const QString& value = arguments[++i];
            if (value.indexOf(QLatin1Char('=')) <= 0) {
                return fail(QStringLiteral("--script-arg takes key=value, not \"%1\"").arg(value));
            }
            line.arguments.append(value);
        } else if (word == script_output) {
            if (have_output) {
                return fail(QStringLiteral("--script-output is given twice"));
            }
            line.output_path = arguments[++i];
            if (line.output_path.isEmpty()) {
                return fail(QStringLiteral("--script-output needs a file"));
            }
            have_output = true;
        } else if (word == visible) {
            if (line.visible) {
                return fail(QStringLiteral("--visible is given twice"));
            }
            line.visible = true;
        } else if (word.startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("Unknown script run option \"%1\"").arg(word));
        } else if (!word.isEmpty()) {
            line.arguments.append(word);
        }
    }
    return line;
}

}  // namespace velmor

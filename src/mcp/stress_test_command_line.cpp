/*
 * Reads a stress test command line in one pass over name and value pairs. The outcome is one of
 * three: nullopt when the arguments are not a stress run, a filled error when they are one but are
 * wrong, and usable options otherwise. Parsing stops at the first error, so options beside an
 * error may be only half filled.
 */
#include "mcp/stress_test_command_line.h"

namespace velmor {

std::optional<StressCommandLine> parse_stress_command_line(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments.front() != QLatin1String("--visible") ||
        !arguments.contains(QLatin1String("--stress-test"))) {
        return std::nullopt;
    }
    StressCommandLine line;
    line.options.interactive = false;
    bool have_preset = false;
    // Each turn takes two arguments, so a value is never read as a name. In "--visible
    // --stress-report --stress-test" the last word is the folder, and the run then fails for want
    // of a preset. A repeated option overwrites its earlier value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (i + 1 >= arguments.size()) {
            line.error = QStringLiteral("%1 needs a value").arg(name);
            return line;
        }
        const QString& value = arguments[++i];
        if (name == QLatin1String("--stress-test")) {
            const std::optional<ui::StressPreset> preset = ui::stress_preset_from_string(value);
            if (!preset || value.isEmpty()) {
                line.error = QStringLiteral("Unknown stress test preset \"%1\" (smoke, quick, small, standard or huge)")
                                 .arg(value);
                return line;
            }
            line.options.preset = *preset;
            have_preset = true;
        } else if (name == QLatin1String("--stress-bits")) {
            if (value != QLatin1String("8") && value != QLatin1String("16") && value != QLatin1String("32")) {
                line.error = QStringLiteral("--stress-bits takes 8, 16 or 32, not \"%1\"").arg(value);
                return line;
            }
            line.options.bit_depth = value.toInt();
        } else if (name == QLatin1String("--stress-report")) {
            if (value.isEmpty()) {
                line.error = QStringLiteral("--stress-report needs a folder");
                return line;
            }
            line.options.report_dir = value;
        } else {
            line.error = QStringLiteral("Unknown stress test option \"%1\"").arg(name);
            return line;
        }
    }
    // The opening check only found the word somewhere in the list; it may have been used up as
    // another option's value.
    if (!have_preset) {
        line.error = QStringLiteral("--stress-test needs a preset");
    }
    return line;
}

}  // namespace velmor

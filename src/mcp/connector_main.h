#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// Command-line scans of the start-up sequence look at argv[1..argc) in order,
// skip null entries and stop at an argument that is exactly "--".

// The value of the first occurrence of `name`: the next argument (which must
// exist and be non-null) or the text after "name=" (possibly empty). An exact
// `name` without a following argument ends the scan with no value.
[[nodiscard]] std::optional<std::string> command_line_option_value(int argc, const char* const* argv,
                                                                   std::string_view name);
[[nodiscard]] bool command_line_has_argument(int argc, const char* const* argv, std::string_view argument);

struct StartupTraceDecision {
    bool enabled = false;
    // "--startup-benchmark" with a value; such runs skip the headless font step.
    bool benchmark = false;
};

// "--startup-benchmark" with a value turns the trace on; otherwise
// VELMOR_STARTUP_TRACE does, when set to anything but exactly "0".
[[nodiscard]] StartupTraceDecision startup_trace_decision(int argc, const char* const* argv);
// Exactly one argument, and it is exactly "--visible".
[[nodiscard]] bool visible_only_run(int argc, const char* const* argv);
// The percent as a scale factor in the shortest form with six significant digits ("1.25", "0.5", "3").
[[nodiscard]] QByteArray gui_scale_factor_text(int percent);

// The connector program's start-up: prepares the environment and a temporary
// settings root removed at the end, creates the application object, loads
// fonts, language and theme, and returns the connector's exit code, or 2 at
// once when the temporary settings folder cannot be created. When the
// variable VELMOR_MCP_STARTUP_PROBE_FOR_TESTS names a file, the environment
// and start-up state reached before the connector runs are written there as JSON.
[[nodiscard]] int connector_main(int argc, char** argv);

}  // namespace velmor

#pragma once

// The doors to the profiling stress test over the main window. GUI thread.
// - run_stress_test_scenario: closes every document (an aborted report when
//   the person keeps one open), refuses a preset the machine's memory cannot
//   hold, sizes and raises the window, runs, marks the stress document saved
//   and writes the four report files; returns the report.
// - run_stress_test_interactive: the Preferences door: its warning box
//   "stressTestWarningMessageBox" (unattended: nothing runs), the run at
//   8 bits and the results dialog "stressTestResultsDialog".
// - start_cli_stress_test: runs once the event loop runs, then ends the
//   application with 0 after a successful run and 1 otherwise.

#include <QSize>

#include <optional>

#include "ui/window/stress/stress_report.h"

namespace velmor::ui {

class MainWindow;

StressReport run_stress_test_scenario(MainWindow& window, const StressTestOptions& options);
void run_stress_test_interactive(MainWindow& window, StressPreset preset);
void start_cli_stress_test(MainWindow& window, StressTestOptions options);
// 1600 × 1000 (smoke: 1000 × 700), at most the screen's available area less 32 each way.
[[nodiscard]] QSize stress_window_size(StressPreset preset, std::optional<QSize> available);

}  // namespace velmor::ui

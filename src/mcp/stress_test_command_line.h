#pragma once

// The connector's stress test door: "--visible --stress-test <preset>" with
// optional "--stress-bits 8|16|32" and "--stress-report <folder>", in any
// order after "--visible". The run shows the real window (under the
// off-screen platform when no display is asked for) and ends the process
// with 0 after a successful run and 1 otherwise.

#include <QString>
#include <QStringList>

#include <optional>

#include "ui/window/stress/stress_report.h"

namespace velmor {

struct StressCommandLine {
    ui::StressTestOptions options;
    QString error;  // not empty: the arguments name a stress run but are wrong
};

// None when the arguments do not ask for a stress run at all.
[[nodiscard]] std::optional<StressCommandLine> parse_stress_command_line(const QStringList& arguments);

}  // namespace velmor

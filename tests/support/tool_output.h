#pragma once

// Running an independent program over a file a test wrote, and reading what
// it prints. A failed or hung program fails the test.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/wait_limit.h"

namespace velmor::test {

[[nodiscard]] inline QString tool_output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(wait_limit(30000)));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// "<width>x<height>" as ImageMagick reads the file.
[[nodiscard]] inline QString identified_size(const QString& path) {
    return tool_output(QStringLiteral("/usr/bin/identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"), path});
}

}  // namespace velmor::test

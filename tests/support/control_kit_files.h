#pragma once

// The control kit as written in the source tree, for the tests that hold
// it against the code.

#include <QDir>
#include <QFile>
#include <QString>

namespace velmor::test {

inline QString source_control_kit() {
    return QDir::cleanPath(QStringLiteral(VELMOR_TEST_DATA_DIR) + "/../../resources/ai/velmor-control");
}

inline QString control_kit_path(const QString& relative) {
    return source_control_kit() + QLatin1Char('/') + relative;
}

// The file as UTF-8 text; empty when it cannot be read.
inline QString control_kit_text(const QString& relative) {
    QFile file(control_kit_path(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace velmor::test

#pragma once

// Files for the smart object window tests: images written by ImageMagick,
// and a psd-tools reader of a saved document's smart object layers.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace velmor::ui {

// Runs a program and waits for it; false when it fails.
inline bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A solid image of that size from ImageMagick, with a density when given.
inline QString magick_image(const QTemporaryDir& folder, const QString& name, int width, int height,
                            const QString& colour, std::optional<int> ppi) {
    const QString path = folder.filePath(name);
    QStringList arguments{QStringLiteral("-size"), QStringLiteral("%1x%2").arg(width).arg(height),
                          QStringLiteral("xc:") + colour};
    if (ppi) {
        arguments << QStringLiteral("-units") << QStringLiteral("PixelsPerInch") << QStringLiteral("-density")
                  << QString::number(*ppi);
    }
    arguments << path;
    EXPECT_TRUE(run(QStringLiteral("convert"), arguments)) << name.toStdString();
    return path;
}

// One line per smart object layer: name, kind, file name, source id, the
// SHA-256 of embedded bytes ("-" for none) and the placement box.
constexpr const char* kReadSmartObjects = R"PY(
import sys, hashlib
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    if layer.kind != 'smartobject':
        continue
    so = layer.smart_object
    data = so.data if so.kind == 'data' else b''
    box = getattr(so, 'transform_box', None) or [float(v) for v in so._config.data[b'Trnf']]
    print(layer.name, so.kind, so.filename, so.unique_id, hashlib.sha256(data).hexdigest() if data else '-',
          ' '.join('%.2f' % v for v in box))
)PY";

// The lines kReadSmartObjects prints for the PSD file.
inline QStringList psd_tools_smart_objects(const QTemporaryDir& folder, const QString& psd) {
    const QString script = folder.filePath(QStringLiteral("read.py"));
    {
        QFile out(script);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kReadSmartObjects);
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {script, psd});
    EXPECT_TRUE(python.waitForFinished(60000));
    const QString errors = QString::fromUtf8(python.readAllStandardError());
    EXPECT_EQ(python.exitCode(), 0) << errors.toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace velmor::ui

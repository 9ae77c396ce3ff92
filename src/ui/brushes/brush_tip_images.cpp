#include "ui/brushes/brush_tip_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr const char* kLastImportDirectoryKey = "brushes/lastImportDirectory";
constexpr qint64 kMaxHashedSidecarBytes = 33554432;

[[nodiscard]] bool valid_tip(const BrushTip& tip) {
    return tip.width > 0 && tip.height > 0 &&
           tip.mask.size() == static_cast<std::size_t>(tip.width) * static_cast<std::size_t>(tip.height);
}

}  // namespace

const QString& builtin_round_brush_tip_id() {
    static const QString id = QStringLiteral("builtin.round");
    return id;
}

const QString& builtin_square_brush_tip_id() {
    static const QString id = QStringLiteral("builtin.square");
    return id;
}

bool is_builtin_brush_tip_id(const QString& id) {
    return id == builtin_round_brush_tip_id() || id == builtin_square_brush_tip_id();
}

double clamped_brush_tip_spacing(double spacing) noexcept {
    return std::isnan(spacing) ? 0.25 : std::clamp(spacing, 0.01, 10.0);
}

BrushTip brush_tip_from_coverage_image(const QImage& image, double spacing) {
    BrushTip tip;
    tip.spacing = clamped_brush_tip_spacing(spacing);
    if (image.isNull()) {
        return tip;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull() || gray.width() <= 0 || gray.height() <= 0) {
        return tip;
    }
    tip.width = gray.width();
    tip.height = gray.height();
    const auto row_bytes = static_cast<std::size_t>(tip.width);
    tip.mask.resize(row_bytes * static_cast<std::size_t>(tip.height));
    for (int y = 0; y < tip.height; ++y) {
        std::memcpy(tip.mask.data() + row_bytes * static_cast<std::size_t>(y), gray.constScanLine(y), row_bytes);
    }
    return tip;
}

QImage coverage_image_from_brush_tip(const BrushTip& tip) {
    if (!valid_tip(tip)) {
        return {};
    }
    QImage image(tip.width, tip.height, QImage::Format_Grayscale8);
    if (image.isNull()) {
        return {};
    }
    const auto row_bytes = static_cast<std::size_t>(tip.width);
    for (int y = 0; y < tip.height; ++y) {
        std::memcpy(image.scanLine(y), tip.mask.data() + row_bytes * static_cast<std::size_t>(y), row_bytes);
    }
    return image;
}

QImage brush_tip_thumbnail_image(const BrushTip& tip, int size) {
    size = std::max(size, 1);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 1.0));
    painter.setBrush(QColor(233, 233, 233));
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3.5, 3.5);
    if (valid_tip(tip)) {
        QImage picture(tip.width, tip.height, QImage::Format_ARGB32);
        for (int y = 0; y < tip.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            const std::uint8_t* coverage = tip.mask.data() + static_cast<std::size_t>(y) * tip.width;
            for (int x = 0; x < tip.width; ++x) {
                row[x] = qRgba(0, 0, 0, coverage[x]);
            }
        }
        const int margin = std::max(size / 12, 2);
        const int side = std::max(size - 2 * margin, 1);
        const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    }
    painter.end();
    return image;
}

QPixmap brush_tip_thumbnail(const BrushTip& tip, int size) {
    return QPixmap::fromImage(brush_tip_thumbnail_image(tip, size));
}

QByteArray preset_storage_signature(const QString& folder) {
    QByteArray signature;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        return signature;
    }
    const QFileInfoList files = dir.entryInfoList(QStringList{QStringLiteral("*.json"), QStringLiteral("*.png")},
                                                  QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        signature += info.absoluteFilePath().toUtf8();
        signature += QByteArray::number(info.size());
        signature += QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        if (info.suffix() == QLatin1String("json") && info.size() <= kMaxHashedSidecarBytes) {
            QFile file(info.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly)) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                hash.addData(&file);
                signature += hash.result();
            }
        }
    }
    return signature;
}

QString brush_tip_import_directory() {
    const QString folder = app_settings().value(QLatin1String(kLastImportDirectoryKey)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString get_abr_import_file_name(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& object_name) {
    QString shown_folder;
    const QString path = get_open_file_name(parent, caption, brush_tip_import_directory(), filter, nullptr,
                                            object_name, FilterNameDetails::Show, &shown_folder);
    const QString remembered = path.isEmpty() ? shown_folder : QFileInfo(path).absolutePath();
    if (!remembered.isEmpty()) {
        QSettings settings = app_settings();
        settings.setValue(QLatin1String(kLastImportDirectoryKey), remembered);
    }
    return path;
}

QString abr_import_summary(int imported, const QList<QString>& notes) {
    QString text = QCoreApplication::translate("QObject", "Imported %n brush tip(s).", nullptr, imported);
    int skipped = 0;
    int static_depth = 0;
    for (const QString& note : notes) {
        if (note.startsWith(QLatin1String("Skipped")) || note.startsWith(QLatin1String("Ignored"))) {
            ++skipped;
        } else if (note.contains(QLatin1String("input-driven texture depth"))) {
            ++static_depth;
        }
    }
    if (skipped > 0) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate(
                    "QObject", "%n brush(es) could not be imported (no bitmap tip, or unreadable).", nullptr, skipped);
    }
    if (static_depth > 0) {
        text += QLatin1Char('\n') +
                QCoreApplication::translate(
                    "QObject", "%n brush(es) use input-driven texture depth; Velmor imported a static depth instead.",
                    nullptr, static_depth);
    }
    return text;
}

}  // namespace velmor::ui

#include "scripting/script_host_neighbours.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "scripting/script_engine_host.h"

namespace velmor::ui {

// ---- Paths.

QString relative_path_under(const QString& folder, const QString& path) {
    if (folder.isEmpty() || path.isEmpty()) {
        return {};
    }
    const QString clean_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString clean_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (clean_folder == clean_path) {
        return {};
    }
    const QString relative = QDir(clean_folder).relativeFilePath(clean_path);
    if (relative.isEmpty() || relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../")) ||
        QFileInfo(relative).isAbsolute()) {
        return {};
    }
    return relative;
}

// ---- Stop icon.

QIcon script_stop_icon() {
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd9, 0x3b, 0x3b));
    painter.drawRoundedRect(QRectF(6, 6, 24, 24), 4, 4);
    painter.end();
    return QIcon(pixmap);
}

// ---- Saved-brush library.

QJSValue ScriptEngineHost::scriptBrushCall(const QString& method, const QJSValue& /*args*/) {
    pump_progress_indicator();
    throw_js_error(tr("velmor.brushes.%1: the saved-brush library is not available yet.").arg(method));
    return QJSValue(QJSValue::UndefinedValue);
}

}  // namespace velmor::ui

/*
 * Answers each saved-brush call from a script with a JavaScript error that names the requested
 * method; the arguments are not read and the returned undefined carries no result.
 */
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

// ---- Saved-brush library.

QJSValue ScriptEngineHost::scriptBrushCall(const QString& method, const QJSValue& /*args*/) {
    pump_progress_indicator();
    throw_js_error(tr("velmor.brushes.%1: the saved-brush library is not available yet.").arg(method));
    return QJSValue(QJSValue::UndefinedValue);
}

}  // namespace velmor::ui

#include "ui/export/web_export.h"

#include <QtGlobal>

namespace velmor::ui {

std::span<const WebExportQualityPreset> web_export_quality_presets() {
    static constexpr WebExportQualityPreset presets[] = {
        {QT_TRANSLATE_NOOP("QObject", "Low"), 30},   {QT_TRANSLATE_NOOP("QObject", "Medium"), 50},
        {QT_TRANSLATE_NOOP("QObject", "High"), 70},  {QT_TRANSLATE_NOOP("QObject", "Very High"), 85},
        {QT_TRANSLATE_NOOP("QObject", "Maximum"), 100},
    };
    return presets;
}

}  // namespace velmor::ui

/*
 * Keeps the built-in brush presets in a constant table, finds them by id, names them in the
 * current language and copies their numbers to a canvas. Lookups go through the canonical id
 * first, so an alias and its target give the same preset.
 */
#include "ui/tools/brush_presets.h"

#include <QCoreApplication>

#include <array>
#include <utility>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

std::span<const BrushPreset> builtin_brush_presets() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // The numbers are size, opacity, flow and softness: the airbrush has size 56, opacity 100,
    // flow 12 and softness 100, with build-up on.
    static const std::array<BrushPreset, 6> presets{{
        {QStringLiteral("soft_round"), QStringLiteral("Round"), 12, 100, 100, 75, false, QString()},
        {QStringLiteral("hard_round"), QStringLiteral("Hard Round"), 25, 100, 100, 0, false, QString()},
        {QStringLiteral("square"), QStringLiteral("Square"), 25, 100, 100, 0, false, QStringLiteral("builtin.square")},
        {QStringLiteral("pencil"), QStringLiteral("Pencil"), 4, 100, 100, 0, false, QString()},
        {QStringLiteral("ink"), QStringLiteral("Ink"), 12, 92, 100, 20, false, QString()},
        {QStringLiteral("airbrush"), QStringLiteral("Airbrush"), 56, 100, 12, 100, true, QString()},
    }};
    return presets;
}

QString canonical_brush_preset_id(QStringView id) {
    return id == u"round" ? QStringLiteral("hard_round") : id.toString();
}

std::optional<BrushPreset> find_brush_preset(QStringView id) {
    const QString canonical = canonical_brush_preset_id(id);
    for (const BrushPreset& preset : builtin_brush_presets()) {
        if (preset.id == canonical) {
            return preset;
        }
    }
    return std::nullopt;
}

QString brush_preset_display_name(const BrushPreset& preset) {
    // Repeats the names as marked literals so that the translation tools can collect them. A
    // preset added to the table above needs a row here too, or its stored name is shown
    // untranslated.
    static const std::array<std::pair<const char*, const char*>, 6> names{{
        {"soft_round", QT_TRANSLATE_NOOP("QObject", "Round")},
        {"hard_round", QT_TRANSLATE_NOOP("QObject", "Hard Round")},
        {"square", QT_TRANSLATE_NOOP("QObject", "Square")},
        {"pencil", QT_TRANSLATE_NOOP("QObject", "Pencil")},
        {"ink", QT_TRANSLATE_NOOP("QObject", "Ink")},
        {"airbrush", QT_TRANSLATE_NOOP("QObject", "Airbrush")},
    }};
    for (const auto& [id, name] : names) {
        // Matched by id, so a preset with a built-in id shows the built-in name whatever its own
        // name says.
        if (preset.id == QLatin1String(id)) {
            return QCoreApplication::translate("QObject", name);
        }
    }
    return preset.name;
}

QString default_startup_brush_preset_id() { return QStringLiteral("hard_round"); }

void apply_brush_preset(CanvasWidget& canvas, const BrushPreset& preset) {
    canvas.set_brush_build_up(preset.airbrush);
    canvas.set_brush_size(preset.size);
    canvas.set_brush_opacity(preset.opacity);
    canvas.set_brush_flow(preset.flow);
    canvas.set_brush_softness(preset.softness);
}

}  // namespace velmor::ui

#include "ui/presets/gradient_library.h"

namespace velmor::ui {

const GradientLibraryEntry* GradientLibrary::find_entry(const QString& id) const noexcept {
    for (const GradientLibraryEntry& entry : entries_) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

GradientDefinition resolve_gradient_definition(GradientDefinition definition, RgbColor foreground,
                                               RgbColor background) {
    for (GradientColorStop& stop : definition.color_stops) {
        if (stop.kind == GradientColorStopKind::foreground) {
            stop.color = foreground;
        } else if (stop.kind == GradientColorStopKind::background) {
            stop.color = background;
        }
        stop.kind = GradientColorStopKind::color;
    }
    return definition;
}

}  // namespace velmor::ui

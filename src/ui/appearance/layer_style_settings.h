#pragma once

// What the Layer Style dialog edits, for one layer or several selected at
// once: the blending options, the whole layer style and the bookkeeping of a
// multi-layer edit (the recorded edits, the preview switch, the marks of
// explicitly edited opacities, the light as the dialog shows it). Its
// property table names every editable member by key, down to each field of
// each effect instance ("drop_shadows.0.opacity"), so an edit recorded on
// the dialog's value replays onto each layer's own value.
//
// Plain copyable values; `edits` is shared and never modified once stored.
// Pure functions; GUI thread.

#include <cstdint>
#include <memory>

#include "core/color/blend_if.h"
#include "core/color/blend_mode.h"
#include "core/color/style_contour.h"
#include "core/model/layer_style.h"
#include "ui/appearance/appearance_property.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

// Contours compare by name, then point by point, coordinates exactly.
template <>
[[nodiscard]] inline bool appearance_value_equal<StyleContour>(const StyleContour& a, const StyleContour& b) {
    if (a.name != b.name || a.points.size() != b.points.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const StyleContourPoint& p = a.points[i];
        const StyleContourPoint& q = b.points[i];
        if (!(p.x == q.x) || !(p.y == q.y) || p.corner != q.corner) {
            return false;
        }
    }
    return true;
}

// The dialog frame's older names for three members are noted beside them.
struct LayerStyleSettings {
    int opacity = 100;  // whole percent
    BlendMode blend_mode = BlendMode::normal;
    LayerStyle style;
    LayerBlendIf blend_if;
    // The commit replaces kept blend-if bytes that cannot be edited.
    bool replace_unsupported_blend_if = false;
    int fill_opacity = 100;  // whole percent
    // Bit 0 red, 1 green, 2 blue: a set bit leaves that channel to the layers below.
    std::uint8_t restricted_channels = 0;
    std::uint8_t knockout = 0;  // 0 none, 1 shallow, 2 deep
    std::shared_ptr<const AppearanceEdits<LayerStyleSettings>> edits;
    bool preview = true;               // "edits_enabled"; false asks for no change at all
    bool opacity_edited = false;       // "opacity_explicit"
    bool fill_opacity_edited = false;  // "fill_opacity_explicit"
    GlobalLight global_light;          // the document light as the dialog edits it
};

using LayerStyleProperties = AppearanceProperties<LayerStyleSettings>;

// The value of `layer`. Opacities become whole percent (×100 in single
// precision, halves away from zero); the channel restriction reads 0 when
// the layer cannot restrict channels, the knockout 0 when it has none that
// can be edited. The light is the default; the document is not consulted.
[[nodiscard]] LayerStyleSettings layer_style_settings(const Layer& layer);

// Ten blending entries ("opacity" first), three channel entries
// ("restricted_channels.0".."2"), 32 blend-if entries, then one block per
// effect instance of `settings` for each of the ten lists (a block for
// index 0 even when a list is empty). A style without effects gives 185
// entries; each further instance adds its kind's count. The table serves any
// value; only the number of blocks comes from `settings`.
[[nodiscard]] LayerStyleProperties layer_style_properties(const LayerStyleSettings& settings);

// Equal in every keyed member, and stroke gradients equal even where the
// strokes do not use them.
[[nodiscard]] bool layer_style_settings_equal(const LayerStyleSettings& a, const LayerStyleSettings& b);

// `base` when `edited.preview` is false; `base` with `edited`'s recorded
// edits replayed (keeping `base`'s own bookkeeping except the opacity marks
// the edits set); or `edited` whole when it carries no edits.
[[nodiscard]] LayerStyleSettings apply_layer_style_edits(const LayerStyleSettings& base,
                                                         const LayerStyleSettings& edited);

}  // namespace velmor::ui

/*
 * Answers questions about a layer's effect lists and pushes the document light into them. Two
 * small templates each scan one list for a flag, and the member functions join those scans across
 * lists, stopping at the first hit. Only apply_global_light writes, and it touches just the
 * records whose own flag asks for it.
 */
#include "core/model/layer_style.h"

#include <algorithm>

namespace velmor {
namespace {

// Compiles only for records that have a use_global_light member; an empty list gives false.
template <typename Effect>
bool any_follows_light(const std::vector<Effect>& effects) noexcept {
    return std::any_of(effects.begin(), effects.end(),
                       [](const Effect& e) { return e.use_global_light; });
}

template <typename Effect>
bool any_enabled(const std::vector<Effect>& effects) noexcept {
    return std::any_of(effects.begin(), effects.end(), [](const Effect& e) { return e.enabled; });
}

}  // namespace

bool LayerStyle::uses_global_light() const noexcept {
    return any_follows_light(drop_shadows) || any_follows_light(inner_shadows) ||
           any_follows_light(bevels);
}

void LayerStyle::apply_global_light(GlobalLight light) noexcept {
    const float angle = static_cast<float>(light.angle_degrees);
    const float altitude = static_cast<float>(light.altitude_degrees);
    for (LayerDropShadow& shadow : drop_shadows) {
        if (shadow.use_global_light) {
            shadow.angle_degrees = angle;
        }
    }
    for (LayerInnerShadow& shadow : inner_shadows) {
        if (shadow.use_global_light) {
            shadow.angle_degrees = angle;
        }
    }
    for (LayerBevelEmboss& bevel : bevels) {
        // Of the three kinds, bevels alone take the altitude: a light of 90 and 45 sets a
        // following shadow to 90, a following bevel to 90 and 45.
        if (bevel.use_global_light) {
            bevel.angle_degrees = angle;
            bevel.altitude_degrees = altitude;
        }
    }
}

// An effect kind left out here would make a style holding only that kind count as empty.
bool LayerStyle::empty() const noexcept {
    return !(any_enabled(drop_shadows) || any_enabled(inner_shadows) || any_enabled(outer_glows) ||
             any_enabled(inner_glows) || any_enabled(color_overlays) ||
             any_enabled(gradient_fills) || any_enabled(pattern_overlays) ||
             any_enabled(strokes) || any_enabled(bevels) || any_enabled(satins));
}

// One disabled stroke gives 1 here although empty() is true.
std::uint64_t LayerStyle::effect_count() const noexcept {
    return static_cast<std::uint64_t>(drop_shadows.size() + inner_shadows.size() +
                                      outer_glows.size() + inner_glows.size() +
                                      color_overlays.size() + gradient_fills.size() +
                                      pattern_overlays.size() + strokes.size() + bevels.size() +
                                      satins.size());
}

}  // namespace velmor

#pragma once

// The editable appearance of one vector shape or fill layer, as every
// appearance editor of shape layers works on it: how it is read from a
// layer, its property table (the keys through which single fields are
// recorded and replayed onto other layers), the replay of recorded edits and
// the writing of a record back into a layer's vector content.
//
// Plain copyable values; `custom_shape`, `outline` and `edits` are shared
// and never modified after creation. Pure functions; GUI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/appearance/appearance_property.h"
#include "ui/appearance/picked_custom_shape.h"
#include "ui/appearance/shape_geometry.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

struct ShapeAppearanceSettings {
    VectorFill fill{};
    VectorStroke stroke{};
    std::optional<LiveShapeParams> live_shape;  // the layer's one editable live shape
    std::optional<ShapePathBox> path_box;       // bounds of a plain outline, editable as a box
    std::shared_ptr<const PickedCustomShape> custom_shape;  // chosen to replace the outline
    std::string custom_shape_id;                 // the library shape the outline was made from
    std::shared_ptr<const VectorPath> outline;   // the outline as read
    double feather = 0.0;
    std::uint8_t density = 255;  // 255 = 100 %
    std::shared_ptr<const AppearanceEdits<ShapeAppearanceSettings>> edits;
    bool preview = true;  // false: replay leaves layers as they are
    bool fill_layer = false;
};

using ShapeAppearanceProperties = AppearanceProperties<ShapeAppearanceSettings>;

// A layer without vector content gives the defaults.
[[nodiscard]] ShapeAppearanceSettings shape_appearance_settings(const Layer& layer);

// The 73 entries: 19 fill paint keys ("fill.kind" first), 19 of the stroke's
// paint ("stroke.content.kind" first), the stroke fields, feather, density,
// "radius.0".."radius.3", the line and polygon keys, "path.box",
// "path.shape" and last "geometry". A new table on every call.
[[nodiscard]] ShapeAppearanceProperties shape_appearance_properties();

[[nodiscard]] bool appearance_has_editable_radii(const ShapeAppearanceSettings& settings) noexcept;
[[nodiscard]] bool appearance_has_editable_line(const ShapeAppearanceSettings& settings) noexcept;
[[nodiscard]] bool appearance_has_editable_polygon(const ShapeAppearanceSettings& settings) noexcept;

// Mixed across targets; keys beginning "radius.", "line." or "polygon."
// compare only the records whose shape has such controls.
[[nodiscard]] bool shape_appearance_values_mixed(const AppearanceProperty<ShapeAppearanceSettings>& property,
                                                 const std::vector<ShapeAppearanceSettings>& records);

// `base` unchanged when `edited.preview` is false; else `base` with the
// recorded edits replayed, or `edited` itself without edits. The result
// carries `edited`'s edits and preview flag.
[[nodiscard]] ShapeAppearanceSettings apply_shape_appearance_edits(const ShapeAppearanceSettings& base,
                                                                   const ShapeAppearanceSettings& edited);

// Paints, live shape, box, custom shape identity, feather and density.
[[nodiscard]] bool shape_appearance_equal(const ShapeAppearanceSettings& a, const ShapeAppearanceSettings& b);

// Whether writing would change nothing the layer shows.
[[nodiscard]] bool shape_vector_appearance_equal(const VectorShapeContent& a, const VectorShapeContent& b);

// `content` with `settings` written into it: paints and stroke, each part
// keeping what the edits did not touch, the live shape regenerated, a plain
// outline refitted to its box or replaced by the chosen custom shape.
[[nodiscard]] VectorShapeContent assemble_shape_appearance(const VectorShapeContent& content,
                                                           const ShapeAppearanceSettings& settings);

}  // namespace velmor::ui

#pragma once

// The content of chosen components of a shape layer, and giving chosen
// components their own solid colour by rewriting or splitting the parts that
// paint them (the Shape Color command), with a dry run that tells whether
// and why not the command may run. Pure functions; safe on any thread.

#include <cstdint>
#include <span>

#include "core/model/pixel_format.h"
#include "core/vector/vector_content.h"

namespace velmor {

enum class ShapeRecolorOutcome : std::uint8_t {
    recolored = 0,
    nothing_selected = 1,  // no subpath belongs to the chosen groups
    paints_nothing = 2,    // no chosen component paints
    mixed_part = 3,        // a chosen component shares a part combined by intersect or exclude
    inverted_path = 4,     // the whole path is disabled or inverted
};

// The content restricted to the groups: their subpaths, live shapes and
// part entries (parts left with none go, unless they cover the canvas), the
// cached renders dropped so the next render rebuilds them.
[[nodiscard]] VectorShapeContent vector_shape_content_for_groups(const VectorShapeContent& content,
                                                                 std::span<const std::int32_t> groups);

// Gives the chosen painting components a solid `color`; subtracting
// components after them keep cutting the recoloured area. A part created for
// a plain shape takes (reference_x, reference_y) as its effects reference
// point. Anything but `recolored` leaves the content exactly as it was.
ShapeRecolorOutcome recolor_vector_shape_components(VectorShapeContent& content, std::span<const std::int32_t> groups,
                                                    RgbColor color, double reference_x, double reference_y);

// The outcome recolouring would have, on a copy.
[[nodiscard]] ShapeRecolorOutcome vector_shape_components_color_refusal(const VectorShapeContent& content,
                                                                        std::span<const std::int32_t> groups);

}  // namespace velmor

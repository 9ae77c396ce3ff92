#pragma once

// Blend modes that a layered target file cannot store: which layers would
// lose theirs, and rebuilding those layers (with the layers clipped to them,
// or a whole group) as one Normal layer whose pixels give the same composite
// over what lies below. Layers read from Aseprite files that blend by
// Aseprite's integer rules (layer metadata kAsepriteCelBlend) count as lost
// for a Photoshop target where that rule changes the result; for an Aseprite
// target the layers are marked after baking and their colours nudged so that
// Aseprite's rounding reproduces the composite.
//
// Nothing here throws by itself; failures of the flattener or of the layer
// store propagate. Each baked unit costs two or three flattenings of a
// document copy limited to the unit's rectangle; copies share pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/pixel_format.h"

namespace velmor {

enum class LayeredSaveFormat : std::uint8_t {
    photoshop = 0,  // PSD, PSB and the layered data of TIFF and PDF files
    aseprite = 1,
    // Aseprite files in which every group composites straight into its
    // parent; derived here, never passed by callers.
    aseprite_pass_through = 2,
};

struct UnsupportedBlendModes {
    // Some layers blend by Aseprite's rules where that makes a difference for
    // a Photoshop target.
    bool aseprite_cel_rules = false;
    std::vector<BlendMode> modes;     // each mode of an affected layer once, first met first
    std::vector<std::string> layers;  // affected layer names in tree order
};

struct BlendBakeSummary {
    std::uint64_t baked_units = 0;            // new layers made
    std::uint64_t merged_units = 0;           // of those, the ones that replaced several layers or a group
    std::uint64_t hidden_layers_cleared = 0;  // hidden layers whose lost modes were reset to Normal
};

// Whether the format stores the mode for such a layer at that depth.
[[nodiscard]] bool layered_format_stores_blend_mode(LayeredSaveFormat format, BlendMode mode, bool is_group,
                                                    BitDepth depth) noexcept;

// The layers that would not keep their look, hidden ones included.
[[nodiscard]] UnsupportedBlendModes find_unsupported_blend_modes(const Document& document,
                                                                 LayeredSaveFormat format);

// Bakes every visible affected unit into a Normal layer and resets the lost
// modes of hidden layers and of units that need no pixels.
BlendBakeSummary bake_unsupported_blend_modes(Document& document, LayeredSaveFormat format);

// A copy without any kAsepriteCelBlend key, or nothing when no layer has one.
[[nodiscard]] std::optional<Document> standardize_aseprite_cels_for_photoshop(const Document& document);

// The top-level list holds a group and every group of the tree composites
// straight into its parent.
[[nodiscard]] bool aseprite_uses_pass_through_groups(const Document& document);

}  // namespace velmor

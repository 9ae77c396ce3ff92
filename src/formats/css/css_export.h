#pragma once

// CSS of chosen layers: one rule per layer, an absolutely positioned box
// with its place in the stacking order and the declarations of its look
// (opacity, blend mode, background, border, corner radius, text, drop
// shadows). What CSS cannot express is left out without a message. Numbers
// are written without the process locale.

#include "core/model/document.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmor::css {

struct CssExport {
    std::string css;        // empty when no rule was written
    int layer_count = 0;    // rules written
    int hidden_count = 0;   // chosen layers left out because they or a group above them are hidden
    int empty_count = 0;    // chosen visible layers left out because their box is empty
};

// Ids that name no layer are ignored; the document is not changed.
[[nodiscard]] CssExport layers_to_css(const Document& document, std::span<const std::uint64_t> layer_ids,
                                      std::string_view title);

// The class name of a layer name: ASCII lowered, separators as single
// hyphens, other letters kept; "layer" when nothing is left, and a
// "layer-" prefix before a leading digit.
[[nodiscard]] std::string class_name_from_layer_name(std::string_view name);

}  // namespace velmor::css

#pragma once

// What the rule emitter and the declarations of CSS export share.

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "formats/psd/text_runs.h"

#include <string>
#include <utility>
#include <vector>

namespace velmor::css {

struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // NaN sizes count as empty.
    [[nodiscard]] bool empty() const noexcept { return !(width > 0) || !(height > 0); }
};

// The measurement of a shape or fill layer.
struct ShapeBox {
    Box outer;
    Box inner;  // `outer` less the border on every side
    const LiveShapeParams* live_shape = nullptr;
    bool whole_canvas = false;
    bool single_part = false;
    double border_width = 0;
    double outset = 0;  // how far the stroke reaches beyond the live shape
};

using Declarations = std::vector<std::pair<std::string, std::string>>;

// Rounded half away from zero to 2 or 3 decimals, without exponent, trailing
// zeros or negative zero; a value that is not finite prints "0".
[[nodiscard]] std::string number(double value, int decimals);
[[nodiscard]] std::string px(double value);

[[nodiscard]] Box layer_box(const Document& document, const Layer& layer);
[[nodiscard]] ShapeBox shape_box(const Document& document, const Layer& layer, const VectorShapeContent& content);

// The weight the style name's words give (thin 100 ... black 900), else bold
// or normal; faux bold raises it to at least 700.
[[nodiscard]] int css_font_weight(const psd::PsdTextStyleRun& run);

[[nodiscard]] Declarations layer_declarations(const Document& document, const Layer& layer, const Box& box, int z);

}  // namespace velmor::css

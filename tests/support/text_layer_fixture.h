#pragma once

// A text layer as the Type tool leaves it: "Hi" in 14-point Liberation Sans,
// its pixels drawn from its metadata.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/text/text_layer_render.h"

namespace velmor::test {

// Added to the document at (x, y); null only when nothing could be drawn.
inline Layer* add_text_layer(Document& document, const char* name, int x, int y) {
    Layer text(document.allocate_layer_id(), name, LayerKind::text);
    text.metadata()["velmor.text"] = "Hi";
    text.metadata()["velmor.text.font"] = "Liberation Sans";
    text.metadata()["velmor.text.size"] = "14";
    std::optional<ui::RenderedTextPixels> rendered = ui::render_text_layer_from_metadata(text);
    EXPECT_TRUE(rendered && !rendered->pixels.empty());
    if (!rendered) {
        return nullptr;
    }
    const int w = rendered->pixels.width();
    const int h = rendered->pixels.height();
    text.set_pixels(std::move(rendered->pixels));
    text.set_bounds(Rect{x, y, w, h});
    return document.add_layer(std::move(text));
}

}  // namespace velmor::test

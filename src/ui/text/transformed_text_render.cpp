/*
 * Redraws a text layer from its stored text inputs and transform. Each check that can fail comes
 * before the first write, so a false return leaves the old pixels and bounds in place.
 */
#include "ui/text/transformed_text_render.h"

#include <cmath>
#include <optional>
#include <utility>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_pixel_render.h"

namespace velmor::ui {

bool rerender_transformed_text_layer(Layer& layer) {
    if (!layer_is_text(layer) || text_transform_keeps_missing_font_pixels(layer)) {
        return false;
    }
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    const std::optional<QTransform> transform = velmor_text_transform_for_layer(layer);
    if (!inputs || !transform) {
        return false;
    }
    RenderedTextPixels rendered =
        render_text_pixels_with_local_rect(inputs->settings, inputs->color, inputs->point_width,
                                           inputs->paragraph_runs, inputs->runs, std::nullopt, 1.0, *transform, 1.0);
    if (rendered.pixels.empty()) {
        return false;
    }
    // The origin is rounded to whole pixels, 10.6 to 11 and -2.5 to -3, while the size comes from
    // the buffer so that bounds and pixels agree. This has to be worked out before the pixels are
    // moved into the layer.
    const Rect bounds{static_cast<int>(std::lround(rendered.local_rect.x())),
                      static_cast<int>(std::lround(rendered.local_rect.y())), rendered.pixels.width(),
                      rendered.pixels.height()};
    layer.set_pixels(std::move(rendered.pixels));
    layer.set_bounds(bounds);
    return true;
}

}  // namespace velmor::ui

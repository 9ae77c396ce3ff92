#pragma once

// libvips' composite of a document's canvas-sized RGBA8 layers, as the
// benchmarks run it beside our flatten. libvips has no layer opacity, so
// bake_layer_opacity first puts each layer's opacity into its alpha (in
// place); vips_composite_layers then lays the layers over each other in
// `modes` (one for each layer above the first) and writes the whole result
// out to memory, false when libvips failed or the result has another size.
// libvips must have been started.

#include <glib-object.h>
#include <vips/vips.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor::bench {

inline void bake_layer_opacity(velmor::Document& document) {
    for (velmor::Layer& layer : document.layers()) {
        const float opacity = layer.opacity();
        if (opacity >= 1.0f) {
            continue;
        }
        velmor::PixelBuffer& pixels = layer.pixels();
        std::uint8_t* bytes = pixels.data().data();
        for (std::size_t at = 3; at < pixels.byte_size(); at += 4) {
            bytes[at] = static_cast<std::uint8_t>(velmor::clamp_byte(bytes[at] * opacity));
        }
    }
}

[[nodiscard]] inline bool vips_composite_layers(const velmor::Document& document, const std::vector<int>& modes) {
    const int width = document.width();
    const int height = document.height();
    std::vector<VipsImage*> in;
    for (const velmor::Layer& layer : document.layers()) {
        const velmor::PixelBuffer& pixels = layer.pixels();
        VipsImage* raw = vips_image_new_from_memory(pixels.data().data(), pixels.byte_size(), width, height, 4,
                                                    VIPS_FORMAT_UCHAR);
        VipsImage* image = nullptr;
        vips_copy(raw, &image, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
        g_object_unref(raw);
        in.push_back(image);
    }
    std::vector<int> blend(modes);
    VipsImage* out = nullptr;
    const bool composed = !in.empty() && blend.size() + 1 == in.size() &&
                          vips_composite(in.data(), &out, static_cast<int>(in.size()), blend.data(), nullptr) == 0;
    std::size_t length = 0;
    void* memory = composed ? vips_image_write_to_memory(out, &length) : nullptr;
    const bool ok = memory != nullptr && length == static_cast<std::size_t>(width) * height * 4;
    g_free(memory);
    if (out != nullptr) {
        g_object_unref(out);
    }
    for (VipsImage* image : in) {
        g_object_unref(image);
    }
    return ok;
}

}  // namespace velmor::bench

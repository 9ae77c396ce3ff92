#pragma once

// The Convert to Indexed (Palette) dialog and the layer walks the palette
// conversions share. GUI thread only.

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/model/pixel_buffer.h"
#include "core/retouch/palette_apply.h"
#include "core/retouch/palette_quantize.h"

class QWidget;

namespace velmor {
class Layer;
struct PaletteLut;
}  // namespace velmor

namespace velmor::ui {

struct PaletteConvertSettings {
    Palette palette;
    PaletteDither dither = PaletteDither::none;
    std::int32_t alpha_threshold = 128;  // 1..255
};

// Nothing when cancelled, unattended, or when the palette worked out at OK has no colours.
[[nodiscard]] std::optional<PaletteConvertSettings> request_palette_convert_settings(
    QWidget* parent, const PixelBuffer& flattened, const std::optional<Palette>& current_palette);

// The pixels the mapping touches: pixel and text layers with pixels, groups
// entered; adjustment, smart object and vector layers skipped.
[[nodiscard]] std::int64_t countable_palette_pixels(const std::vector<Layer>& layers);
// Maps those layers to the palette at full dither strength, calling
// `progress` (when set) after each one.
void apply_palette_to_layers(std::vector<Layer>& layers, const PaletteLut& lut, PaletteDither dither,
                             std::uint8_t alpha_threshold, const std::function<void()>& progress);
// Opaque RGB32 of an 8-bit RGB buffer.
[[nodiscard]] QImage qimage_from_rgb8(const PixelBuffer& pixels);

}  // namespace velmor::ui

#pragma once

// Text layers from PSD layer records: whether the pixels stored in the file
// stay as the layer's raster preview, are replaced by placeholder text or are
// drawn again, and the text metadata that the text engine reads. The layer
// stays a pixel layer whose metadata marks it as text; its type-tool block
// stays among the kept blocks.

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "formats/psd/layer_record.h"
#include "formats/psd/text_frames.h"

#include <span>

namespace velmor::psd {

enum class TextPreview {
    stored,       // the file's pixels stay
    placeholder,  // placeholder text was drawn
    rerendered,   // the text was drawn again
};

// Decides on the preview of a record's 8-bit pixels (after their colour
// conversion) and replaces them for a placeholder or a re-rendering. Those
// two keep 8-bit pixels only: the caller then drops the deep pixels and the
// native colour planes.
// False when decide_text_preview keeps a record's stored pixels whatever
// they hold (records without text), so that a reader keeping deeper pixels
// need not make 8-bit ones for it.
[[nodiscard]] bool text_preview_reads_pixels(const LayerRecord& record) noexcept;

[[nodiscard]] TextPreview decide_text_preview(const LayerRecord& record, PixelBuffer& pixels,
                                              std::span<const TextFrameGeometry> text_frames, bool frames_present);

// The text metadata ("velmor.text" and the keys beginning "velmor.text." and
// "velmor.psd.text.") of a record that has text; nothing otherwise. Runs
// after the smart-object data; the box of a point text is the layer bounds.
void apply_text_record_metadata(Layer& layer, const LayerRecord& record, TextPreview preview);

}  // namespace velmor::psd

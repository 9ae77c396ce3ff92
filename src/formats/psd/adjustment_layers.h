#pragma once

// Adjustment layers from PSD layer records: every adjustment block of a
// record is parsed into a slot, one set of settings is chosen for the layer,
// and the layer is either configured as an adjustment layer or, when nothing
// usable was found but the record names a kind the program cannot apply,
// marked with that placeholder kind so that it stays inert and is saved back
// unchanged. A block that does not parse never fails a read.

#include "core/adjust/adjustment_settings.h"
#include "core/model/layer.h"
#include "formats/psd/adjustment_blocks.h"
#include "formats/psd/cmyk_color_converter.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

// The notice, given once per layer info read in which a layer got a
// placeholder kind.
inline constexpr const char* kPlaceholderAdjustmentNotice =
    "Some adjustment layers use kinds Velmor cannot apply yet (such as Photoshop's Color and Vibrance, Clarity and "
    "Dehaze, or Grain). They have no effect here and are saved unchanged.";

// What the block pass of one record found.
struct AdjustmentBlockSlots {
    std::optional<AdjustmentSettings> general;
    std::optional<AdjustmentSettings> curves;
    std::optional<AdjustmentSettings> legacy_brightness_contrast;          // "brit"
    std::optional<BrightnessContrastDescriptorParse> brightness_contrast;  // "CgEd"
    std::optional<AdjustmentSettings> own;                                 // "vlAD"
    bool has_curves_block = false;     // a "curv" block, parsed or not
    bool brightness_lab_only = false;  // byte 6 of a "brit" payload is not 0
};

// The block pass over a record's tagged blocks in file order.
[[nodiscard]] AdjustmentBlockSlots read_adjustment_blocks(std::span<const UnknownPsdBlock> blocks,
                                                          std::uint16_t color_mode,
                                                          const CmykColorConverter& converter);

// The settings the layer gets, completed (the own block's levels channel,
// the converter's ink space, gray channels copied to green and blue in
// gray-like modes 0, 1, 2 and 8), or none: then the layer is a pixel layer.
[[nodiscard]] std::optional<AdjustmentSettings> choose_adjustment_settings(AdjustmentBlockSlots slots,
                                                                           std::uint16_t color_mode,
                                                                           const CmykColorConverter& converter);

// The placeholder kind of the first block that has one ("color_vibrance" for
// a Color and Vibrance "vibA" block), or none.
[[nodiscard]] std::optional<std::string> placeholder_adjustment_kind(std::span<const UnknownPsdBlock> blocks);

// One record's adjustment: settings when chosen, else the placeholder kind.
struct RecordAdjustment {
    std::optional<AdjustmentSettings> settings;
    std::optional<std::string> placeholder_kind;
    bool brightness_lab_only = false;
};

[[nodiscard]] RecordAdjustment read_record_adjustment(std::span<const UnknownPsdBlock> blocks,
                                                      std::uint16_t color_mode,
                                                      const CmykColorConverter& converter);

// With settings: `layer` (made with LayerKind::adjustment) gets them and the
// whole canvas as its bounds. Otherwise a placeholder kind goes under
// "velmor.adjustment.placeholder_kind". Returns whether a placeholder was set.
bool apply_record_adjustment(Layer& layer, const RecordAdjustment& adjustment, int document_width,
                             int document_height);

// Appends the placeholder notice when a placeholder was set and the list is
// not null.
void append_placeholder_adjustment_notice(bool placeholder_set, std::vector<std::string>* notices);

}  // namespace velmor::psd

#pragma once

// The parsers of the adjustment blocks of a PSD layer record, one per
// Photoshop adjustment kind, and of the program's own "vlAD" block. Each
// takes the block payload and returns the settings, or none when it cannot
// read the block. The inner block formats belong to the adjustment block
// codec; until it exists no block parses, so such a layer opens as an inert
// pixel layer (marked as a placeholder where the kind calls for it) and its
// blocks are written back unchanged. Never throw for bad data.

#include "core/adjust/adjustment_settings.h"
#include "formats/psd/cmyk_color_converter.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velmor::psd {

struct BrightnessContrastDescriptorParse {
    AdjustmentSettings settings;  // of kind brightness/contrast
    bool use_legacy = false;      // "useLegacy"
    bool lab_only = false;        // "Lab "
};

using AdjustmentPayload = std::span<const std::uint8_t>;

[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_levels_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_curves_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_hue2_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_color_balance_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_posterize_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_threshold_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_brightness_contrast_adjustment(
    AdjustmentPayload payload);
[[nodiscard]] std::optional<BrightnessContrastDescriptorParse> parse_photoshop_brightness_contrast_descriptor(
    AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_exposure_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_channel_mixer_adjustment(AdjustmentPayload payload,
                                                                                       bool cmyk_document);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_photo_filter_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_gradient_map_adjustment(
    AdjustmentPayload payload, const CmykColorConverter& converter, std::uint16_t color_mode);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_black_white_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_color_lookup_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_selective_color_adjustment(
    AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_vibrance_adjustment(AdjustmentPayload payload);
[[nodiscard]] std::optional<AdjustmentSettings> parse_velmor_adjustment(AdjustmentPayload payload);

// Whether a "vibA" payload is Photoshop's Color and Vibrance variant.
[[nodiscard]] bool photoshop_vibrance_block_is_color_and_vibrance(AdjustmentPayload payload);

}  // namespace velmor::psd

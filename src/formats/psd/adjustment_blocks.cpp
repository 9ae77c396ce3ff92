#include "formats/psd/adjustment_blocks.h"

// Until the adjustment block codec exists no payload is understood.

namespace velmor::psd {

std::optional<AdjustmentSettings> parse_photoshop_levels_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_curves_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_hue2_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_color_balance_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_posterize_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_threshold_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_brightness_contrast_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<BrightnessContrastDescriptorParse> parse_photoshop_brightness_contrast_descriptor(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_exposure_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_channel_mixer_adjustment(AdjustmentPayload, bool) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_photo_filter_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_gradient_map_adjustment(AdjustmentPayload,
                                                                          const CmykColorConverter&, std::uint16_t) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_black_white_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_color_lookup_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_selective_color_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_vibrance_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_velmor_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

bool photoshop_vibrance_block_is_color_and_vibrance(AdjustmentPayload) {
    return false;
}

}  // namespace velmor::psd

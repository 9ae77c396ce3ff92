/*
 * Turns the adjustment blocks of one layer record into at most one set of settings and puts the
 * result on the layer. Blocks are first parsed in file order into separate slots, then one slot is
 * chosen by fixed precedence, so the choice between slots does not depend on block order. When
 * nothing usable results, the block keys are searched again for a placeholder kind. The outcome
 * travels in a RecordAdjustment, which is applied to the layer later, and the notice is a further
 * separate step.
 */
#include "formats/psd/adjustment_layers.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/model/rect.h"

#include <string_view>

namespace velmor::psd {

namespace {

// Decides whether choose_adjustment_settings spreads the red levels and curves over green and
// blue; other modes, CMYK (4) included, keep separate channels.
bool gray_like_mode(std::uint16_t color_mode) noexcept {
    return color_mode == 0 || color_mode == 1 || color_mode == 2 || color_mode == 8;
}

// Replaces the slot only when the parser gave settings.
void replace_when_parsed(std::optional<AdjustmentSettings>& slot, std::optional<AdjustmentSettings> parsed) {
    if (parsed) {
        slot = std::move(parsed);
    }
}

}  // namespace

// Most kinds share the general slot, where a later readable block replaces an earlier one. Through
// replace_when_parsed an unreadable block leaves the slot alone: a good "hue2" followed by a
// one-byte "post" still yields hue/saturation.
AdjustmentBlockSlots read_adjustment_blocks(std::span<const UnknownPsdBlock> blocks, std::uint16_t color_mode,
                                            const CmykColorConverter& converter) {
    AdjustmentBlockSlots slots;
    for (const UnknownPsdBlock& block : blocks) {
        const std::string_view key = block.key;
        const AdjustmentPayload payload = block.payload;
        if (key == "levl") {
            slots.general = parse_photoshop_levels_adjustment(payload);
        } else if (key == "hue2") {
            replace_when_parsed(slots.general, parse_photoshop_hue2_adjustment(payload));
        } else if (key == "post") {
            replace_when_parsed(slots.general, parse_photoshop_posterize_adjustment(payload));
        } else if (key == "thrs") {
            replace_when_parsed(slots.general, parse_photoshop_threshold_adjustment(payload));
        } else if (key == "expA") {
            replace_when_parsed(slots.general, parse_photoshop_exposure_adjustment(payload));
        } else if (key == "blnc") {
            replace_when_parsed(slots.general, parse_photoshop_color_balance_adjustment(payload));
        } else if (key == "mixr") {
            replace_when_parsed(slots.general, parse_photoshop_channel_mixer_adjustment(payload, color_mode == 4));
        } else if (key == "phfl") {
            replace_when_parsed(slots.general, parse_photoshop_photo_filter_adjustment(payload));
        } else if (key == "selc") {
            replace_when_parsed(slots.general, parse_photoshop_selective_color_adjustment(payload));
        } else if (key == "vibA") {
            replace_when_parsed(slots.general, parse_photoshop_vibrance_adjustment(payload));
        } else if (key == "clrL") {
            replace_when_parsed(slots.general, parse_photoshop_color_lookup_adjustment(payload));
        } else if (key == "blwh") {
            replace_when_parsed(slots.general, parse_photoshop_black_white_adjustment(payload));
        } else if (key == "grdm") {
            replace_when_parsed(slots.general, parse_photoshop_gradient_map_adjustment(payload, converter, color_mode));
        } else if (key == "nvrt") {
            // The payload is not looked at: the presence of the key alone makes an invert
            // adjustment.
            AdjustmentSettings invert;
            invert.kind = AdjustmentKind::invert;
            slots.general = std::move(invert);
        } else if (key == "curv") {
            replace_when_parsed(slots.curves, parse_photoshop_curves_adjustment(payload));
            // Set even when the parse fails, so that an unreadable curves block is told apart from
            // an absent one.
            slots.has_curves_block = true;
        } else if (key == "brit") {
            slots.legacy_brightness_contrast = parse_photoshop_brightness_contrast_adjustment(payload);
            // The parser accepts 4 bytes, but this flag is at offset 6, so a shorter payload
            // leaves it false instead of being read past its end.
            slots.brightness_lab_only = payload.size() >= 7 && payload[6] != 0;
        } else if (key == "CgEd") {
            // A descriptor that does not read leaves its slot as it was, so the values of a "brit"
            // block can still be used.
            if (std::optional<BrightnessContrastDescriptorParse> parsed =
                    parse_photoshop_brightness_contrast_descriptor(payload)) {
                slots.brightness_contrast = std::move(parsed);
            }
        } else if (key == "vlAD") {
            slots.own = parse_velmor_adjustment(payload);
        }
    }
    return slots;
}

std::optional<AdjustmentSettings> choose_adjustment_settings(AdjustmentBlockSlots slots, std::uint16_t color_mode,
                                                             const CmykColorConverter& converter) {
    // The descriptor outranks the legacy block wherever the two stand in the record, and either
    // one displaces what another block put in the general slot.
    if (slots.brightness_contrast) {
        slots.general = slots.brightness_contrast->settings;
    } else if (slots.legacy_brightness_contrast) {
        slots.general = slots.legacy_brightness_contrast;
    }

    std::optional<AdjustmentSettings> chosen;
    // A curves block decides alone. If it did not parse, the result is none even when the general
    // or own slot is filled.
    if (slots.has_curves_block) {
        chosen = slots.curves;
    } else if (slots.general) {
        chosen = slots.general;
    } else {
        chosen = slots.own;
    }
    if (!chosen) {
        return std::nullopt;
    }

    // The Photoshop block supplies the levels values; the program's own block adds only its
    // channel, and only when both are levels.
    if (slots.general && slots.own && slots.general->kind == AdjustmentKind::levels &&
        slots.own->kind == AdjustmentKind::levels) {
        chosen->levels.channel = slots.own->levels.channel;
    }
    chosen->ink_space = converter.ink_space;
    // Done without checking the kind, since the settings carry both levels and curves members.
    // Only green and blue are overwritten.
    if (gray_like_mode(color_mode)) {
        // The file's single gray channel acts on all three colour channels.
        chosen->levels.green = chosen->levels.red;
        chosen->levels.blue = chosen->levels.red;
        chosen->curves.green = chosen->curves.red;
        chosen->curves.blue = chosen->curves.red;
    }
    return chosen;
}

// The first block in file order whose key has a placeholder kind decides; later ones are not
// examined.
std::optional<std::string> placeholder_adjustment_kind(std::span<const UnknownPsdBlock> blocks) {
    for (const UnknownPsdBlock& block : blocks) {
        const char* kind = photoshop_placeholder_adjustment_kind(block.key);
        if (kind == nullptr) {
            continue;
        }
        // One key serves two kinds, so the payload has to be inspected before the kind that
        // belongs to the key is returned.
        if (block.key == "vibA" && photoshop_vibrance_block_is_color_and_vibrance(block.payload)) {
            return std::string("color_vibrance");
        }
        return std::string(kind);
    }
    return std::nullopt;
}

RecordAdjustment read_record_adjustment(std::span<const UnknownPsdBlock> blocks, std::uint16_t color_mode,
                                        const CmykColorConverter& converter) {
    AdjustmentBlockSlots slots = read_adjustment_blocks(blocks, color_mode, converter);
    RecordAdjustment adjustment;
    // Copied before the slots are moved into the chooser.
    adjustment.brightness_lab_only = slots.brightness_lab_only;
    adjustment.settings = choose_adjustment_settings(std::move(slots), color_mode, converter);
    // A placeholder kind is looked up only without settings, so the two are never both filled
    // here.
    if (!adjustment.settings) {
        adjustment.placeholder_kind = placeholder_adjustment_kind(blocks);
    }
    return adjustment;
}

// Returns true only when a placeholder kind was stored on the layer, not when settings were
// applied.
bool apply_record_adjustment(Layer& layer, const RecordAdjustment& adjustment, int document_width,
                             int document_height) {
    if (adjustment.settings) {
        configure_adjustment_layer(layer, *adjustment.settings);
        // The adjustment covers the whole document, whatever bounds the layer had before.
        layer.set_bounds(Rect::from_size(document_width, document_height));
        return false;
    }
    if (adjustment.placeholder_kind) {
        layer.metadata()["velmor.adjustment.placeholder_kind"] = *adjustment.placeholder_kind;
        return true;
    }
    return false;
}

// A null list is accepted and drops the notice. Each call with the flag set adds another entry,
// without looking for an earlier one.
void append_placeholder_adjustment_notice(bool placeholder_set, std::vector<std::string>* notices) {
    if (placeholder_set && notices != nullptr) {
        notices->emplace_back(kPlaceholderAdjustmentNotice);
    }
}

}  // namespace velmor::psd

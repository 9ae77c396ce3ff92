#pragma once

// The adjustment blocks of a PSD layer record, one per Photoshop adjustment
// kind, and the program's own "vlAD" block. Each parser takes the block
// payload (without key and length) and returns freshly made settings of the
// block's kind, or none when it cannot read the block; parsers never throw
// for bad data. Each payload writer takes the record of its kind (and the
// layer's kept block of the same key where the kind reuses one) and returns
// the payload; writers clamp every value and do not fail.
//
// Levels ("levl"), curves ("curv"), hue/saturation ("hue2"), colour balance
// ("blnc"), channel mixer ("mixr"), photo filter ("phfl"), selective colour
// ("selc"), posterize ("post"), threshold ("thrs"), exposure ("expA"),
// brightness/contrast ("brit", "CgEd"), gradient map ("grdm"), black & white
// ("blwh"), colour lookup ("clrL") and vibrance ("vibA") are read and written
// here; a layer whose block does not read opens as an inert pixel layer
// (marked as a placeholder where the kind calls for it) and its blocks are
// written back unchanged.

#include "core/adjust/adjustment_settings.h"
#include "core/adjust/native_gradient_map.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/descriptor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor {
class Layer;
struct UnknownPsdBlock;
}

namespace velmor::psd {

inline constexpr const char* kPhotoshopLevelsAdjustmentBlockKey = "levl";
inline constexpr const char* kPhotoshopCurvesAdjustmentBlockKey = "curv";
inline constexpr const char* kPhotoshopCurvesExtraMarker = "Crv ";

struct BrightnessContrastDescriptorParse {
    AdjustmentSettings settings;  // of kind brightness/contrast
    bool use_legacy = false;      // "useLegacy"
    bool lab_only = false;        // "Lab "
};

using AdjustmentPayload = std::span<const std::uint8_t>;

// Version 2 with at least 290 bytes after the version: records 0 to 4 give
// the master, red, green, blue and black-ink records, each clamped.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_levels_adjustment(AdjustmentPayload payload);
// 292 bytes, version 2 and 29 clamped records (master, red, green, blue,
// then identities). With `black_ink` (the document works in an ink space)
// record 4 holds the black-ink record. The kept payload (may be null) comes
// back byte for byte while its version and first five records are exactly
// those bytes, so the records and extensions other writers put after them
// survive a save.
[[nodiscard]] std::vector<std::uint8_t> photoshop_levels_payload(LevelsAdjustment levels,
                                                                 const UnknownPsdBlock* kept = nullptr,
                                                                 bool black_ink = false);

// A zero byte, then Curves preset data; any other first byte, or data the
// preset reader refuses, gives none.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_curves_adjustment(AdjustmentPayload payload);
// The kept payload (may be null) byte for byte while it reads as the same
// curves (the black list included with `black_ink`, else only while the
// record's black list is the identity); otherwise a fresh version-1 payload
// with a "Crv " section, writing each channel that is not the identity
// (composite, red, green, blue, and black with `black_ink`), padded to a
// multiple of 4.
[[nodiscard]] std::vector<std::uint8_t> photoshop_curves_payload(const CurvesAdjustment& curves,
                                                                 const UnknownPsdBlock* kept, bool black_ink = false);
// Version 2 with at least 14 bytes after it: the colorize and master values,
// and the six bands when 84 bytes follow them (else the default bands); the
// hue angles reduced into 0..359, every other value clamped.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_hue2_adjustment(AdjustmentPayload payload);
// The 100-byte record, clamped, over the start of a kept version-2 block of
// at least 16 bytes (bytes past 100 survive); without one the record and the
// 36-byte table of a fresh payload (136 bytes).
[[nodiscard]] std::vector<std::uint8_t> photoshop_hue2_payload(const HueSaturationAdjustment& hue,
                                                               const UnknownPsdBlock* kept = nullptr);
// At least 12 bytes: shadows and midtones; highlights from 18 bytes, the
// preserve-luminosity byte from 19; each value clamped -100..100.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_color_balance_adjustment(AdjustmentPayload payload);
// The three tones and the flag over a kept block of at least 20 bytes (byte
// 19 on survives), else over 20 zero bytes.
[[nodiscard]] std::vector<std::uint8_t> photoshop_color_balance_payload(const ColorBalanceAdjustment& balance,
                                                                        const UnknownPsdBlock* kept = nullptr);
// At least 2 bytes: the level count, below 3 read as 2, above 255 as 255.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_posterize_adjustment(AdjustmentPayload payload);
// The kept block while it reads as the same count, else u16 count, u16 0.
[[nodiscard]] std::vector<std::uint8_t> photoshop_posterize_payload(const PosterizeAdjustment& posterize,
                                                                    const UnknownPsdBlock* kept = nullptr);
// At least 2 bytes: the level, clamped 1..255.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_threshold_adjustment(AdjustmentPayload payload);
// The kept block while it reads as the same level, else u16 level, u16 0.
[[nodiscard]] std::vector<std::uint8_t> photoshop_threshold_payload(const ThresholdAdjustment& threshold,
                                                                    const UnknownPsdBlock* kept = nullptr);
// At least 4 bytes: brightness and contrast clamped -100..100, legacy.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_brightness_contrast_adjustment(
    AdjustmentPayload payload);
// Version 16 and a descriptor with "Brgh" and "Cntr" as longs; clamped to
// the legacy ranges when "useLegacy" is true, else to the modern ones.
[[nodiscard]] std::optional<BrightnessContrastDescriptorParse> parse_photoshop_brightness_contrast_descriptor(
    AdjustmentPayload payload);
// The layer's first kept "brit" while the record equals the state it was
// read with (its last "CgEd", else its last "brit"); otherwise 8 bytes:
// brightness, contrast, 127, 0, 0 when legacy, all zero when modern.
[[nodiscard]] std::vector<std::uint8_t> photoshop_brightness_contrast_payload(
    const BrightnessContrastAdjustment& values, const Layer& layer);
[[nodiscard]] std::vector<std::uint8_t> photoshop_brightness_contrast_payload(
    const BrightnessContrastAdjustment& values, std::span<const UnknownPsdBlock> kept_blocks);
// The "CgEd" to write, or none: the kept one while the record is unchanged
// (none without one), none for a legacy record without one, else a fresh
// 131-byte descriptor keeping "means", "Lab " and "Auto" of the kept one.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> photoshop_brightness_contrast_descriptor_payload(
    const BrightnessContrastAdjustment& values, const Layer& layer);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> photoshop_brightness_contrast_descriptor_payload(
    const BrightnessContrastAdjustment& values, std::span<const UnknownPsdBlock> kept_blocks);
// Version 1, at least 14 bytes and three finite floats, scaled into
// hundredths (exposure, gamma) and ten-thousandths (offset), clamped and
// rounded halves away from zero; a NaN or infinity gives none.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_exposure_adjustment(AdjustmentPayload payload);
// The kept block while it reads as the same three values, else a fresh
// 16-byte block.
[[nodiscard]] std::vector<std::uint8_t> photoshop_exposure_payload(const ExposureAdjustment& exposure,
                                                                   const UnknownPsdBlock* kept = nullptr);
// Version 1 and 34 bytes (44 in a CMYK document, which also fills the ink
// extension from the fourth weights and row 4); a monochrome block of an
// RGB document fills only the gray row.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_channel_mixer_adjustment(AdjustmentPayload payload,
                                                                                       bool cmyk_document);
// Version, monochrome word and the gray row (monochrome) or the red, green
// and blue rows over a kept block of at least 44 bytes, else 44 zero bytes;
// fourth weights, row 4 and rows not written survive.
[[nodiscard]] std::vector<std::uint8_t> photoshop_channel_mixer_payload(const ChannelMixerAdjustment& mixer,
                                                                        const UnknownPsdBlock* kept = nullptr);
// Version 2, colour space 7 (Lab) and at least 17 bytes; clamped.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_photo_filter_adjustment(AdjustmentPayload payload);
// The clamped record over a kept block of at least 20 bytes (byte 17 on
// survives), else over 20 zero bytes.
[[nodiscard]] std::vector<std::uint8_t> photoshop_photo_filter_payload(const PhotoFilterAdjustment& filter,
                                                                       const UnknownPsdBlock* kept = nullptr);
struct ParsedGradientMapBlock {
    AdjustmentSettings settings;        // of kind gradient map
    std::size_t expansion_offset = 0;   // of the expansion count, just after the transparency stops
    bool non_rgb_stops = false;         // some colour stop is not stored as RGB
};

// Version 1 or 3 (with a known method key), a whole name and at least two
// colour stops of the RGB, CMYK, Lab or gray models. In a CMYK, Lab or
// grayscale document whose stops carry that mode's colours the settings
// also hold the map evaluated in the document's space (classic gradients
// with ordered stops only).
[[nodiscard]] std::optional<ParsedGradientMapBlock> parse_gradient_map_block(AdjustmentPayload payload,
                                                                              const CmykColorConverter& converter,
                                                                              std::uint16_t color_mode);
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_gradient_map_adjustment(
    AdjustmentPayload payload, const CmykColorConverter& converter, std::uint16_t color_mode);
// The kept block while it reads as the same gradient (unless the layer keeps
// native colours and the block has non-RGB stops); otherwise a version-3
// block with RGB stops and the kept block's noise section (or the default
// one), padded to a multiple of 4.
[[nodiscard]] std::vector<std::uint8_t> photoshop_gradient_map_payload(const GradientMapAdjustment& map,
                                                                       const UnknownPsdBlock* kept = nullptr,
                                                                       bool native_colors = false);
// The gradient evaluated at 1025 positions in the document's space from one
// entry of native values per colour stop; null for a gradient that is not
// classic, stops out of order, a missing entry or no Lab transform.
[[nodiscard]] std::shared_ptr<const NativeGradientMap> native_gradient_ramp(
    const LayerStyleGradient& gradient, NativeGradientMap::ColorSpace space,
    std::span<const std::array<double, 4>> native, const CmykColorConverter& converter);
// Version 16 and a descriptor with the six weights as longs; "useTint" and
// the "tintColor" object where present; clamped.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_black_white_adjustment(AdjustmentPayload payload);
// The kept block (may be null) unchanged while it reads as the same record;
// otherwise the kept descriptor (or a fresh 296-byte one) with the weights,
// the tint flag and the tint colour patched in place.
[[nodiscard]] std::vector<std::uint8_t> photoshop_black_white_payload(const BlackWhiteAdjustment& black_white,
                                                                      const UnknownPsdBlock* kept = nullptr);
inline constexpr const char* kPhotoshopColorLookupBlockKey = "clrL";

// Version 1, descriptor version 16 and a readable descriptor: the name after
// the last path separator of "Nm  ", and the table sampled from the embedded
// "profile" (registered process-wide) when it samples; other items unread.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_color_lookup_adjustment(AdjustmentPayload payload);
// The kept block while it reads as the same table and name; otherwise a
// fresh descriptor of 3 items (no valid table), 4 (with the table as a
// device-link profile) or 9 (also the ".cube" or ".3dl" source file),
// padded to a multiple of 4. A 256-point table is written without a profile.
[[nodiscard]] std::vector<std::uint8_t> photoshop_color_lookup_payload(const ColorLookupAdjustment& lookup,
                                                                       const UnknownPsdBlock* kept = nullptr);
// An ICC version 4 RGB-to-RGB device link whose only transform is the table
// (valid, at most 255 points per axis), described by `description`.
[[nodiscard]] std::vector<std::uint8_t> photoshop_color_lookup_profile(const ColorLookupTable& table,
                                                                       std::string_view description);
// One ICC multi-localized text element ("enUS") holding the text.
[[nodiscard]] std::vector<std::uint8_t> icc_mluc(std::string_view utf8);
// Version 1, method 0 or 1 and at least 84 bytes: the nine records after
// the unused first one, clamped.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_selective_color_adjustment(
    AdjustmentPayload payload);
// The kept block while it reads as the same method and values; otherwise
// the method and the 36 values over a kept block of at least 84 bytes
// (first record and tail survive), else over 84 zero bytes.
[[nodiscard]] std::vector<std::uint8_t> photoshop_selective_color_payload(const SelectiveColorAdjustment& selective,
                                                                          const UnknownPsdBlock* kept = nullptr);
// Version 16 and a readable descriptor, else none.
[[nodiscard]] std::optional<DescriptorObject> read_black_white_descriptor(AdjustmentPayload payload);
[[nodiscard]] std::optional<DescriptorObject> read_vibrance_descriptor(AdjustmentPayload payload);
// The six weights, reds to magentas.
[[nodiscard]] std::array<std::int32_t*, 6> black_white_weights(BlackWhiteAdjustment& black_white) noexcept;
// A descriptor holding only "vibrance", "Strt", "temperature", "tint" (longs)
// and "useLegacy" (bool); clamped. Any other item gives none.
[[nodiscard]] std::optional<AdjustmentSettings> parse_photoshop_vibrance_adjustment(AdjustmentPayload payload);
// The kept block while it reads as the same record; otherwise a fresh
// descriptor with only the nonzero values (and "useLegacy" false when
// modern), padded to a multiple of 4.
[[nodiscard]] std::vector<std::uint8_t> photoshop_vibrance_payload(const VibranceAdjustment& vibrance,
                                                                   const UnknownPsdBlock* kept = nullptr);
[[nodiscard]] std::optional<AdjustmentSettings> parse_velmor_adjustment(AdjustmentPayload payload);

// Whether a "vibA" payload is Photoshop's Color and Vibrance variant: a
// descriptor that does not read as vibrance.
[[nodiscard]] bool photoshop_vibrance_block_is_color_and_vibrance(AdjustmentPayload payload);

struct AdjustmentPlaceholderValue {
    std::string_view name;  // the descriptor key
    std::int32_t value = 0;
};

// The values a placeholder layer of kind "color_vibrance", "clarity_dehaze"
// or "grain" keeps in its block, defaults for missing items; empty for any
// other kind or a block that is missing or unreadable.
[[nodiscard]] std::vector<AdjustmentPlaceholderValue> adjustment_placeholder_values(const Layer& layer);

}  // namespace velmor::psd

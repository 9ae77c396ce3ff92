#pragma once

// The parameters of an adjustment: the kind and, side by side, one record for
// every kind. Only the record that matches the kind takes effect when the
// settings are applied; the others keep whatever values they hold.
//
// Every record is a plain value. Copying `AdjustmentSettings` duplicates the
// curve point lists, the gradient stops and the texts, and shares the colour
// lookup table, the ink space and the native gradient map, all of which are
// immutable. A settings value may be read from any number of threads at once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/color/gradient.h"
#include "core/model/pixel_format.h"

namespace velmor {

struct InkSpace;
struct NativeGradientMap;

// The sixteen kinds; a value above 15 is no kind.
enum class AdjustmentKind : std::uint32_t {
    levels = 0,
    curves = 1,
    hue_saturation = 2,
    color_balance = 3,
    invert = 4,
    posterize = 5,
    threshold = 6,
    brightness_contrast = 7,
    exposure = 8,
    channel_mixer = 9,
    photo_filter = 10,
    gradient_map = 11,
    black_white = 12,
    color_lookup = 13,
    selective_color = 14,
    vibrance = 15,
};

// The word stored in layer metadata ("levels", "hue_saturation", ...) and the
// English name ("Levels", "Hue/Saturation", ...); a value above 15 has the word
// "levels" and the name "Adjustment".
[[nodiscard]] std::string_view adjustment_kind_key(AdjustmentKind kind) noexcept;
[[nodiscard]] std::string_view adjustment_display_name(AdjustmentKind kind) noexcept;
// The kind whose word equals the text exactly; none otherwise.
[[nodiscard]] std::optional<AdjustmentKind> adjustment_kind_from_key(std::string_view key) noexcept;

// The word kept under "velmor.adjustment.placeholder_kind" for a PSD layer
// whose adjustment block (the four-character key given) is not interpreted:
// "clrd" clarity_dehaze, "grnA" grain, "vibA" vibrance, "blwh" black_white,
// "phfl" photo_filter, "mixr" channel_mixer, "grdm" gradient_map, "clrL"
// color_lookup, "selc" selective_color; null for any other key.
[[nodiscard]] const char* photoshop_placeholder_adjustment_kind(std::string_view block_key) noexcept;

// Levels ---------------------------------------------------------------------

// The identity record is 0, 255, 100, 0, 255.
struct LevelsRecord {
    std::int32_t black_input = 0;
    std::int32_t white_input = 255;
    std::int32_t gamma_percent = 100;  // gamma × 100
    std::int32_t black_output = 0;
    std::int32_t white_output = 255;

    friend bool operator==(const LevelsRecord&, const LevelsRecord&) = default;
};

enum class LevelsChannel : std::int32_t {
    composite = 0,
    red = 1,
    green = 2,
    blue = 3,
};

struct LevelsAdjustment {
    LevelsRecord master;  // applied to all colour channels
    LevelsChannel channel = LevelsChannel::composite;  // selected when last edited
    LevelsRecord red;
    LevelsRecord green;
    LevelsRecord blue;
    LevelsRecord black_ink;  // black ink of CMYK documents
};

// The scalar field and all five fields of each of the five records.
[[nodiscard]] bool operator==(const LevelsAdjustment& a, const LevelsAdjustment& b) noexcept;

// Curves ---------------------------------------------------------------------

// Both on the 0 to 255 scale.
struct CurveControlPoint {
    std::int32_t input = 0;
    std::int32_t output = 0;

    friend bool operator==(const CurveControlPoint&, const CurveControlPoint&) = default;
};

enum class CurvesChannel : std::int32_t {
    composite = 0,
    red = 1,
    green = 2,
    blue = 3,
};

// Every list defaults to the identity (0, 0), (255, 255).
struct CurvesAdjustment {
    std::vector<CurveControlPoint> rgb{{0, 0}, {255, 255}};  // the composite curve
    std::vector<CurveControlPoint> red{{0, 0}, {255, 255}};
    std::vector<CurveControlPoint> green{{0, 0}, {255, 255}};
    std::vector<CurveControlPoint> blue{{0, 0}, {255, 255}};
    std::vector<CurveControlPoint> black{{0, 0}, {255, 255}};  // black ink of CMYK documents
};

// The five lists have equal lengths and equal points in order.
[[nodiscard]] bool operator==(const CurvesAdjustment& a, const CurvesAdjustment& b) noexcept;

// Hue/saturation -------------------------------------------------------------

// Hue angles in degrees, then the changes applied to that range.
struct HueSaturationBand {
    std::int32_t ramp_start = 0;
    std::int32_t full_start = 0;
    std::int32_t full_end = 0;
    std::int32_t ramp_end = 0;
    std::int32_t hue_shift = 0;
    std::int32_t saturation_delta = 0;
    std::int32_t lightness_delta = 0;
};

// Reds, Yellows, Greens, Cyans, Blues, Magentas with all changes 0.
[[nodiscard]] std::array<HueSaturationBand, 6> default_hue_saturation_bands() noexcept;

struct HueSaturationAdjustment {
    std::int32_t hue_shift = 0;         // degrees, −180 to 180
    std::int32_t saturation_delta = 0;  // −100 to 100
    std::int32_t lightness_delta = 0;   // −100 to 100
    bool colorize = false;
    std::int32_t colorize_hue = 0;  // degrees
    std::int32_t colorize_saturation = 25;  // 0 to 100
    std::int32_t colorize_lightness = 0;    // −100 to 100
    std::array<HueSaturationBand, 6> bands = default_hue_saturation_bands();
};

// Colour balance -------------------------------------------------------------

// Each −100 to 100; negative towards cyan, magenta, yellow.
struct ColorBalanceTone {
    std::int32_t cyan_red = 0;
    std::int32_t magenta_green = 0;
    std::int32_t yellow_blue = 0;
};

enum class ColorBalanceToneRange : std::int32_t {
    shadows = 0,
    midtones = 1,
    highlights = 2,
};

struct ColorBalanceAdjustment {
    ColorBalanceTone midtones;
    ColorBalanceTone shadows;
    ColorBalanceTone highlights;
    bool preserve_luminosity = false;

    // Any range other than shadows or highlights addresses the midtones.
    [[nodiscard]] ColorBalanceTone tone(ColorBalanceToneRange range) const noexcept;
    void set_tone(ColorBalanceToneRange range, ColorBalanceTone value) noexcept;
    // Some of the nine tone values is not 0; preserve_luminosity is ignored.
    [[nodiscard]] bool has_effect() const noexcept;
};

// Tonal kinds ----------------------------------------------------------------

struct PosterizeAdjustment {
    std::int32_t levels = 4;  // 2 to 255
};

struct ThresholdAdjustment {
    std::int32_t level = 128;  // 1 to 255
};

// Ranges: −150 to 150 and −50 to 100 in the modern mode, −100 to 100 for both
// in the legacy mode.
struct BrightnessContrastAdjustment {
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
    bool use_legacy = false;
};

struct ExposureAdjustment {
    std::int32_t value = 0;   // hundredths of a stop, −2000 to 2000
    std::int32_t offset = 0;  // ten-thousandths, −5000 to 5000
    std::int32_t gamma = 100; // hundredths, 1 to 999
};

// Channel mixer --------------------------------------------------------------

// Percentages, each −200 to 200. In CMYK documents the three sources are
// cyan, magenta and yellow.
struct ChannelMixerRow {
    std::int32_t from_red = 0;
    std::int32_t from_green = 0;
    std::int32_t from_blue = 0;
    std::int32_t constant = 0;
};

// The black-ink part of a CMYK mixer; the defaults are its identity.
struct ChannelMixerInks {
    std::int32_t red_from_black = 0;  // cyan output, or gray in monochrome mode
    std::int32_t green_from_black = 0;
    std::int32_t blue_from_black = 0;
    std::int32_t black_from_black = 100;
    ChannelMixerRow black;  // cyan, magenta, yellow sources and constant of the black output
};

struct ChannelMixerAdjustment {
    bool monochrome = false;  // one gray output instead of three colour outputs
    ChannelMixerRow red{100, 0, 0, 0};
    ChannelMixerRow green{0, 100, 0, 0};
    ChannelMixerRow blue{0, 0, 100, 0};
    ChannelMixerRow gray{40, 40, 20, 0};  // the monochrome output
    std::optional<ChannelMixerInks> inks;

    // Monochrome, inks other than their identity, or a colour row other
    // than its identity; the gray row alone does not count.
    [[nodiscard]] bool has_effect() const noexcept;
};

// Equal monochrome flags, equal red, green, blue and gray rows, and inks
// present in both (with equal fields) or in neither.
[[nodiscard]] bool operator==(const ChannelMixerAdjustment& a,
                              const ChannelMixerAdjustment& b) noexcept;

// Photo filter ---------------------------------------------------------------

// The filter colour as L*, a*, b* in hundredths (L* 0 to 10000, a* and b*
// −12800 to 12700).
struct PhotoFilterAdjustment {
    std::int32_t lab_l = 6719;
    std::int32_t lab_a = 3314;
    std::int32_t lab_b = 7279;
    std::int32_t density = 25;  // percent, 1 to 100
    bool preserve_luminosity = true;
};

// Gradient map ---------------------------------------------------------------

// Of the placement options only reverse, dither and interpolation matter to
// a gradient map; the others keep their defaults.
struct GradientMapAdjustment {
    // "Black, White": black at 0 to white at 1, opaque throughout.
    [[nodiscard]] static LayerStyleGradient default_gradient_map_gradient();

    LayerStyleGradient gradient = default_gradient_map_gradient();
};

// Black & white --------------------------------------------------------------

struct BlackWhiteAdjustment {
    // Percent for reds, yellows, greens, cyans, blues, magentas; −200 to 300.
    std::array<std::int32_t, 6> weights{40, 60, 40, 60, 20, 80};
    bool tint = false;
    RgbColor tint_color{225, 211, 179};
};

// Colour lookup --------------------------------------------------------------

// A three-dimensional lookup table, shared read-only once made.
struct ColorLookupTable {
    std::string name;  // "lut" + 16 hex digits of the content hash; the registry key
    int size = 0;      // grid points per axis
    std::vector<std::uint16_t> samples;  // size³ RGB triples, red varying fastest
    std::string format;                  // "cube" or "3dl"; empty when made from samples
    std::vector<std::uint8_t> source;    // the file it was read from

    // 2 to 256 grid points and exactly size³ × 3 samples.
    [[nodiscard]] bool valid() const noexcept;
    // A colour on the 0..255 scale (clamped first, NaN as 0) through the
    // table: trilinear for two grid points, tetrahedral otherwise; neither
    // rounded nor clamped. An invalid table returns the colour unchanged.
    // Allocates nothing; safe from any number of threads.
    [[nodiscard]] std::array<double, 3> apply(double r, double g, double b) const noexcept;
};

struct ColorLookupAdjustment {
    std::shared_ptr<const ColorLookupTable> table;  // shared by copies
    std::string name;  // the look's name, apart from the table's registry name
};

// The tables' names (empty without a table) and the stored names are equal
// byte for byte.
[[nodiscard]] bool operator==(const ColorLookupAdjustment& a,
                              const ColorLookupAdjustment& b) noexcept;

// Selective colour -----------------------------------------------------------

// Percentages, −100 to 100.
struct SelectiveColorCorrection {
    std::int32_t cyan = 0;
    std::int32_t magenta = 0;
    std::int32_t yellow = 0;
    std::int32_t black = 0;
};

struct SelectiveColorAdjustment {
    bool absolute = false;  // false: the relative method
    // Reds, Yellows, Greens, Cyans, Blues, Magentas, Whites, Neutrals, Blacks.
    std::array<SelectiveColorCorrection, 9> corrections{};

    // Some of the 36 percentages is not 0.
    [[nodiscard]] bool has_effect() const noexcept;
};

// Vibrance -------------------------------------------------------------------

struct VibranceAdjustment {
    std::int32_t vibrance = 0;  // each −100 to 100
    std::int32_t saturation = 0;
    std::int32_t temperature = 0;
    std::int32_t tint = 0;
    bool color_and_vibrance = false;  // read from a non-legacy PSD vibrance block
};

// The whole record -----------------------------------------------------------

struct AdjustmentSettings {
    AdjustmentKind kind = AdjustmentKind::levels;
    LevelsAdjustment levels;
    CurvesAdjustment curves;
    HueSaturationAdjustment hue_saturation;
    ColorBalanceAdjustment color_balance;
    PosterizeAdjustment posterize;
    ThresholdAdjustment threshold;
    BrightnessContrastAdjustment brightness_contrast;
    ExposureAdjustment exposure;
    ChannelMixerAdjustment channel_mixer;
    PhotoFilterAdjustment photo_filter;
    GradientMapAdjustment gradient_map;
    BlackWhiteAdjustment black_white;
    ColorLookupAdjustment color_lookup;
    SelectiveColorAdjustment selective_color;
    VibranceAdjustment vibrance;
    // The ink space some kinds work in instead of RGB; null otherwise.
    std::shared_ptr<const InkSpace> ink_space;
    // A PSD gradient map in its file's own colour form, so that an unchanged
    // map is written back exactly; never stored in metadata.
    std::shared_ptr<const NativeGradientMap> native_gradient_map;
};

}  // namespace velmor

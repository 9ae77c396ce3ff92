#include "core/adjust/adjustment_settings.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace velmor {

namespace {

bool same_record(const LevelsRecord& a, const LevelsRecord& b) noexcept {
    return a.black_input == b.black_input && a.white_input == b.white_input &&
           a.gamma_percent == b.gamma_percent && a.black_output == b.black_output &&
           a.white_output == b.white_output;
}

bool same_points(const std::vector<CurveControlPoint>& a,
                 const std::vector<CurveControlPoint>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CurveControlPoint& p, const CurveControlPoint& q) {
                          return p.input == q.input && p.output == q.output;
                      });
}

bool same_row(const ChannelMixerRow& a, const ChannelMixerRow& b) noexcept {
    return a.from_red == b.from_red && a.from_green == b.from_green &&
           a.from_blue == b.from_blue && a.constant == b.constant;
}

bool same_inks(const ChannelMixerInks& a, const ChannelMixerInks& b) noexcept {
    return a.red_from_black == b.red_from_black && a.green_from_black == b.green_from_black &&
           a.blue_from_black == b.blue_from_black && a.black_from_black == b.black_from_black &&
           same_row(a.black, b.black);
}

struct KindNames {
    std::string_view key;
    std::string_view display;
};

constexpr KindNames kKindNames[] = {
    {"levels", "Levels"},
    {"curves", "Curves"},
    {"hue_saturation", "Hue/Saturation"},
    {"color_balance", "Color Balance"},
    {"invert", "Invert"},
    {"posterize", "Posterize"},
    {"threshold", "Threshold"},
    {"brightness_contrast", "Brightness/Contrast"},
    {"exposure", "Exposure"},
    {"channel_mixer", "Channel Mixer"},
    {"photo_filter", "Photo Filter"},
    {"gradient_map", "Gradient Map"},
    {"black_white", "Black & White"},
    {"color_lookup", "Color Lookup"},
    {"selective_color", "Selective Color"},
    {"vibrance", "Vibrance"},
};

std::string_view table_name(const ColorLookupAdjustment& adjustment) noexcept {
    return adjustment.table ? std::string_view(adjustment.table->name) : std::string_view();
}

}  // namespace

std::string_view adjustment_kind_key(AdjustmentKind kind) noexcept {
    const auto index = static_cast<std::uint32_t>(kind);
    return index < std::size(kKindNames) ? kKindNames[index].key : std::string_view("levels");
}

std::string_view adjustment_display_name(AdjustmentKind kind) noexcept {
    const auto index = static_cast<std::uint32_t>(kind);
    return index < std::size(kKindNames) ? kKindNames[index].display : std::string_view("Adjustment");
}

std::optional<AdjustmentKind> adjustment_kind_from_key(std::string_view key) noexcept {
    for (std::uint32_t index = 0; index < std::size(kKindNames); ++index) {
        if (kKindNames[index].key == key) {
            return static_cast<AdjustmentKind>(index);
        }
    }
    return std::nullopt;
}

const char* photoshop_placeholder_adjustment_kind(std::string_view block_key) noexcept {
    struct Entry {
        std::string_view key;
        const char* kind;
    };
    static constexpr Entry kEntries[] = {
        {"clrd", "clarity_dehaze"}, {"grnA", "grain"},        {"vibA", "vibrance"},
        {"blwh", "black_white"},    {"phfl", "photo_filter"}, {"mixr", "channel_mixer"},
        {"grdm", "gradient_map"},   {"clrL", "color_lookup"}, {"selc", "selective_color"},
    };
    for (const Entry& entry : kEntries) {
        if (entry.key == block_key) {
            return entry.kind;
        }
    }
    return nullptr;
}

bool operator==(const LevelsAdjustment& a, const LevelsAdjustment& b) noexcept {
    return same_record(a.master, b.master) && a.channel == b.channel && same_record(a.red, b.red) &&
           same_record(a.green, b.green) && same_record(a.blue, b.blue) &&
           same_record(a.black_ink, b.black_ink);
}

bool operator==(const CurvesAdjustment& a, const CurvesAdjustment& b) noexcept {
    return same_points(a.rgb, b.rgb) && same_points(a.red, b.red) &&
           same_points(a.green, b.green) && same_points(a.blue, b.blue) &&
           same_points(a.black, b.black);
}

bool operator==(const ChannelMixerAdjustment& a, const ChannelMixerAdjustment& b) noexcept {
    // The gray row counts on a colour mixer too: it is stored and written
    // back, so settings that differ only there are not the same settings.
    if (a.monochrome != b.monochrome || !same_row(a.red, b.red) || !same_row(a.green, b.green) ||
        !same_row(a.blue, b.blue) || !same_row(a.gray, b.gray)) {
        return false;
    }
    if (a.inks.has_value() != b.inks.has_value()) {
        return false;
    }
    return !a.inks || same_inks(*a.inks, *b.inks);
}

bool operator==(const ColorLookupAdjustment& a, const ColorLookupAdjustment& b) noexcept {
    return table_name(a) == table_name(b) && a.name == b.name;
}

LayerStyleGradient GradientMapAdjustment::default_gradient_map_gradient() {
    LayerStyleGradient gradient;
    gradient.definition.name = "Black, White";
    gradient.definition.smoothness = 4096;
    GradientColorStop black;
    black.location = 0.0f;
    black.color = RgbColor{0, 0, 0};
    black.midpoint = 0.5f;
    GradientColorStop white;
    white.location = 1.0f;
    white.color = RgbColor{255, 255, 255};
    white.midpoint = 0.5f;
    gradient.definition.color_stops = {black, white};
    gradient.definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                       GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    gradient.type = LayerStyleGradientType::linear;
    gradient.angle_degrees = 90.0f;
    gradient.scale = 1.0f;
    gradient.reverse = false;
    gradient.dither = false;
    gradient.interpolation = GradientInterpolationMethod::classic;
    gradient.align_with_layer = true;
    gradient.offset_x_percent = 0.0f;
    gradient.offset_y_percent = 0.0f;
    return gradient;
}

}  // namespace velmor

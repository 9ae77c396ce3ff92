/*
 * Builds fixed tables of Curves, Hue/Saturation and Levels presets, compares settings for
 * equality, and paints a small test picture showing what a set of curves does. Each table is a
 * function-local static, built on the first call and not changed afterwards, so the spans and
 * pointers handed out stay valid until static destruction at exit. Curves lookups scan their table
 * by id or by exact curve. Curve names are stored untranslated and pass through the translator
 * only when a display name is asked for.
 */
#include "ui/adjustments/builtin_adjustment_presets.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <vector>

#include "core/adjust/levels_curves.h"

namespace velmor::ui {

namespace {

using Points = std::vector<CurveControlPoint>;

// Takes no green curve, so that channel keeps whatever CurvesAdjustment starts with. Red and blue
// default to the straight line from 0 to 255; Warm and Cool pass their own to pull those two
// channels apart.
CurvesPreset curves_preset(const char* id, const char* name, Points composite, Points red = {{0, 0}, {255, 255}},
                           Points blue = {{0, 0}, {255, 255}}) {
    CurvesPreset preset{QString::fromLatin1(id), QString::fromLatin1(name), {}};
    preset.adjustment.rgb = std::move(composite);
    preset.adjustment.red = std::move(red);
    preset.adjustment.blue = std::move(blue);
    return preset;
}

// Sets only the three overall shifts; the bands and the colorize fields keep their defaults.
HueSaturationAdjustment master(int hue, int saturation, int lightness) {
    HueSaturationAdjustment settings;
    settings.hue_shift = hue;
    settings.saturation_delta = saturation;
    settings.lightness_delta = lightness;
    return settings;
}

// Turns colorize on, which makes hue_saturation_presets_match compare only the three colorize
// values and ignore the master shifts and bands.
HueSaturationAdjustment colorized(int hue, int saturation, int lightness) {
    HueSaturationAdjustment settings;
    settings.colorize = true;
    settings.colorize_hue = hue;
    settings.colorize_saturation = saturation;
    settings.colorize_lightness = lightness;
    return settings;
}

// Band order: Reds, Yellows, Greens, Cyans, Blues, Magentas.
HueSaturationAdjustment band_edit(std::size_t band, int hue, int saturation, int lightness) {
    HueSaturationAdjustment settings;
    // The index is not range-checked, so callers must pass 0 to 5. The band's ramp and full limits
    // keep their defaults: Autumn Leaves passes band 2 and changes the greens' hue by -55 and
    // saturation by 35 within their usual range.
    settings.bands[band].hue_shift = hue;
    settings.bands[band].saturation_delta = saturation;
    settings.bands[band].lightness_delta = lightness;
    return settings;
}

// Compares the hue limits as well as the shifts, so a band with a moved range no longer matches
// even when its shifts are equal.
bool bands_equal(const HueSaturationBand& a, const HueSaturationBand& b) {
    return a.ramp_start == b.ramp_start && a.full_start == b.full_start && a.full_end == b.full_end &&
           a.ramp_end == b.ramp_end && a.hue_shift == b.hue_shift && a.saturation_delta == b.saturation_delta &&
           a.lightness_delta == b.lightness_delta;
}

// C++ remainders take the sign of the dividend, so a negative one is lifted by the divisor: -10
// with 360 gives -10, then 350. The divisor must be positive.
int positive_modulo(int value, int divisor) {
    const int remainder = value % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}

}  // namespace

LevelsAdjustment levels_preset(int black_input, int gamma_percent, int white_input, int black_output,
                               int white_output) {
    LevelsAdjustment settings;
    // The record takes both inputs before gamma, unlike this function's parameters, where gamma
    // sits between them. All five are plain ints, so a swapped pair would compile unnoticed.
    settings.master = LevelsRecord{black_input, white_input, gamma_percent, black_output, white_output};
    return settings;
}

std::span<const CurvesPreset> builtin_curves_presets() {
    // QT_TRANSLATE_NOOP only marks the text for extraction and yields it unchanged. Translating
    // here would freeze the names in whichever language was active on the first call.
    static const std::vector<CurvesPreset> presets{
        curves_preset("curves.default", QT_TRANSLATE_NOOP("QObject", "Default"), {{0, 0}, {255, 255}}),
        curves_preset("curves.medium_contrast", QT_TRANSLATE_NOOP("QObject", "Medium Contrast"),
                      {{0, 0}, {64, 52}, {128, 128}, {192, 204}, {255, 255}}),
        curves_preset("curves.strong_contrast", QT_TRANSLATE_NOOP("QObject", "Strong Contrast"),
                      {{0, 0}, {56, 32}, {128, 128}, {200, 226}, {255, 255}}),
        curves_preset("curves.lift_shadows", QT_TRANSLATE_NOOP("QObject", "Lift Shadows"),
                      {{0, 18}, {54, 76}, {128, 143}, {255, 255}}),
        curves_preset("curves.recover_highlights", QT_TRANSLATE_NOOP("QObject", "Recover Highlights"),
                      {{0, 0}, {128, 122}, {205, 190}, {255, 238}}),
        curves_preset("curves.matte", QT_TRANSLATE_NOOP("QObject", "Matte"),
                      {{0, 22}, {48, 47}, {128, 130}, {215, 207}, {255, 238}}),
        curves_preset("curves.warm", QT_TRANSLATE_NOOP("QObject", "Warm"),
                      {{0, 0}, {64, 58}, {128, 132}, {192, 205}, {255, 255}}, {{0, 5}, {128, 140}, {255, 255}},
                      {{0, 0}, {128, 116}, {255, 246}}),
        curves_preset("curves.cool", QT_TRANSLATE_NOOP("QObject", "Cool"),
                      {{0, 0}, {64, 58}, {128, 132}, {192, 205}, {255, 255}}, {{0, 0}, {128, 117}, {255, 246}},
                      {{0, 6}, {128, 140}, {255, 255}}),
    };
    return presets;
}

std::span<const HueSaturationPreset> builtin_hue_saturation_presets() {
    // The array size must follow the rows: an extra row fails to compile, while a missing one
    // leaves a value-initialized preset at the end.
    static const std::array<HueSaturationPreset, 15> presets{{
        {"hue_saturation.default", "Default", master(0, 0, 0)},
        {"hue_saturation.sepia_wash", "Sepia Wash", colorized(32, 28, 0)},
        {"hue_saturation.blueprint", "Blueprint", colorized(200, 40, 0)},
        {"hue_saturation.golden_mono", "Golden Monochrome", colorized(42, 45, 0)},
        {"hue_saturation.moonlight", "Moonlight", colorized(222, 30, -5)},
        {"hue_saturation.faded_film", "Faded Film", master(0, -35, 5)},
        {"hue_saturation.warm_vintage", "Warm Vintage", master(-6, -15, 3)},
        {"hue_saturation.vivid_film", "Vivid Film", master(6, 40, 0)},
        {"hue_saturation.soft_pastel", "Soft Pastel", master(0, -40, 18)},
        {"hue_saturation.cool_shift", "Cool Shift", master(8, -10, 0)},
        {"hue_saturation.warm_shift", "Warm Shift", master(-8, 10, 3)},
        {"hue_saturation.warm_skin", "Warm Skin Tones", band_edit(0, -4, 14, 0)},
        {"hue_saturation.autumn_leaves", "Autumn Leaves", band_edit(2, -55, 35, 0)},
        {"hue_saturation.aqua_skies", "Aqua Skies", band_edit(4, -25, 30, 0)},
        {"hue_saturation.deep_ocean", "Deep Ocean", band_edit(3, 12, 35, -8)},
    }};
    return presets;
}

std::span<const LevelsPreset> builtin_levels_presets() {
    static const std::array<LevelsPreset, 20> presets{{
        {"levels.default", "Default", levels_preset(0, 100, 255, 0, 255)},
        {"levels.brighten_slightly", "Brighten Slightly", levels_preset(0, 110, 255, 0, 255)},
        {"levels.brighten_medium", "Brighten Medium", levels_preset(0, 130, 255, 0, 255)},
        {"levels.brighten_strong", "Brighten Strong", levels_preset(0, 155, 255, 0, 255)},
        {"levels.darken_slightly", "Darken Slightly", levels_preset(0, 90, 255, 0, 255)},
        {"levels.darken_medium", "Darken Medium", levels_preset(0, 80, 255, 0, 255)},
        {"levels.darken_strong", "Darken Strong", levels_preset(0, 65, 255, 0, 255)},
        {"levels.slight_contrast", "Slight Contrast", levels_preset(12, 100, 243, 0, 255)},
        {"levels.medium_contrast", "Medium Contrast", levels_preset(28, 100, 228, 0, 255)},
        {"levels.strong_contrast", "Strong Contrast", levels_preset(45, 100, 210, 0, 255)},
        {"levels.dramatic_contrast", "Dramatic Contrast", levels_preset(38, 90, 222, 0, 255)},
        {"levels.deep_blacks", "Deep Blacks", levels_preset(25, 100, 255, 0, 255)},
        {"levels.crushed_blacks", "Crushed Blacks", levels_preset(45, 100, 255, 0, 255)},
        {"levels.brilliant_whites", "Brilliant Whites", levels_preset(0, 100, 222, 0, 255)},
        {"levels.silhouette", "Silhouette", levels_preset(20, 70, 220, 0, 255)},
        {"levels.faded_light", "Faded Light", levels_preset(0, 100, 255, 14, 244)},
        {"levels.faded_medium", "Faded Medium", levels_preset(0, 100, 255, 26, 234)},
        {"levels.faded_strong", "Faded Strong", levels_preset(0, 100, 255, 40, 220)},
        {"levels.matte", "Matte", levels_preset(0, 110, 255, 22, 240)},
        {"levels.washed_out", "Washed Out", levels_preset(0, 115, 255, 36, 226)},
    }};
    return presets;
}

// Returns a pointer into the static table, which the caller must not delete, or null for an
// unknown id.
const CurvesPreset* find_curves_preset(const QString& id) {
    for (const CurvesPreset& preset : builtin_curves_presets()) {
        if (preset.id == id) {
            return &preset;
        }
    }
    return nullptr;
}

// Needs exact equality, so moving one control point by a single step gives null.
const CurvesPreset* find_curves_preset(const CurvesAdjustment& curves) {
    for (const CurvesPreset& preset : builtin_curves_presets()) {
        if (preset.adjustment == curves) {
            return &preset;
        }
    }
    return nullptr;
}

QString curves_preset_display_name(const CurvesPreset& preset) {
    // The lookup goes by id, so a preset carrying a built-in id shows the built-in name even if
    // its own display_name differs. Other presets show their own name untranslated.
    const CurvesPreset* shipped = find_curves_preset(preset.id);
    if (shipped == nullptr) {
        return preset.display_name;
    }
    return QCoreApplication::translate("QObject", shipped->display_name.toLatin1().constData());
}

bool hue_saturation_presets_match(const HueSaturationAdjustment& a, const HueSaturationAdjustment& b) {
    if (a.colorize != b.colorize) {
        return false;
    }
    // Colorize hue is an angle, so 360 matches 0 and -160 matches 200. The master hue_shift below
    // is compared as it stands, without wrapping.
    if (a.colorize) {
        return positive_modulo(a.colorize_hue, 360) == positive_modulo(b.colorize_hue, 360) &&
               a.colorize_saturation == b.colorize_saturation && a.colorize_lightness == b.colorize_lightness;
    }
    return a.hue_shift == b.hue_shift && a.saturation_delta == b.saturation_delta &&
           a.lightness_delta == b.lightness_delta &&
           std::equal(a.bands.begin(), a.bands.end(), b.bands.begin(), bands_equal);
}

bool levels_presets_match(const LevelsAdjustment& a, const LevelsAdjustment& b) {
    // Works on copies so that the channel field can be made equal on both sides. Settings that
    // differ only in that field then match, and the arguments stay untouched.
    LevelsAdjustment left = a;
    LevelsAdjustment right = b;
    left.channel = LevelsChannel::composite;
    right.channel = LevelsChannel::composite;
    return left == right;
}

// Leaves a one-pixel border around three horizontal bands: a bluish ramp, a warm ramp and a gray
// ramp, each put through the curves. Sizes below 3 in either direction have no interior and give a
// null image.
QImage curves_adjustment_thumbnail(const CurvesAdjustment& curves, QSize size) {
    const int width = size.width();
    const int height = size.height();
    if (width < 3 || height < 3) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(31, 35, 42));
    const CurvesLut tables = build_curves_lut(curves);
    // Scales are in quarters and bases are added afterwards. At ramp 255 the first band gives 191
    // + 18 = 209 for red, 191 + 62 = 253 for green and 127 + 118 = 245 for blue.
    constexpr std::array<std::array<int, 3>, 2> scales{{{3, 3, 2}, {4, 3, 2}}};
    constexpr std::array<std::array<int, 3>, 2> bases{{{18, 62, 118}, {48, 22, 12}}};
    const int band_divisor = height < 4 ? 1 : height - 2;
    for (int y = 1; y <= height - 2; ++y) {
        // Splits the interior rows into thirds. With height 50 there are 48 of them: y 1 to 16
        // give band 0, 17 to 32 band 1, and 33 to 48 band 2.
        const int band = std::clamp((y - 1) * 3 / band_divisor, 0, 2);
        // Fetched anew for each row because QImage pads scan lines to four bytes, so rows of
        // three-byte pixels need not be contiguous.
        std::uint8_t* row = image.scanLine(y);
        for (int x = 1; x <= width - 2; ++x) {
            // Runs from exactly 0 at x = 1 to 255 at x = width - 2. A width of 3 has one interior
            // column and would divide by zero, so it uses mid-gray.
            const int ramp = width < 4 ? 128 : (x - 1) * 255 / (width - 3);
            // Cells 9 pixels wide and 8 high alternate between 11 darker and 11 lighter, starting
            // dark at the top left, so the curve's effect on small tonal differences shows.
            const int checker = (((y - 1) / 8 + (x - 1) / 9) % 2 == 1) ? 11 : -11;
            for (std::size_t channel = 0; channel < 3; ++channel) {
                int value = ramp;
                if (band < 2) {
                    value = ramp * scales[static_cast<std::size_t>(band)][channel] / 4 +
                            bases[static_cast<std::size_t>(band)][channel];
                }
                // Must come before the lookup, since value is a table index. The warm band's red
                // reaches 255 + 48 = 303, and the first dark cell starts at -11 in the gray band;
                // unclamped, either would read another channel's entries or leave the table.
                value = std::clamp(value + checker, 0, 255);
                // The tables lie end to end, 256 entries per channel in red, green, blue order,
                // matching the byte order of RGB888. Green 10 is read from entry 266.
                row[x * 3 + static_cast<int>(channel)] = tables[channel * 256 + static_cast<std::size_t>(value)];
            }
        }
    }
    return image;
}

}  // namespace velmor::ui

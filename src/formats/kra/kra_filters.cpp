// Krita filter configurations, and the Krita filters that have a Velmor
// adjustment: exactly, or as the nearest adjustment.

#include "formats/kra/kra_document_p.h"

#include <algorithm>
#include <cmath>

namespace velmor::kra::detail {

namespace {

// Leading blanks and line feeds skipped, then one number in the classic
// locale; what follows it is ignored.
std::optional<double> to_number(std::string_view text) {
    // Text that holds only blanks ends up empty here, and parse_number then gives nothing, so
    // callers see blank and missing values alike.
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    return parse_number(text);
}

// Pieces that hold no number are dropped, not kept as zero, so the values after them move up:
// "0.1;;0.9" gives two values, not three. Callers therefore check the size before they index.
// Empty text gives an empty list.
std::vector<double> numbers_separated(std::string_view text, char separator) {
    std::vector<double> out;
    for (;;) {
        const std::size_t cut = text.find(separator);
        if (const auto value = to_number(text.substr(0, cut))) {
            out.push_back(*value);
        }
        if (cut == std::string_view::npos) {
            return out;
        }
        text.remove_prefix(cut + 1);
    }
}

// The clamp happens while the value is still a double, because casting one outside the int range
// is undefined. Halves round away from zero, so 127.5 becomes 128. The caller must pass low <=
// high, as std::clamp requires.
int rounded(double value, int low, int high) {
    return static_cast<int>(std::clamp(std::round(value), static_cast<double>(low), static_cast<double>(high)));
}

// Stands in for a curve that is absent or has too few usable points.
const std::vector<CurveControlPoint> kIdentity{{0, 0}, {255, 255}};

// Turns "x,y;x,y;" on 0..1 into control points on 0..255, sorted by input and with no input twice.
// For example "0,0;0.5,0.6;1,1;" gives (0,0), (128,153) and (255,255); the empty piece after the
// last ';' yields no numbers and adds no point. The result has at least two points.
std::vector<CurveControlPoint> curve_points(const FilterConfig& config, int index) {
    const std::string* text = config.find("curve" + std::to_string(index));
    if (text == nullptr) {
        return kIdentity;
    }
    std::vector<CurveControlPoint> points;
    std::string_view rest(*text);
    for (bool more = true; more;) {
        const std::size_t cut = rest.find(';');
        more = cut != std::string_view::npos;
        const std::vector<double> xy = numbers_separated(rest.substr(0, cut), ',');
        rest.remove_prefix(more ? cut + 1 : rest.size());
        if (xy.size() == 2) {
            points.push_back(CurveControlPoint{rounded(xy[0] * 255.0, 0, 255), rounded(xy[1] * 255.0, 0, 255)});
        }
    }
    // Close inputs can round to the same step, as 0.5 and 0.501 both become 128. std::unique
    // compares neighbours only, so the sort must come first, and its stability makes the point
    // written first the one that stays.
    std::stable_sort(points.begin(), points.end(),
                     [](const CurveControlPoint& a, const CurveControlPoint& b) { return a.input < b.input; });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const CurveControlPoint& a, const CurveControlPoint& b) { return a.input == b.input; }),
                 points.end());
    return points.size() < 2 ? kIdentity : points;
}

// Tests the control points only, so a curve with extra points on the diagonal counts as identity
// too.
bool is_identity(const std::vector<CurveControlPoint>& points) {
    return std::all_of(points.begin(), points.end(),
                       [](const CurveControlPoint& point) { return point.input == point.output; });
}

// Five numbers of black and white input, gamma and the outputs, on 0..1.
void read_levels_list(const std::string* text, LevelsRecord& record) {
    // A missing or short list leaves the record as it was, which keeps its defaults.
    if (text == nullptr) {
        return;
    }
    const std::vector<double> values = numbers_separated(*text, ';');
    if (values.size() < 5) {
        return;
    }
    // Black stops at 253 so that white can always lie at least 2 above it without passing 255;
    // this also keeps the bounds of the next clamp in order. With black 0.5 and white 0.25, black
    // becomes 128 and white is raised from 64 to 130.
    record.black_input = rounded(values[0] * 255.0, 0, 253);
    record.white_input = rounded(values[1] * 255.0, record.black_input + 2, 255);
    record.gamma_percent = rounded(values[2] * 100.0, 10, 999);
    record.black_output = rounded(values[3] * 255.0, 0, 255);
    record.white_output = rounded(values[4] * 255.0, 0, 255);
}

// The master record comes from one of two forms: single values when there is no "lightness"
// parameter, whatever the mode, or the "lightness" list when the mode is lightness or absent. In
// another mode with that list present, the master keeps its defaults and only the channel records
// carry the change.
void map_levels(const FilterConfig& config, AdjustmentSettings& settings, bool& nearest, BlendMode& blend_mode) {
    const std::string* mode = config.find("mode");
    const bool lightness = mode == nullptr || *mode == "lightness";
    LevelsRecord& master = settings.levels.master;
    if (const std::string* list = config.find("lightness"); list == nullptr) {
        // The single values are already on 0..255, unlike the lists, so only gamma is scaled: 1.2
        // becomes 120 percent.
        master.black_input = rounded(config.number("blackvalue", 0), 0, 253);
        master.white_input = rounded(config.number("whitevalue", 255), master.black_input + 2, 255);
        master.gamma_percent = rounded(config.number("gammavalue", 1.0) * 100.0, 10, 999);
        master.black_output = rounded(config.number("outblackvalue", 0), 0, 255);
        master.white_output = rounded(config.number("outwhitevalue", 255), 0, 255);
    } else if (lightness) {
        read_levels_list(list, master);
    }
    const int channels = static_cast<int>(std::round(config.number("number_of_channels", 0)));
    // Channels are stored blue first, so channel_0 fills the blue record and channel_2 the red
    // one. Channels past the third are ignored.
    LevelsRecord* records[] = {&settings.levels.blue, &settings.levels.green, &settings.levels.red};
    for (int i = 0; i < std::min(channels, 3); ++i) {
        read_levels_list(config.find("channel_" + std::to_string(i)), *records[i]);
    }
    nearest = lightness;
    // Luminosity blending confines the levels to lightness and keeps the colours below, which is
    // close to a lightness-only filter but not equal to it.
    if (lightness) {
        blend_mode = BlendMode::luminosity;
    }
}

// Curve 0 becomes the composite curve. Only a count of 8 has its curves 1 to 3 taken as red, green
// and blue; the remaining curves have no place in the adjustment, so a non-identity one among them
// just sets `nearest`. With nTransfers 5, curves 1 to 4 are tested. The flag is only ever raised
// here, so the caller must clear it first.
void map_curves(const FilterConfig& config, AdjustmentSettings& settings, bool& nearest) {
    const int transfers = static_cast<int>(std::round(config.number("nTransfers", 0)));
    settings.curves.rgb = curve_points(config, 0);
    int tested_from = 1;
    // The limit keeps a huge count in the file from driving the loop below.
    int tested_to = std::min(transfers, 16);
    if (transfers == 8) {
        settings.curves.red = curve_points(config, 1);
        settings.curves.green = curve_points(config, 2);
        settings.curves.blue = curve_points(config, 3);
        tested_from = 4;
        tested_to = 8;
    }
    for (int i = tested_from; i < tested_to; ++i) {
        if (!is_identity(curve_points(config, i))) {
            nearest = true;
        }
    }
}

void map_hue_saturation(const FilterConfig& config, AdjustmentSettings& settings) {
    HueSaturationAdjustment& hsv = settings.hue_saturation;
    // The same three keys change meaning with this flag: "h" is an absolute hue when colorizing
    // and a shift otherwise. An "h" of 200 stays 200 in the first case and is cut to 180, not
    // wrapped, in the second.
    if (config.flag("colorize", false)) {
        hsv.colorize = true;
        hsv.colorize_hue = rounded(config.number("h", 0), 0, 360);
        hsv.colorize_saturation = rounded(config.number("s", 25), 0, 100);
        hsv.colorize_lightness = rounded(config.number("v", 0), -100, 100);
    } else {
        hsv.hue_shift = rounded(config.number("h", 0), -180, 180);
        hsv.saturation_delta = rounded(config.number("s", 0), -100, 100);
        hsv.lightness_delta = rounded(config.number("v", 0), -100, 100);
    }
}

void map_color_balance(const FilterConfig& config, AdjustmentSettings& settings) {
    static constexpr std::pair<const char*, ColorBalanceToneRange> kRanges[] = {
        {"shadows", ColorBalanceToneRange::shadows},
        {"midtones", ColorBalanceToneRange::midtones},
        {"highlights", ColorBalanceToneRange::highlights},
    };
    for (const auto& [word, range] : kRanges) {
        const std::string r = word;
        // These values serve as fallbacks for the "magenta_blue_" and "yellow_green_" keys below,
        // used when those are absent or unreadable. The third value is negated whichever key
        // supplied it, so 30 becomes -30.
        const double m = config.number("magenta_green_" + r, 0);
        const double y = config.number("yellow_blue_" + r, 0);
        settings.color_balance.set_tone(range,
                                        ColorBalanceTone{rounded(config.number("cyan_red_" + r, 0), -100, 100),
                                                         rounded(config.number("magenta_blue_" + r, m), -100, 100),
                                                         rounded(-config.number("yellow_green_" + r, y), -100, 100)});
    }
    settings.color_balance.preserve_luminosity = config.flag("preserve_luminosity", true);
}

}  // namespace

// The pointer refers into `params` and lasts only as long as that entry. A parameter that is
// present but empty gives a pointer to an empty string, not null.
const std::string* FilterConfig::find(const std::string& key) const {
    const auto found = params.find(key);
    return found == params.end() ? nullptr : &found->second;
}

double FilterConfig::number(const std::string& key, double fallback) const {
    const std::string* text = find(key);
    return text == nullptr ? fallback : to_number(*text).value_or(fallback);
}

bool FilterConfig::flag(const std::string& key, bool fallback) const {
    const std::string* text = find(key);
    return text == nullptr ? fallback : *text == "true" || *text == "1";
}

FilterConfig parse_filter_config(std::string name, std::span<const std::uint8_t> bytes) {
    FilterConfig config;
    config.name = std::move(name);
    const svg::XmlNode root = svg::parse_xml(bytes);
    if (const std::string* version = root.attribute("version")) {
        if (const auto value = to_number(*version)) {
            // Truncated and clamped before the cast, so "2.9" gives 2 and an oversized number
            // stays within int. A missing or unreadable version leaves 0.
            config.version = static_cast<int>(std::clamp(std::trunc(*value), -2147483648.0, 2147483647.0));
        }
    }
    for (const svg::XmlNode& child : root.children) {
        if (child.name != "param") {
            continue;
        }
        if (const std::string* key = child.attribute("name")) {
            // When a name occurs twice, the later value replaces the earlier one.
            config.params[*key] = child.all_text();
        }
    }
    return config;
}

std::optional<AdjustmentSettings> adjustment_from_filter(const FilterConfig& config, bool& nearest,
                                                         BlendMode& blend_mode) {
    // Both outputs are reset before the id is looked at, so they hold plain values even when no
    // adjustment is returned, and the helpers need only change them where the mapping calls for
    // it.
    nearest = false;
    blend_mode = BlendMode::normal;
    AdjustmentSettings settings;
    const std::string& id = config.name;
    if (id == "invert") {
        settings.kind = AdjustmentKind::invert;
    } else if (id == "levels") {
        settings.kind = AdjustmentKind::levels;
        map_levels(config, settings, nearest, blend_mode);
    } else if (id == "perchannel") {
        settings.kind = AdjustmentKind::curves;
        map_curves(config, settings, nearest);
    } else if (id == "hsvadjustment") {
        settings.kind = AdjustmentKind::hue_saturation;
        map_hue_saturation(config, settings);
        nearest = true;
    } else if (id == "desaturate") {
        // Red, green and blue weights in percent, each row adding up to 100. Types 1 to 3 pick a
        // row, so type 2 gives 30, 59, 11; any other type, or none, removes the saturation
        // instead.
        static constexpr ChannelMixerRow kGrays[] = {{21, 72, 7, 0}, {30, 59, 11, 0}, {33, 34, 33, 0}};
        const int type = static_cast<int>(std::round(config.number("type", 0)));
        if (type >= 1 && type <= 3) {
            settings.kind = AdjustmentKind::channel_mixer;
            settings.channel_mixer.monochrome = true;
            settings.channel_mixer.gray = kGrays[type - 1];
        } else {
            settings.kind = AdjustmentKind::hue_saturation;
            settings.hue_saturation.saturation_delta = -100;
        }
        nearest = type >= 1;
    } else if (id == "colorbalance") {
        settings.kind = AdjustmentKind::color_balance;
        map_color_balance(config, settings);
        nearest = true;
    } else if (id == "threshold") {
        settings.kind = AdjustmentKind::threshold;
        settings.threshold.level = rounded(config.number("threshold", 128), 1, 255);
        nearest = true;
    } else if (id == "posterize") {
        settings.kind = AdjustmentKind::posterize;
        // One more level than the stored steps: 16 steps give 17 levels, and 0 steps are raised to
        // the minimum of 2.
        settings.posterize.levels = rounded(config.number("steps", 16) + 1, 2, 255);
        nearest = true;
    } else {
        return std::nullopt;
    }
    return settings;
}

}  // namespace velmor::kra::detail

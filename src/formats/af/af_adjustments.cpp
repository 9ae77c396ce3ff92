// Affinity adjustment layers of the eight kinds the editor shares with
// Affinity, as the editor's adjustment layers.

#include <algorithm>
#include <cmath>

#include "core/adjust/adjustment_metadata.h"
#include "formats/af/af_reader_p.h"

namespace velmor::af::detail {

namespace {

// A NaN fails the first comparison and comes out as 0, so b255 can round the result without a
// check of its own.
double clamp01(double v) { return v > 0 ? (v > 1 ? 1 : v) : 0; }

// Scales -1..1 to whole percent, so 0.25 gives 25. NaN is replaced before the clamp because
// std::clamp would pass it through to lround.
std::int32_t pct(double v) { return static_cast<std::int32_t>(std::lround(std::clamp(std::isnan(v) ? 0 : v, -1.0, 1.0) * 100)); }

// Scales 0..1 to a byte level, with halves rounded up: 0.5 is 127.5 and gives 128.
std::int32_t b255(double v) { return static_cast<std::int32_t>(std::lround(clamp01(v) * 255)); }

// Turns a gamma factor into percent within 10..1000, so 1.0 gives 100.
std::int32_t g100(double v) {
    const double scaled = v * 100;
    // Written as a negated comparison so that NaN also takes the minimum.
    if (!(scaled >= 10)) {
        return 10;
    }
    // Large values and infinity are settled before lround, whose result is unspecified when it
    // does not fit a long.
    return scaled > 1000 ? 1000 : static_cast<std::int32_t>(std::clamp<long>(std::lround(scaled), 10, 1000));
}

ColorBalanceTone tone(const AfClass& params, const char* cr, const char* mg, const char* yb) {
    const auto one = [&](const char* name) {
        const double x = params.double_field(tag_of(name), 0);
        return static_cast<std::int32_t>(std::lround(std::clamp(std::isnan(x) ? 0 : x, -1.0, 1.0) * 40));
    };
    ColorBalanceTone value;
    value.cyan_red = one(cr);
    value.magenta_green = one(mg);
    value.yellow_blue = one(yb);
    return value;
}

// True just for the two-point curve 0 to 0 and 255 to 255. A straight line with extra points on it
// does not count, so such a curve is kept as it is.
bool is_identity_curve(const std::vector<CurveControlPoint>& points) {
    return points.size() == 2 && points[0].input == 0 && points[0].output == 0 && points[1].input == 255 &&
           points[1].output == 255;
}

}  // namespace

// Reads a spline whose values lie in two runs, first the n inputs and then the n outputs. With n =
// 2 and values 0, 1, 0.5, 1 the points are (0, 128) and (255, 255). A null spline, fewer than two
// points or too few values gives an empty list, which callers treat as no curve. Points keep their
// stored order and duplicates stay.
std::vector<CurveControlPoint> curve_points_from_spline(const AfClass* spline) {
    if (spline == nullptr) {
        return {};
    }
    const long long n = spline->int_field(tag("Cnt "), 0);
    const std::vector<double> values = spline->vec_field(tag("Vals"));
    if (n < 2 || values.size() < std::size_t(n) * 2) {
        return {};
    }
    // Negative values and NaN go to 0 and values above 1 to 255 before lround sees them.
    const auto level = [](double v) {
        if (!(v >= 0)) {
            return 0;
        }
        return v > 1 ? 255 : static_cast<int>(std::lround(v * 255));
    };
    std::vector<CurveControlPoint> points;
    points.reserve(std::size_t(n));
    for (long long i = 0; i < n; ++i) {
        points.push_back(CurveControlPoint{level(values[std::size_t(i)]), level(values[std::size_t(n + i)])});
    }
    return points;
}

// Picks the settings from the node's tag and its parameter object, then builds the layer, applies
// the common properties and attaches a mask if the node has a usable bitmap. Returns nullopt for
// an unknown kind, for missing parameters (except with invert) and for a curves layer without a
// usable master curve. A bitmap that cannot be decoded costs the mask but not the layer.
std::optional<Layer> build_adjustment_layer(LayerBuildContext& context, const AfClass& node, const std::string& name) {
    const std::uint32_t kind = node.tag;
    const AfClassPtr params = node.child_class(tag("AdjP"));
    AdjustmentSettings settings;
    bool approximate = false;
    // Invert has no parameters to read, so it is tested before the check that rejects a node
    // without them.
    if (kind == tag("InRA")) {
        settings.kind = AdjustmentKind::invert;
    } else if (!params) {
        return std::nullopt;
    } else if (kind == tag("LeRA")) {
        settings.kind = AdjustmentKind::levels;
        LevelsRecord& master = settings.levels.master;
        master.black_input = b255(params->double_field(tag("Blac"), 0));
        master.white_input = b255(params->double_field(tag("Whit"), 1));
        master.gamma_percent = g100(params->double_field(tag("Gamm"), 1));
        master.black_output = b255(params->double_field(tag("OutB"), 0));
        master.white_output = b255(params->double_field(tag("OutW"), 1));
        const std::vector<double> black = params->vec_field(tag("BlkC"));
        const std::vector<double> white = params->vec_field(tag("WhtC"));
        const std::vector<double> gamma = params->vec_field(tag("GamC"));
        const std::vector<double> out_black = params->vec_field(tag("OBlC"));
        const std::vector<double> out_white = params->vec_field(tag("OWhC"));
        LevelsRecord* channels[3] = {&settings.levels.red, &settings.levels.green, &settings.levels.blue};
        for (std::size_t i = 0; i < 3; ++i) {
            // The per-channel vectors may be shorter than three entries; a channel without an
            // entry keeps the default of its record.
            if (i < black.size()) channels[i]->black_input = b255(black[i]);
            if (i < white.size()) channels[i]->white_input = b255(white[i]);
            if (i < gamma.size()) channels[i]->gamma_percent = g100(gamma[i]);
            if (i < out_black.size()) channels[i]->black_output = b255(out_black[i]);
            if (i < out_white.size()) channels[i]->white_output = b255(out_white[i]);
        }
    } else if (kind == tag("CrRA")) {
        settings.kind = AdjustmentKind::curves;
        const AfClassPtr master = params->child_class(tag("Mast"));
        std::vector<CurveControlPoint> rgb = curve_points_from_spline(master.get());
        // The master curve is required: without two points there is nothing to apply, and the
        // whole adjustment is dropped.
        if (rgb.size() < 2) {
            return std::nullopt;
        }
        settings.curves.rgb = std::move(rgb);
        const char* tags[3] = {"C1Sp", "C2Sp", "C3Sp"};
        std::vector<CurveControlPoint>* targets[3] = {&settings.curves.red, &settings.curves.green,
                                                      &settings.curves.blue};
        for (int i = 0; i < 3; ++i) {
            const AfClassPtr spline = params->child_class(tag_of(tags[i]));
            std::vector<CurveControlPoint> points = curve_points_from_spline(spline.get());
            // A channel curve is optional. An identity or unreadable one leaves the target at its
            // default instead of storing a curve without effect.
            if (points.size() >= 2 && !is_identity_curve(points)) {
                *targets[i] = std::move(points);
            }
        }
    } else if (kind == tag("HsRA")) {
        settings.kind = AdjustmentKind::hue_saturation;
        // The hue is stored as a fraction of a full turn, so 0.25 becomes 90 degrees.
        const double hue = params->double_field(tag("HueA"), 0) * 360;
        settings.hue_saturation.hue_shift =
            std::isnan(hue) ? 0 : static_cast<std::int32_t>(std::clamp(std::round(hue), -180.0, 180.0));
        settings.hue_saturation.saturation_delta = pct(params->double_field(tag("SatA"), 0));
        settings.hue_saturation.lightness_delta = pct(params->double_field(tag("LumA"), 0));
    } else if (kind == tag("CBRA")) {
        settings.kind = AdjustmentKind::color_balance;
        settings.color_balance.shadows = tone(*params, "ShCR", "ShMG", "ShYB");
        settings.color_balance.set_tone(ColorBalanceToneRange::midtones, tone(*params, "MiCR", "MiMG", "MiYB"));
        settings.color_balance.highlights = tone(*params, "HiCR", "HiMG", "HiYB");
        approximate = true;
    } else if (kind == tag("PoRA")) {
        settings.kind = AdjustmentKind::posterize;
        // The clamp runs on the 64-bit value, before the narrowing cast could wrap a huge number
        // into the range.
        settings.posterize.levels = static_cast<std::int32_t>(std::clamp(params->int_field(tag("Post"), 4), 2LL, 255LL));
    } else if (kind == tag("ThRA")) {
        settings.kind = AdjustmentKind::threshold;
        // The level stops at 1, so a stored 0 gives 1; the default of 0.5 gives 128.
        settings.threshold.level = std::clamp(b255(params->double_field(tag("Thre"), 0.5)), 1, 255);
    } else if (kind == tag("BCRA")) {
        settings.kind = AdjustmentKind::brightness_contrast;
        settings.brightness_contrast.brightness = pct(params->double_field(tag("Brig"), 0));
        // Contrast is stored as a factor around 1, so 1 is subtracted first: 1.2 gives 20 and the
        // default gives 0.
        settings.brightness_contrast.contrast = pct(params->double_field(tag("Ctrs"), 1) - 1);
        approximate = true;
    } else {
        return std::nullopt;
    }
    // An empty description in the node selects the display name of the kind over the name passed
    // in.
    const std::string layer_name =
        node.string_field(tag("Desc")).empty() ? std::string(adjustment_display_name(settings.kind)) : name;
    Layer layer(context.document->allocate_layer_id(), layer_name, LayerKind::adjustment);
    configure_adjustment_layer(layer, settings);
    apply_common(context, node, layer, layer_name);
    if (const AfClassPtr bitmap = node.child_class(tag("Bitm"))) {
        const long long w = bitmap->int_field(tag("BmpW"), 0);
        const long long h = bitmap->int_field(tag("BmpH"), 0);
        // The pixel count is charged to the context's budget before decoding. Sizes outside
        // 1..300000 skip the charge, which also keeps the product in range; decode_bitmap refuses
        // them by the same limits.
        const bool fits = w < 1 || h < 1 || w > 300000 || h > 300000 ||
                          reserve_bytes(context, std::uint64_t(w) * std::uint64_t(h));
        std::optional<DecodedBitmap> decoded;
        if (fits) {
            decoded = decode_bitmap(context.file, *context.container, *bitmap, layer_name, context.notices, nullptr,
                                    kPlaneBudget);
        }
        // decode_bitmap fills the mask for the single-plane formats and leaves it empty for colour
        // ones, so a colour bitmap adds no mask here.
        if (decoded && !decoded->mask.empty() && decoded->mask.height() >= 1) {
            const std::vector<std::uint8_t>& plane = decoded->mask.const_bytes();
            const std::size_t step = std::size_t(bytes_per_pixel(decoded->mask.format()));
            bool any = false;
            // Looks for one nonzero sample and stops at the first. A mask of zeros throughout is
            // not attached.
            for (std::size_t i = 0; i < plane.size() && !any; i += step) {
                any = plane[i] != 0;
            }
            if (any) {
                int x = 0;
                int y = 0;
                // Without a usable origin the mask stays at 0, 0.
                if (const std::optional<std::array<int, 2>> origin = layer_origin(node_xfrm(context, node))) {
                    x = (*origin)[0];
                    y = (*origin)[1];
                }
                LayerMask mask;
                // The bounds take their size from the decoded buffer, so they must be set before
                // it is moved away.
                mask.bounds = Rect{x, y, decoded->mask.width(), decoded->mask.height()};
                mask.pixels = std::move(decoded->mask);
                mask.default_color = 255;
                layer.set_mask(std::move(mask));
            }
        }
    }
    if (approximate) {
        // Set for colour balance and brightness/contrast; context.notices must point to a list for
        // these kinds.
        context.notices->push_back("Layer '" + layer_name +
                                   "': adjustment converted approximately (the engines' math differs)");
    }
    return layer;
}

}  // namespace velmor::af::detail

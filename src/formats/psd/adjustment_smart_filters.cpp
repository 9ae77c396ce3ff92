/*
 * Converts smart filter descriptors to adjustment settings and back, and does the same for Filter
 * Gallery descriptors made of plastic wrap effects. A parse matches the class id, checks the
 * entry's filter id and runs a strict reader; the entry is changed only after the whole descriptor
 * has been read. Writing an adjustment first reads the present descriptor and keeps it if it
 * already gives the wanted settings, else a new one is built beside it and moved in. Gallery
 * writes patch integers in place, relying on the reader having proved that the keys exist.
 */
#include "formats/psd/adjustment_smart_filters.h"

#include "core/adjust/levels_curves.h"
#include "formats/psd/descriptor_values_p.h"
#include "formats/psd/smart_filter_authoring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace velmor::psd {

namespace {

using detail::bool_value;
using detail::double_value;
using detail::long_value;
using detail::object_value;
using Kind = DescriptorValue::Kind;

// Packs the first character into the highest byte, so "Lvls" gives 0x4C766C73. The step through
// unsigned char keeps a character of 0x80 or more from being sign-extended over the bytes above
// it. The array type takes only literals of four characters plus the terminator.
constexpr std::uint32_t fourcc(const char (&id)[5]) noexcept {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[3]));
}

struct KindRow {
    AdjustmentKind kind;
    AdjustmentSmartFilterIds ids;
};

// The last value of a row is the filter id that a parsed entry must carry. It is 0 for
// "photoFilter", whose class id has no four-character form; the parse takes 0 to mean that the
// entry's id is not checked. Each kind and each class id occurs in one row, so lookups work in
// both directions and the row order is free.
constexpr std::array<KindRow, 11> kKinds{{
    {AdjustmentKind::levels, {"Lvls", false, "Levels", "Levels...", fourcc("Lvls")}},
    {AdjustmentKind::curves, {"Crvs", false, "Curves", "Curves...", fourcc("Crvs")}},
    {AdjustmentKind::hue_saturation, {"HStr", false, "Hue/Saturation", "Hue/Saturation...", fourcc("HStr")}},
    {AdjustmentKind::brightness_contrast,
     {"BrgC", false, "Brightness/Contrast", "Brightness/&Contrast...", fourcc("BrgC")}},
    {AdjustmentKind::color_balance, {"ClrB", false, "Color Balance", "Color Balance...", fourcc("ClrB")}},
    {AdjustmentKind::channel_mixer, {"ChnM", false, "Channel Mixer", "Channel Mixer...", fourcc("ChnM")}},
    {AdjustmentKind::exposure, {"Exps", false, "Exposure", "Exposure...", fourcc("Exps")}},
    {AdjustmentKind::posterize, {"Pstr", false, "Posterize", "Posterize...", fourcc("Pstr")}},
    {AdjustmentKind::threshold, {"Thrs", false, "Threshold", "Threshold...", fourcc("Thrs")}},
    {AdjustmentKind::photo_filter, {"photoFilter", true, "Photo Filter", "Photo Filter...", 0}},
    {AdjustmentKind::black_white, {"BanW", false, "Black & White", "Black & White...", fourcc("BanW")}},
}};

std::optional<AdjustmentKind> kind_for_class(std::string_view class_id) {
    // Class ids in the table have 4 characters, or 11 for "photoFilter", so other lengths can skip
    // the search. A row with an id of another length would never be found unless its length is let
    // through here.
    if (class_id.size() != 4 && class_id.size() != 11) {
        return std::nullopt;
    }
    for (const KindRow& row : kKinds) {
        if (class_id == row.ids.class_id) {
            return row.kind;
        }
    }
    return std::nullopt;
}

// Reading ---------------------------------------------------------------------

const DescriptorValue* item(const DescriptorObject& object, std::string_view key) {
    // The pointer leads into the object's own map, so it is good only while that object lives and
    // the value is not removed. Keys must match in full, trailing blanks included: "Rd  " has two.
    const auto found = object.values.find(key);
    return found == object.values.end() ? nullptr : &found->second;
}

// Looks only for keys that are too many; missing ones are left to the readers, which decide
// between a default and a refusal. An unknown key makes the whole read fail, so a setting that the
// structs cannot hold is reported as not understood instead of being dropped. `preset` lets
// "presetKind" through, which is wanted on the filter object but not on the records nested in it.
bool only_keys(const DescriptorObject& object, std::initializer_list<std::string_view> keys, bool preset) {
    for (const auto& [key, value] : object.values) {
        if (preset && key == "presetKind") {
            continue;
        }
        if (std::find(keys.begin(), keys.end(), std::string_view(key)) == keys.end()) {
            return false;
        }
    }
    return true;
}

// Checks the kind and the pointer before looking at the class, so callers may pass any value. The
// result is borrowed from `value`.
const DescriptorObject* object_of_class(const DescriptorValue& value, std::string_view class_id) {
    if (value.kind != Kind::object || value.object == nullptr || value.object->class_id != class_id) {
        return nullptr;
    }
    return value.object.get();
}

// A "long" or "doub" as f64; none for any other type or a non-finite value.
std::optional<double> number_of(const DescriptorValue& value) {
    if (value.kind == Kind::integer) {
        return static_cast<double>(value.integer);
    }
    if (value.kind == Kind::number && std::isfinite(value.number)) {
        return value.number;
    }
    return std::nullopt;
}

// Absent: the fallback; present of another type or out of range: none.
std::optional<std::int32_t> optional_long(const DescriptorObject& object, std::string_view key, std::int32_t lo,
                                          std::int32_t hi, std::int32_t absent) {
    const DescriptorValue* v = item(object, key);
    if (v == nullptr) {
        return absent;
    }
    // Only a real integer counts: a "doub" of 5.0 is refused here, while number_of would take it.
    // The fallback is returned above without a range check, which read_effect uses to detect a
    // missing key.
    if (v->kind != Kind::integer || v->integer < lo || v->integer > hi) {
        return std::nullopt;
    }
    return v->integer;
}

// An empty result means a value of the wrong type, not false. Callers therefore test `!x` for
// failure first and only then use `*x` as the setting.
std::optional<bool> optional_bool(const DescriptorObject& object, std::string_view key, bool absent) {
    const DescriptorValue* v = item(object, key);
    if (v == nullptr) {
        return absent;
    }
    if (v->kind != Kind::boolean) {
        return std::nullopt;
    }
    return v->boolean;
}

// A number scaled and rounded, halves away from zero.
std::optional<std::int32_t> optional_scaled(const DescriptorObject& object, std::string_view key, double lo, double hi,
                                            double scale, std::int32_t absent) {
    const DescriptorValue* v = item(object, key);
    if (v == nullptr) {
        return absent;
    }
    // The limits are in the descriptor's units and are tested before scaling, while `absent` is
    // already in scaled units. For gamma, limits 0.1 and 9.99 with scale 100 give 10 to 999, and
    // an absent key gives 100 directly. Rounding matters because a product such as 1.45 * 100 may
    // fall just under the whole number, and a plain cast would then lose one.
    const std::optional<double> n = number_of(*v);
    if (!n || *n < lo || *n > hi) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(std::round(*n * scale));
}

// An absent list reads as three zeros. A present one must have exactly three integers in range;
// one bad item refuses the whole list.
std::optional<std::array<std::int32_t, 3>> long_triple(const DescriptorObject& object, std::string_view key,
                                                       std::int32_t lo, std::int32_t hi) {
    const DescriptorValue* v = item(object, key);
    if (v == nullptr) {
        return std::array<std::int32_t, 3>{0, 0, 0};
    }
    if (v->kind != Kind::list || v->items.size() != 3) {
        return std::nullopt;
    }
    std::array<std::int32_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const DescriptorValue& n = v->items[i];
        if (n.kind != Kind::integer || n.integer < lo || n.integer > hi) {
            return std::nullopt;
        }
        out[i] = n.integer;
    }
    return out;
}

// The channel of a "LvlA" or "CrvA" object: 0 composite to 3 blue.
std::optional<int> record_channel(const DescriptorObject& object) {
    const DescriptorValue* v = item(object, "Chnl");
    // The reference must have exactly one item, since a longer one would name something other than
    // a plain channel. The checks below accept just the form that channel_reference writes.
    if (v == nullptr || v->kind != Kind::reference || v->reference.size() != 1) {
        return std::nullopt;
    }
    const DescriptorReferenceItem& r = v->reference.front();
    if (r.form != "Enmr" || !r.class_name.empty() || r.class_id != "Chnl" || r.key != "Chnl") {
        return std::nullopt;
    }
    // The position in this list is the channel number used by the `seen` arrays and by the writer,
    // so the order must stay the same as in channel_reference.
    static constexpr std::array<std::string_view, 4> kChannels{"Cmps", "Rd  ", "Grn ", "Bl  "};
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        if (r.value == kChannels[i]) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// The "Adjs" list's objects of one class; an empty list when absent.
std::optional<std::vector<const DescriptorObject*>> record_objects(const DescriptorObject& filter,
                                                                   std::string_view class_id) {
    // An empty list and a failure are different results: without "Adjs" the settings keep their
    // defaults, but a value that is not a list, or an item of another class, refuses the filter.
    // The pointers are borrowed from `filter`.
    std::vector<const DescriptorObject*> out;
    const DescriptorValue* list = item(filter, "Adjs");
    if (list == nullptr) {
        return out;
    }
    if (list->kind != Kind::list) {
        return std::nullopt;
    }
    for (const DescriptorValue& v : list->items) {
        const DescriptorObject* object = object_of_class(v, class_id);
        if (object == nullptr) {
            return std::nullopt;
        }
        out.push_back(object);
    }
    return out;
}

// Checks the count and that both values lie in 0 to 255, but not their order; read_levels compares
// the two, because input and output pairs follow different rules.
std::optional<std::array<std::int32_t, 2>> long_pair(const DescriptorObject& object, std::string_view key,
                                                     std::array<std::int32_t, 2> absent) {
    const DescriptorValue* v = item(object, key);
    if (v == nullptr) {
        return absent;
    }
    if (v->kind != Kind::list || v->items.size() != 2) {
        return std::nullopt;
    }
    std::array<std::int32_t, 2> out{};
    for (std::size_t i = 0; i < 2; ++i) {
        if (v->items[i].kind != Kind::integer || v->items[i].integer < 0 || v->items[i].integer > 255) {
            return std::nullopt;
        }
        out[i] = v->items[i].integer;
    }
    return out;
}

bool read_levels(const DescriptorObject& filter, AdjustmentSettings& s) {
    const auto records = record_objects(filter, "LvlA");
    if (!records) {
        return false;
    }
    // Marks channels already read. Records may come in any order, but a second one for the same
    // channel is refused, as it would silently replace the first.
    std::array<bool, 4> seen{};
    for (const DescriptorObject* record : *records) {
        const std::optional<int> channel = record_channel(*record);
        // The test for a missing channel must come before `seen[*channel]`, which would otherwise
        // use an empty optional as an index.
        if (!only_keys(*record, {"Chnl", "Inpt", "Gmm ", "Otpt"}, false) || !channel || seen[*channel]) {
            return false;
        }
        seen[*channel] = true;
        const auto input = long_pair(*record, "Inpt", {0, 255});
        const auto output = long_pair(*record, "Otpt", {0, 255});
        const auto gamma = optional_scaled(*record, "Gmm ", 0.1, 9.99, 100.0, 100);
        // Black input must lie below white input, so {128, 128} is refused, while an output pair
        // may be equal but not reversed: {128, 128} passes there and {200, 100} does not.
        if (!input || !output || !gamma || (*input)[0] >= (*input)[1] || (*output)[0] > (*output)[1]) {
            return false;
        }
        const LevelsRecord r{(*input)[0], (*input)[1], *gamma, (*output)[0], (*output)[1]};
        switch (*channel) {
        case 0:
            // The composite record is stored through set_levels_master_record and fetched through
            // levels_master_record when writing, while the colour records are plain fields.
            // Setting the composite by another route would break that pairing.
            set_levels_master_record(s.levels, r);
            break;
        case 1:
            s.levels.red = r;
            break;
        case 2:
            s.levels.green = r;
            break;
        default:
            s.levels.blue = r;
            break;
        }
    }
    return true;
}

bool read_curves(const DescriptorObject& filter, AdjustmentSettings& s) {
    const auto records = record_objects(filter, "CrvA");
    if (!records) {
        return false;
    }
    std::array<bool, 4> seen{};
    for (const DescriptorObject* record : *records) {
        const std::optional<int> channel = record_channel(*record);
        const DescriptorValue* curve = item(*record, "Crv ");
        // The order of the tests matters: the channel is known before it indexes `seen`, and the
        // curve is known to exist and to be a list before its items are counted. A curve needs 2
        // to 19 points.
        if (!only_keys(*record, {"Chnl", "Crv "}, false) || !channel || seen[*channel] || curve == nullptr ||
            curve->kind != Kind::list || curve->items.size() < 2 || curve->items.size() > 19) {
            return false;
        }
        seen[*channel] = true;
        std::vector<CurveControlPoint> points;
        for (const DescriptorValue& v : curve->items) {
            const DescriptorObject* point = object_of_class(v, "Pnt ");
            if (point == nullptr || !only_keys(*point, {"Hrzn", "Vrtc"}, false)) {
                return false;
            }
            const DescriptorValue* h = item(*point, "Hrzn");
            const DescriptorValue* vv = item(*point, "Vrtc");
            const std::optional<double> x = h != nullptr ? number_of(*h) : std::nullopt;
            const std::optional<double> y = vv != nullptr ? number_of(*vv) : std::nullopt;
            // Coordinates may be stored as doubles but must be whole numbers in 0 to 255: 64.0 is
            // taken and 64.5 refused, because the control points hold integers and the cast below
            // would change the curve.
            if (!x || !y || *x < 0.0 || *x > 255.0 || *y < 0.0 || *y > 255.0 || std::floor(*x) != *x ||
                std::floor(*y) != *y) {
                return false;
            }
            const CurveControlPoint p{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y)};
            // Inputs must rise strictly from point to point. Inputs 0, 64, 255 pass; 0, 64, 64
            // fail, so no input has two outputs.
            if (!points.empty() && p.input <= points.back().input) {
                return false;
            }
            points.push_back(p);
        }
        // Indexed by channel number, composite first, so this order must match the one in
        // record_channel. The list is replaced as a whole, and only after each of its points has
        // passed.
        std::vector<CurveControlPoint>* lists[] = {&s.curves.rgb, &s.curves.red, &s.curves.green, &s.curves.blue};
        *lists[*channel] = std::move(points);
    }
    return true;
}

bool read_hue_saturation(const DescriptorObject& filter, AdjustmentSettings& s) {
    HueSaturationAdjustment& h = s.hue_saturation;
    const std::optional<bool> colorize = optional_bool(filter, "Clrz", false);
    const auto records = record_objects(filter, "Hst2");
    // Without a record the filter stands for unchanged settings, which makes sense only when
    // colorize is off; colorize without its values is refused. More than one record is refused
    // too.
    if (!colorize || !records || records->size() > 1 || (*colorize && records->empty())) {
        return false;
    }
    h.colorize = *colorize;
    if (records->empty()) {
        return true;
    }
    const DescriptorObject& r = *records->front();
    if (!only_keys(r, {"H   ", "Strt", "Lght"}, false)) {
        return false;
    }
    // The same three keys carry different ranges and defaults in the two modes. A hue of 270 is
    // valid with colorize and refused without it, where the range is -180 to 180; an absent
    // saturation means 25 with colorize and 0 without.
    const auto hue = *colorize ? optional_long(r, "H   ", 0, 360, 0) : optional_long(r, "H   ", -180, 180, 0);
    const auto sat = *colorize ? optional_long(r, "Strt", 0, 100, 25) : optional_long(r, "Strt", -100, 100, 0);
    const auto light = optional_long(r, "Lght", -100, 100, 0);
    if (!hue || !sat || !light) {
        return false;
    }
    // Only the fields of the active mode are set; those of the other mode keep their defaults.
    if (*colorize) {
        h.colorize_hue = *hue;
        h.colorize_saturation = *sat;
        h.colorize_lightness = *light;
    } else {
        h.hue_shift = *hue;
        h.saturation_delta = *sat;
        h.lightness_delta = *light;
    }
    return true;
}

bool read_color_balance(const DescriptorObject& filter, AdjustmentSettings& s) {
    const auto shadows = long_triple(filter, "ShdL", -100, 100);
    const auto midtones = long_triple(filter, "MdtL", -100, 100);
    const auto highlights = long_triple(filter, "HghL", -100, 100);
    const DescriptorValue* preserve = item(filter, "PrsL");
    // The preserve luminosity flag must be present, unlike the three lists, which read as zeros
    // when absent. The null test has to come before the look at its kind.
    if (!shadows || !midtones || !highlights || preserve == nullptr || preserve->kind != Kind::boolean) {
        return false;
    }
    ColorBalanceAdjustment& c = s.color_balance;
    c.shadows = {(*shadows)[0], (*shadows)[1], (*shadows)[2]};
    c.midtones = {(*midtones)[0], (*midtones)[1], (*midtones)[2]};
    c.highlights = {(*highlights)[0], (*highlights)[1], (*highlights)[2]};
    c.preserve_luminosity = preserve->boolean;
    return true;
}

bool read_brightness_contrast(const DescriptorObject& filter, AdjustmentSettings& s) {
    // A missing flag means the legacy mode. The mode has to be known first because it sets the
    // limits below: a brightness of 120 is valid in the newer mode and refused in the legacy one,
    // and a contrast of -80 is valid only in the legacy one.
    const std::optional<bool> legacy = optional_bool(filter, "useLegacy", true);
    if (!legacy) {
        return false;
    }
    const auto brightness = *legacy ? optional_long(filter, "Brgh", -100, 100, 0)
                                    : optional_long(filter, "Brgh", -150, 150, 0);
    const auto contrast = *legacy ? optional_long(filter, "Cntr", -100, 100, 0)
                                  : optional_long(filter, "Cntr", -50, 100, 0);
    if (!brightness || !contrast) {
        return false;
    }
    s.brightness_contrast = {*brightness, *contrast, *legacy};
    return true;
}

bool read_exposure(const DescriptorObject& filter, AdjustmentSettings& s) {
    // The settings hold integers in hundredths for exposure and gamma and in ten-thousandths for
    // the offset. An exposure of 1.5 becomes 150, an offset of -0.0123 becomes -123, and a gamma
    // of 1.0 becomes 100; append_adjustment_fields divides by the same factors.
    const auto value = optional_scaled(filter, "Exps", -20.0, 20.0, 100.0, 0);
    const auto offset = optional_scaled(filter, "Ofst", -0.5, 0.5, 10000.0, 0);
    const auto gamma = optional_scaled(filter, "gammaCorrection", 0.01, 9.99, 100.0, 100);
    if (!value || !offset || !gamma) {
        return false;
    }
    s.exposure = {*value, *offset, *gamma};
    return true;
}

// Absent weights count as 0. `row` is assigned only when all four values are good, so a refused
// object leaves it as it was.
bool read_mixer_row(const DescriptorObject& object, ChannelMixerRow& row) {
    if (!only_keys(object, {"Rd  ", "Grn ", "Bl  ", "Cnst"}, false)) {
        return false;
    }
    const auto r = optional_long(object, "Rd  ", -200, 200, 0);
    const auto g = optional_long(object, "Grn ", -200, 200, 0);
    const auto b = optional_long(object, "Bl  ", -200, 200, 0);
    const auto c = optional_long(object, "Cnst", -200, 200, 0);
    if (!r || !g || !b || !c) {
        return false;
    }
    row = {*r, *g, *b, *c};
    return true;
}

bool read_channel_mixer(const DescriptorObject& filter, AdjustmentSettings& s) {
    ChannelMixerAdjustment& m = s.channel_mixer;
    const std::optional<bool> mono = optional_bool(filter, "Mnch", false);
    // A monochrome mixer must bring its gray row, since the defaults would otherwise stand in for
    // it. The colour rows may be absent in either mode and then keep their default values.
    if (!mono || (*mono && item(filter, "Gry ") == nullptr)) {
        return false;
    }
    m.monochrome = *mono;
    const std::pair<const char*, ChannelMixerRow*> rows[] = {
        {"Rd  ", &m.red}, {"Grn ", &m.green}, {"Bl  ", &m.blue}, {"Gry ", &m.gray}};
    for (const auto& [key, row] : rows) {
        const DescriptorValue* v = item(filter, key);
        if (v == nullptr) {
            continue;
        }
        const DescriptorObject* object = object_of_class(*v, "ChMx");
        if (object == nullptr || !read_mixer_row(*object, *row)) {
            return false;
        }
    }
    return true;
}

bool read_photo_filter(const DescriptorObject& filter, AdjustmentSettings& s) {
    const DescriptorValue* color = item(filter, "Clr ");
    const DescriptorObject* lab = color != nullptr ? object_of_class(*color, "LbCl") : nullptr;
    // All three components are demanded here because optional_scaled would read a missing one as 0
    // and so turn an incomplete colour into a different one.
    if (lab == nullptr || !only_keys(*lab, {"Lmnc", "A   ", "B   "}, false) || item(*lab, "Lmnc") == nullptr ||
        item(*lab, "A   ") == nullptr || item(*lab, "B   ") == nullptr) {
        return false;
    }
    // Lab components are kept in hundredths: a lightness of 54.29 becomes 5429, and the lower
    // limit of -128 for the other two becomes -12800.
    const auto l = optional_scaled(*lab, "Lmnc", 0.0, 100.0, 100.0, 0);
    const auto a = optional_scaled(*lab, "A   ", -128.0, 127.0, 100.0, 0);
    const auto b = optional_scaled(*lab, "B   ", -128.0, 127.0, 100.0, 0);
    const auto density = optional_long(filter, "Dnst", 1, 100, 25);
    const auto preserve = optional_bool(filter, "PrsL", true);
    if (!l || !a || !b || !density || !preserve) {
        return false;
    }
    s.photo_filter = {*l, *a, *b, *density, *preserve};
    return true;
}

// The position of a key is the index of its weight in `weights`. Reader and writer both go through
// this list, so changing its order would attach the weights to other colours without any error.
constexpr std::array<const char*, 6> kBlackWhiteKeys{"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};

bool read_black_white(const DescriptorObject& filter, AdjustmentSettings& s) {
    BlackWhiteAdjustment& bw = s.black_white;
    // Supplies the value for each absent key, so a descriptor that names only some colours leaves
    // the others at their usual weight.
    const BlackWhiteAdjustment defaults;
    for (std::size_t i = 0; i < kBlackWhiteKeys.size(); ++i) {
        const auto w = optional_long(filter, kBlackWhiteKeys[i], -200, 300, defaults.weights[i]);
        if (!w) {
            return false;
        }
        bw.weights[i] = *w;
    }
    const std::optional<bool> tint = optional_bool(filter, "useTint", false);
    const DescriptorValue* color = item(filter, "tintColor");
    // A tint that is switched on needs a colour. A colour given with the tint off is still checked
    // and kept, so it is there when the tint is switched on.
    if (!tint || (*tint && color == nullptr)) {
        return false;
    }
    bw.tint = *tint;
    if (color != nullptr) {
        const DescriptorObject* rgb = object_of_class(*color, "RGBC");
        if (rgb == nullptr || !only_keys(*rgb, {"Rd  ", "Grn ", "Bl  "}, false)) {
            return false;
        }
        // Components may be fractions and are rounded, so 127.5 gives 128. The limits 0 and 255
        // hold before rounding, which keeps the result within the byte that it is cast to below.
        const auto r = optional_scaled(*rgb, "Rd  ", 0.0, 255.0, 1.0, 0);
        const auto g = optional_scaled(*rgb, "Grn ", 0.0, 255.0, 1.0, 0);
        const auto b = optional_scaled(*rgb, "Bl  ", 0.0, 255.0, 1.0, 0);
        if (!r || !g || !b) {
            return false;
        }
        bw.tint_color = {static_cast<std::uint8_t>(*r), static_cast<std::uint8_t>(*g), static_cast<std::uint8_t>(*b)};
    }
    return true;
}

// `s.kind` must be set before the call, as it selects the reader. The key check comes first in
// each pair, so a reader runs only on an object without unknown keys. Keys that are allowed here
// have to be read by the function beside them, or they would be lost when the descriptor is
// rebuilt.
bool read_fields(const DescriptorObject& f, AdjustmentSettings& s) {
    switch (s.kind) {
    case AdjustmentKind::levels:
        return only_keys(f, {"Adjs"}, true) && read_levels(f, s);
    case AdjustmentKind::curves:
        return only_keys(f, {"Adjs"}, true) && read_curves(f, s);
    case AdjustmentKind::hue_saturation:
        return only_keys(f, {"Clrz", "Adjs"}, true) && read_hue_saturation(f, s);
    case AdjustmentKind::color_balance:
        return only_keys(f, {"ShdL", "MdtL", "HghL", "PrsL"}, true) && read_color_balance(f, s);
    case AdjustmentKind::posterize: {
        // An empty optional marks a bad value. The fallback of 4 only gives the field a value in
        // that case; the result is still false, because `&& levels` tests whether there is a value
        // and not how large it is.
        const auto levels = optional_long(f, "Lvls", 2, 255, 4);
        s.posterize.levels = levels.value_or(4);
        return only_keys(f, {"Lvls"}, true) && levels;
    }
    case AdjustmentKind::threshold: {
        const auto level = optional_long(f, "Lvl ", 1, 255, 128);
        s.threshold.level = level.value_or(128);
        return only_keys(f, {"Lvl "}, true) && level;
    }
    case AdjustmentKind::brightness_contrast:
        return only_keys(f, {"Brgh", "Cntr", "useLegacy"}, true) && read_brightness_contrast(f, s);
    case AdjustmentKind::exposure:
        return only_keys(f, {"Exps", "Ofst", "gammaCorrection"}, true) && read_exposure(f, s);
    case AdjustmentKind::channel_mixer:
        return only_keys(f, {"Mnch", "Rd  ", "Grn ", "Bl  ", "Gry "}, true) && read_channel_mixer(f, s);
    case AdjustmentKind::photo_filter:
        return only_keys(f, {"Clr ", "Dnst", "PrsL"}, true) && read_photo_filter(f, s);
    case AdjustmentKind::black_white:
        return only_keys(f, {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt", "useTint", "tintColor"}, true) &&
               read_black_white(f, s);
    default:
        return false;
    }
}

std::optional<AdjustmentSettings> read_adjustment(const DescriptorObject& filter, AdjustmentKind kind) {
    // The preset key may be absent, but when present it must be an enumeration of this type. Its
    // value is not looked at; the writer copies it over.
    if (const DescriptorValue* preset = item(filter, "presetKind");
        preset != nullptr && (preset->kind != Kind::enumerated || preset->enum_type != "presetKindType")) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = kind;
    // The readers fill the settings as they go and may stop halfway. They work on a local object,
    // so a failure throws the half-filled settings away and callers never get them.
    if (!read_fields(filter, settings)) {
        return std::nullopt;
    }
    return settings;
}

// Writing ---------------------------------------------------------------------

// Appends the key (or replaces the value already stored under it).
void put(DescriptorObject& object, std::string_view key, DescriptorValue value) {
    // A replaced value leaves the key's entry, and with it the key's place in the order,
    // untouched. A new key is marked as text unless it has four characters: "Lvls" goes in as a
    // code, "useLegacy" as text.
    const auto found = object.values.find(key);
    if (found != object.values.end()) {
        found->second = std::move(value);
        return;
    }
    add_smart_filter_value(object, key, key.size() != 4, std::move(value));
}

DescriptorValue list_of(std::vector<DescriptorValue> items) {
    DescriptorValue list;
    list.kind = Kind::list;
    list.items = std::move(items);
    return list;
}

// `channel` must be 0 to 3, as it indexes the list unchecked. The fields are the ones that
// record_channel demands, so the two have to change together.
DescriptorValue channel_reference(int channel) {
    static constexpr std::array<const char*, 4> kChannels{"Cmps", "Rd  ", "Grn ", "Bl  "};
    DescriptorValue value;
    value.kind = Kind::reference;
    DescriptorReferenceItem r;
    r.form = "Enmr";
    r.class_id = "Chnl";
    r.key = "Chnl";
    r.value = kChannels[static_cast<std::size_t>(channel)];
    value.reference.push_back(std::move(r));
    return value;
}

constexpr LevelsRecord kIdentityLevels{};

// Leaves out each value that equals the default read_levels uses for an absent key, so the record
// reads back the same. A gamma of 100 writes no key; 145 is written as 1.45 and rounds back to
// 145.
DescriptorValue levels_record(int channel, const LevelsRecord& r) {
    DescriptorValue value = object_value("LvlA", false);
    DescriptorObject& o = *value.object;
    put(o, "Chnl", channel_reference(channel));
    if (r.black_input != 0 || r.white_input != 255) {
        put(o, "Inpt", list_of({long_value(r.black_input), long_value(r.white_input)}));
    }
    if (r.gamma_percent != 100) {
        put(o, "Gmm ", double_value(r.gamma_percent / 100.0));
    }
    if (r.black_output != 0 || r.white_output != 255) {
        put(o, "Otpt", list_of({long_value(r.black_output), long_value(r.white_output)}));
    }
    return value;
}

// A curve counts as unchanged only with exactly these two points. A straight line with a further
// point such as {128, 128} differs and is written out.
const std::vector<CurveControlPoint> kIdentityCurve{{0, 0}, {255, 255}};

DescriptorValue curves_record(int channel, const std::vector<CurveControlPoint>& points) {
    DescriptorValue value = object_value("CrvA", false);
    put(*value.object, "Chnl", channel_reference(channel));
    std::vector<DescriptorValue> items;
    items.reserve(points.size());
    for (const CurveControlPoint& p : points) {
        DescriptorValue point = object_value("Pnt ", false);
        put(*point.object, "Hrzn", double_value(p.input));
        put(*point.object, "Vrtc", double_value(p.output));
        items.push_back(std::move(point));
    }
    put(*value.object, "Crv ", list_of(std::move(items)));
    return value;
}

DescriptorValue mixer_row(const ChannelMixerRow& row) {
    DescriptorValue value = object_value("ChMx", false);
    put(*value.object, "Rd  ", long_value(row.from_red));
    put(*value.object, "Grn ", long_value(row.from_green));
    put(*value.object, "Bl  ", long_value(row.from_blue));
    put(*value.object, "Cnst", long_value(row.constant));
    return value;
}

// The descriptor's hue and saturation record has no keys for the colour bands, and reading one
// leaves them at their defaults. Bands that differ in any field therefore cannot be stored, and
// the caller has to refuse them.
bool default_bands(const std::array<HueSaturationBand, 6>& bands) {
    const auto defaults = default_hue_saturation_bands();
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const HueSaturationBand& a = bands[i];
        const HueSaturationBand& b = defaults[i];
        if (a.ramp_start != b.ramp_start || a.full_start != b.full_start || a.full_end != b.full_end ||
            a.ramp_end != b.ramp_end || a.hue_shift != b.hue_shift || a.saturation_delta != b.saturation_delta ||
            a.lightness_delta != b.lightness_delta) {
            return false;
        }
    }
    return true;
}

DescriptorValue long_list(std::initializer_list<std::int32_t> values) {
    std::vector<DescriptorValue> items;
    for (std::int32_t v : values) {
        items.push_back(long_value(v));
    }
    return list_of(std::move(items));
}

// Adds the fields for `s.kind` to an object that has its class set. Returns false when the
// settings hold something this descriptor form has no key for, or when the kind has no such form;
// those tests come before the first put, so nothing is added then.
bool append_adjustment_fields(DescriptorObject& f, const AdjustmentSettings& s) {
    switch (s.kind) {
    case AdjustmentKind::levels: {
        // The four channel names have none for black ink, so a changed black ink record would be
        // lost; the write is refused instead.
        if (!(s.levels.black_ink == kIdentityLevels)) {
            return false;
        }
        std::vector<DescriptorValue> records;
        const LevelsRecord* colours[] = {&s.levels.red, &s.levels.green, &s.levels.blue};
        // Changed colour channels come first, with `c + 1` turning the index into the channel
        // number (0 for red becomes 1). The composite record follows even when it is unchanged, so
        // the list is never empty.
        for (int c = 0; c < 3; ++c) {
            if (!(*colours[c] == kIdentityLevels)) {
                records.push_back(levels_record(c + 1, *colours[c]));
            }
        }
        records.push_back(levels_record(0, levels_master_record(s.levels)));
        put(f, "Adjs", list_of(std::move(records)));
        return true;
    }
    case AdjustmentKind::curves: {
        // As with levels, a changed black curve has no channel name to be stored under.
        if (s.curves.black != kIdentityCurve) {
            return false;
        }
        std::vector<DescriptorValue> records;
        const std::vector<CurveControlPoint>* colours[] = {&s.curves.red, &s.curves.green, &s.curves.blue};
        for (int c = 0; c < 3; ++c) {
            if (*colours[c] != kIdentityCurve) {
                records.push_back(curves_record(c + 1, *colours[c]));
            }
        }
        records.push_back(curves_record(0, s.curves.rgb));
        put(f, "Adjs", list_of(std::move(records)));
        return true;
    }
    case AdjustmentKind::hue_saturation: {
        const HueSaturationAdjustment& h = s.hue_saturation;
        if (!default_bands(h.bands)) {
            return false;
        }
        put(f, "Clrz", bool_value(h.colorize));
        DescriptorValue record = object_value("Hst2", false);
        // One record is written even when all values are 0, because read_hue_saturation refuses
        // colorize without one. The values come from the active mode only, matching the ranges the
        // reader will apply.
        put(*record.object, "H   ", long_value(h.colorize ? h.colorize_hue : h.hue_shift));
        put(*record.object, "Strt", long_value(h.colorize ? h.colorize_saturation : h.saturation_delta));
        put(*record.object, "Lght", long_value(h.colorize ? h.colorize_lightness : h.lightness_delta));
        std::vector<DescriptorValue> records;
        records.push_back(std::move(record));
        put(f, "Adjs", list_of(std::move(records)));
        return true;
    }
    case AdjustmentKind::color_balance: {
        const ColorBalanceAdjustment& c = s.color_balance;
        // The order within each list carries the meaning, as the items have no keys of their own;
        // read_color_balance takes them by position.
        put(f, "ShdL", long_list({c.shadows.cyan_red, c.shadows.magenta_green, c.shadows.yellow_blue}));
        put(f, "MdtL", long_list({c.midtones.cyan_red, c.midtones.magenta_green, c.midtones.yellow_blue}));
        put(f, "HghL", long_list({c.highlights.cyan_red, c.highlights.magenta_green, c.highlights.yellow_blue}));
        put(f, "PrsL", bool_value(c.preserve_luminosity));
        return true;
    }
    case AdjustmentKind::posterize:
        put(f, "Lvls", long_value(s.posterize.levels));
        return true;
    case AdjustmentKind::threshold:
        put(f, "Lvl ", long_value(s.threshold.level));
        return true;
    case AdjustmentKind::brightness_contrast:
        put(f, "Brgh", long_value(s.brightness_contrast.brightness));
        put(f, "Cntr", long_value(s.brightness_contrast.contrast));
        put(f, "useLegacy", bool_value(s.brightness_contrast.use_legacy));
        return true;
    case AdjustmentKind::exposure:
        put(f, "Exps", double_value(s.exposure.value / 100.0));
        put(f, "Ofst", double_value(s.exposure.offset / 10000.0));
        put(f, "gammaCorrection", double_value(s.exposure.gamma / 100.0));
        return true;
    case AdjustmentKind::channel_mixer:
        // The monochrome form holds just the flag and the gray row. In the other form "Mnch" is
        // left out, which the reader takes as false, and the three colour rows are written.
        if (s.channel_mixer.monochrome) {
            put(f, "Mnch", bool_value(true));
            put(f, "Gry ", mixer_row(s.channel_mixer.gray));
        } else {
            put(f, "Rd  ", mixer_row(s.channel_mixer.red));
            put(f, "Grn ", mixer_row(s.channel_mixer.green));
            put(f, "Bl  ", mixer_row(s.channel_mixer.blue));
        }
        return true;
    case AdjustmentKind::photo_filter: {
        DescriptorValue lab = object_value("LbCl", false);
        put(*lab.object, "Lmnc", double_value(s.photo_filter.lab_l / 100.0));
        put(*lab.object, "A   ", double_value(s.photo_filter.lab_a / 100.0));
        put(*lab.object, "B   ", double_value(s.photo_filter.lab_b / 100.0));
        put(f, "Clr ", std::move(lab));
        put(f, "Dnst", long_value(s.photo_filter.density));
        put(f, "PrsL", bool_value(s.photo_filter.preserve_luminosity));
        return true;
    }
    case AdjustmentKind::black_white: {
        for (std::size_t i = 0; i < kBlackWhiteKeys.size(); ++i) {
            put(f, kBlackWhiteKeys[i], long_value(s.black_white.weights[i]));
        }
        put(f, "useTint", bool_value(s.black_white.tint));
        DescriptorValue rgb = object_value("RGBC", false);
        // The colour is written even when the tint is off, so that it survives a save and a new
        // read.
        put(*rgb.object, "Rd  ", double_value(s.black_white.tint_color.r));
        put(*rgb.object, "Grn ", double_value(s.black_white.tint_color.g));
        put(*rgb.object, "Bl  ", double_value(s.black_white.tint_color.b));
        put(f, "tintColor", std::move(rgb));
        return true;
    }
    default:
        return false;
    }
}

// Filter Gallery ------------------------------------------------------------------

constexpr std::uint32_t kGalleryFilterId = fourcc("GEfc");

// These are the limits read_effect applies, so a gallery written with values that pass can be read
// again.
bool plastic_wrap_in_range(const PlasticWrapSmartFilter& p) {
    return p.highlight_strength >= 0 && p.highlight_strength <= 20 && p.detail >= 1 && p.detail <= 15 &&
           p.smoothness >= 1 && p.smoothness <= 15;
}

std::optional<FilterGalleryEffect> read_effect(const DescriptorObject& effect) {
    const DescriptorValue* id = item(effect, "GEfk");
    // The id key plus the three parameters make four, so together with the checks below the size
    // test rules out unknown keys.
    if (id == nullptr || id->kind != Kind::enumerated || id->enum_type != "GEft" || id->enum_value != "PlsW" ||
        effect.values.size() != 4) {
        return std::nullopt;
    }
    // The fallback of -1 lies outside each range and so marks a missing key: optional_long returns
    // it unchecked, and the test for negative values below refuses it. An empty optional covers a
    // wrong type or range.
    const auto h = optional_long(effect, "Hghl", 0, 20, -1);
    const auto d = optional_long(effect, "Dtl ", 1, 15, -1);
    const auto s = optional_long(effect, "Smth", 1, 15, -1);
    if (!h || !d || !s || *h < 0 || *d < 0 || *s < 0) {
        return std::nullopt;
    }
    return FilterGalleryEffect{"PlsW", PlasticWrapSmartFilter{*h, *d, *s}};
}

// The effect objects of a gallery descriptor, in order; none when its form
// is broken.
std::optional<std::vector<DescriptorObject*>> gallery_effects(const DescriptorObject& filter, bool& effect_list) {
    std::vector<DescriptorObject*> out;
    const DescriptorValue* list = item(filter, "GEfs");
    // Tells the caller which of the two forms was found, a list of effects or a single effect, and
    // is set even when the list is then refused.
    effect_list = list != nullptr;
    if (list == nullptr) {
        // Without a list the filter object is itself the one effect. The const is cast away so
        // that the writer, which owns a filter it may change, can use the same walk; read_gallery
        // only reads through these pointers.
        out.push_back(const_cast<DescriptorObject*>(&filter));
        return out;
    }
    // The list must be the filter's only key and hold at least two effects, because a single
    // effect has the other form.
    if (list->kind != Kind::list || filter.values.size() != 1 || list->items.size() < 2) {
        return std::nullopt;
    }
    for (const DescriptorValue& v : list->items) {
        if (object_of_class(v, "GEfc") == nullptr) {
            return std::nullopt;
        }
        out.push_back(v.object.get());
    }
    return out;
}

std::optional<FilterGallerySmartFilter> read_gallery(const DescriptorObject& filter) {
    FilterGallerySmartFilter gallery;
    const auto effects = gallery_effects(filter, gallery.effect_list);
    if (!effects) {
        return std::nullopt;
    }
    // One effect that cannot be read refuses the whole gallery, as leaving it out would change the
    // picture and the positions that the writer relies on.
    for (const DescriptorObject* effect : *effects) {
        std::optional<FilterGalleryEffect> read = read_effect(*effect);
        if (!read) {
            return std::nullopt;
        }
        gallery.effects.push_back(std::move(*read));
    }
    return gallery;
}

}  // namespace

// Gives none for a kind outside the table, which is how a caller learns that an adjustment cannot
// be used as a smart filter.
std::optional<AdjustmentSmartFilterIds> adjustment_smart_filter_ids(AdjustmentKind kind) noexcept {
    for (const KindRow& row : kKinds) {
        if (row.kind == kind) {
            return row.ids;
        }
    }
    return std::nullopt;
}

// Returns whether the descriptor belongs to this family, not whether it was read. False leaves it
// for another parser; true with `understood` cleared means that the class is known but its
// contents are not usable, and `entry` is then unchanged. `understood` is never set to true here,
// so the caller must do that beforehand.
bool parse_adjustment_smart_filter(const DescriptorObject* filter, SmartFilterEntry& entry, bool& understood) {
    if (filter == nullptr) {
        return false;
    }
    const std::optional<AdjustmentKind> kind = kind_for_class(filter->class_id);
    if (!kind) {
        return false;
    }
    // The kind came from the same table, so the lookup always has a value and may be dereferenced
    // directly.
    const std::uint32_t fixed = adjustment_smart_filter_ids(*kind)->filter_id;
    if (fixed != 0 && fixed != static_cast<std::uint32_t>(entry.filter_id)) {
        understood = false;
        return true;
    }
    std::optional<AdjustmentSettings> settings = read_adjustment(*filter, *kind);
    if (!settings) {
        understood = false;
        return true;
    }
    entry.kind = SmartFilterKind::adjustment;
    entry.settings = AdjustmentSmartFilter{*kind, std::move(*settings)};
    return true;
}

bool write_adjustment_smart_filter(DescriptorObject& filter, const AdjustmentSettings& settings) {
    const std::optional<AdjustmentKind> kind = kind_for_class(filter.class_id);
    // The class of an existing descriptor cannot be changed by writing: settings of another kind
    // are refused.
    if (!kind || *kind != settings.kind) {
        return false;
    }
    // When the descriptor already reads as the wanted settings it is kept as it is, with its key
    // order and omitted keys. Without this, saving an untouched filter would rewrite it in this
    // file's own form. A descriptor that cannot be read fails this test and is rebuilt.
    if (const std::optional<AdjustmentSettings> read = read_adjustment(filter, *kind);
        read && AdjustmentSmartFilter{*kind, *read} == AdjustmentSmartFilter{*kind, settings}) {
        return true;
    }
    // Built apart from `filter`, so a refusal by append_adjustment_fields leaves the original
    // whole. The class name, id and their stored form are carried over; the other fields are
    // written anew.
    DescriptorObject rebuilt;
    rebuilt.class_name = filter.class_name;
    rebuilt.class_id = filter.class_id;
    rebuilt.class_id_is_text = filter.class_id_is_text;
    rebuilt.empty_name_without_terminator = filter.empty_name_without_terminator;
    if (const DescriptorValue* preset = item(filter, "presetKind")) {
        // Whether the key was stored as text is known only from the entry list, not from the value
        // map, so it is looked up there to keep the key in its former form.
        const auto entry = std::find_if(filter.entries.begin(), filter.entries.end(),
                                        [](const DescriptorObject::KeyEntry& e) { return e.key == "presetKind"; });
        add_smart_filter_value(rebuilt, "presetKind", entry != filter.entries.end() && entry->key_is_text,
                               clone_descriptor_value(*preset));
    }
    if (!append_adjustment_fields(rebuilt, settings)) {
        return false;
    }
    filter = std::move(rebuilt);
    return true;
}

bool parse_filter_gallery_smart_filter(const DescriptorObject* filter, SmartFilterEntry& entry, bool& understood) {
    if (filter == nullptr || filter->class_id != "GEfc") {
        return false;
    }
    // The same contract as parse_adjustment_smart_filter: the class is recognised, but a filter id
    // that does not fit it makes the entry one that is not understood.
    if (static_cast<std::uint32_t>(entry.filter_id) != kGalleryFilterId) {
        understood = false;
        return true;
    }
    std::optional<FilterGallerySmartFilter> gallery = read_gallery(*filter);
    if (!gallery) {
        understood = false;
        return true;
    }
    entry.kind = SmartFilterKind::filter_gallery;
    entry.settings = std::move(*gallery);
    return true;
}

bool write_filter_gallery_smart_filter(DescriptorObject& filter, const FilterGallerySmartFilter& gallery) {
    if (filter.class_id != "GEfc") {
        return false;
    }
    // The read proves that each effect has its three parameter keys as integers, which the
    // assignments below depend on. The second walk then gives pointers to the same effects in the
    // same order, so index `i` means the same effect in both.
    const std::optional<FilterGallerySmartFilter> read = read_gallery(filter);
    bool effect_list = false;
    const auto effects = gallery_effects(filter, effect_list);
    // Only parameter values can be written. A different number of effects, or a change between the
    // single form and the list form, is refused.
    if (!read || !effects || read->effect_list != gallery.effect_list || read->effects.size() != gallery.effects.size()) {
        return false;
    }
    for (std::size_t i = 0; i < gallery.effects.size(); ++i) {
        const FilterGalleryEffect& wanted = gallery.effects[i];
        const auto* p = std::get_if<PlasticWrapSmartFilter>(&wanted.parameters);
        // The effect id must agree with the one stored at this position, and get_if gives null
        // when the parameters are of another type, so `p` is tested before its range is.
        if (wanted.effect_id != read->effects[i].effect_id || wanted.effect_id != "PlsW" || p == nullptr ||
            !plastic_wrap_in_range(*p)) {
            return false;
        }
        DescriptorObject& effect = *(*effects)[i];
        // The lookups need no test for a missing key, since read_effect has found all three in
        // this object. Only the integers change; the keys, their order and the effect id stay as
        // they were.
        effect.values.find(std::string_view("Hghl"))->second.integer = p->highlight_strength;
        effect.values.find(std::string_view("Dtl "))->second.integer = p->detail;
        effect.values.find(std::string_view("Smth"))->second.integer = p->smoothness;
    }
    return true;
}

}  // namespace velmor::psd

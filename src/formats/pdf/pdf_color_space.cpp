// The interpreter's colour spaces: resolving a space by its name or array,
// embedded CMYK profiles and component conversion.

#include "formats/pdf/pdf_function.h"
#include "formats/pdf/pdf_interpreter_p.h"

#include <algorithm>
#include <cmath>

namespace velmor::pdf {

namespace {

// Named lookups and nested base spaces both add one level. Depths 0 to 8 are resolved and depth 9
// gives an unsupported space, which ends a resource name that refers to itself.
constexpr int kMaxColorSpaceDepth = 9;
constexpr std::size_t kMaxProfileBytes = 33554432;
constexpr const char* kSeparationNotice = "A PDF spot or separation colour was approximated as a shade of grey.";

ColorSpace space_of(int kind, int components) {
    ColorSpace space;
    space.kind = kind;
    space.components = components;
    return space;
}

// NaN is replaced first because clamp would pass it through, and rounding it to an integer has no
// defined result.
double unit(double v) noexcept { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Rounds to the nearest step, halves upward: 0.5 becomes 127.5 and then 128.
std::uint8_t channel(double v) noexcept { return static_cast<std::uint8_t>(std::lround(unit(v) * 255)); }

}  // namespace

// Returns null when no usable profile is found, and color_from_components then falls back to the
// interpreter's own CMYK space. The cache is keyed by the stream's address, so an entry is
// meaningful only while that stream object stays in place.
std::shared_ptr<const CmykWorkingSpace> Interpreter::embedded_cmyk_profile(const Object& profile) {
    const RawStream* stream = profile.stream();
    if (stream == nullptr) {
        return nullptr;
    }
    if (const auto cached = profiles_.find(stream); cached != profiles_.end()) {
        return cached->second;
    }
    std::shared_ptr<const CmykWorkingSpace> space;
    DecodeResult decoded = file_.stream_data(profile);
    if (decoded.warning.empty() && decoded.codec == FilterKind::none && !decoded.data.empty() &&
        decoded.data.size() <= kMaxProfileBytes) {
        space = CmykWorkingSpace::from_icc_profile(std::move(decoded.data), RenderingIntent::relative_colorimetric,
                                                   true);
    }
    // A null result is stored too, so a profile that failed is not decoded again on each use.
    profiles_.emplace(stream, space);
    return space;
}

// Turns a name or an array into a ColorSpace, calling itself for aliases and for base spaces.
// Input it cannot interpret gives an unsupported space with one component, not an error.
ColorSpace Interpreter::resolve_color_space(const Object& named_or_array, const Object& resources, int depth) {
    if (depth >= kMaxColorSpaceDepth) {
        return space_of(ColorSpace::unsupported, 1);
    }
    const Object& described = file_.resolve(named_or_array);
    if (described.kind() == Object::Kind::name) {
        const std::string_view name = described.name();
        // Built-in names are tested before the resources, so a resource entry called "G" or
        // "DeviceRGB" is not consulted.
        if (name == "G" || name == "CalGray" || name == "DeviceGray") {
            return space_of(ColorSpace::gray, 1);
        }
        if (name == "RGB" || name == "CalRGB" || name == "DeviceRGB") {
            return space_of(ColorSpace::rgb, 3);
        }
        if (name == "CMYK" || name == "DeviceCMYK") {
            return space_of(ColorSpace::cmyk, 4);
        }
        if (name == "Pattern") {
            return space_of(ColorSpace::pattern, 1);
        }
        const Object& named = file_.get(file_.get(resources, "ColorSpace"), name);
        return named.is_null() ? space_of(ColorSpace::unsupported, 1)
                               : resolve_color_space(named, resources, depth + 1);
    }
    const Array* list = described.array();
    if (list == nullptr || list->empty() || file_.resolve(list->front()).kind() != Object::Kind::name) {
        return space_of(ColorSpace::unsupported, 1);
    }
    const std::string_view family = file_.resolve(list->front()).name();
    // Reading past the end yields the null object, so the branches below can ask for an element of
    // a short array without a bounds check of their own.
    const auto element = [&](std::size_t i) -> const Object& {
        return i < list->size() ? file_.resolve((*list)[i]) : null_object();
    };
    if (family == "I" || family == "Indexed") {
        ColorSpace space = space_of(ColorSpace::indexed, 1);
        // With fewer than four elements the base stays null and the table empty, which
        // color_from_components answers with a default colour.
        if (list->size() >= 4) {
            space.base = std::make_shared<ColorSpace>(resolve_color_space(element(1), resources, depth + 1));
            space.hival = static_cast<int>(std::clamp<std::int64_t>(element(2).integer(0), INT32_MIN, INT32_MAX));
            const Object& table = element(3);
            if (table.kind() == Object::Kind::string) {
                const std::string_view bytes = table.string();
                space.lookup.assign(bytes.begin(), bytes.end());
            } else if (table.stream() != nullptr) {
                space.lookup = file_.stream_data(table).data;
            }
        }
        return space;
    }
    if (family == "Lab") {
        return space_of(ColorSpace::lab, 3);
    }
    if (family == "CalRGB") {
        return space_of(ColorSpace::rgb, 3);
    }
    if (family == "CalGray") {
        return space_of(ColorSpace::gray, 1);
    }
    if (family == "Separation" || family == "DeviceN") {
        int components = 1;
        if (family == "DeviceN") {
            const Array* names = element(1).array();
            // At most 64 colorants are counted, which also keeps the narrowing to int in range.
            components = names != nullptr ? static_cast<int>(std::min<std::size_t>(names->size(), 64)) : 1;
        }
        ColorSpace space = space_of(ColorSpace::separation, components);
        if (list->size() >= 4) {
            space.base = std::make_shared<ColorSpace>(resolve_color_space(element(2), resources, depth + 1));
            space.tint = load_function(file_, element(3));
        }
        // Dropping the tint function is what selects the grey approximation in
        // color_from_components. An unsupported base counts as a failure too, since converting
        // through it would give the same default colour for every tint.
        if (!space.tint || !space.base || space.base->kind == ColorSpace::unsupported) {
            space.tint.reset();
            notice(kSeparationNotice);
        }
        return space;
    }
    if (family == "Pattern") {
        ColorSpace space = space_of(ColorSpace::pattern, 1);
        if (list->size() >= 2) {
            space.base = std::make_shared<ColorSpace>(resolve_color_space(element(1), resources, depth + 1));
        }
        return space;
    }
    if (family == "ICCBased") {
        const Object& stream = element(1);
        const std::int64_t n = file_.get(stream, "N").integer(3);
        const int components = static_cast<int>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
        // The kind follows from N alone: 4 is CMYK, 1 is grey and anything else, including a
        // missing N, is RGB. The embedded profile is loaded just for CMYK.
        ColorSpace space =
            space_of(n == 4 ? ColorSpace::cmyk : n == 1 ? ColorSpace::gray : ColorSpace::rgb, components);
        if (n == 4) {
            space.profile = embedded_cmyk_profile(stream);
        }
        return space;
    }
    return space_of(ColorSpace::unsupported, 1);
}

// Grey, RGB, CMYK and indexed spaces read their values from the end of the list, so surplus
// leading operands are ignored. Indexed and separation colours are first mapped to components of
// their base space and then passed through this method again.
RgbColor Interpreter::color_from_components(const ColorSpace& space, const std::vector<double>& c) {
    const std::size_t n = c.size();
    switch (space.kind) {
    case ColorSpace::gray: {
        const std::uint8_t v = channel(n == 0 ? 0 : c[n - 1]);
        return {v, v, v};
    }
    case ColorSpace::rgb:
        return n < 3 ? RgbColor{} : RgbColor{channel(c[n - 3]), channel(c[n - 2]), channel(c[n - 1])};
    case ColorSpace::cmyk: {
        if (n < 4) {
            return {};
        }
        const CmykWorkingSpace& through = space.profile ? *space.profile : *cmyk_;
        return cmyk_to_rgb(through, c[n - 4], c[n - 3], c[n - 2], c[n - 1]);
    }
    case ColorSpace::indexed: {
        if (!space.base || space.lookup.empty()) {
            return {};
        }
        const double last = n == 0 ? 0.0 : c[n - 1];
        // The index is limited to 0..hival and loses its fraction. With hival 3 and an RGB base,
        // 2.7 selects entry 2, which starts at byte 6, and 9 selects entry 3 at byte 9.
        const double index = std::trunc(std::clamp(std::isnan(last) ? 0.0 : last, 0.0,
                                                   static_cast<double>(std::max(0, space.hival))));
        const std::size_t width = static_cast<std::size_t>(std::max(0, space.base->components));
        const std::size_t start = static_cast<std::size_t>(index) * width;
        std::vector<double> base(width, 0.0);
        for (std::size_t i = 0; i < width; ++i) {
            // A table that is too short leaves the missing components at 0.
            if (start + i < space.lookup.size()) {
                base[i] = space.lookup[start + i] / 255.0;
            }
        }
        return color_from_components(*space.base, base);
    }
    case ColorSpace::separation: {
        if (space.tint && space.base) {
            std::vector<double> outputs;
            space.tint->evaluate(c, outputs);
            return color_from_components(*space.base, outputs);
        }
        // Without a tint function the strongest colorant sets the darkness: tints 0.2 and 0.6 give
        // 1 - 0.6 = 0.4, a grey level of 102.
        double m = 0;
        for (const double v : c) {
            m = std::max(m, std::isnan(v) ? 0.0 : std::min(v, 1.0));
        }
        const std::uint8_t v = channel(1 - m);
        return {v, v, v};
    }
    case ColorSpace::lab: {
        // Only the lightness, on a scale of 0 to 100, is used; the two colour axes are dropped, so
        // the result is a grey.
        const std::uint8_t v = channel(n == 0 ? 0 : c[0] / 100);
        return {v, v, v};
    }
    default:
        return {};
    }
}

}  // namespace velmor::pdf

/*
 * Builds a fixed list of gradient definitions in memory and gives out read-only views of it, whole
 * or by id. Both public functions go through table(), whose local static runs make_presets() on
 * the first call and returns the same vector from then on. The rows are put together by three
 * small helpers: two fill in the fields that don't vary from row to row, and solid() joins the
 * stops into a definition. Nothing changes the vector once it is built, so spans and pointers into
 * it hold for as long as the static lives.
 */
#include "core/color/builtin_gradient_presets.h"

#include <initializer_list>
#include <vector>

namespace velmor {

namespace {

// The values are passed by position, so they have to follow the field order of GradientColorStop.
// The 0.5f and the final 0.0f are the same for all stops in the table. Rows name a kind only where
// it differs from plain color, which is the case in the first two presets.
GradientColorStop stop(float location, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                       GradientColorStopKind kind = GradientColorStopKind::color) {
    return GradientColorStop{location, RgbColor{r, g, b}, 0.5f, kind, 0.0f};
}

GradientAlphaStop alpha(float location, float opacity) { return GradientAlphaStop{location, opacity, 0.5f}; }

// A default definition with the stops; fully opaque at both ends when no
// opacity stops are given.
GradientDefinition solid(std::initializer_list<GradientColorStop> colors,
                         std::initializer_list<GradientAlphaStop> alphas) {
    // Only the two stop lists are replaced; the other fields of the definition keep their
    // defaults.
    GradientDefinition definition;
    definition.color_stops.assign(colors.begin(), colors.end());
    definition.alpha_stops.assign(alphas.begin(), alphas.end());
    // A row may pass {} for opacity: Sepia Wash, for example, ends up with opacity 1 at location 0
    // and at location 1. A definition from here therefore never has an empty opacity list.
    if (definition.alpha_stops.empty()) {
        definition.alpha_stops = {alpha(0.0f, 1.0f), alpha(1.0f, 1.0f)};
    }
    return definition;
}

// The push order is the order callers see through the span. The id is the lookup key, so changing
// one makes find_builtin_gradient_preset() return null for the old text.
std::vector<BuiltinGradientPreset> make_presets() {
    std::vector<BuiltinGradientPreset> presets;
    // Matches the number of rows below, so the vector doesn't reallocate while it fills. A row
    // beyond that would still work, at the cost of one regrowth.
    presets.reserve(20);
    presets.push_back({"6b31e700-0001-4f15-9d31-200000000001", "Foreground to Background", "Essentials", 1,
                       solid({stop(0.0f, 0, 0, 0, GradientColorStopKind::foreground), stop(1.0f, 255, 255, 255, GradientColorStopKind::background)},
                             {alpha(0.0f, 1.0f), alpha(1.0f, 1.0f)})});
    // Both ends have the same colour and kind, so the fade comes from opacity alone, falling from
    // 1 to 0.
    presets.push_back({"6b31e700-0002-4f15-9d31-200000000002", "Foreground to Transparent", "Essentials", 1,
                       solid({stop(0.0f, 0, 0, 0, GradientColorStopKind::foreground), stop(1.0f, 0, 0, 0, GradientColorStopKind::foreground)},
                             {alpha(0.0f, 1.0f), alpha(1.0f, 0.0f)})});
    presets.push_back({"6b31e700-0003-4f15-9d31-200000000003", "Black to White", "Essentials", 1,
                       solid({stop(0.0f, 0, 0, 0), stop(1.0f, 255, 255, 255)},
                             {alpha(0.0f, 1.0f), alpha(1.0f, 1.0f)})});
    presets.push_back({"6b31e700-0004-4f15-9d31-200000000004", "White to Transparent", "Essentials", 1,
                       solid({stop(0.0f, 255, 255, 255), stop(1.0f, 255, 255, 255)},
                             {alpha(0.0f, 1.0f), alpha(1.0f, 0.0f)})});
    // The fall from near white to mid grey takes just 0.07 of the length, from 0.48 to 0.55, which
    // gives the sharp edge of the shine.
    presets.push_back({"6b31e700-0005-4f15-9d31-200000000005", "Neutral Shine", "Essentials", 1,
                       solid({stop(0.0f, 32, 36, 43), stop(0.48f, 248, 250, 255), stop(0.55f, 107, 114, 128), stop(1.0f, 17, 19, 24)},
                             {})});
    presets.push_back({"6b31e700-0006-4f15-9d31-200000000006", "Teal Shadows, Warm Highlights", "Photo Toning", 1,
                       solid({stop(0.0f, 14, 58, 70), stop(0.5f, 117, 107, 98), stop(1.0f, 242, 181, 107)},
                             {})});
    presets.push_back({"6b31e700-0007-4f15-9d31-200000000007", "Blue Shadows, Gold Highlights", "Photo Toning", 1,
                       solid({stop(0.0f, 23, 42, 92), stop(0.52f, 116, 107, 112), stop(1.0f, 245, 208, 111)},
                             {})});
    presets.push_back({"6b31e700-0008-4f15-9d31-200000000008", "Sepia Wash", "Photo Toning", 1,
                       solid({stop(0.0f, 43, 27, 18), stop(0.48f, 140, 90, 50), stop(1.0f, 241, 223, 192)},
                             {})});
    presets.push_back({"6b31e700-0009-4f15-9d31-200000000009", "Cyanotype", "Photo Toning", 1,
                       solid({stop(0.0f, 8, 28, 51), stop(0.55f, 31, 107, 140), stop(1.0f, 217, 243, 242)},
                             {})});
    // The counter inside the id runs in decimal digits, so 0009 is followed by 0010, and the last
    // group ends in the same digits.
    presets.push_back({"6b31e700-0010-4f15-9d31-200000000010", "Faded Film", "Photo Toning", 1,
                       solid({stop(0.0f, 27, 38, 54), stop(0.45f, 124, 113, 105), stop(0.78f, 216, 180, 154), stop(1.0f, 255, 241, 211)},
                             {})});
    presets.push_back({"6b31e700-0011-4f15-9d31-200000000011", "Golden Hour", "Light & Atmosphere", 1,
                       solid({stop(0.0f, 90, 33, 72), stop(0.42f, 215, 103, 56), stop(0.72f, 255, 199, 107), stop(1.0f, 255, 240, 189)},
                             {})});
    presets.push_back({"6b31e700-0012-4f15-9d31-200000000012", "Sunset Sky", "Light & Atmosphere", 1,
                       solid({stop(0.0f, 20, 42, 94), stop(0.4f, 108, 63, 135), stop(0.72f, 231, 102, 85), stop(1.0f, 255, 198, 109)},
                             {})});
    presets.push_back({"6b31e700-0013-4f15-9d31-200000000013", "Dawn Mist", "Light & Atmosphere", 1,
                       solid({stop(0.0f, 87, 107, 140), stop(0.4f, 183, 166, 201), stop(0.72f, 245, 198, 182), stop(1.0f, 238, 245, 242)},
                             {})});
    presets.push_back({"6b31e700-0014-4f15-9d31-200000000014", "Night Sky", "Light & Atmosphere", 1,
                       solid({stop(0.0f, 5, 8, 22), stop(0.55f, 20, 42, 94), stop(1.0f, 75, 63, 143)},
                             {})});
    presets.push_back({"6b31e700-0015-4f15-9d31-200000000015", "Firelight", "Light & Atmosphere", 1,
                       solid({stop(0.0f, 58, 6, 4), stop(0.38f, 179, 38, 18), stop(0.68f, 242, 118, 29), stop(1.0f, 255, 224, 131)},
                             {})});
    presets.push_back({"6b31e700-0016-4f15-9d31-200000000016", "Comic Pop", "Illustration", 1,
                       solid({stop(0.0f, 0, 200, 255), stop(0.35f, 109, 76, 255), stop(0.68f, 255, 61, 154), stop(1.0f, 255, 216, 74)},
                             {})});
    presets.push_back({"6b31e700-0017-4f15-9d31-200000000017", "Neon Spectrum", "Illustration", 1,
                       solid({stop(0.0f, 50, 16, 92), stop(0.25f, 0, 108, 255), stop(0.5f, 0, 240, 208), stop(0.72f, 183, 255, 60), stop(1.0f, 255, 60, 172)},
                             {})});
    presets.push_back({"6b31e700-0018-4f15-9d31-200000000018", "Metal Shine", "Illustration", 1,
                       solid({stop(0.0f, 17, 19, 24), stop(0.28f, 110, 118, 129), stop(0.48f, 247, 250, 255), stop(0.6f, 122, 131, 142), stop(1.0f, 24, 27, 32)},
                             {})});
    // Pairs of stops with equal colours make three flat bands: 0 to 0.49, 0.5 to 0.74 and 0.75 to
    // 1. The change from one band to the next is squeezed into the 0.01 gaps between them.
    presets.push_back({"6b31e700-0019-4f15-9d31-200000000019", "Cel Shade", "Illustration", 1,
                       solid({stop(0.0f, 29, 42, 68), stop(0.49f, 29, 42, 68), stop(0.5f, 92, 134, 214), stop(0.74f, 92, 134, 214), stop(0.75f, 216, 231, 255), stop(1.0f, 216, 231, 255)},
                             {})});
    presets.push_back({"6b31e700-0020-4f15-9d31-200000000020", "Jewel Tone", "Illustration", 1,
                       solid({stop(0.0f, 11, 61, 46), stop(0.33f, 0, 163, 122), stop(0.66f, 29, 112, 201), stop(1.0f, 110, 54, 184)},
                             {})});
    return presets;
}

// The language runs this initialiser once even when several threads arrive together. If
// make_presets() throws, the next call tries again.
const std::vector<BuiltinGradientPreset>& table() {
    static const std::vector<BuiltinGradientPreset> presets = make_presets();
    return presets;
}

}  // namespace

// The span points straight into the static vector, so nothing is copied.
std::span<const BuiltinGradientPreset> builtin_gradient_presets() { return table(); }

const BuiltinGradientPreset* find_builtin_gradient_preset(std::string_view id) {
    for (const BuiltinGradientPreset& preset : table()) {
        // Compares the text, not the pointers, so `id` needs no terminator and may come from any
        // buffer. An empty id matches no row, as none has an empty uuid.
        if (id == preset.uuid) {
            return &preset;
        }
    }
    return nullptr;
}

}  // namespace velmor

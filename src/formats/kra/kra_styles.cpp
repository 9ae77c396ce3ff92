// The layer styles of a Krita document: its embedded style library, its
// patterns, and the global light that the styles in use agree on.

#include "formats/kra/kra_document_p.h"

#include <cmath>
#include <set>

namespace velmor::kra::detail {

namespace {

// The library is read only up to what the style reader itself accepts.
constexpr std::uint64_t kStyleLibraryCap = 536870912;
// Only the first four bytes of such a resource are used, so a small cap suffices.
constexpr std::uint64_t kLightResourceCap = 64;

// Reads the first four bytes as a big-endian signed number. The fallback stands in for a resource
// that is missing, shorter than four bytes or outside -360 to 360. For example 00 00 00 78 gives
// 120 and FF FF FF E2 gives -30.
std::int32_t light_resource(ReadState& state, const std::string& id, std::int32_t fallback) {
    const auto bytes = state.archive->extract(state.image_folder + "annotations/PSD Resource Block: " + id,
                                              kLightResourceCap);
    if (!bytes || bytes->size() < 4) {
        return fallback;
    }
    const auto value = static_cast<std::int32_t>(std::uint32_t((*bytes)[0]) << 24 | std::uint32_t((*bytes)[1]) << 16 |
                                                 std::uint32_t((*bytes)[2]) << 8 | std::uint32_t((*bytes)[3]));
    return value >= -360 && value <= 360 ? value : fallback;
}

// Records the angle of an enabled effect that follows the global light. Rounding and folding into
// -179 to 180 make equal directions compare equal: 270 and -90 both become -90, and -180 becomes
// 180. The finite and range tests come first because lround has no defined result for NaN or
// infinity.
void note_angle(bool enabled, bool global, float angle, std::set<std::int32_t>& angles) {
    if (!enabled || !global || !std::isfinite(angle) || std::fabs(angle) > 360.0f) {
        return;
    }
    auto a = static_cast<std::int32_t>(std::lround(angle));
    if (a < -179) {
        a += 360;
    }
    if (a >= 181) {
        a -= 360;
    }
    angles.insert(a);
}

}  // namespace

// Without a readable library the function returns early and leaves the document's global light and
// build.styles as they were.
void read_styles(ReadState& state, BuildState& build, const std::set<std::string>& style_uuids) {
    const auto bytes = state.archive->extract(state.image_folder + "annotations/layerstyles.asl", kStyleLibraryCap);
    if (!bytes) {
        return;
    }
    std::string error;
    const psd::PatternLibraryLimits limits{536870912, 268435456, 1342177280};
    const std::optional<psd::AslReadResult> library = psd::read_asl(*bytes, error, nullptr, limits);
    if (!library) {
        add_unique(state.list(NoticeList::style_notes), "layer styles could not be read (" + error + ")");
        return;
    }
    for (const PatternResource& pattern : library->patterns) {
        build.document.metadata().pattern_store.adopt(pattern);
    }
    GlobalLight light;
    light.angle_degrees = light_resource(state, "1037", 120);
    light.altitude_degrees = light_resource(state, "1049", 30);
    std::set<std::int32_t> angles;
    for (const psd::AslStyle& entry : library->styles) {
        // Hidden styles and styles that no given uuid refers to have no say in the light.
        if (!entry.style.effects_visible || !style_uuids.contains(normalized_uuid(entry.id))) {
            continue;
        }
        for (const LayerDropShadow& shadow : entry.style.drop_shadows) {
            note_angle(shadow.enabled, shadow.use_global_light, shadow.angle_degrees, angles);
        }
        for (const LayerInnerShadow& shadow : entry.style.inner_shadows) {
            note_angle(shadow.enabled, shadow.use_global_light, shadow.angle_degrees, angles);
        }
        for (const LayerBevelEmboss& bevel : entry.style.bevels) {
            note_angle(bevel.enabled, bevel.use_global_light, bevel.angle_degrees, angles);
        }
    }
    // One shared angle overrides the resource value. With no angle, or with several that differ,
    // the resource or its fallback stands.
    if (angles.size() == 1) {
        light.angle_degrees = *angles.begin();
    }
    build.document.set_global_light(light);
    // A second pass, because the light is final only after the first has seen every style. Unused
    // and hidden styles are stored too, and a later entry with the same normalized uuid replaces
    // an earlier one.
    for (const psd::AslStyle& entry : library->styles) {
        psd::AslStyle copy = entry;
        copy.style.apply_global_light(light);
        build.styles[normalized_uuid(copy.id)] = std::move(copy);
    }
    for (const std::string& note : library->notes) {
        add_unique(state.list(NoticeList::style_notes), note);
    }
}

}  // namespace velmor::kra::detail

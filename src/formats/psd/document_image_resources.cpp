/*
 * Builds the image resource section of a file being written by editing the records preserved from
 * the file that was read. image_resources_for_document runs a fixed series of steps over one
 * shared vector of ImageResource, which the helpers take by reference and change in place. The
 * order matters: preserved records are loaded first, because later steps test whether a record is
 * already there, and the list is turned into bytes last. The document is not modified; where its
 * current state and a preserved record disagree on light, paths, resolution or guides, the
 * document wins.
 */
#include "formats/psd/document_image_resources.h"

#include "formats/psd/document_path_resources.h"
#include "formats/psd/file_info_lift.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/own_resources.h"
#include "formats/psd/write_services_p.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace velmor::psd {

namespace {

constexpr std::uint16_t kResolution = 1005;
constexpr std::uint16_t kAlphaNames = 1006;
constexpr std::uint16_t kDisplayInfo = 1007;
constexpr std::uint16_t kLinkGroups = 1026;
constexpr std::uint16_t kGridGuides = 1032;
constexpr std::uint16_t kThumbnailOld = 1033;
constexpr std::uint16_t kThumbnail = 1036;
constexpr std::uint16_t kGlobalAngle = 1037;
constexpr std::uint16_t kIccProfile = 1039;
constexpr std::uint16_t kUnicodeAlphaNames = 1045;
constexpr std::uint16_t kGlobalAltitude = 1049;
constexpr std::uint16_t kAlphaIdentifiers = 1053;
constexpr std::uint16_t kGroupEnabled = 1072;
constexpr std::uint16_t kDisplayInfoVersioned = 1077;

// Values at which a light or grid record may be left out, provided nothing else asks for one.
constexpr std::int32_t kDefaultGlobalAngle = 120;
constexpr std::int32_t kDefaultGlobalAltitude = 30;
constexpr std::int32_t kDefaultGridCycle = 576;

bool has_resource(const std::vector<ImageResource>& resources, std::uint16_t id) {
    return std::any_of(resources.begin(), resources.end(), [id](const ImageResource& r) { return r.id == id; });
}

void remove_resources(std::vector<ImageResource>& resources, std::initializer_list<std::uint16_t> ids) {
    for (const std::uint16_t id : ids) {
        remove_image_resource(resources, id);
    }
}

// An empty list is a valid start for the later steps: after a failed parse the section is built
// from the document's state alone. Exceptions other than std::runtime_error still reach the
// caller.
std::vector<ImageResource> preserved_resources(const Document& document) {
    // A cut-off name or size field throws; a section that does not parse is
    // dropped like a malformed one.
    try {
        std::optional<std::vector<ImageResource>> parsed =
            read_image_resources(document.metadata().raw_image_resources);
        if (parsed) {
            return std::move(*parsed);
        }
    } catch (const std::runtime_error&) {
    }
    return {};
}

// Searches groups depth first and stops at the first style that uses the light. A layer without
// children ends the recursion, since any_of over an empty list is false.
bool any_layer_uses_global_light(const std::vector<Layer>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
        return layer.layer_style().uses_global_light() || any_layer_uses_global_light(layer.children());
    });
}

std::vector<std::uint8_t> i32_payload(std::int32_t value) {
    // Shifting the unsigned form keeps negative values well defined: 120 gives 00 00 00 78 and -30
    // gives FF FF FF E2, high byte first.
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

void write_global_light(std::vector<ImageResource>& resources, std::uint16_t id, std::int32_t value,
                        std::int32_t default_value, bool style_uses_light) {
    // A default value is still written when a record exists. If the file came with angle 90 and
    // the document now says 120, skipping the write would leave the old 90 in place.
    if (value != default_value || style_uses_light || has_resource(resources, id)) {
        upsert_image_resource(resources, id, i32_payload(value));
    }
}

// The three lists split ids 1012 to 1018 into kept sets: 1012 and 1015 for modes 0, 1 and 7; 1014,
// 1017 and 1018 for mode 8; 1013 and 1016 for the rest. Each list removes what the other two cases
// keep, so a further id has to go into two of them.
void remove_mode_foreign_resources(std::vector<ImageResource>& resources, std::uint16_t color_mode) {
    switch (color_mode) {
    case 0:
    case 1:
    case 7:
        remove_resources(resources, {1013, 1014, 1016, 1017, 1018});
        break;
    case 8:
        remove_resources(resources, {1012, 1013, 1015, 1016});
        break;
    default:
        remove_resources(resources, {1012, 1014, 1015, 1017, 1018});
        break;
    }
}

bool grid_needs_resource(const Document& document, bool had_grid_record) {
    const DocumentGridSettings& grid = document.grid_settings();
    // A cycle of 0 or less counts as not set, so cycles of 0 and 576 without guides or an earlier
    // record produce no grid record.
    const auto custom = [](std::int32_t cycle) { return cycle > 0 && cycle != kDefaultGridCycle; };
    // An earlier record forces a rewrite even with no guides left; otherwise its preserved bytes
    // would bring deleted guides back.
    return !document.guides().empty() || custom(grid.horizontal_cycle) || custom(grid.vertical_cycle) ||
           had_grid_record;
}

void write_link_groups(std::vector<ImageResource>& resources, const Document& document) {
    const std::vector<std::uint16_t> values = layer_link_groups_in_record_order(document.layers());
    const bool all_zero = std::all_of(values.begin(), values.end(), [](std::uint16_t v) { return v == 0; });
    // All-zero values are dropped only when no link record was preserved. With one present, zeros
    // are written over it, so links removed in the document do not survive in the file.
    if (values.empty() || (all_zero && !has_resource(resources, kLinkGroups))) {
        remove_resources(resources, {kLinkGroups, kGroupEnabled});
        return;
    }
    // Two bytes per value, high byte first: the values 0 and 258 become 00 00 01 02.
    std::vector<std::uint8_t> links;
    links.reserve(values.size() * 2);
    for (const std::uint16_t v : values) {
        links.push_back(static_cast<std::uint8_t>(v >> 8));
        links.push_back(static_cast<std::uint8_t>(v));
    }
    upsert_image_resource(resources, kLinkGroups, std::move(links));
    // One byte per value, so this record has as many entries as the link record above. Preserved
    // flags are overwritten with 1.
    upsert_image_resource(resources, kGroupEnabled, std::vector<std::uint8_t>(values.size(), 1));
}

}  // namespace

std::vector<std::uint8_t> image_resources_for_document(const Document& document,
                                                       std::span<const CompositeChannelInfo> channels,
                                                       std::uint16_t color_mode,
                                                       const std::vector<std::uint8_t>* icc_profile,
                                                       const std::vector<std::uint8_t>* thumbnail, bool layered) {
    constexpr std::uint16_t kRgb = 3;
    std::vector<ImageResource> resources = preserved_resources(document);

    add_file_info_resources(resources, document.file_info());

    // An encoder that produced nothing gives an empty payload; the thumbnail
    // carried with the file information then stays.
    if (thumbnail != nullptr && !thumbnail->empty()) {
        // Both thumbnail ids go before the new one is added, so an older picture cannot remain
        // beside it. This has to follow the file information step, which may bring in a thumbnail
        // of its own.
        remove_resources(resources, {kThumbnailOld, kThumbnail});
        upsert_image_resource(resources, kThumbnail, *thumbnail);
    }

    if (color_mode == kRgb) {
        const std::map<std::string, std::string>& entries = document.metadata().text_entries;
        const auto source_mode = entries.find("psd.color_mode");
        if (source_mode != entries.end() && source_mode->second != "RGB") {
            remove_image_resource(resources, kIccProfile);
        }
    }
    remove_mode_foreign_resources(resources, color_mode);

    // Tells grid_needs_resource that a record was present before this function wrote one.
    const bool had_grid_record = has_resource(resources, kGridGuides);

    const bool style_uses_light = any_layer_uses_global_light(document.layers());
    const GlobalLight& light = document.metadata().global_light;
    write_global_light(resources, kGlobalAngle, light.angle_degrees, kDefaultGlobalAngle, style_uses_light);
    write_global_light(resources, kGlobalAltitude, light.altitude_degrees, kDefaultGlobalAltitude, style_uses_light);

    upsert_document_path_resources(resources, document);

    // Written without a condition, unlike the light and grid records, so a preserved resolution is
    // replaced by the current print settings.
    upsert_image_resource(resources, kResolution, resolution_resource_payload(document.print_settings()));

    if (grid_needs_resource(document, had_grid_record)) {
        upsert_image_resource(resources, kGridGuides,
                              grid_guides_resource_payload(document.grid_settings(), document.guides()));
    }

    // The pointer has three states: null leaves the choice to the colour mode, empty bytes remove
    // the record, and other bytes replace it. With null and a mode other than 3, neither branch
    // runs.
    if (icc_profile != nullptr) {
        if (icc_profile->empty()) {
            remove_image_resource(resources, kIccProfile);
        } else {
            upsert_image_resource(resources, kIccProfile, *icc_profile);
        }
    } else if (color_mode == kRgb) {
        const std::vector<std::uint8_t>& own = document.color_state().icc_profile;
        // The document's own profile decides here, so an empty one must also take out a preserved
        // record, which would otherwise describe colours the document no longer claims.
        if (own.empty()) {
            remove_image_resource(resources, kIccProfile);
        } else {
            upsert_image_resource(resources, kIccProfile, own);
        }
    }

    if (!channels.empty()) {
        // These five records are built from the same channel list and are replaced or removed as a
        // group, so names, identifiers and display settings cannot disagree about which channels
        // the file holds.
        upsert_image_resource(resources, kAlphaNames, alpha_channel_names_resource(channels));
        upsert_image_resource(resources, kUnicodeAlphaNames, unicode_alpha_channel_names_resource(channels));
        upsert_image_resource(resources, kAlphaIdentifiers, alpha_channel_identifiers_resource(channels));
        upsert_image_resource(resources, kDisplayInfo, display_info_resource(channels, false));
        upsert_image_resource(resources, kDisplayInfoVersioned, display_info_resource(channels, true));
    } else {
        remove_resources(resources,
                         {kAlphaNames, kUnicodeAlphaNames, kAlphaIdentifiers, kDisplayInfo, kDisplayInfoVersioned});
    }

    update_own_resources(resources, document, layered);

    if (layered) {
        write_link_groups(resources, document);
    } else {
        // The link values follow the layer records, which the flat writer does not supply, so
        // preserved ones would have nothing to refer to.
        remove_resources(resources, {kLinkGroups, kGroupEnabled});
    }

    return write_image_resources(resources);
}

}  // namespace velmor::psd

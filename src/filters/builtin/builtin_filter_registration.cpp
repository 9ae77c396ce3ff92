/*
 * Fills a registry from a constant table of ids and display names, one definition per row and in
 * table order. Each definition gets its catalog and a default apply function: the ready-made
 * starter if the id has one, otherwise a closure that runs the filter through its catalog. That
 * closure builds a registry of its own whenever it runs, so it holds no reference to the one being
 * filled.
 */
#include "filters/builtin/builtin_filter_registration.h"

#include "filters/builtin/builtin_filter_catalog.h"
#include "filters/builtin/builtin_filter_starters_p.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmor {

namespace {

// Both fields view string literals. The id must stay a whole literal, since its data pointer is
// later used as a C string.
struct Registration {
    std::string_view id;
    std::string_view display_name;
};

// Row order is registration order. The size is written out: a row too many does not compile, while
// a row too few leaves an entry with an empty id, so change the number along with the rows.
constexpr std::array<Registration, 57> kRegistrations{{
    {"velmor.filters.invert", "Invert"},
    {"velmor.filters.brightness_contrast", "Brightness/Contrast"},
    {"velmor.filters.grayscale", "Grayscale"},
    {"velmor.filters.desaturate", "Desaturate"},
    {"velmor.filters.auto_tone", "Auto Tone"},
    {"velmor.filters.auto_contrast", "Auto Contrast"},
    {"velmor.filters.auto_color", "Auto Color"},
    {"velmor.filters.soft_glow", "Soft Glow"},
    {"velmor.filters.punchy_color", "Punchy Color"},
    {"velmor.filters.noir", "Noir"},
    {"velmor.filters.cinematic_matte", "Cinematic Matte"},
    {"velmor.filters.vintage_fade", "Vintage Fade"},
    {"velmor.filters.sepia", "Vintage Sepia"},
    {"velmor.filters.threshold", "Threshold"},
    {"velmor.filters.posterize", "Posterize"},
    {"velmor.filters.box_blur", "Box Blur"},
    {"velmor.filters.sharpen", "Sharpen"},
    {"velmor.filters.unsharp_mask", "Unsharp Mask"},
    {"velmor.filters.gaussian_blur", "Gaussian Blur"},
    {"velmor.filters.motion_blur", "Motion Blur"},
    {"velmor.filters.radial_blur", "Radial Blur"},
    {"velmor.filters.edge_detect", "Edge Detect"},
    {"velmor.filters.emboss", "Emboss"},
    {"velmor.filters.glowing_edges", "Glowing Edges"},
    {"velmor.filters.twirl", "Twirl"},
    {"velmor.filters.wave", "Wave"},
    {"velmor.filters.pinch_bloat", "Pinch/Bloat"},
    {"velmor.filters.clouds", "Clouds"},
    {"velmor.filters.pixelate", "Pixel Mosaic"},
    {"velmor.filters.color_halftone", "Color Halftone"},
    {"velmor.filters.film_grain", "Analog Grain"},
    {"velmor.filters.add_noise", "Add Noise"},
    {"velmor.filters.vignette", "Lens Vignette"},
    {"velmor.filters.high_pass", "High Pass"},
    {"velmor.filters.median", "Median"},
    {"velmor.filters.dust_and_scratches", "Dust & Scratches"},
    {"velmor.filters.surface_blur", "Surface Blur"},
    {"velmor.filters.lens_blur", "Lens Blur"},
    {"velmor.filters.iris_blur", "Iris Blur"},
    {"velmor.filters.tilt_shift_blur", "Tilt-Shift Blur"},
    {"velmor.filters.plastic_wrap", "Plastic Wrap"},
    {"velmor.filters.blur", "Blur"},
    {"velmor.filters.blur_more", "Blur More"},
    {"velmor.filters.average", "Average"},
    {"velmor.filters.sharpen_more", "Sharpen More"},
    {"velmor.filters.sharpen_edges", "Sharpen Edges"},
    {"velmor.filters.diffuse", "Diffuse"},
    {"velmor.filters.extrude", "Extrude"},
    {"velmor.filters.find_edges", "Find Edges"},
    {"velmor.filters.solarize", "Solarize"},
    {"velmor.filters.tiles", "Tiles"},
    {"velmor.filters.trace_contour", "Trace Contour"},
    {"velmor.filters.wind", "Wind"},
    {"velmor.filters.difference_clouds", "Difference Clouds"},
    {"velmor.filters.fibers", "Fibers"},
    {"velmor.filters.flame", "Flame"},
    {"velmor.filters.lens_flare", "Lens Flare"},
}};

// The default invocation of the id, black on white, through a private
// registry of the built-in catalogs (the looks find their child filters
// there).
std::function<void(PixelBuffer&)> catalog_defaults(const char* id) {
    // Captures the bare pointer, not a copy of the text, so the id must outlive the returned
    // function. The literals in the table do.
    return [id](PixelBuffer& pixels) {
        // Checked before anything else, so a buffer of another depth is refused with its pixels
        // unchanged.
        if (pixels.format().depth != BitDepth::u8) {
            throw std::invalid_argument("Starter built-in filters support UInt8 buffers only");
        }
        // Local to the call, so runs share no state, at the price of registering all the filters
        // again each time.
        FilterRegistry registry;
        for (const std::string_view other : builtin_filter_ids()) {
            // The registry never leaves this function, so the id also serves as display name, and
            // an empty lambda fills the apply slot.
            registry.register_filter(
                FilterDefinition{std::string(other), std::string(other), [](PixelBuffer&) {}, builtin_filter_catalog(other)});
        }
        const FilterInvocation invocation = registry.default_invocation(id, RgbColor{0, 0, 0}, RgbColor{255, 255, 255});
        registry.apply(invocation, pixels, nullptr);
    };
}

}  // namespace

// There is no rollback: if register_filter throws partway, the rows before it stay registered.
void register_builtin_filters(FilterRegistry& registry) {
    for (const Registration& row : kRegistrations) {
        FilterDefinition definition;
        definition.id = std::string(row.id);
        definition.display_name = std::string(row.display_name);
        // A starter that tests false means the id has none and takes the catalog route below.
        if (const builtin_filters::Starter starter = builtin_filters::builtin_filter_starter(row.id)) {
            definition.default_apply = starter;
        } else {
            // data() drops the length, which works only because each id views a whole
            // null-terminated literal.
            definition.default_apply = catalog_defaults(row.id.data());
        }
        definition.catalog = builtin_filter_catalog(row.id);
        // Moving is fine here because every turn of the loop starts with a new definition.
        registry.register_filter(std::move(definition));
    }
}

}  // namespace velmor

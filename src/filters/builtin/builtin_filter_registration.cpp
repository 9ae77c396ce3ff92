#include "filters/builtin/builtin_filter_registration.h"

#include "core/model/rect.h"
#include "core/model/smart_filter_stack.h"
#include "filters/builtin/builtin_filter_catalog.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/kernels/classic_kernels.h"
#include "filters/kernels/high_pass_unsharp_mask.h"
#include "filters/kernels/median.h"
#include "filters/kernels/plastic_wrap.h"
#include "filters/kernels/smart_filter_effects.h"
#include "filters/kernels/surface_blur.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmor {

namespace {

using Starter = void (*)(PixelBuffer& pixels);

// The depth check and channel guard every starter begins with: false when
// there is nothing to do.
bool starter_can_run(const PixelBuffer& pixels, int min_channels = 3) {
    if (pixels.format().depth != BitDepth::u8) {
        throw std::invalid_argument("Starter built-in filters support UInt8 buffers only");
    }
    return pixels.format().channel_count >= min_channels && !pixels.empty();
}

template <typename Op>
void each_pixel(PixelBuffer& pixels, Op&& op) {
    const int channels = pixels.format().channel_count;
    std::uint8_t* p = pixels.data().data();
    const std::size_t count = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height());
    for (std::size_t i = 0; i < count; ++i, p += channels) {
        op(p);
    }
}

int luma(const std::uint8_t* p) noexcept { return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100; }

template <typename Render>
void staged_starter(PixelBuffer& pixels, Render&& render) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const Rect bounds = Rect::from_size(pixels.width(), pixels.height());
    stage_rgba_and_render(pixels, [&](PixelBuffer& rgba) { return render(std::as_const(rgba), bounds); });
}

void invert_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels, 1)) {
        return;
    }
    const int colours = std::min<int>(pixels.format().channel_count, 3);
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < colours; ++c) {
            p[c] = static_cast<std::uint8_t>(255 - p[c]);
        }
    });
}

void brightness_contrast_starter(PixelBuffer& pixels) { (void)starter_can_run(pixels); }

void grayscale_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    each_pixel(pixels, [](std::uint8_t* p) { p[0] = p[1] = p[2] = static_cast<std::uint8_t>(luma(p)); });
}

void sepia_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    each_pixel(pixels, [](std::uint8_t* p) {
        const int r = p[0];
        const int g = p[1];
        const int b = p[2];
        p[0] = static_cast<std::uint8_t>(std::min(255, (393 * r + 769 * g + 189 * b) / 1000));
        p[1] = static_cast<std::uint8_t>(std::min(255, (349 * r + 686 * g + 168 * b) / 1000));
        p[2] = static_cast<std::uint8_t>((272 * r + 534 * g + 131 * b) / 1000);
    });
}

void threshold_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    each_pixel(pixels, [](std::uint8_t* p) {
        p[0] = p[1] = p[2] = (30 * p[0] + 59 * p[1] + 11 * p[2]) > 12799 ? 255 : 0;
    });
}

void posterize_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels, 1)) {
        return;
    }
    const int colours = std::min<int>(pixels.format().channel_count, 3);
    each_pixel(pixels, [&](std::uint8_t* p) {
        for (int c = 0; c < colours; ++c) {
            p[c] = static_cast<std::uint8_t>((p[c] / 64) * 85);
        }
    });
}

void sharpen_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels)) {
        return;
    }
    const PixelBuffer source = pixels;
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = pixels.data().data();
    const auto at = [&](int x, int y) {
        return from + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * channels;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* m = at(x, y);
            const std::uint8_t* l = at(std::max(x - 1, 0), y);
            const std::uint8_t* r = at(std::min(x + 1, width - 1), y);
            const std::uint8_t* a = at(x, std::max(y - 1, 0));
            const std::uint8_t* b = at(x, std::min(y + 1, height - 1));
            std::uint8_t* out = to + (m - from);
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<std::uint8_t>(std::clamp(5 * m[c] - l[c] - r[c] - a[c] - b[c], 0, 255));
            }
        }
    }
}

void film_grain_starter(PixelBuffer& pixels) {
    if (!starter_can_run(pixels, 1)) {
        return;
    }
    const int width = pixels.width();
    const int channels = pixels.format().channel_count;
    const int colours = std::min<int>(channels, 3);
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < width; ++x, p += channels) {
            for (int c = 0; c < colours; ++c) {
                p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + builtin_filters::film_grain_offset(x, y, c, 15), 0, 255));
            }
        }
    }
}

void add_noise_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_add_noise(rgba, bounds, 12.5, false, false, 1, nullptr);
    });
}

void high_pass_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_high_pass(rgba, bounds, 10.0, nullptr);
    });
}

void median_starter(PixelBuffer& pixels) {
    staged_starter(pixels,
                   [](const PixelBuffer& rgba, Rect bounds) { return render_photoshop_median(rgba, bounds, 1.0, nullptr); });
}

void dust_and_scratches_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_dust_and_scratches(rgba, bounds, 1, 0, nullptr);
    });
}

void surface_blur_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_surface_blur(rgba, bounds, 5.0, 15, nullptr);
    });
}

void plastic_wrap_starter(PixelBuffer& pixels) {
    staged_starter(pixels,
                   [](const PixelBuffer& rgba, Rect bounds) { return render_plastic_wrap(rgba, bounds, 9, 7, 5, nullptr); });
}

void average_starter(PixelBuffer& pixels) {
    staged_starter(pixels,
                   [](const PixelBuffer& rgba, Rect bounds) { return render_visible_average(rgba, bounds, nullptr); });
}

template <SmartFilterKind Kind>
void classic_starter(PixelBuffer& pixels) {
    staged_starter(pixels, [](const PixelBuffer& rgba, Rect bounds) {
        return render_photoshop_classic_filter(rgba, bounds, Kind, nullptr);
    });
}

struct Registration {
    std::string_view id;
    std::string_view display_name;
    Starter starter;  // null: the catalog's default invocation through the executor
};

constexpr std::array<Registration, 57> kRegistrations{{
    {"velmor.filters.invert", "Invert", &invert_starter},
    {"velmor.filters.brightness_contrast", "Brightness/Contrast", &brightness_contrast_starter},
    {"velmor.filters.grayscale", "Grayscale", &grayscale_starter},
    {"velmor.filters.desaturate", "Desaturate", &grayscale_starter},
    {"velmor.filters.auto_tone", "Auto Tone", nullptr},
    {"velmor.filters.auto_contrast", "Auto Contrast", nullptr},
    {"velmor.filters.auto_color", "Auto Color", nullptr},
    {"velmor.filters.soft_glow", "Soft Glow", nullptr},
    {"velmor.filters.punchy_color", "Punchy Color", nullptr},
    {"velmor.filters.noir", "Noir", nullptr},
    {"velmor.filters.cinematic_matte", "Cinematic Matte", nullptr},
    {"velmor.filters.vintage_fade", "Vintage Fade", nullptr},
    {"velmor.filters.sepia", "Vintage Sepia", &sepia_starter},
    {"velmor.filters.threshold", "Threshold", &threshold_starter},
    {"velmor.filters.posterize", "Posterize", &posterize_starter},
    {"velmor.filters.box_blur", "Box Blur", nullptr},
    {"velmor.filters.sharpen", "Sharpen", &sharpen_starter},
    {"velmor.filters.unsharp_mask", "Unsharp Mask", nullptr},
    {"velmor.filters.gaussian_blur", "Gaussian Blur", nullptr},
    {"velmor.filters.motion_blur", "Motion Blur", nullptr},
    {"velmor.filters.radial_blur", "Radial Blur", nullptr},
    {"velmor.filters.edge_detect", "Edge Detect", nullptr},
    {"velmor.filters.emboss", "Emboss", nullptr},
    {"velmor.filters.glowing_edges", "Glowing Edges", nullptr},
    {"velmor.filters.twirl", "Twirl", nullptr},
    {"velmor.filters.wave", "Wave", nullptr},
    {"velmor.filters.pinch_bloat", "Pinch/Bloat", nullptr},
    {"velmor.filters.clouds", "Clouds", nullptr},
    {"velmor.filters.pixelate", "Pixel Mosaic", nullptr},
    {"velmor.filters.color_halftone", "Color Halftone", nullptr},
    {"velmor.filters.film_grain", "Analog Grain", &film_grain_starter},
    {"velmor.filters.add_noise", "Add Noise", &add_noise_starter},
    {"velmor.filters.vignette", "Lens Vignette", nullptr},
    {"velmor.filters.high_pass", "High Pass", &high_pass_starter},
    {"velmor.filters.median", "Median", &median_starter},
    {"velmor.filters.dust_and_scratches", "Dust & Scratches", &dust_and_scratches_starter},
    {"velmor.filters.surface_blur", "Surface Blur", &surface_blur_starter},
    {"velmor.filters.lens_blur", "Lens Blur", nullptr},
    {"velmor.filters.iris_blur", "Iris Blur", nullptr},
    {"velmor.filters.tilt_shift_blur", "Tilt-Shift Blur", nullptr},
    {"velmor.filters.plastic_wrap", "Plastic Wrap", &plastic_wrap_starter},
    {"velmor.filters.blur", "Blur", &classic_starter<SmartFilterKind::blur>},
    {"velmor.filters.blur_more", "Blur More", &classic_starter<SmartFilterKind::blur_more>},
    {"velmor.filters.average", "Average", &average_starter},
    {"velmor.filters.sharpen_more", "Sharpen More", &classic_starter<SmartFilterKind::sharpen_more>},
    {"velmor.filters.sharpen_edges", "Sharpen Edges", &classic_starter<SmartFilterKind::sharpen_edges>},
    {"velmor.filters.diffuse", "Diffuse", nullptr},
    {"velmor.filters.extrude", "Extrude", nullptr},
    {"velmor.filters.find_edges", "Find Edges", nullptr},
    {"velmor.filters.solarize", "Solarize", nullptr},
    {"velmor.filters.tiles", "Tiles", nullptr},
    {"velmor.filters.trace_contour", "Trace Contour", nullptr},
    {"velmor.filters.wind", "Wind", nullptr},
    {"velmor.filters.difference_clouds", "Difference Clouds", nullptr},
    {"velmor.filters.fibers", "Fibers", nullptr},
    {"velmor.filters.flame", "Flame", nullptr},
    {"velmor.filters.lens_flare", "Lens Flare", nullptr},
}};

// The default invocation of the id, black on white, through a private
// registry of the built-in catalogs (the looks find their child filters
// there).
std::function<void(PixelBuffer&)> catalog_defaults(const char* id) {
    return [id](PixelBuffer& pixels) {
        if (pixels.format().depth != BitDepth::u8) {
            throw std::invalid_argument("Starter built-in filters support UInt8 buffers only");
        }
        FilterRegistry registry;
        for (const std::string_view other : builtin_filter_ids()) {
            registry.register_filter(
                FilterDefinition{std::string(other), std::string(other), [](PixelBuffer&) {}, builtin_filter_catalog(other)});
        }
        const FilterInvocation invocation = registry.default_invocation(id, RgbColor{0, 0, 0}, RgbColor{255, 255, 255});
        registry.apply(invocation, pixels, nullptr);
    };
}

}  // namespace

void register_builtin_filters(FilterRegistry& registry) {
    for (const Registration& row : kRegistrations) {
        FilterDefinition definition;
        definition.id = std::string(row.id);
        definition.display_name = std::string(row.display_name);
        if (row.starter != nullptr) {
            definition.default_apply = row.starter;
        } else {
            definition.default_apply = catalog_defaults(row.id.data());
        }
        definition.catalog = builtin_filter_catalog(row.id);
        registry.register_filter(std::move(definition));
    }
}

}  // namespace velmor

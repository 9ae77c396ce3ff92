/*
 * Runs a built-in filter on a pixel buffer by looking its id up in a constant table of routines
 * and choosing a path by sample depth. An 8-bit buffer is filtered in place beside a snapshot of
 * its former pixels. A deeper one goes through an 8-bit copy, through lookup tables made from the
 * routine itself, or through a DeepImage that is loaded, filtered and stored back. The functions
 * after the dispatcher are called by routines in turn: they number progress over several passes,
 * mix a result with the snapshot, stage RGBA input and run another filter through the registry.
 */
#include "filters/builtin/builtin_filter_executor.h"

#include "core/model/sample_access.h"
#include "filters/builtin/builtin_filter_routines_p.h"
#include "filters/filter_registry.h"
#include "filters/filter_row_bands_p.h"
#include "filters/kernels/deep_filter_support.h"
#include "filters/kernels/deep_image.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmor {

namespace {

// Shared by the 8-bit and the deep path, so a missing routine is refused with the same text at
// either depth.
constexpr const char* kUnknownCatalogued = "Unknown catalogued filter identifier";

using builtin_filters::DeepFilterRun;
using builtin_filters::DeepRoutine;
using builtin_filters::EightBitFilterRun;
using builtin_filters::EightBitRoutine;

// One row of the dispatch table. execute_eight_bit calls eight_bit without testing it, so a row
// must supply that routine. A null deep is allowed, but the id must then not be classed as native
// by deep_filter_support, or the dispatcher throws. Set deep_maps_each_sample only when its
// condition holds strictly, because it lets table lookups replace the routine on 16-bit RGB.
struct BuiltinRoutine {
    std::string_view id;
    EightBitRoutine eight_bit;
    DeepRoutine deep;  // null: no routine at 16 or 32 bits of its own
    // Every colour sample the deep routine writes depends only on the same
    // channel's sample of the same pixel, and on nothing else of the image.
    bool deep_maps_each_sample = false;
};

// Each built-in id with a routine; an id missing here is refused.
constexpr std::array<BuiltinRoutine, 57> kRoutines{{
    {"velmor.filters.invert", &builtin_filters::invert, &builtin_filters::deep_invert, true},
    {"velmor.filters.brightness_contrast", &builtin_filters::brightness_contrast, &builtin_filters::deep_brightness_contrast, true},
    {"velmor.filters.grayscale", &builtin_filters::grayscale, &builtin_filters::deep_grayscale},
    {"velmor.filters.desaturate", &builtin_filters::grayscale, &builtin_filters::deep_grayscale},
    {"velmor.filters.auto_tone", &builtin_filters::auto_tone, nullptr},
    {"velmor.filters.auto_contrast", &builtin_filters::auto_contrast, nullptr},
    {"velmor.filters.auto_color", &builtin_filters::auto_color, nullptr},
    {"velmor.filters.soft_glow", &builtin_filters::soft_glow, nullptr},
    {"velmor.filters.punchy_color", &builtin_filters::punchy_color, nullptr},
    {"velmor.filters.noir", &builtin_filters::noir, nullptr},
    {"velmor.filters.cinematic_matte", &builtin_filters::cinematic_matte, nullptr},
    {"velmor.filters.vintage_fade", &builtin_filters::vintage_fade, nullptr},
    {"velmor.filters.sepia", &builtin_filters::sepia, &builtin_filters::deep_sepia},
    {"velmor.filters.threshold", &builtin_filters::threshold, &builtin_filters::deep_threshold},
    {"velmor.filters.posterize", &builtin_filters::posterize, &builtin_filters::deep_posterize, true},
    {"velmor.filters.box_blur", &builtin_filters::box_blur, &builtin_filters::deep_box_blur_routine},
    {"velmor.filters.sharpen", &builtin_filters::sharpen, &builtin_filters::deep_sharpen_routine},
    {"velmor.filters.unsharp_mask", &builtin_filters::unsharp_mask, &builtin_filters::deep_unsharp_mask_routine},
    {"velmor.filters.gaussian_blur", &builtin_filters::gaussian_blur, &builtin_filters::deep_gaussian_blur_routine},
    {"velmor.filters.motion_blur", &builtin_filters::motion_blur, &builtin_filters::deep_motion_blur_routine},
    {"velmor.filters.radial_blur", &builtin_filters::radial_blur, &builtin_filters::deep_radial_blur_routine},
    {"velmor.filters.film_grain", &builtin_filters::film_grain, nullptr},
    {"velmor.filters.add_noise", &builtin_filters::add_noise, &builtin_filters::deep_add_noise},
    {"velmor.filters.vignette", &builtin_filters::vignette, &builtin_filters::deep_vignette},
    {"velmor.filters.high_pass", &builtin_filters::high_pass, &builtin_filters::deep_high_pass_routine},
    {"velmor.filters.median", &builtin_filters::median, nullptr},
    {"velmor.filters.dust_and_scratches", &builtin_filters::dust_and_scratches, nullptr},
    {"velmor.filters.surface_blur", &builtin_filters::surface_blur, nullptr},
    {"velmor.filters.lens_blur", &builtin_filters::lens_blur, nullptr},
    {"velmor.filters.iris_blur", &builtin_filters::iris_blur, nullptr},
    {"velmor.filters.tilt_shift_blur", &builtin_filters::tilt_shift_blur, nullptr},
    {"velmor.filters.plastic_wrap", &builtin_filters::plastic_wrap, nullptr},
    {"velmor.filters.blur", &builtin_filters::classic_blur, nullptr},
    {"velmor.filters.blur_more", &builtin_filters::classic_blur_more, nullptr},
    {"velmor.filters.average", &builtin_filters::average, nullptr},
    {"velmor.filters.sharpen_more", &builtin_filters::classic_sharpen_more, nullptr},
    {"velmor.filters.sharpen_edges", &builtin_filters::classic_sharpen_edges, nullptr},
    {"velmor.filters.twirl", &builtin_filters::twirl, &builtin_filters::deep_twirl_routine},
    {"velmor.filters.wave", &builtin_filters::wave, &builtin_filters::deep_wave_routine},
    {"velmor.filters.pinch_bloat", &builtin_filters::pinch_bloat, &builtin_filters::deep_pinch_bloat_routine},
    {"velmor.filters.pixelate", &builtin_filters::pixelate, &builtin_filters::deep_pixelate_routine},
    {"velmor.filters.color_halftone", &builtin_filters::color_halftone, nullptr},
    {"velmor.filters.edge_detect", &builtin_filters::edge_detect, nullptr},
    {"velmor.filters.emboss", &builtin_filters::emboss, &builtin_filters::deep_emboss_routine},
    {"velmor.filters.glowing_edges", &builtin_filters::glowing_edges, nullptr},
    {"velmor.filters.diffuse", &builtin_filters::native_table, nullptr},
    {"velmor.filters.find_edges", &builtin_filters::native_table, nullptr},
    {"velmor.filters.solarize", &builtin_filters::native_table, nullptr},
    {"velmor.filters.trace_contour", &builtin_filters::native_table, nullptr},
    {"velmor.filters.clouds", &builtin_filters::clouds, &builtin_filters::deep_clouds},
    {"velmor.filters.difference_clouds", &builtin_filters::difference_clouds, nullptr},
    {"velmor.filters.wind", &builtin_filters::wind, nullptr},
    {"velmor.filters.tiles", &builtin_filters::tiles, nullptr},
    {"velmor.filters.extrude", &builtin_filters::extrude, nullptr},
    {"velmor.filters.lens_flare", &builtin_filters::lens_flare, nullptr},
    {"velmor.filters.fibers", &builtin_filters::native_table, nullptr},
    {"velmor.filters.flame", &builtin_filters::flame, nullptr},
}};

// A row left out of the initializer would stand as an empty id without routines.
// Only the id is tested: under the undefined-behaviour sanitizer GCC cannot
// compare a function's address with null in a constant expression.
static_assert(std::none_of(kRoutines.begin(), kRoutines.end(),
                           [](const BuiltinRoutine& routine) { return routine.id.empty(); }));

// Compares ids whole and in table order. The scan is linear, which costs little because it runs
// per filter call and not per pixel. The pointer refers to the constant table and stays valid for
// the whole program; null means the id has no row.
const BuiltinRoutine* find_routine(std::string_view id) noexcept {
    for (const BuiltinRoutine& routine : kRoutines) {
        if (routine.id == id) {
            return &routine;
        }
    }
    return nullptr;
}

// Filters in place with no rollback: if the routine throws halfway, for instance on a refused
// progress report, the rows it has written stay in the buffer.
void execute_eight_bit(const FilterRegistry& registry, const FilterInvocation& invocation, PixelBuffer& pixels,
                       const FilterProgress* progress) {
    // Taken before the routine writes anything. A routine that reads neighbouring pixels needs
    // their unfiltered values, which are lost from the buffer itself as soon as it is overwritten.
    const PixelBuffer snapshot = pixels;
    const BuiltinRoutine* routine = find_routine(invocation.filter_id);
    if (routine == nullptr) {
        throw std::invalid_argument(kUnknownCatalogued);
    }
    routine->eight_bit(EightBitFilterRun{registry, invocation, pixels, snapshot, progress});
}

// The deep routine of a sample-by-sample filter on a 16-bit RGB buffer of
// three or four channels, through a table per channel made by running the
// routine's own load, routine and store on 65,536 pixels that hold every
// sample value in every channel: the same samples for a fraction of the work.
// Progress goes as the routine's own (each row of the buffer, then all rows),
// and the buffer changes only once every row is mapped.
void execute_through_sample_tables(const FilterRegistry& registry, const FilterInvocation& invocation,
                                   const BuiltinRoutine& routine, PixelBuffer& pixels, const FilterProgress* progress) {
    const PixelFormat format = pixels.format();
    const int channels = format.channel_count;
    // 256 × 256 gives 65,536 pixels, one for each value of a 16-bit sample. The format is the real
    // buffer's, so load and store convert these samples just as they would convert the image's.
    PixelBuffer every_sample(256, 256, format);
    {
        std::uint16_t* samples = reinterpret_cast<std::uint16_t*>(every_sample.data().data());
        for (std::uint32_t v = 0; v < 65536; ++v) {
            // Value v fills all samples of pixel v, counted row by row without padding: with four
            // channels, v = 1000 fills samples 4000 to 4003. Alpha therefore equals colour in each
            // of these pixels, and a routine whose colours depended on alpha would yield wrong
            // tables, which is why deep_maps_each_sample must rule that out.
            std::fill_n(samples + static_cast<std::size_t>(v) * static_cast<std::size_t>(channels), channels,
                        static_cast<std::uint16_t>(v));
        }
    }
    {
        DeepImage image = load_deep_image(every_sample);
        const DeepImage snapshot = copy_deep_image(image);
        // Progress is null because this run covers 256 rows of a made-up image, and its reports
        // would mix with those for the real rows below. The invocation is the caller's, so the
        // tables hold for its parameters alone and are built again on each call.
        routine.deep(DeepFilterRun{registry, invocation, image, snapshot, nullptr});
        store_deep_image(every_sample, image);
    }
    // One table of 65,536 samples per channel, channels of equal tables
    // sharing one and channels the routine leaves alone copied: Brightness/
    // Contrast's three colour channels read 128 KiB of table, which stays in
    // a core's own cache, instead of 512 KiB of interleaved entries.
    const std::uint16_t* every = reinterpret_cast<const std::uint16_t*>(std::as_const(every_sample).data().data());
    // Sized once and not resized afterwards, so the pointers kept in table_of stay valid until the
    // function returns.
    std::vector<std::uint16_t> tables(static_cast<std::size_t>(channels) * 65536);
    std::array<const std::uint16_t*, 4> table_of{};
    std::array<bool, 4> kept{};
    for (int c = 0; c < channels; ++c) {
        std::uint16_t* table = tables.data() + static_cast<std::size_t>(c) * 65536;
        bool identity = true;
        for (std::size_t v = 0; v < 65536; ++v) {
            // Turns interleaved samples into one run per channel. With four channels, channel 2's
            // result for v = 1000 is read from every[4002] and written to tables[132072], which is
            // 2 × 65,536 + 1000.
            table[v] = every[v * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            // One entry that differs from its index is enough to clear the flag, so a kept channel
            // maps all 65,536 values to themselves.
            identity = identity && table[v] == v;
        }
        kept[static_cast<std::size_t>(c)] = identity;
        table_of[static_cast<std::size_t>(c)] = table;
        // Looks for an earlier channel with the same table and takes over its pointer. If the
        // three colour tables are equal, channels 1 and 2 both end up reading channel 0's, and the
        // copies in their own slots go unread.
        for (int d = 0; d < c; ++d) {
            if (std::equal(table, table + 65536, table_of[static_cast<std::size_t>(d)])) {
                table_of[static_cast<std::size_t>(c)] = table_of[static_cast<std::size_t>(d)];
                break;
            }
        }
    }
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t row_samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // A separate destination keeps the image intact while rows are mapped, so an exception from a
    // progress report leaves the caller's pixels as they were.
    PixelBuffer mapped(width, height, format);
    const std::uint16_t* from = reinterpret_cast<const std::uint16_t*>(std::as_const(pixels).data().data());
    std::uint16_t* to = reinterpret_cast<std::uint16_t*>(mapped.data().data());
    // The bounds count samples, not pixels, and must be multiples of kChannels, which whole rows
    // give. Having the channel count as a template argument fixes the step at compile time and
    // drops the fourth access for three channels, where table_of[3] is null and must not be read.
    const auto map_rows = [&]<int kChannels>(std::size_t first, std::size_t last) {
        const std::uint16_t* t0 = table_of[0];
        const std::uint16_t* t1 = table_of[1];
        const std::uint16_t* t2 = table_of[2];
        const std::uint16_t* t3 = table_of[3];
        // The shortcut is for alpha alone. A colour channel with an identity table still goes
        // through it, with the same result.
        const bool keep_last = kChannels == 4 && kept[3];
        for (std::size_t i = first; i < last; i += kChannels) {
            to[i] = t0[from[i]];
            to[i + 1] = t1[from[i + 1]];
            to[i + 2] = t2[from[i + 2]];
            if constexpr (kChannels == 4) {
                to[i + 3] = keep_last ? from[i + 3] : t3[from[i + 3]];
            }
        }
    };
    filter_detail::for_row_blocks_reporting(
        height, static_cast<std::int64_t>(row_samples),
        [&](int y) { report_deep_filter_progress(progress, y, height, FilterProgressStage::Filtering); },
        [&](int begin, int end) {
            // With 1000 pixels of four channels a row holds 4000 samples, so begin 2 and end 5
            // cover samples 8000 to 19,999. Blocks write separate ranges and otherwise only read,
            // so their order doesn't matter.
            const std::size_t first = static_cast<std::size_t>(begin) * row_samples;
            const std::size_t last = static_cast<std::size_t>(end) * row_samples;
            if (channels == 4) {
                map_rows.template operator()<4>(first, last);
            } else {
                map_rows.template operator()<3>(first, last);
            }
        });
    // Comes before the move because this report can be refused too, and the buffer must still be
    // unchanged then.
    report_deep_filter_progress(progress, height, height, FilterProgressStage::Filtering);
    pixels = std::move(mapped);
}

// Saturates instead of wrapping: an offset of 2,000,000,000 plus row 200,000,000 is summed in 64
// bits and reported as 2,147,483,647.
int clamp_to_int(std::int64_t v) noexcept { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// The order of the tests matters. Buffers that can't be filtered return before the id is looked
// up, so even an unknown id passes quietly on them. Depth is settled next, and just the deep
// formats consult deep_filter_support.
void execute_builtin_filter(const FilterRegistry& registry, const FilterInvocation& invocation, PixelBuffer& pixels,
                            const FilterProgress* progress) {
    const PixelFormat format = pixels.format();
    if (format.channel_count < 3 || pixels.empty()) {
        return;
    }
    if (format.depth == BitDepth::u8) {
        execute_eight_bit(registry, invocation, pixels, progress);
        return;
    }
    switch (deep_filter_support(invocation.filter_id, format.depth)) {
    case DeepFilterSupport::through_8_bit:
        apply_eight_bit_edit_at_depth(pixels, [&](PixelBuffer& eight_bit) {
            // Calls itself one level deep: the buffer handed over here is 8-bit, so the inner call
            // takes the branch above and doesn't come back to this switch.
            execute_builtin_filter(registry, invocation, eight_bit, progress);
        });
        return;
    case DeepFilterSupport::unavailable:
        throw std::invalid_argument("This filter is not available in 32-bit documents");
    case DeepFilterSupport::native:
        break;
    }
    const BuiltinRoutine* routine = find_routine(invocation.filter_id);
    // The support classification and the routine table are kept separately and have to agree. An
    // id classed as native whose row has no deep routine ends here, before the buffer is touched.
    if (routine == nullptr || routine->deep == nullptr) {
        throw std::invalid_argument(kUnknownCatalogued);
    }
    // A table per channel is practical for 65,536 values but not for 32-bit samples, and map_rows
    // exists for three and four channels only. What fails one of these tests takes the general
    // path below, which also serves the filters that mix channels or neighbouring pixels.
    if (routine->deep_maps_each_sample && format.depth == BitDepth::u16 && format.color_model == ColorMode::rgb &&
        (format.channel_count == 3 || format.channel_count == 4)) {
        execute_through_sample_tables(registry, invocation, *routine, pixels, progress);
        return;
    }
    // The buffer changes only once the routine has finished.
    DeepImage image = load_deep_image(pixels);
    const DeepImage snapshot = copy_deep_image(image);
    routine->deep(DeepFilterRun{registry, invocation, image, snapshot, progress});
    store_deep_image(pixels, image);
}

// True for ids with just an 8-bit routine as well, so it says nothing about whether a 32-bit
// buffer would be accepted.
bool builtin_filter_available(std::string_view id) noexcept { return find_routine(id) != nullptr; }

// `row` counts within the current pass, and `offset` is the work finished before it. In the second
// of two passes over 600 rows, with offset 600 and total 1200, row 150 is reported as 750 of 1200.
void report_filter_row_progress(const FilterProgress* progress, int row, int rows, int offset, int total) {
    report_filter_progress(progress, clamp_to_int(std::int64_t{offset} + row), total <= 0 ? rows : total,
                           FilterProgressStage::Filtering);
}

// Closes one pass, which need not be the last: with 600 rows and a total of 1200, offset 0 reports
// 600 and offset 600 reports 1200.
void finish_filter_row_progress(const FilterProgress* progress, int rows, int offset, int total) {
    report_filter_progress(progress, clamp_to_int(std::int64_t{offset} + rows), total <= 0 ? rows : total,
                           FilterProgressStage::Filtering);
}

void blend_filter_with_original(PixelBuffer& pixels, const PixelBuffer& snapshot, int amount,
                                const FilterProgress* progress, int offset, int total) {
    const int height = pixels.height();
    const int a = std::clamp(amount, 0, 100);
    // Tested before the snapshot is looked at, so at full strength a snapshot of another size or
    // format has no effect.
    if (a >= 100) {
        finish_filter_row_progress(progress, height, offset, total);
        return;
    }
    // The mismatch test also protects the loop below, which walks both buffers with one stride and
    // one channel count and would read outside a smaller snapshot.
    if (a <= 0 || snapshot.format() != pixels.format() || snapshot.width() != pixels.width() ||
        snapshot.height() != height) {
        pixels = snapshot;
        finish_filter_row_progress(progress, height, offset, total);
        return;
    }
    const int width = pixels.width();
    const int channels = pixels.format().channel_count;
    const int colours = std::min<int>(channels, 3);
    const std::size_t stride = pixels.stride_bytes();
    std::uint8_t* filtered = pixels.data().data();
    const std::uint8_t* unfiltered = snapshot.data().data();
    const unsigned keep = static_cast<unsigned>(100 - a);
    const unsigned take = static_cast<unsigned>(a);
    filter_detail::for_row_blocks_reporting(
        height, std::int64_t{width} * 4,
        [&](int y) { report_filter_row_progress(progress, y, height, offset, total); },
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                std::uint8_t* f = filtered + static_cast<std::size_t>(y) * stride;
                const std::uint8_t* u = unfiltered + static_cast<std::size_t>(y) * stride;
                for (int x = 0; x < width; ++x, f += channels, u += channels) {
                    for (int c = 0; c < colours; ++c) {
                        // The weights add up to 100, so the mix can't leave the range of its two
                        // inputs. At amount 30, an unfiltered 200 and a filtered 100 give (70 ×
                        // 200 + 30 × 100) / 100 = 170. Halves are cut off: 10 and 11 at amount 50
                        // give 10.
                        f[c] = static_cast<std::uint8_t>(std::min(255u, (keep * u[c] + take * f[c]) / 100));
                    }
                    if (channels >= 4) {
                        f[3] = u[3];
                    }
                }
            }
        });
    finish_filter_row_progress(progress, height, offset, total);
}

void stage_rgba_and_render(PixelBuffer& pixels, const std::function<FilterRenderResult(PixelBuffer& rgba)>& render) {
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = pixels.format().channel_count;
    const bool has_alpha = channels >= 4;
    // Refused before render is called, since the copying below assumes one byte per sample and at
    // least three samples per pixel.
    if (pixels.format().depth != BitDepth::u8 || channels < 3) {
        throw std::logic_error("Only 8-bit colour buffers can be staged as RGBA");
    }
    // Called on both paths after rendering and before the first write to `pixels`, because the
    // copy back uses the original width and height to index the result.
    const auto check = [&](const FilterRenderResult& result) {
        if (result.pixels.width() != width || result.pixels.height() != height ||
            result.pixels.format() != PixelFormat::rgba8()) {
            throw std::logic_error("A staged filter render changed the size or format of its pixels");
        }
    };
    if (pixels.format() == PixelFormat::rgba8()) {
        // RGBA pixels are their own copy (sharing storage), and the result replaces every byte.
        PixelBuffer rgba = pixels;
        FilterRenderResult result = render(rgba);
        check(result);
        pixels = std::move(result.pixels);
        return;
    }
    // Reached by three-channel buffers and by others whose format differs from RGBA8. Their
    // leading samples are passed on as they stand, without colour conversion.
    PixelBuffer rgba(width, height, PixelFormat::rgba8());
    {
        const std::uint8_t* from = std::as_const(pixels).data().data();
        std::uint8_t* to = rgba.data().data();
        filter_detail::for_row_bands(height, width, [&](int begin, int end) {
            for (std::size_t i = static_cast<std::size_t>(begin) * width; i < static_cast<std::size_t>(end) * width; ++i) {
                const std::uint8_t* s = from + i * channels;
                std::uint8_t* d = to + i * 4;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = has_alpha ? s[3] : 255;
            }
        });
    }
    const FilterRenderResult result = render(rgba);
    check(result);
    const std::uint8_t* from = result.pixels.data().data();
    std::uint8_t* to = pixels.data().data();
    filter_detail::for_row_bands(height, width, [&](int begin, int end) {
        for (std::size_t i = static_cast<std::size_t>(begin) * width; i < static_cast<std::size_t>(end) * width; ++i) {
            const std::uint8_t* s = from + i * 4;
            std::uint8_t* d = to + i * channels;
            // Copies three bytes for a buffer without alpha, so the alpha the render produced is
            // dropped, and four otherwise.
            std::memcpy(d, s, has_alpha ? 4 : 3);
        }
    });
}

// Lets one filter be built from others. The child's progress goes to the given sink without an
// offset, so it counts from the child's own start.
void apply_child_filter(const FilterRegistry& registry, std::string_view id, PixelBuffer& pixels,
                        const FilterInvocation& parent, const std::vector<std::pair<std::string_view, int>>& values,
                        const FilterProgress* progress) {
    FilterInvocation child = registry.default_invocation(id, parent.foreground, parent.background);
    for (const auto& [key, value] : values) {
        const auto found = child.parameters.find(key);
        if (found != child.parameters.end()) {
            // Replaces the default whole, so the parameter becomes an integer even if the default
            // had another type. The normalization inside apply sees it in that form. If a key is
            // listed twice, the later value stands.
            found->second = std::int64_t{value};
        } else {
            child.parameters.emplace(std::string(key), std::int64_t{value});
        }
    }
    registry.apply(child, pixels, progress);
}

}  // namespace velmor

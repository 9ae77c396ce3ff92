/*
 * Checks a whole stack first and then passes the source through its active entries: `render_entry`
 * makes an output, `blend_over` composites it over the entry's input, and that composite is the
 * input of the next entry. The mask comes last and mixes the final composite with the source
 * embedded in the canvas. Validation and rendering belong together, because `render_entry`
 * dereferences the settings without a null test and relies on `settings_valid` having matched them
 * to the kind. A new kind therefore needs a case in both. Results carry their own bounds, which
 * may grow or shrink from entry to entry.
 */
#include "filters/kernels/smart_filter_stack_render.h"

#include "core/adjust/adjustment_application.h"
#include "core/color/blend_maths.h"
#include "filters/kernels/classic_kernels_p.h"
#include "filters/kernels/filter_blocks.h"
#include "filters/kernels/filter_canvas.h"
#include "filters/kernels/gaussian_blur_p.h"
#include "filters/kernels/high_pass_unsharp_mask_p.h"
#include "filters/kernels/median_p.h"
#include "filters/kernels/motion_blur_p.h"
#include "filters/kernels/plastic_wrap_p.h"
#include "filters/kernels/schema_smart_filters.h"
#include "filters/kernels/smart_filter_effects_p.h"
#include "filters/kernels/smart_filter_mask.h"
#include "filters/kernels/smart_filter_mask_p.h"
#include "filters/kernels/surface_blur_p.h"
#include "filters/kernels/table_smart_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <variant>

namespace velmor {

namespace {

using namespace kernel_detail;

// At 4 bytes a pixel this is 4 GiB for one buffer. A canvas of 32768 × 32768 has exactly 2^30
// pixels and is still accepted.
constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 30;

// Being `[[noreturn]]`, it can end the default case of `render_entry` without a return value
// there.
[[noreturn]] void unsupported_entry() { throw std::invalid_argument("Unsupported Smart Filter entry"); }

// Both limits are inclusive, and NaN or infinity fails. A double field needs limits written as
// doubles: `within(radius, 1, 500)` with a double radius would be ambiguous between the two
// overloads.
bool within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }
bool within(std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

// Shared by the stand-alone entry and the gallery effects, so both accept the same ranges.
bool plastic_wrap_valid(const PlasticWrapSmartFilter& s) {
    return within(s.highlight_strength, 0, 20) && within(s.detail, 1, 15) && within(s.smoothness, 1, 15);
}

// Kinds whose renderers are not part of this system yet answer as unsupported.
bool rendered_schema_kind(SmartFilterKind kind) {
    return kind == SmartFilterKind::solarize || kind == SmartFilterKind::find_edges ||
           kind == SmartFilterKind::trace_contour || kind == SmartFilterKind::diffuse;
}

// The table counterpart of `rendered_schema_kind`: a table row with valid settings is still
// refused when its kind is not listed here. List a kind only once `render_table_smart_filter` can
// draw it.
bool rendered_table_kind(SmartFilterKind kind) {
    return kind == SmartFilterKind::offset || kind == SmartFilterKind::maximum || kind == SmartFilterKind::minimum ||
           kind == SmartFilterKind::custom || kind == SmartFilterKind::fragment;
}

template <typename Settings>
const Settings* settings_of(const SmartFilterEntry& entry) {
    // Null when the variant holds settings of another type. `settings_valid` turns that into a
    // refusal; after it, the pointer may be dereferenced.
    return std::get_if<Settings>(&entry.settings);
}

// Accepts an entry when its settings have the type that belongs to its kind and their values lie
// in range. The lookup runs through a fixed switch, the schemas, the table and a second switch, in
// the same order as in `render_entry`, so that a kind is checked and drawn by the same branch.
bool settings_valid(const SmartFilterEntry& entry) {
    switch (entry.kind) {
        case SmartFilterKind::gaussian_blur: {
            const auto* s = settings_of<GaussianBlurSmartFilter>(entry);
            return s != nullptr && within(s->radius, 0.1, 1000.0);
        }
        case SmartFilterKind::high_pass: {
            const auto* s = settings_of<HighPassSmartFilter>(entry);
            return s != nullptr && within(s->radius, 0.1, 1000.0);
        }
        case SmartFilterKind::median: {
            const auto* s = settings_of<MedianSmartFilter>(entry);
            return s != nullptr && within(s->radius, 1.0, 500.0);
        }
        case SmartFilterKind::dust_and_scratches: {
            const auto* s = settings_of<DustAndScratchesSmartFilter>(entry);
            return s != nullptr && within(s->radius, 1, 500) && within(s->threshold, 0, 255);
        }
        case SmartFilterKind::surface_blur: {
            const auto* s = settings_of<SurfaceBlurSmartFilter>(entry);
            return s != nullptr && within(s->radius, 1.0, 100.0) && within(s->threshold, 2, 255);
        }
        case SmartFilterKind::unsharp_mask: {
            const auto* s = settings_of<UnsharpMaskSmartFilter>(entry);
            return s != nullptr && within(s->amount, 1.0, 500.0) && within(s->radius, 0.1, 1000.0) &&
                   within(s->threshold, 0, 255);
        }
        case SmartFilterKind::motion_blur: {
            const auto* s = settings_of<MotionBlurSmartFilter>(entry);
            return s != nullptr && within(s->angle, -360, 360) && within(s->distance, 1, 2000);
        }
        case SmartFilterKind::plastic_wrap: {
            const auto* s = settings_of<PlasticWrapSmartFilter>(entry);
            return s != nullptr && plastic_wrap_valid(*s);
        }
        case SmartFilterKind::mosaic: {
            const auto* s = settings_of<MosaicSmartFilter>(entry);
            return s != nullptr && within(s->cell_size, 2, 200);
        }
        case SmartFilterKind::emboss: {
            const auto* s = settings_of<EmbossSmartFilter>(entry);
            return s != nullptr && within(s->angle, -360, 360) && within(s->height, 1, 100) && within(s->amount, 1, 500);
        }
        case SmartFilterKind::box_blur: {
            const auto* s = settings_of<BoxBlurSmartFilter>(entry);
            return s != nullptr && within(s->radius, 1.0, 2000.0);
        }
        case SmartFilterKind::radial_blur: {
            const auto* s = settings_of<RadialBlurSmartFilter>(entry);
            // `quality` needs no range check: `render_entry` maps 0 to 8 samples, 1 to 16 and
            // whatever else to 32.
            return s != nullptr && within(s->amount, 1, 100);
        }
        case SmartFilterKind::add_noise: {
            const auto* s = settings_of<AddNoiseSmartFilter>(entry);
            // The largest accepted seed is 999999999.
            return s != nullptr && within(s->amount, 0.1, 400.0) && s->seed < 1000000000u;
        }
        default: break;
    }
    // A schema match settles the answer, even a negative one; the table and the second switch are
    // then not consulted.
    if (const SmartFilterSchema* schema = find_smart_filter_schema(entry.kind)) {
        const auto* s = settings_of<SchemaSmartFilter>(entry);
        return s != nullptr && schema_settings_valid(*schema, *s) && rendered_schema_kind(entry.kind);
    }
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(entry.kind)) {
        const auto* s = settings_of<TableSmartFilter>(entry);
        return s != nullptr && table_smart_filter_valid(*table_row, *s) && rendered_table_kind(entry.kind);
    }
    switch (entry.kind) {
        case SmartFilterKind::filter_gallery: {
            const auto* s = settings_of<FilterGallerySmartFilter>(entry);
            // The test for an empty list is needed because `std::all_of` is true for an empty
            // range.
            return s != nullptr && !s->effects.empty() &&
                   std::all_of(s->effects.begin(), s->effects.end(), [](const FilterGalleryEffect& e) {
                       // Plastic wrap is the one effect accepted in a gallery. That lets
                       // `render_entry` use `std::get` without meeting another alternative, which
                       // would throw.
                       const auto* wrap = std::get_if<PlasticWrapSmartFilter>(&e.parameters);
                       return wrap != nullptr && plastic_wrap_valid(*wrap);
                   });
        }
        case SmartFilterKind::smart_sharpen: {
            const auto* s = settings_of<SmartSharpenSmartFilter>(entry);
            // These two values are what the renderer uses; it runs the unsharp mask with a
            // threshold of 0.
            return s != nullptr && within(s->amount, 1.0, 500.0) && within(s->radius, 0.1, 1000.0);
        }
        case SmartFilterKind::blur:
        case SmartFilterKind::blur_more:
        case SmartFilterKind::sharpen:
        case SmartFilterKind::sharpen_more:
        case SmartFilterKind::invert:
        case SmartFilterKind::average:
        // These kinds have no parameters, so an entry that carries settings is refused.
        case SmartFilterKind::sharpen_edges: return std::holds_alternative<std::monostate>(entry.settings);
        case SmartFilterKind::adjustment: {
            const auto* s = settings_of<AdjustmentSmartFilter>(entry);
            // The cast to unsigned turns a negative kind into a huge number, so one comparison
            // covers both ends. The inner kind has to agree because the renderer hands on
            // `settings` alone.
            return s != nullptr && static_cast<std::uint32_t>(s->kind) <= 15 && s->settings.kind == s->kind;
        }
        default: return false;
    }
}

bool entry_valid(const SmartFilterEntry& entry, bool stack_enabled) {
    if (entry.kind == SmartFilterKind::unknown) {
        // An entry of unknown kind may stay in the stack while it, or the whole stack, is switched
        // off. Opacity does not count here: enabled at opacity 0 in an enabled stack, it is still
        // refused.
        return !(stack_enabled && entry.enabled);
    }
    // Compared as a number, so the range test depends on `normal` having the lowest value and
    // `lighter_color` the highest. A mode numbered after `lighter_color` needs a new upper limit.
    const auto mode = static_cast<std::int32_t>(entry.blend_mode);
    return settings_valid(entry) && std::isfinite(entry.opacity) && entry.opacity >= 0.0 && entry.opacity <= 1.0 &&
           mode >= static_cast<std::int32_t>(BlendMode::normal) && mode <= static_cast<std::int32_t>(BlendMode::lighter_color);
}

// Throws at the first failed check, in the order source, stack, mask, entries, which decides the
// message the caller sees when several things are wrong.
void check_stack(const PixelBuffer& source, Rect source_bounds, const SmartFilterStack& stack) {
    // The pixel size has to equal the bounds because `blend_over` addresses rows by the width of
    // the bounds. A width or height of 0 passes and is dealt with by the early return of the
    // renderer.
    if (source.format() != PixelFormat::rgba8() || source_bounds.width < 0 || source_bounds.height < 0 ||
        source.width() != source_bounds.width || source.height() != source_bounds.height) {
        throw std::invalid_argument("Smart Filters require a bounds-matched RGBA8 preview");
    }
    if (stack.editable != 1 || stack.entries.empty() || stack.mask.linked) {
        throw std::invalid_argument("Unsupported Smart Filter stack");
    }
    const SmartFilterMask& mask = stack.mask;
    // A mask without pixels is accepted with bounds of whatever non-negative size; one with pixels
    // has to match its bounds.
    if ((!mask.pixels.empty() && mask.pixels.format() != PixelFormat::gray8()) || mask.bounds.width < 0 ||
        mask.bounds.height < 0 ||
        (!mask.pixels.empty() && (mask.pixels.width() != mask.bounds.width || mask.pixels.height() != mask.bounds.height))) {
        throw std::invalid_argument("Unsupported Smart Filter mask");
    }
    // Switched-off entries are checked too, so enabling a known entry later cannot reveal a
    // setting that this check had let through.
    for (const SmartFilterEntry& entry : stack.entries) {
        if (!entry_valid(entry, stack.enabled)) {
            unsupported_entry();
        }
    }
}

// Used both to count entries and to skip them. The two uses have to agree, since the number of
// progress phases comes from the count.
bool active(const SmartFilterEntry& entry) { return entry.kind != SmartFilterKind::unknown && entry.enabled && entry.opacity > 0.0; }

// Gives a kernel pixels for the whole of `canvas`, so that a blur can spread past the present
// bounds.
FilterRenderResult embedded(const FilterRenderResult& current, Rect canvas) {
    return embed_in_filter_canvas(current.pixels, current.bounds, canvas);
}

// Needs an active entry that passed `entry_valid`. Some kernels take `current` as it is; others
// take it embedded in the canvas and have their result trimmed. The bounds that come back may
// differ from those of `current`, which `blend_over` allows for.
FilterRenderResult render_entry(const SmartFilterEntry& entry, const FilterRenderResult& current, Rect canvas,
                                const FilterProgress* progress) {
    switch (entry.kind) {
        case SmartFilterKind::gaussian_blur:
            // Trimming removes the transparent margin left by the embedding, so the bounds follow
            // the visible pixels again. This matters to later entries: the radial blur takes its
            // centre from those bounds.
            return trim_transparent_result(
                render_gaussian(embedded(current, canvas), settings_of<GaussianBlurSmartFilter>(entry)->radius, progress));
        case SmartFilterKind::high_pass:
            return render_high_pass(current, settings_of<HighPassSmartFilter>(entry)->radius, progress);
        case SmartFilterKind::median:
            return trim_transparent_result(
                render_median(embedded(current, canvas), progress, settings_of<MedianSmartFilter>(entry)->radius));
        case SmartFilterKind::dust_and_scratches: {
            const auto* s = settings_of<DustAndScratchesSmartFilter>(entry);
            return render_dust_and_scratches(current, s->radius, s->threshold, progress);
        }
        case SmartFilterKind::surface_blur: {
            const auto* s = settings_of<SurfaceBlurSmartFilter>(entry);
            return trim_transparent_result(render_surface_blur(embedded(current, canvas), s->radius, s->threshold, progress));
        }
        case SmartFilterKind::unsharp_mask: {
            const auto* s = settings_of<UnsharpMaskSmartFilter>(entry);
            return render_unsharp_mask(current, s->amount, s->radius, s->threshold, progress);
        }
        case SmartFilterKind::motion_blur: {
            const auto* s = settings_of<MotionBlurSmartFilter>(entry);
            return trim_transparent_result(
                render_motion_blur(embedded(current, canvas), s->angle, s->distance, progress, MotionBlurKernel::automatic));
        }
        case SmartFilterKind::plastic_wrap: {
            const auto* s = settings_of<PlasticWrapSmartFilter>(entry);
            return render_plastic_wrap_effect(current, s->highlight_strength, s->detail, s->smoothness, progress);
        }
        case SmartFilterKind::mosaic: return render_mosaic_effect(current, settings_of<MosaicSmartFilter>(entry)->cell_size, progress);
        case SmartFilterKind::emboss: {
            const auto* s = settings_of<EmbossSmartFilter>(entry);
            return render_emboss_effect(current, s->angle, s->height, s->amount, progress);
        }
        case SmartFilterKind::box_blur:
            // The fraction is dropped, so a radius of 2.9 blurs like 2. Validation keeps the
            // radius at 1 or more, so the result is at least 1.
            return trim_transparent_result(render_box_blur_effect(
                embedded(current, canvas), static_cast<int>(std::floor(settings_of<BoxBlurSmartFilter>(entry)->radius)), progress));
        case SmartFilterKind::radial_blur: {
            const auto* s = settings_of<RadialBlurSmartFilter>(entry);
            const int samples = s->quality == 0 ? 8 : s->quality == 1 ? 16 : 32;
            // The centre of the current bounds in canvas coordinates, measured between pixel
            // centres: bounds at x = 10 with width 5 on a canvas at 0 give 10 + 2 = 12, the middle
            // of columns 10 to 14. Converting to double first keeps the subtraction from
            // overflowing, and `std::max` gives empty bounds an offset of 0 instead of a negative
            // one.
            const double cx = (static_cast<double>(current.bounds.x) - canvas.x) + (std::max(current.bounds.width, 1) - 1) * 0.5;
            const double cy = (static_cast<double>(current.bounds.y) - canvas.y) + (std::max(current.bounds.height, 1) - 1) * 0.5;
            return trim_transparent_result(
                render_radial_blur_effect(embedded(current, canvas), s->amount, samples, cx, cy, s->zoom, progress));
        }
        case SmartFilterKind::add_noise: {
            const auto* s = settings_of<AddNoiseSmartFilter>(entry);
            return render_add_noise_effect(current, s->amount, s->gaussian, s->monochromatic, s->seed, progress);
        }
        default: break;
    }
    if (find_smart_filter_schema(entry.kind) != nullptr) {
        return render_schema_smart_filter(current, canvas, entry.kind, *settings_of<SchemaSmartFilter>(entry), progress);
    }
    if (smart_filter_table_row(entry.kind) != nullptr) {
        return trim_transparent_result(render_table_smart_filter(embedded(current, canvas), entry, progress));
    }
    switch (entry.kind) {
        case SmartFilterKind::filter_gallery: {
            // The effects form a chain in which each reads the output of the one before. The
            // entry's blend mode and opacity are applied once, to the final result.
            FilterRenderResult result = current;
            for (const FilterGalleryEffect& effect : settings_of<FilterGallerySmartFilter>(entry)->effects) {
                const auto& s = std::get<PlasticWrapSmartFilter>(effect.parameters);
                result = render_plastic_wrap_effect(result, s.highlight_strength, s.detail, s.smoothness, progress);
            }
            return result;
        }
        case SmartFilterKind::blur:
        case SmartFilterKind::blur_more:
        case SmartFilterKind::sharpen:
        case SmartFilterKind::sharpen_more:
        case SmartFilterKind::sharpen_edges: {
            // One extra pixel on each side leaves room for the edge to spread, as far as the
            // canvas allows. Bounds of 10 × 10 at the origin grow to 12 × 12 at (-1, -1), but a
            // canvas of the same 10 × 10 cuts them back.
            const Rect grown{current.bounds.x - 1, current.bounds.y - 1, current.bounds.width + 2, current.bounds.height + 2};
            const Rect area = intersect_rect(grown, canvas);
            // The grown bounds lie wholly outside the canvas, so there is nothing to filter and
            // the input passes through.
            if (area.empty()) {
                return current;
            }
            // Embedding in `area` instead of the canvas keeps the work proportional to the visible
            // pixels.
            return trim_transparent_result(render_classic_kernel(embedded(current, area), entry.kind, progress));
        }
        case SmartFilterKind::invert: return render_invert_effect(current, progress);
        case SmartFilterKind::adjustment: {
            // The colour transfer keeps alpha, so the bounds stay as they are.
            FilterRenderResult adjusted = current;
            apply_adjustment_to_pixels(adjusted.pixels, settings_of<AdjustmentSmartFilter>(entry)->settings);
            // The colour transfer takes no progress object, so its phase is reported as done in
            // one step.
            report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
            return adjusted;
        }
        case SmartFilterKind::average: return render_canvas_average_effect(current, canvas, progress);
        case SmartFilterKind::smart_sharpen: {
            const auto* s = settings_of<SmartSharpenSmartFilter>(entry);
            return render_unsharp_mask(current, s->amount, s->radius, 0, progress);
        }
        // Kinds that passed `settings_valid` have a branch above. This catches a kind that was
        // added to the check but not here.
        default: unsupported_entry();
    }
}

// The entry's output composited over its input at the entry's opacity, the
// blend-mode colour weighted in where both are visible.
FilterRenderResult blend_over(const FilterRenderResult& input, FilterRenderResult output, const SmartFilterEntry& entry,
                              const FilterProgress* progress) {
    // The output takes the place of the input without mixing, and one report completes the blend
    // phase.
    if (entry.blend_mode == BlendMode::normal && entry.opacity >= 1.0) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return output;
    }
    // The weight of an opaque pixel at full opacity: alpha 255 times a 16-bit opacity of 65535.
    constexpr std::uint64_t kFull = 255 * 65535;
    // Opacity as a 16-bit integer, rounded half up: 0.5 becomes 32768.
    const auto w16 = static_cast<std::uint64_t>(std::floor(entry.opacity * 65535.0 + 0.5));
    // The union is needed because an output may reach past its input or cover less of it, and
    // neither may be cut off.
    const Rect u = checked_union_bounds(input.bounds, output.bounds, "Smart Filter result bounds overflow");
    PixelBuffer blended(u.width, u.height, PixelFormat::rgba8());
    std::uint8_t* dst = blended.empty() ? nullptr : blended.data().data();
    static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
    // Points at the pixel for a canvas position, or at transparent black outside the bounds, so
    // the mix needs no special case at the edges. Pixels are taken as packed, 4 bytes each, with
    // rows as wide as the bounds.
    const auto pixel_at = [](const FilterRenderResult& r, std::int64_t x, std::int64_t y) -> const std::uint8_t* {
        // 64-bit arithmetic keeps the difference of two distant coordinates from overflowing.
        const std::int64_t lx = x - r.bounds.x;
        const std::int64_t ly = y - r.bounds.y;
        if (lx < 0 || ly < 0 || lx >= r.bounds.width || ly >= r.bounds.height) {
            return kClear;
        }
        return r.pixels.data().data() +
               (static_cast<std::size_t>(ly) * static_cast<std::size_t>(r.bounds.width) + static_cast<std::size_t>(lx)) * 4;
    };
    // A block writes just the rows from `first` up to `end` and reads the two inputs, so blocks
    // with separate row ranges can run at the same time without a lock.
    run_filter_blocks(u.height, static_cast<std::uint64_t>(u.width) * 4, progress, FilterProgressStage::Filtering,
                      [&](int first, int end) {
                          for (int y = first; y < end; ++y) {
                              for (int x = 0; x < u.width; ++x) {
                                  const std::int64_t cx = std::int64_t{u.x} + x;
                                  const std::int64_t cy = std::int64_t{u.y} + y;
                                  const std::uint8_t* in = pixel_at(input, cx, cy);
                                  const std::uint8_t* out = pixel_at(output, cx, cy);
                                  // In normal mode this stays the output's own colour, which turns
                                  // the sum below into plain source-over compositing.
                                  ByteRgb mixed{out[0], out[1], out[2]};
                                  // A fully transparent pixel has no meaningful colour to blend
                                  // with. Its `w_blend` is 0 anyway, so skipping the call changes
                                  // nothing.
                                  if (entry.blend_mode != BlendMode::normal && in[3] != 0 && out[3] != 0) {
                                      // The output goes first and the input second; modes that
                                      // treat their two colours differently depend on this order.
                                      mixed = blend_rgb({out[0], out[1], out[2]}, {in[0], in[1], in[2]}, entry.blend_mode);
                                  }
                                  // The output's alpha times the opacity. It is at most `kFull`,
                                  // so the unsigned subtraction in the next step cannot wrap.
                                  const std::uint64_t w = out[3] * w16;
                                  // Three weights share the pixel: input alone, output alone, and
                                  // the overlap with the blended colour. With both opaque at
                                  // opacity 0.5, `w` is 255 · 32768 = 8355840, `w_out` is 0, and
                                  // input and blend weigh 8355585 and 8355840, times 255. An input
                                  // of 0 and a blended value of 200 then give 100.
                                  const std::uint64_t w_in = (kFull - w) * in[3];
                                  const std::uint64_t w_out = (255 - std::uint64_t{in[3]}) * w;
                                  const std::uint64_t w_blend = w * in[3];
                                  const std::uint64_t total = w_in + w_out + w_blend;
                                  std::uint8_t* d = dst + (static_cast<std::size_t>(y) * static_cast<std::size_t>(u.width) +
                                                           static_cast<std::size_t>(x)) * 4;
                                  // Neither side covers this pixel. Skipping it avoids a division
                                  // by zero and leaves the pixel as the new buffer holds it.
                                  if (total == 0) {
                                      continue;
                                  }
                                  for (std::size_t c = 0; c < 3; ++c) {
                                      // Dividing by the total weight gives a colour not multiplied
                                      // by alpha; adding half the divisor rounds to nearest. The
                                      // products exceed 32 bits, hence the 64-bit weights.
                                      d[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(
                                          255, (out[c] * w_out + in[c] * w_in + mixed[c] * w_blend + total / 2) / total));
                                  }
                                  // Two opaque pixels give a total of 255 · `kFull`, so dividing
                                  // by `kFull` yields alpha on the 0 to 255 scale.
                                  d[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (total + kFull / 2) / kFull));
                              }
                          }
                      });
    return {std::move(blended), u};
}

}  // namespace

// Validation covers disabled stacks as well, so an unsupported one throws even when the source
// would come back unchanged.
FilterRenderResult render_smart_filter_stack(const PixelBuffer& source, Rect source_bounds, Rect canvas,
                                             const SmartFilterStack& stack, const FilterProgress* progress,
                                             FilterRenderResult* unmasked_out) {
    check_stack(source, source_bounds, stack);
    // Emptied after the check, so a refused stack leaves the caller's object as it was.
    if (unmasked_out != nullptr) {
        *unmasked_out = FilterRenderResult{};
    }
    FilterRenderResult current{source, source_bounds};
    const auto active_count = static_cast<std::int64_t>(std::count_if(stack.entries.begin(), stack.entries.end(), active));
    // Nothing to filter: the trimmed source is returned without the mask, and the canvas is not
    // looked at, so an empty canvas is no error here.
    if (!stack.enabled || source.empty() || active_count == 0) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return trim_transparent_result(current);
    }
    // Keeps the phase count within an int: 2 · (2^30 − 1) + 1 is exactly 2147483647.
    if (active_count >= (std::int64_t{1} << 30)) {
        throw std::overflow_error("Too many Smart Filter entries");
    }
    if (canvas.width <= 0 || canvas.height <= 0) {
        throw std::invalid_argument("Smart Filter canvas bounds are empty");
    }
    // Several canvas-sized buffers live per entry; refuse before any is made.
    if (std::int64_t{canvas.width} * canvas.height > kMaxCanvasPixels) {
        throw std::overflow_error("Smart Filter working buffer overflow");
    }
    // The unfiltered side of the mask mix, kept apart because `current` is replaced at each active
    // entry.
    const FilterRenderResult base = embed_in_filter_canvas(source, source_bounds, canvas);
    // Two phases for an active entry, render and blend, and one for the mask. Three active entries
    // make 7 phases, with the mask as number 6.
    const int phases = static_cast<int>(2 * active_count + 1);
    int phase = 0;
    for (const SmartFilterEntry& entry : stack.entries) {
        if (!active(entry)) {
            continue;
        }
        const FilterProgress render_phase = phase_progress(progress, phase, phases);
        FilterRenderResult output = render_entry(entry, current, canvas, &render_phase);
        const FilterProgress blend_phase = phase_progress(progress, phase + 1, phases);
        // `current` is still the entry's input while the blend runs and is replaced by the
        // composite afterwards.
        current = blend_over(current, std::move(output), entry, &blend_phase);
        phase += 2;
    }
    // Has to happen before the mask is applied. If the mask changes nothing, the caller's result
    // stays empty.
    if (unmasked_out != nullptr && stack.mask.enabled && smart_filter_mask_modulates(stack.mask)) {
        *unmasked_out = current;
    }
    const FilterProgress mask_phase = phase_progress(progress, phases - 1, phases);
    return apply_stack_mask(base, current, stack.mask, &mask_phase);
}

FilterRenderResult render_smart_filter_stack(const PixelBuffer& source, Rect source_bounds, const SmartFilterStack& stack,
                                             const FilterProgress* progress) {
    // With the source bounds as canvas, the kernels that work on the embedded image have no room
    // outside the source, so a blur ends at its edges.
    return render_smart_filter_stack(source, source_bounds, source_bounds, stack, progress, nullptr);
}

}  // namespace velmor

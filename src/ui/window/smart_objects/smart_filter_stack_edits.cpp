/*
 * Translates a smart filter entry's stored settings into a filter invocation and back, and commits
 * a changed stack to its smart object layer. Reading starts from the kind's base invocation and
 * overlays the stored values; writing clamps each value to the kind's range and returns an edited
 * stack without touching the document. The commit checks locks and support, renders copies on a
 * worker while events run, then looks the layer up again. It prepares block payloads and the
 * effects store in local variables, takes the undo snapshot and only then writes to the layer.
 * That order lets a refused render, payload or record leave the document as it was.
 */
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

#include <QStatusBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "filters/filter_parameter_reading.h"
#include "formats/psd/filter_effects_block.h"
#include "formats/psd/placed_layer_payload.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/filters/editable_smart_filter_kinds.h"
#include "ui/filters/smart_filter_parameters.h"
#include "ui/open/smart_object_sources.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_object_conversions.h"

namespace velmor::ui {

namespace {

using K = SmartFilterKind;

// Such kinds have nothing to copy in either direction: reading returns the base invocation as it
// is and writing returns the stack unchanged.
bool parameterless(K kind) {
    return std::any_of(kParameterlessSmartFilters.begin(), kParameterlessSmartFilters.end(),
                       [kind](const ParameterlessSmartFilter& row) { return row.kind == kind; });
}

// The common radius: 1 when absent or unusable, at least 0.1.
double common_radius(const FilterInvocation& invocation) {
    const auto found = invocation.parameters.find("radius");
    if (found == invocation.parameters.end()) {
        return 1.0;
    }
    // A radius may be held as an integer or as a real. A positive integer is at least 1 and needs
    // no floor, while 0 or less becomes 0.1.
    if (const auto* integer = std::get_if<std::int64_t>(&found->second)) {
        return *integer <= 0 ? 0.1 : static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(&found->second)) {
        // A value that is not finite counts as absent.
        return !std::isfinite(*real) ? 1.0 : std::max(*real, 0.1);
    }
    // A value of another type, such as text, counts as absent too.
    return 1.0;
}

// The stored value serves as the fallback and is clamped before it is passed on, so a threshold of
// 300 from a file enters a 0 to 255 range as 255.
std::int32_t integer(const FilterInvocation& invocation, const char* key, std::int32_t stored, std::int32_t minimum,
                     std::int32_t maximum) {
    return smart_filter_integer_from_invocation(invocation, key, std::clamp(stored, minimum, maximum), minimum,
                                                maximum);
}

// A stored real from a file as a 64-bit integer parameter, clamped first;
// one that is not finite counts as absent.
std::int64_t nearest(double value, double fallback, double minimum, double maximum) {
    // The finite test has to come first: std::clamp lets a NaN through, and std::llround has no
    // defined result for one. With the unsharp amount's limits 1 and 500, 149.6 gives 150 and 720
    // gives 500.
    const double usable = std::isfinite(value) ? value : fallback;
    return static_cast<std::int64_t>(std::llround(std::clamp(usable, minimum, maximum)));
}

// Returns a reference into the entry's own settings, so callers edit the record in place. A record
// type that doesn't match the entry's kind throws with the given message instead of being
// replaced.
template <typename Record>
Record& record_of(SmartFilterSettings& settings, const char* message) {
    if (auto* record = std::get_if<Record>(&settings)) {
        return *record;
    }
    throw std::invalid_argument(message);
}

constexpr const char* kSettingsUnavailable = "Smart Filter settings are unavailable";
constexpr const char* kRadiusUnavailable = "Smart Filter radius is unavailable";

// Reals from files that are not finite are replaced before they are shown.
double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// The result covers at least the whole canvas and grows for a rect that sticks out. On a 100 by 80
// canvas, a 50 by 50 rect at (-10, -5) gives 110 by 85 at (-10, -5). An empty rect is ignored, so
// its position can't stretch the result.
Rect smart_filter_canvas_bounds(int width, int height, const Rect& rect) {
    const Rect canvas = Rect::from_size(width, height);
    return rect.empty() ? canvas : unite_rect(canvas, rect);
}

// Builds the mask for a new stack: the current selection if there is one, otherwise a white mask
// of the document's size. A null canvas counts as no selection.
SmartFilterMask new_smart_filter_stack_mask(const Document& document, const CanvasWidget* canvas) {
    SmartFilterMask mask;
    mask.bounds = Rect::from_size(document.width(), document.height());
    mask.enabled = true;
    mask.linked = false;
    PixelBuffer pixels;
    if (canvas != nullptr && canvas->has_selection()) {
        pixels = canvas->selection_as_grayscale();
        // Beyond the mask's bounds nothing was selected, so the outside continues as 0 and isn't
        // extended with white.
        mask.outside_value = 0;
        mask.extend_with_white = false;
    }
    // Catches both a missing selection and one whose size differs from the document's. The outside
    // values are set again here because the selection branch may already have changed them to 0
    // and false.
    if (pixels.empty() || pixels.width() != document.width() || pixels.height() != document.height()) {
        pixels = PixelBuffer(document.width(), document.height(), PixelFormat::gray8());
        std::fill(pixels.data().begin(), pixels.data().end(), std::uint8_t{255});
        mask.outside_value = 255;
        mask.extend_with_white = true;
    }
    // Both sources are handed over for conversion to the document's depth; eight_bit_mask narrows
    // the pixels again where the renderer and the effects record need them.
    mask.pixels = coverage_at_document_depth(document, std::move(pixels));
    return mask;
}

// Returns no value when the kind is refused here or when the settings hold a record of another
// type than the kind calls for, so a caller must test the result before using it.
std::optional<FilterInvocation> smart_filter_entry_settings(const SmartFilterEntry& entry) {
    const K kind = smart_filter_dialog_kind(entry);
    // Adjustments and the filter gallery are turned away even if the kind counts as supported.
    if (!native_smart_filter_kind_supported(kind) || kind == K::adjustment || kind == K::filter_gallery) {
        return std::nullopt;
    }
    FilterInvocation invocation = editable_smart_filter_invocation(kind);
    const SmartFilterSettings& settings = entry.settings;
    // Table kinds replace just the filter id and the parameters; the other members of the base
    // invocation stay. The table is asked before the schema, and both before the switch.
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(kind)) {
        const auto* stored = std::get_if<TableSmartFilter>(&settings);
        if (stored == nullptr) {
            return std::nullopt;
        }
        FilterInvocation table = table_smart_filter_invocation(*table_row, *stored);
        invocation.filter_id = std::move(table.filter_id);
        invocation.parameters = std::move(table.parameters);
        return invocation;
    }
    if (const SmartFilterSchema* schema = find_smart_filter_schema(kind)) {
        const auto* stored = std::get_if<SchemaSmartFilter>(&settings);
        if (stored == nullptr) {
            return std::nullopt;
        }
        put_schema_invocation_parameters(invocation, *schema, *stored);
        return invocation;
    }
    if (parameterless(kind)) {
        return invocation;
    }
    auto& p = invocation.parameters;
    // Only a value that isn't finite is replaced here. Range limits are applied on the way back,
    // in smart_filter_stack_with_entry_settings.
    const auto radius = [&p](double value) { p["radius"] = finite_or(value, 1.0); };
    switch (kind) {
    case K::gaussian_blur:
        if (const auto* s = std::get_if<GaussianBlurSmartFilter>(&settings)) {
            radius(s->radius);
            return invocation;
        }
        break;
    case K::high_pass:
        if (const auto* s = std::get_if<HighPassSmartFilter>(&settings)) {
            radius(s->radius);
            return invocation;
        }
        break;
    case K::median:
        if (const auto* s = std::get_if<MedianSmartFilter>(&settings)) {
            radius(s->radius);
            return invocation;
        }
        break;
    case K::dust_and_scratches:
        if (const auto* s = std::get_if<DustAndScratchesSmartFilter>(&settings)) {
            p["radius"] = std::int64_t{s->radius};
            p["threshold"] = std::int64_t{s->threshold};
            return invocation;
        }
        break;
    case K::surface_blur:
        if (const auto* s = std::get_if<SurfaceBlurSmartFilter>(&settings)) {
            radius(s->radius);
            p["threshold"] = std::int64_t{s->threshold};
            return invocation;
        }
        break;
    case K::unsharp_mask:
        if (const auto* s = std::get_if<UnsharpMaskSmartFilter>(&settings)) {
            // The amount is stored as a real but offered as an integer, so it is rounded and
            // limited here, unlike the radius beside it, which keeps its fraction.
            p["amount"] = nearest(s->amount, 150.0, 1.0, 500.0);
            radius(s->radius);
            p["threshold"] = std::int64_t{s->threshold};
            return invocation;
        }
        break;
    case K::motion_blur:
        if (const auto* s = std::get_if<MotionBlurSmartFilter>(&settings)) {
            p["angle"] = std::int64_t{s->angle};
            p["distance"] = std::int64_t{s->distance};
            return invocation;
        }
        break;
    case K::plastic_wrap:
        // The record is fetched through the entry rather than by the settings' type alone, and a
        // null result means the entry can't be edited as Plastic Wrap.
        if (const PlasticWrapSmartFilter* s = editable_plastic_wrap(entry)) {
            p["highlight_strength"] = std::int64_t{s->highlight_strength};
            p["detail"] = std::int64_t{s->detail};
            p["smoothness"] = std::int64_t{s->smoothness};
            return invocation;
        }
        break;
    case K::mosaic:
        if (const auto* s = std::get_if<MosaicSmartFilter>(&settings)) {
            p["cell_size"] = std::int64_t{s->cell_size};
            return invocation;
        }
        break;
    case K::emboss:
        if (const auto* s = std::get_if<EmbossSmartFilter>(&settings)) {
            p["angle"] = std::int64_t{s->angle};
            p["height"] = std::int64_t{s->height};
            p["amount"] = std::int64_t{s->amount};
            return invocation;
        }
        break;
    case K::box_blur:
        if (const auto* s = std::get_if<BoxBlurSmartFilter>(&settings)) {
            radius(s->radius);
            return invocation;
        }
        break;
    case K::radial_blur:
        if (const auto* s = std::get_if<RadialBlurSmartFilter>(&settings)) {
            p["amount"] = std::int64_t{s->amount};
            // 0 is draft, 1 is good and every other number reads as best, so an unexpected 7 is
            // shown as best. The writing side uses the same mapping for its fallback.
            p["quality"] = std::string(s->quality == 0 ? "draft" : s->quality == 1 ? "good" : "best");
            return invocation;
        }
        break;
    case K::add_noise:
        if (const auto* s = std::get_if<AddNoiseSmartFilter>(&settings)) {
            p["amount"] = finite_or(s->amount, 12.5);
            p["distribution"] = std::string(s->gaussian ? "gaussian" : "uniform");
            p["monochromatic"] = s->monochromatic;
            p["seed"] = std::int64_t{s->seed};
            return invocation;
        }
        break;
    case K::smart_sharpen:
        if (const auto* s = std::get_if<SmartSharpenSmartFilter>(&settings)) {
            p["amount"] = finite_or(s->amount, 100.0);
            radius(s->radius);
            return invocation;
        }
        break;
    default:
        break;
    }
    // Reached by a kind without a case and by a case whose record had the wrong type.
    return std::nullopt;
}

// The inverse of smart_filter_entry_settings. The stack is taken by value and a single entry's
// settings change; the mask, the order and the other entries pass through. A bad index throws
// std::out_of_range and mismatched settings throw std::invalid_argument, so callers must be ready
// for both.
SmartFilterStack smart_filter_stack_with_entry_settings(SmartFilterStack stack, std::size_t index,
                                                        const FilterInvocation& invocation) {
    if (index >= stack.entries.size()) {
        throw std::out_of_range("Smart Filter index is out of range");
    }
    SmartFilterEntry& entry = stack.entries[index];
    SmartFilterSettings& settings = entry.settings;
    if (const SmartFilterSchema* schema = find_smart_filter_schema(entry.kind)) {
        auto& stored = record_of<SchemaSmartFilter>(settings, kSettingsUnavailable);
        // The old record is moved into the call and the result is assigned back over it, so
        // nothing reads the moved-from value in between.
        stored = schema_settings_from_invocation(invocation, *schema, std::move(stored));
        return stack;
    }
    if (parameterless(entry.kind)) {
        return stack;
    }
    // Handled before the shared radius is read, because this kind keeps its stored radius when the
    // invocation has no usable one. With 2.5 stored, a missing, textual or NaN radius leaves 2.5,
    // an integer 0 becomes 0.1 and 80 is cut to 64.
    if (entry.kind == K::smart_sharpen && std::holds_alternative<SmartSharpenSmartFilter>(settings)) {
        auto& s = std::get<SmartSharpenSmartFilter>(settings);
        s.amount = std::clamp(filter_number(invocation, "amount", finite_or(s.amount, 100.0)), 1.0, 500.0);
        const auto found = invocation.parameters.find("radius");
        const auto* real = found != invocation.parameters.end() ? std::get_if<double>(&found->second) : nullptr;
        const bool has_radius = found != invocation.parameters.end() &&
                                (std::holds_alternative<std::int64_t>(found->second) ||
                                 (real != nullptr && std::isfinite(*real)));
        const double radius = has_radius ? common_radius(invocation) : finite_or(s.radius, 1.0);
        s.radius = std::clamp(radius, 0.1, 64.0);
        return stack;
    }
    // For the kinds below that use this value, a missing radius becomes 1 and not the stored one.
    // Each case then applies its own limits: 0.4 stays 0.4 for Gaussian Blur but becomes 1 for
    // Median.
    const double radius = common_radius(invocation);
    const K dialog_kind = smart_filter_dialog_kind(entry);
    switch (entry.kind) {
    case K::gaussian_blur:
        record_of<GaussianBlurSmartFilter>(settings, kRadiusUnavailable).radius = std::clamp(radius, 0.1, 1000.0);
        return stack;
    case K::high_pass:
        record_of<HighPassSmartFilter>(settings, kRadiusUnavailable).radius = std::clamp(radius, 0.1, 1000.0);
        return stack;
    case K::median:
        record_of<MedianSmartFilter>(settings, kRadiusUnavailable).radius = std::clamp(radius, 1.0, 500.0);
        return stack;
    case K::dust_and_scratches: {
        auto& s = record_of<DustAndScratchesSmartFilter>(settings, kSettingsUnavailable);
        // This radius is a whole number, so it is read as an integer with the stored value as
        // fallback and bypasses the shared radius.
        s.radius = integer(invocation, "radius", s.radius, 1, 500);
        s.threshold = integer(invocation, "threshold", s.threshold, 0, 255);
        return stack;
    }
    case K::surface_blur: {
        auto& s = record_of<SurfaceBlurSmartFilter>(settings, kSettingsUnavailable);
        s.radius = std::clamp(radius, 1.0, 100.0);
        s.threshold = integer(invocation, "threshold", s.threshold, 2, 255);
        return stack;
    }
    case K::unsharp_mask: {
        auto& s = record_of<UnsharpMaskSmartFilter>(settings, kSettingsUnavailable);
        // Limiting the real before the cast matters, as converting a double that doesn't fit into
        // 32 bits is undefined. The cast drops the fraction: a stored 120.7 gives the fallback
        // 120.
        const double stored = std::clamp(finite_or(s.amount, 150.0), 1.0, 500.0);
        s.amount = integer(invocation, "amount", static_cast<std::int32_t>(stored), 1, 500);
        s.radius = std::clamp(radius, 0.1, 1000.0);
        s.threshold = integer(invocation, "threshold", s.threshold, 0, 255);
        return stack;
    }
    case K::motion_blur: {
        auto& s = record_of<MotionBlurSmartFilter>(settings, kSettingsUnavailable);
        s.angle = integer(invocation, "angle", s.angle, -360, 360);
        s.distance = integer(invocation, "distance", s.distance, 1, 2000);
        return stack;
    }
    default:
        break;
    }
    // This test uses the dialog kind, which is worked out from the whole entry, while the switches
    // around it use the entry's own kind. It therefore sits between them and not in a case.
    if (dialog_kind == K::plastic_wrap) {
        PlasticWrapSmartFilter* s = editable_plastic_wrap(entry);
        if (s == nullptr) {
            throw std::invalid_argument(kSettingsUnavailable);
        }
        s->highlight_strength = integer(invocation, "highlight_strength", s->highlight_strength, 0, 20);
        s->detail = integer(invocation, "detail", s->detail, 1, 15);
        s->smoothness = integer(invocation, "smoothness", s->smoothness, 1, 15);
        return stack;
    }
    switch (entry.kind) {
    case K::mosaic: {
        auto& s = record_of<MosaicSmartFilter>(settings, kSettingsUnavailable);
        s.cell_size = integer(invocation, "cell_size", s.cell_size, 2, 200);
        return stack;
    }
    case K::emboss: {
        auto& s = record_of<EmbossSmartFilter>(settings, kSettingsUnavailable);
        s.angle = integer(invocation, "angle", s.angle, -360, 360);
        s.height = integer(invocation, "height", s.height, 1, 100);
        s.amount = integer(invocation, "amount", s.amount, 1, 500);
        return stack;
    }
    case K::box_blur:
        record_of<BoxBlurSmartFilter>(settings, kSettingsUnavailable).radius = std::clamp(radius, 1.0, 2000.0);
        return stack;
    case K::radial_blur: {
        auto& s = record_of<RadialBlurSmartFilter>(settings, kSettingsUnavailable);
        s.amount = integer(invocation, "amount", s.amount, 1, 100);
        // The stored number is turned into its name first so that it can serve as the fallback for
        // a missing option. On the way back, a name other than draft or best becomes 1, good.
        const char* stored = s.quality == 0 ? "draft" : s.quality == 1 ? "good" : "best";
        const std::string quality = filter_option(invocation, "quality", stored);
        s.quality = quality == "draft" ? 0 : quality == "best" ? 2 : 1;
        return stack;
    }
    case K::add_noise: {
        auto& s = record_of<AddNoiseSmartFilter>(settings, kSettingsUnavailable);
        s.amount = std::clamp(filter_number(invocation, "amount", finite_or(s.amount, 12.5)), 0.1, 400.0);
        s.gaussian = filter_option(invocation, "distribution", s.gaussian ? "gaussian" : "uniform") == "gaussian";
        s.monochromatic = smart_filter_boolean_from_invocation(invocation, "monochromatic", s.monochromatic);
        // The seed is unsigned and may exceed what a signed 32-bit integer holds. Capping it first
        // keeps the cast from changing its value: 4000000000 becomes 999999999 and not a negative
        // number.
        const std::int32_t stored_seed = static_cast<std::int32_t>(std::min<std::uint32_t>(s.seed, 999999999));
        const std::int32_t seed = integer(invocation, "seed", stored_seed, 0, 999999999);
        s.seed = static_cast<std::uint32_t>(seed < 1 ? 0 : seed);
        return stack;
    }
    default:
        break;
    }
    // Table kinds are looked up last, after the kinds with records of their own have returned.
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(entry.kind)) {
        auto& stored = record_of<TableSmartFilter>(settings, kSettingsUnavailable);
        stored = table_smart_filter_from_invocation(*table_row, invocation, stored);
        return stack;
    }
    // A kind that no branch above handles ends here, so an edit that can't be stored is reported
    // to the caller and not silently dropped.
    throw std::invalid_argument(kRadiusUnavailable);
}

namespace {

// The layer rendered on a worker behind the canvas's processing wait; the
// interface keeps running and the commit itself stays on this thread.
template <typename Result>
std::optional<Result> render_behind_wait(CanvasWidget* canvas, std::function<std::optional<Result>()> render) {
    // Shared ownership keeps the promise alive for the worker and lets the closure be copied,
    // which a std::promise alone would forbid.
    auto promise = std::make_shared<std::promise<std::optional<Result>>>();
    std::future<std::optional<Result>> result = promise->get_future();
    run_tracked_background_worker([render = std::move(render), promise] {
        try {
            // Each path through the worker fulfils the promise. An exception is carried across to
            // the waiting thread, where get() throws it again.
            promise->set_value(render());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    // Each poll sleeps for at most 16 ms, about one frame at 60 Hz, and returns sooner once the
    // result is there.
    const auto ready = [&result] {
        return result.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready;
    };
    // Without a canvas there is no processing wait to run, and the thread simply blocks in
    // result.wait() below. That call also covers a canvas wait that ends before the worker does.
    QPointer<CanvasWidget> tracked(canvas);
    if (tracked) {
        tracked->wait_for_processing_operation(ready, true);
    }
    result.wait();
    try {
        return result.get();
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on to the caller; the other exceptions become an empty
        // result.
        throw;
    } catch (...) {
        return std::nullopt;  // a failing filter refuses the edit
    }
}

// The mask at 8 bits, as the effects record and the stack renderer take it.
SmartFilterMask eight_bit_mask(const SmartFilterMask& mask) {
    // An empty mask and one already at 8 bits are returned as they are.
    if (mask.pixels.empty() || mask.pixels.format().depth == BitDepth::u8) {
        return mask;
    }
    // Copying the whole mask keeps its bounds, flags and outside value, so just the pixels change.
    // They are converted as coverage, not as colour.
    SmartFilterMask narrow = mask;
    narrow.pixels = convert_pixel_buffer_depth(mask.pixels, BitDepth::u8, SampleKind::coverage);
    return narrow;
}

}  // namespace

// An empty `new_stack` removes the stack. `sources` is handed to the descriptor edit as the
// entries' origins. A `snapshot` callback, when set, takes the place of the window's own undo push
// and can still cancel the commit by returning false. The result is true only after the layer has
// been changed.
bool commit_smart_filter_stack_edit(MainWindow& window, DocumentSession& session, CanvasWidget* canvas,
                                    std::uint64_t layer_id, std::optional<SmartFilterStack> new_stack,
                                    std::vector<std::optional<std::uint64_t>> sources, const QString& undo_label,
                                    const QString& status_message, SmartFilterCacheEdit cache_edit,
                                    const std::function<bool()>& snapshot) {
    if (canvas == nullptr) {
        return false;
    }
    Document& document = session.document;
    if (layer_effectively_locks_image_pixels(document.layers(), layer_id)) {
        return false;
    }
    const Layer* layer = std::as_const(document).find_layer(layer_id);
    if (layer == nullptr || !layer_is_smart_object(*layer)) {
        return false;
    }
    const std::string lock = smart_object_lock_reason(*layer);
    if (!smart_object_lock_allows_smart_filter_edits(lock)) {
        return false;
    }
    const SmartFilterStack* current = layer->smart_filter_stack();
    // A current stack with a nonzero support code is still accepted when its editable value is 1.
    if (current != nullptr && current->support != 0 && current->editable != 1) {
        return false;
    }
    if (new_stack) {
        // The code is worked out afresh from the new content, so a value copied along from the old
        // stack doesn't decide. Here nothing but 0 is accepted.
        new_stack->support = smart_filter_stack_support(*new_stack);
        if (new_stack->support != 0) {
            return false;
        }
    }
    // Both of these cache edits take the mask from the new stack, so they make no sense for a
    // deletion.
    if ((cache_edit == SmartFilterCacheEdit::author || cache_edit == SmartFilterCacheEdit::replace_mask) &&
        !new_stack) {
        return false;
    }
    const QString base_folder = smart_object_base_folder(session.file_path);

    // The render works on copies, so the interface may run meanwhile.
    auto snapshot_document = std::make_shared<const Document>(document);
    auto render_layer = std::make_shared<Layer>(*layer);
    // The lock is lifted on the render copy alone. The document's layer keeps it until the commit
    // succeeds, so a failed render doesn't unlock anything.
    if (lock == "filters") {
        render_layer->metadata().erase("velmor.smart_object.lock");
    }
    std::optional<SmartFilterStack> render_stack;
    if (new_stack) {
        // Only the copy for rendering gets the 8-bit mask; `new_stack` keeps its mask at the depth
        // it came with, and that one is stored in the layer.
        render_stack = *new_stack;
        render_stack->mask = eight_bit_mask(render_stack->mask);
    }
    const TransformInterpolation interpolation = TransformInterpolation::bicubic;
    std::optional<SmartObjectLayerPreview> preview;
    if (render_stack) {
        auto stack_copy = std::make_shared<const SmartFilterStack>(*render_stack);
        preview = render_behind_wait<SmartObjectLayerPreview>(
            canvas, [snapshot_document, render_layer, stack_copy, interpolation, base_folder] {
                return render_smart_object_layer_preview(*snapshot_document, *render_layer, interpolation,
                                                         stack_copy.get(), base_folder, nullptr);
            });
    } else {
        // With no stack left, the layer shows its unfiltered pixels. They fill both the plain and
        // the filtered half of the preview, so the code below can read the filtered half in either
        // case.
        const auto unfiltered = render_behind_wait<std::pair<PixelBuffer, Rect>>(
            canvas, [snapshot_document, render_layer, interpolation, base_folder] {
                return render_smart_object_unfiltered_layer_preview(*snapshot_document, *render_layer,
                                                                    interpolation, base_folder, nullptr);
            });
        if (unfiltered) {
            preview.emplace();
            preview->pixels = unfiltered->first;
            preview->bounds = unfiltered->second;
            preview->filtered_pixels = unfiltered->first;
            preview->filtered_bounds = unfiltered->second;
        }
    }
    if (!preview) {
        return false;
    }
    // The wait ran events: look everything up again.
    layer = std::as_const(document).find_layer(layer_id);
    // The lock must still be the one seen before the wait; otherwise the checks and the render
    // belong to a state that no longer exists.
    if (layer == nullptr || !layer_is_smart_object(*layer) || smart_object_lock_reason(*layer) != lock) {
        return false;
    }
    // The earlier pointer may dangle after the wait, so it is fetched again from the layer just
    // found.
    current = layer->smart_filter_stack();
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*layer);
    if (!placement) {
        return false;
    }
    const std::string placed = smart_object_placed_uuid(*layer);
    // An existing stack already has cached effects, and every edit except a newly authored record
    // keeps, alters or removes them. That needs one unique record for this placement whose header
    // was read and which can be decoded.
    if (current != nullptr && cache_edit != SmartFilterCacheEdit::author) {
        const SmartFilterEffectsRecord* record = document.metadata().smart_filter_effects_store.find_unique(placed);
        if (record == nullptr || !record->header_read || !record->decodable) {
            return false;
        }
    }
    const std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(*layer);
    psd::SmartFilterDescriptorEdit edit;
    edit.mode = new_stack ? 1 : 2;
    // The edit points into `new_stack`, so the stack must not be moved away until all payloads
    // have been built.
    edit.stack = new_stack ? &*new_stack : nullptr;
    edit.origins = std::move(sources);
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> payloads;
    const std::vector<UnknownPsdBlock>& blocks = layer->unknown_psd_blocks();
    // Both placed layer block types are regenerated and remembered by position; other blocks are
    // skipped. A single block that can't be rebuilt refuses the whole edit, so no layer ends up
    // with blocks that disagree.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].key != "SoLd" && blocks[i].key != "SoLE") {
            continue;
        }
        std::optional<std::vector<std::uint8_t>> payload = psd::regenerate_placed_layer_payload(
            blocks[i].key, blocks[i].payload, *placement, warp ? &*warp : nullptr, placed, edit);
        if (!payload) {
            return false;
        }
        payloads.emplace_back(i, std::move(*payload));
    }
    // Without such a block the new settings would have no place in the layer's stored data, so the
    // edit is refused.
    if (payloads.empty()) {
        return false;
    }
    // The changes go into a copy, which replaces the document's store after the undo snapshot. A
    // failure below just discards it.
    SmartFilterEffectsStore store = document.metadata().smart_filter_effects_store;
    // A first stack has no record to alter, so it gets a new one whatever cache edit was asked
    // for. Otherwise a mask edit swaps the mask, a deletion removes the record, and a remaining
    // edit leaves the store as it is.
    if (cache_edit == SmartFilterCacheEdit::author || (current == nullptr && new_stack)) {
        std::optional<SmartFilterEffectsRecord> record = psd::author_filter_effects_record(
            placed, smart_filter_canvas_bounds(document.width(), document.height(), preview->bounds),
            preview->pixels, preview->bounds, render_stack->mask);
        if (!record || !store.upsert_authored(std::move(*record))) {
            return false;
        }
    } else if (cache_edit == SmartFilterCacheEdit::replace_mask) {
        if (!psd::replace_filter_effects_mask(store, placed, eight_bit_mask(new_stack->mask))) {
            return false;
        }
    } else if (current != nullptr && !new_stack && !store.remove(placed)) {
        return false;
    }
    // These values are copied now because the writes below replace the stack and the bounds they
    // come from.
    const Rect before = layer->bounds();
    const std::size_t entries_before = current != nullptr ? current->entries.size() : 0;
    const bool had_stack = current != nullptr;

    // The snapshot has to be taken before the first write, or undo would bring back the edited
    // layer. It comes after the checks above so that a refused edit leaves no empty undo step.
    if (snapshot) {
        if (!snapshot()) {
            return false;
        }
    } else {
        window.push_undo_snapshot(session, undo_label, 0);
    }
    // The layer is looked up once more for writing, since the snapshot step ran in between.
    Layer* target = document.find_layer(layer_id);
    if (target == nullptr) {
        return false;
    }
    std::vector<UnknownPsdBlock>& target_blocks = target->unknown_psd_blocks();
    for (auto& [index, payload] : payloads) {
        if (index < target_blocks.size()) {
            target_blocks[index].payload = std::move(payload);
        }
    }
    document.metadata().smart_filter_effects_store = std::move(store);
    // The rendered result is converted as colour to the document's depth once, then used for both
    // the saved preview and the layer's own pixels.
    const PixelBuffer pixels =
        convert_pixel_buffer_depth(preview->filtered_pixels, document_bit_depth(document), SampleKind::color);
    if (new_stack) {
        // A new or longer stack is unfolded in the panel so the added entry can be seen: going
        // from 2 entries to 3 expands it, while reordering or deleting keeps it folded.
        if (!had_stack || new_stack->entries.size() > entries_before) {
            session.collapsed_filter_layers.erase(layer_id);
        }
        new_stack->saved_preview = smart_filter_layer_preview_for_save(*preview, pixels);
        target->set_smart_filter_stack(std::move(*new_stack));
    } else {
        target->clear_smart_filter_stack();
    }
    target->set_pixels(pixels);
    target->set_bounds(preview->filtered_bounds);
    mark_layer_smart_object_block_dirty(*target);
    target->metadata()["velmor.smart_object.raster_status"] = "velmor_raster";
    // The lock was lifted on the render copy only; with the new stack in place it is dropped from
    // the real layer too.
    if (lock == "filters") {
        target->metadata().erase("velmor.smart_object.lock");
    }
    const Rect after = target->bounds();
    // The panels show the active document, and the user may have switched to another one during
    // the wait. The edited canvas is still repainted below.
    if (canvas == window.active_canvas()) {
        window.refresh_layer_list(false, {});
        window.refresh_layer_controls();
    }
    // The repaint covers the old and the new bounds, so pixels left behind by a shrinking blur are
    // cleared. From 120 by 120 at (-10, -10) to 100 by 100 at (0, 0), the larger area is redrawn.
    // An empty side is left out of the union.
    const Rect changed = before.empty() ? after : after.empty() ? before : unite_rect(before, after);
    canvas->document_changed(QRect(changed.x, changed.y, changed.width, changed.height));
    if (!status_message.isEmpty()) {
        window.statusBar()->showMessage(status_message);
    }
    return true;
}

void convert_for_smart_filters(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    const Document& document = window.document();
    const std::optional<std::uint64_t> id = document.active_layer_id();
    // With no active layer the pointer stays null and ends in the same message as a layer of the
    // wrong kind or one that is already a smart object.
    const Layer* layer = id ? document.find_layer(*id) : nullptr;
    if (layer == nullptr || layer->kind() != LayerKind::pixel || layer_is_smart_object(*layer)) {
        window.show_status_error(MainWindow::tr("Select a normal pixel layer to convert for Smart Filters"));
        return;
    }
    convert_to_smart_object(window);
}

// The form for the active document: it supplies the session and canvas and passes no snapshot
// callback, so the window pushes the undo step itself. Without a document or canvas it returns
// false and shows no message.
bool commit_smart_filter_stack_edit(MainWindow& window, std::uint64_t layer_id,
                                    std::optional<SmartFilterStack> new_stack,
                                    std::vector<std::optional<std::uint64_t>> sources, const QString& undo_label,
                                    const QString& status_message, SmartFilterCacheEdit cache_edit) {
    if (!window.has_active_document() || window.active_canvas() == nullptr) {
        return false;
    }
    return commit_smart_filter_stack_edit(window, window.session(), window.active_canvas(), layer_id,
                                          std::move(new_stack), std::move(sources), undo_label, status_message,
                                          cache_edit, {});
}

}  // namespace velmor::ui

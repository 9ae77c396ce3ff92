/*
 * Reads the environment settings for render diagnostics and turns a render's statistics and
 * profile record into text. The trace figures come from a recursive walk over the layers, while
 * the profile record arrives already filled and is sorted and filtered only as it is written. The
 * write functions take any stream, and the print functions pass standard error to them. The two
 * on/off switches keep the answer of their first call, but the minimum time and the top count are
 * looked up again for each report. The per-thread document-depth flag at the end shares no state
 * with the diagnostics.
 */
#include "ui/render/render_profile.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <ostream>
#include <string_view>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/process/environment.h"

namespace velmor::ui {

namespace {

// The variable's value as a whole number, when all of it is one.
[[nodiscard]] std::optional<long long> integer_variable(const char* name) {
    const std::optional<std::string> value = environment_variable(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    long long parsed = 0;
    const char* begin = value->data();
    const char* end = begin + value->size();
    const auto [ptr, ec] = std::from_chars(begin, end, parsed);
    // std::from_chars skips no leading space or plus sign and reports an out-of-range number
    // through ec, so " 5", "+5" and "12ms" all give no value and the callers use their defaults.
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return parsed;
}

[[nodiscard]] std::uint64_t rect_area(Rect r) noexcept {
    // Both sides are widened before the multiplication: 70000 by 70000 is 4,900,000,000, which a
    // 32-bit int cannot hold.
    return r.empty() ? 0 : static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height);
}

void write_rect(std::ostream& out, Rect r) {
    out << r.x << ',' << r.y << ',' << r.width << ',' << r.height;
}

}  // namespace

bool render_profile_enabled() {
    // The local static is initialised exactly once, even when several threads make the first call
    // together, so render threads can ask without a lock.
    static const bool enabled = environment_variable_is_set("VELMOR_RENDER_PROFILE");
    return enabled;
}

bool render_trace_enabled() {
    static const bool enabled = environment_variable_is_set("VELMOR_RENDER_TRACE");
    return enabled;
}

double render_profile_min_ms() {
    const std::optional<long long> value = integer_variable("VELMOR_RENDER_PROFILE_MIN_MS");
    return value ? static_cast<double>(std::max(*value, 0LL)) : 0.0;
}

int render_profile_top_count() {
    const std::optional<long long> value = integer_variable("VELMOR_RENDER_PROFILE_TOP");
    // Clamping happens in long long, before the narrowing cast, so 5000000000 becomes 100 instead
    // of being cut to an unrelated int.
    return value ? static_cast<int>(std::clamp(*value, 1LL, 100LL)) : 16;
}

// Walks the subtree depth first, adding to the same stats object. Areas are summed per layer, so
// overlapping layers count the same pixels repeatedly and pixel_count can exceed the area of clip.
void collect_render_trace_stats(const Layer& layer, Rect clip, const render_detail::LayerBoundsOverrides* overrides,
                                RenderTraceStats& stats) {
    ++stats.layers;
    const render_detail::LayerBoundsOverride* entry = render_detail::layer_override_for_render(layer, overrides);
    // An override decides visibility only when its optional flag is set; otherwise the layer's own
    // flag holds, even though an entry exists.
    const bool visible = entry != nullptr && entry->visible ? *entry->visible : layer.visible();
    // The negated comparison also rejects a NaN opacity. A hidden group returns here, so its
    // children are not even counted in stats.layers.
    if (!visible || !(layer.opacity() > 0.0f)) {
        return;
    }
    ++stats.visible_layers;
    if (!layer.layer_style().empty()) {
        ++stats.styled_layers;
    }
    switch (layer.kind()) {
    case LayerKind::group:
        for (const Layer& child : layer.children()) {
            collect_render_trace_stats(child, clip, overrides, stats);
        }
        return;
    case LayerKind::pixel: {
        // An override entry replaces the layer's own bounds, whether or not it also sets
        // visibility.
        const Rect bounds = entry != nullptr ? entry->bounds : layer_pixel_bounds(layer);
        stats.pixel_count += rect_area(intersect_rect(clip, bounds));
        return;
    }
    case LayerKind::adjustment:
        // An adjustment has no bounds of its own here and is charged the whole clip, also when it
        // sits inside a group.
        stats.pixel_count += rect_area(clip);
        return;
    default:
        return;
    }
}

void write_render_trace(std::ostream& out, Rect clip, bool preserve_alpha, const RenderTraceStats& stats,
                        double elapsed_ms) {
    // The elapsed time is cut to whole milliseconds, so 12.9 prints as 12; the profile lines below
    // keep the fraction.
    out << "VELMOR_RENDER_TRACE rect=";
    write_rect(out, clip);
    out << " preserve_alpha=" << (preserve_alpha ? 1 : 0) << " layers=" << stats.layers
        << " visible_layers=" << stats.visible_layers << " styled_layers=" << stats.styled_layers
        << " pixel_count=" << stats.pixel_count << " elapsed_ms=" << static_cast<long long>(elapsed_ms) << '\n';
}

void write_render_profile(std::ostream& out, Rect rect, bool preserve_alpha, const RenderProfile& profile,
                          double total_ms) {
    // Sorts pointers, which leaves the record in finishing order and avoids copying its strings.
    // The stable sort keeps layers with equal times in that order.
    std::vector<const RenderProfileEntry*> sorted;
    sorted.reserve(profile.entries.size());
    for (const RenderProfileEntry& entry : profile.entries) {
        sorted.push_back(&entry);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RenderProfileEntry* a, const RenderProfileEntry* b) { return a->ms > b->ms; });
    const int top = render_profile_top_count();
    const double min_ms = render_profile_min_ms();

    out << "VELMOR_RENDER_PROFILE rect=";
    write_rect(out, rect);
    out << " preserve_alpha=" << (preserve_alpha ? 1 : 0) << " total_ms=" << total_ms
        << " visited_layers=" << profile.visited_layers << " groups=" << profile.groups
        << " pixel_layers=" << profile.pixel_layers << " adjustment_layers=" << profile.adjustment_layers
        << " skipped_invisible=" << profile.skipped_invisible
        << " skipped_zero_opacity=" << profile.skipped_zero_opacity
        << " skipped_empty_clip=" << profile.skipped_empty_clip
        << " skipped_unsupported=" << profile.skipped_unsupported << " rendered_area=" << profile.rendered_area
        << '\n';
    int rank = 0;
    for (const RenderProfileEntry* entry : sorted) {
        // Rank grows only for printed entries. With times 9, 4, 4 and 1, a minimum of 2 and a top
        // count of 2, the 9 and the first 4 are printed.
        if (rank >= top) {
            break;
        }
        if (entry->ms < min_ms) {
            continue;
        }
        ++rank;
        out << "VELMOR_RENDER_PROFILE_LAYER rank=" << rank << " ms=" << entry->ms << " action=" << entry->action
            << " kind=" << entry->kind << " area=" << entry->area << " rect=";
        write_rect(out, entry->rect);
        out << " path=\"" << entry->path << "\"\n";
    }
}

// Does not look at the profiling switch, unlike print_render_profile_step, so the caller decides
// whether to print.
void print_render_profile(Rect rect, bool preserve_alpha, const RenderProfile& profile, double total_ms) {
    write_render_profile(std::cerr, rect, preserve_alpha, profile, total_ms);
}

void write_render_profile_step(std::ostream& out, const char* step, const Layer& layer, Rect rect, double ms,
                               const std::string& label) {
    if (ms < render_profile_min_ms()) {
        return;
    }
    out << "VELMOR_RENDER_PROFILE_STEP ms=" << ms << " step=" << (step != nullptr ? step : "unknown")
        << " area=" << rect_area(rect) << " rect=";
    write_rect(out, rect);
    out << " layer=\"" << (label.empty() ? layer.name() : label) << "\"\n";
}

void print_render_profile_step(const char* step, const Layer& layer, Rect rect, double ms, const std::string& label) {
    if (!render_profile_enabled()) {
        return;
    }
    write_render_profile_step(std::cerr, step, layer, rect, ms, label);
}

}  // namespace velmor::ui

namespace velmor::ui {

namespace {
// One flag per thread, so it needs no lock, and a thread started inside a scope begins with false.
thread_local bool g_document_depth_render = false;
}

// Remembers the earlier value so that closing an inner scope leaves an outer one in force. A scope
// must end on the thread that opened it, and nested scopes in reverse order, or the wrong value is
// restored.
ScopedDocumentDepthRender::ScopedDocumentDepthRender() noexcept : previous_(g_document_depth_render) {
    g_document_depth_render = true;
}

ScopedDocumentDepthRender::~ScopedDocumentDepthRender() { g_document_depth_render = previous_; }

bool document_depth_render_requested() noexcept { return g_document_depth_render; }

}  // namespace velmor::ui

#pragma once

// Render diagnostics of the interface's document renderer: the switches that
// turn tracing and profiling on, the profile record that the layer pass
// fills for one rectangle render, the trace statistics, and the text lines
// they print to standard error ("key=value" pairs, names in double quotes).
//
// The switches are read once per process; a profile record belongs to one
// rectangle render on one thread. Lines of different renders may interleave
// when several threads render at once.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/model/rect.h"
#include "render/render_bounds.h"

namespace velmor {
class Layer;
}

namespace velmor::ui {

struct RenderProfileEntry {
    std::string path;
    std::string kind;    // "pixel", "group", "adjustment", "text", "vector", "smart_object", "unknown"
    std::string action;  // "skip_invisible", …, "pixel_cached_or_empty"
    Rect rect{};
    std::uint64_t area = 0;
    double ms = 0.0;  // the layer's own time, its subtree included
};

struct RenderProfile {
    int visited_layers = 0;
    int skipped_invisible = 0;
    int skipped_zero_opacity = 0;
    int skipped_empty_clip = 0;
    int skipped_unsupported = 0;
    int groups = 0;
    int pixel_layers = 0;
    int adjustment_layers = 0;
    std::uint64_t rendered_area = 0;
    std::vector<RenderProfileEntry> entries;  // in the order the layers finished
};

struct RenderTraceStats {
    int layers = 0;
    int visible_layers = 0;
    int styled_layers = 0;
    std::uint64_t pixel_count = 0;
};

// "VELMOR_RENDER_PROFILE" and "VELMOR_RENDER_TRACE" are set; read once.
[[nodiscard]] bool render_profile_enabled();
[[nodiscard]] bool render_trace_enabled();

// "VELMOR_RENDER_PROFILE_MIN_MS" (negative counts as 0; 0 when unset or not
// a number) and "VELMOR_RENDER_PROFILE_TOP" (clamped to 1..100; 16 when unset
// or not a number), read on every call.
[[nodiscard]] double render_profile_min_ms();
[[nodiscard]] int render_profile_top_count();

// Adds one top-level layer (and its subtree) to the trace statistics of a
// render of `clip`.
void collect_render_trace_stats(const Layer& layer, Rect clip, const render_detail::LayerBoundsOverrides* overrides,
                                RenderTraceStats& stats);

// The trace line of one rectangle render, newline included.
void write_render_trace(std::ostream& out, Rect clip, bool preserve_alpha, const RenderTraceStats& stats,
                        double elapsed_ms);

// The header line and the slowest layers, slowest first, as many as the top
// count allows and none faster than the minimum.
void write_render_profile(std::ostream& out, Rect rect, bool preserve_alpha, const RenderProfile& profile,
                          double total_ms);
void print_render_profile(Rect rect, bool preserve_alpha, const RenderProfile& profile, double total_ms);

// One compositor step line, when profiling is on and the step took at least
// the minimum; `label` empty means the layer's own name.
void print_render_profile_step(const char* step, const Layer& layer, Rect rect, double ms, const std::string& label);
void write_render_profile_step(std::ostream& out, const char* step, const Layer& layer, Rect rect, double ms,
                               const std::string& label);

}  // namespace velmor::ui

namespace velmor::ui {

// Asks the deep renderer for images at the document's own precision
// (16-bit or floating point) instead of 8-bit display images, for renders
// started on this thread while the scope lives. Scopes nest; other threads,
// strip threads included, are not affected.
class ScopedDocumentDepthRender {
public:
    ScopedDocumentDepthRender() noexcept;
    ~ScopedDocumentDepthRender();
    ScopedDocumentDepthRender(const ScopedDocumentDepthRender&) = delete;
    ScopedDocumentDepthRender& operator=(const ScopedDocumentDepthRender&) = delete;

private:
    bool previous_;
};

// Whether a document-depth scope is open on the calling thread.
[[nodiscard]] bool document_depth_render_requested() noexcept;

}  // namespace velmor::ui

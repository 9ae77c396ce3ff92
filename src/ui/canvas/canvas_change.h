#pragma once

// What the canvas is told with every document change, and the counters its
// rendering keeps.

#include <cstdint>

namespace velmor::ui {

// Passed with every change and handed on to the canvas's document-changed
// callback. Only the stroke reasons enable brush damage handling; only
// `Edit` may take the asynchronous live-preview route.
enum class DocumentChangeReason : std::int32_t {
    Edit = 0,              // commands, scripts, dialogs, tools
    StrokeInProgress = 1,  // one segment or dab of a running brush or retouch stroke
    StrokeFinished = 2,    // the end of a stroke or the commit of a retouch operation
};

// The canvas's render counters, zeroed when a document is bound. Each is
// incremented once per occurrence by the operation that does the work.
struct RenderCacheDiagnostics {
    std::int32_t full_refreshes = 0;  // complete renders of the cache
    std::int32_t partial_patches = 0;  // patches written into the cache
    std::int32_t move_precommit_patches = 0;
    std::int32_t move_deferred_commits = 0;
    std::int32_t forced_refreshes = 0;
    std::int32_t dirty_region_batches = 0;
    std::int32_t dirty_region_rects = 0;
    std::uint64_t dirty_region_pixels = 0;
    std::int32_t move_preview_patch_reuses = 0;
    std::int32_t processing_overlays_shown = 0;
    std::int32_t processing_overlay_frames = 0;  // animation timer ticks
    std::int32_t move_proxy_previews = 0;
    std::int32_t move_scaled_previews = 0;
    std::int32_t move_preview_cache_reuses = 0;
    std::int32_t move_outline_previews = 0;
    std::int32_t transform_proxy_previews = 0;
    std::int32_t transform_scaled_bases = 0;
    std::int32_t live_preview_async_changes = 0;  // changes sent to the asynchronous route
    std::int32_t processing_waits = 0;
    std::int32_t brush_realign_jobs = 0;
    std::int32_t async_refreshes_started = 0;
    std::int32_t async_frames_installed = 0;
    std::int32_t async_region_frames_installed = 0;  // installed frames that re-rendered a region only
    std::int32_t display_mip_installs = 0;  // frames whose mips were taken over
    std::int32_t display_mip_builds = 0;  // paint-time pyramids started from an empty list
    std::int32_t stale_async_results = 0;  // background results dropped by generation or size
    std::int32_t cache_detaches = 0;  // copies of a shared cache before patching
    double cache_detach_ms = 0.0;
    std::int32_t move_progressive_patches = 0;  // intermediate nudge results written
    double async_refresh_ms = 0.0;  // accumulated worker time
    std::int32_t retouch_source_reuses = 0;  // retouch sources served by the cache itself
    std::int32_t outside_canvas_refreshes = 0;  // outside-canvas patch lists installed
    std::int32_t vector_preview_renders = 0;  // sharp vector renders started
    std::int64_t vector_preview_bytes = 0;     // memory the last installed one used
    double vector_preview_ms = 0.0;            // and its duration
    std::int32_t gradient_view_source_builds = 0;  // reduced copies made for gradient view previews
    double gradient_view_source_ms = 0.0;
    double gradient_view_render_ms = 0.0;
    double gradient_view_convert_ms = 0.0;
    std::int32_t gradient_view_previews = 0;  // previews shown
    std::int64_t gradient_view_pixels = 0;    // pixels the latest one rendered
    std::int32_t warp_preview_renders = 0;    // warp preview patch lists rendered
    std::int32_t warp_scaled_renders = 0;     // of those, rendered from a reduced document
    std::uint64_t warp_preview_pixels = 0;    // warped pixels resampled for them
    std::uint64_t warp_tested_pixels = 0;     // target pixels the resampler tested
    std::int32_t failed_paint_work = 0;       // paints, timer ticks and refreshes whose work threw
};

}  // namespace velmor::ui

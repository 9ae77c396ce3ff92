#pragma once

// Scheduling of region, band and many-rectangle renders over the rectangle
// renderer: regions and tall rectangles are cut into horizontal bands that
// a per-call pool of threads renders, each thread taking the next rectangle
// from a shared counter. Pool threads never start a further pool or patch
// strips, and results keep band order.
//
// The document and the override list are only read; every function may be
// called from any thread. Exceptions of a render pass through once every
// thread of the call has finished.

#include <QImage>
#include <QRect>
#include <QRegion>

#include <vector>

#include "render/render_bounds.h"
#include "ui/render/stroke_patch_windows.h"

namespace velmor {
class Document;
}

namespace velmor::ui {

// One rendered piece of a region: a rectangle in document pixels and its image.
struct RenderedDocumentPatch {
    QRect rect;
    QImage image;
};

// The region's rectangles cut into bands and rendered; bands that rendered
// to nothing are left out, the others come in band order.
[[nodiscard]] std::vector<RenderedDocumentPatch> render_document_region(
    const Document& document, const QRegion& region, bool preserve_alpha,
    const render_detail::LayerBoundsOverrides* overrides, const StrokePatchWindows& windows);

// One image per rectangle, in input order (null where nothing rendered), on
// min(rectangles, max(1, requested_threads)) threads.
[[nodiscard]] std::vector<QImage> render_document_rects_parallel(const Document& document,
                                                                 const std::vector<QRect>& rects, bool preserve_alpha,
                                                                 const render_detail::LayerBoundsOverrides* overrides,
                                                                 int requested_threads,
                                                                 const StrokePatchWindows& windows);

// A rectangle already inside the document rendered in bands and stitched
// into one image carrying the document's print resolution.
[[nodiscard]] QImage render_document_rect_banded(const Document& document, const QRect& rect, bool preserve_alpha,
                                                 const render_detail::LayerBoundsOverrides& overrides);

// The region in bands of at least 64 rows on the pool, without overrides
// or stroke windows.
[[nodiscard]] std::vector<RenderedDocumentPatch> qimage_patches_from_document_region_banded(const Document& document,
                                                                                           const QRegion& region,
                                                                                           bool preserve_alpha);

// The schedules, as pure functions of their inputs.

// `bands` bands of ceil(height / bands) rows from the top, the last shorter.
[[nodiscard]] std::vector<QRect> cut_into_bands(const QRect& rect, int bands);
// Bands of one rectangle of the region render: one below 400,000 pixels,
// else min(16, max(1, min(height / 96, fanout))).
[[nodiscard]] int region_render_band_count(int width, int height, int fanout) noexcept;
// Bands of one rectangle of the banded region render.
[[nodiscard]] int banded_region_band_count(int height, int fanout) noexcept;
// Threads of a single banded rectangle: min(16, hardware, height / 32), 1
// below 32 rows.
[[nodiscard]] int banded_rect_thread_count(int height, int hardware_threads) noexcept;

// How the region render cuts and spreads its work.
struct RegionRenderSchedule {
    std::vector<QRect> bands;  // in the region's order, each cut from the top
    bool split = false;        // some rectangle got two or more bands
    long long total_area = 0;
    int threads = 1;
    bool parallel = false;
};

// `band_fanout` is the region render's fan-out F (1 outside brush strokes);
// `thread_limit` the worker budget the threads are taken from.
[[nodiscard]] RegionRenderSchedule schedule_document_region(const QRegion& region, const QRect& document_rect,
                                                            bool concurrent, int band_fanout, int thread_limit);

}  // namespace velmor::ui

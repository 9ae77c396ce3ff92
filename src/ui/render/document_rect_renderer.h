#pragma once

// The rectangle renderer: the one place where the interface composites
// document pixels into a display image. 8-bit documents are composited into
// a QImage through the layer compositor, tall rectangles in horizontal
// strips on threads of their own; 16- and 32-bit documents go to the deep
// renderer. No colour management, proofing, dithering or checkerboard:
// transparency is kept (RGBA8888, straight alpha) or replaced by white
// (RGB888). A null image means nothing was to be drawn.
//
// The document, the override list and the pixels it names are only read and
// must not change while a render runs; strips share them by reference. Any
// thread may render; a render cannot be cancelled once started.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/rect.h"
#include "render/render_bounds.h"
#include "ui/render/render_profile.h"
#include "ui/render/stroke_patch_windows.h"

namespace velmor {
class Document;
namespace render_detail {
class StyleMaskProvider;
}
}  // namespace velmor

namespace velmor::ui {

// Raised on every thread of the rectangle pool while it works; such a
// thread never cuts patch strips.
inline thread_local bool t_rect_pool_worker = false;

// Renders the rectangle (normalised, then intersected with the document) of
// the document. Exceptions of the compositor and of thread creation pass
// through, after the strips already started have finished.
[[nodiscard]] QImage render_document_rect(const Document& document, const QRect& rect, bool preserve_alpha,
                                          const render_detail::LayerBoundsOverrides* overrides,
                                          const StrokePatchWindows& windows);

// Whether a rectangle of middle size may be cut into patch strips served by
// the style-mask cache.
[[nodiscard]] bool patch_strips_allowed(const Document& document, Rect rect, const StrokePatchWindows& windows);

// The sibling pass of the document's top-level layers over `area` into an
// image whose top-left pixel is area's origin (RGBA8888 when `has_alpha`,
// else RGB888).
void composite_document_into(QImage& image, bool has_alpha, const Document& document, Rect area,
                             const render_detail::LayerBoundsOverrides* overrides,
                             render_detail::StyleMaskProvider* provider, RenderProfile* profile);

// Strip workers for a clip of `clip_height` rows: at most 16, at most one
// per 128 rows and per hardware thread, narrowed by the calling thread's
// fan-out budget.
[[nodiscard]] int rect_render_workers(int clip_height);
// Strips of ceil(height / workers) rows from the top, the last one shorter.
[[nodiscard]] std::vector<Rect> rect_render_strips(Rect clip, int workers);
// Runs `job` for each strip on a thread of its own (which may not fan out
// again) and stitches the images in order into one image of the clip's size
// in the format of the first strip's image. An exception of a strip passes
// through once every started strip has finished.
[[nodiscard]] QImage render_strips_stitched(Rect clip, const std::vector<Rect>& strips,
                                            const std::function<QImage(Rect)>& job);
// Whether a clip of this area is cut into strips.
[[nodiscard]] bool rect_render_uses_strips(long long area, bool parallel_allowed, bool patch_strips) noexcept;
// An area that patch strips may serve: 500,000 to 3,999,999 pixels.
[[nodiscard]] bool rect_area_fits_patch_strips(long long area) noexcept;

// The dots per metre of a print resolution in pixels per inch: 1 to
// 1,000,000; a resolution that is not positive and finite counts as 300.
[[nodiscard]] int dots_per_meter_from_ppi(double ppi) noexcept;
// Sets both dots per metre of the image from the document's print resolution.
void set_document_dots_per_meter(QImage& image, const Document& document);
// An RGB888 copy of an RGBA8888 image put over white in integer arithmetic.
[[nodiscard]] QImage flatten_rgba8888_over_white(const QImage& image);

// Patch-strip renders since the process started, and those that fell back
// to a whole-rectangle render.
[[nodiscard]] std::uint64_t patch_strip_renders() noexcept;
[[nodiscard]] std::uint64_t patch_strip_fallbacks() noexcept;
// Counts one patch-strip render, or one that fell back.
void count_patch_strip_render(bool fell_back) noexcept;

}  // namespace velmor::ui

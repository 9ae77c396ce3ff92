/*
 * Flattens a document into one picture: RGB8 with optional coverage, RGBA8, or deep RGBA. The
 * canvas is cut into full-width bands, and each band fills its own rows of the result, so workers
 * share the output without locking it. The RGB8 and deep flattens ask the native renders first and
 * fall back to the render tree when those return nothing; the RGBA8 path goes straight to the
 * tree. Documents that are not 8-bit reach RGB8 through the deep flatten and a depth conversion.
 * Result buffers get their size before any worker starts, because bands write through pointers
 * into them.
 */
#include "render/compositor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/model/sample_access.h"
#include "core/process/environment.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "render/compositing_target.h"
#include "render/compositor_p.h"
#include "render/group_targets.h"
#include "render/native_renders.h"
#include "render/render_tree.h"

namespace velmor {

namespace render_detail {

// Walks down from the top in steps of band_rows and shortens the last band to what is left. For an
// area at y 10 with 150 rows and band_rows 64, the bands start at 10, 74 and 138 with 64, 64 and
// 22 rows. An empty area comes back unchanged as the single piece.
std::vector<Rect> FlattenBands::bands(Rect area) const {
    std::vector<Rect> out;
    if (area.width <= 0 || area.height <= 0) {
        out.push_back(area);
        return out;
    }
    // A band_rows of 0, the default, stands for the full height; used as the step itself it would
    // keep the loop from advancing.
    const int rows = band_rows > 0 ? band_rows : area.height;
    for (int y = 0; y < area.height; y += rows) {
        out.push_back({area.x, area.y + y, area.width, std::min(rows, area.height - y)});
    }
    return out;
}

// Settles the worker count first, then takes the smaller of two band heights: one from the pixel
// budget, one from the number of bands wanted. With the default limits and 8 workers, a 4000 ×
// 3000 canvas gets 65536 / 4000 = 16 rows by size and 94 by count, so bands have 16 rows and there
// are 188 of them.
FlattenBands flatten_band_layout(int width, int height, int threads, bool single_threaded, int fanout_budget,
                                 long long minimum_pixels, int minimum_rows, long long band_pixels,
                                 int bands_per_worker) {
    const int w = std::max(width, 0);
    const int h = std::max(height, 0);
    const FlattenBands whole{std::max(h, 1), 1};
    // The row limit keeps short canvases on few workers: 100 rows at 64 per worker allow one,
    // which ends in the single-band layout below.
    int workers = max_blocking_fanout_workers(std::min(threads, h / std::max(minimum_rows, 1)));
    if (fanout_budget >= 0) {
        workers = std::min(workers, fanout_budget);
    }
    // The product is taken in 64 bits because two int sides can overflow an int. With a positive
    // minimum_pixels, a zero width also returns here, before the division by w.
    if (workers < 2 || static_cast<long long>(w) * h < minimum_pixels || single_threaded) {
        return whole;
    }
    const long long by_size = std::max(band_pixels / w, 1LL);
    // Rounds up, so this height alone gives no more than workers × bands_per_worker bands. For
    // 1000 rows, 8 workers and 4 bands each it is 1031 / 32 = 32 rows, which makes 32 bands.
    const long long by_count =
        std::max((h + static_cast<long long>(workers) * bands_per_worker - 1) /
                     (static_cast<long long>(workers) * std::max(bands_per_worker, 1)),
                 1LL);
    // Including h in the minimum keeps a band no taller than the canvas, and so within the range
    // of the int it is cast to.
    return {static_cast<int>(std::min({by_size, by_count, static_cast<long long>(h)})), workers};
}

FlattenBands flatten_band_layout(int width, int height) {
    return flatten_band_layout(width, height, hardware_worker_threads(),
                               environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED"),
                               current_blocking_fanout_budget());
}

}  // namespace render_detail

namespace {

using render_detail::FlattenBands;
using render_detail::flatten_band_layout;

// What every flatten passes to the render tree besides target and window:
// the top-level layers, no overrides, strict, no provider, the document's
// patterns and no knockout backdrop.
template <class Target>
void composite_document(Target& target, const Document& document, Rect window) {
    // A bare nullptr carries no pointee type, so the cast states which Target the absent backdrop
    // belongs to.
    render_detail::composite_layers(target, document.layers(), window, nullptr, true, nullptr,
                                    &document.metadata().pattern_store,
                                    static_cast<const render_detail::KnockoutBackdropFor<Target>*>(nullptr));
}

// Runs render(piece) for every piece: on the calling thread as it is when
// there is one piece or one worker, else on `workers` threads that take the
// pieces in order from one queue (parallel_for_row_blocks). A piece on a
// worker renders as on a thread of its own: it never fans out again and has
// no raster view context. The first failed piece's exception is rethrown
// once every worker has ended.
template <class Render>
void render_pieces(const std::vector<Rect>& pieces, int workers, const Render& render) {
    if (pieces.size() == 1 || workers < 2) {
        for (const Rect& piece : pieces) {
            render(piece);
        }
        return;
    }
    // The index range counts pieces, not pixel rows, so a block of one index is one whole band.
    parallel_for_row_blocks(static_cast<int>(pieces.size()), 1, workers, [&](int first, int end) {
        // The member initialiser saves the old context before the constructor body clears it, and
        // the destructor puts it back even when render throws. The calling thread takes pieces
        // too, so without this it would return with its own view context lost.
        struct ViewContextScope {
            const render_detail::RasterViewContext* previous = render_detail::raster_view_context;
            ViewContextScope() noexcept { render_detail::raster_view_context = nullptr; }
            ~ViewContextScope() { render_detail::raster_view_context = previous; }
        } no_view_context;
        for (int i = first; i < end; ++i) {
            render(pieces[static_cast<std::size_t>(i)]);
        }
    });
}

// Renders the document into `out`, which holds `area` of the document, in
// the given pieces of `area` (full-width rows): each composites through its
// own target over its rows of `out` (make_target(first_row, rows)), which
// its own thread touches first, and then hands it to finish(target, piece).
template <class MakeTarget, class Finish>
void render_into(const Document& document, PixelBuffer& out, Rect area, const std::vector<Rect>& pieces, int workers,
                 const MakeTarget& make_target, const Finish& finish) {
    if (out.empty() || pieces.empty()) {
        return;
    }
    (void)out.data();  // the bytes are this buffer's own before pieces take them
    // The target is addressed in rows of `out`, while compositing uses document coordinates. With
    // area.y 100, a piece at y 164 starts at row 64 of the buffer but still composites at y 164.
    // Since finish runs on the worker that rendered the piece, it may write only to what belongs
    // to that piece.
    render_pieces(pieces, workers, [&](const Rect& piece) {
        auto target = make_target(piece.y - area.y, piece.height);
        composite_document(target, document, piece);
        finish(target, piece);
    });
}

}  // namespace

namespace render_detail {

// Tries CMYK, then Lab, then duotone, and returns the first picture it gets. An empty optional
// means that none of them took the document and the caller has to composite it through the render
// tree.
std::optional<PixelBuffer> native_render_rgba8(const Document& document, Rect rect,
                                               const LayerBoundsOverrides* overrides) {
    if (std::optional<PixelBuffer> cmyk = render_native_cmyk8(document, rect, overrides)) {
        return cmyk;
    }
    if (std::optional<PixelBuffer> lab =
            render_native_lab_adjustments(document, rect, BitDepth::u8, overrides, LabRenderOutput::rgb)) {
        return lab;
    }
    return render_native_duotone8(document, rect, overrides, true);
}

// The 16-bit counterpart tries CMYK and then Lab, with no duotone step; an empty result again
// sends the caller to the render tree.
std::optional<PixelBuffer> native_render_rgba16(const Document& document, Rect rect,
                                                const LayerBoundsOverrides* overrides) {
    if (std::optional<PixelBuffer> cmyk = render_native_cmyk16_adjustments(document, rect, overrides)) {
        return cmyk;
    }
    return render_native_lab_adjustments(document, rect, BitDepth::u16, overrides, LabRenderOutput::rgb);
}

}  // namespace render_detail

namespace {

using render_detail::native_render_rgba16;
using render_detail::native_render_rgba8;

// The caller passes a pointer already moved to the band's first row, with room for coverage.size()
// bytes behind it. A coverage of 1.0 becomes 255.
void write_coverage_bytes(const std::vector<float>& coverage, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(clamp_byte(coverage[i] * 255.0f));
    }
}

// RGB8 copy of an RGBA buffer (8-bit), its alphas into `coverage` when given.
PixelBuffer rgb8_from_rgba8(const PixelBuffer& rgba, std::vector<std::uint8_t>* coverage) {
    const int w = rgba.width();
    const int h = rgba.height();
    PixelBuffer out(w, h, PixelFormat::rgb8());
    // Sized and zeroed before the early return, so that an empty picture still leaves a plane of
    // the right length.
    if (coverage != nullptr) {
        coverage->assign(render_detail::plane_size(w, h), 0);
    }
    if (w == 0 || h == 0 || rgba.empty()) {
        return out;
    }
    const std::size_t channels = rgba.format().channel_count;
    const std::uint8_t* src = rgba.data().data();
    std::uint8_t* dst = out.data().data();
    const std::size_t n = render_detail::plane_size(w, h);
    // One running index addresses both buffers, which relies on rows following each other without
    // padding. Colour is copied without being multiplied by alpha, and a source with fewer than
    // four channels counts as fully covered.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = src + i * channels;
        dst[i * 3] = p[0];
        dst[i * 3 + 1] = p[1];
        dst[i * 3 + 2] = p[2];
        if (coverage != nullptr) {
            (*coverage)[i] = channels >= 4 ? p[3] : 255;
        }
    }
    return out;
}

// One piece of the deep render: the whole canvas or a strip.
PixelBuffer render_deep_piece(const Document& document, Rect rect, DeepDomain domain) {
    // The choice between native render and render tree is made anew for each piece, so in a banded
    // render every band asks again for its own rectangle.
    if (std::optional<PixelBuffer> native = native_render_rgba16(document, rect)) {
        // Without the move, returning the optional's value would copy the whole pixel buffer.
        return std::move(*native);
    }
    render_detail::IsolatedClipGroupTargetDeep target(rect, false, domain);
    composite_document(target, document, rect);
    return target.to_pixel_buffer();
}

}  // namespace

PixelBuffer Compositor::flatten_rgb8(const Document& document, std::vector<std::uint8_t>* coverage) const {
    const int width = std::max(document.width(), 0);
    const int height = std::max(document.height(), 0);
    const Rect canvas{0, 0, width, height};

    // Asked before the depth check, so a document that a native render takes skips both the deep
    // path and the banding below.
    if (std::optional<PixelBuffer> native = native_render_rgba8(document, canvas)) {
        return rgb8_from_rgba8(*native, coverage);
    }

    // The deep flatten works out its own bands; the conversion to 8 bits then runs once over the
    // finished picture.
    if (document.color_state().depth != BitDepth::u8) {
        const PixelBuffer deep = flatten_rgba_deep(document);
        return rgb8_from_rgba8(convert_pixel_buffer_depth(deep, BitDepth::u8, SampleKind::color), coverage);
    }

    PixelBuffer result(width, height, PixelFormat::rgb8());
    if (coverage != nullptr) {
        coverage->assign(render_detail::plane_size(width, height), 0);
    }
    // Taken after assign has set the size; a later resize could move the bytes while the bands
    // write through this pointer.
    std::uint8_t* coverage_out = coverage != nullptr ? coverage->data() : nullptr;
    const FlattenBands layout = flatten_band_layout(width, height);
    render_into(
        document, result, canvas, layout.bands(canvas), layout.workers,
        [&result](int first_row, int rows) { return Rgb8PixelBufferTarget(result, 0.0f, 0, 0, first_row, rows); },
        [coverage_out, width](const Rgb8PixelBufferTarget& target, Rect band) {
            if (coverage_out != nullptr) {
                // The canvas starts at row 0, so band.y is also the row in the plane: at width
                // 2000, a band at row 64 starts at byte 128,000.
                write_coverage_bytes(target.coverage, coverage_out + static_cast<std::size_t>(band.y) * width);
            }
        });
    return result;
}

PixelBuffer Compositor::flatten_rgba_deep(const Document& document) const {
    const int width = std::max(document.width(), 0);
    const int height = std::max(document.height(), 0);
    const Rect canvas{0, 0, width, height};
    const DeepDomain domain = deep_domain_for(document.color_state().depth);
    const FlattenBands layout = flatten_band_layout(width, height);
    // One worker needs no assembly, so the piece is returned directly, without a second buffer or
    // a copy.
    if (layout.workers < 2) {
        return render_deep_piece(document, canvas, domain);
    }
    // The format every band's render takes; the native renders of deep
    // documents give it too.
    PixelBuffer result(width, height,
                       PixelFormat{ColorMode::rgb, domain == DeepDomain::linear ? BitDepth::f32 : BitDepth::u16, 4});
    std::uint8_t* out = result.data().data();
    const std::size_t row_bytes = result.stride_bytes();
    render_pieces(layout.bands(canvas), layout.workers, [&](Rect band) {
        const PixelBuffer piece = render_deep_piece(document, band, domain);
        // The copy below uses the result's row size for both buffers, so a piece of another format
        // or size would be read or placed wrongly. The exception leaves through render_pieces like
        // any other failed band.
        if (piece.format() != result.format() || piece.width() != width || piece.height() != band.height) {
            throw std::logic_error("Band renders differ in their pixel format");
        }
        std::memcpy(out + static_cast<std::size_t>(band.y) * row_bytes, piece.data().data(),
                    row_bytes * static_cast<std::size_t>(band.height));
    });
    return result;
}

namespace render_detail {

PixelBuffer composite_document_rgba8(const Document& document, Rect area, const std::vector<Rect>& pieces,
                                     int workers) {
    PixelBuffer out(std::max(area.width, 0), std::max(area.height, 0), PixelFormat::rgba8());
    // The finish step is empty because the target works directly on its rows of `out`, and alpha
    // is already part of the RGBA8 pixels.
    render_into(
        document, out, area, pieces, workers,
        [&out, area](int first_row, int rows) { return Rgba8PixelBufferTarget(out, area.x, area.y, first_row, rows); },
        [](const Rgba8PixelBufferTarget&, Rect) {});
    return out;
}

PixelBuffer composite_document_rgba8(const Document& document, Rect area) {
    const FlattenBands layout = flatten_band_layout(area.width, area.height);
    return composite_document_rgba8(document, area, layout.bands(area), layout.workers);
}

}  // namespace render_detail

}  // namespace velmor

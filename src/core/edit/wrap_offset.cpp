/*
 * Shifts a whole document by an offset, rolling raster content around the canvas edges and
 * translating the rest. wrap_layer sorts layers into those that roll and those that move. For
 * rolling, cover_canvas first grows a buffer until it covers the canvas, then roll_canvas_part
 * rolls just the canvas region and leaves pixels outside it alone. Vector data comes last, through
 * a translation matrix given to transform_document_vector_data.
 */
#include "core/edit/wrap_offset.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/edit/document_transform_p.h"
#include "core/edit/edit_target.h"
#include "core/edit/vector_transform.h"
#include "core/model/layer.h"
#include "core/process/parallel_rows.h"
#include "core/vector/vector_content.h"

namespace velmor {

namespace {

constexpr int kMinRowsPerBand = 16;

// ox and oy are the offsets reduced to 0..width-1 and 0..height-1, used for rolling; dx and dy
// keep the requested offsets, used for layers that move.
struct Wrap {
    int width = 0;
    int height = 0;
    int ox = 0;
    int oy = 0;
    int dx = 0;
    int dy = 0;
};

// The buffer standing at `at` made to cover the canvas too: new area zero
// (or `fill` for coverage buffers), an RGB buffer gaining an alpha channel.
void cover_canvas(PixelBuffer& pixels, Rect& at, const Wrap& wrap, std::optional<std::uint8_t> coverage_fill) {
    const Rect canvas{0, 0, wrap.width, wrap.height};
    if (intersect_rect(at, canvas) == canvas) {
        return;
    }
    // A 50 × 50 buffer at (-10, 20) on a 100 × 100 canvas grows to 110 × 100 at (-10, 0).
    const Rect grown = unite_rect(at, canvas);
    PixelFormat format = pixels.format();
    // Without alpha the zeroed new area would show as opaque black.
    if (!coverage_fill && format.channel_count == 3) {
        format.channel_count = 4;
    }
    PixelBuffer target(grown.width, grown.height, format);
    if (coverage_fill) {
        detail::fill_coverage(target, *coverage_fill);
    }
    detail::copy_pixels_into(pixels, at, target, grown);
    pixels = std::move(target);
    at = grown;
}

// Rolls the canvas part of a buffer standing at `at`, which covers the canvas.
void roll_canvas_part(PixelBuffer& pixels, Rect at, const Wrap& wrap) {
    if (at == Rect{0, 0, wrap.width, wrap.height}) {
        pixels = wrap_rolled_pixels(pixels, wrap.ox, wrap.oy);  // nothing outside the canvas to keep
        return;
    }
    // The buffer covers the canvas, so at.x and at.y are at most 0 and these are the canvas origin
    // inside the buffer.
    const int left = -at.x;
    const int top = -at.y;
    const PixelBuffer rolled =
        wrap_rolled_pixels(detail::copy_buffer_region(pixels, left, top, wrap.width, wrap.height), wrap.ox, wrap.oy);
    const std::size_t offset = static_cast<std::size_t>(left) * bytes_per_pixel(pixels.format());
    const std::size_t bytes = rolled.row(0).size();
    (void)pixels.mutable_bytes();  // private before the bands write their rows
    parallel_for_row_bands(wrap.height, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::memcpy(pixels.row(top + y).data() + offset, rolled.row(y).data(), bytes);
        }
    });
}

void wrap_layer_mask(Layer& layer, const Wrap& wrap) {
    if (!std::as_const(layer).mask() || std::as_const(layer).mask()->pixels.empty()) {
        return;
    }
    LayerMask& mask = *layer.mask();
    cover_canvas(mask.pixels, mask.bounds, wrap, mask.default_color);
    roll_canvas_part(mask.pixels, mask.bounds, wrap);
}

void move_layer(Layer& layer, const Wrap& wrap) {
    if (std::as_const(layer).mask()) {
        LayerMask& mask = *layer.mask();
        mask.bounds.x += wrap.dx;
        mask.bounds.y += wrap.dy;
    }
    if (!layer.bounds().empty()) {
        const Rect b = layer.bounds();
        layer.set_bounds(Rect{b.x + wrap.dx, b.y + wrap.dy, b.width, b.height});
    }
}

void wrap_layer(Layer& layer, const Wrap& wrap) {
    switch (layer.kind()) {
        case LayerKind::group:
            for (Layer& child : layer.children()) {
                wrap_layer(child, wrap);
            }
            wrap_layer_mask(layer, wrap);
            return;
        case LayerKind::adjustment:
            wrap_layer_mask(layer, wrap);
            return;
        case LayerKind::pixel:
            // Plain pixel layers leave the switch to be rolled below. A shape layer falls through
            // and moves instead, since its raster is rendered again from its translated path.
            if (!layer_is_vector_shape(layer)) {
                break;
            }
            [[fallthrough]];
        default:
            move_layer(layer, wrap);
            return;
    }
    wrap_layer_mask(layer, wrap);
    if (std::as_const(layer).pixels().empty() || layer.bounds().empty()) {
        return;
    }
    PixelBuffer pixels = std::as_const(layer).pixels();
    Rect at = layer.bounds();
    cover_canvas(pixels, at, wrap, std::nullopt);
    roll_canvas_part(pixels, at, wrap);
    layer.set_pixels(std::move(pixels));
    layer.set_bounds(at);
}

}  // namespace

PixelBuffer wrap_rolled_pixels(const PixelBuffer& source, int ox, int oy) {
    if (source.empty()) {
        return source;
    }
    const int w = source.width();
    const int h = source.height();
    PixelBuffer out(w, h, source.format());
    const std::size_t bpp = bytes_per_pixel(source.format());
    // Each row is copied in two pieces. With width 5 and ox 2, source columns 0..2 land at 2..4
    // and columns 3..4 land at 0..1. An ox above the width would make w - ox negative and the cast
    // size huge.
    const std::size_t head = static_cast<std::size_t>(w - ox) * bpp;
    const std::size_t tail = static_cast<std::size_t>(ox) * bpp;
    (void)out.mutable_bytes();
    parallel_for_row_bands(h, hardware_worker_threads(), kMinRowsPerBand, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* from = source.row(y).data();
            // Different source rows map to different target rows, so bands do not write to the
            // same row.
            std::uint8_t* to = out.row((y + oy) % h).data();
            std::memcpy(to + tail, from, head);
            std::memcpy(to, from + head, tail);
        }
    });
    return out;
}

void wrap_offset_document(Document& document, int dx, int dy) {
    const int w = document.width();
    const int h = document.height();
    if ((dx == 0 && dy == 0) || w <= 0 || h <= 0) {
        return;
    }
    // In C++ the remainder keeps the sign of the dividend, hence the added size: for width 100, dx
    // -30 gives 70 and dx 250 gives 50.
    const Wrap wrap{w, h, (w + dx % w) % w, (h + dy % h) % h, dx, dy};
    const std::array<double, 6> m{1.0, 0.0, 0.0, 1.0, static_cast<double>(dx), static_cast<double>(dy)};
    detail::compose_document_text_transforms(document.layers(), m);
    for (Layer& layer : document.layers()) {
        wrap_layer(layer, wrap);
    }
    for (DocumentChannel& channel : document.channels()) {
        // The offsets were reduced for the canvas size, so this relies on channels being as large
        // as the canvas.
        channel.set_pixels(wrap_rolled_pixels(channel.pixels(), wrap.ox, wrap.oy));
    }
    // A pure translation counts as positive axis-aligned, so live shapes survive, and scale 1.0
    // keeps stroke widths.
    static_cast<void>(transform_document_vector_data(document, m, canvas_rect(document), 1.0));
}

}  // namespace velmor

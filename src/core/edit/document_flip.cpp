/*
 * Pixels move as exact copies, without interpolation. The document-wide edits walk the layer tree
 * and recompute bounds from the old canvas size, while the same mapping goes as a matrix m to
 * text, placements and vector data; the two forms must agree or content drifts apart. A
 * single-layer turn reuses the canvas-wide step and then shifts the result back to the old centre.
 * Pixel work ends in two in-place flips and one quarter turn into a new buffer, which handle raw
 * bytes and need only the pixel size.
 */
#include "core/edit/document_flip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/edit/document_transform_p.h"
#include "core/edit/edit_target.h"
#include "core/edit/vector_transform.h"

namespace velmor {

namespace {

using detail::Affine;

// The old right edge becomes the new left edge: on a canvas 100 wide, x 10 with width 30 ends at
// 40 and moves to x 60. Applying it twice restores the rectangle.
Rect mirrored(Rect r, int width, int height, bool horizontal) {
    if (horizontal) {
        r.x = width - r.x - r.width;
    } else {
        r.y = height - r.y - r.height;
    }
    return r;
}

void flip_in_place(PixelBuffer& buffer, bool horizontal) {
    if (horizontal) {
        flip_pixels_horizontal(buffer);
    } else {
        flip_pixels_vertical(buffer);
    }
}

// Bounds are in canvas coordinates at every depth, so children get the same width and height as
// top layers, and a group's own mask and bounds are mirrored like theirs.
void flip_layer_in_canvas(Layer& layer, int width, int height, bool horizontal) {
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            flip_layer_in_canvas(child, width, height, horizontal);
        }
    }
    if (std::as_const(layer).mask()) {
        LayerMask& mask = *layer.mask();
        flip_in_place(mask.pixels, horizontal);
        mask.bounds = mirrored(mask.bounds, width, height, horizontal);
    }
    if (layer.kind() == LayerKind::pixel && !std::as_const(layer).pixels().empty()) {
        flip_in_place(layer.pixels(), horizontal);
    }
    // Applies to groups and layers without pixels too. An empty rectangle is skipped, as mirroring
    // would give it a position.
    if (!layer.bounds().empty()) {
        layer.set_bounds(mirrored(layer.bounds(), width, height, horizontal));
    }
}

void flip_document(Document& document, bool horizontal) {
    const int width = document.width();
    const int height = document.height();
    // The entries read x' = a·x + c·y + tx and y' = b·x + d·y + ty. Here x becomes width − x,
    // which maps edges; pixel columns go to width − 1 − x, because column x spans x to x + 1.
    const Affine m = horizontal ? Affine{-1.0, 0.0, 0.0, 1.0, static_cast<double>(width), 0.0}
                                : Affine{1.0, 0.0, 0.0, -1.0, 0.0, static_cast<double>(height)};
    detail::compose_document_text_transforms(document.layers(), m);
    detail::compose_document_smart_object_placements(document.layers(), m);
    for (Layer& layer : document.layers()) {
        flip_layer_in_canvas(layer, width, height, horizontal);
    }
    for (DocumentChannel& channel : document.channels()) {
        flip_in_place(channel.pixels(), horizontal);
    }
    static_cast<void>(transform_document_vector_data(document, m, canvas_rect(document), 1.0));
}

// A rectangle of a canvas `extent` high (clockwise) or wide (counter-
// clockwise) after the turn.
Rect turned(Rect r, int extent, bool clockwise) {
    // The extent is the old canvas size. On a 100 × 80 canvas the rectangle (10, 20, 30 × 5) turns
    // clockwise to (55, 10, 5 × 30), as 80 − 20 − 5 = 55, and counter-clockwise to (20, 60, 5 ×
    // 30), as 100 − 10 − 30 = 60.
    return clockwise ? Rect{extent - r.y - r.height, r.x, r.height, r.width}
                     : Rect{r.y, extent - r.x - r.width, r.height, r.width};
}

void rotate_layer_step(Layer& layer, int extent, bool clockwise) {
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            rotate_layer_step(child, extent, clockwise);
        }
    }
    if (std::as_const(layer).mask() && !layer.mask()->pixels.empty()) {
        LayerMask& mask = *layer.mask();
        mask.pixels = rotated_buffer_quarter_turn(mask.pixels, clockwise);
        mask.bounds = turned(mask.bounds, extent, clockwise);
    }
    if (layer.kind() == LayerKind::pixel && !std::as_const(layer).pixels().empty()) {
        const Rect bounds = layer.bounds();
        layer.set_pixels(rotated_buffer_quarter_turn(std::as_const(layer).pixels(), clockwise));
        layer.set_bounds(turned(bounds, extent, clockwise));
    } else if (!layer.bounds().empty()) {
        layer.set_bounds(turned(layer.bounds(), extent, clockwise));
    }
}

void rotate_document(Document& document, bool clockwise) {
    const int width = document.width();
    const int height = document.height();
    const Affine m = clockwise ? Affine{0.0, 1.0, -1.0, 0.0, static_cast<double>(height), 0.0}
                               : Affine{0.0, -1.0, 1.0, 0.0, 0.0, static_cast<double>(width)};
    detail::compose_document_text_transforms(document.layers(), m);
    detail::compose_document_smart_object_placements(document.layers(), m);
    for (Layer& layer : document.layers()) {
        rotate_layer_step(layer, clockwise ? height : width, clockwise);
    }
    for (DocumentChannel& channel : document.channels()) {
        channel.set_pixels(rotated_buffer_quarter_turn(channel.pixels(), clockwise));
    }
    // Comes before the vector step, which is passed the canvas rectangle and so gets the new one.
    // The matrix and the layer steps use the sizes read at the top, before the sides change
    // places.
    document.resize_canvas(height, width);
    static_cast<void>(transform_document_vector_data(document, m, canvas_rect(document), 1.0));
}

Rect flip_layer(Document& document, std::uint64_t layer_id, bool horizontal) {
    Layer* layer = pixel_layer_any_depth(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    const Rect b = layer->bounds();
    flip_in_place(layer->pixels(), horizontal);
    if (std::as_const(*layer).mask()) {
        LayerMask& mask = *layer->mask();
        flip_in_place(mask.pixels, horizontal);
        // The mask is mirrored about the layer's axis, not its own. With a layer from 10 to 30 and
        // a mask from 12 to 17, 2 · 10 + 20 − 12 − 5 = 23, so the gap of 2 moves from the left
        // side to the right.
        if (horizontal) {
            mask.bounds.x = 2 * b.x + b.width - mask.bounds.x - mask.bounds.width;
        } else {
            mask.bounds.y = 2 * b.y + b.height - mask.bounds.y - mask.bounds.height;
        }
    }
    const double cx = b.x + b.width * 0.5;
    const double cy = b.y + b.height * 0.5;
    const Affine m = horizontal ? Affine{-1.0, 0.0, 0.0, 1.0, 2.0 * cx, 0.0} : Affine{1.0, 0.0, 0.0, -1.0, 0.0, 2.0 * cy};
    detail::compose_text_layer_transform(*layer, m);
    transform_layer_vector_data(document, *layer, m, canvas_rect(document), 1.0);
    return layer->bounds();
}

// Turns the layer with the canvas, then moves it back by (ex, ey). On a 100 × 80 canvas the bounds
// (10, 20, 30 × 10) turn clockwise to (50, 10, 10 × 30); the centre goes from (25, 25) to (55,
// 25), so ex is −30 and the layer ends at (20, 10).
Rect rotate_layer_about_its_center(Document& document, std::uint64_t layer_id, bool clockwise) {
    Layer* layer = pixel_layer_any_depth(document, layer_id);
    if (layer == nullptr) {
        return Rect{};
    }
    const int width = document.width();
    const int height = document.height();
    const Rect before = layer->bounds();
    const double ocx = before.x + before.width * 0.5;
    const double ocy = before.y + before.height * 0.5;
    rotate_layer_step(*layer, clockwise ? height : width, clockwise);
    const Rect after = layer->bounds();
    const double ncx = after.x + after.width * 0.5;
    const double ncy = after.y + after.height * 0.5;
    // If one side is odd and the other even, the centres differ by half a pixel and lround rounds
    // away from zero. The shift must be whole for the pixels to stay exact copies.
    const int ex = static_cast<int>(std::lround(ocx - ncx));
    const int ey = static_cast<int>(std::lround(ocy - ncy));
    if (std::as_const(*layer).mask()) {
        layer->mask()->bounds.x += ex;
        layer->mask()->bounds.y += ey;
    }
    if (!after.empty()) {
        layer->set_bounds(Rect{after.x + ex, after.y + ey, after.width, after.height});
    }
    // Canvas turn and shift in one matrix: clockwise x' = height − y + ex and y' = x + ey, so
    // text, placement and vector data land where the pixels did.
    const Affine m = clockwise ? Affine{0.0, 1.0, -1.0, 0.0, static_cast<double>(ex) + height, static_cast<double>(ey)}
                               : Affine{0.0, -1.0, 1.0, 0.0, static_cast<double>(ex), static_cast<double>(ey) + width};
    detail::compose_text_layer_transform(*layer, m);
    detail::compose_smart_object_placement(*layer, m);
    transform_layer_vector_data(document, *layer, m, canvas_rect(document), 1.0);
    // The old area counts as changed too, since the layer may have left part of it.
    return unite_rect(before, layer->bounds());
}

// Copies the source pixels from (x0, y0) up to but not including (x1, y1). N is the pixel size as
// a compile-time constant, which lets the compiler replace memcpy by plain moves; with N = 0 the
// size comes from the last argument.
template <std::size_t N>
void copy_turned_tile(const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out, std::size_t out_stride, int sw,
                      int sh, int x0, int y0, int x1, int y1, bool clockwise, std::size_t pixel) {
    const std::size_t size = N > 0 ? N : pixel;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = in + static_cast<std::size_t>(y) * in_stride;
        for (int x = x0; x < x1; ++x) {
            // Target column and row. In a source 3 wide and 2 high, pixel (0, 0) goes to (1, 0)
            // clockwise and to (0, 2) counter-clockwise.
            const int tx = clockwise ? sh - 1 - y : y;
            const int ty = clockwise ? x : sw - 1 - x;
            std::uint8_t* target = out + static_cast<std::size_t>(ty) * out_stride + static_cast<std::size_t>(tx) * size;
            const std::uint8_t* source = row + static_cast<std::size_t>(x) * size;
            if constexpr (N > 0) {
                std::memcpy(target, source, N);
            } else {
                std::memcpy(target, source, size);
            }
        }
    }
}

}  // namespace

void flip_pixels_horizontal(PixelBuffer& buffer) {
    if (buffer.empty()) {
        return;
    }
    const std::size_t pixel = bytes_per_pixel(buffer.format());
    const int width = buffer.width();
    std::vector<std::uint8_t> swap(pixel);
    std::uint8_t* bytes = buffer.mutable_bytes().data();
    const std::size_t stride = buffer.stride_bytes();
    for (int y = 0; y < buffer.height(); ++y) {
        std::uint8_t* row = bytes + static_cast<std::size_t>(y) * stride;
        // Stopping at width / 2 keeps pairs from being swapped back; with width 5, columns 0 and
        // 4, then 1 and 3 change places and column 2 stays.
        for (int x = 0; x < width / 2; ++x) {
            std::uint8_t* a = row + static_cast<std::size_t>(x) * pixel;
            std::uint8_t* b = row + static_cast<std::size_t>(width - 1 - x) * pixel;
            std::memcpy(swap.data(), a, pixel);
            std::memcpy(a, b, pixel);
            std::memcpy(b, swap.data(), pixel);
        }
    }
}

void flip_pixels_vertical(PixelBuffer& buffer) {
    if (buffer.empty()) {
        return;
    }
    const std::size_t stride = buffer.stride_bytes();
    std::vector<std::uint8_t> swap(stride);
    std::uint8_t* bytes = buffer.mutable_bytes().data();
    const int height = buffer.height();
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = bytes + static_cast<std::size_t>(y) * stride;
        std::uint8_t* b = bytes + static_cast<std::size_t>(height - 1 - y) * stride;
        std::memcpy(swap.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, swap.data(), stride);
    }
}

PixelBuffer rotated_buffer_quarter_turn(const PixelBuffer& source, bool clockwise) {
    PixelBuffer out(source.height(), source.width(), source.format());
    if (source.empty() || source.width() < 1 || source.height() < 1) {
        return out;
    }
    const std::size_t pixel = bytes_per_pixel(source.format());
    const int sw = source.width();
    const int sh = source.height();
    const std::uint8_t* in = source.const_bytes().data();
    std::uint8_t* bytes = out.mutable_bytes().data();
    const std::size_t in_stride = source.stride_bytes();
    const std::size_t out_stride = out.stride_bytes();
    // Walking along a source row writes down a target column, a whole out_stride apart per pixel.
    // Tiles limit the rows in use on both sides so that they can stay in the cache; a full tile of
    // 4-byte pixels is 16 KiB. Here tx and ty are the tile's corner in the source.
    constexpr int kTile = 64;
    for (int ty = 0; ty < sh; ty += kTile) {
        for (int tx = 0; tx < sw; tx += kTile) {
            const int x1 = std::min(tx + kTile, sw);
            const int y1 = std::min(ty + kTile, sh);
            switch (pixel) {
            case 1: copy_turned_tile<1>(in, in_stride, bytes, out_stride, sw, sh, tx, ty, x1, y1, clockwise, pixel); break;
            case 4: copy_turned_tile<4>(in, in_stride, bytes, out_stride, sw, sh, tx, ty, x1, y1, clockwise, pixel); break;
            case 8: copy_turned_tile<8>(in, in_stride, bytes, out_stride, sw, sh, tx, ty, x1, y1, clockwise, pixel); break;
            case 16: copy_turned_tile<16>(in, in_stride, bytes, out_stride, sw, sh, tx, ty, x1, y1, clockwise, pixel); break;
            default: copy_turned_tile<0>(in, in_stride, bytes, out_stride, sw, sh, tx, ty, x1, y1, clockwise, pixel); break;
            }
        }
    }
    return out;
}

void flip_document_horizontal(Document& document) { flip_document(document, true); }
void flip_document_vertical(Document& document) { flip_document(document, false); }
void rotate_document_clockwise(Document& document) { rotate_document(document, true); }
void rotate_document_counterclockwise(Document& document) { rotate_document(document, false); }

// The first turn makes the canvas height × width, the second restores its size; text, placements
// and vector data receive a matrix each time.
void rotate_document_180(Document& document) {
    rotate_document(document, true);
    rotate_document(document, true);
}

Rect flip_layer_horizontal(Document& document, std::uint64_t layer_id) { return flip_layer(document, layer_id, true); }
Rect flip_layer_vertical(Document& document, std::uint64_t layer_id) { return flip_layer(document, layer_id, false); }

Rect rotate_layer_clockwise(Document& document, std::uint64_t layer_id) {
    return rotate_layer_about_its_center(document, layer_id, true);
}

Rect rotate_layer_counterclockwise(Document& document, std::uint64_t layer_id) {
    return rotate_layer_about_its_center(document, layer_id, false);
}

// The answer also covers the position between the turns: the first call unites old and
// intermediate bounds, the second intermediate and final ones.
Rect rotate_layer_180(Document& document, std::uint64_t layer_id) {
    const Rect first = rotate_layer_about_its_center(document, layer_id, true);
    return unite_rect(first, rotate_layer_about_its_center(document, layer_id, true));
}

}  // namespace velmor

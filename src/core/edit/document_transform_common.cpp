/*
 * Carries out the shared steps of document transforms on single layers, masks and channels. The
 * placement walks compose a matrix into layer metadata, and the text walk may read a layer's old
 * bounds, so they run before the pixel work moves anything. Canvas changes prepare a new buffer,
 * copy the overlapping old pixels in by document coordinates and then hand it to the layer or
 * channel. Resampling takes the same path but reads the old pixels through a homography, leaving
 * the prepared ground wherever nothing maps. The pixel loops run in row bands that write separate
 * rows.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/edit/document_transform_p.h"
#include "core/edit/edit_target_growth.h"
#include "core/color/blend_maths.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "core/process/parallel_rows.h"

namespace velmor::detail {

namespace {

Rect moved_rect(Rect r, CanvasOffset offset) { return Rect{r.x + offset.dx, r.y + offset.dy, r.width, r.height}; }

// Copies `count` pixels between two rows of one depth.
void copy_pixel_run(const std::uint8_t* in, PixelFormat from, std::uint8_t* out, PixelFormat to, int count) {
    // Equal formats need no look at single pixels, so the run goes over as one block.
    if (from == to) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * bytes_per_pixel(from));
        return;
    }
    const std::size_t in_size = bytes_per_pixel(from);
    const std::size_t out_size = bytes_per_pixel(to);
    // Colour rows of one depth share their leading samples. 16-bit RGB into RGBA copies 6 of the 8
    // bytes of a pixel and the alpha step writes the other 2; RGBA into RGB copies 6 and drops the
    // alpha.
    if (from.depth == to.depth && from.channel_count >= 3 && to.channel_count >= 3) {
        const std::size_t sample = bytes_per_channel(from.depth);
        const std::size_t shared = std::min(from.channel_count, to.channel_count) * sample;
        const bool add_alpha = to.channel_count >= 4 && from.channel_count < 4;
        // Full alpha in the bytes of the depth at hand, made once before the loop: 255, 65535 or
        // 1.0.
        std::array<std::uint8_t, 4> opaque{};
        if (from.depth == BitDepth::u8) {
            opaque[0] = 255;
        } else if (from.depth == BitDepth::u16) {
            const std::uint16_t full = 65535;
            std::memcpy(opaque.data(), &full, 2);
        } else {
            const float full = 1.0f;
            std::memcpy(opaque.data(), &full, 4);
        }
        for (int x = 0; x < count; ++x, in += in_size, out += out_size) {
            std::memcpy(out, in, shared);
            if (add_alpha) {
                std::memcpy(out + 3 * sample, opaque.data(), sample);
            }
        }
        return;
    }
    const std::size_t shared = std::min(in_size, out_size);
    for (int x = 0; x < count; ++x, in += in_size, out += out_size) {
        std::memcpy(out, in, shared);
    }
}

}  // namespace

void compose_text_layer_transform(Layer& layer, const Affine& m) {
    if (!layer_is_text(layer)) {
        return;
    }
    LayerAffineTransform base{};
    const auto stored = layer.metadata().find("velmor.text.transform");
    const std::optional<LayerAffineTransform> parsed =
        stored != layer.metadata().end() ? parse_layer_affine_transform(stored->second) : std::nullopt;
    // A missing entry and one that does not parse are treated alike: both leave `parsed` empty,
    // and the layer's bounds supply the starting transform.
    if (parsed) {
        base = *parsed;
    } else {
        // Just the linear part is tested, and exactly. A bare shift is not recorded because the
        // bounds already hold the position, and a later scale or turn starts from the bounds as
        // they stand by then.
        if (m[0] == 1.0 && m[1] == 0.0 && m[2] == 0.0 && m[3] == 1.0) {
            return;
        }
        // The identity placed at the layer's corner: bounds at (40, 10) give {1, 0, 0, 1, 40, 10}.
        // Had the layer already been moved, the shift held in the matrix would be counted twice.
        base = {1.0, 0.0, 0.0, 1.0, static_cast<double>(layer.bounds().x), static_cast<double>(layer.bounds().y)};
    }
    layer.metadata_without_content_bump()["velmor.text.transform"] =
        serialize_layer_affine_transform(compose_layer_affine_transform(m, base));
}

void compose_smart_object_placement(Layer& layer, const Affine& m) {
    if (!layer_is_smart_object(layer)) {
        return;
    }
    // Without a readable placement the layer is left wholly alone: its block is not marked and its
    // raster status does not change.
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    if (!placement) {
        return;
    }
    store_smart_object_placement(layer, transformed_smart_object_placement(*placement, m));
    mark_layer_smart_object_block_dirty(layer);
    layer.metadata()["velmor.smart_object.raster_status"] = "velmor_raster";
}

// Composes on top of what is stored, so running it twice for one document change would apply the
// matrix twice. A group takes nothing itself and just passes the matrix on.
void compose_document_text_transforms(std::vector<Layer>& layers, const Affine& m) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            compose_document_text_transforms(layer.children(), m);
        } else {
            compose_text_layer_transform(layer, m);
        }
    }
}

void compose_document_smart_object_placements(std::vector<Layer>& layers, const Affine& m) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            compose_document_smart_object_placements(layer.children(), m);
        } else {
            compose_smart_object_placement(layer, m);
        }
    }
}

// Deep buffers cannot take the byte fill: four bytes of 255 read as a 32-bit float are NaN, not
// full coverage. They get one row of floats that is stored again for each line, and
// store_coverage_row converts it to the buffer's depth.
void fill_coverage(PixelBuffer& buffer, std::uint8_t value) {
    if (buffer.empty() || buffer.format().depth == BitDepth::u8) {
        buffer.clear(value);
        return;
    }
    const std::vector<float> row(static_cast<std::size_t>(buffer.width()), static_cast<float>(value));
    for (int y = 0; y < buffer.height(); ++y) {
        store_coverage_row(buffer, y, 0, buffer.width(), row);
    }
}

// Nothing is clamped here, so the caller cuts the region to the source first.
// shift_layer_mask_to_canvas does so with its intersection, which counts on the mask's bounds
// having the size of its pixels.
PixelBuffer copy_buffer_region(const PixelBuffer& source, int x, int y, int width, int height) {
    PixelBuffer out(width, height, source.format());
    if (out.empty()) {
        return out;
    }
    const std::size_t pixel = bytes_per_pixel(source.format());
    const std::size_t length = static_cast<std::size_t>(width) * pixel;
    for (int r = 0; r < height; ++r) {
        std::memcpy(out.row(r).data(), source.row(y + r).data() + static_cast<std::size_t>(x) * pixel, length);
    }
    return out;
}

// Neither rectangle may be larger than its buffer, since addresses are formed from the overlap
// without a further check. With the source at x = −20 and the target at 0, the overlap starts at
// 0, which is column 20 of the source and column 0 of the target. Target pixels outside the
// overlap keep what the caller prepared.
void copy_pixels_into(const PixelBuffer& source, Rect source_at, PixelBuffer& target, Rect target_at) {
    const Rect overlap = intersect_rect(source_at, target_at);
    if (overlap.empty() || source.empty() || target.empty()) {
        return;
    }
    const PixelFormat from = source.format();
    const PixelFormat to = target.format();
    const std::size_t in_pixel = bytes_per_pixel(from);
    const std::size_t out_pixel = bytes_per_pixel(to);
    const std::size_t in_stride = source.stride_bytes();
    const std::size_t out_stride = target.stride_bytes();
    // Both base pointers are taken before the bands start, so the bands do nothing but pointer
    // arithmetic, and each writes its own target rows.
    const std::uint8_t* in = source.const_bytes().data();
    std::uint8_t* out = target.mutable_bytes().data();
    parallel_for_row_bands(overlap.height, 16, 256, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const int y = overlap.y + r;
            const std::uint8_t* from_row = in + static_cast<std::size_t>(y - source_at.y) * in_stride +
                                           static_cast<std::size_t>(overlap.x - source_at.x) * in_pixel;
            std::uint8_t* to_row = out + static_cast<std::size_t>(y - target_at.y) * out_stride +
                                   static_cast<std::size_t>(overlap.x - target_at.x) * out_pixel;
            copy_pixel_run(from_row, from, to_row, to, overlap.width);
        }
    });
}

void shift_layer_mask_to_canvas(Layer& layer, CanvasOffset offset, int width, int height, bool clip) {
    if (width <= 0 || height <= 0 || !std::as_const(layer).mask()) {
        return;
    }
    LayerMask& mask = *layer.mask();
    mask.bounds = moved_rect(mask.bounds, offset);
    if (!clip) {
        return;
    }
    // The bounds are already in new coordinates here. A 50 × 50 mask at (10, 0) shifted by −20
    // stands at x = −10, and a 100 × 100 canvas keeps 40 × 50 of it at (0, 0), copied from column
    // 10 of the old mask.
    const Rect kept = intersect_rect(mask.bounds, Rect{0, 0, width, height});
    if (kept.empty() || mask.pixels.empty()) {
        // The mask is emptied but stays on the layer, and it keeps its pixel format.
        mask.bounds = Rect{};
        mask.pixels = PixelBuffer(0, 0, mask.pixels.format());
        return;
    }
    // Pixels are copied just when the cut took something away. The old bounds give the offset into
    // the buffer, so they are replaced after the copy.
    if (kept != mask.bounds) {
        mask.pixels = copy_buffer_region(mask.pixels, kept.x - mask.bounds.x, kept.y - mask.bounds.y, kept.width,
                                         kept.height);
        mask.bounds = kept;
    }
}

void resize_layer_to_canvas(Layer& layer, int width, int height, CanvasOffset offset, EditColor fill, bool clip,
                            bool fill_background) {
    const auto move_bounds = [&] {
        if (!layer.bounds().empty()) {
            layer.set_bounds(moved_rect(layer.bounds(), offset));
        }
    };
    if (layer.kind() == LayerKind::group) {
        for (Layer& child : layer.children()) {
            // The background flag is not handed on, so a layer inside a group is never extended as
            // the background.
            resize_layer_to_canvas(child, width, height, offset, fill, clip, false);
        }
        shift_layer_mask_to_canvas(layer, offset, width, height, clip);
        move_bounds();
        return;
    }
    if (width < 1 || height < 1 || layer.kind() != LayerKind::pixel) {
        shift_layer_mask_to_canvas(layer, offset, width, height, clip);
        move_bounds();
        return;
    }
    const Rect canvas{0, 0, width, height};
    // Worked out before move_bounds runs: without `clip` the layer's own bounds change below, and
    // adding the offset to them again would shift twice.
    const Rect moved = moved_rect(layer.bounds(), offset);
    Rect target = canvas;
    if (!clip) {
        if (std::as_const(layer).mask()) {
            layer.mask()->bounds = moved_rect(layer.mask()->bounds, offset);
        }
        move_bounds();
        if (!fill_background) {
            return;
        }
        // The union keeps background pixels that hang over the canvas. A 100 × 100 layer shifted
        // right by 10 on a 120 × 100 canvas grows to the full 120 × 100. A layer that already
        // covers the canvas equals the union and needs no new buffer.
        target = unite_rect(canvas, moved);
        if (target == moved) {
            return;
        }
    }
    // `old` refers to the layer's own buffer, so the new one is finished before set_pixels
    // replaces it. The ground goes in first and the old pixels over it; the other order could
    // cover the image.
    const PixelBuffer& old = std::as_const(layer).pixels();
    PixelBuffer pixels(target.width, target.height, canvas_resized_format_for_layer(layer, old, fill, fill_background));
    fill_resized_layer_background(pixels, layer, fill, fill_background);
    copy_pixels_into(old, Rect{moved.x, moved.y, old.width(), old.height()}, pixels, target);
    // Without `clip` the mask was moved above, and moving it here as well would shift it twice.
    if (clip) {
        shift_layer_mask_to_canvas(layer, offset, width, height, true);
    }
    layer.set_pixels(std::move(pixels));
    layer.set_bounds(target);
}

std::uint8_t channel_new_area_value(const DocumentChannel& channel) noexcept {
    return channel.kind() == DocumentChannelKind::spot ? 255 : 0;
}

// The channel's buffer is taken to start at the canvas origin, so the offset alone places the old
// content. Going from 100 to 120 columns with dx = 10, columns 0 to 9 and 110 to 119 keep the
// new-area value. A smaller canvas drops what no longer overlaps.
void resize_document_channel_canvas(DocumentChannel& channel, int width, int height, CanvasOffset offset) {
    PixelBuffer pixels(width, height, channel.pixels().format());
    fill_coverage(pixels, channel_new_area_value(channel));
    const PixelBuffer& old = channel.pixels();
    copy_pixels_into(old, Rect{offset.dx, offset.dy, old.width(), old.height()}, pixels, Rect{0, 0, width, height});
    channel.set_pixels(std::move(pixels));
}

namespace {

// The two taps and the weight of the second one along one axis.
struct Taps {
    int first = 0;
    int second = 0;
    double weight = 0.0;
};

// Pixel centres lie at half coordinates, hence the 0.5. A position of 2.75 gives taps 2 and 3 with
// weight 0.25. At the rims pixels repeat: 0.25 gives tap 0 with weight 0, and 9.75 in a size of 10
// gives pixel 9 twice. The size must be at least 1, or the limits of the clamp would be reversed.
Taps taps_at(double at, int size) {
    Taps taps;
    const double shifted = at - 0.5;
    taps.first = static_cast<int>(std::clamp(std::floor(shifted), 0.0, static_cast<double>(size - 1)));
    taps.second = std::min(taps.first + 1, size - 1);
    taps.weight = std::clamp(shifted - taps.first, 0.0, 1.0);
    return taps;
}

enum class SamplePath { deep_color, deep_gray, eight_bit, nearest };

// Deep buffers interpolate when both have one depth and both are colour or both gray, because
// colour and coverage rows are loaded by different functions. 8-bit pairs interpolate whatever
// their channel counts.
SamplePath sample_path(PixelFormat from, PixelFormat to) {
    if (from.depth != BitDepth::u8 && from.depth == to.depth) {
        if (from.channel_count >= 3 && to.channel_count >= 3) {
            return SamplePath::deep_color;
        }
        if (from.channel_count < 3 && to.channel_count < 3) {
            return SamplePath::deep_gray;
        }
    }
    if (from.depth == BitDepth::u8 && to.depth == BitDepth::u8) {
        return SamplePath::eight_bit;
    }
    return SamplePath::nearest;
}

}  // namespace

// The matrix leads from the destination to the source, so enlarging 100 columns to 200 takes one
// that halves. With both at the origin, destination pixel 5 has its centre at 5.5, which becomes
// 2.75 and mixes source pixels 2 and 3. Asking once per destination pixel leaves no holes between
// enlarged pixels.
void sample_mapped_pixels(const PixelBuffer& source, Rect source_at, PixelBuffer& destination, Rect destination_at,
                          const Homography& to_document) {
    if (source.empty() || destination.empty()) {
        return;
    }
    const PixelFormat from = source.format();
    const PixelFormat to = destination.format();
    const SamplePath path = sample_path(from, to);
    const DeepDomain domain = deep_domain_for(from.depth);
    const int sw = source.width();
    const int sh = source.height();
    const int width = destination.width();
    const std::size_t in_pixel = bytes_per_pixel(from);
    const std::size_t out_pixel = bytes_per_pixel(to);
    const std::size_t in_stride = source.stride_bytes();
    const std::uint8_t* in = source.const_bytes().data();
    std::uint8_t* out_bytes = destination.mutable_bytes().data();
    const std::size_t out_stride = destination.stride_bytes();
    parallel_for_row_bands(destination.height(), 16, 32, [&](int begin, int end) {
        // Room for four taps of four floats. For tap k, k / 2 picks the row and k % 2 the column:
        // top left, top right, bottom left, bottom right. Both this and the row buffer belong to
        // one band, so threads do not share them.
        std::array<float, 16> taps{};
        std::vector<float> row(static_cast<std::size_t>(width) * 4);
        for (int i = begin; i < end; ++i) {
            const bool deep = path == SamplePath::deep_color || path == SamplePath::deep_gray;
            const int step = path == SamplePath::deep_color ? 4 : 1;
            // Deep rows are stored back whole, so they are loaded first. Otherwise the pixels
            // skipped below would receive leftovers from the row buffer instead of keeping their
            // prepared value.
            if (deep) {
                if (path == SamplePath::deep_color) {
                    load_rgba_row(destination, i, 0, width, domain, row);
                } else {
                    load_coverage_row(destination, i, 0, width, row);
                }
            }
            std::uint8_t* out_row = out_bytes + static_cast<std::size_t>(i) * out_stride;
            for (int j = 0; j < width; ++j) {
                const auto [doc_x, doc_y] =
                    apply_homography(to_document, destination_at.x + j + 0.5, destination_at.y + i + 0.5);
                const double x = doc_x - source_at.x;
                const double y = doc_y - source_at.y;
                // The negated comparisons also skip NaN coming out of the homography, which must
                // not reach the conversions to int.
                if (!(x >= 0.0) || !(y >= 0.0) || x >= sw || y >= sh) {
                    continue;
                }
                if (path == SamplePath::nearest) {
                    const int nx = std::clamp(static_cast<int>(x), 0, sw - 1);
                    const int ny = std::clamp(static_cast<int>(y), 0, sh - 1);
                    std::memcpy(out_row + static_cast<std::size_t>(j) * out_pixel,
                                in + static_cast<std::size_t>(ny) * in_stride + static_cast<std::size_t>(nx) * in_pixel,
                                std::min(in_pixel, out_pixel));
                    continue;
                }
                const Taps tx = taps_at(x, sw);
                const Taps ty = taps_at(y, sh);
                const int xs[2] = {tx.first, tx.second};
                const int ys[2] = {ty.first, ty.second};
                if (path == SamplePath::eight_bit) {
                    std::uint8_t* target = out_row + static_cast<std::size_t>(j) * out_pixel;
                    const int shared = std::min(from.channel_count, to.channel_count);
                    const auto p = [&](int k, int c) {
                        return static_cast<double>(in[static_cast<std::size_t>(ys[k / 2]) * in_stride +
                                                      static_cast<std::size_t>(xs[k % 2]) * in_pixel +
                                                      static_cast<std::size_t>(c)]);
                    };
                    for (int c = 0; c < shared; ++c) {
                        const double value = (1.0 - ty.weight) * ((1.0 - tx.weight) * p(0, c) + tx.weight * p(1, c)) +
                                             ty.weight * ((1.0 - tx.weight) * p(2, c) + tx.weight * p(3, c));
                        target[c] = static_cast<std::uint8_t>(clamp_byte(static_cast<float>(value)));
                    }
                    // Just the pixels that were hit become opaque; those skipped above keep the
                    // alpha they were prepared with.
                    if (from.channel_count < 4 && to.channel_count >= 4) {
                        target[3] = 255;
                    }
                    continue;
                }
                for (int k = 0; k < 4; ++k) {
                    const std::span<float> tap(taps.data() + k * 4, 4);
                    if (path == SamplePath::deep_color) {
                        load_rgba_row(source, ys[k / 2], xs[k % 2], 1, domain, tap);
                    } else {
                        load_coverage_row(source, ys[k / 2], xs[k % 2], 1, tap);
                    }
                }
                const float fx = static_cast<float>(tx.weight);
                const float fy = static_cast<float>(ty.weight);
                // The row holds four floats per pixel for colour and one for gray, so j * step
                // finds the pixel in either layout.
                for (int c = 0; c < step; ++c) {
                    const auto v = [&](int k) { return taps[static_cast<std::size_t>(k * 4 + c)]; };
                    row[static_cast<std::size_t>(j * step + c)] =
                        (1.0f - fy) * ((1.0f - fx) * v(0) + fx * v(1)) + fy * ((1.0f - fx) * v(2) + fx * v(3));
                }
            }
            if (deep) {
                if (path == SamplePath::deep_color) {
                    store_rgba_row(destination, i, 0, width, domain, row);
                } else {
                    store_coverage_row(destination, i, 0, width, row);
                }
            }
        }
    });
}

// The background is recognised against the document's present size, so the id is to be fetched
// before a transform changes that size.
std::optional<std::uint64_t> background_layer_id(const Document& document) {
    const Layer* background = background_layer(document.layers(), document.width(), document.height());
    return background != nullptr ? std::optional<std::uint64_t>(background->id()) : std::nullopt;
}

void resample_layer_pixels(Layer& layer, Rect bounds, Rect output, bool is_background, EditColor fill,
                           const Homography& to_document) {
    const PixelBuffer& old = std::as_const(layer).pixels();
    // The position comes from the layer's old bounds and the size from its buffer, so the bounds
    // must not be updated before this call.
    const Rect source_at{layer.bounds().x, layer.bounds().y, old.width(), old.height()};
    // A background with fewer than three channels is handled like an ordinary layer and is not
    // spread over `output`.
    if (!is_background || old.format().channel_count < 3) {
        if (bounds.empty() || old.empty()) {
            layer.set_pixels(PixelBuffer(0, 0, old.format()));
            layer.set_bounds(Rect{});
            return;
        }
        PixelBuffer pixels(bounds.width, bounds.height,
                           canvas_resized_format_for_layer(layer, old, EditColor{0, 0, 0, 0}, false));
        sample_mapped_pixels(old, source_at, pixels, bounds, to_document);
        layer.set_pixels(std::move(pixels));
        layer.set_bounds(bounds);
        return;
    }
    // Covers `output` whatever the mapping leaves out. If there are no old pixels, the sampling
    // returns at once and the layer is just the prepared ground.
    PixelBuffer pixels(output.width, output.height, canvas_resized_format_for_layer(layer, old, fill, true));
    fill_resized_layer_background(pixels, layer, fill, true);
    sample_mapped_pixels(old, source_at, pixels, output, to_document);
    layer.set_pixels(std::move(pixels));
    layer.set_bounds(output);
}

}  // namespace velmor::detail

/*
 * Enlarges a layer's pixel buffer so that an edit can reach beyond it, and cuts the surplus off
 * when a stroke ends. expand_layer_to_include_rect records the painted rectangle in the thread's
 * innermost reserve if that belongs to the layer, lets growth_with_headroom widen the new bounds
 * and leaves the copying to regrow_layer_pixels. That builds a fresh buffer with the helpers for
 * format, background and pixel copies, then replaces the layer's pixels and bounds. The shared
 * state is a thread-local chain of reserves. A reserve must exist before the stroke's first growth
 * and be closed after its last, or the headroom stays in the layer.
 */
#include "core/edit/edit_target_growth.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/edit/edit_target_p.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"

namespace velmor {

namespace {

// Head of a list linked through `previous`, newest reserve first and null at the end. It owns
// nothing: the reserves are objects of their callers, so each has to unlink itself before its
// memory goes away.
thread_local LayerGrowthReserve* active_growth_reserve = nullptr;

// Takes the reserve out of the calling thread's chain wherever it sits, so
// that no reserve is left pointing at one that ended.
void unlink_reserve(LayerGrowthReserve* reserve) noexcept {
    if (active_growth_reserve == reserve) {
        active_growth_reserve = reserve->previous;
        return;
    }
    for (LayerGrowthReserve* r = active_growth_reserve; r != nullptr; r = r->previous) {
        if (r->previous == reserve) {
            r->previous = reserve->previous;
            return;
        }
    }
}

// The match is exact and case-sensitive. The same answer must reach both the format and the fill
// helper: an RGB buffer kept without alpha but left unfilled would show black in the new area.
bool named_background(const Layer& layer) noexcept { return layer.name() == "Background"; }

int clamp_to_int(std::int64_t v) noexcept {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// `previous` takes the old head in the initialiser list, before the body makes this object the
// head; the other way round the reserve would point at itself.
LayerGrowthReserve::LayerGrowthReserve(std::uint64_t id, Rect limit_rect) noexcept
    : layer_id(id), limit(normalized_rect(limit_rect)), previous(active_growth_reserve) {
    active_growth_reserve = this;
}

LayerGrowthReserve::~LayerGrowthReserve() {
    if (!closed) {
        unlink_reserve(this);
    }
}

bool LayerGrowthReserve::close(Layer& layer) {
    if (closed) {
        return false;
    }
    // Set before the checks below, so a call with the wrong layer uses up the close as well, and
    // the destructor does not unlink a second time.
    closed = true;
    unlink_reserve(this);
    if (layer.id() != layer_id || !grown || !needed_valid) {
        return false;
    }
    const Rect bounds = layer.bounds();
    const PixelBuffer& source = std::as_const(layer).pixels();
    // The union equals `bounds` only when `needed` lies inside them. Together with the size checks
    // this keeps the row copies below within the source buffer.
    if (bounds == needed || source.empty() || unite_rect(bounds, needed) != bounds ||
        source.width() != bounds.width || source.height() != bounds.height) {
        return false;
    }
    PixelBuffer trimmed(needed.width, needed.height, source.format());
    const std::size_t pixel_bytes = bytes_per_pixel(source.format());
    const std::size_t row_bytes = static_cast<std::size_t>(needed.width) * pixel_bytes;
    // Offsets are relative to the layer's origin. With bounds starting at x = -256 and `needed` at
    // x = 0, each copied row starts 256 pixels into the source row.
    const std::size_t column_offset = static_cast<std::size_t>(needed.x - bounds.x) * pixel_bytes;
    for (int i = 0; i < needed.height; ++i) {
        std::memcpy(trimmed.row(i).data(), source.row(needed.y - bounds.y + i).data() + column_offset, row_bytes);
    }
    layer.set_pixels(std::move(trimmed));
    layer.set_bounds(needed);
    return true;
}

void expand_layer_to_include_rect(Layer& layer, Rect rect, BitDepth empty_layer_depth) {
    rect = normalized_rect(rect);
    if (rect.empty()) {
        return;
    }
    // Only the innermost reserve is looked at. One for this layer that sits further down the chain
    // neither records the rectangle nor adds headroom.
    LayerGrowthReserve* reserve = active_growth_reserve;
    if (reserve != nullptr && reserve->layer_id != layer.id()) {
        reserve = nullptr;
    }
    if (std::as_const(layer).pixels().empty()) {
        // An empty layer has no old bounds worth keeping, so `needed` starts as the rectangle
        // itself and the buffer gets no headroom yet; that comes with the next growth.
        if (reserve != nullptr) {
            reserve->needed = rect;
            reserve->needed_valid = true;
            reserve->grown = true;
        }
        // The document's depth, so that deep documents keep their precision
        // from the first stroke on a new layer.
        layer.set_pixels(PixelBuffer(rect.width, rect.height, with_bit_depth(PixelFormat::rgba8(), empty_layer_depth)));
        layer.set_bounds(rect);
        return;
    }
    const Rect bounds = layer.bounds();
    // Recorded before the early return below, because paint that lands in existing headroom needs
    // no growth but must survive the trim. The first record starts from the layer's bounds, so
    // closing never cuts into what the layer held before: bounds 0..100 and paint at 90..110 give
    // 0..110.
    if (reserve != nullptr) {
        reserve->needed = unite_rect(reserve->needed_valid ? reserve->needed : bounds, rect);
        reserve->needed_valid = true;
    }
    Rect united = unite_rect(bounds, rect);
    if (united == bounds) {
        return;
    }
    if (reserve != nullptr) {
        reserve->grown = true;
        united = growth_with_headroom(bounds, united, reserve->limit);
    }
    regrow_layer_pixels(layer, united);
}

// Works in 64 bits so that edges near the int range cannot overflow, and pads only the sides that
// moved. Example: an old width of 1000 grown to 1010 on the right gets max(256, 500) = 500 more,
// so the edge goes to 1510, or to 1200 if the limit ends there.
Rect growth_with_headroom(Rect old_bounds, Rect grown, Rect limit) noexcept {
    const std::int64_t hx = std::max<std::int64_t>(256, old_bounds.width / 2);
    const std::int64_t hy = std::max<std::int64_t>(256, old_bounds.height / 2);
    const std::int64_t old_right = std::int64_t{old_bounds.x} + old_bounds.width;
    const std::int64_t old_bottom = std::int64_t{old_bounds.y} + old_bounds.height;
    const std::int64_t limit_right = std::int64_t{limit.x} + limit.width;
    const std::int64_t limit_bottom = std::int64_t{limit.y} + limit.height;

    std::int64_t left = grown.x;
    if (grown.x < old_bounds.x) {
        left = std::max<std::int64_t>(grown.x - hx, limit.x);
    }
    std::int64_t right = std::int64_t{grown.x} + grown.width;
    if (right > old_right) {
        right = std::min(right + hx, limit_right);
    }
    std::int64_t top = grown.y;
    if (grown.y < old_bounds.y) {
        top = std::max<std::int64_t>(grown.y - hy, limit.y);
    }
    std::int64_t bottom = std::int64_t{grown.y} + grown.height;
    if (bottom > old_bottom) {
        bottom = std::min(bottom + hy, limit_bottom);
    }
    const Rect padded{clamp_to_int(left), clamp_to_int(top), clamp_to_int(std::max<std::int64_t>(0, right - left)),
                      clamp_to_int(std::max<std::int64_t>(0, bottom - top))};
    // The limit may cut a side back behind the painted area, for instance to 1005 when paint
    // reaches 1010. The union restores it, so the result holds `grown` even outside the limit.
    return unite_rect(padded, grown);
}

void regrow_layer_pixels(Layer& layer, Rect new_bounds) {
    const EditColor white{255, 255, 255, 255};
    const Rect old_bounds = layer.bounds();
    // Refers to the layer's own buffer, so everything must be read from it before set_pixels
    // replaces that buffer. The const access avoids the mutable one, which moves the layer's
    // revisions.
    const PixelBuffer& source = std::as_const(layer).pixels();
    const PixelFormat format = canvas_resized_format_for_layer(layer, source, white, named_background(layer));
    PixelBuffer target(new_bounds.width, new_bounds.height, format);
    fill_resized_layer_background(target, layer, white, named_background(layer));

    // Position of the old top-left pixel in the new buffer: old x = 10 and new x = -246 give 256.
    // A negative offset means that the new bounds do not hold the old ones, and then nothing is
    // copied.
    const int dx = old_bounds.x - new_bounds.x;
    const int dy = old_bounds.y - new_bounds.y;
    // Only what lands inside the new buffer is copied, so bounds that do not
    // hold the old ones can lose pixels but never write past a row.
    const int width = std::min(source.width(), target.width() - dx);
    const int height = std::min(source.height(), target.height() - dy);
    if (!source.empty() && dx >= 0 && dy >= 0 && width > 0 && height > 0) {
        if (format == source.format()) {
            const std::size_t pixel_bytes = bytes_per_pixel(format);
            const std::size_t row_bytes = static_cast<std::size_t>(width) * pixel_bytes;
            for (int y = 0; y < height; ++y) {
                std::memcpy(target.row(y + dy).data() + static_cast<std::size_t>(dx) * pixel_bytes,
                            source.row(y).data(), row_bytes);
            }
        } else {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    copy_resized_layer_pixel(source, target, x, y, x + dx, y + dy);
                }
            }
        }
    }
    layer.set_pixels(std::move(target));
    layer.set_bounds(new_bounds);
}

PixelFormat canvas_resized_format_for_layer([[maybe_unused]] const Layer& layer, const PixelBuffer& source, EditColor fill,
                                            bool is_background) noexcept {
    const PixelFormat format = source.format();
    if (format.channel_count < 3) {
        return format;
    }
    // An opaque background never needs transparency in its new area, so RGB can stay; any other
    // RGB layer needs alpha to leave that area transparent.
    if (format.channel_count == 3 && fill.a == 255 && is_background) {
        return format;
    }
    return with_bit_depth(PixelFormat::rgba8(), format.depth);
}

void fill_resized_layer_background(PixelBuffer& target, [[maybe_unused]] const Layer& layer, EditColor fill,
                                   bool is_background) {
    // Zero is already the final content for a layer with alpha that is not the background: fully
    // transparent.
    target.clear(0);
    if (!is_background) {
        return;
    }
    const PixelFormat format = target.format();
    if (format.channel_count < 3 || target.empty()) {
        return;
    }
    const int width = target.width();
    if (format.depth == BitDepth::u8) {
        const std::size_t channels = format.channel_count;
        for (int y = 0; y < target.height(); ++y) {
            std::uint8_t* p = target.row(y).data();
            for (int x = 0; x < width; ++x, p += channels) {
                p[0] = fill.r;
                p[1] = fill.g;
                p[2] = fill.b;
                if (channels >= 4) {
                    p[3] = fill.a;
                }
            }
        }
        return;
    }
    // The fill is the same everywhere, so one row of 0..255 floats is built once and stored into
    // each row of the target.
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
        row[4 * static_cast<std::size_t>(x) + 0] = fill.r;
        row[4 * static_cast<std::size_t>(x) + 1] = fill.g;
        row[4 * static_cast<std::size_t>(x) + 2] = fill.b;
        row[4 * static_cast<std::size_t>(x) + 3] = fill.a;
    }
    for (int y = 0; y < target.height(); ++y) {
        store_rgba_row(target, y, 0, width, DeepDomain::display, row);
    }
}

void copy_resized_layer_pixel(const PixelBuffer& source, PixelBuffer& target, int source_x, int source_y,
                              int target_x, int target_y) {
    const PixelFormat from = source.format();
    const PixelFormat to = target.format();
    const std::uint8_t* in = source.pixel(source_x, source_y);
    std::uint8_t* out = target.pixel(target_x, target_y);
    if (from.depth == BitDepth::u8 && to.depth == BitDepth::u8 && from.channel_count >= 3 && to.channel_count >= 3) {
        const std::size_t n = std::min(from.channel_count, to.channel_count);
        std::memcpy(out, in, n);
        if (to.channel_count >= 4 && from.channel_count < 4) {
            out[3] = 255;
        }
        return;
    }
    // Deep samples cannot take a literal 255 as alpha, so the pixel goes through the float
    // quadruple. Loading and storing in the same domain leaves the colour's encoding as it was.
    if (from.depth == to.depth && from.channel_count == 3 && to.channel_count >= 4) {
        const DeepDomain domain = deep_domain_for(from.depth);
        std::array<float, 4> value{};
        load_rgba_row(source, source_y, source_x, 1, domain, value);
        store_rgba_row(target, target_y, target_x, 1, domain, value);
        return;
    }
    // Raw bytes without conversion, hence the need for equal depths; the smaller pixel size keeps
    // the copy inside both pixels.
    std::memcpy(out, in, std::min(bytes_per_pixel(from), bytes_per_pixel(to)));
}

}  // namespace velmor

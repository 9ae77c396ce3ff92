/*
 * Moves pixels between layers, the canvas selection and masks, mostly by walking raw rows through
 * each buffer's stride. The selection is first rendered into a gray mask, which the hard cut then
 * tests pixel by pixel. Work on selections is split into row bands that write separate rows of one
 * output buffer. Empty buffers return early, before a data pointer is used.
 */
#include "ui/canvas/pixel_mask_helpers.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/model/smart_filter_stack.h"
#include "core/process/parallel_rows.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/image_conversion.h"

namespace velmor::ui {

namespace {

// Limits handed to parallel_for_row_bands by both the selection mask and the hard cut.
constexpr int kMaxBands = 64;
constexpr int kMinRowsPerBand = 16;

}  // namespace

void set_layer_pixels_preserving_origin(Layer& layer, PixelBuffer pixels, Rect rect) {
    // The size is read before the move, after which `pixels` can no longer be relied on to hold
    // it.
    const int width = pixels.width();
    const int height = pixels.height();
    layer.set_pixels(std::move(pixels));
    layer.set_bounds(Rect{rect.x, rect.y, width, height});
}

void set_layer_pixels_with_bounds(Layer& layer, PixelBuffer pixels, Rect rect) {
    set_layer_pixels_preserving_origin(layer, std::move(pixels), rect);
}

PixelBuffer selection_mask_pixels(const CanvasWidget& canvas, const QRect& rect) {
    PixelBuffer mask(rect.width(), rect.height(), PixelFormat::gray8());
    if (mask.empty()) {
        return mask;
    }
    // Zero is the base for the region branch below, which writes only the selected pixels.
    mask.clear(0);
    const std::size_t stride = mask.stride_bytes();
    std::uint8_t* out = mask.data().data();
    if (canvas.selection_has_partial_alpha()) {
        // Bands cover different rows, so their writes need no lock. The canvas is read from within
        // the bands, so selection_alpha_at has to tolerate simultaneous calls.
        parallel_for_row_bands(rect.height(), kMaxBands, kMinRowsPerBand, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                std::uint8_t* row = out + static_cast<std::size_t>(i) * stride;
                for (int j = 0; j < rect.width(); ++j) {
                    row[j] = canvas.selection_alpha_at(QPoint(rect.x() + j, rect.y() + i));
                }
            }
        });
        return mask;
    }
    const QRect frame(0, 0, rect.width(), rect.height());
    for (const QRect& part : canvas.selected_document_region().intersected(rect)) {
        // Document coordinates become buffer coordinates: with `rect` at (10, 20), a part starting
        // at (12, 21) starts at (2, 1). Clipping to the frame keeps the memset inside the buffer.
        const QRect local = part.translated(-rect.topLeft()).intersected(frame);
        // QRect::bottom() is the last row itself, hence the <=.
        for (int i = local.top(); i <= local.bottom(); ++i) {
            std::memset(out + static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(local.left()), 255,
                        static_cast<std::size_t>(local.width()));
        }
    }
    return mask;
}

PixelBuffer pixels_limited_to_selection(const CanvasWidget& canvas, const PixelBuffer& pixels, Rect rect) {
    const PixelFormat format = pixels.format();
    if (pixels.empty() || format.depth != BitDepth::u8) {
        return pixels;
    }
    const int width = pixels.width();
    const int height = pixels.height();
    // Takes its size from the pixels, not from `rect`, so that mask and pixels share the same x
    // and y.
    const PixelBuffer mask = selection_mask_pixels(canvas, QRect(rect.x, rect.y, width, height));
    PixelBuffer limited(width, height, PixelFormat::rgba8());
    const std::size_t channels = format.channel_count;
    const std::size_t source_stride = pixels.stride_bytes();
    const std::size_t target_stride = limited.stride_bytes();
    const std::uint8_t* source = pixels.data().data();
    const std::uint8_t* coverage = mask.data().data();
    std::uint8_t* target = limited.data().data();
    parallel_for_row_bands(height, kMaxBands, kMinRowsPerBand, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* in = source + static_cast<std::size_t>(y) * source_stride;
            const std::uint8_t* cut = coverage + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            std::uint8_t* out = target + static_cast<std::size_t>(y) * target_stride;
            for (int x = 0; x < width; ++x, in += channels, out += 4) {
                // Gray is spread over three channels: gray 90 with alpha 200 becomes (90, 90, 90,
                // 200), and gray 90 alone gets alpha 255. Channels beyond the fourth are dropped.
                if (channels >= 3) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    out[3] = channels >= 4 ? in[3] : 255;
                } else {
                    out[0] = out[1] = out[2] = in[0];
                    out[3] = channels == 2 ? in[1] : 255;
                }
                // A hard cut at one half, not a blend.
                if (cut[x] < 128) {
                    // Coverage 127 clears the alpha and 128 leaves it as it was; the colour stays
                    // in place under a cleared alpha.
                    out[3] = 0;
                }
            }
        }
    });
    return limited;
}

PixelBuffer coverage_at_document_depth(const Document& document, PixelBuffer coverage) {
    const BitDepth depth = document_bit_depth(document);
    // An empty buffer keeps its own depth, so a caller can't assume that the result has the
    // document's.
    if (coverage.empty() || coverage.format().depth == depth) {
        return coverage;
    }
    return convert_pixel_buffer_depth(coverage, depth, SampleKind::coverage);
}

// Takes one of three roads: deep colour through float rows, deep gray through an 8-bit fill that
// is then converted, and 8-bit directly. The gray road calls this function once more with an 8-bit
// format, which ends the recursion.
PixelBuffer make_solid_pixels(int width, int height, const QColor& color, PixelFormat format) {
    if (format.depth != BitDepth::u8) {
        if (format.channel_count >= 3) {
            PixelBuffer pixels(width, height, format);
            // One RGBA row in the 0 to 255 range, built once and stored into each row of the
            // buffer. The max keeps a negative width from turning into a huge unsigned size.
            std::vector<float> row(static_cast<std::size_t>(std::max(width, 0)) * 4);
            for (std::size_t x = 0; x < row.size(); x += 4) {
                row[x] = static_cast<float>(color.red());
                row[x + 1] = static_cast<float>(color.green());
                row[x + 2] = static_cast<float>(color.blue());
                row[x + 3] = static_cast<float>(color.alpha());
            }
            for (int y = 0; y < height && width > 0; ++y) {
                store_rgba_row(pixels, y, 0, width, DeepDomain::display, row);
            }
            return pixels;
        }
        // Gray at depth: the 8-bit fill, each channel scaled to the depth.
        return convert_pixel_buffer_depth(make_solid_pixels(width, height, color, with_bit_depth(format, BitDepth::u8)),
                                          format.depth, SampleKind::color);
    }
    PixelBuffer pixels(width, height, format);
    if (width <= 0 || height <= 0) {
        return pixels;
    }
    const std::size_t channels = format.channel_count;
    std::array<std::uint8_t, 4> value{};
    if (channels >= 3) {
        value = {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                 static_cast<std::uint8_t>(color.blue()), static_cast<std::uint8_t>(color.alpha())};
    } else {
        // qGray weighs the channels, so opaque pure red gives (87, 255); a one-channel format then
        // takes only the 87.
        value = {static_cast<std::uint8_t>(qGray(color.rgb())), static_cast<std::uint8_t>(color.alpha()), 0, 0};
    }
    // Never more than the four bytes `value` holds. RGB takes three and loses the alpha; channels
    // past the fourth are not written here.
    const std::size_t written = channels >= 3 ? std::min<std::size_t>(channels, 4) : channels;
    const std::size_t stride = pixels.stride_bytes();
    std::uint8_t* data = pixels.data().data();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, pixel += channels) {
            std::memcpy(pixel, value.data(), written);
        }
    }
    return pixels;
}

// Widened before multiplying, since 65536 × 65536 would overflow an int. 8192 × 8192 is exactly
// the limit and passes; 8193 × 8192 does not.
bool smart_filter_mask_document_editing_supported(int width, int height) noexcept {
    return width > 0 && height > 0 &&
           std::int64_t{width} * std::int64_t{height} <= kSmartFilterMaskDocumentEditingPixels;
}

std::optional<PixelBuffer> materialize_smart_filter_mask(const SmartFilterMask& mask, int width, int height) {
    const PixelBuffer& pixels = mask.pixels;
    // The row copies below compute source offsets from the bounds, so a buffer of another size or
    // format could be read past its end.
    if (!smart_filter_mask_document_editing_supported(width, height) || pixels.empty() ||
        pixels.format() != PixelFormat::gray8() || pixels.width() != mask.bounds.width ||
        pixels.height() != mask.bounds.height) {
        return std::nullopt;
    }
    PixelBuffer document_mask(width, height, PixelFormat::gray8());
    document_mask.clear(mask.extend_with_white ? std::uint8_t{255} : mask.outside_value);
    // In 64 bits: a rectangle read from a file may sit near the ends of int.
    const std::int64_t left = std::max<std::int64_t>(mask.bounds.x, 0);
    const std::int64_t top = std::max<std::int64_t>(mask.bounds.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{mask.bounds.x} + mask.bounds.width, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{mask.bounds.y} + mask.bounds.height, height);
    // Without overlap the mask is just the outside value. Returning here also keeps a negative
    // width from reaching memcpy as a huge count.
    if (left >= right || top >= bottom) {
        return document_mask;
    }
    const std::size_t source_stride = pixels.stride_bytes();
    const std::size_t target_stride = document_mask.stride_bytes();
    const std::uint8_t* source = pixels.data().data();
    std::uint8_t* target = document_mask.data().data();
    // A mask at x = -10 and 50 wide, in a document 30 wide, has left 0 and right 30: each row
    // copies 30 bytes starting at source column 10.
    for (std::int64_t y = top; y < bottom; ++y) {
        std::memcpy(target + static_cast<std::size_t>(y) * target_stride + static_cast<std::size_t>(left),
                    source + static_cast<std::size_t>(y - mask.bounds.y) * source_stride +
                        static_cast<std::size_t>(left - mask.bounds.x),
                    static_cast<std::size_t>(right - left));
    }
    return document_mask;
}

}  // namespace velmor::ui

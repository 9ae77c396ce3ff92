/*
 * Turns a document into the picture an export writes. resolve_export_transform reduces the options
 * and the source's visible pixels to one ExportTransform, which transform_export_buffer can apply
 * to several buffers of the same size, so a layer's colours and its alpha stay aligned.
 * export_transformed_document first brings a deep document down to 8 bits, then
 * export_stand_in_document either rebuilds a single document-alpha layer or flattens everything.
 * The transparency fill exists only on the flattening path. Pixel counts are checked before the
 * transformed buffers are allocated.
 */
#include "ui/export/export_transforms.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/edit/resample.h"
#include "core/model/bit_depth.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_mask.h"
#include "core/process/parallel_rows.h"
#include "formats/flatten.h"

namespace velmor::ui {

namespace {

// 2^28 is the 268435456 written out in the message below; the two must change together.
constexpr std::int64_t kLargestExportPixels = std::int64_t{1} << 28;

// (numerator × side + denominator / 2) / denominator, at least 1.
[[nodiscard]] std::int64_t scaled_side(std::int64_t numerator, std::int64_t side, std::int64_t denominator) {
    // Avoids dividing by zero for an empty source; the side is then kept as it is.
    if (denominator <= 0) {
        return std::max<std::int64_t>(side, 1);
    }
    // Adding half the denominator rounds to nearest: a target of 500 for a full side of 1000 turns
    // a kept side of 301 into (150500 + 500) / 1000 = 151.
    return std::max<std::int64_t>((numerator * side + denominator / 2) / denominator, 1);
}

void check_export_pixels(std::int64_t pixels) {
    if (pixels > kLargestExportPixels) {
        throw std::runtime_error(
            "The exported image would be larger than 268435456 pixels. Choose a smaller size or scale.");
    }
}

// Requires exactly one layer, because the direct path does no blending. Callers rely on a true
// result when they use front() and mask() without further checks.
[[nodiscard]] bool is_document_alpha_layer(const Document& document) {
    const std::vector<Layer>& layers = document.layers();
    return layers.size() == 1 && layers.front().kind() == LayerKind::pixel && layers.front().mask().has_value() &&
           layer_mask_is_document_alpha(layers.front());
}

// Of the colour state just the profile bytes are copied, so the target keeps its own depth. The
// print resolution is not adapted to a new pixel size: twice the pixels at the same resolution
// print twice as wide.
void copy_document_information(const Document& from, Document& to) {
    to.print_settings() = from.print_settings();
    to.file_info() = from.file_info();
    to.color_state().icc_profile = from.color_state().icc_profile;
    to.palette_editing() = from.palette_editing();
    to.indexed_palette() = from.indexed_palette();
}

// Takes the fourth byte of each RGBA pixel into a one-byte plane, which can then go through the
// same transform as the colours and serve as mask pixels.
[[nodiscard]] PixelBuffer alpha_plane(const PixelBuffer& rgba) {
    PixelBuffer alpha(rgba.width(), rgba.height(), PixelFormat::gray8());
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* from = rgba.row(y).data();
        std::uint8_t* to = alpha.row(y).data();
        for (int x = 0; x < rgba.width(); ++x) {
            to[x] = from[x * 4 + 3];
        }
    }
    return alpha;
}

[[nodiscard]] Document document_alpha_export(const Document& document, const PixelBuffer& pixels,
                                             const PixelBuffer& alpha) {
    const Layer& source = document.layers().front();
    Document out(pixels.width(), pixels.height(), PixelFormat::rgba8());
    Layer* layer = out.add_pixel_layer(source.name(), pixels);
    LayerMask mask;
    mask.bounds = Rect{0, 0, alpha.width(), alpha.height()};
    mask.pixels = alpha;
    mask.default_color = 255;
    // A disabled mask stays disabled in the export instead of becoming active through the rebuild.
    mask.disabled = source.mask()->disabled;
    mask.density = 255;
    layer->set_mask(std::move(mask));
    set_layer_mask_is_document_alpha(*layer, true);
    copy_document_information(document, out);
    return out;
}

}  // namespace

// A scale of 1 or less and sizes of 0 or less count as not set.
bool export_transforms_active(const ImageSaveOptions& options) noexcept {
    return options.export_scale > 1 || options.export_trim || options.export_width > 0 || options.export_height > 0 ||
           options.export_fill_transparent;
}

std::string trim_kept_full_canvas_notice() {
    return QCoreApplication::translate("velmor::ui::ExportTransforms",
                                       "Trim transparent edges kept the full canvas: the image has no visible pixels.")
        .toStdString();
}

void resolve_export_resize(const ImageSaveOptions& options, int full_width, int full_height, int kept_width,
                           int kept_height, ExportTransform& transform) {
    if (options.export_width <= 0 && options.export_height <= 0) {
        return;
    }
    // The target size refers to the full canvas, and the kept part shrinks by the same ratio. With
    // one side given, its ratio serves both: width 500 on a 1000 × 600 canvas trimmed to 400 × 200
    // gives 200 × 100. With both given, each side has its own ratio and the proportions may
    // change.
    const std::int64_t width = options.export_width > 0
                                   ? scaled_side(options.export_width, kept_width, full_width)
                                   : scaled_side(options.export_height, kept_width, full_height);
    const std::int64_t height = options.export_height > 0
                                    ? scaled_side(options.export_height, kept_height, full_height)
                                    : scaled_side(options.export_width, kept_height, full_width);
    // Must precede the casts: both sides are at least 1, so a product within 2^28 also means that
    // each side fits an int.
    check_export_pixels(width * height);
    transform.resize_width = static_cast<int>(width);
    transform.resize_height = static_cast<int>(height);
    transform.has_resize = true;
}

// Follows the order in which the transform is applied, each stage replacing the size before it:
// trimmed to 400 × 300, resized to 200 × 150 and scaled by 3, the result is 600 × 450, or 270000
// pixels.
void check_export_transform_size(const ExportTransform& transform, int width, int height) {
    std::int64_t w = width;
    std::int64_t h = height;
    if (transform.has_trim) {
        w = transform.trim.width;
        h = transform.trim.height;
    }
    if (transform.has_resize) {
        w = transform.resize_width;
        h = transform.resize_height;
    }
    w *= transform.scale;
    h *= transform.scale;
    check_export_pixels(w * h);
}

ExportTransform resolve_export_transform(const ImageSaveOptions& options, const PixelBuffer& source,
                                         std::vector<std::string>* warnings) {
    ExportTransform transform;
    const int full_width = source.width();
    const int full_height = source.height();
    int width = full_width;
    int height = full_height;
    if (options.export_trim) {
        if (const std::optional<Rect> bounds = visible_alpha_local_bounds(source)) {
            width = bounds->width;
            height = bounds->height;
            // Bounds that cover the whole source set no trim, which saves a copy of the buffer.
            if (width != full_width || height != full_height) {
                transform.trim = *bounds;
                transform.has_trim = true;
            }
        } else if (warnings != nullptr) {
            // With no visible pixels the full size stays in force, so resize and scale still
            // apply. A null list drops the notice.
            warnings->push_back(trim_kept_full_canvas_notice());
        }
    }
    resolve_export_resize(options, full_width, full_height, width, height, transform);
    transform.scale = options.export_scale < 2 ? 1 : options.export_scale;
    check_export_transform_size(transform, full_width, full_height);
    return transform;
}

PixelBuffer transform_export_buffer(const PixelBuffer& source, const ExportTransform& transform) {
    // Checked here again because a transform need not come from resolve_export_transform; the
    // scale-only branch of export_stand_in_document fills one in by hand.
    check_export_transform_size(transform, source.width(), source.height());
    PixelBuffer current = source;
    if (transform.has_trim) {
        PixelBuffer trimmed(transform.trim.width, transform.trim.height, source.format());
        const std::size_t bytes = trimmed.stride_bytes();
        // Counted in the source format's pixel size, so one trim serves RGBA and gray buffers: x =
        // 10 skips 40 bytes in RGBA8 and 10 in gray8.
        const std::size_t offset = static_cast<std::size_t>(transform.trim.x) * bytes_per_pixel(source.format());
        for (int y = 0; y < trimmed.height(); ++y) {
            std::memcpy(trimmed.row(y).data(), current.row(transform.trim.y + y).data() + offset, bytes);
        }
        current = std::move(trimmed);
    }
    if (transform.has_resize &&
        (transform.resize_width != current.width() || transform.resize_height != current.height())) {
        current = resample_pixels(current, transform.resize_width, transform.resize_height, ResampleMethod::bilinear);
    }
    if (transform.scale >= 2) {
        const int scale = transform.scale;
        PixelBuffer scaled(current.width() * scale, current.height() * scale, current.format());
        const std::size_t pixel = bytes_per_pixel(current.format());
        const PixelBuffer& from_buffer = current;
        // Source row y writes output rows y × scale to y × scale + scale - 1 and no others, so
        // bands running in parallel never share a row.
        parallel_for_row_bands(current.height(), 64, 16, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const std::uint8_t* from = from_buffer.row(y).data();
                std::uint8_t* first = scaled.row(y * scale).data();
                for (int x = 0; x < from_buffer.width(); ++x) {
                    // At scale 3, source pixel 2 fills output pixels 6, 7 and 8.
                    for (int copy = 0; copy < scale; ++copy) {
                        std::memcpy(first + (static_cast<std::size_t>(x) * scale + copy) * pixel, from + x * pixel,
                                    pixel);
                    }
                }
                // The first output row is complete by now, so the remaining rows of the block are
                // plain copies of it.
                for (int copy = 1; copy < scale; ++copy) {
                    std::memcpy(scaled.row(y * scale + copy).data(), first, scaled.stride_bytes());
                }
            }
        });
        // Has to wait until the bands are done, since from_buffer refers to current.
        current = std::move(scaled);
    }
    return current;
}

void composite_over_background(PixelBuffer& pixels, const QColor& background) {
    const int channel[3] = {background.red(), background.green(), background.blue()};
    for (int y = 0; y < pixels.height(); ++y) {
        std::uint8_t* p = pixels.row(y).data();
        for (int x = 0; x < pixels.width(); ++x, p += 4) {
            const int a = p[3];
            // Opaque pixels would come out unchanged.
            if (a == 255) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // The 127 rounds to nearest: value 100 at alpha 128 over 255 gives (12800 + 32385
                // + 127) / 255 = 177. Alpha 0 gives exactly the background.
                p[c] = static_cast<std::uint8_t>((p[c] * a + channel[c] * (255 - a) + 127) / 255);
            }
            p[3] = 255;
        }
    }
}

Document export_stand_in_document(const Document& document, const ImageSaveOptions& options,
                                  std::vector<std::string>* warnings) {
    // The fill makes pixels opaque, so a separate alpha would have nothing left to carry and the
    // flattening path is taken.
    if (!options.export_fill_transparent && is_document_alpha_layer(document)) {
        const Layer& layer = document.layers().front();
        if (options.export_trim || options.export_width > 0 || options.export_height > 0) {
            if (const std::optional<PixelBuffer> rgba = document_alpha_rgba8(document)) {
                const ExportTransform transform = resolve_export_transform(options, *rgba, warnings);
                // The transform is resolved from the combined RGBA, where the visible pixels can
                // be found, but the layer's own colours are what gets transformed. If no RGBA can
                // be had, control falls through to flattening.
                const PixelBuffer pixels = transform_export_buffer(layer.pixels(), transform);
                const PixelBuffer alpha = transform_export_buffer(alpha_plane(*rgba), transform);
                return document_alpha_export(document, pixels, alpha);
            }
        } else if (!layer.mask()->pixels.empty()) {
            // Scaling alone needs no visible bounds, so the mask's stored pixels are used
            // directly. An empty mask buffer goes to flattening instead.
            ExportTransform transform;
            transform.scale = options.export_scale < 2 ? 1 : options.export_scale;
            const PixelBuffer pixels = transform_export_buffer(layer.pixels(), transform);
            const PixelBuffer alpha = transform_export_buffer(layer.mask()->pixels, transform);
            return document_alpha_export(document, pixels, alpha);
        }
    }
    const PixelBuffer flat = flatten_document_rgba8(document);
    const ExportTransform transform = resolve_export_transform(options, flat, warnings);
    PixelBuffer pixels = transform_export_buffer(flat, transform);
    // The fill comes after the transform because the trim looks for transparent edges; filling
    // first would leave none to find.
    if (options.export_fill_transparent) {
        composite_over_background(pixels, options.export_background_color);
    }
    Document out(pixels.width(), pixels.height(), PixelFormat::rgba8());
    out.add_pixel_layer("Background", std::move(pixels));
    copy_document_information(document, out);
    return out;
}

Document export_transformed_document(const Document& document, const ImageSaveOptions& options,
                                     std::vector<std::string>* warnings) {
    if (document.color_state().depth != BitDepth::u8) {
        // The conversion changes the document it is given, so it works on a copy and the caller's
        // deep document keeps its depth.
        Document copy = document;
        convert_document_depth(copy, BitDepth::u8);
        return export_stand_in_document(copy, options, warnings);
    }
    return export_stand_in_document(document, options, warnings);
}

// Resets each option that export_transforms_active tests, so a document that is already
// transformed can be written without a second pass. The background colour and the other options
// stay.
ImageSaveOptions without_export_transforms(ImageSaveOptions options) {
    options.export_scale = 1;
    options.export_trim = false;
    options.export_width = 0;
    options.export_height = 0;
    options.export_fill_transparent = false;
    return options;
}

}  // namespace velmor::ui

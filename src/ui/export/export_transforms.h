#pragma once

// Trim, resize, whole-number pixel scale and transparency fill of an export,
// applied to pixels and to a stand-in document without touching the real
// one. Sizes are computed in 64 bits; an export larger than 2^28 pixels is
// refused with std::runtime_error. Any thread.

#include <QColor>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "ui/export/image_save_options.h"

namespace velmor::ui {

struct ExportTransform {
    Rect trim{};
    bool has_trim = false;
    int resize_width = 0;
    int resize_height = 0;
    bool has_resize = false;
    int scale = 1;  // at least 1, applied last
};

// Scale above 1, trim, a target size or the transparency fill.
[[nodiscard]] bool export_transforms_active(const ImageSaveOptions& options) noexcept;

// The trim against the source's visible pixels (none and a notice when it
// has none), the target size from the full source size, and the scale.
[[nodiscard]] ExportTransform resolve_export_transform(const ImageSaveOptions& options, const PixelBuffer& source,
                                                       std::vector<std::string>* warnings);
// The resize rule shared with animations: `full` is the canvas, `kept` the
// trimmed (or full) size.
void resolve_export_resize(const ImageSaveOptions& options, int full_width, int full_height, int kept_width,
                           int kept_height, ExportTransform& transform);
// Throws when the transform gives more than 2^28 pixels for a source of the size.
void check_export_transform_size(const ExportTransform& transform, int width, int height);

// Trim, bilinear resize, then nearest-neighbour scale; the source's format.
[[nodiscard]] PixelBuffer transform_export_buffer(const PixelBuffer& source, const ExportTransform& transform);
// RGBA8 in place: non-opaque pixels over the colour, alpha 255.
void composite_over_background(PixelBuffer& pixels, const QColor& background);

// The document as the export writes it: a transformed document-alpha layer,
// or the transformed flattened picture as one "Background" layer; the print
// settings, file information, profile bytes and palettes come along.
[[nodiscard]] Document export_stand_in_document(const Document& document, const ImageSaveOptions& options,
                                                std::vector<std::string>* warnings);
// The same after converting a deep document to 8 bits, transforms or not.
[[nodiscard]] Document export_transformed_document(const Document& document, const ImageSaveOptions& options,
                                                   std::vector<std::string>* warnings);
[[nodiscard]] ImageSaveOptions without_export_transforms(ImageSaveOptions options);
[[nodiscard]] std::string trim_kept_full_canvas_notice();

}  // namespace velmor::ui

#pragma once

// Shaping the editor's pixels into what the image service accepts, and
// mapping its pictures back. Pure functions, callable from any thread; none
// throws. Colour pictures are RGBA8888 with straight alpha and are resized
// through premultiplied RGBA with smooth filtering; coverage pictures are
// Grayscale8 where any non-zero byte counts as covered.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace velmor::ui::openai {

// The pictures of one masked request. A default record stands for unusable input.
struct MaskedEditImages {
    QImage image;  // request picture at request size
    QImage mask;   // opaque black = keep, fully transparent = may change
    QSize padded_size{-1, -1};
    QRect placement;  // the source inside the padded canvas, at source resolution
};

// Sides that are multiples of 16 from 16 to 3840, aspect at most 3:1, at least 655360 pixels.
[[nodiscard]] QSize fit_request_size(QSize size, long long min_pixels, long long max_pixels);
[[nodiscard]] QSize fit_request_size(QSize size);
[[nodiscard]] int seam_band(QSize selection_bounds);
// The document region to send for an edit or a removal; null when the selection misses the canvas.
[[nodiscard]] QRect context_region(const QRect& selection, QSize canvas, bool edit);
[[nodiscard]] int markup_edge_pad(QSize region);
[[nodiscard]] bool coverage_is_full(const QImage& coverage);
[[nodiscard]] MaskedEditImages masked_edit_images(const QImage& source, const QImage& coverage, int pad);
// A red outline around the coverage at request size; null for unusable input.
[[nodiscard]] QImage markup_overlay(const QImage& coverage, const MaskedEditImages& images);
// The part of a returned picture that covers the sent source, at its resolution.
[[nodiscard]] QImage result_for_region(const QImage& result, const MaskedEditImages& images);
[[nodiscard]] QImage placed_image(const QImage& image, QSize canvas, bool fit, QPoint* offset);
// Longer side at most 2048.
[[nodiscard]] QImage prepare_reference_image(const QImage& image);
[[nodiscard]] QImage load_reference_image_file(const QString& path, QString* error);
// The maximum over the (2r+1)-square around each pixel, in time linear in the pixels for any radius.
[[nodiscard]] QImage dilate_coverage(const QImage& coverage, int radius);

// Smooth resize through premultiplied RGBA, so transparent pixels lend no colour.
[[nodiscard]] QImage scaled_rgba(const QImage& image, QSize size, Qt::AspectRatioMode mode);

}  // namespace velmor::ui::openai

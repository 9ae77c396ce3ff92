#pragma once

// Soft selections: an 8-bit alpha image (QImage::Format_Grayscale8, 0
// unselected, 255 fully selected) placed at a document rectangle. A null
// image or one in another format counts as no mask at all everywhere here.
// Functions marked with a `_reference` twin have a plain per-pixel form
// under that name and a fast form under the plain name; the two give the
// same result for every input. All run on the calling thread and touch only
// their arguments, except fill_mask_overlay, which may paint in bands.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <array>
#include <cstdint>

#include "core/model/pixel_buffer.h"
#include "ui/selection/selection_mode.h"

namespace velmor::ui {

// A non-owning view of the current selection for one call. When `alpha` is
// null or points at a null image the selection is hard and `region` applies;
// otherwise the alpha image at `alpha_rect` alone describes it.
struct SelectionMaskBase {
    const QRegion* region = nullptr;
    const QImage* alpha = nullptr;
    QRect alpha_rect;
};

// The premultiplied ARGB colour painted for each mask value.
using MaskOverlayColors = std::array<std::uint32_t, 256>;

// The pixels of rect whose mask byte is at least threshold, one rectangle
// per row run, built in one call. Empty unless rect is valid and the mask is
// a Grayscale8 image of exactly rect's size.
[[nodiscard]] QRegion region_from_alpha_mask(const QImage& mask, QRect rect, std::uint8_t threshold);
[[nodiscard]] QRegion region_from_alpha_mask_reference(const QImage& mask, QRect rect, std::uint8_t threshold);

// Some byte is neither 0 nor 255; false for a null or non-Grayscale8 image.
[[nodiscard]] bool mask_has_partial_alpha(const QImage& mask);
[[nodiscard]] bool mask_has_partial_alpha_reference(const QImage& mask);

// The mask byte at point - rect's top-left when rect (edges included) and
// the image hold the point; 0 otherwise.
[[nodiscard]] std::uint8_t selection_mask_alpha_at(const QImage& mask, QRect rect, QPoint point);

// The selection combined with `mask` placed at mask_rect, over target: new
// m, add max(h, m), subtract floor((255 - m) * h / 255), intersect min(h, m),
// with h the current selection (255 inside a hard region) and m the mask (0
// outside it). A null image when target is empty, and when the base has no
// alpha image and an empty region (in every mode).
[[nodiscard]] QImage combine_selection_alpha(const SelectionMaskBase& base, const QImage& mask, QRect mask_rect,
                                             QRect target, SelectionMode mode);
[[nodiscard]] QImage combine_selection_alpha_reference(const SelectionMaskBase& base, const QImage& mask,
                                                       QRect mask_rect, QRect target, SelectionMode mode);

// A Grayscale8 copy of an 8-bit single-channel buffer (the caller
// guarantees the format); a null image for an empty buffer.
[[nodiscard]] QImage selection_alpha_from_gray8(const PixelBuffer& buffer);

// Paints the region into an ARGB32_Premultiplied overlay (any other format:
// nothing), colors[fill_index] where no mask applies and colors[value]
// where the one-channel mask placed at mask_rect has a value. Large region
// rectangles are painted in row bands on threads of their own unless
// "VELMOR_RENDER_SINGLE_THREADED" is set; a thread that cannot start raises
// std::system_error after the started bands have finished.
void fill_mask_overlay(QImage& overlay, const QRegion& region, const PixelBuffer* mask, QRect mask_rect,
                       std::uint8_t fill_index, const MaskOverlayColors& colors);

// A buffer of one channel that is not empty.
[[nodiscard]] bool is_coverage_buffer(const PixelBuffer& buffer) noexcept;
// The coverage byte of a one-channel buffer at (x, y) (inside it): the byte
// itself at 8 bits, else the coverage times 255 rounded and clamped.
[[nodiscard]] std::uint8_t coverage8_at(const PixelBuffer& buffer, int x, int y);

}  // namespace velmor::ui

#pragma once

// The 42 × 30 thumbnails of the Channels panel's rows: saved channels from
// their pixels, the composite, colour components and CMYK plates from the
// canvas's rendered composite, and the quick mask. Pure drawing; the window
// keeps the caches. GUI thread only (pixmaps).

#include <QImage>
#include <QPixmap>

#include <array>

namespace velmor {
class CmykWorkingSpace;
class DocumentChannel;
class PixelBuffer;
}  // namespace velmor

namespace velmor::ui {

inline constexpr int kChannelThumbnailWidth = 42;
inline constexpr int kChannelThumbnailHeight = 30;

// A thumbnail in the theme's channel background with a one-pixel frame; a
// non-null image is centred in it.
[[nodiscard]] QPixmap framed_channel_thumbnail(const QImage& image);

// The channel's pixels scaled smoothly to fit the thumbnail; null when they
// are not a one-sample coverage buffer.
[[nodiscard]] QPixmap document_channel_thumbnail(const DocumentChannel& channel);
// The same scaled pixels before framing; no pixmap, so any thread may call it.
[[nodiscard]] QImage document_channel_thumbnail_image(const PixelBuffer& pixels);

// The quick mask's pixels sampled to the nearest pixel; null when they are
// not a coverage buffer.
[[nodiscard]] QPixmap quick_mask_thumbnail(const PixelBuffer& pixels);

// Composite (RGB), Red, Green, Blue (gray), then Cyan, Magenta, Yellow and
// Black (gray, ink dark) when a space is given, else null images. Each
// output pixel is the mean of 3 × 3 samples composited over white.
[[nodiscard]] std::array<QImage, 8> derived_channel_thumbnail_images(const QImage& composite,
                                                                     const CmykWorkingSpace* space);

}  // namespace velmor::ui

/*
 * Shrinks channel pixels and the composite into small previews that fit the fixed thumbnail box
 * with their aspect ratio kept. Coverage buffers, for saved channels and the quick mask, become
 * grey images and are then centred in a themed, bordered pixmap. The composite takes another path:
 * it is reduced once to a small opaque RGBA buffer, from which the RGB preview, the three
 * component greys and the optional ink plates are all cut, so they agree with each other. Those
 * derived images are returned unframed. Input that cannot be shown gives null images or pixmaps.
 */
#include "ui/channels/channel_thumbnails.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/document_channel.h"
#include "ui/selection/selection_alpha.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Both sides are kept at 1 or more because a very long, thin source can round to 0 on its short
// side, and the caller divides by both sides.
[[nodiscard]] QSize fitted_size(QSize source) {
    QSize size = source.scaled(kChannelThumbnailWidth, kChannelThumbnailHeight, Qt::KeepAspectRatio);
    return {std::max(1, size.width()), std::max(1, size.height())};
}

// Blends one straight-alpha 8-bit component onto white, rounding down: colour 100 at alpha 128
// gives (12800 + 32385) / 255 = 177, and alpha 0 gives 255 whatever the colour.
[[nodiscard]] int over_white(int color, int alpha) noexcept { return (color * alpha + (255 - alpha) * 255) / 255; }

}  // namespace

// A null image still yields a full-size pixmap with background and border. The image is drawn
// unscaled, so it must already fit the box.
QPixmap framed_channel_thumbnail(const QImage& image) {
    QPixmap pixmap(kChannelThumbnailWidth, kChannelThumbnailHeight);
    pixmap.fill(theme().channel_thumbnail_bg);
    QPainter painter(&pixmap);
    if (!image.isNull()) {
        painter.drawImage(QPoint((kChannelThumbnailWidth - image.width()) / 2,
                                 (kChannelThumbnailHeight - image.height()) / 2),
                          image);
    }
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
    // reduced by 1 to keep the right and bottom edges inside the pixmap.
    painter.setPen(QPen(theme().channel_thumbnail_border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, kChannelThumbnailWidth - 1, kChannelThumbnailHeight - 1);
    painter.end();
    return pixmap;
}

QImage document_channel_thumbnail_image(const PixelBuffer& pixels) {
    if (!is_coverage_buffer(pixels)) {
        return {};
    }
    const int width = pixels.width();
    const int height = pixels.height();
    QImage gray;
    // 8-bit coverage already has the layout of Grayscale8, so it needs no conversion, but the
    // buffer's own stride must be passed because QImage would otherwise assume rows padded to 4
    // bytes. Other depths are converted sample by sample.
    if (pixels.format().depth == BitDepth::u8) {
        // Read in place: the buffer outlives the scaling below.
        gray = QImage(pixels.row(0).data(), width, height, static_cast<qsizetype>(pixels.stride_bytes()),
                      QImage::Format_Grayscale8);
    } else {
        gray = QImage(width, height, QImage::Format_Grayscale8);
        // QImage reports a failed allocation as a null image, which has no scan lines to write to.
        if (gray.isNull()) {
            return {};
        }
        for (int y = 0; y < height; ++y) {
            std::uint8_t* out = gray.scanLine(y);
            for (int x = 0; x < width; ++x) {
                out[x] = coverage8_at(pixels, x, y);
            }
        }
    }
    return gray.scaled(kChannelThumbnailWidth, kChannelThumbnailHeight, Qt::KeepAspectRatio,
                       Qt::SmoothTransformation);
}

// Unusable pixels give a null pixmap rather than an empty frame, so callers can tell the two
// apart.
QPixmap document_channel_thumbnail(const DocumentChannel& channel) {
    const QImage image = document_channel_thumbnail_image(channel.pixels());
    return image.isNull() ? QPixmap() : framed_channel_thumbnail(image);
}

// Picks one source sample per thumbnail pixel instead of smoothing, so the number of samples read
// depends on the thumbnail size, not on the mask size.
QPixmap quick_mask_thumbnail(const PixelBuffer& pixels) {
    if (!is_coverage_buffer(pixels)) {
        return {};
    }
    const int source_width = pixels.width();
    const int source_height = pixels.height();
    const QSize size = QSize(source_width, source_height)
                           .scaled(kChannelThumbnailWidth, kChannelThumbnailHeight, Qt::KeepAspectRatio);
    const int w = std::max(1, size.width());
    const int h = std::max(1, size.height());
    QImage gray(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = gray.scanLine(y);
        // The 64-bit product keeps large sizes from overflowing before the division. With 100
        // source rows and h = 40, y = 39 reads row 97.
        const int sy = std::clamp(static_cast<int>(static_cast<std::int64_t>(source_height) * y / h), 0,
                                  source_height - 1);
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(static_cast<int>(static_cast<std::int64_t>(source_width) * x / w), 0,
                                      source_width - 1);
            out[x] = coverage8_at(pixels, sx, sy);
        }
    }
    return framed_channel_thumbnail(gray);
}

// Index 0 is the RGB composite, 1 to 3 are red, green and blue as greys, and 4 to 7 are the ink
// plates in the order the separation stores them. The plates stay null without a working space,
// and all eight are null for a null composite.
std::array<QImage, 8> derived_channel_thumbnail_images(const QImage& composite, const CmykWorkingSpace* space) {
    std::array<QImage, 8> images;
    if (composite.isNull()) {
        return images;
    }
    const int source_width = composite.width();
    const int source_height = composite.height();
    const QSize size = fitted_size(composite.size());
    const int w = size.width();
    const int h = size.height();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4U);
    std::array<int, 3> columns{};
    std::array<int, 3> rows{};
    for (int y = 0; y < h; ++y) {
        for (int k = 0; k < 3; ++k) {
            // Splits the source span of a thumbnail row into thirds and takes the middle of each.
            // With 60 source rows and h = 10, y = 2 covers rows 12 to 17 and samples 13, 15 and
            // 17. When the source is smaller than the thumbnail, rows simply repeat, so there are
            // still three.
            const std::int64_t row = static_cast<std::int64_t>(source_height) * (6 * y + 2 * k + 1) / (6 * h);
            rows[static_cast<std::size_t>(k)] = static_cast<int>(std::clamp<std::int64_t>(row, 0, source_height - 1));
        }
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 3; ++k) {
                const std::int64_t column = static_cast<std::int64_t>(source_width) * (6 * x + 2 * k + 1) / (6 * w);
                columns[static_cast<std::size_t>(k)] =
                    static_cast<int>(std::clamp<std::int64_t>(column, 0, source_width - 1));
            }
            int red = 0;
            int green = 0;
            int blue = 0;
            for (const int row : rows) {
                for (const int column : columns) {
                    const QRgb pixel = composite.pixel(column, row);
                    const int alpha = qAlpha(pixel);
                    // Each sample is blended onto white before averaging, so the hidden colour of
                    // transparent pixels does not tint the result.
                    red += over_white(qRed(pixel), alpha);
                    green += over_white(qGreen(pixel), alpha);
                    blue += over_white(qBlue(pixel), alpha);
                }
            }
            std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                               static_cast<std::size_t>(x)) * 4U;
            // Adding 4 rounds the mean of nine samples to the nearest value: a sum of 13 gives 1,
            // a sum of 14 gives 2, and the largest sum, 2295, gives 255.
            out[0] = static_cast<std::uint8_t>((red + 4) / 9);
            out[1] = static_cast<std::uint8_t>((green + 4) / 9);
            out[2] = static_cast<std::uint8_t>((blue + 4) / 9);
            out[3] = 255;
        }
    }
    images[0] = QImage(w, h, QImage::Format_RGB888);
    for (int c = 1; c <= 3; ++c) {
        images[static_cast<std::size_t>(c)] = QImage(w, h, QImage::Format_Grayscale8);
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* composite_row = images[0].scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* pixel = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                                       static_cast<std::size_t>(x)) * 4U;
            // RGB888 stores red, green, blue in byte order, matching the first three bytes of the
            // buffer.
            std::memcpy(composite_row + static_cast<std::ptrdiff_t>(x) * 3, pixel, 3);
            for (int c = 0; c < 3; ++c) {
                images[static_cast<std::size_t>(c + 1)].scanLine(y)[x] = pixel[c];
            }
        }
    }
    if (space != nullptr) {
        const std::vector<std::uint8_t> inks = space->separate_rgba8(std::span<const std::uint8_t>(rgba), {});
        for (int ink = 0; ink < 4; ++ink) {
            QImage plate(w, h, QImage::Format_Grayscale8);
            for (int y = 0; y < h; ++y) {
                std::uint8_t* out = plate.scanLine(y);
                for (int x = 0; x < w; ++x) {
                    const std::size_t index =
                        (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4U +
                        static_cast<std::size_t>(ink);
                    // Plates show ink as darkness: full ink, 255, becomes black and no ink becomes
                    // white. An index past the end of the separation result counts as no ink.
                    out[x] = static_cast<std::uint8_t>(255 - (index < inks.size() ? inks[index] : 0));
                }
            }
            images[static_cast<std::size_t>(4 + ink)] = plate;
        }
    }
    return images;
}

}  // namespace velmor::ui

/*
 * Converts selections between byte masks, regions and 8-bit grayscale images, and softens such
 * images for feathering. A mask becomes a region through runs of selected pixels in each row, a
 * region becomes an image of 0 and 255, and a path is painted to take its coverage as the mask.
 * Feathering is three rounds of a horizontal and a vertical box pass, done in place on an image
 * that keeps its size. Pixels beyond the edge count as zero, so a caller that wants the whole fade
 * has to enlarge its rectangle by feather_mask_padding beforehand.
 */
#include "ui/selection/mask_region.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velmor::ui {

namespace {

// Shared by the padding and the blur, so both cap a larger radius alike. At the cap the window is
// 1001 pixels and a sum at most 255255, well within 32 bits.
constexpr int kMaxFeatherRadius = 1000;

// A horizontal box pass over one row, in place; `scratch` holds `count` bytes.
void horizontal_box_pass(std::uint8_t* row, int count, int half, std::uint32_t window, std::uint8_t* scratch) {
    // The copy is needed because a pixel leaves the sum after its place in the row has been
    // overwritten.
    std::memcpy(scratch, row, static_cast<std::size_t>(count));
    std::uint32_t sum = 0;
    // The sum starts as the part of the window around pixel 0 that lies inside the row.
    for (int i = 0; i <= std::min(half, count - 1); ++i) {
        sum += scratch[i];
    }
    for (int i = 0; i < count; ++i) {
        // The divisor stays the full window even at the ends, which makes them fade. With half 1
        // and window 3, the row 255 255 255 becomes 170 255 170.
        row[i] = static_cast<std::uint8_t>(sum / window);
        if (i - half >= 0) {
            sum -= scratch[i - half];
        }
        if (i + half + 1 < count) {
            sum += scratch[i + half + 1];
        }
    }
}

// A vertical box pass over the whole image, row by row with one running sum
// per column; `source` holds a copy of the image's rows, `sums` one entry
// per column.
void vertical_box_pass(std::uint8_t* bits, std::ptrdiff_t stride, int width, int height, int half,
                       std::uint32_t window, std::uint8_t* source, std::uint32_t* sums) {
    // The copy is packed at width bytes per row, while image rows lie stride bytes apart and may
    // carry padding.
    const auto row_bytes = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        std::memcpy(source + static_cast<std::size_t>(y) * row_bytes, bits + y * stride, row_bytes);
    }
    std::fill(sums, sums + width, 0u);
    for (int y = 0; y <= std::min(half, height - 1); ++y) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * row_bytes;
        for (int x = 0; x < width; ++x) {
            sums[x] += in[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = bits + y * stride;
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(sums[x] / window);
        }
        if (y - half >= 0) {
            const std::uint8_t* leaving = source + static_cast<std::size_t>(y - half) * row_bytes;
            for (int x = 0; x < width; ++x) {
                sums[x] -= leaving[x];
            }
        }
        if (y + half + 1 < height) {
            const std::uint8_t* entering = source + static_cast<std::size_t>(y + half + 1) * row_bytes;
            for (int x = 0; x < width; ++x) {
                sums[x] += entering[x];
            }
        }
    }
}

}  // namespace

QRegion region_from_mask(const std::vector<std::uint8_t>& mask, int width, int height, int left, int top, int right,
                         int bottom) {
    if (left > right || top > bottom || width <= 0 || height <= 0 || mask.empty()) {
        return QRegion();
    }
    // An area wholly outside the mask scans nothing rather than its edge.
    if (right < 0 || bottom < 0 || left > width - 1 || top > height - 1) {
        return QRegion();
    }
    left = std::clamp(left, 0, width - 1);
    right = std::clamp(right, 0, width - 1);
    top = std::clamp(top, 0, height - 1);
    bottom = std::clamp(bottom, 0, height - 1);

    std::vector<QRect> runs;
    runs.reserve(static_cast<std::size_t>(bottom - top + 1));
    const std::size_t size = mask.size();
    // Any nonzero byte counts as selected, and bytes missing from a mask shorter than width times
    // height count as unselected. The row 0 9 9 0 3 gives the runs 1 to 2 and 4 to 4.
    for (int y = top; y <= bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (row >= size) {
            break;
        }
        int x = left;
        while (x <= right) {
            while (x <= right && (row + static_cast<std::size_t>(x) >= size || mask[row + static_cast<std::size_t>(x)] == 0)) {
                ++x;
            }
            if (x > right) {
                break;
            }
            const int start = x;
            while (x <= right && row + static_cast<std::size_t>(x) < size && mask[row + static_cast<std::size_t>(x)] != 0) {
                ++x;
            }
            runs.emplace_back(QPoint(start, y), QPoint(x - 1, y));
        }
    }
    QRegion region;
    if (!runs.empty()) {
        // setRects takes the rectangles as they are and relies on their order: top to bottom, left
        // to right, without overlap or touching neighbours in a row. The scan above produces just
        // that.
        region.setRects(runs.data(), static_cast<int>(runs.size()));
    }
    return region;
}

// Pixel (0, 0) of the result is the top left of the normalized rectangle. An empty region gives a
// null image, whereas a region that merely misses the rectangle gives an image of zeros.
QImage hard_mask_from_region(const QRegion& region, const QRect& rect) {
    const QRect r = rect.normalized();
    if (region.isEmpty() || !r.isValid()) {
        return QImage();
    }
    QImage image(r.size(), QImage::Format_Grayscale8);
    if (image.isNull()) {
        return QImage();
    }
    image.fill(0);
    const QRect bounds = image.rect();
    for (const QRect& part : region) {
        // Clipping must come before the memset below, which would otherwise write outside the scan
        // line.
        const QRect local = part.intersected(r).translated(-r.topLeft()).intersected(bounds);
        if (local.isEmpty()) {
            continue;
        }
        for (int y = local.top(); y <= local.bottom(); ++y) {
            std::memset(image.scanLine(y) + local.left(), 255, static_cast<std::size_t>(local.width()));
        }
    }
    return image;
}

int feather_mask_padding(int radius) noexcept {
    if (radius <= 0) {
        return 0;
    }
    const int k = std::min(radius, kMaxFeatherRadius);
    // Each of the three passes reaches (k + 1) / 2 pixels, the same half width the blur uses, and
    // one pixel is spare. Radius 5 gives 3 * 3 + 1 = 10.
    return ((k + 1) / 2) * 3 + 1;
}

QImage feather_blur_mask(QImage mask, int radius) {
    if (radius <= 0 || mask.isNull()) {
        return mask;
    }
    const int a = std::min(radius, kMaxFeatherRadius) + 1;
    const int half = a / 2;
    // The window is odd so that it centres on its pixel. Radii 1 and 2 both give half 1 and window
    // 3, and so the same blur.
    const int window = 2 * half + 1;
    // The passes treat one byte as one pixel, so an image of another format is returned unblurred.
    if (mask.format() != QImage::Format_Grayscale8 || mask.width() <= 0 || mask.height() <= 0) {
        return mask;
    }
    const int width = mask.width();
    const int height = mask.height();
    const auto divisor = static_cast<std::uint32_t>(window);
    // Serves both passes: one row at a time as scratch for the horizontal one, then the whole
    // image for the vertical one.
    std::vector<std::uint8_t> source(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(width));
    // bits() detaches the image, so another QImage sharing the same pixels is not changed by the
    // blur.
    std::uint8_t* bits = mask.bits();
    const std::ptrdiff_t stride = mask.bytesPerLine();
    // Repeating the box blur three times approximates a Gaussian falloff.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            horizontal_box_pass(bits + y * stride, width, half, divisor, source.data());
        }
        vertical_box_pass(bits, stride, width, height, half, divisor, source.data(), sums.data());
    }
    return mask;
}

QImage shape_mask_from_path(const QPainterPath& path, QRect rect, int feather, bool antialias) {
    rect = rect.normalized();
    if (rect.isEmpty()) {
        return QImage();
    }
    QImage paint(rect.size(), QImage::Format_ARGB32_Premultiplied);
    paint.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&paint);
        painter.setRenderHint(QPainter::Antialiasing, antialias);
        // Moves the path, given in the same coordinates as the rectangle, so that the rectangle's
        // top left lands on pixel (0, 0).
        painter.translate(-rect.topLeft());
        painter.fillPath(path, Qt::white);
    }
    QImage mask(rect.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < rect.height(); ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(paint.constScanLine(y));
        std::uint8_t* target = mask.scanLine(y);
        for (int x = 0; x < rect.width(); ++x) {
            // White is painted on transparent, so alpha alone is the coverage: 255 inside, and
            // partial values along the edge when antialiasing is on.
            target[x] = static_cast<std::uint8_t>(qAlpha(source[x]));
        }
    }
    if (feather > 0) {
        mask = feather_blur_mask(std::move(mask), feather);
    }
    return mask;
}

}  // namespace velmor::ui

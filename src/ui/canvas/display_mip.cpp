/*
 * Builds and updates half-size copies of an image and maps rectangles between levels. One kernel
 * does the averaging for a given destination rectangle, and the whole-image, banded and
 * partial-refresh paths all end in it, so they agree pixel for pixel. Formats the kernel cannot
 * read directly are converted first. Destination pixel (x, y) depends only on the source block
 * starting at (2x, 2y), which is what lets bands and partial updates be computed independently.
 */
#include "ui/canvas/display_mip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "core/process/thread_start.h"

namespace velmor::ui {

namespace {

constexpr int kMinBandRows = 64;
constexpr int kMaxBands = 16;

struct DisplayMipLayout {
    bool straight_alpha = false;
    int alpha_byte = 3;
};

// Empty for formats the kernel cannot average bytewise. Opaque and premultiplied formats share one
// layout because their four bytes can be averaged independently.
[[nodiscard]] std::optional<DisplayMipLayout> layout_for(QImage::Format format) noexcept {
    switch (format) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return DisplayMipLayout{false, 3};
        case QImage::Format_ARGB32:
        case QImage::Format_RGBA8888:
            return DisplayMipLayout{true, 3};
        default:
            return std::nullopt;
    }
}

// Rounds up so that the last column or row of an odd size keeps a destination pixel: 5 becomes 3,
// and 1 stays 1.
[[nodiscard]] QSize halved_size(QSize size) noexcept {
    return {std::max(1, (size.width() + 1) / 2), std::max(1, (size.height() + 1) / 2)};
}

// The scalar kernel: every destination pixel of `rect` from its 1, 2 or 4
// source pixels.
void halve_display_mip_rows(const QImage& source, std::uint8_t* destination, std::int64_t destination_stride,
                            const QRect& rect, DisplayMipLayout layout) {
    if (rect.isEmpty()) {
        return;
    }
    const int source_width = source.width();
    const int source_height = source.height();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const int y0 = 2 * y;
        const bool two_rows = y0 + 1 < source_height;
        const std::uint8_t* row0 = source.constScanLine(y0);
        const std::uint8_t* row1 = two_rows ? source.constScanLine(y0 + 1) : nullptr;
        // `destination` is the start of the whole image, not of `rect`, so every band can be given
        // the same pointer.
        std::uint8_t* out = destination + destination_stride * y + static_cast<std::int64_t>(rect.left()) * 4;
        for (int x = rect.left(); x <= rect.right(); ++x, out += 4) {
            const int x0 = 2 * x;
            const bool two_columns = x0 + 1 < source_width;
            const std::uint8_t* pixels[4];
            int n = 0;
            pixels[n++] = row0 + x0 * 4;
            if (two_columns) {
                pixels[n++] = row0 + (x0 + 1) * 4;
            }
            if (two_rows) {
                pixels[n++] = row1 + x0 * 4;
                if (two_columns) {
                    pixels[n++] = row1 + (x0 + 1) * 4;
                }
            }
            // The sample count is 1, 2 or 4, never 3, because a missing column or row drops its
            // samples in pairs. Division is therefore a shift, and adding n / 2 first rounds
            // halves up: a sum of 10 over 4 pixels gives 12 >> 2 = 3.
            const int shift = n == 4 ? 2 : (n == 2 ? 1 : 0);
            if (!layout.straight_alpha) {
                for (int b = 0; b < 4; ++b) {
                    unsigned sum = 0;
                    for (int i = 0; i < n; ++i) {
                        sum += pixels[i][b];
                    }
                    out[b] = static_cast<std::uint8_t>((sum + static_cast<unsigned>(n / 2)) >> shift);
                }
                continue;
            }
            const int a = layout.alpha_byte;
            unsigned alpha_sum = 0;
            for (int i = 0; i < n; ++i) {
                alpha_sum += pixels[i][a];
            }
            out[a] = static_cast<std::uint8_t>((alpha_sum + static_cast<unsigned>(n / 2)) >> shift);
            for (int b = 0; b < 4; ++b) {
                if (b == a) {
                    continue;
                }
                // No pixel has any coverage, so there is no colour to average, and the division
                // below would be by zero.
                if (alpha_sum == 0) {
                    out[b] = 0;
                    continue;
                }
                unsigned weighted = 0;
                for (int i = 0; i < n; ++i) {
                    weighted += static_cast<unsigned>(pixels[i][a]) * pixels[i][b];
                }
                // Weighting keeps transparent pixels from darkening the edge. One opaque pixel of
                // value 200 beside three transparent ones gives (127 + 200 * 255) / 255 = 200 with
                // alpha 64, where a plain average would give 50.
                out[b] = static_cast<std::uint8_t>((alpha_sum / 2 + weighted) / alpha_sum);
            }
        }
    }
}

}  // namespace

QImage halved_display_mip(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    std::optional<DisplayMipLayout> layout = layout_for(image.format());
    const QImage source = layout ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!layout) {
        layout = DisplayMipLayout{false, 3};
    }
    QImage result(halved_size(source.size()), source.format());
    if (result.isNull()) {
        return {};
    }
    halve_display_mip_rows(source, result.bits(), result.bytesPerLine(), result.rect(), *layout);
    return result;
}

QImage halved_display_mip(const QImage& image, int max_threads) {
    const std::optional<DisplayMipLayout> layout = layout_for(image.format());
    const QSize size = halved_size(image.size());
    // A null image, a format needing conversion or too few rows for two bands all take the
    // single-threaded overload. A destination of 500 rows allows 7 bands.
    int bands = std::min(size.height() / kMinBandRows, max_threads);
    if (image.isNull() || !layout || bands <= 1) {
        return halved_display_mip(image);
    }
    bands = std::min(bands, kMaxBands);
    QImage result(size, image.format());
    if (result.isNull()) {
        return {};
    }
    // Fetched once on the calling thread, since the non-const bits() may detach the image.
    std::uint8_t* const bits = result.bits();
    const std::int64_t stride = result.bytesPerLine();
    // Rounded up so that the loop starts no more than `bands` tasks: 500 rows in 7 bands give 72
    // each, and 68 for the last.
    const int rows = (size.height() + bands - 1) / bands;
    std::vector<std::future<void>> tasks;
    tasks.reserve(static_cast<std::size_t>(bands));
    for (int start = 0; start < size.height(); start += rows) {
        const QRect band(0, start, size.width(), std::min(rows, size.height() - start));
        tasks.push_back(async_or_deferred([&image, bits, stride, band, layout] {
            halve_display_mip_rows(image, bits, stride, band, *layout);
        }));
    }
    // The tasks use `image` by reference and write straight into `result`, so they are waited for
    // before it is returned.
    for (std::future<void>& task : tasks) {
        task.get();
    }
    return result;
}

// Halves the inclusive corners, so a block touched by a single pixel is still included: columns
// 3..6 map to 1..3.
QRect halved_display_mip_rect(const QRect& rect) noexcept {
    if (rect.left() > rect.right() || rect.top() > rect.bottom()) {
        return {};
    }
    return QRect(QPoint(rect.left() >> 1, rect.top() >> 1), QPoint(rect.right() >> 1, rect.bottom() >> 1));
}

void refresh_halved_display_mip(const QImage& source, QImage& next, const QRect& rect) {
    // Clipping keeps the kernel's writes inside `next`. A size that does not match the halved
    // source leaves `next` untouched.
    const QRect r = rect.intersected(next.rect());
    if (source.isNull() || r.isEmpty() || next.size() != halved_size(source.size())) {
        return;
    }
    if (const std::optional<DisplayMipLayout> layout = layout_for(source.format());
        layout && next.format() == source.format()) {
        halve_display_mip_rows(source, next.bits(), next.bytesPerLine(), r, *layout);
        return;
    }
    // Starts on even coordinates, so the blocks of the copied part coincide with those of the full
    // image: destination columns 3..4 need source columns 6..9. Clipping at an odd edge leaves the
    // same shorter blocks there as a full halving.
    const QRect area =
        QRect(QPoint(2 * r.left(), 2 * r.top()), QPoint(2 * r.right() + 1, 2 * r.bottom() + 1)).intersected(source.rect());
    const QImage halved = halved_display_mip(source.copy(area));
    // `next` must already have the format that halving produces, since the rows below are copied
    // as raw 4-byte pixels.
    if (halved.isNull() || halved.format() != next.format() || halved.width() < r.width() ||
        halved.height() < r.height()) {
        return;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(r.width()) * 4;
    for (int row = 0; row < r.height(); ++row) {
        std::memcpy(next.scanLine(r.top() + row) + static_cast<std::ptrdiff_t>(r.left()) * 4, halved.constScanLine(row),
                    row_bytes);
    }
}

QRect rect_aligned_to_mip_grid(const QRect& rect, int level) noexcept {
    const int s = 1 << level;
    const int left = rect.left() - rect.left() % s;
    const int top = rect.top() - rect.top() % s;
    // The right and bottom edges are inclusive, hence the final - 1. At level 3, columns 5..9 grow
    // to 0..15.
    const int right = (rect.right() / s + 1) * s - 1;
    const int bottom = (rect.bottom() / s + 1) * s - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect preview_scaled_document_rect(const QRect& rect, int level) noexcept {
    if (!rect.isValid() || level <= 0) {
        return rect;
    }
    const int cell = 1 << level;
    // Any cell the rectangle touches is included: at level 2, columns 5..9 become 1..2, the right
    // edge being ((9 + 4) >> 2) - 1.
    return QRect(QPoint(rect.left() >> level, rect.top() >> level),
                 QPoint(((rect.right() + cell) >> level) - 1, ((rect.bottom() + cell) >> level) - 1));
}

}  // namespace velmor::ui

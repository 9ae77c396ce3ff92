/*
 * Works on soft selections: extracts regions from Grayscale8 masks, detects partial alpha,
 * combines a base selection with a new mask, and paints a mask as a coloured overlay. Masks carry
 * a rectangle that places them in shared coordinates, and pixels outside the rectangle or its
 * image read as 0. The functions ending in _reference define the result pixel by pixel; their fast
 * counterparts must return the same and differ only in testing eight bytes at once or touching
 * only the overlap. The overlay painter may split large rectangles into row bands, which it joins
 * before it goes on.
 */
#include "ui/selection/selection_alpha.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

#include "core/model/sample_access.h"
#include "core/process/thread_start.h"
#include "core/process/worker_threads.h"
#include "ui/selection/mask_region.h"

namespace velmor::ui {

namespace {

// Masks for eight bytes handled as one word. The top bit of a byte is set exactly when the byte is
// 128 or more, which makes a threshold of 128 a plain bit test.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x0101010101010101ull;

[[nodiscard]] bool is_gray_mask(const QImage& mask) noexcept {
    return !mask.isNull() && mask.format() == QImage::Format_Grayscale8;
}

// When this holds, the combine functions take the base from its alpha image and ignore its region.
[[nodiscard]] bool has_alpha(const SelectionMaskBase& base) noexcept {
    return base.alpha != nullptr && !base.alpha->isNull();
}

// The sizes must match exactly, because mask pixel (x, y) is reported as rect.left() + x,
// rect.top() + y without scaling or cutting.
[[nodiscard]] bool region_mask_fits(const QImage& mask, QRect rect) noexcept {
    return rect.right() >= rect.left() && rect.bottom() >= rect.top() && is_gray_mask(mask) &&
           mask.width() == rect.width() && mask.height() == rect.height();
}

// setRects takes the list as it is, so the runs must come sorted by row, then left to right,
// without overlapping or touching in a row. Both callers scan in that order, and a run ends only
// at a pixel below the threshold or at the row's end.
[[nodiscard]] QRegion region_from_runs(std::vector<QRect>& runs) {
    QRegion region;
    if (!runs.empty()) {
        region.setRects(runs.data(), static_cast<int>(runs.size()));
    }
    return region;
}

// Rows of a Grayscale8 image hold at least width bytes; read words unaligned.
[[nodiscard]] std::uint64_t load_word(const std::uint8_t* p) noexcept {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A zero byte minus 1 borrows and sets its top bit, while ~w rules out bytes that had it set
// already. A borrow can also flag a 0x01 byte above a zero one, so the answer is exact for the
// word but does not tell which byte was zero.
[[nodiscard]] bool word_has_zero_byte(std::uint64_t w) noexcept { return ((w - kLowBits) & ~w & kHighBits) != 0; }

// The rectangle the mask image covers at rect, cut to rect.
[[nodiscard]] QRect image_rect_at(const QImage& mask, QRect rect) {
    if (!is_gray_mask(mask)) {
        return QRect(0, 0, -1, -1);
    }
    return QRect(rect.topLeft(), mask.size()).intersected(rect);
}

// (255 - m) * h / 255 rounded down, as x * 32897 >> 23 for x up to 65025.
[[nodiscard]] inline std::uint8_t soft_subtract(unsigned h, unsigned m) noexcept {
    // Must agree with the Subtract case of combine_value. For h = 200 and m = 55 the product is
    // 40000, and 40000 × 32897 >> 23 is 156, as is 40000 / 255. The largest product, 65025 ×
    // 32897, still fits 32 bits.
    return static_cast<std::uint8_t>(((255u - m) * h * 32897u) >> 23);
}

// h is the base and m the new mask. Intersect takes the smaller value, not the product, so two
// half-selected pixels of 128 stay 128. A mode without a case of its own yields the mask alone.
[[nodiscard]] std::uint8_t combine_value(unsigned h, unsigned m, SelectionMode mode) noexcept {
    switch (mode) {
        case SelectionMode::Add: return static_cast<std::uint8_t>(std::max(h, m));
        case SelectionMode::Subtract: return static_cast<std::uint8_t>((255u - m) * h / 255u);
        case SelectionMode::Intersect: return static_cast<std::uint8_t>(std::min(h, m));
        default: return static_cast<std::uint8_t>(m);
    }
}

[[nodiscard]] bool render_single_threaded() noexcept {
    // Only the presence of the variable counts; a value of 0 also turns the threads off.
    return std::getenv("VELMOR_RENDER_SINGLE_THREADED") != nullptr;
}

// What all bands of one fill share. It owns nothing and lives on the stack of fill_mask_overlay,
// so bands must finish before that returns. valid is the area where mask pixels exist, direct
// tells that they can be read as bytes, and fill colours everything outside valid.
struct OverlayJob {
    QImage* overlay;
    const PixelBuffer* mask;
    QRect mask_rect;
    QRect valid;
    bool direct;
    std::uint32_t fill;
    const MaskOverlayColors* colors;
};

// Both ends are inclusive. An empty span arrives as to = from − 1, for instance when the mask
// starts at the left edge of the rectangle, and writes nothing.
void fill_words(std::uint32_t* row, int from, int to, std::uint32_t value) {
    if (to >= from) {
        std::fill(row + from, row + to + 1, value);
    }
}

// Rows [y0, y1) of r, which lies inside the overlay.
void paint_overlay_rows(const OverlayJob& job, QRect r, int y0, int y1) {
    // a..b is the part of each row that has mask pixels; the columns of r to its left and right
    // get the fill colour. Without a usable mask valid is empty and whole rows are filled.
    const int a = std::max(job.valid.left(), r.left());
    const int b = std::min(job.valid.right(), r.right());
    auto* bits = job.overlay->bits();
    const auto stride = static_cast<std::size_t>(job.overlay->bytesPerLine());
    for (int y = y0; y < y1; ++y) {
        // The format has one 32-bit word per pixel, so colours are stored as they stand in the
        // table and have to be premultiplied already.
        auto* row = reinterpret_cast<std::uint32_t*>(bits + static_cast<std::size_t>(y) * stride);
        if (b < a || job.valid.isEmpty() || y < job.valid.top() || y > job.valid.bottom()) {
            fill_words(row, r.left(), r.right(), job.fill);
            continue;
        }
        fill_words(row, r.left(), a - 1, job.fill);
        const int my = y - job.mask_rect.top();
        if (job.direct) {
            // One channel of 8 bits puts a row's coverage in consecutive bytes, so a single
            // pointer serves the span. Other depths are converted pixel by pixel below.
            const std::uint8_t* in = job.mask->pixel(a - job.mask_rect.left(), my);
            for (int x = a; x <= b; ++x) {
                row[x] = (*job.colors)[in[x - a]];
            }
        } else {
            for (int x = a; x <= b; ++x) {
                row[x] = (*job.colors)[coverage8_at(*job.mask, x - job.mask_rect.left(), my)];
            }
        }
        fill_words(row, b + 1, r.right(), job.fill);
    }
}

// A rectangle must reach both limits to be split. 128 rows is also the least for which rows / 64
// allows two workers.
constexpr int kOverlayBandMinRows = 128;
constexpr long long kOverlayBandMinArea = 1048576;

}  // namespace

QRegion region_from_alpha_mask_reference(const QImage& mask, QRect rect, std::uint8_t threshold) {
    if (!region_mask_fits(mask, rect)) {
        return QRegion();
    }
    std::vector<QRect> runs;
    runs.reserve(static_cast<std::size_t>(std::max(mask.height(), 1)));
    const int w = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* row = mask.constScanLine(y);
        int x = 0;
        while (x < w) {
            // Passes the pixels below the threshold, then the run at or above it. At the end of a
            // row both loops may stop at once, and start == x then means there is no run to add.
            while (x < w && row[x] < threshold) {
                ++x;
            }
            const int start = x;
            while (x < w && row[x] >= threshold) {
                ++x;
            }
            if (x > start) {
                runs.emplace_back(rect.left() + start, rect.top() + y, x - start, 1);
            }
        }
    }
    return region_from_runs(runs);
}

QRegion region_from_alpha_mask(const QImage& mask, QRect rect, std::uint8_t threshold) {
    if (!region_mask_fits(mask, rect)) {
        return QRegion();
    }
    std::vector<QRect> runs;
    runs.reserve(static_cast<std::size_t>(std::max(mask.height(), 1)));
    const int w = mask.width();
    // Only these two thresholds have a word test: 128 looks at the top bits, 1 asks for non-zero
    // bytes. Any other threshold goes byte by byte.
    const bool half = threshold == 128;
    const bool any = threshold == 1;
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* row = mask.constScanLine(y);
        bool inside = false;
        int start = 0;
        int x = 0;
        while (x < w) {
            // A word is loaded only if all eight bytes belong to the row; the last few pixels go
            // through the byte loop.
            if ((half || any) && x + 8 <= w) {
                const std::uint64_t word = load_word(row + x);
                // A word is skipped when it cannot change the state: all members while inside a
                // run, none while outside. With threshold 128 and pixels 5..17 of 20 set, word
                // 0..7 is mixed and opens the run at 5, word 8..15 is skipped, and the bytes
                // 16..19 close it at 18, giving a width of 13.
                const bool skip = inside ? (half ? (word & kHighBits) == kHighBits : !word_has_zero_byte(word))
                                         : (half ? (word & kHighBits) == 0 : word == 0);
                if (skip) {
                    x += 8;
                    continue;
                }
            }
            // After a mixed word only its eight bytes are scanned, so that the next word can be
            // tested again. Without a word test the scan takes the whole row.
            const int end = (half || any) ? std::min(w, x + 8) : w;
            for (; x < end; ++x) {
                const bool member = row[x] >= threshold;
                if (member && !inside) {
                    inside = true;
                    start = x;
                } else if (!member && inside) {
                    inside = false;
                    runs.emplace_back(rect.left() + start, rect.top() + y, x - start, 1);
                }
            }
        }
        // A run that reaches the right edge has no pixel after it to close it.
        if (inside) {
            runs.emplace_back(rect.left() + start, rect.top() + y, w - start, 1);
        }
    }
    return region_from_runs(runs);
}

bool mask_has_partial_alpha_reference(const QImage& mask) {
    if (!is_gray_mask(mask)) {
        return false;
    }
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* row = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            if (row[x] != 0 && row[x] != 255) {
                return true;
            }
        }
    }
    return false;
}

bool mask_has_partial_alpha(const QImage& mask) {
    if (!is_gray_mask(mask)) {
        return false;
    }
    const int w = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* row = mask.constScanLine(y);
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            const std::uint64_t word = load_word(row + x);
            // Spreads each byte's top bit over the whole byte, without carries, and compares. Only
            // 0 and 255 come back unchanged: 0x80 would become 0xFF and 0x40 would become 0, so
            // either one reveals partial alpha.
            if (word != ((word >> 7) & kLowBits) * 255u) {
                return true;
            }
        }
        for (; x < w; ++x) {
            if (row[x] != 0 && row[x] != 255) {
                return true;
            }
        }
    }
    return false;
}

std::uint8_t selection_mask_alpha_at(const QImage& mask, QRect rect, QPoint point) {
    if (!is_gray_mask(mask) || !rect.contains(point)) {
        return 0;
    }
    const int dx = point.x() - rect.left();
    const int dy = point.y() - rect.top();
    // The rectangle may be larger than the image; the part the image does not reach counts as
    // unselected.
    if (dx >= mask.width() || dy >= mask.height()) {
        return 0;
    }
    return mask.constScanLine(dy)[dx];
}

QImage combine_selection_alpha_reference(const SelectionMaskBase& base, const QImage& mask, QRect mask_rect,
                                         QRect target, SelectionMode mode) {
    const bool soft = has_alpha(base);
    // A base with neither alpha nor a non-empty region gives a null image in every mode, so
    // callers must handle that case before relying on the mask.
    if (target.isEmpty() || (!soft && (base.region == nullptr || base.region->isEmpty()))) {
        return QImage();
    }
    QImage out(target.size(), QImage::Format_Grayscale8);
    if (out.isNull()) {
        return QImage();
    }
    for (int j = 0; j < target.height(); ++j) {
        std::uint8_t* row = out.scanLine(j);
        for (int i = 0; i < target.width(); ++i) {
            const QPoint p(target.left() + i, target.top() + j);
            const unsigned h = soft ? selection_mask_alpha_at(*base.alpha, base.alpha_rect, p)
                                    : (base.region->contains(p) ? 255u : 0u);
            const unsigned m = selection_mask_alpha_at(mask, mask_rect, p);
            row[i] = combine_value(h, m, mode);
        }
    }
    return out;
}

QImage combine_selection_alpha(const SelectionMaskBase& base, const QImage& mask, QRect mask_rect, QRect target,
                               SelectionMode mode) {
    const bool soft = has_alpha(base);
    if (target.isEmpty() || (!soft && (base.region == nullptr || base.region->isEmpty()))) {
        return QImage();
    }
    // The result starts as the base for Add and Subtract and as 0 otherwise. That is already final
    // wherever the mask is 0: the larger of h and 0 is h, subtracting 0 leaves h, and the other
    // modes give 0. Only the overlap with the mask is then worked on.
    const bool keeps_base = mode == SelectionMode::Add || mode == SelectionMode::Subtract;
    QImage out;
    QRect alpha_cover;
    if (soft) {
        alpha_cover = image_rect_at(*base.alpha, base.alpha_rect).intersected(target);
    }
    if (keeps_base && !soft) {
        out = hard_mask_from_region(*base.region, target);
    } else {
        out = QImage(target.size(), QImage::Format_Grayscale8);
        if (out.isNull()) {
            return QImage();
        }
        // QImage leaves new pixels uninitialized, and the code below writes only parts of them.
        out.fill(0);
        if (keeps_base && !alpha_cover.isEmpty()) {
            for (int y = alpha_cover.top(); y <= alpha_cover.bottom(); ++y) {
                std::memcpy(out.scanLine(y - target.top()) + (alpha_cover.left() - target.left()),
                            base.alpha->constScanLine(y - base.alpha_rect.top()) +
                                (alpha_cover.left() - base.alpha_rect.left()),
                            static_cast<std::size_t>(alpha_cover.width()));
            }
        }
    }
    if (out.isNull()) {
        return QImage();
    }
    const QRect k = image_rect_at(mask, mask_rect).intersected(target);
    if (k.isEmpty()) {
        return out;
    }
    QImage hard_k;
    // A hard base is rendered for the overlap alone, so its rows and columns count from the corner
    // of k rather than from target.
    if (mode == SelectionMode::Intersect && !soft) {
        hard_k = hard_mask_from_region(*base.region, k);
    }
    const int n = k.width();
    const auto un = static_cast<std::size_t>(n);
    for (int y = k.top(); y <= k.bottom(); ++y) {
        // Each pointer is moved to the first overlap pixel in its own image, so that index 0 means
        // k.left() in both m and o.
        const std::uint8_t* m = mask.constScanLine(y - mask_rect.top()) + (k.left() - mask_rect.left());
        std::uint8_t* o = out.scanLine(y - target.top()) + (k.left() - target.left());
        switch (mode) {
            case SelectionMode::Add:
                for (int i = 0; i < n; ++i) {
                    o[i] = std::max(o[i], m[i]);
                }
                break;
            case SelectionMode::Subtract:
                for (int i = 0; i < n; ++i) {
                    o[i] = soft_subtract(o[i], m[i]);
                }
                break;
            case SelectionMode::Intersect:
                if (!soft) {
                    const std::uint8_t* h = hard_k.constScanLine(y - k.top());
                    for (int i = 0; i < n; ++i) {
                        o[i] = std::min(h[i], m[i]);
                    }
                } else if (y >= alpha_cover.top() && y <= alpha_cover.bottom()) {
                    // Outside the alpha image the base is 0 and so is the result.
                    const int from = std::max(k.left(), alpha_cover.left());
                    // h starts at the left edge of the base's alpha rectangle, m and o at that of
                    // k, hence the two different offsets for the same x.
                    const int to = std::min(k.right(), alpha_cover.right());
                    const std::uint8_t* h = base.alpha->constScanLine(y - base.alpha_rect.top());
                    for (int x = from; x <= to; ++x) {
                        o[x - k.left()] =
                            std::min(h[x - base.alpha_rect.left()], m[x - k.left()]);
                    }
                }
                break;
            // Replace: the mask's bytes as they are, over the zeros from the start.
            default: std::memcpy(o, m, un); break;
        }
    }
    return out;
}

QImage selection_alpha_from_gray8(const PixelBuffer& buffer) {
    if (buffer.width() <= 0 || buffer.height() <= 0 || buffer.empty()) {
        return QImage();
    }
    QImage image(buffer.width(), buffer.height(), QImage::Format_Grayscale8);
    if (image.isNull()) {
        return image;
    }
    // Copied row by row because QImage pads its rows to multiples of 4 bytes, so a width of 5
    // takes 8. The source must have one byte per pixel; the format is not checked here.
    const auto bytes = static_cast<std::size_t>(buffer.width());
    for (int y = 0; y < buffer.height(); ++y) {
        std::memcpy(image.scanLine(y), buffer.row(y).data(), bytes);
    }
    return image;
}

bool is_coverage_buffer(const PixelBuffer& buffer) noexcept {
    return !buffer.empty() && buffer.format().channel_count == 1;
}

// Does no bounds check; paint_overlay_rows stays within valid to keep x and y inside the buffer.
std::uint8_t coverage8_at(const PixelBuffer& buffer, int x, int y) {
    if (buffer.format().depth == BitDepth::u8) {
        return *buffer.pixel(x, y);
    }
    const float c = coverage_at(buffer, x, y);
    // Also catches NaN, which lround could not turn into a meaningful number. Above 0 the value is
    // capped at 1 and rounded, so 0.5 gives 127.5 and so 128.
    if (!(c > 0.0f)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::clamp(std::lround(std::min(c, 1.0f) * 255.0f), 0L, 255L));
}

void fill_mask_overlay(QImage& overlay, const QRegion& region, const PixelBuffer* mask, QRect mask_rect,
                       std::uint8_t fill_index, const MaskOverlayColors& colors) {
    if (overlay.isNull() || overlay.format() != QImage::Format_ARGB32_Premultiplied) {
        return;
    }
    OverlayJob job{&overlay, mask, mask_rect, QRect(), false, colors[fill_index], &colors};
    if (mask != nullptr && is_coverage_buffer(*mask)) {
        // Cut to both the rectangle and the buffer's real size, as the two may differ and the
        // painter reads pixels by offset from the rectangle's corner.
        job.valid = mask_rect.intersected(QRect(mask_rect.topLeft(), QSize(mask->width(), mask->height())));
        job.direct = mask->format().depth == BitDepth::u8;
    }
    // Make the storage unique here, before any band writes through it.
    overlay.bits();
    const QRect bounds = overlay.rect();
    const bool single = render_single_threaded();
    // The rectangles of a QRegion do not overlap, so each pixel is painted once and the order does
    // not matter.
    for (const QRect& part : region) {
        const QRect r = part.intersected(bounds);
        if (r.isEmpty()) {
            continue;
        }
        const int rows = r.height();
        const long long area = static_cast<long long>(rows) * r.width();
        int workers = 1;
        if (!single && rows >= kOverlayBandMinRows && area >= kOverlayBandMinArea) {
            // At least 64 rows per worker and at most 16 workers: 1000 rows allow 15, which eight
            // hardware threads cut to 8.
            workers = std::clamp(std::min(hardware_worker_threads(), rows / 64), 1, 16);
            workers = max_blocking_fanout_workers(workers);
        }
        if (workers < 2) {
            paint_overlay_rows(job, r, r.top(), r.bottom() + 1);
            continue;
        }
        // Rounded up so that the bands never outnumber the workers: 1000 rows over 3 workers give
        // bands of 334, 334 and 332.
        const int band = (rows + workers - 1) / workers;
        std::vector<std::future<void>> bands;
        bands.reserve(static_cast<std::size_t>(workers));
        for (int top = r.top(); top <= r.bottom(); top += band) {
            const int end = std::min(top + band, r.bottom() + 1);
            bands.push_back(async_or_deferred([&job, r, top, end] { paint_overlay_rows(job, r, top, end); }));
        }
        // The bands refer to job, so all must be done before it goes out of scope. get also passes
        // on an exception thrown in a band.
        for (auto& f : bands) {
            f.get();
        }
    }
}

}  // namespace velmor::ui

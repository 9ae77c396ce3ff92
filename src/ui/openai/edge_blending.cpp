/*
 * Blends generated pixels into existing ones with 8-bit coverage images as masks. For a selection,
 * the coverage can be grown and blurred into a weight, the colour offset measured in a ring around
 * it, and the picture painted over the base through that weight. For an enlarged canvas,
 * expand_frame makes the reduced picture and its mask, and expand_layer_image brings a result to
 * full size, matches its tone and fades it out over the old canvas. The blur and the weighted
 * painting run in parallel bands, each writing only its own rows or columns.
 */
#include "ui/openai/edge_blending.h"

#include "core/process/parallel_rows.h"
#include "ui/openai/pixel_bands_p.h"
#include "ui/openai/request_images.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace velmor::ui::openai {

namespace {

QImage gray(const QImage& image) { return image.convertToFormat(QImage::Format_Grayscale8); }

// Box mean of one line of `n` samples `stride` bytes apart, ends repeated.
void box_line(const uchar* in, qsizetype in_stride, uchar* out, qsizetype out_stride, int n, int r) {
    const int window = 2 * r + 1;
    const auto at = [&](int i) -> int { return in[std::clamp(i, 0, n - 1) * in_stride]; };
    long sum = 0;
    // The first window is centred on sample 0, so its left half repeats that sample r times.
    for (int i = -r; i <= r; ++i) {
        sum += at(i);
    }
    for (int i = 0; i < n; ++i) {
        // Adding r, half the window rounded down, rounds the mean to nearest.
        out[i * out_stride] = static_cast<uchar>((sum + r) / window);
        // Slides the window by one sample, so the cost does not grow with r. The sample leaving
        // lies behind the one just written, which is why input and output must be different
        // buffers.
        sum += at(i + r + 1) - at(i - r);
    }
}

// The smallest extent of the expanded edges; INT_MAX when none is expanded.
int edge_extent(QSize canvas, const QMargins& margins) {
    const bool left = margins.left() > 0, right = margins.right() > 0;
    const bool top = margins.top() > 0, bottom = margins.bottom() > 0;
    // With both opposite sides expanded, the distances meet in the middle, so only half the canvas
    // counts: 800 pixels wide gives 400, but 800 when only the left side grows.
    const int horizontal = !left && !right ? INT_MAX : (left && right ? canvas.width() / 2 : canvas.width());
    const int vertical = !top && !bottom ? INT_MAX : (top && bottom ? canvas.height() / 2 : canvas.height());
    const int e = std::min(horizontal, vertical);
    // No expanded side gives 0; otherwise the extent is at least 1, even for a canvas one pixel
    // wide.
    return e == INT_MAX ? 0 : std::max(e, 1);
}

// Distance from a pixel of the old canvas to the nearest expanded side, 0 for the pixels right at
// it. Sides that do not grow are ignored; if none grows the result is INT_MAX, which lies beyond
// any fade.
int edge_distance(int x, int y, QSize canvas, const QMargins& margins) {
    int d = INT_MAX;
    if (margins.left() > 0) {
        d = std::min(d, x);
    }
    if (margins.right() > 0) {
        d = std::min(d, canvas.width() - 1 - x);
    }
    if (margins.top() > 0) {
        d = std::min(d, y);
    }
    if (margins.bottom() > 0) {
        d = std::min(d, canvas.height() - 1 - y);
    }
    return d;
}

}  // namespace

QImage edge_coverage(const QImage& coverage, int band, double x) {
    return dilate_coverage(coverage, static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 2.0 * band)));
}

// At x = 0 the radius is 0, and feather_coverage then returns the coverage unblurred.
double edge_feather(int band, double x) { return std::clamp(x, 0.0, 1.0) * band; }

QImage feather_coverage_in_bands(const QImage& coverage, double radius, int max_bands) {
    QImage result = gray(coverage);
    if (result.isNull() || radius <= 0) {
        return result;
    }
    // A box of half-width r has variance r(r + 1) / 3, so three passes add up to r(r + 1). Setting
    // that equal to radius squared and solving for r gives this formula; a radius of 6 gives 5.52,
    // rounded to 6.
    const int r = std::max(1, static_cast<int>(std::lround(std::sqrt(radius * radius + 0.25) - 0.5)));
    QImage scratch(result.size(), QImage::Format_Grayscale8);
    const int width = result.width();
    const int height = result.height();
    // bits() can detach the image, so the pointers are taken once here, before the bands start
    // writing.
    uchar* result_bits = result.bits();
    uchar* scratch_bits = scratch.bits();
    const qsizetype result_stride = result.bytesPerLine();
    const qsizetype scratch_stride = scratch.bytesPerLine();
    for (int pass = 0; pass < 3; ++pass) {
        // Rows are blurred into the scratch image and columns back into the result, so each pass
        // ends where the next begins. The column step reads the full height, so all rows must be
        // finished before it starts.
        parallel_for_row_bands(height, max_bands, kMinRowsPerBand, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                box_line(result_bits + y * result_stride, 1, scratch_bits + y * scratch_stride, 1, width, r);
            }
        });
        parallel_for_row_bands(width, max_bands, kMinRowsPerBand, [&](int begin, int end) {
            for (int x = begin; x < end; ++x) {
                box_line(scratch_bits + x, scratch_stride, result_bits + x, result_stride, height, r);
            }
        });
    }
    return result;
}

QImage feather_coverage(const QImage& coverage, double radius) {
    return feather_coverage_in_bands(coverage, radius, kAllBands);
}

QImage tone_ring(const QImage& coverage, int band) {
    const QImage inner = dilate_coverage(coverage, 3 * band);
    // With a band of 4 the ring runs from 12 to 20 pixels outside the coverage; with 16, from 48
    // to 64. The minimum of 8 keeps enough pixels to average when the band is small.
    QImage ring = dilate_coverage(coverage, 3 * band + std::max(band, 8));
    for (int y = 0; y < ring.height(); ++y) {
        const uchar* in = inner.constScanLine(y);
        uchar* row = ring.scanLine(y);
        for (int x = 0; x < ring.width(); ++x) {
            row[x] = row[x] != 0 && in[x] == 0 ? 255 : 0;
        }
    }
    return ring;
}

QImage match_tone(const QImage& image, const QImage& reference, const QImage& ring) {
    QImage output = image.convertToFormat(QImage::Format_RGBA8888);
    if (reference.size() != output.size() || ring.size() != output.size()) {
        return output;
    }
    const QImage wanted = reference.convertToFormat(QImage::Format_RGBA8888);
    const QImage where = gray(ring);
    long long sums[3] = {0, 0, 0};
    long long count = 0;
    for (int y = 0; y < output.height(); ++y) {
        const uchar* in_ring = where.constScanLine(y);
        const uchar* ref = wanted.constScanLine(y);
        const uchar* out = output.constScanLine(y);
        for (int x = 0; x < output.width(); ++x) {
            // Only pixels opaque in both pictures are compared, since the colour stored under a
            // transparent pixel says nothing about what is seen.
            if (in_ring[x] != 0 && ref[x * 4 + 3] == 255 && out[x * 4 + 3] == 255) {
                for (int c = 0; c < 3; ++c) {
                    sums[c] += ref[x * 4 + c] - out[x * 4 + c];
                }
                ++count;
            }
        }
    }
    // Without a usable pixel there is no mean to divide out, and the image is returned with its
    // colours unchanged.
    if (count == 0) {
        return output;
    }
    int offsets[3];
    for (int c = 0; c < 3; ++c) {
        offsets[c] = static_cast<int>(std::llround(double(sums[c]) / double(count)));
    }
    // The ring only measures the offset; the shift goes to every pixel, with alpha left alone. An
    // offset of 10 turns 250 into 255, not 260.
    for (int y = 0; y < output.height(); ++y) {
        uchar* row = output.scanLine(y);
        for (int x = 0; x < output.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                row[x * 4 + c] = static_cast<uchar>(std::clamp(row[x * 4 + c] + offsets[c], 0, 255));
            }
        }
    }
    return output;
}

QRect coverage_bounds(const QImage& coverage) {
    const QImage g = gray(coverage);
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < g.height(); ++y) {
        const uchar* row = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x) {
            if (row[x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // QRect built from two points includes both corners, so a single covered pixel gives a 1 x 1
    // rectangle. `right` still at -1 means nothing was covered.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage blend_with_weight_in_bands(const QImage& base, const QImage& top, const QImage& weight, int max_bands) {
    QImage result = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Sizes that do not match give back the base alone, in the usual straight-alpha format.
    if (top.size() != result.size() || weight.size() != result.size()) {
        return result.convertToFormat(QImage::Format_RGBA8888);
    }
    QImage weighted = top.convertToFormat(QImage::Format_RGBA8888);
    const QImage w = gray(weight);
    const int width = result.width();
    uchar* result_bits = result.bits();
    uchar* weighted_bits = weighted.bits();
    const qsizetype result_stride = result.bytesPerLine();
    const qsizetype weighted_stride = weighted.bytesPerLine();
    parallel_for_row_bands(result.height(), max_bands, kMinRowsPerBand, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uchar* row = weighted_bits + y * weighted_stride;
            const uchar* factor = w.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                // The weight scales the top picture's own alpha, so transparent parts stay
                // transparent: alpha 200 at weight 128 becomes 100. This must be done for the
                // whole band before it is painted.
                row[x * 4 + 3] = static_cast<uchar>((factor[x] * row[x * 4 + 3] + 127) / 255);
            }
        }
        // Each band paints through images over its own rows of both pictures.
        QImage band(result_bits + begin * result_stride, width, end - begin, result_stride,
                    QImage::Format_ARGB32_Premultiplied);
        const QImage source(weighted_bits + begin * weighted_stride, width, end - begin, weighted_stride,
                            QImage::Format_RGBA8888);
        // Declared after the two band images, so the painter ends before the images it uses are
        // destroyed.
        QPainter painter(&band);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, source);
    });
    return result.convertToFormat(QImage::Format_RGBA8888);
}

QImage blend_with_weight(const QImage& base, const QImage& top, const QImage& weight) {
    return blend_with_weight_in_bands(base, top, weight, kAllBands);
}

std::pair<QImage, QImage> expand_frame(const QImage& canvas, const QMargins& margins) {
    if (canvas.isNull() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) {
        return {};
    }
    const int width = canvas.width();
    const int height = canvas.height();
    const long long grown_width = static_cast<long long>(width) + margins.left() + margins.right();
    const long long grown_height = static_cast<long long>(height) + margins.top() + margins.bottom();
    // The scale is the square root of the area ratio and never enlarges. A grown canvas of 4096 x
    // 4096 gives 0.5 and a frame of 2048 x 2048.
    const double s = std::min(1.0, std::sqrt(4194304.0 / (double(grown_width) * double(grown_height))));
    const int w = static_cast<int>(std::max(1L, std::lround(double(grown_width) * s)));
    const int h = static_cast<int>(std::max(1L, std::lround(double(grown_height) * s)));
    QImage frame(w, h, QImage::Format_RGBA8888_Premultiplied);
    frame.fill(Qt::transparent);
    {
        // Premultiplied pixels keep the colour of transparent ones from bleeding in during smooth
        // scaling. The block ends the painter before the frame is converted and returned.
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(margins.left() * s, margins.top() * s, width * s, height * s),
                          canvas.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    }
    QImage coverage(w, h, QImage::Format_Grayscale8);
    coverage.fill(255);
    // The kept area starts at the rounded-up margin and is one row and column shorter than the
    // rounded-down canvas, so it stays inside the painted picture. At scale 1, a canvas 100 wide
    // behind a left margin of 50 keeps columns 50 to 148; column 149 is still marked for
    // generating.
    const int first_row = static_cast<int>(std::ceil(margins.top() * s));
    const int last_row = std::min(h - 1, first_row + std::max(1, static_cast<int>(std::floor(height * s))) - 2);
    const int first_column = static_cast<int>(std::ceil(margins.left() * s));
    const int columns = std::min(std::max(1, static_cast<int>(std::floor(width * s))) - 1, w - first_column);
    for (int y = first_row; y <= last_row; ++y) {
        if (columns > 0) {
            std::fill_n(coverage.scanLine(y) + first_column, columns, uchar(0));
        }
    }
    return {frame.convertToFormat(QImage::Format_RGBA8888), coverage};
}

int expand_fade_width(QSize canvas, const QMargins& margins) {
    // Six percent of the extent, but at least 8 pixels: 400 gives 24, while 100 would give 6 and
    // so gets 8.
    const long width = std::lround(0.06 * edge_extent(canvas, margins));
    return static_cast<int>(width <= 8 ? 8 : width);
}

QImage expand_layer_image(const QImage& result, const QImage& canvas, const QMargins& margins, double blend) {
    const QSize old_size = canvas.size();
    const QSize grown(old_size.width() + margins.left() + margins.right(),
                      old_size.height() + margins.top() + margins.bottom());
    QImage output = result.convertToFormat(QImage::Format_RGBA8888);
    if (output.size() != grown) {
        output = scaled_rgba(output, grown, Qt::IgnoreAspectRatio);
    }
    const int extent = edge_extent(old_size, margins);
    // The layer stays opaque for `start` pixels into the old canvas, then fades out over `fade`
    // pixels. An extent of 400 with blend 0.25 gives a start of 100 and a fade of 24.
    const int start = static_cast<int>(std::lround(std::clamp(blend, 0.0, 1.0) * extent));
    const int fade = expand_fade_width(old_size, margins);

    QImage reference(grown, QImage::Format_RGBA8888);
    reference.fill(Qt::transparent);
    QImage ring(grown, QImage::Format_Grayscale8);
    ring.fill(0);
    const QImage old_rgba = canvas.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < old_size.height(); ++y) {
        const int gy = margins.top() + y;
        if (gy < 0 || gy >= grown.height()) {
            continue;
        }
        std::copy_n(old_rgba.constScanLine(y), static_cast<size_t>(old_size.width()) * 4,
                    reference.scanLine(gy) + static_cast<qsizetype>(margins.left()) * 4);
        uchar* ring_row = ring.scanLine(gy);
        for (int x = 0; x < old_size.width(); ++x) {
            const int d = edge_distance(x, y, old_size, margins);
            // The tone is measured exactly where the fade will lie, since both pictures show
            // through there.
            if (d >= start && d - start < fade) {
                ring_row[margins.left() + x] = 255;
            }
        }
    }
    // Must come before the fade is written: match_tone counts only opaque pixels, and the fade
    // lowers their alpha.
    output = match_tone(output, reference, ring);
    for (int y = 0; y < old_size.height(); ++y) {
        const int gy = margins.top() + y;
        if (gy < 0 || gy >= output.height()) {
            continue;
        }
        uchar* row = output.scanLine(gy);
        for (int x = 0; x < old_size.width(); ++x) {
            const int gx = margins.left() + x;
            if (gx < 0 || gx >= output.width()) {
                continue;
            }
            // Only pixels over the old canvas are visited, so the newly added area keeps the alpha
            // of the result. With no margins the distance is INT_MAX and the whole layer becomes
            // transparent.
            const int d = edge_distance(x, y, old_size, margins);
            int a = 0;
            if (d < start) {
                a = 255;
            } else if (d - start < fade) {
                // With start 100 and fade 24, distance 100 gives 255, 112 gives 128 and 123 gives
                // 11; from 124 on, alpha stays 0.
                a = ((start + fade - d) * 255 + fade / 2) / fade;
            }
            row[gx * 4 + 3] = static_cast<uchar>((row[gx * 4 + 3] * a + 127) / 255);
        }
    }
    return output;
}

}  // namespace velmor::ui::openai

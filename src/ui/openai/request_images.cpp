/*
 * Turns editor pixels into request pictures of an accepted size and maps returned pictures back.
 * masked_edit_images pads the source, scales it with its mask, and records the padded size and the
 * placement of the source. markup_overlay and result_for_region depend on those two values, so
 * they must get the record of the same request. Coverage is first converted to Grayscale8, and any
 * non-zero byte counts as covered. Dilation runs over rows and then columns in bands, with the
 * radius having almost no effect on the cost per pixel.
 */
#include "ui/openai/request_images.h"

#include "core/process/parallel_rows.h"
#include "ui/openai/pixel_bands_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::ui::openai {

namespace {

// This floor holds even when a caller passes a smaller min_pixels; the upper figure likewise caps
// the target whatever max_pixels says.
constexpr long long kLowestPixels = 655360;
constexpr long long kHighestPixels = 8294400;

QImage gray(const QImage& image) { return image.convertToFormat(QImage::Format_Grayscale8); }

// Running maximum of one line of `n` samples `stride` bytes apart, in place,
// over a window of 2r+1 centred on each sample.
void dilate_line(uchar* line, int n, qsizetype stride, int radius, std::vector<uchar>& forward,
                 std::vector<uchar>& backward) {
    const int window = 2 * radius + 1;
    const int length = n + 2 * radius;
    const auto sample = [&](int position) -> uchar {
        const int index = position - radius;
        return index >= 0 && index < n ? line[index * stride] : uchar(0);
    };
    for (int i = 0; i < length; ++i) {
        const uchar value = sample(i);
        forward[i] = i % window == 0 ? value : std::max(forward[i - 1], value);
    }
    // The last block may be cut short, so it also starts afresh at length - 1; backward[i + 1]
    // would lie outside this line there.
    for (int i = length - 1; i >= 0; --i) {
        const uchar value = sample(i);
        backward[i] = (i % window == window - 1 || i == length - 1) ? value : std::max(backward[i + 1], value);
    }
    // Writing in place is possible only now, since both passes above read the original samples.
    // Output i covers padded positions i to i + 2r, whose centre is sample i.
    for (int i = 0; i < n; ++i) {
        line[i * stride] = std::max(backward[i], forward[i + 2 * radius]);
    }
}

}  // namespace

QImage scaled_rgba(const QImage& image, QSize size, Qt::AspectRatioMode mode) {
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
        .scaled(size, mode, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}

QSize fit_request_size(QSize size, long long min_pixels, long long max_pixels) {
    if (size.width() <= 0 || size.height() <= 0) {
        return {1024, 1024};
    }
    // `g` is the height of a rectangle with the target area and the clamped aspect. The limits
    // steer that area, and rounding to 16 may end slightly above it: 4000 x 3000 with limits
    // 1048576 and 1572864 gives about 1448 x 1086, rounded to 1456 x 1088, or 1584128 pixels.
    const double aspect = std::clamp(double(size.width()) / double(size.height()), 1.0 / 3.0, 3.0);
    const long long pixels = static_cast<long long>(size.width()) * size.height();
    const long long lower = std::max(min_pixels, kLowestPixels);
    const long long target = pixels < lower ? lower : std::min({max_pixels, pixels, kHighestPixels});
    const double g = std::sqrt(double(target) / aspect);
    const auto side = [](double value) {
        const long long rounded = std::lround(value / 16.0) * 16;
        return static_cast<int>(std::clamp<long long>(rounded, 16, 3840));
    };
    int width = side(aspect * g);
    int height = side(g);
    // Rounding can push the aspect past 3:1, and three times a multiple of 16 is still a multiple
    // of 16. The trim may drop below the pixel floor, so the loop then grows the shorter side,
    // which cannot break the aspect again. A target of 655360 at 3:1 rounds to 1408 x 464, is
    // trimmed to 1392 x 464 (645888 pixels) and ends as 1392 x 480.
    width = std::min(width, 3 * height);
    height = std::min(height, 3 * width);
    while (static_cast<long long>(width) * height < kLowestPixels) {
        if (width > height) {
            height += 16;
        } else {
            width += 16;
        }
    }
    return {width, height};
}

QSize fit_request_size(QSize size) { return fit_request_size(size, 1048576, 1572864); }

int seam_band(QSize selection_bounds) {
    // Four percent of the longer side: 500 pixels give 20, and from 800 on the limit of 32 holds.
    const long band = std::lround(0.04 * std::max(selection_bounds.width(), selection_bounds.height()));
    return static_cast<int>(std::clamp(band, 4L, 32L));
}

QRect context_region(const QRect& selection, QSize canvas, bool edit) {
    const QRect whole(QPoint(0, 0), canvas);
    const QRect r = selection.intersected(whole);
    if (r.isEmpty()) {
        return {};
    }
    const long long area = static_cast<long long>(canvas.width()) * canvas.height();
    // A removal sends the whole canvas up to the same pixel count that masked_edit_images allows a
    // request; an edit goes on to try a crop at any canvas size.
    if (!edit && area <= 3686400) {
        return whole;
    }
    const int d = std::max(r.width(), r.height());
    // An edit of a 100 x 50 selection gets a margin of 160 and so a 420 x 370 region. A removal of
    // it on a 4000 x 3000 canvas gets a quarter of the longer side, 1000, and so 2100 x 2050, both
    // before clipping to the canvas.
    const int margin = edit ? std::max(d, 160) : std::max({std::max(canvas.width(), canvas.height()) / 4, d, 32});
    const QRect g = r.adjusted(-margin, -margin, margin, margin).intersected(whole);
    // A crop is used only when it covers less than half of the canvas.
    if (2LL * g.width() * g.height() >= area) {
        return whole;
    }
    if (g.width() > 3 * g.height()) {
        // A region flatter than 3:1 takes in more canvas rows, since real pixels serve as context
        // where padding does not. 1000 x 200 becomes 334 high and starts 67 rows higher, shifted
        // as needed to stay on the canvas. If the canvas is too low for that, masked_edit_images
        // pads the rest.
        const int h = std::min(canvas.height(), (g.width() + 2) / 3);
        if (h > g.height()) {
            const int top = std::clamp(g.top() - (h - g.height()) / 2, 0, canvas.height() - h);
            return {g.left(), top, g.width(), h};
        }
        return g;
    }
    if (g.height() > 3 * g.width()) {
        const int w = std::min(canvas.width(), (g.height() + 2) / 3);
        if (w > g.width()) {
            const int left = std::clamp(g.left() - (w - g.width()) / 2, 0, canvas.width() - w);
            return {left, g.top(), w, g.height()};
        }
        return g;
    }
    return g;
}

int markup_edge_pad(QSize region) {
    const long pad = std::lround(0.02 * std::max(region.width(), region.height()));
    return static_cast<int>(std::max(pad, 8L));
}

bool coverage_is_full(const QImage& coverage) {
    // Without this test a null picture would skip the loop and count as full.
    if (coverage.isNull()) {
        return false;
    }
    const QImage g = gray(coverage);
    for (int y = 0; y < g.height(); ++y) {
        const uchar* row = g.constScanLine(y);
        if (!std::all_of(row, row + g.width(), [](uchar value) { return value == 255; })) {
            return false;
        }
    }
    return true;
}

MaskedEditImages masked_edit_images(const QImage& source, const QImage& coverage, int pad) {
    // The default record has a null image and a negative padded size, which markup_overlay and
    // result_for_region answer with a null picture.
    if (source.width() <= 0 || source.height() <= 0 || coverage.size() != source.size()) {
        return {};
    }
    const int width = source.width();
    const int height = source.height();
    const QImage covered = gray(coverage);
    const auto column_covered = [&](int x) {
        for (int y = 0; y < height; ++y) {
            if (covered.constScanLine(y)[x] != 0) {
                return true;
            }
        }
        return false;
    };
    const auto row_covered = [&](int y) {
        const uchar* row = covered.constScanLine(y);
        return std::any_of(row, row + width, [](uchar value) { return value != 0; });
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    // Only the sides where coverage touches the border are padded. The markup outline lies outside
    // the coverage and would be cut off there without this room.
    if (pad > 0) {
        left = column_covered(0) ? pad : 0;
        right = column_covered(width - 1) ? pad : 0;
        top = row_covered(0) ? pad : 0;
        bottom = row_covered(height - 1) ? pad : 0;
    }
    const int total_width = width + left + right;
    const int total_height = height + top + bottom;
    // The short side is padded to a third of the long one, rounded up, because fit_request_size
    // clamps steeper aspects and the scaling would then distort the picture. An unpadded 3000 x
    // 400 source gets a 3000 x 1000 canvas with the source at row 300.
    const int padded_width = std::max(total_width, (total_height + 2) / 3);
    const int padded_height = std::max(total_height, (total_width + 2) / 3);
    const QRect placement(left + (padded_width - total_width) / 2, top + (padded_height - total_height) / 2, width,
                          height);

    QImage canvas(padded_width, padded_height, QImage::Format_RGBA8888);
    QImage mask(padded_width, padded_height, QImage::Format_RGBA8888);
    if (canvas.isNull() || mask.isNull()) {
        return {};
    }
    canvas.fill(Qt::transparent);
    // Starting from opaque black marks the padding as keep; the loop below clears alpha only where
    // the source is covered.
    mask.fill(QColor(0, 0, 0, 255));
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        std::copy_n(rgba.constScanLine(y), static_cast<size_t>(width) * 4,
                    canvas.scanLine(placement.top() + y) + static_cast<qsizetype>(placement.left()) * 4);
        const uchar* cover = covered.constScanLine(y);
        uchar* mask_row = mask.scanLine(placement.top() + y);
        for (int x = 0; x < width; ++x) {
            if (cover[x] != 0) {
                mask_row[(placement.left() + x) * 4 + 3] = 0;
            }
        }
    }
    const QSize request = fit_request_size({padded_width, padded_height}, 1048576, 3686400);
    MaskedEditImages images;
    images.image = scaled_rgba(canvas, request, Qt::IgnoreAspectRatio);
    images.mask = mask.scaled(request, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGBA8888);
    // Smooth scaling leaves partial alpha along the border. Anything below 255 becomes fully
    // transparent, so mixed pixels count as changeable and the mask has just two values.
    for (int y = 0; y < images.mask.height(); ++y) {
        uchar* row = images.mask.scanLine(y);
        for (int x = 0; x < images.mask.width(); ++x) {
            uchar* pixel = row + x * 4;
            const uchar alpha = pixel[3] == 255 ? 255 : 0;
            pixel[0] = pixel[1] = pixel[2] = 0;
            pixel[3] = alpha;
        }
    }
    images.padded_size = {padded_width, padded_height};
    images.placement = placement;
    return images;
}

QImage markup_overlay(const QImage& coverage, const MaskedEditImages& images) {
    if (images.image.isNull() || images.padded_size.width() <= 0 || images.padded_size.height() <= 0 ||
        coverage.size() != images.placement.size()) {
        return {};
    }
    QImage canvas(images.padded_size, QImage::Format_Grayscale8);
    canvas.fill(0);
    const QImage covered = gray(coverage);
    for (int y = 0; y < covered.height(); ++y) {
        std::copy_n(covered.constScanLine(y), covered.width(),
                    canvas.scanLine(images.placement.top() + y) + images.placement.left());
    }
    QImage scaled = canvas.scaled(images.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < scaled.height(); ++y) {
        uchar* row = scaled.scanLine(y);
        for (int x = 0; x < scaled.width(); ++x) {
            // Partly covered pixels count as covered, matching how the mask is made binary.
            row[x] = row[x] != 0 ? 255 : 0;
        }
    }
    // The ring begins half a thickness outside the coverage and is one thickness wide. A longer
    // side of 1536 gives thickness 6, so dilations by 3 and 9 leave a gap of 3 and a line of 6.
    const int thickness = std::max(4, std::max(scaled.width(), scaled.height()) / 250);
    const QImage inner = dilate_coverage(scaled, thickness / 2);
    const QImage outer = dilate_coverage(scaled, thickness / 2 + thickness);
    QImage outline(scaled.size(), QImage::Format_RGBA8888);
    outline.fill(Qt::transparent);
    for (int y = 0; y < outline.height(); ++y) {
        const uchar* in = inner.constScanLine(y);
        const uchar* out = outer.constScanLine(y);
        uchar* row = outline.scanLine(y);
        for (int x = 0; x < outline.width(); ++x) {
            if (out[x] != 0 && in[x] == 0) {
                row[x * 4] = 255;
                row[x * 4 + 3] = 255;
            }
        }
    }
    return outline;
}

QImage result_for_region(const QImage& result, const MaskedEditImages& images) {
    if (result.isNull() || images.padded_size.width() <= 0 || images.padded_size.height() <= 0) {
        return {};
    }
    // The placement is in padded-canvas pixels, so the reply must be stretched to that size before
    // the crop.
    return scaled_rgba(result, images.padded_size, Qt::IgnoreAspectRatio).copy(images.placement);
}

QImage placed_image(const QImage& image, QSize canvas, bool fit, QPoint* offset) {
    QImage placed = image.convertToFormat(QImage::Format_RGBA8888);
    if (canvas.width() >= 0 && canvas.height() >= 0 && fit && placed.size() != canvas) {
        placed = scaled_rgba(placed, canvas, Qt::KeepAspectRatio);
    }
    // floor matters when the picture is larger than the canvas: an excess of 5 gives -3, where the
    // cast alone would give -2.
    if (offset != nullptr) {
        *offset = QPoint(static_cast<int>(std::floor((canvas.width() - placed.width()) * 0.5)),
                         static_cast<int>(std::floor((canvas.height() - placed.height()) * 0.5)));
    }
    return placed;
}

QImage prepare_reference_image(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    QImage prepared = image.convertToFormat(QImage::Format_RGBA8888);
    // Pictures are only ever shrunk here: 4096 x 1024 becomes 2048 x 512, and smaller ones keep
    // their size.
    if (std::max(prepared.width(), prepared.height()) > 2048) {
        prepared = scaled_rgba(prepared, QSize(2048, 2048), Qt::KeepAspectRatio);
    }
    return prepared;
}

QImage load_reference_image_file(const QString& path, QString* error) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a rotated photo arrives upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (error != nullptr) {
            *error = QCoreApplication::translate("velmor::ui::OpenAiImagesDialog", "Could not read %1: %2")
                         .arg(QFileInfo(path).fileName(), reader.errorString());
        }
        return {};
    }
    return prepare_reference_image(image);
}

QImage dilate_coverage_in_bands(const QImage& coverage, int radius, int max_bands) {
    QImage result = gray(coverage);
    if (result.isNull() || radius <= 0) {
        return result;
    }
    const int width = result.width();
    const int height = result.height();
    // One buffer length serves both passes, as it fits the longer side plus the zeros at both
    // ends.
    const size_t longest = static_cast<size_t>(std::max(width, height)) + 2 * static_cast<size_t>(radius);
    // Detached before the fan-out, so no band copies the image.
    uchar* bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    // The maximum over a square equals a row maximum followed by a column maximum, so the column
    // pass needs all rows finished. Each band has its own buffers because dilate_line overwrites
    // them.
    parallel_for_row_bands(height, max_bands, kMinRowsPerBand, [&](int begin, int end) {
        std::vector<uchar> forward(longest);
        std::vector<uchar> backward(longest);
        for (int y = begin; y < end; ++y) {
            dilate_line(bits + y * stride, width, 1, radius, forward, backward);
        }
    });
    // Here the bands divide the columns: each call steps by `stride` down one column, so no two
    // bands write the same byte.
    parallel_for_row_bands(width, max_bands, kMinRowsPerBand, [&](int begin, int end) {
        std::vector<uchar> forward(longest);
        std::vector<uchar> backward(longest);
        for (int x = begin; x < end; ++x) {
            dilate_line(bits + x, height, stride, radius, forward, backward);
        }
    });
    return result;
}

QImage dilate_coverage(const QImage& coverage, int radius) {
    return dilate_coverage_in_bands(coverage, radius, kAllBands);
}

}  // namespace velmor::ui::openai

/*
 * Renders an image through a transform by walking the target pixels and mapping each centre back
 * into the source. The target box comes first, then an optional clip, then one of two paths: a
 * straight copy for whole-pixel moves, or sampling with the chosen kernel. Samples are summed in
 * premultiplied form and turned back into straight alpha when written. The output starts out
 * transparent, so pixels that a path skips need no write.
 */
#include "ui/canvas/transform_resamplers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

#include "core/edit/resample.h"
#include "core/process/parallel_rows.h"

namespace velmor::ui {

namespace {

// Colour already multiplied by alpha, on a 0 to 255 scale. Weighting straight colour instead would
// let the hidden colour of transparent pixels bleed into edges.
struct Premultiplied {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

struct SampleSource {
    const uchar* data = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] Premultiplied at(int x, int y) const noexcept {
        // Positions outside the image read as transparent, so kernels may reach past the border
        // and edges fade out.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return {};
        }
        const uchar* p = data + y * stride + 4 * x;
        const double a = p[3];
        // Red 200 at alpha 128 becomes 200 * 128 / 255, about 100.4.
        return {p[0] * a / 255.0, p[1] * a / 255.0, p[2] * a / 255.0, a};
    }
};

using Kernel = double (*)(double);

// B = C = 1/3 is the Mitchell-Netravali filter; B = 0 with C = 0.75 below has stronger negative
// lobes and keeps edges crisper.
double smoother(double x) { return cubic_bc_weight(x, 1.0 / 3.0, 1.0 / 3.0); }
double sharper(double x) { return cubic_bc_weight(x, 0.0, 0.75); }
double plain_cubic(double x) { return cubic_weight(x); }

Premultiplied sample_bilinear(const SampleSource& source, double sx, double sy) {
    // Pixel centres sit at half coordinates, so 0.5 is taken off first. sx = 2.75 gives ax = 2.25,
    // x0 = 2 and fx = 0.25: column 2 weighs 0.75 and column 3 weighs 0.25.
    const double ax = sx - 0.5;
    const double ay = sy - 0.5;
    const int x0 = static_cast<int>(std::floor(ax));
    const int y0 = static_cast<int>(std::floor(ay));
    const double fx = ax - x0;
    const double fy = ay - y0;
    const std::array<std::pair<Premultiplied, double>, 4> taps{{
        {source.at(x0, y0), (1 - fx) * (1 - fy)},
        {source.at(x0 + 1, y0), fx * (1 - fy)},
        {source.at(x0, y0 + 1), (1 - fx) * fy},
        {source.at(x0 + 1, y0 + 1), fx * fy},
    }};
    Premultiplied sum;
    for (const auto& [p, w] : taps) {
        sum.r += p.r * w;
        sum.g += p.g * w;
        sum.b += p.b * w;
        sum.a += p.a * w;
    }
    return sum;
}

Premultiplied sample_bicubic(const SampleSource& source, double sx, double sy, Kernel kernel) {
    const double ax = sx - 0.5;
    const double ay = sy - 0.5;
    const int x0 = static_cast<int>(std::floor(ax));
    const int y0 = static_cast<int>(std::floor(ay));
    // The four column weights are the same for each row, so they are computed once. For ax = 2.25
    // the taps are columns 1 to 4, at distances 1.25, 0.25, -0.75 and -1.75.
    std::array<double, 4> column{};
    for (int m = 0; m < 4; ++m) {
        column[m] = kernel(ax - (x0 - 1 + m));
    }
    Premultiplied sum;
    for (int n = 0; n < 4; ++n) {
        const double row = kernel(ay - (y0 - 1 + n));
        for (int m = 0; m < 4; ++m) {
            const Premultiplied p = source.at(x0 - 1 + m, y0 - 1 + n);
            const double w = row * column[m];
            sum.r += p.r * w;
            sum.g += p.g * w;
            sum.b += p.b * w;
            sum.a += p.a * w;
        }
    }
    return sum;
}

void write_pixel(uchar* out, const Premultiplied& sum) {
    // Negative kernel lobes can push a sum below 0 or above 255, hence the clamps here and in
    // `colour`.
    const long alpha = std::clamp(std::lround(sum.a), 0L, 255L);
    if (alpha <= 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // Divides by the rounded alpha that gets stored: a sum of 100.4 at alpha 128 gives back 200.
    const auto colour = [&](double value) {
        return static_cast<uchar>(std::clamp(std::lround(value * 255.0 / static_cast<double>(alpha)), 0L, 255L));
    };
    out[0] = colour(sum.r);
    out[1] = colour(sum.g);
    out[2] = colour(sum.b);
    out[3] = static_cast<uchar>(alpha);
}

TransformInterpolation resolved(TransformInterpolation mode, const QTransform& transform) {
    if (mode != TransformInterpolation::bicubic_automatic) {
        return mode;
    }
    // For an affine transform the determinant is the area scale, and `abs` ignores mirroring.
    // Stretching by 2 one way and 0.5 the other gives 1, so plain bicubic is used, as for a pure
    // rotation.
    const double s = std::abs(transform.determinant());
    if (s < 0.999999999) {
        return TransformInterpolation::bicubic_sharper;
    }
    if (s > 1.000000001) {
        return TransformInterpolation::bicubic_smoother;
    }
    return TransformInterpolation::bicubic;
}

// Stops at half the int range so that adding a clamped position and a clamped size cannot
// overflow.
int clamped_int(double value) {
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min() / 2),
                                       static_cast<double>(std::numeric_limits<int>::max() / 2)));
}

// The comparisons are exact, as the copy path allows no fraction at all. The 1e9 limit lies below
// the bound in `clamped_int`, so the offset survives the conversion unchanged.
bool whole_translation(const QTransform& t) {
    return t.m11() == 1.0 && t.m12() == 0.0 && t.m13() == 0.0 && t.m21() == 0.0 && t.m22() == 1.0 &&
           t.m23() == 0.0 && t.m33() == 1.0 && std::abs(t.dx()) <= 1e9 && std::abs(t.dy()) <= 1e9 &&
           t.dx() == std::trunc(t.dx()) && t.dy() == std::trunc(t.dy());
}

}  // namespace

Rect transformed_target_rect(const QImage& image, const QTransform& transform) {
    const QRectF box = transform.mapRect(QRectF(0, 0, image.width(), image.height()));
    const double left = std::floor(box.left());
    const double top = std::floor(box.top());
    const int x = clamped_int(left);
    const int y = clamped_int(top);
    // Size runs from the rounded-down start to the rounded-up end: a 10 pixel wide image shifted
    // by 0.5 spans 0.5 to 10.5 and gets x = 0 and width 11.
    const int width = std::max(1, clamped_int(std::ceil(box.left() + box.width()) - left));
    const int height = std::max(1, clamped_int(std::ceil(box.top() + box.height()) - top));
    return {x, y, width, height};
}

TransformedImage resample_transformed_rgba8(const QImage& image, const QTransform& transform,
                                            TransformInterpolation interpolation, const std::optional<Rect>& clip) {
    const Rect box = transformed_target_rect(image, transform);
    Rect area = box;
    if (clip) {
        area = intersect_rect(box, *clip);
        if (area.empty()) {
            return {};
        }
    }
    TransformedImage result;
    result.rect = area;
    result.image = QImage(area.width, area.height, QImage::Format_RGBA8888);
    // QImage reports a failed allocation as a null image; it is raised as an exception because a
    // null image in the result means an empty clip.
    if (result.image.isNull()) {
        throw std::bad_alloc();
    }
    result.image.fill(Qt::transparent);
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    if (!invertible || image.isNull()) {
        return result;
    }
    const QImage working = image.convertToFormat(QImage::Format_RGBA8888);
    const SampleSource source{working.constBits(), working.bytesPerLine(), working.width(), working.height()};
    const TransformInterpolation mode = resolved(interpolation, transform);
    uchar* out_bits = result.image.bits();
    const qsizetype out_stride = result.image.bytesPerLine();
    // Relies on the enum order: nearest, bilinear and bicubic come first. `bicubic_smoother` must
    // not take this path, since its kernel blends neighbours even at whole offsets. The size check
    // keeps every box pixel on a source pixel, so the copy needs no bounds test.
    if (mode <= TransformInterpolation::bicubic && whole_translation(transform) && box.width == working.width() &&
        box.height == working.height()) {
        const int dx = box.x;
        const int dy = box.y;
        parallel_for_row_bands(area.height, 16, 32, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                uchar* row = out_bits + j * out_stride;
                // With the image moved by dx = 3 and a clip starting at area.x = 5, reading starts
                // at source column 2.
                const uchar* in = source.data + (area.y + j - dy) * source.stride + 4 * (area.x - dx);
                for (int i = 0; i < area.width; ++i) {
                    const uchar* p = in + 4 * i;
                    uchar* o = row + 4 * i;
                    // Fully transparent pixels stay 0, 0, 0, 0 whatever colour they carry,
                    // matching `write_pixel`.
                    if (p[3] != 0) {
                        std::copy(p, p + 4, o);
                    }
                }
            }
        });
        return result;
    }
    Kernel kernel = plain_cubic;
    if (mode == TransformInterpolation::bicubic_smoother) {
        kernel = smoother;
    } else if (mode == TransformInterpolation::bicubic_sharper) {
        kernel = sharper;
    }
    parallel_for_row_bands(area.height, 16, 32, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            uchar* row = out_bits + j * out_stride;
            for (int i = 0; i < area.width; ++i) {
                const QPointF point = inverse.map(QPointF(area.x + i + 0.5, area.y + j + 0.5));
                const double sx = point.x();
                const double sy = point.y();
                // A perspective transform can send a point to infinity, which must not reach the
                // conversions to int.
                if (!std::isfinite(sx) || !std::isfinite(sy)) {
                    continue;
                }
                Premultiplied sum;
                if (mode == TransformInterpolation::nearest_neighbor) {
                    // Tested before the cast because truncation would turn -0.5 into 0 and repeat
                    // the first column outside the image.
                    if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) {
                        continue;
                    }
                    sum = source.at(static_cast<int>(sx), static_cast<int>(sy));
                } else if (mode == TransformInterpolation::bilinear) {
                    sum = sample_bilinear(source, sx, sy);
                } else {
                    sum = sample_bicubic(source, sx, sy, kernel);
                }
                write_pixel(row + 4 * i, sum);
            }
        }
    });
    return result;
}

}  // namespace velmor::ui

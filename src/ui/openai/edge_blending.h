#pragma once

// Making generated pixels meet the existing ones: growing and softening a
// selection's coverage into a blend weight, removing the colour drift
// measured in a ring of untouched pixels, weighted blending, and for
// expansions the reduced canvas that is sent and the full-size layer picture
// that fades into the old canvas. Pure functions, callable from any thread;
// images follow request_images.h (RGBA8888 straight alpha, Grayscale8 coverage).

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <utility>

namespace velmor::ui::openai {

// The coverage grown by lround(clamp(x, 0, 1) * 2 * band).
[[nodiscard]] QImage edge_coverage(const QImage& coverage, int band, double x);
[[nodiscard]] double edge_feather(int band, double x);
// A three-pass box blur standing in for a Gaussian of the radius.
[[nodiscard]] QImage feather_coverage(const QImage& coverage, double radius);
// 255 in a ring just outside the coverage grown by three bands.
[[nodiscard]] QImage tone_ring(const QImage& coverage, int band);
// The image shifted by the mean colour difference to the reference inside the ring.
[[nodiscard]] QImage match_tone(const QImage& image, const QImage& reference, const QImage& ring);
[[nodiscard]] QRect coverage_bounds(const QImage& coverage);
[[nodiscard]] QImage blend_with_weight(const QImage& base, const QImage& top, const QImage& weight);
// The reduced enlarged canvas (at most 2048 x 2048 pixels) and its coverage
// (255 to generate, 0 to keep); two null images for unusable input.
[[nodiscard]] std::pair<QImage, QImage> expand_frame(const QImage& canvas, const QMargins& margins);
[[nodiscard]] int expand_fade_width(QSize canvas, const QMargins& margins);
[[nodiscard]] QImage expand_layer_image(const QImage& result, const QImage& canvas, const QMargins& margins,
                                        double blend);

}  // namespace velmor::ui::openai

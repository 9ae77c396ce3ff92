#pragma once

// How a line of text in a picture looks: its ink and background colours, the
// paper of a page, the lean of its letters and the contrast of two colours.
// Images are read as 8-bit RGBA composited over white, so transparency counts
// as white paper; anything else reads as black text on white without slant.
// Pure functions, safe on any thread.

#include <QColor>
#include <QImage>
#include <QRectF>

namespace velmor::ui {

struct SampledLineColors {
    QColor text;        // black when no ink stands out from the background
    QColor background;
};

[[nodiscard]] SampledLineColors sampled_line_colors(const QImage& image, const QRectF& line_box);
[[nodiscard]] QColor sampled_text_color(const QImage& image, const QRectF& line_box);
// WCAG 2 contrast ratio, 1 to 21, symmetric.
[[nodiscard]] double color_contrast_ratio(const QColor& first, const QColor& second);
// The line's ink when it reads on the paper, else its background, else black or white.
[[nodiscard]] QColor recognized_text_color_on_paper(const SampledLineColors& colors, const QColor& paper);
// White for light pages, the median colour for dark ones.
[[nodiscard]] QColor recognized_text_paper_color(const QImage& page);
// One of 0, -2, 2, -4, 4, 6, ..., 24 degrees; positive leans right.
[[nodiscard]] double measured_slant_degrees(const QImage& image, const QRectF& line_box);

}  // namespace velmor::ui

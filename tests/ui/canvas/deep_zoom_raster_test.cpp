// The deep-zoom raster against a plain per-pixel reading of its contract:
// cells of whole device pixels, grid lines on every cell's first column and
// row except at document column and row 0, grid-only rasters transparent
// between the lines, and refusals for unusable input.

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

#include "support/qt_print.h"
#include "ui/canvas/deep_zoom_raster.h"

namespace velmor::ui {
namespace {

// Neighbouring cells differ in red across and in green down, so a raster that reads the cell
// beside the right one shows up as a mismatch.
QImage cells_image(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int alpha = (x + y) % 3 == 0 ? 128 : 255;
            // setPixel stores the value as given in a premultiplied image, so the colour has to be
            // scaled by its alpha first.
            image.setPixel(x, y, qPremultiply(qRgba(x * 40 % 256, y * 60 % 256, 90, alpha)));
        }
    }
    return image;
}

std::vector<int> edges(int first, int count, double step) {
    std::vector<int> list;
    for (int i = 0; i <= count; ++i) {
        // Truncation makes cells of unequal size when the step is fractional: from 10 with step
        // 6.5 the edges are 10, 16, 23 and 29, so the cells are 6, 7 and 6 wide.
        list.push_back(first + static_cast<int>(i * step));
    }
    return list;
}

// The cell holding device position p of the edges scaled by the ratio.
int cell_of(const std::vector<int>& widget_edges, double ratio, int p, bool& first) {
    for (std::size_t i = 0; i + 1 < widget_edges.size(); ++i) {
        // Each edge is rounded on its own, so neighbouring cells share a border with no gap or
        // overlap: edges 10 and 19 at ratio 1.25 give 12.5 and 23.75, which round to 13 and 24.
        const long a = std::lround(widget_edges[i] * ratio);
        const long b = std::lround(widget_edges[i + 1] * ratio);
        if (p >= a && p < b) {
            // Written on a hit only, so callers set it to false beforehand.
            first = p == a;
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(DeepZoomRaster, MatchesTheCellReading) {
    const struct {
        const char* name;
        QPoint first_pixel;
        int columns;
        int rows;
        double step;
        double ratio;
        bool grid;
        bool grid_only;
    } cases[] = {
        {"plain cells", {3, 4}, 5, 4, 8.0, 1.0, false, false},
        {"grid", {3, 4}, 5, 4, 8.0, 1.0, true, false},
        {"grid at the document origin", {0, 0}, 4, 3, 7.0, 1.0, true, false},
        {"uneven steps at ratio 2", {1, 0}, 6, 5, 6.5, 2.0, true, false},
        {"fractional ratio", {2, 2}, 7, 3, 9.0, 1.25, true, false},
        {"grid only", {1, 1}, 4, 4, 8.0, 1.0, true, true},
        {"many rows in bands", {5, 5}, 9, 300, 6.0, 1.0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = cells_image(c.columns, c.rows);
        const std::vector<int> columns = edges(10, c.columns, c.step);
        const std::vector<int> rows = edges(20, c.rows, c.step);
        QPoint origin;
        const QImage raster = deep_zoom_raster(image, c.first_pixel, columns, rows, c.ratio, c.grid, &origin, c.grid_only);
        ASSERT_FALSE(raster.isNull());
        // The origin is the first column and row edge in device pixels; the loops below add it
        // back to look up the cell of a raster position.
        EXPECT_EQ(origin, QPoint(std::lround(10 * c.ratio), std::lround(20 * c.ratio)));
        int mismatches = 0;
        for (int y = 0; y < raster.height(); ++y) {
            bool first_row = false;
            const int j = cell_of(rows, c.ratio, origin.y() + y, first_row);
            for (int x = 0; x < raster.width(); ++x) {
                bool first_column = false;
                const int i = cell_of(columns, c.ratio, origin.x() + x, first_column);
                const QRgb pixel = image.pixel(i, j);
                // The test is on document positions, not raster ones: with first pixel (1, 0) the
                // first row of cells gets no line, but the first column, document column 1, does.
                const bool line = c.grid && ((first_column && c.first_pixel.x() + i != 0) ||
                                             (first_row && c.first_pixel.y() + j != 0));
                QRgb expected = pixel;
                if (line) {
                    // The colour comes from the tested helper itself, so this test settles where
                    // lines fall and the next one which colours they have.
                    expected = deep_zoom_grid_pixel(pixel);
                } else if (c.grid_only) {
                    expected = 0;
                }
                mismatches += raster.pixel(x, y) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Fractions are cut: black gives 63.75, stored as 63, and white loses 55.78, cut to 55, which
// leaves 200. The expected colours have alpha 255, so a line is opaque even over a transparent
// pixel.
TEST(DeepZoomRaster, GridPixelsLightenDarkAndDarkenLight) {
    const struct {
        QRgb pixel;
        QRgb expected;
    } cases[] = {
        {qRgba(0, 0, 0, 255), qRgb(63, 63, 63)},  // 0 + 255 × 64 / 256
        {qRgba(255, 255, 255, 255), qRgb(200, 200, 200)},  // 255 − 56 × 255 / 256
        {qRgba(0, 0, 0, 0), qRgb(175, 175, 175)},  // grey 224 behind transparency, darkened
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deep_zoom_grid_pixel(c.pixel), c.expected);
    }
}

// Each case spoils one input of a call with a 3 x 3 image, edges 0, 8, 16, 24 and ratio 1. Four
// column edges at 5 leave a width of 0. Refusal is a null image, here without an origin to write
// to.
TEST(DeepZoomRaster, RefusesWhatItCannotDraw) {
    const QImage image = cells_image(3, 3);
    const std::vector<int> three = edges(0, 3, 8.0);
    const struct {
        const char* name;
        QImage image;
        std::vector<int> columns;
        std::vector<int> rows;
        double ratio;
    } cases[] = {
        {"one column edge", image, {0}, three, 1.0},
        {"one row edge", image, three, {4}, 1.0},
        {"image smaller than the cells", cells_image(2, 3), three, three, 1.0},
        {"ratio 0", image, three, three, 0.0},
        {"negative ratio", image, three, three, -1.0},
        {"empty raster", image, {5, 5, 5, 5}, three, 1.0},
        {"null image", QImage(), three, three, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(deep_zoom_raster(c.image, QPoint(0, 0), c.columns, c.rows, c.ratio, true, nullptr, false).isNull());
    }
}

}  // namespace
}  // namespace velmor::ui

/*
 * Enlarges a block of document pixels to device resolution by nearest-cell lookup. Both edge lists
 * are first rounded to device positions, then turned into per-position tables that give the source
 * cell and flag where a cell starts. The output rows are filled in parallel bands that only read
 * those tables and the source image, so the tables must be complete, with the document border
 * flags cleared, before the bands start. Flagged positions get a contrast-adjusted colour instead
 * of the plain pixel when the grid is on.
 */
#include "ui/canvas/deep_zoom_raster.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/process/parallel_rows.h"

namespace velmor::ui {

namespace {

constexpr int kMaxBands = 16;
constexpr int kMinRowsPerBand = 32;
constexpr int kMaxRasterSide = 1 << 15;

// Rounds each edge by itself rather than a cell width, so rounding errors do not add up across the
// view. Edges 0, 5, 10, 15 at ratio 1.5 become 0, 8, 15, 23, giving cells 8, 7 and 8 wide.
[[nodiscard]] std::vector<int> device_edges(const std::vector<int>& edges, double ratio) {
    std::vector<int> device;
    device.reserve(edges.size());
    for (const int edge : edges) {
        device.push_back(static_cast<int>(std::lround(edge * ratio)));
    }
    return device;
}

// For every device position between the first and last edge: its cell and
// whether it is the cell's first position.
void cell_table(const std::vector<int>& device, std::vector<int>& cell, std::vector<std::uint8_t>& first) {
    // Table index 0 stands for the first edge, wherever that lies. The caller has already made
    // sure that the last edge is beyond the first.
    const int start = device.front();
    const int size = device.back() - start;
    cell.assign(static_cast<std::size_t>(size), 0);
    first.assign(static_cast<std::size_t>(size), 0);
    int index = 0;
    for (int p = 0; p < size; ++p) {
        const int position = start + p;
        bool starts = p == 0;
        // A loop, since several edges can round to one position: with device edges 0, 1, 1, 2,
        // position 1 goes straight from cell 0 to cell 2 and the empty cell 1 is never drawn. The
        // bound keeps the index on the last cell.
        while (index + 2 < static_cast<int>(device.size()) && position >= device[static_cast<std::size_t>(index) + 1]) {
            ++index;
            starts = true;
        }
        cell[static_cast<std::size_t>(p)] = index;
        first[static_cast<std::size_t>(p)] = starts ? 1 : 0;
    }
}

}  // namespace

unsigned int deep_zoom_grid_pixel(unsigned int pixel) noexcept {
    const int alpha = qAlpha(pixel);
    // The colour is already multiplied by alpha, so only the grey needs weighting by the remaining
    // coverage. A fully transparent pixel becomes (224 * 255 + 127) / 255 = 224.
    const int under = 224 * (255 - alpha);
    int channel[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    for (int& c : channel) {
        c = std::min(255, c + (under + 127) / 255);
    }
    // The weights add up to 256, so luma stays within 0..255. It is taken before the loop below
    // changes the channels, so all three move in the same direction.
    const int luma = (54 * channel[0] + 183 * channel[1] + 19 * channel[2]) / 256;
    for (int& c : channel) {
        // Black rises to 63 and white drops to 200, which keeps the line visible on both.
        c = luma < 128 ? c + (255 - c) * 64 / 256 : c - 56 * c / 256;
    }
    return qRgba(channel[0], channel[1], channel[2], 255);
}

QImage deep_zoom_raster(const QImage& image, QPoint first_pixel, const std::vector<int>& column_edges,
                        const std::vector<int>& row_edges, double device_ratio, bool grid, QPoint* origin,
                        bool grid_only) {
    // The negated comparison also turns away a NaN ratio.
    if (column_edges.size() < 2 || row_edges.size() < 2 || !(device_ratio > 0.0) || !std::isfinite(device_ratio) ||
        image.isNull()) {
        return QImage();
    }
    const int columns = static_cast<int>(column_edges.size()) - 1;
    const int rows = static_cast<int>(row_edges.size()) - 1;
    if (image.width() < columns || image.height() < rows) {
        return QImage();
    }
    const std::vector<int> xs = device_edges(column_edges, device_ratio);
    const std::vector<int> ys = device_edges(row_edges, device_ratio);
    const int width = xs.back() - xs.front();
    const int height = ys.back() - ys.front();
    if (width <= 0 || height <= 0 || width > kMaxRasterSide || height > kMaxRasterSide) {
        return QImage();
    }
    QImage raster(width, height, QImage::Format_ARGB32_Premultiplied);
    if (raster.isNull()) {
        return QImage();
    }
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<int> column_cell;
    std::vector<std::uint8_t> column_first;
    std::vector<int> row_cell;
    std::vector<std::uint8_t> row_first;
    cell_table(xs, column_cell, column_first);
    cell_table(ys, row_cell, row_first);
    // The edge at document column or row 0 is the document border, not a grid line.
    for (int x = 0; x < width; ++x) {
        // Compares document positions, not view positions: when the view starts at document column
        // 10, its leftmost cell keeps its grid line.
        if (first_pixel.x() + column_cell[static_cast<std::size_t>(x)] == 0) {
            column_first[static_cast<std::size_t>(x)] = 0;
        }
    }
    for (int y = 0; y < height; ++y) {
        if (first_pixel.y() + row_cell[static_cast<std::size_t>(y)] == 0) {
            row_first[static_cast<std::size_t>(y)] = 0;
        }
    }

    // Taken once here: each scanLine() call would check the image's sharing again from the bands.
    std::uint8_t* const bits = raster.bits();
    const qsizetype stride = raster.bytesPerLine();
    // Each band writes only its own rows of the raster, so the bands need no locking.
    parallel_for_row_bands(height, kMaxBands, kMinRowsPerBand, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(row_cell[static_cast<std::size_t>(y)]));
            auto* out = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * stride);
            const bool grid_row = grid && row_first[static_cast<std::size_t>(y)] != 0;
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = in[column_cell[static_cast<std::size_t>(x)]];
                const bool on_grid = grid && (grid_row || column_first[static_cast<std::size_t>(x)] != 0);
                if (on_grid) {
                    out[x] = deep_zoom_grid_pixel(pixel);
                } else {
                    // `grid_only` has an effect only together with `grid`; without it the plain
                    // pixel is copied.
                    out[x] = grid && grid_only ? 0u : pixel;
                }
            }
        }
    });
    // Written only on success; the early returns above leave the caller's value as it was.
    if (origin != nullptr) {
        *origin = QPoint(xs.front(), ys.front());
    }
    return raster;
}

}  // namespace velmor::ui

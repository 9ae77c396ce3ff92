/*
 * Grows hard selections by a square radius and builds the band that a stroke along their edge
 * covers. Growth picks one of two methods by radius, and the stroke code is built on it: the outer
 * part is the grown region minus the region, the inner part is the region's edge pixels grown back
 * inwards. Results are clipped to the caller's bounds, and oversized radii and widths are capped
 * rather than refused. The functions share no state.
 */
#include "ui/selection/selection_region.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/selection/selection_region_p.h"

namespace velmor::ui {

namespace {

constexpr int kMaxGrowRadius = 500;
// Inclusive: radius 16 still takes the shift method, 17 the byte grid.
constexpr int kShiftRadiusLimit = 16;
// Below the growth cap, so that cap does not shorten a stroke.
constexpr int kMaxStrokeWidth = 250;

// Chebyshev dilation by region shifts: 4R + 2 unions.
QRegion shifted_dilation(const QRegion& region, int r) {
    // A square is a horizontal run swept vertically, so two passes are enough: for r = 1 that is 3
    // + 3 unions instead of one for each of 9 offsets.
    QRegion horizontal;
    for (int dx = -r; dx <= r; ++dx) {
        horizontal |= region.translated(dx, 0);
    }
    QRegion grown;
    for (int dy = -r; dy <= r; ++dy) {
        grown |= horizontal.translated(0, dy);
    }
    return grown;
}

// Chebyshev dilation by running sums over a byte grid, emitted as y-x banded
// rectangles in one call.
QRegion raster_dilation(const QRegion& region, int r, QRect bounds) {
    // Region pixels further than r from bounds cannot reach it.
    const QRect work = region.boundingRect().intersected(bounds.adjusted(-r, -r, r, r));
    if (work.isEmpty()) {
        return QRegion();
    }
    // The grid has r spare cells on each side so that the grown pixels fit. With work starting at
    // x = 100 and r = 20, column 0 is document x 80.
    const int origin_x = work.left() - r;
    const int origin_y = work.top() - r;
    const int w = work.width() + 2 * r;
    const int h = work.height() + 2 * r;
    const auto uw = static_cast<std::size_t>(w);
    std::vector<std::uint8_t> grid(uw * static_cast<std::size_t>(h), 0);
    // Cutting the region to work keeps each memset inside the grid.
    for (const QRect& part : region.intersected(work)) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            std::memset(grid.data() + static_cast<std::size_t>(y - origin_y) * uw + (part.left() - origin_x), 1,
                        static_cast<std::size_t>(part.width()));
        }
    }
    std::vector<std::uint8_t> across(grid.size(), 0);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = grid.data() + static_cast<std::size_t>(y) * uw;
        std::uint8_t* out = across.data() + static_cast<std::size_t>(y) * uw;
        // count is the number of set cells in columns x - r to x + r, cut to the grid; it starts
        // with columns 0 to r for x = 0. With r = 17 and one set cell at 20, the output is set
        // from 3 to 37.
        int count = 0;
        for (int x = 0; x < std::min(r + 1, w); ++x) {
            count += in[x];
        }
        for (int x = 0; x < w; ++x) {
            out[x] = count > 0 ? 1 : 0;
            if (x + r + 1 < w) {
                count += in[x + r + 1];
            }
            if (x - r >= 0) {
                count -= in[x - r];
            }
        }
    }
    // The input grid is no longer needed; clear alone would keep its memory while the vertical
    // pass runs.
    grid.clear();
    grid.shrink_to_fit();

    const QRect clip = bounds.translated(-origin_x, -origin_y).intersected(QRect(0, 0, w, h));
    // The vertical pass does the same with one running sum per column: while row y is read, counts
    // holds the sum of rows y - r to y + r of across, so a value above 0 means the pixel is in the
    // grown region.
    std::vector<int> counts(uw, 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        const std::uint8_t* row = across.data() + static_cast<std::size_t>(y) * uw;
        for (int x = 0; x < w; ++x) {
            counts[static_cast<std::size_t>(x)] += row[x];
        }
    }
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band_runs;
    std::vector<std::pair<int, int>> row_runs;
    int band_top = 0;
    // Emits the finished band, rows band_top up to but not including band_end. Run ends are
    // exclusive as well, so end - start is the width.
    const auto emit_band = [&](int band_end) {
        for (const auto& [start, end] : band_runs) {
            rects.emplace_back(start + origin_x, band_top + origin_y, end - start, band_end - band_top);
        }
    };
    for (int y = 0; y < h; ++y) {
        row_runs.clear();
        if (!clip.isEmpty() && y >= clip.top() && y <= clip.bottom()) {
            int x = clip.left();
            while (x <= clip.right()) {
                while (x <= clip.right() && counts[static_cast<std::size_t>(x)] <= 0) {
                    ++x;
                }
                if (x > clip.right()) {
                    break;
                }
                const int start = x;
                while (x <= clip.right() && counts[static_cast<std::size_t>(x)] > 0) {
                    ++x;
                }
                row_runs.emplace_back(start, x);
            }
        }
        // Consecutive rows with equal runs form one band. Rows outside the clip have no runs, so
        // they close an open band and emit nothing themselves.
        if (y == 0) {
            band_runs = row_runs;
            band_top = 0;
        } else if (row_runs != band_runs) {
            emit_band(y);
            band_runs = row_runs;
            band_top = y;
        }
        // The window moves to row y + 1 only after the runs of row y have been read.
        if (y + r + 1 < h) {
            const std::uint8_t* row = across.data() + static_cast<std::size_t>(y + r + 1) * uw;
            for (int x = 0; x < w; ++x) {
                counts[static_cast<std::size_t>(x)] += row[x];
            }
        }
        if (y - r >= 0) {
            const std::uint8_t* row = across.data() + static_cast<std::size_t>(y - r) * uw;
            for (int x = 0; x < w; ++x) {
                counts[static_cast<std::size_t>(x)] -= row[x];
            }
        }
    }
    // The loop emits a band only when the runs change, so the last one is still pending here.
    emit_band(h);
    QRegion grown;
    if (!rects.empty()) {
        // setRects requires rectangles sorted by y then x, without overlap, with equal heights
        // within a band and no horizontal neighbours touching. The maximal runs and the band order
        // above provide this.
        grown.setRects(rects.data(), static_cast<int>(rects.size()));
    }
    return grown;
}

}  // namespace

QRect to_qrect(Rect r) noexcept { return QRect(r.x, r.y, r.width, r.height); }

Rect to_core_rect(QRect r) noexcept {
    // A rectangle with swapped corners would otherwise give a negative size.
    const QRect n = r.normalized();
    return Rect{n.left(), n.top(), n.right() - n.left() + 1, n.bottom() - n.top() + 1};
}

QRegion expanded_region(const QRegion& region, int radius, QRect bounds) {
    if (radius <= 0 || region.isEmpty()) {
        return region.intersected(bounds);
    }
    const int r = std::min(radius, kMaxGrowRadius);
    if (r <= kShiftRadiusLimit) {
        return shifted_dilation(region, r).intersected(bounds);
    }
    return raster_dilation(region, r, bounds);
}

QString selection_stroke_location_token(SelectionStrokeLocation location) {
    switch (location) {
        case SelectionStrokeLocation::Inside: return QStringLiteral("inside");
        case SelectionStrokeLocation::Outside: return QStringLiteral("outside");
        default: return QStringLiteral("center");
    }
}

SelectionStrokeLocation selection_stroke_location_from_token(const QString& token, SelectionStrokeLocation fallback) {
    if (token == QLatin1String("outside")) {
        return SelectionStrokeLocation::Outside;
    }
    if (token == QLatin1String("inside")) {
        return SelectionStrokeLocation::Inside;
    }
    if (token == QLatin1String("center")) {
        return SelectionStrokeLocation::Center;
    }
    return fallback;
}

QRegion inside_band(const QRegion& region, int width, QRect bounds) {
    if (width <= 0) {
        return QRegion();
    }
    QRegion edge;
    for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        // Removing the shifted copy leaves the pixels whose neighbour opposite to the step is
        // outside. For columns 0 to 9 and step (1, 0), the copy covers 1 to 10 and column 0
        // remains.
        edge |= region.subtracted(region.translated(step));
    }
    // The edge pixels are already the first pixel of the width, hence width - 1: a 10 x 10 square
    // with width 3 keeps a 4 x 4 hole. Growth also spreads outwards, which the intersection with
    // region cuts off. The caller's bounds come last, so an edge outside them still contributes
    // the part of its band that reaches in.
    return expanded_region(edge, width - 1, region.boundingRect()).intersected(region).intersected(bounds);
}

QRegion selection_stroke_region(const QRegion& region, int width, SelectionStrokeLocation location, QRect bounds) {
    if (width <= 0 || region.isEmpty()) {
        return QRegion();
    }
    const int d = std::min(width, kMaxStrokeWidth);
    switch (location) {
        case SelectionStrokeLocation::Outside: return expanded_region(region, d, bounds).subtracted(region);
        case SelectionStrokeLocation::Inside: return inside_band(region, d, bounds);
        default: break;
    }
    // Rounding up inside and down outside makes the halves add up to d: 5 gives 3 inside and 2
    // outside. Width 1 has no outer half, so that step is skipped.
    QRegion stroke = inside_band(region, (d + 1) / 2, bounds);
    if (width >= 2) {
        stroke |= expanded_region(region, d / 2, bounds).subtracted(region);
    }
    return stroke;
}

}  // namespace velmor::ui

#pragma once

// The rows the mask brush wrote during one pointer-move event, kept in
// horizontal bands of 2^shift rows with at most 3 column spans each, so that
// the canvas can repaint a few precise rectangles instead of the bounding
// rectangle of the event's segments.

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace velmor::ui {

class MaskStrokeDirtyBands {
public:
    struct Band {
        int first_row = 0;
        int last_row = 0;
        std::vector<std::pair<int, int>> spans;  // inclusive, ascending, disjoint, at most 3
    };

    // The band height for a brush size: 8 rows up to 128 px, doubling with
    // every doubling of the size, 512 rows above 4096 px.
    [[nodiscard]] static int shift_for(int size) noexcept;

    // Forgets every band and the written rectangle.
    void clear(int shift = 6);
    // Columns [first, last] of a row were written; spans within 16 columns merge.
    void add_span(int row, int first, int last);
    // The bounding rectangle of everything written since the last clear.
    void add_written(const QRect& rect);
    [[nodiscard]] const QRect& written() const noexcept { return written_; }
    [[nodiscard]] const std::map<int, Band>& bands() const noexcept { return bands_; }

    // A region that can replace a repaint of `bounds` covering `area` pixels:
    // empty below 65536 pixels, when `bounds` is not what was written, with
    // more than 48 bands and 48 spans, or when it would not halve the area.
    [[nodiscard]] QRegion region(const QRect& bounds, std::int64_t area) const;

private:
    std::map<int, Band> bands_;
    int shift_ = 6;
    QRect written_;
};

}  // namespace velmor::ui

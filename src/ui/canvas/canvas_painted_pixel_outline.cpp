// The painted-pixel outline: a line of the chosen colour and width just
// outside the active pixel layer's painted pixels, computed at device
// resolution from the layer's presence pyramid (rebuilt only when its pixels
// or masks change) and cached as one image per view state.

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_tree.h"
#include "core/process/parallel_rows.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"

namespace velmor::ui {

namespace {

// Caps the halvings in render_painted_pixel_outline, so offsets are shifted right by at most 30
// bits, which stays valid for a 32-bit int.
constexpr int kMaxDoublings = 30;
constexpr int kMinRowsPerBand = 32;
// Grids under this many pixels run inline as one band. A 200 x 300 grid (60000) stays on the
// calling thread, while 256 x 256 (65536) is handed out in bands.
constexpr std::int64_t kInlinePixels = 65536;

// A bit grid laid out as a presence level.
struct DeviceBits {
    int width = 0;
    int height = 0;
    // Rows are padded to whole words, so a width of 65 takes two. Two rows never share a word,
    // which lets bands set bits in different rows at the same time without locking.
    std::size_t words_per_row = 0;
    std::vector<std::uint64_t> bits;

    DeviceBits(int w, int h)
        : width(w), height(h), words_per_row((static_cast<std::size_t>(w) + 63) / 64),
          bits(words_per_row * static_cast<std::size_t>(h), 0) {}
    [[nodiscard]] std::uint64_t* row(int y) noexcept { return bits.data() + static_cast<std::size_t>(y) * words_per_row; }
    [[nodiscard]] const std::uint64_t* row(int y) const noexcept {
        return bits.data() + static_cast<std::size_t>(y) * words_per_row;
    }
    // Column x is bit x % 64 of word x / 64. Neither set nor test checks its range, so callers
    // must keep x and y inside the grid.
    void set(int x, int y) noexcept { row(y)[x / 64] |= std::uint64_t{1} << (x % 64); }
    [[nodiscard]] bool test(int x, int y) const noexcept { return ((row(y)[x / 64] >> (x % 64)) & 1u) != 0; }
};

// The presence level used and the shift by which document offsets are divided.
struct SampledLevel {
    // Points into the presence pyramid and owns nothing; the pyramid must outlive it.
    const PixelPresenceLevel* level = nullptr;
    int shift = 0;
};

// Calls fn with half-open row ranges, possibly from several threads at once. A callback may
// therefore write only to what belongs to its own rows, and must not read rows that another band
// may still be filling.
template <class Fn>
void for_each_row_band(int rows, std::int64_t pixels, Fn&& fn) {
    if (pixels < kInlinePixels) {
        fn(0, rows);
        return;
    }
    parallel_for_row_bands(rows, hardware_worker_threads(), kMinRowsPerBand, fn);
}

// Lets upright_coverage skip a blank level row after a few word reads instead of testing each
// device column.
[[nodiscard]] bool row_has_bits(const PixelPresenceLevel& level, int y) noexcept {
    const std::uint64_t* words = level.bits.data() + static_cast<std::size_t>(y) * level.words_per_row;
    return std::any_of(words, words + level.words_per_row, [](std::uint64_t w) { return w != 0; });
}

// cells_x[j], cells_y[i]: the level cell of each device column and row of the grid, −1 for none.
DeviceBits upright_coverage(const PixelPresenceLevel& level, const std::vector<int>& cells_x,
                            const std::vector<int>& cells_y) {
    DeviceBits grid(static_cast<int>(cells_x.size()), static_cast<int>(cells_y.size()));
    // The span of columns that hold a cell, found once so that each row's inner loop skips the
    // margins on both sides. If no column has a cell, the grid goes back blank.
    int first = -1;
    int last = -1;
    for (int j = 0; j < grid.width; ++j) {
        if (cells_x[static_cast<std::size_t>(j)] >= 0) {
            first = first < 0 ? j : first;
            last = j;
        }
    }
    if (first < 0) {
        return grid;
    }
    for_each_row_band(grid.height, static_cast<std::int64_t>(grid.width) * grid.height, [&](int begin, int end) {
        // Starts afresh in each band, because the row above the band's first row belongs to
        // another band and may not be written yet.
        int previous_cell = -1;
        for (int i = begin; i < end; ++i) {
            const int cy = cells_y[static_cast<std::size_t>(i)];
            if (cy < 0) {
                previous_cell = -1;
                continue;
            }
            // Neighbouring device rows that fall in the same cell row are identical, so the
            // finished row is copied. At eight device pixels per cell, one row is tested bit by
            // bit and the next seven are copies.
            if (i > begin && cy == previous_cell) {
                std::copy(grid.row(i - 1), grid.row(i - 1) + grid.words_per_row, grid.row(i));
                continue;
            }
            previous_cell = cy;
            if (!row_has_bits(level, cy)) {
                continue;
            }
            for (int j = first; j <= last; ++j) {
                const int cx = cells_x[static_cast<std::size_t>(j)];
                if (cx >= 0 && level.test(cx, cy)) {
                    grid.set(j, i);
                }
            }
        }
    });
    return grid;
}

// For rotated views, where rows and columns can't be resolved separately: each device pixel is
// mapped back to the document on its own and looked up in the level.
DeviceBits turned_coverage(const SampledLevel& sampled, QPoint origin, const QRect& grid_rect,
                           const QTransform& device_to_document) {
    DeviceBits grid(grid_rect.width(), grid_rect.height());
    const PixelPresenceLevel& level = *sampled.level;
    for_each_row_band(grid.height, static_cast<std::int64_t>(grid.width) * grid.height, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            for (int j = 0; j < grid.width; ++j) {
                // The half pixel samples at the device pixel's centre; the floor below then gives
                // the document pixel under that centre.
                const QPointF p = device_to_document.map(QPointF(grid_rect.left() + j + 0.5, grid_rect.top() + i + 0.5));
                const double dx = std::floor(p.x()) - origin.x();
                const double dy = std::floor(p.y()) - origin.y();
                // Tested while still floating point, so negative offsets are dropped before the
                // shift and huge ones before the conversion to an integer.
                if (dx < 0.0 || dy < 0.0 || dx > 1e9 || dy > 1e9) {
                    continue;
                }
                // Turns a pixel offset into a level cell: offset 13 with shift 2 gives cell 3. The
                // extent test has to come before level.test.
                const auto cx = static_cast<std::int64_t>(dx) >> sampled.shift;
                const auto cy = static_cast<std::int64_t>(dy) >> sampled.shift;
                if (cx < level.width && cy < level.height && level.test(static_cast<int>(cx), static_cast<int>(cy))) {
                    grid.set(j, i);
                }
            }
        }
    });
    return grid;
}

// A row widened by one pixel each way, carrying bits across words.
void widen(std::vector<std::uint64_t>& row) {
    std::uint64_t carry_left = 0;
    // Both neighbours are read from the unwidened copy; reading the row while it changes would let
    // bits spread further than one pixel. A lone bit 64 gives bits 63, 64 and 65: the first
    // through next_low, the last by the left shift.
    const std::vector<std::uint64_t> original = row;
    for (std::size_t w = 0; w < row.size(); ++w) {
        const std::uint64_t next_low = w + 1 < row.size() ? (original[w + 1] & 1u) : 0u;
        row[w] = original[w] | (original[w] << 1) | carry_left | (original[w] >> 1) | (next_low << 63);
        carry_left = original[w] >> 63;
    }
}

// Dilates the coverage by a disc and colours what the disc reaches but the coverage itself does
// not hold. The grid carries a margin of line_width on each side, so the image is 2 * line_width
// smaller each way and paint just beyond its edge still draws its line inside.
QImage outline_image(const DeviceBits& grid, int line_width, quint32 color) {
    const int lw = line_width;
    const int width = grid.width - 2 * lw;
    const int height = grid.height - 2 * lw;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return image;
    }
    image.fill(Qt::transparent);
    std::vector<int> half(static_cast<std::size_t>(lw) + 1);
    const double radius = lw + 0.5;
    for (int m = 0; m <= lw; ++m) {
        // Half the disc's width at row distance m, for a radius of lw + 0.5. With lw = 2 it is 2,
        // 2 and 1 for m = 0, 1 and 2, which rounds the corners. It never exceeds lw, so it is a
        // valid index into a row's widenings.
        half[static_cast<std::size_t>(m)] = static_cast<int>(std::floor(std::sqrt(radius * radius - double(m) * m)));
    }
    // widened[k] of a grid row: the row after k widenings, for k up to lw.
    std::vector<std::vector<std::vector<std::uint64_t>>> widened(static_cast<std::size_t>(grid.height));
    for_each_row_band(grid.height, static_cast<std::int64_t>(grid.width) * grid.height, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const std::uint64_t* words = grid.row(r);
            if (std::none_of(words, words + grid.words_per_row, [](std::uint64_t w) { return w != 0; })) {
                continue;
            }
            auto& levels = widened[static_cast<std::size_t>(r)];
            levels.reserve(static_cast<std::size_t>(lw) + 1);
            levels.emplace_back(words, words + grid.words_per_row);
            for (int k = 1; k <= lw; ++k) {
                levels.push_back(levels.back());
                widen(levels.back());
            }
        }
    });
    // Taken once before the bands start: the non-const bits() may detach the image, so the bands
    // share this raw pointer and write to separate rows.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for_each_row_band(height, static_cast<std::int64_t>(width) * height, [&](int begin, int end) {
        std::vector<std::uint64_t> reach(grid.words_per_row);
        for (int y = begin; y < end; ++y) {
            std::fill(reach.begin(), reach.end(), 0);
            bool any = false;
            for (int m = -lw; m <= lw; ++m) {
                // The index runs from 0 (y = 0, m = -lw) to grid.height - 1 (last y, m = lw), so
                // the margin rows make a range check unnecessary.
                const auto& levels = widened[static_cast<std::size_t>(y + lw + m)];
                if (levels.empty()) {
                    continue;
                }
                // The disc is built from rows: the grid row at distance m adds its bits widened by
                // half[|m|], and the union is what the disc reaches on this line.
                const auto& source = levels[static_cast<std::size_t>(half[static_cast<std::size_t>(std::abs(m))])];
                for (std::size_t w = 0; w < reach.size(); ++w) {
                    reach[w] |= source[w];
                }
                any = true;
            }
            if (!any) {
                continue;
            }
            auto* line = reinterpret_cast<quint32*>(bits + y * stride);
            for (int x = 0; x < width; ++x) {
                const int gx = x + lw;
                // Painted pixels are left out, so the line lies wholly outside them; it also runs
                // around the inside of holes.
                if (((reach[static_cast<std::size_t>(gx) / 64] >> (gx % 64)) & 1u) != 0 && !grid.test(gx, y + lw)) {
                    line[x] = color;
                }
            }
        }
    });
    return image;
}

// The document cell of each device position of one axis, as the pixel view
// lays document pixels out: by the zoom, or by the deep-zoom blocks.
std::vector<int> axis_cells(int grid_start, int grid_length, double ratio, double rect_start, double scale, int origin,
                            int extent, int shift, int level_extent, bool deep_zoom,
                            const std::function<int(int)>& widget_of) {
    // Starts at origin - 1, a column before the layer, which the last loop reads as "no cell".
    std::vector<int> columns(static_cast<std::size_t>(grid_length), origin - 1);
    if (!deep_zoom) {
        for (int j = 0; j < grid_length; ++j) {
            // The device pixel's centre taken back to a document column. With ratio 2, rect_start
            // 10 and scale 4, device position 29 gives (14.75 - 10) / 4 = 1.19, so column 1.
            const double col = std::floor(((grid_start + j + 0.5) / ratio - rect_start) / scale);
            columns[static_cast<std::size_t>(j)] = static_cast<int>(
                std::clamp(col, static_cast<double>(origin) - 1.0, static_cast<double>(origin) + extent + 1000000.0));
        }
    } else {
        // A starting column taken from the even scale, two columns early because the blocks'
        // rounded positions can differ from it. The clamp keeps the later conversion to int in
        // range.
        const double guess = std::floor(std::clamp((grid_start / ratio - rect_start) / scale - 2.0,
                                                   static_cast<double>(origin) - 1.0,
                                                   static_cast<double>(origin) + extent + 1.0));
        for (int col = std::max(origin, static_cast<int>(guess)); col < origin + extent; ++col) {
            // Each block ends where the next one's start rounds to, so blocks neither overlap nor
            // leave gaps. The break below relies on widget_of rising with the column.
            const int from = static_cast<int>(std::lround(widget_of(col) * ratio)) - grid_start;
            const int to = static_cast<int>(std::lround(widget_of(col + 1) * ratio)) - grid_start;
            if (from >= grid_length) {
                break;
            }
            for (int j = std::max(0, from); j < std::min(grid_length, to); ++j) {
                columns[static_cast<std::size_t>(j)] = col;
            }
        }
    }
    std::vector<int> cells(static_cast<std::size_t>(grid_length), -1);
    for (int j = 0; j < grid_length; ++j) {
        const int col = columns[static_cast<std::size_t>(j)];
        // Columns before the origin must be dropped before the shift, since shifting a negative
        // offset would not give a usable cell. Cells past the level's extent stay -1 too.
        if (col >= origin) {
            const int cell = (col - origin) >> shift;
            if (cell < level_extent) {
                cells[static_cast<std::size_t>(j)] = cell;
            }
        }
    }
    return cells;
}

}  // namespace

// Device pixels, at least one so that a thin line never vanishes: width 1 at ratio 1.5 rounds to
// 2.
int CanvasWidget::painted_pixel_outline_line_width(int width, double ratio) noexcept {
    return std::max(1, static_cast<int>(std::lround(width * ratio)));
}

// Only asks for a repaint. The caches are left alone, since the next paint compares their keys and
// rebuilds what no longer matches.
void CanvasWidget::refresh_painted_pixel_outline() {
    if (view_aids_.painted_pixel_outline_visible) {
        update();
    }
}

// Returns the layer to outline, or null when nothing should be drawn; draw_painted_pixel_outline
// treats the two states as on and off. A hidden group at any depth above the layer hides the
// outline too.
const Layer* CanvasWidget::painted_pixel_outline_layer() const {
    if (!view_aids_.painted_pixel_outline_visible || painted_pixel_outline_suspended_ || !has_document()) {
        return nullptr;
    }
    // No free transform or warp runs on this canvas yet; a move drag hides it.
    if (!extra_shown(ViewExtra::PaintedPixelOutline) || layer_move_drag_) {
        return nullptr;
    }
    const std::optional<std::uint64_t> id = document_->active_layer_id();
    if (!id.has_value()) {
        return nullptr;
    }
    const Layer* layer = document_->find_layer(*id);
    if (layer == nullptr || !layer->visible() || !layer_has_pixel_presence(*layer)) {
        return nullptr;
    }
    std::vector<std::uint64_t> groups;
    if (collect_layer_ancestor_groups(document_->layers(), *id, groups)) {
        for (const std::uint64_t group_id : groups) {
            if (const Layer* group = document_->find_layer(group_id); group != nullptr && !group->visible()) {
                return nullptr;
            }
        }
    }
    return layer;
}

// Brings the cached presence up to date and returns true when the outline may now look different,
// either because it was rebuilt or because its origin moved.
bool CanvasWidget::sync_painted_pixels(const Layer& layer) {
    const Rect bounds = layer.bounds();
    Rect r = bounds;
    // Pixels beyond the canvas count only while they are shown; otherwise the outline follows the
    // part inside the canvas.
    if (!(show_outside_canvas_ && !tiling_preview_enabled_)) {
        r = intersect_rect(r, Rect{0, 0, document_->width(), document_->height()});
    }
    PaintedPixelsKey key;
    key.layer_id = layer.id();
    key.pixel_revision = layer.pixel_revision();
    // Zero without a mask, so content changes that leave the pixels alone don't force a rebuild.
    key.content_revision =
        (layer.mask().has_value() || layer.vector_mask() != nullptr) ? layer.content_revision() : 0;
    // Measured from the layer's own corner, as are the mask offsets below. A 50 x 50 layer moved
    // from x = 10 to x = 20 within the canvas keeps the same key, and only the origin changes.
    key.covered = QRect(r.x - bounds.x, r.y - bounds.y, r.width, r.height);
    if (layer.mask().has_value()) {
        key.mask_offset = QPoint(layer.mask()->bounds.x - bounds.x, layer.mask()->bounds.y - bounds.y);
    }
    if (const LayerVectorMask* vector = layer.vector_mask(); vector != nullptr) {
        key.vector_mask_offset = QPoint(vector->raster_bounds.x - bounds.x, vector->raster_bounds.y - bounds.y);
    }
    const QPoint origin(r.x, r.y);
    if (painted_pixels_.key.has_value() && *painted_pixels_.key == key) {
        const bool moved = painted_pixels_.origin != origin;
        painted_pixels_.origin = origin;
        return moved;
    }
    if (painted_pixels_.key.has_value() && stroke_running_ && painted_pixels_.key->layer_id == layer.id()) {
        return false;  // caught up after the stroke, when the release asks for a refresh
    }
    painted_pixels_.key = key;
    painted_pixels_.origin = origin;
    painted_pixels_.presence = std::make_shared<const PixelPresence>(
        build_pixel_presence(layer, Rect{key.covered.x(), key.covered.y(), key.covered.width(), key.covered.height()}));
    // The frame key says nothing of the pixels, so without this reset a repaint in an unchanged
    // view would go on showing the old line.
    painted_pixel_frame_key_.reset();
    painted_pixel_frame_ = QImage();
    painted_pixel_frame_position_ = QPoint();
    return true;
}

void CanvasWidget::draw_painted_pixel_outline(QPainter& painter, const QRectF& document_rect) {
    const Layer* layer = painted_pixel_outline_layer();
    const bool had_layer = painted_pixel_outline_layer_shown_;
    painted_pixel_outline_layer_shown_ = layer != nullptr;
    bool changed = false;
    if (layer != nullptr) {
        changed = sync_painted_pixels(*layer);
    } else if (!had_layer) {
        return;
    }
    // The queued update repaints the whole widget once. It does not repeat by itself, because the
    // next paint finds the same layer state and no change. Passing this as context drops the call
    // if the widget is gone.
    if (layer == nullptr || had_layer != (layer != nullptr) || changed) {
        // This paint may cover only part of the widget.
        QTimer::singleShot(0, this, [this] { update(); });
    }
    if (layer == nullptr || painted_pixels_.presence == nullptr || painted_pixels_.presence->empty()) {
        return;
    }
    const double ratio = devicePixelRatioF();
    PaintedPixelFrameKey key;
    key.origin = painted_pixels_.origin;
    key.document_rect = document_rect;
    key.transform = view_transform().to_widget();
    key.widget_size = size();
    key.device_pixel_ratio = ratio;
    key.line_width = painted_pixel_outline_line_width(view_aids_.painted_pixel_outline_style.width, ratio);
    key.color = painted_pixel_outline_color(view_aids_.painted_pixel_outline_style).rgb();
    key.deep_zoom = deep_zoom_pixels_active();
    // The key is stored even when the result is null, so a layer out of view isn't rendered again
    // on each paint.
    if (!painted_pixel_frame_key_.has_value() || !(*painted_pixel_frame_key_ == key)) {
        QPoint position;
        painted_pixel_frame_ = render_painted_pixel_outline(key, position);
        painted_pixel_frame_position_ = position;
        painted_pixel_frame_key_ = key;
    }
    if (painted_pixel_frame_.isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The position is in device pixels and the painter works in widget units: 300 at ratio 1.5 is
    // drawn at 200. Smoothing is off because the image already has one pixel per device pixel.
    painter.drawImage(QPointF(painted_pixel_frame_position_) / ratio, painted_pixel_frame_);
    painter.restore();
}

QImage CanvasWidget::render_painted_pixel_outline(const PaintedPixelFrameKey& key, QPoint& position) const {
    const PixelPresence& presence = *painted_pixels_.presence;
    const int w0 = presence.front().width;
    const int h0 = presence.front().height;
    const QPoint origin = key.origin;
    const bool upright = view_axis_aligned();
    double sx = view_zoom();
    double sy = sx;
    // An upright view takes its scales from the drawn document rectangle, separately for each
    // axis, so that the line meets the pixels as laid out there.
    if (upright) {
        sx = key.document_rect.width() / document_->width();
        sy = key.document_rect.height() / document_->height();
    }
    // Written as "not greater" so that a NaN scale is turned away along with zero and negative
    // ones.
    if (!(sx > 0.0) || !(sy > 0.0)) {
        return {};
    }
    const double ratio = key.device_pixel_ratio;
    double t = std::min(sx, sy) * ratio;
    // A cell must be large enough to contain a device pixel's centre at any position, or thin
    // paint could be missed: one device pixel upright, the square root of two when turned. The
    // upright value sits a hair below 1 so rounding doesn't cost a level. At scale 0.3, t goes
    // 0.3, 0.6, 1.2, which gives shift 2.
    const double threshold = upright ? 0.999999999 : 1.414213561373095;
    int shift = 0;
    while (t < threshold && shift < kMaxDoublings) {
        t *= 2.0;
        ++shift;
    }
    const int level_index = std::min(shift, static_cast<int>(presence.size()) - 1);
    const SampledLevel sampled{&presence[static_cast<std::size_t>(level_index)], shift};

    const QRectF widget_rect =
        upright ? QRectF(origin.x() * sx + key.document_rect.x(), origin.y() * sy + key.document_rect.y(), w0 * sx,
                         h0 * sy)
                : key.transform.mapRect(QRectF(QPointF(origin), QSizeF(w0, h0)));
    const int lw = key.line_width;
    // Room for the line itself plus a few pixels for rounding, before the area is cut to the
    // widget.
    const double grow = lw + 4;
    const QRectF device(widget_rect.x() * ratio - grow, widget_rect.y() * ratio - grow,
                        widget_rect.width() * ratio + 2 * grow, widget_rect.height() * ratio + 2 * grow);
    const QRect r =
        device.intersected(QRectF(0, 0, key.widget_size.width() * ratio, key.widget_size.height() * ratio))
            .toAlignedRect();
    if (r.isEmpty()) {
        return {};
    }
    // The margin that outline_image takes off again; the two must use the same width, or the image
    // would not line up with r.
    const QRect grid_rect = r.adjusted(-lw, -lw, lw, lw);
    DeviceBits grid(0, 0);
    if (upright) {
        const std::vector<int> cells_x =
            axis_cells(grid_rect.left(), grid_rect.width(), ratio, key.document_rect.x(), sx, origin.x(), w0, shift,
                       sampled.level->width, key.deep_zoom, [this](int col) { return widget_position(QPoint(col, 0)).x(); });
        const std::vector<int> cells_y =
            axis_cells(grid_rect.top(), grid_rect.height(), ratio, key.document_rect.y(), sy, origin.y(), h0, shift,
                       sampled.level->height, key.deep_zoom, [this](int row) { return widget_position(QPoint(0, row)).y(); });
        grid = upright_coverage(*sampled.level, cells_x, cells_y);
    } else {
        // Qt applies the left factor first: document to widget, then widget to device pixels. The
        // inverse leads from a device pixel back to the document.
        const QTransform to_device = key.transform * QTransform::fromScale(ratio, ratio);
        grid = turned_coverage(sampled, origin, grid_rect, to_device.inverted());
    }
    QImage image = outline_image(grid, lw, key.color);
    if (image.isNull()) {
        return image;
    }
    image.setDevicePixelRatio(ratio);
    position = r.topLeft();
    return image;
}

}  // namespace velmor::ui

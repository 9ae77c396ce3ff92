// Dabs painted in 64 × 64 cells with the stroke compositor's default gate
// and writer rules: the dabs of one pointer-move event are batched (each
// pixel's stroke coverage accumulated over all of them, then rendered once
// from its pre-stroke value), and a large single dab is split the same way.
// Cells are whole tiles of the stroke coverage map, so worker threads never
// share a tile or a pixel, and the bytes equal those of one thread. The wet
// edges re-render the pixels near newly painted ones so paint pools at the
// stroke's rims.

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <future>
#include <numeric>
#include <vector>

#include "core/edit/brush_dab.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/process/environment.h"
#include "core/process/thread_start.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/canvas/view_options.h"

namespace velmor::ui {

namespace {

// The smallest gain in coverage that counts as a change. Without it, repeated dabs would re-render
// pixels for steps too small to matter as they approach the cap.
constexpr float kCoverageTolerance = 0.0005f;
// Compared with the sum over all dabs and cells, so overlapping dabs count more than once. Two
// fully covered cells, 2 x 4096 pixels, just reach it.
constexpr std::int64_t kLeastThreadedDabPixels = 8192;
constexpr int kMostDabThreads = 16;
// Tied to the code below: a row of a cell is one 64-bit mask, and cell indices are found by
// shifting by 6. Changing this value alone would break both.
constexpr int kCell = 64;

[[nodiscard]] QRect united(const QRect& a, const QRect& b) {
    // A null rectangle stands for nothing changed yet and must not pull the result towards the
    // origin.
    if (b.isNull()) {
        return a;
    }
    return a.isNull() ? b : a.united(b);
}

// The clipped rows and columns of one dab, end exclusive; all 0 when empty.
struct DabRows {
    int first_row = 0;
    int end_row = 0;
    int first_column = 0;
    int end_column = 0;
    [[nodiscard]] bool empty() const noexcept { return first_row >= end_row || first_column >= end_column; }
};

// One unit of work for a single thread. The dabs stay in queue order because coverage is capped
// and small gains are dropped, so another order could end in slightly different values. The pixel
// count is the sum of the clipped dab rectangles, an estimate of the work and not of the pixels
// changed.
struct DabCell {
    int left = 0;
    int top = 0;
    std::vector<std::uint32_t> dabs;  // in queue order
    std::int64_t pixels = 0;
};

// What every cell painter reads.
struct CellPass {
    const std::vector<BrushDabWalk>* walks = nullptr;
    const std::vector<DabRows>* rows = nullptr;
    const EditOptions* options = nullptr;
    const BrushStrokeCompositor* compositor = nullptr;
    const StrokePixelMap<float>* map = nullptr;
    std::uint8_t* base = nullptr;
    std::size_t stride = 0;
    std::size_t pixel_size = 0;
    std::uint16_t channels = 0;
    velmor::Rect layer;  // document rectangle of the layer's pixels
    float gate_cap = 0.0f;
    float a = 0.0f;
    float flowc = 0.0f;
    bool erase = false;
    bool lock = false;
    bool has_snapshot = false;
};

// Accumulates every dab of the cell into its tile, then renders each
// changed pixel once at its final coverage.
QRect paint_cell(const CellPass& pass, const DabCell& cell) {
    // Only looks the tile up; reserve_tiles() must have covered this cell before the painters
    // start.
    const StrokePixelMap<float>::TileEntries tile = pass.map->reserved_tile_entries(cell.left, cell.top);
    std::array<std::uint64_t, kCell> dirty{};
    int first_dirty_row = kCell;
    int last_dirty_row = -1;
    const EditOptions& options = *pass.options;
    for (const std::uint32_t index : cell.dabs) {
        const BrushDabWalk& walk = (*pass.walks)[index];
        const DabRows& rows = (*pass.rows)[index];
        const int y0 = std::max(cell.top, rows.first_row);
        const int y1 = std::min(cell.top + kCell, rows.end_row);
        for (int y = y0; y < y1; ++y) {
            auto [first, end] = walk.row_span(y);
            // The span is cut to the dab's clipped columns and to the cell, so x - cell.left stays
            // within 0 to 63 and the shift below is defined.
            first = std::max({first, rows.first_column, cell.left});
            end = std::min({end, rows.end_column, cell.left + kCell});
            const int ty = y - cell.top;
            std::uint64_t& touched = tile.touched[ty];
            for (int x = first; x < end; ++x) {
                const int tx = x - cell.left;
                float& value = tile.values[static_cast<std::size_t>(ty * kCell + tx)];
                const std::uint64_t bit = std::uint64_t{1} << tx;
                const bool was_touched = (touched & bit) != 0;
                // A value counts only if its touched bit is set. Pixels already at the stroke's
                // cap are skipped before the costlier selection and coverage work.
                if (was_touched && !(value < pass.gate_cap)) {
                    continue;
                }
                const float sel = edit_selection_coverage(options, x, y);
                if (!(sel > 0.0f)) {
                    continue;
                }
                const float e = std::clamp(sel * walk.coverage(x, y, options), 0.0f, 1.0f);
                if (!(e > 0.0f)) {
                    continue;
                }
                // With transparency locked, pixels that were fully transparent before the stroke
                // stay out. The test reads the original pixel, not the live one, so paint laid
                // down earlier in the stroke makes no difference. Without a snapshot the original
                // is unknown and no pixel of a four-channel layer is painted.
                if (pass.lock && pass.channels >= 4 &&
                    (!pass.has_snapshot || pass.compositor->original_pixel(x, y).a == 0)) {
                    continue;
                }
                if (!was_touched) {
                    touched |= bit;
                    // The tile's old content means nothing until the bit is set, so the first
                    // touch starts from 0.
                    value = 0.0f;
                }
                const float prev = value;
                const float m = std::min(pass.a, std::min(e, 1.0f) * pass.flowc * pass.a);
                // Dabs build up like stacked transparent layers, limited by the colour's alpha.
                // With full alpha and half flow, a fully covered pixel goes from 0 to 0.5 and then
                // to 0.75. With alpha 128 the cap is about 0.502 and one dab adds 0.251, so the
                // values run 0.251, 0.439 and then 0.502 instead of 0.58.
                const float total = std::min(1.0f - (1.0f - m) * (1.0f - prev), pass.a);
                if (prev + kCoverageTolerance >= total) {
                    continue;
                }
                value = total;
                dirty[static_cast<std::size_t>(ty)] |= bit;
                first_dirty_row = std::min(first_dirty_row, ty);
                last_dirty_row = std::max(last_dirty_row, ty);
            }
        }
    }
    // The second pass starts after all dabs of the cell are in, so a pixel hit by ten dabs is
    // rendered once. The first and last dirty row keep it from scanning all 64 masks.
    QRect changed;
    for (int ty = first_dirty_row; ty <= last_dirty_row; ++ty) {
        std::uint64_t bits = dirty[static_cast<std::size_t>(ty)];
        const int y = cell.top + ty;
        int row_min = INT_MAX;
        int row_max = INT_MIN;
        while (bits != 0) {
            const int tx = std::countr_zero(bits);
            // Clears the lowest set bit, so the loop visits just the dirty columns: from binary
            // 1100 it takes column 2, leaves 1000, then takes column 3.
            bits &= bits - 1;
            const int x = cell.left + tx;
            std::uint8_t* pixel = pass.base + static_cast<std::size_t>(y - pass.layer.y) * pass.stride +
                                  static_cast<std::size_t>(x - pass.layer.x) * pass.pixel_size;
            const float total = tile.values[static_cast<std::size_t>(ty * kCell + tx)];
            // Renders from the pre-stroke pixel with the total coverage, not on top of the live
            // pixel, so paint from earlier events is not applied twice. Only pixels reported as
            // changed widen the returned rectangle.
            if (pass.compositor->render_pixel_from_snapshot_target(x, y, pixel, pass.channels, options.color,
                                                                   options.secondary_color, pass.lock, total,
                                                                   pass.erase)) {
                row_min = std::min(row_min, x);
                row_max = std::max(row_max, x);
            }
        }
        if (row_min <= row_max) {
            changed = united(changed, QRect(QPoint(row_min, y), QPoint(row_max, y)));
        }
    }
    return changed;
}

// Paints the cells, balanced over up to 16 threads (the largest cells first
// to the least loaded worker; worker 0 is the calling thread).
QRect paint_cells(const CellPass& pass, std::vector<DabCell>& cells, bool threads) {
    std::int64_t total = 0;
    for (const DabCell& cell : cells) {
        total += cell.pixels;
    }
    int workers = 1;
    // One cell cannot be split further, so threads need at least two. The environment variable
    // forces the serial path.
    if (threads && total >= kLeastThreadedDabPixels && cells.size() >= 2 &&
        !environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED")) {
        workers = band_thread_workers(
            std::clamp(std::min<int>(hardware_worker_threads(), static_cast<int>(cells.size())), 1, kMostDabThreads));
    }
    QRect changed;
    if (workers <= 1) {
        for (const DabCell& cell : cells) {
            changed = united(changed, paint_cell(pass, cell));
        }
        return changed;
    }
    std::vector<std::size_t> order(cells.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so cells of equal size keep their grid order and the assignment is the same on each
    // run.
    std::stable_sort(order.begin(), order.end(),
                     [&cells](std::size_t l, std::size_t r) { return cells[l].pixels > cells[r].pixels; });
    std::vector<std::vector<std::size_t>> assigned(static_cast<std::size_t>(workers));
    std::vector<std::int64_t> load(static_cast<std::size_t>(workers), 0);
    for (const std::size_t c : order) {
        // For sizes 100, 60, 50 and 30 on two workers, the first takes 100 and the second 60 and
        // 50; the 30 then goes to the first, giving loads of 130 and 110. Ties go to the lowest
        // worker index.
        const auto least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        assigned[least].push_back(c);
        load[least] += cells[c].pixels;
    }
    const auto run = [&pass, &cells](const std::vector<std::size_t>& mine) {
        QRect part;
        for (const std::size_t c : mine) {
            part = united(part, paint_cell(pass, cells[c]));
        }
        return part;
    };
    // The process's running workers take the cells, the calling thread too:
    // a dab does not wait for threads to start.
    std::vector<QRect> parts(assigned.size());
    run_worker_tasks(static_cast<int>(assigned.size()), [&run, &assigned, &parts](int w) {
        // A budget of 0 keeps code called by a cell painter from spreading out over more threads.
        const ThreadFanoutBudgetScope no_nested_fanout(0);
        // Each worker writes only its own element, so the results need no lock and are joined
        // after the tasks are done.
        parts[static_cast<std::size_t>(w)] = run(assigned[static_cast<std::size_t>(w)]);
    });
    for (const QRect& part : parts) {
        changed = united(changed, part);
    }
    return changed;
}

// Dabs in a batch are all painted with the options of the first one, so a difference in any value
// compared here must keep a dab out of the batch.
[[nodiscard]] bool same_dab_kind(const EditOptions& a, const EditOptions& b) {
    return a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b && a.color.a == b.color.a &&
           a.secondary_color.r == b.secondary_color.r && a.secondary_color.g == b.secondary_color.g &&
           a.secondary_color.b == b.secondary_color.b && a.secondary_color.a == b.secondary_color.a &&
           a.lock_transparency == b.lock_transparency && a.square_tip == b.square_tip &&
           a.roundness == b.roundness && a.angle == b.angle && a.softness == b.softness &&
           a.selection_bounds.value_or(velmor::Rect{}) == b.selection_bounds.value_or(velmor::Rect{});
}

}  // namespace

// The painter of both: walks in cells, returning the changed rectangle and,
// when asked, each walk's clipped rows.
QRect CanvasWidget::paint_dab_walks_in_cells(const std::vector<BrushDabWalk>& walks, const EditOptions& options,
                                             bool erase, bool threads, std::vector<QRect>* walk_rects) {
    // A missing document or layer, empty pixels, and zero flow or alpha all return a null
    // rectangle before anything is written; walk_rects is left as the caller passed it.
    if (walks.empty() || document_ == nullptr || !document_->active_layer_id()) {
        return QRect();
    }
    Layer* layer = document_->find_layer(*document_->active_layer_id());
    if (layer == nullptr || layer->pixels().empty()) {
        return QRect();
    }
    const float a = options.color.a / 255.0f;
    const float flow = static_cast<float>(effective_tool_for_input() == CanvasTool::MixerBrush ? mixer_flow_
                                                                                               : brush_flow_) /
                       100.0f;
    if (!(flow > 0.0f) || !(a > 0.0f)) {
        return QRect();
    }
    const Rect lb = layer->bounds();
    const velmor::Rect layer_rect{lb.x, lb.y, layer->pixels().width(), layer->pixels().height()};
    std::vector<DabRows> rows(walks.size());
    int left = INT_MAX;
    int top = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MIN;
    for (std::size_t i = 0; i < walks.size(); ++i) {
        const velmor::Rect clipped = intersect_rect(walks[i].rect, layer_rect);
        // An empty intersection keeps its zeroed DabRows, so rows stays parallel to walks and the
        // later loops can skip it by index.
        if (clipped.empty()) {
            continue;
        }
        rows[i] = DabRows{clipped.y, clipped.y + clipped.height, clipped.x, clipped.x + clipped.width};
        left = std::min(left, clipped.x);
        top = std::min(top, clipped.y);
        right = std::max(right, clipped.x + clipped.width);
        bottom = std::max(bottom, clipped.y + clipped.height);
    }
    if (left >= right || top >= bottom) {
        return QRect();
    }
    StrokePixelMap<float>& map = stroke_compositor_.coverage_map();
    // Done on the calling thread before any painter runs, so the map does not grow while several
    // threads use it.
    map.reserve_tiles(left, top, right, bottom);
    // Every tile the cells may write keeps its pre-stroke pixels first.
    BrushStrokeLayerSnapshot* snapshot = stroke_compositor_.mutable_snapshot();
    if (snapshot != nullptr) {
        snapshot->live = layer;
        // Preserving has to come before the first write: rendering starts from these pixels, and a
        // tile saved later would already contain paint.
        snapshot->preserve(velmor::Rect{left, top, right - left, bottom - top});
    }
    // The shift rounds down for negative coordinates too: column -1 belongs to cell -1, which
    // starts at -64, where a division by 64 would give cell 0. The right and bottom ends are
    // exclusive, hence the - 1: columns 60 to 129 (right = 130) touch cells 0, 1 and 2.
    const int column0 = left >> 6;
    const int row0 = top >> 6;
    const int columns = ((right - 1) >> 6) - column0 + 1;
    const int cell_rows = ((bottom - 1) >> 6) - row0 + 1;
    std::vector<DabCell> grid(static_cast<std::size_t>(columns) * static_cast<std::size_t>(cell_rows));
    for (int cy = 0; cy < cell_rows; ++cy) {
        for (int cx = 0; cx < columns; ++cx) {
            DabCell& cell = grid[static_cast<std::size_t>(cy) * columns + cx];
            cell.left = (column0 + cx) * kCell;
            cell.top = (row0 + cy) * kCell;
        }
    }
    for (std::size_t i = 0; i < walks.size(); ++i) {
        const DabRows& r = rows[i];
        if (r.empty()) {
            continue;
        }
        // A dab is listed in each cell its clipped rectangle meets, so one crossing a cell corner
        // appears in four. Walking the dabs by index gives every cell its list in queue order.
        for (int cy = (r.first_row >> 6) - row0; cy <= ((r.end_row - 1) >> 6) - row0; ++cy) {
            for (int cx = (r.first_column >> 6) - column0; cx <= ((r.end_column - 1) >> 6) - column0; ++cx) {
                DabCell& cell = grid[static_cast<std::size_t>(cy) * columns + cx];
                const int w = std::min(r.end_column, cell.left + kCell) - std::max(r.first_column, cell.left);
                const int h = std::min(r.end_row, cell.top + kCell) - std::max(r.first_row, cell.top);
                cell.dabs.push_back(static_cast<std::uint32_t>(i));
                cell.pixels += static_cast<std::int64_t>(w) * h;
            }
        }
    }
    std::vector<DabCell> cells;
    for (DabCell& cell : grid) {
        if (!cell.dabs.empty()) {
            cells.push_back(std::move(cell));
        }
    }

    PixelBuffer& pixels = layer->pixels();
    CellPass pass;
    pass.walks = &walks;
    pass.rows = &rows;
    pass.options = &options;
    pass.compositor = &stroke_compositor_;
    pass.map = &map;
    pass.base = pixels.data().data();
    pass.stride = pixels.stride_bytes();
    pass.pixel_size = bytes_per_pixel(pixels.format());
    pass.channels = pixels.format().channel_count;
    pass.layer = layer_rect;
    // Just below the highest coverage the colour's alpha allows, by the same tolerance as in
    // paint_cell(): 0.9995 for alpha 255 and about 0.5015 for alpha 128. A pixel at or above it
    // could gain too little to be stored.
    pass.gate_cap = std::min(1.0f, std::max<int>(options.color.a, 1) / 255.0f) - kCoverageTolerance;
    pass.a = a;
    pass.flowc = std::clamp(flow, 0.01f, 1.0f);
    pass.erase = erase;
    pass.lock = options.lock_transparency;
    pass.has_snapshot = snapshot != nullptr;
    const QRect changed = paint_cells(pass, cells, threads);
    if (walk_rects != nullptr) {
        walk_rects->clear();
        for (const DabRows& r : rows) {
            if (r.empty() || changed.isNull()) {
                continue;
            }
            // Cut by the changed area of the whole batch, so a part may contain pixels that this
            // dab itself left alone. The parts are bounds for repainting, not exact masks.
            const QRect part = QRect(r.first_column, r.first_row, r.end_column - r.first_column,
                                     r.end_row - r.first_row)
                                   .intersected(changed);
            if (!part.isEmpty()) {
                walk_rects->push_back(part);
            }
        }
    }
    return changed;
}

// Takes a dab into the batch of the current pointer-move event, or returns false without touching
// the batch, in which case the dab has not been painted. True means only that it is queued; pixels
// change in flush_brush_dab_batch().
bool CanvasWidget::queue_batched_brush_dab(QPointF centre, bool erase, const EditOptions& options) {
    if (stroke_move_nesting_ <= 0 || !stroke_compositor_.batchable()) {
        return false;
    }
    if (document_ == nullptr || !document_->active_layer_id()) {
        return false;
    }
    // paint_cell() brings its own gate and writer and calls none of these hooks, so a dab that
    // relies on one cannot go this way. The selection callbacks are refused because the flush
    // allows worker threads.
    if (options.tip != nullptr || !options.pixel_writer || !options.pixel_filter || options.pixel_observer ||
        options.dab_color || options.stroke_progress || options.palette_snap != nullptr ||
        options.selection_coverage || options.selection_contains) {
        return false;
    }
    const std::optional<BrushStrokeLayerSnapshot>& snapshot = stroke_compositor_.snapshot();
    // Rendering reads the pre-stroke pixels from the snapshot, so it has to belong to the layer
    // being painted.
    if (!snapshot || snapshot->layer_id != *document_->active_layer_id()) {
        return false;
    }
    if (brush_dab_batch_ && (brush_dab_batch_->erase != erase || !same_dab_kind(brush_dab_batch_->options, options))) {
        return false;
    }
    const BrushDabWalk walk =
        begin_brush_dab_walk(*document_, *document_->active_layer_id(), centre.x(), centre.y(), options, erase);
    if (!brush_dab_batch_) {
        brush_dab_batch_ = BrushDabBatch{{}, options, erase};
    }
    if (walk.valid && !walk.rect.empty()) {
        brush_dab_batch_->walks.push_back(walk);
    }
    // Counts accepted dabs, also those whose walk was empty and not stored, so it can exceed the
    // number of walks.
    ++brush_dab_batch_->queued;
    return true;
}

std::vector<QRect> CanvasWidget::flush_brush_dab_batch() {
    if (!brush_dab_batch_) {
        return {};
    }
    const BrushDabBatch batch = std::move(*brush_dab_batch_);
    // The batch is taken out before painting, so a dab queued from a callback starts a new batch
    // instead of changing the one in progress.
    brush_dab_batch_.reset();
    if (batch.walks.empty()) {
        return {};
    }
    std::vector<QRect> rects;
    paint_dab_walks_in_cells(batch.walks, batch.options, batch.erase, true, &rects);
    if (batch.options.tick) {
        for (int i = 0; i < batch.queued; ++i) {
            batch.options.tick();
        }
    }
    return rects;
}

// Paints one dab at once through the same cells. No value means nothing was done and the dab still
// has to be painted another way; a null rectangle means it was handled but changed no pixel.
std::optional<QRect> CanvasWidget::draw_banded_brush_dab(QPointF centre, bool erase, const EditOptions& options) {
    if (!stroke_compositor_.batchable() || document_ == nullptr || !document_->active_layer_id()) {
        return std::nullopt;
    }
    // The stroke's progress hook is consulted by tip segments only, never by one dab: the caller reports the
    // rectangle returned here to it.
    if (options.tip != nullptr || !options.pixel_writer || !options.pixel_filter || options.pixel_observer ||
        options.dab_color || options.palette_snap != nullptr) {
        return std::nullopt;
    }
    const std::optional<BrushStrokeLayerSnapshot>& snapshot = stroke_compositor_.snapshot();
    if (!snapshot || snapshot->layer_id != *document_->active_layer_id()) {
        return std::nullopt;
    }
    const BrushDabWalk walk =
        begin_brush_dab_walk(*document_, *document_->active_layer_id(), centre.x(), centre.y(), options, erase);
    if (!walk.valid || walk.rect.empty()) {
        return QRect();
    }
    // Selection callbacks are the canvas's: they run on this thread only.
    const bool threads = !options.selection_coverage && !options.selection_contains;
    const QRect changed = paint_dab_walks_in_cells({walk}, options, erase, threads, nullptr);
    if (options.tick) {
        options.tick();
    }
    return changed;
}

// ---- Wet edges.

void CanvasWidget::observe_wet_edge_coverage(int x, int y, float coverage, EditColor color) {
    float& value = stroke_wet_map_.touch(x, y);
    // Keeps the highest coverage seen at the pixel, while the colour below is that of the latest
    // dab. The pending rectangle collects what the next finalize_pending_wet_edges() has to look
    // at.
    value = std::max(value, std::clamp(coverage, 0.0f, 1.0f));
    wet_edge_colors_[stroke_pixel_key(x, y)] = color;
    pending_wet_edge_rect_ = united(pending_wet_edge_rect_, QRect(x, y, 1, 1));
}

QRect CanvasWidget::finalize_pending_wet_edges(QRect dirty) {
    if (pending_wet_edge_rect_.isNull() || document_ == nullptr || !document_->active_layer_id()) {
        return dirty;
    }
    // A pixel's edge strength depends on its eight neighbours, so new coverage also changes pixels
    // just outside the painted area; without a margin they would keep an outdated rim.
    QRect area = pending_wet_edge_rect_.adjusted(-2, -2, 2, 2);
    pending_wet_edge_rect_ = QRect();
    Layer* layer = document_->find_layer(*document_->active_layer_id());
    if (layer == nullptr || layer->kind() != LayerKind::pixel || layer->pixels().empty()) {
        return dirty;
    }
    const Rect lb = layer->bounds();
    area = area.intersected(QRect(lb.x, lb.y, layer->pixels().width(), layer->pixels().height()));
    if (area.isEmpty()) {
        return dirty;
    }
    const EditColor secondary = edit_color(secondary_color_);
    const EditColor primary = edit_color(primary_color_);
    const bool lock = active_layer_locks_transparent_pixels();
    BrushStrokeLayerSnapshot* snapshot = stroke_compositor_.mutable_snapshot();
    if (snapshot != nullptr) {
        // The area can reach past what the dabs preserved, so its original pixels are saved before
        // the loop writes to them.
        snapshot->live = layer;
        snapshot->preserve(velmor::Rect{area.x(), area.y(), area.width(), area.height()});
    }
    PixelBuffer& pixels = layer->pixels();
    const std::uint16_t channels = pixels.format().channel_count;
    StrokePixelMap<float>& coverage = stroke_compositor_.coverage_map();
    const auto wet_at = [this](int x, int y) {
        const float* v = stroke_wet_map_.touched_value(x, y);
        // Untouched neighbours count as 0, which is what makes the outline of the stroke an edge.
        return v != nullptr ? *v : 0.0f;
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const float* wet = stroke_wet_map_.touched_value(x, y);
            if (wet == nullptr) {
                continue;
            }
            const float e = *wet;
            const float* stroke = coverage.touched_value(x, y);
            if (stroke == nullptr) {
                continue;
            }
            float f = 0.0f;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    if (i != 0 || j != 0) {
                        // The largest step in coverage to any neighbour: 0 inside an even area,
                        // large at the rim. From 0.25 on, the edge term below is at full strength.
                        f = std::max(f, std::abs(e - wet_at(x + i, y + j)));
                    }
                }
            }
            // Even interior gives 0.585, so stroke coverage of 0.8 is thinned to 0.468. At a rim
            // with e = 0.5 next to 0, the factor is 0.5 * 1.12 + 0.035 + 0.585 = 1.18 and the same
            // coverage becomes 0.944. Lower e makes the rim darker, up to the limit of 1.5.
            const float factor =
                std::clamp(((1.0f - e) * 1.12f + 0.035f) * std::clamp(4.0f * f, 0.0f, 1.0f) + 0.585f, 0.0f, 1.5f);
            const auto found = wet_edge_colors_.find(stroke_pixel_key(x, y));
            const EditColor color = found != wet_edge_colors_.end() ? found->second : primary;
            // The adjusted value is used for rendering only and not written back to the coverage
            // map, so running over the same pixels again does not compound the effect.
            const float s = std::clamp(factor * *stroke, 0.0f, 1.0f);
            std::uint8_t* pixel = pixels.pixel(x - lb.x, y - lb.y);
            if (stroke_compositor_.render_pixel_from_snapshot_target(x, y, pixel, channels, color, secondary, lock, s,
                                                                     false)) {
                dirty = united(dirty, QRect(x, y, 1, 1));
            }
        }
    }
    return dirty;
}

}  // namespace velmor::ui

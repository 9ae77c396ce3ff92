// The canvas selection: hard regions, soft coverage masks, the modes and
// options of the selection tools, combining a gesture's shape with the
// selection from before it, snapshots and history steps, and the
// whole-selection commands the script host reaches (select all, deselect,
// a region, smooth and feather).

#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/selection/selection_smoothing.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/filter_selection.h"
#include "ui/selection/mask_region.h"
#include "ui/selection/selection_alpha.h"

namespace velmor::ui {

namespace {

// Two absent masks are equal, and an absent one differs from a present one. The byte comparison
// stands last, so differing sizes or formats are settled without reading pixels.
[[nodiscard]] bool same_quick_mask(const std::optional<PixelBuffer>& a, const std::optional<PixelBuffer>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    return a->width() == b->width() && a->height() == b->height() && a->format() == b->format() &&
           a->const_bytes() == b->const_bytes();
}

// A mode outside the four behaves as new.
[[nodiscard]] SelectionMode known_mode(SelectionMode mode) noexcept {
    const int value = static_cast<int>(mode);
    return value >= 1 && value <= 3 ? mode : SelectionMode::New;
}

constexpr int kMaxMarqueeSide = 30000;
constexpr int kMaxMarqueeCornerRadius = 512;
constexpr int kMaxSelectionFeather = 1000;

}  // namespace

// ---- Modes and options.

int CanvasWidget::selection_tool_index(CanvasTool tool) noexcept {
    // These numbers index selection_modes_by_tool_, so they must stay unique and below its size.
    // -1 means the tool remembers no mode of its own, and callers test for it before indexing.
    switch (tool) {
        case CanvasTool::Marquee: return 0;
        case CanvasTool::EllipticalMarquee: return 1;
        case CanvasTool::Lasso: return 2;
        case CanvasTool::MagneticLasso: return 3;
        case CanvasTool::MagicWand: return 4;
        case CanvasTool::QuickSelect: return 5;
        case CanvasTool::Patch: return 6;
        case CanvasTool::ObjectSelection: return 7;
        case CanvasTool::PolygonalLasso: return 8;
        case CanvasTool::ContentAwareMove: return 9;
        case CanvasTool::SelectionBrush: return 10;
        default: return -1;
    }
}

// Writes both the live mode and the current tool's slot, so that load_selection_mode_for_tool()
// later brings the same mode back. For a tool without a slot only the live mode changes.
void CanvasWidget::set_selection_mode(SelectionMode mode) {
    selection_mode_ = mode;
    if (const int slot = selection_tool_index(tool_); slot >= 0) {
        selection_modes_by_tool_[static_cast<std::size_t>(slot)] = mode;
    }
    update_tool_cursor();
    notify_selection_mode_changed();
}

void CanvasWidget::notify_selection_mode_changed() {
    if (selection_mode_changed_callback_) {
        selection_mode_changed_callback_(selection_mode_);
    }
}

SelectionMode CanvasWidget::selection_mode_for_tool(CanvasTool tool) const noexcept {
    const int slot = selection_tool_index(tool);
    return slot >= 0 ? selection_modes_by_tool_[static_cast<std::size_t>(slot)] : SelectionMode::New;
}

void CanvasWidget::set_selection_mode_for_tool(CanvasTool tool, SelectionMode mode) {
    const int slot = selection_tool_index(tool);
    if (slot < 0) {
        return;
    }
    selection_modes_by_tool_[static_cast<std::size_t>(slot)] = mode;
    // The live mode, cursor and callback follow only when the tool is the current one. For another
    // tool the slot simply waits until that tool is loaded.
    if (tool == tool_) {
        selection_mode_ = mode;
        update_tool_cursor();
        notify_selection_mode_changed();
    }
}

// A tool without a slot leaves selection_mode_ as the previous tool had it. The callback runs in
// either case.
void CanvasWidget::load_selection_mode_for_tool() {
    if (const int slot = selection_tool_index(tool_); slot >= 0) {
        selection_mode_ = selection_modes_by_tool_[static_cast<std::size_t>(slot)];
    }
    notify_selection_mode_changed();
}

// With nothing selected the modifiers are ignored and the chosen mode applies. Otherwise held keys
// override the mode for this operation without changing selection_mode_.
SelectionMode CanvasWidget::selection_operation(Qt::KeyboardModifiers modifiers) const {
    if (selection_region_.isEmpty()) {
        return selection_mode_;
    }
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool subtract = tool_modifier_held(ToolModifierRole::SelectionSubtract, tool_, modifiers);
    // Both keys together must be tested first, or Shift alone would claim the case and give Add.
    if (shift && subtract) {
        return SelectionMode::Intersect;
    }
    if (shift) {
        return SelectionMode::Add;
    }
    if (subtract) {
        return SelectionMode::Subtract;
    }
    return selection_mode_;
}

SelectionMode CanvasWidget::effective_selection_mode() const {
    return selection_operation(QGuiApplication::keyboardModifiers());
}

void CanvasWidget::set_selection_mode_changed_callback(std::function<void(SelectionMode)> callback) {
    selection_mode_changed_callback_ = nullptr;
    selection_mode_changed_callback_ = std::move(callback);
}

void CanvasWidget::set_marquee_fixed_size(int width, int height) noexcept {
    // Zero and negative sides become 1, so the fixed size is never empty.
    const auto side = [](int value) { return value < 2 ? 1 : std::min(value, kMaxMarqueeSide); };
    marquee_fixed_size_ = QSize(side(width), side(height));
}

void CanvasWidget::set_marquee_corner_radius(int radius) noexcept {
    marquee_corner_radius_ = std::clamp(radius, 0, kMaxMarqueeCornerRadius);
}

void CanvasWidget::set_selection_feather_radius(int radius) noexcept {
    selection_feather_radius_ = std::clamp(radius, 0, kMaxSelectionFeather);
}

// ---- Queries.

QRect CanvasWidget::document_rect() const {
    return document_ != nullptr ? QRect(0, 0, document_->width(), document_->height()) : QRect();
}

std::optional<QRect> CanvasWidget::selected_document_rect() const {
    if (selection_region_.isEmpty()) {
        return std::nullopt;
    }
    return selection_region_.boundingRect();
}

// A stored soft mask takes precedence over the region, whose pixels otherwise count as 255. Code
// that makes the selection hard must therefore clear the mask as well as set the region.
std::uint8_t CanvasWidget::selection_alpha_at(QPoint point) const {
    if (selection_region_.isEmpty()) {
        return 0;
    }
    if (!selection_mask_.isNull()) {
        return selection_mask_alpha_at(selection_mask_, selection_mask_rect_, point);
    }
    // A region of more than four rectangles is answered from a bitmap, which costs the same
    // however many parts it has. Simpler regions are asked directly and build no bitmap.
    if (selection_region_.rectCount() > 4) {
        return selection_lookup_contains(point) ? 255 : 0;
    }
    return selection_region_.contains(point) ? 255 : 0;
}

// An empty selection places no limit, so every point counts as contained, although
// selection_alpha_at() gives 0 there. Callers that need actual coverage must not mix the two.
bool CanvasWidget::selection_contains(QPoint point) const {
    return selection_region_.isEmpty() || selection_alpha_at(point) > 0;
}

// Builds one bit per pixel of the bounding rectangle on first use. It is const but fills cached
// members, and the mutex lets concurrent readers arrive together while one of them does the work.
void CanvasWidget::build_selection_lookup() const {
    const std::lock_guard lock(selection_lookup_mutex_);
    // Checked again under the lock, since another thread may have finished the build while this
    // one waited. The mutex supplies the ordering, so a relaxed load is enough.
    if (selection_lookup_valid_.load(std::memory_order_relaxed)) {
        return;
    }
    const QRect bounds = selection_region_.boundingRect();
    // Rounds each row up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    // selection_lookup_contains() must use the same formula.
    const std::size_t stride = (static_cast<std::size_t>(std::max(bounds.width(), 0)) + 7) / 8;
    std::vector<std::uint8_t> bits;
    try {
        bits.assign(stride * static_cast<std::size_t>(std::max(bounds.height(), 0)), 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory is not an error here. The empty bitmap is still published as
        // valid, so readers fall back to the region and the allocation is not retried until the
        // selection changes.
        bits.clear();
    }
    if (!bits.empty()) {
        for (const QRect& part : selection_region_) {
            const int first = part.left() - bounds.x();
            // QRect::right() and bottom() are inclusive, hence the <= in both loops.
            const int last = part.right() - bounds.x();
            for (int y = part.top(); y <= part.bottom(); ++y) {
                std::uint8_t* row = bits.data() + static_cast<std::size_t>(y - bounds.y()) * stride;
                for (int offset = first; offset <= last; ++offset) {
                    // The lowest bit is the leftmost pixel: offset 10 lands in byte 1, bit 2.
                    row[offset / 8] = static_cast<std::uint8_t>(row[offset / 8] | (1u << (offset % 8)));
                }
            }
        }
    }
    selection_lookup_rect_ = bounds;
    selection_lookup_bits_ = std::move(bits);
    // Must stay the last write. The release store pairs with the acquire load in
    // selection_lookup_contains(), so a reader that sees true also sees the finished rectangle and
    // bits.
    selection_lookup_valid_.store(true, std::memory_order_release);
}

bool CanvasWidget::selection_lookup_contains(QPoint point) const {
    if (!selection_lookup_valid_.load(std::memory_order_acquire)) {
        try {
            build_selection_lookup();
        } catch (...) {
            // If the build throws, for example while locking, the query still gets its answer from
            // the region, only more slowly.
            return selection_region_.contains(point);
        }
    }
    if (selection_lookup_bits_.empty()) {
        return selection_region_.contains(point);
    }
    // The bounds test has to precede the index arithmetic, which would otherwise read outside the
    // bitmap for a point left of or above the rectangle.
    if (!selection_lookup_rect_.contains(point)) {
        return false;
    }
    const std::size_t stride = (static_cast<std::size_t>(selection_lookup_rect_.width()) + 7) / 8;
    const int offset = point.x() - selection_lookup_rect_.x();
    const std::uint8_t byte =
        selection_lookup_bits_[static_cast<std::size_t>(point.y() - selection_lookup_rect_.y()) * stride +
                               static_cast<std::size_t>(offset / 8)];
    return ((byte >> (offset % 8)) & 1u) != 0;
}

void CanvasWidget::invalidate_selection_lookup() {
    // No band worker reads the lookup while the selection changes.
    selection_lookup_valid_.store(false, std::memory_order_release);
    selection_lookup_bits_.clear();
    // clear() alone keeps the capacity, and for a large selection the bitmap is worth giving back.
    selection_lookup_bits_.shrink_to_fit();
    selection_lookup_rect_ = QRect();
}

QRegion CanvasWidget::selection_region_from_mask(const QImage& mask, const QRect& rect, std::uint8_t threshold) {
    return region_from_alpha_mask(mask, rect, threshold);
}

bool CanvasWidget::selection_mask_has_partial_alpha(const QImage& mask) { return mask_has_partial_alpha(mask); }

// Returns coverage with its origin at rect's top left corner, and with 0 wherever rect reaches
// beyond the selection. Smoothing and feathering rely on that zero border around the selected
// area.
PixelBuffer CanvasWidget::selection_coverage_buffer(const QRect& rect) const {
    if (rect.isEmpty()) {
        return PixelBuffer(0, 0, PixelFormat::gray8());
    }
    PixelBuffer buffer(rect.width(), rect.height(), PixelFormat::gray8());
    buffer.clear(0);
    if (selection_region_.isEmpty()) {
        return buffer;
    }
    // No mask means a hard selection: each rectangle of the region is written as full coverage.
    // The intersection with rect keeps the writes inside the buffer.
    if (selection_mask_.isNull()) {
        for (const QRect& part : selection_region_.intersected(rect)) {
            for (int y = part.top(); y <= part.bottom(); ++y) {
                std::uint8_t* row = buffer.row(y - rect.y()).data();
                std::memset(row + (part.left() - rect.x()), 255, static_cast<std::size_t>(part.width()));
            }
        }
        return buffer;
    }
    // Only the overlap is copied, with separate offsets into mask and buffer. For a mask at x 10
    // and a rect at x 15, copying starts at mask column 5 and buffer column 0.
    const QRect common = selection_mask_rect_.intersected(rect);
    for (int y = common.top(); y <= common.bottom(); ++y) {
        const std::uint8_t* source =
            selection_mask_.constScanLine(y - selection_mask_rect_.y()) + (common.left() - selection_mask_rect_.x());
        std::uint8_t* row = buffer.row(y - rect.y()).data() + (common.left() - rect.x());
        std::memcpy(row, source, static_cast<std::size_t>(common.width()));
    }
    return buffer;
}

PixelBuffer CanvasWidget::selection_as_grayscale() const {
    if (document_ == nullptr) {
        return PixelBuffer(0, 0, PixelFormat::gray8());
    }
    // While the quick mask is active its pixels stand for the selection, and the stored region and
    // mask are not consulted.
    if (quick_mask_.active && !quick_mask_.pixels.empty()) {
        if (!quick_mask_.selected_areas) {
            return quick_mask_.pixels;
        }
        // With selected_areas set the painted values mean the opposite, so a copy is inverted, 255
        // becoming 0 and 55 becoming 200. The quick mask's own pixels stay as they are.
        PixelBuffer coverage = quick_mask_.pixels;
        for (std::uint8_t& value : coverage.mutable_bytes()) {
            value = static_cast<std::uint8_t>(255 - value);
        }
        return coverage;
    }
    return selection_coverage_buffer(document_rect());
}

// ---- Replacing the selection.

void CanvasWidget::selection_changed() {
    ++selection_outline_revision_;
    selection_brush_selection_changed();
    reset_selection_outline_caches();
    invalidate_selection_lookup();
}

void CanvasWidget::invalidate_selection_outline() { selection_changed(); }

// For a selection that only moves: the outline caches are offset by delta instead of being thrown
// away. The lookup is tied to absolute positions and still has to go. The region and mask
// themselves are not touched here.
void CanvasWidget::shift_selection_outline(QPoint delta) {
    ++selection_outline_revision_;
    selection_brush_selection_changed();
    offset_selection_outline_caches(delta);
    invalidate_selection_lookup();
}

void CanvasWidget::show_status(const QString& text) {
    if (status_callback_) {
        status_callback_(text);
    }
}

// Makes the selection hard. The mask has to be cleared too, because selection_alpha_at() prefers
// it over the region. Without a document the region is stored unclipped.
void CanvasWidget::set_selection_from_region(QRegion region) {
    selection_changed();
    if (document_ != nullptr) {
        region = region.intersected(document_rect());
    }
    selection_region_ = region;
    selection_outline_region_ = region;
    selection_mask_rect_ = QRect();
    selection_mask_ = QImage();
    active_marquee_shape_.reset();
    refresh_info_display();
    follow_selection_into_crop_session();
}

// Stores a mask only when it adds something to the region: it must be 8-bit grayscale, match the
// rectangle's size and hold partial alpha. Otherwise the selection becomes hard, so a non-null
// selection_mask_ set here means a soft selection.
void CanvasWidget::set_selection_from_mask(QRegion region, QRect rect, QImage mask) {
    selection_changed();
    active_marquee_shape_.reset();
    if (document_ != nullptr) {
        const QRect bounds = document_rect();
        region = region.intersected(bounds);
        const QRect clipped = rect.intersected(bounds);
        if (clipped != rect && !mask.isNull() && !clipped.isEmpty()) {
            // Crops the mask along with its rectangle. A rect at x -5, 20 wide, becomes x 0, 15
            // wide, and the copy starts at mask column 5. Without this the size check below would
            // fail and the soft edge would be lost.
            mask = mask.copy(clipped.translated(-rect.topLeft()));
        }
        rect = clipped;
    }
    selection_region_ = region;
    if (!region.isEmpty() && !mask.isNull() && mask.format() == QImage::Format_Grayscale8 &&
        mask.size() == rect.size() && mask_has_partial_alpha(mask)) {
        selection_mask_rect_ = rect;
        // The outline follows the half-coverage line rather than the outermost faint pixel. If
        // coverage is too low everywhere to reach 128, the full region is used so that the
        // selection still has an outline.
        selection_outline_region_ = region_from_alpha_mask(mask, rect, 128);
        if (selection_outline_region_.isEmpty()) {
            selection_outline_region_ = selection_region_;
        }
        selection_mask_ = std::move(mask);
    } else {
        selection_outline_region_ = selection_region_;
        selection_mask_rect_ = QRect();
        selection_mask_ = QImage();
    }
    refresh_info_display();
    follow_selection_into_crop_session();
}

// Coverage that does not fit the rectangle, or is not gray8, clears the selection.
// apply_grayscale_to_selection() differs: on a mismatch it leaves the selection alone.
void CanvasWidget::set_selection_from_coverage(const QRect& rect, const PixelBuffer& coverage) {
    if (rect.isEmpty() || coverage.format() != PixelFormat::gray8() || coverage.width() != rect.width() ||
        coverage.height() != rect.height()) {
        set_selection_from_mask(QRegion(), QRect(), QImage());
        return;
    }
    QImage mask = selection_alpha_from_gray8(coverage);
    // Threshold 1 keeps faintly covered pixels in the region, so the region spans the whole soft
    // edge and is empty only when no coverage is left.
    QRegion region = region_from_alpha_mask(mask, rect, 1);
    set_selection_from_mask(std::move(region), rect, std::move(mask));
}

void CanvasWidget::apply_grayscale_to_selection(const PixelBuffer& buffer) {
    if (document_ == nullptr || buffer.format() != PixelFormat::gray8() || buffer.width() != document_->width() ||
        buffer.height() != document_->height()) {
        return;
    }
    QImage mask = selection_alpha_from_gray8(buffer);
    const QRect rect = document_rect();
    QRegion region = region_from_alpha_mask(mask, rect, 1);
    set_selection_from_mask(std::move(region), rect, std::move(mask));
}

void CanvasWidget::select_all() {
    if (document_ == nullptr) {
        return;
    }
    QRect rect = document_rect();
    if (const std::optional<std::uint64_t> active = document_->active_layer_id()) {
        // The artboard that holds the active layer (or is it) limits the selection.
        const std::uint64_t id = *active;
        std::optional<QRect> artboard;
        // A std::function, since a lambda cannot call itself by name. The owner is passed down by
        // value, so an artboard applies to its own subtree and not to the siblings that follow.
        const std::function<bool(const std::vector<Layer>&, std::optional<QRect>)> find =
            [&](const std::vector<Layer>& layers, std::optional<QRect> owner) {
                for (const Layer& layer : layers) {
                    std::optional<QRect> here = owner;
                    if (layer.artboard()) {
                        const Rect& board = layer.artboard()->bounds;
                        here = QRect(board.x, board.y, board.width, board.height);
                    }
                    // Tested after the artboard lookup, so an active layer that is itself an
                    // artboard is limited by its own bounds. Of nested artboards the innermost
                    // wins.
                    if (layer.id() == id) {
                        artboard = here;
                        return true;
                    }
                    if (find(layer.children(), here)) {
                        return true;
                    }
                }
                return false;
            };
        find(document_->layers(), std::nullopt);
        if (artboard) {
            // An artboard lying completely outside the document leaves an empty rectangle, and the
            // selection then becomes empty.
            rect = rect.intersected(*artboard);
        }
    }
    set_selection_from_region(QRegion(rect));
    update();
}

void CanvasWidget::clear_selection() {
    // Remembered only when something was selected, so clearing twice does not overwrite the useful
    // snapshot with an empty one. The quick mask is dropped, which leaves only the selection
    // itself in previous_selection_.
    if (!selection_region_.isEmpty()) {
        previous_selection_ = capture_selection_snapshot();
        previous_selection_.quick_mask.reset();
        previous_selection_.quick_mask_selected_areas = false;
    }
    set_selection_from_region(QRegion());
    set_selection_edges_visible(true);
    update();
}

// Goes through a snapshot rather than the plain setter so that an active quick mask is refreshed
// as well. Without a document the result is an empty selection.
void CanvasWidget::select_region(const QRegion& region) {
    const QRegion clipped = document_ != nullptr ? region.intersected(document_rect()) : QRegion();
    apply_selection_snapshot(SelectionSnapshot(clipped));
}

void CanvasWidget::smooth_selection(int radius) {
    if (document_ == nullptr || selection_region_.isEmpty() || radius < 1) {
        return;
    }
    const int n = std::min(radius, 500);
    // The area grows by the radius on each side so that the smoothed edge has room to move
    // outwards: x 100 to 199 with radius 10 becomes 90 to 209, cut at the document edge. The
    // document size is passed on separately, as the area alone does not tell where the canvas
    // ends.
    const QRect area = selection_region_.boundingRect().adjusted(-n, -n, n, n).intersected(document_rect());
    if (area.isEmpty()) {
        return;
    }
    const PixelBuffer coverage = selection_coverage_buffer(area);
    const PixelBuffer result = smooth_selection_mask(coverage, Rect{area.x(), area.y(), area.width(), area.height()}, document_->width(), document_->height(), n);
    set_selection_from_coverage(area, result);
    // Read after the new selection is stored, because smoothing can erase small shapes entirely
    // and the message depends on that result.
    show_status(selection_region_.isEmpty() ? tr("Smoothing removed the whole selection")
                                            : tr("Smoothed selection by %1 px").arg(n));
    update();
}

void CanvasWidget::feather_selection(double radius) {
    // Written as a negated comparison so that NaN is rejected together with zero and negative
    // radii.
    if (document_ == nullptr || !(radius > 0.0) || selection_region_.isEmpty()) {
        return;
    }
    const double r = radius < 0.1 ? 0.1 : std::min(radius, 1000.0);
    // The fade spreads beyond the old edge, so the buffer is padded first. Without the padding the
    // blur would be cut off at the old bounding box. feather_selection_mask() then works on the
    // buffer in place.
    const int pad = selection_feather_padding(r);
    const QRect area = selection_region_.boundingRect().adjusted(-pad, -pad, pad, pad).intersected(document_rect());
    if (area.isEmpty()) {
        return;
    }
    PixelBuffer coverage = selection_coverage_buffer(area);
    feather_selection_mask(coverage, r);
    set_selection_from_coverage(area, coverage);
    show_status(tr("Feathered selection by %1 px").arg(QLocale().toString(r, 'g', 6)));
    update();
}

// ---- Combining with the before-edit selection.

QRegion CanvasWidget::combine_selection(const QRegion& region) const {
    const QRegion& base = selection_before_edit_.region;
    const SelectionMode op = gesture_selection_operation_;
    if (region.isEmpty()) {
        return base;
    }
    // Nothing can be subtracted from an empty base, so the result is empty. The other modes,
    // Intersect included, take the new shape as it is, in line with the mask version below.
    if (base.isEmpty()) {
        return op == SelectionMode::Subtract ? QRegion() : region;
    }
    switch (op) {
        case SelectionMode::Add: return base.united(region);
        case SelectionMode::Subtract: return base.subtracted(region);
        case SelectionMode::Intersect: return base.intersected(region);
        case SelectionMode::New:
        default: return region;
    }
}

void CanvasWidget::combine_selection_from_region(const QRegion& region) {
    // Plain region arithmetic is enough when the base is hard or is being replaced. A soft base
    // needs its partial coverage kept, so the shape is turned into a hard mask and combined pixel
    // by pixel.
    if (selection_before_edit_.mask.isNull() ||
        (gesture_selection_operation_ == SelectionMode::New && !region.isEmpty())) {
        set_selection_from_region(combine_selection(region));
        return;
    }
    const QRect rect = region.boundingRect();
    QImage mask = hard_mask_from_region(region, rect);
    combine_selection_from_mask(region, rect, std::move(mask));
}

void CanvasWidget::combine_selection_from_mask(QRect rect, QImage mask) {
    QRegion region = region_from_alpha_mask(mask, rect, 1);
    combine_selection_from_mask(std::move(region), rect, std::move(mask));
}

// Combines with the selection captured before the gesture, not with the current one. It can
// therefore run repeatedly while a shape is dragged without the intermediate results piling up.
// capture_selection_before_edit() must have run first.
void CanvasWidget::combine_selection_from_mask(QRegion region, QRect rect, QImage mask) {
    const SelectionMode op = known_mode(gesture_selection_operation_);
    const SelectionSnapshot& base = selection_before_edit_;
    // An empty shape clears the selection in New mode. In the other modes it brings back the
    // earlier selection, undoing what a previous step of the same gesture may have shown.
    if (region.isEmpty() || rect.isEmpty() || mask.isNull()) {
        if (op == SelectionMode::New) {
            set_selection_from_region(QRegion());
        } else {
            restore_selection_before_edit();
        }
        return;
    }
    if (op == SelectionMode::New) {
        set_selection_from_mask(std::move(region), rect, std::move(mask));
        return;
    }
    const bool base_soft = !base.mask.isNull();
    if (!base_soft && base.region.isEmpty()) {
        if (op == SelectionMode::Subtract) {
            set_selection_from_mask(QRegion(), rect, QImage());
        } else {
            set_selection_from_mask(std::move(region), rect, std::move(mask));
        }
        return;
    }
    // The working rectangle must cover both inputs, or Add would lose the base outside the new
    // shape. A base of 10 by 10 at x 0 and a shape of 10 by 10 at x 20 give a rectangle 30 wide.
    QRect result = rect.united(base_soft ? base.mask_rect : base.region.boundingRect());
    if (document_ != nullptr) {
        result = result.intersected(document_rect());
    }
    if (result.isEmpty()) {
        set_selection_from_region(QRegion());
        return;
    }
    // The view only borrows pointers into selection_before_edit_, so it must not outlive this
    // call. A null alpha tells the combiner to take full coverage from the region.
    SelectionMaskBase view;
    view.region = &base.region;
    view.alpha = base_soft ? &base.mask : nullptr;
    view.alpha_rect = base.mask_rect;
    QImage combined = combine_selection_alpha(view, mask, rect, result, op);
    QRegion combined_region = region_from_alpha_mask(combined, result, 1);
    set_selection_from_mask(std::move(combined_region), result, std::move(combined));
}

// Runs a whole gesture in one call: capture, combine, record, clear. The snapshot is cleared last
// because the history step still needs it.
void CanvasWidget::apply_selection_mask(QRect rect, QImage mask, SelectionMode mode, const QString& label) {
    if (document_ == nullptr) {
        return;
    }
    set_selection_edges_visible(true);
    capture_selection_before_edit();
    // The combine functions read their mode from this member, so it is swapped in for the call and
    // then put back for the tool that owns it.
    const SelectionMode kept = gesture_selection_operation_;
    gesture_selection_operation_ = mode;
    combine_selection_from_mask(rect, std::move(mask));
    gesture_selection_operation_ = kept;
    record_selection_history(label, selection_snapshot_before_edit(), false);
    clear_selection_before_edit();
    refresh_info_display();
    update();
}

// ---- Before-edit protocol, snapshots and history.

SelectionSnapshot CanvasWidget::capture_selection_snapshot() const {
    SelectionSnapshot snapshot;
    snapshot.region = selection_region_;
    snapshot.outline_region = selection_outline_region_;
    snapshot.mask_rect = selection_mask_rect_;
    snapshot.mask = selection_mask_;
    snapshot.marquee_shape = active_marquee_shape_;
    if (quick_mask_.active) {
        snapshot.quick_mask = quick_mask_.pixels;
    }
    return snapshot;
}

// Leaves out the quick mask, since restore_selection_before_edit() puts back the selection fields
// alone. Each capture replaces the one before.
void CanvasWidget::capture_selection_before_edit() {
    selection_before_edit_ = capture_selection_snapshot();
    selection_before_edit_.quick_mask.reset();
    selection_before_edit_.quick_mask_selected_areas = false;
}

void CanvasWidget::clear_selection_before_edit() { selection_before_edit_ = SelectionSnapshot(); }

// Keeps selection_before_edit_ intact, so a gesture can go back to it and combine again.
void CanvasWidget::restore_selection_before_edit() {
    selection_changed();
    put_selection(selection_before_edit_);
    refresh_info_display();
}

SelectionSnapshot CanvasWidget::selection_snapshot_before_edit() const {
    SelectionSnapshot snapshot = selection_before_edit_;
    snapshot.quick_mask.reset();
    snapshot.quick_mask_selected_areas = false;
    return snapshot;
}

// Only assigns the fields. Callers run selection_changed() first and refresh the display
// afterwards.
void CanvasWidget::put_selection(const SelectionSnapshot& snapshot) {
    selection_region_ = snapshot.region;
    // A snapshot may carry a region without an outline. The region then serves as the outline, so
    // the selection does not end up without one.
    selection_outline_region_ =
        snapshot.outline_region.isEmpty() && !snapshot.region.isEmpty() ? snapshot.region : snapshot.outline_region;
    selection_mask_rect_ = snapshot.mask_rect;
    selection_mask_ = snapshot.mask;
    active_marquee_shape_ = snapshot.marquee_shape;
}

void CanvasWidget::apply_selection_snapshot(const SelectionSnapshot& snapshot) {
    selection_changed();
    put_selection(snapshot);
    if (quick_mask_.active) {
        // The quick mask shows the restored state: its own pixels, or the
        // coverage of the selection just restored.
        if (snapshot.quick_mask) {
            quick_mask_.pixels = *snapshot.quick_mask;
        } else {
            // selection_as_grayscale() returns the quick mask's own pixels while it is active.
            // Switching it off for this one call makes it read the selection that was just
            // restored.
            quick_mask_.active = false;
            quick_mask_.pixels = selection_as_grayscale();
            quick_mask_.active = true;
        }
        // The revision is raised and the callback run after the pixels are in place, so a listener
        // that reads them gets the new ones.
        ++quick_mask_.revision;
        if (quick_mask_changed_callback_) {
            quick_mask_changed_callback_();
        }
    } else if (snapshot.quick_mask) {
        // The snapshot was taken in quick mask mode, which is now off, so its pixels are turned
        // into a selection that replaces the fields just restored. If their size does not fit the
        // document, those fields stay.
        apply_grayscale_to_selection(*snapshot.quick_mask);
    }
    refresh_info_display();
    update();
}

// Compares the present state with the one before and passes on the earlier one, the state an undo
// returns to. Call it after the change, with a snapshot taken ahead of it.
void CanvasWidget::record_selection_history(const QString& label, const SelectionSnapshot& before, bool mergeable) {
    if (!selection_history_callback_) {
        return;
    }
    const SelectionSnapshot now = capture_selection_snapshot();
    // A command that ended where it began adds no step. The outline is not compared, as it follows
    // from the region and mask.
    if (now.region == before.region && now.mask_rect == before.mask_rect && now.mask == before.mask &&
        now.marquee_shape == before.marquee_shape && same_quick_mask(now.quick_mask, before.quick_mask)) {
        return;
    }
    selection_history_callback_(label, before, mergeable);
}

// The snapshot here keeps the quick mask, so a command that alters only its pixels still yields a
// history step. An empty command changes nothing and is therefore not recorded.
void CanvasWidget::run_selection_command(const QString& label, const std::function<void()>& command) {
    const SelectionSnapshot before = capture_selection_snapshot();
    if (command) {
        command();
    }
    record_selection_history(label, before, false);
}

void CanvasWidget::set_selection_history_callback(
    std::function<void(const QString& label, SelectionSnapshot before, bool mergeable)> callback) {
    selection_history_callback_ = nullptr;
    selection_history_callback_ = std::move(callback);
}

void CanvasWidget::set_status_callback(std::function<void(const QString&)> callback) {
    status_callback_ = nullptr;
    status_callback_ = std::move(callback);
}
// ---- Pixel writes limited by the selection.

PixelBuffer pixels_scaled_by_selection_coverage(const CanvasWidget& canvas, const PixelBuffer& pixels,
                                                const QRect& rect) {
    const PixelFormat format = pixels.format();
    const bool rgb8 = format.depth == BitDepth::u8 && format.color_model == ColorMode::rgb;
    // Input other than 8-bit RGB with three or four channels, or of a size that differs from rect,
    // comes back unchanged. Only past this check can the loop read three color bytes per pixel and
    // match columns to coverage.
    if (!rgb8 || (format.channel_count != 3 && format.channel_count != 4) || pixels.width() != rect.width() ||
        pixels.height() != rect.height() || pixels.empty()) {
        return pixels;
    }
    PixelBuffer limited(pixels.width(), pixels.height(), PixelFormat::rgba8());
    const FilterSelection selection = filter_selection(canvas);
    const std::size_t channels = format.channel_count;
    // One row of coverage, refilled for each y, so the scratch memory grows with the width and not
    // with the area.
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(rect.width()));
    for (int y = 0; y < rect.height(); ++y) {
        filter_selection_coverage_row(selection, rect, y, coverage.data());
        const std::uint8_t* source = pixels.row(y).data();
        std::uint8_t* target = limited.row(y).data();
        for (int x = 0; x < rect.width(); ++x) {
            const std::uint8_t* in = source + static_cast<std::size_t>(x) * channels;
            std::uint8_t* out = target + static_cast<std::size_t>(x) * 4;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // Three-channel pixels have no alpha of their own and count as opaque. The output is
            // RGBA in either case, because the coverage needs an alpha channel to go into.
            const unsigned alpha = channels == 4 ? in[3] : 255u;
            // Adding 127 rounds to the nearest value: alpha 200 at coverage 127 gives (25400 +
            // 127) / 255 = 100, where plain division would give 99. Full coverage returns the
            // alpha unchanged. The color is not multiplied, so the result stays unpremultiplied.
            out[3] = static_cast<std::uint8_t>((alpha * coverage[static_cast<std::size_t>(x)] + 127u) / 255u);
        }
    }
    return limited;
}

}  // namespace velmor::ui

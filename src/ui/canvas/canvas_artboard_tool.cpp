// The Artboard tool on the canvas: a drag on empty space creates an
// artboard, a drag on one moves it (Alt copies), its eight handles resize it,
// the "+" buttons add one beside it, a label double-click renames it and the
// arrows nudge it. The canvas changes nothing itself: every edit leaves as
// an ArtboardEditRequest through the callback the window installed.

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/drag_geometry.h"
#include "ui/render/document_image.h"

namespace velmor::ui {

namespace {

using Handle = CanvasWidget::TransformHandle;
using Mode = CanvasWidget::ArtboardDragMode;

// Both values are in widget pixels, so the buttons keep their size and gap at any zoom. The
// distance runs from the artboard's edge to the button's centre: 22 less half of 18 leaves a gap
// of 13 pixels.
constexpr double kAddButtonDistance = 22.0;
constexpr double kAddButtonSize = 18.0;

// Rounds to the nearest pixel with halves going away from zero, so 2.5 becomes 3 and -2.5 becomes
// -3. A plain cast would cut towards zero and shift points differently on either side of the
// origin.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

[[nodiscard]] QRect qrect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// The four side tests overlap at the corners: TopLeft answers true to left_side and to top_side.
// That lets the resize code move each edge by itself without a case per handle. None, Inside and
// Rotate answer false to all four.
[[nodiscard]] bool left_side(Handle h) noexcept {
    return h == Handle::TopLeft || h == Handle::BottomLeft || h == Handle::Left;
}
[[nodiscard]] bool right_side(Handle h) noexcept {
    return h == Handle::TopRight || h == Handle::Right || h == Handle::BottomRight;
}
[[nodiscard]] bool top_side(Handle h) noexcept {
    return h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight;
}
[[nodiscard]] bool bottom_side(Handle h) noexcept {
    return h == Handle::BottomRight || h == Handle::Bottom || h == Handle::BottomLeft;
}
[[nodiscard]] bool corner(Handle h) noexcept {
    return h == Handle::TopLeft || h == Handle::TopRight || h == Handle::BottomRight || h == Handle::BottomLeft;
}

// Keeps a computed side from collapsing: 0.3 would round to 0 and comes back as 1.
[[nodiscard]] int rounded_at_least_one(double v) { return std::max(1, static_cast<int>(std::round(v))); }

// The top-level artboard of that id, or null.
[[nodiscard]] const Layer* top_level_artboard(const Document& document, std::uint64_t id) {
    for (const Layer& layer : document.layers()) {
        if (layer.id() == id) {
            // The first layer with the id ends the search. When it is an ordinary layer the result
            // is null, so callers may use the artboard's bounds without a further test.
            return layer_is_artboard(layer) ? &layer : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

// Replaces whatever callback was installed before. An empty function is allowed and simply makes
// the requests go nowhere.
void CanvasWidget::set_artboard_edit_requested_callback(std::function<void(const ArtboardEditRequest&)> callback) {
    artboard_edit_requested_callback_ = std::move(callback);
}

// The callback runs before this returns, so the document may already have changed by then. Callers
// must not go on using a Layer pointer they fetched before the request.
void CanvasWidget::request_artboard_edit(const ArtboardEditRequest& request) const {
    if (artboard_edit_requested_callback_) {
        artboard_edit_requested_callback_(request);
    }
}

// Starts from the active layer and asks for the artboard that owns it, so the layer itself need
// not be an artboard. Handles, add buttons and the Artboard tool's nudge work on this result.
std::optional<std::uint64_t> CanvasWidget::selected_artboard_id() const {
    if (document_ == nullptr || !document_->active_layer_id()) {
        return std::nullopt;
    }
    const Layer* owner = artboard_owning_layer(*document_, *document_->active_layer_id());
    return owner != nullptr ? std::optional<std::uint64_t>(owner->id()) : std::nullopt;
}

// Stricter than selected_artboard_id: the selection itself must come down to one top-level
// artboard. An empty selection falls back to the active layer, while two selected artboards give
// no result.
std::optional<std::uint64_t> CanvasWidget::selected_root_artboard_id() const {
    if (document_ == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> ids = selected_layer_ids_;
    if (ids.empty()) {
        if (!document_->active_layer_id()) {
            return std::nullopt;
        }
        ids = {*document_->active_layer_id()};
    } else {
        // The selection is reduced by root_drop_layer_ids before it is counted, so the test for a
        // single id below applies to the reduced list and not to the raw selection.
        ids = root_drop_layer_ids(document_->layers(), ids);
    }
    if (ids.size() != 1 || top_level_artboard(*document_, ids.front()) == nullptr) {
        return std::nullopt;
    }
    return ids.front();
}

QFont CanvasWidget::artboard_label_font() const {
    QFont font = this->font();
    // Qt reports a point size of -1 for a font that was set in pixels, which is when 8.5 is used.
    // Otherwise the label is half a point smaller than the widget's font but at least 7: 9 gives
    // 8.5, and 7 stays 7.
    const double size = font.pointSizeF() > 0.0 ? font.pointSizeF() - 0.5 : 8.5;
    font.setPointSizeF(std::max(size, 7.0));
    return font;
}

// Works in widget coordinates: the label sits 4 pixels above the artboard's top left corner and is
// one text line high. Its width is the name's width, cut at the widget's edge and at a
// neighbouring label.
QRectF CanvasWidget::artboard_label_widget_rect(const Layer& artboard) const {
    if (!artboard.artboard()) {
        return {};
    }
    const QFontMetricsF metrics(artboard_label_font());
    const Rect& bounds = artboard.artboard()->bounds;
    const QPointF origin = widget_position_f(QPointF(bounds.x, bounds.y));
    const double line = metrics.height();
    double right = origin.x() + metrics.horizontalAdvance(QString::fromStdString(artboard.name())) + 2.0;
    // The text may run up to 2 pixels before the widget's right edge, or before the vertical
    // scroll bar while that is visible.
    double limit = width() - 2.0;
    if (vertical_scroll_bar_ != nullptr && vertical_scroll_bar_->isVisible()) {
        limit -= vertical_scroll_bar_->width();
    }
    right = std::min(right, limit);
    if (document_ != nullptr) {
        // A label stops short of the next artboard's label on its line.
        for (const Layer* other : document_artboards(std::as_const(*document_))) {
            if (other == &artboard || other->id() == artboard.id() || !other->visible()) {
                continue;
            }
            const Rect& b = other->artboard()->bounds;
            const QPointF p = widget_position_f(QPointF(b.x, b.y));
            // Only an artboard that starts inside this label's present span and within one line
            // height of it counts. The span shrinks as the loop runs: from 100 to 300, a neighbour
            // at 250 cuts it to 244 and one at 180 cuts it further to 174.
            if (p.x() > origin.x() && p.x() < right && std::abs(p.y() - origin.y()) <= line) {
                right = p.x() - 6.0;
            }
        }
    }
    // A close neighbour or the widget's edge could leave nothing to click, so 24 pixels are kept.
    // With the origin at 100 and a neighbour at 110 the cut would leave 4 pixels, and the label
    // still gets 24.
    const double label_width = std::max(right - origin.x(), 24.0);
    return QRectF(origin.x(), origin.y() - 4.0 - line, label_width, line);
}

// While the artboard names are switched off no label can be hit, so pressing and renaming by label
// are off as well.
std::optional<std::uint64_t> CanvasWidget::artboard_label_at(QPoint widget_point) const {
    if (document_ == nullptr || !extra_shown(ViewExtra::ArtboardNames)) {
        return std::nullopt;
    }
    const QPointF point = upright_overlay_point(QPointF(widget_point));
    for (const Layer* board : document_artboards(std::as_const(*document_))) {
        // Two pixels of slack on each side make the thin text line easier to hit. Where labels
        // overlap, the first one in the order of document_artboards wins.
        if (board->visible() && artboard_label_widget_rect(*board).adjusted(-2, -2, 2, 2).contains(point)) {
            return board->id();
        }
    }
    return std::nullopt;
}

// The side is an ArtboardSide passed as an int. For a box from x 100 with width 200, the right
// button's centre is at 322 and its square runs from 313 to 331.
QRectF CanvasWidget::artboard_add_button_widget_rect(const QRect& artboard_rect, int side) const {
    const QRectF box = widget_rect_for_document_rect(QRectF(artboard_rect));
    QPointF centre;
    switch (static_cast<ArtboardSide>(side)) {
        case ArtboardSide::Right:
            centre = QPointF(box.x() + box.width() + kAddButtonDistance, box.y() + box.height() / 2.0);
            break;
        case ArtboardSide::Bottom:
            centre = QPointF(box.x() + box.width() / 2.0, box.y() + box.height() + kAddButtonDistance);
            break;
        case ArtboardSide::Left:
            centre = QPointF(box.x() - kAddButtonDistance, box.y() + box.height() / 2.0);
            break;
        case ArtboardSide::Top:
            centre = QPointF(box.x() + box.width() / 2.0, box.y() - kAddButtonDistance);
            break;
    }
    return QRectF(centre.x() - kAddButtonSize / 2.0, centre.y() - kAddButtonSize / 2.0, kAddButtonSize, kAddButtonSize);
}

// Returns the ArtboardSide as an int, or -1 for no button; callers test for >= 0. The buttons do
// not react during a drag, nor when the owning artboard is not at the top level.
int CanvasWidget::artboard_add_button_at(QPoint widget_point) const {
    if (document_ == nullptr || tool_ != CanvasTool::Artboard || artboard_drag_active()) {
        return -1;
    }
    const std::optional<std::uint64_t> id = selected_artboard_id();
    const Layer* board = id ? top_level_artboard(*document_, *id) : nullptr;
    if (board == nullptr) {
        return -1;
    }
    const QRect rect = qrect(board->artboard()->bounds);
    const QPointF point = upright_overlay_point(QPointF(widget_point));
    // Top is left out here because the name label has to be tested before it.
    for (const ArtboardSide side : {ArtboardSide::Right, ArtboardSide::Bottom, ArtboardSide::Left}) {
        if (artboard_add_button_widget_rect(rect, static_cast<int>(side)).contains(point)) {
            return static_cast<int>(side);
        }
    }
    // The name label lies over the top button's place and wins.
    if (artboard_label_at(widget_point) == id) {
        // Only this artboard's own label blocks the button. The id holds a value at this point, so
        // a miss, which is nullopt, does not compare equal to it.
        return -1;
    }
    if (artboard_add_button_widget_rect(rect, static_cast<int>(ArtboardSide::Top)).contains(point)) {
        return static_cast<int>(ArtboardSide::Top);
    }
    return -1;
}

// Any result other than None means that the selected artboard exists at the top level. The press
// handler relies on this when it dereferences the id and the layer without checking again.
CanvasWidget::TransformHandle CanvasWidget::artboard_handle_at(QPoint widget_point) const {
    if (document_ == nullptr || tool_ != CanvasTool::Artboard) {
        return Handle::None;
    }
    const std::optional<std::uint64_t> id = selected_artboard_id();
    const Layer* board = id ? top_level_artboard(*document_, *id) : nullptr;
    if (board == nullptr) {
        return Handle::None;
    }
    const Handle handle = transform_handle_at(QPointF(widget_point), QRectF(qrect(board->artboard()->bounds)), 0.0,
                                              TransformHitZones::HandlesThenBox);
    // Inside must count as no handle so that a press on the body goes on to the move code. Rotate
    // is dropped because artboards are only moved and resized here.
    return handle == Handle::Inside || handle == Handle::Rotate ? Handle::None : handle;
}

QRect CanvasWidget::artboard_create_rect(QPoint anchor, QPoint point, Qt::KeyboardModifiers modifiers) const {
    int dx = point.x() - anchor.x();
    int dy = point.y() - anchor.y();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        // Shift makes a square from the longer distance and keeps each direction's sign. From
        // (100, 100) to (130, 80) the distances 30 and -20 become 30 and -30, giving a 30 by 30
        // box at (100, 70).
        const int m = std::max(std::abs(dx), std::abs(dy));
        dx = dx < 0 ? -m : m;
        dy = dy < 0 ? -m : m;
    }
    const int w = std::max(std::abs(dx), 1);
    const int h = std::max(std::abs(dy), 1);
    // Alt takes the anchor as the centre, so the box gets twice the dragged distance. Without
    // Shift the same drag gives 60 by 40 at (70, 80).
    if (modifiers.testFlag(Qt::AltModifier)) {
        return QRect(anchor.x() - w, anchor.y() - h, 2 * w, 2 * h);
    }
    return QRect(std::min(anchor.x(), anchor.x() + dx), std::min(anchor.y(), anchor.y() + dy), w, h);
}

// Computes from the rectangle at the press and not from the last preview, so rounding does not add
// up and Shift or Alt may change in the middle of a drag.
QRect CanvasWidget::artboard_resize_rect(QPoint point, Qt::KeyboardModifiers modifiers) const {
    const QRect& s = artboard_drag_.start_rect;
    const Handle h = artboard_drag_.handle;
    const int l = s.x();
    const int t = s.y();
    // The right and bottom edges are x + width and y + height. QRect::right() and bottom() are one
    // less and would make the artboard lose a pixel.
    const int r = s.x() + s.width();
    const int b = s.y() + s.height();
    // Zero stands for a free resize. Shift keeps the proportions only on a corner, and the height
    // test keeps the division from meeting zero.
    const double ratio = modifiers.testFlag(Qt::ShiftModifier) && corner(h) && s.height() >= 1
                             ? static_cast<double>(s.width()) / s.height()
                             : 0.0;
    if (modifiers.testFlag(Qt::AltModifier)) {
        const bool horizontal = left_side(h) || right_side(h);
        const bool vertical = top_side(h) || bottom_side(h);
        return center_anchored_handle_rect(s, horizontal, vertical, point, ratio);
    }
    // Edges the handle does not touch stay where they are. The handle may cross the opposite edge:
    // with edges at 100 and 300, the left handle pulled to 350 gives a box from 300 with width 50.
    const int x1 = left_side(h) ? point.x() : l;
    const int x2 = right_side(h) ? point.x() : r;
    const int y1 = top_side(h) ? point.y() : t;
    const int y2 = bottom_side(h) ? point.y() : b;
    int w = std::max(std::abs(x2 - x1), 1);
    int hh = std::max(std::abs(y2 - y1), 1);
    if (ratio <= 0.0) {
        return QRect(std::min(x1, x2), std::min(y1, y2), w, hh);
    }
    // The corner opposite the handle stays; the box grows from it towards the pointer.
    const int fixed_x = left_side(h) ? r : l;
    const int fixed_y = top_side(h) ? b : t;
    // The side that is too short for the ratio is lengthened, so the box does not fall short of
    // the pointer's distance. At ratio 2, a pull to 300 by 120 becomes 300 by 150, and one to 300
    // by 200 becomes 400 by 200.
    if (static_cast<double>(w) / hh > ratio) {
        hh = rounded_at_least_one(w / ratio);
    } else {
        w = rounded_at_least_one(ratio * hh);
    }
    const int left = fixed_x > point.x() ? fixed_x - w : fixed_x;
    const int top = fixed_y > point.y() ? fixed_y - hh : fixed_y;
    return QRect(left, top, w, hh);
}

// Tests the targets in a fixed order: add button, resize handle, name label, artboard body, empty
// canvas. The return value tells whether the press is used up. Only the mode set here lets later
// mouse moves act as a drag.
bool CanvasWidget::handle_artboard_press(const QMouseEvent* event) {
    if (tool_ != CanvasTool::Artboard || event->button() != Qt::LeftButton || document_ == nullptr) {
        return false;
    }
    if (edit_locked_) {
        // A locked canvas still uses up the press, so it does not fall through to other handling,
        // but no request is sent.
        return true;
    }
    const QPoint point = rounded(event->position());
    ArtboardDragState& drag = artboard_drag_;
    // Clears what an earlier drag or field preview left behind. Until dragged turns true the press
    // counts as a click.
    drag.field_preview = false;
    drag.press_widget = point;
    drag.press_document = document_position_f(event->position());
    drag.dragged = false;
    drag.duplicate = false;
    drag.ghost = QImage();
    drag.cover = QImage();
    // The button acts on the press itself and starts no drag, so the release that follows has
    // nothing to finish.
    if (const int side = artboard_add_button_at(point); side >= 0) {
        ArtboardEditRequest request;
        request.kind = ArtboardEditKind::AddAdjacent;
        request.artboard_id = selected_artboard_id();
        request.side = side;
        request_artboard_edit(request);
        return true;
    }
    if (const Handle handle = artboard_handle_at(point); handle != Handle::None) {
        const std::optional<std::uint64_t> id = selected_artboard_id();
        drag.mode = Mode::Resize;
        drag.artboard = id;
        drag.handle = handle;
        drag.start_rect = qrect(top_level_artboard(*document_, *id)->artboard()->bounds);
        drag.current_rect = drag.start_rect;
        return true;
    }
    // Comes before the body test, so a label that lies over another artboard selects its own
    // artboard and not the one beneath.
    if (handle_artboard_label_press(event)) {
        return true;
    }
    const QPoint document_point = document_position(point);
    const Layer* board = artboard_at(*document_, document_point.x(), document_point.y());
    if (board == nullptr) {
        drag.mode = Mode::Create;
        drag.artboard.reset();
        // The snapped anchor stays fixed for the whole drag. The 1 by 1 rectangle is only a start
        // value; finish_artboard_drag drops anything less than 2 pixels wide or high.
        drag.create_anchor = snapped_document_point(document_point);
        drag.current_rect = QRect(drag.create_anchor, QSize(1, 1));
        return true;
    }
    // The id is copied before the request goes out, since the board pointer may no longer be valid
    // once the callback has run.
    const std::uint64_t id = board->id();
    ArtboardEditRequest select;
    select.kind = ArtboardEditKind::Select;
    select.artboard_id = id;
    request_artboard_edit(select);
    // Selecting may have rebuilt the layer storage: the artboard is looked up again.
    if (document_ != nullptr) {
        if (const Layer* selected = top_level_artboard(*document_, id)) {
            begin_artboard_move_drag(*selected, event);
        }
    }
    return true;
}

// Does not depend on the Artboard tool for the selection: a label press selects with any tool that
// reaches this code. Only the Artboard and Move tools go on to a drag.
bool CanvasWidget::handle_artboard_label_press(const QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || document_ == nullptr || edit_locked_) {
        return false;
    }
    const std::optional<std::uint64_t> id = artboard_label_at(rounded(event->position()));
    if (!id) {
        return false;
    }
    ArtboardEditRequest select;
    select.kind = ArtboardEditKind::Select;
    select.artboard_id = id;
    request_artboard_edit(select);
    // The window may have replaced the document's layers while selecting.
    if (document_ == nullptr) {
        return true;
    }
    if (const Layer* board = top_level_artboard(*document_, *id);
        board != nullptr && (tool_ == CanvasTool::Artboard || tool_ == CanvasTool::Move)) {
        begin_artboard_move_drag(*board, event);
    }
    return true;
}

bool CanvasWidget::handle_artboard_label_double_click(const QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || document_ == nullptr || edit_locked_) {
        return false;
    }
    const std::optional<std::uint64_t> id = artboard_label_at(rounded(event->position()));
    if (!id) {
        return false;
    }
    // Drops a move that a press on the label may have left pending, so the rename does not start
    // with a drag in progress.
    cancel_artboard_drag();
    ArtboardEditRequest rename;
    rename.kind = ArtboardEditKind::Rename;
    rename.artboard_id = id;
    request_artboard_edit(rename);
    return true;
}

// Only arms the move. The images stay empty until the pointer has gone far enough, so a plain
// click costs no rendering.
void CanvasWidget::begin_artboard_move_drag(const Layer& artboard, const QMouseEvent* event) {
    if (!artboard.artboard()) {
        return;
    }
    ArtboardDragState& drag = artboard_drag_;
    drag.field_preview = false;
    drag.mode = Mode::Move;
    drag.artboard = artboard.id();
    drag.handle = Handle::None;
    drag.start_rect = qrect(artboard.artboard()->bounds);
    drag.current_rect = drag.start_rect;
    drag.press_widget = rounded(event->position());
    drag.press_document = document_position_f(event->position());
    drag.dragged = false;
    // Alt at the press marks the drag as a copy. update_artboard_drag can also set the flag later
    // but does not clear it, so letting go of Alt still leaves a copy.
    drag.duplicate = event->modifiers().testFlag(Qt::AltModifier);
    drag.ghost = QImage();
    drag.cover = QImage();
}

void CanvasWidget::update_artboard_drag(const QMouseEvent* event) {
    ArtboardDragState& drag = artboard_drag_;
    if (drag.mode == Mode::None || document_ == nullptr) {
        return;
    }
    const QPoint point = rounded(event->position());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!drag.dragged) {
        // Small movements stay a click: with a start distance of 10, a shift of 4 across and 5
        // down is 9 and changes nothing. Once dragged is set, coming back near the press does not
        // turn the drag into a click again.
        if ((point - drag.press_widget).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        drag.dragged = true;
        // Captured once, at the start. The document is not edited during the drag, so the same
        // images serve for each later preview.
        capture_artboard_drag_ghost();
    }
    const QPoint snapped = snapped_document_point(document_position(point));
    switch (drag.mode) {
        case Mode::Resize:
            drag.current_rect = artboard_resize_rect(snapped, modifiers);
            break;
        case Mode::Move: {
            // A move snaps the artboard and not the pointer: the raw distance is rounded first,
            // 14.7 to 15, and then corrected against the start rectangle. Where the artboard was
            // grabbed therefore does not matter.
            QPoint offset = rounded(document_position_f(event->position()) - drag.press_document);
            offset = snapped_rect_delta(drag.start_rect, offset);
            if (modifiers.testFlag(Qt::ShiftModifier)) {
                // The axis lock comes after the snapping, so the blocked direction is exactly
                // zero. An offset of 30 and -12 becomes 30 and 0; equal distances go to the
                // horizontal.
                if (std::abs(offset.x()) >= std::abs(offset.y())) {
                    offset.setY(0);
                } else {
                    offset.setX(0);
                }
            }
            drag.current_rect = drag.start_rect.translated(offset);
            drag.duplicate = drag.duplicate || modifiers.testFlag(Qt::AltModifier);
            break;
        }
        case Mode::Create:
            drag.current_rect = artboard_create_rect(drag.create_anchor, snapped, modifiers);
            break;
        case Mode::None:
            break;
    }
    update();
}

void CanvasWidget::finish_artboard_drag(const QMouseEvent* event) {
    if (artboard_drag_.mode == Mode::None) {
        return;
    }
    // Applies the release position and its modifiers first, so the request matches where the
    // button was let go and not the last mouse move.
    update_artboard_drag(event);
    // The state is copied and then cleared before any request goes out. The callback thus meets a
    // canvas with no drag in progress, and the copy still holds the result.
    const ArtboardDragState drag = artboard_drag_;
    cancel_artboard_drag();
    if (!drag.dragged) {
        // A click on empty canvas clears the layer selection unless Shift is held. A click on an
        // artboard needs nothing more, as its press has already sent the Select request.
        if (drag.mode == Mode::Create && !event->modifiers().testFlag(Qt::ShiftModifier)) {
            request_layer_deselection();
        }
        return;
    }
    ArtboardEditRequest request;
    request.artboard_id = drag.artboard;
    switch (drag.mode) {
        case Mode::Resize:
            if (drag.current_rect == drag.start_rect) {
                return;
            }
            request.kind = ArtboardEditKind::Resize;
            request.rect = drag.current_rect;
            break;
        case Mode::Move:
            request.kind = ArtboardEditKind::Move;
            request.rect = drag.current_rect;
            request.offset = drag.current_rect.topLeft() - drag.start_rect.topLeft();
            request.duplicate = drag.duplicate;
            // A copy is requested even when the offset comes out as zero, while a plain move by
            // zero is dropped.
            if (request.offset.isNull() && !drag.duplicate) {
                return;
            }
            break;
        case Mode::Create:
            // The rectangle is kept at 1 pixel or more while dragging, so a purely horizontal drag
            // arrives here with height 1 and creates nothing. With Alt the height is 2 and passes.
            if (drag.current_rect.width() < 2 || drag.current_rect.height() < 2) {
                return;
            }
            request.kind = ArtboardEditKind::Create;
            request.artboard_id.reset();
            request.rect = drag.current_rect;
            break;
        case Mode::None:
            return;
    }
    request_artboard_edit(request);
}

// Resets the whole state, images and field preview included. It may be called with no drag running
// and then asks for no repaint.
void CanvasWidget::cancel_artboard_drag() {
    const bool was_active = artboard_drag_.mode != Mode::None;
    artboard_drag_ = ArtboardDragState{};
    if (was_active) {
        update();
    }
}

// False means the key was not used. The offset is in document pixels, and the move goes out as a
// request marked as a nudge, with both the new rectangle and the offset.
bool CanvasWidget::nudge_selected_artboard(QPoint offset) {
    if ((tool_ != CanvasTool::Artboard && tool_ != CanvasTool::Move) || offset.isNull() || edit_locked_ ||
        artboard_drag_active() || document_ == nullptr) {
        return false;
    }
    const std::optional<std::uint64_t> id =
        tool_ == CanvasTool::Artboard ? selected_artboard_id() : selected_root_artboard_id();
    const Layer* board = id ? top_level_artboard(*document_, *id) : nullptr;
    if (board == nullptr) {
        return false;
    }
    ArtboardEditRequest request;
    request.kind = ArtboardEditKind::Move;
    request.artboard_id = id;
    request.rect = qrect(board->artboard()->bounds).translated(offset);
    request.offset = offset;
    request.nudge = true;
    request_artboard_edit(request);
    return true;
}

void CanvasWidget::update_artboard_tool_cursor(QPoint widget_point) {
    if (tool_ != CanvasTool::Artboard || document_ == nullptr) {
        return;
    }
    const ArtboardDragState& drag = artboard_drag_;
    if (drag.mode == Mode::Move) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (drag.mode == Mode::None && artboard_add_button_at(widget_point) >= 0) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    // During a resize the cursor follows the handle that was grabbed, even when the pointer has
    // run ahead of it or crossed another one.
    const Handle handle = drag.mode == Mode::Resize ? drag.handle : artboard_handle_at(widget_point);
    if (handle != Handle::None) {
        // The fixed size cursors fit only an unturned view; otherwise the cursor has to be chosen
        // for the handle's direction on screen.
        if (!view_axis_aligned()) {
            set_transform_cursor_for_handle(handle, 0.0);
            return;
        }
        switch (handle) {
            case Handle::Top:
            case Handle::Bottom:
                setCursor(Qt::SizeVerCursor);
                return;
            case Handle::Right:
            case Handle::Left:
                setCursor(Qt::SizeHorCursor);
                return;
            case Handle::TopRight:
            case Handle::BottomLeft:
                setCursor(Qt::SizeBDiagCursor);
                return;
            // TopLeft and BottomRight end up here, the one diagonal the cases above leave over.
            default:
                setCursor(Qt::SizeFDiagCursor);
                return;
        }
    }
    const QPoint document_point = document_position(widget_point);
    // The hand appears only while nothing is being dragged. A Create drag keeps the cross even
    // when it passes over an existing artboard.
    if (drag.mode == Mode::None && (artboard_label_at(widget_point) ||
                                    artboard_at(*document_, document_point.x(), document_point.y()) != nullptr)) {
        setCursor(Qt::OpenHandCursor);
        return;
    }
    setCursor(Qt::CrossCursor);
}

void CanvasWidget::capture_artboard_drag_ghost() {
    ArtboardDragState& drag = artboard_drag_;
    if (drag.mode != Mode::Move || !drag.artboard || document_ == nullptr) {
        return;
    }
    // Only the part inside the document is rendered. An artboard wholly outside it gets no images,
    // and the drag goes on with its rectangle alone.
    const QRect visible = drag.start_rect.intersected(QRect(0, 0, document_->width(), document_->height()));
    if (visible.isEmpty()) {
        return;
    }
    std::vector<std::uint64_t> others;
    for (const Layer& layer : document_->layers()) {
        if (layer.id() != *drag.artboard) {
            others.push_back(layer.id());
        }
    }
    // The ghost hides the other top-level layers and so shows the artboard alone. The cover hides
    // the artboard and shows what appears where it stood; a copy leaves the original in place and
    // needs none.
    drag.ghost = qimage_from_document_rect_with_hidden_layers_banded(*document_, visible, true, others);
    drag.cover = drag.duplicate
                     ? QImage()
                     : qimage_from_document_rect_with_hidden_layers_banded(*document_, visible, true, {*drag.artboard});
}

// Shows a rectangle given by the caller through the same state a mouse drag uses. No edit request
// is sent, so the document keeps its old bounds until the caller acts.
void CanvasWidget::preview_artboard_rect(std::uint64_t id, QRect rect) {
    if (document_ == nullptr) {
        return;
    }
    const Layer* board = top_level_artboard(*document_, id);
    if (board == nullptr) {
        return;
    }
    const QRect own = qrect(board->artboard()->bounds);
    // A changed size counts as a resize even if the position changed too. Otherwise it is a move,
    // the one mode for which a ghost is captured.
    const Mode mode = rect.size() != own.size() ? Mode::Resize : Mode::Move;
    ArtboardDragState& drag = artboard_drag_;
    // Further values for the same artboard and mode only replace the rectangle and keep the
    // captured images. Anything else, a running mouse drag included, is cancelled and the preview
    // starts anew.
    if (!(drag.field_preview && drag.mode == mode && drag.artboard == id)) {
        cancel_artboard_drag();
        drag.mode = mode;
        drag.artboard = id;
        drag.start_rect = own;
        drag.dragged = true;
        drag.field_preview = true;
        capture_artboard_drag_ghost();
    }
    drag.current_rect = rect;
    update();
}

void CanvasWidget::end_artboard_rect_preview() {
    // A drag made with the mouse has field_preview off and is left running.
    if (artboard_drag_.field_preview) {
        cancel_artboard_drag();
    }
}

}  // namespace velmor::ui

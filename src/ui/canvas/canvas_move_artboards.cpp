// Artboards under the Move tool and the painting tools: a Move press drags
// the selected artboard or the one under an empty area, layers dropped onto
// another artboard join it (and leave theirs when dropped outside every
// artboard), and a painting press on an artboard paints on one of its
// layers, adding a transparent one when it has none to paint on.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_names.h"

namespace velmor::ui {

namespace {

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

// Names the widget's translation context explicitly, since a free function has no tr() of its own.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::CanvasWidget", text);
}

// Built from position and size, so x = 10 with width 5 contains columns 10 to 14.
[[nodiscard]] QRect qrect_of(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// From the top of the stack down, groups searched in place; hidden layers and
// locked or procedural pixels do not count.
[[nodiscard]] const Layer* topmost_paintable_layer(const std::vector<Layer>& roots, const std::vector<Layer>& layers) {
    // The last element of a layer list is the top of the stack, hence the reverse walk.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const Layer& layer = *it;
        if (!layer.visible()) {
            continue;
        }
        if (layer.kind() == LayerKind::group) {
            // Only the list being searched changes in the recursion. `roots` stays the full tree,
            // which the effective lock test needs in order to look at enclosing groups.
            if (const Layer* found = topmost_paintable_layer(roots, layer.children())) {
                return found;
            }
            // A group is never returned itself; when nothing inside it fits, the search goes on
            // below it.
            continue;
        }
        if (layer.kind() == LayerKind::pixel && !layer_pixels_are_procedural(layer) &&
            !layer_locks_image_pixels(layer) && !layer_is_effectively_locked(roots, layer.id())) {
            return &layer;
        }
    }
    return nullptr;
}

}  // namespace

// Replaces the earlier callback. An empty function turns the notice off, as the callers test it
// first.
void CanvasWidget::set_layers_moved_callback(std::function<void(const std::vector<std::uint64_t>&)> callback) {
    layers_moved_callback_ = std::move(callback);
}

// Returns true when the press is used up here and false to leave it to the rest of the Move tool.
// An artboard that is already selected is dragged directly; any other is selected first and then
// dragged.
bool CanvasWidget::handle_move_tool_artboard_press(const QMouseEvent* event) {
    if (tool_ != CanvasTool::Move || event->button() != Qt::LeftButton || document_ == nullptr || edit_locked_) {
        return false;
    }
    const QPoint point = rounded(event->position());
    const QPoint d = document_position(point);
    // Holding Ctrl skips the selected artboard, so the press can pick whatever lies under the
    // point.
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        if (const std::optional<std::uint64_t> id = selected_root_artboard_id()) {
            const Layer* board = document_->find_layer(*id);
            if (board != nullptr && board->visible() && board->artboard() &&
                qrect_of(board->artboard()->bounds).contains(d)) {
                begin_artboard_move_drag(*board, event);
                return true;
            }
        }
    }
    const std::optional<std::uint64_t> target = move_artboard_target_at(point, event->modifiers());
    if (!target) {
        return false;
    }
    ArtboardEditRequest select;
    select.kind = ArtboardEditKind::Select;
    select.artboard_id = target;
    request_artboard_edit(select);
    // Selecting may have rebuilt the layer storage: the artboard is looked up again.
    if (document_ != nullptr) {
        // The document is tested again as well, since the request runs code outside this method.
        if (const Layer* board = document_->find_layer(*target); board != nullptr && board->artboard()) {
            begin_artboard_move_drag(*board, event);
        }
    }
    // The press counts as used even if no drag began, because the selection was already requested.
    return true;
}

// Finds the artboard a press would pick, without changing anything. The tests run from strongest
// to weakest: a label, the modifiers, a transform handle, a layer under the point, and last the
// artboard's empty area.
std::optional<std::uint64_t> CanvasWidget::move_artboard_target_at(QPoint widget_point,
                                                                   Qt::KeyboardModifiers modifiers) const {
    if (document_ == nullptr || tool_ != CanvasTool::Move) {
        return std::nullopt;
    }
    // A label wins before the modifiers are looked at, so it works with auto-select off and with
    // Shift held.
    if (const std::optional<std::uint64_t> label = artboard_label_at(widget_point)) {
        return label;
    }
    // Away from labels, Shift rules artboards out, and otherwise either auto-select or Ctrl is
    // required.
    if (modifiers.testFlag(Qt::ShiftModifier) || !(auto_select_layer_ || modifiers.testFlag(Qt::ControlModifier))) {
        return std::nullopt;
    }
    // A handle of the transform box, or a layer under the point, takes the press instead.
    const int handle = move_transform_handle_at(widget_point);
    // Results below 2 do not stop the artboard from being picked.
    if (handle >= 2) {
        return std::nullopt;
    }
    const QPoint d = document_position(widget_point);
    if (topmost_move_layer_at(d, true) != nullptr) {
        return std::nullopt;
    }
    const Layer* board = artboard_at(*document_, d.x(), d.y());
    if (board == nullptr || !board->visible()) {
        return std::nullopt;
    }
    return board->id();
}

// Works out which candidates would change artboard if the drag ended at `offset`, and leaves the
// document as it is. The preview, the clip rectangle and the final drop all ask this method, so
// they agree. An empty result means that nothing changes owner.
std::vector<ArtboardNestMove> CanvasWidget::move_nest_moves_for_delta(QPoint offset) const {
    if (!artboard_auto_nest_ || document_ == nullptr || artboard_nest_candidates_.empty()) {
        return {};
    }
    return artboard_nest_moves(*document_, artboard_nest_candidates_, offset.x(), offset.y());
}

// Gives the document to render during a drag: `source` itself, or a cached copy with the pending
// artboard changes applied. The returned reference may point into the cache, so it lasts only
// until the cache is rebuilt or cleared.
const Document& CanvasWidget::move_patch_source(const Document& source, int detail_level, QPoint offset) {
    if (!artboard_auto_nest_ || document_ == nullptr || artboard_nest_candidates_.empty()) {
        return source;
    }
    std::vector<ArtboardNestMove> moves = move_nest_moves_for_delta(offset);
    if (moves.empty()) {
        return source;
    }
    NestPreviewCache& cache = nest_preview_cache_;
    // The key is the list of moves and not the offset, so drag steps that lead to equal moves
    // share one copy. `source` is compared by address, not by content.
    if (cache.document && cache.moves == moves && cache.detail_level == detail_level && cache.source == &source) {
        return *cache.document;
    }
    // The old copy is let go first, so the cache does not hold two documents while the new one is
    // made.
    cache.document.reset();
    auto copy = std::make_shared<Document>(source);
    (void)apply_artboard_nest_moves(*copy, moves);
    // The list is moved into the cache only now, because applying it needed it intact.
    cache.moves = std::move(moves);
    cache.detail_level = detail_level;
    cache.source = &source;
    cache.document = std::move(copy);
    return *cache.document;
}

// Yields a clip rectangle only when all moving layers would end up on one and the same artboard.
// Two layers ending on board 5 give its bounds; one on 5 and one on 7, or one outside any board,
// give nothing.
std::optional<QRect> CanvasWidget::move_proxy_clip_document_rect(QPoint offset) const {
    if (document_ == nullptr || moving_layers_.empty() || !document_has_artboards(*document_)) {
        return std::nullopt;
    }
    const std::vector<ArtboardNestMove> moves = move_nest_moves_for_delta(offset);
    // Two levels of optional: the outer one is empty until a first layer has been examined, the
    // inner one holds that layer's artboard.
    std::optional<std::optional<std::uint64_t>> shared;
    for (const MovingLayer& moving : moving_layers_) {
        const Layer* owner = artboard_owning_layer(*document_, moving.id);
        // Starts from the present owner, which stands unless one of the moves below covers this
        // layer.
        std::optional<std::uint64_t> final_board = owner != nullptr ? std::optional(owner->id()) : std::nullopt;
        for (const ArtboardNestMove& move : moves) {
            const Layer* moved = document_->find_layer(move.layer_id);
            // Moving a group carries its contents along, so a layer inside a moved group gets the
            // group's new artboard.
            if (move.layer_id == moving.id || (moved != nullptr && layer_contains_descendant(*moved, moving.id))) {
                final_board = move.artboard_id;
            }
        }
        if (!final_board || (shared && *shared != final_board)) {
            return std::nullopt;
        }
        shared = final_board;
    }
    const Layer* board = shared && *shared ? document_->find_layer(**shared) : nullptr;
    if (board == nullptr || !board->artboard()) {
        return std::nullopt;
    }
    return qrect_of(board->artboard()->bounds);
}

// With no artboards in the document all_of is true for the empty list, so the proxy stays allowed.
// A single artboard that does not composite plainly rules it out.
bool CanvasWidget::move_proxy_allowed_for_artboards() const {
    if (document_ == nullptr) {
        return true;
    }
    const std::vector<const Layer*> boards = document_artboards(std::as_const(*document_));
    return std::all_of(boards.begin(), boards.end(),
                       [](const Layer* board) { return artboard_composites_plainly(*board); });
}

// Returns a full copy in which artboards that hold a moving layer lose their artboard property.
// Their layers stay in place, and the passed document is not altered.
Document CanvasWidget::move_proxy_snapshot_source(const Document& source) const {
    Document copy = source;
    if (!document_has_artboards(copy)) {
        return copy;
    }
    for (Layer* board : document_artboards(copy)) {
        const bool holds_moving = std::any_of(moving_layers_.begin(), moving_layers_.end(), [board](const auto& m) {
            return layer_contains_descendant(*board, m.id);
        });
        if (holds_moving) {
            board->clear_artboard();
        }
    }
    return copy;
}

// Prepares the nesting state for a drag. The old list and preview are cleared before the early
// return, so nothing from an earlier drag survives in a document without artboards.
void CanvasWidget::collect_artboard_nest_candidates(const std::vector<std::uint64_t>& layer_ids) {
    artboard_nest_candidates_.clear();
    nest_preview_cache_ = NestPreviewCache{};
    if (document_ == nullptr || !document_has_artboards(*document_)) {
        return;
    }
    // The roots of the selection that hold moving layers; the moving layers stand in for a stale selection.
    std::vector<std::uint64_t> selected = selected_layer_ids_;
    // The same id may now be in the list twice, since moving layers are often selected too.
    selected.insert(selected.end(), layer_ids.begin(), layer_ids.end());
    artboard_nest_candidates_ = artboard_nest_roots(*document_, selected, layer_ids);
}

// Answers whether a press would drag an artboard, without starting a drag or selecting anything.
// There is no mouse event to ask, so the modifiers come from the current keyboard state.
bool CanvasWidget::move_press_drags_artboard_at(QPoint widget_point) const {
    if (artboard_label_at(widget_point)) {
        return true;
    }
    if (const std::optional<std::uint64_t> id = selected_root_artboard_id()) {
        const Layer* board = document_->find_layer(*id);
        if (board != nullptr && board->visible() && board->artboard() &&
            qrect_of(board->artboard()->bounds).contains(document_position(widget_point))) {
            return true;
        }
    }
    return move_artboard_target_at(widget_point, QGuiApplication::keyboardModifiers()).has_value();
}

// Carries out the artboard changes at the end of a move and returns true only if the document was
// changed. The moves must be computed before the candidates are cleared, because an empty
// candidate list yields no moves.
bool CanvasWidget::apply_move_nesting(QPoint offset) {
    const std::vector<ArtboardNestMove> moves = move_nest_moves_for_delta(offset);
    artboard_nest_candidates_.clear();
    nest_preview_cache_ = NestPreviewCache{};
    if (moves.empty() || document_ == nullptr || !apply_artboard_nest_moves(*document_, moves)) {
        return false;
    }
    if (layers_moved_callback_) {
        std::vector<std::uint64_t> ids;
        ids.reserve(moves.size());
        for (const ArtboardNestMove& move : moves) {
            ids.push_back(move.layer_id);
        }
        // Calls a local copy, so the running function stays alive even if the callback installs a
        // different one.
        const auto callback = layers_moved_callback_;
        callback(ids);
    }
    return true;
}

// Picks what a painting press on an artboard should paint on. An id is returned only when the
// artboard has no usable layer, and add_paint_layer_on_artboard() accepts that value. An empty
// result means that no layer has to be added, whether or not the selection was changed.
std::optional<std::uint64_t> CanvasWidget::retarget_paint_to_clicked_artboard(QPoint document_point) {
    if (document_ == nullptr || !document_has_artboards(*document_) || quick_mask_.active ||
        edit_target_ != LayerEditTarget::Content) {
        return std::nullopt;
    }
    const Layer* board = artboard_at(*document_, document_point.x(), document_point.y());
    if (board == nullptr) {
        return std::nullopt;
    }
    // An active layer that already belongs to the clicked artboard is kept, without asking whether
    // it can be painted on. The artboard being active itself does not count, so the search below
    // goes on.
    if (const std::optional<std::uint64_t> active = document_->active_layer_id(); active && *active != board->id()) {
        const Layer* owner = artboard_owning_layer(*document_, *active);
        if (owner != nullptr && owner->id() == board->id()) {
            return std::nullopt;
        }
    }
    const Layer* paintable = topmost_paintable_layer(document_->layers(), board->children());
    if (paintable == nullptr) {
        return board->id();
    }
    // Id and names are copied first, because the selection request may rebuild the layer storage
    // and leave `paintable` and `board` dangling.
    const std::uint64_t id = paintable->id();
    const QString layer_name = QString::fromStdString(paintable->name());
    const QString board_name = QString::fromStdString(board->name());
    request_layer_selection({id}, id);
    // Both names go into one arg() call, so a name that contains "%2" is not itself filled in.
    report_status_message(translated("Painting on %1 in %2").arg(layer_name, board_name));
    return std::nullopt;
}

// Puts a transparent layer of the artboard's size on top of its children and makes it active. An
// empty id does nothing, so the result of retarget_paint_to_clicked_artboard() can be passed on as
// it is.
void CanvasWidget::add_paint_layer_on_artboard(std::optional<std::uint64_t> artboard_id) {
    if (!artboard_id || document_ == nullptr) {
        return;
    }
    Layer* board = document_->find_layer(*artboard_id);
    if (board == nullptr || !layer_is_artboard(*board)) {
        return;
    }
    const Rect bounds = board->artboard()->bounds;
    // The new layer takes the document's bit depth, so its pixels match the rest of the document.
    const PixelFormat format = with_bit_depth(PixelFormat::rgba8(), document_->color_state().depth);
    // At least one pixel each way, so an artboard of zero width still gets a buffer 1 pixel wide.
    PixelBuffer pixels(std::max(bounds.width, 1), std::max(bounds.height, 1), format);
    pixels.clear(0);
    const QString name = default_new_layer_name(*document_);
    const std::uint64_t id = document_->allocate_layer_id();
    Layer layer(id, name.toStdString(), std::move(pixels));
    layer.set_bounds(bounds);
    // Appending at the end places the layer on top. It may relocate the sibling layers, but
    // `board` lives in another list and stays valid.
    board->children().push_back(std::move(layer));
    document_->set_active_layer(id);
    // Copied before the callback and the selection request, either of which may change the layer
    // tree.
    const QString board_name = QString::fromStdString(board->name());
    if (layers_moved_callback_) {
        const auto callback = layers_moved_callback_;
        // The new layer is reported through the same callback as layers that changed artboard.
        callback({id});
    }
    request_layer_selection({id}, id);
    report_status_message(translated("Added %1 to %2 to paint on").arg(name, board_name));
}

}  // namespace velmor::ui

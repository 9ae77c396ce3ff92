// The layer list's drags and drops: its drag data, the drop target under the
// pointer and its preview, auto-scroll while dragging, and the request
// records a drop leaves for the window.

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Milliseconds between auto-scroll ticks, so a pointer held at an edge scrolls about eleven steps
// a second.
constexpr int kAutoScrollIntervalMs = 90;
// Heights in pixels of the edge zones. The top test is y < 24 and the bottom test is y >= height -
// 23, so a 300 pixel viewport scrolls up for y 0 to 23 and down from 277.
constexpr int kAutoScrollTopBand = 24;
constexpr int kAutoScrollBottomBand = 23;

// Parses the whole text as one number. Empty text, trailing characters and values that overflow
// Number give nullopt, so "12" parses while "12a" and "12 " do not.
template <typename Number>
std::optional<Number> parse_decimal(std::string_view text) {
    Number value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Borrows the bytes without copying them, so the array has to outlive the view.
std::string_view view_of(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Nesting level of a row; an item without the role's data reads as 0, the top level.
int depth_of(const QListWidgetItem* item) { return item->data(role(LayerListItemRole::Depth)).toInt(); }

bool is_folder(const QListWidgetItem* item) { return item->data(role(LayerListItemRole::IsFolder)).toBool(); }

// The list's positions share the values of the core's; 3 (no target) acts as above.
LayerDropPosition core_position(int position) { return static_cast<LayerDropPosition>(position); }

}  // namespace

// Writes the ids as decimal text, one per line in the given order. Zero ids are dropped, because
// layer_ids_from_mime_data rejects them too.
QByteArray layer_ids_to_mime_data(const std::vector<std::uint64_t>& ids) {
    QByteArray bytes;
    // Tracks whether an id has been written rather than counting positions, so a skipped zero
    // leaves no blank line: {0, 5, 7} becomes "5\n7".
    bool first = true;
    for (const std::uint64_t id : ids) {
        if (id == 0) {
            continue;
        }
        if (!first) {
            bytes.append('\n');
        }
        first = false;
        bytes.append(QByteArray::number(static_cast<qulonglong>(id)));
    }
    return bytes;
}

// Reads the list back in its written order. Null data or a missing format gives an empty list, and
// a line that does not parse is skipped without losing the others.
std::vector<std::uint64_t> layer_ids_from_mime_data(const QMimeData* data) {
    std::vector<std::uint64_t> ids;
    const QString format = QString::fromLatin1(kLayerIdsMimeType);
    if (data == nullptr || !data->hasFormat(format)) {
        return ids;
    }
    for (const QByteArray& line : data->data(format).split('\n')) {
        if (const auto id = parse_decimal<std::uint64_t>(view_of(line)); id && *id != 0) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// Joins the process id and the session id with a colon, so session 3 in process 4120 becomes
// "4120:3".
QByteArray layer_drag_source_session_to_mime_data(std::int64_t session_id) {
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(static_cast<qlonglong>(session_id));
}

// Accepts a session id only when the data was written by this same process, since the number is
// matched against this program's own sessions. A wrong part count, an unparsable part or an id of
// 0 or less also gives nullopt.
std::optional<std::int64_t> layer_drag_source_session_from_mime_data(const QMimeData* data) {
    const QString format = QString::fromLatin1(kLayerSourceSessionMimeType);
    if (data == nullptr || !data->hasFormat(format)) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = data->data(format).split(':');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const auto process = parse_decimal<std::int64_t>(view_of(parts[0]));
    const auto session = parse_decimal<std::int64_t>(view_of(parts[1]));
    if (!process || !session || *process != QCoreApplication::applicationPid() || *session <= 0) {
        return std::nullopt;
    }
    return session;
}

// Lifting the block also resets the flag that startDrag sets when it refuses a drag. Passing the
// value already held leaves that flag alone.
void LayerListWidget::set_drag_blocked(bool blocked) noexcept {
    if (drag_blocked_ && !blocked) {
        click_selection_handled_ = false;
    }
    drag_blocked_ = blocked;
}

// A drag started by this list counts at once; other drags have to carry at least one readable id.
bool LayerListWidget::is_layer_drag(const QMimeData* data) const {
    return own_drag_running() || !layer_ids_from_mime_data(data).empty();
}

// Only an expanded folder takes a drop onto itself. A collapsed folder behaves like a plain row
// and offers above or below.
bool LayerListWidget::item_accepts_on_drop(const QListWidgetItem* item) {
    return item != nullptr && is_folder(item) && item->data(role(LayerListItemRole::FolderExpanded)).toBool();
}

// Splits a row by height: three zones for an expanded folder, two halves for other rows. Only y
// matters here; drop_target_at handles x.
QAbstractItemView::DropIndicatorPosition LayerListWidget::inferred_drop_position(QListWidgetItem* item,
                                                                                 const QPoint& point) const {
    if (item == nullptr) {
        return OnViewport;
    }
    const QRect rect = visualItemRect(item);
    const int top = rect.top();
    const int bottom = rect.bottom();
    if (item_accepts_on_drop(item)) {
        // QRect's bottom is top + height - 1, hence the + 1. A folder row from 100 to 139 gets a
        // band of 13: y below 113 is above, 126 and beyond is below, and the rest is on the
        // folder. The minimum of 8 keeps the edge zones reachable on low rows.
        const int band = std::max(8, (bottom - top + 1) / 3);
        if (point.y() < top + band) {
            return AboveItem;
        }
        return point.y() >= bottom - band ? BelowItem : OnItem;
    }
    return point.y() < (top + bottom) / 2 ? AboveItem : BelowItem;
}

// Finds the parent by walking up to the nearest row one level shallower. This relies on the list
// showing a folder before its contents; a top-level row has no parent.
QListWidgetItem* LayerListWidget::parent_item_for(QListWidgetItem* entry) const {
    if (entry == nullptr) {
        return nullptr;
    }
    const int depth = depth_of(entry);
    if (depth <= 0) {
        return nullptr;
    }
    for (int r = row(entry) - 1; r >= 0; --r) {
        if (QListWidgetItem* above = item(r); above != nullptr && depth_of(above) == depth - 1) {
            return above;
        }
    }
    return nullptr;
}

// Left edge of a row's content in viewport coordinates, taken from the thumbnail, else the name
// label, else the row widget itself. A row without a widget uses its item rectangle.
QPoint LayerListWidget::row_content_left(QListWidgetItem* entry) const {
    QWidget* widget = itemWidget(entry);
    if (widget == nullptr) {
        return visualItemRect(entry).topLeft();
    }
    if (const auto* thumbnail = widget->findChild<QWidget*>(QStringLiteral("layerContentThumbnail"))) {
        return widget->mapTo(viewport(), thumbnail->mapTo(widget, QPoint(0, 0)));
    }
    if (const auto* name = widget->findChild<QLabel*>(QStringLiteral("layerRowName"))) {
        return widget->mapTo(viewport(), name->mapTo(widget, QPoint(0, 0)));
    }
    return widget->mapTo(viewport(), QPoint(0, 0));
}

// Resolves a point to a layer and a position relative to it. The preview, auto-scroll and the drop
// itself share this, so they follow the same rules. No target means an empty list or a point that
// hits no row between the first and the last.
std::pair<std::optional<std::uint64_t>, QAbstractItemView::DropIndicatorPosition> LayerListWidget::drop_target_at(
    const QPoint& point) const {
    if (count() == 0) {
        return {std::nullopt, OnViewport};
    }
    QListWidgetItem* entry = itemAt(point);
    if (entry != nullptr) {
        const DropPosition zone = inferred_drop_position(entry, point);
        const int depth = depth_of(entry);
        // Just below a folder whose contents follow is the same gap as just above its first child,
        // so the drop is reported against that child and lands inside the folder.
        if (zone == BelowItem && is_folder(entry)) {
            QListWidgetItem* next = item(row(entry) + 1);
            if (next != nullptr && depth_of(next) > depth) {
                return {layer_id_of(next), AboveItem};
            }
        }
        // Pointing into the indent, more than 4 pixels left of the content, moves the drop out one
        // level. With content at x 60, x 55 targets the parent and x 56 still targets the row. The
        // half of the hovered row then decides whether it goes above or below that parent.
        if (depth > 0 && point.x() < row_content_left(entry).x() - 4) {
            if (QListWidgetItem* parent = parent_item_for(entry)) {
                const QRect rect = visualItemRect(entry);
                const int mid = (rect.top() + rect.bottom()) / 2;
                return {layer_id_of(parent), point.y() < mid ? AboveItem : BelowItem};
            }
        }
        return {layer_id_of(entry), zone};
    }
    // The point hit no row: past either end of the list the nearest end row becomes the target.
    QListWidgetItem* first = item(0);
    QListWidgetItem* last = item(count() - 1);
    if (point.y() < visualItemRect(first).top()) {
        return {layer_id_of(first), AboveItem};
    }
    if (point.y() > visualItemRect(last).bottom()) {
        return {layer_id_of(last), BelowItem};
    }
    return {std::nullopt, OnViewport};
}

// Adds the layer ids to the base class's data. The selection decides which ids travel; the items
// passed in matter only when the selection is empty. The caller owns the result.
QMimeData* LayerListWidget::mimeData(const QList<QListWidgetItem*>& items) const {
    QMimeData* data = QListWidget::mimeData(items);
    if (data == nullptr) {
        data = new QMimeData;
    }
    std::vector<std::uint64_t> ids = selected_layer_ids_top_to_bottom();
    if (ids.empty()) {
        QList<QListWidgetItem*> ordered = items;
        // Sorted by row, because the ids have to go out from top to bottom whatever order the
        // items came in.
        std::sort(ordered.begin(), ordered.end(),
                  [this](QListWidgetItem* a, QListWidgetItem* b) { return row(a) < row(b); });
        for (const QListWidgetItem* entry : ordered) {
            ids.push_back(layer_id_of(entry));
        }
    }
    data->setData(QString::fromLatin1(kLayerIdsMimeType), layer_ids_to_mime_data(ids));
    // Without a positive session id the format is left out, as the reader would reject such a
    // value anyway.
    if (shown_session_id_ > 0) {
        data->setData(QString::fromLatin1(kLayerSourceSessionMimeType),
                      layer_drag_source_session_to_mime_data(shown_session_id_));
    }
    return data;
}

// Runs a whole drag: it records the ids, blocks in exec until the drag ends, then undoes the drag
// state. The enter, move and drop handlers run while exec is still on the stack.
void LayerListWidget::startDrag(Qt::DropActions actions) {
    // A refused drag drops its pending state and marks the click as handled, then tells the
    // callback. No QDrag is created.
    if (drag_blocked_) {
        drag_anchor_id_.reset();
        own_drag_layer_ids_.clear();
        pending_single_select_ = false;
        click_selection_handled_ = true;
        if (drag_blocked_callback_) {
            drag_blocked_callback_();
        }
        return;
    }
    // The anchor has to be selected again before the ids are read from the selection below, or the
    // dragged row could be missing from them.
    if (drag_anchor_id_) {
        keep_drag_anchor_selected();
    }
    pending_single_select_ = false;
    // Kept for the whole drag, so dropEvent uses these ids even if the selection changes
    // meanwhile.
    own_drag_layer_ids_ = selected_layer_ids_top_to_bottom();
    if (own_drag_layer_ids_.empty()) {
        drag_anchor_id_.reset();
        return;
    }
    set_layer_row_buttons_drag_active(true);
    // exec runs a nested event loop in which this widget can be destroyed; the pointer then reads
    // null and no member may be touched.
    QPointer<LayerListWidget> self(this);
    {
        auto* drag = new QDrag(this);
        // The QDrag takes ownership of the mime data.
        drag->setMimeData(mimeData(selectedItems()));
        qApp->installEventFilter(this);
        // Copy is added to the allowed actions so that an Alt drop can be accepted as a copy; Move
        // stays the default.
        drag->exec(actions | Qt::CopyAction, Qt::MoveAction);
    }
    if (self.isNull()) {
        return;
    }
    // Runs however the drag ended, dropped or cancelled, so the filter, timer, preview and button
    // state never outlast it.
    qApp->removeEventFilter(this);
    stop_auto_scroll();
    clear_drop_preview();
    set_layer_row_buttons_drag_active(false);
    own_drag_layer_ids_.clear();
    drag_anchor_id_.reset();
}

// Sets a dynamic property on the named row buttons for style sheets to match on.
void LayerListWidget::set_layer_row_buttons_drag_active(bool active) {
    static const QStringList names{QStringLiteral("layerFolderDisclosureButton"),
                                   QStringLiteral("layerEffectsDisclosureButton"),
                                   QStringLiteral("layerSmartFiltersDisclosureButton"),
                                   QStringLiteral("layerVisibilityCheck")};
    for (QToolButton* button : findChildren<QToolButton*>()) {
        if (!names.contains(button->objectName())) {
            continue;
        }
        button->setProperty("layerDragActive", active);
        // A style sheet does not re-evaluate a property selector when the property changes;
        // unpolish and polish force it.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    viewport()->update();
}

// Copy is preferred even if the source proposes Move, because a source told that its files were
// moved may delete the originals.
void LayerListWidget::accept_file_drag(QDropEvent* event) const {
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

// Shared by enter and move. Layer drags are tested first; anything else is accepted only if it
// carries usable file paths.
void LayerListWidget::drag_enter_or_move(QDropEvent* event, const QPoint& point, bool enter) {
    if (drag_blocked_) {
        event->ignore();
        return;
    }
    if (is_layer_drag(event->mimeData())) {
        keep_drag_anchor_selected();
        update_drop_preview(point);
        update_auto_scroll(point);
        // Alt is read on each event, so pressing or releasing it during the drag switches between
        // copy and move.
        event->setDropAction((event->modifiers() & Qt::AltModifier) ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        return;
    }
    // Paths are extracted once on enter and reused by the moves that follow, which come in quick
    // succession.
    if (enter) {
        cached_drop_paths_ = file_drop_paths_ ? file_drop_paths_(event->mimeData()) : QList<QString>{};
    }
    if (cached_drop_paths_.isEmpty()) {
        event->ignore();
        return;
    }
    update_drop_preview(point);
    update_auto_scroll(point);
    accept_file_drag(event);
}

void LayerListWidget::dragEnterEvent(QDragEnterEvent* event) {
    drag_enter_or_move(event, event->position().toPoint(), true);
}

void LayerListWidget::dragMoveEvent(QDragMoveEvent* event) {
    drag_enter_or_move(event, event->position().toPoint(), false);
}

void LayerListWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    // Moves after this are ignored for file drags until a new enter fills the cache again.
    cached_drop_paths_.clear();
    keep_drag_anchor_selected();
    stop_auto_scroll();
    clear_drop_preview();
    event->accept();
}

// Converts the drop point to viewport coordinates, which itemAt and visualItemRect use. The flag
// says whether events already carry them. If the raw point falls outside the viewport, the mapped
// one is tried, and it is used only when it lies inside.
QPoint LayerListWidget::drop_viewport_position(const QDropEvent* event) const {
    const QPoint raw = event->position().toPoint();
    const QPoint mapped = drop_positions_in_viewport_ ? raw : viewport()->mapFrom(this, raw);
    if (!viewport()->rect().contains(mapped)) {
        if (const QPoint other = viewport()->mapFrom(this, raw); viewport()->rect().contains(other)) {
            return other;
        }
    }
    return mapped;
}

// Defers the callback to the event loop, so it runs after dropEvent has returned. Using this as
// context cancels the call if the widget is destroyed first, and the callback is checked again
// because it may be cleared in between.
void LayerListWidget::post_drop_finished() {
    if (drop_finished_) {
        QTimer::singleShot(0, this, [this] {
            if (drop_finished_) {
                drop_finished_();
            }
        });
    }
}

// Does not change the layers itself: it stores a request in pending_file_drop_ or pending_drop_
// and schedules the callback. The target is worked out afresh from the drop point, not taken from
// the preview.
void LayerListWidget::dropEvent(QDropEvent* event) {
    if (drag_blocked_) {
        event->ignore();
        return;
    }
    stop_auto_scroll();
    clear_drop_preview();
    const QPoint point = drop_viewport_position(event);
    const auto [target, position] = drop_target_at(point);
    if (!is_layer_drag(event->mimeData())) {
        // Takes the cached paths and leaves the cache empty, so they cannot leak into a later
        // drop. With nothing cached, the event's own data is asked.
        QList<QString> paths = std::exchange(cached_drop_paths_, {});
        if (paths.isEmpty() && file_drop_paths_) {
            paths = file_drop_paths_(event->mimeData());
        }
        if (paths.isEmpty()) {
            event->ignore();
            return;
        }
        pending_file_drop_ = LayerFileDropRequest{std::move(paths), target, position};
        accept_file_drag(event);
        post_drop_finished();
        return;
    }
    LayerDropRequest request;
    // The list's own drag uses the ids recorded in startDrag; a drag from elsewhere is read from
    // its data.
    request.layer_ids = own_drag_running() ? own_drag_layer_ids_ : layer_ids_from_mime_data(event->mimeData());
    request.target_layer_id = target;
    request.position = core_position(static_cast<int>(position));
    request.copy = (event->modifiers() & Qt::AltModifier) != 0;
    pending_drop_ = std::move(request);
    drop_in_progress_ = true;
    // Reads the stored request, since the local one has been moved from.
    event->setDropAction(pending_drop_->copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    drop_in_progress_ = false;
    post_drop_finished();
}

// ---- Drop preview.

void LayerListWidget::update_drop_preview(const QPoint& point) {
    // Kept for the auto-scroll timer, which needs the pointer position when no move event arrives.
    last_drag_position_ = point;
    const auto [target, position] = drop_target_at(point);
    // Moves within the same zone change nothing, so they skip the repaint.
    if (preview_shown_ && preview_target_ == target && preview_position_ == position) {
        return;
    }
    preview_shown_ = true;
    preview_target_ = target;
    preview_position_ = position;
    update_drop_preview_widgets();
    viewport()->update();
}

void LayerListWidget::clear_drop_preview() {
    if (!preview_shown_) {
        return;
    }
    // The old target stays stored. It is harmless because the preview code checks this flag first,
    // and update_drop_preview then redraws even for the same target.
    preview_shown_ = false;
    update_drop_preview_widgets();
    viewport()->update();
}

// A viewport child that paints a drop mark from its themed style sheet.
QWidget* LayerListWidget::make_drop_indicator(const QString& name, const QString& style) {
    auto* widget = new QWidget(viewport());
    widget->setObjectName(name);
    // The mark lies under the pointer, so it must let mouse events through to the rows.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->hide();
    set_themed_style(*widget, style);
    return widget;
}

// Created on first use, and again if the widget has been destroyed. The object name has to match
// the selector in the style sheet, or the mark stays unstyled.
QWidget* LayerListWidget::ensure_insertion_indicator() {
    if (insertion_indicator_.isNull()) {
        insertion_indicator_ = make_drop_indicator(
            QStringLiteral("layerDropInsertionIndicator"),
            QStringLiteral("QWidget#layerDropInsertionIndicator { background: @drop_indicator_bg; "
                           "border: 1px solid @drop_indicator_border; border-radius: 2px; }"));
    }
    return insertion_indicator_.data();
}

// Works like the insertion mark. The fill alpha of 36 and the border of 2 match what paintEvent
// draws for the same state.
QWidget* LayerListWidget::ensure_folder_highlight_indicator() {
    if (folder_highlight_.isNull()) {
        folder_highlight_ = make_drop_indicator(
            QStringLiteral("layerDropFolderHighlightIndicator"),
            QStringLiteral("QWidget#layerDropFolderHighlightIndicator { background: rgba(49, 168, 255, 36); "
                           "border: 2px solid @drop_indicator_bg; border-radius: 3px; }"));
    }
    return folder_highlight_.data();
}

void LayerListWidget::update_drop_preview_widgets() {
    QWidget* line = ensure_insertion_indicator();
    QWidget* highlight = ensure_folder_highlight_indicator();
    // Both are hidden first, so at most one shows afterwards and each early return leaves none
    // behind.
    line->hide();
    highlight->hide();
    if (!preview_shown_ || !preview_target_) {
        return;
    }
    QListWidgetItem* entry = item_for_layer_id(*preview_target_);
    const QRect rect = entry != nullptr ? visualItemRect(entry) : QRect();
    if (rect.isEmpty()) {
        return;
    }
    if (preview_position_ == OnItem && item_accepts_on_drop(entry)) {
        highlight->setGeometry(rect.adjusted(2, 2, -3, -3));
        highlight->raise();
        highlight->show();
        return;
    }
    int y = 0;
    if (preview_position_ == AboveItem) {
        y = rect.top();
    } else if (preview_position_ == BelowItem) {
        // One past the last pixel: a row from 100 to 139 gives y 140, the top of an adjoining next
        // row, so "below" one row and "above" the next draw in the same place.
        y = rect.bottom() + 1;
    } else {
        return;
    }
    // The line runs from x 6 to 293 in a 300 pixel viewport and is 5 pixels high, centred on y.
    // The lower limit keeps the rectangle from inverting when the viewport is very narrow.
    const int right = std::max(6, viewport()->width() - 7);
    line->setGeometry(QRect(QPoint(6, y - 2), QPoint(right, y + 2)));
    line->raise();
    line->show();
}

// Paints the same mark as the indicator widgets, straight onto the viewport after the rows. Child
// widgets are drawn over this, which is why the indicators are raised separately.
void LayerListWidget::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (!preview_shown_ || !preview_target_) {
        return;
    }
    QListWidgetItem* entry = item_for_layer_id(*preview_target_);
    const QRect rect = entry != nullptr ? visualItemRect(entry) : QRect();
    if (rect.isEmpty()) {
        return;
    }
    const ThemePalette& colours = theme();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (preview_position_ == OnItem && item_accepts_on_drop(entry)) {
        QColor fill = colours.drop_indicator_bg;
        fill.setAlpha(36);
        painter.setPen(QPen(colours.drop_indicator_bg, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(fill);
        painter.drawRoundedRect(rect.adjusted(2, 2, -3, -3), 3, 3);
        return;
    }
    if (preview_position_ != AboveItem && preview_position_ != BelowItem) {
        return;
    }
    const int y = preview_position_ == AboveItem ? rect.top() : rect.bottom() + 1;
    QColor halo = colours.drop_indicator_border;
    halo.setAlpha(180);
    painter.setPen(QPen(halo, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(rect.left() + 5, y, rect.right() - 5, y);
    painter.setPen(QPen(colours.drop_indicator_bg, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(rect.left() + 5, y, rect.right() - 5, y);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.drop_indicator_bg);
    // Dots 6 pixels across cap both ends of the line.
    painter.drawEllipse(QRect(QPoint(rect.left() + 2, y - 3), QPoint(rect.left() + 7, y + 2)));
    painter.drawEllipse(QRect(QPoint(rect.right() - 8, y - 3), QPoint(rect.right() - 3, y + 2)));
}

// ---- Auto-scroll.

void LayerListWidget::update_auto_scroll(const QPoint& point) {
    last_drag_position_ = point;
    QScrollBar* bar = verticalScrollBar();
    int direction = 0;
    // With nothing to scroll, or with the bar already at the end the pointer is near, the
    // direction stays 0 and the timer stops.
    if (bar != nullptr && bar->minimum() < bar->maximum()) {
        if (point.y() < kAutoScrollTopBand && bar->value() > bar->minimum()) {
            direction = -1;
        } else if (point.y() >= viewport()->height() - kAutoScrollBottomBand && bar->value() < bar->maximum()) {
            direction = 1;
        }
    }
    set_auto_scroll_direction(direction);
}

void LayerListWidget::set_auto_scroll_direction(int direction) {
    auto_scroll_step_ = direction;
    if (direction == 0) {
        auto_scroll_timer_.stop();
    } else if (!auto_scroll_timer_.isActive()) {
        auto_scroll_timer_.start(kAutoScrollIntervalMs, this);
    }
}

// One timer tick, used by both drags and the visibility sweep. It scrolls a step, then brings
// whichever is running up to date with the moved rows.
void LayerListWidget::apply_auto_scroll_step() {
    QScrollBar* bar = verticalScrollBar();
    if (bar == nullptr || auto_scroll_step_ == 0) {
        stop_auto_scroll();
        return;
    }
    const int before = bar->value();
    // The first row's top is measured before and after, as the bar's value need not be in pixels.
    const int first_top = count() > 0 ? visualItemRect(item(0)).top() : 0;
    bar->setValue(std::clamp(before + std::max(1, bar->singleStep()) * auto_scroll_step_, bar->minimum(),
                             bar->maximum()));
    // The bar did not move, so the end is reached and further ticks would do nothing.
    if (bar->value() == before) {
        stop_auto_scroll();
        return;
    }
    if (sweep_active_) {
        // Rows that scroll under the pointer are swept too.
        const int moved = (count() > 0 ? visualItemRect(item(0)).top() : 0) - first_top;
        // The previous sweep point travels with the rows: scrolling down 20 pixels gives moved =
        // -20, so the stretch up to the pointer covers the rows that passed it.
        sweep_last_point_.ry() += moved;
        sweep_visibility_to(sweep_pointer_);
        return;
    }
    // The pointer may be still while the rows move beneath it, so the target is resolved again
    // from the last position.
    const auto [target, position] = drop_target_at(last_drag_position_);
    if (target != preview_target_ || position != preview_position_) {
        preview_target_ = target;
        preview_position_ = position;
        viewport()->update();
    }
    // Called even for an unchanged target, because its row now sits elsewhere and the mark has to
    // follow.
    update_drop_preview_widgets();
}

// Scrolls by wheel during the list's own drag while the pointer is over it. False means the wheel
// was not used here.
bool LayerListWidget::handle_drag_wheel_at_global_position(const QPoint& global, int delta) {
    if (!own_drag_running() || !global_position_targets_list(global)) {
        return false;
    }
    scroll_by_wheel_delta(delta, false);
    return true;
}

}  // namespace velmor::ui

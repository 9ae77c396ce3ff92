/*
 * Shows presets as a wrapping list of square icon cells, with folder headers as wide rows between
 * them. The list is flat: a header and its cells are tied only by the folder name stored on each,
 * and reload places the cells right after their header. Open state lives on the header rows and
 * the filter text in the widget; after a change to either, apply_visibility must run to hide or
 * show the rows. A separate set of collapsed names outlives the rows and restores them on reload
 * and when a filter ends. Drops move nothing here but hand ids and a folder to the callback.
 */
#include "ui/presets/preset_grid_widget.h"

#include <map>

#include <QDrag>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Presses this close to a folder row's left edge hit its arrow.
constexpr int kArrowArea = 20;

// A header keeps its folder name in the user role, where an entry keeps its id, so the role to
// read depends on the kind of row. Empty for null and for an entry outside any folder.
QString item_folder(const QListWidgetItem* item) {
    if (item == nullptr) {
        return {};
    }
    if (PresetGridWidget::is_folder_item(item)) {
        return item->data(Qt::UserRole).toString();
    }
    return item->data(PresetGridWidget::kEntryFolderRole).toString();
}

// Draws background, drop frame and content itself from the theme's colours; the base class only
// fills in the option. Hover shows on unselected rows only.
class PresetGridDelegate : public QStyledItemDelegate {
public:
    explicit PresetGridDelegate(PresetGridWidget* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    ~PresetGridDelegate() override = default;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const ThemePalette& palette = theme();
        // A one pixel outline reaches one pixel past a rectangle's width and height. Shrinking by
        // one keeps it inside the row: a 64 by 64 cell gives 63 by 63, whose outline covers
        // exactly 64.
        const QRect r = opt.rect.adjusted(0, 0, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        const bool selected = (opt.state & QStyle::State_Selected) != 0;
        if (selected) {
            painter->fillRect(r, palette.list_selection_bg);
            painter->setPen(QPen(palette.list_selection_border, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r);
        } else if ((opt.state & QStyle::State_MouseOver) != 0) {
            painter->fillRect(r, palette.list_row_hover_bg);
        }
        if (grid_ != nullptr && index.row() == grid_->drop_highlight_row()) {
            painter->setPen(QPen(palette.accent, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->setBrush(Qt::NoBrush);
            // The two pixel pen straddles its line, hence the inset: in a 64 pixel cell the edges
            // lie at 1 and 63 and cover 0 to 2 and 62 to 64.
            painter->drawRect(r.adjusted(1, 1, 0, 0));
        }
        if (index.data(kPresetFolderRole).toBool()) {
            const QColor ink = selected ? palette.list_selection_text : palette.text_primary;
            const double cx = opt.rect.left() + 9.5;
            const double cy = (opt.rect.top() + opt.rect.bottom()) / 2 + 0.5;
            QPainterPath arrow;
            // An open folder's arrow points down, 8 wide and 5 high; a closed one's points right,
            // 5 wide and 8 high.
            if (index.data(PresetGridWidget::kExpandedRole).toBool()) {
                arrow.moveTo(cx - 4, cy - 2);
                arrow.lineTo(cx + 4, cy - 2);
                arrow.lineTo(cx, cy + 3);
            } else {
                arrow.moveTo(cx - 2, cy - 4);
                arrow.lineTo(cx + 3, cy);
                arrow.lineTo(cx - 2, cy + 4);
            }
            arrow.closeSubpath();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->fillPath(arrow, ink);
            painter->setRenderHint(QPainter::Antialiasing, false);
            // The label starts 20 pixels in, the same distance as kArrowArea, so the strip that
            // toggles on a press holds just the arrow. Change both together.
            const QRect text_rect(QPoint(opt.rect.left() + 20, opt.rect.top()),
                                  QPoint(opt.rect.right() - 4, opt.rect.bottom()));
            painter->setFont(opt.font);
            painter->setPen(ink);
            const QString text = QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, text_rect.width());
            painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        } else if (!opt.icon.isNull()) {
            const QSize size = opt.icon.actualSize(opt.decorationSize, QIcon::Normal, QIcon::Off);
            // Right and bottom of a QRect are inclusive, hence the size minus one. A 48 pixel icon
            // in a cell from 0 to 63 starts at 31 - 23 = 8 and ends at 55, leaving eight pixels on
            // either side.
            const int x = (opt.rect.left() + opt.rect.right()) / 2 - (size.width() - 1) / 2;
            const int y = (opt.rect.top() + opt.rect.bottom()) / 2 - (size.height() - 1) / 2;
            opt.icon.paint(painter, QRect(QPoint(x, y), size), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        }
        painter->restore();
    }

private:
    // Becomes null when the grid is destroyed; paint checks it before asking for the highlighted
    // row.
    QPointer<PresetGridWidget> grid_;
};

}  // namespace

PresetGridWidget::PresetGridWidget(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Headers and cells differ in size, so the view must not measure one item and use the result
    // for all.
    setUniformItemSizes(false);
    setSpacing(2);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover, true);
    setItemDelegate(new PresetGridDelegate(this));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A header yields an empty id, so only entries reach the callback.
        const QString id = item_entry_id(item);
        if (!id.isEmpty() && entry_clicked_callback_) {
            entry_clicked_callback_(id);
        }
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString id = item_entry_id(item);
        if (!id.isEmpty() && entry_double_clicked_callback_) {
            entry_double_clicked_callback_(id);
        }
    });
}

PresetGridWidget::~PresetGridWidget() = default;

bool PresetGridWidget::is_folder_item(const QListWidgetItem* item) {
    return item != nullptr && item->data(kPresetFolderRole).toBool();
}

bool PresetGridWidget::is_folder_expanded(const QListWidgetItem* item) {
    return is_folder_item(item) && item->data(kExpandedRole).toBool();
}

QString PresetGridWidget::item_entry_id(const QListWidgetItem* item) {
    // A header's user role holds a folder name, which must not be taken for an entry id.
    if (item == nullptr || is_folder_item(item)) {
        return {};
    }
    return item->data(Qt::UserRole).toString();
}

// The callback is also the switch: an empty one turns dragging and dropping off.
void PresetGridWidget::set_drop_callback(DropCallback callback) {
    drop_callback_ = std::move(callback);
    const bool on = static_cast<bool>(drop_callback_);
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void PresetGridWidget::reload(const QString& id_to_select) {
    // Silences the widget's selection signals while rows are deleted and added. A caller that
    // depends on the selection has to query it after this returns.
    const QSignalBlocker blocker(this);
    // The headers' open state goes with the rows. Only what remember_collapsed_folders or
    // set_collapsed_folders stored beforehand survives.
    clear();
    drop_highlight_row_ = -1;
    if (!entries_callback_) {
        return;
    }
    std::vector<PresetTreeEntry> loose;
    // Groups keep the order in which their folders first appear; the map only finds a group's
    // position. Entries a in F, b in no folder, c in G and d in F come out as b, F, a, d, G, c.
    std::vector<std::pair<QString, std::vector<PresetTreeEntry>>> groups;
    std::map<QString, std::size_t> group_index;
    for (PresetTreeEntry& entry : entries_callback_()) {
        if (entry.folder.isEmpty()) {
            loose.push_back(std::move(entry));
            continue;
        }
        auto found = group_index.find(entry.folder);
        if (found == group_index.end()) {
            found = group_index.emplace(entry.folder, groups.size()).first;
            groups.emplace_back(entry.folder, std::vector<PresetTreeEntry>{});
        }
        groups[found->second].second.push_back(std::move(entry));
    }
    QListWidgetItem* to_select = nullptr;
    const auto add_cell = [&](const PresetTreeEntry& entry) {
        auto* cell = new QListWidgetItem(this);
        cell->setData(Qt::UserRole, entry.id);
        cell->setData(kMatchTextRole, entry.name);
        cell->setData(kEntryFolderRole, entry.folder);
        cell->setData(Qt::DecorationRole, entry.icon);
        cell->setData(Qt::ToolTipRole, entry.tooltip.isEmpty() ? entry.name : entry.tooltip);
        cell->setData(Qt::AccessibleTextRole, entry.name);
        cell->setSizeHint(QSize(cell_extent_, cell_extent_));
        // If several entries share the id, the last one is selected.
        if (!id_to_select.isEmpty() && entry.id == id_to_select) {
            to_select = cell;
        }
    };
    for (const PresetTreeEntry& entry : loose) {
        add_cell(entry);
    }
    for (const auto& [folder, entries] : groups) {
        auto* row = new QListWidgetItem(this);
        const QString label = folder_label_callback_ ? folder_label_callback_(folder, static_cast<int>(entries.size()))
                                                     : folder;
        row->setData(Qt::UserRole, folder);
        row->setData(kPresetFolderRole, true);
        row->setData(kMatchTextRole, label);
        row->setData(kExpandedRole, !filter_text_.isEmpty() || !collapsed_memory_.contains(folder));
        row->setData(Qt::DisplayRole, label);
        QFont font = row->font();
        font.setWeight(QFont::Bold);
        row->setFont(font);
        for (const PresetTreeEntry& entry : entries) {
            add_cell(entry);
        }
    }
    update_header_widths();
    apply_visibility();
    if (to_select != nullptr) {
        // The wanted entry may sit in a closed folder, so its header is opened before the cell
        // becomes current. This changes the row only: the collapse memory stays and the toggle
        // callback is not called.
        if (QListWidgetItem* folder_row = folder_item(item_folder(to_select))) {
            folder_row->setData(kExpandedRole, true);
            apply_visibility();
        }
        setCurrentItem(to_select);
        scrollToItem(to_select, QAbstractItemView::EnsureVisible);
    } else if (reload_fallback_ != ReloadFallback::None && count() > 0) {
        // With no entry to select, the start of the list decides. If it is a header, FirstEntry
        // opens it and takes its first cell; the other mode takes that cell only when the folder
        // is already open, and the header itself when it is closed.
        QListWidgetItem* first = item(0);
        QListWidgetItem* next = count() > 1 ? item(1) : nullptr;
        if (is_folder_item(first) && next != nullptr && !is_folder_item(next)) {
            if (reload_fallback_ == ReloadFallback::FirstEntry) {
                first->setData(kExpandedRole, true);
                apply_visibility();
                setCurrentItem(next);
            } else if (is_folder_expanded(first)) {
                setCurrentItem(next);
            } else {
                setCurrentItem(first);
            }
        } else {
            setCurrentItem(first);
        }
    }
}

// A cell shows if it matches the filter and its folder is open; a header shows unless a filter is
// set and none of its cells match. Cells are handled first because the headers depend on their
// matches.
void PresetGridWidget::apply_visibility() {
    // Folder rows by name, once: a lookup per cell would make this quadratic.
    std::map<QString, const QListWidgetItem*> folder_rows;
    for (int index = 0; index < count(); ++index) {
        const QListWidgetItem* row = item(index);
        if (is_folder_item(row)) {
            folder_rows.emplace(row->data(Qt::UserRole).toString(), row);
        }
    }
    std::map<QString, int> matched;
    for (int index = 0; index < count(); ++index) {
        QListWidgetItem* cell = item(index);
        if (is_folder_item(cell)) {
            continue;
        }
        const bool match = filter_text_.isEmpty() ||
                           cell->data(kMatchTextRole).toString().contains(filter_text_, Qt::CaseInsensitive);
        const QString folder = cell->data(kEntryFolderRole).toString();
        const auto found = folder.isEmpty() ? folder_rows.end() : folder_rows.find(folder);
        const QListWidgetItem* folder_row = found == folder_rows.end() ? nullptr : found->second;
        // A cell without a header has nothing to close it and counts as open.
        const bool open = folder_row == nullptr || is_folder_expanded(folder_row);
        const bool hidden = !(match && open);
        // A hidden cell left selected would still be returned by selected_ids, and a drop would
        // then take along an entry the user cannot see.
        if (hidden && cell->isSelected()) {
            cell->setSelected(false);
        }
        setRowHidden(index, hidden);
        // Counted even when the folder is closed, so that its header stays visible and can be
        // opened to reach the match.
        if (match) {
            ++matched[folder];
        }
    }
    for (int index = 0; index < count(); ++index) {
        QListWidgetItem* row = item(index);
        if (is_folder_item(row)) {
            setRowHidden(index, !filter_text_.isEmpty() && !matched.contains(row->data(Qt::UserRole).toString()));
        }
    }
    // Keyboard moves start from the current row, so a hidden one hands over to its header.
    // NoUpdate leaves the selection alone; selecting the header would make selected_ids return the
    // whole folder.
    QListWidgetItem* current = currentItem();
    if (current != nullptr && isRowHidden(row(current))) {
        QListWidgetItem* folder_row = folder_item(item_folder(current));
        if (folder_row != nullptr && !isRowHidden(row(folder_row))) {
            selectionModel()->setCurrentIndex(indexFromItem(folder_row), QItemSelectionModel::NoUpdate);
        }
    }
}

// A header nearly as wide as the viewport leaves no room beside it, which puts each folder's cells
// on lines of their own in the wrapping flow.
void PresetGridWidget::update_header_widths() {
    if (count() == 0) {
        return;
    }
    int width = viewport()->width() - 1 - 2 * spacing();
    // Room for the scroll bar is set aside before it appears, so headers still fit once it does. A
    // 300 pixel viewport with spacing 2 and a 16 pixel bar gives 300 - 1 - 4 - 16 = 279.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalScrollBar()->isVisibleTo(this)) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    width = std::max(width, cell_extent_);
    int line = QFontMetrics(font()).height();
    // Small fonts are treated as 14 pixels high: a height of 12 gives a 24 pixel header, one of 16
    // gives 26.
    if (line < 15) {
        line = 14;
    }
    const QSize size(width, line + 10);
    bool changed = false;
    for (int index = 0; index < count(); ++index) {
        QListWidgetItem* row = item(index);
        if (is_folder_item(row) && row->sizeHint() != size) {
            row->setSizeHint(size);
            changed = true;
        }
    }
    // Laid out again only after a real change, because a layout can bring up the scroll bar, which
    // resizes the viewport and leads back here through resizeEvent.
    if (changed) {
        scheduleDelayedItemsLayout();
    }
}

// Mouse and keyboard toggles come through here and reach the callback. reload and set_filter_text
// write the role directly, so the states they force are not reported. Asking for the state a
// folder already has does nothing.
void PresetGridWidget::set_folder_expanded(QListWidgetItem* row, bool expanded) {
    if (!is_folder_item(row) || is_folder_expanded(row) == expanded) {
        return;
    }
    row->setData(kExpandedRole, expanded);
    apply_visibility();
    if (folder_toggled_callback_) {
        folder_toggled_callback_();
    }
}

void PresetGridWidget::set_filter_text(const QString& text) {
    const QString trimmed = text.trimmed();
    const QSignalBlocker blocker(this);
    // The collapse state is saved only when a filter starts. A later keystroke would find all
    // folders forced open and save that instead: with F closed, typing "o" stores F, "oa" leaves
    // the memory alone, and clearing the text closes F again.
    if (filter_text_.isEmpty() && !trimmed.isEmpty()) {
        remember_collapsed_folders();
    }
    filter_text_ = trimmed;
    for (int index = 0; index < count(); ++index) {
        QListWidgetItem* row = item(index);
        if (is_folder_item(row)) {
            row->setData(kExpandedRole,
                         !filter_text_.isEmpty() || !collapsed_memory_.contains(row->data(Qt::UserRole).toString()));
        }
    }
    apply_visibility();
}

QListWidgetItem* PresetGridWidget::folder_item(const QString& folder) const {
    for (int index = 0; index < count(); ++index) {
        QListWidgetItem* row = item(index);
        if (is_folder_item(row) && row->data(Qt::UserRole).toString() == folder) {
            return row;
        }
    }
    return nullptr;
}

QListWidgetItem* PresetGridWidget::entry_item(const QString& id) const {
    // Headers report an empty id, so a search for an empty one would return the first header.
    if (id.isEmpty()) {
        return nullptr;
    }
    for (int index = 0; index < count(); ++index) {
        if (item_entry_id(item(index)) == id) {
            return item(index);
        }
    }
    return nullptr;
}

// A header stands for itself and a cell for the header of its folder; null for an empty spot or a
// cell outside any folder.
QListWidgetItem* PresetGridWidget::drop_folder_row(QListWidgetItem* cell) const {
    if (cell == nullptr) {
        return nullptr;
    }
    if (is_folder_item(cell)) {
        return cell;
    }
    const QString folder = item_folder(cell);
    return folder.isEmpty() ? nullptr : folder_item(folder);
}

// Minus one means no highlight. Drag moves arrive in quick succession, so the viewport is
// repainted only when the row changes.
void PresetGridWidget::set_drop_highlight(int row) {
    if (row != drop_highlight_row_) {
        drop_highlight_row_ = row;
        viewport()->update();
    }
}

void PresetGridWidget::clear_drop_highlight() { set_drop_highlight(-1); }

// Replaces the memory with what the rows show now, so it has to run before a filter forces them
// open and before reload deletes them.
void PresetGridWidget::remember_collapsed_folders() {
    collapsed_memory_.clear();
    for (int index = 0; index < count(); ++index) {
        const QListWidgetItem* row = item(index);
        if (is_folder_item(row) && !is_folder_expanded(row)) {
            collapsed_memory_.insert(row->data(Qt::UserRole).toString());
        }
    }
}

QStringList PresetGridWidget::collapsed_folders() const {
    QStringList folders;
    for (int index = 0; index < count(); ++index) {
        const QListWidgetItem* row = item(index);
        if (is_folder_item(row) && !is_folder_expanded(row)) {
            folders.append(row->data(Qt::UserRole).toString());
        }
    }
    return folders;
}

QStringList PresetGridWidget::remembered_collapsed_folders() const {
    return QStringList(collapsed_memory_.begin(), collapsed_memory_.end());
}

void PresetGridWidget::set_collapsed_folders(const QStringList& folders) {
    collapsed_memory_ = std::set<QString>(folders.begin(), folders.end());
}

QString PresetGridWidget::current_id() const { return item_entry_id(currentItem()); }

QString PresetGridWidget::current_folder() const {
    const QListWidgetItem* row = currentItem();
    return is_folder_item(row) ? row->data(Qt::UserRole).toString() : QString();
}

// Returns ids in row order, each once. A selected header stands for all entries of its folder,
// including those hidden by a closed folder or the filter. One pass is enough because reload puts
// a header before its cells.
QStringList PresetGridWidget::selected_ids() const {
    QStringList ids;
    std::set<QString> selected_folders;
    for (int index = 0; index < count(); ++index) {
        const QListWidgetItem* cell = item(index);
        if (is_folder_item(cell)) {
            if (cell->isSelected()) {
                selected_folders.insert(cell->data(Qt::UserRole).toString());
            }
            continue;
        }
        const QString id = item_entry_id(cell);
        if (!id.isEmpty() && !ids.contains(id) &&
            (cell->isSelected() || selected_folders.contains(cell->data(kEntryFolderRole).toString()))) {
            ids.append(id);
        }
    }
    return ids;
}

QString PresetGridWidget::first_visible_entry_id() const {
    for (int index = 0; index < count(); ++index) {
        const QListWidgetItem* cell = item(index);
        if (!is_folder_item(cell) && !isRowHidden(index)) {
            return item_entry_id(cell);
        }
    }
    return {};
}

void PresetGridWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QListWidgetItem* row = itemAt(event->position().toPoint());
        if (is_folder_item(row)) {
            const int offset = event->position().toPoint().x() - visualItemRect(row).left();
            // A toggling press skips the base class, so it neither selects the header nor starts a
            // drag. Without folder_click_toggles_ only the arrow strip toggles: an offset of 19
            // does, one of 20 selects the header.
            if (folder_click_toggles_ || offset < kArrowArea) {
                set_folder_expanded(row, !is_folder_expanded(row));
                event->accept();
                return;
            }
        }
    }
    QListWidget::mousePressEvent(event);
}

void PresetGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QListWidgetItem* row = itemAt(event->position().toPoint());
        if (is_folder_item(row)) {
            const int offset = event->position().toPoint().x() - visualItemRect(row).left();
            // The second press of a double click arrives here and not in mousePressEvent. Where
            // the first press already toggled the folder, toggling again would undo it, so the
            // event is just swallowed.
            if (!folder_click_toggles_ && offset >= kArrowArea) {
                set_folder_expanded(row, !is_folder_expanded(row));
            }
            event->accept();
            return;
        }
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void PresetGridWidget::keyPressEvent(QKeyEvent* event) {
    QListWidgetItem* current = currentItem();
    if (current != nullptr) {
        const int key = event->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (is_folder_item(current)) {
            if (enter || key == Qt::Key_Left || key == Qt::Key_Right) {
                // Enter flips the folder, Right opens it and Left closes it; set_folder_expanded
                // ignores a key that asks for the present state.
                const bool expanded = enter ? !is_folder_expanded(current) : key == Qt::Key_Right;
                set_folder_expanded(current, expanded);
                event->accept();
                return;
            }
        } else if (enter && state() != QAbstractItemView::EditingState) {
            // Activation is emitted here and the key consumed, so Enter does not travel on to the
            // parent widget.
            emit itemActivated(current);
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void PresetGridWidget::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    update_header_widths();
}

void PresetGridWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that began in this widget are taken, since a drop acts on this widget's own
    // selection and not on the dragged data.
    if (drop_callback_ && event->source() == this) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PresetGridWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (!drop_callback_ || event->source() != this) {
        event->ignore();
        return;
    }
    // Over a cell the whole folder is the target, so its header gets the frame. Empty space and
    // cells outside folders give an empty name, which no header has, and clear the frame.
    const QListWidgetItem* row = folder_item(item_folder(itemAt(event->position().toPoint())));
    set_drop_highlight(row != nullptr ? this->row(row) : -1);
    event->acceptProposedAction();
}

void PresetGridWidget::dragLeaveEvent(QDragLeaveEvent* event) {
    clear_drop_highlight();
    QListWidget::dragLeaveEvent(event);
}

void PresetGridWidget::dropEvent(QDropEvent* event) {
    clear_drop_highlight();
    if (!drop_callback_ || event->source() != this) {
        event->ignore();
        return;
    }
    // The base class is not called and the action is set to ignore, so the list does not move rows
    // itself. Moving the presets is left to the callback.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    drop_selected_on(itemAt(event->position().toPoint()));
}

// Replaces the base version, which can remove the dragged rows after a move. The result of exec is
// not used, so the rows stay until the next reload.
void PresetGridWidget::startDrag(Qt::DropActions /*supported_actions*/) {
    const QList<QListWidgetItem*> items = selectedItems();
    if (!items.isEmpty()) {
        QModelIndexList indexes;
        for (const QListWidgetItem* cell : items) {
            indexes.append(indexFromItem(cell));
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(model()->mimeData(indexes));
        const QIcon icon = items.front()->icon();
        if (!icon.isNull()) {
            drag->setPixmap(icon.pixmap(iconSize(), QIcon::Normal, QIcon::Off));
        }
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    }
    // Also reached when the drag was cancelled or ended elsewhere, so no frame is left behind.
    clear_drop_highlight();
}

void PresetGridWidget::drop_selected_on(QListWidgetItem* target) {
    // Dropping on empty space or on a cell outside any folder passes an empty folder name.
    const QString folder = item_folder(target);
    const QStringList ids = selected_ids();
    if (ids.isEmpty()) {
        return;
    }
    // Runs from the event loop once the drop handler has returned, because the callback may reload
    // the list and delete its items. Ids and folder are captured as strings for the same reason,
    // and the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [this, ids, folder] {
        if (drop_callback_) {
            drop_callback_(ids, folder);
        }
    });
}

}  // namespace velmor::ui

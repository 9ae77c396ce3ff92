/*
 * Shows a library's assets as a thumbnail grid, one category at a time or as search hits across
 * the categories, and lets the user manage them. The library holds the data: edits go to it, and
 * its changed signal brings the combo box and grid up to date. Pictures come from a cache that
 * cells ask while painting, and its signal repaints a cell once its picture changes. Placing
 * assets and saving layers are not done here but leave as signals. The panel also works with a
 * null library, as an empty shell.
 */
#include "ui/panels/assets_panel.h"

#include <cmath>
#include <functional>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/presets/asset_library.h"
#include "ui/presets/asset_thumbnail_cache.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

constexpr char kContext[] = "velmor::ui::AssetsPanel";
constexpr char kCurrentCategoryKey[] = "assets/currentCategory";
// Side of the picture box in logical pixels. showEvent multiplies it by the device pixel ratio to
// tell the cache the physical size.
constexpr int kIconSide = 64;
// With more vanished items than this, rebuild_grid refills the grid instead of taking items out
// one by one.
constexpr int kMaxIncrementalRemovals = 64;

// A count in n picks the plural form and replaces %n in the string; −1 means the string has no
// count.
QString text(const char* source, int n = -1) { return QCoreApplication::translate(kContext, source, nullptr, n); }

QString untitled() { return text("Untitled"); }

// The grid's keys and drag payload. The two hooks are plain functions set by the panel, so the
// class needs no signals of its own; an empty hook leaves its keys to the base view.
class AssetGridWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

    std::function<void()> delete_request;
    std::function<void()> activate_request;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && activate_request) {
            activate_request();
            // Accepting keeps the key from travelling on to parent widgets, where Return or Delete
            // could trigger something else.
            event->accept();
            return;
        }
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && delete_request) {
            delete_request();
            event->accept();
            return;
        }
        QAbstractItemView::keyPressEvent(event);
    }

    QStringList mimeTypes() const override { return {QString::fromLatin1(kAssetIdsMimeType)}; }

    // Packs the dragged ids as UTF-8 text, one per line: ids a and b become "a\nb", so an id must
    // not contain a newline. The process id goes along to tell which running program the ids come
    // from. The caller owns the result.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        QStringList ids;
        for (const QListWidgetItem* item : items) {
            if (item != nullptr) {
                ids.append(item->data(Qt::UserRole).toString());
            }
        }
        // With a null result the view starts no drag at all.
        if (ids.isEmpty()) {
            return nullptr;
        }
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kAssetIdsMimeType), ids.join(QLatin1Char('\n')).toUtf8());
        data->setData(QString::fromLatin1(kAssetSourceMimeType),
                      QByteArray::number(QCoreApplication::applicationPid()));
        return data;
    }

    // The list model offers these as drag actions too. Were a move allowed, the view would remove
    // the dragged items from the grid after the drop.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

// Paints a cell: highlight, picture box, then the name below. It borrows the cache, which must
// live as long as cells are painted.
class AssetGridDelegate : public QStyledItemDelegate {
public:
    AssetGridDelegate(AssetThumbnailCache* cache, QObject* parent) : QStyledItemDelegate(parent), cache_(cache) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const QRect cell = option.rect;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected || (option.state & QStyle::State_MouseOver) != 0) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(selected ? theme().selection_soft_bg : theme().list_row_hover_bg);
            painter->drawRoundedRect(QRect(cell.left() + 1, cell.top() + 1, cell.width() - 2, cell.height() - 2), 4, 4);
            painter->setRenderHint(QPainter::Antialiasing, false);
        }
        // Centres the box across the cell, 4 below its top: in a cell 84 wide it starts (84 − 64)
        // / 2 = 10 from the left.
        const QRect box(cell.left() + (cell.width() - kIconSide) / 2, cell.top() + 4, kIconSide, kIconSide);
        const QString id = index.data(Qt::UserRole).toString();
        // Asking from paint means that cells which are never drawn ask for nothing. If the picture
        // comes later, thumbnail_changed repaints the cell and this code runs again.
        cache_->request(id);
        if (const QImage* image = cache_->image(id)) {
            // The image is measured in physical pixels, so dividing by the ratio gives its logical
            // size: 128 pixels at ratio 2 fill 64 units without resampling. At ratio 1 a 200 × 100
            // image shrinks to 64 × 32. Smaller images are not enlarged.
            const qreal ratio = option.widget != nullptr ? option.widget->devicePixelRatioF() : 1.0;
            QSizeF size = QSizeF(image->size()) / ratio;
            if (size.width() > kIconSide || size.height() > kIconSide) {
                size.scale(kIconSide, kIconSide, Qt::KeepAspectRatio);
            }
            const QPointF centre((box.left() + box.right()) / 2 + 0.5, (box.top() + box.bottom()) / 2 + 0.5);
            QRectF target(QPointF(), size);
            target.moveCenter(centre);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(target, *image, QRectF(image->rect()));
        } else {
            // An empty frame stands in for as long as the cache has no picture for this id.
            painter->setPen(theme().list_surface_border);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(QPoint(box.left() + 10, box.top() + 10), QPoint(box.left() + 52, box.top() + 52)));
        }
        painter->setFont(option.font);
        painter->setPen(theme().text_primary);
        // The name starts 2 below the box, which ends at 4 + 64 = 68. In a cell 84 wide the
        // margins leave 78 for the text, and a longer name is cut with an ellipsis.
        const QRect text_rect(QPoint(cell.left() + 3, cell.top() + 70), QPoint(cell.right() - 3, cell.bottom()));
        const QString name =
            option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text_rect.width());
        painter->drawText(text_rect, Qt::AlignHCenter | Qt::AlignTop, name);
        painter->restore();
    }

    // A constant size fits the grid's setUniformItemSizes, which measures one item and applies the
    // result to the rest. It must stay within the 88 × 92 grid step; a change here also affects
    // the fixed offsets in paint.
    QSize sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const override {
        return {84, 88};
    }

private:
    AssetThumbnailCache* cache_;
};

// Binds the untranslated strings to the button, so that changeEvent can translate them again
// later. Without a focus policy, a click leaves the keyboard focus where it was, for example in
// the grid.
QToolButton* tool_button(QWidget* parent, const char* name, const char* label, const char* tooltip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    bind_translated_text(button, label, kContext);
    bind_translated_tooltip(button, tooltip, kContext);
    apply_bound_translation(button);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QAction* menu_action(QMenu& menu, const QString& label, const char* name) {
    QAction* action = menu.addAction(label);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

// The order of the steps matters: the cache must exist before the delegate that takes its pointer,
// and every widget and the saved category before the closing rebuilds, which read them.
AssetsPanel::AssetsPanel(AssetLibrary* library, QWidget* parent) : QWidget(parent), library_(library) {
    setObjectName(QStringLiteral("assetsPanel"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    category_combo_ = new QComboBox(this);
    category_combo_->setObjectName(QStringLiteral("assetsCategoryCombo"));
    // Sizes the box by a minimum length instead of its longest entry, so a long category name
    // cannot force the panel wider.
    category_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    category_combo_->setMinimumContentsLength(8);
    bind_translated_tooltip(category_combo_, "Category", kContext);
    apply_bound_translation(category_combo_);
    connect(category_combo_, &QComboBox::currentIndexChanged, this, &AssetsPanel::category_picked);
    header->addWidget(category_combo_, 1);
    manage_button_ = tool_button(this, "assetsManageButton", "Manage", "Add assets and manage categories");
    manage_button_->setPopupMode(QToolButton::InstantPopup);
    auto* manage_menu = new QMenu(manage_button_);
    manage_menu->setObjectName(QStringLiteral("assetsManageMenu"));
    // Filled anew at each opening, so the enabled states match the library at that moment.
    // Clearing also deletes the old actions, which belong to the menu.
    connect(manage_menu, &QMenu::aboutToShow, this, [this, manage_menu] {
        manage_menu->clear();
        fill_manage_menu(*manage_menu);
    });
    manage_button_->setMenu(manage_menu);
    header->addWidget(manage_button_, 0);
    layout->addLayout(header, 0);

    search_edit_ = new QLineEdit(this);
    search_edit_->setObjectName(QStringLiteral("assetsSearchEdit"));
    search_edit_->setClearButtonEnabled(true);
    search_edit_->setPlaceholderText(text("Search assets"));
    connect(search_edit_, &QLineEdit::textChanged, this, [this] { rebuild_grid(); });
    layout->addWidget(search_edit_, 0);

    cache_ = new AssetThumbnailCache(library_ != nullptr ? library_->directory() : QString(), this);

    auto* grid = new AssetGridWidget(this);
    grid_ = grid;
    grid->setObjectName(QStringLiteral("assetsGrid"));
    grid->setViewMode(QListView::IconMode);
    grid->setMovement(QListView::Static);
    grid->setResizeMode(QListView::Adjust);
    grid->setWrapping(true);
    grid->setUniformItemSizes(true);
    grid->setIconSize(QSize(kIconSide, kIconSide));
    grid->setGridSize(QSize(88, 92));
    grid->setTextElideMode(Qt::ElideRight);
    grid->setWordWrap(false);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come after setMovement: static movement switches dragging off in a list view.
    grid->setDragEnabled(true);
    // The grid itself takes no drops, so a layer drag over it goes on to the panel's own drag
    // handlers.
    grid->setDragDropMode(QAbstractItemView::DragOnly);
    grid->setDefaultDropAction(Qt::CopyAction);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->setItemDelegate(new AssetGridDelegate(cache_, grid));
    grid->setMouseTracking(true);
    grid->setMinimumHeight(92);
    connect(cache_, &AssetThumbnailCache::thumbnail_changed, this, [this](const QString& id) {
        // Items that are not in the grid give null here and need no repaint. This relies on items_
        // never keeping a deleted item.
        if (QListWidgetItem* item = items_.value(id)) {
            grid_->viewport()->update(grid_->visualItemRect(item));
        }
    });
    grid->delete_request = [this] { delete_assets_interactive(selected_asset_ids()); };
    grid->activate_request = [this] {
        const QStringList ids = selected_asset_ids();
        if (!ids.isEmpty()) {
            emit place_requested(ids);
        }
    };
    // A double click places just the clicked asset, whereas Return places the whole selection.
    connect(grid, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { emit place_requested({item->data(Qt::UserRole).toString()}); });
    connect(grid, &QListWidget::customContextMenuRequested, this, &AssetsPanel::show_grid_context_menu);
    layout->addWidget(grid, 1);

    empty_hint_ = new QLabel(this);
    empty_hint_->setObjectName(QStringLiteral("assetsEmptyHint"));
    empty_hint_->setWordWrap(true);
    empty_hint_->setTextFormat(Qt::PlainText);
    keep_wrapped_label_height(*empty_hint_);
    layout->addWidget(empty_hint_, 1, Qt::AlignTop);

    add_button_ = tool_button(this, "assetsAddButton", "Add Selected Layers", "Save the selected layers as assets");
    add_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(add_button_, &QToolButton::clicked, this, [this] { emit add_selected_requested(); });
    layout->addWidget(add_button_, 0);

    // The saved id may name a category that is gone or not loaded yet; current_category_id() copes
    // with both.
    current_category_id_ = app_settings().value(kCurrentCategoryKey).toString();
    if (library_ != nullptr) {
        connect(library_, &AssetLibrary::changed, this, [this] {
            rebuild_categories();
            rebuild_grid();
        });
        // The cache follows the library directly, so its pictures come and go with the assets,
        // whichever category the grid shows.
        connect(library_, &AssetLibrary::asset_added, cache_, &AssetThumbnailCache::insert);
        connect(library_, &AssetLibrary::assets_removed, cache_, &AssetThumbnailCache::forget);
    }
    rebuild_categories();
    rebuild_grid();
}

void AssetsPanel::rebuild() {
    rebuild_categories();
    rebuild_grid();
}

bool AssetsPanel::busy() const { return (library_ != nullptr && library_->busy()) || cache_->busy(); }

// Falls back to the first category when the chosen one does not exist, without overwriting the
// choice. A category saved in the settings is therefore picked up again once the library has
// loaded it. Empty when there is no category at all.
QString AssetsPanel::current_category_id() const {
    if (library_ == nullptr) {
        return {};
    }
    if (library_->find_category(current_category_id_) != nullptr) {
        return current_category_id_;
    }
    return library_->categories().isEmpty() ? QString() : library_->categories().front().id;
}

// Ignores an unknown id, so a new category must be in the library before it can be chosen.
// Rebuilds by itself because choosing a category does not change the library.
void AssetsPanel::set_current_category(const QString& id) {
    if (library_ == nullptr || library_->find_category(id) == nullptr) {
        return;
    }
    current_category_id_ = id;
    app_settings().setValue(kCurrentCategoryKey, id);
    rebuild_categories();
    rebuild_grid();
}

// Gives the ids in grid order, not in the order in which they were selected.
QStringList AssetsPanel::selected_asset_ids() const {
    QStringList ids;
    for (int i = 0; i < grid_->count(); ++i) {
        if (grid_->item(i)->isSelected()) {
            ids.append(grid_->item(i)->data(Qt::UserRole).toString());
        }
    }
    return ids;
}

QStringList AssetsPanel::shown_asset_ids() const {
    QStringList ids;
    for (int i = 0; i < grid_->count(); ++i) {
        ids.append(grid_->item(i)->data(Qt::UserRole).toString());
    }
    return ids;
}

// A category without a name is shown under a translated label, which therefore follows the
// language; the stored name stays empty.
QString AssetsPanel::category_display_name(const AssetCategory& category) {
    return category.name.isEmpty() ? text("General") : category.name;
}

// Passes on a failure that has a message; a failure without one stays silent.
void AssetsPanel::report(bool ok, const QString& message) {
    if (!ok && !message.isEmpty()) {
        emit error_message(message);
    }
}

// Needs both the layers and the session they come from. dropEvent relies on this when it reads the
// session without another check.
bool AssetsPanel::accepts_layer_drag(const QMimeData* data) {
    return !layer_ids_from_mime_data(data).empty() && layer_drag_source_session_from_mime_data(data).has_value();
}

void AssetsPanel::category_picked(int index) {
    // The index is −1 when nothing is selected, and changes made during a rebuild are not the
    // user's choice.
    if (index < 0 || rebuilding_) {
        return;
    }
    current_category_id_ = category_combo_->itemData(index, Qt::UserRole).toString();
    app_settings().setValue(kCurrentCategoryKey, current_category_id_);
    rebuild_grid();
}

void AssetsPanel::rebuild_categories() {
    if (library_ == nullptr) {
        return;
    }
    rebuilding_ = true;
    // Clearing and refilling move the current index. Taken as a pick, that would overwrite the
    // saved category. The earlier blocking state is put back afterwards rather than simply
    // switched off.
    const bool was_blocked = category_combo_->blockSignals(true);
    category_combo_->clear();
    const QString shown = current_category_id();
    for (const AssetCategory& category : library_->categories()) {
        category_combo_->addItem(category_display_name(category), category.id);
    }
    const int found = category_combo_->findData(shown, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    category_combo_->setCurrentIndex(found >= 0 ? found : 0);
    category_combo_->blockSignals(was_blocked);
    rebuilding_ = false;
}

// Registers the item under its id at once. The caller must add it to the grid, which then owns it.
QListWidgetItem* AssetsPanel::new_item(const Row& row) {
    auto* item = new QListWidgetItem(row.text);
    item->setData(Qt::UserRole, row.id);
    item->setData(Qt::ToolTipRole, row.tooltip);
    items_.insert(row.id, item);
    return item;
}

// Expects an item that already carries the row's id; only the text and the tooltip can differ.
void AssetsPanel::update_item(QListWidgetItem& item, const Row& row) {
    if (item.text() != row.text) {
        item.setText(row.text);
    }
    if (item.data(Qt::ToolTipRole).toString() != row.tooltip) {
        item.setData(Qt::ToolTipRole, row.tooltip);
    }
}

// Refills the grid from scratch. The selection is saved by id first, because clear() deletes the
// items, and items_ is emptied with them so that it keeps no dead pointers.
void AssetsPanel::rebuild_all_items(const std::vector<Row>& rows) {
    const QStringList selected = selected_asset_ids();
    grid_->setUpdatesEnabled(false);
    grid_->clear();
    items_.clear();
    for (const Row& row : rows) {
        QListWidgetItem* item = new_item(row);
        grid_->addItem(item);
        // Selection belongs to the view, so the item must be in the grid before it can be
        // selected.
        item->setSelected(selected.contains(row.id));
    }
    grid_->setUpdatesEnabled(true);
}

// Works out the rows to show, then changes the grid as little as it can. Rows added at the end or
// taken out are handled in place, which keeps the remaining items and their selection; a new order
// or an insertion in the middle leads to a full refill.
void AssetsPanel::rebuild_grid() {
    if (library_ == nullptr) {
        return;
    }
    const QString search = search_edit_->text().trimmed();
    const bool searching = !search.isEmpty();
    const QString shown = current_category_id();
    std::vector<Row> rows;
    for (const AssetCategory& category : library_->categories()) {
        if (!searching && category.id != shown) {
            continue;
        }
        for (const AssetEntry& entry : category.assets) {
            // The search looks at the name as displayed, so a nameless asset is found by the
            // translated word for it.
            const QString name = entry.name.isEmpty() ? untitled() : entry.name;
            if (searching && !name.contains(search, Qt::CaseInsensitive)) {
                continue;
            }
            const QString tooltip = searching ? text("%1 (in %2)").arg(name, category_display_name(category)) : name;
            rows.push_back(Row{entry.id, name, tooltip});
        }
    }

    const int count = grid_->count();
    const int row_count = static_cast<int>(rows.size());
    bool incremental = true;
    // In place only if the present items are the start of the new rows: a, b becomes a, b, c by
    // appending c, but x, a, b differs at the first item and forces a refill. An empty grid passes
    // trivially and gets all rows appended.
    if (count <= row_count) {
        for (int i = 0; i < count && incremental; ++i) {
            incremental = grid_->item(i)->data(Qt::UserRole).toString() == rows[static_cast<std::size_t>(i)].id;
        }
        if (incremental) {
            for (int i = 0; i < count; ++i) {
                update_item(*grid_->item(i), rows[static_cast<std::size_t>(i)]);
            }
            for (int i = count; i < row_count; ++i) {
                grid_->addItem(new_item(rows[static_cast<std::size_t>(i)]));
            }
        }
    } else {
        // Walks both lists together and marks items missing from the rows. Grid a, b, c, d with
        // rows a, d marks 1 and 2, and the cursor ends at 2, the row count. With rows d, a the
        // cursor stops short at 1, so the grid is refilled.
        std::vector<int> marked;
        std::size_t cursor = 0;
        // Stops as soon as the 65th item is marked, since the check below then fails anyway.
        for (int i = 0; i < count && marked.size() <= static_cast<std::size_t>(kMaxIncrementalRemovals); ++i) {
            if (cursor < rows.size() && grid_->item(i)->data(Qt::UserRole).toString() == rows[cursor].id) {
                ++cursor;
            } else {
                marked.push_back(i);
            }
        }
        incremental = cursor == rows.size() && marked.size() <= static_cast<std::size_t>(kMaxIncrementalRemovals);
        if (incremental) {
            // Goes backwards so that a removal does not shift the positions still to come.
            // takeItem hands over ownership, so the item is deleted here, after its entry in
            // items_ is gone.
            for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
                QListWidgetItem* item = grid_->takeItem(*it);
                items_.remove(item->data(Qt::UserRole).toString());
                delete item;
            }
            // Items and rows now match one to one, so a shared index is enough.
            for (int i = 0; i < grid_->count(); ++i) {
                update_item(*grid_->item(i), rows[static_cast<std::size_t>(i)]);
            }
        }
    }
    if (!incremental) {
        rebuild_all_items(rows);
    }

    // Until the library is loaded an empty grid proves nothing, so the hint waits.
    const bool empty = grid_->count() == 0 && library_->is_loaded();
    if (empty) {
        empty_hint_->setText(searching ? text("No asset matches the search.")
                                       : text("No assets here yet. Select layers, then click Add Selected Layers."));
    }
    grid_->setVisible(!empty);
    empty_hint_->setVisible(empty);
    // A search covers the categories together, so picking one would have no effect meanwhile.
    category_combo_->setEnabled(!searching);
}

// Serves both the Manage button and a right click on empty grid space. The enabled states are
// worked out once, while filling.
void AssetsPanel::fill_manage_menu(QMenu& menu) {
    QAction* add = menu_action(menu, text("Add Selected Layers"), "assetsAddSelectedMenuAction");
    add->setEnabled(add_button_->isEnabled());
    connect(add, &QAction::triggered, this, [this] { emit add_selected_requested(); });
    menu.addSeparator();
    connect(menu_action(menu, text("New Category..."), "assetsNewCategoryAction"), &QAction::triggered, this,
            [this] { new_category_interactive(); });
    connect(menu_action(menu, text("Rename Category..."), "assetsRenameCategoryAction"), &QAction::triggered, this,
            [this] { rename_category_interactive(); });
    QAction* remove = menu_action(menu, text("Delete Category..."), "assetsDeleteCategoryAction");
    // The last category cannot be deleted; delete_category_interactive() checks this again.
    remove->setEnabled(library_ != nullptr && library_->categories().size() > 1);
    connect(remove, &QAction::triggered, this, [this] { delete_category_interactive(); });
    menu.addSeparator();
    QAction* sort = menu_action(menu, text("Sort by Name"), "assetsSortByNameAction");
    const AssetCategory* shown = library_ != nullptr ? library_->find_category(current_category_id()) : nullptr;
    sort->setEnabled(shown != nullptr && shown->assets.size() > 1);
    connect(sort, &QAction::triggered, this, [this] { sort_current_category(); });
}

void AssetsPanel::show_grid_context_menu(const QPoint& position) {
    if (library_ == nullptr) {
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("assetsContextMenu"));
    QListWidgetItem* item = grid_->itemAt(position);
    if (item == nullptr) {
        fill_manage_menu(menu);
    } else {
        // A right click outside the selection moves the selection to that item; inside it, the
        // whole selection is kept and acted on.
        if (!item->isSelected()) {
            grid_->clearSelection();
            item->setSelected(true);
        }
        // The actions capture a copy, so they act on what was selected when the menu opened. It
        // holds at least the clicked item, which makes front() valid below.
        const QStringList ids = selected_asset_ids();
        connect(menu_action(menu, text("Place"), "assetsPlaceAction"), &QAction::triggered, this,
                [this, ids] { emit place_requested(ids); });
        QAction* rename = menu_action(menu, text("Rename..."), "assetsRenameAction");
        rename->setEnabled(ids.size() == 1);
        connect(rename, &QAction::triggered, this, [this, ids] { rename_asset_interactive(ids.front()); });
        QMenu* move = menu.addMenu(text("Move to Category"));
        move->setObjectName(QStringLiteral("assetsMoveMenu"));
        // A single asset cannot be moved to where it already is. Several assets may come from
        // different categories during a search, so then every target stays enabled.
        const QString own = ids.size() == 1 ? library_->category_of(ids.front()) : QString();
        for (const AssetCategory& category : library_->categories()) {
            QAction* target = move->addAction(category_display_name(category));
            target->setEnabled(ids.size() > 1 || category.id != own);
            // The category id is copied because a move may change the list that the loop variable
            // refers to. Each asset reports its own error, so one failure does not stop the
            // others.
            connect(target, &QAction::triggered, this, [this, ids, id = category.id] {
                for (const QString& asset_id : ids) {
                    QString error;
                    report(library_->move_asset(asset_id, id, &error), error);
                }
            });
        }
        menu.addSeparator();
        connect(menu_action(menu, text("Delete"), "assetsDeleteAction"), &QAction::triggered, this,
                [this, ids] { delete_assets_interactive(ids); });
    }
    menu.exec(grid_->viewport()->mapToGlobal(position));
}

void AssetsPanel::rename_asset_interactive(const QString& asset_id) {
    const AssetEntry* entry = library_ != nullptr ? library_->find_asset(asset_id) : nullptr;
    if (entry == nullptr) {
        return;
    }
    const std::optional<QString> answer =
        request_text_input(this, QStringLiteral("assetNameDialog"), text("Rename Asset"), text("Name:"), entry->name);
    // A cancelled dialog and a name with nothing left after cleaning both leave the asset as it
    // was.
    if (!answer || AssetLibrary::cleaned_name(*answer).isEmpty()) {
        return;
    }
    QString error;
    report(library_->rename_asset(asset_id, *answer, &error), error);
}

void AssetsPanel::delete_assets_interactive(const QStringList& asset_ids) {
    if (library_ == nullptr || asset_ids.isEmpty()) {
        return;
    }
    QString question;
    if (asset_ids.size() == 1) {
        const AssetEntry* entry = library_->find_asset(asset_ids.front());
        if (entry == nullptr) {
            return;
        }
        question = text("Delete the asset \"%1\"? This cannot be undone.")
                       .arg(entry->name.isEmpty() ? untitled() : entry->name);
    } else {
        // The count chooses the plural form and fills %n.
        question = text("Delete %n asset(s)? This cannot be undone.", static_cast<int>(asset_ids.size()));
    }
    if (show_warning_message(this, text("Delete Asset"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                             QStringLiteral("assetDeleteMessageBox")) != QMessageBox::Yes) {
        return;
    }
    // Removes the assets one at a time, so a failure is reported and the rest are still deleted.
    for (const QString& id : asset_ids) {
        QString error;
        report(library_->remove_asset(id, &error), error);
    }
}

void AssetsPanel::new_category_interactive() {
    if (library_ == nullptr) {
        return;
    }
    const std::optional<QString> answer = request_text_input(this, QStringLiteral("assetCategoryNameDialog"),
                                                             text("New Category"), text("Name:"), QString());
    if (!answer || AssetLibrary::cleaned_name(*answer).isEmpty()) {
        return;
    }
    QString error;
    const std::optional<QString> id = library_->add_category(*answer, &error);
    if (id) {
        set_current_category(*id);
    } else {
        report(false, error);
    }
}

void AssetsPanel::rename_category_interactive() {
    const AssetCategory* target = library_ != nullptr ? library_->find_category(current_category_id()) : nullptr;
    if (target == nullptr) {
        return;
    }
    // Copied before the dialog opens: other events run while it waits, and the library may change
    // so that target is no longer valid.
    const QString id = target->id;
    const std::optional<QString> answer =
        request_text_input(this, QStringLiteral("assetCategoryNameDialog"), text("Rename Category"), text("Name:"),
                           without_direction_isolates(category_display_name(*target)));
    if (!answer || AssetLibrary::cleaned_name(*answer).isEmpty()) {
        return;
    }
    QString error;
    report(library_->rename_category(id, *answer, &error), error);
}

void AssetsPanel::delete_category_interactive() {
    const AssetCategory* target = library_ != nullptr ? library_->find_category(current_category_id()) : nullptr;
    if (target == nullptr || library_->categories().size() <= 1) {
        return;
    }
    const QString id = target->id;
    // An empty category goes without a question, as no assets are lost. Otherwise the count is
    // filled in before the name, so a "%n" inside the name is left alone.
    if (!target->assets.isEmpty()) {
        const QString question = text("Delete the category \"%1\" and the %n asset(s) in it? This cannot be undone.",
                                      static_cast<int>(target->assets.size()))
                                     .arg(category_display_name(*target));
        if (show_warning_message(this, text("Delete Category"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No,
                                 QStringLiteral("assetCategoryDeleteMessageBox")) != QMessageBox::Yes) {
            return;
        }
    }
    QString error;
    // The chosen id may now point to nothing; current_category_id() then yields the first
    // remaining category.
    report(library_->remove_category(id, &error), error);
}

void AssetsPanel::sort_current_category() {
    if (library_ == nullptr) {
        return;
    }
    QString error;
    report(library_->sort_category_by_name(current_category_id(), &error), error);
}

// An enter event is also a move event, so both follow one rule.
void AssetsPanel::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void AssetsPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (accepts_layer_drag(event->mimeData())) {
        // Forces a copy whatever action was proposed, so the source has no reason to remove its
        // layers.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void AssetsPanel::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!accepts_layer_drag(data)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit layers_dropped(layer_ids_from_mime_data(data), *layer_drag_source_session_from_mime_data(data));
}

// The device pixel ratio is read on showing, when the widget's screen is known: 1.5 × 64 asks the
// cache for 96 pixels. Loading also starts here, so a panel that is never shown does not load the
// library.
void AssetsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    cache_->set_display_side(static_cast<int>(std::lround(devicePixelRatioF() * kIconSide)));
    if (library_ != nullptr) {
        library_->load_in_background();
    }
}

void AssetsPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) {
        return;
    }
    // Translates the texts bound to child widgets. The placeholder text is not bound and is set by
    // hand, and the rebuilds renew the translated names and tooltips in the combo box and grid.
    for (QObject* child : findChildren<QObject*>()) {
        apply_bound_translation(child);
    }
    search_edit_->setPlaceholderText(text("Search assets"));
    rebuild_categories();
    rebuild_grid();
}

}  // namespace velmor::ui

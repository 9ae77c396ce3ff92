/*
 * Shows an image's channels as a list with eyes, thumbnails and shortcuts above a bar of six
 * buttons, and reports the user's choices through callbacks. set_rows() fills the list; from then
 * on the item data holds the live state that the mouse handlers and selected_row() read, while
 * rows_ keeps the rows as supplied so that a refused drag can be undone. Mouse events pass through
 * eventFilter() first, which consumes eye and load clicks before the list can change its current
 * row. Signals are blocked during programmatic changes so that these don't come back as user
 * choices.
 */
#include "ui/channels/channel_panel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "ui/canvas/selection_load_cursor.h"
#include "ui/panels/panel_action_bar.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Per-item data from which row_from_item() rebuilds a row. The eye role holds 1 for shown, 0 for
// hidden and -1 for a row without an eye.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kThumbnailRole = Qt::UserRole + 3;
constexpr int kEyeRole = Qt::UserRole + 4;
constexpr int kShortcutRole = Qt::UserRole + 5;
constexpr int kEyeWidth = 28;

using RowKind = ChannelPanel::RowKind;

// Names the class's translation context explicitly, so the helpers outside the class find the same
// translations as its methods.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::ChannelPanel", text); }

[[nodiscard]] bool is_saved_kind(RowKind kind) noexcept { return kind == RowKind::Alpha || kind == RowKind::Spot; }

[[nodiscard]] bool is_component_kind(RowKind kind) noexcept {
    return kind == RowKind::Red || kind == RowKind::Green || kind == RowKind::Blue || kind == RowKind::Cyan ||
           kind == RowKind::Magenta || kind == RowKind::Yellow || kind == RowKind::Black;
}

// Alpha and spot rows always have an eye, which stands for their overlay. Other rows have one only
// when `visible` is set; otherwise the result is -1.
[[nodiscard]] int eye_value(const ChannelPanel::Row& row) noexcept {
    if (is_saved_kind(row.kind)) {
        return row.overlay_visible ? 1 : 0;
    }
    if (!row.visible.has_value()) {
        return -1;
    }
    return *row.visible ? 1 : 0;
}

[[nodiscard]] RowKind item_kind(const QListWidgetItem* item) {
    return static_cast<RowKind>(item->data(kKindRole).toInt());
}

[[nodiscard]] std::uint64_t item_id(const QListWidgetItem* item) { return item->data(kIdRole).toULongLong(); }

[[nodiscard]] int item_eye(const QListWidgetItem* item) {
    const QVariant value = item->data(kEyeRole);
    // An invalid variant would convert to 0, an eye that is switched off, so missing data is
    // mapped to -1 here.
    return value.isValid() ? value.toInt() : -1;
}

[[nodiscard]] QString row_tooltip(RowKind kind) {
    const QString load = resolve_modifier_names(tr("%CTRL%-click to load this channel as a selection."));
    switch (kind) {
        case RowKind::Composite:
            return tr("Show the normal composite image.") + QLatin1Char('\n') + load;
        case RowKind::Red:
        case RowKind::Green:
        case RowKind::Blue:
            return tr("Preview this component as grayscale. Component channels are read-only.") +
                   QLatin1Char('\n') + load;
        case RowKind::Alpha:
            return tr("Select for a grayscale view. Click the eye to show a colored overlay.") + QLatin1Char('\n') +
                   load;
        case RowKind::Spot:
            return tr("Spot channels can be previewed but not edited.") + QLatin1Char('\n') + load;
        case RowKind::QuickMask:
            return tr("Temporary selection mask. White selects, black masks, and gray creates partial selection.");
        // Serves the four ink plates, whose load line differs because it selects where there is no
        // ink.
        default:
            return tr("Preview this ink plate of the CMYK proof: darker means more ink. Plates come from the "
                      "working CMYK profile and are read-only.") +
                   QLatin1Char('\n') +
                   resolve_modifier_names(tr("%CTRL%-click to load where this plate has no ink as a selection."));
    }
}

[[nodiscard]] Qt::ItemFlags row_flags(RowKind kind) {
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Only alpha rows can be dragged, yet dropping one can still displace a spot or a component
    // row, so handle_rows_moved() checks the result. No row accepts drops, so a drop lands between
    // rows and not on one.
    if (kind == RowKind::Alpha) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

// Draws a row's shortcut text right-aligned, eliding the name before it; a
// shortcut that does not fit is left out rather than crowding the name.
class ChannelRowDelegate final : public QStyledItemDelegate {
public:
    ChannelRowDelegate(int shortcut_role, QObject* parent) : QStyledItemDelegate(parent), role_(shortcut_role) {}
    ~ChannelRowDelegate() override = default;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString shortcut = index.data(role_).toString();
        if (shortcut.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item = option;
        // The option passed in doesn't yet carry the index's text, icon and font; this fills them
        // into the copy.
        initStyleOption(&item, index);
        const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
        const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        const int width = item.fontMetrics.horizontalAdvance(shortcut);
        const int right = text_rect.right() - 8;
        // QRect corners are inclusive, hence the + 1: with right 100 and width 20 the left edge is
        // 81, and 81 to 100 is 20 pixels.
        const QRect shortcut_rect(QPoint(right - width + 1, text_rect.top()), QPoint(right, text_rect.bottom()));
        if (shortcut_rect.left() < text_rect.left()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Leaves a gap of 10 pixels before the shortcut. The limit at 0 covers a shortcut that
        // takes up nearly the whole text area.
        item.text = item.fontMetrics.elidedText(item.text, Qt::ElideRight,
                                                std::max(0, shortcut_rect.left() - text_rect.left() - 10));
        // Drawn through the style directly, because the base paint() would run initStyleOption()
        // again and bring back the unelided name.
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        painter->save();
        painter->setFont(item.font);
        const bool enabled = (item.state & QStyle::State_Enabled) != 0;
        const bool selected = (item.state & QStyle::State_Selected) != 0;
        painter->setPen(!enabled ? theme().text_disabled
                                 : (selected ? theme().list_selection_text : theme().text_secondary));
        painter->drawText(shortcut_rect, Qt::AlignRight | Qt::AlignVCenter, shortcut);
        painter->restore();
    }

private:
    int role_;
};

// The order is shared by kButtonNames, the parameters of set_actions() and the states in
// refresh_action_states(); a button's index must mean the same in all of them. The macro only
// marks the texts for extraction, and retranslate_ui() translates them.
constexpr std::array<const char*, 6> kFallbackTexts{
    QT_TRANSLATE_NOOP("velmor::ui::ChannelPanel", "New alpha channel"),
    QT_TRANSLATE_NOOP("velmor::ui::ChannelPanel", "Save selection as channel"),
    QT_TRANSLATE_NOOP("velmor::ui::ChannelPanel", "Load channel as selection"),
    QT_TRANSLATE_NOOP("velmor::ui::ChannelPanel", "Rename channel"),
    QT_TRANSLATE_NOOP("velmor::ui::ChannelPanel", "Invert channel"),
    QT_TRANSLATE_NOOP("velmor::ui::ChannelPanel", "Delete channel"),
};

constexpr std::array<const char*, 6> kButtonNames{
    "channelNewButton",    "channelSaveSelectionButton", "channelLoadSelectionButton",
    "channelRenameButton", "channelInvertButton",        "channelDeleteButton",
};

}  // namespace

ChannelPanel::ChannelPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("channelPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("channelList"));
    configure_reorderable_panel_list(*list_, QSize(64, 30));
    // An item view receives its mouse and tooltip events on the viewport, so a filter on the list
    // itself would miss them.
    list_->viewport()->installEventFilter(this);
    list_->viewport()->setMouseTracking(true);
    // The view doesn't take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    list_->setItemDelegate(new ChannelRowDelegate(kShortcutRole, list_));
    layout->addWidget(list_, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("channelActionBar"));
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    bar_layout->setSpacing(4);
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        // Sets the buttons that change an existing channel apart from the first three; the context
        // menu has its separator at the same index.
        if (index == 3) {
            bar_layout->addSpacing(4);
        }
        buttons_[index] = add_panel_action_button(bar, *bar_layout, kButtonNames[index]);
    }
    bar_layout->addStretch(1);
    layout->addWidget(bar, 0);

    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem* /*previous*/) { handle_current_item_changed(current); });
    // The check waits for the next turn of the event loop, because a refused drag rebuilds the
    // list, which must not happen while the model is still reporting the move. With `this` as
    // context the call is dropped if the panel is gone by then.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this] { QTimer::singleShot(0, this, [this] { handle_rows_moved(); }); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { handle_item_clicked(item); });
    connect(list_, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_context_menu(position); });

    retranslate_ui();
    refresh_action_states();
}

ChannelPanel::~ChannelPanel() = default;

void ChannelPanel::set_item_eye(QListWidgetItem* item, int eye) {
    item->setData(kEyeRole, eye);
    item->setIcon(row_icon(item->data(kThumbnailRole).value<QPixmap>(), eye));
}

// Sets up a newly created item. A kind without a shortcut leaves that role unset, which reads back
// as an empty string.
void ChannelPanel::fill_item(QListWidgetItem* item, const Row& row) {
    const int eye = eye_value(row);
    item->setIcon(row_icon(row.thumbnail, eye));
    item->setText(row.name);
    item->setData(kKindRole, static_cast<int>(row.kind));
    item->setData(kIdRole, QVariant::fromValue<qulonglong>(row.id));
    item->setData(kThumbnailRole, row.thumbnail);
    item->setData(kEyeRole, eye);
    if (const auto found = row_shortcuts_.find(row.kind); found != row_shortcuts_.end()) {
        item->setData(kShortcutRole, found->second);
    }
    item->setToolTip(row_tooltip(row.kind));
    item->setFlags(row_flags(row.kind));
}

// Takes the rows by value, which lets handle_rows_moved() pass rows_ itself. If kinds and ids
// match the list in order, the items are updated in place and only where they differ; otherwise
// the list is rebuilt.
void ChannelPanel::set_rows(std::vector<Row> rows, std::optional<Row> selected) {
    updating_rows_ = true;
    // A rebuild deletes the items, so a remembered pointer would dangle.
    pressed_current_item_ = nullptr;
    rows_ = rows;
    spot_positions_.clear();
    std::size_t saved = 0;
    for (const Row& row : rows) {
        if (row.kind == RowKind::Spot) {
            // The position counts saved rows only: for Composite, Red, Green, Blue, Alpha 7, Spot
            // 9, Alpha 8 the entry is (1, 9).
            spot_positions_.emplace_back(saved, row.id);
        }
        if (is_saved_kind(row.kind)) {
            ++saved;
        }
    }
    // Keeps the row changes below from reaching handle_current_item_changed() and so the target
    // callback. The action states must therefore be refreshed by hand at the end.
    const bool was_blocked = list_->blockSignals(true);
    bool same = list_->count() == static_cast<int>(rows.size());
    for (int i = 0; same && i < list_->count(); ++i) {
        const QListWidgetItem* item = list_->item(i);
        same = item_kind(item) == rows[static_cast<std::size_t>(i)].kind &&
               item_id(item) == rows[static_cast<std::size_t>(i)].id;
    }
    const auto matches = [&selected](const Row& row) {
        return selected.has_value() && selected->kind == row.kind && selected->id == row.id;
    };
    QListWidgetItem* target = nullptr;
    if (same) {
        for (int i = 0; i < list_->count(); ++i) {
            QListWidgetItem* item = list_->item(i);
            const Row& row = rows[static_cast<std::size_t>(i)];
            const int eye = eye_value(row);
            if (item->text() != row.name) {
                item->setText(row.name);
            }
            const auto found = row_shortcuts_.find(row.kind);
            const QString shortcut = found != row_shortcuts_.end() ? found->second : QString();
            if (item->data(kShortcutRole).toString() != shortcut) {
                item->setData(kShortcutRole, shortcut);
            }
            // Copies of a pixmap share its cache key until one is modified, so comparing keys
            // spots a new thumbnail without comparing pixels and spares unchanged rows the
            // repainted icon.
            if (item_eye(item) != eye ||
                item->data(kThumbnailRole).value<QPixmap>().cacheKey() != row.thumbnail.cacheKey()) {
                item->setData(kThumbnailRole, row.thumbnail);
                item->setData(kEyeRole, eye);
                item->setIcon(row_icon(row.thumbnail, eye));
            }
            if (matches(row)) {
                target = item;
            }
        }
        // Without a match for `selected`, or when there is none, the first row becomes current.
        if (target == nullptr && list_->count() > 0) {
            target = list_->item(0);
        }
        if (target != nullptr && list_->currentItem() != target) {
            list_->setCurrentItem(target);
        }
    } else {
        list_->clear();
        for (const Row& row : rows) {
            auto* item = new QListWidgetItem(list_);
            fill_item(item, row);
            if (matches(row)) {
                target = item;
            }
        }
        if (target == nullptr && list_->count() > 0) {
            target = list_->item(0);
        }
        if (target != nullptr) {
            list_->setCurrentItem(target);
        }
    }
    updating_rows_ = false;
    refresh_action_states();
    list_->blockSignals(was_blocked);
}

void ChannelPanel::set_document_available(bool available) {
    document_available_ = available;
    // Losing the document also withdraws channel creation. A later call with true doesn't restore
    // it; set_channel_creation_available() has to be called again.
    if (!available) {
        channel_creation_available_ = false;
    }
    list_->setEnabled(available);
    refresh_action_states();
}

void ChannelPanel::set_channel_creation_available(bool available) {
    channel_creation_available_ = available;
    refresh_action_states();
}

void ChannelPanel::set_actions(QAction* new_channel, QAction* save_selection, QAction* load_selection,
                               QAction* rename, QAction* invert, QAction* remove) {
    const std::array<QAction*, 6> actions{new_channel, save_selection, load_selection, rename, invert, remove};
    for (std::size_t index = 0; index < actions.size(); ++index) {
        QToolButton* button = buttons_[index];
        QAction* action = actions[index];
        button->setDefaultAction(action);
        if (action == nullptr) {
            continue;
        }
        // The button follows its default action's text and tooltip by itself, but not with its
        // accessible name, which is set here and again at each change of the action.
        button->setAccessibleName(action->text());
        connect(action, &QAction::changed, button, [button, action] { button->setAccessibleName(action->text()); });
    }
    retranslate_ui();
    refresh_action_states();
}

void ChannelPanel::set_layer_actions(QAction* new_layer, QAction* new_color_layer) {
    new_layer_action_ = new_layer;
    new_color_layer_action_ = new_color_layer;
    refresh_action_states();
}

void ChannelPanel::set_row_shortcuts(std::map<RowKind, QString> shortcuts) {
    row_shortcuts_ = std::move(shortcuts);
    const QSignalBlocker blocker(list_);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // Shortcuts go by kind, so rows of the same kind show the same text, and a kind absent
        // from the new map has its old text cleared.
        const auto found = row_shortcuts_.find(item_kind(item));
        const QString text = found != row_shortcuts_.end() ? found->second : QString();
        if (item->data(kShortcutRole).toString() != text) {
            item->setData(kShortcutRole, text);
        }
    }
}

void ChannelPanel::set_row_thumbnail(RowKind kind, const QPixmap& thumbnail) {
    // The stored rows are updated too, since undoing a refused drag rebuilds the list from them
    // and would otherwise bring back the old picture.
    for (Row& row : rows_) {
        if (row.kind == kind) {
            row.thumbnail = thumbnail;
        }
    }
    const QSignalBlocker blocker(list_);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item_kind(item) == kind) {
            item->setData(kThumbnailRole, thumbnail);
            item->setIcon(row_icon(thumbnail, item_eye(item)));
        }
    }
}

std::optional<ChannelPanel::Row> ChannelPanel::selected_row() const {
    const QListWidgetItem* item = list_->currentItem();
    if (item == nullptr) {
        return std::nullopt;
    }
    // Built from the item's data rather than rows_, so it includes overlays toggled since the last
    // set_rows().
    return row_from_item(item);
}

// Ids of the alpha and spot rows from top to bottom as the list stands now, so after a drag it
// gives the new order.
std::vector<std::uint64_t> ChannelPanel::saved_channel_order() const {
    std::vector<std::uint64_t> order;
    for (int i = 0; i < list_->count(); ++i) {
        if (is_saved_kind(item_kind(list_->item(i)))) {
            order.push_back(item_id(list_->item(i)));
        }
    }
    return order;
}

std::optional<bool> ChannelPanel::row_eye(int row) const {
    // item() returns null for an index out of range, so callers need no bounds check.
    const QListWidgetItem* item = list_->item(row);
    if (item == nullptr || item_eye(item) < 0) {
        return std::nullopt;
    }
    return item_eye(item) == 1;
}

QPixmap ChannelPanel::row_thumbnail(int row) const {
    const QListWidgetItem* item = list_->item(row);
    return item != nullptr ? item->data(kThumbnailRole).value<QPixmap>() : QPixmap();
}

QString ChannelPanel::row_shortcut(int row) const {
    const QListWidgetItem* item = list_->item(row);
    return item != nullptr ? item->data(kShortcutRole).toString() : QString();
}

// In viewport coordinates. The area is the left 28 pixels over the full row height, larger than
// the 18-pixel symbol drawn in it. A row without an eye gives an empty rectangle, which contains
// no point, so hit tests fail by themselves.
QRect ChannelPanel::eye_rect(int row) const {
    QListWidgetItem* item = list_->item(row);
    if (item == nullptr || item_eye(item) < 0) {
        return {};
    }
    const QRect rect = list_->visualItemRect(item);
    return QRect(rect.left(), rect.top(), kEyeWidth, rect.height());
}

// Paints eye and thumbnail into one 64 × 30 icon. At a ratio of 1.5 the pixmap has 96 × 45 device
// pixels, while the painting below stays in logical units.
QIcon ChannelPanel::row_icon(const QPixmap& thumbnail, int eye) const {
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    QPixmap pixmap(static_cast<int>(std::lround(64 * ratio)), static_cast<int>(std::lround(30 * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (eye >= 0) {
        const QIcon icon = eye == 0 ? simple_icon(QStringLiteral("eyeOff"), theme().layer_eye_off)
                                    : simple_icon(QStringLiteral("eye"), theme().layer_eye_on);
        icon.paint(&painter, QRect(2, 6, 18, 18), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    if (!thumbnail.isNull()) {
        // The thumbnail starts at 22 even without an eye, so thumbnails line up across rows; 22 +
        // 42 fills the width of 64.
        painter.drawPixmap(QRect(22, 0, 42, 30), thumbnail);
    }
    painter.end();
    return QIcon(pixmap);
}

// The reverse of fill_item(), except for the shortcut. A null item gives a default row, and an eye
// of -1 leaves `visible` unset, so eye_value() yields -1 again.
ChannelPanel::Row ChannelPanel::row_from_item(const QListWidgetItem* item) {
    Row row;
    if (item == nullptr) {
        return row;
    }
    row.kind = item_kind(item);
    row.id = item_id(item);
    row.name = item->text();
    row.thumbnail = item->data(kThumbnailRole).value<QPixmap>();
    const int eye = item_eye(item);
    row.overlay_visible = is_saved_kind(row.kind) && eye == 1;
    if (eye >= 0) {
        row.visible = eye == 1;
    }
    return row;
}

// Gives the viewport when the point lies on a row that can be loaded as a selection, else null.
// The quick mask row is excluded, in line with the load button's state.
QWidget* ChannelPanel::selection_load_cursor_hit(QPoint global_position) const {
    QWidget* viewport = list_->viewport();
    if (!document_available_ || !load_selection_callback_ || !isEnabled() || !viewport->isVisible()) {
        return nullptr;
    }
    const QPoint local = viewport->mapFromGlobal(global_position);
    if (!viewport->rect().contains(local)) {
        return nullptr;
    }
    const QListWidgetItem* item = list_->itemAt(local);
    if (item == nullptr || item_kind(item) == RowKind::QuickMask) {
        return nullptr;
    }
    return viewport;
}

void ChannelPanel::retranslate_ui() {
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        QToolButton* button = buttons_[index];
        // An assigned action supplies the texts; the fallback texts serve only buttons without
        // one.
        if (const QAction* action = button->defaultAction()) {
            button->setToolTip(action->toolTip());
            button->setAccessibleName(action->text());
        } else {
            button->setToolTip(tr(kFallbackTexts[index]));
            button->setAccessibleName(tr(kFallbackTexts[index]));
        }
    }
}

// Must run after each change of the current row or of the availability flags. It enables the
// actions themselves, so their other menus and shortcuts follow as well.
void ChannelPanel::refresh_action_states() {
    const std::optional<Row> row = selected_row();
    const bool document = document_available_;
    const bool creation = document && channel_creation_available_;
    const bool loadable = document && row.has_value() && row->kind != RowKind::QuickMask;
    const bool alpha = document && row.has_value() && row->kind == RowKind::Alpha;
    // In button order. With a spot row current, load is enabled but rename, invert and delete are
    // not; the first two don't depend on the current row.
    const std::array<bool, 6> states{creation, creation, loadable, alpha, alpha, alpha};
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        if (QAction* action = buttons_[index]->defaultAction()) {
            action->setEnabled(states[index]);
        }
    }
    if (new_layer_action_ != nullptr) {
        new_layer_action_->setEnabled(loadable);
    }
    if (new_color_layer_action_ != nullptr) {
        new_color_layer_action_->setEnabled(document && row.has_value() && is_component_kind(row->kind));
    }
}

// The eye's theme colour is painted into the icon's pixmap, so a theme change or a changed eye
// value shows only after the icon is built again.
void ChannelPanel::refresh_row_icons() {
    const QSignalBlocker blocker(list_);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        item->setIcon(row_icon(item->data(kThumbnailRole).value<QPixmap>(), item_eye(item)));
    }
}

// True means the press hit an eye and must go no further, even when no callback is set. For rows
// that aren't saved channels only the kind is reported; the item's own eye isn't changed here.
bool ChannelPanel::handle_eye_press(QPoint position) {
    QListWidgetItem* item = list_->itemAt(position);
    if (item == nullptr || !document_available_ || !eye_rect(list_->row(item)).contains(position)) {
        return false;
    }
    const RowKind kind = item_kind(item);
    if (is_saved_kind(kind)) {
        toggle_saved_channel_overlay(item);
    } else if (eye_callback_) {
        eye_callback_(kind);
    }
    return true;
}

// Switching an overlay on switches off those of the other saved rows and makes this row current;
// switching it off leaves the current row alone.
void ChannelPanel::toggle_saved_channel_overlay(QListWidgetItem* item) {
    const int eye = item_eye(item);
    const bool switching_on = eye != 1;
    {
        // Without the block, setCurrentItem() would run handle_current_item_changed() and the
        // target callback would be called twice for one click.
        const QSignalBlocker blocker(list_);
        if (switching_on) {
            for (int i = 0; i < list_->count(); ++i) {
                QListWidgetItem* other = list_->item(i);
                if (other != item && is_saved_kind(item_kind(other))) {
                    other->setData(kEyeRole, 0);
                }
            }
        }
        item->setData(kEyeRole, switching_on ? 1 : 0);
        if (switching_on) {
            list_->setCurrentItem(item);
        }
    }
    // The loop above changed only the eye data, so the icons are rebuilt here, and the blocked
    // signal means the action states need a refresh as well.
    refresh_row_icons();
    refresh_action_states();
    if (item == list_->currentItem() && target_callback_) {
        target_callback_(item_kind(item), item_id(item), switching_on);
    }
}

void ChannelPanel::handle_current_item_changed(QListWidgetItem* current) {
    // Comes before the early return, because the actions must follow the current row even when
    // there is no row or no callback.
    refresh_action_states();
    if (current == nullptr || updating_rows_ || !target_callback_) {
        return;
    }
    const Row row = row_from_item(current);
    // Moving to a row that isn't a saved channel switches all overlays off; moving between saved
    // rows leaves them as they are.
    if (!is_saved_kind(row.kind)) {
        bool changed = false;
        {
            const QSignalBlocker blocker(list_);
            for (int i = 0; i < list_->count(); ++i) {
                QListWidgetItem* item = list_->item(i);
                if (is_saved_kind(item_kind(item)) && item_eye(item) == 1) {
                    item->setData(kEyeRole, 0);
                    changed = true;
                }
            }
        }
        if (changed) {
            refresh_row_icons();
        }
    }
    target_callback_(row.kind, row.id, row.overlay_visible);
}

void ChannelPanel::handle_item_clicked(QListWidgetItem* item) {
    // Clicking the row that is already current changes nothing in the list and so emits no
    // currentItemChanged; this reports the choice again. The pointer remembered at the press rules
    // out a click that has just made the row current, which was reported already.
    if (item == nullptr || item != pressed_current_item_ || item != list_->currentItem() || !target_callback_) {
        return;
    }
    pressed_current_item_ = nullptr;
    const RowKind kind = item_kind(item);
    // Only the composite and component rows are reported again.
    if (kind == RowKind::Composite || is_component_kind(kind)) {
        target_callback_(kind, item_id(item), false);
    }
}

// Accepts a drag only if the rows before the first saved one still lead the list and each spot
// keeps its place among the saved rows. With saved ids 7, 9, 8 and spot 9 at position 1, moving 8
// to the front gives 8, 7, 9; position 1 is then 7 and the drag is refused.
void ChannelPanel::handle_rows_moved() {
    if (updating_rows_) {
        return;
    }
    std::size_t fixed = 0;
    while (fixed < rows_.size() && !is_saved_kind(rows_[fixed].kind)) {
        ++fixed;
    }
    // Checked first so that the loop never asks for an item beyond the end of the list.
    bool legal = static_cast<std::size_t>(list_->count()) >= fixed;
    for (std::size_t i = 0; legal && i < fixed; ++i) {
        legal = item_kind(list_->item(static_cast<int>(i))) == rows_[i].kind;
    }
    const std::vector<std::uint64_t> order = saved_channel_order();
    for (const auto& [position, id] : spot_positions_) {
        if (!legal) {
            break;
        }
        legal = position < order.size() && order[position] == id;
    }
    if (!legal) {
        // The moved list differs from rows_, so this restores the supplied order. The selection is
        // copied out before the items are deleted.
        set_rows(rows_, selected_row());
        return;
    }
    if (reorder_callback_) {
        // Neither rows_ nor its order is updated here; they change with the next set_rows(), and
        // until then a refused drag would return to the older order.
        reorder_callback_(order);
    }
}

void ChannelPanel::show_context_menu(QPoint position) {
    if (QListWidgetItem* item = list_->itemAt(position)) {
        // The menu's actions work on the current row, so the row under the pointer is made current
        // first, which also reports it as the new target. Over empty space no menu opens.
        if (list_->currentItem() != item) {
            list_->setCurrentItem(item);
        }
    } else {
        return;
    }
    refresh_action_states();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("channelContextMenu"));
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        if (index == 3) {
            menu.addSeparator();
        }
        // Uses the buttons' own actions, so menu and bar can't differ in state or text.
        if (QAction* action = buttons_[index]->defaultAction()) {
            menu.addAction(action);
        }
    }
    // The layer entries appear only when both actions have been set.
    if (new_layer_action_ != nullptr && new_color_layer_action_ != nullptr) {
        menu.addSeparator();
        menu.addAction(new_layer_action_);
        menu.addAction(new_color_layer_action_);
    }
    menu.exec(list_->viewport()->mapToGlobal(position));
}

// Returning true keeps an event from the list. Eye and load presses are consumed this way, and the
// two flags make the moves and the release that belong to them disappear too.
bool ChannelPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            QListWidgetItem* item = list_->itemAt(help->pos());
            // Over the eye a text of its own is shown; elsewhere the event goes on, and the list
            // shows the row's tooltip.
            if (item != nullptr && eye_rect(list_->row(item)).contains(help->pos())) {
                const RowKind kind = item_kind(item);
                const QString text = is_saved_kind(kind) ? tr("Show or hide this channel as a colored overlay")
                                     : kind == RowKind::Composite
                                         ? tr("Show every color channel")
                                         : tr("Show or hide this channel. At least one channel stays visible.");
                QToolTip::showText(help->globalPos(), text, list_->viewport());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        // The second press of a double click arrives as its own event type. Handling both makes
        // two quick clicks on an eye toggle it twice.
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            load_press_active_ = false;
            if (mouse->button() != Qt::LeftButton) {
                break;
            }
            const QPoint position = mouse->position().toPoint();
            const bool load_modifier = (mouse->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
            if (load_modifier) {
                QListWidgetItem* item = list_->itemAt(position);
                // Only a plain press loads, so a double click loads once.
                if (event->type() == QEvent::MouseButtonPress && document_available_ && load_selection_callback_ &&
                    item != nullptr) {
                    load_press_active_ = true;
                    load_selection_callback_(item_kind(item), item_id(item),
                                             thumbnail_click_selection_operation(mouse->modifiers()));
                    mouse->accept();
                    return true;
                }
                // Leaves before the eye test: a press with the modifier never toggles an eye, and
                // one that can't load goes on to the list.
                break;
            }
            eye_press_active_ = false;
            if (handle_eye_press(position)) {
                eye_press_active_ = true;
                mouse->accept();
                return true;
            }
            QListWidgetItem* item = list_->itemAt(position);
            // Recorded before the list handles the press, while currentItem() is still the old
            // one; handle_item_clicked() depends on that. Any other press clears an earlier
            // pointer.
            pressed_current_item_ = item != nullptr && item == list_->currentItem() ? item : nullptr;
            break;
        }
        case QEvent::MouseMove:
            // Otherwise the list could begin a drag or change its selection from a press it never
            // received.
            if (eye_press_active_ || load_press_active_) {
                return true;
            }
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The release of a consumed press is consumed as well, so the list sees no release
            // without its press.
            if (eye_press_active_) {
                eye_press_active_ = false;
                return true;
            }
            if (load_press_active_ && mouse->button() == Qt::LeftButton) {
                load_press_active_ = false;
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ChannelPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate_ui();
    } else if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
        // Covers theme changes, after which the painted eye colours would be out of date.
        refresh_row_icons();
    }
    QWidget::changeEvent(event);
}

}  // namespace velmor::ui

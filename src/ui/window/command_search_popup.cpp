/*
 * Shows a borderless popup in which typed text filters a list of commands, and keeps a search
 * button beside the last menu title. The entries move into one shared vector that the refill and
 * activate closures both hold; each row stores its index into that vector, plus the texts and
 * flags the row delegate paints from. Typing reruns the match and rebuilds the rows, while a key
 * filter on the field sends navigation keys to the list and Return to activation. Activation
 * copies what it needs, closes the popup and starts the command from a zero timer, so the command
 * never runs inside the popup's own event handling. The button is placed separately, by an event
 * filter on the menu bar that recomputes its geometry after layout changes.
 */
#include "ui/window/command_search_popup.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {
namespace {

// Translation context for this popup's texts; a lookup under another context would miss their
// translations.
constexpr char kContext[] = "velmor::ui::CommandSearch";
constexpr int kPopupWidth = 680;
constexpr int kMenuPathRole = Qt::UserRole + 1;
constexpr int kShortcutRole = Qt::UserRole + 2;
// Holds 1 for a checked action, 0 for a checkable one that is off and -1 for the rest; only 1
// draws a tick.
constexpr int kCheckRole = Qt::UserRole + 3;
// Position in the shared entry vector, not the row number: rows are ranked and some entries are
// skipped, so the two differ.
constexpr int kEntryIndexRole = Qt::UserRole + 4;
constexpr int kDescriptionRole = Qt::UserRole + 5;
constexpr int kKindRole = Qt::UserRole + 6;

// Covers Document, RecentFile and RecentFolder. Renumbering CommandSearchKind means changing these
// bounds, the icon table and the loops that stop at 6.
[[nodiscard]] bool is_path_kind(int kind) { return kind >= 4 && kind <= 6; }

// Paints each row by hand from the item's data roles, in the order tick, icon, dimmed menu path,
// title, with the shortcut at the right edge.
class CommandRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The horizontal layout follows the font height: with a height of 16 the icon spans 22 to 38
    // from the row's left edge and text starts at 44. The painter is shared by the whole view, so
    // its state is saved here and restored at the end.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const QFontMetrics metrics = option.fontMetrics;
        const int fh = metrics.height();
        painter->save();
        const ThemePalette& palette = theme();
        QColor primary = palette.text_primary;
        QColor secondary = palette.text_secondary;
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(r, palette.menu_item_selected_bg);
            primary = palette.text_on_accent;
            secondary = palette.text_on_accent;
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(r, palette.list_row_hover_bg);
        }
        painter->setFont(option.font);
        // drawText with a point takes the baseline, so the text box is centred first and the
        // ascent added: a 28 pixel row and a height of 16 give top + 6 + ascent.
        const int baseline = r.top() + (r.height() - fh) / 2 + metrics.ascent();
        if (index.data(kCheckRole).toInt() == 1) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(primary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF centre(r.left() + 12, (r.top() + r.bottom()) / 2 + 0.5);
            QPainterPath mark;
            mark.moveTo(centre + QPointF(-4, 0));
            mark.lineTo(centre + QPointF(-1.2, 3));
            mark.lineTo(centre + QPointF(4, -3.5));
            painter->drawPath(mark);
        }
        // Title and path must end before this limit. A shortcut 50 pixels wide starts at right -
        // 62 and moves the limit to right - 80, which leaves a gap of 18.
        int right_limit = r.right() - 12;
        const QString shortcut = index.data(kShortcutRole).toString();
        if (!shortcut.isEmpty()) {
            const int advance = metrics.horizontalAdvance(shortcut);
            painter->setPen(secondary);
            painter->drawText(r.right() - 12 - advance, baseline, shortcut);
            right_limit = r.right() - advance - 30;
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            icon.paint(painter, QRect(r.left() + 22, r.top() + (r.height() - fh) / 2, fh, fh), Qt::AlignCenter,
                       QIcon::Normal, QIcon::Off);
        }
        int x = r.left() + fh + 28;
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString path = index.data(kMenuPathRole).toString();
        if (!path.isEmpty()) {
            const QString separator = is_path_kind(index.data(kKindRole).toInt()) ? kLabelSeparator : kPathSeparator;
            // The title claims its full width first and the path gets what remains. If that cannot
            // hold more than an ellipsis and the separator, the path is dropped and the title
            // alone is elided.
            const int room = right_limit - x - metrics.horizontalAdvance(title);
            if (room > metrics.horizontalAdvance(QString(QChar(0x2026)) + separator)) {
                // Eliding on the left keeps the innermost submenu, the part next to the title,
                // readable.
                const QString shown = metrics.elidedText(path + separator, Qt::ElideLeft, room);
                painter->setPen(secondary);
                painter->drawText(x, baseline, shown);
                x += metrics.horizontalAdvance(shown);
            }
        }
        painter->setPen(primary);
        painter->drawText(x, baseline, metrics.elidedText(title, Qt::ElideRight, right_limit - x));
        painter->restore();
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& /*index*/) const override {
        // The fixed 12 pixels of padding are also counted in the list's fixed height, so a change
        // here must be made there too.
        return {kPopupWidth, option.fontMetrics.height() + 12};
    }
};

// Sits on the search field, which keeps the keyboard focus throughout, and turns its key presses
// into list movement, activation or closing.
class SearchKeyFilter final : public QObject {
public:
    SearchKeyFilter(QObject* parent, QListWidget* list, std::function<void()> activate)
        : QObject(parent), list_(list), activate_(std::move(activate)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt offers a key as ShortcutOverride before it looks for a matching shortcut. Accepting
        // it makes the key arrive as an ordinary KeyPress below, rather than triggering a window
        // shortcut bound to Return or Escape.
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
        }
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        auto* key_event = static_cast<QKeyEvent*>(event);
        switch (key_event->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The list never takes focus, so it sees these keys only when they are passed on.
                // Returning true afterwards keeps the field from handling them as well.
                QCoreApplication::sendEvent(list_, key_event);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // This closes the popup, but a widget that deletes itself on close is removed
                // through a deferred delete, so the filter and the list are still alive when the
                // call returns.
                activate_();
                return true;
            case Qt::Key_Escape:
                list_->window()->close();
                return true;
            default:
                return QObject::eventFilter(watched, event);
        }
    }

private:
    QListWidget* list_;
    std::function<void()> activate_;
};

// Parented to the button, so it is destroyed with it; the menu bar and button are held as guarded
// pointers because either may go first during teardown.
class SearchButtonPlacer final : public QObject {
public:
    SearchButtonPlacer(QToolButton* button, QMenuBar* menu_bar)
        : QObject(button), menu_bar_(menu_bar), button_(button) {}

    // Can be called repeatedly: it works out the position from the menu bar's current state and
    // either hides the button or shows it at the new place.
    void place() {
        if (menu_bar_.isNull() || button_.isNull()) {
            return;
        }
        QAction* last = nullptr;
        for (QAction* action : menu_bar_->actions()) {
            if (action->isVisible() && action->menu() != nullptr) {
                last = action;
            }
        }
        bool hidden = true;
        QRect geometry;
        if (last != nullptr) {
            geometry = menu_bar_->actionGeometry(last);
            // A menu bar that is too narrow moves titles into its overflow menu. Asking which
            // action lies at the centre of the last title's rectangle detects this even if the
            // rectangle itself still looks valid.
            hidden = !geometry.isValid() || menu_bar_->actionAt(geometry.center()) != last;
        }
        int room_end = menu_bar_->width();
        if (auto* chrome =
                menu_bar_->findChild<QWidget*>(QStringLiteral("windowChromeControls"), Qt::FindDirectChildrenOnly);
            chrome != nullptr && chrome->isVisible()) {
            // Window controls embedded in the menu bar end the free room at their left edge;
            // otherwise it runs to the bar's full width.
            room_end = chrome->x();
        }
        // The button starts 3 pixels after the title and is 30 wide. With the title's right edge
        // at 299 it covers 302 to 331, so the room must reach at least 332, which is 299 + 33.
        if (menu_bar_->isNativeMenuBar() || hidden || geometry.right() + 33 > room_end) {
            button_->hide();
            return;
        }
        button_->setGeometry(geometry.right() + 3, 0, 30, menu_bar_->height());
        button_->show();
        button_->raise();
    }

protected:
    // Only observes: each event goes on to the menu bar unconsumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LayoutRequest:
            case QEvent::LanguageChange:
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::ActionChanged:
            case QEvent::ActionAdded:
            case QEvent::ActionRemoved:
                // The filter runs before the menu bar has handled the event, so measuring now
                // would read the old geometry. The zero timer waits for that, and the flag folds a
                // burst of events into one placement.
                if (!pending_) {
                    pending_ = true;
                    QTimer::singleShot(0, this, [this] {
                        pending_ = false;
                        place();
                    });
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QMenuBar> menu_bar_;
    QPointer<QToolButton> button_;
    bool pending_ = false;
};

// The glyph helpers draw in a 16 by 16 square, matching the size passed to themed_glyph_icon.
void begin_glyph(QPainter& painter, const QColor& color, double width = 1.3) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

// Draws a page whose top right corner is cut by 3 units, then the two strokes of the fold that
// fill the cut.
void page_outline(QPainter& painter, double left, double top, double right, double bottom) {
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - 3, top);
    page.lineTo(right, top + 3);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    painter.drawPath(page);
    QPainterPath fold;
    fold.moveTo(right - 3, top);
    fold.lineTo(right - 3, top + 3);
    fold.lineTo(right, top + 3);
    painter.drawPath(fold);
}

// Must come after the shape it sits on, because it first erases part of it. The cleared disc has
// radius 4.4 and the ring radius 3.5 around the same centre (11.6, 11.6), which leaves a thin
// transparent gap on any background.
void clock_badge(QPainter& painter, const QColor& color) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(7.2, 7.2, 8.8, 8.8));
    // Brings back normal composition; without it the ring and hands would erase as well.
    painter.restore();
    painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(8.1, 8.1, 7, 7));
    painter.drawLine(QPointF(11.6, 11.6), QPointF(11.6, 9.5));
    painter.drawLine(QPointF(11.6, 11.6), QPointF(13.2, 11.6));
}

void draw_kind_glyph(CommandSearchKind kind, QPainter& painter, const QColor& color) {
    begin_glyph(painter, color);
    switch (kind) {
        case CommandSearchKind::Menu:
            painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
            for (const double y : {5.8, 8.0, 10.2}) {
                painter.drawLine(QPointF(5, y), QPointF(11, y));
            }
            break;
        case CommandSearchKind::Tool:
        case CommandSearchKind::Command:
            painter.drawRoundedRect(QRectF(1.8, 2.5, 12.4, 11), 2.5, 2.5);
            painter.drawRoundedRect(QRectF(4.0, 4.2, 8, 6.3), 1.4, 1.4);
            break;
        case CommandSearchKind::Panel:
            painter.drawRoundedRect(QRectF(2.0, 2.5, 12, 11), 1.5, 1.5);
            // Only the panel's title strip is filled, so the brush is set for that one rectangle
            // and then cleared again.
            painter.setBrush(color);
            painter.drawRect(QRectF(2.0, 2.5, 12, 2.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(QPointF(9.5, 5.1), QPointF(9.5, 13.5));
            break;
        case CommandSearchKind::Document:
            page_outline(painter, 3.5, 1.8, 12.5, 14.2);
            painter.drawLine(QPointF(5.8, 8.0), QPointF(10.2, 8.0));
            painter.drawLine(QPointF(5.8, 10.5), QPointF(10.2, 10.5));
            break;
        case CommandSearchKind::RecentFile:
            page_outline(painter, 2, 1.5, 10.5, 13.5);
            clock_badge(painter, color);
            break;
        case CommandSearchKind::RecentFolder: {
            QPainterPath folder;
            folder.moveTo(1.5, 3);
            folder.lineTo(5.5, 3);
            folder.lineTo(7, 4.6);
            folder.lineTo(13.5, 4.6);
            folder.lineTo(13.5, 12.5);
            folder.lineTo(1.5, 12.5);
            folder.closeSubpath();
            painter.drawPath(folder);
            painter.drawLine(QPointF(1.5, 6.6), QPointF(13.5, 6.6));
            clock_badge(painter, color);
            break;
        }
    }
}

// Keeps the popup inside the screen's available area. QRect::right() is the last pixel inside,
// hence the + 1: on an area from 0 to 1919, a width of 680 and x = 1500 give 1919 - 680 + 1 =
// 1240. The maximum is applied last, so a popup larger than the area lines up with its left or top
// edge.
[[nodiscard]] QPoint clamped(QPoint position, QSize size, QWidget* parent) {
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::screenAt(position);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return position;
    }
    const QRect area = screen->availableGeometry();
    const int x = std::max(area.left(), std::min(position.x(), area.right() - size.width() + 1));
    const int y = std::max(area.top(), std::min(position.y(), area.bottom() - size.height() + 1));
    return {x, y};
}

}  // namespace

QIcon command_search_kind_icon(CommandSearchKind kind) {
    // Indexed by the kind's numeric value, so the order must follow the enum. Tool and Command
    // repeat one name because they share a drawing.
    static constexpr const char* kGlyphNames[] = {
        "command-search-menu",     "command-search-key",         "command-search-panel",         "command-search-key",
        "command-search-document", "command-search-recent-file", "command-search-recent-folder",
    };
    const int value = static_cast<int>(kind);
    if (value < 0 || value > 6) {
        return {};
    }
    return themed_glyph_icon(QString::fromLatin1(kGlyphNames[value]), 16, &ThemePalette::icon_ink,
                             [kind](QPainter& painter, const QColor& color) { draw_kind_glyph(kind, painter, color); });
}

QIcon command_search_action_icon() {
    return themed_glyph_icon(QStringLiteral("search"), 16, &ThemePalette::icon_ink,
                             [](QPainter& painter, const QColor& color) {
                                 begin_glyph(painter, color, 1.5);
                                 painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
                                 painter.drawLine(QPointF(9.4, 9.4), QPointF(13.5, 13.5));
                             });
}

// Builds the popup, fills it once, then sizes, places and shows it. Widgets and closures all
// belong to the popup and go away when it closes.
QWidget* show_command_search_popup(QWidget* parent, std::vector<MenuCommandEntry> entries, QPoint position) {
    auto* popup = new QFrame(parent, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("commandSearchPopup"));
    popup->setFrameShape(QFrame::StyledPanel);
    set_themed_style(
        *popup,
        QStringLiteral("QFrame#commandSearchPopup { background: @menu_bg; border: 1px solid @menu_border; }"
                       "QFrame#commandSearchPopup QListWidget { background: @menu_bg; color: @text_primary; border: 0;"
                       " outline: 0; }"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* field = new QLineEdit(popup);
    field->setObjectName(QStringLiteral("commandSearchEdit"));
    field->setPlaceholderText(QCoreApplication::translate(kContext, "Search commands and tools"));
    field->setClearButtonEnabled(true);
    layout->addWidget(field);

    auto* list = new QListWidget(popup);
    list->setObjectName(QStringLiteral("commandSearchList"));
    list->setItemDelegate(new CommandRowDelegate(list));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Focus has to stay in the field so that typing continues after a click or a scroll in the
    // list.
    list->setFocusPolicy(Qt::NoFocus);
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover, true);
    // Applies the style before measuring, so the font metrics below are those the rows will be
    // drawn with.
    list->ensurePolished();
    // Room for twelve rows of font height + 12: with a height of 16 that is 12 * 16 + 144 = 336,
    // or 12 * 28, plus the frame.
    list->setFixedHeight(2 * list->frameWidth() + 12 * list->fontMetrics().height() + 144);
    layout->addWidget(list);

    // Shared rather than copied, so the indexes stored in the rows mean the same entry in both
    // closures. The vector must not change while the popup is open.
    const auto held = std::make_shared<std::vector<MenuCommandEntry>>(std::move(entries));
    auto icons = std::make_shared<std::vector<QIcon>>();
    // Made once per kind and reused, since the rows are rebuilt on each edit of the text.
    for (int kind = 0; kind <= 6; ++kind) {
        icons->push_back(command_search_kind_icon(static_cast<CommandSearchKind>(kind)));
    }
    const QPointer<QWidget> owner(parent);

    const auto refill = [list, held, icons](const QString& text) {
        list->clear();
        for (const int index : match_menu_commands(*held, text)) {
            const MenuCommandEntry& entry = (*held)[static_cast<std::size_t>(index)];
            QAction* action = entry.action.data();
            // The action may have been destroyed since the entries were collected; without a run
            // function either, the row would have nothing to start.
            if (action == nullptr && !entry.run) {
                continue;
            }
            auto* item = new QListWidgetItem(entry.title, list);
            const int kind = static_cast<int>(entry.kind);
            // A command's own icon wins over the kind icon, except for documents and recent paths,
            // which show their kind.
            const bool own_icon = action != nullptr && !is_path_kind(kind) && !action->icon().isNull();
            const QIcon kind_icon = kind >= 0 && kind <= 6 ? (*icons)[static_cast<std::size_t>(kind)] : QIcon();
            item->setData(Qt::DecorationRole, own_icon ? action->icon() : kind_icon);
            const QString tip = entry.tooltip.isEmpty() ? entry.description : entry.tooltip;
            if (!tip.isEmpty()) {
                item->setToolTip(tip);
            }
            item->setData(kMenuPathRole, entry.menu_path);
            item->setData(kShortcutRole, action != nullptr ? action_shortcut_text(action) : QString());
            item->setData(kCheckRole, action != nullptr && action->isCheckable() ? (action->isChecked() ? 1 : 0) : -1);
            item->setData(kEntryIndexRole, index);
            if (!entry.description.isEmpty()) {
                item->setData(kDescriptionRole, entry.description);
            }
            item->setData(kKindRole, kind);
        }
        if (list->count() > 0) {
            // Makes the best match current, so Return works without first moving in the list.
            list->setCurrentRow(0);
        }
    };
    const auto activate = [popup, list, held, owner] {
        QListWidgetItem* item = list->currentItem();
        if (item == nullptr) {
            return;
        }
        const MenuCommandEntry& entry = (*held)[static_cast<std::size_t>(item->data(kEntryIndexRole).toInt())];
        // Copied before closing, because the entry belongs to the popup and the timer may fire
        // after the popup is gone.
        const QPointer<QAction> action = entry.action;
        const std::function<void()> run = entry.run;
        popup->close();
        if (!action.isNull()) {
            // With the action as context, the timer is dropped if the action dies first. Whether
            // it is enabled is read when the timer fires, not when the row was filled.
            QTimer::singleShot(0, action.data(), [action] {
                if (!action.isNull() && action->isEnabled()) {
                    action->trigger();
                }
            });
        } else if (run && !owner.isNull()) {
            // Run functions are posted on the parent widget, so they need one that is still alive.
            QTimer::singleShot(0, owner.data(), run);
        }
    };

    QObject::connect(field, &QLineEdit::textChanged, popup, refill);
    QObject::connect(list, &QListWidget::itemClicked, popup, [activate](QListWidgetItem*) { activate(); });
    field->installEventFilter(new SearchKeyFilter(field, list, activate));
    // textChanged fires only on later edits, so the first fill is made by hand.
    refill(QString());

    popup->resize(kPopupWidth, popup->sizeHint().height());
    // Clamping needs the final size, so the move follows the resize.
    popup->move(clamped(position, popup->size(), parent));
    popup->show();
    field->setFocus(Qt::PopupFocusReason);
    return popup;
}

QToolButton* add_menu_bar_search_button(QMenuBar* menu_bar, QAction* action) {
    auto* button = new QToolButton(menu_bar);
    button->setObjectName(QStringLiteral("menuBarCommandSearchButton"));
    button->setDefaultAction(action);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    set_themed_style(
        *button,
        QStringLiteral("QToolButton#menuBarCommandSearchButton { background: transparent; border: 0; padding: 0;"
                       " min-width: 0; min-height: 0; }"
                       "QToolButton#menuBarCommandSearchButton:hover, QToolButton#menuBarCommandSearchButton:pressed {"
                       " background: @menu_bar_item_hover_bg; }"));
    auto* placer = new SearchButtonPlacer(button, menu_bar);
    menu_bar->installEventFilter(placer);
    // The filter reacts only to later events; this call gives the button its starting position.
    placer->place();
    return button;
}

}  // namespace velmor::ui

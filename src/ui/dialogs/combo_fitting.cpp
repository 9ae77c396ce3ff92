// Combo boxes and their lists as wide as their entries, scrolling list
// popups kept on the screen, popups placed under their controls, and the
// cursor under the pointer refreshed.

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QWindow>
#include <QApplication>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

void apply_combo_entry_minimum_width(QComboBox& box);

// Measures the box again whenever its font, style or visibility may have changed the width its
// entries need. It is a child of the box, so the raw pointer stays good as long as the filter
// lives, and it returns false so that the box still handles the event itself.
class ComboBoxEntryFit : public QObject {
public:
    explicit ComboBoxEntryFit(QComboBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && (event->type() == QEvent::Polish || event->type() == QEvent::FontChange ||
                                event->type() == QEvent::StyleChange || event->type() == QEvent::Show)) {
            apply_combo_entry_minimum_width(*box_);
        }
        return false;
    }

private:
    QComboBox* box_;
};

// Widens the popup window as it is shown, when the entries and fonts in use are known. Show events
// of widgets that are not windows are ignored.
class ComboPopupEntryFit : public QObject {
public:
    explicit ComboPopupEntryFit(QComboBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) {
            return false;
        }
        auto* container = static_cast<QWidget*>(watched);
        if (!container->isWindow()) {
            return false;
        }
        int widest = 0;
        for (int row = 0; row < box_->count(); ++row) {
            widest = std::max(widest, combo_list_entry_width(*box_, row));
        }
        QAbstractItemView* view = box_->view();
        // What the container has beyond the viewport, such as frame and scroll bar, is kept and
        // the widest entry added. A container of 120 with a viewport of 100 and a widest entry of
        // 150 needs 120 - 100 + 150 = 170.
        const int needed = container->width() - (view != nullptr ? view->viewport()->width() : 0) + widest;
        if (container->width() < needed) {
            const QRect geometry = container->geometry();
            container->setGeometry(geometry.left(), geometry.top(), needed, geometry.height());
            // The wider popup may now cross the screen's edge, so it is fitted here too, whether
            // or not a ComboPopupScreenFit is also installed.
            fit_combo_popup_to_screen(*box_, *container);
        }
        return false;
    }

private:
    QComboBox* box_;
};

class ComboPopupScreenFit : public QObject {
public:
    explicit ComboPopupScreenFit(QComboBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            fit_combo_popup_to_screen(*box_, *static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    QComboBox* box_;
};

// The view sits inside the popup's own top-level widget, so its window() is the widget that gets
// shown and moved, not the dialog holding the box.
[[nodiscard]] QWidget* popup_container(QComboBox& box) {
    QAbstractItemView* view = box.view();
    return view != nullptr ? view->window() : nullptr;
}

// Sets the minimum width to the size hint plus whatever the widest text lacks. With a hint of 100
// that leaves 70 for text and a widest entry of 90, the minimum becomes 120. It never goes below
// the hint, and it shrinks again when long entries are removed.
void apply_combo_entry_minimum_width(QComboBox& box) {
    int widest = 0;
    for (int row = 0; row < box.count(); ++row) {
        widest = std::max(widest, combo_box_entry_width(box, row));
    }
    const QFontMetrics metrics(box.font());
    for (const QString& text : box.property(kEntryFitAlsoProperty).toStringList()) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    const int hint = box.sizeHint().width();
    const int room = combo_box_text_room(box, hint);
    const int wanted = widest > room ? hint + (widest - room) : hint;
    // Skipping an unchanged width avoids needless layout work, as several events and model signals
    // can lead here for one change.
    if (wanted != box.minimumWidth()) {
        box.setMinimumWidth(wanted);
    }
}

// Wayland does not let a client place its windows at global screen coordinates, so the screen
// fitting is left out there. The prefix test also covers names such as "wayland-egl".
[[nodiscard]] bool on_wayland() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"), Qt::CaseInsensitive);
}

}  // namespace

int combo_list_entry_width(const QComboBox& box, int row) {
    QAbstractItemView* view = box.view();
    if (view == nullptr || box.model() == nullptr) {
        return 0;
    }
    const QModelIndex index = box.model()->index(row, box.modelColumn(), box.rootModelIndex());
    const QString text = box.itemText(row);
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
    if (text.isEmpty() || delegate == nullptr) {
        return 0;
    }
    const QVariant font_value = index.data(Qt::FontRole);
    const QFont item_font = font_value.canConvert<QFont>() ? font_value.value<QFont>() : box.font();
    const int e = QFontMetrics(item_font).horizontalAdvance(text);
    const int f = QFontMetrics(view->font()).horizontalAdvance(text);
    // The row may carry its own font through FontRole while the option below uses the view's font,
    // so the wider of the two measurements is taken.
    const int a = std::max(e, f);
    const int item_height = QFontMetrics(item_font).height();

    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.rect = QRect(0, 0, a, item_height);
    int result = delegate->sizeHint(option, index).width();

    if (qobject_cast<QStyledItemDelegate*>(delegate) != nullptr) {
        option.widget = view;
        option.text = text;
        option.features |= QStyleOptionViewItem::HasDisplay;
        const QIcon icon = box.itemIcon(row);
        if (!icon.isNull()) {
            option.icon = icon;
            option.decorationSize = box.iconSize();
            option.features |= QStyleOptionViewItem::HasDecoration;
        }
        QStyle* style = view->style();
        // A trial cell of width 1000 shows how much the style takes for everything but the text.
        // If the text area is 960 wide, 40 go to the icon and spacing; an entry with a text width
        // of 150 and a focus margin of 2 then needs 150 + 40 + 4 + 2 = 196.
        option.rect = QRect(0, 0, 1000, item_height);
        const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        // A style that sizes the text area to the text rather than to the cell
        // (style sheets do) tells nothing of the cell's other parts; the
        // delegate's own size then holds.
        option.rect = QRect(0, 0, 2000, item_height);
        const QRect wider_text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        // The 40 of that example holds for other widths only if the text area grows by the full
        // 1000 along with the cell, from 960 to 1960.
        if (wider_text_rect.width() - text_rect.width() == 1000) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view);
            result = std::max(result, a + (1000 - text_rect.width()) + 2 * margin + 2);
        }
    }
    return result;
}

// Width of an entry in the closed box, without frame and arrow: a text of 60 with a 16-pixel icon
// gives 80. An entry without text counts as 0 even when it has an icon.
int combo_box_entry_width(const QComboBox& box, int row) {
    const QString text = box.itemText(row);
    if (text.isEmpty()) {
        return 0;
    }
    int width = QFontMetrics(box.font()).horizontalAdvance(text);
    if (!box.itemIcon(row).isNull()) {
        width += box.iconSize().width() + 4;
    }
    return width;
}

// Asks the style how wide the edit field would be if the box had the given width; a negative width
// means the present one. QComboBox's own option setup is protected, so the combo-specific fields
// are filled in by hand after initFrom().
int combo_box_text_room(const QComboBox& box, int width) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    option.iconSize = box.iconSize();
    option.subControls = QStyle::SC_All;
    option.rect = QRect(0, 0, width < 0 ? box.width() : width, std::max(1, box.height()));
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    return field.width() - 2;
}

// May be called again with other extra texts: they are stored in a property that each later refit
// reads, while the filter and the model connections are made only once. Those connections go to
// the model the box has at the first call, so set the model before it.
void fit_combo_to_entries(QComboBox& box, const QStringList& extra_texts) {
    box.setProperty(kEntryFitAlsoProperty, extra_texts);
    fit_combo_popup_to_entries(box);
    // apply_combo_entry_minimum_width builds on sizeHint(), which under this policy follows the
    // present entries and not just those at the first show.
    box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (!box.property(kEntryFitBoxProperty).toBool()) {
        box.setProperty(kEntryFitBoxProperty, true);
        box.installEventFilter(new ComboBoxEntryFit(&box));
        if (QAbstractItemModel* model = box.model()) {
            const QPointer<QComboBox> guarded(&box);
            const auto refit = [guarded] {
                if (guarded != nullptr) {
                    apply_combo_entry_minimum_width(*guarded);
                }
            };
            // The box as context ends the connections with it, which matters for a model that
            // outlives the box.
            QObject::connect(model, &QAbstractItemModel::rowsInserted, &box, refit);
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, &box, refit);
            QObject::connect(model, &QAbstractItemModel::dataChanged, &box, refit);
            QObject::connect(model, &QAbstractItemModel::modelReset, &box, refit);
        }
    }
    // Polishing applies the style and any style sheet font; measuring before it could use the
    // wrong metrics.
    box.ensurePolished();
    apply_combo_entry_minimum_width(box);
}

// The property keeps a second call from installing a second filter, so fit_combo_to_entries can
// call this each time.
void fit_combo_popup_to_entries(QComboBox& box) {
    if (box.property(kEntryFitPopupProperty).toBool()) {
        return;
    }
    box.setProperty(kEntryFitPopupProperty, true);
    if (QWidget* container = popup_container(box)) {
        container->installEventFilter(new ComboPopupEntryFit(&box));
    }
}

// Leaves a popup that already lies inside the available area untouched. Otherwise it goes below
// the box if its full height fits there, else above, else on the roomier side with its height cut;
// equal room means below.
void fit_combo_popup_to_screen(const QComboBox& box, QWidget& popup) {
    QScreen* screen = box.screen();
    if (screen == nullptr || on_wayland()) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect current = popup.geometry();
    if (!available.isValid() || available.contains(current)) {
        return;
    }
    const int top = box.mapToGlobal(QPoint(0, 0)).y();
    const int bottom = top + box.height() - 1;
    const int wanted_height = std::min(available.height(), current.height());
    // QRect's bottom() is the last row inside, hence the ones added and subtracted here. With an
    // available area of rows 0 to 1039 and a box on rows 900 to 923, 116 rows are free below and
    // 900 above, so a popup 300 high goes to y = 600.
    const int below = available.bottom() - bottom;
    const int above = top - available.top();
    int y = 0;
    int height = 0;
    if (below >= wanted_height) {
        y = bottom + 1;
        height = wanted_height;
    } else if (above >= wanted_height) {
        y = top - wanted_height;
        height = wanted_height;
    } else if (above > below) {
        y = available.top();
        height = std::max(1, above);
    } else {
        y = bottom + 1;
        height = std::max(1, below);
    }
    // Needed when the box itself is partly or wholly off the screen: for a box on rows -50 to -27
    // the popup would start at -26 and is moved to 0.
    if (y < available.top() || y + height - 1 > available.bottom()) {
        height = std::min(available.height(), height);
        if (y < available.top()) {
            y = available.top();
        } else if (y + height - 1 > available.bottom()) {
            y = available.bottom() - height + 1;
        }
    }
    // Sideways the popup is shifted before anything else is lost, and cut only when wider than the
    // screen: with columns 0 to 1919, a popup 200 wide at 1850 moves to 1720.
    const int width = std::min(available.width(), current.width());
    int x = current.left();
    if (x < available.left()) {
        x = available.left();
    } else if (x + width - 1 > available.right()) {
        x = available.right() - width + 1;
    }
    popup.setGeometry(x, y, width, height);
}

// The item count is applied on every call, the rest once. Give the box its own style sheet before
// calling this, since a later setStyleSheet() replaces the rule appended here.
void use_scrolling_list_popup(QComboBox& box, int visible_items) {
    box.setMaxVisibleItems(visible_items);
    if (uses_scrolling_list_popup(box)) {
        return;
    }
    box.setProperty(kScrollingListPopupProperty, true);
    // The style then opens a scrolling list rather than a menu-like popup.
    box.setStyleSheet(box.styleSheet() + QStringLiteral("\nQComboBox { combobox-popup: 0; }"));
    if (QAbstractItemView* view = box.view()) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    if (QWidget* container = popup_container(box)) {
        container->installEventFilter(new ComboPopupScreenFit(&box));
    }
}

bool uses_scrolling_list_popup(const QComboBox& box) { return box.property(kScrollingListPopupProperty).toBool(); }

// Reads the popup's present width and height, so the popup must have its final size before the
// call.
void position_popup_below(const QWidget& anchor, QWidget& popup) {
    const QPoint corner = anchor.mapToGlobal(QPoint(0, anchor.height()));
    int x = corner.x();
    int y = corner.y();
    QScreen* screen = anchor.screen();
    if (screen == nullptr) {
        popup.move(x, y);
        return;
    }
    const QRect available = screen->availableGeometry();
    if (x < available.left()) {
        x = available.left();
    } else {
        // The inner max keeps a popup wider than the screen at the left edge, so that its
        // beginning stays visible.
        x = std::min(x, std::max(available.left(), available.right() - popup.width() + 1));
    }
    if (y + popup.height() > available.bottom() + 1) {
        // Flips above the anchor: with the last row at 1039 and an anchor on rows 900 to 923, a
        // popup 200 high would end past the screen and goes to y = 700. If there is no room above
        // either, it starts at the top edge and may cover the anchor.
        y = std::max(available.top(), anchor.mapToGlobal(QPoint(0, 0)).y() - popup.height());
    }
    popup.move(x, y);
}

// Works out by hand which cursor belongs under a resting pointer and sets it on the native window.
// Nothing happens when the pointer is over none of the application's widgets.
void refresh_cursor_under_pointer() {
    QWidget* widget = QApplication::widgetAt(QCursor::pos());
    if (widget == nullptr) {
        return;
    }
    // A disabled widget's own cursor is passed over in favour of its nearest enabled ancestor.
    while (!widget->isEnabled() && !widget->isWindow() && widget->parentWidget() != nullptr) {
        widget = widget->parentWidget();
    }
    // Climbs to the widget that decides the cursor: the first with a cursor of its own, with a
    // native window, or that is a top-level window.
    while (!widget->isWindow() && !widget->testAttribute(Qt::WA_SetCursor) && widget->windowHandle() == nullptr &&
           widget->parentWidget() != nullptr) {
        widget = widget->parentWidget();
    }
    QWindow* target = widget->windowHandle();
    for (QWidget* ancestor = widget; target == nullptr && ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        target = ancestor->windowHandle();
    }
    if (target == nullptr) {
        return;
    }
    if (widget->isWindow() || widget->testAttribute(Qt::WA_SetCursor)) {
        target->setCursor(widget->cursor());
    } else {
        // Reached for a native child widget without a cursor of its own; once unset, its window
        // takes the parent window's cursor.
        target->unsetCursor();
    }
}

}  // namespace velmor::ui

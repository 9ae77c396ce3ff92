// The font picker's list rows: their painting, the star and remove buttons
// at their right end, and the search field's keys that walk them.

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/font_picker_p.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Gives the side of a square button for a row of this height. Rows from 18 to 26 pixels leave 2
// pixels above and below the square, taller rows stop at 22, and shorter ones keep 14. A row of 22
// gives 18 and a row of 34 gives 22; at 18 both rules agree on 14.
int row_button_side(int row_height) {
    if (row_height < 18) {
        return 14;
    }
    return std::min(row_height, 26) - 4;
}

// Headers and messages are rows of the same model, so the buttons, the tooltips and the paging
// keys ask this before they treat a row as a font.
bool is_family_index(const QModelIndex& index) {
    return index.isValid() && index.data(KindRole).toInt() == FontListRowKind::Family;
}

// A QRect built from two points includes both corners, so it is right - left + 1 pixels wide. The
// elision widths in paint() are worked out on that basis.
QRect inclusive_rect(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

}  // namespace

// Hit testing and painting both take their squares from here, so a click lands where the button is
// drawn. On a removable row the cross gets the outer square and the star moves inward. For a row
// 200 wide at x 0 and 22 high, the side is 18, the outer square covers x 178 to 195 and the inner
// one 158 to 175, which leaves 2 pixels between them.
QRect font_picker_row_button_rect(const QRect& row, FontPickerRowButton button, bool removable) {
    const int side = row_button_side(row.height());
    const int top = row.top() + (row.height() - side) / 2;
    const int right = row.right() - 4;
    const QRect outer(right - side + 1, top, side, side);
    const QRect inner(right - 2 * side - 1, top, side, side);
    switch (button) {
        case FontPickerRowButton::Favorite: return removable ? inner : outer;
        // The null rectangle says that the row has no such button; callers have to test for it
        // with isEmpty().
        case FontPickerRowButton::Remove: return removable ? outer : QRect();
        case FontPickerRowButton::None: break;
    }
    return {};
}

// ---- Row buttons ----

RowButtonController::RowButtonController(QListView& list, FontListFilter& list_filter, QObject* parent)
    : QObject(parent), view(list), filter(list_filter) {}

// Takes a position in viewport coordinates, as indexAt() and visualRect() use them. An empty hit
// comes back off the rows, on a header or message, and on the part of a family row outside its
// buttons.
RowButtonHit RowButtonController::button_at(QPoint position) const {
    const QModelIndex index = view.indexAt(position);
    if (!is_family_index(index)) {
        return {};
    }
    const QRect row = view.visualRect(index);
    const bool removable = index.data(RemovableRole).toBool();
    const auto inside = [&](FontPickerRowButton button) {
        const QRect square = font_picker_row_button_rect(row, button, removable);
        return !square.isEmpty() && square.contains(position);
    };
    if (removable && inside(FontPickerRowButton::Remove)) {
        return {index.row(), FontPickerRowButton::Remove};
    }
    if (inside(FontPickerRowButton::Favorite)) {
        return {index.row(), FontPickerRowButton::Favorite};
    }
    return {};
}

// Repaints the whole viewport, since a change can touch two rows: the one the cursor left and the
// one it entered. Comparing first avoids a repaint on each mouse move within the same button.
void RowButtonController::set_hovered(RowButtonHit hit) {
    if (hit != hovered) {
        hovered = hit;
        view.viewport()->update();
    }
}

// Keeps clicks on the row buttons away from the list, which would otherwise take them as a choice
// of that row. A press on a button is remembered, the matching release queues the action, and
// moves and leaves update the hover state. Positions are passed on as viewport coordinates, so the
// filter belongs on the viewport.
bool RowButtonController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends the second press of a quick pair as a double click, so handling it like a press
        // lets two fast clicks on a star count as two.
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                break;
            }
            const RowButtonHit hit = button_at(mouse->position().toPoint());
            if (hit.button == FontPickerRowButton::None) {
                break;
            }
            pressed = hit;
            event->accept();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Without a remembered press on a button, the release belongs to the list and goes
            // through.
            if (pressed.button == FontPickerRowButton::None || mouse->button() != Qt::LeftButton) {
                break;
            }
            const RowButtonHit was = pressed;
            pressed = {};
            // Letting go over another button or row cancels the action. The release is swallowed
            // even then, because the list never saw the press that goes with it.
            if (button_at(mouse->position().toPoint()) == was) {
                // Family and section are read now and copied into the queued call. By the time it
                // runs the rows may have been rebuilt, and the row number could mean another font.
                const QModelIndex index = view.model()->index(was.row, 0);
                const QString family = index.data(Qt::DisplayRole).toString();
                const int section = index.data(SectionRole).toInt();
                // After this release is handled, and never once the popup is gone.
                QMetaObject::invokeMethod(
                    this, [this, family, section, button = was.button] { run_row_action(family, section, button); },
                    Qt::QueuedConnection);
            }
            event->accept();
            return true;
        }
        case QEvent::MouseMove:
            // The move is passed on after this, so the list can still do its own hover tracking.
            set_hovered(button_at(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::Leave: set_hovered({}); break;
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            // Buttons come before the row: the star and the cross explain themselves, and
            // elsewhere on a family row the tooltip gives the real family name if the row shows a
            // different one.
            const RowButtonHit hit = button_at(help->pos());
            const QModelIndex index = view.indexAt(help->pos());
            if (hit.button == FontPickerRowButton::Favorite) {
                const bool favorite = filter.favorites.contains(index.data(Qt::DisplayRole).toString());
                QToolTip::showText(help->globalPos(),
                                   favorite ? font_picker_tr("Remove from favorites")
                                            : font_picker_tr("Add to favorites"),
                                   view.viewport());
                return true;
            }
            if (hit.button == FontPickerRowButton::Remove) {
                // A negative section stands for the recent fonts; from 0 up it is an index into
                // filter.sections, whose entries bring their own tooltip.
                const int section = index.data(SectionRole).toInt();
                QString text;
                if (section < 0) {
                    text = font_picker_tr("Remove from Recent");
                } else if (section < static_cast<int>(filter.sections.size())) {
                    text = filter.sections[static_cast<std::size_t>(section)].remove_tooltip;
                }
                if (!text.isEmpty()) {
                    QToolTip::showText(help->globalPos(), text, view.viewport());
                }
                // The event is consumed even without a text, so the cross doesn't fall through to
                // the tooltip of the family name.
                return true;
            }
            if (!is_family_index(index)) {
                break;
            }
            const QString family = index.data(Qt::DisplayRole).toString();
            // Nothing to add when the row already shows the family name itself.
            if (index.data(DisplayNameRole).toString() == family) {
                break;
            }
            QToolTip::showText(help->globalPos(), family, view.viewport());
            return true;
        }
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

// Carries out a click after the event that caused it. Each branch changes the stored setting as
// well as the filter's own copy, since the open list is built from that copy and would otherwise
// keep showing the old state.
void RowButtonController::run_row_action(const QString& family, int section, FontPickerRowButton button) {
    if (button == FontPickerRowButton::Favorite) {
        const bool favorite = !filter.favorites.contains(family);
        set_favorite_font_family(family, favorite);
        if (favorite) {
            filter.favorites.insert(family);
        } else {
            filter.favorites.remove(family);
        }
        // With only favorites listed, the change can add or drop rows, so the list is rebuilt.
        // Otherwise the rows stay and just their star needs a repaint.
        if (filter.favorites_only) {
            filter.rebuild(true);
        } else {
            FontListModel& model = *filter.model;
            // The loop doesn't stop at the first match, because one family can have a row in
            // several sections and each of them shows a star.
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, 0);
                if (is_family_index(index) && index.data(Qt::DisplayRole).toString() == family) {
                    emit model.dataChanged(index, index, {FavoriteRole});
                }
            }
        }
    } else if (button == FontPickerRowButton::Remove && section >= 0) {
        // The section number was taken before the call was queued, so it is checked against the
        // present size before it is used as an index.
        if (section < static_cast<int>(filter.sections.size())) {
            auto& rows = filter.sections[static_cast<std::size_t>(section)].rows;
            const auto erased = std::erase_if(rows, [&](const FontPickerSectionRow& row) { return row.family == family; });
            // The combo is told in either case, while the list is rebuilt only if a row really
            // went away.
            filter.combo.remove_extra_section_row(section, family);
            if (erased > 0) {
                filter.rebuild(true);
            }
        }
    } else if (button == FontPickerRowButton::Remove) {
        remove_recent_font_family(family);
        if (filter.recent_families.removeAll(family) > 0) {
            filter.rebuild(true);
        }
    }
    // The rows may have moved under a cursor that stands still, and no mouse move would report
    // that, so the hit is worked out again from the cursor's position.
    set_hovered(button_at(view.viewport()->mapFromGlobal(QCursor::pos())));
}

// ---- Search field keys ----

bool SearchKeyForwarder::eventFilter(QObject* watched, QEvent* event) {
    // The focus stays in the search field while these keys walk the list. Keys that aren't handled
    // below, such as letters and Left or Right, go on to the field.
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = view.currentIndex();
    const int count = view.model() != nullptr ? view.model()->rowCount() : 0;
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            QWidget* popup = QApplication::activePopupWidget();
            // If the picker's own window is the active popup, or there is none, Enter is left to
            // the field. Any other popup lies on top of the picker, so the key is handed to that
            // one instead.
            if (popup == nullptr || popup == view.window()) {
                break;
            }
            QWidget* target = popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
            // A fresh event is sent, as the original is still being delivered. It can live on the
            // stack because sendEvent() returns after the target has handled it.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
            QApplication::sendEvent(target, &copy);
            return true;
        }
        case Qt::Key_Up:
            // With no current row, the walk starts just outside the list: in a list of 12 rows, Up
            // starts from 12 and Down from -1.
            step_to_family_row(view, current.isValid() ? current.row() : count, -1);
            return true;
        case Qt::Key_Down:
            step_to_family_row(view, current.isValid() ? current.row() : -1, 1);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The list does the paging itself, since it knows how many rows fit on a page. It can
            // land on a header or message, though, and then the selection moves on in the same
            // direction. If there is no family that way, as with a header at the very top after
            // PageUp, it turns back.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
            QApplication::sendEvent(&view, &copy);
            const QModelIndex landed = view.currentIndex();
            if (landed.isValid() && !is_family_index(landed)) {
                const int step = key->key() == Qt::Key_PageUp ? -1 : 1;
                if (!step_to_family_row(view, landed.row(), step)) {
                    step_to_family_row(view, landed.row(), -step);
                }
            }
            return true;
        }
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Row painting ----

FontListDelegate::FontListDelegate(FontPickerCombo& combo, const RowButtonHit* hovered, QObject* parent)
    : QStyledItemDelegate(parent), combo_(combo), hovered_(hovered) {}

// Measures the combo's font at 4/3 size, the scale that family_render_info() gives the names.
// Heights from 16 to 27 get 6 pixels added, so 20 gives 26; below that the row is 22 and above it
// 34. The width is a fixed hint, as paint() elides to the real one.
QSize FontListDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const {
    const int h = QFontMetrics(scaled_font(combo_.font(), 4.0 / 3.0)).height();
    int row_height = h + 6;
    if (h < 16) {
        row_height = 22;
    } else if (h >= 28) {
        row_height = 34;
    }
    return {200, row_height};
}

// Draws the three kinds of row. Messages and headers are finished early, and each exit has its own
// restore() to match the save(). Family rows are laid out from the right: buttons first, then
// detail or sample, and the name in what is left.
void FontListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemePalette& colours = theme();
    const QRect& box = option.rect;
    const int left = box.left();
    const int top = box.top();
    const int right = box.right();
    const int bottom = box.bottom();
    const int width = box.width();
    const int height = box.height();
    constexpr int kLineFlags = Qt::AlignVCenter | Qt::TextSingleLine;
    const int kind = index.data(KindRole).toInt();
    painter->save();

    if (kind == FontListRowKind::Message) {
        const QFont font = combo_.font();
        painter->setFont(font);
        painter->setPen(colours.text_secondary);
        // The rectangle runs from left + 8 to right - 8 with both ends included, which makes it
        // width - 16 pixels, the same as the elision width.
        painter->drawText(inclusive_rect(left + 8, top, right - 8, bottom), Qt::AlignLeft | kLineFlags,
                          QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        width - 16));
        painter->restore();
        return;
    }
    if (kind != FontListRowKind::Family) {
        // The separator is left out above a header in the first row, where there is nothing to
        // divide, except for the one over all fonts.
        if (kind == FontListRowKind::AllFontsHeader || index.row() > 0) {
            painter->setPen(colours.field_border);
            painter->drawLine(left + 4, top + 2, right - 4, top + 2);
        }
        const QFont font = scaled_font(combo_.font(), 0.9);
        painter->setFont(font);
        painter->setPen(colours.text_secondary);
        painter->drawText(inclusive_rect(left + 8, top + 2, right - 8, bottom), Qt::AlignLeft | kLineFlags,
                          QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        width - 16));
        painter->restore();
        return;
    }

    const QString family = index.data(Qt::DisplayRole).toString();
    // The first request for a family fills its cache entry, so the work is done as rows come into
    // view. Taking a copy keeps the data valid if a later lookup adds to the cache.
    const FontFamilyRenderInfo info = combo_.family_render_info(family);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const bool over = (option.state & QStyle::State_MouseOver) != 0;
    if (selected) {
        painter->fillRect(box, colours.list_selection_bg);
        painter->setPen(colours.list_selection_border);
        painter->setBrush(Qt::NoBrush);
        // The half-pixel offset puts the one-pixel pen on pixel centres, and the reduced size
        // keeps the right and bottom edges inside the row.
        painter->drawRect(QRectF(left + 0.5, top + 0.5, width - 1, height - 1));
    } else if (over) {
        painter->fillRect(box, colours.list_row_hover_bg);
    }

    const bool removable = index.data(RemovableRole).toBool();
    const QRect star = font_picker_row_button_rect(box, FontPickerRowButton::Favorite, removable);
    const int side = star.width();
    // On a selected row both buttons use the selection's text colour, whether hovered or not, so
    // they stand out from its background.
    const auto button_colour = [&](FontPickerRowButton button) {
        if (selected) {
            return colours.list_selection_text;
        }
        const bool hot = hovered_ != nullptr && hovered_->row == index.row() && hovered_->button == button;
        return hot ? colours.text_primary : colours.text_secondary;
    };
    const bool favorite = index.data(FavoriteRole).toBool();
    // A favorite keeps its filled star at all times; other rows show an outline just while the
    // mouse is over them. The room for it is kept either way, so the text doesn't shift on hover.
    if (favorite || over) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath outline = star_path(QRectF(star).center(), 0.42 * side);
        if (favorite) {
            painter->setPen(QPen(colours.font_favorite_star, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(colours.font_favorite_star);
        } else {
            painter->setPen(
                QPen(button_colour(FontPickerRowButton::Favorite), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
        }
        painter->drawPath(outline);
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    if (removable && over) {
        const QRect cross = font_picker_row_button_rect(box, FontPickerRowButton::Remove, true);
        const int x = cross.left();
        const int y = cross.top();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(
            QPen(button_colour(FontPickerRowButton::Remove), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        // The cross is inset by 6 pixels from each edge: in a square of 18 its strokes run from 6
        // to 12.
        painter->drawLine(QPointF(x + 6, y + 6), QPointF(x + side - 6, y + side - 6));
        painter->drawLine(QPointF(x + side - 6, y + 6), QPointF(x + 6, y + side - 6));
        painter->setRenderHint(QPainter::Antialiasing, false);
    }

    const int n0 = left + 8;
    // The last pixel open to text. On a removable row the star sits further in, so this edge moves
    // with it.
    int n1 = star.left() - 4;
    const QString detail = index.data(DetailRole).toString();
    if (!detail.isEmpty()) {
        const QFont font = scaled_font(combo_.font(), 0.9);
        const QFontMetrics metrics(font);
        // The detail may take three fifths of the space. With n0 at 8 and n1 at 174 there are 167
        // pixels, and (3 * 166 + 3) / 5 gives it 100.
        const QString shown = metrics.elidedText(detail, Qt::ElideRight, (3 * (n1 - n0) + 3) / 5);
        const int advance = metrics.horizontalAdvance(shown);
        painter->setFont(font);
        painter->setPen(selected ? colours.list_selection_text : colours.text_secondary);
        painter->drawText(inclusive_rect(n1 - advance, top, n1 - 1, bottom), Qt::AlignRight | kLineFlags, shown);
        // Moves the edge past the text plus a gap of 12: a detail 60 pixels wide takes n1 from 174
        // to 102, which leaves 95 pixels for the name.
        n1 -= advance + 12;
    } else if (!info.sample.isEmpty()) {
        // A sample is drawn only when there is no detail, and gets at most half of the space.
        const QFontMetrics metrics(info.sample_font);
        const QString shown = metrics.elidedText(info.sample, Qt::ElideRight, (n1 - n0 + 1) / 2);
        const int advance = metrics.horizontalAdvance(shown);
        painter->setFont(info.sample_font);
        painter->setPen(colours.script_detail_text);
        painter->drawText(inclusive_rect(n1 - advance, top, n1 - 1, bottom), Qt::AlignRight | kLineFlags, shown);
        n1 -= advance + 12;
    }

    // The name shown comes from DisplayNameRole, while the lookups above use the family name from
    // DisplayRole.
    painter->setFont(info.name_font);
    painter->setPen(selected ? colours.list_selection_text : colours.text_primary);
    painter->drawText(inclusive_rect(n0, top, n1, bottom), Qt::AlignLeft | kLineFlags,
                      QFontMetrics(info.name_font)
                          .elidedText(index.data(DisplayNameRole).toString(), Qt::ElideRight, n1 - n0 + 1));
    painter->restore();
}

}  // namespace velmor::ui

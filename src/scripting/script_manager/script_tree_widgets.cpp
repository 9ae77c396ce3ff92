/*
 * Draws the rows of the script tree and lays out and paints the card shown for a hovered script.
 * The delegate holds no per-row state: it reads everything from the item data roles that
 * ScriptEditorDialog declares, and a non-empty PathRole is what makes a row a script, both when it
 * is measured and when it is painted. The card works in two steps: set_content() measures the
 * text, fixes the fonts and the window size, and paintEvent() then draws at offsets that must
 * match those measurements. Content therefore has to be set before the card is shown.
 */
#include "scripting/script_manager/script_tree_widgets_p.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <utility>

#include "scripting/script_manager/script_editor_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Text widths measured in set_content() follow from this: 204 beside the icon (340 - 136) and 312
// for the description (340 - 2 * 14). Change them together, or text wraps differently when painted
// than when measured.
constexpr int kCardWidth = 340;

}  // namespace

ScriptTreeDelegate::ScriptTreeDelegate(QString modified_word, QObject* parent)
    : QStyledItemDelegate(parent), modified_word_(std::move(modified_word)) {}

// Paints the whole row itself without calling the base class, so background, selection and hover
// all have to be handled here. Selection wins over hover.
void ScriptTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemePalette& palette = theme();
    const QRect rect = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The view uses one painter for many rows; the matching restore() keeps this row's pen, font
    // and render hint from leaking into the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (selected) {
        painter->fillRect(rect, palette.list_selection_bg);
        painter->setPen(QPen(palette.list_selection_border, 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel shift centres the 1 px pen on a pixel row, so the antialiased border
        // stays sharp and inside the row.
        painter->drawRect(QRectF(rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1, rect.height() - 1));
    } else if ((option.state & QStyle::State_MouseOver) != 0) {
        painter->fillRect(rect, palette.list_row_hover_bg);
    }
    const QColor text_colour = selected ? palette.list_selection_text : palette.text_primary;
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QString title = index.data(Qt::DisplayRole).toString();
    const bool script = !index.data(ScriptEditorDialog::PathRole).toString().isEmpty();
    if (script) {
        icon.paint(painter, QRect(rect.left() + 4, rect.top() + (rect.height() - 32) / 2, 32, 32));
        // Right limit for the text. A script that opens a window gives up 20 px of it to the glyph
        // drawn below.
        int right = rect.right();
        if (index.data(ScriptEditorDialog::OpensWindowRole).toBool()) {
            const QRectF glyph(rect.right() - 20 + 0.5, rect.top() + (rect.bottom() - rect.top() - 13) / 2 + 0.5, 13, 13);
            QColor fill = palette.script_accent;
            fill.setAlpha(48);
            painter->setPen(QPen(palette.script_accent, 1.4));
            painter->setBrush(fill);
            painter->drawRoundedRect(glyph, 2, 2);
            const double bar = glyph.top() + glyph.height() * 0.32;
            painter->drawLine(QPointF(glyph.left(), bar), QPointF(glyph.right(), bar));
            right = rect.right() - 20;
        }
        const int text_left = rect.left() + 44;
        // Together with text_left this ends the text 6 px before the limit: in a row 220 px wide
        // starting at 0, right is 219 and width 169, or 149 with the glyph.
        const int width = right - (rect.left() + 35) - 15;
        const int middle = rect.top() + rect.height() / 2;
        const QFontMetrics title_metrics(option.font);
        painter->setFont(option.font);
        painter->setPen(text_colour);
        painter->drawText(QRect(text_left, rect.top() + 2, width, middle - 1 - (rect.top() + 2)),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          title_metrics.elidedText(title, Qt::ElideRight, width));
        const QFont small = scaled_font(option.font, 0.85);
        const QFontMetrics small_metrics(small);
        const QString file_name =
            small_metrics.elidedText(index.data(ScriptEditorDialog::FileNameRole).toString(), Qt::ElideRight, width);
        painter->setFont(small);
        painter->setPen(palette.script_detail_text);
        const QRect detail(text_left, middle, width, rect.bottom() - 3 - middle);
        painter->drawText(detail, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, file_name);
        if (!index.data(ScriptEditorDialog::BundledPathRole).toString().isEmpty()) {
            // Measured from the elided name, so the word follows what is really drawn. With a
            // width of 169 and a name 90 px wide, it starts at 98 and has 71 px left; a name that
            // fills the line leaves no room and the word is dropped.
            const int offset = small_metrics.horizontalAdvance(file_name) + 8;
            if (offset < width) {
                painter->setPen(palette.console_warning_text);
                painter->drawText(QRect(text_left + offset, middle, width - offset, detail.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                  small_metrics.elidedText(modified_word_, Qt::ElideRight, width - offset));
            }
        }
    } else {
        icon.paint(painter, QRect(rect.left() + 4, rect.top() + (rect.height() - 18) / 2, 18, 18));
        QFont font = option.font;
        // Only top-level rows are bold; nested folders keep the normal weight.
        font.setWeight(index.parent().isValid() ? QFont::Normal : QFont::Bold);
        painter->setFont(font);
        painter->setPen(text_colour);
        painter->drawText(QRect(rect.left() + 29, rect.top(), rect.right() - 5 - (rect.left() + 29), rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(title, Qt::ElideRight, rect.width() - 34));
    }
    painter->restore();
}

// Must tell scripts from folders by the same test as paint(). A script row fits the 32 px icon or
// both text lines, whichever is taller, plus 8: lines of 16 and 14 give max(32, 30) + 8 = 40.
QSize ScriptTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int line = QFontMetrics(option.font).height();
    if (!index.data(ScriptEditorDialog::PathRole).toString().isEmpty()) {
        const int scaled_line = QFontMetrics(scaled_font(option.font, 0.85)).height();
        return {220, std::max(32, line + scaled_line) + 8};
    }
    return {180, std::max(16, line) + 8};
}

ScriptHoverCard::ScriptHoverCard(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("scriptHoverCard"));
    // Leaves the corners outside the rounded background see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the card must not take the focus from the window being used.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

// Adds up the height in the order paintEvent() draws: title, non-empty notes, description, file
// name. A new line in one needs the same space in the other.
void ScriptHoverCard::set_content(Content content) {
    content_ = std::move(content);
    title_font_ = scaled_font(font(), 1.25);
    title_font_.setWeight(QFont::Bold);
    small_font_ = scaled_font(font(), 0.88);
    const int line = QFontMetrics(small_font_).height();
    int height = QFontMetrics(title_font_).boundingRect(QRect(0, 0, 204, 1000), Qt::TextWordWrap, content_.title).height();
    for (const QString* note : {&content_.byline, &content_.window_note, &content_.override_note}) {
        if (!note->isEmpty()) {
            height += line + 4;
        }
    }
    // The text column is never counted as shorter than the 96 px icon beside it.
    height = std::max(height, 96);
    if (!content_.description.isEmpty()) {
        const int description =
            QFontMetrics(font()).boundingRect(QRect(0, 0, 312, 2000), Qt::TextWordWrap, content_.description).height();
        // The 26 is the 14 px top margin plus a 12 px gap. With a column of 96 and a description
        // 30 px high, it spans 122 to 152; a small line of 14 then gives a card 192 high, with the
        // file name starting at 164.
        description_rect_ = QRect(14, height + 26, 312, description);
        height += 26 + description;
    } else {
        // A null rectangle tells paintEvent() that there is no description to draw.
        description_rect_ = QRect();
        height += 14;
    }
    resize(kCardWidth, height + line + 26);
}

void ScriptHoverCard::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(palette.script_card_border, 1));
    painter.setBrush(palette.script_card_bg);
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 8, 8);
    content_.icon.paint(&painter, QRect(14, 14, 96, 96));

    painter.setFont(title_font_);
    painter.setPen(palette.script_card_title);
    const QRect title_area(QPoint(122, 14), QPoint(width() - 15, 1013));
    QRect drawn;
    // The title may wrap, so the rectangle it really covered decides where the notes begin.
    painter.drawText(title_area, Qt::TextWordWrap, content_.title, &drawn);
    const int bottom = drawn.bottom();

    const int line = QFontMetrics(small_font_).height();
    const QFontMetrics small_metrics(small_font_);
    const int line_width = width() - 136;
    painter.setFont(small_font_);
    const auto draw_line = [&](int top, const QString& value, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(QRect(122, top, line_width, line), Qt::AlignLeft | Qt::TextSingleLine,
                         small_metrics.elidedText(value, Qt::ElideRight, line_width));
    };
    int y = bottom + 4;
    if (!content_.byline.isEmpty()) {
        draw_line(y, content_.byline, palette.script_card_author);
        // Each note present moves the next down by one line plus 4 px, as counted in
        // set_content(); an absent one leaves no gap.
        y = bottom + line + 8;
    }
    if (!content_.window_note.isEmpty()) {
        draw_line(y, content_.window_note, palette.script_accent);
        y += line + 4;
    }
    if (!content_.override_note.isEmpty()) {
        draw_line(y, content_.override_note, palette.console_warning_text);
    }
    if (!description_rect_.isNull()) {
        painter.setFont(font());
        painter.setPen(palette.script_card_body);
        painter.drawText(description_rect_, Qt::TextWordWrap, content_.description);
    }
    painter.setFont(small_font_);
    painter.setPen(palette.script_detail_text);
    // Anchored to the bottom edge, not to the text above. Eliding in the middle keeps both the
    // start and the end of a long name readable.
    painter.drawText(QRect(QPoint(14, height() - line - 14), QPoint(width() - 15, height() - 15)),
                     Qt::AlignLeft | Qt::TextSingleLine,
                     small_metrics.elidedText(content_.file_name, Qt::ElideMiddle, width() - 28));
}

}  // namespace velmor::ui

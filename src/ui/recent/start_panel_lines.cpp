/*
 * Measures and paints rich-text labels by laying their text out again in a QTextDocument, and
 * places layout items in one row or one stack. The label asks for the width of its unwrapped text;
 * its link variant passes Tab focus on to a link inside and outlines the resulting selection. In
 * the layout, the size hint, the height for a width and the final placement share one arrangement
 * routine, so the height reported matches the height used.
 */
#include "ui/recent/start_panel_lines.h"

#include "ui/shell/theme_palette.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmor::ui {

namespace {

constexpr int kLineGap = 14;
constexpr int kStackGap = 2;

}  // namespace

QSize OneLineFirstLabel::sizeHint() const {
    ensurePolished();
    int text_width = 0;
    // Only an explicit Qt::RichText format is laid out as a document, since horizontalAdvance
    // would count the tags as text. An ideal width of 120.3 is rounded up to 121, and without
    // margins the hint is 123.
    if (textFormat() == Qt::RichText) {
        QTextDocument document;
        document.setDefaultFont(font());
        document.setDocumentMargin(0);
        document.setHtml(text());
        text_width = static_cast<int>(std::ceil(document.idealWidth()));
    } else {
        text_width = fontMetrics().horizontalAdvance(text());
    }
    const QMargins margins = contentsMargins();
    const int width = margins.left() + margins.right() + text_width + 2 * margin() + 2;
    return {width, heightForWidth(width)};
}

// The base class takes the focus first; the qualified calls then step its own link selection,
// forward for Tab and backward for Backtab. Other focus reasons are left to the base class.
void LinkLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason) {
        QLabel::focusNextPrevChild(true);
    } else if (event->reason() == Qt::BacktabFocusReason) {
        QLabel::focusNextPrevChild(false);
    }
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus() || !hasSelectedText()) {
        return;
    }
    // The document must repeat the label's font and width, or its line breaks and the outline
    // would not match the painted text.
    const QRect r = contentsRect();
    QTextDocument document;
    document.setDefaultFont(font());
    document.setDocumentMargin(0);
    document.setHtml(text());
    document.setTextWidth(r.width());
    const qreal document_height = document.size().height();
    const int start = selectionStart();
    const QTextBlock block = document.findBlock(start);
    if (!block.isValid() || block.layout() == nullptr) {
        return;
    }
    const QRectF block_rect = document.documentLayout()->blockBoundingRect(block);
    const int from = start - block.position();
    const int to = from + static_cast<int>(selectedText().size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(theme().accent_bright, 1.0));
    painter.setBrush(Qt::NoBrush);
    const qreal dy = r.top() + (r.height() - document_height) / 2.0;
    const qreal dx = r.left();
    const QRectF bounds(0.5, 0.5, width() - 1, height() - 1);
    QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // A wrapped link gets one outline per line: with a first line of 20 characters, a link
        // from 15 to 25 gives 15 to 20 here and 20 to 25 on the next line.
        const int line_start = std::max(line.textStart(), from);
        const int line_end = std::min(line.textStart() + line.textLength(), to);
        if (line_end <= line_start) {
            continue;
        }
        const qreal x1 = line.cursorToX(line_start);
        const qreal x2 = line.cursorToX(line_end);
        const QRectF outline(block_rect.x() + dx + x1 - 1.5, block_rect.y() + dy + line.y(), x2 - x1 + 3,
                             line.height());
        painter.drawRoundedRect(outline.intersected(bounds), 2, 2);
    }
}

// The layout owns its items, and the QLayout destructor does not delete them.
CreditLineLayout::~CreditLineLayout() {
    while (!items_.isEmpty()) {
        delete items_.takeFirst();
    }
}

void CreditLineLayout::addItem(QLayoutItem* item) { items_.append(item); }

Qt::Orientations CreditLineLayout::expandingDirections() const { return {}; }

// The widest item sets the width, since items can stack; the stacked height comes from
// heightForWidth.
QSize CreditLineLayout::minimumSize() const {
    if (items_.isEmpty()) {
        return {-1, -1};
    }
    QSize size(0, 0);
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    return size;
}

void CreditLineLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QLayoutItem* CreditLineLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* CreditLineLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int CreditLineLayout::count() const { return static_cast<int>(items_.size()); }

bool CreditLineLayout::hasHeightForWidth() const { return true; }

int CreditLineLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

int CreditLineLayout::one_line_width() const {
    int width = 0;
    for (const QLayoutItem* item : items_) {
        width += item->sizeHint().width();
    }
    return items_.isEmpty() ? 0 : width + kLineGap * static_cast<int>(items_.size() - 1);
}

QSize CreditLineLayout::sizeHint() const {
    const int width = one_line_width();
    return {width, arrange(QRect(0, 0, width, 0), false)};
}

// Either all items share a row or all are stacked. The height of rect is not read, so callers that
// only measure pass 0. Items 80 and 50 wide need 80 + 50 + 14 = 144: at a width of 100 they stack,
// and heights of 20 each give 20 + 2 + 20 = 42.
int CreditLineLayout::arrange(const QRect& rect, bool apply) const {
    if (items_.isEmpty()) {
        return 0;
    }
    const bool stacked = one_line_width() > rect.width();
    int x = rect.left();
    int y = rect.top();
    int used = 0;
    for (int i = 0; i < items_.size(); ++i) {
        QLayoutItem* item = items_[i];
        const int w = std::max(1, std::min(item->sizeHint().width(), rect.width()));
        const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        if (apply) {
            item->setGeometry(QRect(x, y, w, h));
        }
        if (stacked) {
            used += h + (i > 0 ? kStackGap : 0);
            y += h + kStackGap;
        } else {
            used = std::max(used, h);
            x += w + kLineGap;
        }
    }
    return std::max(used, 0);
}

}  // namespace velmor::ui

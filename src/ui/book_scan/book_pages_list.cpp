/*
 * Carries a page drag from its start to its drop within one list. startDrag packs the selected
 * rows into a payload marked with this instance's address; the enter, move and drop handlers each
 * decode it again and ignore a drag that does not match. While the drag moves, drop_row holds the
 * place under the pointer and paintEvent draws the line there; a drop, a leave and the end of the
 * drag reset it to -1. The items stay as they are until the owner acts on pages_dropped.
 */
#include "ui/book_scan/book_pages_list.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

BookPagesList::BookPagesList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    // Static movement turns dragging and viewport drops off in QListView, so both are turned on
    // again after this call.
    setMovement(QListView::Static);
    setDragDropMode(QAbstractItemView::InternalMove);
    viewport()->setAcceptDrops(true);
    setDefaultDropAction(Qt::MoveAction);
}

BookPagesList::~BookPagesList() = default;

QByteArray BookPagesList::identity() const {
    return QByteArray::number(static_cast<qlonglong>(reinterpret_cast<std::intptr_t>(this)));
}

QByteArray BookPagesList::drag_payload(const std::vector<int>& rows) const {
    QByteArray bytes = identity();
    bytes.append(':');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            bytes.append(',');
        }
        bytes.append(QByteArray::number(rows[i]));
    }
    return bytes;
}

// In a list of four, a payload of this list's identity, a colon and "0,2,9" gives rows 0 and 2:
// pieces that are not numbers or lie past the end are skipped. If no row is left, the drag counts
// as foreign.
std::optional<std::vector<int>> BookPagesList::dragged_rows(const QMimeData* data) const {
    const QString format = QString::fromLatin1(kBookPagesMimeType);
    if (data == nullptr || !data->hasFormat(format)) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(format);
    const qsizetype colon = bytes.indexOf(':');
    if (bytes.isEmpty() || colon < 0 || bytes.left(colon) != identity()) {
        return std::nullopt;
    }
    std::vector<int> rows;
    for (const QByteArray& piece : bytes.mid(colon + 1).split(',')) {
        bool ok = false;
        const int row = piece.toInt(&ok, 10);
        if (ok && row >= 0 && row < count()) {
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows;
}

int BookPagesList::insertion_row(QPoint point) const {
    if (count() == 0) {
        return 0;
    }
    int best = 0;
    std::int64_t best_score = std::numeric_limits<std::int64_t>::max();
    QRect best_rect;
    for (int i = 0; i < count(); ++i) {
        const QRect rect = visualItemRect(item(i));
        const int centre = (rect.left() + rect.right()) / 2;
        const std::int64_t dx = point.x() - centre;
        std::int64_t dy = 0;
        if (point.y() < rect.top()) {
            dy = rect.top() - point.y();
        } else if (point.y() > rect.bottom()) {
            dy = point.y() - rect.bottom();
        }
        // The nearest line of thumbnails first, then the nearest centre.
        const std::int64_t score = dy * 100000 + (dx < 0 ? -dx : dx);
        // One pixel above or below a line of thumbnails costs 100000, while 400 pixels sideways
        // within the line cost only 400, so the line under the pointer wins. Equal scores keep the
        // lower row.
        if (score < best_score) {
            best_score = score;
            best = i;
            best_rect = rect;
        }
    }
    // From the middle of the nearest thumbnail onwards the drop goes behind it, so the result can
    // equal count(), one past the last row.
    return point.x() >= (best_rect.left() + best_rect.right()) / 2 ? best + 1 : best;
}

void BookPagesList::clear_indicator() {
    if (drop_row >= 0) {
        drop_row = -1;
        viewport()->update();
    }
}

void BookPagesList::dragEnterEvent(QDragEnterEvent* event) {
    if (!dragged_rows(event->mimeData())) {
        event->ignore();
        return;
    }
    setState(QAbstractItemView::DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void BookPagesList::dragMoveEvent(QDragMoveEvent* event) {
    if (!dragged_rows(event->mimeData())) {
        event->ignore();
        return;
    }
    const int row = insertion_row(event->position().toPoint());
    if (row != drop_row) {
        drop_row = row;
        viewport()->update();
    }
    startAutoScroll();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void BookPagesList::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    clear_indicator();
}

void BookPagesList::dropEvent(QDropEvent* event) {
    const std::optional<std::vector<int>> rows = dragged_rows(event->mimeData());
    if (!rows) {
        event->ignore();
        return;
    }
    const int row = insertion_row(event->position().toPoint());
    // Qt sends no leave event after a drop, so scrolling, state and line are ended here, before
    // the owner's callback rebuilds the items.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    clear_indicator();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The base class never sees the drop: the owner rebuilds the items.
    if (pages_dropped) {
        pages_dropped(*rows, row);
    }
}

void BookPagesList::startDrag(Qt::DropActions /*supported_actions*/) {
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    if (rows.empty()) {
        return;
    }
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(kBookPagesMimeType), drag_payload(rows));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QListWidgetItem* shown = currentItem();
    if (shown == nullptr || !shown->isSelected()) {
        shown = item(rows.front());
    }
    const QPixmap pixmap = shown->icon().pixmap(iconSize(), QIcon::Normal, QIcon::Off);
    if (!pixmap.isNull()) {
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    }
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // exec() returns only when the drag is over, and by then pages_dropped may have replaced the
    // items, so no item pointer taken earlier may be used from here on. The reset also covers a
    // drag that was cancelled.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    clear_indicator();
}

void BookPagesList::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (drop_row < 0 || count() == 0) {
        return;
    }
    const int r = std::min(drop_row, count() - 1);
    const QRect rect = visualItemRect(item(r));
    const int half = (spacing() < 3 ? 2 : spacing()) / 2;
    const int x = drop_row < count() ? rect.left() - half : rect.right() + half + 1;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemePalette& colours = theme();
    QColor halo = colours.drop_indicator_border;
    halo.setAlpha(180);
    painter.setPen(QPen(halo, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(x, rect.top() + 2, x, rect.bottom() - 2);
    painter.setPen(QPen(colours.drop_indicator_bg, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(x, rect.top() + 2, x, rect.bottom() - 2);
}

}  // namespace velmor::ui

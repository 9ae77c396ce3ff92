#pragma once

// The review step's list of page thumbnails. Its only addition to the icon
// list is its own drag and drop: selected pages are dragged to a new place,
// a thick line between two thumbnails shows where they land, and the drop
// moves no item itself but hands the dragged rows and the insertion row to
// the owner, which reorders the book and rebuilds the list. Drags are taken
// only from this very list instance. GUI thread only.

#include <QByteArray>
#include <QListWidget>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;

namespace velmor::ui {

inline constexpr char kBookPagesMimeType[] = "application/x-velmor-book-pages";

class BookPagesList : public QListWidget {
public:
    explicit BookPagesList(QWidget* parent = nullptr);
    ~BookPagesList() override;
    BookPagesList(const BookPagesList&) = delete;
    BookPagesList& operator=(const BookPagesList&) = delete;

    // The rows carried by a drag of this list, or none.
    [[nodiscard]] std::optional<std::vector<int>> dragged_rows(const QMimeData* data) const;
    // The row before which a drop at the viewport point inserts, 0 to count.
    [[nodiscard]] int insertion_row(QPoint point) const;
    [[nodiscard]] QByteArray drag_payload(const std::vector<int>& rows) const;

    std::function<void(const std::vector<int>& rows, int row)> pages_dropped;
    int drop_row = -1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported_actions) override;

private:
    [[nodiscard]] QByteArray identity() const;
    void clear_indicator();
};

}  // namespace velmor::ui

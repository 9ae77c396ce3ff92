#pragma once

// The list of recent paths of the start panel and of the recent menus: two-
// line rows (name over folder) or a wrapping grid of thumbnail cells, with a
// marker on open files, an optional painted remove button and keyboard rows.
// Rows carry their path under kRecentPathRole and a badge under
// kRecentBadgeRole; a row with an empty path is a placeholder message.
// RecentFileDelegate draws everything. GUI thread only.

#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

namespace velmor::ui {

class RecentThumbnailCache;

inline constexpr int kRecentPathRole = Qt::UserRole + 1;
inline constexpr int kRecentBadgeRole = Qt::UserRole + 2;

// The height of a list row.
[[nodiscard]] int recent_row_height();
// The file name, or the native path when it has none.
[[nodiscard]] QString recent_row_name(const QString& path);

class RecentFileDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class RecentFileList : public QListWidget {
    Q_OBJECT
public:
    // Values of `max_rows` below 1 count as 1.
    RecentFileList(QWidget* parent, int max_rows);

    // Size hints count this many rows when positive, else the items.
    void set_fixed_rows(int n);
    // The cache is kept only for grid view; rows shown stop at `max_grid_rows` (at least 1).
    void set_grid_view(bool grid, RecentThumbnailCache* cache, int max_grid_rows);
    // After every refill: grid only when the first row has a path.
    void rows_changed();
    void apply_view_layout();
    void enable_keyboard_rows();
    [[nodiscard]] bool grid_requested() const noexcept { return grid_requested_; }
    [[nodiscard]] bool grid_active() const noexcept { return grid_active_; }
    [[nodiscard]] bool keyboard_rows() const noexcept { return keyboard_rows_; }
    [[nodiscard]] RecentThumbnailCache* thumbnail_cache() const;
    // The current row's path while keyboard rows are on and the list has focus.
    [[nodiscard]] QString keyboard_path() const;
    // The row of the path, else the fallback row clamped to the list.
    void select_keyboard_path(const QString& path, int fallback_row);

    void set_open_paths(const QList<QString>& paths);
    [[nodiscard]] bool is_open_path(const QString& path) const;
    // Repaints the entry of exactly this path; false when there is none.
    bool update_path(const QString& path);

    // Shows a remove button on hovered rows; a release on it calls the
    // handler with the row's path from the event loop.
    void set_remove_handler(std::function<void(const QString&)> handler, const QString& tooltip);
    [[nodiscard]] bool has_remove_handler() const { return static_cast<bool>(remove_handler_); }
    [[nodiscard]] int remove_hover_row() const noexcept { return remove_hover_row_; }
    void set_remove_hover_row(int row);
    [[nodiscard]] int remove_button_row_at(QPoint viewport_point) const;
    [[nodiscard]] QRect remove_button_rect_in(const QRect& item_rect) const;

    [[nodiscard]] int grid_layout_width() const;
    [[nodiscard]] int grid_columns() const;
    [[nodiscard]] int grid_rows_shown() const;
    [[nodiscard]] QSize grid_cell_size() const;
    [[nodiscard]] int width_for_grid_columns(int columns) const;
    [[nodiscard]] static int grid_columns_for_width(int layout_width);
    [[nodiscard]] static int grid_cell_height(int cell_width);
    [[nodiscard]] static QRect grid_picture_rect(const QRect& cell);
    [[nodiscard]] static QRect remove_button_rect(const QRect& row);
    [[nodiscard]] static QRect grid_remove_button_rect(const QRect& cell);
    [[nodiscard]] static QRect grid_badge_rect(const QRect& cell, QSize badge);
    [[nodiscard]] static QSize grid_badge_size(const QString& text, const QFont& font);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void update_display_box();
    [[nodiscard]] int hinted_rows() const;

    int max_rows_ = 1;
    int fixed_rows_ = 0;
    bool grid_requested_ = false;
    bool grid_active_ = false;
    bool keyboard_rows_ = false;
    int max_grid_rows_ = 3;
    int grid_height_ = 0;
    QPointer<RecentThumbnailCache> cache_;
    std::function<void(const QString&)> remove_handler_;
    QString remove_tool_tip_;
    QSet<QString> open_keys_;
    int remove_hover_row_ = -1;
    int remove_pressed_row_ = -1;
};

// Clears the list and adds one row per path matching the filter, in order:
// text = recent_row_name, data under kRecentPathRole = the path, tool tip =
// the native path; the filter's tokens match as recent_path_matches says.
// Paths but no match: one disabled placeholder row with `empty_text`, and 0.
// Otherwise the number of rows.
int fill_recent_file_list(QListWidget& list, const QList<QString>& paths, const QString& filter,
                          const QString& empty_text);

}  // namespace velmor::ui

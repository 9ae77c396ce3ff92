#pragma once

// The list of recent paths that the recent menus show as a filterable list:
// rows carry their path under Qt::UserRole + 1, rows of open files are
// marked, and a hovered row may offer a remove button. GUI thread only.

#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QToolButton>

#include <functional>

namespace velmor::ui {

inline constexpr int kRecentPathRole = Qt::UserRole + 1;

class RecentFileList : public QListWidget {
    Q_OBJECT
public:
    // Values of `max_rows` below 2 count as 1.
    RecentFileList(QWidget* parent, int max_rows);

    // In list view the widget asks for min(max_rows, n) rows (n = 0: its item
    // count) plus 14 pixels; a negative n counts as 0.
    void set_fixed_rows(int n);
    void set_open_paths(const QList<QString>& paths);
    // Shows a remove button on the hovered row that calls the handler with its path.
    void set_remove_handler(std::function<void(const QString&)> handler, const QString& tooltip);

    [[nodiscard]] int row_height() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QToolButton* remove_button() const noexcept { return remove_button_; }

    // Marks rows of open files; called again after every refill.
    void refresh_open_marks();

protected:
    void leaveEvent(QEvent* event) override;

private:
    void show_remove_button_for(QListWidgetItem* item);
    void refresh_height();

    int max_rows_ = 1;
    int fixed_rows_ = 0;
    QSet<QString> open_keys_;  // recent_open_path_key of each open file
    std::function<void(const QString&)> remove_handler_;
    QPointer<QToolButton> remove_button_;
    QString hovered_path_;
};

// Clears the list and adds one row per path matching the filter, in order:
// text = the file or folder name, data under kRecentPathRole = the path,
// tooltip = the path with native separators; the filter's tokens match as
// recent_path_matches says. Paths but no match: one disabled row with
// `empty_text` and an empty path, and 0. Otherwise the number of rows.
int fill_recent_file_list(QListWidget& list, const QList<QString>& paths, const QString& filter,
                          const QString& empty_text);

}  // namespace velmor::ui

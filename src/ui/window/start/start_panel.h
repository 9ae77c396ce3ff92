#pragma once

// The home screen: with no document open, the window lays this panel over its
// document area. Artwork, title and credits; New..., Clipboard and Open...;
// the recent files with Clear, a filter, a sort order with its direction and
// a List/Grid toggle. Every action leaves as a signal; the window feeds the
// lists back through the setters, which give up early when nothing changed.
// The order, direction and view are kept in the preferences. GUI thread only.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/recent/recent_file_order.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmor::ui {

class RecentFileList;
class RecentThumbnailCache;

// Set on the main window once it may build its home screen: on the first
// event-loop turn, when it is known whether the window runs unattended.
inline constexpr char kStartPanelAllowedProperty[] = "velmorStartPanelAllowed";

class StartPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRecentFileCap = 500;

    explicit StartPanel(QWidget* parent);
    ~StartPanel() override;

    void set_recent_files(const QList<QString>& paths);
    void set_open_files(const QList<QString>& paths);
    void show_newest_recent_file();
    void set_clipboard_available(bool available);
    void set_network_thumbnails_enabled(bool enabled);
    void set_update_status(const QString& text);
    void set_recent_sort(RecentFileSortKey key, bool reversed);
    void set_recent_grid_view(bool grid);
    void set_recent_file_sizes(const QHash<QString, long long>& sizes);
    [[nodiscard]] QList<QString> recent_paths_in_order() const { return ordered_paths_; }
    [[nodiscard]] QList<QString> recent_files() const { return recent_files_; }
    [[nodiscard]] RecentFileSortKey recent_sort_key() const noexcept { return sort_key_; }
    [[nodiscard]] bool recent_sort_reversed() const noexcept { return sort_reversed_; }
    [[nodiscard]] bool recent_grid_view() const noexcept { return grid_view_; }
    [[nodiscard]] RecentThumbnailCache& thumbnail_cache() const { return *thumbnail_cache_; }
    // Deletes the stored thumbnails of every other file.
    void retain_thumbnails_of(const QList<QString>& paths);
    [[nodiscard]] RecentFileList& recent_list() const { return *recent_list_; }
    // How often the list was refilled; for tests of the early exits.
    [[nodiscard]] int recent_rebuilds_for_testing() const noexcept { return rebuilds_; }

    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void new_document_requested();
    void open_clipboard_requested();
    void open_requested();
    void recent_file_requested(const QString& path);
    void recent_file_context_menu_requested(const QString& path, const QPoint& global_position);
    void recent_file_remove_requested(const QString& path);
    void clear_recent_files_requested();
    void recent_grid_view_changed(bool grid);
    void recent_file_sizes_wanted();
    void minimum_size_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild_recent_rows();
    void update_recent_badges();
    void update_recent_sort_controls();
    void apply_recent_view();
    void open_first_recent_match();
    void choose_sort(RecentFileSortKey key);
    void update_buttons_placement();
    void pin_recent_header_buttons();
    void update_recent_section_width();
    void place_recent_sort_controls();
    void refresh_minimum_size();
    [[nodiscard]] int required_width() const;
    [[nodiscard]] int buttons_column_width() const;
    [[nodiscard]] bool buttons_fit_beside_header() const;
    [[nodiscard]] int recent_header_minimum_without_sort() const;
    [[nodiscard]] QList<QPushButton*> visible_push_buttons() const;

    std::vector<std::function<void()>> retranslators_;
    QList<QString> recent_files_;
    QHash<QString, long long> file_sizes_;
    QList<QString> ordered_paths_;
    RecentFileSortKey sort_key_ = RecentFileSortKey::recent;
    bool sort_reversed_ = false;
    bool grid_view_ = true;
    bool buttons_beside_header_ = false;
    bool sort_in_header_ = true;
    QSize reported_minimum_size_{-1, -1};
    int rebuilds_ = 0;

    RecentThumbnailCache* thumbnail_cache_ = nullptr;
    RecentFileList* recent_list_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* column_layout_ = nullptr;
    QHBoxLayout* header_row_ = nullptr;
    QVBoxLayout* title_stack_ = nullptr;
    QWidget* buttons_box_ = nullptr;
    QBoxLayout* buttons_layout_ = nullptr;
    QWidget* recent_section_ = nullptr;
    QHBoxLayout* recent_header_ = nullptr;
    QWidget* sort_controls_widget_ = nullptr;
    QHBoxLayout* sort_overflow_row_ = nullptr;
    QVBoxLayout* update_status_box_ = nullptr;
    QLabel* recent_label_ = nullptr;
    QLabel* version_label_ = nullptr;
    QLabel* update_status_ = nullptr;
    QPushButton* new_button_ = nullptr;
    QPushButton* clipboard_button_ = nullptr;
    QPushButton* open_button_ = nullptr;
    QToolButton* clear_button_ = nullptr;
    QLineEdit* filter_edit_ = nullptr;
    QToolButton* sort_button_ = nullptr;
    QToolButton* direction_button_ = nullptr;
    QMenu* sort_menu_ = nullptr;
    QToolButton* list_button_ = nullptr;
    QToolButton* grid_button_ = nullptr;
    QWidget* credit_link_ = nullptr;
    QWidget* home_link_ = nullptr;
};

}  // namespace velmor::ui

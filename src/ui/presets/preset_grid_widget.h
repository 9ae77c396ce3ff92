#pragma once

// The thumbnail counterpart of the preset tree: square entry cells in a
// wrapping grid, grouped under full-width folder rows that collapse, the
// entries without a folder first. Same entries, folder labels, fallback,
// collapse memory, filter and drops as the tree, so a browser can switch
// between them. GUI thread only.
//
// Item data: Qt::UserRole the entry id or folder name, Qt::UserRole + 1 true
// on folder rows, + 2 the text the filter matches (entry name, folder
// label), + 3 a folder row's expanded flag, + 4 an entry's folder.

#include <functional>
#include <set>
#include <vector>

#include <QListWidget>
#include <QString>
#include <QStringList>

#include "ui/presets/preset_tree_widget.h"

namespace velmor::ui {

class PresetGridWidget : public QListWidget {
    Q_OBJECT

public:
    using ReloadFallback = PresetTreeWidget::ReloadFallback;
    using EntriesCallback = PresetTreeWidget::EntriesCallback;
    using FolderLabelCallback = PresetTreeWidget::FolderLabelCallback;
    using IdCallback = PresetTreeWidget::IdCallback;
    using DropCallback = PresetTreeWidget::DropCallback;

    static constexpr int kMatchTextRole = Qt::UserRole + 2;
    static constexpr int kExpandedRole = Qt::UserRole + 3;
    static constexpr int kEntryFolderRole = Qt::UserRole + 4;

    explicit PresetGridWidget(QWidget* parent = nullptr);
    ~PresetGridWidget() override;

    void set_entries_callback(EntriesCallback callback) { entries_callback_ = std::move(callback); }
    void set_folder_label_callback(FolderLabelCallback callback) { folder_label_callback_ = std::move(callback); }
    void set_entry_clicked_callback(IdCallback callback) { entry_clicked_callback_ = std::move(callback); }
    void set_entry_double_clicked_callback(IdCallback callback) {
        entry_double_clicked_callback_ = std::move(callback);
    }
    // Called after `set_folder_expanded` changed a row; never by a filter or reload.
    void set_folder_toggled_callback(std::function<void()> callback) {
        folder_toggled_callback_ = std::move(callback);
    }
    void set_reload_fallback(ReloadFallback fallback) noexcept { reload_fallback_ = fallback; }
    void set_folder_click_toggles(bool toggles) noexcept { folder_click_toggles_ = toggles; }
    // Below 8 stores 8; counts from the next `reload`.
    void set_cell_extent(int extent) noexcept { cell_extent_ = extent < 8 ? 8 : extent; }
    [[nodiscard]] int cell_extent() const noexcept { return cell_extent_; }
    void set_drop_callback(DropCallback callback);

    // Rebuilds every item and applies the stored filter again.
    void reload(const QString& id_to_select);
    void set_filter_text(const QString& text);
    [[nodiscard]] const QString& filter_text() const noexcept { return filter_text_; }
    void apply_visibility();
    void update_header_widths();
    void set_folder_expanded(QListWidgetItem* item, bool expanded);

    [[nodiscard]] static bool is_folder_item(const QListWidgetItem* item);
    [[nodiscard]] static bool is_folder_expanded(const QListWidgetItem* item);
    [[nodiscard]] static QString item_entry_id(const QListWidgetItem* item);
    [[nodiscard]] QListWidgetItem* folder_item(const QString& folder) const;
    [[nodiscard]] QListWidgetItem* entry_item(const QString& id) const;
    [[nodiscard]] QListWidgetItem* drop_folder_row(QListWidgetItem* item) const;
    void set_drop_highlight(int row);
    [[nodiscard]] int drop_highlight_row() const noexcept { return drop_highlight_row_; }

    void remember_collapsed_folders();
    [[nodiscard]] QStringList collapsed_folders() const;
    [[nodiscard]] QStringList remembered_collapsed_folders() const;
    void set_collapsed_folders(const QStringList& folders);

    [[nodiscard]] QString current_id() const;
    [[nodiscard]] QString current_folder() const;
    [[nodiscard]] QStringList selected_ids() const;
    [[nodiscard]] QString first_visible_entry_id() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supported_actions) override;

private:
    friend struct PresetViewsTestAccess;
    void drop_selected_on(QListWidgetItem* item);
    void clear_drop_highlight();

    EntriesCallback entries_callback_;
    FolderLabelCallback folder_label_callback_;
    IdCallback entry_clicked_callback_;
    IdCallback entry_double_clicked_callback_;
    std::function<void()> folder_toggled_callback_;
    DropCallback drop_callback_;
    std::set<QString> collapsed_memory_;
    QString filter_text_;
    int cell_extent_ = 48;
    int drop_highlight_row_ = -1;
    ReloadFallback reload_fallback_ = ReloadFallback::None;
    bool folder_click_toggles_ = false;
};

}  // namespace velmor::ui

#pragma once

// The list view of the preset managers: entries under bold folder rows or at
// the top level, with remembered collapsed folders, a name filter, selected
// ids (a folder row stands for its entries) and drags of entries onto
// folders. It knows no library: its owner lists the entries through callbacks
// and calls `reload` after every change. GUI thread only.
//
// Item data of column 0, shared with the grid view: Qt::UserRole the entry id
// (or the folder name of a folder row), Qt::UserRole + 1 true on folder rows.

#include <functional>
#include <set>
#include <vector>

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace velmor::ui {

struct PresetTreeEntry {
    QString id;  // never empty for a real entry
    QString name;
    QIcon icon;
    QString tooltip;
    QString folder;  // empty: at the top level
};

inline constexpr int kPresetFolderRole = Qt::UserRole + 1;

class PresetTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    enum class ReloadFallback { None = 0, FirstEntry = 1, FirstEntryIfExpanded = 2 };

    using EntriesCallback = std::function<std::vector<PresetTreeEntry>()>;
    using FolderLabelCallback = std::function<QString(const QString&, int)>;
    using PrependRowsCallback = std::function<void(QTreeWidget&)>;
    using IdCallback = std::function<void(const QString&)>;
    using SpecialRowCallback = std::function<void(QTreeWidgetItem*)>;
    using DropCallback = std::function<void(const QStringList&, const QString&)>;

    explicit PresetTreeWidget(QWidget* parent = nullptr);
    ~PresetTreeWidget() override;

    // None of these rebuilds the rows; they count from the next `reload`.
    void set_entries_callback(EntriesCallback callback) { entries_callback_ = std::move(callback); }
    void set_folder_label_callback(FolderLabelCallback callback) { folder_label_callback_ = std::move(callback); }
    void set_prepend_rows_callback(PrependRowsCallback callback) { prepend_rows_callback_ = std::move(callback); }
    void set_entry_row_height(int height) noexcept { entry_row_height_ = height; }
    void set_reload_fallback(ReloadFallback fallback) noexcept { reload_fallback_ = fallback; }
    void set_remember_collapse_on_reload(bool remember) noexcept { remember_collapse_on_reload_ = remember; }
    void set_entry_clicked_callback(IdCallback callback) { entry_clicked_callback_ = std::move(callback); }
    void set_entry_double_clicked_callback(IdCallback callback) {
        entry_double_clicked_callback_ = std::move(callback);
    }
    void set_special_row_clicked_callback(SpecialRowCallback callback) {
        special_row_clicked_callback_ = std::move(callback);
    }
    // Present, it turns dragging entries onto folders on.
    void set_drop_callback(DropCallback callback);

    // Rebuilds every row; the stored filter is not applied.
    void reload(const QString& id_to_select);
    void set_filter_text(const QString& text);
    [[nodiscard]] const QString& filter_text() const noexcept { return filter_text_; }

    void remember_collapsed_folders();
    // The folders collapsed now, in row order.
    [[nodiscard]] QStringList collapsed_folders() const;
    [[nodiscard]] QStringList remembered_collapsed_folders() const;
    void set_collapsed_folders(const QStringList& folders);

    [[nodiscard]] QStringList selected_ids() const;
    [[nodiscard]] QString current_id() const;
    [[nodiscard]] QString current_folder() const;
    [[nodiscard]] QString first_visible_entry_id() const;
    [[nodiscard]] static QString item_entry_id(const QTreeWidgetItem* item);
    [[nodiscard]] static bool is_folder_item(const QTreeWidgetItem* item);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend struct PresetViewsTestAccess;
    void drop_selected_on(QTreeWidgetItem* item);

    DropCallback drop_callback_;
    QString filter_text_;
    EntriesCallback entries_callback_;
    FolderLabelCallback folder_label_callback_;
    PrependRowsCallback prepend_rows_callback_;
    IdCallback entry_clicked_callback_;
    IdCallback entry_double_clicked_callback_;
    SpecialRowCallback special_row_clicked_callback_;
    std::set<QString> collapsed_memory_;
    int entry_row_height_ = 46;
    ReloadFallback reload_fallback_ = ReloadFallback::None;
    bool remember_collapse_on_reload_ = false;
};

}  // namespace velmor::ui

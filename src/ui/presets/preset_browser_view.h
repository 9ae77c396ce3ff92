#pragma once

// A preset tree and a preset grid stacked, one shown at a time: every
// setting goes to both, every query to the shown (active) one, and a switch
// carries the current entry or folder, the collapsed folders, the filter and
// the keyboard focus across. GUI thread only.

#include <functional>

#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include "ui/presets/preset_grid_widget.h"
#include "ui/presets/preset_tree_widget.h"

class QAbstractButton;

namespace velmor::ui {

class PresetBrowserView : public QStackedWidget {
    Q_OBJECT

public:
    using ReloadFallback = PresetTreeWidget::ReloadFallback;

    explicit PresetBrowserView(QWidget* parent = nullptr);
    ~PresetBrowserView() override;

    [[nodiscard]] QWidget* active_view() const;
    [[nodiscard]] bool grid_view() const;
    [[nodiscard]] PresetTreeWidget& tree() const noexcept { return *tree_; }
    [[nodiscard]] PresetGridWidget& grid() const noexcept { return *grid_; }

    void set_entries_callback(const PresetTreeWidget::EntriesCallback& callback);
    void set_folder_label_callback(const PresetTreeWidget::FolderLabelCallback& callback);
    void set_reload_fallback(ReloadFallback fallback);
    void set_entry_clicked_callback(const PresetTreeWidget::IdCallback& callback);
    void set_entry_double_clicked_callback(const PresetTreeWidget::IdCallback& callback);
    void set_drop_callback(const PresetTreeWidget::DropCallback& callback);
    // An empty callback changes nothing.
    void set_folder_toggled_callback(const std::function<void()>& callback);
    void set_selection_changed_callback(std::function<void()> callback) {
        selection_changed_callback_ = std::move(callback);
    }
    // Both views' collapse memory; no row changes.
    void set_collapsed_folders(const QStringList& folders);

    void remember_collapsed_folders();
    void reload(const QString& id_to_select);
    [[nodiscard]] QStringList collapsed_folders() const;
    [[nodiscard]] QString current_id() const;
    [[nodiscard]] QString current_folder() const;
    [[nodiscard]] QString first_visible_entry_id() const;
    [[nodiscard]] QStringList selected_ids() const;
    void set_filter_text(const QString& text);

    [[nodiscard]] QString current_or_first_visible_entry_id() const;
    void focus_first_visible();
    void set_grid_view(bool grid);
    // A click on the inactive view's button switches and then tells the callback.
    void connect_view_buttons(QAbstractButton* tree_button, QAbstractButton* grid_button,
                              const std::function<void(bool)>& callback);

private:
    PresetTreeWidget* tree_;
    PresetGridWidget* grid_;
    std::function<void()> selection_changed_callback_;
    std::function<void()> tree_folder_toggled_callback_;
    QString filter_text_;
};

}  // namespace velmor::ui

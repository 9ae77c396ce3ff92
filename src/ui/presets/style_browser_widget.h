#pragma once

// The layer styles of a style library as a folder tree with thumbnails:
// clicks and double-clicks by storage id (the entry's file base name), an
// optional first row standing for "no style", and an export of the selected
// styles or folders to an ASL file from the context menu. The owner calls
// `reload`; afterwards the widget follows the library's changes by itself.
// GUI thread only.

#include <QPoint>
#include <QString>
#include <QStringList>

#include "ui/presets/preset_tree_widget.h"

namespace velmor::ui {

class StyleLibrary;

// Qt::UserRole + 2 true marks the "no style" row.
inline constexpr int kStyleBrowserNoStyleRole = Qt::UserRole + 2;

class StyleBrowserWidget : public PresetTreeWidget {
    Q_OBJECT

public:
    // The library, when given, must outlive the widget.
    explicit StyleBrowserWidget(StyleLibrary* library, QWidget* parent = nullptr);
    ~StyleBrowserWidget() override;

    // Never below 16; rows are 6 pixels taller than the icons.
    void set_icon_extent(int extent);
    [[nodiscard]] int icon_extent() const noexcept { return icon_extent_; }
    // Counts from the next reload.
    void set_show_no_style_entry(bool show) noexcept { show_no_style_entry_ = show; }

    [[nodiscard]] QString current_storage_id() const;
    [[nodiscard]] bool current_is_no_style() const;
    [[nodiscard]] QStringList selected_storage_ids() const { return selected_ids(); }

    [[nodiscard]] QString export_suggested_name() const;
    bool export_selection_to(const QString& path);
    bool export_ids_to(const QStringList& ids, const QString& path);
    void export_selection();
    void export_ids(const QStringList& ids, const QString& suggested_base_name);
    void exec_export_menu(const QPoint& global_position, const QStringList& ids, bool is_folder,
                          const QString& folder_name);
    void show_context_menu(const QPoint& viewport_position);

signals:
    void style_clicked(const QString& storage_id);
    void style_double_clicked(const QString& storage_id);
    void no_style_clicked();

private:
    // The entry's folder, else its display name; empty without that entry.
    [[nodiscard]] QString single_entry_base_name(const QString& id) const;

    StyleLibrary* library_;
    int icon_extent_ = 48;
    bool show_no_style_entry_ = false;
};

}  // namespace velmor::ui

#pragma once

// The Assets dock's panel: a category chooser with a Manage menu, a search
// field across all categories and a wrapping grid of asset thumbnails. It
// never edits a document (adding layers and placing assets are requests it
// signals) and never writes the asset folder itself: every change goes
// through the library, whose `changed` signal refreshes the view.

#include <cstdint>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMimeData;
class QToolButton;

namespace velmor::ui {

class AssetLibrary;
class AssetThumbnailCache;
struct AssetCategory;

class AssetsPanel : public QWidget {
    Q_OBJECT

public:
    // `library` is not owned and may be null: an empty grid, commands do nothing.
    AssetsPanel(AssetLibrary* library, QWidget* parent);

    void rebuild();
    [[nodiscard]] bool busy() const;
    [[nodiscard]] QString current_category_id() const;
    void set_current_category(const QString& id);
    [[nodiscard]] QStringList selected_asset_ids() const;
    [[nodiscard]] QStringList shown_asset_ids() const;
    [[nodiscard]] static QString category_display_name(const AssetCategory& category);
    void report(bool ok, const QString& message);
    [[nodiscard]] static bool accepts_layer_drag(const QMimeData* data);
    [[nodiscard]] AssetThumbnailCache* thumbnail_cache() const noexcept { return cache_; }

    void rebuild_categories();
    void rebuild_grid();
    void fill_manage_menu(QMenu& menu);
    void show_grid_context_menu(const QPoint& position);
    void rename_asset_interactive(const QString& asset_id);
    void delete_assets_interactive(const QStringList& asset_ids);
    void new_category_interactive();
    void rename_category_interactive();
    void delete_category_interactive();
    void sort_current_category();

signals:
    void add_selected_requested();
    void place_requested(const QStringList& asset_ids);
    void layers_dropped(const std::vector<std::uint64_t>& layer_ids, qint64 source_session_id);
    void status_message(const QString& text);
    void error_message(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QString id;
        QString text;
        QString tooltip;
    };

    void category_picked(int index);
    [[nodiscard]] QListWidgetItem* new_item(const Row& row);
    void update_item(QListWidgetItem& item, const Row& row);
    void rebuild_all_items(const std::vector<Row>& rows);

    AssetLibrary* library_ = nullptr;
    AssetThumbnailCache* cache_ = nullptr;
    QComboBox* category_combo_ = nullptr;
    QToolButton* manage_button_ = nullptr;
    QLineEdit* search_edit_ = nullptr;
    QListWidget* grid_ = nullptr;
    QLabel* empty_hint_ = nullptr;
    QToolButton* add_button_ = nullptr;
    QString current_category_id_;
    QHash<QString, QListWidgetItem*> items_;
    bool rebuilding_ = false;
};

}  // namespace velmor::ui

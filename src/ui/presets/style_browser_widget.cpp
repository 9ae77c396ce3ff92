/*
 * Fills the preset tree from a style library and exports styles from it to .asl files. The
 * constructor installs the callbacks through which the base class asks for rows and reports
 * clicks, which leave here as signals; a change in the library leads to a reload. Exports started
 * by the selection or the context menu meet in `export_ids`, which asks for a path and lets
 * `export_ids_to` write the file.
 */
#include "ui/presets/style_browser_widget.h"

#include <algorithm>
#include <vector>

#include <QFileInfo>
#include <QMenu>
#include <QTreeWidgetItem>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/style_library.h"
#include "ui/presets/style_preview.h"

namespace velmor::ui {

// The library may be null. The constructor does not build rows: they appear with the first
// `reload`, called from outside or caused by a change in the library.
StyleBrowserWidget::StyleBrowserWidget(StyleLibrary* library, QWidget* parent)
    : PresetTreeWidget(parent), library_(library) {
    setObjectName(QStringLiteral("styleBrowserTree"));
    setIconSize(QSize(48, 48));
    set_entry_row_height(54);
    // Every library change rebuilds the tree, so without this the folders would not stay as the
    // user left them.
    set_remember_collapse_on_reload(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { show_context_menu(position); });
    set_folder_label_callback(
        [](const QString& folder, int count) { return tr("%1 (%2)").arg(folder).arg(count); });
    set_prepend_rows_callback([this](QTreeWidget& tree) {
        // Read at each rebuild, so a changed flag shows at the next `reload`.
        if (!show_no_style_entry_) {
            return;
        }
        auto* item = new QTreeWidgetItem(&tree);
        item->setText(0, tr("No Style (remove all effects)"));
        item->setToolTip(0, tr("Remove every effect from the layer"));
        // The row gets this mark but no entry id, which is why its clicks arrive at the
        // special-row callback.
        item->setData(0, kStyleBrowserNoStyleRole, true);
        // An icon extent of 48 gives a height of 24 + 12 = 36; at 16 the floor of 14 applies and
        // gives 26.
        item->setSizeHint(0, QSize(0, std::max(icon_extent_ / 2, 14) + 12));
    });
    set_entry_clicked_callback([this](const QString& id) { emit style_clicked(id); });
    set_entry_double_clicked_callback([this](const QString& id) { emit style_double_clicked(id); });
    set_special_row_clicked_callback([this](QTreeWidgetItem* item) {
        if (item != nullptr && item->data(0, kStyleBrowserNoStyleRole).toBool()) {
            emit no_style_clicked();
        }
    });
    // Without a library the tree still shows what the prepend callback adds.
    set_entries_callback([this] {
        std::vector<PresetTreeEntry> rows;
        if (library_ == nullptr) {
            return rows;
        }
        rows.reserve(library_->entries().size());
        for (const StyleLibraryEntry& entry : library_->entries()) {
            const QString name = style_library_entry_display_name(entry);
            rows.push_back({entry.id, name, QIcon(entry.thumbnail), name, entry.folder});
        }
        return rows;
    });
    if (library_ != nullptr) {
        // Passing the current id selects the same style again after the rebuild. With a folder or
        // the no-style row current the id is empty, and the reload fallback decides.
        connect(library_, &PresetLibraryBase::changed, this, [this] { reload(current_storage_id()); });
    }
}

StyleBrowserWidget::~StyleBrowserWidget() = default;

// Extents below 16 are raised to 16, so 10 gives rows of 22. Icons change size at once, rows at
// the next `reload`.
void StyleBrowserWidget::set_icon_extent(int extent) {
    icon_extent_ = std::max(extent, 16);
    setIconSize(QSize(icon_extent_, icon_extent_));
    set_entry_row_height(icon_extent_ + 6);
}

QString StyleBrowserWidget::current_storage_id() const {
    const QTreeWidgetItem* item = currentItem();
    if (item == nullptr || is_folder_item(item) || item->data(0, kStyleBrowserNoStyleRole).toBool()) {
        return QString();
    }
    return item_entry_id(item);
}

bool StyleBrowserWidget::current_is_no_style() const {
    const QTreeWidgetItem* item = currentItem();
    return item != nullptr && item->data(0, kStyleBrowserNoStyleRole).toBool();
}

// A style in a folder is named after the folder, one at the top level after itself. Without a
// library, or for an unknown id, the result is empty and callers use their own default.
QString StyleBrowserWidget::single_entry_base_name(const QString& id) const {
    const StyleLibraryEntry* entry = library_ != nullptr ? library_->find_entry(id) : nullptr;
    if (entry == nullptr) {
        return QString();
    }
    return entry->folder.isEmpty() ? style_library_entry_display_name(*entry) : entry->folder;
}

// The first selected folder row wins, even beside other rows. One style filed in Metal also
// suggests Metal, while two styles without a folder row suggest the general name.
QString StyleBrowserWidget::export_suggested_name() const {
    for (const QTreeWidgetItem* item : selectedItems()) {
        if (is_folder_item(item)) {
            return item->data(0, Qt::UserRole).toString();
        }
    }
    const QStringList ids = selected_storage_ids();
    if (ids.size() == 1) {
        const QString name = single_entry_base_name(ids.front());
        if (!name.isEmpty()) {
            return name;
        }
    }
    return tr("Styles");
}

bool StyleBrowserWidget::export_selection_to(const QString& path) {
    return export_ids_to(selected_storage_ids(), path);
}

// A missing library or an empty list returns false without a message; a warning appears only when
// the library reports a failure.
bool StyleBrowserWidget::export_ids_to(const QStringList& ids, const QString& path) {
    if (library_ == nullptr || ids.isEmpty()) {
        return false;
    }
    QString error;
    if (!library_->export_asl(ids, path, error)) {
        show_warning_message(this, tr("Export Styles"), error, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    return true;
}

void StyleBrowserWidget::export_selection() { export_ids(selected_storage_ids(), export_suggested_name()); }

void StyleBrowserWidget::export_ids(const QStringList& ids, const QString& suggested_base_name) {
    if (library_ == nullptr || ids.isEmpty()) {
        return;
    }
    QString path = get_save_file_name(this, tr("Export Styles"), suggested_base_name + QStringLiteral(".asl"),
                                      tr("Photoshop Styles (*.asl)"), nullptr,
                                      QStringLiteral("styleBrowserExportFileDialog"));
    if (path.isEmpty()) {
        return;
    }
    // Adds the ending if the chosen name lacks it: gold becomes gold.asl, gold.v2 becomes
    // gold.v2.asl, and gold.ASL stays.
    if (!path.endsWith(QLatin1String(".asl"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".asl");
    }
    // `export_ids_to` has already reported a failure, so the download offer and the success
    // message follow only a written file.
    if (!export_ids_to(ids, path)) {
        return;
    }
    offer_browser_download_for_saved_file(path);
    show_information_message(this, tr("Export Styles"),
                             tr("Exported %n style(s) to \"%1\".", nullptr, static_cast<int>(ids.size()))
                                 .arg(QFileInfo(path).fileName()));
}

// The file name comes from the folder, else from a single style, else from the general word.
// `is_folder` changes only the text of the menu entry.
void StyleBrowserWidget::exec_export_menu(const QPoint& global_position, const QStringList& ids, bool is_folder,
                                          const QString& folder_name) {
    if (ids.isEmpty()) {
        return;
    }
    QString base = folder_name;
    if (base.isEmpty() && ids.size() == 1) {
        base = single_entry_base_name(ids.front());
    }
    if (base.isEmpty()) {
        base = tr("Styles");
    }
    QMenu menu(this);
    QAction* action = menu.addAction(is_folder ? tr("Export Folder to .asl\u2026") : tr("Export to .asl\u2026"));
    action->setObjectName(QStringLiteral("styleBrowserExportAction"));
    connect(action, &QAction::triggered, this, [this, ids, base] { export_ids(ids, base); });
    // Blocks until the menu closes, so the menu can live on the stack; the export runs from within
    // this call.
    menu.exec(global_position);
}

void StyleBrowserWidget::show_context_menu(const QPoint& viewport_position) {
    QTreeWidgetItem* item = itemAt(viewport_position);
    if (item == nullptr || item->data(0, kStyleBrowserNoStyleRole).toBool()) {
        return;
    }
    // The menu then acts on the row under the pointer alone, whatever modifiers are held.
    if (!item->isSelected()) {
        setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    }
    // A row that was already selected keeps the whole selection: with three styles selected, a
    // right-click on one of them offers all three.
    const QStringList ids = selected_storage_ids();
    if (ids.isEmpty()) {
        return;
    }
    const bool folder = is_folder_item(item);
    // The position is relative to the viewport, so the viewport and not the tree has to map it to
    // the screen.
    exec_export_menu(viewport()->mapToGlobal(viewport_position), ids, folder,
                     folder ? item->data(0, Qt::UserRole).toString() : QString());
}

}  // namespace velmor::ui

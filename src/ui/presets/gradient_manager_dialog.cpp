/*
 * Runs the dialog in which the user browses, edits, imports and exports gradients and picks one to
 * use. The library holds the data and the tree is only a view of it: each action calls the
 * library, then rebuild() recreates the rows and refresh() sets the fields, preview and buttons.
 * rebuild() silences the tree's signals, so refresh() has to follow it. The current row decides
 * what is edited, duplicated or returned, while the selection, which may span many rows, decides
 * what is exported or deleted. Library changes take effect at once, so closing the dialog without
 * a choice does not undo them.
 */
#include "ui/presets/gradient_manager_dialog.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// Gradient rows keep their id under Qt::UserRole. Folder rows keep their path under this separate
// role, so that asking a folder for an id yields an empty text.
constexpr int kFolderPathRole = Qt::UserRole + 1;

// GradientManager is not a QObject and has no tr() of its own, so calls inside it reach this
// function and its fixed translation context.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::GradientManager", text); }

QPushButton* make_button(QDialog& dialog, const char* text, const char* object_name) {
    auto* button = new QPushButton(tr(text), &dialog);
    button->setObjectName(QLatin1String(object_name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the name or
    // folder field would then press one of them.
    button->setAutoDefault(false);
    return button;
}

// An empty result means either no row or a folder row; callers treat both as "no gradient".
QString item_id(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, Qt::UserRole).toString() : QString();
}

// Lives for one showing of the dialog. It keeps a reference to the library, which must outlive it,
// and its widget pointers do not own anything: the widgets are children of the dialog.
class GradientManager {
public:
    GradientManager(QWidget* parent, GradientLibrary& library, std::optional<GradientDefinition> current)
        : dialog_(parent), library_(library), current_(std::move(current)) {
        // Runs after current_ is set, because build() reads it to decide whether "New from
        // Current" is enabled.
        build();
    }

    // Returns the id of the current row after acceptance. The result is empty when the dialog was
    // dismissed, and also when the current row is no gradient.
    QString run(const QString& current_id) {
        rebuild(current_id);
        refresh();
        if (run_non_modal_dialog(dialog_) != QDialog::Accepted) {
            return {};
        }
        return item_id(tree_->currentItem());
    }

private:
    void build() {
        dialog_.setObjectName(QStringLiteral("gradientManagerDialog"));
        dialog_.resize(820, 520);
        auto* outer = new QVBoxLayout(&dialog_);
        QVBoxLayout* content =
            install_dark_dialog_chrome(dialog_, outer, tr("Gradient Manager"), DialogChromeCloseMode::Close);

        tree_ = new QTreeWidget(&dialog_);
        tree_->setObjectName(QStringLiteral("gradientManagerTree"));
        tree_->setHeaderHidden(true);
        tree_->setRootIsDecorated(true);
        tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The same size as the library's thumbnails, so the icons need no scaling.
        tree_->setIconSize(QSize(112, 28));
        tree_->setColumnCount(1);

        auto* side = new QWidget(&dialog_);
        auto* form = new QFormLayout(side);
        preview_ = new QLabel(side);
        preview_->setObjectName(QStringLiteral("gradientManagerPreview"));
        preview_->setMinimumSize(320, 90);
        preview_->setAlignment(Qt::AlignCenter);
        form->addRow(preview_);
        name_edit_ = new QLineEdit(side);
        name_edit_->setObjectName(QStringLiteral("gradientManagerNameEdit"));
        form->addRow(tr("Name"), name_edit_);
        folder_edit_ = new QLineEdit(side);
        folder_edit_->setObjectName(QStringLiteral("gradientManagerFolderEdit"));
        form->addRow(tr("Folder"), folder_edit_);

        auto* row = new QHBoxLayout;
        row->addWidget(tree_, 1);
        row->addWidget(side, 0);
        content->addLayout(row, 1);

        new_button_ = make_button(dialog_, "New from Current", "gradientManagerNewButton");
        new_button_->setEnabled(current_.has_value());
        import_button_ = make_button(dialog_, "Import .grd...", "gradientManagerImportButton");
        export_button_ = make_button(dialog_, "Export...", "gradientManagerExportButton");
        duplicate_button_ = make_button(dialog_, "Duplicate", "gradientManagerDuplicateButton");
        delete_button_ = make_button(dialog_, "Delete", "gradientManagerDeleteButton");
        restore_button_ = make_button(dialog_, "Restore Default Gradients", "gradientManagerRestoreButton");
        use_button_ = make_button(dialog_, "Use Gradient", "gradientManagerUseButton");
        content->addLayout(PresetManagerScaffold::button_row(
                               {new_button_, import_button_, export_button_, duplicate_button_, delete_button_,
                                restore_button_},
                               {use_button_}),
                           0);

        // Covers selection changes made by the user; those made inside rebuild() do not arrive
        // here.
        QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, &dialog_, [this] { refresh(); });
        // A double click on a folder has no id and must not close the dialog; on a gradient it
        // works like "Use Gradient".
        QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, &dialog_, [this](QTreeWidgetItem* item, int) {
            if (!item_id(item).isEmpty()) {
                dialog_.accept();
            }
        });
        // editingFinished is not emitted by setText(), so refresh() can fill the field without
        // starting another rename. The result of the rename is not needed: after a refusal, for
        // example of a blank name, the refresh shows the stored name again.
        QObject::connect(name_edit_, &QLineEdit::editingFinished, &dialog_, [this] {
            edit_current([this](const QString& id) { library_.rename_gradient(id, name_edit_->text()); });
        });
        QObject::connect(folder_edit_, &QLineEdit::editingFinished, &dialog_, [this] {
            edit_current([this](const QString& id) { library_.set_gradient_folder(id, folder_edit_->text()); });
        });
        QObject::connect(new_button_, &QPushButton::clicked, &dialog_, [this] { new_from_current(); });
        QObject::connect(duplicate_button_, &QPushButton::clicked, &dialog_, [this] {
            // If the duplicate could not be made, the id is empty and rebuild() falls back to the
            // first row.
            rebuild(library_.duplicate_gradient(item_id(tree_->currentItem())));
            refresh();
        });
        QObject::connect(delete_button_, &QPushButton::clicked, &dialog_, [this] {
            // The ids are collected before the rows are destroyed. A selected folder stands for
            // all gradients below it, so deleting it removes them all.
            library_.remove_gradients(selected_ids());
            rebuild(QString());
            refresh();
        });
        QObject::connect(restore_button_, &QPushButton::clicked, &dialog_, [this] {
            // Version 0 covers every built-in gradient introduced in 1 or later. This call adds
            // the missing ones, and the next gives edited ones their factory state; together they
            // handle both cases and leave the user's own gradients alone.
            library_.restore_default_gradients(0);
            library_.reset_default_gradients_to_factory();
            rebuild(QString());
            refresh();
        });
        QObject::connect(import_button_, &QPushButton::clicked, &dialog_, [this] { import(); });
        QObject::connect(export_button_, &QPushButton::clicked, &dialog_, [this] { export_selected(); });
        QObject::connect(use_button_, &QPushButton::clicked, &dialog_, &QDialog::accept);
    }

    // Editing finishes on Return and again on the focus loss that follows;
    // both write the same text, which the library takes as no change.
    void edit_current(const std::function<void(const QString&)>& change) {
        // The id is kept as a copy because rebuild() deletes the item it was read from. It also
        // lets the same gradient be found again after the change has moved it to another place.
        const QString id = item_id(tree_->currentItem());
        if (tree_->currentItem() == nullptr || id.isEmpty()) {
            return;
        }
        change(id);
        rebuild(id);
        refresh();
    }

    // Recreates all rows from the library and makes the row with the given id current. An empty or
    // unknown id selects the first row. Item pointers obtained earlier are invalid afterwards.
    void rebuild(const QString& id_to_select) {
        // The open state belongs to the items, so it has to be noted before clear() deletes them.
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree_->topLevelItem(i);
            if (item->isExpanded()) {
                expanded_.insert(item->data(0, kFolderPathRole).toString());
            }
        }
        // Clearing and setting the current item would otherwise emit itemSelectionChanged and run
        // refresh() on a half-built tree.
        const QSignalBlocker block(tree_);
        tree_->clear();
        // Maps full folder paths to their rows for this build, so that entries sharing a folder
        // share one row. Full paths keep "A/Warm" and "B/Warm" apart although both rows read
        // "Warm".
        std::map<QString, QTreeWidgetItem*> folders;
        QTreeWidgetItem* chosen = nullptr;
        for (const GradientLibraryEntry& entry : library_.entries()) {
            QTreeWidgetItem* parent = nullptr;
            QString path;
            // Walks down the path and creates what is missing: "Metals/Warm" first gives "Metals"
            // and then "Metals/Warm" below it. Empty parts are dropped, so "Metals//Warm" reaches
            // the same row, and an empty folder leaves `parent` null, which puts the gradient at
            // the top level.
            for (const QString& part : entry.folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
                const auto found = folders.find(path);
                if (found != folders.end()) {
                    parent = found->second;
                    continue;
                }
                auto* folder = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
                // The visible text may be translated, so the path in the item data stays in its
                // stored form and serves as the key for the open state.
                folder->setText(0, gradient_folder_display_name(part));
                folder->setData(0, kFolderPathRole, path);
                if (expanded_.contains(path)) {
                    folder->setExpanded(true);
                }
                folders.emplace(path, folder);
                parent = folder;
            }
            auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
            item->setText(0, gradient_library_entry_display_name(entry));
            item->setIcon(0, QIcon(entry.thumbnail));
            item->setData(0, Qt::UserRole, entry.id);
            if (entry.id == id_to_select) {
                chosen = item;
            }
        }
        if (chosen != nullptr) {
            if (chosen->parent() != nullptr) {
                chosen->parent()->setExpanded(true);
            }
            tree_->setCurrentItem(chosen);
        } else if (tree_->topLevelItemCount() > 0) {
            // The first row may be a folder; refresh() then disables the fields and the actions
            // that need a gradient.
            tree_->setCurrentItem(tree_->topLevelItem(0));
        }
    }

    // Expands the selection to gradient ids, with a folder contributing everything below it. A
    // gradient selected together with its folder is listed once: selecting a folder holding a and
    // b, plus a itself, gives a and b.
    [[nodiscard]] QStringList selected_ids() const {
        QStringList ids;
        // The named std::function lets the lambda call itself for nested folders, which is why it
        // captures by reference.
        const std::function<void(const QTreeWidgetItem*)> visit = [&](const QTreeWidgetItem* item) {
            const QString id = item_id(item);
            if (!id.isEmpty() && !ids.contains(id)) {
                ids.append(id);
            }
            for (int i = 0; i < item->childCount(); ++i) {
                visit(item->child(i));
            }
        };
        for (const QTreeWidgetItem* item : tree_->selectedItems()) {
            visit(item);
        }
        return ids;
    }

    void refresh() {
        // The pointer is used only within this call, since the next change to the library may
        // invalidate it.
        const GradientLibraryEntry* entry = library_.find_entry(item_id(tree_->currentItem()));
        const bool found = entry != nullptr && !item_id(tree_->currentItem()).isEmpty();
        name_edit_->setEnabled(found);
        folder_edit_->setEnabled(found);
        duplicate_button_->setEnabled(found);
        use_button_->setEnabled(found);
        // Export and delete follow the selection, so they stay available for a folder row even
        // though the fields are disabled.
        const bool any = !selected_ids().isEmpty();
        export_button_->setEnabled(any);
        delete_button_->setEnabled(any);
        if (found) {
            name_edit_->setText(entry->name);
            folder_edit_->setText(entry->folder);
            // Drawn anew from the definition at this size instead of enlarging the small
            // thumbnail, and with the library's preview colours so that both show the same
            // gradient.
            preview_->setPixmap(gradient_thumbnail(entry->definition, 320, 72, library_.preview_colors()));
        } else {
            // Without clearing, the values of the gradient shown before would remain next to a
            // folder row.
            name_edit_->clear();
            folder_edit_->clear();
            preview_->clear();
        }
    }

    void new_from_current() {
        const std::optional<QString> name =
            request_text_input(&dialog_, QStringLiteral("gradientManagerNewNameDialog"), tr("New Gradient"),
                               tr("Name"), without_direction_isolates(tr("New Gradient")));
        // A cancelled prompt gives no name. The check of current_ guards the dereference below.
        if (!name || !current_) {
            refresh();
            return;
        }
        // The new gradient goes into the folder shown in the field, that is, beside the current
        // gradient. With a folder row current the field is empty and the gradient lands at the top
        // level. The empty id makes the library create a new one.
        rebuild(library_.add_gradient(*name, *current_, folder_edit_->text(), QString()));
        refresh();
    }

    void import() {
        const QString path = get_open_file_name(&dialog_, tr("Import Photoshop Gradients"), QString(),
                                                tr("Photoshop Gradients (*.grd)"), nullptr,
                                                QStringLiteral("gradientManagerImportFileDialog"));
        if (path.isEmpty()) {
            return;
        }
        QString error;
        QStringList warnings;
        const QString id = library_.import_grd(path, &error, &warnings);
        // An empty id is the library's sign that nothing was imported. The tree is left as it
        // stands, and only the reason is shown.
        if (id.isEmpty()) {
            show_warning_message(&dialog_, tr("Import Gradients"), error, QMessageBox::Ok, QMessageBox::NoButton);
            refresh();
            return;
        }
        // The tree is updated before the warnings are shown, so the imported gradients are already
        // listed behind the message box.
        rebuild(id);
        refresh();
        if (!warnings.isEmpty()) {
            QMessageBox box(QMessageBox::Information, tr("Import Gradients"), tr("Imported gradients with warnings."),
                            QMessageBox::Ok, &dialog_);
            box.setObjectName(QStringLiteral("gradientManagerImportWarnings"));
            box.setDetailedText(warnings.join(QLatin1Char('\n')));
            exec_dialog(box);
        }
    }

    void export_selected() {
        QString path = get_save_file_name(&dialog_, tr("Export Photoshop Gradients"), QString(),
                                          tr("Photoshop Gradients (*.grd)"), nullptr,
                                          QStringLiteral("gradientManagerExportFileDialog"));
        if (path.isEmpty()) {
            return;
        }
        // The suffix test ignores case: "Set.GRD" is kept, while "Set" becomes "Set.grd".
        if (!path.endsWith(QLatin1String(".grd"), Qt::CaseInsensitive)) {
            path += QLatin1String(".grd");
        }
        QString error;
        if (library_.export_grd(selected_ids(), path, &error)) {
            offer_browser_download_for_saved_file(path);
        } else {
            show_warning_message(&dialog_, tr("Export Gradients"), error, QMessageBox::Ok, QMessageBox::NoButton);
        }
    }

    // Declared first and therefore destroyed last. It deletes the child widgets that the pointers
    // below refer to, and it is the context object of the connections, which end with it.
    QDialog dialog_;
    GradientLibrary& library_;
    // The gradient that "New from Current" stores; without one the button stays disabled.
    std::optional<GradientDefinition> current_;
    // Paths of folders seen open. It is a member so that the knowledge survives the rebuilding of
    // the tree.
    std::set<QString> expanded_;
    QTreeWidget* tree_ = nullptr;
    QLabel* preview_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* folder_edit_ = nullptr;
    QPushButton* new_button_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* restore_button_ = nullptr;
    QPushButton* use_button_ = nullptr;
};

}  // namespace

// Returns once the dialog is closed, so the manager can live on the stack. `current_id` only sets
// the row shown first; the result is the chosen id or an empty text.
QString request_gradient_manager(QWidget* parent, GradientLibrary& library, const QString& current_id,
                                 std::optional<GradientDefinition> current) {
    GradientManager manager(parent, library, std::move(current));
    return manager.run(current_id);
}

}  // namespace velmor::ui

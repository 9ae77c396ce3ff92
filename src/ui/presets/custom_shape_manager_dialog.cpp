/*
 * Runs a dialog that browses and edits a shape library and hands back the id of the entry the user
 * settled on. build() creates the widgets and wires their signals once, run() selects the starting
 * entry and shows the dialog, and the handlers then call the library directly. The view's
 * selection drives the rest: refresh() reads it to set button states, the text fields and the
 * preview. Handlers that change the library go through reload(), which rebuilds the view and
 * refreshes. Shapes marked from_pack can be used and duplicated here, but the edit controls are
 * disabled for them.
 */
#include "ui/presets/custom_shape_manager_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/preset_browser_view.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// The shape picker stores its own list or grid choice under a different key, so the two views are
// remembered independently.
constexpr char kGridViewKey[] = "tools/customShapeManagerGridView";

// CustomShapeManager is not a QObject, so this supplies the translation context by hand. With n at
// -1 no plural form is picked; with a count, Qt also fills in %n, so 3 turns "%n shape(s)
// selected" into "3 shape(s) selected".
QString tr(const char* text, int n = -1) {
    return QCoreApplication::translate("velmor::ui::CustomShapeManager", text, nullptr, n);
}

// Lives for a single run of the dialog. Handlers capture this, and the connections use dialog_ as
// their context object, so they end with the dialog.
class CustomShapeManager {
public:
    CustomShapeManager(QWidget* parent, CustomShapeLibrary& library)
        : dialog_(parent),
          scaffold_(dialog_, QStringLiteral("customShapeManagerDialog"), tr("Shapes Manager")),
          library_(library) {
        build();
    }

    // Takes a shape_id, while the view and the result work with library entry ids, so the argument
    // is translated first. An unknown shape_id becomes an empty id and leaves the starting
    // selection to the fallback set in build(). The result stays empty unless use_shape() filled
    // it before the dialog closed.
    QString run(const QString& current_shape_id) {
        const CustomShapeLibraryEntry* current = library_.find_entry_by_shape_id(current_shape_id);
        view_->reload(current != nullptr ? current->id : QString());
        refresh();
        dialog_.resize(760, 520);
        exec_dialog(dialog_);
        return result_;
    }

private:
    void build() {
        auto* header = new QWidget(&dialog_);
        auto* top = new QHBoxLayout(header);
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(2);
        auto* list_button = new QToolButton(header);
        list_button->setObjectName(QStringLiteral("customShapeManagerListViewButton"));
        list_button->setText(tr("List"));
        list_button->setToolTip(tr("Show the shapes as a list with their names"));
        auto* grid_button = new QToolButton(header);
        grid_button->setObjectName(QStringLiteral("customShapeManagerGridViewButton"));
        grid_button->setText(tr("Grid"));
        grid_button->setToolTip(tr("Show the shapes as a grid of thumbnails"));
        top->addWidget(list_button);
        top->addWidget(grid_button);
        top->addStretch(1);

        view_ = new PresetBrowserView(&dialog_);
        PresetTreeWidget& tree = view_->tree();
        tree.setObjectName(QStringLiteral("customShapeManagerTree"));
        tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree.setIconSize(QSize(40, 40));
        tree.set_entry_row_height(46);
        PresetGridWidget& grid = view_->grid();
        grid.setObjectName(QStringLiteral("customShapeManagerGrid"));
        grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid.setIconSize(QSize(40, 40));
        grid.set_cell_extent(48);
        // Applies when reload() is given an id that cannot be selected, such as the empty one
        // passed after a deletion.
        view_->set_reload_fallback(PresetBrowserView::ReloadFallback::FirstEntry);
        // Entries are fetched from the library through this callback instead of being handed over
        // once, which is why a handler only has to call reload() to show its change.
        view_->set_entries_callback([this] { return custom_shape_browser_entries(library_); });
        view_->set_folder_label_callback(custom_shape_folder_label);
        // Folder state starts from the bundled list at each opening; unlike the list or grid
        // choice, it is not written to settings here.
        view_->set_collapsed_folders(bundled_custom_shape_folders());
        view_->set_grid_view(app_settings().value(QLatin1String(kGridViewKey), true).toBool());
        view_->connect_view_buttons(list_button, grid_button, [](bool grid_view) {
            QSettings settings = app_settings();
            settings.setValue(QLatin1String(kGridViewKey), grid_view);
        });
        // Dropping shapes on a folder takes the same path as typing a folder name, including the
        // warning when some could not be moved.
        view_->set_drop_callback([this](const QStringList& ids, const QString& folder) { move_to(ids, folder); });
        scaffold_.add_tree(view_, 280, header);
        QVBoxLayout* side = scaffold_.side_layout();
        preview_ = new QLabel(&dialog_);
        preview_->setObjectName(QStringLiteral("customShapeManagerPreview"));
        preview_->setMinimumSize(220, 200);
        preview_->setAlignment(Qt::AlignCenter);
        side->addWidget(preview_, 1);
        auto* form = new QFormLayout();
        name_edit_ = new QLineEdit(&dialog_);
        name_edit_->setObjectName(QStringLiteral("customShapeManagerNameEdit"));
        form->addRow(tr("Name:"), name_edit_);
        folder_edit_ = new QLineEdit(&dialog_);
        folder_edit_->setObjectName(QStringLiteral("customShapeManagerFolderEdit"));
        folder_edit_->setPlaceholderText(tr("No folder"));
        folder_edit_->setToolTip(tr("Folder for the selected shape(s); leave empty to remove them from folders"));
        form->addRow(tr("Folder:"), folder_edit_);
        side->addLayout(form);
        credit_ = new QLabel(&dialog_);
        credit_->setObjectName(QStringLiteral("customShapeManagerCreditLabel"));
        credit_->setWordWrap(true);
        side->addWidget(credit_);

        import_button_ = preset_manager_button(dialog_, tr("Import…"), "customShapeManagerImportButton",
                                               tr("Import Photoshop .csh shape files or SVG files"));
        new_folder_button_ =
            preset_manager_button(dialog_, tr("Move to New Folder…"), "customShapeManagerNewFolderButton",
                                  tr("Put the selected shapes in a new folder"));
        rename_folder_button_ =
            preset_manager_button(dialog_, tr("Rename Folder…"), "customShapeManagerRenameFolderButton", QString());
        duplicate_button_ =
            preset_manager_button(dialog_, tr("Duplicate"), "customShapeManagerDuplicateButton", QString());
        delete_button_ = preset_manager_button(dialog_, tr("Delete"), "customShapeManagerDeleteButton",
                                               tr("Delete the selected shapes or folders (Del)"));
        auto* restore = preset_manager_button(dialog_, tr("Restore Default Shapes"), "customShapeManagerRestoreButton",
                                              tr("Bring back deleted built-in shapes and reset changed defaults"));
        scaffold_.add_action_row({import_button_, new_folder_button_, rename_folder_button_},
                                 {duplicate_button_, delete_button_});
        scaffold_.add_restore_button_left(restore);
        use_button_ = scaffold_.add_dialog_buttons(tr("Use Shape"), QStringLiteral("customShapeManagerUseButton"),
                                                   [this] { use_shape(); });
        scaffold_.add_delete_plumbing(delete_button_, [this] { delete_selected(); });
        // refresh() dereferences the fields and buttons without null checks, so this callback is
        // installed only after all of them exist.
        view_->set_selection_changed_callback([this] { refresh(); });
        // The clicked id is ignored on purpose of a single rule: use_shape() reads the selection
        // itself, so a double-click and the button behave alike.
        view_->set_entry_double_clicked_callback([this](const QString&) { use_shape(); });
        // editingFinished comes on Return and also when the field loses focus, so clicking
        // elsewhere commits the typed text. The same holds for the folder field.
        QObject::connect(name_edit_, &QLineEdit::editingFinished, &dialog_, [this] { rename(); });
        // The selection is read when the signal fires, and every selected shape is moved together.
        // An empty field takes them out of their folders.
        QObject::connect(folder_edit_, &QLineEdit::editingFinished, &dialog_,
                         [this] { move_to(view_->selected_ids(), folder_edit_->text()); });
        QObject::connect(new_folder_button_, &QPushButton::clicked, &dialog_, [this] { move_to_new_folder(); });
        QObject::connect(rename_folder_button_, &QPushButton::clicked, &dialog_, [this] { rename_folder(); });
        QObject::connect(duplicate_button_, &QPushButton::clicked, &dialog_, [this] { duplicate(); });
        QObject::connect(restore, &QPushButton::clicked, &dialog_, [this] { restore_defaults(); });
        QObject::connect(import_button_, &QPushButton::clicked, &dialog_, [this] { import(); });
        // The credit depends on the library and not on the selection, so it is filled here and
        // again after an import instead of in refresh().
        update_credit();
    }

    // Lists each author of the pack shapes once, sorted without regard to case: entries by "bea",
    // "Ann" and "bea" give "Ann, bea". Duplicates are matched exactly, so "Ann" and "ann" would
    // both appear. The label is hidden when no pack shape names an author.
    void update_credit() {
        std::set<QString> seen;
        QStringList authors;
        for (const CustomShapeLibraryEntry& entry : library_.entries()) {
            // The insert comes last so that only authors of pack shapes enter the set; its second
            // value is true just for the first occurrence.
            if (entry.from_pack && !entry.author.isEmpty() && seen.insert(entry.author).second) {
                authors.append(entry.author);
            }
        }
        std::sort(authors.begin(), authors.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        credit_->setVisible(!authors.isEmpty());
        credit_->setText(tr("The shape pack's shapes are drawn by %1 for Velmor (CC0). They are read-only; "
                            "Duplicate makes an editable copy.")
                             .arg(authors.join(QStringLiteral(", "))));
    }

    // Null when nothing or more than one shape is selected, and also when the library does not
    // know the selected id. The pointer refers to the library's own entry, so callers that go on
    // to change the library should copy what they need first.
    [[nodiscard]] const CustomShapeLibraryEntry* single_entry() const {
        const QStringList ids = view_->selected_ids();
        return ids.size() == 1 ? library_.find_entry(ids.front()) : nullptr;
    }

    // Brings buttons, fields and preview in line with the current selection. It changes nothing in
    // the library, so it can run after any selection change or reload.
    void refresh() {
        const QStringList ids = view_->selected_ids();
        const CustomShapeLibraryEntry* single = single_entry();
        // One pack shape in a mixed selection makes the whole selection read-only. For an empty
        // selection none_of is true, which is why the uses below also test any or single.
        const bool editable = std::none_of(ids.begin(), ids.end(), [this](const QString& id) {
            const CustomShapeLibraryEntry* entry = library_.find_entry(id);
            return entry != nullptr && entry->from_pack;
        });
        const bool any = !ids.isEmpty();
        name_edit_->setEnabled(single != nullptr && editable);
        folder_edit_->setEnabled(any && editable);
        new_folder_button_->setEnabled(any && editable);
        delete_button_->setEnabled(any && editable);
        // A folder counts as the target only when no shape is current; with a shape current, the
        // name stays empty and folder renaming is disabled.
        const QString folder = view_->current_id().isEmpty() ? view_->current_folder() : QString();
        // A single pack shape inside the folder is enough to block renaming it, since the rename
        // would change that shape's folder too.
        rename_folder_button_->setEnabled(
            !folder.isEmpty() &&
            std::none_of(library_.entries().begin(), library_.entries().end(),
                         [&folder](const CustomShapeLibraryEntry& e) { return e.from_pack && e.folder == folder; }));
        // Not tied to editable: duplicating a pack shape is how the user gets a copy that can be
        // changed.
        duplicate_button_->setEnabled(single != nullptr);
        use_button_->setEnabled(single != nullptr);
        // Filling the fields from the selection must not look like user input. Both blockers last
        // until the function returns, including the early return for an empty selection.
        const QSignalBlocker name_block(name_edit_);
        const QSignalBlocker folder_block(folder_edit_);
        if (!any) {
            name_edit_->clear();
            folder_edit_->clear();
            preview_->clear();
            return;
        }
        if (single != nullptr) {
            name_edit_->setText(single->name);
            name_edit_->setPlaceholderText(QString());
        } else {
            // With several shapes selected the name stays empty and the count is shown as
            // placeholder text. rename() ignores an empty name, so leaving the field then has no
            // effect.
            name_edit_->clear();
            name_edit_->setPlaceholderText(tr("%n shape(s) selected", static_cast<int>(ids.size())));
        }
        // Folder text and preview come from the first selected id, even when the selection spans
        // several folders.
        const CustomShapeLibraryEntry* first = library_.find_entry(ids.front());
        folder_edit_->setText(first != nullptr ? first->folder : QString());
        // The thumbnail fits the shorter side of the label with 12 pixels to spare, but is never
        // requested below 160: a 300 by 240 label gives 228, while a 300 by 150 label would give
        // 138 and is raised to 160.
        const int side = std::max(160, std::min(preview_->width(), preview_->height()) - 12);
        preview_->setPixmap(first != nullptr ? custom_shape_thumbnail(first->path, side) : QPixmap());
    }

    // Common last step after a library change. The folder state is recorded before the view is
    // rebuilt, so the rebuild can work from what the user has open now. An empty id leaves the
    // selection to the fallback.
    void reload(const QString& id) {
        view_->remember_collapsed_folders();
        view_->reload(id);
        refresh();
    }

    // Shared by renaming, moving and duplicating. Only OK is offered, so the answer is discarded.
    void update_warning() {
        (void)show_warning_message(
            &dialog_, tr("Shapes Manager"),
            tr("Could not update the selected shape. Check that the shape library folder is writable."),
            QMessageBox::Ok, QMessageBox::Ok);
    }

    // Does nothing unless exactly one known shape is selected. The result is stored before
    // accept(), because run() returns it once the dialog has finished.
    void use_shape() {
        const CustomShapeLibraryEntry* entry = single_entry();
        if (entry != nullptr) {
            result_ = entry->id;
            dialog_.accept();
        }
    }

    // Blank names are dropped without a message. The trimming is only for that test; the library
    // receives the text as typed.
    void rename() {
        const CustomShapeLibraryEntry* entry = single_entry();
        if (entry == nullptr || name_edit_->text().trimmed().isEmpty()) {
            return;
        }
        // Copied because entry points into the library, and the rename may leave that pointer
        // stale before reload() needs the id.
        const QString id = entry->id;
        if (library_.rename_shape(id, name_edit_->text())) {
            reload(id);
        } else {
            update_warning();
        }
    }

    // Common path for the folder field, drops and "Move to New Folder…". An empty folder means no
    // folder, so text of spaces alone also takes the shapes out of their folders.
    void move_to(const QStringList& ids, const QString& text) {
        if (ids.isEmpty()) {
            return;
        }
        // Invisible direction marks and outer spaces are removed first, because the comparison
        // below needs an exact match with the stored folder name.
        const QString folder = without_direction_isolates(text).trimmed();
        // Counted before the move; afterwards the shapes just moved would match as well and be
        // counted twice.
        const auto already = std::count_if(ids.begin(), ids.end(), [&](const QString& id) {
            const CustomShapeLibraryEntry* entry = library_.find_entry(id);
            return entry != nullptr && entry->folder == folder;
        });
        const int moved = library_.move_shapes_to_folder(ids, folder);
        reload(ids.front());
        // Shapes already in place are not failures. With 5 ids, 2 already there and 3 moved, 5 < 5
        // is false and nothing is shown; with only 2 moved, 4 < 5 raises the warning. An id the
        // library does not know adds to neither count, so it warns too.
        if (already + moved < ids.size()) {
            update_warning();
        }
    }

    // Cancelling and entering a blank name both return an empty string, and callers take that as
    // "leave things alone". Taking shapes out of folders is therefore possible through the folder
    // field but not through this prompt.
    [[nodiscard]] QString ask_folder_name(const QString& title, const QString& initial) {
        QInputDialog prompt(&dialog_);
        prompt.setObjectName(QStringLiteral("customShapeManagerFolderNameDialog"));
        prompt.setWindowTitle(title);
        prompt.setLabelText(tr("Folder name:"));
        prompt.setTextValue(without_direction_isolates(initial));
        if (exec_dialog(prompt) != QDialog::Accepted) {
            return {};
        }
        return without_direction_isolates(prompt.textValue()).trimmed();
    }

    // The ids are taken before the prompt opens, so the move applies to the shapes that were
    // selected when the button was pressed.
    void move_to_new_folder() {
        const QStringList ids = view_->selected_ids();
        if (ids.isEmpty()) {
            return;
        }
        const QString name = ask_folder_name(tr("Move to New Folder"), tr("New Folder"));
        if (!name.isEmpty()) {
            move_to(ids, name);
        }
    }

    // Works on the current folder and only when no shape is current, the same test refresh() uses
    // to enable the button.
    void rename_folder() {
        const QString old_name = view_->current_id().isEmpty() ? view_->current_folder() : QString();
        if (old_name.isEmpty()) {
            return;
        }
        const QString shown = without_direction_isolates(custom_shape_folder_display_name(old_name));
        const QString name = ask_folder_name(tr("Rename Folder"), shown);
        // The displayed name can differ from the stored one, so both count as unchanged. If the
        // stored "Animals" were shown as "Tiere", accepting either would end here instead of
        // replacing the stored name.
        if (name.isEmpty() || name == shown || name == old_name) {
            return;
        }
        // Gathered before the rename, because afterwards the old folder name no longer finds them.
        // The list gives both the expected count and the shape to select again.
        QStringList ids;
        for (const CustomShapeLibraryEntry& entry : library_.entries()) {
            if (entry.folder == old_name) {
                ids.append(entry.id);
            }
        }
        // A smaller count than expected means some shapes kept their old folder. The reload
        // follows in either case, since the others may have changed.
        if (library_.rename_folder(old_name, name) < ids.size()) {
            update_warning();
        }
        reload(ids.isEmpty() ? QString() : ids.front());
    }

    // The library returns the id of the copy, or an empty one on failure. Reloading with that id
    // selects the copy, so its name and folder can be edited straight away.
    void duplicate() {
        const CustomShapeLibraryEntry* entry = single_entry();
        if (entry == nullptr) {
            return;
        }
        const QString id = library_.duplicate_shape(entry->id);
        if (id.isEmpty()) {
            update_warning();
        } else {
            reload(id);
        }
    }

    void delete_selected() {
        const QStringList ids = view_->selected_ids();
        if (ids.isEmpty()) {
            return;
        }
        // Null for several shapes, and also for one the library cannot find; both cases get the
        // question with a count instead of a name.
        const CustomShapeLibraryEntry* one = ids.size() == 1 ? library_.find_entry(ids.front()) : nullptr;
        const QString question = one != nullptr ? tr("Delete shape \"%1\"?").arg(custom_shape_display_name(*one))
                                                : tr("Delete %n shape(s)?", static_cast<int>(ids.size()));
        // No is the default button, so pressing Return without reading does not delete anything.
        if (show_warning_message(&dialog_, tr("Delete Shapes"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No,
                                 QStringLiteral("customShapeManagerDeleteQuestion")) != QMessageBox::Yes) {
            return;
        }
        const int removed = library_.remove_shapes(ids);
        // Reloaded before any warning, so the view behind the message already shows what is left.
        reload(QString());
        // Deletion can succeed in part: with 5 selected and 3 removed, the message reports 2.
        if (removed < ids.size()) {
            (void)show_warning_message(
                &dialog_, tr("Delete Shapes"),
                tr("Could not delete %n shape(s). Check that the shape library folder is writable.",
                   static_cast<int>(ids.size()) - removed),
                QMessageBox::Ok, QMessageBox::Ok);
        }
    }

    // Handles the chosen files one at a time. A problem adds a "file: message" line to the report
    // and does not stop the remaining files. Whatever lacks the csh suffix is read as SVG,
    // including files chosen through "All Files".
    void import() {
        const QString filter =
            QStringList{tr("Custom Shapes and SVG Files (*.csh *.svg *.svgz)"), tr("Photoshop Custom Shapes (*.csh)"),
                        tr("SVG Files (*.svg *.svgz)"), tr("All Files (*.*)")}
                .join(QStringLiteral(";;"));
        const QStringList paths = get_open_file_names(&dialog_, tr("Import Shapes"), QString(), filter, nullptr,
                                                      QStringLiteral("customShapeManagerImportFileDialog"));
        if (paths.isEmpty()) {
            return;
        }
        QStringList report;
        int imported = 0;
        QString first;
        for (const QString& path : paths) {
            const QFileInfo info(path);
            const QString line = QStringLiteral("%1: %2");
            if (info.suffix().compare(QLatin1String("csh"), Qt::CaseInsensitive) == 0) {
                QString error;
                QStringList notes;
                // One CSH file can yield several shapes, notes and an error together, so its ids
                // are counted even when an error is reported.
                const QStringList ids = library_.import_csh(path, error, notes);
                for (const QString& note : notes) {
                    report.append(line.arg(info.fileName(), note));
                }
                if (!error.isEmpty()) {
                    report.append(line.arg(info.fileName(), error));
                }
                imported += static_cast<int>(ids.size());
                // Keeps the first shape imported across all files, which is the one selected after
                // the reload.
                if (first.isEmpty() && !ids.isEmpty()) {
                    first = ids.front();
                }
                continue;
            }
            QString error;
            const std::optional<VectorPath> outline = custom_shape_path_from_svg_file(path, error);
            if (!outline) {
                report.append(line.arg(info.fileName(), error));
                continue;
            }
            // Only the last suffix is removed: "arrow.left.svg" becomes "arrow.left". A file named
            // just ".svg" leaves an empty base and gets the generic name.
            const QString base = info.completeBaseName();
            const QString id = library_.add_shape(base.isEmpty() ? tr("SVG Shape") : base, *outline, QString());
            if (id.isEmpty()) {
                report.append(line.arg(
                    info.fileName(),
                    tr("Could not update the selected shape. Check that the shape library folder is writable.")));
                continue;
            }
            ++imported;
            if (first.isEmpty()) {
                first = id;
            }
        }
        // Partial success still counts as success: the message gives the number imported and the
        // problems go into the detailed text. With no problems there is no message, and the new
        // selection is the only feedback. When nothing was imported, the report itself becomes the
        // warning.
        if (imported > 0) {
            reload(first);
            update_credit();
            if (!report.isEmpty()) {
                QMessageBox box(QMessageBox::Information, tr("Import Shapes"), tr("Imported %n shape(s).", imported),
                                QMessageBox::Ok, &dialog_);
                box.setObjectName(QStringLiteral("customShapeManagerImportReport"));
                box.setDetailedText(report.join(QLatin1Char('\n')));
                exec_dialog(box);
            }
            return;
        }
        (void)show_warning_message(
            &dialog_, tr("Import Shapes"),
            report.isEmpty() ? tr("No shapes could be imported.") : report.join(QLatin1Char('\n')), QMessageBox::Ok,
            QMessageBox::Ok);
    }

    // Brings back missing defaults, then resets changed ones, and checks the outcome only after
    // both steps. With 2 restored and everything matching, the user sees an information message
    // with that count. If something still differs, the same line is followed by the incomplete
    // notice as a warning. With nothing done and something differing, the notice stands alone.
    void restore_defaults() {
        const int restored = library_.restore_default_shapes(0);
        const int reset = library_.reset_default_shapes_to_factory();
        const bool whole = library_.default_shapes_match_factory();
        const QString title = tr("Restore Default Shapes");
        const QString incomplete =
            tr("Some default shapes could not be restored. Check that the shape library folder is writable.");
        QStringList lines;
        if (restored != 0 || reset != 0) {
            reload(QString());
            if (restored > 0) {
                lines.append(tr("Restored %n default shape(s).", restored));
            }
            if (reset > 0) {
                lines.append(tr("Reset %n default shape(s) to factory settings.", reset));
            }
        } else if (whole) {
            lines.append(tr("All default shapes are already present with factory settings."));
        }
        if (whole) {
            show_information_message(&dialog_, title, lines.join(QLatin1Char('\n')),
                                     QStringLiteral("customShapeManagerRestoreReport"));
            return;
        }
        lines.append(incomplete);
        (void)show_warning_message(&dialog_, title, lines.join(QLatin1Char('\n')), QMessageBox::Ok, QMessageBox::Ok,
                                   QStringLiteral("customShapeManagerRestoreReport"));
    }

    // Must stay ahead of scaffold_: members are built in declaration order, and scaffold_ is
    // constructed from dialog_. The widgets build() creates with dialog_ as parent are deleted by
    // it, so the raw pointers below own nothing.
    QDialog dialog_;
    PresetManagerScaffold scaffold_;
    // Borrowed from the caller and edited in place; closing the dialog undoes nothing.
    CustomShapeLibrary& library_;
    PresetBrowserView* view_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* credit_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* folder_edit_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* new_folder_button_ = nullptr;
    QPushButton* rename_folder_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* use_button_ = nullptr;
    // A library entry id, written only by use_shape().
    QString result_;
};

}  // namespace

// The manager exists only for this call, which returns after the dialog has finished, so library
// has to stay alive just that long.
QString request_custom_shape_manager(QWidget* parent, CustomShapeLibrary& library, const QString& current_shape_id) {
    CustomShapeManager manager(parent, library);
    return manager.run(current_shape_id);
}

}  // namespace velmor::ui

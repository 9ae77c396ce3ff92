// File choosers and the remembered folders. Off screen the toolkit's own
// dialog runs, with the name that follows the chosen type and the recent
// names; elsewhere the platform's dialog.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

[[nodiscard]] bool use_toolkit_dialog() {
    return QGuiApplication::platformName().compare(QLatin1String("offscreen"), Qt::CaseInsensitive) == 0;
}

// The toolkit option is set early because it decides whether the dialog has child widgets of its
// own, which the save helpers later look up by name. A null or empty `selected_filter` leaves the
// dialog's own choice of filter in place.
void configure_file_dialog(QFileDialog& dialog, const QString& object_name, const QString& path,
                           QFileDialog::AcceptMode accept_mode, QFileDialog::FileMode file_mode,
                           const QString* selected_filter) {
    if (!object_name.isEmpty()) {
        dialog.setObjectName(object_name);
    }
    if (use_toolkit_dialog()) {
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    }
    dialog.setAcceptMode(accept_mode);
    dialog.setFileMode(file_mode);
    dialog.resize(760, 520);
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        // Saving to "/a/b/new.png" opens /a/b and proposes new.png. If /a/b is gone, the directory
        // is not changed but the name is still proposed.
        if (accept_mode == QFileDialog::AcceptSave) {
            if (info.absoluteDir().exists()) {
                dialog.setDirectory(info.absolutePath());
            }
            if (!info.fileName().isEmpty()) {
                dialog.selectFile(info.fileName());
            }
        } else if (info.isDir()) {
            dialog.setDirectory(info.absoluteFilePath());
        } else if (!info.exists()) {
            dialog.setDirectory(path);
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (selected_filter != nullptr && !selected_filter->isEmpty()) {
        dialog.selectNameFilter(*selected_filter);
    }
}

// Accepted, or cancelled (unattended counts as cancelled).
[[nodiscard]] bool run_file_dialog(QFileDialog& dialog) {
    // Returns before `exec()`, which would block with nobody there to answer.
    if (unattended_dialog(dialog)) {
        return false;
    }
    equalize_dialog_button_rows(dialog);
    remember_dialog_position(dialog);
    install_scrub_labels_in_layout(dialog.layout());
    ensure_slider_drag_coalescing();
    return dialog.exec() == QDialog::Accepted;
}

[[nodiscard]] QStringList run_open_dialog(QWidget* parent, const QString& caption, const QString& path,
                                          const QString& filter, QString* selected_filter,
                                          const QString& object_name, FilterNameDetails details, QString* folder,
                                          QFileDialog::FileMode mode) {
    QFileDialog dialog(parent, caption, QString(), filter);
    if (details == FilterNameDetails::Hide) {
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    }
    configure_file_dialog(dialog, object_name, path, QFileDialog::AcceptOpen, mode, selected_filter);
    const bool accepted = run_file_dialog(dialog);
    // The folder is reported even after a cancel, so a caller can learn where the user had browsed
    // to; the filter is reported only for an accepted choice.
    if (folder != nullptr) {
        *folder = dialog.directory().absolutePath();
    }
    if (!accepted) {
        return {};
    }
    if (selected_filter != nullptr) {
        *selected_filter = dialog.selectedNameFilter();
    }
    return dialog.selectedFiles();
}

// Puts an editable combo box with the recent paths where the dialog's name field was. The name
// field lives on hidden, since the dialog still reads the file name from it, and the two are kept
// equal in both directions. Without usable paths or a name field nothing changes.
void install_save_file_recent_dropdown(QFileDialog& dialog, const QList<QString>& recent_paths) {
    QStringList paths;
    for (const QString& recent : recent_paths) {
        if (recent.isEmpty()) {
            continue;
        }
        // Made absolute before the comparison, so a relative and an absolute spelling of one path
        // give one entry.
        const QString absolute = QFileInfo(recent).absoluteFilePath();
        if (!paths.contains(absolute, Qt::CaseSensitive)) {
            paths.push_back(absolute);
        }
    }
    auto* name_edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (paths.isEmpty() || name_edit == nullptr || name_edit->parentWidget() == nullptr) {
        return;
    }
    auto* combo = new QComboBox(name_edit->parentWidget());
    combo->setObjectName(QStringLiteral("saveAsRecentFileNameCombo"));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setSizePolicy(name_edit->sizePolicy());
    for (const QString& recent : paths) {
        combo->addItem(recent, recent);
        combo->setItemData(combo->count() - 1, recent, Qt::ToolTipRole);
    }
    // Filling an empty combo box selects its first item and shows that text. The proposed name is
    // put back here, before the connections below exist, so the recent path does not reach the
    // name field.
    combo->setEditText(name_edit->text());
    if (QLayout* layout = name_edit->parentWidget()->layout()) {
        // The layout hands back the name field's old item for us to delete.
        if (QLayoutItem* replaced = layout->replaceWidget(name_edit, combo)) {
            delete replaced;
            name_edit->hide();
        }
    }
    QObject::connect(combo, &QComboBox::editTextChanged, name_edit, [name_edit](const QString& text) {
        // The comparison ends the echo between the two fields: once both hold the same text,
        // neither writes again.
        if (name_edit->text() != text) {
            name_edit->setText(text);
        }
    });
    QObject::connect(name_edit, &QLineEdit::textChanged, combo, [combo](const QString& text) {
        if (combo->currentText() != text) {
            combo->setEditText(text);
        }
    });
    QPointer<QFileDialog> guard(&dialog);
    // Picking an entry puts its full path into the edit text. This handler then splits it: the
    // folder goes to the dialog, if it still exists, and the bare file name goes to the name field
    // and from there back to the combo box.
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo, [guard, combo, name_edit](int index) {
        const QFileInfo info(combo->itemData(index).toString());
        if (guard && info.absoluteDir().exists()) {
            guard->setDirectory(info.absolutePath());
        }
        name_edit->setText(info.fileName());
    });
}

// Shared by the two handlers below: the name as it stood under the filter at `filter_index`.
struct TrackedName {
    QString name;
    int filter_index = 0;
};

// Changes the extension in the name field when another type is picked, working from the tracked
// name and not from whatever the field holds at that moment. With fewer than two filters there is
// nothing to switch between.
void install_save_name_follows_filter(QFileDialog& dialog) {
    auto* name_edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* type_combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    const QStringList filters = dialog.nameFilters();
    if (filters.size() < 2 || name_edit == nullptr || type_combo == nullptr) {
        return;
    }
    auto tracked = std::make_shared<TrackedName>(TrackedName{name_edit->text(), type_combo->currentIndex()});
    QObject::connect(name_edit, &QLineEdit::textChanged, name_edit, [tracked, type_combo](const QString& text) {
        // A text change that comes while the combo box already shows a type not yet recorded
        // belongs to a switch in progress, so it must not overwrite the earlier name.
        if (type_combo->currentIndex() == tracked->filter_index) {
            tracked->name = text;
        }
    });
    QObject::connect(type_combo, qOverload<int>(&QComboBox::currentIndexChanged), name_edit,
                     [tracked, name_edit, filters](int index) {
                         // Recorded before `setText` below, so that the text handler accepts the
                         // new name as belonging to the new type.
                         tracked->filter_index = index;
                         if (index < 0 || index >= filters.size()) {
                             return;
                         }
                         tracked->name = save_name_for_picked_filter(tracked->name, filters.at(index), filters);
                         if (name_edit->text() != tracked->name) {
                             name_edit->setText(tracked->name);
                         }
                     });
}

// A setting that is missing, or whose folder has since been deleted, gives `fallback`.
[[nodiscard]] QString stored_folder(const char* key, const QString& fallback) {
    const QFileInfo info(app_settings().value(QLatin1String(key)).toString());
    if (!info.filePath().isEmpty() && info.isDir()) {
        return info.absoluteFilePath();
    }
    return fallback;
}

}  // namespace

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                           QString* selected_filter, const QString& object_name, FilterNameDetails details,
                           QString* folder) {
    const QStringList files = run_open_dialog(parent, caption, path, filter, selected_filter, object_name, details,
                                              folder, QFileDialog::ExistingFile);
    return files.isEmpty() ? QString() : files.front();
}

QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                QString* selected_filter, const QString& object_name, FilterNameDetails details,
                                QString* folder) {
    return run_open_dialog(parent, caption, path, filter, selected_filter, object_name, details, folder,
                           QFileDialog::ExistingFiles);
}

// Returns the path to write, or an empty string on cancel. It may differ from the name confirmed
// in the dialog, because the extension is adapted to the selected filter.
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                           QString* selected_filter, const QString& object_name, const QList<QString>& recent_paths) {
    const QString start = without_direction_isolates(path);
    QFileDialog dialog(parent, caption, QString(), filter);
    configure_file_dialog(dialog, object_name, start, QFileDialog::AcceptSave, QFileDialog::AnyFile,
                          selected_filter);
    const bool toolkit = dialog.testOption(QFileDialog::DontUseNativeDialog);
    if (toolkit && !recent_paths.isEmpty()) {
        install_save_file_recent_dropdown(dialog, recent_paths);
    }
    const QStringList filters = dialog.nameFilters();
    if (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString name = QFileInfo(start).fileName();
        // If the selected filter would change the proposed name, look for one that keeps it: for
        // "a.png" with "JPEG (*.jpg)" selected, "PNG (*.png)" is chosen. Catch-all filters are
        // passed over because they keep any name.
        if (save_name_for_picked_filter(name, dialog.selectedNameFilter(), filters) != name) {
            for (const QString& candidate : filters) {
                if (!is_catch_all_name_filter(candidate, filters) &&
                    save_name_for_picked_filter(name, candidate, filters) == name) {
                    dialog.selectNameFilter(candidate);
                    break;
                }
            }
        }
    }
    if (toolkit) {
        // Installed after the filter has been settled above, so the tracked index starts out right
        // and that choice does not rename the file.
        install_save_name_follows_filter(dialog);
    }
    for (;;) {
        if (!run_file_dialog(dialog) || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        const QString chosen = without_direction_isolates(dialog.selectedFiles().front());
        const QString answer = save_name_for_picked_filter(chosen, dialog.selectedNameFilter(), filters);
        // The dialog's own overwrite question covers only the name it was given. If "a.jpg" became
        // "a.png" here, an existing "a.png" needs a question of its own.
        if (answer != chosen && QFileInfo::exists(answer)) {
            QWidget* box_parent = dialog.parentWidget() != nullptr ? dialog.parentWidget() : &dialog;
            const QMessageBox::StandardButton replace = show_warning_message(
                box_parent, caption,
                QApplication::translate("velmor::ui::MainWindow", "%1 already exists.\nDo you want to replace it?")
                    .arg(QFileInfo(answer).fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                QStringLiteral("saveReplaceRenamedFileMessageBox"));
            if (replace != QMessageBox::Yes) {
                // The next round starts from the adapted name. Confirmed as it stands, it equals
                // `answer`, and the dialog's own question applies.
                dialog.selectFile(QFileInfo(answer).fileName());
                continue;
            }
        }
        if (selected_filter != nullptr) {
            *selected_filter = dialog.selectedNameFilter();
        }
        return answer;
    }
}

QString get_existing_directory(QWidget* parent, const QString& caption, const QString& path,
                               const QString& object_name) {
    QFileDialog dialog(parent, caption);
    configure_file_dialog(dialog, object_name, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory, nullptr);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // A path that is not an existing folder is ignored here; `configure_file_dialog` would have
    // handed it on to the dialog.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        dialog.setDirectory(path);
    }
    if (!run_file_dialog(dialog) || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

// Reads the patterns from the last pair of parentheses, so "Text (old) (*.txt;*.md)" gives "txt"
// and "md"; without parentheses the whole string is taken as patterns. Extensions come out in
// lower case, without duplicates and in written order, which matters because
// `save_name_for_picked_filter` writes the first one.
NameFilterExtensions name_filter_extensions(const QString& filter) {
    NameFilterExtensions result;
    QString patterns = filter;
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    const qsizetype open = close > 0 ? filter.lastIndexOf(QLatin1Char('('), close) : -1;
    if (open >= 0 && open < close) {
        patterns = filter.mid(open + 1, close - open - 1);
    }
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) {
            result.catch_all = true;
            continue;
        }
        // Only plain "*.ext" patterns count: "scan*.png" and a bare "*." are skipped, while
        // "*.tar.gz" gives "tar.gz".
        if (!pattern.startsWith(QLatin1String("*.")) || pattern.size() <= 2) {
            continue;
        }
        const QString extension = pattern.mid(2).toLower();
        if (extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')) ||
            result.extensions.contains(extension)) {
            continue;
        }
        result.extensions.push_back(extension);
    }
    return result;
}

// A filter is too broad to dictate an extension if it has a "*" pattern, yields no extension, or
// contains all extensions of at least two other filters. Beside "PNG (*.png)" and "JPEG (*.jpg)",
// "Images (*.png *.jpg)" covers both and counts as catch-all.
bool is_catch_all_name_filter(const QString& filter, const QStringList& all_filters) {
    const NameFilterExtensions own = name_filter_extensions(filter);
    if (own.catch_all || own.extensions.isEmpty()) {
        return true;
    }
    int covered = 0;
    for (const QString& other : all_filters) {
        if (other == filter) {
            continue;
        }
        const NameFilterExtensions theirs = name_filter_extensions(other);
        if (theirs.extensions.isEmpty()) {
            continue;
        }
        bool all = true;
        for (const QString& extension : theirs.extensions) {
            all = all && own.extensions.contains(extension);
        }
        if (all && ++covered >= 2) {
            return true;
        }
    }
    return false;
}

// Swaps a known extension in `name` for the first one of the picked filter. A name without an
// extension, or with one that no filter lists, comes back unchanged; nothing is appended. An
// extension the picked filter already has is kept, so "a.tif" stays under "TIFF (*.tiff *.tif)".
QString save_name_for_picked_filter(const QString& name, const QString& picked_filter,
                                    const QList<QString>& all_filters) {
    if (name.isEmpty() || picked_filter.isEmpty() || is_catch_all_name_filter(picked_filter, all_filters)) {
        return name;
    }
    const QStringList picked = name_filter_extensions(picked_filter).extensions;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // Length of the part after the last slash or backslash. A match must leave at least one
    // character before the dot, so "/a/.png" is not read as having an extension.
    const qsizetype base_length = name.size() - (slash + 1);
    QString known;
    const auto consider = [&](const QStringList& extensions) {
        for (const QString& extension : extensions) {
            // The longest match wins: with "gz" and "tar.gz" both listed, "a.tar.gz" loses its
            // whole ending, not just "gz".
            if (name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive) &&
                base_length > extension.size() + 1 && extension.size() > known.size()) {
                known = extension;
            }
        }
    };
    consider(picked);
    for (const QString& filter : all_filters) {
        consider(name_filter_extensions(filter).extensions);
    }
    if (known.isEmpty() || picked.contains(known) || picked.isEmpty()) {
        return name;
    }
    const QString written = name.right(known.size());
    // "scan.JPG" under "PNG (*.png)" becomes "scan.PNG". The second comparison rules out an ending
    // without letters, which equals its own upper case.
    const bool upper = written == written.toUpper() && written != written.toLower();
    return name.left(name.size() - known.size()) + (upper ? picked.front().toUpper() : picked.front());
}

void offer_browser_download_for_saved_file(const QString& /*path*/) {}

QString default_file_dialog_directory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString last_save_directory() { return stored_folder("lastSaveDirectory", default_file_dialog_directory()); }

QString last_open_directory() { return stored_folder("lastOpenDirectory", default_file_dialog_directory()); }

// Falls back in steps: the last place folder, then the last open folder, then the default.
QString last_place_directory() { return stored_folder("lastPlaceDirectory", last_open_directory()); }

// Stores the folder that holds `path`, and only if that folder exists; the file itself need not
// exist.
void remember_save_directory_for_path(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isDir()) {
        app_settings().setValue(QStringLiteral("lastSaveDirectory"), folder.absoluteFilePath());
    }
}

void remember_open_directory(const QString& path) {
    // Callers holding a file path pass its folder (remember_open_directory_for_path).
    const QFileInfo folder(path);
    if (!path.isEmpty() && folder.isDir()) {
        app_settings().setValue(QStringLiteral("lastOpenDirectory"), folder.absoluteFilePath());
    }
}

void remember_place_directory_for_path(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.isDir()) {
        app_settings().setValue(QStringLiteral("lastPlaceDirectory"), folder.absoluteFilePath());
    }
}

QString file_dialog_initial_path(const QString& path, const QString& file_name) {
    if (!path.isEmpty()) {
        return path;
    }
    return QDir(last_save_directory()).filePath(file_name);
}

}  // namespace velmor::ui

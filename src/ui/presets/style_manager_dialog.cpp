/*
 * Runs the Styles dialog and returns the storage id picked in it. The entry function builds a
 * manager whose constructor creates and wires the widgets before run() selects the current style
 * and shows the window. The browser's selection is the shared state: handlers ask it for storage
 * ids, act on the library, then bring the window up to date with refresh() or reload(). Library
 * changes happen inside the handlers, whereas the picked id travels separately through result_,
 * which stays empty unless a choice is accepted.
 */
#include "ui/presets/style_manager_dialog.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/preset_manager_scaffold.h"
#include "ui/presets/style_browser_widget.h"
#include "ui/presets/style_library.h"
#include "ui/presets/style_preview.h"

namespace velmor::ui {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP entries below, since a translation is
// looked up by context and source text together. With a count in n Qt picks the plural form and
// replaces %n; the default of -1 means no count.
QString tr(const char* text, int n = -1) {
    return QCoreApplication::translate("velmor::ui::StyleManager", text, nullptr, n);
}

// The effect kinds in the order the list names them.
QString effects_summary(const StyleLibraryEntry& entry) {
    const LayerStyle& style = entry.style;
    const std::pair<const char*, std::size_t> kinds[] = {
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Bevel & Emboss"), style.bevels.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Stroke"), style.strokes.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Inner Shadow"), style.inner_shadows.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Inner Glow"), style.inner_glows.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Satin"), style.satins.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Color Overlay"), style.color_overlays.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Gradient Overlay"), style.gradient_fills.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Pattern Overlay"), style.pattern_overlays.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Outer Glow"), style.outer_glows.size()},
        {QT_TRANSLATE_NOOP("velmor::ui::StyleManager", "Drop Shadow"), style.drop_shadows.size()},
    };
    QStringList items;
    for (const auto& [name, count] : kinds) {
        // A kind with no effects is left out, a single one shows its bare name, and more get a
        // count: two strokes and one satin give "Stroke ×2, Satin".
        if (count == 1) {
            items.append(tr(name));
        } else if (count > 1) {
            items.append(tr("%1 \u00d7%2").arg(tr(name)).arg(static_cast<qulonglong>(count)));
        }
    }
    if (entry.blend.has_value()) {
        items.append(tr("Blending Options"));
    }
    return items.isEmpty() ? tr("No effects") : items.join(QStringLiteral(", "));
}

class StyleManager {
public:
    // dialog_ is passed to scaffold_ during initialisation, so it has to stay declared before it.
    // build() runs in the body, when result_ and the other members it refers to exist.
    StyleManager(QWidget* parent, StyleLibrary& library, bool allow_use)
        : dialog_(parent),
          scaffold_(dialog_, QStringLiteral("styleManagerDialog"), tr("Styles")),
          library_(library),
          allow_use_(allow_use) {
        build();
    }

    // The caller gives a style id but the browser is reloaded with a storage id, so the entry is
    // looked up first. An empty or unknown style id becomes an empty storage id.
    QString run(const QString& current_style_id) {
        const StyleLibraryEntry* current =
            current_style_id.isEmpty() ? nullptr : library_.find_entry_by_style_id(current_style_id);
        browser_->reload(current != nullptr ? current->id : QString());
        refresh();
        dialog_.resize(860, 560);
        // The return code is not needed: closing without a choice leaves result_ empty, and that
        // is the answer for the caller.
        exec_dialog(dialog_);
        return result_;
    }

private:
    void build() {
        browser_ = new StyleBrowserWidget(&library_, &dialog_);
        browser_->setObjectName(QStringLiteral("styleManagerTree"));
        browser_->set_icon_extent(40);
        scaffold_.add_tree(browser_, 300);

        preview_ = new QLabel(&dialog_);
        preview_->setObjectName(QStringLiteral("styleManagerPreview"));
        preview_->setMinimumSize(220, 200);
        preview_->setAlignment(Qt::AlignCenter);
        scaffold_.side_layout()->addWidget(preview_, 1);

        auto* form = new QFormLayout;
        name_edit_ = new QLineEdit(&dialog_);
        name_edit_->setObjectName(QStringLiteral("styleManagerNameEdit"));
        form->addRow(tr("Name:"), name_edit_);
        folder_edit_ = new QLineEdit(&dialog_);
        folder_edit_->setObjectName(QStringLiteral("styleManagerFolderEdit"));
        folder_edit_->setPlaceholderText(tr("No folder"));
        folder_edit_->setToolTip(tr("Folder for the selected style(s); leave empty to remove them from folders"));
        form->addRow(tr("Folder:"), folder_edit_);
        effects_label_ = new QLabel(&dialog_);
        effects_label_->setObjectName(QStringLiteral("styleManagerEffectsLabel"));
        effects_label_->setWordWrap(true);
        // Names come from files the person imported: never rich text.
        effects_label_->setTextFormat(Qt::PlainText);
        form->addRow(tr("Contains:"), effects_label_);
        scaffold_.side_layout()->addLayout(form, 0);

        import_button_ = preset_manager_button(dialog_, tr("Import .asl\u2026"), "styleManagerImportButton", QString());
        export_button_ = preset_manager_button(dialog_, tr("Export\u2026"), "styleManagerExportButton",
                                               tr("Export the selected styles or folders to a .asl file"));
        duplicate_button_ = preset_manager_button(dialog_, tr("Duplicate"), "styleManagerDuplicateButton", QString());
        delete_button_ = preset_manager_button(dialog_, tr("Delete"), "styleManagerDeleteButton",
                                               tr("Delete the selected styles or folders (Del)"));
        restore_button_ = preset_manager_button(dialog_, tr("Restore Default Styles"), "styleManagerRestoreButton",
                                                tr("Bring back deleted built-in styles and reset changed defaults"));
        scaffold_.add_action_row({import_button_, export_button_}, {duplicate_button_, delete_button_});
        scaffold_.add_restore_button_left(restore_button_);
        // One accept function serves the Use button and the double-click, so both choose by the
        // same rule. It is given the current selection, a test that an id still exists in the
        // library, and result_, the member that run() returns.
        const std::function<void()> accept = scaffold_.single_selection_accept(
            [this] { return browser_->selected_storage_ids(); },
            [this](const QString& id) { return library_.find_entry(id) != nullptr; }, result_);
        use_button_ = scaffold_.add_dialog_buttons(tr("Use Style"), QStringLiteral("styleManagerUseButton"), accept);
        // The button is created in either case, so refresh() can use the pointer without a test;
        // it is hidden when nothing may be chosen.
        use_button_->setVisible(allow_use_);
        scaffold_.add_delete_plumbing(delete_button_, [this] { delete_selected(); });
        scaffold_.connect_selection_changed([this] { refresh(); });
        // Without this test a double-click could choose a style although the button is hidden. The
        // signal's id is ignored because accept() works from the selection, and accept is captured
        // by value since the local ends with build().
        if (allow_use_) {
            QObject::connect(browser_, &StyleBrowserWidget::style_double_clicked, &dialog_,
                             [accept](const QString&) { accept(); });
        }

        QObject::connect(name_edit_, &QLineEdit::editingFinished, &dialog_, [this] { rename(); });
        QObject::connect(folder_edit_, &QLineEdit::editingFinished, &dialog_, [this] { move_to_folder(); });
        QObject::connect(duplicate_button_, &QPushButton::clicked, &dialog_, [this] { duplicate(); });
        QObject::connect(export_button_, &QPushButton::clicked, &dialog_, [this] { browser_->export_selection(); });
        QObject::connect(import_button_, &QPushButton::clicked, &dialog_, [this] { import(); });
        QObject::connect(restore_button_, &QPushButton::clicked, &dialog_, [this] { restore(); });
    }

    // Brings the side panel and buttons in line with the selection. Renaming, duplicating and
    // using need exactly one id that the library still knows, while folder, delete and export need
    // at least one id.
    void refresh() {
        const QStringList ids = browser_->selected_storage_ids();
        const StyleLibraryEntry* single = ids.size() == 1 ? library_.find_entry(ids.front()) : nullptr;
        name_edit_->setEnabled(single != nullptr);
        duplicate_button_->setEnabled(single != nullptr);
        use_button_->setEnabled(allow_use_ && single != nullptr);
        folder_edit_->setEnabled(!ids.isEmpty());
        delete_button_->setEnabled(!ids.isEmpty());
        export_button_->setEnabled(!ids.isEmpty());
        // The blockers hold until the function returns, on the early returns too, so filling the
        // fields emits no signals from them.
        const QSignalBlocker name_block(name_edit_);
        const QSignalBlocker folder_block(folder_edit_);
        if (ids.isEmpty()) {
            name_edit_->clear();
            folder_edit_->clear();
            effects_label_->clear();
            preview_->setPixmap(QPixmap());
            return;
        }
        // For several ids the first one stands in for the group: its folder fills the field and
        // its style is the preview. It may have no entry, and then the old picture is cleared
        // further down.
        const StyleLibraryEntry* first = library_.find_entry(ids.front());
        if (single != nullptr) {
            name_edit_->setText(single->name);
            folder_edit_->setText(single->folder);
            effects_label_->setText(effects_summary(*single));
        } else {
            name_edit_->clear();
            folder_edit_->setText(first != nullptr ? first->folder : QString());
            effects_label_->setText(tr("%n style(s) selected", static_cast<int>(ids.size())));
        }
        if (first == nullptr) {
            preview_->setPixmap(QPixmap());
            return;
        }
        // The preview takes the label's shorter side less 12 pixels, but not below 160: a side of
        // 200 gives 188, 173 gives 161, and 172 or less gives 160.
        const int side = std::min(preview_->width(), preview_->height());
        const int size = side < 173 ? 160 : side - 12;
        const std::vector<PatternResource> patterns = library_.patterns_for_entry(first->id);
        preview_->setPixmap(
            render_style_preview(first->style, first->blend, patterns, size, StylePreviewSample::text));
    }

    void reload(const QString& id) {
        browser_->reload(id);
        refresh();
    }

    void storage_warning() {
        show_warning_message(&dialog_, tr("Styles"),
                             tr("Could not update the selected style. Check that the style library folder is "
                                "writable."),
                             QMessageBox::Ok, QMessageBox::NoButton);
    }

    // Handles the end of an edit in the name field. Nothing is written without exactly one
    // selected id, or for a name that is empty or just spaces; the text then stays in the field
    // until the next refresh.
    void rename() {
        const QStringList ids = browser_->selected_storage_ids();
        if (ids.size() != 1 || name_edit_->text().trimmed().isEmpty()) {
            return;
        }
        // Return and the focus leaving both finish editing: an unchanged name is no change.
        const StyleLibraryEntry* entry = library_.find_entry(ids.front());
        if (entry != nullptr && entry->name == name_edit_->text()) {
            return;
        }
        if (library_.rename_style(ids.front(), name_edit_->text())) {
            refresh();
        } else {
            storage_warning();
        }
    }

    void move_to_folder() {
        const QStringList ids = browser_->selected_storage_ids();
        if (ids.isEmpty()) {
            return;
        }
        const QString folder = folder_edit_->text();
        // With the folder already set on the whole selection there is nothing to write. An id
        // without an entry fails the test, so the library is still called for it.
        if (std::all_of(ids.begin(), ids.end(), [&](const QString& id) {
                const StyleLibraryEntry* entry = library_.find_entry(id);
                return entry != nullptr && entry->folder == folder.trimmed();
            })) {
            return;
        }
        bool failed = false;
        for (const QString& id : ids) {
            // The call has to stand left of ||: with failed first, one failure would short-circuit
            // the rest and leave those styles unmoved.
            failed = !library_.set_style_folder(id, folder) || failed;
        }
        // Reloaded even after a failure, since other styles may have moved; the warning then
        // appears over an up-to-date tree.
        reload(ids.front());
        if (failed) {
            storage_warning();
        }
    }

    void duplicate() {
        const QStringList ids = browser_->selected_storage_ids();
        if (ids.size() != 1) {
            return;
        }
        const QString id = library_.duplicate_style(ids.front());
        if (id.isEmpty()) {
            storage_warning();
        } else {
            reload(id);
        }
    }

    // Asks first, then removes the whole selection in one library call that returns how many
    // styles went. The ids are collected before the question, so the answer applies to the styles
    // it was asked about.
    void delete_selected() {
        const QStringList ids = browser_->selected_storage_ids();
        if (ids.isEmpty()) {
            return;
        }
        QString question;
        if (ids.size() == 1) {
            const StyleLibraryEntry* entry = library_.find_entry(ids.front());
            question = tr("Delete style \"%1\"?")
                           .arg(entry != nullptr ? style_library_entry_display_name(*entry) : ids.front());
        } else {
            question = tr("Delete %n style(s)?", static_cast<int>(ids.size()));
        }
        // The name may come from an imported file: the question is plain text.
        QMessageBox box(QMessageBox::Question, tr("Delete Styles"), question, QMessageBox::Yes | QMessageBox::No,
                        &dialog_);
        box.setTextFormat(Qt::PlainText);
        // A yes needs both the result code and the button really clicked. clickedButton() is null
        // when the box ended without a click, so a result code alone cannot delete anything.
        if (exec_dialog(box) != QMessageBox::Yes || box.clickedButton() != box.button(QMessageBox::Yes)) {
            return;
        }
        const int removed = library_.remove_styles(ids);
        reload(QString());
        // A shortfall means part of the selection is still there: with 5 selected and 3 removed
        // the warning speaks of 2.
        if (removed < static_cast<int>(ids.size())) {
            show_warning_message(&dialog_, tr("Delete Styles"),
                                 tr("Could not delete %n style(s). Check that the style library folder is writable.",
                                    static_cast<int>(ids.size()) - removed),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        }
    }

    // Imports one file picked by the user. The library answers with an id on success; without one,
    // a non-empty error is shown and an empty error ends the import silently.
    void import() {
        const QString path = get_open_file_name(&dialog_, tr("Import Photoshop Styles"), QString(),
                                                tr("Photoshop Styles (*.asl)"), nullptr,
                                                QStringLiteral("styleManagerImportFileDialog"));
        if (path.isEmpty()) {
            return;
        }
        // Taken before the import, because the report counts new entries as the difference: 40
        // before and 46 after gives 6.
        const std::size_t before = library_.entries().size();
        const QFileInfo info(path);
        QString error;
        QStringList notices;
        QString id;
        {
            // The inner block ends the progress dialog's life before a reload or message follows,
            // so it does not stay open beside the report. id is declared outside to survive the
            // block.
            PresetImportProgressDialog progress(
                &dialog_, QStringLiteral("styleManagerImportProgress"), tr("Import Styles"),
                tr("Reading \"%1\"...").arg(info.fileName()), tr("Cancel"),
                [](int item, int total) { return tr("Importing style %1 of %2...").arg(item).arg(total); },
                info.size());
            id = library_.import_asl(path, error, notices, progress.step());
        }
        if (!id.isEmpty()) {
            reload(id);
            if (!notices.isEmpty()) {
                QMessageBox box(QMessageBox::Information, tr("Import Styles"),
                                tr("Imported %n style(s).", static_cast<int>(library_.entries().size() - before)),
                                QMessageBox::Ok, &dialog_);
                box.setObjectName(QStringLiteral("styleManagerImportReport"));
                box.setDetailedText(notices.join(QLatin1Char('\n')));
                exec_dialog(box);
            }
        } else if (!error.isEmpty()) {
            show_warning_message(&dialog_, tr("Import Styles"), error, QMessageBox::Ok, QMessageBox::NoButton);
        }
    }

    // Runs two library steps, bringing back missing defaults and then resetting changed ones. The
    // match with the factory state is asked for last because it judges the result of both, and it
    // decides between an information box and a warning.
    void restore() {
        const int restored = library_.restore_default_styles(0);
        const int reset = library_.reset_default_styles_to_factory();
        const bool whole = library_.default_styles_match_factory();
        const QString title = tr("Restore Default Styles");
        const QString incomplete =
            tr("Some default styles could not be restored. Check that the style library folder is writable.");
        if (restored != 0 || reset != 0) {
            refresh();
            QStringList lines;
            if (restored > 0) {
                lines.append(tr("Restored %n default style(s).", restored));
            }
            if (reset > 0) {
                lines.append(tr("Reset %n default style(s) to factory settings.", reset));
            }
            if (whole) {
                show_information_message(&dialog_, title, lines.join(QLatin1Char('\n')));
            } else {
                // Added below the counts, so a partial success shows what was done as well as what
                // was not.
                lines.append(incomplete);
                show_warning_message(&dialog_, title, lines.join(QLatin1Char('\n')), QMessageBox::Ok,
                                     QMessageBox::NoButton);
            }
        } else if (whole) {
            show_information_message(&dialog_, title,
                                     tr("All default styles are already present with factory settings."));
        } else {
            show_warning_message(&dialog_, title, incomplete, QMessageBox::Ok, QMessageBox::NoButton);
        }
    }

    QDialog dialog_;
    PresetManagerScaffold scaffold_;
    StyleLibrary& library_;
    bool allow_use_;
    QString result_;
    StyleBrowserWidget* browser_ = nullptr;
    QLabel* preview_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* folder_edit_ = nullptr;
    QLabel* effects_label_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* duplicate_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* restore_button_ = nullptr;
    QPushButton* use_button_ = nullptr;
};

}  // namespace

QString request_style_manager(QWidget* parent, StyleLibrary& library, const QString& current_style_id,
                              bool allow_use) {
    StyleManager manager(parent, library, allow_use);
    return manager.run(current_style_id);
}

}  // namespace velmor::ui

// The folder dialog of Export Documents to Folder and Export Artboards to
// Files, and the formats it offers.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/document_order_controls.h"
#include "ui/export/export_file_names.h"
#include "ui/export/folder_export.h"
#include "ui/export/image_save_options.h"
#include "ui/open/file_format_table.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

#include <algorithm>

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

const QString kFolderKey = QStringLiteral("exportDocumentsFolder/folder");
const QString kPrefixKey = QStringLiteral("exportDocumentsFolder/prefix");
const QString kStartKey = QStringLiteral("exportDocumentsFolder/start");
const QString kPaddingKey = QStringLiteral("exportDocumentsFolder/padding");
const QString kFormatKey = QStringLiteral("exportDocumentsFolder/format");
const QString kExistingKey = QStringLiteral("exportDocumentsFolder/existingFiles");

}  // namespace

QList<QPair<QString, QString>> export_documents_format_choices() {
    QList<QPair<QString, QString>> choices;
    for (const FileFormatEntry& entry : file_format_entries()) {
        if (entry.save_extensions.isEmpty()) {
            continue;
        }
        const QString extension = entry.save_extensions.front();
        if (extension == QLatin1String("psdt")) {
            continue;
        }
        const bool always = is_photoshop_document_extension(extension) || extension == QLatin1String("aseprite");
        if (!always && !entry.offered_for_export) {
            continue;
        }
        if (extension == QLatin1String("svg") || extension == QLatin1String("ico") ||
            extension == QLatin1String("cur")) {
            continue;
        }
        choices.push_back({text(entry.display_name), extension});
    }
    return choices;
}

std::optional<ExportDocumentsFolderChoice> run_export_documents_folder_dialog(
    QWidget* parent, const std::vector<DocumentOrderEntry>& entries, std::int64_t preselected_id,
    const QList<QPair<QString, QString>>& formats, const QString& initial_folder, ExportDocumentsFolderMode mode,
    const QString& default_prefix) {
    QSettings settings = app_settings();
    const bool artboards = mode == ExportDocumentsFolderMode::artboards;
    QDialog dialog(parent);
    dialog.setObjectName(artboards ? QStringLiteral("exportArtboardsDialog") : QStringLiteral("exportDocumentsFolderDialog"));
    const QString title = artboards ? text("Export Artboards to Files") : text("Export Documents to Folder");
    dialog.setWindowTitle(title);
    dialog.resize(540, 520);
    auto* content = new QVBoxLayout(&dialog);

    auto* items = new QGroupBox(artboards ? text("Artboards") : text("Documents"), &dialog);
    auto* items_layout = new QVBoxLayout(items);
    const DocumentOrderControls order =
        build_document_order_controls(items, QStringLiteral("exportDocuments"), entries, preselected_id);
    items_layout->addWidget(order.widget);
    content->addWidget(items, 1);

    auto* output = new QGroupBox(text("Output"), &dialog);
    auto* form = new QFormLayout(output);
    auto* folder = new QLineEdit(QDir::toNativeSeparators(settings.value(kFolderKey, initial_folder).toString()), output);
    folder->setObjectName(QStringLiteral("exportDocumentsFolderEdit"));
    auto* browse = new QPushButton(QStringLiteral("..."), output);
    browse->setObjectName(QStringLiteral("exportDocumentsFolderBrowseButton"));
    browse->setToolTip(text("Choose Folder..."));
    configure_compact_symbol_button(browse);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, folder] {
        const QString chosen = get_existing_directory(&dialog, text("Choose Folder"), folder->text(),
                                                      QStringLiteral("exportDocumentsFolderChooser"));
        if (!chosen.isEmpty()) {
            folder->setText(QDir::toNativeSeparators(chosen));
        }
    });
    auto* folder_row = new QHBoxLayout;
    folder_row->setContentsMargins(0, 0, 0, 0);
    folder_row->setSpacing(4);
    folder_row->addWidget(folder, 1);
    folder_row->addWidget(browse);
    auto* prefix = new QLineEdit(
        artboards ? default_prefix : settings.value(kPrefixKey, QStringLiteral("page_")).toString(), output);
    prefix->setObjectName(QStringLiteral("exportDocumentsPrefixEdit"));
    auto* start = new QSpinBox(output);
    start->setObjectName(QStringLiteral("exportDocumentsStartSpin"));
    start->setRange(0, 999999);
    start->setValue(std::clamp(settings.value(kStartKey, 1).toInt(), 0, 999999));
    configure_dialog_spinbox(start, 92);
    auto* digits = new QSpinBox(output);
    digits->setObjectName(QStringLiteral("exportDocumentsPaddingSpin"));
    digits->setRange(1, 6);
    digits->setValue(std::clamp(settings.value(kPaddingKey, 3).toInt(), 1, 6));
    configure_dialog_spinbox(digits, 92);
    auto* digits_label = new QLabel(text("Digits"), output);
    digits_label->setBuddy(digits);
    auto* start_row = new QWidget(output);
    auto* start_layout = new QHBoxLayout(start_row);
    start_layout->setContentsMargins(0, 0, 0, 0);
    start_layout->addWidget(start, 1);
    start_layout->addSpacing(8);
    start_layout->addWidget(digits_label);
    start_layout->addWidget(digits, 1);
    auto* format = new QComboBox(output);
    format->setObjectName(QStringLiteral("exportDocumentsFormatCombo"));
    for (const auto& [name, extension] : formats) {
        format->addItem(name, extension);
    }
    int remembered_format = format->findData(settings.value(kFormatKey, QStringLiteral("png")).toString());
    if (remembered_format < 0) {
        remembered_format = std::max(0, format->findData(QStringLiteral("png")));
    }
    format->setCurrentIndex(remembered_format);
    auto* existing = new QComboBox(output);
    existing->setObjectName(QStringLiteral("exportDocumentsExistingCombo"));
    existing->addItem(text("Add"), 0);
    existing->addItem(text("Overwrite"), 1);
    existing->setCurrentIndex(settings.value(kExistingKey, 0).toInt() == 1 ? 1 : 0);
    existing->setToolTip(artboards ? text("Add puts a number after a name that is already taken; Overwrite asks "
                                          "before replacing anything.")
                                   : text("Add continues numbering after the files already in the folder; Overwrite "
                                          "starts at the chosen number and asks before replacing anything."));
    form->addRow(text("Folder"), folder_row);
    form->addRow(text("Prefix"), prefix);
    form->addRow(text("Start at"), start_row);
    form->setRowVisible(start_row, !artboards);
    form->addRow(text("Format"), format);
    form->addRow(text("If files exist"), existing);
    content->addWidget(output);

    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("exportDocumentsPreviewLabel"));
    preview->setWordWrap(true);
    content->addWidget(preview);
    auto* summary = new QLabel(&dialog);
    summary->setObjectName(QStringLiteral("exportDocumentsSummaryLabel"));
    summary->setWordWrap(true);
    content->addWidget(summary);
    auto* box = new QDialogButtonBox(&dialog);
    QPushButton* export_button = box->addButton(text("Export"), QDialogButtonBox::AcceptRole);
    export_button->setObjectName(QStringLiteral("exportDocumentsExportButton"));
    export_button->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    content->addWidget(box);

    const auto naming_now = [&] {
        ImageSequenceNaming naming;
        naming.use_names = artboards;
        naming.prefix = artboards ? prefix->text() : sanitized_file_name(prefix->text());
        naming.start = start->value();
        naming.digits = digits->value();
        return naming;
    };
    const auto names_for = [&](const std::vector<std::int64_t>& ids, const ImageSequenceNaming& naming) {
        QStringList names;
        for (const std::int64_t id : ids) {
            QString name;
            if (artboards) {
                for (const DocumentOrderEntry& entry : entries) {
                    if (entry.id == id) {
                        name = naming.prefix + entry.title;
                        break;
                    }
                }
            }
            names.push_back(name);
        }
        return names;
    };
    const auto update = [&] {
        const std::vector<std::int64_t> ids = selected_session_ids(order.list);
        const bool has_folder = !folder->text().trimmed().isEmpty();
        export_button->setEnabled(!ids.empty() && has_folder);
        if (ids.empty()) {
            preview->clear();
            summary->setText(artboards ? text("Select at least one artboard.") : text("Select at least one document."));
            return;
        }
        const ImageSequenceNaming naming = naming_now();
        const QStringList files = image_sequence_file_names(names_for(ids, naming), naming,
                                                            format->currentData().toString());
        QStringList shown = files.mid(0, 3);
        if (files.size() > 4) {
            shown.push_back(QStringLiteral("..."));
        }
        if (files.size() >= 4) {
            shown.push_back(files.back());
        }
        preview->setText(shown.join(QStringLiteral(", ")));
        summary->setText(has_folder ? QCoreApplication::translate("QObject", "%n file(s) will be written.", nullptr,
                                                                  static_cast<int>(ids.size()))
                                    : text("Choose a folder."));
    };
    update();
    QObject::connect(order.list, &QListWidget::itemSelectionChanged, &dialog, update);
    for (QPushButton* button : {order.select_all, order.move_up, order.move_down, order.auto_sort, order.reverse}) {
        QObject::connect(button, &QPushButton::clicked, &dialog, update);
    }
    QObject::connect(folder, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(prefix, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(start, &QSpinBox::valueChanged, &dialog, update);
    QObject::connect(digits, &QSpinBox::valueChanged, &dialog, update);
    QObject::connect(format, &QComboBox::currentIndexChanged, &dialog, update);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString typed = folder->text().trimmed();
        if (!typed.isEmpty() && QDir().mkpath(QDir::fromNativeSeparators(typed))) {
            dialog.accept();
            return;
        }
        (void)show_warning_message(&dialog, title, text("The folder \"%1\" could not be created.").arg(typed),
                                   QMessageBox::Ok, QMessageBox::Ok,
                                   QStringLiteral("exportDocumentsFolderCreateFailedMessageBox"));
    });
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    append_themed_style(dialog, dialog_spinbox_button_style());
    remember_dialog_position(dialog);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    ExportDocumentsFolderChoice choice;
    choice.ids = selected_session_ids(order.list);
    if (choice.ids.empty()) {
        return std::nullopt;
    }
    choice.folder = QDir::fromNativeSeparators(QFileInfo(QDir::fromNativeSeparators(folder->text().trimmed())).absoluteFilePath());
    choice.extension = format->currentData().toString();
    choice.naming = naming_now();
    choice.existing_files = existing->currentData().toInt() == 1 ? ExportDocumentsExistingFiles::overwrite
                                                                 : ExportDocumentsExistingFiles::add;
    settings.setValue(kFolderKey, choice.folder);
    if (!artboards) {
        settings.setValue(kPrefixKey, choice.naming.prefix);
        settings.setValue(kStartKey, choice.naming.start);
        settings.setValue(kPaddingKey, choice.naming.digits);
    }
    settings.setValue(kFormatKey, choice.extension);
    settings.setValue(kExistingKey, choice.existing_files == ExportDocumentsExistingFiles::overwrite ? 1 : 0);
    return choice;
}

}  // namespace velmor::ui

// The folder dialog of Export Documents to Folder and Export Artboards to
// Files, and the formats it offers.

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/folder_export.h"
#include "ui/export/image_save_options.h"
#include "ui/open/file_format_table.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

const QString kFolderKey = QStringLiteral("exportDocumentsFolder/folder");
const QString kPrefixKey = QStringLiteral("exportDocumentsFolder/prefix");
const QString kStartKey = QStringLiteral("exportDocumentsFolder/start");
const QString kPaddingKey = QStringLiteral("exportDocumentsFolder/padding");
const QString kFormatKey = QStringLiteral("exportDocumentsFolder/format");
const QString kExistingKey = QStringLiteral("exportDocumentsFolder/existingFiles");

constexpr int kIdRole = Qt::UserRole + 1;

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
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("exportDocumentsFolderDialog"));
    const QString title = mode == ExportDocumentsFolderMode::artboards ? text("Export Artboards to Files")
                                                                       : text("Export Documents to Folder");
    QVBoxLayout* content =
        install_dark_dialog_chrome(dialog, new QVBoxLayout(&dialog), title, DialogChromeCloseMode::Close);
    content->setSpacing(10);
    dialog.resize(440, 460);

    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("exportDocumentsFolderList"));
    for (const DocumentOrderEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.label, list);
        item->setData(kIdRole, QVariant::fromValue<qlonglong>(entry.id));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        if (entry.id == preselected_id) {
            list->setCurrentItem(item);
        }
    }
    auto* up = new QPushButton(text("Move Up"), &dialog);
    up->setObjectName(QStringLiteral("exportDocumentsFolderUpButton"));
    auto* down = new QPushButton(text("Move Down"), &dialog);
    down->setObjectName(QStringLiteral("exportDocumentsFolderDownButton"));
    const auto move_current = [list](int step) {
        const int row = list->currentRow();
        const int target = row + step;
        if (row < 0 || target < 0 || target >= list->count()) {
            return;
        }
        QListWidgetItem* item = list->takeItem(row);
        list->insertItem(target, item);
        list->setCurrentItem(item);
    };
    QObject::connect(up, &QPushButton::clicked, &dialog, [move_current] { move_current(-1); });
    QObject::connect(down, &QPushButton::clicked, &dialog, [move_current] { move_current(1); });
    auto* order_buttons = new QHBoxLayout;
    order_buttons->addWidget(up);
    order_buttons->addWidget(down);
    order_buttons->addStretch(1);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    auto* folder = new QLineEdit(settings.value(kFolderKey, initial_folder).toString(), &dialog);
    folder->setObjectName(QStringLiteral("exportDocumentsFolderEdit"));
    auto* browse = new QPushButton(text("Browse..."), &dialog);
    browse->setObjectName(QStringLiteral("exportDocumentsFolderBrowseButton"));
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, folder, title] {
        const QString chosen = get_existing_directory(&dialog, title, folder->text(),
                                                      QStringLiteral("exportDocumentsFolderChooser"));
        if (!chosen.isEmpty()) {
            folder->setText(QDir::toNativeSeparators(chosen));
        }
    });
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder, 1);
    folder_row->addWidget(browse);
    const QString prefix_text =
        !default_prefix.isEmpty() ? default_prefix : settings.value(kPrefixKey, QStringLiteral("page_")).toString();
    auto* prefix = new QLineEdit(prefix_text, &dialog);
    prefix->setObjectName(QStringLiteral("exportDocumentsFolderPrefixEdit"));
    auto* start = new QSpinBox(&dialog);
    start->setObjectName(QStringLiteral("exportDocumentsFolderStartSpin"));
    start->setRange(0, 999999);
    start->setValue(settings.value(kStartKey, 1).toInt());
    configure_dialog_spinbox(start, 88);
    auto* digits = new QSpinBox(&dialog);
    digits->setObjectName(QStringLiteral("exportDocumentsFolderDigitsSpin"));
    digits->setRange(1, 9);
    digits->setValue(settings.value(kPaddingKey, 3).toInt());
    configure_dialog_spinbox(digits, 88);
    auto* format = new QComboBox(&dialog);
    format->setObjectName(QStringLiteral("exportDocumentsFolderFormatCombo"));
    for (const auto& [name, extension] : formats) {
        format->addItem(name, extension);
    }
    const int remembered_format = format->findData(settings.value(kFormatKey, QStringLiteral("png")).toString());
    format->setCurrentIndex(remembered_format >= 0 ? remembered_format : std::max(0, format->findData("png")));
    auto* existing = new QComboBox(&dialog);
    existing->setObjectName(QStringLiteral("exportDocumentsFolderExistingCombo"));
    existing->addItem(text("Add"), QStringLiteral("Add"));
    existing->addItem(text("Overwrite"), QStringLiteral("Overwrite"));
    existing->setCurrentIndex(settings.value(kExistingKey).toString() == QLatin1String("Overwrite") ? 1 : 0);
    form->addRow(text("Folder:"), folder_row);
    form->addRow(text("Prefix:"), prefix);
    form->addRow(text("Start:"), start);
    form->addRow(text("Digits:"), digits);
    form->addRow(text("Format:"), format);
    form->addRow(text("Existing files:"), existing);

    content->addWidget(list, 1);
    content->addLayout(order_buttons);
    content->addLayout(form);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    content->addWidget(box);
    const auto checked_ids = [list] {
        std::vector<std::int64_t> ids;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->checkState() == Qt::Checked) {
                ids.push_back(list->item(row)->data(kIdRole).toLongLong());
            }
        }
        return ids;
    };
    const auto update = [&] {
        box->button(QDialogButtonBox::Ok)
            ->setEnabled(!folder->text().trimmed().isEmpty() && !checked_ids().empty() && format->count() > 0);
    };
    update();
    QObject::connect(folder, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(list, &QListWidget::itemChanged, &dialog, update);

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    ExportDocumentsFolderChoice choice;
    choice.ids = checked_ids();
    if (choice.ids.empty()) {
        return std::nullopt;
    }
    choice.folder = QDir::fromNativeSeparators(folder->text());
    choice.extension = format->currentData().toString();
    choice.naming.prefix = prefix->text();
    choice.naming.start = start->value();
    choice.naming.digits = digits->value();
    choice.existing_files =
        existing->currentIndex() == 1 ? ExportDocumentsExistingFiles::overwrite : ExportDocumentsExistingFiles::add;
    settings.setValue(kFolderKey, folder->text());
    if (default_prefix.isEmpty()) {
        settings.setValue(kPrefixKey, prefix->text());
    }
    settings.setValue(kStartKey, start->value());
    settings.setValue(kPaddingKey, digits->value());
    settings.setValue(kFormatKey, choice.extension);
    settings.setValue(kExistingKey, existing->currentData().toString());
    return choice;
}

}  // namespace velmor::ui

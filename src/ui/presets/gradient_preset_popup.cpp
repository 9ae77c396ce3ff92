#include "ui/presets/gradient_preset_popup.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

constexpr int kIdRole = Qt::UserRole;

// Folder headers (not selectable) followed by their presets, in library order.
void fill_entries(QListWidget& list, const GradientLibrary& library) {
    list.setIconSize(QSize(112, 28));
    QString folder;
    bool first = true;
    for (const GradientLibraryEntry& entry : library.entries()) {
        if (first || entry.folder != folder) {
            folder = entry.folder;
            first = false;
            if (!folder.isEmpty()) {
                auto* header = new QListWidgetItem(folder, &list);
                header->setFlags(Qt::ItemIsEnabled);
                QFont font = header->font();
                font.setBold(true);
                header->setFont(font);
            }
        }
        // Names come from files: QListWidget shows them as plain text.
        auto* item = new QListWidgetItem(QIcon(entry.thumbnail), entry.name, &list);
        item->setData(kIdRole, entry.id);
        item->setToolTip(entry.name.toHtmlEscaped());
    }
}

const GradientLibraryEntry* entry_of(const GradientLibrary& library, const QString& id) {
    for (const GradientLibraryEntry& entry : library.entries()) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

void show_gradient_preset_popup(QWidget* button, const GradientLibrary& library,
                                std::function<void(const GradientLibraryEntry&)> chosen, std::function<void()> manage) {
    if (button == nullptr) {
        return;
    }
    auto* popup = new QFrame(button, Qt::Popup);
    popup->setObjectName(QStringLiteral("gradientPresetPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* list = new QListWidget(popup);
    list->setObjectName(QStringLiteral("gradientPresetList"));
    fill_entries(*list, library);
    layout->addWidget(list);
    auto* manage_button = new QPushButton(QObject::tr("Manage Gradients..."), popup);
    manage_button->setObjectName(QStringLiteral("gradientPresetManageButton"));
    layout->addWidget(manage_button);
    const GradientLibrary* source = &library;
    QObject::connect(list, &QListWidget::itemClicked, popup, [popup, source, chosen](QListWidgetItem* item) {
        const GradientLibraryEntry* entry = entry_of(*source, item->data(kIdRole).toString());
        if (entry == nullptr) {
            return;
        }
        const GradientLibraryEntry copy = *entry;
        popup->close();
        if (chosen) {
            chosen(copy);
        }
    });
    QObject::connect(manage_button, &QPushButton::clicked, popup, [popup, manage] {
        popup->close();
        if (manage) {
            manage();
        }
    });
    popup->resize(300, 320);
    popup->move(button->mapToGlobal(QPoint(0, button->height())));
    popup->show();
}

QString request_gradient_manager(QWidget* parent, const GradientLibrary& library, const QString& selected_id,
                                 const std::optional<GradientDefinition>& /*current*/) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("gradientManagerDialog"));
    dialog.setWindowTitle(QObject::tr("Gradient Manager"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("gradientManagerList"));
    fill_entries(*list, library);
    for (int row = 0; row < list->count(); ++row) {
        if (!selected_id.isEmpty() && list->item(row)->data(kIdRole).toString() == selected_id) {
            list->setCurrentRow(row);
        }
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (exec_dialog(dialog) != QDialog::Accepted || list->currentItem() == nullptr) {
        return {};
    }
    return list->currentItem()->data(kIdRole).toString();
}

}  // namespace velmor::ui

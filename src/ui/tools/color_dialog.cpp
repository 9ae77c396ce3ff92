#include "ui/tools/color_dialog.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmor::ui {

VelmorColorPicker::VelmorColorPicker(const QColor& initial, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("velmorAdvancedColorPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chooser_ = new QColorDialog(initial, this);
    chooser_->setObjectName(QStringLiteral("velmorColorChooser"));
    chooser_->setWindowFlags(Qt::Widget);
    chooser_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    layout->addWidget(chooser_);
    connect(chooser_, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
        if (!signalsBlocked()) {
            emit color_changed(color);
        }
    });
}

QColor VelmorColorPicker::current_color() const { return chooser_->currentColor(); }

void VelmorColorPicker::set_current_color(const QColor& color) { chooser_->setCurrentColor(color); }

QDialog* create_velmor_color_panel(QWidget* parent, const QColor& initial, const QString& title,
                                   std::function<void(const QColor&)> on_pick,
                                   QDialogButtonBox::StandardButtons buttons) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("velmorColorDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->setModal(false);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* picker = new VelmorColorPicker(initial, dialog);
    layout->addWidget(picker);
    auto* box = new QDialogButtonBox(buttons, dialog);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::clicked, dialog, [dialog] { dialog->close(); });
    if (on_pick) {
        QObject::connect(picker, &VelmorColorPicker::color_changed, dialog,
                         [on_pick = std::move(on_pick)](const QColor& color) { on_pick(color); });
    }
    return dialog;
}

}  // namespace velmor::ui

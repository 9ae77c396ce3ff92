/*
 * Assembles the window from a picker above a button box, both owned by the dialog, and forwards
 * the picker's colour changes to the caller's callback. Showing the window is left to the caller.
 */
#include "ui/tools/color_dialog.h"

#include <QVBoxLayout>

namespace velmor::ui {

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
    // Whichever button is clicked only closes the window; colours already passed to on_pick are
    // not taken back.
    QObject::connect(box, &QDialogButtonBox::clicked, dialog, [dialog] { dialog->close(); });
    // Calling an empty std::function throws, so none is connected.
    if (on_pick) {
        QObject::connect(picker, &VelmorColorPicker::currentColorChanged, dialog,
                         [on_pick = std::move(on_pick)](const QColor& color) { on_pick(color); });
    }
    return dialog;
}

}  // namespace velmor::ui

/*
 * Wraps the colour picker in two kinds of dialog. A request lives on the caller's stack, runs
 * until it is finished and returns the colour; a panel lives on the heap, returns to the caller at
 * once and reports changes through a callback. Only requests register in the shared open_request()
 * pointer, so the functions that look up or recolour the open dialog never see a panel. Colours
 * are made opaque RGB on their way into the picker and out to callers.
 */
#include "ui/dialogs/color_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

constexpr QSize kColorDialogSize(640, 450);

// The QPointer clears itself when the request's stack dialog is destroyed, so no return path has
// to reset it.
QPointer<QDialog>& open_request() {
    static QPointer<QDialog> dialog;
    return dialog;
}

// Converting to RGB first also makes the comparison with the starting colour meaningful, since
// QColor equality takes the colour model and alpha into account.
QColor opaque_rgb(const QColor& color) {
    QColor rgb = color.toRgb();
    rgb.setAlpha(255);
    return rgb;
}

}  // namespace

std::optional<QColor> request_velmor_color(QWidget* parent, const QColor& initial, const QString& title,
                                           const std::function<void(const QColor&)>& preview, bool* picked) {
    if (picked != nullptr) {
        *picked = false;
    }
    // Events keep running while a request waits, so a second one can arrive before the first
    // returns. It gets no colour, and its picked flag stays false.
    if (QDialog* open = open_request().data()) {
        open->show();
        open->raise();
        open->activateWindow();
        return std::nullopt;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorColorDialog"));
    set_dialog_position_memory_id(dialog, QStringLiteral("velmorColorRequestDialog"));
    dialog.resize(kColorDialogSize);
    open_request() = &dialog;
    auto* outer = new QVBoxLayout(&dialog);
    QVBoxLayout* content = install_dark_dialog_chrome(dialog, outer, title, DialogChromeCloseMode::Close);
    dialog.setWindowTitle(title);
    auto* picker = new VelmorColorPicker(opaque_rgb(initial), &dialog);
    content->addWidget(picker, 1);
    // The picker reports its starting colour once as it settles; until the
    // colour first moves off it, that is no pick.
    bool moved = false;
    const QColor start = opaque_rgb(initial);
    // With a red start, a first report of red is dropped; blue then sets moved and is previewed,
    // and a later return to red is previewed too, because moved stays true.
    const auto selected = [picked, &preview, &moved, start](const QColor& color) {
        if (!moved && opaque_rgb(color) == start) {
            return;
        }
        moved = true;
        if (picked != nullptr) {
            *picked = true;
        }
        if (preview) {
            preview(opaque_rgb(color));
        }
    };
    QObject::connect(picker, &VelmorColorPicker::colorSelected, &dialog, selected);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    content->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Accepting the surrounding dialog keeps the colour even when this request itself does not end
    // as Accepted, so the flag is tested beside the result.
    bool parent_accepted = false;
    if (auto* surrounding = parent != nullptr ? qobject_cast<QDialog*>(parent->window()) : nullptr) {
        QObject::connect(surrounding, &QDialog::accepted, &dialog, [&parent_accepted] { parent_accepted = true; });
    }
    const int result = run_non_modal_dialog(dialog);
    if (result == QDialog::Accepted || parent_accepted) {
        // Read from the picker rather than from the last pick: OK without any pick returns the
        // opaque starting colour while picked is still false.
        return opaque_rgb(picker->currentColor());
    }
    return std::nullopt;
}

QDialog* create_velmor_color_panel(QWidget* parent, const QColor& initial, const QString& title,
                                   std::function<void(const QColor&)> on_pick,
                                   QDialogButtonBox::StandardButtons buttons) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("velmorColorDialog"));
    dialog->setWindowModality(Qt::NonModal);
    // Closing frees the dialog and its children, so a caller that keeps the pointer needs a
    // guarded one such as QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->resize(kColorDialogSize);
    auto* outer = new QVBoxLayout(dialog);
    QVBoxLayout* content = install_dark_dialog_chrome(*dialog, outer, title, DialogChromeCloseMode::Close);
    dialog->setWindowTitle(title);
    auto* picker = new VelmorColorPicker(opaque_rgb(initial), dialog);
    content->addWidget(picker, 1);
    if (on_pick) {
        // Copies of the connected lambda share this one callable, and with it any state it holds;
        // the last copy frees it.
        auto shared = std::make_shared<std::function<void(const QColor&)>>(std::move(on_pick));
        QObject::connect(picker, &VelmorColorPicker::currentColorChanged, dialog,
                         [shared](const QColor& color) { (*shared)(opaque_rgb(color)); });
    }
    auto* box = new QDialogButtonBox(buttons, dialog);
    content->addWidget(box);
    // Both button roles merely close the window: colours were already delivered as they changed,
    // and nothing is restored here.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::close);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    remember_dialog_position(*dialog);
    return dialog;
}

QString color_button_style(const QColor& color) {
    // HSL lightness runs from 0 to 255 and the split is at its middle: a grey of 200 gets black
    // text, a grey of 60 white.
    const QString text = color.toHsl().lightness() > 127 ? QStringLiteral("black") : QStringLiteral("white");
    return QStringLiteral("QPushButton { background: rgb(%1, %2, %3); color: %4; border: 1px solid @text_bright; "
                          "border-radius: 0; min-width: 26px; max-width: 26px; min-height: 24px; max-height: 24px; "
                          "font-weight: 700; padding: 0; } QPushButton:hover { border-color: @accent_bright; }")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(text);
}

QDialog* open_color_picker_dialog() { return open_request().data(); }

bool apply_color_to_open_color_picker(const QColor& color) {
    QDialog* dialog = open_request().data();
    // A request that exists but is hidden does not take the colour, and false tells the caller so.
    if (dialog == nullptr || !dialog->isVisible()) {
        return false;
    }
    auto* picker = dialog->findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"));
    if (picker == nullptr) {
        return false;
    }
    picker->setCurrentColor(opaque_rgb(color));
    return true;
}

// The walk follows parentWidget() past window borders, so a widget in a child window of the picker
// is found as well; a null widget gives null.
VelmorColorPicker* color_picker_ancestor_of(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* picker = qobject_cast<VelmorColorPicker*>(w)) {
            return picker;
        }
    }
    return nullptr;
}

}  // namespace velmor::ui

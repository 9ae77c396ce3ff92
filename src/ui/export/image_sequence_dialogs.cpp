// The Export Image Sequence choices and the Image Sequence to Layers
// confirmation, two small dialogs with the same button row.

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/image_sequence_naming.h"

namespace velmor::ui {

namespace {

// Looks the string up under the "QObject" translation context, so the catalogue entries must be
// filed there; without a translation the source text is shown.
QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

// Ok and Cancel end the dialog with Accepted or Rejected, which the callers test after running it.
// The row is appended to the layout, so it has to be added after all other content to sit at the
// bottom.
void add_sequence_dialog_buttons(QVBoxLayout& layout, QDialog& dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(box);
}

// Gives the dialog its name, title and frame, and returns the layout that the caller fills with
// its own widgets.
QVBoxLayout* framed(QDialog& dialog, const QString& object_name, const QString& title) {
    dialog.setObjectName(object_name);
    QVBoxLayout* content = install_dark_dialog_chrome(dialog, new QVBoxLayout(&dialog), title,
                                                      DialogChromeCloseMode::Close);
    content->setSpacing(10);
    return content;
}

}  // namespace

// Runs the dialog and returns the choice, or nothing if it was not accepted. The result starts as
// a copy of the proposed naming, so settings the dialog does not show pass through unchanged.
std::optional<ImageSequenceExportChoice> prompt_image_sequence_export_options(QWidget* parent,
                                                                              const QStringList& visible_names,
                                                                              const QStringList& all_names,
                                                                              const ImageSequenceNaming& proposed,
                                                                              const QString& extension) {
    QDialog dialog(parent);
    QVBoxLayout* content = framed(dialog, QStringLiteral("imageSequenceExportDialog"), text("Export Image Sequence"));
    dialog.resize(360, 260);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    auto* info = new QLabel(&dialog);
    info->setObjectName(QStringLiteral("imageSequenceInfoLabel"));
    info->setWordWrap(true);
    auto* visible_radio = new QRadioButton(text("Export visible layers only"), &dialog);
    visible_radio->setObjectName(QStringLiteral("imageSequenceVisibleLayersRadio"));
    auto* all_radio = new QRadioButton(text("Export all layers"), &dialog);
    all_radio->setObjectName(QStringLiteral("imageSequenceAllLayersRadio"));
    auto* numbered_radio = new QRadioButton(text("Numbered files"), &dialog);
    numbered_radio->setObjectName(QStringLiteral("imageSequenceNumberedRadio"));
    auto* names_radio = new QRadioButton(text("Layer names"), &dialog);
    names_radio->setObjectName(QStringLiteral("imageSequenceLayerNamesRadio"));
    // Grouped before anything is checked: radio buttons of one parent would
    // otherwise exclude each other across both rows.
    auto* layer_group = new QButtonGroup(&dialog);
    layer_group->addButton(visible_radio);
    layer_group->addButton(all_radio);
    auto* naming_group = new QButtonGroup(&dialog);
    naming_group->addButton(numbered_radio);
    naming_group->addButton(names_radio);
    // With no visible layer the first option cannot be picked, so all layers are preselected and
    // visible_only comes back false.
    if (visible_names.isEmpty()) {
        visible_radio->setEnabled(false);
        all_radio->setChecked(true);
    } else {
        visible_radio->setChecked(true);
    }
    numbered_radio->setChecked(true);
    auto* start_spin = new QSpinBox(&dialog);
    start_spin->setObjectName(QStringLiteral("imageSequenceStartSpin"));
    // The range is set before the value, because a spin box starts with 0 to 99 and would cut a
    // proposed start of 1000 down to 99. A proposal outside the new range is still clamped.
    start_spin->setRange(0, 999999);
    start_spin->setValue(proposed.start);
    configure_dialog_spinbox(start_spin, 88);
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("imageSequencePreviewLabel"));
    preview->setWordWrap(true);
    form->addRow(info);
    form->addRow(visible_radio);
    form->addRow(all_radio);
    form->addRow(numbered_radio, start_spin);
    form->addRow(names_radio);
    form->addRow(preview);
    content->addLayout(form);
    add_sequence_dialog_buttons(*content, dialog);

    // Recomputes the labels from the current widget states. It captures locals by reference, which
    // works because the signals arrive while the dialog runs inside this function.
    const auto update = [&] {
        start_spin->setEnabled(numbered_radio->isChecked());
        ImageSequenceNaming working = proposed;
        working.use_names = names_radio->isChecked();
        working.start = start_spin->value();
        const bool visible_only = visible_radio->isChecked();
        const QStringList& names = visible_only ? visible_names : all_names;
        info->setText((visible_only ? text("%1 images, one per visible top-level layer")
                                    : text("%1 images, one per top-level layer"))
                          .arg(names.size()));
        // Builds the names from the selected layers and the working copy of the naming, so the
        // preview follows every edit before anything is accepted.
        const QStringList files = image_sequence_file_names(names, working, extension);
        if (files.isEmpty()) {
            preview->clear();
        } else if (files.size() == 1) {
            preview->setText(files.front());
        } else {
            // Passing both names in one arg call replaces the markers in a single pass, so a layer
            // name that itself contains "%2" is shown as it is. Three files appear as the first
            // and the third.
            preview->setText(QStringLiteral("%1 ... %2").arg(files.front(), files.back()));
        }
    };
    // Called once by hand, since the initial checks were made before the connections and the
    // labels are still empty.
    update();
    // One button of each pair is enough: the groups are exclusive, so choosing the other button
    // toggles this one off and fires the same signal.
    QObject::connect(visible_radio, &QRadioButton::toggled, &dialog, update);
    QObject::connect(numbered_radio, &QRadioButton::toggled, &dialog, update);
    QObject::connect(start_spin, &QSpinBox::valueChanged, &dialog, update);

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The widgets still exist after the dialog has closed and are read directly. The start number
    // is returned even when layer names were chosen.
    ImageSequenceExportChoice choice;
    choice.naming = proposed;
    choice.naming.use_names = names_radio->isChecked();
    choice.naming.start = start_spin->value();
    choice.visible_only = visible_radio->isChecked();
    return choice;
}

// Only asks for confirmation: true means Ok, and the order of the paths cannot be changed here.
bool prompt_image_sequence_import_options(QWidget* parent, const QStringList& paths, QSize canvas_size) {
    QDialog dialog(parent);
    QVBoxLayout* content = framed(dialog, QStringLiteral("imageSequenceImportDialog"), text("Image Sequence to Layers"));
    dialog.resize(360, 320);
    auto* count = new QLabel(&dialog);
    count->setObjectName(QStringLiteral("imageSequenceCountLabel"));
    count->setWordWrap(true);
    // A default-constructed QSize is -1 by -1, so a caller without a canvas gets the text without
    // dimensions.
    if (canvas_size.width() >= 0 && canvas_size.height() >= 0) {
        count->setText(text("%1 images will import as layers on a %2 x %3 px canvas, in this order:")
                           .arg(paths.size())
                           .arg(canvas_size.width())
                           .arg(canvas_size.height()));
    } else {
        count->setText(text("%1 images will import as layers, in this order:").arg(paths.size()));
    }
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("imageSequenceFileList"));
    // Without selection and focus the list is display only, and the keyboard stays with the
    // buttons.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    for (const QString& path : paths) {
        // Shows only the file name, so files of the same name from different folders look alike.
        list->addItem(QFileInfo(path).fileName());
    }
    content->addWidget(count);
    // The stretch factor gives extra height to the list and not to the label.
    content->addWidget(list, 1);
    add_sequence_dialog_buttons(*content, dialog);
    return exec_dialog(dialog) == QDialog::Accepted;
}

}  // namespace velmor::ui

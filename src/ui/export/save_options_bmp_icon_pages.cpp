// The icon and cursor page (sizes, scaling, hotspot) and the BMP page
// (depth and palette) of the per-format prompt.

#include <QBoxLayout>
#include <QCoreApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <vector>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/save_options_dialogs_p.h"

namespace velmor::ui::save_options {

namespace {

// The group gets a vertical layout at once, so callers can add rows through group->layout().
// Groups appear in the order of these calls.
QGroupBox* add_group(QVBoxLayout* content, QDialog& dialog, const QString& title, int spacing) {
    auto* group = new QGroupBox(title, &dialog);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(spacing);
    content->addWidget(group);
    return group;
}

// A stored value outside 0 to 255 is shown at the nearer end, for example 300 as 255.
QSpinBox* add_hotspot_spin(QFormLayout* form, QDialog& dialog, const QString& label, const char* name, int value) {
    auto* spin = new QSpinBox(&dialog);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, 255);
    spin->setValue(std::clamp(value, 0, 255));
    configure_dialog_spinbox(spin, 88);
    form->addRow(label, spin);
    return spin;
}

}  // namespace

// Works on its own copy of the options and returns it only when the dialog is accepted, so a
// cancel gives nullopt and leaves the caller's options alone. The cursor variant adds the hotspot
// rows and has its own title and object name.
std::optional<ImageSaveOptions> run_icon_page(const PageRequest& request, ImageSaveOptions options) {
    const bool cursor = is_cur_extension(request.extension);
    QDialog dialog(request.parent);
    dialog.setObjectName(cursor ? QStringLiteral("curSaveOptionsDialog") : QStringLiteral("icoSaveOptionsDialog"));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, cursor ? tr("Cursor Options") : tr("Icon Options"));
    dialog.resize(360, cursor ? 330 : 280);

    // Offers the standard sizes plus those in the options that are not among them, so a custom
    // size gets a check box and is not lost on saving. Searching the growing list also keeps a
    // size repeated in the options from appearing twice.
    std::vector<int> sides(kIcoSizeChoices.begin(), kIcoSizeChoices.end());
    for (const int side : options.ico_sizes) {
        if (std::find(sides.begin(), sides.end(), side) == sides.end()) {
            sides.push_back(side);
        }
    }
    std::sort(sides.begin(), sides.end());
    QGroupBox* sizes_group = add_group(content, dialog, tr("Sizes"), 4);
    std::vector<std::pair<int, QCheckBox*>> checks;
    for (const int side : sides) {
        // Both %1 marks take the same number, so 32 gives "32 x 32".
        auto* check = new QCheckBox(tr("%1 x %1").arg(side), sizes_group);
        check->setObjectName(QStringLiteral("icoSize%1Check").arg(side));
        check->setChecked(std::find(options.ico_sizes.begin(), options.ico_sizes.end(), side) !=
                          options.ico_sizes.end());
        sizes_group->layout()->addWidget(check);
        checks.emplace_back(side, check);
    }

    QFormLayout* form = add_page_form(content);
    auto* resample = new QComboBox(&dialog);
    resample->setObjectName(QStringLiteral("icoResampleCombo"));
    // The item data are the numbers of IcoResample and are cast back after the dialog, so they
    // must match that enum.
    resample->addItem(tr("Auto (recommended)"), 0);
    resample->addItem(tr("Nearest neighbor"), 1);
    resample->addItem(tr("Smooth"), 2);
    // A value without a row gives -1, which max turns into the first row, Auto.
    resample->setCurrentIndex(std::max(resample->findData(static_cast<int>(options.ico_resample)), 0));
    form->addRow(tr("Scaling:"), resample);
    // Stay null for icons; later uses are guarded by `cursor`.
    QSpinBox* hotspot_x = nullptr;
    QSpinBox* hotspot_y = nullptr;
    if (cursor) {
        hotspot_x = add_hotspot_spin(form, dialog, tr("Hotspot X:"), "curHotspotXSpin", options.cur_hotspot_x);
        hotspot_y = add_hotspot_spin(form, dialog, tr("Hotspot Y:"), "curHotspotYSpin", options.cur_hotspot_y);
        auto* note = new QLabel(tr("Hotspot is in pixels of the largest size; smaller sizes scale it."), &dialog);
        note->setWordWrap(true);
        form->addRow(note);
    }
    // Icons never carry the export section.
    QDialogButtonBox* buttons = add_dialog_buttons(content, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Keeps OK disabled while no size is ticked, so an accepted dialog has at least one size. The
    // list and the button pointer are copied into the lambda because each connection below holds
    // its own copy.
    const auto follow = [checks, ok] {
        ok->setEnabled(std::any_of(checks.begin(), checks.end(), [](const auto& each) {
            return each.second->isChecked();
        }));
    };
    // Sets the starting state, since no toggle has happened yet and the options may hold no sizes.
    follow();
    for (const auto& [side, check] : checks) {
        QObject::connect(check, &QCheckBox::toggled, &dialog, follow);
    }
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Rebuilt from the check boxes, which were created in sorted order, so the sizes come out
    // ascending whatever order they had before.
    options.ico_sizes.clear();
    for (const auto& [side, check] : checks) {
        if (check->isChecked()) {
            options.ico_sizes.push_back(side);
        }
    }
    options.ico_resample = static_cast<IcoResample>(resample->currentData().toInt());
    if (cursor) {
        // Compared before the new values are stored, otherwise no difference could be seen. A
        // changed hotspot stops counting as taken from the layers; an unchanged one leaves the
        // flag as it was.
        if (hotspot_x->value() != options.cur_hotspot_x || hotspot_y->value() != options.cur_hotspot_y) {
            options.cur_hotspot_from_layers = false;
        }
        options.cur_hotspot_x = hotspot_x->value();
        options.cur_hotspot_y = hotspot_y->value();
    }
    return options;
}

// Offers depth and palette as two radio groups, with one rule that keeps their combination valid
// while the user clicks. As on the icon page, the options are a copy and a cancel gives nullopt.
std::optional<ImageSaveOptions> run_bmp_page(const PageRequest& request, ImageSaveOptions options) {
    QDialog dialog(request.parent);
    dialog.setObjectName(QStringLiteral("bmpSaveOptionsDialog"));
    QVBoxLayout* content = create_options_dialog_chrome(dialog, tr("BMP Options"));
    dialog.resize(420, 360);

    // The id is both the button's id in its group and the number cast to the BMP enum on return,
    // so ids must follow the enums and not the order on screen.
    struct Choice {
        int id;
        const char* text;
        const char* name;
    };
    QGroupBox* depth_box = add_group(content, dialog, tr("Color depth"), 4);
    auto* depth = new QButtonGroup(&dialog);
    depth->setExclusive(true);
    for (const Choice& c : {Choice{0, QT_TRANSLATE_NOOP("QObject", "32-bit with alpha"), "bmpEncodingRgba32Radio"},
                            Choice{1, QT_TRANSLATE_NOOP("QObject", "24-bit RGB"), "bmpEncodingRgb24Radio"},
                            Choice{2, QT_TRANSLATE_NOOP("QObject", "8-bit indexed"), "bmpEncodingIndexed8Radio"},
                            Choice{3, QT_TRANSLATE_NOOP("QObject", "4-bit indexed"), "bmpEncodingIndexed4Radio"},
                            Choice{4, QT_TRANSLATE_NOOP("QObject", "2-bit indexed (compatibility)"),
                                   "bmpEncodingIndexed2Radio"}}) {
        auto* radio = new QRadioButton(tr(c.text), depth_box);
        radio->setObjectName(QString::fromLatin1(c.name));
        // The id given here is what checkedId answers later. An encoding with no matching button
        // falls back to id 0 below.
        depth->addButton(radio, c.id);
        depth_box->layout()->addWidget(radio);
    }
    (depth->button(static_cast<int>(options.bmp_encoding)) != nullptr
         ? depth->button(static_cast<int>(options.bmp_encoding))
         : depth->button(0))
        ->setChecked(true);

    QGroupBox* palette_box = add_group(content, dialog, tr("Indexed colors"), 6);
    auto* palette = new QButtonGroup(&dialog);
    palette->setExclusive(true);
    for (const Choice& c : {Choice{0, QT_TRANSLATE_NOOP("QObject", "Exact colors"), "bmpPaletteExactRadio"},
                            Choice{1, QT_TRANSLATE_NOOP("QObject", "Reduce colors automatically"),
                                   "bmpPaletteQuantizeRadio"},
                            Choice{2, QT_TRANSLATE_NOOP("QObject", "Use palette file"), "bmpPaletteFileRadio"}}) {
        auto* radio = new QRadioButton(tr(c.text), palette_box);
        radio->setObjectName(QString::fromLatin1(c.name));
        palette->addButton(radio, c.id);
        palette_box->layout()->addWidget(radio);
    }
    (palette->button(static_cast<int>(options.bmp_palette_mode)) != nullptr
         ? palette->button(static_cast<int>(options.bmp_palette_mode))
         : palette->button(0))
        ->setChecked(true);
    auto* path_row = new QWidget(palette_box);
    path_row->setObjectName(QStringLiteral("bmpPalettePathRow"));
    auto* path_layout = new QHBoxLayout(path_row);
    path_layout->setContentsMargins(0, 0, 0, 0);
    path_layout->setSpacing(8);
    auto* path_edit = new QLineEdit(options.bmp_palette_path, path_row);
    path_edit->setObjectName(QStringLiteral("bmpPalettePathEdit"));
    auto* browse = new QPushButton(tr("Browse..."), path_row);
    browse->setObjectName(QStringLiteral("bmpPaletteBrowseButton"));
    path_layout->addWidget(path_edit, 1);
    path_layout->addWidget(browse);
    palette_box->layout()->addWidget(path_row);

    // Filled in by finish_options_dialog through its last argument. That call comes after both
    // groups so that its part follows them in the dialog.
    QDialogButtonBox* buttons = nullptr;
    const std::optional<ExportSectionWidgets> section = finish_options_dialog(
        content, dialog, request.show_export_section, request.extension, request.canvas_size, &buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);

    // Brings the palette controls in line with the chosen depth. For 32-bit and 24-bit all three
    // palette modes are disabled and Exact is checked, so a former choice is not restored on going
    // back to an indexed depth. 2-bit allows Exact and Reduce only, while 8-bit and 4-bit allow a
    // palette file too.
    const auto rule = [=] {
        const int d = depth->checkedId();
        const bool indexed = d == 2 || d == 3 || d == 4;
        // The box and Browse stay enabled at every depth, because Browse itself switches to a
        // depth that can use a palette file.
        palette_box->setEnabled(true);
        browse->setEnabled(true);
        palette->button(0)->setEnabled(indexed);
        palette->button(1)->setEnabled(indexed);
        palette->button(2)->setEnabled(d == 2 || d == 3);
        bool path_on = false;
        // A file mode left over from 8-bit would be checked but disabled at 2-bit, so it falls
        // back to Exact.
        if (!indexed || (d == 4 && palette->checkedId() == 2)) {
            palette->button(0)->setChecked(true);
        } else {
            path_on = palette->checkedId() == 2;
        }
        path_edit->setEnabled(path_on);
        // With a palette file selected, a path is required: 8-bit, file mode and a path of blanks
        // keep OK disabled until something is typed.
        ok->setEnabled(!path_on || !path_edit->text().trimmed().isEmpty());
    };
    rule();
    // idClicked reports user clicks and not setChecked calls, so the rule can check buttons itself
    // without calling itself again.
    QObject::connect(depth, &QButtonGroup::idClicked, &dialog, [rule](int) { rule(); });
    QObject::connect(palette, &QButtonGroup::idClicked, &dialog, [rule](int) { rule(); });
    QObject::connect(path_edit, &QLineEdit::textChanged, &dialog, [rule](const QString&) { rule(); });
    // Selects 8-bit and the palette file first. Those calls send no idClicked, so the rule is run
    // by hand before the file dialog opens. Both selections stay even if no file is picked.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [=, &dialog] {
        depth->button(2)->setChecked(true);
        palette->button(2)->setChecked(true);
        rule();
        const QString answer = get_open_file_name(&dialog, tr("Choose Palette"), path_edit->text(),
                                                  tr("Palette Files (*.bmp *.pal);;All Files (*.*)"), nullptr,
                                                  QStringLiteral("bmpChoosePaletteFileDialog"));
        // A cancelled file dialog keeps the path already entered. A new path goes through
        // textChanged, which runs the rule and enables OK.
        if (!answer.isEmpty()) {
            path_edit->setText(answer);
        }
    });
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    const int d = depth->checkedId();
    int mode = palette->checkedId();
    // Repeats the rule on the final values, so the result does not pair a palette mode with an
    // unindexed depth or a palette file with 2-bit.
    if ((d != 2 && d != 3 && d != 4) || (d == 4 && mode == 2)) {
        mode = 0;
    }
    options.bmp_encoding = static_cast<bmp::BmpEncoding>(d);
    options.bmp_palette_mode = static_cast<bmp::BmpPaletteMode>(mode);
    // Kept even when no palette file is used, so the path is there the next time these options are
    // shown. Trimmed like the text in the OK test.
    options.bmp_palette_path = path_edit->text().trimmed();
    // Without an export section its options keep the values they came with.
    if (section.has_value()) {
        apply_export_section(options, *section);
    }
    return options;
}

}  // namespace velmor::ui::save_options

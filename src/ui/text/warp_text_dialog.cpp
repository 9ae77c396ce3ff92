/*
 * Builds the modal dialog, fills it from the given warp and runs it until it is accepted or
 * dismissed. The widgets hold the working state: one lambda reads them into a fresh TextWarp, both
 * for the preview and for the result. A slider and its spin box mirror one another under a shared
 * flag, so one user change leads to one preview. The order of setup matters: the widgets are
 * filled before their signals are connected, then the enabled state is set and the first preview
 * sent by hand.
 */
#include "ui/text/warp_text_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/shell/localization.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

struct SliderRow {
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
};

// The widgets belong to the dialog, so the returned pointers stay good as long as it does. Nothing
// links slider and spin box here; the caller connects them.
SliderRow add_slider_row(QDialog& dialog, QVBoxLayout& layout, const QString& label, const char* slider_name,
                         const char* spin_name) {
    layout.addWidget(new QLabel(label, &dialog));
    auto* row = new QHBoxLayout;
    SliderRow out;
    out.slider = new QSlider(Qt::Horizontal, &dialog);
    out.slider->setObjectName(QLatin1String(slider_name));
    out.slider->setRange(-100, 100);
    out.slider->setValue(0);
    out.spin = new QSpinBox(&dialog);
    out.spin->setObjectName(QLatin1String(spin_name));
    out.spin->setRange(-100, 100);
    out.spin->setValue(0);
    out.spin->setSuffix(percent_suffix());
    row->addWidget(out.slider, 1);
    row->addWidget(out.spin, 0);
    layout.addLayout(row);
    return out;
}

// Halves away from zero, as std::lround does.
[[nodiscard]] int rounded_amount(double value) {
    // NaN and the infinities become 0. The clamp keeps the value within what an int can hold
    // before the cast; the spin box then narrows it further, so 150.4 becomes 150 here and 100 in
    // the box.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(value, -1.0e6, 1.0e6)));
}

}  // namespace

std::optional<TextWarp> request_text_warp(QWidget* parent, const TextWarp& warp,
                                          const std::function<void(const TextWarp&)>& preview) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("warpTextDialog"));
    dialog.setWindowTitle(QObject::tr("Warp Text"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* style = new QComboBox(&dialog);
    style->setObjectName(QStringLiteral("warpTextStyleCombo"));
    style->addItem(QObject::tr("None"), QStringLiteral("warpNone"));
    style->insertSeparator(style->count());
    for (const auto& [label, id] : kWarpStyles) {
        style->addItem(translate_data_text(label), QString::fromLatin1(id));
        const std::string_view name(id);
        // Splits the styles into groups of seven, four and four. A separator takes a row of its
        // own, so a row number is not an index into kWarpStyles; the id in the item data
        // identifies the style.
        if (name == "warpShellUpper" || name == "warpRise") {
            style->insertSeparator(style->count());
        }
    }
    form->addRow(QObject::tr("Style:"), style);
    auto* orientation = new QHBoxLayout;
    auto* horizontal = new QRadioButton(QObject::tr("Horizontal"), &dialog);
    horizontal->setObjectName(QStringLiteral("warpTextHorizontalRadio"));
    auto* vertical = new QRadioButton(QObject::tr("Vertical"), &dialog);
    vertical->setObjectName(QStringLiteral("warpTextVerticalRadio"));
    orientation->addWidget(horizontal);
    orientation->addWidget(vertical);
    orientation->addStretch();
    form->addRow(new QLabel(&dialog), orientation);
    layout->addLayout(form);
    const std::array<SliderRow, 3> rows{
        add_slider_row(dialog, *layout, QObject::tr("Bend:"), "warpTextBendSlider", "warpTextBendSpin"),
        add_slider_row(dialog, *layout, QObject::tr("Horizontal Distortion:"), "warpTextHorizontalDistortionSlider",
                       "warpTextHorizontalDistortionSpin"),
        add_slider_row(dialog, *layout, QObject::tr("Vertical Distortion:"), "warpTextVerticalDistortionSlider",
                       "warpTextVerticalDistortionSpin"),
    };
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const int found = style->findData(QString::fromStdString(warp.style), Qt::UserRole, Qt::MatchExactly |
                                                                                        Qt::MatchCaseSensitive);
    // A style id that is not in the list selects row 0, None.
    style->setCurrentIndex(found >= 0 ? found : 0);
    (warp.orientation == "Vrtc" ? vertical : horizontal)->setChecked(true);
    const std::array<double, 3> amounts{warp.bend, warp.horizontal_distortion, warp.vertical_distortion};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].spin->setValue(rounded_amount(amounts[i]));
        // Read back from the spin box, which has already limited the amount to its range.
        rows[i].slider->setValue(rows[i].spin->value());
    }

    const auto current = [style, vertical, rows] {
        TextWarp out;
        const QString id = style->currentData(Qt::UserRole).toString();
        out.style = id.isEmpty() ? std::string("warpNone") : id.toStdString();
        out.orientation = vertical->isChecked() ? "Vrtc" : "Hrzn";
        out.bend = rows[0].spin->value();
        out.horizontal_distortion = rows[1].spin->value();
        out.vertical_distortion = rows[2].spin->value();
        return out;
    };
    // None disables the other controls but leaves their values, so going back to a style finds the
    // same amounts, and current() still reports them beside "warpNone".
    const auto enable = [style, horizontal, vertical, rows] {
        const bool on = style->currentData(Qt::UserRole).toString() != QStringLiteral("warpNone");
        horizontal->setEnabled(on);
        vertical->setEnabled(on);
        for (const SliderRow& row : rows) {
            row.slider->setEnabled(on);
            row.spin->setEnabled(on);
        }
    };
    auto syncing = std::make_shared<bool>(false);
    const auto changed = [syncing, enable, current, preview] {
        // When a slider moves to 30, its handler sets the flag and writes 30 to the spin box,
        // whose own signal ends here. The handler then clears the flag and calls this again, which
        // sends the one preview.
        if (*syncing) {
            return;
        }
        enable();
        if (preview) {
            preview(current());
        }
    };
    for (const SliderRow& row : rows) {
        QObject::connect(row.slider, &QSlider::valueChanged, &dialog, [row, syncing, changed](int value) {
            if (value != row.spin->value()) {
                *syncing = true;
                row.spin->setValue(value);
                *syncing = false;
            }
            changed();
        });
        QObject::connect(row.spin, &QSpinBox::valueChanged, &dialog, [row, syncing, changed](int value) {
            if (value != row.slider->value()) {
                *syncing = true;
                row.slider->setValue(value);
                *syncing = false;
            }
            changed();
        });
    }
    QObject::connect(style, &QComboBox::currentIndexChanged, &dialog, [changed](int) { changed(); });
    // Radio buttons with the same parent exclude one another, so choosing either one toggles
    // Horizontal; connecting Vertical as well would preview twice per change.
    QObject::connect(horizontal, &QRadioButton::toggled, &dialog, [changed](bool) { changed(); });
    enable();
    if (preview) {
        preview(current());
    }
    append_themed_style(dialog, dialog_spinbox_button_style());
    dialog.adjustSize();
    // Cancelling sends no further preview, so the caller has to drop what it drew from the last
    // one.
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return current();
}

}  // namespace velmor::ui

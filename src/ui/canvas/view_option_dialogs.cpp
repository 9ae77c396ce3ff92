// The Painted Pixel Outline Options and Show Extras Options dialogs.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "ui/canvas/view_options.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/themed_style.h"
#include "ui/tools/color_dialog.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString tr_view(const char* text) {
    return QCoreApplication::translate("velmor::ui::ViewOptionDialogs", text);
}

void style_color_button(QPushButton& button, const QColor& color) {
    set_themed_style(button, QStringLiteral("QPushButton { background-color: %1; border: 1px solid @window_border; "
                                            "min-width: 48px; min-height: 20px; }")
                                 .arg(color.name(QColor::HexRgb)));
}

// The dialog with its themed chrome; the content layout the caller fills.
QVBoxLayout* framed_dialog(QDialog& dialog, const QString& object_name, const QString& title) {
    dialog.setObjectName(object_name);
    auto* outer = new QVBoxLayout(&dialog);
    return install_dark_dialog_chrome(dialog, outer, title, DialogChromeCloseMode::Close);
}

QDialogButtonBox* add_button_box(QDialog& dialog, QVBoxLayout& content, QDialogButtonBox::StandardButtons buttons,
                                 const QString& object_name) {
    content.addSpacing(4);
    auto* box = new QDialogButtonBox(buttons, &dialog);
    box->setObjectName(object_name);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    content.addWidget(box);
    return box;
}

}  // namespace

std::optional<PaintedPixelOutlineStyle> request_painted_pixel_outline_options(
    QWidget* parent, const PaintedPixelOutlineStyle& current,
    const std::function<void(const PaintedPixelOutlineStyle&)>& on_change) {
    PaintedPixelOutlineStyle working = current;
    const auto report = [&] {
        if (on_change) {
            on_change(working);
        }
    };

    QDialog dialog(parent);
    QVBoxLayout* content =
        framed_dialog(dialog, QStringLiteral("paintedPixelOutlineOptionsDialog"), tr_view("Painted Pixel Outline Options"));
    auto* intro = new QLabel(tr_view("The outline only shows on screen. It is never part of the image."), &dialog);
    intro->setObjectName(QStringLiteral("paintedPixelOutlineIntro"));
    content->addWidget(intro);

    auto* form = new QFormLayout;
    auto* color_button = new QPushButton(&dialog);
    color_button->setObjectName(QStringLiteral("paintedPixelOutlineColorButton"));
    color_button->setAccessibleName(tr_view("Outline color"));
    style_color_button(*color_button, painted_pixel_outline_color(working));
    form->addRow(tr_view("Color:"), color_button);
    auto* width = new QSpinBox(&dialog);
    width->setObjectName(QStringLiteral("paintedPixelOutlineWidthSpin"));
    width->setRange(1, 10);
    width->setSingleStep(1);
    width->setSuffix(tr_view(" px"));
    width->setValue(working.width);
    width->setToolTip(tr_view("Width on screen, the same at every zoom"));
    form->addRow(tr_view("Width:"), width);
    content->addLayout(form);

    QDialogButtonBox* box = add_button_box(
        dialog, *content, QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults,
        QStringLiteral("paintedPixelOutlineButtonBox"));

    const auto apply_color = [&](std::optional<QColor> color) {
        if (color.has_value()) {
            color->setAlpha(255);
        }
        working.color = color;
        style_color_button(*color_button, painted_pixel_outline_color(working));
        report();
    };
    QObject::connect(color_button, &QPushButton::clicked, &dialog, [&] {
        const std::optional<QColor> before = working.color;
        const std::optional<QColor> picked =
            request_velmor_color(&dialog, painted_pixel_outline_color(working), tr_view("Painted Pixel Outline Color"),
                                 [&](const QColor& live) { apply_color(live); });
        // A cancelled pick undoes the live preview, back to no colour when there was none.
        apply_color(picked.has_value() ? picked : before);
    });
    QObject::connect(width, &QSpinBox::valueChanged, &dialog, [&](int value) {
        working.width = value;
        report();
    });
    QObject::connect(box->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, &dialog, [&] {
        working = PaintedPixelOutlineStyle{};
        {
            const QSignalBlocker quiet(width);
            width->setValue(working.width);
        }
        style_color_button(*color_button, painted_pixel_outline_color(working));
        report();
    });

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return working;
}

std::optional<std::uint32_t> request_view_extras_options(QWidget* parent, std::uint32_t covered) {
    QDialog dialog(parent);
    QVBoxLayout* content = framed_dialog(dialog, QStringLiteral("viewExtrasOptionsDialog"), tr_view("Show Extras Options"));
    auto* intro = new QLabel(tr_view("View > Extras shows and hides the items ticked here.") + QLatin1Char('\n') +
                                 tr_view("Each item's own View setting still applies."),
                             &dialog);
    intro->setObjectName(QStringLiteral("viewExtrasOptionsIntro"));
    content->addWidget(intro);
    std::vector<std::pair<QCheckBox*, std::uint32_t>> boxes;
    for (const ViewExtraEntry& entry : kViewExtraEntries) {
        auto* check = new QCheckBox(QCoreApplication::translate("velmor::ui::ViewExtras", entry.label), &dialog);
        check->setObjectName(QLatin1String(entry.object_name));
        const auto bit = static_cast<std::uint32_t>(entry.extra);
        check->setChecked((covered & bit) != 0);
        content->addWidget(check);
        boxes.emplace_back(check, bit);
    }
    add_button_box(dialog, *content, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                   QStringLiteral("viewExtrasOptionsButtonBox"));
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    std::uint32_t result = 0;
    for (const auto& [check, bit] : boxes) {
        if (check->isChecked()) {
            result |= bit;
        }
    }
    return result;
}

}  // namespace velmor::ui

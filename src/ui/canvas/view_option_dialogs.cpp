// The Painted Pixel Outline Options, Quick Mask Options and Show Extras Options dialogs.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/canvas/view_options.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Free functions have no `tr()` of their own, so the strings of these dialogs are looked up under
// one fixed context name.
[[nodiscard]] QString tr_view(const char* text) {
    return QCoreApplication::translate("velmor::ui::ViewOptionDialogs", text);
}

// `arg` fills in just the colour; `@window_border` stays in the text for `set_themed_style`. The
// colour is written as #rrggbb, so its alpha plays no part in the swatch.
void style_color_button(QPushButton& button, const QColor& color) {
    set_themed_style(button, QStringLiteral("QPushButton { background-color: %1; border: 1px solid @window_border; "
                                            "min-width: 48px; min-height: 20px; }")
                                 .arg(color.name(QColor::HexRgb)));
}

// The dialog with its themed chrome; the content layout the caller fills.
QVBoxLayout* framed_dialog(QDialog& dialog, const QString& object_name, const QString& title) {
    // The object name is set on the dialog itself, while the returned layout sits within the
    // chrome and is where callers add their widgets.
    dialog.setObjectName(object_name);
    auto* outer = new QVBoxLayout(&dialog);
    return install_dark_dialog_chrome(dialog, outer, title, DialogChromeCloseMode::Close);
}

QDialogButtonBox* add_button_box(QDialog& dialog, QVBoxLayout& content, QDialogButtonBox::StandardButtons buttons,
                                 const QString& object_name) {
    content.addSpacing(4);
    auto* box = new QDialogButtonBox(buttons, &dialog);
    box->setObjectName(object_name);
    // Ok and Cancel end the dialog through these two signals. Restore Defaults has the reset role
    // and raises neither, so it leaves the dialog open and the callers connect its click
    // themselves.
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    content.addWidget(box);
    return box;
}

}  // namespace

// Edits a private copy and reports every change through `on_change` while the dialog is open.
// Cancel returns nothing and sends no closing report, so a caller that applied the live reports
// has to put its earlier style back.
std::optional<PaintedPixelOutlineStyle> request_painted_pixel_outline_options(
    QWidget* parent, const PaintedPixelOutlineStyle& current,
    const std::function<void(const PaintedPixelOutlineStyle&)>& on_change) {
    // Declared before the dialog because the handlers capture it by reference: it has to outlive
    // the widgets that use it.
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
    // Shows the effective colour, which is the theme's guide colour as long as the style has none
    // of its own.
    style_color_button(*color_button, painted_pixel_outline_color(working));
    form->addRow(tr_view("Color:"), color_button);
    auto* width = new QSpinBox(&dialog);
    width->setObjectName(QStringLiteral("paintedPixelOutlineWidthSpin"));
    width->setRange(1, 10);
    width->setSingleStep(1);
    width->setSuffix(tr_view(" px"));
    // Set before the handler below is connected, so filling in the starting value sends no report.
    width->setValue(working.width);
    width->setToolTip(tr_view("Width on screen, the same at every zoom"));
    form->addRow(tr_view("Width:"), width);
    content->addLayout(form);

    QDialogButtonBox* box = add_button_box(
        dialog, *content, QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults,
        QStringLiteral("paintedPixelOutlineButtonBox"));

    // The single way a picked colour enters `working`. An empty optional is a valid choice here
    // and means "follow the theme"; a present colour is forced opaque, then the swatch is redrawn
    // and the caller told.
    const auto apply_color = [&](std::optional<QColor> color) {
        if (color.has_value()) {
            color->setAlpha(255);
        }
        working.color = color;
        style_color_button(*color_button, painted_pixel_outline_color(working));
        report();
    };
    QObject::connect(color_button, &QPushButton::clicked, &dialog, [&] {
        // Has to be read before the picker opens, because each live preview overwrites
        // working.color.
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
    // Resets everything in one step and reports once. The colour returns to its default as well,
    // so the swatch is redrawn from the reset style.
    QObject::connect(box->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, &dialog, [&] {
        working = PaintedPixelOutlineStyle{};
        {
            // Without the blocker, a width that changes here would run the handler above and send
            // a second report for the same click.
            const QSignalBlocker quiet(width);
            width->setValue(working.width);
        }
        style_color_button(*color_button, painted_pixel_outline_color(working));
        report();
    });

    // Any way of closing other than Ok counts as a cancel, and the edited copy is dropped.
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return working;
}

// Works like the outline dialog, with a private copy and live reports, but its handlers compare
// with `working` first and stay silent when nothing changed.
std::optional<QuickMaskOptions> request_quick_mask_options(
    QWidget* parent, const QuickMaskOptions& current, const std::function<void(const QuickMaskOptions&)>& on_change) {
    QuickMaskOptions working = current;
    // Brings the incoming options into the form the dialog itself produces: opaque colour and
    // opacity from 0 to 100. The comparisons in the handlers below depend on it.
    working.color.setAlpha(255);
    working.opacity = std::clamp(working.opacity, 0, 100);
    const auto report = [&] {
        if (on_change) {
            on_change(working);
        }
    };
    // Shared with the main window's status message.
    const auto hint_text = [](bool selected_areas) {
        return QCoreApplication::translate("velmor::ui::MainWindow",
                                           selected_areas
                                               ? "Paint black to select, white to mask, or gray for partial selection."
                                               : "Paint white to select, black to mask, or gray for partial selection.");
    };

    QDialog dialog(parent);
    QVBoxLayout* content = framed_dialog(dialog, QStringLiteral("quickMaskOptionsDialog"), tr_view("Quick Mask Options"));
    // Both radio buttons share the dialog as parent, so Qt makes them exclusive: checking one
    // clears the other.
    auto* masked = new QRadioButton(tr_view("Tint the masked areas"), &dialog);
    masked->setObjectName(QStringLiteral("quickMaskOptionsMaskedRadio"));
    auto* selected = new QRadioButton(tr_view("Tint the selected areas"), &dialog);
    selected->setObjectName(QStringLiteral("quickMaskOptionsSelectedRadio"));
    (working.selected_areas ? selected : masked)->setChecked(true);
    content->addWidget(masked);
    content->addWidget(selected);
    auto* hint = new QLabel(hint_text(working.selected_areas), &dialog);
    hint->setObjectName(QStringLiteral("quickMaskOptionsHint"));
    hint->setWordWrap(true);
    content->addWidget(hint);
    content->addSpacing(4);

    auto* form = new QFormLayout;
    auto* color_button = new QPushButton(&dialog);
    color_button->setObjectName(QStringLiteral("quickMaskOptionsColorButton"));
    color_button->setAccessibleName(tr_view("Quick Mask color"));
    // Buttons in a dialog are auto-default unless told otherwise; turning that off keeps Enter
    // from opening the colour picker while this button has focus.
    color_button->setAutoDefault(false);
    style_color_button(*color_button, working.color);
    form->addRow(tr_view("Color:"), color_button);
    // The row consists of a slider and a spin box. The spin box is the one returned, and its value
    // is what the code below reads and sets.
    QSpinBox* opacity = add_dialog_slider_spin_row(form, &dialog, tr_view("Opacity:"),
                                                   QStringLiteral("quickMaskOptionsOpacitySlider"),
                                                   QStringLiteral("quickMaskOptionsOpacitySpin"), 0, 100,
                                                   working.opacity, QStringLiteral("%"), 72);
    content->addLayout(form);

    QDialogButtonBox* box = add_button_box(
        dialog, *content, QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults,
        QStringLiteral("quickMaskOptionsButtonBox"));

    // Listening to one button of the pair is enough, since `toggled` fires both when it is checked
    // and when the other choice clears it.
    QObject::connect(selected, &QRadioButton::toggled, &dialog, [&](bool on) {
        if (on == working.selected_areas) {
            return;
        }
        working.selected_areas = on;
        hint->setText(hint_text(on));
        report();
    });
    const auto apply_color = [&](QColor color) {
        // Made opaque before the comparison; otherwise a colour differing in nothing but alpha
        // would count as a change.
        color.setAlpha(255);
        if (color == working.color) {
            return;
        }
        working.color = color;
        style_color_button(*color_button, working.color);
        report();
    };
    QObject::connect(color_button, &QPushButton::clicked, &dialog, [&] {
        const QColor before = working.color;
        const std::optional<QColor> picked = request_velmor_color(&dialog, working.color, tr_view("Quick Mask Color"),
                                                                  [&](const QColor& live) { apply_color(live); });
        // After a cancel this puts the earlier colour back. If no preview changed it, the
        // comparison in `apply_color` ends the call without a report.
        apply_color(picked.value_or(before));
    });
    QObject::connect(opacity, &QSpinBox::valueChanged, &dialog, [&](int value) {
        // Also silences the reset below: by the time it sets the spin box, `working` already holds
        // the default value.
        if (value == working.opacity) {
            return;
        }
        working.opacity = value;
        report();
    });
    QObject::connect(box->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, &dialog, [&] {
        // Pressing the button with the defaults already in place does nothing, not even a report.
        if (working == QuickMaskOptions{}) {
            return;
        }
        working = QuickMaskOptions{};
        {
            // Checking `masked` also clears `selected`, so both are blocked; hint and report are
            // then handled once, further down.
            const QSignalBlocker quiet_masked(masked);
            const QSignalBlocker quiet_selected(selected);
            masked->setChecked(true);
        }
        hint->setText(hint_text(false));
        // Left unblocked so that anything else listening to the spin box follows. `working` must
        // be reset before this line, or the opacity handler would report too.
        opacity->setValue(working.opacity);
        style_color_button(*color_button, working.color);
        report();
    });

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return working;
}

// Turns a bit set into check boxes and back. There is no live report here: the caller gets the new
// set on Ok and nothing on Cancel.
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
        // The context must match the one used in the `kViewExtraEntries` table, where the labels
        // are marked for translation.
        auto* check = new QCheckBox(QCoreApplication::translate("velmor::ui::ViewExtras", entry.label), &dialog);
        check->setObjectName(QLatin1String(entry.object_name));
        // Each entry is expected to carry its own bit; two entries sharing one would be ticked
        // together and merged on return.
        const auto bit = static_cast<std::uint32_t>(entry.extra);
        check->setChecked((covered & bit) != 0);
        content->addWidget(check);
        // The dialog owns the check boxes. These plain pointers stay valid after it closes because
        // the dialog object lives until the function returns.
        boxes.emplace_back(check, bit);
    }
    add_button_box(dialog, *content, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                   QStringLiteral("viewExtrasOptionsButtonBox"));
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Built from zero, so a bit in `covered` without a table entry is dropped. With entries for
    // bits 1, 2 and 4 and covered = 5, unticking the first box returns 4.
    std::uint32_t result = 0;
    for (const auto& [check, bit] : boxes) {
        if (check->isChecked()) {
            result |= bit;
        }
    }
    return result;
}

}  // namespace velmor::ui

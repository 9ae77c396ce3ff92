// Image > Trim and Image > Rotate & Flip > Rotate Arbitrary: the two canvas
// commands with a dialog of their own.

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/edit/document_crop.h"
#include "core/edit/trim.h"
#include "core/model/document.h"
#include "formats/flatten_for_trim.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/view_options.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Looks strings up in the main window's translation context, so the free functions here share it
// with tr() in the members. A string without a translation comes back unchanged.
[[nodiscard]] QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

// What the Trim dialog hands back. The tolerance runs from 0, an exact match, to 255.
struct TrimChoice {
    TrimBasis basis = TrimBasis::transparent;
    TrimSides sides;
    int tolerance = 0;
};

// The look both dialogs share; `name` is the dialog's object name.
QString canvas_dialog_style(const QString& name, bool disabled_rules) {
    // arg() replaces every %1, so each rule is tied to one dialog's object name and does not leak
    // into other windows. The @ names are left as they are here; the callers pass the result to
    // append_themed_style().
    QString style = QStringLiteral(R"(
QDialog#%1, QDialog#%1 QWidget { background: @dlg_raised_bg; color: @text_on_raised; }
QDialog#%1 QLabel, QDialog#%1 QRadioButton, QDialog#%1 QCheckBox {
    background: transparent; color: @text_on_raised; font-size: 11px;
}
QDialog#%1 QLabel[sectionLabel="true"] { font-weight: 700; }
QDialog#%1 QAbstractSpinBox {
    background: @dlg_tab_bg; border: 1px solid @dlg_tab_border; border-radius: 3px; color: @text_on_raised;
    min-height: 22px; padding: 0px 8px;
}
QDialog#%1 QAbstractSpinBox:focus { border-color: @dlg_focus_border; background: @dlg_button_bg; }
QDialog#%1 QRadioButton::indicator, QDialog#%1 QCheckBox::indicator {
    width: 11px; height: 11px; background: @dlg_grid_bg; border: 1px solid @dlg_grid_border;
}
QDialog#%1 QRadioButton::indicator { border-radius: 6px; }
QDialog#%1 QRadioButton::indicator:checked { background: @accent_pressed_bg; border-color: @dlg_focus_border; }
QDialog#%1 QCheckBox::indicator:checked {
    background: @accent_pressed_bg; border-color: @dlg_focus_border; image: url(@icon(checkmark));
}
QDialog#%1 QPushButton {
    background: @dlg_raised_bg; border: 1px solid @dlg_action_border; border-radius: 13px; color: @text_on_raised;
    min-width: 70px; min-height: 24px; padding: 0px 14px; font-size: 11px; font-weight: 700;
}
QDialog#%1 QPushButton:hover { background: @dlg_raised_hover_bg; border-color: @dlg_action_hover_border; }
)")
                        .arg(name);
    if (disabled_rules) {
        // This piece needs its own arg() because the text before it has already had its %1 filled
        // in. Only the Trim dialog asks for it, as only that one disables controls.
        style += QStringLiteral(R"(
QDialog#%1 QRadioButton:disabled, QDialog#%1 QCheckBox:disabled, QDialog#%1 QPushButton:disabled {
    color: @text_disabled;
}
)")
                     .arg(name);
    }
    return style;
}

// Names and titles the dialog and gives it the vertical layout both share.
QVBoxLayout* lay_out_dialog(QDialog& dialog, const char* name, const QString& title, int spacing) {
    // The object name has to be set before the style is built, since both callers pass
    // dialog.objectName() to canvas_dialog_style().
    dialog.setObjectName(QLatin1String(name));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(15, 17, 14, 14);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* section_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The sheet's QLabel[sectionLabel="true"] rule matches this property and makes the label bold.
    // It is set before the sheet is added, so the label needs no second polish.
    label->setProperty("sectionLabel", true);
    return label;
}

// OK and Cancel, right-aligned; the OK button accepts.
QPushButton* add_ok_cancel(QDialog& dialog, QVBoxLayout* layout, const char* ok_name) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(text("OK"), &dialog);
    // The name is optional; the rotate dialog passes null. The button is returned so that a caller
    // can enable and disable it, as the Trim dialog does.
    if (ok_name != nullptr) {
        ok->setObjectName(QLatin1String(ok_name));
    }
    // The default button is the one that Enter presses.
    ok->setDefault(true);
    auto* cancel = new QPushButton(text("Cancel"), &dialog);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return ok;
}

// Fills the dialog from the stored settings and writes them back only after OK, so cancelling
// returns nullopt and leaves the stored choices as they were. It does not touch the document; the
// caller does the trimming.
std::optional<TrimChoice> request_trim_settings(QWidget* parent, bool has_transparency) {
    QSettings settings = app_settings();
    QDialog dialog(parent);
    QVBoxLayout* layout = lay_out_dialog(dialog, "velmorTrimDialog", text("Trim"), 7);

    layout->addWidget(section_label(text("Based On"), &dialog));
    auto* group = new QButtonGroup(&dialog);
    group->setExclusive(true);
    struct RadioChoice {
        const char* text;
        const char* name;
        TrimBasis basis;
    };
    // The labels are only marked for translation here; text() translates them in the loop, when
    // the dialog is built.
    const std::array<RadioChoice, 3> radios{{
        {QT_TR_NOOP("Transparent Pixels"), "trimTransparentRadio", TrimBasis::transparent},
        {QT_TR_NOOP("Top Left Pixel Color"), "trimTopLeftRadio", TrimBasis::top_left},
        {QT_TR_NOOP("Bottom Right Pixel Color"), "trimBottomRightRadio", TrimBasis::bottom_right},
    }};
    for (const RadioChoice& choice : radios) {
        auto* radio = new QRadioButton(text(choice.text), &dialog);
        radio->setObjectName(QLatin1String(choice.name));
        // The button's id is the enum value, which lets the code below find a button by its basis
        // and turn the checked id back into one.
        group->addButton(radio, static_cast<int>(choice.basis));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(14, 0, 0, 0);
        row->addWidget(radio);
        row->addStretch(1);
        layout->addLayout(row);
    }
    QAbstractButton* transparent = group->button(static_cast<int>(TrimBasis::transparent));
    if (!has_transparency) {
        transparent->setEnabled(false);
        transparent->setToolTip(text("The image has no transparent pixels"));
    }
    // A missing or unknown stored value falls back to transparent pixels.
    TrimBasis basis =
        parse_trim_basis(settings.value(QStringLiteral("trim/basedOn")).toString().toStdString())
            .value_or(TrimBasis::transparent);
    // The transparent choice is disabled in this case, so it must not be the checked one. Pressing
    // OK then stores whichever colour basis is checked in its place.
    if (!has_transparency && basis == TrimBasis::transparent) {
        basis = TrimBasis::top_left;
    }
    group->button(static_cast<int>(basis))->setChecked(true);

    auto* tolerance = new QSpinBox(&dialog);
    tolerance->setObjectName(QStringLiteral("trimToleranceSpin"));
    tolerance->setRange(0, 255);
    tolerance->setSingleStep(1);
    configure_dialog_spinbox(tolerance, 64);
    // Stored values are brought into range: 300 becomes 255, -5 becomes 0, and text that is no
    // number reads as 0.
    tolerance->setValue(std::clamp(settings.value(QStringLiteral("trim/tolerance"), 0).toInt(), 0, 255));
    tolerance->setToolTip(
        text("How far a pixel may differ from the trim color and still be cut (0 is an exact match)"));
    auto* tolerance_row = new QHBoxLayout;
    tolerance_row->setContentsMargins(14, 2, 0, 0);
    tolerance_row->setSpacing(8);
    auto* tolerance_label = new QLabel(text("Tolerance:"), &dialog);
    tolerance_label->setBuddy(tolerance);
    tolerance_row->addWidget(tolerance_label);
    tolerance_row->addWidget(tolerance);
    tolerance_row->addStretch(1);
    layout->addLayout(tolerance_row);
    layout->addSpacing(6);

    layout->addWidget(section_label(text("Trim Away"), &dialog));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(14, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(7);
    grid->setColumnStretch(2, 1);
    // Builds one check box and sets it from its stored value. A key that was never stored reads as
    // true, so at first all four sides are chosen.
    const auto side = [&](const char* label, const char* name, const char* key, int row, int column) {
        auto* box = new QCheckBox(text(label), &dialog);
        box->setObjectName(QLatin1String(name));
        box->setChecked(settings.value(QLatin1String(key), true).toBool());
        grid->addWidget(box, row, column);
        return box;
    };
    QCheckBox* top = side(QT_TR_NOOP("Top"), "trimTopCheck", "trim/top", 0, 0);
    QCheckBox* left = side(QT_TR_NOOP("Left"), "trimLeftCheck", "trim/left", 0, 1);
    QCheckBox* bottom = side(QT_TR_NOOP("Bottom"), "trimBottomCheck", "trim/bottom", 1, 0);
    QCheckBox* right = side(QT_TR_NOOP("Right"), "trimRightCheck", "trim/right", 1, 1);
    layout->addLayout(grid);
    layout->addSpacing(6);

    QPushButton* ok = add_ok_cancel(dialog, layout, "trimOkButton");
    const std::array<QCheckBox*, 4> sides{top, bottom, left, right};
    // OK is available only while at least one side is checked. The pointers are captured by value
    // because the connected slots run after this statement, inside the dialog's event loop.
    const auto refresh_ok = [ok, sides] {
        ok->setEnabled(std::any_of(sides.begin(), sides.end(), [](const QCheckBox* box) { return box->isChecked(); }));
    };
    for (QCheckBox* box : sides) {
        QObject::connect(box, &QCheckBox::toggled, &dialog, refresh_ok);
    }
    // The boxes got their stored states before the connections were made, so the first state of OK
    // has to be worked out by hand.
    refresh_ok();
    append_themed_style(dialog, canvas_dialog_style(dialog.objectName(), true));

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    TrimChoice choice;
    // checkedId() is -1 when no button is checked; the clamp turns that into 0 and keeps the cast
    // within the three ids.
    choice.basis = static_cast<TrimBasis>(std::clamp(group->checkedId(), 0, 2));
    // The values go in by position: top, bottom, left, right. That is not the order in which the
    // boxes were created, where left comes before bottom.
    choice.sides = TrimSides{top->isChecked(), bottom->isChecked(), left->isChecked(), right->isChecked()};
    choice.tolerance = tolerance->value();
    // The basis is stored as its text id, which parse_trim_basis() reads back at the next opening.
    // A string_view need not end in a null character, so its length is passed along.
    const std::string_view basis_id = trim_basis_id(choice.basis);
    settings.setValue(QStringLiteral("trim/basedOn"),
                      QString::fromLatin1(basis_id.data(), static_cast<qsizetype>(basis_id.size())));
    settings.setValue(QStringLiteral("trim/top"), choice.sides.top);
    settings.setValue(QStringLiteral("trim/bottom"), choice.sides.bottom);
    settings.setValue(QStringLiteral("trim/left"), choice.sides.left);
    settings.setValue(QStringLiteral("trim/right"), choice.sides.right);
    settings.setValue(QStringLiteral("trim/tolerance"), choice.tolerance);
    return choice;
}

// The angle carries no sign; the direction is kept apart and joined to it in
// rotate_canvas_arbitrary().
struct RotateChoice {
    double angle = 0.0;
    bool clockwise = true;
};

// Nothing is remembered between uses: the dialog opens at 0 degrees clockwise each time.
// Cancelling returns nullopt.
std::optional<RotateChoice> request_rotate_canvas(QWidget* parent) {
    QDialog dialog(parent);
    QVBoxLayout* layout = lay_out_dialog(dialog, "velmorRotateCanvasDialog", text("Rotate Canvas"), 10);

    auto* angle = new UnitSpinBox(SpinUnit::Degrees, &dialog);
    angle->setObjectName(QStringLiteral("rotateCanvasAngleSpin"));
    // Both ends can be entered, though 0 and 360 leave the canvas as it is; the caller drops them.
    angle->setRange(0.0, 360.0);
    angle->setDecimals(2);
    angle->setSingleStep(1.0);
    angle->setValue(0.0);
    configure_dialog_spinbox(angle, 92);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(8);
    form->addRow(text("Angle:"), angle);
    layout->addLayout(form);

    auto* direction = new QHBoxLayout;
    direction->setSpacing(14);
    auto* clockwise = new QRadioButton(text("Clockwise"), &dialog);
    clockwise->setObjectName(QStringLiteral("rotateCanvasClockwiseRadio"));
    // Radio buttons with the same parent exclude each other by default, so these two need no
    // button group, and reading the clockwise one is enough to know the direction.
    clockwise->setChecked(true);
    auto* counterclockwise = new QRadioButton(text("Counterclockwise"), &dialog);
    counterclockwise->setObjectName(QStringLiteral("rotateCanvasCounterclockwiseRadio"));
    direction->addWidget(clockwise);
    direction->addWidget(counterclockwise);
    direction->addStretch(1);
    layout->addLayout(direction);
    add_ok_cancel(dialog, layout, nullptr);
    append_themed_style(dialog, canvas_dialog_style(dialog.objectName(), false));
    // Selected once shown: showing the dialog would otherwise place the cursor at the end.
    QTimer::singleShot(0, angle, [angle] {
        angle->setFocus();
        angle->selectAll();
    });

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return RotateChoice{angle->value(), clockwise->isChecked()};
}

}  // namespace

// Flattens the document once and uses that composite both to set up the dialog and to find the
// bounds, then crops a copy and puts it in place as one edit. Each early return leaves the
// document uncropped.
void MainWindow::trim_canvas_dialog() {
    if (active_canvas() == nullptr || !has_active_document()) {
        return;
    }
    // Text still being edited has to be in the document before it is flattened, or the bounds
    // would miss it. Finishing the editor may change the state, so the document is checked again.
    finish_active_text_editor();
    if (!has_active_document() || refuse_crop_with_artboards()) {
        return;
    }
    const PixelBuffer composite = flatten_document_for_trim(document());
    const std::optional<TrimChoice> choice = request_trim_settings(this, trim_composite_has_transparency(composite));
    // The dialog ran its own event loop, during which the document may have been closed, so an
    // accepted choice alone is not enough to go on.
    if (!choice || !has_active_document()) {
        return;
    }
    const std::optional<Rect> bounds = trim_bounds(composite, choice->basis, choice->sides, choice->tolerance);
    // No bounds means that no pixel stood out from what is to be cut. The message depends on the
    // basis and on the tolerance, since lowering the tolerance can only help when it is above 0.
    if (!bounds) {
        const bool by_alpha = choice->basis == TrimBasis::transparent;
        if (choice->tolerance <= 0) {
            statusBar()->showMessage(by_alpha ? tr("Nothing to trim: the image has no visible pixels")
                                              : tr("Nothing to trim: the whole image is one color"));
        } else {
            statusBar()->showMessage(
                by_alpha ? tr("Nothing to trim: every pixel is transparent within the tolerance. Lower the Tolerance.")
                         : tr("Nothing to trim: every pixel is within the tolerance of the trim color. Lower the "
                              "Tolerance."));
        }
        return;
    }
    // Bounds equal to the whole composite, such as 0, 0, 800, 600 for an image of 800 x 600, mean
    // that the chosen sides have nothing to cut. Stopping here avoids an edit that changes
    // nothing.
    if (bounds->x == 0 && bounds->y == 0 && bounds->width == composite.width() &&
        bounds->height == composite.height()) {
        statusBar()->showMessage(tr("Nothing to trim on the chosen sides"));
        return;
    }
    // Asked only once there is something to cut, so a trim without effect ends with its own
    // message instead.
    if (refuse_document_geometry_change()) {
        return;
    }
    // The crop works on a copy, so if it fails the open document is untouched.
    Document trimmed = document();
    if (!crop_document(trimmed, *bounds)) {
        return;
    }
    // The message reads the new size before the next statement moves the document away.
    const QString done = tr("Trimmed to %1 x %2").arg(trimmed.width()).arg(trimmed.height());
    replace_document_with_edit(std::move(trimmed), tr("Trim"), done, DocumentReplacement{.center_view = true});
}

// Asks for the angle, turns a copy of the document while events keep running, and replaces the
// document only if the same session is still active at the end.
void MainWindow::rotate_canvas_arbitrary() {
    if (!has_active_document()) {
        return;
    }
    // Commits open text first so that it is turned with the rest; the document is checked again
    // because finishing the editor may change the state.
    finish_active_text_editor();
    if (!has_active_document()) {
        return;
    }
    const std::optional<RotateChoice> choice = request_rotate_canvas(this);
    if (!choice || !has_active_document()) {
        return;
    }
    // From here on a positive angle means clockwise: 45 counterclockwise becomes -45.
    const double signed_angle = choice->clockwise ? choice->angle : -choice->angle;
    // The remainder folds a full turn into none: 360 gives 0 and stops below, as 0 itself does,
    // while -90 gives 90 and goes on. The refusal check stands last in the condition, so it is
    // reached only for a turn that would really be made.
    const double turn = std::fmod(std::abs(signed_angle), 360.0);
    if (turn < 0.01 || turn > 359.99 || document().width() < 1 || document().height() < 1 ||
        refuse_document_geometry_change()) {
        return;
    }
    // The canvas's secondary colour is the fill handed to the rotation, with white when there is
    // no canvas. It is read before the wait, so a colour change during it has no effect on this
    // turn.
    const EditColor fill = edit_color(active_canvas() != nullptr ? active_canvas()->secondary_color()
                                                                 : QColor(Qt::white));
    // Kept from before the wait, to tell afterwards whether the active session is still the one
    // the copy was made from.
    const std::int64_t session_id = session().id;
    // The lambda holds its own copies of the angle and fill and works on the copy it is given, not
    // on the open document.
    std::optional<Document> changed = changed_document_with_processing(
        [signed_angle, fill](Document& copy) { return rotate_document_arbitrary(copy, signed_angle, fill); });
    // The wait ran events: a document closed or switched meanwhile keeps its own state.
    if (!changed || !has_active_document() || session().id != session_id) {
        return;
    }
    // Turned text is drawn again from its text, not kept as resampled glyphs.
    rerender_text_layers_through_transforms(*changed);
    // The unsigned angle is shown and the wording carries the direction, so -45 reads as 45.00
    // degrees counterclockwise.
    const QString amount = QString::number(choice->angle, 'f', 2);
    // The angle cannot be 0 at this point, because the test above returned for it, so the sign
    // alone picks the message. The text layers were redrawn on the copy beforehand, which makes
    // turn and redraw a single edit.
    replace_document_with_edit(std::move(*changed), tr("Rotate canvas"),
                               signed_angle > 0.0 ? tr("Rotated canvas %1 degrees clockwise").arg(amount)
                                                  : tr("Rotated canvas %1 degrees counterclockwise").arg(amount),
                               DocumentReplacement{.center_view = true});
}

}  // namespace velmor::ui

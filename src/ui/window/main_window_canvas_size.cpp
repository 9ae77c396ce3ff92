// Image > Canvas Size and Crop to Selection (Advanced): one dialog that sets
// a new canvas frame around (or inside) the old one, and the commands that
// apply it without scaling any pixels.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/edit/artboards.h"
#include "core/edit/document_resize.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_names.h"
#include "ui/canvas/view_options.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/selection/selection_region.h"
#include "ui/session/document_session.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/themed_style.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_image_size.h"

namespace velmor::ui {

namespace {

// Asks for a new canvas frame and applies it to the active document. CanvasSizeDialog keeps the
// wanted size as whole pixels in width_ and height_; the spin boxes show those values converted to
// the chosen unit, and typed values come back through round_pixels, which holds a side within 1 to
// 30000. run() places that size against base_, the canvas or the crop rectangle, and both menu
// commands hand the resulting frame to apply_canvas_size. The undo snapshot is taken there, before
// resize_canvas_without_history changes the document and gives it to the canvas widget again.
constexpr int kMaximumPixels = 30000;

// What an accepted dialog hands back. The frame is already worked out from the size and the
// anchor, so the commands pass on the frame, the color and the two flags and need no anchor
// arithmetic of their own.
struct CanvasSizeSettings {
    int width = 1;
    int height = 1;
    CanvasAnchor anchor = CanvasAnchor::center;
    // Given in the coordinates of the canvas before the resize. An unchanged canvas is therefore
    // {0, 0, old width, old height}, which apply_canvas_size tests for.
    Rect frame{};
    QColor extension_color = Qt::white;
    bool crop_layers = false;
    bool delete_off_canvas_layers = false;
};

[[nodiscard]] int round_pixels(double value) {
    if (!std::isfinite(value)) {
        return value > 0.0 ? kMaximumPixels : 1;
    }
    return static_cast<int>(std::clamp(std::round(value), 1.0, static_cast<double>(kMaximumPixels)));
}

// The index runs row by row from 0 at the top left to 8 at the bottom right, matching the button
// ids in build(). It is not range checked, so callers must stay within 0 to 8.
[[nodiscard]] QString anchor_tooltip(int anchor) {
    static const std::array<const char*, 9> kTips = {
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor top left"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor top"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor top right"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor left"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor center"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor right"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor bottom left"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor bottom"),
        QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Anchor bottom right"),
    };
    // The macro above merely marks the strings for translation. The lookup happens here on each
    // call, in the language then in use.
    return MainWindow::tr(kTips[static_cast<std::size_t>(anchor)]);
}

// Serves one modal run. It holds the document by reference, so the document must outlive the
// dialog object, and it reads the document without changing it.
class CanvasSizeDialog {
public:
    CanvasSizeDialog(QWidget* parent, const Document& document, const std::optional<Rect>& crop);
    std::optional<CanvasSizeSettings> run();

private:
    void build(bool crop_mode);
    [[nodiscard]] MeasurementUnit unit() const;
    void configure_spin(QDoubleSpinBox& spin, double reference, int pixels);
    void full_refresh();
    void refresh_new_size();
    void spin_changed(bool width_axis, double value);
    void repaint_swatch();
    void choose_other_color();

    // The whole canvas as it is now. It supplies the current size labels and the zero point of
    // relative entry, even when base_ is a smaller crop rectangle.
    const Document& document_;
    QDialog dialog_;
    // The rectangle that the anchor works against: the crop rectangle if one was given, otherwise
    // the full canvas.
    Rect base_{};
    // Used for both axes when pixels are converted to physical units and back.
    double resolution_ = 300.0;
    // These two pixel sizes are the real state of the dialog. The spin boxes are a view of them,
    // so changing the unit or the Relative box loses no precision.
    int width_ = 1;
    int height_ = 1;
    // Width over height of base_, set once in the constructor. Later edits do not alter it, so
    // linking returns to the starting proportions rather than to whatever was typed last.
    double aspect_ = 1.0;
    // Follows the color picker live while that is open, so it can hold a color that has not been
    // confirmed yet.
    QColor color_ = Qt::white;

    // The widget pointers below do not own anything. Qt's parent chain under dialog_ deletes the
    // widgets.
    QLabel* current_width_ = nullptr;
    QLabel* current_height_ = nullptr;
    QLabel* new_size_ = nullptr;
    QDoubleSpinBox* width_spin_ = nullptr;
    QDoubleSpinBox* height_spin_ = nullptr;
    QComboBox* width_unit_ = nullptr;
    QComboBox* height_unit_ = nullptr;
    QToolButton* link_button_ = nullptr;
    QCheckBox* relative_ = nullptr;
    QButtonGroup* anchors_ = nullptr;
    QComboBox* color_combo_ = nullptr;
    QPushButton* swatch_ = nullptr;
    QCheckBox* crop_layers_ = nullptr;
    QCheckBox* delete_off_canvas_ = nullptr;
};

CanvasSizeDialog::CanvasSizeDialog(QWidget* parent, const Document& document, const std::optional<Rect>& crop)
    : document_(document), dialog_(parent) {
    base_ = crop.value_or(Rect{0, 0, document.width(), document.height()});
    const double stored = document.print_settings().horizontal_resolution;
    // A stored resolution that is zero, negative or not finite would break the unit conversion, so
    // 300 takes its place. Usable values are kept within 1 to 9999, so 20000 becomes 9999.
    resolution_ = std::isfinite(stored) && stored > 0.0 ? std::clamp(stored, 1.0, 9999.0) : 300.0;
    width_ = base_.width;
    height_ = base_.height;
    // A base of height 0 would divide by zero, so it counts as square.
    aspect_ = base_.height > 0 ? static_cast<double>(base_.width) / base_.height : 1.0;
    // Has to come last: build() ends in full_refresh(), which reads the sizes and the resolution
    // set above.
    build(crop.has_value());
}

// Creates the widgets, then connects them, and fills in the values at the end. The handlers use
// nearly all the widget pointers, so a signal must not reach them before those exist. crop_mode
// changes the title and the starting state of the layer cropping box.
void CanvasSizeDialog::build(bool crop_mode) {
    dialog_.setObjectName(QStringLiteral("velmorCanvasSizeDialog"));
    dialog_.setWindowTitle(crop_mode ? MainWindow::tr("Crop to Selection (Advanced)") : MainWindow::tr("Canvas Size"));
    dialog_.resize(453, 377);
    auto* outer = new QHBoxLayout(&dialog_);
    outer->setContentsMargins(15, 17, 14, 14);
    outer->setSpacing(12);

    auto* content = new QWidget(&dialog_);
    content->setObjectName(QStringLiteral("canvasSizeContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    outer->addWidget(content, 1, Qt::AlignTop);

    const auto section = [content](const QString& name) {
        auto* label = new QLabel(content);
        label->setObjectName(name);
        // The style sheet below picks these labels out by this property and makes them bold.
        label->setProperty("sectionLabel", true);
        return label;
    };
    QLabel* current_size = section(QStringLiteral("canvasSizeCurrentSizeLabel"));
    // Measured from the document rather than from base_, so in crop mode this still tells the size
    // of the whole canvas.
    current_size->setText(MainWindow::tr("Current Size: %1")
                              .arg(format_image_size_bytes(document_.width(), document_.height(), document_.format())));
    column->addWidget(current_size);
    auto* current_grid = new QGridLayout();
    current_grid->setContentsMargins(0, 0, 0, 0);
    current_grid->setHorizontalSpacing(8);
    current_grid->setVerticalSpacing(5);
    current_grid->setColumnMinimumWidth(0, 52);
    current_grid->addWidget(new QLabel(MainWindow::tr("Width"), content), 0, 0);
    current_grid->addWidget(new QLabel(MainWindow::tr("Height"), content), 1, 0);
    current_width_ = new QLabel(content);
    current_width_->setObjectName(QStringLiteral("canvasSizeCurrentWidthLabel"));
    current_height_ = new QLabel(content);
    current_height_->setObjectName(QStringLiteral("canvasSizeCurrentHeightLabel"));
    current_grid->addWidget(current_width_, 0, 1);
    current_grid->addWidget(current_height_, 1, 1);
    column->addLayout(current_grid);
    auto* separator = new QFrame(content);
    separator->setObjectName(QStringLiteral("canvasSizeSeparator"));
    separator->setFrameShape(QFrame::HLine);
    column->addWidget(separator);
    new_size_ = section(QStringLiteral("canvasSizeNewSizeLabel"));
    column->addWidget(new_size_);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 42, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(7);
    grid->setColumnMinimumWidth(0, 38);
    grid->addWidget(new QLabel(MainWindow::tr("Width"), content), 0, 0, Qt::AlignVCenter);
    grid->addWidget(new QLabel(MainWindow::tr("Height"), content), 1, 0, Qt::AlignVCenter);
    link_button_ = new QToolButton(content);
    link_button_->setObjectName(QStringLiteral("canvasSizeLinkButton"));
    link_button_->setCheckable(true);
    link_button_->setToolTip(MainWindow::tr("Constrain proportions"));
    link_button_->setIcon(simple_icon(QStringLiteral("link")));
    link_button_->setIconSize(QSize(18, 18));
    grid->addWidget(link_button_, 0, 1, 2, 1, Qt::AlignCenter);
    const auto spin = [content](const QString& name) {
        auto* box = new QDoubleSpinBox(content);
        box->setObjectName(name);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setAlignment(Qt::AlignRight);
        configure_dialog_spinbox(box, 84);
        box->setMinimumHeight(24);
        return box;
    };
    width_spin_ = spin(QStringLiteral("canvasSizeWidthSpin"));
    height_spin_ = spin(QStringLiteral("canvasSizeHeightSpin"));
    const MeasurementUnit start_unit = remembered_size_unit(QStringLiteral("canvasSize/lastUnit"));
    // Each item carries its enum value as data, which unit() casts back. Both combos start on the
    // unit remembered from the last accepted dialog.
    const auto unit_combo = [content, start_unit](const QString& name) {
        auto* combo = new QComboBox(content);
        combo->setObjectName(name);
        combo->setMinimumWidth(160);
        for (const MeasurementUnit u : kDialogSizeUnits) {
            combo->addItem(measurement_unit_name(u), static_cast<int>(u));
        }
        combo->setCurrentIndex(combo->findData(static_cast<int>(start_unit)));
        return combo;
    };
    width_unit_ = unit_combo(QStringLiteral("canvasSizeWidthUnitCombo"));
    height_unit_ = unit_combo(QStringLiteral("canvasSizeHeightUnitCombo"));
    grid->addWidget(width_spin_, 0, 2);
    grid->addWidget(width_unit_, 0, 3);
    grid->addWidget(height_spin_, 1, 2);
    grid->addWidget(height_unit_, 1, 3);
    column->addLayout(grid);

    auto* relative_row = new QHBoxLayout();
    relative_row->setContentsMargins(77, 7, 0, 0);
    relative_row->setSpacing(0);
    relative_ = new QCheckBox(MainWindow::tr("Relative to current dimension"), content);
    relative_->setObjectName(QStringLiteral("canvasSizeRelativeCheck"));
    relative_row->addWidget(relative_);
    relative_row->addStretch(1);
    column->addLayout(relative_row);

    auto* anchor_row = new QHBoxLayout();
    anchor_row->setContentsMargins(0, 4, 0, 0);
    anchor_row->setSpacing(10);
    anchor_row->addWidget(new QLabel(MainWindow::tr("Anchor"), content), 0, Qt::AlignTop);
    auto* anchor_grid = new QGridLayout();
    anchor_grid->setObjectName(QStringLiteral("canvasSizeAnchorGrid"));
    anchor_grid->setContentsMargins(0, 0, 0, 0);
    anchor_grid->setSpacing(0);
    anchors_ = new QButtonGroup(&dialog_);
    anchors_->setExclusive(true);
    // The loop value is button id, enum value and grid position at once: 5 lands in row 1, column
    // 2 and is labeled "Anchor right". run() casts the checked id back to CanvasAnchor, so the
    // enumerators have to keep this row by row order.
    for (int value = 0; value < 9; ++value) {
        auto* button = new QToolButton(content);
        button->setObjectName(QStringLiteral("canvasSizeAnchorButton"));
        button->setCheckable(true);
        button->setToolTip(anchor_tooltip(value));
        button->setIcon(canvas_anchor_icon(static_cast<CanvasAnchor>(value)));
        button->setIconSize(QSize(18, 18));
        anchors_->addButton(button, value);
        anchor_grid->addWidget(button, value / 3, value % 3);
    }
    anchors_->button(static_cast<int>(CanvasAnchor::center))->setChecked(true);
    anchor_row->addLayout(anchor_grid);
    anchor_row->setAlignment(anchor_grid, Qt::AlignLeft | Qt::AlignTop);
    anchor_row->addStretch(1);
    column->addLayout(anchor_row);

    auto* color_row = new QHBoxLayout();
    color_row->setContentsMargins(0, 6, 0, 0);
    color_row->setSpacing(8);
    auto* color_label = new QLabel(MainWindow::tr("Canvas extension color"), content);
    color_label->setObjectName(QStringLiteral("canvasSizeExtensionColorLabel"));
    // A translation wider than 116 pixels gets the room it needs instead of being cut off.
    color_label->setFixedWidth(std::max(116, color_label->sizeHint().width()));
    color_row->addWidget(color_label, 0, Qt::AlignVCenter);
    color_combo_ = new QComboBox(content);
    color_combo_->setObjectName(QStringLiteral("canvasSizeExtensionColorCombo"));
    color_combo_->setFixedWidth(154);
    // Has to stay at index 0, which the activated handler treats as a request for the color picker
    // and choose_other_color() uses to store the picked color. A combo box selects the first item
    // added, so the dialog opens here, with white matching the initial color_.
    color_combo_->addItem(MainWindow::tr("Other..."), QColor(Qt::white));
    color_combo_->addItem(MainWindow::tr("White"), QColor(Qt::white));
    color_combo_->addItem(MainWindow::tr("Black"), QColor(Qt::black));
    color_combo_->addItem(MainWindow::tr("Gray"), QColor(128, 128, 128));
    color_row->addWidget(color_combo_);
    swatch_ = new QPushButton(content);
    swatch_->setObjectName(QStringLiteral("canvasSizeExtensionColorSwatch"));
    swatch_->setAccessibleName(MainWindow::tr("Canvas extension color"));
    swatch_->setToolTip(MainWindow::tr("Choose canvas extension color"));
    swatch_->setFixedSize(49, 24);
    swatch_->setCursor(Qt::PointingHandCursor);
    swatch_->setFocusPolicy(Qt::WheelFocus);
    // Without this the swatch would take over as default button while it has focus, and Enter
    // would open the color picker instead of confirming the dialog.
    swatch_->setAutoDefault(false);
    color_row->addWidget(swatch_);
    color_row->addStretch(1);
    column->addLayout(color_row);

    crop_layers_ = new QCheckBox(MainWindow::tr("Also crop each actual layer to the canvas area"), content);
    crop_layers_->setObjectName(QStringLiteral("canvasSizeCropLayersCheck"));
    // Cropping to a selection starts with layer cropping on; a plain canvas resize leaves layer
    // content beyond the edge unless the user asks for it.
    crop_layers_->setChecked(crop_mode);
    column->addWidget(crop_layers_);
    delete_off_canvas_ = new QCheckBox(MainWindow::tr("Also delete layers that end up fully off the canvas"), content);
    delete_off_canvas_->setObjectName(QStringLiteral("canvasSizeDeleteOffCanvasCheck"));
    column->addWidget(delete_off_canvas_);
    column->addStretch(1);

    auto* buttons = new QWidget(&dialog_);
    buttons->setObjectName(QStringLiteral("canvasSizeButtonColumn"));
    auto* button_column = new QVBoxLayout(buttons);
    button_column->setContentsMargins(0, 1, 0, 0);
    button_column->setSpacing(9);
    auto* ok = new QPushButton(MainWindow::tr("OK"), buttons);
    ok->setObjectName(QStringLiteral("canvasSizeOkButton"));
    ok->setDefault(true);
    ok->setFixedSize(73, 28);
    auto* cancel = new QPushButton(MainWindow::tr("Cancel"), buttons);
    cancel->setObjectName(QStringLiteral("canvasSizeCancelButton"));
    cancel->setFixedSize(73, 28);
    button_column->addWidget(ok);
    button_column->addWidget(cancel);
    button_column->addStretch(1);
    outer->addWidget(buttons, 0, Qt::AlignTop);
    QObject::connect(ok, &QPushButton::clicked, &dialog_, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog_, &QDialog::reject);

    // The rules find widgets by the object names and the sectionLabel property set above. Renaming
    // a widget means changing its selector here too, or it silently loses its look.
    append_themed_style(dialog_, QStringLiteral(R"(
QDialog#velmorCanvasSizeDialog, QDialog#velmorCanvasSizeDialog QWidget {
    background: @dlg_raised_bg; color: @text_on_raised;
}
QDialog#velmorCanvasSizeDialog QLabel { background: transparent; color: @text_on_raised; font-size: 11px; }
QDialog#velmorCanvasSizeDialog QLabel[sectionLabel="true"] { font-weight: 700; }
QDialog#velmorCanvasSizeDialog QFrame#canvasSizeSeparator {
    background: @dlg_divider; color: @dlg_divider; min-height: 1px; max-height: 1px; border: none;
}
QDialog#velmorCanvasSizeDialog QDoubleSpinBox, QDialog#velmorCanvasSizeDialog QComboBox {
    background: @dlg_tab_bg; border: 1px solid @dlg_tab_border; border-radius: 3px; color: @text_on_raised;
    min-height: 22px; padding: 0px 8px;
}
QDialog#velmorCanvasSizeDialog QDoubleSpinBox:focus, QDialog#velmorCanvasSizeDialog QComboBox:focus {
    border-color: @dlg_focus_border; background: @dlg_button_bg;
}
QDialog#velmorCanvasSizeDialog QCheckBox {
    background: transparent; color: @text_on_raised; font-size: 11px; spacing: 7px;
}
QDialog#velmorCanvasSizeDialog QCheckBox::indicator {
    width: 11px; height: 11px; background: @dlg_grid_bg; border: 1px solid @dlg_grid_border;
}
QDialog#velmorCanvasSizeDialog QCheckBox::indicator:checked {
    background: @accent_pressed_bg; border-color: @dlg_focus_border; image: url(@icon(checkmark));
}
QDialog#velmorCanvasSizeDialog QToolButton#canvasSizeAnchorButton {
    background: @dlg_cell_bg; border: 1px solid @dlg_cell_border; border-radius: 0px;
    min-width: 22px; max-width: 22px; min-height: 22px; max-height: 22px; padding: 0px;
}
QDialog#velmorCanvasSizeDialog QToolButton#canvasSizeAnchorButton:hover {
    background: @dlg_cell_hover_bg; border-color: @dlg_neutral_border;
}
QDialog#velmorCanvasSizeDialog QToolButton#canvasSizeAnchorButton:checked {
    background: @dlg_button_bg; border-color: @dlg_neutral_border_bright;
}
QDialog#velmorCanvasSizeDialog QToolButton#canvasSizeLinkButton {
    background: @dlg_button_bg; border: 1px solid @dlg_button_border;
    min-width: 24px; max-width: 24px; min-height: 46px; max-height: 46px; padding: 0px;
}
QDialog#velmorCanvasSizeDialog QToolButton#canvasSizeLinkButton:checked {
    border-color: @dlg_focus_border; background: @dlg_anchor_active_bg;
}
QDialog#velmorCanvasSizeDialog QPushButton {
    background: @dlg_raised_bg; border: 1px solid @dlg_action_border; border-radius: 13px; color: @text_on_raised;
    min-width: 70px; min-height: 24px; padding: 0px 14px; font-size: 11px; font-weight: 700;
}
QDialog#velmorCanvasSizeDialog QPushButton:hover {
    background: @dlg_raised_hover_bg; border-color: @dlg_action_hover_border;
}
QDialog#velmorCanvasSizeDialog QPushButton#canvasSizeOkButton { border-color: @dlg_focus_ring; border-width: 2px; }
)"));

    QObject::connect(width_spin_, &QDoubleSpinBox::valueChanged, &dialog_,
                     [this](double value) { spin_changed(true, value); });
    QObject::connect(height_spin_, &QDoubleSpinBox::valueChanged, &dialog_,
                     [this](double value) { spin_changed(false, value); });
    // Keeps both unit combos on the same entry. The other combo is set first because unit() reads
    // the width combo alone: after a change in the height combo, full_refresh() would otherwise
    // still use the old unit. The blocker stops the mirrored change from calling back into this
    // handler.
    const auto unit_changed = [this](QComboBox* other) {
        return [this, other](int index) {
            const QSignalBlocker block(other);
            other->setCurrentIndex(index);
            full_refresh();
        };
    };
    QObject::connect(width_unit_, &QComboBox::currentIndexChanged, &dialog_, unit_changed(height_unit_));
    QObject::connect(height_unit_, &QComboBox::currentIndexChanged, &dialog_, unit_changed(width_unit_));
    // Changes the presentation and not the size. With a 1000 pixel wide canvas and width_ at 1200,
    // the box switches between 1200 and 200.
    QObject::connect(relative_, &QCheckBox::toggled, &dialog_, [this](bool) { full_refresh(); });
    // Turning the link on keeps the width and derives the height from it. With a 1600 x 900 base
    // and a width of 800, the height becomes 800 / 1.778 = 450. Turning it off leaves both values
    // as they are.
    QObject::connect(link_button_, &QToolButton::toggled, &dialog_, [this](bool on) {
        if (!on) {
            return;
        }
        height_ = round_pixels(width_ / aspect_);
        configure_spin(*height_spin_, document_.height(), height_);
        refresh_new_size();
    });
    // activated fires for choices made by the user, even when the same entry is chosen again.
    // "Other..." can thus reopen the picker, while the setCurrentIndex call in
    // choose_other_color() does not.
    QObject::connect(color_combo_, &QComboBox::activated, &dialog_, [this](int index) {
        if (index == 0) {
            choose_other_color();
            return;
        }
        color_ = color_combo_->itemData(index).value<QColor>();
        repaint_swatch();
    });
    QObject::connect(swatch_, &QPushButton::clicked, &dialog_, [this] { choose_other_color(); });

    // Puts the first values, ranges and labels into the widgets, which have been empty up to here.
    full_refresh();
    repaint_swatch();
    // With the text selected, the user can type a new width right away.
    width_spin_->setFocus();
    width_spin_->selectAll();
}

// The width combo speaks for both, since the two are kept in step.
MeasurementUnit CanvasSizeDialog::unit() const {
    return static_cast<MeasurementUnit>(width_unit_->currentData().toInt());
}

// Shows a pixel size in the current unit. `reference` is the document's side on the same axis; it
// goes into the unit conversion and is the zero point for relative entry. Signals are blocked
// because setRange and setValue can emit valueChanged, which would send the rounded display value
// back through spin_changed() and overwrite the exact pixel size.
void CanvasSizeDialog::configure_spin(QDoubleSpinBox& spin, double reference, int pixels) {
    const QSignalBlocker block(spin);
    const MeasurementUnit shown = unit();
    const auto converted = [&](double value) {
        return pixels_to_measurement_unit(value, shown, resolution_, reference);
    };
    // Decimals go first, because QDoubleSpinBox rounds its range and its value to the precision
    // set at that moment.
    spin.setDecimals(measurement_unit_decimals(shown));
    spin.setSingleStep(measurement_unit_single_step(shown));
    // Relative entry shifts the limits along with the value. For a 1000 pixel side the range in
    // pixels is -999 to 29000, so the resulting side still lies within 1 to 30000, and a target of
    // 1200 shows as 200.
    if (relative_->isChecked()) {
        spin.setRange(converted(1.0 - reference), converted(kMaximumPixels - reference));
        spin.setValue(converted(pixels - reference));
    } else {
        spin.setRange(converted(1.0), converted(kMaximumPixels));
        spin.setValue(converted(pixels));
    }
}

// Rewrites the texts and ranges from width_ and height_ without altering them. It is needed when
// the unit or the Relative box changes, as both affect every displayed number.
void CanvasSizeDialog::full_refresh() {
    configure_spin(*width_spin_, document_.width(), width_);
    configure_spin(*height_spin_, document_.height(), height_);
    const MeasurementUnit shown = unit();
    const int decimals = measurement_unit_decimals(shown);
    // The side being shown is also its own reference here, since these labels describe the canvas
    // as it stands.
    current_width_->setText(format_measurement(
        pixels_to_measurement_unit(document_.width(), shown, resolution_, document_.width()), shown, decimals, false));
    current_height_->setText(
        format_measurement(pixels_to_measurement_unit(document_.height(), shown, resolution_, document_.height()),
                           shown, decimals, false));
    refresh_new_size();
}

// Works from the pixel sizes, not from the rounded numbers in the boxes. It has to run after each
// change to width_ or height_.
void CanvasSizeDialog::refresh_new_size() {
    new_size_->setText(
        MainWindow::tr("New Size: %1").arg(format_image_size_bytes(width_, height_, document_.format())));
}

// Turns a typed value back into pixels, and moves the other side along when the link is on. Typing
// 200 pixels in relative mode on a 1000 pixel side gives 200 + 1000 = 1200; at 300 pixels per
// inch, 2 inches typed in absolute mode give 600.
void CanvasSizeDialog::spin_changed(bool width_axis, double value) {
    const double reference = width_axis ? document_.width() : document_.height();
    double pixels = std::round(measurement_unit_to_pixels(value, unit(), resolution_, reference));
    // In relative mode the box holds a difference, so the current side is added back. round_pixels
    // below then clamps the sum, not the difference.
    if (relative_->isChecked()) {
        pixels += reference;
    }
    if (width_axis) {
        width_ = round_pixels(pixels);
        // The partner is computed from the side after rounding and clamping, and is then clamped
        // on its own. For a 100 x 200 base, a width of 20000 asks for a height of 40000 and gets
        // 30000.
        if (link_button_->isChecked()) {
            height_ = round_pixels(width_ / aspect_);
            // The partner's box alone is rewritten. The one being edited is left alone, so the
            // text and cursor do not change under the user's typing.
            configure_spin(*height_spin_, document_.height(), height_);
        }
    } else {
        height_ = round_pixels(pixels);
        if (link_button_->isChecked()) {
            // The inverse of the width case: aspect_ is width over height, so the height is
            // multiplied by it.
            width_ = round_pixels(height_ * aspect_);
            configure_spin(*width_spin_, document_.width(), width_);
        }
    }
    refresh_new_size();
}

// Builds the swatch's style anew from color_, so it must be called after each change to color_.
// The three arg calls fill red, green and blue in that order; the names starting with @ are left
// for set_themed_style to resolve.
void CanvasSizeDialog::repaint_swatch() {
    set_themed_style(*swatch_,
                     QStringLiteral("QPushButton#canvasSizeExtensionColorSwatch { background: rgb(%1, %2, %3); "
                                    "border: 1px solid @dlg_neutral_border; border-radius: 3px; padding: 0; "
                                    "min-width: 49px; max-width: 49px; min-height: 24px; max-height: 24px; } "
                                    "QPushButton#canvasSizeExtensionColorSwatch:hover { border-color: "
                                    "@dlg_neutral_border_bright; }")
                         .arg(color_.red())
                         .arg(color_.green())
                         .arg(color_.blue()));
}

// Lets the user pick a free color. The picker reports colors while it is open, and each one is
// written to color_ and shown on the swatch, so the old color has to be saved beforehand to
// survive a cancel.
void CanvasSizeDialog::choose_other_color() {
    const QColor before = color_;
    const std::optional<QColor> chosen =
        request_velmor_color(&dialog_, color_, MainWindow::tr("Canvas Extension Color"), [this](const QColor& live) {
            color_ = live;
            repaint_swatch();
        });
    if (chosen) {
        color_ = *chosen;
        // The choice is kept as the data of "Other..." and that entry is selected, so the combo
        // agrees with the swatch even if the picker was opened from the swatch while "Black" was
        // selected.
        color_combo_->setItemData(0, color_);
        color_combo_->setCurrentIndex(0);
    } else {
        // The live reports have already overwritten color_, so a cancel has to put the saved color
        // back. The repaint below then shows it.
        color_ = before;
    }
    repaint_swatch();
}

// Shows the dialog modally and collects the result. Anything but acceptance gives nullopt, and the
// unit is not remembered in that case.
std::optional<CanvasSizeSettings> CanvasSizeDialog::run() {
    if (exec_dialog(dialog_) != QDialog::Accepted) {
        return std::nullopt;
    }
    remember_dialog_unit(QStringLiteral("canvasSize/lastUnit"), unit());
    const int checked = anchors_->checkedId();
    // checkedId() is -1 when no button is checked. That, or an id outside the grid, falls back to
    // 4, the middle cell.
    const auto anchor = static_cast<CanvasAnchor>(checked >= 0 && checked < 9 ? checked : 4);
    // The values are matched to the struct's fields by position, so this list has to follow their
    // order of declaration. Two neighboring flags swapped by mistake would still compile.
    return CanvasSizeSettings{width_,
                              height_,
                              anchor,
                              canvas_resize_frame(base_, anchor, width_, height_),
                              color_,
                              crop_layers_->isChecked(),
                              delete_off_canvas_->isChecked()};
}

// The dialog object lives just for this call. The result holds plain values and no reference to
// the document, so it can be used after the dialog is gone.
[[nodiscard]] std::optional<CanvasSizeSettings> request_canvas_size_settings(QWidget* parent, const Document& document,
                                                                             const std::optional<Rect>& crop) {
    CanvasSizeDialog dialog(parent, document, crop);
    return dialog.run();
}

}  // namespace

// Passes no crop rectangle, so the dialog works against the full canvas and starts with layer
// cropping off.
void MainWindow::resize_canvas_dialog() {
    if (!has_active_document()) {
        return;
    }
    // Text still being typed is settled first, so that the dialog and the later resize see the
    // finished document. The document test is repeated afterwards because ending the edit runs
    // other code.
    finish_active_text_editor();
    if (!has_active_document()) {
        return;
    }
    const std::optional<CanvasSizeSettings> settings = request_canvas_size_settings(this, document(), std::nullopt);
    // The dialog ran its own event loop, so the document is tested again before it is changed.
    if (settings && has_active_document()) {
        apply_canvas_size(settings->frame, settings->extension_color, settings->crop_layers,
                          settings->delete_off_canvas_layers, tr("Canvas size"));
    }
}

// Opens the same dialog with a rectangle as its base. The rectangle comes from the selection,
// unless a crop session with changes is under way, in which case the crop box takes precedence.
void MainWindow::crop_to_selection_advanced() {
    CanvasWidget* canvas = active_canvas();
    if (canvas == nullptr || !has_active_document()) {
        return;
    }
    finish_active_text_editor();
    // Tested before the dialog opens, so the user does not fill it in for nothing.
    if (refuse_crop_with_artboards()) {
        return;
    }
    std::optional<QRect> rect = canvas->selected_document_rect();
    if (canvas->crop_session_active() && canvas->crop_session_has_changes()) {
        // A Rect has no angle, so a turned crop box cannot be expressed as a canvas frame. Using
        // its rectangle anyway would crop a different area than the one shown.
        if (!(canvas->crop_session_angle() == 0.0)) {
            show_status_error(
                tr("Crop to Selection (Advanced) cannot straighten a rotated crop box; use Crop to "
                   "Selection"));
            return;
        }
        rect = canvas->crop_session_rect();
    }
    // QRect::right() is left + width - 1, so equality is allowed: a selection one pixel wide at 10
    // has left and right both at 10. An empty rectangle has right below left and falls through to
    // the message.
    if (rect && rect->right() >= rect->left() && rect->bottom() >= rect->top()) {
        const std::optional<CanvasSizeSettings> settings =
            request_canvas_size_settings(this, document(), to_core_rect(*rect));
        if (settings && has_active_document()) {
            apply_canvas_size(settings->frame, settings->extension_color, settings->crop_layers,
                              settings->delete_off_canvas_layers, tr("Crop"));
        }
        // Cancelling the dialog also ends here. The messages below are meant for a missing
        // rectangle, not for a change of mind.
        return;
    }
    // Arriving here with a crop session active means the box was unchanged and no usable selection
    // stood in for it, so the message speaks of the box rather than of a selection.
    show_status_error(canvas->crop_session_active() ? tr("Nothing to crop: the crop box matches the canvas")
                                                    : tr("Make a rectangular selection before cropping"));
}

// The step shared by both commands, with undo_label naming the history entry. Everything that can
// turn the request down is tested before the snapshot, so a refused or empty request leaves no
// entry in the history.
void MainWindow::apply_canvas_size(const Rect& frame, const QColor& extension, bool crop_layers, bool delete_off_canvas,
                                   const QString& undo_label) {
    if (!has_active_document()) {
        return;
    }
    const Document& current = document();
    // The same frame counts as no change only if both layer options are off. With either one on,
    // layers may still be cropped or deleted although the canvas keeps its size.
    if (frame == Rect{0, 0, current.width(), current.height()} && !crop_layers && !delete_off_canvas) {
        return;
    }
    if (refuse_document_geometry_change()) {
        return;
    }
    // Must precede the resize, because undo returns to the document as it is at this moment.
    push_undo_snapshot(undo_label);
    const int deleted = resize_canvas_without_history(frame, extension, crop_layers, delete_off_canvas);
    if (deleted > 0) {
        statusBar()->showMessage(
            tr("Canvas %1 x %2, off-canvas layers deleted: %3").arg(frame.width).arg(frame.height).arg(deleted));
    } else {
        statusBar()->showMessage(tr("Canvas %1 x %2").arg(document().width()).arg(document().height()));
    }
}

// Changes the document and brings the window up to date, but records no undo step; a caller that
// wants one has to take the snapshot first. Returns how many layers were deleted, which is 0 when
// deletion is off.
int MainWindow::resize_canvas_without_history(const Rect& frame, const QColor& extension, bool crop_layers,
                                              bool delete_off_canvas) {
    Document& target = document();
    // Done before the resize, while layers and frame still share the old canvas's coordinates.
    // Afterwards the frame would no longer describe the same area.
    const int deleted = delete_off_canvas ? remove_layers_outside_canvas(target, frame) : 0;
    static_cast<void>(
        resize_canvas_to_frame(target, frame, edit_color(extension), crop_layers, layer_from_background_name()));
    static_cast<void>(grow_canvas_to_artboards(target));
    // A session can be without a canvas widget. The document is resized all the same, and the view
    // steps are skipped.
    if (CanvasWidget* canvas = session().canvas) {
        // The selection was made for the old frame and would not fit the new one.
        canvas->clear_selection();
        // The edit target, the active channel and the mask display are read before set_document,
        // which resets them, and are put back afterwards. Read any later, they would give the
        // reset state, and the user would lose the mask or channel being edited.
        const LayerEditTarget edit_target = canvas->layer_edit_target();
        const std::optional<std::uint64_t> channel = canvas->active_document_channel_id();
        const MaskDisplayMode mode = canvas->mask_display_mode();
        canvas->set_document(&target);
        restore_channel_target_after_document_reset(*this, edit_target, channel, mode);
        // Comes after set_document so that the view is centered on the new size, not the old one.
        canvas->center_document_in_view();
    }
    // The panels are refreshed last, when document and canvas agree again. Layers may have been
    // deleted, so the list and the controls are renewed along with the size readout.
    refresh_layer_list();
    refresh_layer_controls();
    refresh_document_info();
    return deleted;
}

}  // namespace velmor::ui

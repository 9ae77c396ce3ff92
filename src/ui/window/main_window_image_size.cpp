// Image > Image Size: the dialog, the command, and the resample of a
// session's document on a thread of its own that the script host shares.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QSizePolicy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/edit/document_resize.h"
#include "core/edit/resample.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_format.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/render/deep_display_image.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/session/session_history.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/themed_style.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_image_size.h"

namespace velmor::ui {

namespace {

// Lets a person choose new pixel dimensions, a print resolution and a resampling method, and
// applies them to the active session as one undoable step. ImageSizeDialog keeps pixels and pixels
// per inch as its state; its handlers change that state and rewrite the other fields from it with
// signals blocked. resize_image_dialog takes the accepted choice, copies the earlier state and
// calls resize_document_image, which resamples a copy of the document on a separate thread while
// the canvas waits and runs events. The result replaces the session's document, and the canvas and
// panels are refreshed afterwards.
constexpr int kMaximumPixels = 30000;
constexpr double kMinimumResolution = 0.01;
constexpr double kMaximumResolution = 9999.0;
constexpr int kPreviewWidth = 276;
constexpr int kPreviewHeight = 304;

// Non-finite values are sorted out before the conversion to int, which would be undefined for
// them: positive infinity gives 30000, negative infinity and NaN give 1. Finite values are rounded
// first, so 0.4 becomes 0 and is then raised to 1.
[[nodiscard]] int clamp_pixels(double value) {
    if (!std::isfinite(value)) {
        return value > 0.0 ? kMaximumPixels : 1;
    }
    return static_cast<int>(std::clamp(std::round(value), 1.0, static_cast<double>(kMaximumPixels)));
}

// A value that is not finite becomes 300, the same default the dialog uses for a document without
// a usable resolution.
[[nodiscard]] double clamp_resolution(double value) {
    return std::isfinite(value) ? std::clamp(value, kMinimumResolution, kMaximumResolution) : 300.0;
}

[[nodiscard]] QString method_text(ResampleMethod method) {
    switch (method) {
        case ResampleMethod::automatic:
            return MainWindow::tr("Automatic");
        case ResampleMethod::nearest:
            return MainWindow::tr("Nearest Neighbor (hard edges)");
        case ResampleMethod::bilinear:
            return MainWindow::tr("Bilinear");
        case ResampleMethod::bicubic:
            return MainWindow::tr("Bicubic (smooth gradients)");
        case ResampleMethod::bicubic_smoother:
            return MainWindow::tr("Bicubic Smoother (enlargement)");
        case ResampleMethod::bicubic_sharper:
            return MainWindow::tr("Bicubic Sharper (reduction)");
    }
    // Reached only by a value outside the listed enumerators; it keeps the function returning a
    // usable label.
    return MainWindow::tr("Automatic");
}

// An unknown id, including an empty one from settings that were never written, selects the
// automatic method.
[[nodiscard]] ResampleMethod method_from_id(const QString& id) {
    return parse_resample_method(id.toStdString()).value_or(ResampleMethod::automatic);
}

// Uses the fewest digits that still identify the value, so 300.0 is shown as 300 and 118.11 stays
// 118.11.
[[nodiscard]] QString general_number(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The dialog's document appearance, reduced once so each preview refresh
// resamples a bounded amount whatever the document's size.
[[nodiscard]] PixelBuffer preview_source(const Document& document, const QImage& composite) {
    // The canvas's composite is reused when its size matches the document, which saves a full
    // render; a null or differently sized one is replaced by rendering the document.
    QImage image =
        !composite.isNull() && composite.width() == document.width() && composite.height() == document.height()
            ? composite
            : qimage_from_document(document, true);
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    // The limit is four times the preview label, 1104 x 1216. A 4000 x 3000 image is scaled by
    // 0.276 to 1104 x 828. Scaling may return another pixel format, so the image is converted
    // again before its pixels are read as RGBA.
    if (image.width() > 4 * kPreviewWidth || image.height() > 4 * kPreviewHeight) {
        image = image.scaled(4 * kPreviewWidth, 4 * kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBA8888);
    }
    return pixels_from_image_rgba(image);
}

// The dialog's answer; absent when it was not accepted.
struct ImageSizeChoice {
    int width = 1;
    int height = 1;
    // In pixels per inch, whichever unit the dialog was showing.
    double resolution = 300.0;
    // When false, width and height are the document's own and only the print resolution is to be
    // changed.
    bool resample = true;
    ResampleMethod method = ResampleMethod::automatic;
};

// Holds the sizes as whole pixels and the resolution in pixels per inch; the spin boxes are views
// of these in the chosen units. Switching units therefore rewrites the fields without altering the
// result. The document is held by reference and must outlive the dialog.
class ImageSizeDialog {
public:
    ImageSizeDialog(QWidget* parent, const Document& document, const QImage& composite);
    std::optional<ImageSizeChoice> run();

private:
    void build();
    [[nodiscard]] MeasurementUnit unit() const;
    [[nodiscard]] double resolution_factor() const;
    [[nodiscard]] ResampleMethod method() const;
    void refresh_size_field(QDoubleSpinBox& spin, int pixels, double reference);
    void refresh_resolution_field();
    void refresh_everything();
    void refresh_readouts();
    void size_typed(bool width_axis, double value);
    void resolution_typed(double value);
    void unit_chosen(bool width_axis, int index);
    void fit_chosen(int index);
    void resample_toggled(bool on);

    const Document& document_;
    QDialog dialog_;
    int width_ = 1;
    int height_ = 1;
    double resolution_ = 300.0;
    // The document's original dimensions, handed to the unit conversions as the reference size.
    // They stay fixed while width_ and height_ change.
    double reference_width_ = 1.0;
    double reference_height_ = 1.0;
    // Taken from the original dimensions and not updated, so repeated edits with linked sides do
    // not drift through rounding.
    double aspect_ = 1.0;
    PixelBuffer preview_;
    // Set while a typed value is being worked through, so a change signal arriving in the meantime
    // is ignored instead of starting another calculation.
    bool updating_ = false;

    QLabel* preview_label_ = nullptr;
    QLabel* size_label_ = nullptr;
    QLabel* dimensions_label_ = nullptr;
    QComboBox* fit_combo_ = nullptr;
    QToolButton* link_button_ = nullptr;
    QDoubleSpinBox* width_spin_ = nullptr;
    QDoubleSpinBox* height_spin_ = nullptr;
    QComboBox* width_unit_ = nullptr;
    QComboBox* height_unit_ = nullptr;
    QDoubleSpinBox* resolution_spin_ = nullptr;
    QComboBox* resolution_unit_ = nullptr;
    QCheckBox* resample_check_ = nullptr;
    QComboBox* method_combo_ = nullptr;
    QLabel* hint_label_ = nullptr;
};

ImageSizeDialog::ImageSizeDialog(QWidget* parent, const Document& document, const QImage& composite)
    : document_(document), dialog_(parent) {
    width_ = document.width();
    height_ = document.height();
    const double stored = document.print_settings().horizontal_resolution;
    // A missing, zero, negative or non-finite resolution starts at 300. Others are limited to
    // between 1 and 9999 here, a higher lower bound than the field itself allows.
    resolution_ = std::isfinite(stored) && stored > 0.0 ? std::clamp(stored, 1.0, kMaximumResolution) : 300.0;
    // At least 1, so the aspect ratio does not divide by zero for an empty document.
    reference_width_ = std::max(1.0, static_cast<double>(document.width()));
    reference_height_ = std::max(1.0, static_cast<double>(document.height()));
    aspect_ = reference_width_ / reference_height_;
    // Must come before build, which ends by drawing the preview from this buffer.
    preview_ = preview_source(document, composite);
    build();
}

// Creates the widgets with the dialog as parent, fills the remembered choices, and connects the
// handlers last. Starting values set earlier therefore cannot call handlers that use widgets not
// created yet.
void ImageSizeDialog::build() {
    dialog_.setObjectName(QStringLiteral("velmorImageSizeDialog"));
    dialog_.setWindowTitle(MainWindow::tr("Image Size"));
    dialog_.resize(632, 386);
    auto* outer = new QVBoxLayout(&dialog_);
    outer->setContentsMargins(7, 10, 7, 10);
    outer->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(36);
    outer->addLayout(row, 1);

    preview_label_ = new QLabel(&dialog_);
    preview_label_->setObjectName(QStringLiteral("imageSizePreview"));
    preview_label_->setFixedSize(kPreviewWidth, kPreviewHeight);
    preview_label_->setAlignment(Qt::AlignCenter);
    row->addWidget(preview_label_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignTop);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(7);
    const std::array<int, 4> widths = {72, 28, 72, 128};
    for (int i = 0; i < 4; ++i) {
        grid->setColumnMinimumWidth(i, widths[static_cast<std::size_t>(i)]);
    }
    const auto caption = [this, grid](const QString& text, int r) {
        auto* label = new QLabel(text, &dialog_);
        grid->addWidget(label, r, 0, Qt::AlignRight | Qt::AlignVCenter);
    };
    caption(MainWindow::tr("Image Size:"), 0);
    size_label_ = new QLabel(&dialog_);
    size_label_->setObjectName(QStringLiteral("imageSizeSizeLabel"));
    grid->addWidget(size_label_, 0, 1, 1, 3);
    caption(MainWindow::tr("Dimensions:"), 1);
    dimensions_label_ = new QLabel(&dialog_);
    dimensions_label_->setObjectName(QStringLiteral("imageSizeDimensionsLabel"));
    grid->addWidget(dimensions_label_, 1, 1, 1, 3);
    caption(MainWindow::tr("Fit To:"), 2);
    fit_combo_ = new QComboBox(&dialog_);
    fit_combo_->setObjectName(QStringLiteral("imageSizeFitCombo"));
    // The size travels as item data, so fit_chosen reads it directly and does not depend on the
    // translated text or on the item's position.
    fit_combo_->addItem(MainWindow::tr("Original Size"), QSize(document_.width(), document_.height()));
    fit_combo_->addItem(MainWindow::tr("Fit 640 x 480"), QSize(640, 480));
    fit_combo_->addItem(MainWindow::tr("Fit 1024 x 768"), QSize(1024, 768));
    fit_combo_->addItem(MainWindow::tr("Fit 1920 x 1080"), QSize(1920, 1080));
    grid->addWidget(fit_combo_, 2, 1, 1, 3);

    caption(MainWindow::tr("Width:"), 3);
    caption(MainWindow::tr("Height:"), 4);
    link_button_ = new QToolButton(&dialog_);
    link_button_->setObjectName(QStringLiteral("imageSizeLinkButton"));
    link_button_->setCheckable(true);
    link_button_->setChecked(true);
    link_button_->setIcon(simple_icon(QStringLiteral("link"), QColor(220, 226, 235)));
    link_button_->setIconSize(QSize(18, 18));
    link_button_->setToolTip(MainWindow::tr("Constrain proportions"));
    grid->addWidget(link_button_, 3, 1, 2, 1, Qt::AlignCenter);

    const MeasurementUnit start_unit = remembered_size_unit(QStringLiteral("imageSize/lastUnit"));
    // Both unit boxes get the same items in the same order, which unit_chosen relies on when it
    // copies an index from one to the other.
    const auto unit_combo = [this, start_unit](const QString& name) {
        auto* combo = new QComboBox(&dialog_);
        combo->setObjectName(name);
        for (const MeasurementUnit u : kDialogSizeUnits) {
            combo->addItem(measurement_unit_name(u), static_cast<int>(u));
        }
        combo->setCurrentIndex(combo->findData(static_cast<int>(start_unit)));
        return combo;
    };
    const auto size_spin = [this](const QString& name) {
        auto* spin = new QDoubleSpinBox(&dialog_);
        spin->setObjectName(name);
        configure_dialog_spinbox(spin, 72);
        return spin;
    };
    width_spin_ = size_spin(QStringLiteral("imageSizeWidthSpin"));
    height_spin_ = size_spin(QStringLiteral("imageSizeHeightSpin"));
    width_unit_ = unit_combo(QStringLiteral("imageSizeWidthUnitCombo"));
    height_unit_ = unit_combo(QStringLiteral("imageSizeHeightUnitCombo"));
    grid->addWidget(width_spin_, 3, 2);
    grid->addWidget(width_unit_, 3, 3);
    grid->addWidget(height_spin_, 4, 2);
    grid->addWidget(height_unit_, 4, 3);

    caption(MainWindow::tr("Resolution:"), 5);
    resolution_spin_ = new QDoubleSpinBox(&dialog_);
    resolution_spin_->setObjectName(QStringLiteral("imageSizeResolutionSpin"));
    resolution_spin_->setDecimals(2);
    resolution_spin_->setRange(kMinimumResolution, kMaximumResolution);
    configure_dialog_spinbox(resolution_spin_, 72);
    resolution_unit_ = new QComboBox(&dialog_);
    resolution_unit_->setObjectName(QStringLiteral("imageSizeResolutionUnitCombo"));
    // The item data is the factor that turns the shown number into pixels per inch: 118.11 pixels
    // per centimetre times 2.54 is 300 pixels per inch.
    resolution_unit_->addItem(MainWindow::tr("Pixels/Inch"), 1.0);
    resolution_unit_->addItem(MainWindow::tr("Pixels/Centimeter"), 2.54);
    resolution_unit_->setCurrentIndex(remembered_resolution_unit_index(QStringLiteral("imageSize/lastResolutionUnit")));
    grid->addWidget(resolution_spin_, 5, 2);
    grid->addWidget(resolution_unit_, 5, 3);

    resample_check_ = new QCheckBox(MainWindow::tr("Resample:"), &dialog_);
    resample_check_->setObjectName(QStringLiteral("imageSizeResampleCheck"));
    resample_check_->setChecked(true);
    resample_check_->setToolTip(
        MainWindow::tr("Off: the pixel dimensions stay the same and only the print resolution changes, so the image "
                       "is not scaled."));
    grid->addWidget(resample_check_, 6, 0, Qt::AlignRight | Qt::AlignVCenter);
    method_combo_ = new QComboBox(&dialog_);
    method_combo_->setObjectName(QStringLiteral("imageSizeResampleCombo"));
    for (const ResampleMethod m : all_resample_methods()) {
        method_combo_->addItem(method_text(m), QString::fromLatin1(resample_method_id(m)));
    }
    const QString stored_method = app_settings().value(QStringLiteral("imageSize/lastResampleMethod")).toString();
    // The stored id is parsed and turned back into an id before the lookup, so an unknown setting
    // finds the entry of the automatic method instead of finding nothing.
    method_combo_->setCurrentIndex(
        method_combo_->findData(QString::fromLatin1(resample_method_id(method_from_id(stored_method)))));
    grid->addWidget(method_combo_, 6, 1, 1, 3);
    column->addLayout(grid);
    column->addSpacing(26);

    hint_label_ = new QLabel(
        MainWindow::tr("Pixel dimensions are locked. Only the print resolution and the print size change."), &dialog_);
    hint_label_->setObjectName(QStringLiteral("imageSizeResampleHintLabel"));
    hint_label_->setWordWrap(true);
    hint_label_->setMinimumHeight(54);
    QSizePolicy keep = hint_label_->sizePolicy();
    // The hint keeps its space while hidden, so switching resampling on and off does not shift the
    // rest of the dialog.
    keep.setRetainSizeWhenHidden(true);
    hint_label_->setSizePolicy(keep);
    hint_label_->setVisible(false);
    column->addWidget(hint_label_);
    column->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    outer->addWidget(buttons);

    append_themed_style(dialog_, QStringLiteral(R"(
QDialog#velmorImageSizeDialog { background: @dlg_raised_bg; color: @dlg_raised_text; }
QDialog#velmorImageSizeDialog QLabel { background: transparent; }
QLabel#imageSizePreview { background: @dlg_field_bg; border: 1px solid @dlg_field_border; }
QLabel#imageSizeResampleHintLabel { color: @dlg_field_text; }
QDialog#velmorImageSizeDialog QDoubleSpinBox, QDialog#velmorImageSizeDialog QComboBox {
    background: @dlg_button_bg; border: 1px solid @dlg_button_border; color: @text_on_raised;
    min-height: 24px; padding: 1px 6px;
}
QDialog#velmorImageSizeDialog QDoubleSpinBox:focus { border: 1px solid @accent; background: @dlg_button_focus_bg; }
QToolButton#imageSizeLinkButton {
    min-width: 24px; max-width: 24px; min-height: 46px; max-height: 46px; padding: 0px;
    background: @dlg_button_bg; border: 1px solid @dlg_button_border;
}
QToolButton#imageSizeLinkButton:checked { border: 1px solid @dlg_focus_border; background: @dlg_anchor_active_bg; }
QDialog#velmorImageSizeDialog QDialogButtonBox QPushButton {
    background: @dlg_raised_bg; border: 1px solid @dlg_raised_border; border-radius: 13px;
    min-width: 130px; min-height: 24px; padding: 0px 18px;
}
QDialog#velmorImageSizeDialog QDialogButtonBox QPushButton:hover {
    border: 1px solid @dlg_raised_hover_border; background: @dlg_raised_hover_bg;
}
)"));

    QObject::connect(width_spin_, &QDoubleSpinBox::valueChanged, &dialog_,
                     [this](double value) { size_typed(true, value); });
    QObject::connect(height_spin_, &QDoubleSpinBox::valueChanged, &dialog_,
                     [this](double value) { size_typed(false, value); });
    QObject::connect(resolution_spin_, &QDoubleSpinBox::valueChanged, &dialog_,
                     [this](double value) { resolution_typed(value); });
    QObject::connect(width_unit_, &QComboBox::currentIndexChanged, &dialog_,
                     [this](int index) { unit_chosen(true, index); });
    QObject::connect(height_unit_, &QComboBox::currentIndexChanged, &dialog_,
                     [this](int index) { unit_chosen(false, index); });
    // Only the displayed number changes with this unit; the resolution behind it stays the same,
    // so neither the sizes nor the preview need an update.
    QObject::connect(resolution_unit_, &QComboBox::currentIndexChanged, &dialog_,
                     [this](int) { refresh_resolution_field(); });
    QObject::connect(fit_combo_, &QComboBox::currentIndexChanged, &dialog_, [this](int index) { fit_chosen(index); });
    QObject::connect(resample_check_, &QCheckBox::toggled, &dialog_, [this](bool on) { resample_toggled(on); });
    // The method affects only how the preview is drawn, so the fields are left alone.
    QObject::connect(method_combo_, &QComboBox::currentIndexChanged, &dialog_, [this](int) { refresh_readouts(); });

    refresh_everything();
    width_spin_->setFocus();
    width_spin_->selectAll();
}

// Reads the width's box alone; unit_chosen keeps the height's box on the same entry.
MeasurementUnit ImageSizeDialog::unit() const {
    return static_cast<MeasurementUnit>(width_unit_->currentData().toInt());
}

double ImageSizeDialog::resolution_factor() const {
    const double factor = resolution_unit_->currentData().toDouble();
    // A missing or zero factor becomes 1, because refresh_resolution_field divides by it.
    return factor > 0.0 ? factor : 1.0;
}

ResampleMethod ImageSizeDialog::method() const { return method_from_id(method_combo_->currentData().toString()); }

void ImageSizeDialog::refresh_size_field(QDoubleSpinBox& spin, int pixels, double reference) {
    // Writing the value would otherwise count as typing and send the number back through
    // size_typed, where rounding to the shown decimals could change the pixels.
    const QSignalBlocker block(spin);
    const MeasurementUnit shown = unit();
    // Decimals and range are set before the value, because the spin box rounds and clamps a new
    // value by the settings in force at that moment. With the old unit's settings the number could
    // be cut short.
    spin.setDecimals(measurement_unit_decimals(shown));
    spin.setSingleStep(measurement_unit_single_step(shown));
    spin.setRange(shown == MeasurementUnit::Pixels ? 1.0 : 0.001, 999999.0);
    spin.setValue(pixels_to_measurement_unit(pixels, shown, resolution_, reference));
}

void ImageSizeDialog::refresh_resolution_field() {
    const QSignalBlocker block(resolution_spin_);
    // The inverse of resolution_typed: 300 pixels per inch is shown as 300 / 2.54 = 118.11 when
    // the unit is pixels per centimetre.
    resolution_spin_->setValue(resolution_ / resolution_factor());
}

void ImageSizeDialog::refresh_everything() {
    refresh_size_field(*width_spin_, width_, reference_width_);
    refresh_size_field(*height_spin_, height_, reference_height_);
    refresh_resolution_field();
    refresh_readouts();
}

// Rewrites the size texts and redraws the preview: a checkerboard first, so transparent parts
// show, then the reduced document resampled to the proportions of the chosen size, then a frame.
// An empty preview buffer leaves the checkerboard alone.
void ImageSizeDialog::refresh_readouts() {
    size_label_->setText(format_image_size_bytes(width_, height_, document_.format()));
    dimensions_label_->setText(MainWindow::tr("%1 px x %2 px").arg(width_).arg(height_));
    QPixmap pixmap(kPreviewWidth, kPreviewHeight);
    pixmap.fill(QColor(22, 22, 22));
    QPainter painter(&pixmap);
    constexpr int kSquare = 12;
    // The 12 pixel squares make 23 columns and 26 rows; the last row is cut off at the pixmap's
    // edge, since 304 is not a multiple of 12.
    for (int row = 0; row * kSquare < kPreviewHeight; ++row) {
        for (int col = 0; col * kSquare < kPreviewWidth; ++col) {
            const QColor shade = (row + col) % 2 == 0 ? QColor(228, 228, 228) : QColor(176, 176, 176);
            painter.fillRect(col * kSquare, row * kSquare, kSquare, kSquare, shade);
        }
    }
    if (!preview_.empty() && width_ > 0 && height_ > 0) {
        const QSize shown = image_size_preview_size(width_, height_, QSize(kPreviewWidth, kPreviewHeight));
        // The automatic method is resolved from the real dimensions, not the preview's. Enlarging
        // a document from 4000 to 8000 pixels is an enlargement, although its preview is reduced
        // from 1104 to 276.
        const ResampleMethod resolved =
            resolve_automatic_resample_method(method(), document_.width(), document_.height(), width_, height_);
        const QImage image =
            display_qimage_from_pixel_buffer(resample_pixels(preview_, shown.width(), shown.height(), resolved));
        painter.drawImage((kPreviewWidth - image.width()) / 2, (kPreviewHeight - image.height()) / 2, image);
    }
    painter.setPen(QPen(QColor(30, 30, 30), 1));
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    preview_label_->setPixmap(pixmap);
}

// With resampling on, the typed value sets the pixels of its axis, and a linked other axis follows
// by the original aspect ratio: in a 4000 x 3000 document, a width of 2000 pixels gives a height
// of 1500. With resampling off, the pixels stay and the value is read as a print size that sets
// the resolution.
void ImageSizeDialog::size_typed(bool width_axis, double value) {
    if (updating_) {
        return;
    }
    updating_ = true;
    if (resample_check_->isChecked()) {
        const double reference = width_axis ? reference_width_ : reference_height_;
        const int pixels = clamp_pixels(measurement_unit_to_pixels(value, unit(), resolution_, reference));
        if (width_axis) {
            width_ = pixels;
            if (link_button_->isChecked()) {
                height_ = clamp_pixels(width_ / aspect_);
            }
        } else {
            height_ = pixels;
            if (link_button_->isChecked()) {
                width_ = clamp_pixels(height_ * aspect_);
            }
        }
    } else {
        const int pixels = width_axis ? width_ : height_;
        // The typed size is converted to inches and divides the pixels: 3000 pixels over 25.4 cm
        // are 3000 / (25.4 / 2.54) = 300 pixels per inch. The tiny minimum keeps a zero from
        // dividing.
        resolution_ = clamp_resolution(pixels / (std::max(value, 0.000001) / measurement_units_per_inch(unit())));
    }
    // Only the other axis is rewritten. Rewriting the field being typed in would reformat the text
    // under the cursor.
    if (width_axis) {
        refresh_size_field(*height_spin_, height_, reference_height_);
    } else {
        refresh_size_field(*width_spin_, width_, reference_width_);
    }
    refresh_resolution_field();
    refresh_readouts();
    updating_ = false;
}

// With resampling on and a physical unit, the print size is held and the pixels change with the
// resolution: 3000 pixels at 300 become 1500 at 150. Otherwise the pixels stay and the print size
// changes. The resolution field is not rewritten while it is being typed in.
void ImageSizeDialog::resolution_typed(double value) {
    if (updating_) {
        return;
    }
    updating_ = true;
    // Kept because the scaling needs both values. It cannot be zero, since the constructor and
    // clamp_resolution both keep the resolution above zero.
    const double old_resolution = resolution_;
    resolution_ = clamp_resolution(value * resolution_factor());
    if (resample_check_->isChecked() && measurement_unit_is_physical(unit())) {
        width_ = clamp_pixels(width_ / old_resolution * resolution_);
        height_ = clamp_pixels(height_ / old_resolution * resolution_);
    }
    refresh_size_field(*width_spin_, width_, reference_width_);
    refresh_size_field(*height_spin_, height_, reference_height_);
    refresh_readouts();
    updating_ = false;
}

void ImageSizeDialog::unit_chosen(bool width_axis, int index) {
    QComboBox* other = width_axis ? height_unit_ : width_unit_;
    {
        // Without the blocker, moving the other box would call unit_chosen again for the opposite
        // axis and refresh everything twice.
        const QSignalBlocker block(other);
        other->setCurrentIndex(index);
    }
    refresh_everything();
}

void ImageSizeDialog::fit_chosen(int index) {
    const QSize size = fit_combo_->itemData(index).toSize();
    // An entry without a size, such as index -1, converts to a QSize of -1 x -1 and leaves the
    // dimensions as they are.
    if (size.width() < 0 || size.height() < 0) {
        return;
    }
    width_ = std::clamp(size.width(), 1, kMaximumPixels);
    height_ = std::clamp(size.height(), 1, kMaximumPixels);
    refresh_everything();
}

// Switching off returns to the document's own pixels and disables the controls that would change
// them. The resolution chosen so far is kept in both directions.
void ImageSizeDialog::resample_toggled(bool on) {
    fit_combo_->setEnabled(on);
    link_button_->setEnabled(on);
    method_combo_->setEnabled(on);
    hint_label_->setVisible(!on);
    if (!on) {
        width_ = document_.width();
        height_ = document_.height();
    }
    for (QComboBox* combo : {width_unit_, height_unit_}) {
        // Percent and pixels say nothing about print size, so they cannot be used to derive a
        // resolution and are disabled while the pixels are locked.
        for (const MeasurementUnit u : {MeasurementUnit::Percent, MeasurementUnit::Pixels}) {
            if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
                if (QStandardItem* item = model->item(combo->findData(static_cast<int>(u)))) {
                    item->setEnabled(on);
                }
            }
        }
    }
    if (!on && !measurement_unit_is_physical(unit())) {
        // Changing the width's box emits its signal, and unit_chosen then moves the height's box
        // and refreshes everything. The return avoids doing that work a second time.
        width_unit_->setCurrentIndex(width_unit_->findData(static_cast<int>(MeasurementUnit::Inches)));
        return;
    }
    refresh_everything();
}

// Units and method are remembered only after acceptance, so a cancelled dialog leaves the settings
// as they were.
std::optional<ImageSizeChoice> ImageSizeDialog::run() {
    if (exec_dialog(dialog_) != QDialog::Accepted) {
        return std::nullopt;
    }
    remember_dialog_unit(QStringLiteral("imageSize/lastUnit"), unit());
    remember_resolution_unit(QStringLiteral("imageSize/lastResolutionUnit"), resolution_unit_->currentIndex());
    app_settings().setValue(QStringLiteral("imageSize/lastResampleMethod"),
                            QString::fromLatin1(resample_method_id(method())));
    return ImageSizeChoice{width_, height_, resolution_, resample_check_->isChecked(), method()};
}

[[nodiscard]] std::optional<ImageSizeChoice> request_image_size_settings(QWidget* parent, const Document& document,
                                                                         const QImage& composite) {
    ImageSizeDialog dialog(parent, document, composite);
    return dialog.run();
}

// Differences up to 0.01 count as equal, so 300 and 300.005 do not cause an undo step. The negated
// comparison makes NaN count as different, so an unusable stored resolution is replaced.
[[nodiscard]] bool differs(double a, double b) { return !(std::abs(a - b) <= 0.01); }

}  // namespace

MeasurementUnit remembered_size_unit(const QString& key) {
    return remembered_dialog_unit(
        key, {MeasurementUnit::Percent, MeasurementUnit::Pixels, MeasurementUnit::Inches, MeasurementUnit::Centimeters,
              MeasurementUnit::Millimeters, MeasurementUnit::Points});
}

QString format_image_size_bytes(int width, int height, PixelFormat format) {
    // Multiplied as doubles because the product can exceed an int: 30000 x 30000 at 4 bytes is 3.6
    // billion. Negative sides count as zero. At 4 bytes a pixel, 4000 x 3000 gives 48,000,000
    // bytes, shown as 45.8M.
    const double bytes = static_cast<double>(std::max(width, 0)) * static_cast<double>(std::max(height, 0)) *
                         static_cast<double>(bytes_per_pixel(format));
    if (bytes >= 1048576.0) {
        return QString::number(bytes / 1048576.0, 'f', 1) + QLatin1Char('M');
    }
    return QString::number(bytes / 1024.0, 'f', 1) + QLatin1Char('K');
}

// Fits the proportions into the label, trying the full height first. For 4000 x 3000 in 276 x 304
// the width would be 405, too wide, so the full width is used and the height is 276 * 3000 / 4000
// = 207. A 1000 x 2000 image gets 152 x 304. Sizes of zero or less return an invalid QSize.
QSize image_size_preview_size(int width, int height, QSize label) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const long long fitted_width = static_cast<long long>(label.height()) * width / height;
    QSize shown = fitted_width <= label.width()
                      ? QSize(static_cast<int>(fitted_width), label.height())
                      : QSize(label.width(), static_cast<int>(static_cast<long long>(label.width()) * height / width));
    // Integer division can reach zero for extreme shapes: 30000 x 10 gives a height of 0, which
    // becomes 1 so there is still something to draw.
    return shown.expandedTo(QSize(1, 1));
}

// Returns true when the document has the requested size, including when it had it already, and
// false when it was cancelled or its canvas went away. An exception from the resampling comes out
// of this call, with the session's document still the old one. An empty keep_going means the work
// cannot be cancelled.
bool MainWindow::resize_document_image(DocumentSession& session, int width, int height, ResampleMethod method,
                                       const std::function<bool()>& keep_going) {
    if (width == session.document.width() && height == session.document.height()) {
        return true;
    }
    // Held until the function returns, so it covers the wait, during which events are handled, as
    // well as the replacement of the document.
    const PreviewDialogEditLock lock = lock_preview_dialog_edits();
    // The task owns a copy of the document, so the worker does not touch the session that this
    // thread may still be drawing from.
    std::packaged_task<Document()> task([document = session.document, width, height, method]() mutable {
        static_cast<void>(resize_image_and_layers(document, width, height, method, nullptr));
        return document;
    });
    std::future<Document> result = task.get_future();
    // Its own thread, so a long resize never waits behind the worker pool.
    std::thread(std::move(task)).detach();
    bool cancelled = false;
    // The wait runs pending events; a closed document takes its canvas with it.
    const QPointer<CanvasWidget> canvas = session.canvas;
    const bool had_canvas = canvas != nullptr;
    if (had_canvas) {
        canvas->wait_for_processing_operation(
            [&] {
                // A cancelled request is remembered but does not stop the worker; the wait goes on
                // until the result is ready, and it is then dropped. Waiting 16 milliseconds at a
                // time lets the canvas regain control between checks.
                if (keep_going && !keep_going()) {
                    cancelled = true;
                }
                return result.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready;
            },
            true);
    }
    // Without a canvas this is where the thread blocks until the worker finishes. It also rethrows
    // whatever the worker threw.
    Document resized = result.get();
    // Tested before anything reads the session again, because closing the document during the wait
    // may have taken the session along with its canvas.
    if (had_canvas && canvas.isNull()) {
        return false;
    }
    // keep_going is asked once more, since it may have changed after the last poll and was not
    // asked at all when there is no canvas.
    if (cancelled || (keep_going && !keep_going())) {
        return false;
    }
    session.document = std::move(resized);
    // Text and smart object layers are rendered again after the replacement, because these calls
    // work on the session and need the resized document in place.
    rerender_text_layers_through_transforms(session);
    rerender_smart_object_previews(session);
    return true;
}

void MainWindow::resize_image_dialog() {
    // Ends text editing first, so what was typed belongs to the document the dialog measures and
    // previews.
    finish_active_text_editor();
    if (!has_active_document()) {
        return;
    }
    const QImage composite = active_canvas() != nullptr ? active_canvas()->current_composite() : QImage();
    const std::optional<ImageSizeChoice> choice = request_image_size_settings(this, document(), composite);
    // The dialog runs its own event loop, so the active document is checked again before the
    // session is fetched.
    if (!choice || !has_active_document()) {
        return;
    }
    DocumentSession& current = session();
    DocumentPrintSettings& print = current.document.print_settings();
    const QString ppi = general_number(choice->resolution);
    if (!choice->resample) {
        if (differs(print.horizontal_resolution, choice->resolution) ||
            differs(print.vertical_resolution, choice->resolution)) {
            // The snapshot is taken before the two values are written; taken afterwards, undo
            // would restore the new resolution.
            push_undo_snapshot(tr("Print resolution"));
            current.document.print_settings().horizontal_resolution = choice->resolution;
            current.document.print_settings().vertical_resolution = choice->resolution;
            refresh_document_info();
        }
        statusBar()->showMessage(tr("Image size unchanged; print resolution set to %1 ppi").arg(ppi));
        return;
    }
    const bool size_changed = choice->width != current.document.width() || choice->height != current.document.height();
    const bool resolution_changed = differs(print.horizontal_resolution, choice->resolution) ||
                                    differs(print.vertical_resolution, choice->resolution);
    // Accepting the dialog without a change leaves no history step and does not mark the document
    // as modified.
    if (!size_changed && !resolution_changed) {
        return;
    }
    if (size_changed && refuse_document_geometry_change()) {
        return;
    }
    // The step is recorded only once the resize has succeeded, from the state before it.
    close_open_layer_gestures();
    if (current.canvas != nullptr) {
        // Commits an unfinished shape before the state is copied, so undoing the resize returns to
        // a document that contains it.
        current.canvas->commit_pending_pixel_shape();
    }
    SessionHistory::State before;
    before.document = current.document;
    before.revision = current.revision;
    if (current.canvas != nullptr) {
        // The selection is captured here because it is cleared after the resize; this copy is what
        // the history step keeps.
        before.selection = current.canvas->capture_selection_snapshot();
    }
    if (size_changed) {
        // An exception raised on the worker thread arrives here through the future. The handler
        // returns before anything is recorded, so a failed resize leaves no history step behind.
        try {
            static_cast<void>(resize_document_image(current, choice->width, choice->height, choice->method, {}));
        } catch (const std::exception& error) {
            show_critical_message(this, tr("Image size failed"),
                                  tr("The image could not be resized to %1 x %2: %3")
                                      .arg(choice->width)
                                      .arg(choice->height)
                                      .arg(QString::fromLocal8Bit(error.what())),
                                  QStringLiteral("imageSizeFailedMessageBox"));
            return;
        }
    }
    record_history_push(current, std::move(before), tr("Image size"));
    mark_session_modified(current);
    refresh_history_panel();
    update_undo_redo_actions();
    if (size_changed && current.canvas != nullptr) {
        CanvasWidget& canvas = *current.canvas;
        // The selection was made in the old pixel coordinates and would not match the resized
        // document.
        canvas.clear_selection();
        // Target, channel and mask display are read before set_document, so they can be handed to
        // the restoring call afterwards and the person goes on editing the same thing.
        const LayerEditTarget target = canvas.layer_edit_target();
        const std::optional<std::uint64_t> channel = canvas.active_document_channel_id();
        const MaskDisplayMode mode = canvas.mask_display_mode();
        canvas.set_document(&current.document);
        restore_channel_target_after_document_reset(*this, target, channel, mode);
        canvas.center_document_in_view();
    }
    if (size_changed) {
        refresh_layer_list();
        refresh_layer_controls();
    }
    // Written after the history step was recorded, so the step holds the old resolution, and after
    // the resize, so the values land in the new document. Both axes get the same number.
    current.document.print_settings().horizontal_resolution = choice->resolution;
    current.document.print_settings().vertical_resolution = choice->resolution;
    refresh_document_info();
    statusBar()->showMessage(tr("Image %1 x %2 px (%3 x %4 in) at %5 ppi")
                                 .arg(choice->width)
                                 .arg(choice->height)
                                 .arg(QString::number(choice->width / choice->resolution, 'f', 2),
                                      QString::number(choice->height / choice->resolution, 'f', 2), ppi));
}

}  // namespace velmor::ui

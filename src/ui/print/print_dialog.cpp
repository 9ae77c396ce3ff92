/*
 * Runs the print dialog: the controls edit one set of print settings and one page layout, and a
 * preview pane draws the result. Control changes go through apply_controls, which rebuilds the
 * settings and the preview's own copies, while paper changes first go through paper_change to
 * replace the layout. refresh_paper_controls carries the layout back to the widgets with their
 * signals blocked, so the two directions do not chase each other. Printing, system printing and
 * saving a PDF each apply the controls first, and close the dialog and hand the layout back to the
 * caller only after the output succeeds.
 */
#include "ui/print/print_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/print/print_output.h"
#include "ui/shell/localization.h"

namespace velmor::ui {
namespace {

// Looks strings up in the "QObject" translation context, so entries for this dialog have to be
// filed under that context to be found.
QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

// Compared both with the layout's page size id and with the item data of the size combo, where ids
// are stored as ints. It has to equal the id stored for the Custom entry, or the width and height
// boxes would not unlock.
constexpr int kCustomPageSizeId = 31;

// Halves go away from zero, so 112.5 becomes 113 and not the even neighbour 112.
long long rounded_half_away(double value) { return std::llround(value); }

// State and widgets of one dialog run. The preview pane keeps the addresses of preview_settings_
// and preview_layout_, and the signal handlers capture this, so the object must stay where it was
// constructed for as long as the dialog exists.
class PrintDialogRun {
public:
    // Settles the settings, layout, area flag and artboard pages before build(), which reads them
    // to choose initial values and combo entries. The starting scale is 100 percent if the image
    // fits the printable area at actual size, otherwise fit to page.
    PrintDialogRun(QWidget* parent, const Document& document, const QString& title,
                   const std::optional<QRect>& area, QPageLayout* layout)
        : dialog_(parent), document_(document), title_(title), caller_layout_(layout) {
        document_name_ = title.isEmpty() ? text("Untitled") : title;
        settings_ = default_print_settings(document, area);
        // A null or invalid caller layout is replaced by the default one. The caller's object is
        // only read here; it is written after a successful print or PDF.
        layout_ = layout != nullptr && layout->isValid() ? *layout : default_print_page_layout();
        PrintSettings actual = settings_;
        actual.scale_mode = PrintScaleMode::ActualSize;
        actual.scale_percent = 100.0;
        const PrintPlacement placement = calculate_print_placement(document, actual, layout_);
        const QRectF printable = layout_.paintRect(QPageLayout::Point);
        // Half a point of slack keeps rounding from forcing a fit: with a printable width of 576
        // points, an image 576.3 points wide still counts as fitting, one 577 points wide does
        // not.
        const bool fits = placement.size.width() <= printable.width() + 0.5 &&
                          placement.size.height() <= printable.height() + 0.5;
        settings_.scale_mode = fits ? PrintScaleMode::Percent : PrintScaleMode::FitToPage;
        settings_.scale_percent = 100.0;
        // QRect edges are inclusive, so a one-pixel area has left equal to right and is accepted,
        // while an empty one has right below left and is refused.
        has_area_ = area.has_value() && area->left() <= area->right() && area->top() <= area->bottom();
        artboard_pages_ = print_artboard_pages(document);
        preview_settings_ = settings_;
        preview_layout_ = layout_;
        build();
        apply_units();
        // Must be set before refresh_paper_controls, which uses the flag to choose the combo entry
        // and to decide whether width and height can be edited.
        custom_paper_ = layout_.pageSize().id() == kCustomPageSizeId;
        refresh_paper_controls();
        apply_controls();
        // Connected last, so filling the widgets above does not start paper_change or
        // apply_controls on a dialog that is still being set up.
        connect_handlers();
    }

    // Accepted is reached through print_on or save_pdf after their output succeeded, so true means
    // something was printed or saved.
    bool run() { return exec_dialog(dialog_) == QDialog::Accepted; }

private:
    // Makes a box whose value is handled in points whichever unit it displays. Range and decimals
    // come before the value, because a spin box clamps and rounds a value to the limits in force
    // when it is set.
    UnitSpinBox* length_box(const char* name, double minimum, double maximum, double value) {
        auto* box = new UnitSpinBox(SpinUnit::Points, &dialog_);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(minimum, maximum);
        box->setDecimals(4);
        box->set_trim_trailing_zeros(true);
        box->setValue(value);
        configure_dialog_spinbox(box, 92);
        return box;
    }

    // Creates the widgets and their starting values without connecting signals, apart from what
    // the layouts need. Several later decisions depend on state left here, such as item data in
    // the combos and the enabled state of the printer combo.
    void build() {
        dialog_.setObjectName(QStringLiteral("velmorPrintDialog"));
        dialog_.setWindowTitle(text("Print"));
        dialog_.resize(760, 520);
        auto* outer = new QHBoxLayout(&dialog_);
        outer->setContentsMargins(12, 12, 12, 12);
        outer->setSpacing(14);

        preview_ = new PrintPreviewPane(&dialog_);
        preview_->setObjectName(QStringLiteral("printPreviewPane"));
        preview_->setMinimumSize(260, 320);
        preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The pane gets addresses, not copies. apply_controls overwrites the two preview members
        // in place and redirects the document pointer when the first artboard is to be shown.
        preview_->document = &document_;
        preview_->settings = &preview_settings_;
        preview_->page_layout = &preview_layout_;
        outer->addWidget(preview_, 1);

        auto* column_widget = new QWidget(&dialog_);
        auto* column = new QVBoxLayout(column_widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        outer->addWidget(column_widget, 0);

        auto* output = new QGroupBox(text("Output"), column_widget);
        auto* output_layout = new QVBoxLayout(output);
        auto* output_form = new QFormLayout();
        printer_combo_ = new QComboBox(output);
        printer_combo_->setObjectName(QStringLiteral("printPrinterCombo"));
        // This disables the combo when no printer is installed. Its enabled state then serves as
        // the "has a printer" flag for the system dialog button, the Print button and
        // printer_name; saving a PDF stays available.
        populate_printer_combo(printer_combo_);
        output_form->addRow(text("Printer"), printer_combo_);
        copies_ = new QSpinBox(output);
        copies_->setObjectName(QStringLiteral("printCopiesSpin"));
        copies_->setRange(1, 999);
        copies_->setValue(1);
        configure_dialog_spinbox(copies_, 82);
        output_form->addRow(text("Copies"), copies_);
        output_layout->addLayout(output_form);
        page_setup_button_ = new QPushButton(text("Page Setup..."), output);
        page_setup_button_->setObjectName(QStringLiteral("printPageSetupButton"));
        output_layout->addWidget(page_setup_button_);
        system_button_ = new QPushButton(text("Print Using System Dialog..."), output);
        system_button_->setObjectName(QStringLiteral("printSystemDialogButton"));
        system_button_->setEnabled(printer_combo_->isEnabled());
        output_layout->addWidget(system_button_);
        column->addWidget(output);

        auto* paper = new QGroupBox(text("Paper"), column_widget);
        auto* paper_form = new QFormLayout(paper);
        size_combo_ = new QComboBox(paper);
        size_combo_->setObjectName(QStringLiteral("printPageSizeCombo"));
        // The page size id goes into the item data, so entries are found by id and the order of
        // the choices is free to change.
        for (const QPageSize::PageSizeId id : print_page_size_choices()) {
            size_combo_->addItem(id == QPageSize::Custom ? text("Custom") : QPageSize::name(id), static_cast<int>(id));
        }
        paper_form->addRow(text("Size"), size_combo_);
        orientation_combo_ = new QComboBox(paper);
        orientation_combo_->setObjectName(QStringLiteral("printOrientationCombo"));
        orientation_combo_->addItem(text("Portrait"), 0);
        orientation_combo_->addItem(text("Landscape"), 1);
        paper_form->addRow(text("Orientation"), orientation_combo_);
        const QSizeF page_points = layout_.pageSize().size(QPageSize::Point);
        // Limits are in points at 72 to the inch: 7.2 is 0.1 inch and 14400 is 200 inches. The
        // offsets further down reach 7200 points, or 100 inches, either way.
        width_ = length_box("printPageWidthSpin", 7.2, 14400.0, page_points.width());
        paper_form->addRow(text("Width"), width_);
        height_ = length_box("printPageHeightSpin", 7.2, 14400.0, page_points.height());
        paper_form->addRow(text("Height"), height_);
        units_ = new QComboBox(paper);
        units_->setObjectName(QStringLiteral("printUnitsCombo"));
        // The label is translated but the data is a fixed key. apply_units and formatted_size
        // compare the key, so a translated label cannot change the unit.
        units_->addItem(text("in"), QStringLiteral("in"));
        units_->addItem(text("cm"), QStringLiteral("cm"));
        units_->addItem(text("mm"), QStringLiteral("mm"));
        paper_form->addRow(text("Units"), units_);
        match_ = new QCheckBox(text("Match each artboard"), paper);
        match_->setObjectName(QStringLiteral("printMatchArtboardCheck"));
        match_->setToolTip(text("Each page is the size of its artboard, printed at actual size. Save PDF changes the "
                                "sheet per page; a printer keeps the paper chosen above."));
        paper_form->addRow(QString(), match_);
        column->addWidget(paper);

        auto* position = new QGroupBox(text("Position and Size"), column_widget);
        auto* position_form = new QFormLayout(position);
        area_combo_ = new QComboBox(position);
        area_combo_->setObjectName(QStringLiteral("printAreaCombo"));
        // The data is the number that apply_controls casts to PrintSource, so it must match that
        // enum. The index will not do, because entries are optional: with artboards but no
        // selection, the artboard entry sits at index 1 and carries 2.
        area_combo_->addItem(text("Document"), 0);
        if (has_area_) {
            area_combo_->addItem(text("Selection"), 1);
        }
        if (!artboard_pages_.empty()) {
            area_combo_->addItem(QCoreApplication::translate("QObject", "Each Artboard as a Page (%n page(s))", nullptr,
                                                             static_cast<int>(artboard_pages_.size())),
                                 2);
        }
        position_form->addRow(text("Print"), area_combo_);
        center_ = new QCheckBox(text("Center Image"), position);
        center_->setObjectName(QStringLiteral("printCenterCheck"));
        center_->setChecked(true);
        position_form->addRow(QString(), center_);
        offset_x_ = length_box("printOffsetXSpin", -7200.0, 7200.0, 0.0);
        position_form->addRow(text("X"), offset_x_);
        offset_y_ = length_box("printOffsetYSpin", -7200.0, 7200.0, 0.0);
        position_form->addRow(text("Y"), offset_y_);
        auto* scaled_title = new QLabel(text("Scaled Print Size"), position);
        scaled_title->setObjectName(QStringLiteral("printScaledSizeTitle"));
        position_form->addRow(scaled_title);
        fit_ = new QCheckBox(text("Scale to fit media"), position);
        fit_->setObjectName(QStringLiteral("printScaleToFitCheck"));
        fit_->setChecked(settings_.scale_mode == PrintScaleMode::FitToPage);
        position_form->addRow(QString(), fit_);
        auto* scale_row = new QHBoxLayout();
        scale_row->setContentsMargins(0, 0, 0, 0);
        scale_row->setSpacing(8);
        percent_ = new QDoubleSpinBox(position);
        percent_->setObjectName(QStringLiteral("printScalePercentSpin"));
        percent_->setRange(1.0, 1000.0);
        percent_->setDecimals(1);
        percent_->setSuffix(percent_suffix());
        percent_->setValue(100.0);
        configure_dialog_spinbox(percent_, 82);
        scale_row->addWidget(percent_);
        scale_size_ = new QLabel(position);
        scale_size_->setObjectName(QStringLiteral("printScaleSizeLabel"));
        scale_size_->setMinimumWidth(112);
        scale_row->addWidget(scale_size_, 1);
        position_form->addRow(text("Scale"), scale_row);
        image_size_ = new QLabel(position);
        image_size_->setObjectName(QStringLiteral("printImageSizeLabel"));
        position_form->addRow(text("Image"), image_size_);
        auto* divider = new QFrame(position);
        divider->setObjectName(QStringLiteral("printSizeDivider"));
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        position_form->addRow(divider);
        auto* resolution_row = new QHBoxLayout();
        resolution_row->setContentsMargins(0, 0, 0, 0);
        resolution_row->setSpacing(10);
        resolution_ = new QLabel(position);
        resolution_->setObjectName(QStringLiteral("printResolutionValueLabel"));
        resolution_row->addWidget(resolution_);
        resolution_row->addStretch();
        position_form->addRow(text("Print Resolution"), resolution_row);
        crop_marks_ = new QCheckBox(text("Print crop marks"), position);
        crop_marks_->setObjectName(QStringLiteral("printCropMarksCheck"));
        position_form->addRow(QString(), crop_marks_);
        column->addWidget(position);
        column->addStretch();

        buttons_ = new QDialogButtonBox(column_widget);
        // The box's accepted signal is left unconnected, so the accept role does not close the
        // dialog by itself. The click runs print(), and a failed print leaves the dialog open.
        print_button_ = buttons_->addButton(text("Print"), QDialogButtonBox::AcceptRole);
        print_button_->setObjectName(QStringLiteral("printDialogPrintButton"));
        print_button_->setEnabled(printer_combo_->isEnabled());
        pdf_button_ = buttons_->addButton(text("Save PDF..."), QDialogButtonBox::ActionRole);
        pdf_button_->setObjectName(QStringLiteral("printDialogPdfButton"));
        buttons_->addButton(QDialogButtonBox::Cancel);
        column->addWidget(buttons_);
    }

    // Slots on the same signal run in the order they are connected, and some pairs below rely on
    // that: the first slot updates the state that the second one reads.
    void connect_handlers() {
        const auto paper = [this] { paper_change(); };
        const auto apply = [this] { apply_controls(); };
        QObject::connect(size_combo_, &QComboBox::currentIndexChanged, &dialog_, paper);
        QObject::connect(orientation_combo_, &QComboBox::currentIndexChanged, &dialog_, paper);
        QObject::connect(width_, &QDoubleSpinBox::valueChanged, &dialog_, paper);
        QObject::connect(height_, &QDoubleSpinBox::valueChanged, &dialog_, paper);
        // Connected before the apply slot on the same combo, so the boxes change unit first and
        // the size labels are rewritten afterwards.
        QObject::connect(units_, &QComboBox::currentIndexChanged, &dialog_, [this] {
            apply_units();
            refresh_paper_controls();
        });
        QObject::connect(width_, &QDoubleSpinBox::editingFinished, &dialog_, [this] { refresh_paper_controls(); });
        QObject::connect(height_, &QDoubleSpinBox::editingFinished, &dialog_, [this] { refresh_paper_controls(); });
        QObject::connect(percent_, &QDoubleSpinBox::editingFinished, &dialog_, apply);
        QObject::connect(area_combo_, &QComboBox::currentIndexChanged, &dialog_, apply);
        // Leaving fit mode starts again at 100 percent rather than at the fitted scale. The
        // explicit apply_controls call is needed when the box already reads 100, since setValue
        // then emits no valueChanged.
        QObject::connect(fit_, &QCheckBox::toggled, &dialog_, [this](bool checked) {
            if (!checked) {
                percent_->setValue(100.0);
            }
            apply_controls();
        });
        QObject::connect(percent_, &QDoubleSpinBox::valueChanged, &dialog_, apply);
        QObject::connect(units_, &QComboBox::currentIndexChanged, &dialog_, apply);
        QObject::connect(center_, &QCheckBox::toggled, &dialog_, apply);
        QObject::connect(offset_x_, &QDoubleSpinBox::valueChanged, &dialog_, apply);
        QObject::connect(offset_y_, &QDoubleSpinBox::valueChanged, &dialog_, apply);
        QObject::connect(crop_marks_, &QCheckBox::toggled, &dialog_, apply);
        QObject::connect(match_, &QCheckBox::toggled, &dialog_, [this] {
            // Must come first: refresh_paper_controls asks matching(), which reads settings_ and
            // not the check box. In the other order the paper controls would be enabled or
            // disabled by the previous state.
            apply_controls();
            refresh_paper_controls();
        });
        // Runs after the apply slot connected to this combo above, so matching() already sees the
        // new source.
        QObject::connect(area_combo_, &QComboBox::currentIndexChanged, &dialog_, [this] { refresh_paper_controls(); });
        QObject::connect(page_setup_button_, &QPushButton::clicked, &dialog_, [this] { page_setup(); });
        QObject::connect(system_button_, &QPushButton::clicked, &dialog_, [this] { system_print(); });
        QObject::connect(print_button_, &QPushButton::clicked, &dialog_, [this] { print(); });
        QObject::connect(pdf_button_, &QPushButton::clicked, &dialog_, [this] { save_pdf(); });
        QObject::connect(buttons_, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    }

    // Reads the item data, because the label may carry the default mark or a substitute name.
    // Empty when no printer is installed.
    [[nodiscard]] QString printer_name() const {
        return printer_combo_->isEnabled() ? printer_combo_->currentData().toString() : QString();
    }

    // Builds a new printer from the current choice, layout_ and document name on each call, so
    // changes made to it in a system dialog are lost unless the caller copies them back. The copy
    // count is left to the callers.
    std::unique_ptr<QPrinter> prepared_printer() const {
        const QString name = printer_name();
        std::unique_ptr<QPrinter> printer = create_selected_printer(name);
        if (!name.isEmpty()) {
            printer->setPrinterName(name);
        }
        configure_printer(*printer, layout_, document_name_);
        return printer;
    }

    // Changes how the lengths are shown, not what they are: 612 points read as 8.5 in, 21.59 cm or
    // 215.9 mm. Signals are blocked so that a change of unit is not taken for an edit of the paper
    // or offset. A key other than cm or mm means inches.
    void apply_units() {
        const QString unit = units_->currentData().toString();
        const SpinUnit display = unit == QStringLiteral("cm")   ? SpinUnit::Centimeters
                                 : unit == QStringLiteral("mm") ? SpinUnit::Millimeters
                                                                : SpinUnit::Inches;
        for (UnitSpinBox* box : {width_, height_, offset_x_, offset_y_}) {
            const QSignalBlocker blocker(box);
            box->set_display_unit(display);
        }
    }

    // True when each page takes the size of its artboard. It looks at settings_, so apply_controls
    // has to run before this can reflect a control that has just changed.
    [[nodiscard]] bool matching() const {
        return settings_.source == PrintSource::Artboards && !artboard_pages_.empty() &&
               settings_.match_artboard_pages;
    }

    // Writes layout_ into the paper controls. The blockers are essential: setting an index or a
    // value would otherwise start paper_change, which calls this method again.
    void refresh_paper_controls() {
        const QSignalBlocker size_blocker(size_combo_);
        const QSignalBlocker orientation_blocker(orientation_combo_);
        const QSignalBlocker width_blocker(width_);
        const QSignalBlocker height_blocker(height_);
        // The flag outranks the id, so a custom size that happens to carry a standard id still
        // shows as Custom and stays editable. An id missing from the list also falls back to the
        // Custom entry.
        int index = custom_paper_ ? -1 : size_combo_->findData(static_cast<int>(layout_.pageSize().id()));
        if (index < 0) {
            index = size_combo_->findData(kCustomPageSizeId);
        }
        size_combo_->setCurrentIndex(index);
        orientation_combo_->setCurrentIndex(
            orientation_combo_->findData(layout_.orientation() == QPageLayout::Landscape ? 1 : 0));
        const bool enabled = !matching();
        size_combo_->setEnabled(enabled);
        orientation_combo_->setEnabled(enabled);
        // Read after setCurrentIndex, since the width and height boxes follow the entry that is
        // now selected.
        const bool custom = size_combo_->currentData().toInt() == kCustomPageSizeId;
        width_->setEnabled(enabled && custom);
        height_->setEnabled(enabled && custom);
        // QPageLayout keeps the page size in portrait form and the orientation apart, so Letter in
        // landscape still shows 612 by 792 points here.
        const QSizeF points = layout_.pageSize().size(QPageSize::Point);
        set_spin_value_unless_typing(width_, points.width());
        set_spin_value_unless_typing(height_, points.height());
    }

    // Rebuilds layout_ from the paper controls. Choosing Custom takes the width and height now in
    // the boxes, so it starts from the size shown before and can be edited from there.
    void paper_change() {
        const int id = size_combo_->currentData().toInt();
        const QPageLayout::Orientation orientation =
            orientation_combo_->currentData().toInt() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
        custom_paper_ = id == kCustomPageSizeId;
        const QPageSize size = custom_paper_ ? custom_page_size_points(QSizeF(width_->value(), height_->value()))
                                             : QPageSize(static_cast<QPageSize::PageSizeId>(id));
        layout_ = page_layout_with_size(layout_, size, orientation);
        refresh_paper_controls();
        apply_controls();
    }

    // Copies the controls into settings_, then derives which controls are usable, what the preview
    // shows and the size and resolution labels. The output methods call it first so that they work
    // from the current state of the controls.
    void apply_controls() {
        settings_.source = static_cast<PrintSource>(area_combo_->currentData().toInt());
        settings_.scale_mode = fit_->isChecked() ? PrintScaleMode::FitToPage : PrintScaleMode::Percent;
        settings_.scale_percent = percent_->value();
        settings_.center = center_->isChecked();
        // The boxes hold points and the settings want inches: 36 points become 0.5.
        settings_.offset_x_inches = offset_x_->value() / 72.0;
        settings_.offset_y_inches = offset_y_->value() / 72.0;
        settings_.crop_marks = crop_marks_->isChecked();
        settings_.match_artboard_pages = match_->isChecked();

        // The check for pages guards the front() call below. It also means that a match box left
        // checked has no effect once another source is chosen, although the box is then hidden.
        const bool artboard_mode = settings_.source == PrintSource::Artboards && !artboard_pages_.empty();
        const bool match = artboard_mode && settings_.match_artboard_pages;
        match_->setVisible(artboard_mode);
        fit_->setEnabled(!match);
        center_->setEnabled(!match);
        crop_marks_->setEnabled(!match);
        // In fit mode the percentage is a result rather than an input, so the box is locked and
        // shows the computed scale.
        percent_->setEnabled(!match && !fit_->isChecked());
        offset_x_->setEnabled(!match && !center_->isChecked());
        offset_y_->setEnabled(!match && !center_->isChecked());

        // The preview shows the first artboard alone. This binds to the stored document without
        // copying it, which matters because the pane keeps the address after this method returns.
        const Document& preview_document = artboard_mode ? artboard_pages_.front() : document_;
        // The page conversion goes into the preview copies. settings_ keeps the artboard source,
        // and layout_ the chosen paper, for the output methods.
        preview_settings_ = artboard_mode ? artboard_page_print_settings(settings_) : settings_;
        preview_layout_ = match ? artboard_page_layout(preview_document) : layout_;
        preview_->document = &preview_document;

        const PrintPlacement placement = calculate_print_placement(preview_document, preview_settings_, preview_layout_);
        // Shows the scale the placement really used, which in fit mode differs from the percentage
        // read above.
        set_spin_value_unless_typing(percent_, placement.scale_percent);
        scale_size_->setText(formatted_size(placement.size_inches, units_));

        // Shrinking packs the same pixels into less paper: 300 PPI at 50 percent prints at 600,
        // and at 200 percent at 150. The lower bound of 0.01 keeps a vanishing scale from dividing
        // by zero.
        const double s = std::max(0.01, placement.scale_percent / 100.0);
        const long long horizontal =
            rounded_half_away(usable_print_resolution(document_.print_settings().horizontal_resolution) / s);
        const long long vertical =
            rounded_half_away(usable_print_resolution(document_.print_settings().vertical_resolution) / s);
        // Compared after rounding, so 299.8 and 300.2 are shown as one figure, 300 PPI.
        resolution_->setText(horizontal == vertical
                                 ? text("%1 PPI").arg(horizontal)
                                 : text("%1 x %2 PPI").arg(horizontal).arg(vertical));

        // The Image label gives the size at 100 percent, beside the scaled size above, so it needs
        // a second placement with the scale overridden on a copy.
        PrintSettings actual = preview_settings_;
        actual.scale_mode = PrintScaleMode::ActualSize;
        actual.scale_percent = 100.0;
        image_size_->setText(formatted_size(
            calculate_print_placement(preview_document, actual, preview_layout_).size_inches, units_));
        preview_->update();
    }

    // Lets the system dialog edit a temporary printer and takes over its layout on acceptance.
    // After a cancel the printer is dropped and layout_ is as before.
    void page_setup() {
        std::unique_ptr<QPrinter> printer = prepared_printer();
        QPageSetupDialog setup(printer.get(), &dialog_);
        setup.setObjectName(QStringLiteral("printPageSetupDialog"));
        if (exec_dialog(setup) != QDialog::Accepted) {
            return;
        }
        layout_ = printer->pageLayout();
        custom_paper_ = layout_.pageSize().id() == kCustomPageSizeId;
        refresh_paper_controls();
        apply_controls();
    }

    // Offers the system dialog on a prepared printer, brings its choices back into this dialog and
    // prints on that same printer object, so driver options picked there stay in effect.
    void system_print() {
        apply_controls();
        std::unique_ptr<QPrinter> printer = prepared_printer();
        if (printer->supportsMultipleCopies()) {
            printer->setCopyCount(copies_->value());
        }
        QPrintDialog system(printer.get(), &dialog_);
        system.setObjectName(QStringLiteral("printSystemPrintDialog"));
        // The pages follow from the chosen source, so the system dialog does not offer a page
        // range.
        system.setOption(QAbstractPrintDialog::PrintPageRange, false);
        if (exec_dialog(system) != QDialog::Accepted) {
            return;
        }
        // Layout, copies and printer are taken back before printing, so that if the print fails
        // the dialog, still open, shows what was chosen in the system dialog.
        layout_ = printer->pageLayout().isValid() ? printer->pageLayout() : default_print_page_layout();
        copies_->setValue(std::max(1, printer->copyCount()));
        // A printer that is not in the list leaves the combo as it is. The job still goes to it,
        // because print_on receives the printer object itself.
        const int index = printer_combo_->findData(printer->printerName());
        if (index >= 0) {
            printer_combo_->setCurrentIndex(index);
        }
        custom_paper_ = layout_.pageSize().id() == kCustomPageSizeId;
        refresh_paper_controls();
        apply_controls();
        print_on(*printer);
    }

    void print() {
        apply_controls();
        std::unique_ptr<QPrinter> printer = prepared_printer();
        print_on(*printer);
    }

    // Common end of both print routes. An invalid printer is reported without trying to paint.
    // After a failure the dialog stays open and the caller's layout is untouched.
    void print_on(QPrinter& printer) {
        const char* failure = nullptr;
        if (!printer.isValid()) {
            failure = "Selected printer is not available";
        } else if (!paint_printer_page(printer, document_, settings_, copies_->value())) {
            failure = "Selected printer did not accept the page";
        }
        if (failure != nullptr) {
            show_critical_message(&dialog_, text("Print failed"), translate_data_text(failure),
                                  QStringLiteral("printFailedMessageBox"));
            return;
        }
        // The printer's own layout is kept, as it may differ from the one requested, and this is
        // what the caller gets back.
        layout_ = printer.pageLayout();
        if (caller_layout_ != nullptr) {
            *caller_layout_ = layout_;
        }
        dialog_.accept();
    }

    // Writes the PDF without a QPrinter from the combo, so it works with no printer installed. The
    // copy count plays no part.
    void save_pdf() {
        apply_controls();
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty()) {
            folder = QDir::homePath();
        }
        const QString suggested = QDir(folder).filePath(default_print_pdf_filename(title_));
        QString path = get_save_file_name(&dialog_, text("Save Print PDF"), suggested,
                                          QStringLiteral("%1 (*.pdf)").arg(text("PDF Document")), nullptr,
                                          QStringLiteral("savePrintPdfFileDialog"));
        // An empty path means no file was chosen; the print dialog stays open with its settings.
        if (path.isEmpty()) {
            return;
        }
        // Case is ignored, so "poster.PDF" is kept, while "poster" becomes "poster.pdf" and
        // "poster.v2" becomes "poster.v2.pdf".
        if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            path += QStringLiteral(".pdf");
        }
        if (!write_print_pdf(path, document_, settings_, layout_, document_name_)) {
            show_critical_message(&dialog_, text("PDF failed"), translate_data_text("Could not write PDF"),
                                  QStringLiteral("pdfFailedMessageBox"));
            return;
        }
        if (caller_layout_ != nullptr) {
            *caller_layout_ = layout_;
        }
        dialog_.accept();
    }

    QDialog dialog_;
    // Held by reference, so the caller's document must outlive the run.
    const Document& document_;
    QString title_;
    // May be null. Written only after a successful print or PDF.
    QPageLayout* caller_layout_;
    QString document_name_;
    // What gets printed or saved, as opposed to preview_settings_, which may be converted for a
    // single artboard page.
    PrintSettings settings_;
    QPageLayout layout_;
    // Remembers that the paper counts as custom, since the page size id alone may name a standard
    // size.
    bool custom_paper_ = false;
    bool has_area_ = false;
    // Filled once in the constructor and not changed later. The preview may point at its first
    // element, so resizing or reassigning it would leave that pointer dangling.
    std::vector<Document> artboard_pages_;
    PrintSettings preview_settings_;
    QPageLayout preview_layout_;

    // Plain pointers, because the widgets belong to the dialog through Qt's parent chain and are
    // deleted with it.
    PrintPreviewPane* preview_ = nullptr;
    QComboBox* printer_combo_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QPushButton* page_setup_button_ = nullptr;
    QPushButton* system_button_ = nullptr;
    QComboBox* size_combo_ = nullptr;
    QComboBox* orientation_combo_ = nullptr;
    UnitSpinBox* width_ = nullptr;
    UnitSpinBox* height_ = nullptr;
    QComboBox* units_ = nullptr;
    QCheckBox* match_ = nullptr;
    QComboBox* area_combo_ = nullptr;
    QCheckBox* center_ = nullptr;
    UnitSpinBox* offset_x_ = nullptr;
    UnitSpinBox* offset_y_ = nullptr;
    QCheckBox* fit_ = nullptr;
    QDoubleSpinBox* percent_ = nullptr;
    QLabel* scale_size_ = nullptr;
    QLabel* image_size_ = nullptr;
    QLabel* resolution_ = nullptr;
    QCheckBox* crop_marks_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* print_button_ = nullptr;
    QPushButton* pdf_button_ = nullptr;
};

}  // namespace

PrintPreviewPane::PrintPreviewPane(QWidget* parent) : QWidget(parent) {}

PrintPreviewPane::~PrintPreviewPane() = default;

// Draws the page scaled to fit with a 16 pixel margin and centred. The painter is set so that one
// unit is one point, which lets render_print_page work in paper coordinates. If document, settings
// or layout is not set, just the dark background is drawn.
void PrintPreviewPane::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(36, 36, 36));
    if (document == nullptr || settings == nullptr || page_layout == nullptr) {
        return;
    }
    const QPageLayout layout = page_layout->isValid() ? *page_layout : default_print_page_layout();
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    // Written as a negation so that a size that is not a number is refused too, before it is used
    // as a divisor.
    if (!(paper.width() > 0.0 && paper.height() > 0.0)) {
        return;
    }
    const QSizeF available(width() - 32, height() - 32);
    // The tighter direction decides. In a 260 by 320 pane, 228 by 288 pixels are free; Letter at
    // 612 by 792 points gives about 0.373 and 0.364, so the paper is drawn about 222.5 by 288
    // pixels, starting near x 18.7, y 16.
    const double s = std::min(available.width() / paper.width(), available.height() / paper.height());
    const QSizeF on_screen = paper.size() * s;
    const QPointF origin((available.width() - on_screen.width()) / 2.0 + 16.0,
                         (available.height() - on_screen.height()) / 2.0 + 16.0);
    painter.save();
    painter.translate(origin);
    painter.scale(s, s);
    render_print_page(painter, *document, *settings, layout, true);
    // Back to widget pixels before the outline is drawn, or its pen width would be scaled with the
    // page.
    painter.restore();
    painter.setPen(QPen(QColor(18, 18, 18), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel shift centres the one pixel line on the pixel grid, and the size reduced by
    // one keeps the far edges inside the paper.
    painter.drawRect(QRectF(origin + QPointF(0.5, 0.5), on_screen - QSizeF(1, 1)));
}

// A non-null layout supplies the starting page and receives the one used, but only when this
// returns true. An area that is null or empty gives no Selection entry.
bool run_print_dialog(QWidget* parent, const Document& document, const QString& title,
                      const std::optional<QRect>& area, QPageLayout* layout) {
    PrintDialogRun run(parent, document, title, area, layout);
    return run.run();
}

// Appends the installed printers and selects the system default, or the first entry if none is
// marked. With no printers it adds a placeholder with empty data and disables the combo, which the
// dialog reads as having nothing to print on.
void populate_printer_combo(QComboBox* combo) {
    if (combo == nullptr) {
        return;
    }
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty()) {
        combo->addItem(text("No printers installed"), QString());
        combo->setEnabled(false);
        return;
    }
    int current = 0;
    for (const QPrinterInfo& info : printers) {
        QString label = info.printerName().isEmpty() ? text("Unnamed Printer") : info.printerName();
        if (info.isDefault()) {
            label += text(" (Default)");
            // Taken before addItem, when the count equals the index the new entry is about to get.
            current = combo->count();
        }
        // The data keeps the real name, free of the default mark, so it can be handed to QPrinter
        // and matched again with findData.
        combo->addItem(label, info.printerName());
    }
    combo->setCurrentIndex(current);
}

// Converts from inches by the unit key in the combo's data: 8.5 by 11 inches with cm selected
// gives "21.59 x 27.94 cm". Without a combo the result stays in inches.
QString formatted_size(const QSizeF& inches, const QComboBox* units) {
    double factor = 1.0;
    QString unit = QStringLiteral("in");
    if (units != nullptr) {
        unit = units->currentData().toString().trimmed();
        if (unit == QStringLiteral("cm")) {
            factor = 2.54;
        } else if (unit == QStringLiteral("mm")) {
            factor = 25.4;
        }
    }
    return QStringLiteral("%1 x %2 %3")
        .arg(inches.width() * factor, 0, 'f', 2)
        .arg(inches.height() * factor, 0, 'f', 2)
        .arg(unit);
}

}  // namespace velmor::ui

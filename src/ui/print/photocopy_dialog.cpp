/*
 * Shows a photocopy dialog that prints a document at actual size, with a preview for choosing the
 * crop and its place on the paper. The run class owns one page layout and one set of print
 * settings, and the preview pane edits those settings through a pointer. Choosing a printer
 * rebuilds the layout and the starting position; dragging in the pane changes area or offsets and
 * calls on_changed, which updates the labels. Positions pass through document pixels, page points
 * of 1/72 inch and widget pixels, linked by the document's resolution and the view metrics.
 */
#include "ui/print/photocopy_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/print/print_dialog.h"
#include "ui/print/print_output.h"
#include "ui/render/document_image.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

constexpr double kPointsPerInch = 72.0;

QPageLayout usable_layout(const QPageLayout& layout) {
    return layout.isValid() ? layout : default_print_page_layout();
}

double resolution_x(const Document& document) {
    return usable_print_resolution(document.print_settings().horizontal_resolution);
}
double resolution_y(const Document& document) {
    return usable_print_resolution(document.print_settings().vertical_resolution);
}

// A negative side counts as zero; otherwise two of them would multiply to a positive area.
double area_of(const QRectF& rect) { return std::max(0.0, rect.width()) * std::max(0.0, rect.height()); }

// The crop rectangle's eight handle points, in handle order.
std::array<QPointF, 8> handle_points(const QRectF& r) {
    const double l = r.left();
    const double t = r.top();
    const double right = r.left() + r.width();
    const double b = r.top() + r.height();
    const double mx = (l + right) / 2.0;
    const double my = (t + b) / 2.0;
    // The index is what the pane stores as the grabbed handle: 0 to 3 are top left, top right,
    // bottom left, bottom right; 4 to 7 are top, bottom, left, right. set_shape_for() and
    // mouseMoveEvent() rely on this order.
    return {QPointF(l, t),     QPointF(right, t), QPointF(l, b),     QPointF(right, b),
            QPointF(mx, t),    QPointF(mx, b),    QPointF(l, my),    QPointF(right, my)};
}

// Maps page points to widget pixels. With scale 0.5, origin (16, 16) and content starting at 0, a
// point at 72 lands on 16 + 36 = 52.
QRectF to_widget(const PhotocopyViewMetrics& metrics, const QRectF& points) {
    const QPointF top_left = metrics.origin + (points.topLeft() - metrics.content.topLeft()) * metrics.scale;
    return QRectF(top_left, points.size() * metrics.scale);
}

}  // namespace

// Puts the print against the top right corner of the printable area; the placement is computed
// first just for its size. With 8 inches printable, a print 6 inches wide gets an x offset of 2,
// while one of 8.5 inches gets -0.5 and loses its left edge. The crop area and scale mode are
// kept.
PrintSettings anchored_photocopy_settings(const Document& document, const PrintSettings& settings,
                                          const QPageLayout& layout) {
    const QPageLayout page = usable_layout(layout);
    PrintSettings anchored = settings;
    anchored.center = false;
    const PrintPlacement placement = calculate_print_placement(document, anchored, page);
    anchored.offset_x_inches = page.paintRect(QPageLayout::Point).width() / kPointsPerInch -
                               placement.size_inches.width();
    anchored.offset_y_inches = 0.0;
    return anchored;
}

QString photocopy_formatted_size(const QSizeF& inches) {
    const MeasurementUnit unit = measurement_unit_from_settings_token(
        app_settings().value(QStringLiteral("view/rulerUnits"), QStringLiteral("px")).toString(),
        MeasurementUnit::Pixels);
    // Of the ruler units just centimetres and millimetres are taken over; the others, pixels
    // included, show inches. 8.5 by 11 gives "8.50 x 11.00 in" or "21.59 x 27.94 cm".
    MeasurementUnit shown = MeasurementUnit::Inches;
    QString suffix = QStringLiteral("in");
    if (unit == MeasurementUnit::Centimeters) {
        shown = unit;
        suffix = QStringLiteral("cm");
    } else if (unit == MeasurementUnit::Millimeters) {
        shown = unit;
        suffix = QStringLiteral("mm");
    }
    const double factor = measurement_units_per_inch(shown);
    return QStringLiteral("%1 x %2 %3")
        .arg(inches.width() * factor, 0, 'f', 2)
        .arg(inches.height() * factor, 0, 'f', 2)
        .arg(suffix);
}

PhotocopyPreviewPane::PhotocopyPreviewPane(QWidget* parent) : QWidget(parent) {}

// Keeps the pointer without owning it, so the document must outlive its use here. The preview
// image is rendered once, and later changes to the document do not show until the next call.
void PhotocopyPreviewPane::set_document(const Document* source) {
    document = source;
    preview_image = QImage();
    if (source == nullptr || source->width() <= 0 || source->height() <= 0) {
        return;
    }
    preview_image = qimage_from_document_rect(*source, QRect(0, 0, source->width(), source->height()), false);
    // Caps the longer side, so 8192 x 4096 becomes 2048 x 1024. Positions are worked out from the
    // document's size, not this image's.
    if (std::max(preview_image.width(), preview_image.height()) > 2048) {
        preview_image = preview_image.scaled(2048, 2048, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
}

// The crop in document pixels, brought inside the canvas. An area that is empty or misses the
// canvas means the whole document. QRect corners are inclusive, hence the - 1 on both sides.
QRect PhotocopyPreviewPane::effective_crop() const {
    if (document == nullptr || settings == nullptr) {
        return {};
    }
    const QRect canvas(QPoint(0, 0), QPoint(document->width() - 1, document->height() - 1));
    const QRect inside = settings->area.normalized().intersected(canvas);
    return inside.isEmpty() ? canvas : inside;
}

QRectF PhotocopyPreviewPane::crop_rect_points() const {
    if (document == nullptr || settings == nullptr || page_layout == nullptr) {
        return {};
    }
    const PrintPlacement placement = calculate_print_placement(*document, *settings, usable_layout(*page_layout));
    return QRectF(placement.position, placement.size);
}

// Works back from the crop to the whole scan: the crop's pixel offset becomes points and is
// subtracted from its page position. A crop starting at pixel 300 at 300 per inch puts the scan 72
// points further left. document must be set; callers test that first.
QRectF PhotocopyPreviewPane::scan_rect_points() const {
    const QRectF crop = crop_rect_points();
    const QRect pixels = effective_crop();
    const double rx = resolution_x(*document);
    const double ry = resolution_y(*document);
    const QPointF top_left = crop.topLeft() - QPointF(pixels.left() / rx * kPointsPerInch,
                                                      pixels.top() / ry * kPointsPerInch);
    return QRectF(top_left,
                  QSizeF(document->width() / rx * kPointsPerInch, document->height() / ry * kPointsPerInch));
}

PhotocopyViewMetrics PhotocopyPreviewPane::view_metrics() const {
    // During a drag the mapping must not change, or the content would rescale under the moving
    // pointer.
    if (frozen_metrics.has_value()) {
        return *frozen_metrics;
    }
    if (document == nullptr || settings == nullptr || page_layout == nullptr) {
        return {};
    }
    const QRectF page = usable_layout(*page_layout).fullRect(QPageLayout::Point);
    // Takes in the whole scan as well as the page, so parts hanging over the paper stay visible.
    const QRectF content = page.united(scan_rect_points());
    // Written as a negation so that NaN fails as well. 33 is the smallest side that leaves a pixel
    // between the two 16 pixel margins. Callers take a scale that is not above zero as having no
    // view.
    if (!(content.width() > 0.0 && content.height() > 0.0) || width() < 33 || height() < 33) {
        return {};
    }
    const QSizeF available(width() - 32, height() - 32);
    // The tighter direction decides the scale and the other is centred. A pane of 338 x 428 leaves
    // 306 x 396, so a page of 612 x 792 points gets scale 0.5 and origin (16, 16).
    const double scale = std::min(available.width() / content.width(), available.height() / content.height());
    const QPointF origin((available.width() - scale * content.width()) / 2.0 + 16.0,
                         (available.height() - scale * content.height()) / 2.0 + 16.0);
    return PhotocopyViewMetrics{scale, origin, content};
}

// Returns a handle index or -1. The 12 pixel hit box is larger than the 8 pixel square drawn, and
// where boxes overlap on a small crop the lower index wins, so corners come before edges.
int PhotocopyPreviewPane::handle_at(const QPointF& point) const {
    const PhotocopyViewMetrics metrics = view_metrics();
    if (!(metrics.scale > 0.0)) {
        return -1;
    }
    const std::array<QPointF, 8> points = handle_points(to_widget(metrics, crop_rect_points()));
    for (int index = 0; index < 8; ++index) {
        if (QRectF(points[index] - QPointF(6, 6), QSizeF(12, 12)).contains(point)) {
            return index;
        }
    }
    return -1;
}

void PhotocopyPreviewPane::refresh_view_properties() {
    const PhotocopyViewMetrics metrics = view_metrics();
    if (!(metrics.scale > 0.0)) {
        return;
    }
    const QRectF view = to_widget(metrics, crop_rect_points());
    const double left = std::round(view.left());
    const double top = std::round(view.top());
    // Rounding the corner shifts the rectangle, so half of that shift goes into the size to keep
    // the far edge close. Left 10.4 and width 20.4 end at 30.8; the result is 10 and 21, ending at
    // 31.
    const int width = static_cast<int>(std::round(view.width() + (view.left() - left) / 2.0));
    const int height = static_cast<int>(std::round(view.height() + (view.top() - top) / 2.0));
    setProperty("cropRectView", QRect(static_cast<int>(left), static_cast<int>(top), width, height));
}

// For -1, no handle, the moving flag picks between closed and open hand, so it must be up to date
// before the call.
void PhotocopyPreviewPane::set_shape_for(int handle) {
    switch (handle) {
    case 0:
    case 3:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case 1:
    case 2:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case 4:
    case 5:
        setCursor(Qt::SizeVerCursor);
        break;
    case 6:
    case 7:
        setCursor(Qt::SizeHorCursor);
        break;
    default:
        setCursor(moving ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    }
}

void PhotocopyPreviewPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || document == nullptr || settings == nullptr || page_layout == nullptr) {
        return;
    }
    const PhotocopyViewMetrics metrics = view_metrics();
    if (!(metrics.scale > 0.0)) {
        return;
    }
    // Held until the release, so the whole drag divides by one scale although the crop, and with
    // it the content rectangle, changes.
    frozen_metrics = metrics;
    grabbed_handle = handle_at(event->position());
    // A press away from the handles drags the scan over the page.
    moving = grabbed_handle < 0;
    last_pointer = event->position();
    set_shape_for(grabbed_handle);
}

void PhotocopyPreviewPane::mouseMoveEvent(QMouseEvent* event) {
    if (document == nullptr || settings == nullptr || page_layout == nullptr) {
        return;
    }
    const PhotocopyViewMetrics metrics = view_metrics();
    const QPointF pointer = event->position();
    if (moving && metrics.scale > 0.0) {
        // Widget pixels to inches: at scale 0.5 a move of 36 pixels is 72 points, which is 1 inch.
        const QPointF delta = (pointer - last_pointer) / metrics.scale / kPointsPerInch;
        last_pointer = pointer;
        const PrintPlacement placement =
            calculate_print_placement(*document, *settings, usable_layout(*page_layout));
        const QRectF printable = usable_layout(*page_layout).paintRect(QPageLayout::Point);
        // Keeps up to half an inch of the print inside the printable area. For a print 8.5 wide on
        // 8 inches the offset runs from -8 to 7.5. The inner max keeps the clamp's bounds in order
        // when the printable area is very small.
        const auto keep = [](double offset, double w, double p) {
            const double k = std::min(w, 0.5);
            return std::clamp(offset, k - w, std::max(k - w, p - k));
        };
        settings->offset_x_inches = keep(settings->offset_x_inches + delta.x(), placement.size_inches.width(),
                                         printable.width() / kPointsPerInch);
        settings->offset_y_inches = keep(settings->offset_y_inches + delta.y(), placement.size_inches.height(),
                                         printable.height() / kPointsPerInch);
        refresh_view_properties();
        if (on_changed) {
            on_changed();
        }
        update();
        return;
    }
    if (grabbed_handle >= 0 && metrics.scale > 0.0) {
        last_pointer = pointer;
        const double rx = resolution_x(*document);
        const double ry = resolution_y(*document);
        // The inverse of to_widget(), from widget pixels back to page points.
        const QPointF page_point = (pointer - metrics.origin) / metrics.scale + metrics.content.topLeft();
        const QPointF scan_top_left = scan_rect_points().topLeft();
        // The pixel boundary comes from the pointer's absolute position rather than from steps, so
        // rounding does not build up. At 300 per inch, 144 points from the scan's edge is pixel
        // 600.
        const long long px = std::llround((page_point.x() - scan_top_left.x()) / kPointsPerInch * rx);
        const long long py = std::llround((page_point.y() - scan_top_left.y()) / kPointsPerInch * ry);
        // A quarter of an inch in pixels, rounded and at least 1, used below as the minimum crop
        // side: 75 at 300 per inch, 18 at 72.
        const int mx = std::max(1, static_cast<int>(std::floor(rx * 0.25 + 0.5)));
        const int my = std::max(1, static_cast<int>(std::floor(ry * 0.25 + 0.5)));
        const QRect old_crop = effective_crop();
        int x1 = old_crop.left();
        int y1 = old_crop.top();
        int x2 = old_crop.right();
        int y2 = old_crop.bottom();
        const int h = grabbed_handle;
        const bool left = h == 0 || h == 2 || h == 6;
        const bool right = h == 1 || h == 3 || h == 7;
        const bool top = h == 0 || h == 1 || h == 4;
        const bool bottom = h == 2 || h == 3 || h == 5;
        if (left) {
            x1 = static_cast<int>(std::clamp<long long>(px, 0, x2 - mx + 1));
        }
        if (top) {
            y1 = static_cast<int>(std::clamp<long long>(py, 0, y2 - my + 1));
        }
        if (right) {
            // px is a boundary but x2 is the last pixel inside, hence the - 1: dragging to 600
            // makes 599 the last one kept.
            x2 = static_cast<int>((px < x1 + mx ? x1 + mx : std::min<long long>(document->width(), px)) - 1);
        }
        if (bottom) {
            y2 = static_cast<int>((py < y1 + my ? y1 + my : std::min<long long>(document->height(), py)) - 1);
        }
        const QRect crop(QPoint(x1, y1), QPoint(x2, y2));
        if (crop != old_crop) {
            settings->area = crop;
            // The offset places the crop's corner, so it moves with that corner and the scan stays
            // put on the page. Cutting 150 pixels off the left at 300 per inch adds 0.5; dragging
            // the right or bottom edge adds nothing.
            settings->offset_x_inches += (x1 - old_crop.left()) / rx;
            settings->offset_y_inches += (y1 - old_crop.top()) / ry;
            refresh_view_properties();
            if (on_changed) {
                on_changed();
            }
            update();
        }
        return;
    }
    // No drag is running, so the move just updates the cursor. Such moves arrive because the
    // dialog turns mouse tracking on.
    set_shape_for(handle_at(pointer));
}

void PhotocopyPreviewPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The drag state is cleared first: view_metrics() then fits the view to the new crop, and the
    // hit test below uses that new mapping.
    moving = false;
    grabbed_handle = -1;
    frozen_metrics.reset();
    refresh_view_properties();
    update();
    set_shape_for(handle_at(event->position()));
}

void PhotocopyPreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh_view_properties();
}

void PhotocopyPreviewPane::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(36, 36, 36));
    if (document == nullptr || settings == nullptr || page_layout == nullptr) {
        return;
    }
    const PhotocopyViewMetrics metrics = view_metrics();
    if (!(metrics.scale > 0.0)) {
        return;
    }
    const QPageLayout layout = usable_layout(*page_layout);
    const QRectF page = layout.fullRect(QPageLayout::Point);
    const QRectF printable = layout.paintRect(QPageLayout::Point);
    const QRectF crop = crop_rect_points();
    const QRectF scan = scan_rect_points();
    painter.save();
    // The three transforms repeat to_widget() on the painter, so shapes given in page points match
    // the outline and handles computed in widget pixels.
    painter.translate(metrics.origin);
    painter.scale(metrics.scale, metrics.scale);
    painter.translate(-metrics.content.topLeft());
    painter.fillRect(page, Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!preview_image.isNull()) {
        painter.drawImage(scan, preview_image);
    }
    QPainterPath scan_path;
    scan_path.addRect(scan);
    QPainterPath crop_path;
    crop_path.addRect(crop);
    QPainterPath printable_path;
    printable_path.addRect(printable);
    // Dark shading marks what the crop leaves out of the print; red marks the part of the crop
    // beyond the printable area, which gets cut off.
    painter.fillPath(scan_path.subtracted(crop_path), QColor(15, 15, 15, 150));
    painter.fillPath(crop_path.subtracted(printable_path), QColor(190, 40, 35, 120));
    QPen dashed(QColor(205, 205, 205), 0, Qt::DashLine);
    dashed.setCosmetic(true);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(printable);
    QPen solid(QColor(18, 18, 18), 0, Qt::SolidLine);
    solid.setCosmetic(true);
    painter.setPen(solid);
    painter.drawRect(page);
    painter.restore();

    // Back in widget pixels, so outline and handles keep their size at any scale. Black dashes
    // over a white line show on dark and light scans alike.
    const QRectF view = to_widget(metrics, crop);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.drawRect(view);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(view);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    for (const QPointF& point : handle_points(view)) {
        painter.drawRect(QRectF(point - QPointF(4, 4), QSizeF(8, 8)));
    }
}

namespace {

// Holds the state of one dialog run. The document is borrowed and must outlive it, and the pane
// holds pointers to settings_ and layout_, so both must stay in place while the dialog is open.
class PhotocopyDialogRun {
public:
    PhotocopyDialogRun(QWidget* parent, const Document& document) : dialog_(parent), document_(document) {
        layout_ = default_print_page_layout();
        settings_.source = PrintSource::Selection;
        settings_.area = QRect(0, 0, std::max(-1, document.width() - 1) + 1, std::max(-1, document.height() - 1) + 1);
        settings_.scale_mode = PrintScaleMode::ActualSize;
        build();
        // Connected after build(), so restoring the stored printer there does not start
        // apply_printer() early; the call at the end of the constructor handles the initial
        // choice.
        QObject::connect(printer_combo_, &QComboBox::currentIndexChanged, &dialog_, [this] { apply_printer(); });
        pane_->on_changed = [this] { update_readouts(); };
        QObject::connect(buttons_, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
        QObject::connect(print_button_, &QPushButton::clicked, &dialog_, [this] { print(); });
        apply_printer();
    }

    bool run() { return exec_dialog(dialog_) == QDialog::Accepted; }

private:
    void build() {
        dialog_.setObjectName(QStringLiteral("photocopyDialog"));
        dialog_.setWindowTitle(text("Photocopy"));
        dialog_.resize(720, 480);
        auto* outer = new QHBoxLayout(&dialog_);
        outer->setContentsMargins(12, 12, 12, 12);
        outer->setSpacing(14);
        pane_ = new PhotocopyPreviewPane(&dialog_);
        pane_->setObjectName(QStringLiteral("photocopyPreviewPane"));
        pane_->setMinimumSize(280, 320);
        pane_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        pane_->setCursor(Qt::OpenHandCursor);
        pane_->setMouseTracking(true);
        pane_->set_document(&document_);
        outer->addWidget(pane_, 1);

        auto* column_widget = new QWidget(&dialog_);
        auto* column = new QVBoxLayout(column_widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        outer->addWidget(column_widget);

        auto* output = new QGroupBox(text("Output"), column_widget);
        auto* output_form = new QFormLayout(output);
        printer_combo_ = new QComboBox(output);
        printer_combo_->setObjectName(QStringLiteral("photocopyPrinterCombo"));
        populate_printer_combo(printer_combo_);
        // An enabled combo is taken, here and in printer_name(), to mean there is a printer to
        // choose. A stored name that is no longer listed gives -1 and leaves the selection alone.
        if (printer_combo_->isEnabled()) {
            const int stored = printer_combo_->findData(
                app_settings().value(QStringLiteral("photocopy/printerName")).toString());
            if (stored >= 0) {
                printer_combo_->setCurrentIndex(stored);
            }
        }
        output_form->addRow(text("Printer"), printer_combo_);
        copies_ = new QSpinBox(output);
        copies_->setObjectName(QStringLiteral("photocopyCopiesSpin"));
        copies_->setRange(1, 999);
        copies_->setValue(1);
        configure_dialog_spinbox(copies_, 82);
        output_form->addRow(text("Copies"), copies_);
        column->addWidget(output);

        auto* size = new QGroupBox(text("Size"), column_widget);
        auto* size_form = new QFormLayout(size);
        auto* note = new QLabel(text("The copy is printed at actual size and is never scaled."), size);
        note->setObjectName(QStringLiteral("photocopyActualSizeNote"));
        note->setWordWrap(true);
        size_form->addRow(note);
        scan_label_ = new QLabel(size);
        scan_label_->setObjectName(QStringLiteral("photocopyScanSizeLabel"));
        size_form->addRow(text("Scan"), scan_label_);
        print_label_ = new QLabel(size);
        print_label_->setObjectName(QStringLiteral("photocopyPrintSizeLabel"));
        size_form->addRow(text("Print"), print_label_);
        paper_label_ = new QLabel(size);
        paper_label_->setObjectName(QStringLiteral("photocopyPaperSizeLabel"));
        size_form->addRow(text("Paper"), paper_label_);
        clip_warning_ = new QLabel(text("The shaded parts fall outside the printable area and will be cut off. Drag "
                                        "the preview to choose which part prints."),
                                   size);
        clip_warning_->setObjectName(QStringLiteral("photocopyClipWarningLabel"));
        clip_warning_->setWordWrap(true);
        size_form->addRow(clip_warning_);
        column->addWidget(size);
        column->addStretch();

        buttons_ = new QDialogButtonBox(column_widget);
        print_button_ = buttons_->addButton(text("Print"), QDialogButtonBox::AcceptRole);
        print_button_->setObjectName(QStringLiteral("photocopyPrintButton"));
        print_button_->setDefault(true);
        print_button_->setEnabled(printer_combo_->isEnabled());
        buttons_->addButton(QDialogButtonBox::Cancel);
        column->addWidget(buttons_);
    }

    [[nodiscard]] QString printer_name() const {
        return printer_combo_->isEnabled() ? printer_combo_->currentData().toString() : QString();
    }

    // Fits layout, orientation and starting position to the chosen printer. The crop area survives
    // a change of printer, but a dragged offset is replaced by the anchored one.
    void apply_printer() {
        std::unique_ptr<QPrinter> printer = create_selected_printer(printer_name());
        QPageLayout base = printer->pageLayout().isValid() ? printer->pageLayout() : default_print_page_layout();
        const QMarginsF minimum = base.minimumMargins();
        // The minimum was copied above because this line clears it. Using it as the page margins
        // makes the paint rectangle the largest area the printer allows.
        base.setMinimumMargins(QMarginsF(0, 0, 0, 0));
        (void)base.setMargins(QMarginsF(std::max(0.0, minimum.left()), std::max(0.0, minimum.top()),
                                        std::max(0.0, minimum.right()), std::max(0.0, minimum.bottom())));
        const auto cut_off = [this](const QPageLayout& layout) {
            const PrintSettings anchored = anchored_photocopy_settings(document_, settings_, layout);
            const PrintPlacement placement = calculate_print_placement(document_, anchored, layout);
            const QRectF placed(placement.position, placement.size);
            return area_of(placed) - area_of(placed.intersected(layout.paintRect(QPageLayout::Point)));
        };
        QPageLayout portrait = base;
        portrait.setOrientation(QPageLayout::Portrait);
        QPageLayout landscape = base;
        landscape.setOrientation(QPageLayout::Landscape);
        // Landscape has to save more than half a square point, so ties and rounding noise go to
        // portrait. An 11 x 8.5 inch scan on letter paper with quarter inch margins loses 25.5
        // square inches in portrait and 9.5 in landscape, so landscape wins.
        layout_ = cut_off(portrait) > cut_off(landscape) + 0.5 ? landscape : portrait;
        settings_ = anchored_photocopy_settings(document_, settings_, layout_);

        // A copy set to the whole document measures the full scan, while settings_ stays on the
        // crop.
        PrintSettings whole = settings_;
        whole.source = PrintSource::Document;
        scan_label_->setText(
            photocopy_formatted_size(calculate_print_placement(document_, whole, layout_).size_inches));
        paper_label_->setText(photocopy_formatted_size(layout_.fullRect(QPageLayout::Point).size() / kPointsPerInch));

        // The pointers are set before the refresh that reads them, and a frozen view is dropped
        // because it belongs to the old layout.
        pane_->settings = &settings_;
        pane_->page_layout = &layout_;
        pane_->frozen_metrics.reset();
        pane_->refresh_view_properties();
        pane_->update();
        update_readouts();
    }

    void update_readouts() {
        const PrintPlacement placement = calculate_print_placement(document_, settings_, layout_);
        const QRectF placed(placement.position, placement.size);
        // Half a point of slack on each side keeps rounding from raising the warning for a print
        // that fits exactly.
        const QRectF printable = layout_.paintRect(QPageLayout::Point).adjusted(-0.5, -0.5, 0.5, 0.5);
        clip_warning_->setVisible(!printable.contains(placed));
        print_label_->setText(photocopy_formatted_size(placement.size_inches));
        pane_->setProperty("scanOffsetInches", QPointF(settings_.offset_x_inches, settings_.offset_y_inches));
        pane_->setProperty("cropRectPixels", settings_.area);
        pane_->update();
    }

    void print() {
        const QString name = printer_name();
        std::unique_ptr<QPrinter> printer = create_selected_printer(name);
        if (!name.isEmpty()) {
            printer->setPrinterName(name);
        }
        // Uses the layout the preview shows, so the page and the picture agree.
        configure_printer(*printer, layout_, QStringLiteral("Velmor Photocopy"));
        const char* failure = nullptr;
        if (!printer->isValid()) {
            failure = "Selected printer is not available";
        } else if (!paint_printer_page(*printer, document_, settings_, copies_->value())) {
            failure = "Selected printer did not accept the page";
        }
        // The dialog stays open after a failure with its settings intact, so another printer can
        // be tried.
        if (failure != nullptr) {
            show_critical_message(&dialog_, text("Print failed"), translate_data_text(failure),
                                  QStringLiteral("printFailedMessageBox"));
            return;
        }
        // Stored after the printer took the page, so a failed choice does not become the next
        // default.
        if (!name.isEmpty()) {
            app_settings().setValue(QStringLiteral("photocopy/printerName"), name);
        }
        dialog_.accept();
    }

    QDialog dialog_;
    const Document& document_;
    QPageLayout layout_;
    PrintSettings settings_;
    PhotocopyPreviewPane* pane_ = nullptr;
    QComboBox* printer_combo_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QLabel* scan_label_ = nullptr;
    QLabel* print_label_ = nullptr;
    QLabel* paper_label_ = nullptr;
    QLabel* clip_warning_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* print_button_ = nullptr;
};

}  // namespace

// True only when the page was accepted for printing; cancelling gives false.
bool run_photocopy_dialog(QWidget* parent, const Document& document) {
    PhotocopyDialogRun run(parent, document);
    return run.run();
}

}  // namespace velmor::ui

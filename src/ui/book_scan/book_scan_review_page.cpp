// The wizard's last step: the book's pages in their final order as
// thumbnails to reorder, delete, turn, blank or give their own output, the
// PDF's options, and the export. Every change is stored in the project and
// saved at once, so the step can be left and continued at any time.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/book/book_page_render.h"
#include "ui/book/book_pdf_writer.h"
#include "ui/book/ocr_choice.h"
#include "ui/book_scan/book_pages_list.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_pages_p.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/ocr_engine_picker.h"
#include "ui/export/save_option_widgets.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// Follows the user's default locale. Imperial locales, US and UK alike, give false, and lengths
// are then shown in inches.
[[nodiscard]] bool metric_units() { return QLocale().measurementSystem() == QLocale::MetricSystem; }
// The project keeps lengths in inches. A value is multiplied by this factor on its way into a spin
// box and divided by it on its way back: 8.2677 in shows as 210 mm, and 210 / 25.4 is stored
// again.
[[nodiscard]] double unit_factor() { return metric_units() ? 25.4 : 1.0; }

// Ties an entry of the page size combo to its paper size. The string is the entry's item data, not
// its translated text, and the size is in inches, width first.
struct NamedSize {
    const char* data;
    BookPageSize size;
};

// The keys must match the item data given to size_combo in build_review_page, since both
// directions of the lookup compare them. The long decimals are millimeters turned into inches: 210
// / 25.4 = 8.2677... and 297 / 25.4 = 11.6929... for A4.
constexpr NamedSize kNamedSizes[] = {
    {"a4", {8.267716535433072, 11.692913385826772}},
    {"a5", {5.826771653543307, 8.267716535433072}},
    {"letter", {8.5, 11.0}},
    {"6x9", {6.0, 9.0}},
    {"5.5x8.5", {5.5, 8.5}},
};

// Compares field by field, so that a drop which leaves the order as it was can be told from a real
// move. Two blank pages with equal fields count as the same page, and swapping them is no change.
[[nodiscard]] bool same_page(const BookPageRef& a, const BookPageRef& b) {
    return a.kind == b.kind && a.scan == b.scan && a.side == b.side && a.turns == b.turns && a.output == b.output;
}

// Data the combo does not hold selects the first entry, so that entry has to be the neutral
// choice. Changing the index emits currentIndexChanged; the callers set "updating" around this
// call so that the fallback is not stored as the user's choice.
void select_combo_data(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// While an export runs, the main window under the wizard may not close: its
// progress callback keeps events flowing and closing would take the wizard
// down mid-write.
class CloseRefuser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Both steps are needed. Returning true keeps the event from the window, but a close
            // event starts out accepted, and the window would still close if it were not ignored
            // as well.
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A PDF that lands on the manifest or among the scans would be deleted with
// them when the folder is not kept.
[[nodiscard]] bool is_book_file_target(const BookProject& project, const QString& path) {
    // Brings a path into a form that can be compared, with links followed. A PDF that does not
    // exist yet has no canonical path, so its folder is resolved and the file name put back on. If
    // the folder does not exist either, the cleaned absolute path has to do.
    const auto resolved = [](const QString& file) {
        const QFileInfo info(file);
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) {
            return canonical;
        }
        const QString folder = info.absoluteDir().canonicalPath();
        return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
    };
    const QDir folder(QString::fromStdString(project.folder));
    // Resolved in the same way as the target. Otherwise a project folder reached through a link
    // would not match a target given by its real path.
    const QString base = folder.canonicalPath().isEmpty() ? QDir::cleanPath(folder.absolutePath())
                                                          : folder.canonicalPath();
    const QString target = resolved(path);
    if (target == QDir(base).filePath(QStringLiteral("book.json"))) {
        return true;
    }
    for (const QString sub : {QStringLiteral("scans"), QStringLiteral("thumbs")}) {
        const QString inside = QDir(base).filePath(sub);
        // The slash makes this a test for the folder itself. A target "scans/a.pdf" is caught,
        // while "scans-final.pdf" next to the folder passes.
        if (target == inside || target.startsWith(inside + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Builds the widgets and connects them once. Apart from the list of qualities, the project's
// values are filled in later by refresh_review_page. Since that also fires the change signals, the
// handlers that store a setting return while "updating" is set.
void BookScanDialog::build_review_page() {
    auto* page = new QWidget(stack);
    page->setObjectName(QStringLiteral("bookScanReviewPage"));
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    row->addLayout(left, 1);
    row->addLayout(right, 0);

    pages_list = new BookPagesList(page);
    pages_list->setObjectName(QStringLiteral("bookScanPagesList"));
    pages_list->setToolTip(tr("Drag pages to change their order"));
    pages_list->setIconSize(QSize(80, 112));
    pages_list->setResizeMode(QListView::Adjust);
    pages_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pages_list->setTextElideMode(Qt::ElideNone);
    pages_list->setSpacing(6);
    left->addWidget(pages_list, 1);

    auto* buttons = new QHBoxLayout();
    const auto button = [page](const QString& text, const char* name) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, so Enter could press whichever of them has
        // the focus. With that turned off here, Enter stays with the export button, which is made
        // without this helper and set as the default.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* back = button(tr("Back"), "bookScanReviewBackButton");
    back->setToolTip(tr("Return to scanning to add pages or scan some again"));
    QPushButton* remove = button(tr("Delete"), "bookScanDeletePagesButton");
    QPushButton* turn = button(tr("Turn 180 Degrees"), "bookScanRotatePagesButton");
    QPushButton* blank = button(tr("Insert Blank Page"), "bookScanBlankPageButton");
    edit_page_button = button(tr("Edit Scan"), "bookScanEditPageButton");
    edit_page_button->setToolTip(tr("Show this page's scan with its boxes, to adjust them or scan it again. With "
                                    "several pages selected, their scans are highlighted together."));
    buttons->addWidget(back);
    buttons->addSpacing(12);
    buttons->addWidget(remove);
    buttons->addWidget(turn);
    buttons->addWidget(blank);
    buttons->addWidget(edit_page_button);
    buttons->addStretch(1);
    left->addLayout(buttons);

    review_preview = new QLabel(page);
    review_preview->setObjectName(QStringLiteral("bookScanReviewPreview"));
    review_preview->setMinimumSize(260, 340);
    review_preview->setAlignment(Qt::AlignCenter);
    right->addWidget(review_preview, 1);

    review_form = new QFormLayout();
    size_combo = new QComboBox(page);
    size_combo->setObjectName(QStringLiteral("bookScanSizeCombo"));
    size_combo->setToolTip(
        tr("Measured: the usual size of the scanned pages. A page that is clearly larger makes every page of the PDF "
           "large enough to hold it, and the smaller pages get white around them. Any other size cuts off what does "
           "not fit on it."));
    // The item data are the keys that review_size_action and refresh_review_page work with, so the
    // texts can be translated freely. The measured size stands first because select_combo_data
    // falls back to the first entry.
    size_combo->addItem(tr("Measured (fits larger pages)"), QStringLiteral("median"));
    size_combo->addItem(tr("Largest measured page"), QStringLiteral("largest"));
    size_combo->addItem(tr("From the cover"), QStringLiteral("cover"));
    size_combo->addItem(tr("Custom"), QStringLiteral("custom"));
    size_combo->addItem(tr("A4"), QStringLiteral("a4"));
    size_combo->addItem(tr("A5"), QStringLiteral("a5"));
    size_combo->addItem(tr("US Letter"), QStringLiteral("letter"));
    size_combo->addItem(tr("6 x 9 in"), QStringLiteral("6x9"));
    size_combo->addItem(tr("5.5 x 8.5 in"), QStringLiteral("5.5x8.5"));
    review_form->addRow(tr("Page size:"), size_combo);

    auto* custom_row = new QHBoxLayout();
    custom_width = new QDoubleSpinBox(page);
    custom_width->setObjectName(QStringLiteral("bookScanCustomWidth"));
    custom_height = new QDoubleSpinBox(page);
    custom_height->setObjectName(QStringLiteral("bookScanCustomHeight"));
    // Metric boxes take whole millimeters, the others hundredths of an inch. Range, decimals and
    // suffix belong to the displayed unit, so values have to pass through unit_factor in both
    // directions.
    for (QDoubleSpinBox* spin : {custom_width, custom_height}) {
        if (metric_units()) {
            spin->setRange(20.0, 1000.0);
            spin->setDecimals(0);
            spin->setSuffix(tr(" mm"));
        } else {
            spin->setRange(1.0, 40.0);
            spin->setDecimals(2);
            spin->setSuffix(tr(" in"));
        }
    }
    custom_row->addWidget(custom_width);
    custom_row->addWidget(new QLabel(QStringLiteral("x"), page));
    custom_row->addWidget(custom_height);
    review_form->addRow(QString(), custom_row);

    review_binding_margin_spin =
        make_binding_margin_spin(page, QStringLiteral("bookScanReviewBindingMarginSpin"), false);
    review_form->addRow(tr("Binding margin:"), review_binding_margin_spin);

    output_combo = new QComboBox(page);
    output_combo->setObjectName(QStringLiteral("bookScanOutputCombo"));
    // The order matters: this combo has no item data, and both its handler and refresh_review_page
    // map index 0 to color, 1 to gray and 2 to black and white.
    output_combo->addItems({tr("Color"), tr("Grayscale"), tr("Black and white")});
    review_form->addRow(tr("Output:"), output_combo);

    page_output_combo = new QComboBox(page);
    page_output_combo->setObjectName(QStringLiteral("bookScanPageOutputCombo"));
    page_output_combo->setToolTip(
        tr("Give the selected pages their own output, such as color plates in a black and white book"));
    // Here the item data count, not the index. A negative value means the page has no output of
    // its own, and the others are cast directly to BookOutputMode, so they must stay equal to that
    // enum's values.
    page_output_combo->addItem(tr("Same as the book"), -1);
    page_output_combo->addItem(tr("Color"), 0);
    page_output_combo->addItem(tr("Grayscale"), 1);
    page_output_combo->addItem(tr("Black and white"), 2);
    review_form->addRow(tr("Selected pages:"), page_output_combo);

    threshold_slider = new QSlider(Qt::Horizontal, page);
    threshold_slider->setObjectName(QStringLiteral("bookScanThresholdSlider"));
    threshold_slider->setRange(1, 255);
    review_form->addRow(tr("Threshold:"), threshold_slider);

    output_dpi_combo = new QComboBox(page);
    output_dpi_combo->setObjectName(QStringLiteral("bookScanOutputDpiCombo"));
    // Zero is stored in the project as "no fixed resolution". Being the first entry, it is also
    // what the combo shows when the project holds a resolution that is not in the list.
    output_dpi_combo->addItem(tr("As scanned"), 0);
    for (const int dpi : {600, 400, 300, 200, 150}) {
        output_dpi_combo->addItem(tr("%1 dpi").arg(dpi), dpi);
    }
    review_form->addRow(tr("Resolution:"), output_dpi_combo);

    quality_combo = new QComboBox(page);
    quality_combo->setObjectName(QStringLiteral("bookScanQualityCombo"));
    populate_pdf_image_quality_combo(*quality_combo, QString::fromStdString(project.quality));
    review_form->addRow(tr("Image quality:"), quality_combo);

    searchable_check = new QCheckBox(tr("Make the PDF searchable (recognize text)"), page);
    searchable_check->setObjectName(QStringLiteral("bookScanSearchableCheck"));
    searchable_check->setToolTip(
        tr("Reads the text on every page when the PDF is exported and writes it invisibly over the page image, so "
           "PDF readers can find, select and copy it. The pages look the same, and exporting takes longer."));
    review_form->addRow(searchable_check);
    ocr_picker = new OcrEnginePicker(QStringLiteral("bookScanOcr"), page, review_form);
    right->addLayout(review_form);

    review_summary = new QLabel(page);
    review_summary->setObjectName(QStringLiteral("bookScanReviewSummary"));
    review_summary->setWordWrap(true);
    right->addWidget(review_summary);
    review_cut_note = new QLabel(page);
    review_cut_note->setObjectName(QStringLiteral("bookScanReviewCutNote"));
    review_cut_note->setWordWrap(true);
    // The text can list many page numbers. With its width ignored by the layout, the label wraps
    // inside the column instead of widening it and squeezing the page list.
    review_cut_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    review_cut_note->hide();
    right->addWidget(review_cut_note);

    auto* bottom = new QHBoxLayout();
    QPushButton* open = button(tr("Open Book Folder"), "bookScanOpenFolderButton");
    open->setToolTip(tr("Show the scans in the file manager. This window stays open."));
    auto* export_button = new QPushButton(tr("Export PDF..."), page);
    export_button->setObjectName(QStringLiteral("bookScanExportButton"));
    export_button->setDefault(true);
    bottom->addWidget(open);
    bottom->addStretch(1);
    bottom->addWidget(export_button);
    right->addLayout(bottom);
    stack->addWidget(page);

    // The move rebuilds the items, so it waits until the drop and the drag end.
    pages_list->pages_dropped = [this](const std::vector<int>& rows, int target) {
        // Rows and target are copied because they are used only after this function has returned.
        // With the dialog as context object, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this, rows, target] { move_review_pages(rows, target); });
    };
    // Clearing and refilling the list fires this signal too. refresh_review_preview returns while
    // "updating" is set, so a rebuild does not cut a preview page for each intermediate row.
    connect(pages_list, &QListWidget::currentRowChanged, this, [this] { refresh_review_preview(); });
    connect(pages_list, &QListWidget::itemSelectionChanged, this, [this] { update_page_output_combo(); });
    connect(page_output_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating) {
            page_output_changed();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] { delete_selected_pages(); });
    connect(turn, &QPushButton::clicked, this, [this] { rotate_selected_pages(); });
    connect(blank, &QPushButton::clicked, this, [this] { insert_blank_page(); });
    connect(back, &QPushButton::clicked, this, [this] { review_back_action(); });
    connect(edit_page_button, &QPushButton::clicked, this, [this] { review_edit_action(); });
    connect(pages_list, &QListWidget::itemDoubleClicked, this, [this] { review_edit_action(); });
    connect(size_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating) {
            review_size_action();
        }
    });
    for (QDoubleSpinBox* spin : {custom_width, custom_height}) {
        // editingFinished comes with Enter or when the focus leaves, not with each digit. Typing
        // "210" therefore does not save the project and rebuild every thumbnail for widths of 2
        // and 21 on the way.
        connect(spin, &QDoubleSpinBox::editingFinished, this, [this] {
            if (!updating) {
                review_custom_size_action();
            }
        });
    }
    connect(output_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating) {
            return;
        }
        project.output.mode = static_cast<std::uint8_t>(index == 1   ? BookOutputMode::gray
                                                        : index == 2 ? BookOutputMode::black_and_white
                                                                     : BookOutputMode::color);
        save_project_quietly();
        // The whole page is refreshed because the book's mode decides more than the preview:
        // whether the threshold slider and the quality combo are enabled depends on the modes the
        // pages end up with.
        refresh_review_page();
    });
    connect(threshold_slider, &QSlider::valueChanged, this, [this](int value) {
        if (updating) {
            return;
        }
        // A drag sends many values in a row, so each one only changes the project in memory and
        // redraws the preview. The file is written once, when the slider is released.
        project.output.threshold = value;
        refresh_review_preview();
    });
    connect(threshold_slider, &QSlider::sliderReleased, this, [this] { save_project_quietly(); });
    connect(output_dpi_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (updating) {
            return;
        }
        project.output_dpi = output_dpi_combo->currentData().toInt();
        save_project_quietly();
        refresh_review_page();
    });
    connect(quality_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (updating) {
            return;
        }
        project.quality = quality_combo->currentData().toString().toStdString();
        save_project_quietly();
    });
    connect(searchable_check, &QCheckBox::toggled, this, [this](bool checked) {
        // This part runs even while "updating" is set, so that the recognition rows follow the
        // check box when refresh_review_page sets it. Only storing the value is reserved for the
        // user's own click.
        ocr_picker->set_rows_visible(checked);
        if (checked) {
            ocr_picker->refresh();
        }
        if (updating) {
            return;
        }
        project.searchable = checked;
        save_project_quietly();
    });
    connect(open, &QPushButton::clicked, this, [this] { open_book_folder(); });
    connect(export_button, &QPushButton::clicked, this, [this] { review_export_action(); });
}

// Translates the combo's key into a policy and, for fixed sizes, a size. Named papers have no
// policy of their own: they are stored as custom with the paper's measurements, and
// refresh_review_page recognizes them again by those numbers.
void BookScanDialog::review_size_action() {
    const QString data = size_combo->currentData().toString();
    if (data == QLatin1String("cover")) {
        project.size_policy = BookPageSizePolicy::cover;
    } else if (data == QLatin1String("largest")) {
        project.size_policy = BookPageSizePolicy::largest;
    } else if (data == QLatin1String("median")) {
        project.size_policy = BookPageSizePolicy::median;
    } else {
        // Custom starts from the size the book had.
        project.custom_size = resolved_page_size(project);
        // Changed only after the size has been resolved, so that resolved_page_size still sees the
        // policy the book had. For the plain "custom" entry no name matches in the loop below and
        // that size stays; a named paper replaces it.
        project.size_policy = BookPageSizePolicy::custom;
        for (const NamedSize& named : kNamedSizes) {
            if (data == QLatin1String(named.data)) {
                project.custom_size = named.size;
            }
        }
    }
    // The thumbnails were cut for the former page size. They have to go before
    // refresh_review_page, which asks for one per page.
    thumbnails.clear();
    save_project_quietly();
    refresh_review_page();
}

// Stores what the two boxes show, converted to inches. If the numbers happen to be a named paper,
// the refresh moves the combo there: entering 210 x 297 mm ends with "A4" selected.
void BookScanDialog::review_custom_size_action() {
    project.size_policy = BookPageSizePolicy::custom;
    project.custom_size = BookPageSize{custom_width->value() / unit_factor(), custom_height->value() / unit_factor()};
    thumbnails.clear();
    save_project_quietly();
    refresh_review_page();
}

// Rebuilds the list and sets every control from the project. The flag "updating" keeps the change
// signals fired here from being written back as edits. The function ends with the flag cleared,
// whatever it was before, so it must not be called from a section that relies on the flag staying
// set. The selection is lost in the rebuild, and callers that need it restore it with
// select_review_rows.
void BookScanDialog::refresh_review_page() {
    if (pages_list == nullptr) {
        return;
    }
    updating = true;
    // Read before clear(), which leaves the list without a current row.
    const int remembered = pages_list->currentRow();
    pages_list->clear();
    const std::vector<BookPageRef> order = book_page_order(project);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const BookPageRef& page = order[i];
        QString label;
        switch (page.kind) {
        // The number is the position in the whole PDF, so covers and blank pages count as well. A
        // front cover, a scan, a blank page and a scan are labeled "Front cover", "2", "Blank" and
        // "4".
        case BookPageKind::scan: label = QString::number(i + 1); break;
        case BookPageKind::blank: label = tr("Blank"); break;
        case BookPageKind::front_cover: label = tr("Front cover"); break;
        case BookPageKind::back_cover: label = tr("Back cover"); break;
        }
        if (page.output.has_value()) {
            const QString name = *page.output == BookOutputMode::gray              ? tr("Gray", "page output")
                                 : *page.output == BookOutputMode::black_and_white ? tr("B/W", "page output")
                                                                                   : tr("Color", "page output");
            label = tr("%1 (%2)", "page label and its own output").arg(label, name);
        }
        const QImage thumb = thumbnail_for(page);
        // A page without a thumbnail still gets an item, with an empty icon. Rows and pages must
        // match one to one, because the edits use the row as an index into the order.
        auto* item = new QListWidgetItem(thumb.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumb)), label);
        // The item carries the complete page reference. Deleting, turning, moving and the other
        // edits read the pages back from here and write the result to project.pages.
        item->setData(Qt::UserRole, page_variant(page));
        pages_list->addItem(item);
    }
    // After a deletion the remembered row may lie past the end; the first page becomes current
    // then. With rows 0 to 5, the last one current and two pages deleted, row 5 no longer exists
    // and row 0 is chosen.
    if (remembered >= 0 && remembered < pages_list->count()) {
        pages_list->setCurrentRow(remembered);
    } else if (pages_list->count() > 0) {
        pages_list->setCurrentRow(0);
    }

    // Looks at the output each page really gets, its own or the book's. One black and white page
    // is enough to enable the threshold, and one page of another kind is enough to enable the
    // image quality. A mixed book has both, an empty one neither.
    bool any_bw = false;
    bool any_other = false;
    for (const BookPageRef& page : order) {
        const bool bw = page_output_options(project, page).mode == static_cast<std::uint8_t>(BookOutputMode::black_and_white);
        any_bw = any_bw || bw;
        any_other = any_other || !bw;
    }

    QString key = QStringLiteral("median");
    switch (project.size_policy) {
    case BookPageSizePolicy::largest: key = QStringLiteral("largest"); break;
    case BookPageSizePolicy::cover: key = QStringLiteral("cover"); break;
    case BookPageSizePolicy::custom:
        key = QStringLiteral("custom");
        for (const NamedSize& named : kNamedSizes) {
            // Compared with a small tolerance, since a size typed in millimeters and divided by
            // 25.4 need not give exactly the same floating-point number as the table.
            if (std::abs(project.custom_size.width - named.size.width) <= 1e-6 &&
                std::abs(project.custom_size.height - named.size.height) <= 1e-6) {
                key = QString::fromLatin1(named.data);
                break;
            }
        }
        break;
    case BookPageSizePolicy::median: break;
    }
    select_combo_data(size_combo, key);
    if (auto* model = qobject_cast<QStandardItemModel*>(size_combo->model())) {
        if (QStandardItem* cover = model->item(size_combo->findData(QStringLiteral("cover")))) {
            // The cover's size can be chosen only while the book has a cover. Disabling the entry
            // does not keep it from being displayed if the project's policy names it.
            cover->setEnabled(project.cover.has_value());
        }
    }
    // The boxes show the size in force under every policy, but can be edited only under the custom
    // one, which includes the named papers.
    const BookPageSize size = resolved_page_size(project);
    custom_width->setValue(size.width * unit_factor());
    custom_height->setValue(size.height * unit_factor());
    const bool custom = project.size_policy == BookPageSizePolicy::custom;
    custom_width->setEnabled(custom);
    custom_height->setEnabled(custom);

    // The margin concerns scans that hold two pages. Before the first scan there is nothing to
    // look at, so the chosen scan mode decides; after that, what was really scanned does.
    const bool margin_row = project.scans.empty() ? project.scan_mode != BookScanMode::one_page
                                                  : book_has_two_page_scans(project);
    review_form->setRowVisible(review_binding_margin_spin, margin_row);
    review_binding_margin_spin->setValue(project.binding_margin * unit_factor());

    const auto mode = static_cast<BookOutputMode>(project.output.mode);
    output_combo->setCurrentIndex(mode == BookOutputMode::gray ? 1 : mode == BookOutputMode::black_and_white ? 2 : 0);
    threshold_slider->setValue(project.output.threshold);
    threshold_slider->setEnabled(any_bw);
    select_combo_data(output_dpi_combo, project.output_dpi);
    select_combo_data(quality_combo, QString::fromStdString(project.quality));
    quality_combo->setEnabled(any_other);
    searchable_check->setChecked(project.searchable);
    // Called directly as well, because the check box reports only a change. If it already had the
    // project's value, its handler did not run and the rows could be in the wrong state.
    ocr_picker->set_rows_visible(project.searchable);

    review_summary->setText(tr("%n page(s), each %1.", nullptr, static_cast<int>(order.size()))
                                .arg(book_size_text(size)));
    const std::vector<int> cut = book_pages_cut_off(project, size);
    QStringList texts;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        // At most twelve numbers are listed. Twelve cut pages are all named; with thirteen, the
        // thirteenth is replaced by the dots and the loop ends.
        if (texts.size() == 12) {
            texts << QStringLiteral("...");
            break;
        }
        // The indices count from 0, the labels in the list from 1.
        texts << QString::number(cut[i] + 1);
    }
    if (!texts.isEmpty()) {
        review_cut_note->setText(
            tr("Pages cut off by this page size: %1. Largest measured page keeps every page whole.")
                .arg(texts.join(QStringLiteral(", "))));
        review_cut_note->show();
    } else {
        review_cut_note->clear();
        review_cut_note->hide();
    }
    // Must be cleared before the next two calls, as both return at once while it is set.
    updating = false;
    update_page_output_combo();
    refresh_review_preview();
}

// Shows the current page as it will be exported: cut at the book's page size, then passed through
// the page's own output options, so that a changed threshold or mode is visible. It works from the
// reduced copy, which keeps it quick enough to follow the slider. With no current page or no
// pixels the preview is emptied.
void BookScanDialog::refresh_review_preview() {
    if (updating || review_preview == nullptr) {
        return;
    }
    QListWidgetItem* current = pages_list->currentItem();
    if (current == nullptr) {
        review_preview->clear();
        return;
    }
    const BookPageRef page = page_from_variant(current->data(Qt::UserRole));
    const BookPageSize size = resolved_page_size(project);
    const PixelBuffer pixels = cut_page_from_copy(page, size, 60.0, true);
    QImage image;
    if (pixels.width() > 0 && pixels.height() > 0) {
        image = book_image_from_pixels(apply_book_output(pixels, page_output_options(project, page)));
    }
    if (image.isNull()) {
        review_preview->clear();
        return;
    }
    review_preview->setPixmap(QPixmap::fromImage(image).scaled(review_preview->width(), review_preview->height(),
                                                               Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The combo can show one value only, so with several pages selected one of them has to stand for
// all. That is the current page if it is selected, else the first selected item. With nothing
// selected the combo is disabled and shows "Same as the book".
void BookScanDialog::update_page_output_combo() {
    if (page_output_combo == nullptr || updating) {
        return;
    }
    QListWidgetItem* reference = pages_list->currentItem();
    // With extended selection the current item need not be selected: a Ctrl+click can take it out
    // of the selection and leave it current.
    if (reference == nullptr || !reference->isSelected()) {
        const QList<QListWidgetItem*> selected = pages_list->selectedItems();
        reference = selected.isEmpty() ? nullptr : selected.front();
    }
    // Without the flag, showing one page's output would count as a choice by the user and be
    // written to all the selected pages.
    const bool was = std::exchange(updating, true);
    page_output_combo->setEnabled(reference != nullptr);
    int wanted = -1;
    if (reference != nullptr) {
        const BookPageRef page = page_from_variant(reference->data(Qt::UserRole));
        if (page.output.has_value()) {
            wanted = static_cast<int>(*page.output);
        }
    }
    select_combo_data(page_output_combo, wanted);
    updating = was;
}

// Reads the pages in the order the list shows them, so that a list row is a valid index into the
// result.
std::vector<BookPageRef> BookScanDialog::review_order() const {
    std::vector<BookPageRef> order;
    for (int i = 0; i < pages_list->count(); ++i) {
        order.push_back(page_from_variant(pages_list->item(i)->data(Qt::UserRole)));
    }
    return order;
}

// Walks the list instead of asking for the selected items, which gives the rows in ascending
// order.
std::vector<int> BookScanDialog::selected_review_rows() const {
    std::vector<int> rows;
    for (int i = 0; i < pages_list->count(); ++i) {
        if (pages_list->item(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    return rows;
}

// Restores a selection after a rebuild. The flag holds back the signals of the single steps, and
// the output combo is brought up to date once at the end. The preview is not redrawn here, as the
// change of the current row arrives while the flag is set. An empty list of rows leaves the
// selection alone.
void BookScanDialog::select_review_rows(const std::vector<int>& rows) {
    if (rows.empty()) {
        return;
    }
    const bool was = std::exchange(updating, true);
    pages_list->clearSelection();
    for (const int row : rows) {
        if (QListWidgetItem* item = pages_list->item(row)) {
            item->setSelected(true);
        }
    }
    // Setting the current row normally selects that row alone. NoUpdate moves only the current
    // item and keeps the selection just made.
    pages_list->setCurrentRow(rows.front(), QItemSelectionModel::NoUpdate);
    updating = was;
    update_page_output_combo();
}

// Takes pages out of the book's order only; the scans they were cut from are not touched here.
void BookScanDialog::delete_selected_pages() {
    std::vector<BookPageRef> kept;
    for (int i = 0; i < pages_list->count(); ++i) {
        if (!pages_list->item(i)->isSelected()) {
            kept.push_back(page_from_variant(pages_list->item(i)->data(Qt::UserRole)));
        }
    }
    // As many pages kept as listed means nothing was selected, so nothing is saved or rebuilt.
    if (static_cast<int>(kept.size()) == pages_list->count()) {
        return;
    }
    project.pages = std::move(kept);
    save_project_quietly();
    refresh_review_page();
}

void BookScanDialog::rotate_selected_pages() {
    std::vector<BookPageRef> order = review_order();
    const std::vector<int> rows = selected_review_rows();
    if (rows.empty()) {
        return;
    }
    for (const int row : rows) {
        // Turns are quarter turns, so half a turn adds two and wraps at four: 0 becomes 2, and 3
        // becomes 1. Doing it twice restores the page.
        order[static_cast<std::size_t>(row)].turns = (order[static_cast<std::size_t>(row)].turns + 2) % 4;
    }
    project.pages = std::move(order);
    save_project_quietly();
    refresh_review_page();
    // The rebuild dropped the selection. Restoring it lets the same pages be turned back with a
    // second click.
    select_review_rows(rows);
}

void BookScanDialog::insert_blank_page() {
    const int current = pages_list->currentRow();
    // The blank page goes behind the current one, or to the end if there is none: with row 3
    // current it becomes row 4.
    const int position = current >= 0 ? current + 1 : pages_list->count();
    std::vector<BookPageRef> order = review_order();
    // A blank page belongs to no scan, hence -1, and has no output of its own.
    order.insert(order.begin() + position, BookPageRef{BookPageKind::blank, -1, BookPageSide::left, 0, std::nullopt});
    project.pages = std::move(order);
    save_project_quietly();
    refresh_review_page();
    // The new page becomes current, so a second click puts the next blank page behind it.
    pages_list->setCurrentRow(position);
}

// Gives every selected page the output shown in the combo, or takes its own output away. The
// selection and the current row survive the rebuild, so that several outputs can be tried in turn.
void BookScanDialog::page_output_changed() {
    const std::vector<int> rows = selected_review_rows();
    if (rows.empty()) {
        return;
    }
    const int v = page_output_combo->currentData().toInt();
    const std::optional<BookOutputMode> wanted =
        v < 0 ? std::nullopt : std::optional<BookOutputMode>(static_cast<BookOutputMode>(std::min(v, 2)));
    std::vector<BookPageRef> order = review_order();
    bool changed = false;
    for (const int row : rows) {
        BookPageRef& page = order[static_cast<std::size_t>(row)];
        // Only real differences count. If every selected page already has this output, the
        // function ends without saving or rebuilding.
        if (page.output != wanted) {
            page.output = wanted;
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    const int remembered = pages_list->currentRow();
    project.pages = std::move(order);
    save_project_quietly();
    refresh_review_page();
    select_review_rows(rows);
    if (remembered >= 0) {
        // select_review_rows made the first selected row current. This puts back the page the user
        // was on, again without changing the selection.
        pages_list->setCurrentRow(remembered, QItemSelectionModel::NoUpdate);
    }
    refresh_review_preview();
}

// Moves the given rows as one block, in their old order, to the gap before row "target", counted
// before anything is taken out. In a list of six, rows 1 and 3 dropped at 5 give the order 0, 2,
// 4, 1, 3, 5, and the moved pages end at rows 3 and 4.
void BookScanDialog::move_review_pages(const std::vector<int>& rows, int target) {
    // The call comes from a timer, so the wizard may have left this step since the drop. For the
    // same reason the rows are checked against the list as it is now.
    if (step != Step::review) {
        return;
    }
    const std::vector<BookPageRef> order = review_order();
    const int n = static_cast<int>(order.size());
    std::vector<int> moving;
    for (const int row : rows) {
        if (row >= 0 && row < n) {
            moving.push_back(row);
        }
    }
    // The binary search in the loop below needs sorted rows.
    std::sort(moving.begin(), moving.end());
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    if (moving.empty()) {
        return;
    }
    const int t = std::clamp(target, 0, n);
    int insert_at = t;
    std::vector<BookPageRef> moved;
    std::vector<BookPageRef> kept;
    for (int i = 0; i < n; ++i) {
        if (std::binary_search(moving.begin(), moving.end(), i)) {
            moved.push_back(order[static_cast<std::size_t>(i)]);
            // Each moved page from before the gap shifts the gap up by one once it is taken out.
            // In the example, 5 becomes 3.
            if (i < t) {
                --insert_at;
            }
        } else {
            kept.push_back(order[static_cast<std::size_t>(i)]);
        }
    }
    std::vector<BookPageRef> reordered = kept;
    reordered.insert(reordered.begin() + insert_at, moved.begin(), moved.end());
    std::vector<int> new_rows;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        new_rows.push_back(insert_at + static_cast<int>(i));
    }
    // Dropping row 2 at gap 2 or at gap 3 puts it back where it was. Only the selection is
    // restored then; the project is neither saved nor rebuilt.
    if (std::equal(reordered.begin(), reordered.end(), order.begin(), order.end(), same_page)) {
        select_review_rows(new_rows);
        return;
    }
    project.pages = std::move(reordered);
    save_project_quietly();
    refresh_review_page();
    select_review_rows(new_rows);
    refresh_review_preview();
}

// Opens the scan behind the current page, or several scans together. The selection counts only if
// the current page is a scan and part of it; otherwise just the current page is opened.
void BookScanDialog::review_edit_action() {
    QListWidgetItem* current = pages_list->currentItem();
    if (current == nullptr) {
        return;
    }
    const BookPageRef page = page_from_variant(current->data(Qt::UserRole));
    std::vector<int> scans;
    if (page.kind == BookPageKind::scan && current->isSelected()) {
        for (const int row : selected_review_rows()) {
            const BookPageRef other = page_from_variant(pages_list->item(row)->data(Qt::UserRole));
            // The two pages of one scan share its number, which is listed once. Selecting both
            // halves of scan 4 therefore counts as a single scan and opens the page editor, while
            // adding a page of scan 5 opens both scans.
            if (other.kind == BookPageKind::scan && std::find(scans.begin(), scans.end(), other.scan) == scans.end()) {
                scans.push_back(other.scan);
            }
        }
    }
    // Runs after the click or double click has been handled, so that changing steps does not
    // happen inside the list's own signal. The page and the scans are copied, since the items may
    // be gone by then.
    QTimer::singleShot(0, this, [this, page, scans] {
        if (scans.size() < 2) {
            edit_page(page);
        } else {
            edit_scans(scans, page.scan);
        }
    });
}

// The book counts as unfinished again, and that is saved before the step changes. Which scan was
// shown or picked is forgotten, so scanning does not resume with a leftover selection.
void BookScanDialog::review_back_action() {
    project.finished = false;
    editing_cover = false;
    picked_scans.clear();
    shown_scan.reset();
    pick_anchor = -1;
    save_project_quietly();
    go_to(Step::scan_pages);
}

void BookScanDialog::review_export_action() {
    QString name = QString::fromStdString(project.title).trimmed();
    if (name.isEmpty()) {
        name = tr("Book");
    }
    name = without_direction_isolates(name);
    // These characters cannot be used in Windows file names, and a slash would be taken for a
    // folder. "Part 1/2: Maps" is suggested as "Part 1_2_ Maps".
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) {
        name.replace(c, QLatin1Char('_'));
    }
    const QString path = get_save_file_name(this, tr("Export Book PDF"),
                                            QDir(QString::fromStdString(project.folder)).filePath(name + ".pdf"),
                                            tr("PDF (*.pdf)"), nullptr, QStringLiteral("bookScanExportFileDialog"), {});
    if (!path.isEmpty()) {
        (void)export_pdf(path, true);
    }
}

// Returns true only when the PDF has been written. The checks that can refuse the export come
// first, before the running flag is set and the event filter installed, so a refusal has nothing
// to undo. A second call is turned away while an export runs, as the progress callback lets events
// through.
bool BookScanDialog::export_pdf(const QString& chosen, bool ask_keep_folder) {
    if (chosen.isEmpty() || export_running) {
        return false;
    }
    QString path = chosen;
    // A name ending in "Book.PDF" is kept, while "notes.txt" becomes "notes.txt.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
    }
    // The name as chosen is refused too: "book.json" meant the manifest.
    if (is_book_file_target(project, chosen) || is_book_file_target(project, path)) {
        show_scan_error(tr("The PDF cannot be written onto the book's own files (book.json, \"scans\" or \"thumbs\"). "
                           "Choose another name or folder."));
        return false;
    }
    save_project_quietly();
    BookPdfRecognition recognition;
    if (project.searchable) {
        if (ocr_picker->usable()) {
            const OcrChoice choice = resolve_ocr_choice(ocr_picker->engine_id(), ocr_picker->language_tag(), nullptr);
            if (choice.engine) {
                // The choice is remembered only once it has turned out to have an engine that can
                // run.
                ocr_picker->store();
                recognition = BookPdfRecognition{choice.engine, choice.language};
            }
        }
        // Stops here instead of quietly writing a PDF without text, which the user would notice
        // only when searching it.
        if (!recognition.engine) {
            show_scan_error(
                tr("The PDF cannot be made searchable: no text recognition engine can run with the engine and "
                   "language chosen. Pick another engine or language, or turn off \"Make the PDF searchable\"."));
            return false;
        }
    }
    const bool with_text = static_cast<bool>(recognition.engine);
    const int total = static_cast<int>(book_page_order(project).size());

    // The progress callback handles events during the write, and one of them may destroy this
    // dialog. The guard tells afterwards whether the members may still be used.
    const QPointer<BookScanDialog> guard(this);
    QPointer<QWidget> main_window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    auto* refuser = new CloseRefuser(this);
    if (main_window) {
        main_window->installEventFilter(refuser);
    }
    export_running = true;
    auto progress = std::make_unique<QProgressDialog>(
        with_text ? tr("Recognizing text and writing the book PDF...") : tr("Writing the book PDF..."), tr("Cancel"), 0,
        total, this);
    progress->setObjectName(QStringLiteral("bookScanExportProgress"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(400);
    QPointer<QProgressDialog> shown = progress.get();
    // Blocks until the PDF is written, cancelled or failed. The callback uses no member of the
    // dialog, only the guarded progress window, and stops the export by returning false.
    const BookPdfResult result = write_book_pdf(
        project, path,
        [shown, with_text](int done, int all) {
            if (!shown) {
                return false;
            }
            // While text is recognized the label names the page being worked on, one past the
            // pages done: 4 done of 10 shows "5 of 10", and the limit keeps 10 done from showing
            // 11. Without recognition it shows the pages done.
            const QString label = with_text
                                      ? tr("Recognizing text and writing page %1 of %2...").arg(std::min(done + 1, all)).arg(all)
                                      : tr("Writing page %1 of %2...").arg(done).arg(all);
            if (shown->labelText() != label) {
                shown->setLabelText(label);
            }
            if (shown->value() != done) {
                shown->setValue(done);
            }
            // Called even if neither label nor value changed, so that the Cancel button keeps
            // responding during a long page.
            QCoreApplication::processEvents();
            // Checked again, because the events just handled may have closed and destroyed the
            // progress window.
            return shown && !shown->wasCanceled();
        },
        recognition);
    // From here on members are used, so a destroyed dialog has to end the function first.
    if (!guard) {
        return false;
    }
    export_running = false;
    if (main_window) {
        main_window->removeEventFilter(refuser);
    }
    delete refuser;
    if (shown) {
        shown->reset();
    }
    progress.reset();

    // Tested before the failure, so that stopping on purpose is reported as a note and not as an
    // error.
    if (result.cancelled) {
        review_summary->setText(tr("Export cancelled."));
        return false;
    }
    if (!result.ok) {
        show_scan_error(result.message.isEmpty() ? tr("The PDF could not be written.") : result.message);
        return false;
    }
    last_error.clear();
    const QString summary =
        tr("Wrote %n page(s) to %1", nullptr, result.pages).arg(QDir::toNativeSeparators(path));
    review_summary->setText(summary);
    if (ask_keep_folder) {
        const QMessageBox::StandardButton answer = show_warning_message(
            this, tr("Scan a Book to PDF"),
            tr("The PDF is written. Keep the scan project folder (%1) so you can change pages and export again later?")
                .arg(QDir::toNativeSeparators(QString::fromStdString(project.folder))),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QStringLiteral("bookScanKeepFolderMessageBox"));
        // Only an explicit No deletes the files; Yes is the default button. The check at the start
        // has made sure that the PDF just written is not among them.
        if (answer == QMessageBox::No) {
            release_scan_details();
            (void)delete_book_project_files(project, true);
        }
        // Follows either answer. The summary is handed on so that the next book's start can still
        // report what was written.
        start_next_book(summary);
    }
    return true;
}

}  // namespace velmor::ui

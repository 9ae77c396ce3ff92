// The cover side of the wizard: the cover scan, its outline and spine lines
// on "2. Check the book", the book's orientation and reading direction, the
// cover binding margin and the settings of the page scans that follow.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QProgressBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/book/book_page_render.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Decides the unit of the binding margin box only; the project itself keeps margins in inches.
// Both the US and the UK imperial systems count as non-metric here.
[[nodiscard]] bool metric_units() { return QLocale().measurementSystem() == QLocale::MetricSystem; }

// Scan files are recorded by name relative to the project folder, so each access to the disk has
// to join the two. QDir::filePath() returns a name that is already absolute unchanged.
[[nodiscard]] QString absolute_file(const BookProject& project, const std::string& file) {
    return QDir(QString::fromStdString(project.folder)).filePath(QString::fromStdString(file));
}

// The size a file stores, read from its header; (-1, -1) when unreadable.
[[nodiscard]] QSize stored_size(const BookProject& project, const std::string& file) {
    // Only the header is read, so this stays cheap for large scans. The size is that of the file
    // as stored, before up_turns or the turns of a scan are applied; callers swap width and height
    // themselves for odd quarter turns.
    QImageReader reader(absolute_file(project, file));
    return reader.size();
}

// Box covering the full image with no tilt, given by its center and size in pixels: a 2480 x 3508
// scan gives center (1240, 1754), w 2480, h 3508.
[[nodiscard]] OrientedBox whole_scan(const PixelBuffer& pixels) {
    return OrientedBox{pixels.width() / 2.0, pixels.height() / 2.0, static_cast<double>(pixels.width()),
                       static_cast<double>(pixels.height()), 0.0};
}

// Detection can come back empty, and a cover still needs a box that the user can drag, so the full
// scan stands in. Callers can therefore rely on getting an outline.
[[nodiscard]] OrientedBox outline_or_whole(const PixelBuffer& pixels, double dpi) {
    const std::optional<OrientedBox> found = detect_book_outline(pixels, BookDetectOptions{50, dpi}, {});
    return found.has_value() ? *found : whole_scan(pixels);
}

}  // namespace

// Creates the widgets once and wires them up; the values come later from refresh_cover_page(),
// which also fills the resolution list left empty here. Handlers of the combos, the check box and
// the tilt box return at once while updating is set, so code can fill the widgets without it
// counting as user input. User edits end in cover_settings_changed(), which copies the widgets to
// the project and saves.
void BookScanDialog::build_cover_page() {
    auto* page = new QWidget(stack);
    page->setObjectName(QStringLiteral("bookScanCoverPage"));
    auto* row = new QHBoxLayout(page);
    cover_preview = new BookScanPreview(page);
    cover_preview->setObjectName(QStringLiteral("bookScanCoverPreview"));
    cover_preview->line_mode = PreviewLineMode::spine_lines;
    row->addLayout(scan_view_column(cover_preview, page, QStringLiteral("bookScanCover")), 1);

    auto* column = new QVBoxLayout();
    cover_hint = new QLabel(page);
    cover_hint->setObjectName(QStringLiteral("bookScanCoverHint"));
    cover_hint->setWordWrap(true);
    column->addWidget(cover_hint);
    cover_form = new QFormLayout();
    cover_side_combo = new QComboBox(page);
    cover_side_combo->setObjectName(QStringLiteral("bookScanCoverSideCombo"));
    cover_side_combo->addItems({tr("Front cover"), tr("Back cover")});
    cover_form->addRow(tr("Show:"), cover_side_combo);
    up_combo = new QComboBox(page);
    up_combo->setObjectName(QStringLiteral("bookScanUpCombo"));
    up_combo->addItems({tr("Up"), tr("Right"), tr("Down"), tr("Left")});
    up_combo->setToolTip(tr("Which way the top of the book points in the scan"));
    cover_form->addRow(tr("Top of the book points:"), up_combo);
    direction_combo = new QComboBox(page);
    direction_combo->setObjectName(QStringLiteral("bookScanDirectionCombo"));
    direction_combo->addItems({tr("Left to right"), tr("Right to left")});
    cover_form->addRow(tr("Reading direction:"), direction_combo);
    cover_tilt_spin = make_tilt_spin(page, QStringLiteral("bookScanCoverTiltSpin"));
    cover_form->addRow(tr("Tilt:"), cover_tilt_spin);
    cover_binding_margin_spin = make_binding_margin_spin(page, QStringLiteral("bookScanCoverBindingMarginSpin"), true);
    cover_form->addRow(tr("Binding margin:"), cover_binding_margin_spin);
    page_size_label = new QLabel(page);
    page_size_label->setObjectName(QStringLiteral("bookScanPageSizeLabel"));
    cover_form->addRow(tr("Page size:"), page_size_label);
    column->addLayout(cover_form);

    auto* scans_group = new QGroupBox(tr("Page scans"), page);
    auto* scans_form = new QFormLayout(scans_group);
    resolution_combo = new QComboBox(scans_group);
    resolution_combo->setObjectName(QStringLiteral("bookScanResolutionCombo"));
    scans_form->addRow(tr("Resolution:"), resolution_combo);
    color_combo = new QComboBox(scans_group);
    color_combo->setObjectName(QStringLiteral("bookScanColorCombo"));
    color_combo->addItems({tr("Color"), tr("Grayscale")});
    scans_form->addRow(tr("Mode:"), color_combo);
    area_combo = new QComboBox(scans_group);
    area_combo->setObjectName(QStringLiteral("bookScanAreaCombo"));
    area_combo->addItems({tr("Book area (faster)"), tr("Whole glass")});
    scans_form->addRow(tr("Scan area:"), area_combo);
    mode_combo = new QComboBox(scans_group);
    mode_combo->setObjectName(QStringLiteral("bookScanModeCombo"));
    mode_combo->addItems({tr("Two pages per scan"), tr("One page per scan")});
    scans_form->addRow(tr("Pages:"), mode_combo);
    mode_notice = new QLabel(scans_group);
    mode_notice->setObjectName(QStringLiteral("bookScanModeNotice"));
    mode_notice->setWordWrap(true);
    scans_form->addRow(mode_notice);
    covers_check = new QCheckBox(tr("Include the covers in the PDF"), scans_group);
    covers_check->setObjectName(QStringLiteral("bookScanCoversCheck"));
    scans_form->addRow(covers_check);
    column->addWidget(scans_group);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    auto* rescan_cover = new QPushButton(tr("Rescan Cover"), page);
    rescan_cover->setObjectName(QStringLiteral("bookScanRescanCoverButton"));
    rescan_cover->setAutoDefault(false);
    buttons->addWidget(rescan_cover);
    buttons->addStretch(1);
    back_cover_button = new QPushButton(tr("Scan Back Cover"), page);
    back_cover_button->setObjectName(QStringLiteral("bookScanBackCoverButton"));
    // Stays hidden until update_cover_style_controls() finds separate covers with a front scan and
    // no back scan.
    back_cover_button->hide();
    buttons->addWidget(back_cover_button);
    auto* start_pages = new QPushButton(tr("Start Scanning Pages"), page);
    start_pages->setObjectName(QStringLiteral("bookScanStartPagesButton"));
    start_pages->setDefault(true);
    buttons->addWidget(start_pages);
    column->addLayout(buttons);
    row->addLayout(column, 0);

    // Copies the box dragged in the preview into the cover on show. The target is chosen by the
    // same rule as in shown_cover(). Spine lines are copied only for a spread, since a separate
    // cover is shown in box_only mode and has none to drag.
    cover_preview->on_edited = [this] {
        BookCover* target = project.cover_style == BookCoverStyle::separate && showing_back_cover &&
                                    project.back_cover.has_value()
                                ? &*project.back_cover
                                : (project.cover.has_value() ? &*project.cover : nullptr);
        if (target == nullptr) {
            return;
        }
        target->layout.outline = cover_preview->box;
        if (project.cover_style == BookCoverStyle::spread) {
            target->layout.spine_left = cover_preview->first_line;
            target->layout.spine_right = cover_preview->second_line;
        }
        target->edited = true;
        {
            // The tilt box must follow the new angle, but its handler would write the value
            // straight back into the cover. Restoring the previous flag instead of false keeps
            // this correct when an outer caller has already set it.
            const bool was = std::exchange(updating, true);
            cover_tilt_spin->setValue(target->layout.outline.angle);
            updating = was;
        }
        cover_settings_changed();
    };
    cover_preview->on_edit_start = [this] { apply_typed_tilt(); };
    connect(cover_side_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!updating) {
            show_back_cover(index == 1);
        }
    });
    connect(back_cover_button, &QPushButton::clicked, this, [this] { start_back_cover_scan(); });
    connect(up_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating) {
            return;
        }
        // Maps the arrow to quarter turns: Up 0 to 0, Right 1 to 3, Down 2 to 2, Left 3 to 1. The
        // formula is its own inverse, so refresh_cover_page() uses it again to get the index back;
        // change both together.
        set_up_turns((4 - index) % 4);
        // set_up_turns() has replaced the layouts but draws nothing itself, so the preview must be
        // reloaded here. The refresh saves the settings only when a front cover exists; the call
        // after it also covers a project without one.
        refresh_cover_page();
        cover_settings_changed();
    });
    connect(direction_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating) {
            return;
        }
        project.direction = index == 1 ? BookReadingDirection::right_to_left : BookReadingDirection::left_to_right;
        update_cover_labels();
        cover_settings_changed();
    });
    connect(cover_tilt_spin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (updating) {
            return;
        }
        // shown_cover() is a const method and so returns a pointer to const. The cover lives in
        // this dialog's own mutable project, which makes dropping the const valid here.
        BookCover* cover = const_cast<BookCover*>(shown_cover());
        if (cover == nullptr) {
            return;
        }
        cover->layout.outline.angle = value;
        cover->edited = true;
        // The preview holds its own copy of the box, so it has to be assigned again after the
        // angle changes, or the drawn outline would keep the old tilt.
        cover_preview->box = cover->layout.outline;
        cover_preview->update_view();
        cover_preview->update();
        cover_settings_changed();
    });
    // One handler serves all four boxes because cover_settings_changed() reads every widget anyway
    // and does not need to know which one changed.
    for (QComboBox* combo : {resolution_combo, color_combo, area_combo, mode_combo}) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!updating) {
                cover_settings_changed();
            }
        });
    }
    connect(covers_check, &QCheckBox::toggled, this, [this] {
        if (!updating) {
            cover_settings_changed();
        }
    });
    connect(rescan_cover, &QPushButton::clicked, this, [this] {
        // Replaces the cover that is on show. If the back cover is selected but does not exist,
        // this falls through to the front cover, as shown_cover() does.
        if (project.cover_style == BookCoverStyle::separate && showing_back_cover && project.back_cover.has_value()) {
            start_back_cover_scan();
        } else {
            start_cover_scan();
        }
    });
    connect(start_pages, &QPushButton::clicked, this, [this] { start_page_scanning(); });
    stack->addWidget(page);
}

// The back cover is returned only if the style is separate, it is selected and it exists;
// otherwise the front cover, or null when there is none. The pointer leads into an optional of the
// project, so do not keep it across a reset of that cover.
const BookCover* BookScanDialog::shown_cover() const {
    if (project.cover_style == BookCoverStyle::separate && showing_back_cover && project.back_cover.has_value()) {
        return &*project.back_cover;
    }
    return project.cover.has_value() ? &*project.cover : nullptr;
}

// Covers are scanned in color at about 300 dpi whatever the user picked for the page scans;
// capture_dpi and capture_color play no part here.
ScanRequest BookScanDialog::cover_scan_request() const {
    ScanRequest request;
    request.color = ScanColorMode::color;
    const QList<int>& offered = capabilities.resolutions;
    if (offered.isEmpty() || offered.contains(300)) {
        request.dpi = 300;
    } else {
        // Takes the first offered value of 300 or more, otherwise the last one in the list. With
        // 100, 200, 400, 600 that is 400; with 75, 150 it is 150. The result is the nearest choice
        // only for a list in ascending order.
        const auto at_least = std::find_if(offered.begin(), offered.end(), [](int value) { return value >= 300; });
        request.dpi = at_least != offered.end() ? *at_least : offered.back();
    }
    // A temporary base name, so a cover already in the project is not overwritten while the scan
    // runs. apply_cover_scan() later stores the result under its final name.
    request.output_base = QDir(QString::fromStdString(project.folder)).filePath(QStringLiteral("scans/cover-incoming"));
    return request;
}

void BookScanDialog::start_cover_scan() {
    apply_typed_tilt();
    // The order matters: a running scan ends the call before the folder or the session is touched,
    // and the session is opened only once there is a project folder.
    if (scan_in_progress() || !ensure_project_folder() || !ensure_session_open(true)) {
        return;
    }
    const ScanRequest request = cover_scan_request();
    scan_kind = 1;
    scanning_back_cover = false;
    cover_button->setEnabled(false);
    status_label->setText(project.cover_style == BookCoverStyle::separate ? tr("Scanning the front cover...")
                                                                          : tr("Scanning the cover..."));
    // An equal minimum and maximum turn the bar into a busy indicator without a percentage.
    progress_bar->setRange(0, 0);
    progress_bar->show();
    start_session_scan(request);
}

// Needs separate covers and a front cover that is already scanned; otherwise the call does
// nothing. The scan kind is 4 when an existing back cover is to be replaced and 1 for the first
// one, while scanning_back_cover marks the side.
void BookScanDialog::start_back_cover_scan() {
    apply_typed_tilt();
    if (scan_in_progress() || project.cover_style != BookCoverStyle::separate || !project.cover.has_value() ||
        !ensure_session_open(true)) {
        return;
    }
    const ScanRequest request = cover_scan_request();
    scan_kind = project.back_cover.has_value() ? 4 : 1;
    scanning_back_cover = true;
    back_cover_button->setEnabled(false);
    back_cover_button->setText(tr("Scanning..."));
    status_label->setText(tr("Scanning the back cover..."));
    progress_bar->setRange(0, 0);
    progress_bar->show();
    start_session_scan(request);
}

// Continues without covers. Both are dropped together with the flags that refer to them, so no
// later step finds a selected or included cover that is gone. The scanner session must still open,
// because the page scans need it.
void BookScanDialog::skip_cover() {
    if (scan_in_progress() || !ensure_project_folder() || !ensure_session_open(true)) {
        return;
    }
    project.cover.reset();
    project.back_cover.reset();
    showing_back_cover = false;
    project.include_covers = false;
    save_project_quietly();
    go_to(Step::check_book);
}

// Takes in a finished cover scan: stores the file, finds the outline on the upright image and
// replaces the cover in the project. The new cover starts from the default layout, so outline and
// spine edits made on the old scan are lost. Where the user ends up depends on the side, the
// current step and whether this is a rescan.
void BookScanDialog::apply_cover_scan(const QString& path, double dpi, bool rescan, bool back) {
    apply_typed_tilt();
    std::optional<BookCover>& target = back ? project.back_cover : project.cover;
    const bool had = target.has_value();
    QString base = back ? QStringLiteral("back-cover") : QStringLiteral("cover");
    // The new scan is first stored beside the old one. If storing fails, the method returns with
    // the old file and the old cover still in place.
    if (had) {
        base += QStringLiteral("-new");
    }
    QString stored = store_scan_file(path, base);
    if (stored.isEmpty()) {
        show_scan_error(tr("The cover scan could not be saved in the project folder."));
        return;
    }
    if (had) {
        const QString old_name = QString::fromStdString(target->file);
        const QString folder = QString::fromStdString(project.folder);
        // QFile::rename() does not overwrite, so the old file must go first. If the rename fails,
        // stored keeps the "-new" name, and since cover.file is set from it below, the project
        // still points at the file that exists.
        QFile::remove(QDir(folder).filePath(old_name));
        if (QFile::rename(QDir(folder).filePath(stored), QDir(folder).filePath(old_name))) {
            stored = old_name;
        }
        forget_scan(old_name);
    }
    // A rescan normally ends up under the old file name, so copies remembered under that name
    // would show the previous image. They are dropped before the new image is read and remembered.
    forget_scan(stored);
    const QImage image = read_scan_image(QDir(QString::fromStdString(project.folder)).filePath(stored));
    remember_scan_copies(stored, dpi, image);
    const PixelBuffer pixels = upright_pixels(image, project.up_turns);
    BookCover cover;
    cover.file = stored.toStdString();
    cover.dpi = dpi;
    cover.layout = default_cover_layout(outline_or_whole(pixels, dpi));
    cover.edited = false;
    target = cover;
    // Used when the user is already on the page-scanning step: the cover becomes the item being
    // edited and picked scans are deselected, so the fresh result is what shows.
    const auto select_on_scanning = [this](const QString& text) {
        editing_cover = true;
        clear_picked_scans();
        status_label->setText(text);
        refresh_scanning_page();
    };
    if (back) {
        showing_back_cover = true;
        clear_book_caches();
        save_project_quietly();
        if (step == Step::scan_pages) {
            select_on_scanning(had ? tr("The back cover was scanned again.") : tr("The back cover was scanned."));
        } else {
            status_label->clear();
            refresh_cover_page();
        }
        return;
    }
    showing_back_cover = false;
    // A first front cover sets the defaults for the book: covers included as the user last chose,
    // true if never chosen, and two pages per scan. A rescan skips this so choices made since then
    // survive.
    if (!rescan) {
        project.include_covers = app_settings().value(QStringLiteral("bookScan/includeCovers"), true).toBool();
        project.scan_mode = BookScanMode::two_pages;
        save_project_quietly();
        status_label->clear();
        go_to(Step::check_book);
        return;
    }
    update_book_area();
    clear_book_caches();
    save_project_quietly();
    select_on_scanning(tr("The cover was scanned again."));
}

// Fills the page from the project. The widgets are set with updating on; then the flag is restored
// and cover_settings_changed() reads them back into the project. Every widget it reads must
// therefore be set before that point, or a stale value would be saved.
void BookScanDialog::refresh_cover_page() {
    // Guards against a refresh before build_cover_page() has created the widgets.
    if (up_combo == nullptr) {
        return;
    }
    const bool was = std::exchange(updating, true);
    up_combo->setCurrentIndex((4 - project.up_turns) % 4);
    direction_combo->setCurrentIndex(project.direction == BookReadingDirection::right_to_left ? 1 : 0);
    fill_resolution_items(resolution_combo, project.capture_dpi);
    color_combo->setCurrentIndex(project.capture_color == ScanColorMode::gray ? 1 : 0);
    color_combo->setEnabled(capabilities.applies_settings && scanner_present);
    const bool separate = project.cover_style == BookCoverStyle::separate;
    // Separate covers always display Whole glass, with the box disabled. project.book_area itself
    // is left alone, because cover_settings_changed() does not read this box for that style.
    area_combo->setCurrentIndex(project.book_area && !separate ? 0 : 1);
    area_combo->setEnabled(capabilities.accepts_area && project.cover.has_value() && !separate);
    mode_combo->setCurrentIndex(project.scan_mode == BookScanMode::one_page ? 1 : 0);
    covers_check->setChecked(project.include_covers && project.cover.has_value());
    covers_check->setEnabled(project.cover.has_value());
    update_cover_style_controls();
    if (const BookCover* cover = shown_cover()) {
        const UprightPreview& shown =
            upright_preview(QString::fromStdString(cover->file), cover->dpi, project.up_turns);
        cover_preview->set_image(shown.image, shown.size, absolute_file(project, cover->file), project.up_turns);
        cover_preview->box = cover->layout.outline;
        cover_preview->update_view();
        cover_preview->first_line = cover->layout.spine_left;
        cover_preview->second_line = cover->layout.spine_right;
        cover_tilt_spin->setValue(cover->layout.outline.angle);
        cover_tilt_spin->setEnabled(true);
    } else {
        cover_preview->clear_image();
        cover_tilt_spin->setEnabled(false);
    }
    refresh_cover_margin();
    // When the scanner's own dialog sets the values, this text takes the notice line.
    // cover_settings_changed() clears the line only if applies_settings is true, so the text
    // survives the call below unless the warning about the glass replaces it.
    if (!capabilities.applies_settings) {
        mode_notice->setText(tr("The scan dialog sets the resolution and mode for each scan."));
    }
    updating = was;
    update_cover_labels();
    if (project.cover.has_value()) {
        cover_settings_changed();
    }
    update_page_size_label();
}

// Fits the page to the cover style: spine lines and one hint for a spread, or the Show row, the
// back cover button and other hints for separate covers. A selection of a back cover that no
// longer exists is reset first, since the combo index is set from it.
void BookScanDialog::update_cover_style_controls() {
    if (!project.back_cover.has_value()) {
        showing_back_cover = false;
    }
    const bool separate = project.cover_style == BookCoverStyle::separate;
    const bool front = project.cover.has_value();
    cover_preview->line_mode = separate ? PreviewLineMode::box_only : PreviewLineMode::spine_lines;
    const bool show_row = separate && front;
    cover_form->setRowVisible(cover_side_combo, show_row);
    {
        const bool was = std::exchange(updating, true);
        cover_side_combo->setCurrentIndex(showing_back_cover ? 1 : 0);
        updating = was;
    }
    // A combo box cannot disable single entries itself, but its default model can. The Back cover
    // entry stays visible yet cannot be picked until there is a back scan.
    if (auto* model = qobject_cast<QStandardItemModel*>(cover_side_combo->model())) {
        if (QStandardItem* back_item = model->item(1)) {
            back_item->setEnabled(project.back_cover.has_value());
        }
    }
    back_cover_button->setVisible(separate && front && !project.back_cover.has_value());
    if (separate) {
        cover_hint->setText(project.back_cover.has_value() || !front
                                ? tr("Check the outline of each cover: drag its edges or the whole box. Show picks "
                                     "the cover.")
                                : tr("Check the outline of the front cover. Then turn the book over, lay the back "
                                     "cover face down on the glass and press Scan Back Cover."));
    } else {
        cover_hint->setText(tr("Check the outline of the book and drag the two spine lines onto the spine's edges."));
    }
}

// Shows the margin in the box and as a strip in the preview. Only a spread has one, so the row is
// hidden and the strip gets width 0 for separate covers or without a front cover.
void BookScanDialog::refresh_cover_margin() {
    const bool spread = project.cover_style == BookCoverStyle::spread;
    const bool shown = project.cover.has_value() && spread;
    cover_form->setRowVisible(cover_binding_margin_spin, shown);
    {
        // The signals are blocked so that showing the stored value does not count as an edit. The
        // project holds inches: 0.5 is shown as 12.7 in a metric locale and as 0.5 otherwise.
        const QSignalBlocker blocker(cover_binding_margin_spin);
        cover_binding_margin_spin->setValue(project.cover_binding_margin * (metric_units() ? 25.4 : 1.0));
    }
    // The strip is measured in scan pixels: 0.5 inch at 300 dpi is 150. A bad dpi or margin that
    // gives a negative, infinite or NaN width is drawn as no strip.
    double width = shown ? project.cover_binding_margin * project.cover->dpi : 0.0;
    if (!std::isfinite(width) || width <= 0.0) {
        width = 0.0;
    }
    cover_preview->margin_width = width;
    cover_preview->update();
}

// The spread is seen from the outside of the opened cover, so a book read left to right has its
// front cover on the right half, and one read right to left has it on the left.
void BookScanDialog::update_cover_labels() {
    const bool rtl = project.direction == BookReadingDirection::right_to_left;
    cover_preview->left_label = rtl ? tr("Front cover") : tr("Back cover");
    cover_preview->right_label = rtl ? tr("Back cover") : tr("Front cover");
    cover_preview->update();
}

// Copies the widgets into the project, updates the notice about the glass, remembers the choices
// as defaults in the application settings and saves the project. It must not run while the widgets
// are only partly filled, which is why the handlers check updating first.
void BookScanDialog::cover_settings_changed() {
    // With no current item, currentData() is invalid and toInt() gives 0, so 300 is used.
    const int dpi = resolution_combo->currentData().toInt();
    project.capture_dpi = dpi > 0 ? dpi : 300;
    project.capture_color = color_combo->currentIndex() == 1 ? ScanColorMode::gray : ScanColorMode::color;
    const bool separate = project.cover_style == BookCoverStyle::separate;
    if (!separate) {
        project.book_area = area_combo->currentIndex() == 0;
    }
    project.scan_mode = mode_combo->currentIndex() == 1 ? BookScanMode::one_page : BookScanMode::two_pages;
    project.include_covers = covers_check->isChecked() && project.cover.has_value();
    if (project.cover.has_value()) {
        update_book_area();
        const double d = project.cover->dpi;
        // Estimates the open book. A spread outline already spans both covers, while a separate
        // front cover is one half and is doubled: 1800 pixels at 300 dpi is 6 inches, so 12 inches
        // open.
        const double k = separate ? 2.0 : 1.0;
        const OrientedBox& box = project.cover->layout.outline;
        // Without a usable dpi no size can be worked out, so the book counts as fitting; the short
        // circuit also avoids the division by zero.
        const bool fits = !(d > 0.0) || book_spread_fits_bed(box.w / d * k, box.h / d,
                                                              capabilities.glass_inches.width(),
                                                              capabilities.glass_inches.height(), 0.1);
        if (fits || project.scan_mode == BookScanMode::one_page) {
            if (capabilities.applies_settings) {
                mode_notice->clear();
            }
        } else {
            mode_notice->setText(tr("The open book reaches the edges of the glass. If both pages do not fit on the "
                                    "glass, choose One page per scan."));
        }
    }
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("bookScan/dpi"), project.capture_dpi);
    settings.setValue(QStringLiteral("bookScan/colorMode"), project.capture_color == ScanColorMode::gray
                                                                ? QStringLiteral("gray")
                                                                : QStringLiteral("color"));
    if (!separate) {
        settings.setValue(QStringLiteral("bookScan/scanArea"),
                          project.book_area ? QStringLiteral("book") : QStringLiteral("glass"));
    }
    settings.setValue(QStringLiteral("bookScan/readingDirection"),
                      project.direction == BookReadingDirection::right_to_left ? QStringLiteral("rtl")
                                                                               : QStringLiteral("ltr"));
    // Without a cover the check box is unticked and disabled by the program, not by the user.
    // Storing that would overwrite the remembered choice that apply_cover_scan() reads for the
    // next book.
    if (project.cover.has_value()) {
        settings.setValue(QStringLiteral("bookScan/includeCovers"), covers_check->isChecked());
    }
    save_project_quietly();
    update_page_size_label();
}

void BookScanDialog::show_back_cover(bool back) {
    // The tilt handler writes to whichever cover is on show, so a tilt still being typed has to be
    // applied before the selection changes.
    apply_typed_tilt();
    showing_back_cover =
        back && project.cover_style == BookCoverStyle::separate && project.back_cover.has_value();
    if (step == Step::scan_pages) {
        BookPageRef page;
        page.kind = back ? BookPageKind::back_cover : BookPageKind::front_cover;
        // Covers are not entries of project.scans, so a cover reference carries -1 in place of a
        // scan index.
        page.scan = -1;
        edit_page(page);
    } else if (step == Step::check_book) {
        refresh_cover_page();
    }
}

void BookScanDialog::select_cover_for_editing() {
    BookPageRef page;
    page.kind = BookPageKind::front_cover;
    page.scan = -1;
    edit_page(page);
}

// Stores the margin in inches, limited to 0 to 2, and refreshes only the step on screen. NaN and
// infinity both become 0. Separate covers have no such margin, so the call is ignored for them.
void BookScanDialog::set_cover_binding_margin(double inches) {
    if (project.cover_style == BookCoverStyle::separate) {
        return;
    }
    if (!std::isfinite(inches)) {
        inches = 0.0;
    }
    inches = std::clamp(inches, 0.0, 2.0);
    // Unit conversion can leave a tiny rounding difference. Treating it as no change avoids
    // clearing the caches and saving the project for nothing.
    if (std::abs(inches - project.cover_binding_margin) < 1e-9) {
        return;
    }
    project.cover_binding_margin = inches;
    clear_book_caches();
    save_project_quietly();
    if (step == Step::check_book) {
        refresh_cover_margin();
        update_page_size_label();
    } else if (step == Step::scan_pages) {
        refresh_scanning_page();
    } else if (step == Step::review) {
        refresh_review_page();
    }
}

// Changes the direction of the whole book and carries every layout along. A half turn keeps the
// image shape, so layouts are turned by calculation and manual edits survive. A quarter turn loads
// each scan again and detects its layout anew, which discards edits. Nothing is redrawn here; the
// caller has to refresh its page.
void BookScanDialog::set_up_turns(int turns) {
    apply_typed_tilt();
    // Keeps the two lowest bits, so values wrap into 0 to 3: 5 becomes 1 and -1 becomes 3.
    const int t = turns & 3;
    if (t == project.up_turns) {
        return;
    }
    // Adding 4 keeps the difference positive before the remainder. From 3 to 1 gives (1 - 3 + 4) %
    // 4 = 2, a half turn; from 0 to 1 gives 1, a quarter.
    const bool half = ((t - project.up_turns + 4) % 4) == 2;
    project.up_turns = t;
    app_settings().setValue(QStringLiteral("bookScan/upTurns"), t);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto turn_cover = [&](BookCover& cover, bool as_spread) {
        if (half) {
            QSize size = stored_size(project, cover.file);
            // The layout is in upright pixels but the size comes from the stored file. With an odd
            // number of quarter turns a 3508 x 2480 file is 2480 x 3508 upright. Testing only the
            // new value is enough, as a half turn does not change odd or even.
            if ((t & 1) != 0) {
                size.transpose();
            }
            if (as_spread) {
                cover.layout = half_turned_cover(cover.layout, size.width(), size.height());
            } else {
                // A separate cover has only an outline to turn. It borrows the page spread
                // calculation with a placeholder 0.5 and keeps just the box from the result,
                // leaving the other layout fields as they were.
                cover.layout.outline =
                    half_turned_spread(SpreadLayout{cover.layout.outline, 0.5}, size.width(), size.height()).box;
            }
        } else {
            const PixelBuffer pixels = load_upright_scan(project, cover.file, t);
            cover.layout = default_cover_layout(outline_or_whole(pixels, 0.0));
            cover.edited = false;
        }
    };
    if (project.cover.has_value()) {
        turn_cover(*project.cover, project.cover_style == BookCoverStyle::spread);
    }
    if (project.back_cover.has_value()) {
        turn_cover(*project.back_cover, false);
    }
    for (BookScanEntry& scan : project.scans) {
        if (half) {
            QSize size = stored_size(project, scan.file);
            // A page scan has turns of its own on top of those of the book, so the sum decides
            // whether width and height swap: turns 1 with t 2 gives 3, which is odd.
            if (((scan.turns + t) & 1) != 0) {
                size.transpose();
            }
            scan.layout = half_turned_spread(scan.layout, size.width(), size.height());
            // A half turn puts the left page on the right. The use must swap along with it, or the
            // scan would now supply the opposite paper page. Other values of use do not name a
            // side and stay.
            if (scan.mode == BookScanMode::two_pages) {
                if (scan.use == BookPageUse::left) {
                    scan.use = BookPageUse::right;
                } else if (scan.use == BookPageUse::right) {
                    scan.use = BookPageUse::left;
                }
            }
        } else {
            const PixelBuffer pixels = load_upright_scan(project, scan.file, scan.turns + t);
            scan.layout = detect_scan_layout(scan.mode, pixels, scan.dpi, std::nullopt, {});
            scan.edited = false;
        }
    }
    // An explicit page list names pages by scan and side, so its sides swap too and each entry
    // keeps meaning the same paper page. The order of the list is unchanged. The index check
    // passes over references to scans that do not exist.
    if (half && project.pages.has_value()) {
        for (BookPageRef& page : *project.pages) {
            if (page.kind == BookPageKind::scan && page.scan >= 0 &&
                page.scan < static_cast<int>(project.scans.size()) &&
                project.scans[static_cast<std::size_t>(page.scan)].mode == BookScanMode::two_pages) {
                page.side = page.side == BookPageSide::left ? BookPageSide::right : BookPageSide::left;
            }
        }
    }
    QApplication::restoreOverrideCursor();
    // Runs after all layouts are final, since the book area and the caches depend on them. The
    // single upright preview is dropped as well, because it was turned for the old direction.
    update_book_area();
    clear_book_caches();
    upright_key.clear();
    upright = UprightPreview{};
    save_project_quietly();
}

}  // namespace velmor::ui

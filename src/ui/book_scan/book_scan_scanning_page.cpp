// "3. Scan the pages": the page with its preview, instruction, status, the
// capture and per-scan controls, the strip of pages and the scan buttons,
// the refresh that derives all of it from the book and the picks, and the
// moves into, within and out of the step.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/book/book_page_render.h"
#include "ui/book_scan/book_page_strip.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/preferences.h"
#include "ui/tools/options_bar_flow_layout.h"

namespace velmor::ui {

namespace {

// Runs the step in which the book's pages are scanned and corrected. build_scanning_page makes the
// widgets and connects them; the handlers for boxes and tilt write into the shown cover or scan,
// save the project, then call refresh_scanning_page, which derives the widgets again from the
// project, the picked scans and the cover flags. Both share the updating flag, which is set while
// a refresh writes values so that the resulting signals are not taken for edits. Tilt text still
// being typed belongs to one cover or scan, so it has to be applied before another becomes the
// shown one.
[[nodiscard]] bool metric_units() { return QLocale().measurementSystem() == QLocale::MetricSystem; }

// Scan and cover entries name their files relative to the project folder. QDir::filePath joins the
// two, and hands back a name that is already absolute unchanged.
[[nodiscard]] QString absolute_file(const BookProject& project, const std::string& file) {
    return QDir(QString::fromStdString(project.folder)).filePath(QString::fromStdString(file));
}

// Packs a page into the item data of the strip. The order of the five values is a contract with
// page_from_variant, so both change together. An output of -1 means that the page has no output
// mode of its own.
[[nodiscard]] QVariant page_variant(const BookPageRef& page) {
    return QVariantList{static_cast<int>(page.kind), page.scan, page.side == BookPageSide::right ? 1 : 0, page.turns,
                        page.output.has_value() ? static_cast<int>(*page.output) : -1};
}

// Unpacks what page_variant stored. A list of the wrong length, such as the empty one an unset
// item gives, yields a default BookPageRef rather than a partly filled one.
[[nodiscard]] BookPageRef page_from_variant(const QVariant& value) {
    BookPageRef page;
    const QVariantList list = value.toList();
    if (list.size() != 5) {
        return page;
    }
    // The clamp keeps the cast within the four kinds: a stored 7 becomes 3, a stored -2 becomes 0.
    // A new page kind needs a higher upper limit here, or it reads back as the last of the old
    // ones.
    page.kind = static_cast<BookPageKind>(std::clamp(list[0].toInt(), 0, 3));
    page.scan = list[1].toInt();
    page.side = list[2].toInt() == 1 ? BookPageSide::right : BookPageSide::left;
    page.turns = list[3].toInt();
    // A negative number leaves output unset, which is how -1 from page_variant comes back as no
    // value.
    if (list[4].toInt() >= 0) {
        page.output = static_cast<BookOutputMode>(std::clamp(list[4].toInt(), 0, 2));
    }
    return page;
}

[[nodiscard]] QString thumbnail_key(const BookPageRef& page, BookPageSize size) {
    return QStringLiteral("%1/%2/%3/%4/%5x%6")
        .arg(static_cast<int>(page.kind))
        .arg(page.scan)
        .arg(page.side == BookPageSide::right ? 1 : 0)
        .arg(page.turns)
        .arg(std::lround(size.width * 100.0))
        .arg(std::lround(size.height * 100.0));
}

// Switches the whole form row, so that the label goes and comes with its field. Passing a null
// form or field does nothing.
void set_form_row_visible(QFormLayout* form, QWidget* field, bool visible) {
    if (form != nullptr && field != nullptr) {
        form->setRowVisible(field, visible);
    }
}

}  // namespace

// Takes a size in inches and words it for the user's locale. 8.5 x 11 gives "216 x 279 mm" where
// metric units are used (215.9 and 279.4 rounded to whole millimetres) and "8.50 x 11.00 in"
// elsewhere, with the locale's own decimal sign. A free function has no tr(), hence the explicit
// translation context.
QString book_size_text(BookPageSize size) {
    if (metric_units()) {
        const QLocale locale;
        return QCoreApplication::translate("QObject", "%1 x %2 mm")
            .arg(locale.toString(size.width * 25.4, 'f', 0), locale.toString(size.height * 25.4, 'f', 0));
    }
    const QLocale locale;
    return QCoreApplication::translate("QObject", "%1 x %2 in")
        .arg(locale.toString(size.width, 'f', 2), locale.toString(size.height, 'f', 2));
}

// Cuts the page at the book's current page size unless the cache already holds that cut. The
// result is stored whatever it is, an empty image included, and stays until thumbnails is cleared.
// Handing out the same cached image also keeps its cacheKey, by which the strip tells that nothing
// changed.
QImage BookScanDialog::thumbnail_for(const BookPageRef& page) {
    const BookPageSize size = resolved_page_size(project);
    const QString key = thumbnail_key(page, size);
    if (const auto found = thumbnails.constFind(key); found != thumbnails.constEnd()) {
        return *found;
    }
    const QImage image = book_image_from_pixels(cut_page_from_copy(page, size, 24.0, false));
    thumbnails.insert(key, image);
    return image;
}

// Makes a page the one being edited, from the review step or from this one. A cover page without a
// cover, a scan index out of range and a blank page are refused before the picks change, though a
// typed tilt has been committed by then.
void BookScanDialog::edit_page(const BookPageRef& page) {
    // Typed tilt belongs to what is shown now, so it is committed before the picks move on. During
    // a refresh the spin box is being written by code, and its content must not be taken for
    // input.
    if (!updating) {
        commit_step_tilt();
    }
    if (page.kind == BookPageKind::front_cover || page.kind == BookPageKind::back_cover) {
        if (!project.cover.has_value()) {
            return;
        }
        editing_cover = true;
        // The back cover is shown on its own only when the covers are separate scans and a back
        // one exists. In other cases a click on the back cover edits project.cover, which then
        // stands for both sides.
        showing_back_cover = project.cover_style == BookCoverStyle::separate &&
                             page.kind == BookPageKind::back_cover && project.back_cover.has_value();
        clear_picked_scans();
    } else if (page.kind == BookPageKind::scan) {
        // The page may come from stored item data, so its index is checked against the scans there
        // are now.
        if (page.scan < 0 || page.scan >= static_cast<int>(project.scans.size())) {
            return;
        }
        set_picked_scans({page.scan}, page.scan);
        pick_anchor = page.scan;
    } else {
        return;
    }
    // Coming from the review step means changing the step; here the step stays the same, so the
    // page has to be refreshed directly.
    if (step == Step::review) {
        go_to(Step::scan_pages);
    } else if (step == Step::scan_pages) {
        refresh_scanning_page();
    }
}

// Creates the widgets, gives them their first values and connects them last. That order matters:
// filling a combo box moves its index from -1 to 0 and setChecked can emit toggled, and with the
// handlers already connected, setting up would count as a user's change and write settings or
// alter the book. Values that depend on the book come from refresh_scanning_page.
void BookScanDialog::build_scanning_page() {
    auto* page = new QWidget(stack);
    page->setObjectName(QStringLiteral("bookScanScanningPage"));
    auto* rows = new QVBoxLayout(page);

    auto* top = new QHBoxLayout();
    spread_preview = new BookScanPreview(page);
    spread_preview->setObjectName(QStringLiteral("bookScanSpreadPreview"));
    top->addLayout(scan_view_column(spread_preview, page, QStringLiteral("bookScanSpread")), 1);
    auto* side = new QVBoxLayout();
    instruction_label = new QLabel(page);
    instruction_label->setObjectName(QStringLiteral("bookScanInstructionLabel"));
    instruction_label->setWordWrap(true);
    QFont larger = instruction_label->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.15);
    instruction_label->setFont(larger);
    side->addWidget(instruction_label);
    scanner_button_hint = new QLabel(tr("The scanner's own Scan button starts the scan too."), page);
    scanner_button_hint->setObjectName(QStringLiteral("bookScanScannerButtonHint"));
    scanner_button_hint->setWordWrap(true);
    // With an ignored horizontal size hint, the text wraps to the width the column has instead of
    // making the column wider when the label appears. The edge warning and the pages note are set
    // up likewise.
    scanner_button_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scanner_button_hint->hide();
    side->addWidget(scanner_button_hint);
    status_label = new QLabel(page);
    status_label->setObjectName(QStringLiteral("bookScanStatusLabel"));
    status_label->setWordWrap(true);
    side->addWidget(status_label);
    progress_bar = new QProgressBar(page);
    progress_bar->setObjectName(QStringLiteral("bookScanProgressBar"));
    progress_bar->hide();
    side->addWidget(progress_bar);
    edge_warning = new QLabel(page);
    edge_warning->setObjectName(QStringLiteral("bookScanEdgeWarning"));
    edge_warning->setWordWrap(true);
    edge_warning->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    edge_warning->hide();
    side->addWidget(edge_warning);
    grayscale_hint =
        new QLabel(tr("These pages look grayscale. Scanning in Grayscale is faster and makes a smaller PDF."), page);
    grayscale_hint->setObjectName(QStringLiteral("bookScanGrayscaleHint"));
    grayscale_hint->setWordWrap(true);
    grayscale_hint->hide();
    side->addWidget(grayscale_hint);
    grayscale_switch = new QPushButton(tr("Switch to Grayscale"), page);
    grayscale_switch->setObjectName(QStringLiteral("bookScanGrayscaleSwitch"));
    grayscale_switch->setToolTip(tr("Scans the next pages in grayscale. The scans made so far stay as they are."));
    grayscale_switch->setAutoDefault(false);
    grayscale_switch->hide();
    side->addWidget(grayscale_switch);

    scanning_form = new QFormLayout();
    pages_combo = new QComboBox(page);
    pages_combo->setObjectName(QStringLiteral("bookScanPagesCombo"));
    // The positions are used as values: 0 is two pages and 1 is one page, both in the handler
    // below and in the refresh. Index -1 stands for highlighted scans that differ.
    pages_combo->addItems({tr("Two pages per scan"), tr("One page per scan")});
    //: the highlighted scans differ in pages per scan
    pages_combo->setPlaceholderText(tr("Mixed"));
    scanning_form->addRow(tr("Pages:"), pages_combo);
    pages_note = new QLabel(page);
    pages_note->setObjectName(QStringLiteral("bookScanPagesNote"));
    pages_note->setWordWrap(true);
    pages_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scanning_form->addRow(pages_note);
    use_combo = new QComboBox(page);
    use_combo->setObjectName(QStringLiteral("bookScanUseCombo"));
    // The refresh uses the number of a BookPageUse value as the index here, so this order has to
    // match that enum: both, left, right.
    use_combo->addItems({tr("Both pages"), tr("Left page only"), tr("Right page only")});
    //: the highlighted scans differ in their Use choice
    use_combo->setPlaceholderText(tr("Mixed"));
    scanning_form->addRow(tr("Use:"), use_combo);
    scanning_up_combo = new QComboBox(page);
    scanning_up_combo->setObjectName(QStringLiteral("bookScanScanningUpCombo"));
    // Listed clockwise from the top, so the index is the number of quarter turns clockwise by
    // which the book's top is off. project.up_turns holds the opposite, the turns that bring it
    // upright.
    scanning_up_combo->addItems({tr("Up"), tr("Right"), tr("Down"), tr("Left")});
    scanning_up_combo->setToolTip(
        tr("Which way the top of the book points on the glass. Changing it turns every scan."));
    scanning_form->addRow(tr("Top of the book points:"), scanning_up_combo);
    spread_tilt_spin = make_tilt_spin(page, QStringLiteral("bookScanSpreadTiltSpin"));
    scanning_form->addRow(tr("Tilt:"), spread_tilt_spin);
    // Two rows carry the same label, one for the pages and one for a cover with a spine. The
    // refresh shows at most one of them at a time, depending on whether a cover is being edited.
    binding_margin_spin = make_binding_margin_spin(page, QStringLiteral("bookScanBindingMarginSpin"), false);
    scanning_form->addRow(tr("Binding margin:"), binding_margin_spin);
    scanning_cover_binding_margin_spin =
        make_binding_margin_spin(page, QStringLiteral("bookScanScanningCoverBindingMarginSpin"), true);
    scanning_form->addRow(tr("Binding margin:"), scanning_cover_binding_margin_spin);
    scanning_resolution_combo = new QComboBox(page);
    scanning_resolution_combo->setObjectName(QStringLiteral("bookScanScanningResolutionCombo"));
    scanning_form->addRow(tr("Resolution:"), scanning_resolution_combo);
    scanning_color_combo = new QComboBox(page);
    scanning_color_combo->setObjectName(QStringLiteral("bookScanScanningColorCombo"));
    scanning_color_combo->addItems({tr("Color"), tr("Grayscale")});
    scanning_form->addRow(tr("Mode:"), scanning_color_combo);
    scanning_area_combo = new QComboBox(page);
    scanning_area_combo->setObjectName(QStringLiteral("bookScanScanningAreaCombo"));
    scanning_area_combo->addItems({tr("Book area (faster)"), tr("Whole glass")});
    scanning_form->addRow(tr("Scan area:"), scanning_area_combo);
    side->addLayout(scanning_form);
    capture_note = new QLabel(page);
    capture_note->setObjectName(QStringLiteral("bookScanCaptureNote"));
    capture_note->setWordWrap(true);
    side->addWidget(capture_note);
    auto* turns = new QHBoxLayout();
    turn_left_button = new QPushButton(tr("Turn Left"), page);
    turn_left_button->setObjectName(QStringLiteral("bookScanTurnLeftButton"));
    turn_right_button = new QPushButton(tr("Turn Right"), page);
    turn_right_button->setObjectName(QStringLiteral("bookScanTurnRightButton"));
    rotate_spread_button = new QPushButton(tr("Turn This Scan 180 Degrees"), page);
    rotate_spread_button->setObjectName(QStringLiteral("bookScanRotateSpreadButton"));
    // In a dialog, a focused auto-default button takes over the Enter key. Turning that off leaves
    // Enter with Scan, the default button.
    for (QPushButton* button : {turn_left_button, turn_right_button, rotate_spread_button}) {
        button->setAutoDefault(false);
    }
    turns->addWidget(turn_left_button);
    turns->addWidget(turn_right_button);
    turns->addWidget(rotate_spread_button, 1);
    side->addLayout(turns);
    detect_check = new QCheckBox(tr("Detect the pages on each scan"), page);
    detect_check->setObjectName(QStringLiteral("bookScanDetectCheck"));
    detect_check->setToolTip(
        tr("Finds the book's outline and divider again on every scan. Turn it off once they are right: each new scan "
           "then uses the boxes of the scan before it, and a scan that is scanned again keeps its own."));
    detect_check->setChecked(project.detect_each_scan);
    side->addWidget(detect_check);
    QSettings settings = app_settings();
    scanner_button_check = new QCheckBox(tr("The scanner's Scan button starts a scan"), page);
    scanner_button_check->setObjectName(QStringLiteral("bookScanScannerButtonCheck"));
    scanner_button_check->setToolTip(
        tr("While this step is shown, pressing a scan button on the scanner does what Scan does here. Turn it off if "
           "the scanner starts scans by itself."));
    // Kept with the application settings, not in the book, so it holds for every book. It counts
    // as on until the user has changed it.
    scanner_button_check->setChecked(settings.value(QStringLiteral("bookScan/scannerButton"), true).toBool());
    scanner_button_check->hide();
    side->addWidget(scanner_button_check);
    beep_check = new QCheckBox(tr("Beep when a scan finishes"), page);
    beep_check->setObjectName(QStringLiteral("bookScanBeepCheck"));
    beep_check->setToolTip(tr("Plays the system sound when a scan is done, so you need not watch the screen."));
    beep_check->setChecked(settings.value(QStringLiteral("bookScan/beep"), true).toBool());
    side->addWidget(beep_check);
    side->addStretch(1);
    // The preview column has stretch 1 and this one 0, so extra width goes to the picture.
    top->addLayout(side, 0);
    rows->addLayout(top, 1);

    page_strip = new BookPageStrip(page);
    page_strip->setObjectName(QStringLiteral("bookScanPageStrip"));
    // Icon mode brings wrapping and freely movable items with it, so the calls that follow turn
    // both off to get a single fixed row.
    page_strip->setViewMode(QListView::IconMode);
    page_strip->setFlow(QListView::LeftToRight);
    page_strip->setWrapping(false);
    page_strip->setIconSize(QSize(64, 90));
    page_strip->setTextElideMode(Qt::ElideNone);
    page_strip->setFixedHeight(150);
    page_strip->setMovement(QListView::Static);
    // A list without focus receives no key presses, so the arrow keys cannot move its selection
    // behind the picks. The keys of this step are shortcuts of the whole page instead.
    page_strip->setFocusPolicy(Qt::NoFocus);
    page_strip->setSelectionMode(QAbstractItemView::MultiSelection);
    page_strip->setToolTip(resolve_modifier_names(
        tr("Click a page to adjust or rescan its scan. %CTRL%+click or Shift+click highlights several scans, and "
           "%CTRL%+A all of them: Pages then changes the highlighted scans, and Delete deletes them.") +
        QLatin1Char(' ') + tr("A click on empty space in the strip clears the highlight.")));
    rows->addWidget(page_strip);

    auto* bottom = new QHBoxLayout();
    auto* actions = new QWidget(page);
    actions->setObjectName(QStringLiteral("bookScanActionRow"));
    int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    // A style may answer with a negative number when it has no single spacing for all controls;
    // the flow layout needs a real distance.
    if (spacing < 0) {
        spacing = 6;
    }
    auto* flow = new FlowLayout(actions, spacing, spacing);
    flow->setContentsMargins(0, 0, 0, 0);
    rescan_button = new QPushButton(tr("Rescan Last"), actions);
    rescan_button->setObjectName(QStringLiteral("bookScanRescanButton"));
    delete_scan_button = new QPushButton(tr("Delete Last"), actions);
    delete_scan_button->setObjectName(QStringLiteral("bookScanDeleteScanButton"));
    cancel_button = new QPushButton(tr("Cancel Scan"), actions);
    cancel_button->setObjectName(QStringLiteral("bookScanCancelButton"));
    cancel_button->setToolTip(
        tr("Asks the scanner to stop. It stops as soon as it can, and the book stays as it was before this scan."));
    cancel_button->hide();
    back_to_next_button = new QPushButton(tr("Back to Next Pages"), actions);
    back_to_next_button->setObjectName(QStringLiteral("bookScanBackToNextButton"));
    back_to_next_button->setToolTip(
        tr("Clears the highlight, so Pages, Resolution, Mode and Scan area set the next scans again. A click on empty "
           "space in the page strip does the same."));
    back_to_next_button->hide();
    select_all_button = new QPushButton(tr("Select All Scans"), actions);
    select_all_button->setObjectName(QStringLiteral("bookScanSelectAllButton"));
    select_all_button->setToolTip(
        resolve_modifier_names(tr("Highlights every scan (%CTRL%+A), so that Pages changes them all or Delete deletes "
                                  "them all. The covers are not included.")));
    // These buttons sit in a flow layout and can wrap to another line in a narrow dialog, while
    // Finished and Scan stay at the top right.
    for (QPushButton* button : {rescan_button, delete_scan_button, cancel_button, back_to_next_button,
                                select_all_button}) {
        button->setAutoDefault(false);
        flow->addWidget(button);
    }
    bottom->addWidget(actions, 1);
    finished_button = new QPushButton(tr("Finished"), page);
    finished_button->setObjectName(QStringLiteral("bookScanFinishedButton"));
    finished_button->setToolTip(
        tr("Goes to the review step: page order, page size, output and the PDF. Back there returns to scanning."));
    finished_button->setAutoDefault(false);
    bottom->addWidget(finished_button, 0, Qt::AlignTop);
    scan_button = new QPushButton(tr("Scan"), page);
    scan_button->setObjectName(QStringLiteral("bookScanScanButton"));
    scan_button->setDefault(true);
    scan_button->setToolTip(
        tr("Scans the next pages, whatever is highlighted in the strip. The Space key does the same."));
    scan_button->setMinimumWidth(140);
    bottom->addWidget(scan_button, 0, Qt::AlignTop);
    rows->addLayout(bottom);

    // Works while the focus is anywhere within this page. A shortcut does not go through the
    // button, so it has to check for itself that scanning is allowed at the moment.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), page);
    space->setContext(Qt::WidgetWithChildrenShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        if (step == Step::scan_pages && scan_button->isEnabled()) {
            start_page_scan();
        }
    });
    auto* select_all = new QShortcut(QKeySequence::SelectAll, page);
    select_all->setContext(Qt::WidgetWithChildrenShortcut);
    connect(select_all, &QShortcut::activated, this, [this] {
        if (step == Step::scan_pages) {
            select_all_scans();
        }
    });
    auto* remove = new QShortcut(QKeySequence(Qt::Key_Delete), page);
    remove->setContext(Qt::WidgetWithChildrenShortcut);
    // Follows the enabled state of the delete button, so that the key cannot delete at a time when
    // the button would refuse.
    connect(remove, &QShortcut::activated, this, [this] {
        if (step == Step::scan_pages && !project.scans.empty() && delete_scan_button->isEnabled()) {
            delete_selected_scans();
        }
    });

    // textEdited fires for typing but not for setValue, so this records only what the user
    // entered, together with the cover or scan it was meant for. The refresh compares that target
    // before it commits the text.
    if (QLineEdit* edit = spread_tilt_spin->findChild<QLineEdit*>()) {
        connect(edit, &QLineEdit::textEdited, this, [this] { typed_tilt_target = tilt_target(); });
    }
    connect(select_all_button, &QPushButton::clicked, this, [this] { select_all_scans(); });
    connect(delete_scan_button, &QPushButton::clicked, this, [this] { delete_selected_scans(); });
    page_strip->page_clicked = [this](int row, Qt::KeyboardModifiers modifiers) { strip_page_clicked(row, modifiers); };
    page_strip->empty_clicked = [this](Qt::KeyboardModifiers modifiers) { strip_empty_clicked(modifiers); };
    // on_edited copies the whole box back, angle included. Tilt text still waiting in the spin box
    // is therefore applied before a drag begins, or the drag would overwrite it.
    spread_preview->on_edit_start = [this] { apply_typed_tilt(); };
    // Takes over the geometry after a drag in the preview. Marking the entry as edited records
    // that its layout was set by hand. With neither a cover nor a scan to write to, it returns
    // before anything is saved.
    spread_preview->on_edited = [this] {
        if (editing_cover) {
            BookCover* cover = const_cast<BookCover*>(shown_cover());
            if (cover == nullptr) {
                return;
            }
            cover->layout.outline = spread_preview->box;
            // Separate covers show an outline without spine lines, so the lines in the preview
            // mean nothing for them and the stored spine is left alone.
            if (project.cover_style != BookCoverStyle::separate) {
                cover->layout.spine_left = spread_preview->first_line;
                cover->layout.spine_right = spread_preview->second_line;
            }
            cover->edited = true;
            update_book_area();
        } else {
            if (project.scans.empty()) {
                return;
            }
            // The check for an empty book comes first because there would be no entry to index.
            // The change goes to the one scan shown, even when several are highlighted.
            BookScanEntry& scan = project.scans[static_cast<std::size_t>(selected_scan())];
            scan.layout.box = spread_preview->box;
            scan.layout.gutter = spread_preview->first_line;
            scan.edited = true;
        }
        // The cache keys hold no geometry, so the old cuts would still be found. Clearing them
        // before the refresh makes the strip cut its pictures from the new boxes.
        thumbnails.clear();
        save_project_quietly();
        refresh_scanning_page();
    };
    // Index -1 is the mixed state and no choice to carry out, and changes made while updating is
    // set come from the refresh.
    connect(pages_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !updating) {
            set_scan_mode(index == 1 ? BookScanMode::one_page : BookScanMode::two_pages);
        }
    });
    connect(use_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !updating) {
            set_scan_use(index == 1 ? BookPageUse::left : (index == 2 ? BookPageUse::right : BookPageUse::both));
        }
    });
    connect(scanning_up_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating || scan_in_progress()) {
            return;
        }
        // Turns the direction of the book's top into the turns that undo it. Right is index 1 and
        // needs (4 - 1) % 4 = 3 quarter turns clockwise; Up gives 4 % 4 = 0.
        set_up_turns((4 - index) % 4);
        if (!project.scans.empty() || project.cover.has_value()) {
            status_label->setText(tr("Every scan of this book was turned."));
        }
        refresh_scanning_page();
    });
    // The counterpart of on_edited for the angle alone. The refresh at the end sets this spin box
    // again, and the updating flag stops that from coming back here as another edit.
    connect(spread_tilt_spin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (updating) {
            return;
        }
        if (editing_cover) {
            BookCover* cover = const_cast<BookCover*>(shown_cover());
            if (cover == nullptr) {
                return;
            }
            cover->layout.outline.angle = value;
            cover->edited = true;
            update_book_area();
        } else {
            if (project.scans.empty()) {
                return;
            }
            BookScanEntry& scan = project.scans[static_cast<std::size_t>(selected_scan())];
            scan.layout.box.angle = value;
            scan.edited = true;
        }
        thumbnails.clear();
        save_project_quietly();
        refresh_scanning_page();
    });
    // The argument counts quarter turns clockwise: 2 is half a turn, 1 a turn to the right, and 3
    // a turn to the left, since three right turns end where one left turn does.
    connect(rotate_spread_button, &QPushButton::clicked, this, [this] { turn_selected_scan(2); });
    connect(turn_left_button, &QPushButton::clicked, this, [this] { turn_selected_scan(3); });
    connect(turn_right_button, &QPushButton::clicked, this, [this] { turn_selected_scan(1); });
    for (QComboBox* combo : {scanning_resolution_combo, scanning_color_combo, scanning_area_combo}) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!updating) {
                capture_controls_changed();
            }
        });
    }
    // Changes the book's setting for scans to come and leaves the existing entries alone. The
    // capture controls are refreshed afterwards so that the Mode box agrees with it.
    connect(grayscale_switch, &QPushButton::clicked, this, [this] {
        project.capture_color = ScanColorMode::gray;
        grayscale_hint->hide();
        grayscale_switch->hide();
        save_project_quietly();
        refresh_capture_controls();
        status_label->setText(tr("The next pages are scanned in Grayscale."));
    });
    // Beep and the scanner button are choices about the program, so they go to the application
    // settings. Page detection below belongs to the book; the refresh writes its check box, which
    // is why that handler tests updating.
    connect(beep_check, &QCheckBox::toggled, this,
            [](bool on) { app_settings().setValue(QStringLiteral("bookScan/beep"), on); });
    connect(scanner_button_check, &QCheckBox::toggled, this, [this](bool on) {
        app_settings().setValue(QStringLiteral("bookScan/scannerButton"), on);
        scanner_log(on ? QStringLiteral("the scan button option was turned on")
                       : QStringLiteral("the scan button option was turned off"));
        update_scanner_button();
    });
    connect(detect_check, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating) {
            set_detect_each_scan(on);
        }
    });
    connect(scan_button, &QPushButton::clicked, this, [this] { start_page_scan(); });
    connect(rescan_button, &QPushButton::clicked, this, [this] { rescan_selected(); });
    connect(back_to_next_button, &QPushButton::clicked, this, [this] { back_to_next_pages(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel_scan(); });
    connect(finished_button, &QPushButton::clicked, this, [this] { finish_scanning(); });
    stack->addWidget(page);
}

// Brings the page in line with the book and the picks, and may be called at any time, even before
// the page is built. The order is fixed: first pending typed values are applied, then flags and
// picks that no longer fit the book are put right, then the shown scan is worked out, and from it
// the texts, controls, preview and strip.
void BookScanDialog::refresh_scanning_page() {
    if (spread_preview == nullptr) {
        return;
    }
    // The spin boxes are overwritten further down, so typed values have to be taken first. Tilt is
    // committed only if its target is still the current one: text typed for one scan is dropped
    // once another scan is shown, rather than tilting the wrong one.
    if (!updating) {
        apply_typed_margin(binding_margin_spin);
        apply_typed_margin(scanning_cover_binding_margin_spin);
        if (typed_tilt_target.has_value() && *typed_tilt_target == tilt_target()) {
            commit_step_tilt();
        }
        typed_tilt_target.reset();
    }
    // Remembers the earlier value instead of simply clearing the flag at the end. A refresh called
    // from within a guarded section then leaves the guard up for its caller.
    const bool was = std::exchange(updating, true);
    int pages_so_far = 0;
    for (const BookScanEntry& scan : project.scans) {
        pages_so_far += pages_per_scan(scan);
    }
    // The cover may have been removed since it was picked. Clearing the flags here lets the code
    // below use shown_cover() while a cover is being edited.
    if (editing_cover && !project.cover.has_value()) {
        editing_cover = false;
    }
    if (!project.back_cover.has_value()) {
        showing_back_cover = false;
    }
    // A cover and scans are not edited at the same time. The loops below index project.scans with
    // the picks directly, so the picks have to be settled before them.
    if (editing_cover) {
        clear_picked_scans();
    } else if (!picked_scans.empty()) {
        set_picked_scans(picked_scans, shown_scan.value_or(-1));
    }
    const int count = static_cast<int>(project.scans.size());
    const bool editing_scan = !editing_cover && shown_scan.has_value() && count > 0;
    // Index of the scan in the preview, or -1 for a cover or an empty book. With 5 scans and none
    // picked it is 4, the last one; a stale pick of 7 is clamped to 4 as well; with no scans, 0 -
    // 1 gives -1.
    const int shown = editing_cover ? -1 : (editing_scan ? std::clamp(*shown_scan, 0, count - 1) : count - 1);
    // Mode of the scan in the preview, which can differ from project.scan_mode, the mode of the
    // next scan. The preview's lines follow this one; the page numbers in the instruction follow
    // the other.
    const BookScanMode shown_mode =
        shown >= 0 ? project.scans[static_cast<std::size_t>(shown)].mode : project.scan_mode;
    const bool separate = project.cover_style == BookCoverStyle::separate;
    const bool running = scan_in_progress();

    QString text;
    if (editing_cover || editing_scan) {
        if (editing_cover) {
            text = separate ? (showing_back_cover
                                   ? tr("Editing the back cover: drag its outline, or press Rescan Cover.")
                                   : tr("Editing the front cover: drag its outline, or press Rescan Cover."))
                            : tr("Editing the cover: drag its outline and the two spine lines onto the spine's "
                                 "edges, or press Rescan Cover.");
        } else {
            text = tr("Editing scan %1 of %2: adjust its boxes and options, or press Rescan This Scan.")
                       .arg(shown + 1)
                       .arg(count);
            if (picked_scans.size() > 1) {
                text += QLatin1Char(' ') +
                        tr("%n scans are highlighted: Pages, Use and the turns change all of them, and Delete "
                           "deletes all of them. The boxes, Tilt and Rescan act on scan %1, the one shown.",
                           nullptr, static_cast<int>(picked_scans.size()))
                            .arg(shown + 1);
            }
        }
        text += QStringLiteral("\n\n");
        // Looks ahead to the next scan, so it goes by the book's mode and not by that of the scan
        // being edited. After 6 pages it names page 7, or pages 7 and 8.
        text += project.scan_mode == BookScanMode::one_page
                    ? tr("Press Back to Next Pages to go on with page %1.").arg(pages_so_far + 1)
                    : tr("Press Back to Next Pages to go on with pages %1 and %2.")
                          .arg(pages_so_far + 1)
                          .arg(pages_so_far + 2);
    } else if (count > 0) {
        text = project.scan_mode == BookScanMode::one_page
                   ? tr("One page per scan: lay page %1 face down on the glass, then press Scan. Press Finished after "
                        "the last page.")
                         .arg(pages_so_far + 1)
                   : tr("Turn to pages %1 and %2, lay the book face down, then press Scan. Press Finished after the "
                        "last pages.")
                         .arg(pages_so_far + 1)
                         .arg(pages_so_far + 2);
    } else {
        text = project.scan_mode == BookScanMode::one_page
                   ? tr("One page per scan: lay the first page face down on the glass, then press Scan (or Space).")
                   : tr("Open the book at the first pages, lay it face down on the glass, then press Scan (or "
                        "Space).");
    }
    instruction_text = text;
    // True while Scan, the instruction and the controls all speak of the next pages. The hint
    // about the scanner's own button shows only then, and only while the program listens for it.
    at_next_pages = !editing_cover && !editing_scan;
    instruction_label->setText(instruction_text);
    scanner_button_hint->setVisible(at_next_pages && listening_for_button);

    spread_preview->line_mode = editing_cover ? (separate ? PreviewLineMode::box_only : PreviewLineMode::spine_lines)
                                              : (shown_mode == BookScanMode::one_page ? PreviewLineMode::box_only
                                                                                       : PreviewLineMode::gutter_line);
    rescan_button->setText(editing_cover ? tr("Rescan Cover")
                                         : (editing_scan ? tr("Rescan This Scan") : tr("Rescan Last")));
    rescan_button->setEnabled((editing_cover || count > 0) && !running);
    update_delete_button();
    back_to_next_button->setVisible(editing_cover || editing_scan);
    select_all_button->setEnabled(count > 0);

    if (editing_scan) {
        // Folds the picked scans into one index: -2 means none seen yet, -1 means they differ, and
        // 0 or 1 is the mode they share. Modes 0, 0 stay 0; modes 0, 1, 0 become -1 at the second
        // and stay there, as no mode equals -1. A negative result shows the placeholder.
        int common = -2;
        for (const int pick : picked_scans) {
            const int mode = project.scans[static_cast<std::size_t>(pick)].mode == BookScanMode::one_page ? 1 : 0;
            common = common == -2 ? mode : (common == mode ? common : -1);
        }
        pages_combo->setCurrentIndex(common < 0 ? -1 : common);
    } else {
        pages_combo->setCurrentIndex(project.scan_mode == BookScanMode::one_page ? 1 : 0);
    }
    pages_combo->setEnabled(!running);
    set_form_row_visible(scanning_form, pages_combo, !editing_cover);
    update_pages_note();

    // Left or right page is a choice only for scans holding two pages, so the one-page ones among
    // those to change are left out.
    std::vector<int> candidates;
    for (const int index : scans_to_change()) {
        if (project.scans[static_cast<std::size_t>(index)].mode == BookScanMode::two_pages) {
            candidates.push_back(index);
        }
    }
    if (editing_cover) {
        set_form_row_visible(scanning_form, use_combo, false);
    } else {
        // With no scan to change, the row depends on how the next scan is made. Otherwise it needs
        // at least one two-page scan among those concerned.
        set_form_row_visible(scanning_form, use_combo,
                             scans_to_change().empty() ? project.scan_mode == BookScanMode::two_pages
                                                       : !candidates.empty());
    }
    if (!candidates.empty()) {
        // The same folding as for Pages. The enum's number serves directly as the combo index, so
        // a change in the order of BookPageUse would show the wrong choice.
        int common = -2;
        for (const int index : candidates) {
            const int use = static_cast<int>(project.scans[static_cast<std::size_t>(index)].use);
            common = common == -2 ? use : (common == use ? common : -1);
        }
        use_combo->setCurrentIndex(common < 0 ? -1 : common);
    }
    // The same formula as in the handler, since it is its own inverse: index 1 was stored as 3
    // turns, and (4 - 3) % 4 gives 1 again.
    scanning_up_combo->setCurrentIndex((4 - project.up_turns) % 4);
    scanning_up_combo->setEnabled(!running);
    // Also true when nothing is highlighted but the last scan is in the preview, so Tilt, Use and
    // the turns are available right after scanning.
    const bool scan_shown = shown >= 0;
    rotate_spread_button->setVisible(!editing_cover);
    rotate_spread_button->setText(
        picked_scans.size() > 1
            ? tr("Turn %n Scans 180 Degrees", nullptr, static_cast<int>(picked_scans.size()))
            : tr("Turn This Scan 180 Degrees"));
    turn_left_button->setVisible(!editing_cover);
    turn_right_button->setVisible(!editing_cover);
    turn_left_button->setEnabled(scan_shown && !running);
    turn_right_button->setEnabled(scan_shown && !running);
    use_combo->setEnabled(scan_shown);
    spread_tilt_spin->setEnabled(scan_shown || editing_cover);

    // Margins are stored in inches and shown in the user's unit: 0.5 appears as 12.7 with metric
    // units and as 0.5 otherwise.
    const double factor = metric_units() ? 25.4 : 1.0;
    if (project.scan_mode == BookScanMode::two_pages || editing_cover) {
        set_form_row_visible(scanning_form, binding_margin_spin, !editing_cover);
    } else {
        // Even when the next scans hold one page each, earlier two-page scans still use the
        // binding margin, so the row stays while the book has such scans.
        set_form_row_visible(scanning_form, binding_margin_spin, book_has_two_page_scans(project));
    }
    binding_margin_spin->setValue(project.binding_margin * factor);
    set_form_row_visible(scanning_form, scanning_cover_binding_margin_spin, editing_cover && !separate);
    scanning_cover_binding_margin_spin->setValue(project.cover_binding_margin * factor);
    detect_check->setChecked(project.detect_each_scan);
    // Reset first because only some of the cases below set it. Without this, the margin of a scan
    // shown earlier would stay on a one-page scan or a separate cover.
    spread_preview->margin_width = 0.0;
    spread_preview->update();

    if (editing_cover) {
        const BookCover* cover = shown_cover();
        const UprightPreview& preview =
            upright_preview(QString::fromStdString(cover->file), cover->dpi, project.up_turns);
        spread_preview->set_image(preview.image, preview.size, absolute_file(project, cover->file), project.up_turns);
        spread_preview->box = cover->layout.outline;
        spread_preview->update_view();
        spread_preview->first_line = cover->layout.spine_left;
        spread_preview->second_line = cover->layout.spine_right;
        if (!separate) {
            const double width = project.cover_binding_margin * cover->dpi;
            // Inches times dots per inch gives pixels, so 0.25 at 300 dpi is 75. A product that is
            // infinite or not a number is drawn as no margin.
            spread_preview->margin_width = std::isfinite(width) ? width : 0.0;
        }
        // Seen from outside, an opened cover has its front on the right of the spine for a book
        // read left to right, and on the left for one read right to left.
        const bool rtl = project.direction == BookReadingDirection::right_to_left;
        spread_preview->left_label = rtl ? tr("Front cover") : tr("Back cover");
        spread_preview->right_label = rtl ? tr("Back cover") : tr("Front cover");
        spread_tilt_spin->setValue(cover->layout.outline.angle);
        edge_warning->hide();
    } else if (!scan_shown) {
        spread_preview->clear_image();
        edge_warning->hide();
    } else {
        const BookScanEntry& scan = project.scans[static_cast<std::size_t>(shown)];
        // The scan's own turns are added to those of the whole book. The sum is not reduced here
        // and can pass 3: 2 and 3 give 5, the same position as 1.
        const int turns = scan.turns + project.up_turns;
        const UprightPreview& preview = upright_preview(QString::fromStdString(scan.file), scan.dpi, turns);
        spread_preview->set_image(preview.image, preview.size, absolute_file(project, scan.file), turns);
        spread_preview->box = scan.layout.box;
        spread_preview->update_view();
        spread_preview->first_line = scan.layout.gutter;
        // A scan has a single divider. Setting both lines to it leaves no spine line of a cover
        // shown before.
        spread_preview->second_line = scan.layout.gutter;
        spread_preview->left_label.clear();
        spread_preview->right_label.clear();
        // A margin runs along the divider between two pages, so it needs a two-page scan whose box
        // has a width.
        if (scan.mode == BookScanMode::two_pages && scan.layout.box.w > 0.0) {
            const double width = project.binding_margin * scan.dpi;
            spread_preview->margin_width = std::isfinite(width) ? width : 0.0;
        }
        spread_tilt_spin->setValue(scan.layout.box.angle);
        const QSize size = preview.size;
        if (size.isValid() && oriented_box_touches_edge(scan.layout.box, size.width(), size.height(), 3.0)) {
            const QString book_text =
                tr("The book may reach past the scanned area. Rescan with Whole glass if a page is cut off.");
            const QString glass_text =
                tr("The page reaches the edge of the glass. If part of it is missing, it is longer than the glass "
                   "that way: lay it along the other side of the glass, scan it again, then turn that scan with Turn "
                   "Left or Turn Right.");
            QString warning;
            // The advice depends on what limited the scan. If only the book area was scanned, the
            // whole glass may show more; if the glass itself was the limit, turning the page is
            // what helps.
            if (scan.area == BookScanArea::book) {
                warning = book_text;
            } else if (scan.area == BookScanArea::none) {
                // The entry does not say which area was scanned, so the wording is chosen from the
                // current settings. If the book area would be used for a two-page scan, it is the
                // likely limit; a scanner that does not apply settings gets a text that names
                // neither limit.
                if (book_area_offered(BookScanMode::two_pages) && project.book_area &&
                    scan.mode == BookScanMode::two_pages) {
                    warning = book_text;
                } else if (!capabilities.applies_settings) {
                    warning = tr("The page reaches the edge of the scan. If part of it is missing, scan it again with "
                                 "a larger area, or lay it the other way and turn that scan with Turn Left or Turn "
                                 "Right.");
                } else {
                    warning = glass_text;
                }
            } else {
                warning = glass_text;
            }
            edge_warning->setText(warning);
            edge_warning->show();
        } else {
            edge_warning->hide();
        }
    }

    // The strip: the covers first when the order holds none, then every page but blanks.
    const std::vector<BookPageRef> order = book_page_order(project);
    struct Item {
        BookPageRef page;
        QString label;
    };
    std::vector<Item> items;
    const bool order_has_cover = std::any_of(order.begin(), order.end(), [](const BookPageRef& page) {
        return page.kind == BookPageKind::front_cover || page.kind == BookPageKind::back_cover;
    });
    // Covers missing from the page order are put in front all the same, so that they can be
    // clicked and edited here. A cover in one piece gets a single entry.
    if (!order_has_cover && project.cover.has_value()) {
        BookPageRef front;
        front.kind = BookPageKind::front_cover;
        items.push_back({front, separate ? tr("Front cover") : tr("Cover")});
        if (separate && project.back_cover.has_value()) {
            BookPageRef back;
            back.kind = BookPageKind::back_cover;
            items.push_back({back, tr("Back cover")});
        }
    }
    // Counts scanned pages only, in the order of the book. Front cover, page, blank, page gives
    // the labels 1 and 2 for the pages, with no gap for the blank.
    int number = 0;
    for (const BookPageRef& page : order) {
        if (page.kind == BookPageKind::blank) {
            continue;
        }
        if (page.kind == BookPageKind::scan) {
            items.push_back({page, QString::number(++number)});
        } else {
            items.push_back({page, page.kind == BookPageKind::front_cover ? tr("Front cover") : tr("Back cover")});
        }
    }
    // One text per item that changes when its entry would look or act differently. The page size
    // is passed as zero because a new size leads to a newly cut image, and the image's cacheKey
    // already shows that.
    QStringList keys;
    std::vector<QImage> icons;
    for (const Item& item : items) {
        const QImage icon = thumbnail_for(item.page);
        icons.push_back(icon);
        keys << item.label + QLatin1Char('|') + thumbnail_key(item.page, BookPageSize{0.0, 0.0}) +
                    QLatin1Char('|') +
                    QString::number(item.page.output.has_value() ? static_cast<int>(*item.page.output) : -1) +
                    QLatin1Char('|') + QString::number(icon.cacheKey());
    }
    // Rebuilds only when something differs, so an ordinary refresh, such as one after a click,
    // keeps the existing items. The count is compared too, in case the strip no longer holds what
    // strip_keys describes.
    if (keys != strip_keys || page_strip->count() != static_cast<int>(items.size())) {
        page_strip->clear();
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto* entry = new QListWidgetItem(QIcon(QPixmap::fromImage(icons[i])), items[i].label);
            entry->setData(Qt::UserRole, page_variant(items[i].page));
            page_strip->addItem(entry);
        }
        strip_keys = keys;
    }
    if (page_strip->count() == 0) {
        page_strip->scrollToBottom();
    } else {
        // The highlight is derived from the picks, not read from the list, so whatever a click did
        // to the selection is put right here. Both pages of a two-page scan carry the same scan
        // index and light up together; the first entry of the shown scan is the one scrolled to.
        QListWidgetItem* focus = nullptr;
        for (int row = 0; row < page_strip->count(); ++row) {
            QListWidgetItem* entry = page_strip->item(row);
            const BookPageRef page = page_from_variant(entry->data(Qt::UserRole));
            bool selected = false;
            if (page.kind == BookPageKind::front_cover || page.kind == BookPageKind::back_cover) {
                // A cover in one piece lights up every cover entry, since they all edit the same
                // scan. Separate covers light up just the side being shown.
                selected = editing_cover &&
                           (!separate || (page.kind == BookPageKind::back_cover) == showing_back_cover);
            } else if (page.kind == BookPageKind::scan) {
                selected = editing_scan &&
                           std::find(picked_scans.begin(), picked_scans.end(), page.scan) != picked_scans.end();
            }
            if (entry->isSelected() != selected) {
                entry->setSelected(selected);
            }
            const bool shown_item = page.kind == BookPageKind::scan ? page.scan == shown : editing_cover;
            if (focus == nullptr && selected && shown_item) {
                focus = entry;
            }
        }
        if ((editing_cover || editing_scan) && focus != nullptr) {
            page_strip->scrollToItem(focus);
        } else {
            page_strip->scrollToBottom();
        }
    }
    finished_button->setText(tr("Finished (%n page(s))", nullptr, pages_so_far));
    refresh_capture_controls();
    update_scanning_tooltips();
    // Puts back the value found on entry. A return added above would have to do this as well, or
    // the controls would ignore the user from then on.
    updating = was;
}

// Enters the step ready for the next pages. Typed tilt is applied first, while the cover it may
// belong to is still the one being edited. Scans are stored in the project folder, so without one
// the step does not change and the picks are kept.
void BookScanDialog::start_page_scanning() {
    apply_typed_tilt();
    if (!ensure_project_folder()) {
        return;
    }
    if (project.cover.has_value()) {
        cover_settings_changed();
    }
    editing_cover = false;
    clear_picked_scans();
    save_project_quietly();
    go_to(Step::scan_pages);
}

// Leaves the editing of a cover or scan without changing the step. The tilt has to be applied
// before the picks are cleared, since the refresh drops text whose target is no longer shown.
// Focus then goes to Scan, so that the keyboard goes on with the next pages.
void BookScanDialog::back_to_next_pages() {
    apply_typed_tilt();
    editing_cover = false;
    clear_picked_scans();
    if (step == Step::scan_pages) {
        refresh_scanning_page();
        scan_button->setFocus(Qt::OtherFocusReason);
    }
}

// Does nothing while a scan is running, as its result is still to come. The finished mark is set
// and saved before the step changes, so the stored book already has it when the review opens. The
// picks are left as they are.
void BookScanDialog::finish_scanning() {
    if (scan_in_progress()) {
        return;
    }
    apply_typed_tilt();
    project.finished = true;
    save_project_quietly();
    go_to(Step::review);
}

}  // namespace velmor::ui

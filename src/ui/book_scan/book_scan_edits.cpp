// The picks in the strip of the scanning step and the edits of the picked
// (or the newest) scans: turns, pages per scan, use, detection, binding
// margin and typed tilt; the texts that tell what the controls change; and
// deleting scans with their files.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "ui/book/book_page_render.h"
#include "ui/book/book_project_file.h"
#include "ui/book_scan/book_page_strip.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

[[nodiscard]] bool metric_units() { return QLocale().measurementSystem() == QLocale::MetricSystem; }

[[nodiscard]] bool spin_holds_typed_text(QDoubleSpinBox* spin) {
    if (spin == nullptr) {
        return false;
    }
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    if (edit == nullptr) {
        return false;
    }
    return edit->text() != spin->prefix() + spin->textFromValue(spin->value()) + spin->suffix();
}

// Needed because the boxes have keyboard tracking off: typed text does not reach value() until
// Enter or loss of focus. interpretText() makes the box take it now, and valueChanged follows if
// the value differs.
void interpret_typed_text(QDoubleSpinBox* spin) {
    if (spin_holds_typed_text(spin)) {
        spin->interpretText();
    }
}

// The row must exist, because the item is used without a null test. The list holds kind, scan,
// side and turns in its first four places; a list of any other length than five gives a default
// page.
[[nodiscard]] BookPageRef strip_page(const BookPageStrip& strip, int row) {
    BookPageRef page;
    const QVariantList list = strip.item(row)->data(Qt::UserRole).toList();
    if (list.size() == 5) {
        // Clamped so that the cast stays within the four kinds from 0 to 3, whatever number the
        // item holds.
        page.kind = static_cast<BookPageKind>(std::clamp(list[0].toInt(), 0, 3));
        page.scan = list[1].toInt();
        page.side = list[2].toInt() == 1 ? BookPageSide::right : BookPageSide::left;
        page.turns = list[3].toInt();
    }
    return page;
}

// The scan file and its two reduced copies, relative to the book folder.
[[nodiscard]] std::vector<std::string> scan_files(const std::string& file) {
    const QString name = QString::fromStdString(file);
    // The scan itself must stay first: deleting counts a file that could not be removed only at
    // index 0. The small copy is named by the bare file name, so "a/x.png" and "b/x.png" share
    // "thumbs/x.png".
    return {file, (QStringLiteral("thumbs/") + QFileInfo(name).fileName()).toStdString(),
            BookScanDialog::view_copy_file(name).toStdString()};
}

// Names compare exactly: on Linux "Page.png" and "page.png" are two files.
[[nodiscard]] std::string cleaned(const std::string& file) {
    // Works on the text alone and never touches the disk, so it also serves files that are gone.
    // "scans/./a.png" and "scans/b/../a.png" both become "scans/a.png" and match in the set of
    // kept names.
    return std::filesystem::path(file).lexically_normal().generic_string();
}

// Adds the copies along with the scan, because two scans can share a copy name even when their own
// files differ.
void add_scan_files(std::set<std::string>& kept, const std::string& file) {
    for (const std::string& name : scan_files(file)) {
        kept.insert(cleaned(name));
    }
}

}  // namespace

QDoubleSpinBox* BookScanDialog::make_tilt_spin(QWidget* parent, const QString& name) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(-90.0, 90.0);
    spin->setDecimals(1);
    spin->setSuffix(tr(" deg"));
    // Without this, typing 12.5 would send 1 and then 12 as tilts of their own before the full
    // number is there.
    spin->setKeyboardTracking(false);
    return spin;
}

QDoubleSpinBox* BookScanDialog::make_binding_margin_spin(QWidget* parent, const QString& name, bool covers) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(name);
    spin->setKeyboardTracking(false);
    if (metric_units()) {
        // 50.8 mm is exactly 2 inches, the same upper limit as in the other branch and in
        // set_binding_margin.
        spin->setRange(0.0, 50.8);
        spin->setDecimals(1);
        spin->setSingleStep(0.5);
        spin->setSuffix(tr(" mm"));
    } else {
        spin->setRange(0.0, 2.0);
        spin->setDecimals(2);
        spin->setSingleStep(0.02);
        spin->setSuffix(tr(" in"));
    }
    spin->setToolTip(covers ? tr("Leaves out a strip this wide next to each spine line, on the front cover and on "
                                 "the back cover, so the edge of the spine stays off the cover pages. The pages have "
                                 "their own binding margin.")
                            : tr("Leaves out a strip this wide on each side of the divider on every scan that holds "
                                 "two pages, so the dark area by the binding stays off the pages. A cover scanned in "
                                 "one piece has its own margin, set while the cover is shown."));
    // The lambda keeps covers by value, so one factory serves both kinds of margin and each box
    // goes on reporting to its own setter.
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, covers](double value) {
        if (updating) {
            return;
        }
        // The project stores inches: 5.0 mm becomes 5 / 25.4, about 0.197 in, while a value
        // already in inches is divided by 1.
        const double inches = value / (metric_units() ? 25.4 : 1.0);
        if (covers) {
            set_cover_binding_margin(inches);
        } else {
            set_binding_margin(inches);
        }
    });
    return spin;
}

// Only the box of the step shown can hold text the user is typing, so the setup and review steps
// have nothing to commit.
void BookScanDialog::commit_step_tilt() {
    if (step == Step::check_book) {
        interpret_typed_text(cover_tilt_spin);
    } else if (step == Step::scan_pages) {
        interpret_typed_text(spread_tilt_spin);
    }
}

// Called at the start of actions that change the picks or the scans. The text belongs to the scan
// shown at that moment; committed later, it would tilt whichever scan had taken its place.
void BookScanDialog::apply_typed_tilt() {
    if (!updating) {
        commit_step_tilt();
    }
}

void BookScanDialog::apply_typed_margin(QDoubleSpinBox* spin) {
    if (!updating) {
        interpret_typed_text(spin);
    }
}

BookScanDialog::TiltTarget BookScanDialog::tilt_target() const {
    TiltTarget target;
    if (editing_cover) {
        target.cover = true;
        // All three conditions are needed: a back cover may still be stored after the style
        // changed, and the flag may be set with no back cover scanned.
        target.back =
            project.cover_style == BookCoverStyle::separate && showing_back_cover && project.back_cover.has_value();
        return target;
    }
    target.scan = selected_scan();
    return target;
}

void BookScanDialog::clear_picked_scans() {
    picked_scans.clear();
    shown_scan.reset();
    pick_anchor = -1;
}

void BookScanDialog::set_picked_scans(std::vector<int> picks, int focus) {
    const int count = static_cast<int>(project.scans.size());
    // Range first, then sort, then unique, since unique removes only neighbours that are equal.
    // With four scans, {3, 1, 9, 3, -1} ends as {1, 3}.
    picks.erase(std::remove_if(picks.begin(), picks.end(), [count](int i) { return i < 0 || i >= count; }),
                picks.end());
    std::sort(picks.begin(), picks.end());
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
    // Returns before editing_cover is cleared, so an empty pick list does not leave the cover by
    // itself.
    if (picks.empty()) {
        picked_scans.clear();
        shown_scan.reset();
        pick_anchor = -1;
        return;
    }
    // Callers pass -1 when they have no scan to prefer: picks {2, 5, 7} with focus -1 show scan
    // index 7, the highest.
    if (std::find(picks.begin(), picks.end(), focus) == picks.end()) {
        focus = picks.back();
    }
    // Loads the capture values only when the shown scan changes. Adding or removing other picks
    // therefore keeps a resolution or color chosen while this scan was shown.
    if (!shown_scan.has_value() || *shown_scan != focus) {
        const BookScanEntry& scan = project.scans[static_cast<std::size_t>(focus)];
        capture.dpi = nearest_offered_dpi(static_cast<int>(std::lround(scan.dpi)));
        capture.color = scan.color;
        // A scan that recorded the book area or the whole glass keeps that; any other area value
        // falls back to the project's setting.
        capture.book_area = scan.area == BookScanArea::book
                                ? true
                                : (scan.area == BookScanArea::glass ? false : project.book_area);
    }
    editing_cover = false;
    picked_scans = std::move(picks);
    shown_scan = focus;
}

int BookScanDialog::selected_scan() const {
    const int count = static_cast<int>(project.scans.size());
    if (editing_cover || count == 0) {
        return -1;
    }
    // The clamp keeps a stored index usable if the book has become shorter: with three scans, a
    // stored 5 gives 2.
    return shown_scan.has_value() ? std::clamp(*shown_scan, 0, count - 1) : count - 1;
}

bool BookScanDialog::editing_picked_scan() const {
    return !editing_cover && shown_scan.has_value() && !project.scans.empty();
}

// Filters the picks against the current number of scans, so callers can index project.scans with
// the result directly.
std::vector<int> BookScanDialog::scans_to_change() const {
    const int count = static_cast<int>(project.scans.size());
    if (editing_cover || count == 0) {
        return {};
    }
    if (picked_scans.empty()) {
        return {count - 1};
    }
    std::vector<int> valid;
    for (const int pick : picked_scans) {
        if (pick >= 0 && pick < count) {
            valid.push_back(pick);
        }
    }
    return valid;
}

void BookScanDialog::select_all_scans() {
    const int count = static_cast<int>(project.scans.size());
    if (step != Step::scan_pages || count == 0) {
        return;
    }
    apply_typed_tilt();
    std::vector<int> all(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        all[static_cast<std::size_t>(i)] = i;
    }
    // Keeps the scan already shown in focus. Coming from a cover there is none, and -1 lets
    // set_picked_scans take the last scan.
    const int focus = editing_cover ? -1 : (shown_scan.has_value() ? std::clamp(*shown_scan, 0, count - 1) : count - 1);
    set_picked_scans(all, focus);
    // An existing anchor is kept, so a later Shift click still extends from the scan the user
    // started with.
    if (pick_anchor < 0 && shown_scan.has_value()) {
        pick_anchor = *shown_scan;
    }
    refresh_scanning_page();
}

void BookScanDialog::edit_scans(const std::vector<int>& scans, int focus) {
    // Must come before the picks change, as tilt_target() depends on the scan shown. In the review
    // step this does nothing.
    apply_typed_tilt();
    set_picked_scans(scans, focus);
    // No valid scan was given, so the wizard stays in its step with nothing picked.
    if (!shown_scan.has_value()) {
        return;
    }
    editing_cover = false;
    // The scan now shown becomes the start of the next Shift range.
    pick_anchor = *shown_scan;
    if (step == Step::review) {
        go_to(Step::scan_pages);
    } else if (step == Step::scan_pages) {
        refresh_scanning_page();
    }
}

void BookScanDialog::highlight_scans(const std::vector<int>& scans, int focus) {
    if (step != Step::scan_pages) {
        return;
    }
    apply_typed_tilt();
    // Cleared here as well because set_picked_scans leaves the flag alone when no valid pick
    // remains.
    editing_cover = false;
    set_picked_scans(scans, focus);
    if (shown_scan.has_value()) {
        pick_anchor = *shown_scan;
    }
    refresh_scanning_page();
}

// Wraps the index in a page reference so that one path, edit_page, handles both strip pages and
// plain scan numbers.
void BookScanDialog::select_scan_for_editing(int index) {
    BookPageRef page;
    page.kind = BookPageKind::scan;
    page.scan = index;
    edit_page(page);
}

// Handles three kinds of click. Shift picks the range from the anchor, Ctrl adds or removes one
// scan, and anything else goes to edit_page. Shift and Ctrl need an earlier pick to build on and
// otherwise act as a plain click. With both keys held, the range is tried first.
void BookScanDialog::strip_page_clicked(int row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || step != Step::scan_pages || page_strip == nullptr || row >= page_strip->count()) {
        return;
    }
    apply_typed_tilt();
    const BookPageRef page = strip_page(*page_strip, row);
    const int count = static_cast<int>(project.scans.size());
    const bool scan_page = page.kind == BookPageKind::scan && page.scan >= 0 && page.scan < count;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // On macOS Qt reports the Command key as ControlModifier, so the same test serves there.
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    if (shift && !editing_cover && pick_anchor >= 0 && !picked_scans.empty()) {
        int lo = row;
        int hi = row;
        // Widens the range over all rows of the anchor scan. With the anchor on rows 3 and 4, a
        // click on row 7 covers rows 3 to 7, and a click on row 1 covers rows 1 to 4. If the
        // anchor has no row, the range is the clicked row alone.
        for (int r = 0; r < page_strip->count(); ++r) {
            const BookPageRef other = strip_page(*page_strip, r);
            if (other.kind == BookPageKind::scan && other.scan == pick_anchor) {
                lo = std::min(lo, r);
                hi = std::max(hi, r);
            }
        }
        std::vector<int> collected;
        // Rows between that are not scans, such as covers, are passed over. A scan with two rows
        // is collected twice, and set_picked_scans removes the duplicate.
        for (int r = lo; r <= hi; ++r) {
            const BookPageRef other = strip_page(*page_strip, r);
            if (other.kind == BookPageKind::scan && other.scan >= 0 && other.scan < count) {
                collected.push_back(other.scan);
            }
        }
        if (!collected.empty()) {
            // A click on a cover row has no scan to show, so the anchor keeps the focus.
            // pick_anchor is not moved, which lets repeated Shift clicks grow or shrink the same
            // range.
            set_picked_scans(collected, scan_page ? page.scan : pick_anchor);
            refresh_scanning_page();
            return;
        }
    }
    if (!scan_page) {
        edit_page(page);
        return;
    }
    if (command && !editing_cover && !picked_scans.empty()) {
        std::vector<int> copy = picked_scans;
        int focus = page.scan;
        // Removing a pick that is not the shown one keeps the view where it is. Removing the shown
        // one gives focus -1: from picks {1, 4, 6} with 4 shown, a Ctrl click on 4 leaves {1, 6}
        // and shows 6.
        if (const auto found = std::find(copy.begin(), copy.end(), page.scan); found != copy.end()) {
            copy.erase(found);
            focus = shown_scan.has_value() && *shown_scan != page.scan ? *shown_scan : -1;
        } else {
            copy.push_back(page.scan);
        }
        // Taking away the last pick means the user is done with earlier scans, so the wizard
        // returns to the next pages.
        if (copy.empty()) {
            back_to_next_pages();
            return;
        }
        set_picked_scans(copy, focus);
        // The anchor follows the click even when the click removed the scan, so the next Shift
        // range starts from there.
        pick_anchor = page.scan;
        refresh_scanning_page();
        return;
    }
    edit_page(page);
}

void BookScanDialog::strip_empty_clicked(Qt::KeyboardModifiers modifiers) {
    // A Shift or Ctrl click that just misses a page must not throw away the picks built so far.
    // With no pick and no cover shown there is nothing to leave.
    if (step != Step::scan_pages || modifiers.testFlag(Qt::ShiftModifier) ||
        modifiers.testFlag(Qt::ControlModifier) || (!editing_cover && picked_scans.empty())) {
        return;
    }
    apply_typed_tilt();
    editing_cover = false;
    clear_picked_scans();
    refresh_scanning_page();
    scan_button->setFocus(Qt::OtherFocusReason);
}

void BookScanDialog::turn_scan(int index, int quarter_turns) {
    BookScanEntry& scan = project.scans[static_cast<std::size_t>(index)];
    // Masking also maps left turns to 0..3: -1 becomes 3, three quarter turns to the right.
    const int q = quarter_turns & 3;
    scan.turns = (scan.turns + q) & 3;
    // The scan's own turns add to the turns shared by the whole book. Only the sum tells how the
    // stored image must be turned to stand upright.
    const int t = scan.turns + project.up_turns;
    // A quarter turn swaps width and height, so the boxes are always found again. A half turn
    // finds them again only if detection is on and the user has not edited them; otherwise the
    // existing boxes are turned along, which keeps moved boxes and boxes taken from the scan
    // before.
    if (q != 2 || (!scan.edited && project.detect_each_scan)) {
        const PixelBuffer pixels = load_upright_scan(project, scan.file, t);
        scan.layout = detect_scan_layout(scan.mode, pixels, scan.dpi, std::nullopt, {});
        scan.edited = false;
        return;
    }
    const std::optional<std::filesystem::path> path = book_file_path(project, scan.file);
    // QImageReader gives the size from the file without the pixels being decoded here, which is
    // all that moving the boxes needs.
    QSize size = path.has_value() ? QImageReader(QString::fromStdString(path->string())).size() : QSize(-1, -1);
    // An odd number of quarter turns lays the image on its side: a stored 5000 x 3500 scan is 3500
    // x 5000 upright, and the layout is measured in the upright scan.
    if ((t & 1) != 0) {
        size.transpose();
    }
    scan.layout = half_turned_spread(scan.layout, size.width(), size.height());
}

void BookScanDialog::turn_selected_scan(int quarter_turns) {
    const std::vector<int> scans = scans_to_change();
    const int q = quarter_turns & 3;
    if (q == 0 || scans.empty() || scan_in_progress()) {
        return;
    }
    // Commits the angle before the boxes are turned or found again, so that typed text is not
    // applied afterwards to the new boxes.
    apply_typed_tilt();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const int index : scans) {
        turn_scan(index, q);
    }
    QApplication::restoreOverrideCursor();
    // Done once after the loop, so a batch of turned scans costs one save and one refresh.
    thumbnails.clear();
    save_project_quietly();
    if (scans.size() > 1) {
        status_label->setText(tr("%n highlighted scans were turned, each from the way it lay. The other scans were "
                                 "not changed.",
                                 nullptr, static_cast<int>(scans.size())));
    } else if (q != 2) {
        status_label->setText(tr("Scan %1 was turned. The other scans were not changed.").arg(scans.front() + 1));
    }
    refresh_scanning_page();
}

void BookScanDialog::convert_scan_pages(int index, BookScanMode mode) {
    BookScanEntry& scan = project.scans[static_cast<std::size_t>(index)];
    scan.mode = mode;
    const PixelBuffer pixels = load_upright_scan(project, scan.file, scan.turns + project.up_turns);
    // The old boxes describe the other number of pages, so the new ones are detected even where
    // detection on each scan is off.
    scan.layout = detect_scan_layout(mode, pixels, scan.dpi, std::nullopt, {});
    // The old choice of left or right named a page of the old layout, so both pages are used again
    // and the layout counts as unedited.
    scan.use = BookPageUse::both;
    scan.edited = false;
    // Only a book with a stored page order needs this: its entries for the scan have to match the
    // new number of pages.
    if (project.pages.has_value()) {
        replace_scan_pages_in_order(*project.pages, index, mode, project.direction);
    }
}

void BookScanDialog::set_scan_mode(BookScanMode mode) {
    apply_typed_tilt();
    // A refused change still refreshes the step, because the control may already show the choice
    // that was not taken.
    if (scan_in_progress() || editing_cover) {
        refresh_scanning_page();
        return;
    }
    if (picked_scans.empty()) {
        if (mode != project.scan_mode) {
            project.scan_mode = mode;
            save_project_quietly();
            status_label->setText(mode == BookScanMode::one_page
                                      ? tr("The next scans hold one page each. Earlier scans were not changed.")
                                      : tr("The next scans hold two pages each. Earlier scans were not changed."));
        }
        refresh_scanning_page();
        return;
    }
    // Scans that already have this mode are left out, since converting one would throw away its
    // edited boxes and its Use choice for no change.
    std::vector<int> convert;
    for (const int pick : picked_scans) {
        if (project.scans[static_cast<std::size_t>(pick)].mode != mode) {
            convert.push_back(pick);
        }
    }
    if (convert.empty()) {
        refresh_scanning_page();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const int index : convert) {
        convert_scan_pages(index, mode);
    }
    QApplication::restoreOverrideCursor();
    thumbnails.clear();
    save_project_quietly();
    const bool one = mode == BookScanMode::one_page;
    const int n = static_cast<int>(convert.size());
    if (n == 1) {
        status_label->setText(one ? tr("Scan %1 now holds one page.").arg(convert.front() + 1)
                                  : tr("Scan %1 now holds two pages.").arg(convert.front() + 1));
    } else {
        status_label->setText(one ? tr("%n highlighted scan(s) now hold one page each.", nullptr, n)
                                  : tr("%n highlighted scan(s) now hold two pages each.", nullptr, n));
    }
    refresh_scanning_page();
}

void BookScanDialog::set_scan_use(BookPageUse use) {
    if (editing_cover) {
        return;
    }
    // Counts the two-page scans the choice applies to, changed or not. The message gives this
    // number, while the save depends on whether something really changed.
    int counted = 0;
    bool changed = false;
    for (const int index : scans_to_change()) {
        BookScanEntry& scan = project.scans[static_cast<std::size_t>(index)];
        if (scan.mode != BookScanMode::two_pages) {
            continue;
        }
        ++counted;
        if (scan.use != use) {
            scan.use = use;
            changed = true;
        }
    }
    if (counted > 0) {
        if (changed) {
            thumbnails.clear();
            save_project_quietly();
        }
        // The message speaks of highlighted scans, so it needs at least two picks, even if only
        // one of them holds two pages.
        if (picked_scans.size() >= 2) {
            status_label->setText(
                use == BookPageUse::left
                    ? tr("Left page only is now set for %n of the highlighted scans.", nullptr, counted)
                    : (use == BookPageUse::right
                           ? tr("Right page only is now set for %n of the highlighted scans.", nullptr, counted)
                           : tr("Both pages is now set for %n of the highlighted scans.", nullptr, counted)));
        }
    }
    refresh_scanning_page();
}

// Changes only the setting. Boxes of scans already made stay until a scan is turned, converted or
// scanned again.
void BookScanDialog::set_detect_each_scan(bool on) {
    if (on == project.detect_each_scan) {
        return;
    }
    project.detect_each_scan = on;
    save_project_quietly();
    if (step == Step::scan_pages) {
        status_label->setText(on ? tr("The pages are detected on each scan.")
                                 : tr("New scans use the boxes of the scan before them."));
        refresh_scanning_page();
    }
}

void BookScanDialog::set_binding_margin(double inches) {
    // Catches NaN and infinity as well as negatives. A NaN would pass the range test below and,
    // once stored, spread into the page boxes.
    if (!std::isfinite(inches) || inches < 0.0) {
        inches = 0.0;
    }
    inches = std::min(inches, 2.0);
    // The small tolerance stops a value that merely went to millimetres and back from causing
    // another save.
    if (std::abs(inches - project.binding_margin) < 1e-9) {
        return;
    }
    project.binding_margin = inches;
    // Kept in the application settings as well as in the project.
    app_settings().setValue(QStringLiteral("bookScan/bindingMargin"), inches);
    // The margin applies to all two-page scans at once, so no cached thumbnail can be trusted to
    // match.
    thumbnails.clear();
    save_project_quietly();
    if (step == Step::review) {
        refresh_review_page();
    } else if (step == Step::scan_pages) {
        refresh_scanning_page();
    }
}

// ---- Edit notes, tooltips and size texts.

void BookScanDialog::update_pages_note() {
    QString text;
    const int count = static_cast<int>(project.scans.size());
    if (!editing_cover && count > 0) {
        if (!shown_scan.has_value()) {
            text = tr("Sets the scans you make next. The scans made so far keep their own.");
        } else if (picked_scans.size() == 1) {
            text = tr("Changes scan %1 only. The next scans keep their setting.").arg(picked_scans.front() + 1);
        } else {
            text = tr("Changes the %n highlighted scan(s). The next scans keep their setting.", nullptr,
                      static_cast<int>(picked_scans.size()));
        }
    }
    pages_note->setText(text);
    // Hides the whole form row, so that an empty note leaves no gap.
    scanning_form->setRowVisible(pages_note, !text.isEmpty());
}

// Words the tooltips by what the controls would change now. The scan they name is the one
// selected_scan() would give, with shown telling a picked scan from the newest one, which is only
// the fallback.
void BookScanDialog::update_scanning_tooltips() {
    const int count = static_cast<int>(project.scans.size());
    int t = -1;
    bool shown = false;
    if (!editing_cover && count > 0) {
        t = count - 1;
        if (shown_scan.has_value()) {
            shown = true;
            t = std::clamp(*shown_scan, 0, count - 1);
        }
    }
    pages_combo->setToolTip(shown ? tr("How many pages the highlighted scans hold. A change finds their pages again "
                                       "and resets their Use choice and box edits. The next scans keep their setting.")
                                  : tr("How many pages each of the next scans holds. The scans made so far keep their "
                                       "own."));
    QString s;
    if (t >= 0) {
        s = shown ? tr("Changes scan %1, the scan shown.").arg(t + 1)
                  : tr("Changes scan %1, the newest scan. It is not a setting for the next scans.").arg(t + 1);
    }
    // Two or more picks switch to the texts for several scans. A picked_scans list kept while the
    // cover is edited counts as zero.
    const int k = shown ? static_cast<int>(picked_scans.size()) : 0;
    // Adds the sentence that names the scan, or nothing when there is no scan to name, so no stray
    // space is left at the end.
    const auto with_s = [&s](const QString& base) { return s.isEmpty() ? base : base + QLatin1Char(' ') + s; };
    if (k >= 2) {
        const QString h = tr("Changes the %n highlighted scans.", nullptr, k);
        use_combo->setToolTip(tr("Leaves out a page of each highlighted scan that holds two pages, such as a blank "
                                 "inside cover or the empty side of the last spread. Scans that hold one page stay as "
                                 "they are.") +
                              QLatin1Char(' ') + h);
        // Unlike the other controls, the tilt acts on the shown scan alone even with several
        // highlighted, so this text names that scan.
        spread_tilt_spin->setToolTip(tr("The angle of the page boxes, for pages that lie at an angle on the glass.") +
                                     QLatin1Char(' ') + s + QLatin1Char(' ') +
                                     tr("Each scan lies at its own angle, so the other highlighted scans keep theirs."));
        const QString turn = tr("A quarter turn of every highlighted scan, each from the way it lies now, for pages "
                                "that were laid along the other side of the glass. Their pages are found again.") +
                             QLatin1Char(' ') + h;
        turn_left_button->setToolTip(turn);
        turn_right_button->setToolTip(turn);
        rotate_spread_button->setToolTip(
            tr("Turns every highlighted scan upside down, for pages that were laid the other way round.") +
            QLatin1Char(' ') + h);
    } else {
        use_combo->setToolTip(with_s(
            tr("Leaves out a page of this scan, such as a blank inside cover or the empty side of the last spread.")));
        spread_tilt_spin->setToolTip(
            editing_cover ? tr("The angle of the cover's outline, for a cover that lies at an angle on the glass.")
                          : with_s(tr("The angle of the page boxes, for pages that lie at an angle on the glass.")));
        const QString turn = with_s(tr("A quarter turn, for a page that was laid along the other side of the glass. "
                                       "Its pages are found again."));
        turn_left_button->setToolTip(turn);
        turn_right_button->setToolTip(turn);
        rotate_spread_button->setToolTip(
            with_s(tr("Turns the scan upside down, for a book that was laid the other way round.")));
    }
    const QString r = tr("It keeps its place in the book, its pages per scan, its Use choice and, on the same scan "
                         "area, boxes you moved. If the scan fails, the old one stays.");
    QString rescan;
    if (editing_cover) {
        rescan = tr("Scans the cover shown again and replaces it. Its outline is found again. The page scans stay as "
                    "they are.");
    } else if (shown) {
        rescan = tr("Scans scan %1 again and replaces it.").arg(t + 1) + QLatin1Char(' ') + r;
    } else {
        rescan = tr("Scans the newest scan again and replaces it.") + QLatin1Char(' ') + r;
    }
    // Appended last because a rescan replaces one scan at a time, whatever the number of picks.
    if (k >= 2) {
        rescan += QLatin1Char(' ') +
                  tr("Only the scan shown is scanned again: each scan needs its own pages on the glass.");
    }
    rescan_button->setToolTip(rescan);
}

void BookScanDialog::update_delete_button() {
    if (delete_scan_button == nullptr) {
        return;
    }
    // The label follows the rule of delete_selected_scans: without picks the newest scan goes,
    // otherwise the picks.
    const int picks = static_cast<int>(picked_scans.size());
    if (editing_cover || picks == 0) {
        delete_scan_button->setText(tr("Delete Last"));
        delete_scan_button->setToolTip(tr("Deletes the newest scan from the book and from its folder. It asks first."));
    } else if (picks == 1) {
        delete_scan_button->setText(tr("Delete This Scan"));
        delete_scan_button->setToolTip(tr("Deletes scan %1 from the book and from its folder. It asks first. The "
                                          "Delete key does the same.")
                                           .arg(picked_scans.front() + 1));
    } else {
        delete_scan_button->setText(tr("Delete %n Scans", nullptr, picks));
        delete_scan_button->setToolTip(tr("Deletes every highlighted scan from the book and from its folder. It asks "
                                          "first. The Delete key does the same."));
    }
    delete_scan_button->setVisible(!editing_cover);
    // Also off during a scan, matching the test delete_selected_scans makes before it asks.
    delete_scan_button->setEnabled(!editing_cover && !project.scans.empty() && !scan_in_progress());
}

void BookScanDialog::update_page_size_label() {
    if (page_size_label == nullptr) {
        return;
    }
    const std::optional<BookPageSize> size = book_cover_page_size(project);
    page_size_label->setText(size.has_value() ? tr("about %1").arg(book_size_text(*size))
                                              : tr("measured from the pages"));
}

// ---- Deleting scans.

QString BookScanDialog::delete_scans_question(const std::vector<int>& targets) const {
    // Maps a scan index to the numbers of its pages in book order. Covers take no number: for
    // cover, scan 0 left, scan 0 right, scan 1 left, scan 0 gets 1 and 2 and scan 1 gets 3.
    std::map<int, QStringList> numbers;
    int next = 0;
    for (const BookPageRef& page : book_page_order(project)) {
        if (page.kind == BookPageKind::scan) {
            numbers[page.scan] << QString::number(++next);
        }
    }
    QStringList lines;
    lines << (targets.size() == 1 ? tr("Delete scan %1?").arg(targets.front() + 1)
                                  : tr("Delete %n scans?", nullptr, static_cast<int>(targets.size())));
    lines << QString();
    // Above eight scans the question gives one total, so the message box does not grow with the
    // number of picks.
    if (targets.size() > 8) {
        int total = 0;
        for (const int target : targets) {
            total += static_cast<int>(numbers[target].size());
        }
        lines << tr("Together they hold %n page(s) of the book.", nullptr, total);
    } else {
        for (const int target : targets) {
            const QStringList pages = numbers.count(target) != 0 ? numbers.at(target) : QStringList();
            const int n = target + 1;
            // A scan can be in the project while none of its pages is in the page order.
            if (pages.isEmpty()) {
                lines << tr("Scan %1: no page left in the book").arg(n);
            } else if (pages.size() == 1) {
                lines << tr("Scan %1: page %2").arg(n).arg(pages[0]);
            } else if (pages.size() == 2) {
                lines << tr("Scan %1: pages %2 and %3").arg(n).arg(pages[0], pages[1]);
            } else {
                lines << tr("Scan %1: pages %2").arg(n).arg(pages.join(QStringLiteral(", ")));
            }
        }
    }
    lines << QString();
    lines << tr("The scan files are deleted from the book's folder. This cannot be undone: to get the pages back, "
                "scan them again.");
    return lines.join(QLatin1Char('\n'));
}

// Works in a fixed order: ask, change the project in memory, save it, and only then remove files.
// A failed save can thus be undone completely, since no file has been touched by then.
void BookScanDialog::delete_selected_scans() {
    // Checked before the question and again after it, because the message box runs its own event
    // loop and the dialog's state can change while it is open.
    const auto ready = [this] {
        return step == Step::scan_pages && !scan_in_progress() && !editing_cover && !project.scans.empty();
    };
    const auto targets_now = [this] {
        std::vector<int> targets;
        const int count = static_cast<int>(project.scans.size());
        for (const int pick : picked_scans) {
            if (pick >= 0 && pick < count) {
                targets.push_back(pick);
            }
        }
        // Relies on ready() having ruled out an empty book; with no scans this would yield -1.
        if (targets.empty()) {
            targets.push_back(count - 1);
        }
        return targets;
    };
    if (!ready()) {
        return;
    }
    apply_typed_tilt();
    const std::vector<int> targets = targets_now();
    if (show_warning_message(this, tr("Scan a Book to PDF"), delete_scans_question(targets),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                             QStringLiteral("bookScanDeleteScansMessageBox")) != QMessageBox::Yes) {
        return;
    }
    // The user agreed to these scans only, so a different target list now cancels the deletion.
    if (!ready() || targets_now() != targets) {
        return;
    }
    // A full copy, so that a failed save can restore the scans and page order together.
    const BookProject before = project;
    const BookPageSize size_before = resolved_page_size(project);
    const std::vector<BookScanEntry> removed = remove_book_scans(project, targets);
    // Without a folder the book exists in memory only, so there is nothing to save here and no
    // file to remove below.
    if (!project.folder.empty()) {
        try {
            // Saved before files go: if the program stops in between, some unused files stay, but
            // the saved book does not name scans that were deleted.
            save_book_project(project);
        } catch (const std::exception& error) {
            project = before;
            const QString text = tr("Nothing was deleted, because the book could not be saved: %1")
                                     .arg(QString::fromUtf8(error.what()));
            status_label->setText(text);
            show_scan_error(text);
            refresh_scanning_page();
            return;
        }
    }
    // Built from the project as it is after the removal. A file or copy that a cover or a
    // remaining scan still uses is in this set and is skipped below.
    std::set<std::string> kept;
    if (project.cover.has_value()) {
        add_scan_files(kept, project.cover->file);
    }
    if (project.back_cover.has_value()) {
        add_scan_files(kept, project.back_cover->file);
    }
    for (const BookScanEntry& scan : project.scans) {
        add_scan_files(kept, scan.file);
    }
    release_scan_details();
    int failures = 0;
    for (const BookScanEntry& scan : removed) {
        const QString name = QString::fromStdString(scan.file);
        small_scans.erase(name);
        scan_views.erase(name);
        // Erased together with scan_views so the order list does not keep a name without a view.
        view_order.erase(std::remove(view_order.begin(), view_order.end(), name), view_order.end());
        if (project.folder.empty()) {
            continue;
        }
        const std::vector<std::string> files = scan_files(scan.file);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (kept.count(cleaned(files[i])) != 0) {
                continue;
            }
            // Only a canonical path inside the canonical book folder is removed:
            // a linked entry never takes a file from elsewhere with it.
            std::error_code error;
            const std::optional<std::filesystem::path> path = book_file_path(project, files[i]);
            bool left = false;
            if (!path.has_value()) {
                const std::filesystem::path textual = std::filesystem::path(project.folder) / files[i];
                // No usable path was found, so nothing is removed. symlink_status looks at the
                // entry itself, so even a link with a missing target counts as left behind.
                left = std::filesystem::exists(std::filesystem::symlink_status(textual, error));
            } else if (std::filesystem::exists(std::filesystem::symlink_status(*path, error))) {
                // A file that is already gone does not reach this line and is no failure. remove()
                // reports trouble either by returning false or through the error code, so both are
                // tested.
                left = !std::filesystem::remove(*path, error) || error;
            }
            // Only a scan file that stayed is reported; the reduced copies at index 1 and 2 are
            // not counted.
            if (left && i == 0) {
                ++failures;
            }
        }
    }
    editing_cover = false;
    // The stored positions no longer match: after scan 2 of five is deleted, the old scan 3 stands
    // at its index. Picks, anchor and rescan index are therefore dropped, not adjusted.
    clear_picked_scans();
    rescan_index = -1;
    thumbnails.clear();
    // These caches may still describe pages that are gone, so they are emptied before the refresh
    // below.
    strip_keys.clear();
    upright_key.clear();
    upright = UprightPreview{};
    // Index 0 is the first scan of the book; the grayscale hint and its switch are hidden once
    // that scan is deleted.
    if (std::find(targets.begin(), targets.end(), 0) != targets.end()) {
        grayscale_hint->hide();
        grayscale_switch->hide();
    }
    // An emptied book starts over, so its next first scan can be checked again.
    if (project.scans.empty()) {
        grayscale_checked = false;
    }
    QString text = removed.size() == 1 ? tr("Scan %1 was deleted.").arg(targets.front() + 1)
                                       : tr("%n scans were deleted.", nullptr, static_cast<int>(removed.size()));
    // With no scans left there are no measured pages whose size could be compared.
    if (!project.scans.empty()) {
        const BookPageSize now = resolved_page_size(project);
        // Each comparison sees growth in one direction only, so width and height are both tested
        // both ways. Small differences in measurement then bring no message.
        if (book_length_clearly_larger(now.width, size_before.width) ||
            book_length_clearly_larger(size_before.width, now.width) ||
            book_length_clearly_larger(now.height, size_before.height) ||
            book_length_clearly_larger(size_before.height, now.height)) {
            text += QLatin1Char(' ') + tr("The book's pages are now %1.").arg(book_size_text(now));
        }
    }
    if (failures > 0) {
        text += QLatin1Char(' ') +
                tr("%n scan file(s) could not be deleted and stay in the book's folder.", nullptr, failures);
    }
    status_label->setText(text);
    refresh_scanning_page();
    // The button just used may now be disabled, and with the focus here the user can go straight
    // on scanning.
    scan_button->setFocus(Qt::OtherFocusReason);
}

}  // namespace velmor::ui

// A finished page scan becomes a scan of the book: its final name, its
// boxes (found afresh, carried from an earlier scan or kept from the scan
// it replaces), what is known of how it was scanned, the one grayscale check
// of a colour book and the status line. Also the book's area on the glass.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ui/book/book_page_render.h"
#include "ui/book/book_project_file.h"
#include "ui/book_scan/book_scan_dialog.h"

namespace velmor::ui {

namespace {

// QImageReader::size() gives the size without decoding the pixels, as stored and before any
// quarter turns. A name that book_file_path turns down gives -1 x -1, which QSize counts as
// invalid, so callers need one isValid() check for both kinds of failure.
[[nodiscard]] QSize stored_scan_size(const BookProject& project, const std::string& file) {
    const std::optional<std::filesystem::path> path = book_file_path(project, file);
    if (!path.has_value()) {
        return {-1, -1};
    }
    return QImageReader(QString::fromStdString(path->string())).size();
}

[[nodiscard]] bool image_is_gray(const QImage& image) {
    if (image.isNull()) {
        return false;
    }
    if (image.isGrayscale()) {
        return true;
    }
    // Three bytes a pixel let one loop compare every other format. The test is strict: a single
    // pixel of 200, 200, 201 makes the image a colour one. Rows are fetched one by one because
    // QImage may pad the end of each line.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            if (row[3 * x] != row[3 * x + 1] || row[3 * x] != row[3 * x + 2]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// The size test matters because update_book_area stores a width or height of 0 when the cover's
// outline lies outside the glass; such an area is not offered.
bool BookScanDialog::book_area_offered(BookScanMode mode) const {
    return mode == BookScanMode::two_pages && capabilities.accepts_area &&
           project.cover_style != BookCoverStyle::separate && project.area_inches.has_value() &&
           project.area_inches->width > 0.0 && project.area_inches->height > 0.0;
}

std::optional<QRectF> BookScanDialog::scan_area_for_pages(BookScanMode mode, bool book_area_wanted) const {
    // book_area_offered also proves that area_inches has a value, which the dereference below
    // relies on.
    if (!book_area_wanted || !book_area_offered(mode)) {
        return std::nullopt;
    }
    const BookAreaInches& area = *project.area_inches;
    return QRectF(area.x, area.y, area.width, area.height);
}

// Derives the book's place on the glass from the cover scan. Without a cover, or when the cover's
// size or resolution cannot be had, the area stays as it was; a separate cover clears it, since it
// says nothing about where the open book lies.
void BookScanDialog::update_book_area() {
    if (!project.cover.has_value()) {
        return;
    }
    if (project.cover_style == BookCoverStyle::separate) {
        project.area_inches.reset();
        return;
    }
    const BookCover& cover = *project.cover;
    const QSize stored = stored_scan_size(project, cover.file);
    const double d = cover.dpi;
    if (!stored.isValid() || !(d > 0.0)) {
        return;
    }
    // The area is measured on the glass, so the outline is first mapped back through the book's
    // up_turns into the pixels of the scan as stored.
    const Rect bounds = unturned_rect(oriented_box_bounds(cover.layout.outline), project.up_turns, stored.width(),
                                      stored.height());
    constexpr double kGrow = 0.5905511811023623;  // 15 mm
    const double x = bounds.x / d - kGrow;
    const double y = bounds.y / d - kGrow;
    const double w = bounds.width / d + 2.0 * kGrow;
    const double h = bounds.height / d + 2.0 * kGrow;
    // When the scanner does not tell its glass size, the cover scan's own size in inches is the
    // limit.
    const double glass_w =
        capabilities.glass_inches.width() > 0.0 ? capabilities.glass_inches.width() : stored.width() / d;
    const double glass_h =
        capabilities.glass_inches.height() > 0.0 ? capabilities.glass_inches.height() : stored.height() / d;
    // The right edge is built from the unclamped x, so cutting off the left margin does not shift
    // it. An outline from 60 to 3060 pixels at 300 dpi is 0.2 to 10.2 inches; with the margin it
    // is -0.39 to 10.79, and the stored area runs from 0 to 10.79 if the glass is that wide.
    const double left = std::max(x, 0.0);
    const double top = std::max(y, 0.0);
    const double right = std::min(x + w, glass_w);
    const double bottom = std::min(y + h, glass_h);
    project.area_inches = BookAreaInches{left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

// Gives the sizes of the book's other spreads in pixels at the given dpi, as a guide for
// detect_spread. The row in skip is left out, so that a scan being replaced does not vouch for
// itself; -1 skips none.
std::vector<BookBoxSize> BookScanDialog::known_spread_sizes(int skip, double dpi) const {
    std::vector<BookBoxSize> sizes;
    if (!(dpi > 0.0)) {
        return sizes;
    }
    for (std::size_t i = 0; i < project.scans.size(); ++i) {
        const BookScanEntry& scan = project.scans[i];
        if (static_cast<int>(i) == skip || scan.mode != BookScanMode::two_pages || !(scan.dpi > 0.0)) {
            continue;
        }
        // Box sides are in pixels of their own scan and must be converted: 4800 pixels at 600 dpi
        // become 2400 for a new scan at 300 dpi.
        sizes.push_back({scan.layout.box.w * dpi / scan.dpi, scan.layout.box.h * dpi / scan.dpi});
    }
    if (project.cover.has_value() && project.cover_style != BookCoverStyle::separate && project.cover->dpi > 0.0) {
        const OrientedBox& box = project.cover->layout.outline;
        sizes.push_back({box.w * dpi / project.cover->dpi, box.h * dpi / project.cover->dpi});
    }
    return sizes;
}

SpreadLayout BookScanDialog::detect_scan_layout(BookScanMode mode, const PixelBuffer& pixels, double dpi,
                                                const std::optional<OrientedBox>& hint,
                                                const std::vector<BookBoxSize>& known) const {
    const BookDetectOptions options{50, dpi};
    // A single page uses the hint only if detection finds nothing, and without a hint the box is
    // the whole image: 2480 x 3508 pixels give a box centred on 1240, 1754. A spread hands the
    // hint and the known sizes to the detection itself.
    if (mode == BookScanMode::one_page) {
        std::optional<OrientedBox> found =
            pixels.empty() ? std::nullopt : detect_book_outline(pixels, options, {});
        if (!found.has_value()) {
            found = hint.has_value() ? *hint
                                     : OrientedBox{pixels.width() / 2.0, pixels.height() / 2.0,
                                                   static_cast<double>(pixels.width()),
                                                   static_cast<double>(pixels.height()), 0.0};
        }
        return SpreadLayout{*found, 0.5};
    }
    if (pixels.empty()) {
        return SpreadLayout{hint.value_or(OrientedBox{}), 0.5};
    }
    return detect_spread(pixels, options, hint, {}, known);
}

// Moves an earlier scan's boxes onto a new scan, or returns none when the two do not show the same
// part of the glass at a matching size. The earlier scan's file must still be on disk, because its
// size is read from there.
std::optional<SpreadLayout> BookScanDialog::carried_scan_layout(const BookScanEntry& earlier,
                                                                const BookScanEntry& entry,
                                                                QSize upright_size) const {
    if (!(earlier.dpi > 0.0) || !(entry.dpi > 0.0)) {
        return std::nullopt;
    }
    // The areas are compared only when both are known. Two book areas may differ by up to 0.02
    // inch in each value, which is 6 pixels at 300 dpi.
    if (earlier.area != BookScanArea::none && entry.area != BookScanArea::none) {
        if (earlier.area != entry.area) {
            return std::nullopt;
        }
        if (earlier.area == BookScanArea::book) {
            const BookAreaInches& a = earlier.area_inches;
            const BookAreaInches& b = entry.area_inches;
            if (std::abs(a.x - b.x) > 0.02 || std::abs(a.y - b.y) > 0.02 || std::abs(a.width - b.width) > 0.02 ||
                std::abs(a.height - b.height) > 0.02) {
                return std::nullopt;
            }
        }
    }
    // An odd number of quarter turns between the scans would swap width and height, so only equal
    // or half-turned scans share their boxes.
    const int difference = entry.turns - earlier.turns;
    if ((difference & 1) != 0) {
        return std::nullopt;
    }
    QSize size = stored_scan_size(project, earlier.file);
    if (!size.isValid() || size.width() < 0 || size.height() < 0) {
        return std::nullopt;
    }
    // The layout is in upright pixels but the size is that of the stored file, so an odd total of
    // turns swaps its sides.
    if (((earlier.turns + project.up_turns) & 1) != 0) {
        size.transpose();
    }
    // The double modulo brings negative differences into 0 to 3: turns going from 2 to 0 differ by
    // -2, which becomes 2, a half turn. It is applied in the earlier scan's pixels, before
    // scaling.
    SpreadLayout layout = ((difference % 4) + 4) % 4 == 2
                              ? half_turned_spread(earlier.layout, size.width(), size.height())
                              : earlier.layout;
    const double f = entry.dpi / earlier.dpi;
    const auto close = [](double carried, int actual) {
        return std::abs(carried - actual) <= std::max(0.01 * actual, 4.0);
    };
    // The tolerance is 1% of the new side but at least 4 pixels. A scan 2000 pixels wide at 300
    // dpi predicts 4000 at 600 dpi; an actual 4030 is 30 off, within 40.3, and passes.
    if (!close(size.width() * f, upright_size.width()) || !close(size.height() * f, upright_size.height())) {
        return std::nullopt;
    }
    layout.box.cx *= f;
    layout.box.cy *= f;
    layout.box.w *= f;
    layout.box.h *= f;
    return layout;
}

std::optional<SpreadLayout> BookScanDialog::earlier_scan_layout(int index, const BookScanEntry& entry,
                                                                QSize upright_size) const {
    // The search runs backwards from the scan before index, so the nearest fitting scan wins.
    // Scans in the other mode, and those carried_scan_layout refuses, are passed over; an index of
    // 0 finds nothing.
    for (int i = std::min(index, static_cast<int>(project.scans.size())) - 1; i >= 0; --i) {
        const BookScanEntry& earlier = project.scans[static_cast<std::size_t>(i)];
        if (earlier.mode != entry.mode) {
            continue;
        }
        if (std::optional<SpreadLayout> layout = carried_scan_layout(earlier, entry, upright_size)) {
            return layout;
        }
    }
    return std::nullopt;
}

// An index of an existing scan replaces that scan; any other index appends a new one. The steps
// build on each other: the file is stored, the boxes are settled while a replaced scan's file
// still exists, the entry goes into the project, and only then is the project saved and the screen
// brought up to date.
void BookScanDialog::apply_page_scan(const QString& path, double dpi, ScanColorMode color, int index) {
    apply_typed_tilt();
    const int count = static_cast<int>(project.scans.size());
    const bool rescan = index >= 0 && index < count;
    const QString folder = QString::fromStdString(project.folder);
    BookScanMode mode = project.scan_mode;
    QString base;
    if (rescan) {
        const BookScanEntry& old = project.scans[static_cast<std::size_t>(index)];
        mode = old.mode;
        // The new file gets a name of its own at first, because carried_scan_layout still has to
        // open the old one.
        base = QFileInfo(QString::fromStdString(old.file)).completeBaseName() + QStringLiteral("-new");
    } else {
        base = QString::fromStdString(next_scan_base_name(project, mode, 0));
        // A file already lying under the proposed name is deleted. If that fails, the number after
        // the first dash, 7 for "007", is passed on to get another name.
        for (int attempt = 0; attempt < 64; ++attempt) {
            const QString candidate = QDir(folder).filePath(QStringLiteral("scans/") + base + QStringLiteral(".png"));
            if (!QFileInfo::exists(candidate) || QFile::remove(candidate)) {
                break;
            }
            bool ok = false;
            const int dash = static_cast<int>(base.indexOf(QLatin1Char('-')));
            int number = dash >= 0 ? base.mid(dash + 1).toInt(&ok) : 0;
            if (!ok) {
                number = 0;
            }
            base = QString::fromStdString(next_scan_base_name(project, mode, number));
        }
    }
    const QString stored = store_scan_file(path, base);
    if (stored.isEmpty()) {
        show_scan_error(tr("The scan could not be saved in the project folder."));
        return;
    }
    // Under the median policy a new scan can change the page size of the whole book, so the size
    // before it is taken now, for the status line to compare with.
    std::optional<BookPageSize> earlier_size;
    if (!rescan && !project.scans.empty() && project.size_policy == BookPageSizePolicy::median) {
        earlier_size = resolved_page_size(project);
    }
    BookScanEntry entry;
    entry.file = stored.toStdString();
    entry.dpi = dpi;
    entry.mode = mode;
    // Odd turns are kept and even ones dropped, so 3 stays 3 and 2 becomes 0. Either way the
    // difference from the old scan is even, which carried_scan_layout requires.
    if (rescan) {
        const int old_turns = project.scans[static_cast<std::size_t>(index)].turns;
        entry.turns = (old_turns & 1) != 0 ? old_turns : 0;
    }
    // When a platform dialog made the settings, the request says nothing about what was scanned:
    // the area is not filled in, and the colour mode is judged from the pixels below.
    if (capabilities.applies_settings) {
        if (pending_request.area_inches.has_value()) {
            const QRectF& area = *pending_request.area_inches;
            entry.area = BookScanArea::book;
            entry.area_inches = BookAreaInches{area.x(), area.y(), area.width(), area.height()};
        } else {
            entry.area = BookScanArea::glass;
        }
    }
    const QImage image = read_scan_image(QDir(folder).filePath(stored));
    entry.color = capabilities.applies_settings ? color : (image_is_gray(image) ? ScanColorMode::gray
                                                                                  : ScanColorMode::color);
    const PixelBuffer pixels = upright_pixels(image, entry.turns + project.up_turns);
    const QSize upright_size(pixels.width(), pixels.height());
    const std::optional<SpreadLayout> earlier = earlier_scan_layout(rescan ? index : count, entry, upright_size);
    bool kept = false;
    bool laid = false;
    if (rescan) {
        const BookScanEntry& old = project.scans[static_cast<std::size_t>(index)];
        // Edited boxes survive a new scan even when each scan is detected. The edited mark goes
        // with them, so the next replacement keeps them as well.
        if (old.edited || !project.detect_each_scan) {
            if (std::optional<SpreadLayout> carried = carried_scan_layout(old, entry, upright_size)) {
                entry.layout = *carried;
                entry.edited = old.edited;
                kept = true;
                laid = true;
            }
        }
    } else if (!project.detect_each_scan && earlier.has_value()) {
        entry.layout = *earlier;
        kept = true;
        laid = true;
    }
    if (!laid) {
        entry.layout = detect_scan_layout(mode, pixels, dpi,
                                          earlier.has_value() ? std::optional<OrientedBox>(earlier->box) : std::nullopt,
                                          known_spread_sizes(rescan ? index : -1, dpi));
    }
    if (rescan) {
        BookScanEntry& old = project.scans[static_cast<std::size_t>(index)];
        entry.use = old.use;
        const QString old_name = QString::fromStdString(old.file);
        // QFile::rename does not overwrite, so the old file has to go first. If the renaming
        // fails, the entry keeps the new file's name.
        QFile::remove(QDir(folder).filePath(old_name));
        if (QFile::rename(QDir(folder).filePath(stored), QDir(folder).filePath(old_name))) {
            entry.file = old.file;
        }
        // Both names are forgotten before the copies are made: the cached ones show the old
        // picture, and forgetting afterwards would delete the new ones.
        forget_scan(old_name);
        forget_scan(QString::fromStdString(entry.file));
        remember_scan_copies(QString::fromStdString(entry.file), dpi, image);
        old = entry;
        editing_cover = false;
    } else {
        editing_cover = false;
        clear_picked_scans();
        remember_scan_copies(QString::fromStdString(entry.file), dpi, image);
        project.scans.push_back(entry);
        // A page list exists only once the order is explicit, and then the new scan's pages go to
        // its end. In a right-to-left book the right half of a spread is read first. A replaced
        // scan keeps its index, so its pages need no change.
        if (project.pages.has_value()) {
            BookPageRef page;
            page.kind = BookPageKind::scan;
            page.scan = count;
            if (entry.mode == BookScanMode::one_page) {
                project.pages->push_back(page);
            } else {
                const bool rtl = project.direction == BookReadingDirection::right_to_left;
                page.side = rtl ? BookPageSide::right : BookPageSide::left;
                project.pages->push_back(page);
                page.side = rtl ? BookPageSide::left : BookPageSide::right;
                project.pages->push_back(page);
            }
        }
    }
    thumbnails.clear();
    save_project_quietly();

    // Runs at most once for this dialog, while the book has a single scan. Its pages are rendered
    // at 50 ppi, and the first one that does not look gray ends the loop and keeps the hint and
    // the switch hidden.
    if (!grayscale_checked && project.scans.size() == 1 && project.capture_color == ScanColorMode::color) {
        grayscale_checked = true;
        const BookPageSize size = resolved_page_size(project);
        BookScanCache cache(&project);
        bool gray = true;
        for (const BookPageRef& page : generated_page_order(project)) {
            if (page.kind != BookPageKind::scan) {
                continue;
            }
            if (!book_page_looks_grayscale(render_book_page(project, page, size, 50, cache, false))) {
                gray = false;
                break;
            }
        }
        grayscale_hint->setVisible(gray);
        grayscale_switch->setVisible(gray);
    }

    const int scans = static_cast<int>(project.scans.size());
    if (rescan) {
        status_label->setText(kept ? tr("Scan %1 was scanned again. Its boxes were kept.").arg(index + 1)
                                   : tr("Scan %1 was scanned again.").arg(index + 1));
    } else if (earlier_size.has_value()) {
        const BookPageSize now = resolved_page_size(project);
        if (book_length_clearly_larger(now.width, earlier_size->width) ||
            book_length_clearly_larger(now.height, earlier_size->height)) {
            status_label->setText(
                tr("Scan %1 done. The book's pages are now %2 to fit it.").arg(scans).arg(book_size_text(now)));
        } else {
            status_label->setText(tr("Scan %1 done.").arg(scans));
        }
    } else {
        status_label->setText(tr("Scan %1 done.").arg(scans));
    }
    refresh_scanning_page();
}

}  // namespace velmor::ui
